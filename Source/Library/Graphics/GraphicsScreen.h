#pragma once
// The end of a frame: FlipScreen shows the back screen in the window. Without
// a hardware back end the library keeps its own back buffer, the virtual
// screen, beside an auxiliary screen and two spare screens for string
// drawing, all at the screen size.
#include <cstdint>

#include "Image/BaseImage.h"
#include "Software/MemImg.h"

struct GraphicsSoftScreens {
  MEMIMG virtualScreen;
  MEMIMG auxiliaryScreen;
  MEMIMG spareScreens[2];  // the second with an alpha channel
};
extern GraphicsSoftScreens Graphics_SoftScreens;

struct GraphicsPresentState {
  int32_t flipping;    // 1 while a present runs
  int32_t logDrawing;  // 1 while the on-screen log is drawn inside a present
  uint64_t lastPresentTime, previousPresentTime;
  int32_t drawCalls, lastFrameDrawCalls;
  int32_t blankFrames;  // full-screen frames to paint black after a display-mode change
};
extern GraphicsPresentState Graphics_Present;

// 0 presented (or nothing to present), -1 not initialised, end requested or
// a failed present.
int FlipScreen();
// The back screen read whole and handed to the layered window, the draw
// screen kept; -1 when it cannot be read.
int Graphics_Screen_PresentLayered();
int Graphics_Screen_CreateSoftScreens();
int Graphics_Screen_ReleaseSoftScreens();
// Five fixed layouts of a presented screen image; null for another kind.
const ColorFormat* Graphics_GetDisplayColorFormat(int kind);
