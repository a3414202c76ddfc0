#pragma once
// Zuzi.exe run as a child on a game folder of its own: its window found
// through the window list, screenshots taken with the print key and read
// back as pixels.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Support/ChildProcess.h"
#include "Support/DisplayCapture.h"
#include "Support/PngSupport.h"
#include "Support/TestSupport.h"
#include "Support/XDoTool.h"

namespace test_support {

inline std::wstring Slashes(std::wstring path) {
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

inline std::string Narrow(const std::wstring& text) {
  std::string out(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.pop_back();
  return out;
}

// Polls every 50 ms up to the time (wall time, however long a check takes).
template <typename Condition>
bool WaitFor(Condition condition, int seconds) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < static_cast<DWORD>(seconds) * 1000) {
    if (condition()) return true;
    Sleep(50);
  }
  return condition();
}

inline std::wstring TextOf(HWND window) {
  wchar_t text[2048] = {};
  GetWindowTextW(window, text, 2048);
  return text;
}

// Pixels of a 640 x 480 RGB picture inside the box that pass the test.
template <typename Test>
int CountPixels(const std::vector<unsigned char>& rgb, int left, int top, int right, int bottom, Test test) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const unsigned char* p = &rgb[(static_cast<size_t>(y) * 640 + x) * 3];
      n += test(p[0], p[1], p[2]);
    }
  return n;
}

// The first visible top-level window of the process that is a dialog or
// message box (with that title, when one is given), or one that is not.
struct FoundWindow {
  DWORD process;
  bool dialog;
  const wchar_t* title;
  HWND window;
};

inline BOOL CALLBACK FindWindowOfProcess(HWND window, LPARAM data) {
  FoundWindow* found = reinterpret_cast<FoundWindow*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (process != found->process || (std::wstring(name) == L"#32770") != found->dialog || !IsWindowVisible(window) ||
      (found->title && TextOf(window) != found->title))
    return TRUE;
  found->window = window;
  return FALSE;
}

inline HWND FindWindowOf(DWORD process, bool dialog, const wchar_t* title = nullptr) {
  FoundWindow found = {process, dialog, title, nullptr};
  EnumWindows(FindWindowOfProcess, reinterpret_cast<LPARAM>(&found));
  return found.window;
}

// A visible dialog or message box of the process (with that title, when one
// is given), or null.
inline HWND FindDialogOf(DWORD process, const wchar_t* title = nullptr) { return FindWindowOf(process, true, title); }

// A fresh folder beside the test's with a copy of Zuzi.exe; the folder of an
// earlier run goes first, so that runs do not pile up copies of the program.
inline std::wstring MakeZuziFolder(const std::wstring& name) {
  const std::wstring folder = CurrentDirectory() + L"\\" + name;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  CreateDirectoryW(folder.c_str(), nullptr);
  EXPECT_TRUE(
      CopyFileW(Slashes(L"" ZUZI_BUILD_DIR L"/game/Zuzi.exe").c_str(), (folder + L"\\Zuzi.exe").c_str(), FALSE));
  return folder;
}

// A fresh copy of the demo game (built by the demo target) with Zuzi.exe.
inline std::wstring MakeDemoGameFolder(const std::wstring& name) {
  const std::wstring folder = MakeZuziFolder(name);
  const std::wstring demo = Slashes(L"" ZUZI_BUILD_DIR L"/out/demo");
  EXPECT_TRUE(CopyFileW((demo + L"\\DejaVuSans.ttf").c_str(), (folder + L"\\DejaVuSans.ttf").c_str(), FALSE));
  std::filesystem::copy(demo + L"\\Data", folder + L"\\Data", std::filesystem::copy_options::recursive);
  return folder;
}

// The first visible top-level window of the process that is not a box, or
// null when none came within the time.
inline HWND WaitForGameWindow(ChildProcess& child, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (HWND window = FindWindowOf(child.Id(), false)) return window;
    if (child.Wait(10)) return nullptr;
  }
  return nullptr;
}

