#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Windows/SystemWin.h"

namespace {

int64_t Now() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

// Waits for `condition`, with half a minute to spare for a busy machine.
template <class Condition>
bool WaitFor(Condition condition) {
  for (int i = 0; i < 30000; i++) {
    if (condition()) return true;
    Thread_Sleep(1);
  }
  return false;
}

// Resumes as the asynchronous loader does: 0 means not parked yet, try again.
int ResumeWhenParked(ThreadRecord* record) {
  int result = 0;
  WaitFor([&] { return (result = Thread_Resume(record)) != 0; });
  return result;
}

void Finish(ThreadRecord* record) {
  WaitForSingleObject(record->threadHandle, 30000);
  Thread_Close(record);
}

}  // namespace

TEST(CriticalSection, RecursiveEntryBlocksOthersUntilTheLastLeave) {
  CriticalSection lock;
  ASSERT_EQ(CriticalSection_Initialize(&lock), 0);
  EXPECT_EQ(lock.ownerFile[0], 0);
  EXPECT_EQ(CriticalSection_Enter(&lock, "first.cpp", 10), 0);
  EXPECT_EQ(CriticalSection_Enter(&lock, "second.cpp", 20), 0);
  EXPECT_STREQ(lock.ownerFile, "second.cpp");

  int64_t entered = 0;
  uint32_t otherId = 0;
  std::thread other([&] {
    otherId = Thread_GetCurrentId();
    CriticalSection_Enter(&lock, "other.cpp", 30);
    entered = Now();
    CriticalSection_Leave(&lock);
  });
  Thread_Sleep(50);
  CriticalSection_Leave(&lock);
  Thread_Sleep(50);
  int64_t lastLeave = Now();
  CriticalSection_Leave(&lock);
  other.join();

  EXPECT_GT(entered, lastLeave);
  // The last owner stays recorded after it left.
  EXPECT_STREQ(lock.ownerFile, "other.cpp");
  EXPECT_EQ(lock.ownerLine, 30);
  EXPECT_EQ(lock.ownerThread, otherId);
  EXPECT_EQ(CriticalSection_Delete(&lock), 0);
}

TEST(CriticalSection, OwnerFileIsCutTo511Characters) {
  CriticalSection lock;
  CriticalSection_Initialize(&lock);
  for (size_t length : {511u, 512u, 600u}) {
    std::string path(length, 'p');
    path[0] = 'C';
    CriticalSection_Enter(&lock, path.c_str(), static_cast<int>(length));
    EXPECT_EQ(std::strlen(lock.ownerFile), 511u);
    EXPECT_EQ(std::string(lock.ownerFile), path.substr(0, 511));
    EXPECT_EQ(lock.ownerLine, static_cast<int32_t>(length));
    EXPECT_EQ(lock.ownerThread, GetCurrentThreadId());
    CriticalSection_Leave(&lock);
  }
  CriticalSection_Delete(&lock);
}

