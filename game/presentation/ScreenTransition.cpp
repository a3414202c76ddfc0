/*
 * Fades from a kept picture of the screen to the frames drawn after it. Start captures the drawn
 * screen into the first work graph and sets the frame counters; Draw then lays that picture over
 * each new frame, weaker every time, until the counter is spent. LoadRuleImage picks the image
 * that shapes the fade, and Start leaves that choice as it is.
 */
#include "presentation/ScreenTransition.h"

#include <algorithm>
#include <string>

#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsTiledFill.h"
#include "base/GameSettings.h"
#include "data/Database.h"
#include "data/GameFileSource.h"

Game_ScreenTransition ScreenTransition;

namespace {

// The System database type whose entries name the transition rule images.
constexpr int kTransitionImageType = 13;
// The rule image's soft edge, in its grey levels.
constexpr int kTransitionBorderRange = 64;

void DeleteGraph(int32_t& graph) {
  if (graph >= 0) DeleteGraphHandle(graph);
  graph = -1;
}

}  // namespace

void Game_ScreenTransition::CreateWorkScreens() {
  int width, height;
  Game_ScreenSize(width, height);
  for (int32_t& graph : workScreens) {
    DeleteGraph(graph);
    graph = CreateDrawableGraph(width, height, 0);
  }
}

void Game_ScreenTransition::LoadRuleImage(int32_t number) {
  if (number != -2) imageNumber = number;
  DeleteGraph(imageGraph);
  if (imageNumber < 0) return;
  const Game_TextCell* name = SystemDatabase.FindText(kTransitionImageType, imageNumber, 0);
  // Without its image a transition is a plain fade.
  if (name && !name->empty()) imageGraph = LoadBlendImageGraph(DataFolderPath(name->str()).c_str());
}

// A count of 0 or less, or a failed capture, leaves both counters at 0, so Draw does nothing.
void Game_ScreenTransition::Start(int32_t count) {
  frames = framesLeft = std::max(0, count);
  if (!frames) return;
  if (Graphics_Image_GetGraphEntry(workScreens[0], 0) == nullptr) CreateWorkScreens();
  int width, height;
  Game_ScreenSize(width, height);
  if (CaptureDrawScreenToGraph(0, 0, width, height, workScreens[0]) != 0) frames = framesLeft = 0;
}

void Game_ScreenTransition::Draw() {
  if (framesLeft <= 0 || frames <= 0) return;
  // Taken before the countdown, so the first draw shows the old picture at full strength: with 10
  // frames the values run 255, 229, 204 and so on down to 25.
  const int left = 255 * framesLeft / frames;
  --framesLeft;
  int mode, parameter;
  GetDrawBlendModeAndParam(&mode, &parameter);
  if (imageGraph >= 0) {
    // The rule image's dark parts give way first.
    SetBlendModeAndParam(GraphicsBlend_None, 255);
    DrawGraphThroughBlendGraph(0, 0, workScreens[0], 0, imageGraph, left, kTransitionBorderRange);
  } else {
    SetBlendModeAndParam(GraphicsBlend_Alpha, left);
    DrawGraphAt(0, 0, workScreens[0], 0);
  }
  // The blend state found on entry is put back, so later drawing does not inherit the fade.
  SetBlendModeAndParam(mode, parameter);
}
