#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The frame of the test-play frozen screens (the picture list and the
// variable dump): the frozen game screen kept as a backdrop, darkened, text
// pages over it, and a loop of its own until the author goes on.

// One text of a page: its place, colour and UTF-8 text.
struct Game_ScreenText {
  int32_t x = 0, y = 0;
  uint8_t red = 255, green = 255, blue = 255;
  std::string text;
};

// Draws it with the default font.
void DrawScreenText(const Game_ScreenText& text);

class Game_FrozenScreen {
 public:
  // False outside test play. Keeps the draw screen as the backdrop and sets
  // the default font of the pages.
  bool Begin();
  // Black at alpha 190 over the whole screen, over the backdrop first when asked.
  void Darken(bool overBackdrop);
  // Flips the page and polls until `goOn` holds (16 ms between polls);
  // false when the program is to end, with the scene index set to -1.
  bool Wait(const std::function<bool()>& goOn);
  // The default font size back to the game's, the backdrop deleted.
  void End();

 private:
  int32_t backdrop_ = -1;
};
