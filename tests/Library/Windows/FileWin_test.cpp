/*
 * Checks the stream function table, the find and directory functions and the write and
 * temporary-file functions against real files on disk. Most tests put a file with known bytes
 * under a relative name, work on it through the functions, and compare counts, positions and
 * contents with those bytes. The parameterised tests repeat the same reads in three modes and wait
 * for the stream to go idle after each read, so one set of expectations fits all three. Some tests
 * also look into the record behind a stream id, to watch the cache or to change the size it holds.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Support/TestSupport.h"
#include "Core/Log.h"
#include "Windows/FileWin.h"

using namespace test_support;

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The id is the record's address as an integer, so the tests can reach its fields. They do so only
// between open and close.
PlatformStream* Record(FileStreamId stream) { return reinterpret_cast<PlatformStream*>(stream); }

// Only 0 means busy. Both 1 (done) and -1 (failed) end the loop, so a caller that cares which it
// was must ask IdleCheck again. There is no time limit.
void WaitIdle(FileStreamId stream) {
  while (PlatformStream_Functions.IdleCheck(stream) == 0) Sleep(0);
}

// The three ways a stream reads: the caller's thread, the file-access
// thread waited for, and the file-access thread with its read-ahead cache.
struct Mode {
  // Becomes the last part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  int cacheFlag;
  // With 1, Read returns its count before the bytes have arrived, so the buffer must stay alive
  // and unread until the stream is idle.
  int asynchronous;
};
constexpr Mode kModes[] = {{"direct", 0, 0}, {"thread", 0, 1}, {"cache", 1, 0}};

class ReadModes : public testing::TestWithParam<Mode> {
 protected:
  FileStreamId Open(const std::wstring& path) {
    return PlatformStream_Functions.Open(path.c_str(), GetParam().cacheFlag, 1, GetParam().asynchronous);
  }
  // The count is taken before the wait: in the asynchronous mode it is what the stream promised,
  // not proof of what arrived. After the wait the buffer may be compared.
  size_t Read(void* buffer, size_t size, size_t count, FileStreamId stream) {
    size_t result = PlatformStream_Functions.Read(buffer, size, count, stream);
    WaitIdle(stream);
    return result;
  }
};

TEST_P(ReadModes, WholeElementsOnlyAndNothingPastTheBuffer) {
  // 30 is no multiple of 4, which leaves a remainder of two bytes for the reads below.
  const auto bytes = RandomBytes(30, 1);
  PutFile(L"thirty.bin", bytes);
  FileStreamId stream = Open(L"thirty.bin");
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(Record(stream)->threadMode, GetParam().cacheFlag || GetParam().asynchronous);

  // Larger than the 40 bytes asked for, and filled with a marker, so a write anywhere behind the
  // 28 delivered bytes shows.
  unsigned char buffer[48];
  std::memset(buffer, 0xEE, sizeof buffer);
  // 10 elements of 4 bytes are asked for; 30 / 4 gives 7 whole ones, 28 bytes.
  EXPECT_EQ(Read(buffer, 4, 10, stream), 7u);
  EXPECT_EQ(std::memcmp(buffer, bytes.data(), 28), 0);
  for (size_t i = 28; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0xEE) << i;
  EXPECT_EQ(PlatformStream_Functions.Tell(stream), 28);
  // A short count alone does not raise the end flag while bytes remain.
  EXPECT_EQ(PlatformStream_Functions.Eof(stream), 0);

  // Two bytes are left: less than one element.
  EXPECT_EQ(Read(buffer, 4, 1, stream), 0u);
  // The failed read raises the flag but leaves the position at 28, so the last two bytes can still
  // be read one by one.
  EXPECT_EQ(PlatformStream_Functions.Eof(stream), -1);
  EXPECT_EQ(PlatformStream_Functions.Tell(stream), 28);
  EXPECT_EQ(Read(buffer, 1, 5, stream), 2u);
  // An element size of zero must give zero elements, not a division by zero.
  EXPECT_EQ(Read(buffer, 0, 5, stream), 0u);
  EXPECT_EQ(PlatformStream_Functions.Close(stream), 0);
}

TEST_P(ReadModes, SeekOriginsClampAndClearTheEnd) {
  const auto bytes = RandomBytes(30, 2);
  PutFile(L"seek.bin", bytes);
  FileStreamId stream = Open(L"seek.bin");
  ASSERT_NE(stream, 0u);
  unsigned char all[100];
  // The first read takes all 30 bytes and the second finds none, so the end flag is up before the
  // seeks start.
  Read(all, 1, 100, stream);
  Read(all, 1, 1, stream);
  ASSERT_EQ(PlatformStream_Functions.Eof(stream), -1);

  struct Case {
    int64_t offset;
    int origin;
    int result;
    int64_t position;
  };
  // Origins are 0 start, 1 current, 2 end. The cases run in order on one stream, so the relative
  // ones build on the row before: 10 + 5 = 15, then 15 - 100 clamps to 0. The INT64_MAX row starts
  // at 30, where a plain addition would overflow. An unknown origin fails and leaves the position
  // alone.
  const Case cases[] = {
      {-1, 0, 0, 0},           {10, 0, 0, 10},     {5, 1, 0, 15},       {-100, 1, 0, 0},
      {130, 0, 0, 30},         {-4, 2, 0, 26},     {100, 2, 0, 30},     {INT64_MAX, 1, 0, 30},
      {INT64_MIN, 2, 0, 0},    {3, 5, -1, 0},      {3, -1, -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlatformStream_Functions.Seek(stream, c.offset, c.origin), c.result) << c.offset << " " << c.origin;
    EXPECT_EQ(PlatformStream_Functions.Tell(stream), c.position) << c.offset << " " << c.origin;
    // Holds at position 30 too: a seek to the end does not count as having read past it.
    EXPECT_EQ(PlatformStream_Functions.Eof(stream), 0);
  }
  PlatformStream_Functions.Seek(stream, 7, 0);
  ASSERT_EQ(Read(all, 1, 1, stream), 1u);
  EXPECT_EQ(all[0], bytes[7]);
  EXPECT_EQ(PlatformStream_Functions.Close(stream), 0);
}

TEST_P(ReadModes, RandomReadsMatchTheFile) {
  const auto bytes = RandomBytes(3 << 20, 3);
  PutFile(L"random.bin", bytes);
  FileStreamId stream = Open(L"random.bin");
  ASSERT_NE(stream, 0u);
  // A fixed seed repeats the same offsets and sizes in every run and mode.
  std::mt19937 random(4);
  std::vector<unsigned char> buffer(300000);
  for (int i = 0; i < 200; ++i) {
    const size_t at = random() % bytes.size();
    const size_t size = 1 + random() % 8;
    // Keeps size * count within the buffer; a count of 0 can come up as well.
    const size_t count = random() % (buffer.size() / size);
    ASSERT_EQ(PlatformStream_Functions.Seek(stream, static_cast<int64_t>(at), 0), 0);
    // Now and then a pause lets the read-ahead fill the cache.
    if (i % 40 == 0) Sleep(150);
    // With 10 bytes left and elements of 4, only 2 elements are due, however many were asked for.
    const size_t whole = std::min(count, (bytes.size() - at) / size);
    ASSERT_EQ(Read(buffer.data(), size, count, stream), whole) << at;
    ASSERT_EQ(std::memcmp(buffer.data(), bytes.data() + at, whole * size), 0) << at;
    // A second read follows on where the first one stopped.
    const size_t next = at + whole * size;
    // Becomes 0 when the first read ended exactly at the end of the file.
    const size_t more = std::min<size_t>(1000, bytes.size() - next);
    ASSERT_EQ(Read(buffer.data(), 1, 1000, stream), more);
    ASSERT_EQ(std::memcmp(buffer.data(), bytes.data() + next, more), 0) << next;
  }
  EXPECT_EQ(PlatformStream_Functions.Close(stream), 0);
}

INSTANTIATE_TEST_SUITE_P(PlatformStream, ReadModes, testing::ValuesIn(kModes),
                         [](const testing::TestParamInfo<Mode>& info) { return info.param.name; });

TEST(PlatformStream, AsynchronousReadOfTenMegabytesEqualsTheDirectRead) {
  const auto bytes = RandomBytes(10 << 20, 5);
  PutFile(L"ten.bin", bytes);
  std::vector<unsigned char> direct(bytes.size()), background(bytes.size(), 0);

  FileStreamId stream = PlatformStream_Functions.Open(L"ten.bin", 0, 1, 0);
  ASSERT_NE(stream, 0u);
  ASSERT_EQ(PlatformStream_Functions.Read(direct.data(), 1, direct.size(), stream), direct.size());
  PlatformStream_Functions.Close(stream);

  stream = PlatformStream_Functions.Open(L"ten.bin", 0, 1, 1);
  ASSERT_NE(stream, 0u);
  // The count comes back at once; the bytes are there once the thread is idle.
  EXPECT_EQ(PlatformStream_Functions.Read(background.data(), 4, background.size() / 4, stream), background.size() / 4);
  // The position moves on when the read is requested, not when the thread has finished it.
  EXPECT_EQ(PlatformStream_Functions.Tell(stream), static_cast<int64_t>(bytes.size()));
  WaitIdle(stream);
  EXPECT_EQ(PlatformStream_Functions.IdleCheck(stream), 1);
  EXPECT_EQ(PlatformStream_Functions.Close(stream), 0);
  EXPECT_TRUE(direct == bytes);
  EXPECT_TRUE(background == direct);
}

TEST(PlatformStream, SequentialReadsAreServedFromTheReadAheadCache) {
  const auto bytes = RandomBytes(1 << 20, 6);
  PutFile(L"ahead.bin", bytes);
  FileStreamId stream = PlatformStream_Functions.Open(L"ahead.bin", 1, 1, 0);
  ASSERT_NE(stream, 0u);
  PlatformStream* s = Record(stream);
  std::vector<unsigned char> buffer(bytes.size());
  size_t at = 0;
  // The cache holds 0x20000 = 131072 bytes: 1000, 50000 and 3 fit into it, 200000 does not and
  // must be completed from the file. The chunks add up to 251003, so a full cache's worth of the 1
  // MB file is still ahead each time.
  for (size_t chunk : {1000u, 50000u, 200000u, 3u}) {
    // The pause fills the cache from where the last read stopped; a loaded
    // machine may take longer than a quiet one.
    for (int i = 0; i < 3000 && (s->cachePosition != at || s->cachedBytes != 0x20000u); ++i) Sleep(10);
    // The wait above gives up after 3000 rounds of 10 ms; a cache that never filled fails here
    // instead of hanging.
    EXPECT_EQ(s->cachePosition, at);
    EXPECT_EQ(s->cachedBytes, 0x20000u);
    ASSERT_EQ(PlatformStream_Functions.Read(buffer.data() + at, 1, chunk, stream), chunk);
    ASSERT_EQ(std::memcmp(buffer.data() + at, bytes.data() + at, chunk), 0);
    at += chunk;
  }
  EXPECT_EQ(PlatformStream_Functions.Close(stream), 0);
}

// The file shrinks under the stream: the thread reads fewer bytes than the
// size at open promised, and the stream says so instead of handing back
// stale buffer bytes as data.
TEST(PlatformStream, ThreadModeReportsAShortRead) {
  const auto bytes = RandomBytes(100, 7);
  PutFile(L"short.bin", bytes);
  for (int asynchronous : {0, 1}) {
    FileStreamId stream = PlatformStream_Functions.Open(L"short.bin", 0, 1, asynchronous);
    ASSERT_NE(stream, 0u);
    // The file itself keeps its 100 bytes; raising the recorded size gives the same mismatch as a
    // file cut from 1000 bytes.
    Record(stream)->size = 1000;
    std::vector<unsigned char> buffer(1000);
    const size_t result = PlatformStream_Functions.Read(buffer.data(), 10, 100, stream);
    if (asynchronous) {
      // The count was handed out before the thread read anything, so only IdleCheck can report the
      // failure.
      EXPECT_EQ(result, 100u);
      WaitIdle(stream);
      EXPECT_EQ(PlatformStream_Functions.IdleCheck(stream), -1);
    } else {
      // Here the result is known on return: 100 bytes make 10 elements of 10.
      EXPECT_EQ(result, 10u);
      EXPECT_EQ(PlatformStream_Functions.Tell(stream), 100);
      EXPECT_EQ(PlatformStream_Functions.Eof(stream), -1);
    }
    EXPECT_EQ(std::memcmp(buffer.data(), bytes.data(), 100), 0);
    // Further reads fail until a seek.
    EXPECT_EQ(PlatformStream_Functions.Read(buffer.data(), 1, 10, stream), 0u);
    EXPECT_EQ(PlatformStream_Functions.Eof(stream), -1);
    // The seek clears the failure, and bytes 50 to 59 do exist, so this read succeeds and
    // IdleCheck returns to 1.
    ASSERT_EQ(PlatformStream_Functions.Seek(stream, 50, 0), 0);
    ASSERT_EQ(PlatformStream_Functions.Read(buffer.data(), 1, 10, stream), 10u);
    WaitIdle(stream);
    EXPECT_EQ(PlatformStream_Functions.IdleCheck(stream), 1);
    EXPECT_EQ(std::memcmp(buffer.data(), bytes.data() + 50, 10), 0);
    EXPECT_EQ(PlatformStream_Functions.Close(stream), 0);
  }
}

TEST(PlatformStream, AMissingFileFailsInEveryMode) {
  // The log may already hold lines, so it is compared with itself, not with an empty text.
  const std::string before = ReadLog();
  for (const Mode& mode : kModes)
    EXPECT_EQ(PlatformStream_Functions.Open(L"missing.bin", mode.cacheFlag, 1, mode.asynchronous), 0u) << mode.name;
  // The size probe fails first: no thread is started, nothing is logged.
  EXPECT_EQ(ReadLog(), before);
}

TEST(PlatformFind, ListsNamesDirectoriesSizesAndDates) {
  CreateDirectoryW(L"find", nullptr);
  CreateDirectoryW(L"find\\sub", nullptr);
  PutFile(L"find\\a.txt", RandomBytes(3, 8));
  PutFile(L"find\\b.dat", {});
  // A sparse file beyond 4 GB shows the high part of the size.
  HANDLE big = CreateFileW(L"find\\big.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(big, INVALID_HANDLE_VALUE);
  LARGE_INTEGER bigSize;
  // Without its high part this size would read as 1 GB + 123.
  bigSize.QuadPart = (5LL << 30) + 123;
  ASSERT_TRUE(SetFilePointerEx(big, bigSize, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(big));
  // The third value is the day of the week, which SystemTimeToFileTime ignores.
  SYSTEMTIME written{2001, 2, 0, 3, 12, 34, 56, 0};
  FILETIME writtenTime;
  SystemTimeToFileTime(&written, &writtenTime);
  ASSERT_TRUE(SetFileTime(big, nullptr, nullptr, &writtenTime));
  CloseHandle(big);

  // Keyed by name, because the order of the listing is not part of the test.
  std::map<std::wstring, FileFindData> found;
  FileFindData data;
  FileFindId find = PlatformStream_Functions.FindFirst(L"find\\*", &data);
  ASSERT_NE(find, -1);
  // FindFirst has already delivered an entry, so it is stored before the first FindNext.
  do found[data.name] = data;
  while (PlatformStream_Functions.FindNext(find, &data) == 0);
  EXPECT_EQ(PlatformStream_Functions.FindNext(find, nullptr), -1);
  EXPECT_EQ(PlatformStream_Functions.FindClose(find), 0);

  // Counted before the lookups below, since operator[] would add an entry for a name that is
  // missing.
  ASSERT_EQ(found.size(), 6u);  // with "." and ".."
  EXPECT_EQ(found[L"sub"].isDirectory, 1);
  EXPECT_EQ(found[L"."].isDirectory, 1);
  EXPECT_EQ(found[L"a.txt"].isDirectory, 0);
  EXPECT_EQ(found[L"a.txt"].size, 3u);
  EXPECT_EQ(found[L"b.dat"].size, 0u);
  EXPECT_EQ(found[L"big.bin"].size, (5ULL << 30) + 123);
  // Local time: the day and the seconds hold in every time zone.
  const DateRecord& date = found[L"big.bin"].lastWriteTime;
  EXPECT_EQ(date.year, 2001);
  EXPECT_EQ(date.month, 2);
  EXPECT_EQ(date.day, 3);
  EXPECT_EQ(date.second, 56);
  SYSTEMTIME now;
  GetLocalTime(&now);
  EXPECT_EQ(found[L"a.txt"].creationTime.year, now.wYear);

  EXPECT_EQ(PlatformStream_Functions.FindFirst(L"find\\*.none", &data), -1);
  EXPECT_EQ(PlatformStream_Functions.FindFirst(L"nowhere\\*", nullptr), -1);
  // The single match is used up by FindFirst, so the next call finds nothing.
  find = PlatformStream_Functions.FindFirst(L"find\\a.*", nullptr);
  EXPECT_NE(find, -1);
  EXPECT_EQ(PlatformStream_Functions.FindNext(find, &data), -1);
  EXPECT_EQ(PlatformStream_Functions.FindClose(find), 0);
}

TEST(PlatformDirectory, SetsAndGetsTheCurrentDirectoryWithinTheBuffer) {
  wchar_t start[1536];
  // Kept for the way back at the end, as other tests use relative names.
  ASSERT_EQ(PlatformStream_GetDir(start), 0);
  CreateDirectoryW(L"here", nullptr);
  ASSERT_EQ(PlatformStream_ChDir(L"here"), 0);
  wchar_t now[1536];
  // The size is in bytes, not characters.
  ASSERT_EQ(PlatformStream_GetDirS(now, sizeof now), 0);
  EXPECT_EQ(std::wstring(now), std::wstring(start) + L"\\here");
  EXPECT_EQ(PlatformStream_ChDir(L"not-there"), -1);

  wchar_t small[8];
  for (auto& u : small) u = L'#';
  // Six bytes are three characters: the call fails, leaves an empty string and does not touch
  // small[3], the first one outside.
  EXPECT_EQ(PlatformStream_GetDirS(small, 6), -1);
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(small[3], L'#');
  EXPECT_EQ(PlatformStream_ChDir(start), 0);
}

TEST(FileWinWrite, WritesSeeksAndReportsFailures) {
  PutFile(L"out.bin", RandomBytes(100, 9));
  void* file = FileWin_WriteOpen(L"out.bin");
  ASSERT_NE(file, nullptr);
  // Replaced at open, and kept to itself.
  EXPECT_EQ(GetFile(L"out.bin").size(), 0u);
  // This call shares reading and writing itself, so the refusal comes from the writer's handle.
  EXPECT_EQ(CreateFileW(L"out.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                        nullptr),
            INVALID_HANDLE_VALUE);

  size_t written = 0;
  EXPECT_EQ(FileWin_WriteBytes(file, "abcdef", 6, &written), 0);
  EXPECT_EQ(written, 6u);
  // The steps give "abXYef", then "abXYeZ" after skipping the e, then "abXYeZ!" at the end, and
  // "-bXYeZ!" from the start.
  EXPECT_EQ(FileWin_WriteSeek(file, 2, 0), 0);
  EXPECT_EQ(FileWin_WriteBytes(file, "XY", 2, nullptr), 0);
  EXPECT_EQ(FileWin_WriteSeek(file, 1, 1), 0);
  EXPECT_EQ(FileWin_WriteBytes(file, "Z", 1, nullptr), 0);
  EXPECT_EQ(FileWin_WriteSeek(file, 0, 2), 0);
  EXPECT_EQ(FileWin_WriteBytes(file, "!", 1, nullptr), 0);
  EXPECT_EQ(FileWin_WriteSeek(file, 0, 7), 0);  // any other origin counts from the start
  EXPECT_EQ(FileWin_WriteBytes(file, "-", 1, nullptr), 0);
  // The position is 1 here, so this would land before the start of the file.
  EXPECT_EQ(FileWin_WriteSeek(file, -10, 1), -1);

  // Offsets beyond 4 GB keep their high part.
  EXPECT_EQ(FileWin_WriteSeek(file, (5LL << 30) + 7, 0), 0);
  LARGE_INTEGER zero{}, position;
  // A move by zero from the current position only reports where the pointer stands.
  SetFilePointerEx(file, zero, &position, FILE_CURRENT);
  EXPECT_EQ(position.QuadPart, (5LL << 30) + 7);
  EXPECT_EQ(FileWin_WriteClose(file), 0);
  // Still seven bytes: seeking far past the end without writing does not lengthen the file.
  EXPECT_EQ(GetFile(L"out.bin"), "-bXYeZ!");

  // A handle without write access, and a folder that does not exist.
  FileStreamId reading = PlatformStream_Functions.Open(L"out.bin", 0, 1, 0);
  ASSERT_NE(reading, 0u);
  // A value the call has to overwrite, so the 0 below is its own doing.
  written = 99;
  EXPECT_EQ(FileWin_WriteBytes(Record(reading)->file, "q", 1, &written), -1);
  EXPECT_EQ(written, 0u);
  PlatformStream_Functions.Close(reading);
  EXPECT_EQ(FileWin_WriteOpen(L"no-such-folder\\out.bin"), nullptr);

  EXPECT_EQ(FileWin_DeleteFile(L"out.bin"), 0);
  EXPECT_FALSE(Exists(L"out.bin"));
  EXPECT_EQ(FileWin_DeleteFile(L"out.bin"), -1);
}

TEST(FileWinTemp, CreatesANewFileInTheTemporaryFolder) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  wchar_t path[1024];
  void* file = FileWin_CreateTempFile(path, sizeof path, L"png");
  ASSERT_NE(file, nullptr);
  std::wstring name(path);
  EXPECT_EQ(name.compare(0, wcslen(folder), folder), 0) << name;
  // GetTempPathW ends the folder with a backslash, so the file name starts right behind it.
  EXPECT_EQ(name.compare(wcslen(folder), 3, L"tmp"), 0) << name;
  ASSERT_GT(name.size(), 4u);
  EXPECT_EQ(name.substr(name.size() - 4), L".png");
  // The unique-name placeholder does not stay behind.
  EXPECT_FALSE(Exists(name.substr(0, name.size() - 4)));
  EXPECT_EQ(FileWin_WriteBytes(file, "png", 3, nullptr), 0);
  EXPECT_EQ(FileWin_WriteClose(file), 0);
  EXPECT_EQ(GetFile(name), "png");
  EXPECT_EQ(FileWin_DeleteFile(path), 0);

  // Without an extension the name ends in .tmp.
  file = FileWin_CreateTempFile(path, sizeof path, nullptr);
  ASSERT_NE(file, nullptr);
  name = path;
  EXPECT_EQ(name.substr(name.size() - 4), L".tmp");
  FileWin_WriteClose(file);
  // Closing must not delete the file; that is left to the caller.
  EXPECT_TRUE(Exists(name));
  FileWin_DeleteFile(path);

  // A path that does not fit is not handed out cut short.
  wchar_t tiny[8];
  EXPECT_EQ(FileWin_CreateTempFile(tiny, sizeof tiny, L"png"), nullptr);
}

}  // namespace
