#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Support/TestSupport.h"
#include "Core/ASyncLoad.h"
#include "Core/BaseFunc.h"
#include "Files/File.h"
#include "Core/Handle.h"
#include "Windows/FileWin.h"
#include "Windows/LibraryWin.h"

using namespace test_support;

namespace {

ASyncLoadState& S = ASyncLoad_State;

int FileHandleCount() { return Handle_State.managers[HandleType_File].count; }

int32_t LoadResult(int handle) { return Handle_GetHeader(handle)->loadResult; }

// Manual-reset event a hooked call waits for.
struct Gate {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~Gate() { CloseHandle(event); }
  void Wait() const { WaitForSingleObject(event, 60000); }
  void Open() const { SetEvent(event); }
};

// The plain set, recording which thread opens and reads which path. Opens of
// paths naming "gated" and every read while a read gate is set wait for
// their gate.
struct Hook {
  struct Open {
    std::wstring path;
    DWORD thread;
  };
  static inline std::mutex mutex;
  static inline std::vector<Open> opens;
  static inline std::vector<DWORD> readThreads;
  static inline Gate* openGate = nullptr;
  static inline Gate* readGate = nullptr;

  static void Reset() {
    std::lock_guard<std::mutex> lock(mutex);
    opens.clear();
    readThreads.clear();
    openGate = readGate = nullptr;
  }
  static size_t OpenCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return opens.size();
  }
  static size_t ReadCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return readThreads.size();
  }
  static Open OpenAt(size_t i) {
    std::lock_guard<std::mutex> lock(mutex);
    return opens.at(i);
  }
  static DWORD ReadThreadAt(size_t i) {
    std::lock_guard<std::mutex> lock(mutex);
    return readThreads.at(i);
  }

  static FileStreamId OpenStream(const wchar_t* path, int cacheFlag, int blockFlag, int asynchronous) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      opens.push_back({path, GetCurrentThreadId()});
    }
    if (openGate && std::wstring(path).find(L"gated") != std::wstring::npos) openGate->Wait();
    return PlatformStream_Functions.Open(path, cacheFlag, blockFlag, asynchronous);
  }
  static size_t Read(void* buffer, size_t size, size_t count, FileStreamId stream) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      readThreads.push_back(GetCurrentThreadId());
    }
    if (readGate) readGate->Wait();
    return PlatformStream_Functions.Read(buffer, size, count, stream);
  }
  // The plain set with the open and the read recorded.
  static inline const StreamFunctionTable kTable = [] {
    StreamFunctionTable table = PlatformStream_Functions;
    table.Open = OpenStream;
    table.Read = Read;
    return table;
  }();
};

// The whole file read with asynchronous loading off.
std::vector<unsigned char> ReadSynchronously(const char* path) {
  const int handle = File_OpenRead(path, 0);
  EXPECT_GT(handle, 0);
  std::vector<unsigned char> bytes(static_cast<size_t>(File_GetSizeByName(path)));
  EXPECT_EQ(File_Read(bytes.data(), bytes.size(), handle), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(Handle_Delete(handle), 0);
  return bytes;
}

// Loader threads running (one worker allowed at a time) and asynchronous
// loading on, through the hooked table.
class FileASync : public ::testing::Test {
 protected:
  void SetUp() override {
    BaseFunc_SetCharCodeFormat(65001);
    S.allowedRunningSet = 0;
    ASSERT_EQ(ASyncLoad_Initialize(GetCurrentThreadId()), 0);
    ASSERT_EQ(ASyncLoad_StartThreads(2), 0);
    Hook::Reset();
    File_SetStreamFunctionsW(&Hook::kTable);
    ASyncLoad_SetUseFlag(1);
    handles_ = FileHandleCount();
  }
  void TearDown() override {
    ASyncLoad_SetUseFlag(0);
    EXPECT_EQ(FileHandleCount(), handles_);
    EXPECT_EQ(ASyncLoad_CloseThreads(), 0);
    EXPECT_EQ(ASyncLoad_Terminate(), 0);
    File_SetStreamFunctionsW(nullptr);
    Hook::Reset();
  }
  int handles_ = 0;
};

}  // namespace

