/*
 * Checks how start-up turns a command line into settings, recognises archives by their headers,
 * chooses the game data and reads archive keys. For the data choice, Header makes file bytes,
 * MakeLayout puts them in a new folder, ChooseGameData runs against it and RecordBox keeps the
 * message instead of showing it. RunSettings is global and carries both input and results, so the
 * tests that use it start from a new object. The box hook and the current directory are shared by
 * the whole process too and are put back after use.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Support/TestSupport.h"
#include "startup/GameDataProbe.h"
#include "base/GameSettings.h"
#include "base/GameText.h"
#include "messages/MessageTable.h"

namespace {

std::vector<std::wstring> Boxes;
// Joins caption and text with a bar so that one string holds both, and answers IDOK at once, so no
// real box waits for a click.
int WINAPI RecordBox(HWND, LPCWSTR text, LPCWSTR caption, UINT) {
  Boxes.push_back(std::wstring(caption) + L"|" + text);
  return IDOK;
}

// Bytes outside the three fields stay zero. A size too small for a field drops its bytes: size 4
// keeps magic and version but loses the type at 44.
std::vector<unsigned char> Header(int magic, int version, int type, size_t size = 64) {
  std::vector<unsigned char> bytes(size);
  auto put = [&](size_t at, unsigned value, int count) {
    for (int i = 0; i < count && at + i < size; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
  };
  put(0, magic, 2);
  put(2, version, 2);
  // The shift puts the type in the upper half of the little-endian word: 300 (0x012C) gives 0, 0,
  // 0x2C, 0x01 in bytes 44 to 47.
  put(44, static_cast<unsigned>(type) << 16, 4);
  return bytes;
}

// The name is relative to the layout's folder. One that leads into Data needs dataFolder set, as
// MakeLayout makes no other subfolder.
struct File {
  std::wstring name;
  std::vector<unsigned char> bytes;
};

struct Layout {
  const char* what;
  std::vector<File> files;
  bool dataFolder;
  // What ChooseGameData must return for this layout; MakeLayout ignores it.
  bool chosen;
  // A word the box must hold, empty when no box is shown.
  std::wstring box;
};

int folderCount = 0;

// A fresh executable folder with the layout's files; returns its UTF-8 path.
std::string MakeLayout(const Layout& layout) {
  // Named per run, so files of an earlier run never mix in.
  std::wstring folder = test_support::CurrentDirectory() + L"\\layout" + std::to_wstring(GetCurrentProcessId()) +
                        L"_" + std::to_wstring(++folderCount) + L"\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  // Comes before the files, because some of them are written into this folder.
  if (layout.dataFolder) CreateDirectoryW((folder + L"Data").c_str(), nullptr);
  for (const File& file : layout.files) test_support::PutFile(folder + file.name, file.bytes);
  // The path keeps its trailing backslash, so callers can append a file name or DataFolder
  // directly.
  return WideToUtf8(folder.c_str());
}

}  // namespace

// The token after "-f" is taken as the folder whatever it says, so "-f Test_Of_Main" names a
// folder and leaves test play off. Runs of blanks and tabs count as one separator.
TEST(CommandLine, TokensFlagsAndDataFolder) {
  struct Case {
    const char* line;
    int testPlay;
    const char* dataFolder;
    bool debugWindow;
  } cases[] = {
      {"", 0, "Data/", false},
      {"Test_Of_Main", 1, "Data/", false},
      {"  -f   Other\tTest_Of_Main Use_Debug_Window", 1, "Other/", true},
      {"test_of_main -F x", 0, "Data/", false},  // exact and case-sensitive
      {"Test_Of_Main -f", 1, "/", false},        // "-f" last: the empty token plus "/"
      {"-f Test_Of_Main", 0, "Test_Of_Main/", false},
  };
  for (const Case& c : cases) {
    // Without this, a folder or flag set by one case would still be there in the next.
    RunSettings = Game_RunSettings();
    auto tokens = SplitCommandLine(c.line);
    ApplyCommandLine(tokens);
    EXPECT_EQ(RunSettings.TestPlayFlag, c.testPlay) << c.line;
    EXPECT_EQ(RunSettings.DataFolder, c.dataFolder) << c.line;
    EXPECT_EQ(CommandLineAsksForDebugWindow(tokens), c.debugWindow) << c.line;
  }
}

TEST(CommandLine, LongAndManyTokensStayBounded) {
  std::string line = "-f " + std::string(5000, 'x');
  for (int i = 0; i < 100; ++i) line += " t" + std::to_string(i);
  line += " Test_Of_Main";
  auto tokens = SplitCommandLine(line.c_str());
  // The line has 2 + 100 + 1 = 103 tokens, of which 50 are kept, so the closing Test_Of_Main is
  // lost in the split. The 5000-character token is cut to 255.
  ASSERT_EQ(tokens.size(), 50u);
  EXPECT_EQ(tokens[1].size(), 255u);
  RunSettings = Game_RunSettings();
  ApplyCommandLine(tokens);
  EXPECT_EQ(RunSettings.DataFolder, std::string(255, 'x') + "/");
  EXPECT_EQ(RunSettings.TestPlayFlag, 0);  // beyond the examined tokens

  // A flag after the 40th token is never examined.
  std::string late;
  for (int i = 0; i < 40; ++i) late += "a ";
  // Here the flag is token 41, so it survives the split and only the limit in ApplyCommandLine can
  // stop it. The comma operator applies the line first, then yields the flag, which was 0 before.
  EXPECT_EQ((ApplyCommandLine(SplitCommandLine((late + "Test_Of_Main").c_str())), RunSettings.TestPlayFlag), 0);
}

TEST(GameDataProbe, ArchiveTypesFromTheHeader) {
  std::wstring dir = test_support::CurrentDirectory() + L"\\probe\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  CreateDirectoryW((dir + L"Folder").c_str(), nullptr);
  struct Case {
    std::vector<unsigned char> bytes;
    Game_ArchiveCheck type;
  } cases[] = {
      {Header(0x5844, 8, 0), Game_ArchiveCheck::Type10},
      {Header(0x5844, 8, 300), Game_ArchiveCheck::Type11},
      {Header(0x5844, 8, 314), Game_ArchiveCheck::Type12},
      {Header(0x5844, 8, 5), Game_ArchiveCheck::UnknownType},
      {Header(0x5844, 7, 0), Game_ArchiveCheck::TooOld},
      {Header(0x4D42, 8, 0), Game_ArchiveCheck::NotAnArchive},
      {Header(0x5844, 8, 300, 4), Game_ArchiveCheck::Type10},  // short file: the rest reads as zero
      {{}, Game_ArchiveCheck::NotAnArchive},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::wstring name = dir + L"a" + std::to_wstring(n++) + L".quov";
    test_support::PutFile(name, c.bytes);
    // n has already been raised, so a failure that prints 1 is about a0.quov.
    EXPECT_EQ(CheckArchiveFile(WideToUtf8(name.c_str())), c.type) << n;
  }
  // No Folder.quov exists, only a directory with that name less its extension, and this is enough
  // for the Folder result.
  EXPECT_EQ(CheckArchiveFile(WideToUtf8((dir + L"Folder.quov").c_str())), Game_ArchiveCheck::Folder);
  EXPECT_EQ(CheckArchiveFile(WideToUtf8((dir + L"Missing.quov").c_str())), Game_ArchiveCheck::Missing);
}

TEST(GameDataProbe, LayoutsGiveTheirMessagesAndResults) {
  UiLanguage = 0;
  // In "folder, one type" the three-byte c.quov does not count as a second type: the two real
  // headers agree, so the run gets as far as opening an archive and fails there.
  const Layout layouts[] = {
      {"nothing", {}, false, false, L"フォルダが見つかりません"},
      {"plain folder", {}, true, true, L""},
      // A header alone is of the right type but no archive that opens.
      {"archive beside", {{L"Data.quov", Header(0x5844, 8, 0)}}, false, false, L"アーカイブを読み込めませんでした"},
      {"bad magic", {{L"Data.quov", Header(0x1234, 8, 0)}}, false, false, L"ゲームデータと認識できません"},
      {"version 7", {{L"Data.quov", Header(0x5844, 7, 0)}}, false, false, L"古すぎるバージョン"},
      {"unknown type", {{L"Data.quov", Header(0x5844, 8, 77)}}, false, false, L"読み込みに失敗しました"},
      {"folder, one type",
       {{L"Data\\a.quov", Header(0x5844, 8, 300)}, {L"Data\\b.quov", Header(0x5844, 8, 300)},
        {L"Data\\c.quov", {1, 2, 3}}},
       true, false, L"アーカイブを読み込めませんでした"},
      {"folder, two types",
       {{L"Data\\a.quov", Header(0x5844, 8, 0)}, {L"Data\\b.quov", Header(0x5844, 8, 314)}},
       true, false, L"種類が異なります"},
      {"folder, unknown", {{L"Data\\a.quov", Header(0x5844, 8, 99)}}, true, false, L"未知のバージョン"},
      {"folder, too old", {{L"Data\\a.quov", Header(0x5844, 3, 0)}}, true, false, L"古すぎるフォーマット"},
  };
  // Must be set before the first ChooseGameData call, and is set back after the loop so later
  // tests get the real box.
  ShowStartupBox = RecordBox;
  for (const Layout& layout : layouts) {
    RunSettings = Game_RunSettings();
    // As the start-up makes it: "/" from the fifth character on.
    RunSettings.ExecutableFolder = MakeLayout(layout);
    std::replace(RunSettings.ExecutableFolder.begin() + 4, RunSettings.ExecutableFolder.end(), '\\', '/');
    RunSettings.GameFolder = RunSettings.ExecutableFolder + RunSettings.DataFolder;
    // The choice may change the current directory, and MakeLayout builds the next folder from it,
    // so it is restored at the end of each round.
    std::wstring before = test_support::CurrentDirectory();
    Boxes.clear();
    EXPECT_EQ(ChooseGameData("", nullptr), layout.chosen) << layout.what;
    if (layout.box.empty()) {
      EXPECT_TRUE(Boxes.empty()) << layout.what;
    } else {
      // Stops the test unless there is exactly one box, since the checks below read Boxes[0].
      ASSERT_EQ(Boxes.size(), 1u) << layout.what;
      // Searching backwards from position 0 can only match at the start, so this tests for the
      // caption as a prefix.
      EXPECT_EQ(Boxes[0].rfind(L"Error!|", 0), 0u) << layout.what;
      EXPECT_NE(Boxes[0].find(layout.box), std::wstring::npos) << layout.what;
      // The path with one kind of separator.
      EXPECT_EQ(Boxes[0].find(L'/'), std::wstring::npos) << layout.what << ": " << WideToUtf8(Boxes[0].c_str());
    }
    SetCurrentDirectoryW(before.c_str());
  }
  ShowStartupBox = ShowGameMessageBox;
}

TEST(GameDataProbe, ArchiveKeysComeFromTheKeyFile) {
  RunSettings = Game_RunSettings();
  RunSettings.ExecutableFolder = MakeLayout({"keys", {}, false, true, L""});
  const std::wstring keyFile = Utf8ToWide((RunSettings.ExecutableFolder + "ArchiveKeys.txt").c_str());
  DeleteFileW(keyFile.c_str());  // left by an earlier run
  // Asked before the file exists; the same key is found once the file is written, so a failed
  // lookup must not be remembered.
  EXPECT_EQ(ReadArchiveKey(10), "");
  // Mixes both line endings: the carriage return after "first key" must not become part of the
  // key.
  std::string keys = "10=first key\r\n11=second\n12=" + std::string(100, 'k') + "\n";
  test_support::PutFile(keyFile, std::vector<unsigned char>(keys.begin(), keys.end()));
  EXPECT_EQ(ReadArchiveKey(10), "first key");
  EXPECT_EQ(ReadArchiveKey(11), "second");
  EXPECT_EQ(ReadArchiveKey(12), std::string(63, 'k'));  // the key text holds 63 bytes
  EXPECT_EQ(ReadArchiveKey(13), "");
}