// The window's client area as the display shows it, RGB.
inline std::vector<uint8_t> CaptureClient(HWND window, int width, int height) {
  const std::vector<uint32_t> pixels = CaptureDisplay(window, 0, 0, width, height);
  std::vector<uint8_t> rgb(pixels.size() * 3);
  for (size_t i = 0; i < pixels.size(); ++i)
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = static_cast<uint8_t>(pixels[i] >> (16 - 8 * c));
  return rgb;
}

// Presses the print key, waits for the shot's file, lets the game go on with
// `goOnKey` and returns the picture as RGB (empty when no shot came); the
// file is removed. The game is the foreground window, which the callers have
// just made it.
inline std::vector<uint8_t> TakeZuziScreenshot(const std::wstring& folder, int width, int height,
                                               const std::wstring& goOnKey = L"Shift_L") {
  HWND game = GetForegroundWindow();
  // Generous: a loaded machine may take many seconds to draw the next frame.
  // The key is pressed afresh every ten seconds, and the game brought to the
  // front again: a press while the game was inactive or busy loading is lost.
  std::wstring shot;
  for (int attempt = 0; attempt < 6 && shot.empty(); ++attempt) {
    if (game) SetForegroundWindow(game);
    XDo(L"keydown Scroll_Lock");
    for (int i = 0; i < 200 && shot.empty(); ++i) {
      WIN32_FIND_DATAW found;
      HANDLE find = FindFirstFileW((folder + L"\\ScreenShot_*.png").c_str(), &found);
      if (find != INVALID_HANDLE_VALUE) {
        FindClose(find);
        shot = folder + L"\\" + found.cFileName;
      } else {
        Sleep(50);
      }
    }
    XDo(L"keyup Scroll_Lock");
  }
  if (shot.empty()) return {};
  // The file is complete once it reads whole.
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 200 && rgb.empty(); ++i) {
    Sleep(100);
    rgb = ReadPng(Narrow(shot), width, height);
  }
  // The shot waits for a key before the game goes on, its notice in the
  // caption meanwhile. A key pressed before that wait began (a slow machine
  // is still saving) goes unseen: pressed again while the notice stays.
  const auto waiting = [game] {
    const std::wstring caption = TextOf(game);
    return caption == L"Taking a screenshot, please wait" ||
           caption == L"スクリーンショット撮影中です、しばらくお待ち下さい";
  };
  for (int i = 0; i < 10; ++i) {
    XDo(L"keydown " + goOnKey);
    Sleep(150);
    XDo(L"keyup " + goOnKey);
    if (WaitFor([&] { return !waiting(); }, 5)) break;
  }
  DeleteFileW(shot.c_str());
  return rgb;
}

// A shot of the frame; black when none came.
inline std::vector<unsigned char> Shoot(HWND window, const std::wstring& folder) {
  SetForegroundWindow(window);
  std::vector<unsigned char> rgb = TakeZuziScreenshot(folder, 640, 480);
  EXPECT_EQ(rgb.size(), 640u * 480u * 3u);
  Sleep(300);
  return rgb.size() == 640u * 480u * 3u ? rgb : std::vector<unsigned char>(640u * 480u * 3u, 0);
}

// Held long enough for the game's once-a-frame poll to see it (a cursor key
// held too long would repeat, a held confirm closes the next box too). One
// xdotool run holds it: a second run for the release would start late on a
// loaded machine and lengthen the hold by its start-up.
inline void Press(const std::wstring& key, int milliseconds = 150) {
  XDo(L"keydown " + key + L" sleep " + std::to_wstring(milliseconds / 1000.0) + L" keyup " + key);
  Sleep(500);
}

// Shoots until the frame passes the test or the time is over; the last shot
// goes to `last` when given.
template <typename Test>
bool ShootUntil(HWND window, const std::wstring& folder, Test test, int seconds,
                std::vector<unsigned char>* last = nullptr) {
  const DWORD start = GetTickCount();
  std::vector<unsigned char> rgb;
  bool passed = false;
  do {
    rgb = Shoot(window, folder);
    passed = test(rgb);
  } while (!passed && GetTickCount() - start < static_cast<DWORD>(seconds) * 1000);
  if (last) *last = std::move(rgb);
  return passed;
}