TEST_F(FileASync, OpensAndReadsOnLoaderThreadsAndTheNextCallWaits) {
  const auto bytes = RandomBytes(300000, 7);
  PutFile(L"gated.bin", bytes);
  ASyncLoad_SetUseFlag(0);
  const auto reference = ReadSynchronously("gated.bin");
  ASSERT_TRUE(reference == bytes);
  ASyncLoad_SetUseFlag(1);
  Hook::Reset();
  const DWORD mainThread = GetCurrentThreadId();

  Gate openGate, readGate;
  Hook::openGate = &openGate;
  Hook::readGate = &readGate;
  const int handle = File_OpenRead("gated.bin", 0);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(Handle_IsASyncLoading(handle), 1);
  ASSERT_TRUE(ServeUntil([] { return Hook::OpenCount() == 1; }));
  const Hook::Open open = Hook::OpenAt(0);
  EXPECT_NE(open.thread, mainThread);
  EXPECT_EQ(open.path, CurrentDirectory() + L"\\gated.bin");  // made absolute before queueing
  EXPECT_EQ(Handle_IsASyncLoading(handle), 1);

  // The read waits for the open, then is queued.
  openGate.Open();
  std::vector<unsigned char> read(bytes.size());
  const size_t half = bytes.size() / 2;
  EXPECT_EQ(File_Read(read.data(), half, handle), 0);
  EXPECT_EQ(LoadResult(handle), 0);  // the open's result
  ASSERT_TRUE(ServeUntil([] { return Hook::ReadCount() == 1; }));
  EXPECT_NE(Hook::ReadThreadAt(0), mainThread);
  EXPECT_EQ(Handle_IsASyncLoading(handle), 1);

  // The next read returns only after the first has finished.
  std::atomic<bool> released{false};
  std::thread releaser([&] {
    Sleep(100);
    released = true;
    readGate.Open();
  });
  EXPECT_EQ(File_Read(read.data() + half, read.size() - half, handle), 0);
  EXPECT_TRUE(released);
  EXPECT_TRUE(std::equal(read.begin(), read.begin() + static_cast<ptrdiff_t>(half), reference.begin()));
  releaser.join();
  EXPECT_EQ(Handle_WaitASyncLoad(handle), 0);
  EXPECT_EQ(LoadResult(handle), static_cast<int32_t>(read.size() - half));
  EXPECT_TRUE(read == reference);

  // At the end a queued read finds nothing.
  EXPECT_EQ(File_Read(read.data(), 10, handle), 0);
  EXPECT_EQ(Handle_WaitASyncLoad(handle), 0);
  EXPECT_EQ(LoadResult(handle), 0);
  for (size_t i = 0; i < Hook::ReadCount(); ++i) EXPECT_NE(Hook::ReadThreadAt(i), mainThread);
  EXPECT_EQ(Handle_Delete(handle), 0);
}

