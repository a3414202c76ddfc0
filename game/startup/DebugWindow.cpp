#include "startup/DebugWindow.h"

#include <shellapi.h>

#include <algorithm>
#include <string>

#include "Windows/Window.h"
#include "base/GameFiles.h"
#include "base/GameSettings.h"
#include "data/DebugText.h"
#include "messages/MessageTable.h"
#include "startup/ErrorWindow.h"
#include "startup/RunGame.h"

namespace {

constexpr char kDebugLogFile[] = "DebugLog.txt";

struct Game_DebugWindowState {
  HWND dialog = nullptr;
  HWND mainWindow = nullptr;
};
Game_DebugWindowState DebugWindow;

// The monitor chosen at start; without one (a display number was set, or
// no start-up ran) the monitor of the game window.
RECT DebugMonitorRect() {
  if (!IsRectEmpty(&Game_MonitorRect)) return Game_MonitorRect;
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(DebugWindow.mainWindow, MONITOR_DEFAULTTONEAREST), &info);
  return info.rcMonitor;
}

INT_PTR CALLBACK DebugWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_CLOSE) {
    DestroyDebugWindow();
  } else if (message == WM_COMMAND && LOWORD(wParam) == kDebugSaveButton) {
    // The game keeps running while the opened file has the focus.
    Window_SetAlwaysRunFlag(1);
    SaveDebugLog();
    Window_SetAlwaysRunFlag(RunSettings.KeepRunningInactive);
    SetFocus(window);
    SetFocus(DebugWindow.mainWindow);
  }
  return 0;
}

}  // namespace

void CreateDebugWindow(HINSTANCE instance) {
  DebugWindow.mainWindow = Window_GetMainWindowHandle();
  DestroyDebugWindow();
  HWND dialog = CreateDialogParamW(instance, MAKEINTRESOURCEW(kDebugWindowResource), DebugWindow.mainWindow,
                                   DebugWindowProc, 0);
  if (!dialog) return;
  DebugWindow.dialog = dialog;
  // The resource's texts are the keys: the window speaks the UI language.
  SetWindowTextW(dialog, GetMessageTextW(L"デバッグウィンドウ"));
  SetDlgItemTextW(dialog, kDebugKeyHelpControl, GetMessageTextW(L" F3:デバッグウィンドウ切換"));
  SetDlgItemTextW(dialog, kDebugSaveButton, GetMessageTextW(L"ログ保存"));
  Game_CloseDebugWindow = DestroyDebugWindow;
  Window_SetDialogWindow(dialog);
  RECT main = {};
  GetWindowRect(DebugWindow.mainWindow, &main);
  const int x = std::min<int>(main.right + 2, DebugMonitorRect().right - 200);
  SetWindowPos(dialog, nullptr, x, main.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // The game keeps the keyboard.
  ShowWindow(dialog, SW_SHOWNOACTIVATE);
  SetFocus(DebugWindow.mainWindow);
  Game_DebugText.clear();
  Game_DebugRefreshRequest = 1;
  Game_DebugWindowOpen = 1;
}

void DestroyDebugWindow() {
  Game_DebugWindowOpen = 0;
  if (!DebugWindow.dialog) return;
  HWND dialog = DebugWindow.dialog;
  DebugWindow.dialog = nullptr;
  Window_SetDialogWindow(nullptr);
  DestroyWindow(dialog);
}

HWND GetDebugWindowHandle() { return DebugWindow.dialog; }

void RefreshDebugWindow() {
  if (DebugWindow.dialog && Game_DebugWindowOpen == 1) {
    HWND text = GetDlgItem(DebugWindow.dialog, kDebugTextControl);
    const int scroll = GetScrollPos(text, SB_HORZ);
    SendMessageW(text, WM_SETREDRAW, FALSE, 0);
    // The narrow entry: the system code page shows the data's bytes.
    const std::string shown = DebugTextTail(Game_DebugText);
    SendMessageA(text, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    SendMessageW(text, EM_LINESCROLL, scroll / 6, 65535);
    SendMessageW(text, WM_SETREDRAW, TRUE, 0);
    // Turning redrawing back on paints nothing by itself.
    InvalidateRect(text, nullptr, TRUE);
  }
  Game_DebugRefreshRequest = 0;
}

bool WriteDebugLogFile() { return WriteTextFile(DebugLogFileText(Game_DebugText).c_str(), kDebugLogFile); }

void SaveDebugLog() {
  WriteDebugLogFile();
  ShellExecuteW(DebugWindow.mainWindow, nullptr, L"DebugLog.txt", nullptr, nullptr, SW_SHOWNORMAL);
  ShowNoticeWindow(true, GetMessageText(L"デバッグウィンドウの内容をDebugLog.txtにセーブしました"));
}
