/*
 * Exercises archives at two levels: an ArchiveObject opened directly, and the shared slot table
 * that finds an archive for a path. The direct tests open a fixture through Open, read it with
 * ReadThrough and CheckPieces, and compare file contents and the caller's image with the
 * originals. The table tests follow slot references: a successful lookup or open takes one,
 * Archive_ReleaseSlot gives it back, and an idle archive stays open until it is released or its
 * slot is needed. Key string and extension are shared settings, so the table tests that set them
 * reset them at the end.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Support/ArchiveTestSupport.h"
#include "Files/ArchiveStream.h"
#include "Files/ArchiveTable.h"
#include "Core/BaseFunc.h"
#include "Core/Memory.h"

using namespace archive_test;

namespace {

// The first three modes use the path and ignore the image, the last three the reverse. That is why
// callers may pass an empty path or an unused image.
enum class Mode { File, FileToMemory, FileToMemoryDeferred, MemoryCopy, MemoryInPlace, MemoryKeep };

const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::File: return "file";
    case Mode::FileToMemory: return "file to memory";
    case Mode::FileToMemoryDeferred: return "file to memory, deferred unkeying";
    case Mode::MemoryCopy: return "memory copy";
    case Mode::MemoryInPlace: return "memory in place";
    case Mode::MemoryKeep: return "memory, image kept";
  }
  return "";
}

bool FromMemory(Mode mode) { return mode == Mode::MemoryCopy || mode == Mode::MemoryInPlace || mode == Mode::MemoryKeep; }

// The object is cleared first because the open functions refuse one that is already open, and a
// fresh local object holds no defined state. No caller passes an archive that is still open.
int Open(ArchiveObject* archive, Mode mode, const std::string& path, Bytes* image, const char* key) {
  Archive_ClearObject(archive);
  const std::wstring wide = Wide(path);
  switch (mode) {
    case Mode::File: return Archive_OpenFromFile(archive, wide.c_str(), key);
    case Mode::FileToMemory: return Archive_OpenFromFileToMemory(archive, wide.c_str(), key, 0);
    case Mode::FileToMemoryDeferred: return Archive_OpenFromFileToMemory(archive, wide.c_str(), key, 1);
    // The two numbers before the key choose what happens to the caller's image. 1, 0 leaves it
    // alone by working on a copy; 0, 0 removes the keying in the caller's buffer until close; 0, 1
    // uses the image without a copy and leaves its bytes as they are.
    case Mode::MemoryCopy: return Archive_OpenFromMemory(archive, image->data(), image->size(), 1, 0, key, nullptr);
    case Mode::MemoryInPlace: return Archive_OpenFromMemory(archive, image->data(), image->size(), 0, 0, key, nullptr);
    case Mode::MemoryKeep: return Archive_OpenFromMemory(archive, image->data(), image->size(), 0, 1, key, nullptr);
  }
  return -1;
}

// The whole file through an archive stream, or an empty optional-like flag.
bool ReadThrough(ArchiveObject* archive, const std::string& name, CharCodeFormat codePage, int asynchronous,
                 Bytes* data) {
  ArchiveStream stream;
  const Bytes path = EncodePath(name, codePage);
  // A missing name ends here, so false covers "not found" as well as a failed read.
  if (ArchiveStream_Initialize(&stream, archive, path.data(), asynchronous) != 0) return false;
  // Initialize fills the entry, so its size may be read only after success. The 16 extra bytes
  // make the request larger than the file, so a read beyond its size would show in the result.
  data->assign(stream.entry.dataSize + 16, 0);
  const uint64_t read = ArchiveStream_Read(&stream, data->data(), data->size());
  // The first read stops at the end without having to report it. This further byte must give 0 and
  // set the flag. The buffer has at least 16 bytes even for an empty file, so the pointer is
  // valid.
  const bool ended = ArchiveStream_Read(&stream, data->data(), 1) == 0 && stream.endFlag;
  // An asynchronous failure is not visible in the byte count; it is reported as a negative idle
  // check.
  const bool failed = ArchiveStream_IdleCheck(&stream) < 0;
  // Shrinking a vector does not move its storage, so a destination handed to an asynchronous read
  // stays valid.
  data->resize(read);
  ArchiveStream_Terminate(&stream);
  return ended && !failed;
}

// Random pieces of one file through a stream, against the source.
void CheckPieces(ArchiveObject* archive, const std::string& name, CharCodeFormat codePage, int asynchronous,
                 const Bytes& source, std::mt19937* random) {
  ArchiveStream stream;
  const Bytes path = EncodePath(name, codePage);
  ASSERT_EQ(ArchiveStream_Initialize(&stream, archive, path.data(), asynchronous), 0) << name;
  // The size guard avoids a remainder by zero for the empty file of the tree.
  for (int i = 0; i < 6 && !source.empty(); ++i) {
    const uint64_t at = (*random)() % source.size();
    const uint64_t length = (*random)() % 5000 + 1;
    ArchiveStream_Seek(&stream, static_cast<int64_t>(at), 0);
    Bytes piece(length);
    const uint64_t read = ArchiveStream_Read(&stream, piece.data(), length);
    // At offset 90 of a 100 byte file a request for 4000 must give 10, and the position afterwards
    // must be 100.
    ASSERT_EQ(read, std::min<uint64_t>(length, source.size() - at)) << name << " at " << at;
    // An asynchronous read has arrived once the stream is idle.
    while (ArchiveStream_IdleCheck(&stream) == 0) Sleep(1);
    EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + read, source.begin() + at)) << name << " at " << at;
    EXPECT_EQ(ArchiveStream_Tell(&stream), static_cast<int64_t>(at + read));
  }
  ArchiveStream_Terminate(&stream);
}

}  // namespace

TEST(ArchiveObject, EveryStorageKeyAndOpenModeReadsBackExactly) {
  std::mt19937 random(5);
  for (const PackedTree& tree : PackedTrees()) {
    const std::string path = Fixture(std::string(tree.name) + ".quov");
    const Bytes original = ReadFile(path);
    for (Mode mode : {Mode::File, Mode::FileToMemory, Mode::FileToMemoryDeferred, Mode::MemoryCopy,
                      Mode::MemoryInPlace, Mode::MemoryKeep}) {
      // Images name their entries in code page 932 only.
      if (FromMemory(mode) && tree.codePage != CharCode_ShiftJis) continue;
      SCOPED_TRACE(std::string(tree.name) + ", " + ModeName(mode));
      // Each mode gets its own copy, so changes made by one cannot reach the next comparison.
      Bytes image = original;
      ArchiveObject archive;
      ASSERT_EQ(Open(&archive, mode, path, &image, tree.keyString), 0);
      // A deferred open leaves the unkeying for later and marks it as pending; the first use
      // carries it out, so the mark must be gone after the reads below.
      EXPECT_EQ(archive.preloadPending, mode == Mode::FileToMemoryDeferred ? 1 : 0);
      if (mode == Mode::MemoryCopy || mode == Mode::MemoryKeep) {
        EXPECT_EQ(image, original);
      }
      for (int asynchronous : {0, 1}) {
        for (const std::string& name : TreeFiles()) {
          const Bytes source = ReadFile(Fixture("tree/" + name));
          Bytes data;
          ASSERT_TRUE(ReadThrough(&archive, name, tree.codePage, asynchronous, &data)) << name;
          EXPECT_EQ(data, source) << name;
          CheckPieces(&archive, name, tree.codePage, asynchronous, source, &random);
        }
      }
      EXPECT_EQ(archive.preloadPending, 0);
      if (mode == Mode::MemoryKeep) {
        EXPECT_EQ(image, original);
      }
      // Opened in place, a keyed archive is unkeyed in the caller's buffer, so the bytes must
      // differ while it is open. An archive flagged as unkeyed has nothing to change and is left
      // out.
      if (mode == Mode::MemoryInPlace && !(archive.header.flags & Archive_FlagUnkeyed)) {
        EXPECT_NE(image, original);
      }
      // For an image opened in place this close also puts the keying back, which the comparison
      // after it relies on. The cleared file and image fields mark the object as closed.
      EXPECT_EQ(Archive_Close(&archive), 0);
      EXPECT_EQ(image, original) << "the caller's image is given back keyed";
      EXPECT_EQ(archive.file, 0u);
      EXPECT_EQ(archive.image, nullptr);
    }
  }
}

TEST(ArchiveObject, OpenRefusesAnOpenObjectAndKeysOnlyImagesInMemory) {
  ArchiveObject archive;
  Bytes image = ReadFile(Fixture("lz.quov"));
  ASSERT_EQ(Open(&archive, Mode::File, Fixture("lz.quov"), &image, "secret"), 0);
  // Opening again must fail and leave the open archive as it is, whichever open function is used.
  EXPECT_EQ(Archive_OpenFromFile(&archive, Wide(Fixture("lz.quov")).c_str(), "secret"), -1);
  EXPECT_EQ(Archive_OpenFromMemory(&archive, image.data(), image.size(), 1, 0, "secret", nullptr), -1);
  // Keying works on an image in memory, so an archive read from disk refuses it and has no image
  // to return.
  EXPECT_EQ(Archive_KeyAllFiles(&archive, 0), -1);
  EXPECT_EQ(Archive_GetMemoryImage(&archive), nullptr);
  EXPECT_EQ(Archive_Close(&archive), 0);
  // Closing a closed object succeeds and does nothing.
  EXPECT_EQ(Archive_Close(&archive), 0);

  Bytes unkeyed = ReadFile(Fixture("unkeyed.quov"));
  ASSERT_EQ(Open(&archive, Mode::MemoryInPlace, "", &unkeyed, nullptr), 0);
  // Refused even though the archive is in memory, because its files are not keyed in the first
  // place.
  EXPECT_EQ(Archive_KeyAllFiles(&archive, 0), -1);
  // Opened in place, the archive works on the caller's own buffer and returns that same pointer.
  EXPECT_EQ(Archive_GetMemoryImage(&archive), unkeyed.data());
  Archive_Close(&archive);

  EXPECT_EQ(Archive_OpenFromFile(&archive, L"no such archive.quov", nullptr), -1);
  // A wrong key fails the table block, not the read of a file.
  EXPECT_EQ(Open(&archive, Mode::File, Fixture("lz.quov"), &image, "wrong"), -1);
  EXPECT_EQ(Open(&archive, Mode::File, Fixture("huffman1.quov"), &image, ""), 0);
  Bytes data;
  // The open succeeds, so the difference shows in the file data. Either a failed read or wrong
  // bytes satisfies the check.
  EXPECT_FALSE(ReadThrough(&archive, "size100.bin", CharCode_ShiftJis, 0, &data) &&
               data == ReadFile(Fixture("tree/size100.bin")))
      << "an empty key string keys files differently from no key string";
  Archive_Close(&archive);
}

TEST(ArchiveObject, ImagesCompareNamesInCodePage932) {
  const std::string path = Fixture("utf8names.quov");
  Bytes image = ReadFile(path);
  const Bytes written = {0xE3, 0x81, 0x81, 'a', '.', 't', 'x', 't', 0};  // U+3041 "a.txt" in UTF-8
  // In UTF-8 the last letter stands alone and is upper-cased. In 932 the bytes pair up as E3 81
  // and 81 61, so "a" becomes the second half of a character and stays as it is. The stored name
  // has the upper-case letter, so the image finds just this spelling.
  const Bytes upper = {0xE3, 0x81, 0x81, 'A', '.', 't', 'x', 't', 0};
  struct Case {
    Mode mode;
    const Bytes* name;
    int found;
  } cases[] = {
      {Mode::File, &written, 0},         {Mode::File, &upper, 0},
      {Mode::MemoryCopy, &written, -1},  // "a" is a trail byte in 932 and is not upper-cased
      {Mode::MemoryCopy, &upper, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ModeName(c.mode));
    ArchiveObject archive;
    ASSERT_EQ(Open(&archive, c.mode, path, &image, "secret"), 0);
    // A file keeps the code page its header gives, while an image is read as 932 whatever its
    // header says.
    EXPECT_EQ(archive.codePage, c.mode == Mode::File ? CharCode_Utf8 : CharCode_ShiftJis);
    EXPECT_EQ(Archive_FindEntry(&archive, c.name->data(), nullptr, nullptr), c.found);
    Archive_Close(&archive);
  }
}

TEST(ArchiveObject, LookupAndDirectoryChanges) {
  ArchiveObject archive;
  Bytes unused;
  ASSERT_EQ(Open(&archive, Mode::File, Fixture("plain.quov"), &unused, "secret"), 0);
  auto find = [&](const char* path) { return Archive_FindEntry(&archive, path, nullptr, nullptr); };
  // Either slash, any letter case and a leading or doubled slash are accepted. The whole name has
  // to match: "abc" fails beside "abcd". Folders are not file entries, so "sub" and "empty" fail
  // too.
  struct Lookup {
    const char* path;
    int result;
  } lookups[] = {
      {"sub/File.txt", 0},     {"SUB\\FILE.TXT", 0},   {"/sub/file.txt", 0},   {"\\Sub/deeper\\RUN.DAT", 0},
      {"size100.bin", 0},      {"abcd", 0},            {"abcd/x", -1},         {"abcde", 0},
      {"abc", -1},             {"sub", -1},            {"sub/", -1},           {"sub/missing/Run.dat", -1},
      {"deeper/Run.dat", -1},  {"", -1},               {"empty", -1},          {"sub//File.txt", 0},
  };
  for (const Lookup& l : lookups) EXPECT_EQ(find(l.path), l.result) << l.path;
  uint64_t a, b, directoryA, directoryB;
  ASSERT_EQ(Archive_FindEntry(&archive, "sub/File.txt", &a, &directoryA), 0);
  ASSERT_EQ(Archive_FindEntry(&archive, "SUB\\file.TXT", &b, &directoryB), 0);
  // Two spellings must lead to the same file entry and the same directory.
  EXPECT_EQ(a, b);
  EXPECT_EQ(directoryA, directoryB);
  EXPECT_NE(directoryA, 0u);

  int64_t position = 0, size = 0;
  ASSERT_EQ(Archive_GetFileInfo(&archive, CharCode_Utf8, "sub/File.txt", &position, &size), 0);
  EXPECT_EQ(size, 5000);
  // An entry stores its offset from the start of the data area, while the reported position counts
  // from the start of the archive, so dataStart is added.
  EXPECT_EQ(static_cast<uint64_t>(position),
            archive.header.dataStart + Archive_GetFileEntry(&archive.tables, a).dataOffset);
  EXPECT_EQ(Archive_GetFileInfo(&archive, CharCode_Utf8, "sub/none", &position, &size), -1);

  // Each step: path, restore flag, result, then a file that must be found from there.
  struct Step {
    const char* path;
    int restore;
    int result;
    const char* visible;
  } steps[] = {
      {".", 1, 0, "abcd"},
      {"sub", 1, 0, "File.txt"},
      {".", 1, 0, "File.txt"},
      {"deeper", 1, 0, "Run.dat"},
      {"..", 1, 0, "File.txt"},
      {"..", 1, 0, "abcd"},
      {"..", 1, -1, "abcd"},
      {"sub/deeper/", 1, 0, "Run.dat"},
      {"/", 1, 0, "abcd"},
      {"SUB\\DEEPER", 1, 0, "Run.dat"},
      {"\\sub", 1, 0, "File.txt"},
      {"deeper/none", 1, -1, "File.txt"},  // put back
      {"deeper/none", 0, -1, "Run.dat"},   // left where the walk stopped
      {"/abcd", 1, -1, "Run.dat"},         // a file is no directory
  };
  // The steps build on each other, so their order matters. After "sub" and "deeper", two ".." lead
  // back to the root, and a third fails there and stays. The failed "deeper/none" without restore
  // leaves the walk in deeper, which is why "/abcd" after it is put back to where Run.dat is
  // visible.
  for (const Step& s : steps) {
    ArchiveNameKey key{};
    EXPECT_EQ(Archive_ChangeDir(&archive, s.path, s.restore, &key), s.result) << s.path;
    EXPECT_EQ(find(s.visible), 0) << s.path << " then " << s.visible;
  }
  ArchiveNameKey key{};
  ASSERT_EQ(Archive_ChangeDir(&archive, "/sub/deeper", 1, &key), 0);
  // The key returns the last folder of the path in the upper-case form used for comparing.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.name)), "DEEPER");
  Archive_Close(&archive);
}

TEST(ArchiveObject, FindsListEntriesAndDotEntries) {
  ArchiveObject archive;
  Bytes image = ReadFile(Fixture("lz.quov"));
  ASSERT_EQ(Open(&archive, Mode::MemoryCopy, "", &image, "secret"), 0);
  auto list = [&](const char* pattern) {
    std::vector<std::wstring> names;
    FileFindData found;
    ArchiveFindRecord* record = Archive_FindFirst(&archive, pattern, &found);
    if (!record) return names;
    // FindFirst has already filled in the first entry, so it is stored before FindNext is asked.
    do {
      names.push_back(found.name);
    } while (Archive_FindNext(record, &found) == 0);
    Archive_FindClose(record);
    return names;
  };
  std::vector<std::wstring> root;
  // The sizes lie on, just below and just above 1024, 2048 and 4096, next to very small and larger
  // files.
  for (int size : {0, 1, 2, 3, 8, 100, 1023, 1024, 1025, 2047, 2048, 2049, 3000, 4095, 4096, 4097, 20000, 70000})
    root.push_back(L"size" + std::to_wstring(size) + L".bin");
  // Finds also report the dot entries. The root has no parent, so it gets "." but no "..".
  root.insert(root.end(), {L"abcd", L"abcde", L"MixedCase.Txt", L"empty", L"sub", L"."});
  std::sort(root.begin(), root.end());
  std::vector<std::wstring> all = list("*");
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, root);

  struct Case {
    const char* pattern;
    std::vector<std::wstring> names;  // in table order
  } cases[] = {
      {"sub/*", {L"deeper", L"File.txt", L".", L".."}},
      {"SUB\\DEEPER\\*", {L"Run.dat", L".", L".."}},
      {"empty/*", {L".", L".."}},
      {"sub/*.txt", {L"File.txt"}},
      {"sub/f*", {L"File.txt"}},
      {"size1*", {L"size1.bin", L"size100.bin", L"size1023.bin", L"size1024.bin", L"size1025.bin"}},
      {"*.TXT", {L"MixedCase.Txt"}},
      {"abc?", {L"abcd"}},
      {"/sub/*.*", {L"File.txt", L".", L".."}},
      {"sub/..", {L".."}},
      {"nothere/*", {}},
      {"*.none", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::wstring> names = list(c.pattern);
    std::vector<std::wstring> expected = c.names;
    // Both lists are sorted before comparing, so the order in the cases is not itself checked.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << c.pattern;
  }

  FileFindData found;
  ArchiveFindRecord* record = Archive_FindFirst(&archive, "sub/deeper/Run.dat", &found);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(found.isDirectory, 0);
  EXPECT_EQ(found.size, 9000u);
  EXPECT_GE(found.lastWriteTime.year, 2020);
  // A full name used as a pattern matches one entry, so the next call must already report the end.
  EXPECT_EQ(Archive_FindNext(record, &found), -1);
  Archive_FindClose(record);
  record = Archive_FindFirst(&archive, "s?b", &found);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(found.isDirectory, 1);
  Archive_FindClose(record);
  // The parent entry counts as a directory but carries no size and no times, which shows as year
  // 0.
  record = Archive_FindFirst(&archive, "sub/..", &found);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(found.isDirectory, 1);
  EXPECT_EQ(found.size, 0u);
  EXPECT_EQ(found.creationTime.year, 0);
  Archive_FindClose(record);
  Archive_Close(&archive);
}

// Layouts the format allows and other writers produce: the root's own entry
// all ones (coded and uncoded table), no entry for the root, an empty
// folder's first entry all ones, identical files sharing one run (unkeyed).
TEST(ArchiveObject, LayoutsOfOtherWritersOpenAndReadBackExactly) {
  // The names with "twin" lie in three different folders, so a lookup that lands in the wrong
  // folder or misses an entry fails here even where contents agree.
  const std::vector<std::string> files = {"twin.txt", "Other.bin", "sub/twin.txt", "sub/deeper/twin.txt",
                                          "sub/deeper/Run.dat"};
  for (const char* name : {"rootentryones", "rootentryonesuncoded", "norootentry", "emptyfolderones", "sharedruns"}) {
    const std::string path = Fixture(std::string(name) + ".quov");
    const Bytes original = ReadFile(path);
    for (Mode mode : {Mode::File, Mode::FileToMemory, Mode::MemoryCopy, Mode::MemoryInPlace, Mode::MemoryKeep}) {
      SCOPED_TRACE(std::string(name) + ", " + ModeName(mode));
      Bytes image = original;
      ArchiveObject archive;
      ASSERT_EQ(Open(&archive, mode, path, &image, "secret"), 0);
      for (int asynchronous : {0, 1}) {
        for (const std::string& file : files) {
          Bytes data;
          ASSERT_TRUE(ReadThrough(&archive, file, CharCode_ShiftJis, asynchronous, &data)) << file;
          EXPECT_EQ(data, ReadFile(Fixture("layouts/" + file))) << file;
        }
      }
      FileFindData found;
      for (const char* pattern : {"*", "empty/*"}) {
        // FindFirst delivers the first match itself, which is why the count below starts at 1.
        ArchiveFindRecord* record = Archive_FindFirst(&archive, pattern, &found);
        ASSERT_NE(record, nullptr) << pattern;
        int count = 1;
        while (Archive_FindNext(record, &found) == 0) ++count;
        Archive_FindClose(record);
        // The empty folder must give just "." and "..", so its all-ones entry may not be taken for
        // a file.
        EXPECT_EQ(count, pattern[0] == '*' ? 5 : 2) << pattern;  // twin.txt, Other.bin, empty, sub, "."
      }
      EXPECT_EQ(Archive_Close(&archive), 0);
      // Compared after the close, because an image opened in place has its keying put back there.
      EXPECT_EQ(image, original);
    }
  }
  const Bytes shared = ReadFile(Fixture("sharedruns.quov"));
  EXPECT_LT(shared.size(), ReadFile(Fixture("norootentry.quov")).size()) << "the twins share one run";
}

// A file that claims more than the process can hold (2^32 + 64 bytes, which
// the format's expansion bound allows for its 2 MB LZ stream) is refused
// before anything is allocated for it; the heap stays intact and the other
// files still read.
TEST(ArchiveObject, SizesBeyondWhatTheProcessHoldsAreRefused) {
  const std::string path = Fixture("claimed.quov");
  const Bytes original = ReadFile(path);
  for (Mode mode : {Mode::File, Mode::FileToMemory, Mode::MemoryCopy, Mode::MemoryInPlace, Mode::MemoryKeep}) {
    SCOPED_TRACE(ModeName(mode));
    Bytes image = original;
    ArchiveObject archive;
    // The open itself succeeds: a claimed size concerns that one file and does not condemn the
    // archive.
    ASSERT_EQ(Open(&archive, mode, path, &image, "secret"), 0);
    for (int asynchronous : {0, 1}) {
      Bytes data;
      EXPECT_FALSE(ReadThrough(&archive, "big.bin", CharCode_ShiftJis, asynchronous, &data));
      // Read right after the refusal on the same object, which shows that the refused stream left
      // the archive usable.
      ASSERT_TRUE(ReadThrough(&archive, "small.txt", CharCode_ShiftJis, asynchronous, &data));
      EXPECT_EQ(data, ReadFile(Fixture("claimed/small.txt")));
    }
    EXPECT_EQ(Memory_CheckAll(), 0);
    EXPECT_EQ(Archive_Close(&archive), 0);
  }
}

TEST(ArchiveObject, WildcardsStopAtTheFirstOccurrence) {
  // A star gives up at the first place where the next pattern character fits and does not try
  // again. "A*B" on "AXBYB" stops at the first B, the pattern is used up, "YB" is left over and
  // the match fails. Comparison is exact in case, so "abc" does not match "ABC".
  struct Case {
    const char* name;
    const char* pattern;
    int result;
  } cases[] = {
      {"AXBYB", "A*B", -1}, {"AXB", "A*B", 0},     {"ABC", "A?C", 0},      {"AC", "A?C", -1},
      {"X.PNG", "*.PNG", 0}, {"X.PNGX", "*.PNG", -1}, {"ABC", "***", 0},  {"", "*", 0},
      {"", "", 0},          {"A", "", -1},         {"ABC", "AB**", 0},     {"ABC", "ABCD", -1},
      {"A.B.C", "*.C", -1},  // the star stops at the first dot
      {"AB", "A*?", 0},     {"ABC", "abc", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Archive_MatchWildcard(c.name, c.pattern, CharCode_ShiftJis), c.result) << c.name << " ~ " << c.pattern;
}

TEST(ArchiveTable, SharesByPathAndReleasesIdleArchivesWhenFull) {
  Bytes image = ReadFile(Fixture("tableuncoded.quov"));
  auto open = [&](int i) {
    const std::wstring path = L"Z:\\MEMORY\\A" + std::to_wstring(i) + L".QUOV";
    // The paths are names to tell the slots apart; nothing needs to exist there. All slots use the
    // same buffer, which works because the keep mode does not change it. Opening in place would
    // alter it under the other archives.
    return Archive_OpenSharedImage(path.c_str(), image.data(), image.size(), 0, 1);
  };
  Archive_SetKeyString("secret");
  // The slot numbers and counts below hold only if earlier tests left the table empty.
  ASSERT_EQ(Archive_GetUsedSlotCount(), 0);
  std::vector<int> slots;
  for (int i = 0; i < Archive_TableSlots; ++i) slots.push_back(open(i));
  // A set drops duplicates, so an equal size shows that no two archives share a slot.
  EXPECT_EQ(std::set<int>(slots.begin(), slots.end()).size(), static_cast<size_t>(Archive_TableSlots));
  EXPECT_EQ(*std::min_element(slots.begin(), slots.end()), 0);
  EXPECT_EQ(Archive_GetUsedSlotCount(), Archive_TableSlots);
  // Each slot has a reference, so nothing may be closed to make room.
  EXPECT_EQ(open(Archive_TableSlots), -1) << "all in use";
  // The same path, by hint, exactly or ignoring case, takes another reference.
  EXPECT_EQ(Archive_OpenSharedFile(L"Z:\\MEMORY\\A7.QUOV", slots[7]), slots[7]);
  // Without a hint the table has to be searched, and the lower-case spelling must reach the same
  // archive. With the first open and the hinted one that makes 3 references.
  EXPECT_EQ(Archive_OpenSharedFile(L"z:\\memory\\a7.quov", -1), slots[7]);
  EXPECT_EQ(Archive_GetSlotReferences(slots[7]), 3);
  Archive_ReleaseSlot(slots[9]);
  EXPECT_EQ(Archive_GetSlotReferences(slots[9]), 0);
  Archive_ReleaseSlot(slots[9]);
  EXPECT_EQ(Archive_GetSlotReferences(slots[9]), 0) << "never below 0";
  EXPECT_NE(Archive_GetSlotArchive(slots[9]), nullptr) << "idle archives stay open";
  // The table is full but slot 9 is idle, so that archive is closed and its number is used again.
  const int extra = open(Archive_TableSlots);
  EXPECT_EQ(extra, slots[9]) << "the idle archive made room";
  EXPECT_EQ(image, ReadFile(Fixture("tableuncoded.quov")));
  // Slot 9 now belongs to the extra archive, whose one reference is dropped here too. Slot 7 had
  // 3, so two more releases follow.
  for (int slot : slots) Archive_ReleaseSlot(slot);
  Archive_ReleaseSlot(slots[7]);
  Archive_ReleaseSlot(slots[7]);
  // Without references the archives still occupy their slots; only the release of idle ones
  // empties the table.
  EXPECT_EQ(Archive_GetUsedSlotCount(), Archive_TableSlots);
  Archive_ReleaseIdle(0);
  EXPECT_EQ(Archive_GetUsedSlotCount(), 0);
  EXPECT_EQ(Archive_GetSlotArchive(slots[0]), nullptr);
  Archive_SetKeyString(nullptr);
}

namespace {

void CopyFixture(const std::string& fixture, const std::string& to) {
  ASSERT_TRUE(CopyFileA(Fixture(fixture).c_str(), to.c_str(), FALSE)) << to;
}

std::string Inner(const uint8_t* inner) { return reinterpret_cast<const char*>(inner); }

}  // namespace

TEST(ArchiveTable, PathsResolveToTheShortestArchivePrefix) {
  Archive_SetExtension("quov");
  CreateDirectoryA("Res", nullptr);
  CreateDirectoryA("Deep", nullptr);
  CreateDirectoryA("Deep\\A", nullptr);
  CopyFixture("plain.quov", "Res\\Data.quov");
  // Both Deep\A.quov and Deep\A\B.quov could serve a path below Deep/A/B. The shorter prefix has
  // to win, so B becomes part of the inner path.
  CopyFixture("plain.quov", "Deep\\A.quov");
  CopyFixture("lz.quov", "Deep\\A\\B.quov");
  // "C:.quov" would name this file: the bare drive is never an archive.
  CopyFixture("lz.quov", ".quov");
  Archive_SetKeyString("secret");

  uint8_t inner[Archive_InnerPathBytes];
  int slot = -1, again = -1;
  // The archive is found by adding the extension to a leading part of the path: Res/Data becomes
  // Res\Data.quov, and the rest is returned in upper case with backslashes.
  ASSERT_EQ(Archive_FindArchiveForPath(L"Res/Data/sub/File.txt", &slot, inner, sizeof inner), 0);
  EXPECT_EQ(Inner(inner), "SUB\\FILE.TXT");
  EXPECT_EQ(Archive_GetSlotReferences(slot), 1);
  ArchiveObject* archive = Archive_GetSlotArchive(slot);
  EXPECT_EQ(archive->inMemory, 0);
  EXPECT_EQ(Archive_FindEntry(archive, inner, nullptr, nullptr), 0);
  // Again through the cache, in another spelling.
  ASSERT_EQ(Archive_FindArchiveForPath(L"res\\DATA\\Size100.bin", &again, inner, sizeof inner), 0);
  EXPECT_EQ(again, slot);
  EXPECT_EQ(Inner(inner), "SIZE100.BIN");
  // Each successful lookup takes a reference, also when the archive was already open, so the
  // caller owes one release per success.
  EXPECT_EQ(Archive_GetSlotReferences(slot), 2);

  ASSERT_EQ(Archive_FindArchiveForPath(L"Deep/A/B/C/x.bin", &again, inner, sizeof inner), 0);
  EXPECT_NE(again, slot);
  // Finding the archive does not depend on the entry being in it; that is left to
  // Archive_FindEntry.
  EXPECT_EQ(Inner(inner), "B\\C\\X.BIN");
  wchar_t absolute[1024];
  File_ConvertFullPath(L"DEEP\\A.QUOV", absolute, sizeof absolute, nullptr);
  EXPECT_EQ(_wcsicmp(Archive_GetSlotArchive(again)->path, absolute), 0);
  Archive_ReleaseSlot(again);

  // A path that names the archive's own place, such as "Deep/A", has nothing left to look up
  // inside, so it is refused like a path with no archive at all.
  for (const wchar_t* path : {L"Res/Other/x.bin", L"nothing/here.txt", L"file.txt", L"Res", L"Deep/A"})
    EXPECT_EQ(Archive_FindArchiveForPath(path, &again, inner, sizeof inner), -1) << path;
  // An inner path longer than the caller's buffer drops its reference.
  EXPECT_EQ(Archive_FindArchiveForPath(L"Res/Data/sub/File.txt", &again, inner, 8), -1);
  EXPECT_EQ(Archive_GetSlotReferences(slot), 2);

  Archive_ReleaseSlot(slot);
  Archive_ReleaseSlot(slot);
  // Closes the archive so that the following rename is not answered from an object that is still
  // open.
  Archive_ReleaseIdle(0);
  EXPECT_EQ(Archive_GetUsedSlotCount(), 0);
  // The cached archive has gone from disk: the search starts again.
  ASSERT_TRUE(MoveFileA("Res\\Data.quov", "Res\\Data.away"));
  EXPECT_EQ(Archive_FindArchiveForPath(L"Res/Data/sub/File.txt", &again, inner, sizeof inner), -1);
  // With the file back in place the same path must resolve again, so a failed search may not be
  // remembered as final.
  ASSERT_TRUE(MoveFileA("Res\\Data.away", "Res\\Data.quov"));
  ASSERT_EQ(Archive_FindArchiveForPath(L"Res/Data/sub/File.txt", &again, inner, sizeof inner), 0);
  Archive_ReleaseSlot(again);
  Archive_ReleaseIdle(1);
  // Removed because it lies in the working directory that other tests use as well.
  DeleteFileA(".quov");
  Archive_SetKeyString(nullptr);
  Archive_SetExtension("");
}

TEST(ArchiveTable, PreloadServesFromMemoryUntilReleased) {
  Archive_SetExtension("quov");
  Archive_SetKeyString("secret");
  CopyFixture("huffman.quov", "Pre.quov");
  const Bytes source = ReadFile(Fixture("tree/sub/File.txt"));
  for (int asynchronous : {0, 1}) {
    SCOPED_TRACE(asynchronous);
    ASSERT_EQ(Archive_PreloadFile("Pre.quov", asynchronous), 0);
    uint8_t inner[Archive_InnerPathBytes];
    int slot;
    ASSERT_EQ(Archive_FindArchiveForPath(L"pre/sub/File.txt", &slot, inner, sizeof inner), 0);
    ArchiveObject* archive = Archive_GetSlotArchive(slot);
    EXPECT_EQ(archive->inMemory, 1);
    // With the deferred form the unkeying is still pending after the lookup; it is the read that
    // completes it.
    EXPECT_EQ(archive->preloadPending, asynchronous);
    // One reference belongs to the preload and one to this lookup.
    EXPECT_EQ(Archive_GetSlotReferences(slot), 2);
    Bytes data;
    EXPECT_TRUE(ReadThrough(archive, "sub/File.txt", CharCode_ShiftJis, 0, &data));
    EXPECT_EQ(data, source);
    // This reference goes first, so that releasing the preload drops the last one and the archive
    // closes, as the null archive shows.
    Archive_ReleaseSlot(slot);
    EXPECT_EQ(Archive_ReleasePreloaded("Pre.quov"), 0);
    EXPECT_EQ(Archive_GetSlotArchive(slot), nullptr);
    EXPECT_EQ(Archive_GetUsedSlotCount(), 0);
    // The next file of that archive reopens it from disk.
    ASSERT_EQ(Archive_FindArchiveForPath(L"Pre/sub/File.txt", &slot, inner, sizeof inner), 0);
    EXPECT_EQ(Archive_GetSlotArchive(slot)->inMemory, 0);
    Archive_ReleaseSlot(slot);
    Archive_ReleaseIdle(0);
  }
  EXPECT_EQ(Archive_PreloadFile("NotThere.quov", 0), -1);
  // Releasing something that was never preloaded succeeds, whereas preloading a missing file
  // fails.
  EXPECT_EQ(Archive_ReleasePreloaded("NotThere.quov"), 0);
  Archive_SetKeyString(nullptr);
  Archive_SetExtension("");
}

// Threads that start on a preload whose unkeying pass is still pending must
// unkey it once between them.
TEST(ArchiveTable, ThreadsFinishADeferredPreloadOnce) {
  const std::vector<std::string> names = {"size20000.bin", "sub/File.txt", "size4097.bin", "sub/deeper/Run.dat"};
  std::vector<Bytes> sources;
  for (const std::string& name : names) sources.push_back(ReadFile(Fixture("tree/" + name)));
  // A race need not show in a single run, so it is tried 20 times, each with a new object whose
  // unkeying is still pending.
  for (int round = 0; round < 20; ++round) {
    ArchiveObject archive;
    Archive_ClearObject(&archive);
    ASSERT_EQ(Archive_OpenFromFileToMemory(&archive, Wide(Fixture("plain.quov")).c_str(), "secret", 1), 0);
    // Each thread writes its own int. A vector of bool packs several flags into one word, so such
    // writes would collide.
    std::vector<int> good(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&, t] {
        Bytes data;
        // Eight threads share four names, so each file is read by two threads at once.
        const size_t which = t % names.size();
        good[t] = ReadThrough(&archive, names[which], CharCode_ShiftJis, 0, &data) && data == sources[which];
      });
    // The results are read and the archive is closed only after all threads have ended.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(std::count(good.begin(), good.end(), 1), 8) << "round " << round;
    Archive_Close(&archive);
  }
}

TEST(ArchiveTable, TerminateClosesEveryArchive) {
  Bytes image = ReadFile(Fixture("lz.quov"));
  const Bytes original = image;
  // The manager is already running here, so the first call ends it. Ending or starting it twice in
  // a row must fail with -1.
  Archive_TerminateManager();
  EXPECT_EQ(Archive_TerminateManager(), -1);
  ASSERT_EQ(Archive_InitializeManager(), 0);
  EXPECT_EQ(Archive_InitializeManager(), -1);
  Archive_SetKeyString("secret");
  // Opened in place, so the buffer is unkeyed while the slot lives. The slot is deliberately not
  // released: ending the manager must close it despite its reference and key the buffer again.
  const int slot = Archive_OpenSharedImage(L"Z:\\IN\\PLACE.QUOV", image.data(), image.size(), 0, 0);
  ASSERT_GE(slot, 0);
  EXPECT_NE(image, original);
  EXPECT_EQ(Archive_TerminateManager(), 0);
  EXPECT_EQ(image, original);
  EXPECT_EQ(Archive_GetUsedSlotCount(), 0);
  Archive_SetKeyString(nullptr);
}

// A damaged archive is refused or reads its files exactly; it never crashes
// and never hands back other bytes as a file's content. The format carries no
// check values, so two kinds of damage cannot be told from real content and
// are not in the table: flips inside file data, and a smaller size in the
// file's own entry of a table stored uncoded (the file then reads shorter).
TEST(ArchiveCorruption, DamagedArchivesAreRefusedOrReadExactly) {
  // Sources, names and size fields share one index, the order of TreeFiles.
  std::vector<Bytes> sources;
  for (const std::string& name : TreeFiles()) sources.push_back(ReadFile(Fixture("tree/" + name)));
  int refused = 0, readExactly = 0, filesRefused = 0;
  // Where each file's data size field lies in a table stored uncoded.
  std::vector<uint64_t> sizeFields;
  // Takes the damaged bytes and the position of the flipped byte, or Archive_None for a cut. A
  // refused archive or a refused file is an accepted outcome; a file that does read must have the
  // right bytes.
  auto check = [&](const Bytes& damaged, const std::string& what, bool fromDisk, uint64_t flipped) {
    ArchiveObject archive;
    Archive_ClearObject(&archive);
    Bytes image = damaged;
    int opened;
    if (fromDisk) {
      WriteFile("damaged.quov", damaged);
      opened = Archive_OpenFromFile(&archive, L"damaged.quov", "secret");
    } else {
      opened = Archive_OpenFromMemory(&archive, image.data(), image.size(), 1, 0, "secret", nullptr);
    }
    if (opened != 0) {
      ++refused;
      return;
    }
    const std::vector<std::string> names = TreeFiles();
    for (size_t i = 0; i < names.size(); ++i) {
      Bytes data;
      if (!ReadThrough(&archive, names[i], CharCode_ShiftJis, 0, &data)) {
        ++filesRefused;
        continue;
      }
      // The subtraction is unsigned, so one comparison covers both limits. With a field at 1000, a
      // flip at 1003 gives 3 and counts, while 998 wraps to a huge number and does not.
      const bool ownSize = i < sizeFields.size() && flipped - sizeFields[i] < 8;
      const Bytes& source = sources[i];
      // For a damaged size the part that was read is compared. A size of 5000 is 0x1388; flipping
      // 0x80 in its low byte gives 0x1308, so 4872 bytes must match. A longer result still fails,
      // because the comparison stops at the source size.
      const size_t compared = ownSize ? std::min(data.size(), source.size()) : source.size();
      EXPECT_EQ(data, Bytes(source.begin(), source.begin() + compared)) << what << ": " << names[i];
      ++readExactly;
    }
    Archive_Close(&archive);
  };
  for (const char* fixture : {"tableuncoded.quov", "lz.quov"}) {
    const Bytes original = ReadFile(Fixture(fixture));
    ArchiveHeader header;
    ASSERT_EQ(Archive_ReadHeader(original.data(), original.size(), original.size(), &header), 0);
    const bool tableUncoded = header.flags & Archive_FlagTableUncoded;
    // Positions from the previous fixture do not apply to this one. For a coded table the list
    // stays empty, since its fields cannot be located in the stored bytes.
    sizeFields.clear();
    if (tableUncoded) {
      ArchiveObject archive;
      Bytes image = original;
      ASSERT_EQ(Open(&archive, Mode::MemoryCopy, "", &image, "secret"), 0);
      for (const std::string& name : TreeFiles()) {
        uint64_t entry;
        ASSERT_EQ(Archive_FindEntry(&archive, EncodePath(name, CharCode_ShiftJis).data(), &entry, nullptr), 0);
        // The entry number is an offset inside the file table, so the field's place in the archive
        // is the sum of the table block, the file table within it, the entry and the field.
        sizeFields.push_back(header.tableOffset + header.fileTableOffset + entry + offsetof(ArchiveFileEntry, dataSize));
      }
      Archive_Close(&archive);
    }
    // The cuts lie around the end of the 64 byte header, just inside the data, around the start of
    // the table and one byte before the end. Length 0 is included.
    std::vector<uint64_t> cuts = {0, 1, 4, 63, 64, 65, header.dataStart + 10, header.tableOffset - 1,
                                  header.tableOffset, header.tableOffset + 1, original.size() - 1};
    if (tableUncoded)
      for (uint64_t inside : {header.fileTableOffset, header.directoryTableOffset, header.fileTableOffset + 72 * 3})
        cuts.push_back(header.tableOffset + inside);
    for (uint64_t cut : cuts)
      for (bool fromDisk : {false, true})
        check(Bytes(original.begin(), original.begin() + cut), std::string(fixture) + " cut " + std::to_string(cut),
              fromDisk, Archive_None);
    // Every header byte; every stored table byte (uncoded) or every 5th (coded).
    std::vector<uint64_t> flips;
    for (uint64_t at = 0; at < 64; ++at) flips.push_back(at);
    for (uint64_t at = header.tableOffset; at < original.size(); at += tableUncoded ? 1 : 5) flips.push_back(at);
    for (uint64_t at : flips) {
      // The lowest and the highest bit of the byte are flipped in turn, giving a small and a large
      // change of the value.
      for (uint8_t mask : {0x01, 0x80}) {
        // Starts from the original again, so each check sees a single flipped bit.
        Bytes damaged = original;
        damaged[at] ^= mask;
        check(damaged, std::string(fixture) + " flip " + std::to_string(at), false, at);
      }
    }
  }
  // Both outcomes must occur; otherwise a reader that refused everything, or a test that damaged
  // nothing of importance, would pass.
  EXPECT_GT(refused, 0);
  EXPECT_GT(readExactly, 0);
  RecordProperty("refused", refused);
  RecordProperty("filesRefused", filesRefused);
}
