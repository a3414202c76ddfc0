/*
 * Checks that the run settings survive the trip to and from Game.ini in the executable's folder,
 * and that malformed or missing input is handled by fixed rules. Tests put bytes into the file,
 * let ReadGameIni fill the global RunSettings, and compare a snapshot of fourteen values; in the
 * other direction WriteGameIni turns RunSettings plus two arguments into a file whose bytes are
 * compared. The fixture resets the global settings, the file and the error-box hook before each
 * test, because they are shared by the whole process. The file name is relative in the helpers but
 * built from ExecutableFolder in the settings, so both must point at the current folder.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/BaseFunc.h"
#include "base/GameSettings.h"
#include "base/WholeFile.h"
#include "messages/MessageTable.h"

namespace {

// Snapshot of one read, so that a whole result can be compared and printed at once. The
// initialisers below are positional, so a new or moved field has to be matched in them, in the
// comparison and in the printing.
struct Game_IniValues {
  int start, softMode, windowMode, seAndBgm, frameSkip;
  std::string proxy, proxyPort;
  int screenShot, f12Reset, display, oldDirectX, clipBoard, mainText, selectedText;
};

bool operator==(const Game_IniValues& a, const Game_IniValues& b) {
  return a.start == b.start && a.softMode == b.softMode && a.windowMode == b.windowMode &&
         a.seAndBgm == b.seAndBgm && a.frameSkip == b.frameSkip && a.proxy == b.proxy &&
         a.proxyPort == b.proxyPort && a.screenShot == b.screenShot && a.f12Reset == b.f12Reset &&
         a.display == b.display && a.oldDirectX == b.oldDirectX && a.clipBoard == b.clipBoard &&
         a.mainText == b.mainText && a.selectedText == b.selectedText;
}

std::ostream& operator<<(std::ostream& out, const Game_IniValues& v) {
  return out << v.start << ' ' << v.softMode << ' ' << v.windowMode << ' ' << v.seAndBgm << ' ' << v.frameSkip
             << " [" << v.proxy << "] [" << v.proxyPort << "] " << v.screenShot << ' ' << v.f12Reset << ' '
             << v.display << ' ' << v.oldDirectX << ' ' << v.clipBoard << ' ' << v.mainText << ' '
             << v.selectedText;
}

// What a read yields for keys that are absent. The non-zero entries are windowMode 1, seAndBgm 3,
// screenShot 1, f12Reset 1 and clipBoard 1; a key that is present with a bad value gives 0
// instead, which is how the tests tell the two apart.
const Game_IniValues kDefaults = {0, 0, 1, 3, 0, "", "", 1, 1, 0, 0, 1, 0, 0};

// Binary mode keeps "\r\n" and "\n" exactly as given, which the line-end cases depend on. A failed
// ASSERT here leaves only this helper; the calling test goes on.
void PutFile(const std::string& name, const std::string& bytes) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// Returns an empty string for a missing file as well as for an empty one, so a caller can't tell
// these apart from the result alone.
std::string FileBytes(const std::string& name) {
  std::string bytes;
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) return bytes;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) bytes.append(buffer, n);
  std::fclose(file);
  return bytes;
}

// The trailing backslash is needed because callers append a folder name directly to the result.
std::string CurrentFolder() {
  char path[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, path);
  return std::string(path) + "\\";
}

// Fills the run settings with values no read leaves behind, then reads into them.
Game_IniValues Read() {
  Game_RunSettings& s = RunSettings;
  // The stale values have to be set before ReadGameIni runs: a key the reader failed to assign
  // then shows up as -99 or "stale", not as a default left over from construction.
  s.Proxy = s.ProxyPort = "stale";
  s.SoftModeFlag = s.WindowModeFlag = s.SEandBGM = s.FrameSkip = -99;
  s.ScreenShotFlag = s.F12_Reset = s.Display_Number = s.Old_DirectX_Use = -99;
  s.ClipBoard_Use = s.MainText_to_ClipBoard = s.SelectedText_to_ClipBoard_F2 = -99;
  Game_IniValues v = kDefaults;
  // The start value is the function's return value and has no field in the settings, unlike the
  // other thirteen.
  v.start = ReadGameIni();
  v.softMode = s.SoftModeFlag;
  v.windowMode = s.WindowModeFlag;
  v.seAndBgm = s.SEandBGM;
  v.frameSkip = s.FrameSkip;
  v.proxy = s.Proxy;
  v.proxyPort = s.ProxyPort;
  v.screenShot = s.ScreenShotFlag;
  v.f12Reset = s.F12_Reset;
  v.display = s.Display_Number;
  v.oldDirectX = s.Old_DirectX_Use;
  v.clipBoard = s.ClipBoard_Use;
  v.mainText = s.MainText_to_ClipBoard;
  v.selectedText = s.SelectedText_to_ClipBoard_F2;
  return v;
}

Game_IniValues ReadText(const std::string& text) {
  PutFile("Game.ini", text);
  return Read();
}

// Expands each line feed to the given ending, so one text can serve for both file styles. The
// input should hold bare line feeds; an existing "\r\n" would become "\r\r\n" when the ending is
// "\r\n".
std::string ReplaceLineEnds(std::string text, const std::string& end) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += end;
    else out += c;
  }
  return out;
}

// Each value here differs from its entry in kDefaults, so a key that is ignored can't pass
// unnoticed. The SEandBGM line also carries a remark after the value, as written files do.
const char kAllKeys[] =
    "Start=1\nSoftModeFlag=1\nWindowModeFlag=-1\nSEandBGM=2  # comment\nFrameSkip=2\nProxy=proxy.example\n"
    "ProxyPort=8080\nScreenShotFlag=0\nF12_Reset=0\nDisplay_Number=2\nOld_DirectX_Use=1\nClipBoard_Use=0\n"
    "MainText_to_ClipBoard=1\nSelectedText_to_ClipBoard_F2=1\n";
const Game_IniValues kAllKeysValues = {1, 1, -1, 2, 2, "proxy.example", "8080", 0, 0, 2, 1, 0, 1, 1};

// Stands in for the message box and keeps what it was given, so that a failing write neither opens
// a window nor waits for a click. The members are static because a plain function pointer carries
// no object.
struct Captured {
  static inline int calls = 0;
  // Starts as a non-null dummy, so that finding nullptr later proves that the call passed it.
  static inline HWND owner = reinterpret_cast<HWND>(1);
  static inline std::wstring text, caption;
  static int WINAPI Box(HWND window, LPCWSTR message, LPCWSTR title, UINT) {
    ++calls;
    owner = window;
    text = message;
    caption = title;
    return IDOK;
  }
};

class GameSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    BaseFunc_SetCharCodeFormat(65001);
    // Resetting must come before the folder is set, since the assignment replaces every field,
    // ExecutableFolder included.
    RunSettings = Game_RunSettings();
    RunSettings.ExecutableFolder = CurrentFolder();
    std::remove("Game.ini");
    Captured::calls = 0;
    ShowGameIniErrorBox = Captured::Box;
  }
  void TearDown() override {
    // Some tests switch the language to 0; putting 1 back keeps the later ones on the English
    // texts they expect.
    UiLanguage = 1;
    std::remove("Game.ini");
  }
};

}  // namespace

TEST_F(GameSettings, RunSettingsStartWithTheirInitialValues) {
  // A fresh local object is examined, because the fixture has already changed ExecutableFolder in
  // the global one.
  const Game_RunSettings s;
  EXPECT_EQ(s.TestPlayFlag, 0);
  EXPECT_EQ(s.ExecutableFolder, "");
  EXPECT_EQ(s.DataFolder, "Data/");
  EXPECT_EQ(s.GameFolder, "");
  EXPECT_EQ(s.ArchiveExtension, ".quov");
  EXPECT_EQ(s.WindowWidth, 640);
  EXPECT_EQ(s.WindowHeight, 480);
  EXPECT_EQ(s.Zoom, 1);
  EXPECT_EQ(s.TileSize, 32);
  EXPECT_EQ(s.FrameFactor, 1);
  EXPECT_EQ(s.SoftModeFlag, 0);
  EXPECT_EQ(s.WindowModeFlag, 1);
  EXPECT_EQ(s.SEandBGM, 3);
  EXPECT_EQ(s.ScreenShotFlag, 1);
  EXPECT_EQ(s.F12_Reset, 1);
  EXPECT_EQ(s.ClipBoard_Use, 1);
}

TEST_F(GameSettings, ReadsAllFourteenKeys) {
  EXPECT_EQ(ReadText(kAllKeys), kAllKeysValues);
  EXPECT_EQ(ReadText(ReplaceLineEnds(kAllKeys, "\r\n")), kAllKeysValues);
}

TEST_F(GameSettings, MissingOrEmptyFileGivesTheDefaults) {
  // No file exists at this point, as SetUp removed it; the next two lines cover a file of zero
  // bytes and one without any known key.
  EXPECT_EQ(Read(), kDefaults);
  EXPECT_EQ(ReadText(""), kDefaults);
  EXPECT_EQ(ReadText("nothing of use\r\n"), kDefaults);
}

TEST_F(GameSettings, ValueRulesPerKey) {
  struct Case {
    const char* text;
    Game_IniValues expected;
  };
  // Builds an expected result from the defaults with only the named fields changed, so each case
  // also checks that the other keys are left at their defaults.
  auto with = [](auto change) {
    Game_IniValues v = kDefaults;
    change(v);
    return v;
  };
  // The field width decides many results: WindowModeFlag takes two characters, so "123" gives 12
  // and "-1" gives -1, while SoftModeFlag takes one, so "-1" leaves just "-" and gives 0. Start=
  // takes the whole number and stops at INT_MAX when it is too large. Since spaces go first, "1 2"
  // reads as 12. Keys are found anywhere in the text, not just at a line start.
  const std::vector<Case> cases = {
      // Start= reads the whole number.
      {"Start=12345\r\n", with([](auto& v) { v.start = 12345; })},
      {"Start=-7abc", with([](auto& v) { v.start = -7; })},
      {"Start=99999999999\r\n", with([](auto& v) { v.start = INT_MAX; })},
      {"Start=x\r\n", with([](auto& v) { v.start = 0; })},
      {"Start=\r\n1\r\n", with([](auto& v) { v.start = 0; })},
      // WindowModeFlag= reads two characters.
      {"WindowModeFlag=-1\r\n", with([](auto& v) { v.windowMode = -1; })},
      {"WindowModeFlag=123\r\n", with([](auto& v) { v.windowMode = 12; })},
      {"WindowModeFlag=0\r\n", with([](auto& v) { v.windowMode = 0; })},
      {"WindowModeFlag=\r\n", with([](auto& v) { v.windowMode = 0; })},
      {"WindowModeFlag=-\r\n", with([](auto& v) { v.windowMode = 0; })},
      // The other numbers read one character: a present bad value is 0, not the default.
      {"SoftModeFlag=-1\r\n", with([](auto& v) { v.softMode = 0; })},
      {"SEandBGM=x\r\n", with([](auto& v) { v.seAndBgm = 0; })},
      {"SEandBGM=\r\n", with([](auto& v) { v.seAndBgm = 0; })},
      {"FrameSkip=9\r\n", with([](auto& v) { v.frameSkip = 9; })},
      {"Display_Number=12\r\n", with([](auto& v) { v.display = 1; })},
      {"ScreenShotFlag=x\r\nF12_Reset=-1\r\n", with([](auto& v) { v.screenShot = v.f12Reset = 0; })},
      {"ClipBoard_Use=20\r\n", with([](auto& v) { v.clipBoard = 2; })},
      // Spaces are removed first; a comment after the value does not matter.
      {"SoftModeFlag = 1\r\n", with([](auto& v) { v.softMode = 1; })},
      {"SoftModeFlag=1# software\r\n", with([](auto& v) { v.softMode = 1; })},
      {"Start = 1 2\r\n", with([](auto& v) { v.start = 12; })},
      {"Proxy = a b c \r\n", with([](auto& v) { v.proxy = "abc"; })},
      // The first occurrence counts, wherever it stands.
      {"SEandBGM=1\r\nSEandBGM=2\r\n", with([](auto& v) { v.seAndBgm = 1; })},
      {"xxOld_DirectX_Use=1yy", with([](auto& v) { v.oldDirectX = 1; })},
      {"SelectedText_to_ClipBoard_F2=1MainText_to_ClipBoard=1",
       with([](auto& v) { v.selectedText = v.mainText = 1; })},
      // Texts end at the line end, with or without a carriage return, or at the end.
      {"Proxy=host\r\nProxyPort=80\r\n", with([](auto& v) { v.proxy = "host", v.proxyPort = "80"; })},
      {"Proxy=host\nProxyPort=80\n", with([](auto& v) { v.proxy = "host", v.proxyPort = "80"; })},
      {"Proxy=host\nProxyPort=80", with([](auto& v) { v.proxy = "host", v.proxyPort = "80"; })},
      {"Proxy=\r\nProxyPort=\n", kDefaults},
      {"ProxyPort=", kDefaults},
      {"Proxy=ünïcode\r\n", with([](auto& v) { v.proxy = "ünïcode"; })},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadText(c.text), c.expected) << c.text;
}

TEST_F(GameSettings, OnlyTheFirstFiveThousandBytesAreRead) {
  // The key with its equals sign is 9 bytes. After 4990 fillers the digit is byte 5000, the last
  // one read. With 4991 the key still fits but its digit is cut off, giving 0; with 4992 the
  // equals sign is lost too, so the key counts as absent and the default 3 stays.
  EXPECT_EQ(ReadText(std::string(4990, '#') + "SEandBGM=1").seAndBgm, 1);
  EXPECT_EQ(ReadText(std::string(4991, '#') + "SEandBGM=1").seAndBgm, 0);
  EXPECT_EQ(ReadText(std::string(4992, '#') + "SEandBGM=1").seAndBgm, 3);
}

TEST_F(GameSettings, WritesTheTemplateByteExact) {
  Game_RunSettings& s = RunSettings;
  s.SoftModeFlag = 1;
  s.WindowModeFlag = 0;
  s.SEandBGM = 2;
  s.FrameSkip = 1;  // the caller's value is written instead
  s.Proxy = "proxy.example";
  s.ProxyPort = "8080";
  s.ScreenShotFlag = 0;
  s.F12_Reset = 0;
  // Writing puts out the whole number, although reading takes a single character and would return
  // 1 for this line.
  s.Display_Number = 12;
  s.Old_DirectX_Use = 1;
  s.ClipBoard_Use = 0;
  s.MainText_to_ClipBoard = 1;
  s.SelectedText_to_ClipBoard_F2 = 1;
  // Shared by both languages: only the remark behind SEandBGM depends on UiLanguage.
  const std::string rest =
      "FrameSkip=2\r\nProxy=proxy.example\r\nProxyPort=8080\r\nScreenShotFlag=0\r\nF12_Reset=0\r\n"
      "Display_Number=12\r\nOld_DirectX_Use=1\r\nClipBoard_Use=0\r\nMainText_to_ClipBoard=1\r\n"
      "SelectedText_to_ClipBoard_F2=1\r\n";

  UiLanguage = 0;
  ASSERT_TRUE(WriteGameIni(0, 2));
  // The Japanese remark is spelled as UTF-8 bytes. The literal is split before "BGM" because B is
  // a hexadecimal digit and would otherwise be taken into the escape.
  EXPECT_EQ(FileBytes("Game.ini"),
            "Start=0\r\nSoftModeFlag=1\r\nWindowModeFlag=0\r\n"
            "SEandBGM=2  # 0:SE\xEF\xBD\xA5" "BGM\xE3\x81\xAA\xE3\x81\x97 1:SE\xE3\x81\xAE\xE3\x81\xBF "
            "2:BGM\xE3\x81\xAE\xE3\x81\xBF 3:SE+BGM\xE3\x81\x82\xE3\x82\x8A\r\n" +
                rest);

  UiLanguage = 1;
  ASSERT_TRUE(WriteGameIni(0, 2));
  EXPECT_EQ(FileBytes("Game.ini"),
            "Start=0\r\nSoftModeFlag=1\r\nWindowModeFlag=0\r\n"
            "SEandBGM=2  # 0:No Sound 1:Only SE 2:Only BGM 3:SE+BGM ON\r\n" +
                rest);
  EXPECT_EQ(Captured::calls, 0);
}

TEST_F(GameSettings, DefaultsWriteAndReadBack) {
  ASSERT_TRUE(WriteGameIni(0, 0));
  EXPECT_EQ(FileBytes("Game.ini"),
            "Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\n"
            "SEandBGM=3  # 0:No Sound 1:Only SE 2:Only BGM 3:SE+BGM ON\r\nFrameSkip=0\r\nProxy=\r\n"
            "ProxyPort=\r\nScreenShotFlag=1\r\nF12_Reset=1\r\nDisplay_Number=0\r\nOld_DirectX_Use=0\r\n"
            "ClipBoard_Use=1\r\nMainText_to_ClipBoard=0\r\nSelectedText_to_ClipBoard_F2=0\r\n");
  // Read overwrites the settings with stale values first, so the defaults seen here can only come
  // from the file or the reader's own fallbacks.
  EXPECT_EQ(Read(), kDefaults);
}

TEST_F(GameSettings, WrittenValuesReadBack) {
  for (int language : {0, 1}) {
    UiLanguage = language;
    ReadText(kAllKeys);
    Game_RunSettings& s = RunSettings;
    s.SoftModeFlag = 1;
    s.WindowModeFlag = -1;
    s.SEandBGM = 2;
    // Start and the frame skip are arguments and not taken from the settings, so the values of
    // kAllKeys, 1 and 2, are passed again.
    ASSERT_TRUE(WriteGameIni(1, 2));
    EXPECT_EQ(Read(), kAllKeysValues);
    // Also through a file whose line ends were changed to bare line feeds.
    std::string bytes = FileBytes("Game.ini");
    std::string bare;
    for (char c : bytes) if (c != '\r') bare += c;
    EXPECT_EQ(ReadText(bare), kAllKeysValues);
  }
}

TEST_F(GameSettings, StartGuardWrites) {
  // Set to a value other than the argument below, to show that the argument 0 reaches the file and
  // not this 2.
  RunSettings.FrameSkip = 2;
  // Before the library starts: Start= 1 with the frame skip cleared.
  ASSERT_TRUE(WriteGameIni(1, 0));
  std::string bytes = FileBytes("Game.ini");
  EXPECT_EQ(bytes.compare(0, 9, "Start=1\r\n"), 0);
  // The surrounding line ends make sure the whole line matches, so "FrameSkip=01" or a longer key
  // would not pass.
  EXPECT_NE(bytes.find("\r\nFrameSkip=0\r\n"), std::string::npos);
  // A crash now leaves the guard for the next start.
  Game_IniValues v = Read();
  EXPECT_EQ(v.start, 1);
  EXPECT_EQ(v.frameSkip, 0);
  // After the start-up the guard is cleared again.
  ASSERT_TRUE(WriteGameIni(0, 0));
  v = Read();
  EXPECT_EQ(v.start, 0);
  EXPECT_EQ(v.frameSkip, 0);
  // At shutdown the frame-skip mode in use is written back.
  ASSERT_TRUE(WriteGameIni(0, 1));
  v = Read();
  EXPECT_EQ(v.start, 0);
  EXPECT_EQ(v.frameSkip, 1);
}

TEST_F(GameSettings, SettingsAlreadyOnTheDiskAreNotWrittenAgain) {
  // Static, so that the hook's lambda can count without capturing anything. The separate
  // assignment resets it when the test is repeated in one process.
  static int replaced = 0;
  replaced = 0;
  ASSERT_TRUE(WriteGameIni(0, 0));
  const std::string first = FileBytes("Game.ini");
  // Installed after the first write, which has to create the file and must not be counted.
  Game_BeforeFileReplace = [](const std::filesystem::path&) { ++replaced; };
  EXPECT_TRUE(WriteGameIni(0, 0));
  EXPECT_EQ(replaced, 0);
  EXPECT_EQ(FileBytes("Game.ini"), first);
  // A file that only begins with them, or other values, is written.
  PutFile("Game.ini", first + "x");
  EXPECT_TRUE(WriteGameIni(0, 0));
  EXPECT_TRUE(WriteGameIni(0, 1));
  // The hook is global and must be cleared before other tests write. The count of 2 stands for the
  // file with one extra byte and the changed frame skip; the identical write added nothing.
  Game_BeforeFileReplace = nullptr;
  EXPECT_EQ(replaced, 2);
  EXPECT_EQ(Read().frameSkip, 1);
}

TEST_F(GameSettings, WritingReplacesALongerFile) {
  // Far longer than the settings text: if old bytes were left behind the new ones, the size check
  // below would fail even though the beginning is right.
  PutFile("Game.ini", std::string(10000, 'x'));
  ASSERT_TRUE(WriteGameIni(0, 0));
  EXPECT_EQ(FileBytes("Game.ini").compare(0, 9, "Start=0\r\n"), 0);
  EXPECT_LT(FileBytes("Game.ini").size(), 400u);
}

TEST_F(GameSettings, UnwritableFileShowsTheErrorBoxInBothLanguages) {
  // The folder doesn't exist, so the file can't be created there and the write has to report
  // failure.
  RunSettings.ExecutableFolder = CurrentFolder() + "no such folder\\";
  UiLanguage = 0;
  EXPECT_FALSE(WriteGameIni(0, 0));
  EXPECT_EQ(Captured::calls, 1);
  EXPECT_EQ(Captured::owner, nullptr);
  EXPECT_EQ(Captured::caption, L"書き込みエラー");
  EXPECT_EQ(Captured::text, L"Game.iniに書き込めませんでした。\r\nアクセス権限などをご確認下さい。");

  UiLanguage = 1;
  EXPECT_FALSE(WriteGameIni(0, 0));
  EXPECT_EQ(Captured::calls, 2);
  EXPECT_EQ(Captured::caption, L"Write Error");
  EXPECT_EQ(Captured::text, L"Cannot write to Game.ini \r\nCheck Access Permission settings.");

  // The settings in memory stay as they were.
  EXPECT_EQ(RunSettings.WindowModeFlag, 1);
}

TEST_F(GameSettings, NonAsciiExecutableFolder) {
  const std::string folder = CurrentFolder() + "フォルダ\\";
  // Created through the wide call, so the name doesn't depend on the system's ANSI code page,
  // while the settings receive the same name as UTF-8.
  CreateDirectoryW(L"フォルダ", nullptr);
  RunSettings.ExecutableFolder = folder;
  RunSettings.SEandBGM = 1;
  ASSERT_TRUE(WriteGameIni(0, 0));
  EXPECT_EQ(Read().seAndBgm, 1);
  // The fixture only removes Game.ini from the current folder. The file has to go before its
  // folder, because RemoveDirectoryW fails on a folder that isn't empty.
  DeleteFileW(L"フォルダ\\Game.ini");
  RemoveDirectoryW(L"フォルダ");
}
