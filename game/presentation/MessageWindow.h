#pragma once

#include <cstdint>

#include "presentation/TextDrawContext.h"

// Shows the message queue's pending message: typed out, a wait cursor
// when complete or paused, closed on confirmation (or by itself), which
// releases the waiting interpreter. No window background.
class Game_MessageWindow {
 public:
  Game_MessageWindow() = default;
  Game_MessageWindow(const Game_MessageWindow&) = delete;
  Game_MessageWindow& operator=(const Game_MessageWindow&) = delete;
  ~Game_MessageWindow();

  // (Re)loads the wait cursor and clears the window state.
  void Reset();
  void ClearMessage();
  void Update();
  void Draw();

  Game_TextDrawContext context;
  bool active = false;
  bool waitingForKey = false;
  int32_t cursorGraph = -1;
  int32_t placed = 0;
  int32_t startDelay = 0;
  int32_t cursorFrame = 0;
  int32_t cursorDivisions = 1;
  int32_t cursorWidth = 0;
  int32_t cursorHeight = 0;
  bool cursorLoaded = false;

 private:
  void Place();
};

// The map scene's message window.
extern Game_MessageWindow MessageWindow;
