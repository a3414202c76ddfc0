// Keys, clicks and the wheel sent to the real window with xdotool (through
// XTEST into Wine), read back through the input reads.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "Support/TestSupport.h"
#include "Support/XDoTool.h"
#include "Core/BaseFunc.h"
#include "Input/Input.h"
#include "Windows/LibraryWin.h"
#include "Windows/SystemWin.h"
#include "Windows/Window.h"

namespace {

using test_support::PumpUntil;
using test_support::XDo;

const test_support::Watchdog g_watchdog;


void Pump(int milliseconds) {
  for (int i = 0; i < milliseconds; i++) {
    Library_PumpMessages();
    Sleep(1);
  }
}

// Events reach the window in the order sent: once a key sent after them has
// come and gone, so have they.
void Settle() {
  XDo(L"keydown Shift_R");
  EXPECT_TRUE(PumpUntil([] { return Input_CheckHitKey(0x36) == 1; }));
  XDo(L"keyup Shift_R");
  EXPECT_TRUE(PumpUntil([] { return Input_CheckHitKey(0x36) == 0; }));
}

void Start(int useDirectInput) {
  BaseFunc_SetCharCodeFormat(65001);
  Window_SetWindowModeFlag(1);
  if (useDirectInput >= 0) Input_SetUseDirectInput(useDirectInput);
  ASSERT_EQ(Library_Initialize(), 0);
  ASSERT_TRUE(PumpUntil([] { return Window_GetActiveFlag() == 1; }));
}

// Pad 1 with the keyboard merged: the default keys of each bit. Keypad keys
// are left out: Wine's key state keeps those sent through XTEST held.
void CheckDefaultKeyMapping() {
  struct Case {
    const wchar_t* key;
    uint32_t bit;
  };
  const Case cases[] = {
      {L"z", 0x10},    {L"x", 0x20},    {L"c", 0x40},       {L"a", 0x80},     {L"s", 0x100},
      {L"d", 0x200},   {L"q", 0x400},   {L"w", 0x800},      {L"Escape", 0x1000}, {L"space", 0x2000},
      {L"Down", 1},    {L"Left", 2},    {L"Right", 4},      {L"Up", 8},
  };
  for (const Case& c : cases) {
    XDo(std::wstring(L"keydown ") + c.key);
    EXPECT_TRUE(PumpUntil([&] { return Input_GetJoypadState(0x1001) == c.bit; }))
        << c.key << " reads " << Input_GetJoypadState(0x1001);
    EXPECT_EQ(Input_GetJoypadState(1), 0u) << c.key;  // no pads: nothing without the keyboard
    XDo(std::wstring(L"keyup ") + c.key);
    EXPECT_TRUE(PumpUntil([] { return Input_GetJoypadState(0x1001) == 0u; }))
        << c.key << " reads " << Input_GetJoypadState(0x1001);
  }
}

TEST(InputWin, SystemKeyboardStateAndMouse) {
  Start(-1);
  CheckDefaultKeyMapping();

  // Scan codes through the virtual-key table.
  uint8_t keys[256];
  XDo(L"keydown a Return F12");
  PumpUntil([&] {
    Input_GetKeyStateAll(keys);
    return keys[0x1E] && keys[0x1C] && keys[0x9C] && keys[0x58];
  });
  Input_GetKeyStateAll(keys);
  EXPECT_EQ(keys[0x1E], 1);
  EXPECT_EQ(keys[0x1C], 1);
  EXPECT_EQ(keys[0x9C], 1);
  EXPECT_EQ(keys[0x58], 1);
  EXPECT_EQ(Input_CheckHitKey(0x1E), 1);
  EXPECT_EQ(Input_GetJoypadState(0x1011), 0u);  // no table row 16
  XDo(L"keyup a Return F12");
  EXPECT_TRUE(PumpUntil([] { return Input_CheckHitKey(0x1E) == 0; }));

  // Any key: Caps Lock alone is not one; the F10 flag and Z are. The window
  // has the key once the thread's own key state shows it down.
  XDo(L"keydown Caps_Lock");
  EXPECT_TRUE(PumpUntil([] { return (GetKeyState(VK_CAPITAL) & 0x8000) != 0; }));
  Pump(30);
  EXPECT_EQ(Input_CheckHitKeyAll(1), 0);
  XDo(L"keyup Caps_Lock key Caps_Lock");
  EXPECT_TRUE(PumpUntil([] { return GetKeyState(VK_CAPITAL) == 0; }));
  PostMessageW(Window_GetMainWindowHandle(), 0x46F, 1, 0);
  EXPECT_TRUE(PumpUntil([] { return Input_CheckHitKeyAll(1) == 68; })) << Input_CheckHitKeyAll(1);
  PostMessageW(Window_GetMainWindowHandle(), 0x46F, 0, 0);
  XDo(L"keydown z");
  EXPECT_TRUE(PumpUntil([] { return Input_CheckHitKeyAll(1) == 44; })) << Input_CheckHitKeyAll(1);
  XDo(L"keyup z");
  EXPECT_TRUE(PumpUntil([] { return Input_CheckHitKeyAll(7) == 0; })) << Input_CheckHitKeyAll(7);

  // The pointer in screen-image pixels, a click and the wheel.
  const RECT client = WindowState.clientRect;
  XDo(L"mousemove " + std::to_wstring(client.left + 100) + L" " + std::to_wstring(client.top + 50));
  int x = -1, y = -1;
  PumpUntil([&] {
    Input_GetMousePoint(&x, &y);
    return x == 100 && y == 50;
  });
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  XDo(L"mousedown 1");
  EXPECT_TRUE(PumpUntil([] { return (Input_GetMouseButtons() & 1) == 1; }));
  EXPECT_EQ(Input_CheckHitKeyAll(4), -1);
  XDo(L"mouseup 1");
  EXPECT_TRUE(PumpUntil([] { return Input_GetMouseButtons() == 0; })) << Input_GetMouseButtons();
  Input_GetMouseWheel(true);
  XDo(L"click 4");
  XDo(L"click 4");
  PumpUntil([] { return Input_GetMouseWheel(false) >= 2; });
  EXPECT_EQ(Input_GetMouseWheel(true), 2);
  XDo(L"click 5");
  PumpUntil([] { return Input_GetMouseWheel(false) != 0; });
  EXPECT_EQ(Input_GetMouseWheel(true), -1);

  // The wheel's button-up carries the old pointer position: it must not
  // arrive after the pointer is placed. Wine then moves the pointer at a
  // later pump.
  Settle();
  Input_SetMousePoint(10, 20);
  PumpUntil([&] {
    Input_GetMousePoint(&x, &y);
    return x == 10 && y == 20;
  });
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  Library_Terminate();
}

TEST(InputWin, WaitAnyKeyWaitsForTheNextPress) {
  Start(1);
  XDo(L"keydown c");
  ASSERT_TRUE(PumpUntil([] { return Input_CheckHitKey(0x2E) == 1; }));
  // Held keys first have to go up; then the next press ends the wait. The
  // wait has to see the release on its own before the press comes: the gap
  // leaves a busy machine time for that.
  std::thread sender([] {
    Sleep(300);
    XDo(L"keyup c");
    Sleep(1500);
    XDo(L"keydown x");
  });
  EXPECT_EQ(System_WaitAnyKey(), 0x2D);
  sender.join();
  XDo(L"keyup x");
  EXPECT_TRUE(PumpUntil([] { return Input_CheckHitKey(0x2D) == 0; }));
  Library_Terminate();
}

TEST(InputWin, DirectInputKeyboardAndStartLog) {
  Start(1);
  CheckDefaultKeyMapping();
  XDo(L"keydown Shift_R");
  EXPECT_TRUE(PumpUntil([] { return Input_CheckHitKey(0x36) == 1; }));
  XDo(L"keyup Shift_R");
  EXPECT_TRUE(PumpUntil([] { return Input_CheckHitKey(0x36) == 0; }));
  Library_Terminate();

  const std::string log = test_support::ReadLog();
  const char* lines[] = {"XInput DLL の読み込み中... 成功",
                         "DirectInput関係初期化処理",
                         "DirectInput8 の取得を試みます...",
                         "ジョイパッドの初期化... ",
                         "XInput 対応コントローラーのチェックを開始します",
                         "XInput 対応コントローラー No.0 をチェック",
                         "XInput 対応コントローラー No.0 の接続は確認できませんでした",
                         "XInput 対応コントローラー No.3 の接続は確認できませんでした",
                         "XInput 対応コントローラーのチェック完了",
                         "DirectInput 対応ジョイパッドの列挙を開始します",
                         "DirectInput 対応ジョイパッドの列挙終了",
                         "マウスデバイスの初期化... ",
                         "キーボードデバイスの初期化... ",
                         "DirectInput 関連の初期化は正常に終了しました",
                         "DirectInput 関連の終了処理... 完了"};
  size_t at = 0;
  for (const char* line : lines) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line;
    at = found;
  }
}