TEST_F(FileASync, AnOpenNoThreadHasTakenRunsOnTheReservedThread) {
  const auto bytes = RandomBytes(5000, 8);
  PutFile(L"gated.bin", bytes);
  PutFile(L"second.bin", bytes);
  Gate openGate;
  Hook::openGate = &openGate;
  // The one worker allowed to run stays in the first open.
  const int first = File_OpenRead("gated.bin", 0);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(ServeUntil([] { return Hook::OpenCount() == 1; }));
  const int second = File_OpenRead("second.bin", 0);
  ASSERT_GT(second, 0);
  Sleep(50);
  EXPECT_EQ(Hook::OpenCount(), 1u);
  EXPECT_EQ(Handle_IsASyncLoading(second), 1);

  // The read completes the open on the spot; the read itself is queued again.
  std::vector<unsigned char> read(bytes.size());
  EXPECT_EQ(File_Read(read.data(), read.size(), second), 0);
  ASSERT_EQ(Hook::OpenCount(), 2u);
  EXPECT_EQ(Hook::OpenAt(1).thread, S.threads[ASyncLoad_ReservedThread].threadId);
  // The worker is still in the first open, so the read can only finish on
  // the reserved thread when the main thread needs it.
  ASyncLoad_SetUseFlag(0);
  EXPECT_EQ(File_Read(read.data(), 0, second), 0);
  EXPECT_TRUE(read == bytes);
  EXPECT_EQ(LoadResult(second), 5000);

  openGate.Open();
  EXPECT_EQ(Handle_WaitASyncLoad(first), 0);
  EXPECT_EQ(File_Read(read.data(), read.size(), first), 5000);
  EXPECT_EQ(Handle_Delete(first), 0);
  EXPECT_EQ(Handle_Delete(second), 0);
}

TEST_F(FileASync, AFailedOpenDeletesTheHandle) {
  const int waited = File_OpenRead("missing.bin", 0);
  ASSERT_GT(waited, 0);
  char buffer[10];
  EXPECT_EQ(File_Read(buffer, sizeof buffer, waited), -1);
  EXPECT_EQ(Handle_GetHeader(waited), nullptr);

  // Left alone, the loader deletes it by itself.
  const int left = File_OpenRead("missing.bin", 0);
  ASSERT_GT(left, 0);
  EXPECT_TRUE(ServeUntil([left] { return Handle_GetHeader(left) == nullptr; }));
  EXPECT_EQ(Handle_Delete(left), -1);

  // The handle is gone as soon as its load is no longer pending: a read
  // right then finds no handle, never one without a stream.
  for (int i = 0; i < 300; ++i) {
    const int handle = File_OpenRead("missing.bin", 0);
    while (Handle_IsASyncLoading(handle) == 1) ASyncLoad_ProcessMainThreadRequests();
    EXPECT_EQ(File_Read(buffer, sizeof buffer, handle), -1);
  }
  EXPECT_TRUE(ServeUntil([this] { return FileHandleCount() == handles_; }));

  // Deleting a handle whose open is still pending.
  Gate openGate;
  Hook::openGate = &openGate;
  PutFile(L"gated.bin", RandomBytes(100, 9));
  const size_t opens = Hook::OpenCount() + 1;
  const int blocker = File_OpenRead("gated.bin", 0);
  ASSERT_TRUE(ServeUntil([opens] { return Hook::OpenCount() == opens; }));
  const int queued = File_OpenRead("missing.bin", 0);
  EXPECT_EQ(Handle_Delete(queued), 0);  // taken out of the queue
  std::thread opener([&] {
    Sleep(50);
    openGate.Open();
  });
  EXPECT_EQ(Handle_Delete(blocker), 0);  // waits for the loader
  opener.join();
  EXPECT_TRUE(ServeUntil([] { return ASyncLoad_GetItemCount() == 0; }));
  EXPECT_EQ(Hook::OpenCount(), opens);
}

TEST_F(FileASync, ARelativePathIsResolvedWhenQueued) {
  const auto here = RandomBytes(3000, 10);
  const auto there = RandomBytes(3000, 11);
  CreateDirectoryW(L"elsewhere", nullptr);
  PutFile(L"gated.bin", here);
  PutFile(L"elsewhere\\gated.bin", there);
  const std::wstring start = CurrentDirectory();

  Gate openGate;
  Hook::openGate = &openGate;
  const int handle = File_OpenRead("gated.bin", 0);
  ASSERT_GT(handle, 0);
  ASSERT_TRUE(SetCurrentDirectoryW(L"elsewhere"));
  openGate.Open();
  std::vector<unsigned char> read(here.size());
  EXPECT_EQ(File_Read(read.data(), read.size(), handle), 0);
  EXPECT_EQ(Handle_WaitASyncLoad(handle), 0);
  EXPECT_EQ(LoadResult(handle), 3000);
  EXPECT_TRUE(read == here);
  EXPECT_EQ(Handle_Delete(handle), 0);
  ASSERT_TRUE(SetCurrentDirectoryW(start.c_str()));

  // A path too long for the absolute form is refused at once.
  const std::string tooLong = std::string(1100, 'x') + ".bin";
  EXPECT_EQ(File_OpenRead(tooLong.c_str(), 0), 0);
}

