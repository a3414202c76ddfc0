// The test-play debug text and its window: the writers' bytes in the data's
// code page, the watched variables' lines, the escapes, "DebugLog.txt", and
// the real dialog beside a library window (placement, texts, the shown tail,
// F3, closing).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "Support/FontTestSupport.h"
#include "Support/TestSupport.h"
#include "Support/XDoTool.h"
#include "Windows/Window.h"
#include "base/GameInput.h"
#include "base/GameSettings.h"
#include "base/EventLocation.h"
#include "base/SceneControl.h"
#include "data/BasicData.h"
#include "data/DataErrors.h"
#include "data/DebugText.h"
#include "data/SaveFiles.h"
#include "events/EventCommands.h"
#include "events/Variables.h"
#include "messages/MessageTable.h"
#include "startup/DebugWindow.h"
#include "startup/ErrorWindow.h"
#include "startup/SceneLoop.h"
#include "startup/SystemKeys.h"

namespace {

::testing::Environment* const g_library = ::testing::AddGlobalTestEnvironment(
    new font_test::LibraryEnvironment([] { return Library_Initialize(); }));

class DebugText : public ::testing::Test {
 protected:
  void SetUp() override {
    Game_DebugText.clear();
    Game_DebugRefreshRequest = 0;
    BasicData.codePageIndex = 0;
    UiLanguage = 0;
  }
  void TearDown() override {
    DestroyDebugWindow();
    RunSettings = Game_RunSettings();
    GameInput = Game_InputState();
  }
};

TEST_F(DebugText, LinesAreInTheDataCodePageWithCrLf) {
  static const struct {
    uint8_t codePageIndex;
    const char* text;
    unsigned codePage;
  } kCases[] = {
      {0, "ｺﾓﾝ3/12行]", 932},
      {1, "デバッグ -->[MapEv2/", 932},
      {2, "한글", 949},
      {5, "café", 1252},
      {6, "Größe", 1252},
  };
  for (const auto& c : kCases) {
    Game_DebugText.clear();
    BasicData.codePageIndex = c.codePageIndex;
    AppendDebugLine(c.text);
    AppendDebugPiece(c.text);
    EXPECT_EQ(Game_DebugText, test_support::InCodePage(std::string(c.text) + "\r\n" + c.text, c.codePage)) << c.text;
    EXPECT_EQ(Game_DebugRefreshRequest, 1);
  }
  // The event writers add only while the window is open.
  Game_DebugText.clear();
  Game_DebugWindowOpen = 0;
  AppendDebugLineIfOpen("closed");
  Game_DebugWindowOpen = 1;
  AppendDebugLineIfOpen("open");
  Game_DebugWindowOpen = 0;
  EXPECT_EQ(Game_DebugText, "open\r\n");
}

TEST_F(DebugText, EscapesTheTailAndTheLogFile) {
  EXPECT_EQ(DecodeBackslashEscapes("a\x01\x02\x01" "b\x01\x02\x01\x01\x02\x01" "c\x01\x03z\x01\x02"),
            "a\\b\\\\c\x01\x03z\x01\x02");
  std::string long_text(2500, 'x');
  long_text.replace(500, 3, "\x01\x02\x01");
  long_text += "end";
  EXPECT_EQ(DebugTextTail(long_text), long_text.substr(503));
  EXPECT_EQ(DebugTextTail("short\x01\x02\x01"), "short\\");
  // Runs of CR before an LF go with it; lone CRs stay.
  EXPECT_EQ(DebugLogFileText("one\r\ntwo\nthree\r\r\nfour\rfive\x01\x02\x01\r\n"), "one\ntwo\nthree\nfour\rfive\\\n");

  // The file is written in text mode: every line ends in CR LF.
  Game_DebugText = "one\r\ntwo\nthree \x01\x02\x01 x\r\n";
  DeleteFileW(L"DebugLog.txt");
  ASSERT_TRUE(WriteDebugLogFile());
  EXPECT_EQ(test_support::GetFile(L"DebugLog.txt"), "one\r\ntwo\r\nthree \\ x\r\n");
}

TEST_F(DebugText, WritesOfWatchedVariablesAreLogged) {
  RunSettings.TestPlayFlag = 1;
  Game_DebugWindowOpen = 1;
  Game_WatchedVariables = {Game_NormalBase + 1, Game_StringBase};
  VariableStore = Game_VariableStore();
  SetIntegerVariable(VariableStore, Game_NormalBase + 1, 42);
  SetIntegerVariable(VariableStore, Game_NormalBase + 2, 5);
  SetStringVariable(Game_StringBase, "hi");
  // Only the live store's variables are watched.
  Game_VariableStore other;
  SetIntegerVariable(other, Game_NormalBase + 1, 7);
  Game_DebugWindowOpen = 0;
  SetIntegerVariable(VariableStore, Game_NormalBase + 1, 8);
  Game_WatchedVariables.clear();
  EXPECT_EQ(Game_DebugText, test_support::InCodePage("# ValWatch=>  2000001 = 42\r\n# ValWatch=>  3000000 = hi\r\n", 932));
}

std::wstring TextOf(HWND window) {
  wchar_t text[4096] = {};
  GetWindowTextW(window, text, 4096);
  return text;
}

TEST_F(DebugText, WindowOpensBesideTheGameAndShowsTheTail) {
  Game_DebugText = "left over";
  CreateDebugWindow(GetModuleHandleW(nullptr));
  HWND dialog = GetDebugWindowHandle();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Game_DebugWindowOpen, 1);
  EXPECT_EQ(Game_DebugRefreshRequest, 1);
  EXPECT_TRUE(Game_DebugText.empty());

