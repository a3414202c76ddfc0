/*
 * Checks file handles, the replaceable stream function table beneath them, the file and memory
 * stream sets, and the path helpers. The current table is shared by the whole process, so a test
 * that installs its own puts the default back with a null pointer before the next test runs. The
 * handle tests also share the module's started or stopped state and the files on disk: the handle
 * limit test opens data.bin, which the first test wrote. Stream positions and buffer sizes are
 * checked with exact numbers, so a changed limit or rounding rule shows up here.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Support/TestSupport.h"
#include "Core/BaseFunc.h"
#include "Files/File.h"
#include "Core/Handle.h"
#include "Core/Memory.h"

using namespace test_support;

namespace {

// The first test of the process: nothing of the library has been started.
TEST(FileHandle, OpensAndReadsBeforeTheLibraryStarts) {
  const auto bytes = RandomBytes(5000, 1);
  PutFile(L"data.bin", bytes);
  PutFile(L"\u65e5\u672c.bin", bytes);
  // 65001 is the Windows code page number for UTF-8. It must be set before the narrow names below
  // are used, so that the bytes E6 97 A5 E6 9C AC name the same file as the wide U+65E5 U+672C
  // above.
  BaseFunc_SetCharCodeFormat(65001);

  for (const char* name : {"data.bin", "\xE6\x97\xA5\xE6\x9C\xAC.bin"}) {
    EXPECT_EQ(File_GetSizeByName(name), 5000) << name;
    const int handle = File_OpenRead(name, 0);
    ASSERT_GT(handle, 0) << name;
    EXPECT_EQ((handle & Handle_TypeMask) >> Handle_TypeShift, HandleType_File);
    // The buffer is 1000 bytes larger than the file, so the read has to report the 5000 bytes that
    // exist and not the size asked for.
    std::vector<unsigned char> read(6000);
    EXPECT_EQ(File_Read(read.data(), read.size(), handle), 5000);
    read.resize(5000);
    EXPECT_TRUE(read == bytes);
    // A read at the end of the file gives 0, while a read through a deleted handle gives -1, so
    // callers can tell the two apart.
    EXPECT_EQ(File_Read(read.data(), 10, handle), 0);
    EXPECT_EQ(Handle_Delete(handle), 0);
    EXPECT_EQ(File_Read(read.data(), 10, handle), -1);
  }
  // Nothing above calls File_Initialize, so this log line shows that the module starts itself on
  // first use.
  EXPECT_NE(ReadLog().find(u8":ファイルアクセス処理の初期化...成功\r\n"), std::string::npos);

  // Missing files; a name too long for the stack buffer takes the allocated one.
  const std::string longName = std::string(600, 'n') + ".bin";
  for (const std::string& name : {std::string("missing.bin"), longName}) {
    EXPECT_EQ(File_OpenRead(name.c_str(), 0), 0);
    EXPECT_EQ(File_GetSizeByName(name.c_str()), -1);
  }
  std::string longPath;
  // 200 times "./" plus "data.bin" makes 408 characters, more than MAX_PATH, and must still lead
  // to the same file.
  for (int i = 0; i < 200; ++i) longPath += "./";
  longPath += "data.bin";
  EXPECT_EQ(File_GetSizeByName(longPath.c_str()), 5000);
  EXPECT_EQ(File_Read(nullptr, 1, 0x44040000), -1);
}

TEST(FileHandle, AsynchronousReadsArriveBeforeTheHandleCloses) {
  const auto bytes = RandomBytes(200000, 2);
  PutFile(L"async.bin", bytes);
  const int handle = File_OpenRead("async.bin", 1);
  ASSERT_GT(handle, 0);
  std::vector<unsigned char> read(bytes.size());
  // The full count comes back at once even though the bytes may still be on their way. The buffer
  // therefore has to stay alive and is compared only after Handle_Delete has returned.
  ASSERT_EQ(File_Read(read.data(), read.size(), handle), static_cast<int64_t>(read.size()));
  EXPECT_EQ(Handle_Delete(handle), 0);  // closing waits for the file-access thread
  EXPECT_TRUE(read == bytes);
}

// A program's table that hands out numbers and counts the calls.
struct CountingTable {
  // Neither counter is ever reset. The exact totals in the handle limit test hold because no
  // earlier test opens or closes through this table.
  static inline int opens = 0;
  static inline int closes = 0;
  // Counting up before returning makes the first stream 1, which keeps clear of 0, the value a
  // failed open returns.
  static FileStreamId Open(const wchar_t*, int, int, int) { return static_cast<FileStreamId>(++opens); }
  static int Close(FileStreamId) {
    ++closes;
    return 0;
  }
  static int64_t Tell(FileStreamId) { return 0; }
  static int Seek(FileStreamId, int64_t, int) { return 0; }
  // Its address doubles as a marker: the archive switch test looks for it in the Read slot to see
  // whether the program's table is still installed.
  static size_t Read(void*, size_t, size_t, FileStreamId) { return 0; }
  static int Eof(FileStreamId) { return -1; }
  static int One(FileStreamId) { return 1; }
  static int ChDir(const wchar_t*) { return 0; }
  static int GetDir(wchar_t* buffer) {
    std::wcscpy(buffer, L"C:\\COUNTING\\FOLDER");
    return 0;
  }
  static FileFindId FindFirst(const wchar_t*, FileFindData*) { return -1; }
  static int FindNext(FileFindId, FileFindData*) { return -1; }
  static int FindClose(FileFindId) { return -1; }
  static constexpr StreamFunctionTable kTable = {Open, Close, Tell,   Seek,    Read,      Eof,      One,
                                                 One,  ChDir, GetDir, nullptr, FindFirst, FindNext, FindClose};
};

TEST(FileHandle, AtMost0x8000OpenFilesAndTerminateClosesThem) {
  // Earlier tests have started the module by opening files, and File_Initialize returns -1 when it
  // is already running. The result is ignored because there may be nothing to stop when this test
  // runs alone.
  File_Terminate();
  ASSERT_EQ(File_Initialize(), 0);
  EXPECT_EQ(File_Initialize(), -1);
  // With this table no real files are involved, so the names opened below need not exist.
  File_SetStreamFunctionsW(&CountingTable::kTable);
  EXPECT_EQ(File_IsDefaultStreamFunctions(), 0);
  std::vector<int> handles;
  for (int i = 0; i < 0x8000; ++i) handles.push_back(File_OpenRead("any", 0));
  EXPECT_EQ(std::count(handles.begin(), handles.end(), 0), 0);
  EXPECT_EQ(File_OpenRead("one more", 0), 0);
  EXPECT_NE(ReadLog().find(u8"Fileハンドルの数が限界数( 32768 )に達していて新たなハンドルを作成できません\r\n"),
            std::string::npos);
  // The count stays at 0x8000 (32768), so the refused open was turned down without calling the
  // table's Open.
  EXPECT_EQ(CountingTable::opens, 0x8000);

  // Every handle is left open on purpose: terminating has to close one stream for each, and the
  // old handle numbers must then be refused.
  EXPECT_EQ(File_Terminate(), 0);
  EXPECT_EQ(CountingTable::closes, 0x8000);
  EXPECT_EQ(File_Read(nullptr, 1, handles[0]), -1);
  EXPECT_EQ(File_Terminate(), -1);

  File_SetStreamFunctionsW(nullptr);
  EXPECT_EQ(File_IsDefaultStreamFunctions(), 1);
  // The next open initialises the module again.
  const int handle = File_OpenRead("data.bin", 0);
  EXPECT_GT(handle, 0);
  EXPECT_EQ(Handle_Delete(handle), 0);
}

TEST(StreamTable, DefaultSetProgramTablesAndTheArchiveSwitch) {
  ASSERT_EQ(File_IsDefaultStreamFunctions(), 1);
  // A copy of the default set is the default set; a table that differs in
  // any one slot is the program's.
  StreamFunctionTable table = *File_GetStreamFunctionTable();
  File_SetStreamFunctionsW(&table);
  EXPECT_EQ(File_IsDefaultStreamFunctions(), 1);
  // The table is treated as an array of function pointers. Each pass starts from a fresh copy of
  // the default and replaces a single slot, so a slot left out of the comparison fails with its
  // own number.
  for (size_t slot = 0; slot < sizeof table / sizeof(void (*)()); ++slot) {
    void (*slots[sizeof table / sizeof(void (*)())])();
    std::memcpy(slots, &table, sizeof table);
    // One's signature does not fit every slot, so no stream call may be made while such a table is
    // installed.
    slots[slot] = reinterpret_cast<void (*)()>(&CountingTable::One);
    StreamFunctionTable changed;
    std::memcpy(&changed, slots, sizeof changed);
    File_SetStreamFunctionsW(&changed);
    EXPECT_EQ(File_IsDefaultStreamFunctions(), 0) << "slot " << slot;
  }
  table.Read = CountingTable::Read;
  File_SetStreamFunctionsW(&table);
  EXPECT_EQ(File_IsDefaultStreamFunctions(), 0);

  // A program's table survives the switch; the default set follows it.
  for (int on : {0, 1}) {
    EXPECT_EQ(Archive_SetUseArchive(on), 0);
    EXPECT_EQ(File_GetStreamFunctionTable()->Read, CountingTable::Read);
  }
  File_SetStreamFunctionsW(nullptr);
  // The repeated 1 covers setting the switch to the value it already has. Archive use is left on
  // for the tests that follow.
  for (int on : {0, 1, 1}) {
    EXPECT_EQ(Archive_SetUseArchive(on), 0);
    EXPECT_EQ(File_IsDefaultStreamFunctions(), 1);
  }
}

TEST(StreamTable, CurrentDirectoryIsAlwaysBounded) {
  // Room for any working folder: where the checkout lies must not matter.
  wchar_t buffer[MAX_PATH];
  // The size is given in bytes, not in characters, here and in the path helpers below.
  ASSERT_EQ(FileStream_GetCurrentDir(buffer, sizeof buffer), 0);
  EXPECT_EQ(std::wstring(buffer), CurrentDirectory());

  // A program table without GetDirS: its directory is copied within the size.
  File_SetStreamFunctionsW(&CountingTable::kTable);
  for (auto& u : buffer) u = L'#';
  // The directory has 18 characters and needs 19 units with its terminator, but only 10 are
  // offered. The call must fail, and the first unit past those ten must keep its fill character.
  EXPECT_EQ(FileStream_GetCurrentDir(buffer, 10 * sizeof(wchar_t)), -1);
  EXPECT_EQ(buffer[10], L'#');
  ASSERT_EQ(FileStream_GetCurrentDir(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, L"C:\\COUNTING\\FOLDER");
  File_SetStreamFunctionsW(nullptr);
}

// A narrow program table: the adapters hand it UTF-8 text and turn its
// answers back into wide text.
struct NarrowTable {
  static inline std::string lastPath;
  static FileStreamId Open(const char* path, int, int, int) {
    lastPath = path;
    // A fixed, nonzero stream number lets the tests see that the adapter passes the result through
    // unchanged, and tells a real call from a refusal, which gives 0.
    return 7;
  }
  static int ChDir(const char* path) {
    lastPath = path;
    return 0;
  }
  static int GetDirS(char* buffer, size_t bytes) {
    std::snprintf(buffer, bytes, "C:\\\xE3\x83\x8A");
    return 0;
  }
  static FileFindId FindFirst(const char* pattern, FileFindDataA* found) {
    lastPath = pattern;
    *found = FileFindDataA{"\xE5\x90\x8D", 1, 5ULL << 32, {2000, 1, 2, 3, 4, 5}, {2001, 6, 7, 8, 9, 10}};
    return 3;
  }
  static int FindNext(FileFindId, FileFindDataA*) { return -1; }
  static constexpr StreamFunctionTableA kTable = {
      Open,          CountingTable::Close,   CountingTable::Tell, CountingTable::Seek, CountingTable::Read,
      CountingTable::Eof, CountingTable::One, ChDir,               nullptr,             GetDirS,
      FindFirst,     FindNext,               CountingTable::FindClose};
};

TEST(StreamTable, NarrowTablesGoThroughAdapters) {
  BaseFunc_SetCharCodeFormat(65001);
  // Fetched before the swap, because afterwards the current table no longer holds the default's
  // InArchive to compare with.
  const auto inArchive = File_GetStreamFunctionTable()->InArchive;
  File_SetStreamFunctions(&NarrowTable::kTable);
  EXPECT_EQ(FileStream_Open(L"\u65e5.bin", 0, 1, 0), 7u);
  EXPECT_EQ(NarrowTable::lastPath, "\xE6\x97\xA5.bin");
  EXPECT_EQ(FileStream_SetCurrentDir(L"\u65e5"), 0);
  EXPECT_EQ(NarrowTable::lastPath, "\xE6\x97\xA5");
  // Close takes no text, so the program's function goes into the table directly, without an
  // adapter.
  EXPECT_EQ(File_GetStreamFunctionTable()->Close, CountingTable::Close);
  // The narrow table has no InArchive slot: its streams are never archive members.
  EXPECT_NE(File_GetStreamFunctionTable()->InArchive, inArchive);
  EXPECT_EQ(FileStream_InArchive(7), 0);

  wchar_t directory[32];
  ASSERT_EQ(FileStream_GetCurrentDir(directory, sizeof directory), 0);
  EXPECT_STREQ(directory, L"C:\\\u30ca");

  FileFindData found;
  EXPECT_EQ(File_GetStreamFunctionTable()->FindFirst(L"*.\u65e5", &found), 3);
  EXPECT_EQ(NarrowTable::lastPath, "*.\xE6\x97\xA5");
  EXPECT_STREQ(found.name, L"\u540d");
  EXPECT_EQ(found.isDirectory, 1);
  // The low 32 bits of this size are zero, so a conversion that cut it to 32 bits would yield 0.
  EXPECT_EQ(found.size, 5ULL << 32);
  // The two times in the answer end in 5 and 10 seconds, so swapping them would be noticed.
  EXPECT_EQ(found.lastWriteTime.second, 10);

  // Paths the 1,536-byte adapter buffers cannot hold are refused whole.
  const std::wstring longPath(2000, L'x');
  // 2000 letters take 2000 bytes in UTF-8. A result of 0 instead of 7 shows that NarrowTable::Open
  // was not called with a shortened path.
  EXPECT_EQ(FileStream_Open(longPath.c_str(), 0, 1, 0), 0u);
  File_SetStreamFunctions(nullptr);
  EXPECT_EQ(File_IsDefaultStreamFunctions(), 1);
}

TEST(StreamTable, NarrowFindsOnDisk) {
  BaseFunc_SetCharCodeFormat(65001);
  // The result is ignored so that a folder left by an earlier run does no harm.
  CreateDirectoryW(L"finds", nullptr);
  PutFile(L"finds\\\u540d.txt", RandomBytes(9, 3));
  FileFindDataA found;
  const FileFindId find = FileStream_FindFirstA("finds\\*.txt", &found);
  ASSERT_NE(find, -1);
  EXPECT_STREQ(found.name, "\xE5\x90\x8D.txt");
  EXPECT_EQ(found.size, 9u);
  EXPECT_EQ(found.isDirectory, 0);
  EXPECT_EQ(FileStream_FindClose(find), 0);
  EXPECT_EQ(FileStream_FindFirstA("finds\\*.none", &found), -1);

  FileFindData wide;
  // The record goes to wide and back and is compared with the one it started from, so a field lost
  // in either direction shows up.
  File_FindDataAToW(&found, &wide);
  FileFindDataA back;
  File_FindDataWToA(&wide, &back);
  EXPECT_STREQ(back.name, found.name);
  EXPECT_EQ(back.size, found.size);
  EXPECT_EQ(back.isDirectory, found.isDirectory);
  EXPECT_EQ(std::memcmp(&back.lastWriteTime, &found.lastWriteTime, sizeof back.lastWriteTime), 0);
  EXPECT_EQ(std::memcmp(&back.creationTime, &found.creationTime, sizeof back.creationTime), 0);
}

// Reads a whole stream through a set, in odd-sized pieces, as a decoder does.
std::vector<unsigned char> ReadThrough(const StreamFunctionSet* set, FileStreamId word) {
  std::vector<unsigned char> all;
  unsigned char piece[777];
  // The loop depends on Eof turning nonzero in the end. A memory stream does so only after a read
  // that finds no whole element: 10000 bytes come as twelve full pieces, one of 676 and an empty
  // one.
  while (!set->Eof(word)) {
    // With an element size of 1 the result is a byte count, and the short last piece is not
    // dropped as an incomplete element.
    const size_t read = set->Read(piece, 1, sizeof piece, word);
    all.insert(all.end(), piece, piece + read);
  }
  return all;
}

TEST(StreamSets, FileAndMemorySetsReadAndSeekAlike) {
  const auto bytes = RandomBytes(10000, 4);
  PutFile(L"set.bin", bytes);
  MemoryStream* memory = File_CreateMemoryStream(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_NE(memory, nullptr);
  // A stream travels as one integer word. For a memory stream that word is the MemoryStream
  // pointer itself, which lets both kinds run through the same checks.
  const struct {
    const StreamFunctionSet* set;
    FileStreamId word;
  } sources[] = {{File_GetFileStreamFunctions(), FileStream_Open(L"set.bin", 0, 1, 0)},
                 {File_GetMemoryStreamFunctions(), reinterpret_cast<FileStreamId>(memory)}};
  for (const auto& source : sources) {
    const StreamFunctionSet* f = source.set;
    ASSERT_NE(source.word, 0u);
    EXPECT_TRUE(ReadThrough(f, source.word) == bytes);
    EXPECT_EQ(f->Tell(source.word), 10000);
    EXPECT_EQ(f->IdleCheck(source.word), 1);
    // Origins follow fseek: 0 is the start, 1 the current position and 2 the end. From 10000,
    // going back 100 gives 9900 and clears the end flag, and 40 further gives the 9940 checked
    // below.
    EXPECT_EQ(f->Seek(source.word, -100, 2), 0);
    EXPECT_EQ(f->Eof(source.word), 0);
    EXPECT_EQ(f->Seek(source.word, 40, 1), 0);
    EXPECT_EQ(f->Tell(source.word), 9940);
    EXPECT_EQ(f->Seek(source.word, 123, 0), 0);
    unsigned char four[4];
    // The result counts elements, so four bytes read as one element give 1.
    EXPECT_EQ(f->Read(four, 4, 1, source.word), 1u);
    EXPECT_EQ(std::memcmp(four, bytes.data() + 123, 4), 0);
    EXPECT_EQ(f->Close(source.word), 0);
  }
}

TEST(StreamSets, MemoryStreamReadsWholeElements) {
  const unsigned char bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Taken before the stream is created, so the comparison at the end shows that Close releases
  // what the creation allocated.
  const int before = Memory_GetAllocCount();
  MemoryStream* m = File_CreateMemoryStream(bytes, sizeof bytes);
  ASSERT_NE(m, nullptr);
  const auto word = reinterpret_cast<FileStreamId>(m);
  const StreamFunctionSet* f = File_GetMemoryStreamFunctions();

  // Each step: seek (origin -1: none), then read size × count.
  struct Step {
    int64_t offset;
    int origin;
    size_t size, count, result;
    uint32_t position;
    int eof;
  };
  // The rows share one stream, so a row without a seek goes on where the last one stopped. Reading
  // 4 × 3 from 0 delivers two elements and stops at 8 with eof still 0; the next 4 × 1 finds two
  // bytes, delivers nothing, stays at 8 and sets eof. The last row starts at 2, where adding
  // INT64_MAX would overflow, and must still be clamped to 10.
  const Step steps[] = {
      {0, -1, 4, 3, 2, 8, 0},         // two whole elements fit
      {0, -1, 4, 1, 0, 8, 1},         // two bytes left: not one element
      {0, -1, 1, 5, 2, 10, 0},        //
      {0, -1, 1, 1, 0, 10, 1},        // at the end
      {-5, 0, 1, 0, 0, 0, 0},         // clamped to 0; a count of 0 reads nothing
      {15, 0, 0, 1, 0, 10, 1},        // clamped to the size, then at the end
      {3, 0, 0, 2, 0, 3, 0},          // element size 0
      {-1, 2, 2, 2, 0, 9, 1},         //
      {4, 9, 3, 2, 2, 6, 0},          // any other origin: position 0
      {-100, 1, 2, 1, 1, 2, 0},       //
      {INT64_MAX, 1, 1, 1, 0, 10, 1}, //
  };
  for (const Step& s : steps) {
    if (s.origin != -1) {
      EXPECT_EQ(f->Seek(word, s.offset, s.origin), 0);
      // A seek clears the end flag even when it lands on the end; the following read sets it
      // again.
      EXPECT_EQ(f->Eof(word), 0);
    }
    unsigned char out[16];
    std::memset(out, 0xEE, sizeof out);
    // The start is taken from the stream because the table gives only the position after the read,
    // and a seek may have been clamped.
    const uint32_t at = m->position;
    EXPECT_EQ(f->Read(out, s.size, s.count, word), s.result) << s.offset << " " << s.origin;
    EXPECT_EQ(f->Tell(word), s.position) << s.offset << " " << s.origin;
    EXPECT_EQ(f->Eof(word), s.eof) << s.offset << " " << s.origin;
    // The longest copy is 8 bytes, so the byte after it still lies inside the buffer and must keep
    // its 0xEE fill.
    const size_t copied = s.size * s.result;
    EXPECT_EQ(std::memcmp(out, bytes + at, copied), 0);
    EXPECT_EQ(out[copied], 0xEE);
  }
  EXPECT_EQ(f->Close(word), 0);
  EXPECT_EQ(Memory_GetAllocCount(), before);
}

TEST(Paths, AbsolutePathsAgainstABase) {
  struct Case {
    const wchar_t* path;
    const wchar_t* base;
    const wchar_t* result;
  };
  const Case cases[] = {
      {L"DATA/../MAP.DAT", L"C:\\GAME", L"C:\\GAME\\MAP.DAT"},
      {L"/X", L"C:\\GAME", L"C:\\X"},
      {L"D:FOO", L"C:\\GAME", L"D:\\FOO"},
      {L"D:\\FOO\\.\\BAR", L"C:\\GAME", L"D:\\FOO\\BAR"},
      {L"//HOST/SHARE/F", L"C:\\GAME", L"\\\\HOST\\SHARE\\F"},
      {L"..", L"C:\\", L"C:"},
      {L"..\\..\\..\\A", L"C:\\GAME\\SUB", L"C:\\A"},
      {L"a//b/", L"C:\\GAME\\", L"C:\\GAME\\a\\b"},
      {L"\U0001F600/\u65e5", L"C:\\GAME", L"C:\\GAME\\\U0001F600\\\u65e5"},
      {L"A\U0001F600:x", L"C:\\GAME", L"A\U0001F600:\\x"},
      {nullptr, L"C:/GAME", L"C:/GAME"},
  };
  for (const Case& c : cases) {
    wchar_t out[64];
    EXPECT_EQ(File_ConvertFullPath(c.path, out, sizeof out, c.base), 0) << (c.path ? c.path : L"(null)");
    EXPECT_STREQ(out, c.result) << (c.path ? c.path : L"(null)");
  }

  wchar_t out[2048];
  // A null base means the current directory.
  ASSERT_EQ(File_ConvertFullPath(L"x\\y", out, sizeof out, nullptr), 0);
  EXPECT_EQ(std::wstring(out), CurrentDirectory() + L"\\x\\y");

  // Refused, not cut: a result beyond the buffer, a component beyond 1,535 units.
  wchar_t small[8];
  // C:\GAME\FOLDER has 14 characters and the buffer holds 8. The refusal leaves an empty string,
  // not the beginning of a path.
  EXPECT_EQ(File_ConvertFullPath(L"FOLDER", small, sizeof small, L"C:\\GAME"), -1);
  EXPECT_EQ(small[0], 0);
  const std::wstring longComponent(1536, L'c');
  // The buffer has room for this result, so it is the component limit that refuses 1536 units;
  // with one unit less the same call succeeds.
  EXPECT_EQ(File_ConvertFullPath(longComponent.c_str(), out, sizeof out, L"C:"), -1);
  EXPECT_EQ(File_ConvertFullPath(longComponent.substr(1).c_str(), out, sizeof out, L"C:"), 0);
}

TEST(Paths, NarrowPathsStepOverShiftJisCharacters) {
  // 0x95 0x5C is one Shift-JIS character whose second byte looks like a backslash.
  char out[64];
  ASSERT_EQ(File_ConvertFullPathA("..\\b", out, sizeof out, "C:\\a\\\x95\x5C"), 0);
  EXPECT_STREQ(out, "C:\\a\\b");
  // The result holds 5C twice: once as the second half of the character and once as the separator.
  // Taking the first for a separator would merge it with the slash after it and lose one.
  ASSERT_EQ(File_ConvertFullPathA("\x95\x5C/./x", out, sizeof out, "C:\\"), 0);
  EXPECT_STREQ(out, "C:\\\x95\x5C\\x");
}

TEST(Paths, SplitNamesAndExtensions) {
  struct Case {
    const wchar_t* path;
    const wchar_t* directory;
    const wchar_t* name;
    const wchar_t* base;
    const wchar_t* extension;
  };
  // The path is cut at its last slash, backslash or colon, and that separator belongs to neither
  // half, so C:file has the directory C. The extension starts after the last dot of the name
  // alone: dir.x\name has none, a.b.png has png, and .hidden is all extension with an empty base.
  const Case cases[] = {
      {L"C:\\GAME\\DATA\\map.dat", L"C:\\GAME\\DATA", L"map.dat", L"map", L"dat"},
      {L"Data/a.b.png", L"Data", L"a.b.png", L"a.b", L"png"},
      {L"C:file", L"C", L"file", L"file", L""},
      {L"noext", L"", L"noext", L"noext", L""},
      {L"dir.x\\name", L"dir.x", L"name", L"name", L""},
      {L"\\.hidden", L"", L".hidden", L"", L"hidden"},
  };
  for (const Case& c : cases) {
    wchar_t name[64], directory[64], base[64], extension[64];
    EXPECT_EQ(File_SplitPathW(c.path, name, sizeof name, directory, sizeof directory), 0);
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(directory, c.directory) << c.path;
    EXPECT_EQ(File_SplitExtensionW(c.path, base, sizeof base, extension, sizeof extension), 0);
    EXPECT_STREQ(base, c.base) << c.path;
    EXPECT_STREQ(extension, c.extension) << c.path;
  }
  wchar_t name[4];
  // Unlike File_ConvertFullPath, a split shortens a name that does not fit: four units hold three
  // characters and the terminator. The directory may be left out by passing null and 0.
  File_SplitPathW(L"a\\longname", name, sizeof name, nullptr, 0);
  EXPECT_STREQ(name, L"lon");
}

}  // namespace
