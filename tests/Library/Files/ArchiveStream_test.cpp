/*
 * Runs the file layer against real archives in the working directory and compares what comes back
 * with the unpacked fixture files. The suite lays out Data.quov beside a plain Data folder once,
 * and the tests share that directory, so a test that moves a file or changes directory undoes it.
 * A path is read through a File handle or a FileStream number, and FileStream_InArchive tells
 * which place served it. An archive can stay open after its last stream closes, so each test ends
 * with a check for open streams and a release of idle archives.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Support/ArchiveTestSupport.h"
#include "Files/ArchiveStream.h"
#include "Files/ArchiveTable.h"
#include "Core/BaseFunc.h"
#include "Files/File.h"
#include "Core/Handle.h"

using namespace archive_test;

namespace {

const std::string kGameSource = "game/Data/";

// A file through a File handle; false when it does not open.
bool ReadByHandle(const std::string& path, Bytes* data) {
  // Zero and negative handles both count as a failed open; for a missing file the tests below
  // expect exactly 0.
  const int handle = File_OpenRead(path.c_str(), 0);
  if (handle <= 0) return false;
  // The buffer is 100 bytes longer than the reported size, so a read that returns too much shows
  // up in the caller's comparison. Game.dat gives a 30100 byte buffer that shrinks to the 30000
  // bytes read. A negative size is taken as 0.
  data->assign(static_cast<size_t>(std::max<int64_t>(File_GetSizeByName(path.c_str()), 0)) + 100, 0);
  const int64_t read = File_Read(data->data(), data->size(), handle);
  data->resize(static_cast<size_t>(std::max<int64_t>(read, 0)));
  Handle_Delete(handle);
  return read >= 0;
}

// Gives 1 for an archive member, 0 for a plain file and -1 when neither place has the path. The
// stream is closed before returning, otherwise the open count checked in TearDown would stay
// raised.
int InArchive(const std::string& path) {
  const FileStreamId stream = FileStream_Open(Wide(path).c_str(), 0, 1, 0);
  if (!stream) return -1;
  const int result = FileStream_InArchive(stream);
  FileStream_Close(stream);
  return result;
}

// A negative result ends the wait as well as a finished one, so a failed read cannot hang the
// test.
void WaitIdle(FileStreamId stream) {
  while (FileStream_IdleCheck(stream) == 0) Sleep(1);
}

// Whole and random pieces through the table, against the source.
void CheckThroughTable(const std::string& path, const Bytes& source, int asynchronous, std::mt19937* random) {
  const FileStreamId stream = FileStream_Open(Wide(path).c_str(), 0, 1, asynchronous);
  ASSERT_NE(stream, 0u) << path;
  EXPECT_EQ(FileStream_InArchive(stream), 1) << path;
  // Origin 2 counts from the end, so the position after this seek is the file size.
  EXPECT_EQ(FileStream_Seek(stream, 0, 2), 0);
  EXPECT_EQ(FileStream_Tell(stream), static_cast<int64_t>(source.size()));
  // An empty source is skipped here because the remainder by its size would divide by zero; the
  // whole-file read below still covers it.
  for (int i = 0; i < 8 && !source.empty(); ++i) {
    const size_t at = (*random)() % source.size();
    // Lengths run from 1 to 3000, so pieces near the end ask for more than is left. At offset 95
    // of a 100 byte file, 5 bytes must come back.
    const size_t length = (*random)() % 3000 + 1;
    Bytes piece(length);
    EXPECT_EQ(FileStream_Seek(stream, static_cast<int64_t>(at), 0), 0);
    const size_t read = FileStream_Read(piece.data(), 1, length, stream);
    // The count is known as soon as the read returns, but an asynchronous read may still be
    // filling the buffer, so the bytes are compared after this wait.
    WaitIdle(stream);
    ASSERT_EQ(read, std::min(length, source.size() - at)) << path << " at " << at;
    EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + read, source.begin() + at)) << path << " at " << at;
    // A read cut short by the end of the file does not raise the end flag; that takes a read that
    // finds nothing left.
    EXPECT_EQ(FileStream_Eof(stream), 0);
  }
  FileStream_Seek(stream, 0, 0);
  Bytes whole(source.size() + 10);
  EXPECT_EQ(FileStream_Read(whole.data(), 1, whole.size(), stream), source.size());
  WaitIdle(stream);
  whole.resize(source.size());
  EXPECT_EQ(whole, source) << path;
  // The position is at the end now, so this one byte read gives nothing and is the one that sets
  // the flag to -1.
  EXPECT_EQ(FileStream_Read(whole.data(), 1, 1, stream), 0u);
  EXPECT_EQ(FileStream_Eof(stream), -1);
  EXPECT_EQ(FileStream_Close(stream), 0);
}

void CopyFixture(const std::string& fixture, const std::string& to) {
  ASSERT_TRUE(CopyFileA(Fixture(fixture).c_str(), to.c_str(), FALSE)) << to;
}

// A kept image has no file on disk, so the name it is registered under must agree with the
// absolute archive path that a lookup of "Kept/..." arrives at. The size passed is in bytes, not
// characters.
std::wstring AbsoluteUpper(const wchar_t* path) {
  wchar_t full[1536];
  File_ConvertFullPath(path, full, sizeof full, nullptr);
  CharCode_StrToUpper(CharCode_Utf16LE, full);
  return full;
}

class ArchiveStreams : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // 65001 is the Windows number for UTF-8, the form in which narrow paths are given here.
    BaseFunc_SetCharCodeFormat(65001);
    Archive_SetExtension("quov");
    CopyFixture("Data.quov", "Data.quov");
    CreateDirectoryA("Data", nullptr);
    CreateDirectoryA("Data\\BasicData", nullptr);
    // This copy is identical to the archive's, so its content cannot show where a read came from;
    // InArchive has to.
    WriteFile("Data\\BasicData\\Game.dat", ReadFile(Fixture(kGameSource + "BasicData/Game.dat")));
    // Both.txt differs from the member of the same name, so here the content itself shows which
    // one was read.
    WriteFile("Data\\Both.txt", {'p', 'l', 'a', 'i', 'n'});
    WriteFile("Data\\OnlyOnDisk.txt", {'d', 'i', 's', 'k'});
    // Lies beside the Data folder, not in it: "ten.bin" is a plain file while "Data/ten.bin"
    // exists in the archive alone.
    WriteFile("ten.bin", ReadFile(Fixture(kGameSource + "ten.bin")));
  }
  void SetUp() override {
    // Tests change the key string and the preference, so both are set again before each one.
    Archive_SetKeyString(kGameKey);
    Archive_SetPreferPlainFiles(0);
  }
  void TearDown() override {
    EXPECT_EQ(ArchiveSet_GetOpenCount(), 0);
    Archive_ReleaseIdle(0);
  }
};

}  // namespace

TEST_F(ArchiveStreams, GameDataFromTheArchiveThenFromThePlainFolder) {
  const Bytes source = ReadFile(Fixture(kGameSource + "BasicData/Game.dat"));
  Bytes data;
  ASSERT_TRUE(ReadByHandle("Data/BasicData/Game.dat", &data));
  EXPECT_EQ(data, source);
  EXPECT_EQ(InArchive("Data/BasicData/Game.dat"), 1);
  EXPECT_EQ(File_GetSizeByName("Data/BasicData/Game.dat"), 30000);
  EXPECT_EQ(File_GetSizeByName("Data/Map/Map001.mps"), 12000);

  // An idle archive may still be open, so it is released before its file is moved; the lookups
  // below then have to go to the disk again.
  Archive_ReleaseIdle(0);
  ASSERT_TRUE(MoveFileA("Data.quov", "Data.away"));
  data.clear();
  ASSERT_TRUE(ReadByHandle("Data/BasicData/Game.dat", &data));
  EXPECT_EQ(data, source);
  EXPECT_EQ(InArchive("Data/BasicData/Game.dat"), 0);
  // The plain folder has no Map directory, so without the archive there is nothing to fall back
  // to.
  EXPECT_EQ(File_OpenRead("Data/Map/Map001.mps", 0), 0);
  // Later tests need the archive under its old name. The check after this also shows that an
  // archive which comes back is found without any reset.
  ASSERT_TRUE(MoveFileA("Data.away", "Data.quov"));
  EXPECT_EQ(InArchive("Data/BasicData/Game.dat"), 1);
}

TEST_F(ArchiveStreams, ArchiveFirstOrPlainFirst) {
  // The preference decides between two copies and hides nothing: Both.txt changes from 1 to 0 with
  // it, while a file that exists in one place is served from there under either setting.
  struct Case {
    int preferPlain;
    const char* path;
    int inArchive;
    std::string content;
  } cases[] = {
      {0, "Data/Both.txt", 1, "read from the archive\r\n"},
      {1, "Data/Both.txt", 0, "plain"},
      {0, "Data/OnlyOnDisk.txt", 0, "disk"},
      {1, "Data/OnlyOnDisk.txt", 0, "disk"},
      {0, "data\\ten.BIN", 1, "0123456789"},
      {1, "Data/ten.bin", 1, "0123456789"},  // not on disk: from the archive
      {0, "Data/None.txt", -1, ""},
      {1, "Data/None.txt", -1, ""},
  };
  for (const Case& c : cases) {
    Archive_SetPreferPlainFiles(c.preferPlain);
    EXPECT_EQ(InArchive(c.path), c.inArchive) << c.path << " prefer plain " << c.preferPlain;
    Bytes data;
    if (c.inArchive < 0) {
      EXPECT_FALSE(ReadByHandle(c.path, &data)) << c.path;
      continue;
    }
    ASSERT_TRUE(ReadByHandle(c.path, &data)) << c.path;
    EXPECT_EQ(std::string(data.begin(), data.end()), c.content) << c.path << " prefer plain " << c.preferPlain;
  }
}

TEST_F(ArchiveStreams, EveryStorageAndKeyFormFromDiskPreloadAndKeptImage) {
  // A fixed seed makes the random pieces the same on each run, so a failure can be repeated.
  std::mt19937 random(11);
  enum Mode { kDisk, kDiskAsynchronous, kPreload, kKeptImage };
  for (const PackedTree& tree : PackedTrees()) {
    const std::string name = tree.name;
    CopyFixture(name + ".quov", name + ".quov");
    Archive_SetKeyString(tree.keyString);
    const Bytes image = ReadFile(Fixture(name + ".quov"));
    for (Mode mode : {kDisk, kDiskAsynchronous, kPreload, kKeptImage}) {
      if (mode == kKeptImage && tree.codePage != CharCode_ShiftJis) continue;
      SCOPED_TRACE(name + " mode " + std::to_string(mode));
      std::string folder = name;
      int keptSlot = -1;
      // Copied anew for each mode, so the comparison after the reads shows whether anything wrote
      // to the caller's buffer.
      Bytes kept = image;
      if (mode == kPreload) {
        // The preload keeps its own reference, so the opens below are served from memory until
        // Archive_ReleasePreloaded.
        ASSERT_EQ(Archive_PreloadFile((name + ".quov").c_str(), 0), 0);
      }
      if (mode == kKeptImage) {
        folder = "Kept";
        keptSlot = Archive_OpenSharedImage(AbsoluteUpper(L"KEPT.QUOV").c_str(), kept.data(), kept.size(), 0, 1);
        ASSERT_GE(keptSlot, 0);
      }
      for (const std::string& file : TreeFiles()) {
        const Bytes source = ReadFile(Fixture("tree/" + file));
        const std::string path = folder + "/" + file;
        EXPECT_EQ(File_GetSizeByName(path.c_str()), static_cast<int64_t>(source.size())) << path;
        Bytes data;
        ASSERT_TRUE(ReadByHandle(path, &data)) << path;
        EXPECT_EQ(data, source) << path;
        CheckThroughTable(path, source, mode == kDiskAsynchronous, &random);
      }
      if (mode == kPreload) {
        EXPECT_EQ(Archive_ReleasePreloaded((name + ".quov").c_str()), 0);
      }
      if (mode == kKeptImage) {
        EXPECT_EQ(kept, image);
        Archive_ReleaseSlot(keptSlot);
      }
      // Closes the archive while kept is still in scope. A slot that stayed open past this turn of
      // the loop could refer to a freed buffer.
      Archive_ReleaseIdle(0);
      EXPECT_EQ(Archive_GetUsedSlotCount(), 0);
    }
  }
}

// Every Read of the file layer gives whole elements only: a trailing partial
// element is left unread and ends the stream, wherever the file lives.
TEST_F(ArchiveStreams, ReadsGiveWholeElementsWhereverTheFileLives) {
  // The first four steps run on from each other over ten bytes. 3 elements of 4 give 2 and stop at
  // 8; one more element of 4 does not fit, gives 0 and sets the end flag; single bytes then fetch
  // the last 2; the next read finds nothing. A zero size or count gives 0 without setting the
  // flag.
  struct Step {
    int seek;  // -1: no seek; else a position from the end
    size_t size;
    size_t count;
    size_t result;
    int eof;
  } steps[] = {
      {-1, 4, 3, 2, 0}, {-1, 4, 1, 0, -1}, {-1, 1, 10, 2, 0}, {-1, 1, 10, 0, -1},
      {4, 1, 10, 4, 0}, {-1, 1, 10, 0, -1}, {10, 1, 0, 0, 0},  {10, 0, 5, 0, 0},
      {10, 20, 1, 0, -1},
  };
  const Bytes ten = ReadFile(Fixture(kGameSource + "ten.bin"));
  MemoryStream* memory = File_CreateMemoryStream(ten.data(), static_cast<uint32_t>(ten.size()));
  const StreamFunctionSet* memorySet = File_GetMemoryStreamFunctions();
  const StreamFunctionSet* fileSet = File_GetFileStreamFunctions();
  const FileStreamId inArchive = FileStream_Open(L"Data/ten.bin", 0, 1, 0);
  const FileStreamId plain = FileStream_Open(L"ten.bin", 0, 1, 0);
  ASSERT_EQ(FileStream_InArchive(inArchive), 1);
  ASSERT_EQ(FileStream_InArchive(plain), 0);
  // The end flag of a plain file stays set by a read that ends it, also
  // across a later successful read; the others clear it then.
  struct Source {
    const char* name;
    // The functions of both sets take one stream word: a stream number for files, the MemoryStream
    // pointer itself for memory.
    const StreamFunctionSet* set;
    FileStreamId word;
    bool checkEnd;
  } sources[] = {{"archive", fileSet, inArchive, true},
                 {"plain", fileSet, plain, false},
                 {"memory", memorySet, reinterpret_cast<FileStreamId>(memory), true}};
  for (const Source& source : sources) {
    size_t position = 0;
    for (const Step& step : steps) {
      if (step.seek >= 0) {
        // A seek value of 4 becomes offset -4 from the end, which is position 6 of 10. The seek
        // must clear the end flag in all three sources.
        EXPECT_EQ(source.set->Seek(source.word, -step.seek, 2), 0);
        position = ten.size() - step.seek;
        EXPECT_EQ(source.set->Eof(source.word), 0) << source.name;
      }
      // The filler is no digit, so a byte that was not written cannot pass as file content.
      Bytes buffer(64, 0xEE);
      EXPECT_EQ(source.set->Read(buffer.data(), step.size, step.count, source.word), step.result) << source.name;
      EXPECT_TRUE(std::equal(ten.begin() + position, ten.begin() + position + step.result * step.size, buffer.begin()))
          << source.name;
      position += step.result * step.size;
      // A partial element must not move the position: after the refused element of 4 it is still
      // 8.
      EXPECT_EQ(source.set->Tell(source.word), static_cast<int64_t>(position)) << source.name;
      if (source.checkEnd) {
        EXPECT_EQ(source.set->Eof(source.word) != 0, step.eof != 0)
            << source.name << " after " << step.size << "x" << step.count;
      }
    }
  }
  memorySet->Close(reinterpret_cast<FileStreamId>(memory));
  EXPECT_EQ(FileStream_Close(plain), 0);
  EXPECT_EQ(FileStream_Close(inArchive), 0);
  // A closed stream number is refused by every slot.
  const StreamFunctionTable* t = File_GetStreamFunctionTable();
  EXPECT_EQ(t->Close(inArchive), -1);
  EXPECT_EQ(t->Tell(inArchive), -1);
  EXPECT_EQ(t->Seek(inArchive, 0, 0), -1);
  // The refusal has to come before the buffer is touched, since the buffer is null. Read reports
  // it as 0 elements where the other functions give -1.
  EXPECT_EQ(t->Read(nullptr, 1, 1, inArchive), 0u);
  EXPECT_EQ(t->Eof(inArchive), -1);
  EXPECT_EQ(t->IdleCheck(inArchive), -1);
  EXPECT_EQ(t->InArchive(inArchive), -1);
  EXPECT_EQ(t->Close(0x12345), -1);
}

TEST_F(ArchiveStreams, AtMost0x8000OpenStreams) {
  // The preload's reference keeps the slot in use after the last stream closes; the release at the
  // end brings the used count to 0.
  ASSERT_EQ(Archive_PreloadFile("Data.quov", 0), 0);
  std::vector<FileStreamId> streams;
  for (int i = 0; i < ArchiveStream_MaxOpen; ++i) streams.push_back(FileStream_Open(L"Data/ten.bin", 0, 1, 0));
  EXPECT_EQ(std::count(streams.begin(), streams.end(), 0u), 0);
  EXPECT_EQ(streams[0], 0xF0000000u);
  // A stream number is 0xF0000000 combined with the index, so the last of 0x8000 streams is
  // 0xF0007FFF.
  EXPECT_EQ(streams.back(), 0xF0000000u | (ArchiveStream_MaxOpen - 1));
  EXPECT_EQ(ArchiveSet_GetOpenCount(), ArchiveStream_MaxOpen);
  EXPECT_EQ(FileStream_Open(L"Data/ten.bin", 0, 1, 0), 0u);
  // Plain files count against the same limit as archive members.
  EXPECT_EQ(FileStream_Open(L"ten.bin", 0, 1, 0), 0u);
  EXPECT_NE(ReadLog().find(u8"同時に開けるファイルの数が限界を超えました\r\n"), std::string::npos);
  EXPECT_EQ(FileStream_Close(streams[100]), 0);
  // Index 100 is the one free place, so the same number comes back, and the read below must start
  // at the beginning of the file.
  streams[100] = FileStream_Open(L"Data/ten.bin", 0, 1, 0);
  EXPECT_EQ(streams[100], 0xF0000000u | 100);
  char ten[10];
  EXPECT_EQ(FileStream_Read(ten, 1, 10, streams[100]), 10u);
  EXPECT_EQ(std::string(ten, 10), "0123456789");
  for (FileStreamId stream : streams) EXPECT_EQ(FileStream_Close(stream), 0);
  EXPECT_EQ(ArchiveSet_GetOpenCount(), 0);
  EXPECT_EQ(Archive_ReleasePreloaded("Data.quov"), 0);
  EXPECT_EQ(Archive_GetUsedSlotCount(), 0);
}

// A program's narrow table may number its streams as the archive set does;
// they are still its own files, never archive members.
TEST_F(ArchiveStreams, ANarrowProgramTableNeverReportsArchiveMembers) {
  const FileStreamId member = FileStream_Open(L"Data/ten.bin", 0, 1, 0);
  ASSERT_EQ(FileStream_InArchive(member), 1);
  const StreamFunctionTableA narrow = {};  // no slot of it is called here
  File_SetStreamFunctions(&narrow);
  // The number is unchanged; the answer depends on which table is installed.
  EXPECT_EQ(FileStream_InArchive(member), 0);
  // Null brings the built-in functions back. This must happen before the close, which would
  // otherwise go to an empty slot of the narrow table.
  File_SetStreamFunctions(nullptr);
  EXPECT_EQ(FileStream_InArchive(member), 1);
  EXPECT_EQ(FileStream_Close(member), 0);
}

TEST_F(ArchiveStreams, FindsListArchiveFoldersAndPlainFolders) {
  CreateDirectoryA("PlainOnly", nullptr);
  WriteFile("PlainOnly\\x.txt", {'x'});
  // Collects names in a set, so order does not matter. The first name arrives narrow and the later
  // ones are converted from wide, which covers both ways.
  auto list = [](const char* pattern) {
    std::set<std::string> names;
    FileFindDataA found;
    const FileFindId find = FileStream_FindFirstA(pattern, &found);
    if (find == -1) return names;
    const StreamFunctionTable* t = File_GetStreamFunctionTable();
    FileFindData wide;
    names.insert(found.name);
    while (t->FindNext(find, &wide) == 0) {
      FileFindDataA narrow;
      File_FindDataWToA(&wide, &narrow);
      names.insert(narrow.name);
    }
    EXPECT_EQ(FileStream_FindClose(find), 0);
    return names;
  };
  using Names = std::set<std::string>;
  // Data also exists on disk, yet OnlyOnDisk.txt is missing from the list: the archive's listing
  // replaces the plain folder's and is not merged with it. The archive root has "." but no "..".
  EXPECT_EQ(list("Data/*"), (Names{"BasicData", "Both.txt", "Map", "ten.bin", "."}));
  EXPECT_EQ(list("Data/BasicData/*.dat"), (Names{"CDataBase.dat", "Game.dat"}));
  EXPECT_EQ(list("data\\basicdata\\*"), (Names{"CDataBase.dat", "Game.dat", ".", ".."}));
  EXPECT_EQ(list("Data/Nothing/*"), Names{});
  EXPECT_EQ(list("PlainOnly/*"), (Names{"x.txt", ".", ".."}));
  EXPECT_EQ(list("PlainOnly/*.none"), Names{});
  EXPECT_EQ(Archive_GetSlotReferences(0), 0) << "finds drop their archive reference";
}

TEST_F(ArchiveStreams, DirectoryChangesReportFailures) {
  wchar_t here[1536];
  ASSERT_EQ(FileStream_GetCurrentDir(here, sizeof here), 0);
  EXPECT_EQ(FileStream_SetCurrentDir(L"no such folder"), -1);
  ASSERT_EQ(FileStream_SetCurrentDir(L"Data"), 0);
  EXPECT_EQ(File_GetSizeByName("BasicData/Game.dat"), 30000);
  EXPECT_EQ(InArchive("BasicData/Game.dat"), 1) << "archives are found by the absolute path";
  // The tests use relative paths in one shared directory, so the old one is restored here.
  EXPECT_EQ(FileStream_SetCurrentDir(here), 0);
  wchar_t small[4];
  // Room for 4 characters is too little for the path; the call must fail and not return a
  // shortened one.
  EXPECT_EQ(FileStream_GetCurrentDir(small, sizeof small), -1);
}

TEST_F(ArchiveStreams, ADamagedArchiveFallsBackToThePlainFolder) {
  Bytes damaged = ReadFile(Fixture("Data.quov"));
  // Losing the last 10 bytes is enough for the open to be refused. The path is then served from
  // the Bad folder, and the refusal appears in the log.
  damaged.resize(damaged.size() - 10);
  WriteFile("Bad.quov", damaged);
  CreateDirectoryA("Bad", nullptr);
  WriteFile("Bad\\file.txt", {'o', 'k'});
  Bytes data;
  ASSERT_TRUE(ReadByHandle("Bad/file.txt", &data));
  EXPECT_EQ(std::string(data.begin(), data.end()), "ok");
  EXPECT_EQ(InArchive("Bad/file.txt"), 0);
  EXPECT_NE(ReadLog().find("Archive refused, damaged or not an archive: "), std::string::npos);
}
