#pragma once

#include <ctime>
#include <string>

// F9's cursor lock: offered while the switch is on; the state is 0 or 1.
struct Game_CursorLock {
  int32_t lockSwitch = 0;
  int32_t state = 0;

  // 0 or 1 (others clamped) sets the lock, -1 keeps it; a locked cursor is
  // held inside the window while it runs in a window and the switch is on.
  void Apply(int32_t newState);
};
extern Game_CursorLock CursorLock;

// The player's system keys, checked once a frame after the frame is drawn:
// F2 copies the selected choice, F4 the window size, F5 the frame skip, F8
// the caption, F9 the cursor lock, F11 the window mode (in test play without
// Shift it reloads the edited data), F12 back to the title, a print key a
// screenshot; in test play F3 the debug window, F7 the picture list and F9
// the variable dump.
void HandleSystemKeys();

// "ScreenShot_YYYY_MMDD_hh_mm_ss.png", with "_2", "_3", ... when a file of
// that name exists already.
std::string ScreenshotFileName(const std::tm& time);
// Saves the draw screen as that PNG file and draws the notice band (success
// or failure) over it; true when the file was saved.
bool TakeScreenshot(const std::string& fileName);

// The F2 action: the choice under the cursor, else the text of the topmost
// string picture under the mouse, without its text codes, to the clipboard
// when Game.ini allows it.
void CopySelectedTextToClipboard();