  wchar_t className[64] = {};
  GetClassNameW(dialog, className, 64);
  EXPECT_STREQ(className, L"#32770");
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_EQ(TextOf(dialog), L"デバッグウィンドウ");
  EXPECT_EQ(TextOf(GetDlgItem(dialog, kDebugKeyHelpControl)), L" F3:デバッグウィンドウ切換");
  EXPECT_EQ(TextOf(GetDlgItem(dialog, kDebugSaveButton)), L"ログ保存");
  // An English game's window speaks English.
  UiLanguage = 1;
  CreateDebugWindow(GetModuleHandleW(nullptr));
  dialog = GetDebugWindowHandle();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(TextOf(dialog), L"Debug Window");
  EXPECT_EQ(TextOf(GetDlgItem(dialog, kDebugKeyHelpControl)), L" F3:Debug Window");
  EXPECT_EQ(TextOf(GetDlgItem(dialog, kDebugSaveButton)), L"Save Log");
  UiLanguage = 0;
  HWND edit = GetDlgItem(dialog, kDebugTextControl);
  const LONG style = GetWindowLongW(edit, GWL_STYLE);
  EXPECT_EQ(style & (ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_HSCROLL),
            ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_HSCROLL);
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), Window_GetMainWindowHandle());

  // Right of the game window, at its top, unless the monitor's edge is near.
  RECT main = {}, placed = {};
  GetWindowRect(Window_GetMainWindowHandle(), &main);
  GetWindowRect(dialog, &placed);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(Window_GetMainWindowHandle(), MONITOR_DEFAULTTONEAREST), &monitor);
  EXPECT_EQ(placed.left, std::min<LONG>(main.right + 2, monitor.rcMonitor.right - 200));
  EXPECT_EQ(placed.top, main.top);

  // 2,500 bytes of lines: the window shows the last 2,000, scrolled down.
  for (int i = 0; i < 100; ++i) AppendDebugLine("line " + std::to_string(1000 + i) + " of the debug text");
  ASSERT_GT(Game_DebugText.size(), 2000u);
  RefreshDebugWindow();
  EXPECT_EQ(Game_DebugRefreshRequest, 0);
  char shown[4096] = {};
  GetWindowTextA(edit, shown, sizeof shown);
  EXPECT_EQ(std::string(shown), Game_DebugText.substr(Game_DebugText.size() - 2000));
  EXPECT_GT(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 10);

  // Its close button ends it; the text stays until the next opening.
  SendMessageW(dialog, WM_CLOSE, 0, 0);
  EXPECT_EQ(Game_DebugWindowOpen, 0);
  EXPECT_EQ(GetDebugWindowHandle(), nullptr);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_FALSE(Game_DebugText.empty());
  RefreshDebugWindow();
}

