// The test-play tools of Zuzi.exe on the demo game under Wine: the frame-rate
// caption at 60 frames a second, and the debug window opened by the command
// line and switched by F3, found through the window list.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Support/ChildProcess.h"
#include "Support/XDoTool.h"
#include "Support/ZuziProcess.h"

namespace {

using test_support::Narrow;

std::wstring TextOf(HWND window) {
  wchar_t text[2048] = {};
  GetWindowTextW(window, text, 2048);
  return text;
}

template <typename Condition>
bool WaitFor(Condition condition, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (condition()) return true;
    Sleep(50);
  }
  return condition();
}

struct FoundDialog {
  DWORD process;
  HWND window;
};

BOOL CALLBACK FindDebugWindow(HWND window, LPARAM data) {
  FoundDialog* found = reinterpret_cast<FoundDialog*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (process != found->process || std::wstring(name) != L"#32770" || !IsWindowVisible(window) ||
      TextOf(window) != L"デバッグウィンドウ")
    return TRUE;
  found->window = window;
  return FALSE;
}

HWND DebugWindowOf(test_support::ChildProcess& child) {
  FoundDialog found = {child.Id(), nullptr};
  EnumWindows(FindDebugWindow, reinterpret_cast<LPARAM>(&found));
  return found.window;
}

// Held long enough for the game's once-a-frame poll to see it.
void Press(const std::wstring& key) {
  test_support::XDo(L"keydown " + key);
  Sleep(200);
  test_support::XDo(L"keyup " + key);
}

}  // namespace

TEST(TestPlay, CaptionShowsSixtyFramesAndF3SwitchesTheDebugWindow) {
  const std::wstring folder = test_support::MakeDemoGameFolder(L"testplay");
  test_support::ChildProcess child(L"\"" + folder + L"\\Zuzi.exe\" Test_Of_Main Use_Debug_Window", folder);
  HWND window = test_support::WaitForGameWindow(child, 90);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitFor([&] { return TextOf(window).rfind(L"FPS[Screen", 0) == 0; }, 90)) << Narrow(TextOf(window));

  // Ten seconds of the caption: draws and updates a second, about 60 (the
  // median, so that a second the loaded machine stole from the game does
  // not decide).
  Sleep(2000);
  std::vector<int> draws, updates;
  for (int i = 0; i < 20; ++i) {
    Sleep(500);
    int drawRate = 0, updateRate = 0;
    const std::wstring caption = TextOf(window);
    const size_t inner = caption.find(L"/Inner");
    if (swscanf(caption.c_str(), L"FPS[Screen%d=", &drawRate) != 1 || inner == std::wstring::npos ||
        swscanf(caption.c_str() + inner, L"/Inner%d]", &updateRate) != 1) {
      ADD_FAILURE() << Narrow(caption);
      continue;
    }
    draws.push_back(drawRate);
    updates.push_back(updateRate);
  }
  ASSERT_GE(draws.size(), 10u);
  for (std::vector<int>* rates : {&draws, &updates}) {
    std::sort(rates->begin(), rates->end());
    const int median = (*rates)[rates->size() / 2];
    EXPECT_GE(median, 58);
    EXPECT_LE(median, 61);
  }

  // "Use_Debug_Window" opened it right of the game window at its top.
  HWND dialog = DebugWindowOf(child);
  ASSERT_NE(dialog, nullptr);
  RECT main = {}, placed = {};
  GetWindowRect(window, &main);
  GetWindowRect(dialog, &placed);
  const LONG monitorRight = GetSystemMetrics(SM_CXSCREEN);
  EXPECT_EQ(placed.left, std::min<LONG>(main.right + 2, monitorRight - 200));
  EXPECT_EQ(placed.top, main.top);

  SetForegroundWindow(window);
  Press(L"F3");
  EXPECT_TRUE(WaitFor([&] { return DebugWindowOf(child) == nullptr; }, 10));
  Press(L"F3");
  EXPECT_TRUE(WaitFor([&] { return DebugWindowOf(child) != nullptr; }, 10));

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(child.Finish(60000), 0u);
}
