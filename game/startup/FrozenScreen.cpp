/*
 * Stops the running game on a darkened copy of its screen. Begin captures the backdrop, Darken and
 * DrawScreenText build a page, Wait flips it and polls, and End gives the graph back; what they
 * share is backdrop_, -1 while there is none. End must come before another Begin, which overwrites
 * the handle.
 */
#include "startup/FrozenScreen.h"

#include "Font/Font.h"
#include "Font/FontDraw.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsShape.h"
#include "Windows/LibraryWin.h"
#include "Windows/SystemWin.h"
#include "base/GameInput.h"
#include "base/GameSettings.h"
#include "base/SceneControl.h"
#include "data/MapState.h"
#include "messages/MessageTable.h"

bool Game_FrozenScreen::Begin() {
  if (!RunSettings.TestPlayFlag) return false;
  const int w = RunSettings.WindowWidth, h = RunSettings.WindowHeight;
  backdrop_ = CreateDrawableGraph(w, h, 0);
  // Without a graph the pages still work, drawn over whatever the draw screen holds.
  if (backdrop_ != -1) CaptureDrawScreenToGraph(0, 0, w, h, backdrop_);
  SetBrightnessRGB(255, 255, 255);
  Font_SetDefaultName(GetMessageText(L"Meiryo"), -1);
  Font_SetDefaultSize(11);
  Font_SetDefaultType(2);
  Font_SetDefaultThickness(5);
  return true;
}

void Game_FrozenScreen::Darken(bool overBackdrop) {
  if (overBackdrop && backdrop_ != -1) DrawGraphAt(0, 0, backdrop_, 0);
  SetBlendModeAndParam(GraphicsBlend_Alpha, 190);
  DrawFilledRectangleShape(0, 0, RunSettings.WindowWidth, RunSettings.WindowHeight, GetScreenColorCode(0, 0, 0));
  // Blending goes back to none so that the page's text is not drawn at alpha 190.
  SetBlendModeAndParam(GraphicsBlend_None, 255);
}

void DrawScreenText(const Game_ScreenText& text) {
  Font_DrawString(text.x, text.y, text.text.c_str(), GetScreenColorCode(text.red, text.green, text.blue), 0);
}

bool Game_FrozenScreen::Wait(const std::function<bool()>& goOn) {
  FlipScreen();
  for (;;) {
    if (Library_PumpMessages() == -1) {
      SceneControl.sceneIndex = Game_SceneQuit;
      return false;
    }
    PollInput(GameInput, MapState.input);
    // Asked after each poll and before the sleep, so a condition that already holds returns at
    // once.
    if (goOn()) return true;
    System_WaitMilliSeconds(16);
  }
}

void Game_FrozenScreen::End() {
  Font_SetDefaultSize(MapState.defaultFontSize);
  if (backdrop_ != -1) DeleteGraphHandle(backdrop_);
  backdrop_ = -1;
}