// Before a scene runs nothing shows: an error still reaches the error log and
// is held for a box, a notice (the saved debug log, the replay's end) neither.
TEST_F(DebugText, OnlyErrorsReachTheErrorLogAndAreHeld) {
  ResetFrameState();
  ClearHeldError();
  DeleteFileW(L"Game_ErrorLog.txt");
  ShowNoticeWindow(true, "saved");
  EXPECT_EQ(GetFileAttributesW(L"Game_ErrorLog.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(HeldError.empty());
  ShowErrorWindow(false, "broken", "file.map", "place");
  ShowErrorWindow(false, "later", "", "");
  EXPECT_EQ(test_support::GetFile(L"Game_ErrorLog.txt"), "broken\r\nfile.map\r\nplace\r\n--------------------\r\n"
                                                        "later\r\n\r\n\r\n--------------------\r\n");
  EXPECT_EQ(HeldError, "broken\nfile.map");
  ClearHeldError();
  EXPECT_TRUE(HeldError.empty());
  DeleteFileW(L"Game_ErrorLog.txt");
}

// The error window adds its texts and the location whether or not the debug
// window is open, and shows them in an open one. Its hold ends with a
// confirm key held on the game window.
TEST_F(DebugText, ErrorWindowAddsItsTextsAndRefreshesTheWindow) {
  CreateDebugWindow(GetModuleHandleW(nullptr));
  ASSERT_NE(GetDebugWindowHandle(), nullptr);
  ResetFrameState();
  SceneControl.sceneIndex = 1;
  SceneControl.firstFrame = 0;
  Game_RunningEventLocation = {3, 12, 7};
  SetForegroundWindow(Window_GetMainWindowHandle());
  // Pressed again while the window still waits: a press before its wait began
  // goes unseen.
  std::atomic<bool> closed{false};
  std::thread confirm([&closed] {
    for (int i = 0; i < 20 && !closed; ++i) {
      Sleep(300);
      test_support::XDo(L"keydown z");
      Sleep(250);
      test_support::XDo(L"keyup z");
    }
  });
  ShowErrorWindow(false, "first", "second", "third");
  closed = true;
  confirm.join();
  const std::string expected = "first\r\nsecond\r\nthird -->[MapEv3/" + test_support::InCodePage("ｺﾓﾝ12/7行]", 932) + "\r\n";
  EXPECT_EQ(Game_DebugText, expected);
  char shown[1024] = {};
  GetWindowTextA(GetDlgItem(GetDebugWindowHandle(), kDebugTextControl), shown, sizeof shown);
  EXPECT_EQ(std::string(shown), expected);
  EXPECT_EQ(Game_DebugRefreshRequest, 0);
  ResetFrameState();
  Game_RunningEventLocation = {};
}

// The data layer's errors write the cached saves before the window holds the
// game (a player who closes the game there keeps them), and show the message,
// its detail and the running event's location as the window's three texts.
TEST_F(DebugText, DataErrorsWriteTheCachedSavesAndShowThreeTexts) {
  std::filesystem::remove_all("Save");
  const std::string save = SaveFileName(9);
  SaveManager.snapshots[save] = CaptureLiveGame();
  SaveManager.dirty[save] = true;
  ResetFrameState();
  SceneControl.sceneIndex = 1;
  SceneControl.firstFrame = 0;
  Game_RunningEventLocation = {3, 12, 7};
  const std::string location = BuildErrorLocationText();
  SetForegroundWindow(Window_GetMainWindowHandle());
  std::atomic<bool> closed{false}, savedBeforeTheHold{false};
  std::thread confirm([&] {
    for (int i = 0; i < 20 && !closed; ++i) {
      Sleep(300);
      if (!savedBeforeTheHold) savedBeforeTheHold = std::filesystem::exists(save);
      test_support::XDo(L"keydown z");
      Sleep(250);
      test_support::XDo(L"keyup z");
    }
  });
  const Game_ErrorWindowSink saved = ShowDataErrorSink;
  ShowDataErrorSink = ShowDataErrorWindow;
  ShowDataError("message", "detail");
  ShowDataErrorSink = saved;
  closed = true;
  confirm.join();
  EXPECT_TRUE(savedBeforeTheHold);
  EXPECT_FALSE(SaveManager.dirty[save]);
  EXPECT_EQ(LastErrorText, "message\ndetail\n" + location);
  EXPECT_EQ(Game_DebugText,
            "message\r\ndetail\r\n" + test_support::InCodePage(location + " -->[MapEv3/ｺﾓﾝ12/7行]", 932) + "\r\n");
  SaveManager = Game_SaveManager();
  std::filesystem::remove_all("Save");
  ResetFrameState();
  Game_RunningEventLocation = {};
}

TEST_F(DebugText, F3OpensAndClosesItInTestPlayOnly) {
  GameInput.functionPressed[kGameF3] = 1;
  HandleSystemKeys();
  EXPECT_EQ(GetDebugWindowHandle(), nullptr);
  RunSettings.TestPlayFlag = 1;
  HandleSystemKeys();
  HWND dialog = GetDebugWindowHandle();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Game_DebugWindowOpen, 1);
  HandleSystemKeys();
  EXPECT_EQ(GetDebugWindowHandle(), nullptr);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(Game_DebugWindowOpen, 0);
}

}  // namespace
