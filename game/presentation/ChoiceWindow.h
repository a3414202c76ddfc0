#pragma once

#include <cstdint>
#include <vector>

#include "presentation/TextDrawContext.h"

// Shows the pending choices, one per line, in a nine-part frame with a
// blinking nine-part cursor; the result (index + 2) goes to the waiting
// interpreter's branch slot.
class Game_ChoiceWindow {
 public:
  Game_ChoiceWindow() = default;
  Game_ChoiceWindow(const Game_ChoiceWindow&) = delete;
  Game_ChoiceWindow& operator=(const Game_ChoiceWindow&) = delete;
  ~Game_ChoiceWindow();

  void LoadImages();
  void FreeImages();
  void StartChoices();
  // Finishes the choices with `cursor` as the result.
  void ClearChoices();
  void Update();
  void Draw();
  // The cursor box of choice i in game pixels; false when it has no line.
  bool CursorBox(int i, int& left, int& top, int& right, int& bottom) const;

  Game_TextDrawContext context;
  int32_t fadeIn = 0;
  bool active = false;
  std::vector<int32_t> windowParts;
  std::vector<int32_t> cursorParts;
  int32_t windowPartWidth = 0, windowPartHeight = 0;
  int32_t cursorPartWidth = 0, cursorPartHeight = 0;
  int32_t cursorDivisions = 1;
  int32_t cursorFrame = 0;
  int32_t cursorGraph = -1;
  int32_t windowAlpha = 0;
  int32_t blinkPhase = 0;
  int32_t cursorAlpha = 255;
  int32_t cursor = 0;
  int32_t shown = 0;
  int32_t windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
  int32_t startDelay = 0;
  bool windowLoaded = false, cursorLoaded = false;

 private:
  // Moves the cursor by step (wrapping) to the next choice with a line.
  void StepCursor(int step);
  bool HasLine(int i) const;
};

// The map scene's choice window.
extern Game_ChoiceWindow ChoiceWindow;