TEST(InputWin, WithoutDirectInput) {
  Start(0);
  EXPECT_EQ(InputState.padCount, 0);
  JoypadDirectState state;
  EXPECT_EQ(Input_GetJoypadDirectState(1, &state), -1);
  EXPECT_EQ(state.pov[0], -1);
  XDo(L"keydown x");
  EXPECT_TRUE(PumpUntil([] { return Input_GetJoypadState(0x1001) == 0x20u; })) << Input_GetJoypadState(0x1001);
  XDo(L"keyup x");
  EXPECT_TRUE(PumpUntil([] { return Input_GetJoypadState(0x1001) == 0u; }));
  PostMessageW(Window_GetMainWindowHandle(), WM_DEVICECHANGE, 7, 0);
  Pump(30);
  Library_Terminate();
  Input_SetUseDirectInput(1);
  const std::string log = test_support::ReadLog();
  const size_t count = log.find("パッドの数は 0 個です");
  const size_t done = log.find("入力関連の初期化をしました");
  const size_t rescan = log.find("ジョイパッドの初期化は正常に終了しました");
  const size_t end = log.find("入力関連の終了処理... 完了");
  ASSERT_NE(count, std::string::npos);
  ASSERT_NE(done, std::string::npos);
  ASSERT_NE(rescan, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  EXPECT_LT(count, done);
  EXPECT_LT(done, rescan);
  EXPECT_LT(rescan, end);
  EXPECT_EQ(log.find("DirectInput関係初期化処理"), std::string::npos);
}

TEST(InputWin, NoWindowReadsAsNothing) {
  EXPECT_EQ(Input_CheckHitKeyAll(7), 0);
  EXPECT_EQ(Input_GetJoypadState(0x1001), 0u);
}

}  // namespace
