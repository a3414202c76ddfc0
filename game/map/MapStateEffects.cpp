// The map state's screen effects: tone, screen filter and captures. Apart
// from data/MapState.cpp, which the build machine's tools link for the save block.
#include <algorithm>
#include <utility>

#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/SoftImage.h"
#include "Image/BaseImage.h"
#include "base/GameSettings.h"
#include "data/MapState.h"
#include "presentation/ScreenTransition.h"

// The fade starts from the tone as it stands, even in the middle of another fade. With 0 frames or
// fewer, a single step is set up and taken at once, which lands exactly on the target.
void Game_MapState::StartToneFade(int red, int green, int blue, int frames) {
  toneTargetRed = static_cast<int16_t>(red);
  toneTargetGreen = static_cast<int16_t>(green);
  toneTargetBlue = static_cast<int16_t>(blue);
  toneFadeFramesTotal = toneFadeFramesLeft = std::max(1, frames);
  if (frames <= 0) UpdateToneFade();
}

void Game_MapState::UpdateToneFade() {
  if (toneFadeFramesLeft <= 0) return;
  // The count includes this step, so no start value has to be kept. From 0 to 100 in 4 frames,
  // left runs 4, 3, 2, 1 and the value becomes 25, 50, 75, 100; the last step multiplies the
  // remaining distance by 0, which removes any rounding error.
  const int32_t left = toneFadeFramesLeft--;
  // Straight toward the target, reached on the last frame.
  auto step = [left](int16_t& value, int16_t target) {
    value = static_cast<int16_t>(target + (value - target) * (left - 1) / left);
  };
  step(toneRed, toneTargetRed);
  step(toneGreen, toneTargetGreen);
  step(toneBlue, toneTargetBlue);
}

void Game_MapState::ApplyColorTone(int mode, int x, int y) {
  // The tone is added to the picture, so negative parts count as 0: a tone of (-50, 30, 0) only
  // adds 30 to green.
  const int red = std::clamp<int>(toneRed, 0, 255), green = std::clamp<int>(toneGreen, 0, 255),
            blue = std::clamp<int>(toneBlue, 0, 255);
  if (mode != 1 || (!red && !green && !blue)) return;
  int width, height;
  Game_ScreenSize(width, height);
  int blendMode, parameter;
  GetDrawBlendModeAndParam(&blendMode, &parameter);
  SetBlendModeAndParam(GraphicsBlend_Add, 255);
  DrawFilledRectangleShape(x, y, x + width, y + height, GetScreenColorCode(red, green, blue));
  SetBlendModeAndParam(blendMode, parameter);
}

// Mode 0 goes before the frame's drawing and sends it to the work screen, mode 1 goes after it and
// copies the result back in blocks, and mode 2 ends the frame's use. filterKeptScreen carries the
// real target between the calls; -1 means that drawing was not redirected, and mode 1 then does
// nothing.
void Game_MapState::ApplyScreenFilter(int mode) {
  int32_t& work = ScreenTransition.workScreens[1];
  if (mode == 0) {
    filterKeptScreen = -1;
    if (screenFilterKind != 1) return;
    // work refers to the array element itself, so the second check sees the handle that
    // CreateWorkScreens stored. If there is still none, the frame is drawn unfiltered.
    if (!Graphics_Image_GetGraphEntry(work, 0)) ScreenTransition.CreateWorkScreens();
    if (!Graphics_Image_GetGraphEntry(work, 0)) return;
    filterKeptScreen = GetActiveDrawScreen();
    SetActiveDrawScreen(work);
  } else if (mode == 1) {
    if (filterKeptScreen == -1) return;
    SetActiveDrawScreen(filterKeptScreen);
    int width, height;
    Game_ScreenSize(width, height);
    // A step of 0 would keep the loops below from ending. With size 8, the block from (16, 8) to
    // (24, 16) is filled from pixel (16, 8).
    const int size = std::max(1, screenFilterSize);
    int blendMode, parameter;
    GetDrawBlendModeAndParam(&blendMode, &parameter);
    SetBlendModeAndParam(GraphicsBlend_None, 255);
    // Each block takes the colour of its top-left pixel.
    for (int top = 0; top < height; top += size)
      for (int left = 0; left < width; left += size)
        DrawGraphRectStretchedF(static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + size),
                                static_cast<float>(top + size), left, top, 1, 1, work, 0);
    SetBlendModeAndParam(blendMode, parameter);
  } else if (mode == 2) {
    // A frame that ended early still leaves the work screen.
    if (filterKeptScreen != -1 && GetActiveDrawScreen() == work) SetActiveDrawScreen(filterKeptScreen);
    filterKeptScreen = -1;
  }
}

// True only when a new graph was made; false covers both a failure and a capture that is still
// there with no refresh asked for.
bool Game_MapState::CaptureScreen(int kind) {
  if (kind != 1 && kind != 2) return false;
  int32_t& graph = kind == 1 ? mapCaptureGraph : screenCaptureGraph;
  int32_t& image = kind == 1 ? mapCaptureImage : screenCaptureImage;
  uint8_t& refresh = kind == 1 ? mapCaptureRefresh : screenCaptureRefresh;
  if (Graphics_Image_GetGraphEntry(graph, 0) && !refresh) return false;
  refresh = 0;
  int width, height;
  Game_ScreenSize(width, height);
  if (!SoftImage_GetImage(image)) image = MakeSoftImageXRGB8(width, height);
  if (image < 0 || CaptureDrawScreenToSoftImage(0, 0, width, height, image) != 0) return false;
  // The old graph goes only after the new capture has succeeded, so a failed capture leaves the
  // earlier picture in place.
  if (graph >= 0) DeleteGraphHandle(graph);
  graph = Graphics_Image_CreateGraphFromBaseImage(SoftImage_GetImage(image), nullptr, 1, 0);
  return graph >= 0;
}

// The soft image is the master copy from which a graph is filled again. Writing into the existing
// graph is tried first, since that keeps its handle number; only if it fails is a new graph made.
void Game_MapState::RestoreCaptures() {
  for (const auto& [graph, image] : {std::pair<int32_t*, int32_t>{&screenCaptureGraph, screenCaptureImage},
                                     std::pair<int32_t*, int32_t>{&mapCaptureGraph, mapCaptureImage}}) {
    const BASEIMAGE* kept = SoftImage_GetImage(image);
    if (!kept) continue;
    if (*graph >= 0 && Graphics_Image_GetGraphEntry(*graph, 0) &&
        Graphics_Image_BltBaseImageToGraphAt(kept, nullptr, 0, 0, *graph, 0, 0) == 0) {
      continue;
    }
    if (*graph >= 0) DeleteGraphHandle(*graph);
    *graph = Graphics_Image_CreateGraphFromBaseImage(kept, nullptr, 1, 0);
  }
}

// Each handle is set to -1 after its deletion, so a second call deletes nothing.
void Game_MapState::ReleaseCaptures() {
  for (int32_t* graph : {&screenCaptureGraph, &mapCaptureGraph}) {
    if (*graph >= 0) DeleteGraphHandle(*graph);
    *graph = -1;
  }
  for (int32_t* image : {&screenCaptureImage, &mapCaptureImage}) {
    if (*image >= 0) DeleteSoftImageHandle(*image);
    *image = -1;
  }
}