// Threads fighting over one lock, entering it twice each time: no two hold it
// at once, every increment survives, and the owner fields name the holder
// while it holds the lock. Mostly contended, so the waits hand the lock over.
TEST(CriticalSection, ContendedEntriesExcludeEachOther) {
  CriticalSection lock;
  ASSERT_EQ(CriticalSection_Initialize(&lock), 0);
  constexpr int kThreads = 6, kRounds = 20000;
  int64_t counter = 0;
  std::atomic<int> inside{0}, overlaps{0}, wrongOwner{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      const uint32_t self = Thread_GetCurrentId();
      for (int r = 0; r < kRounds; ++r) {
        CriticalSection_Enter(&lock, "outer.cpp", i);
        CriticalSection_Enter(&lock, "inner.cpp", r);
        if (inside.fetch_add(1) != 0) overlaps++;
        if (lock.ownerThread != self || lock.ownerLine != r || std::strcmp(lock.ownerFile, "inner.cpp") != 0)
          wrongOwner++;
        int64_t seen = counter;
        if (r % 64 == 0) std::this_thread::yield();  // holds the lock across a switch now and then
        counter = seen + 1;
        inside.fetch_sub(1);
        CriticalSection_Leave(&lock);
        // Still held after the inner leave.
        if (inside.fetch_add(1) != 0) overlaps++;
        inside.fetch_sub(1);
        CriticalSection_Leave(&lock);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, int64_t{kThreads} * kRounds);
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(wrongOwner, 0);
  // Free again: another thread takes it at once.
  std::thread late([&] {
    CriticalSection_Enter(&lock, "late.cpp", 1);
    CriticalSection_Leave(&lock);
  });
  late.join();
  EXPECT_STREQ(lock.ownerFile, "late.cpp");
  EXPECT_EQ(CriticalSection_Delete(&lock), 0);
}

TEST(Thread, RunsOnlyOnceResumed) {
  static std::atomic<int> runs;
  runs = 0;
  ThreadRecord record{};
  int user = 5;
  ASSERT_EQ(Thread_Launch(&record, [](ThreadRecord*, void* data) { runs += *static_cast<int*>(data); }, &user), 0);
  EXPECT_EQ(Thread_IsValid(&record), 1);
  EXPECT_NE(record.threadId, 0u);
  Thread_Sleep(50);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(ResumeWhenParked(&record), 1);
  EXPECT_TRUE(WaitFor([] { return runs == 5; }));
  Finish(&record);
  EXPECT_EQ(Thread_IsValid(&record), 0);
  EXPECT_EQ(Thread_Resume(&record), -1);
}

// A thread that parks itself again: resumes before it has parked report 0 and
// must not be kept as a wake-up; a resume while it runs has no effect.
TEST(Thread, ResumeReleasesOnlyAParkedThread) {
  struct Work {
    std::atomic<int> phase{0};
    std::atomic<bool> stop{false};
  } work;
  ThreadRecord record{};
  ASSERT_EQ(Thread_Launch(&record,
                          [](ThreadRecord*, void* data) {
                            auto w = static_cast<Work*>(data);
                            w->phase = 1;
                            Thread_SuspendSelf();
                            w->phase = 2;
                            while (!w->stop) Thread_Sleep(1);
                            w->phase = 3;
                          },
                          &work),
            0);
  EXPECT_EQ(ResumeWhenParked(&record), 1);
  ASSERT_TRUE(WaitFor([&] { return work.phase != 0; }));
  int result;
  while ((result = Thread_Resume(&record)) == 0) {
    EXPECT_EQ(work.phase, 1);
    Thread_Sleep(1);
  }
  EXPECT_EQ(result, 1);
  ASSERT_TRUE(WaitFor([&] { return work.phase == 2; }));
  EXPECT_EQ(Thread_Resume(&record), 0);
  work.stop = true;
  EXPECT_TRUE(WaitFor([&] { return work.phase == 3; }));
  Finish(&record);
}

namespace {

size_t ResidentBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.WorkingSetSize;
}

// Sums a pattern it writes `depth` frames of 16 KB deep.
uint32_t DeepSum(int depth) {
  volatile uint8_t frame[16384];
  for (size_t i = 0; i < sizeof frame; ++i) frame[i] = static_cast<uint8_t>(i * 7 + depth);
  uint32_t sum = depth > 0 ? DeepSum(depth - 1) : 0;
  for (size_t i = 0; i < sizeof frame; i += 512) sum += frame[i];
  return sum;
}

}  // namespace