// The frame once nothing moves on any more: two of the game's shots in a row
// agree (the game drew at least one frame between them, and a fade or a walk
// changes the picture at every frame) and, when `onDisplay` is asked for,
// the display shows that frame between them. Stillness over a time span is
// no sign: a loaded machine may leave the game unscheduled in mid-fade.
inline std::vector<unsigned char> SettledShot(HWND window, const std::wstring& folder,
                                              std::vector<unsigned char>* onDisplay = nullptr, int seconds = 60) {
  const DWORD start = GetTickCount();
  std::vector<unsigned char> shot = Shoot(window, folder), shown;
  for (;;) {
    if (onDisplay) shown = CaptureClient(window, 640, 480);
    std::vector<unsigned char> next = Shoot(window, folder);
    const bool settled = next == shot && (!onDisplay || shown == next);
    shot = std::move(next);
    if (settled) break;
    if (GetTickCount() - start > static_cast<DWORD>(seconds) * 1000) {
      ADD_FAILURE() << "the frame did not settle";
      break;
    }
  }
  if (onDisplay) *onDisplay = std::move(shown);
  return shot;
}

// Shoots while the game plays on until it has drawn on `times` (a shot unlike
// the one before it); false as soon as a shot fails the test, or when the
// game did not draw on within the time. For what must stay so, which a wait
// of wall time does not show on a loaded machine. The last shot goes to
// `last` when given.
template <typename Test>
bool StaysSoWhileThePlayGoesOn(HWND window, const std::wstring& folder, Test test, int times,
                               std::vector<unsigned char>* last = nullptr, int seconds = 60) {
  const DWORD start = GetTickCount();
  std::vector<unsigned char> previous = Shoot(window, folder);
  bool held = test(previous);
  for (int drawn = 0; held && drawn < times;) {
    if (GetTickCount() - start > static_cast<DWORD>(seconds) * 1000) {
      held = false;
      break;
    }
    std::vector<unsigned char> rgb = Shoot(window, folder);
    held = test(rgb);
    drawn += rgb != previous;
    previous = std::move(rgb);
  }
  if (last) *last = std::move(previous);
  return held;
}

// Presses the key once and waits for the screen to pass the test; a press the
// game missed (its frame came too late to see it) is repeated, at most the
// count, each after `seconds` of waiting. For keys that must not be pressed
// twice once they worked.
template <typename Test>
bool PressAndWaitFor(HWND window, const std::wstring& folder, const std::wstring& key, Test test,
                     std::vector<unsigned char>* last = nullptr, int presses = 2, int seconds = 20,
                     int milliseconds = 150) {
  for (int i = 0; i < presses; ++i) {
    SetForegroundWindow(window);
    Press(key, milliseconds);
    if (ShootUntil(window, folder, test, seconds, last)) return true;
  }
  return false;
}

// Holds the key `milliseconds` at a time until the screen passes the test (at
// most the count): for walks that a wall or a figure ends, where holding
// longer does no harm.
template <typename Test>
bool HoldUntil(HWND window, const std::wstring& folder, const std::wstring& key, int milliseconds, int holds,
               Test test, std::vector<unsigned char>* last = nullptr) {
  for (int i = 0; i < holds; ++i) {
    SetForegroundWindow(window);
    XDo(L"keydown " + key);
    Sleep(milliseconds);
    XDo(L"keyup " + key);
    // The last step ends before the shot; the shot waits for its frame anyway.
    Sleep(500);
    std::vector<unsigned char> rgb = Shoot(window, folder);
    const bool passed = test(rgb);
    if (last) *last = std::move(rgb);
    if (passed) return true;
  }
  return false;
}

// Presses the key until the screen passes the test (at most the count).
template <typename Test>
bool PressUntil(HWND window, const std::wstring& folder, const std::wstring& key, int presses, Test test) {
  for (int i = 0; i < presses; ++i) {
    if (test(Shoot(window, folder))) return true;
    Press(key);
  }
  return test(Shoot(window, folder));
}

}  // namespace test_support
