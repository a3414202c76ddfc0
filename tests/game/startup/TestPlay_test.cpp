// The test-play tools of Zuzi.exe on the demo game under Wine: the frame-rate
// caption (paced to 60 frames a second), the debug window opened by the command line
// and switched by F3 (found through the window list), and the variable dump
// and picture list holding the game over its darkened screen, and the
// overlay of F8 held.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Support/ChildProcess.h"
#include "Support/XDoTool.h"
#include "Support/ZuziProcess.h"

namespace {

using test_support::CaptureClient;
using test_support::CountPixels;
using test_support::Narrow;
using test_support::TextOf;
using test_support::WaitFor;

// The demo is an English game: its debug window speaks English.
HWND DebugWindowOf(test_support::ChildProcess& child) {
  return test_support::FindDialogOf(child.Id(), L"Debug Window");
}

// Held long enough for the game's once-a-frame poll to see it.
void Press(const std::wstring& key) {
  test_support::XDo(L"keydown " + key);
  Sleep(200);
  test_support::XDo(L"keyup " + key);
}

bool Yellow(int r, int g, int b) { return r > 200 && g > 200 && b < 160; }
bool Reddish(int r, int g, int b) { return r > 180 && g > 70 && g < 150 && b > 70 && b < 150; }

// The caption stays the same while no frame is drawn.
bool Frozen(HWND window) {
  const std::wstring before = TextOf(window);
  Sleep(700);
  return TextOf(window) == before;
}

// The game held (its caption stopped) with yellow text in the box; the
// display's picture goes to `rgb`.
bool HeldShowingYellow(HWND window, std::vector<unsigned char>& rgb, int left, int top, int right, int bottom) {
  if (!Frozen(window)) return false;
  rgb = CaptureClient(window, 640, 480);
  return CountPixels(rgb, left, top, right, bottom, Yellow) > 20;
}

}  // namespace

TEST(TestPlay, CaptionDebugWindowDumpAndPictureList) {
  const std::wstring folder = test_support::MakeDemoGameFolder(L"testplay");
  test_support::ChildProcess child(L"\"" + folder + L"\\Zuzi.exe\" Test_Of_Main Use_Debug_Window", folder);
  HWND window = test_support::WaitForGameWindow(child, 90);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitFor([&] { return TextOf(window).rfind(L"FPS[Screen", 0) == 0; }, 90)) << Narrow(TextOf(window));

  // Ten seconds of the caption: draws and updates a second, counted and
  // never above the 60 a second the game is paced to. How close to 60 a
  // slow machine gets is the frame benchmarks' business, not this test's.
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
    EXPECT_GE(median, 1);
    EXPECT_LE(median, 61);
  }

  // "Use_Debug_Window" opened it right of the game window at its top.
  HWND dialog = DebugWindowOf(child);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(TextOf(GetDlgItem(dialog, 1003)), L" F3:Debug Window");
  EXPECT_EQ(TextOf(GetDlgItem(dialog, 1005)), L"Save Log");
  RECT main = {}, placed = {};
  GetWindowRect(window, &main);
  GetWindowRect(dialog, &placed);
  const LONG monitorRight = GetSystemMetrics(SM_CXSCREEN);
  EXPECT_EQ(placed.left, std::min<LONG>(main.right + 2, monitorRight - 200));
  EXPECT_EQ(placed.top, main.top);

  SetForegroundWindow(window);
  Press(L"F3");
  EXPECT_TRUE(WaitFor([&] { return DebugWindowOf(child) == nullptr; }, 30));
  Press(L"F3");
  EXPECT_TRUE(WaitFor([&] { return DebugWindowOf(child) != nullptr; }, 30));

  // F9: the variable dump holds the game (its caption stops) with its yellow
  // section headers over the darkened screen; confirm turns its pages. A
  // loaded machine may stop the caption for a moment too, so the held game is
  // told by its picture as well, and the running one by a caption that
  // changes again.
  SetForegroundWindow(window);
  ASSERT_TRUE(WaitFor([&] { return !Frozen(window); }, 30));
  // The title picture's marker colour, then darkened by the dump.
  auto blueAt = [](const std::vector<unsigned char>& rgb, int x, int y) { return rgb[(y * 640 + x) * 3 + 2]; };
  EXPECT_TRUE(WaitFor([&] { return std::abs(blueAt(CaptureClient(window, 640, 480), 320, 120) - 160) <= 12; }, 30));
  Press(L"F9");
  std::vector<unsigned char> dump(640 * 480 * 3);
  EXPECT_TRUE(WaitFor([&] { return HeldShowingYellow(window, dump, 0, 10, 120, 21); }, 30));
  EXPECT_GT(CountPixels(dump, 0, 10, 120, 21, Yellow), 20);
  EXPECT_NEAR(blueAt(dump, 320, 120), 160 * 65 / 255, 12);
  for (int page = 0; page < 8 && Frozen(window); ++page) Press(L"z");
  EXPECT_TRUE(WaitFor([&] { return !Frozen(window); }, 30));

  // F7: the picture list holds the game with its yellow title line, and
  // cancel leaves it.
  Press(L"F7");
  std::vector<unsigned char> list(640 * 480 * 3);
  EXPECT_TRUE(WaitFor([&] { return HeldShowingYellow(window, list, 0, 0, 200, 11); }, 30));
  EXPECT_GT(CountPixels(list, 0, 0, 200, 11, Yellow), 20);
  Press(L"x");
  EXPECT_TRUE(WaitFor([&] { return !Frozen(window); }, 30));

  // F8 held: the overlay's red headings over the frame; the press itself
  // brings the game's own caption back.
  test_support::XDo(L"keydown F8");
  std::vector<unsigned char> overlay(640 * 480 * 3);
  EXPECT_TRUE(WaitFor(
      [&] {
        overlay = CaptureClient(window, 640, 480);
        return CountPixels(overlay, 0, 22, 150, 34, Reddish) > 20;
      },
      30));
  test_support::XDo(L"keyup F8");
  EXPECT_GT(CountPixels(overlay, 0, 22, 150, 34, Reddish), 20);
  EXPECT_TRUE(WaitFor([&] { return TextOf(window).rfind(L"ZaZuz Demo", 0) == 0; }, 30)) << Narrow(TextOf(window));

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(child.Finish(60000), 0u);
}