// Parked threads keep little of their stacks resident (Wine writes about
// 1 MB of each before it runs), and a thread resumed afterwards runs on its
// stack as before. The first thread loads the system's libraries.
TEST(Thread, ParkedThreadsKeepLittleStackResident) {
  constexpr int kThreads = 17;
  static std::atomic<int> ran;
  ran = 0;
  static uint32_t sums[kThreads];
  std::array<ThreadRecord, kThreads> records{};
  const auto launch = [&](ThreadRecord& record) {
    return Thread_Launch(&record,
                         [](ThreadRecord* self, void* base) {
                           sums[self - static_cast<ThreadRecord*>(base)] = DeepSum(24);
                           ++ran;
                         },
                         records.data());
  };
  const auto parked = [](ThreadRecord* first, ThreadRecord* end) {
    return WaitFor([=] { return std::all_of(first, end, [](ThreadRecord& record) { return record.parked.load() == 1; }); });
  };
  ASSERT_EQ(launch(records[0]), 0);
  ASSERT_TRUE(parked(&records[0], &records[1]));
  const size_t before = ResidentBytes();
  for (int i = 1; i < kThreads; ++i) ASSERT_EQ(launch(records[i]), 0);
  ASSERT_TRUE(parked(records.data(), records.data() + kThreads));
  Thread_Sleep(20);  // past the park event's wait
  const size_t grown = ResidentBytes() - before;
  EXPECT_LT(grown, (kThreads - 1) * size_t{256} * 1024) << grown / 1024 << " KB";
  for (ThreadRecord& record : records) EXPECT_EQ(ResumeWhenParked(&record), 1);
  ASSERT_TRUE(WaitFor([] { return ran == kThreads; }));
  for (ThreadRecord& record : records) Finish(&record);
  for (uint32_t sum : sums) EXPECT_EQ(sum, DeepSum(24));
}

TEST(Thread, SuspendSelfNeedsALibraryThread) { EXPECT_EQ(Thread_SuspendSelf(), -1); }

TEST(Thread, PriorityLevels) {
  ThreadRecord record{};
  ASSERT_EQ(Thread_Launch(&record, [](ThreadRecord*, void*) {}, nullptr), 0);
  struct Case {
    int level;
    int priority;
  };
  for (Case c : {Case{0, -2}, Case{1, -1}, Case{2, 0}, Case{3, 2}, Case{4, 2}, Case{-1, 2}, Case{0, -2}}) {
    EXPECT_EQ(Thread_SetPriority(&record, c.level), 0);
    EXPECT_EQ(GetThreadPriority(record.threadHandle), c.priority) << c.level;
  }
  ResumeWhenParked(&record);
  Finish(&record);
}

TEST(Platform, CurrentDirectory) {
  wchar_t start[1024];
  EXPECT_EQ(Platform_GetCurrentDirectory(start, sizeof start), start);
  wchar_t system[1024];
  GetCurrentDirectoryW(1024, system);
  EXPECT_STREQ(start, system);

  EXPECT_EQ(Platform_SetCurrentDirectory(L"no-such-folder-here"), -1);
  CreateDirectoryW(L"sub folder", nullptr);
  ASSERT_EQ(Platform_SetCurrentDirectory(L"sub folder"), 0);
  wchar_t inside[1024];
  Platform_GetCurrentDirectory(inside, sizeof inside);
  EXPECT_EQ(std::wstring(inside), std::wstring(start) + L"\\sub folder");

  // Too long for the 2,048-byte buffer: refused, not cut to a shorter path
  // (which here would still name a folder).
  std::wstring tooLong = std::wstring(start) + L"\\sub folder";
  while (tooLong.size() < 1100) tooLong += L"\\.";
  EXPECT_EQ(Platform_SetCurrentDirectory(tooLong.c_str()), -1);

  // A small buffer holds a cut, terminated path.
  wchar_t small[4];
  Platform_GetCurrentDirectory(small, sizeof small);
  EXPECT_EQ(std::wstring(small), std::wstring(inside, 3));

  ASSERT_EQ(Platform_SetCurrentDirectory(start), 0);
  wchar_t back[1024];
  Platform_GetCurrentDirectory(back, sizeof back);
  EXPECT_STREQ(back, start);
  RemoveDirectoryW(L"sub folder");
}