// A loader thread that opens and reads a file needs its bytes at once.
TEST_F(FileASync, LoaderThreadsOpenAndReadAtOnce) {
  const auto bytes = RandomBytes(4000, 12);
  PutFile(L"inner.bin", bytes);
  struct Result {
    std::vector<unsigned char> read = std::vector<unsigned char>(4000);
    int64_t count = -2;
    int pending = -2;
    std::atomic<int> done{0};
  } result;
  int size = 0;
  ASyncLoad_PutInt64(nullptr, &size, 0);
  ASyncLoadItem* item = ASyncLoad_AllocItem(size);
  int offset = 0;
  ASyncLoad_PutInt64(item->parameters, &offset, static_cast<int64_t>(reinterpret_cast<uintptr_t>(&result)));
  item->function = [](ASyncLoadItem* self) {
    int at = 0;
    auto* r = reinterpret_cast<Result*>(static_cast<uintptr_t>(ASyncLoad_GetInt64(self->parameters, &at)));
    const int handle = File_OpenRead("inner.bin", 0);
    r->pending = Handle_IsASyncLoading(handle);
    r->count = File_Read(r->read.data(), r->read.size(), handle);
    Handle_Delete(handle);
    r->done = 1;
  };
  ASSERT_EQ(ASyncLoad_AddItem(item), 0);
  ASSERT_TRUE(ServeUntil([&] { return result.done.load() == 1; }));
  EXPECT_EQ(result.pending, 0);
  EXPECT_EQ(result.count, 4000);
  EXPECT_TRUE(result.read == bytes);
}

// Only the loader is initialised here: queued items stay queued.
TEST(FileASyncQueue, AFullQueueRefusesOpensAndReadsAtOnce) {
  BaseFunc_SetCharCodeFormat(65001);
  const auto bytes = RandomBytes(1000, 13);
  PutFile(L"full.bin", bytes);
  const int opened = File_OpenRead("full.bin", 0);
  ASSERT_GT(opened, 0);
  const int handles = FileHandleCount();

  ASSERT_EQ(ASyncLoad_Initialize(GetCurrentThreadId()), 0);
  ASyncLoad_SetUseFlag(1);
  for (int i = 0; i < ASyncLoad_ItemMax; ++i) {
    ASyncLoadItem* item = ASyncLoad_AllocItem(0);
    item->function = [](ASyncLoadItem*) {};
    ASSERT_EQ(ASyncLoad_AddItem(item), 0);
  }
  EXPECT_EQ(File_OpenRead("full.bin", 0), 0);
  EXPECT_EQ(FileHandleCount(), handles);
  EXPECT_NE(ReadLog().find(u8"非同期読み込みデータの数が許容量を越えました終了します"), std::string::npos);
  std::vector<unsigned char> read(bytes.size());
  EXPECT_EQ(File_Read(read.data(), read.size(), opened), 1000);
  EXPECT_TRUE(read == bytes);
  EXPECT_EQ(Handle_IsASyncLoading(opened), 0);

  ASyncLoad_SetUseFlag(0);
  for (int slot = 0; slot < ASyncLoad_ItemMax; ++slot) ASyncLoad_DeleteItem(slot, 0);
  EXPECT_EQ(ASyncLoad_Terminate(), 0);
  EXPECT_EQ(Handle_Delete(opened), 0);
}
