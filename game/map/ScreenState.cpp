/*
 * Keeps the one screen state that the event commands, windows and frame loop share, and runs the
 * transitions between pictures. A transition captures the screen into the first work graph, then
 * each drawn frame lays that picture over the new one more weakly until the frame count runs out.
 * A rule image, if loaded beforehand, shapes the change; otherwise it is a plain fade. Graph
 * handles here are -1 when there is none.
 */
#include "map/ScreenState.h"

#include <algorithm>

#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsTiledFill.h"
#include "Windows/Window.h"
#include "base/GameSettings.h"
#include "data/Database.h"
#include "data/GameFileSource.h"

Game_ScreenState ScreenState;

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

// A window of 640 x 480 at zoom 2 gives 320 x 240. A zoom below 1 counts as 1, which also prevents
// a division by zero.
void Game_ScreenSize(int& width, int& height) {
  const int zoom = std::max(1, RunSettings.Zoom);
  width = RunSettings.WindowWidth / zoom;
  height = RunSettings.WindowHeight / zoom;
}

// The three roles are checked separately because one interpreter may hold several. Clearing the
// text and the waiter along with the pointer keeps a message without an owner from staying
// pending.
void Game_ScreenState::ForgetInterpreter(const Game_Interpreter* interpreter) {
  if (runningInterpreter == interpreter) runningInterpreter = nullptr;
  if (messageInterpreter == interpreter) {
    messageInterpreter = nullptr;
    pendingMessage.clear();
    messageWaiterKind = 0;
    messageShowing = 0;
  }
  if (choiceInterpreter == interpreter) {
    choiceInterpreter = nullptr;
    pendingChoices.clear();
    choiceCount = 0;
    choiceResult = -1;
  }
}

void Game_ScreenState::StartFrame() {
  eventSteps = 0;
  stepGuardReported = 0;
}

void Game_ScreenState::CreateWorkScreens() {
  int width, height;
  Game_ScreenSize(width, height);
  // Both graphs are replaced, so a call during a transition loses the picture it fades from.
  for (int32_t& graph : workScreens) {
    DeleteGraph(graph);
    graph = CreateDrawableGraph(width, height, 0);
  }
}

void Game_ScreenState::LoadTransitionImage(int32_t number) {
  if (number != -2) transitionImageNumber = number;
  // The old graph goes first, so with -1 or an entry without a name DrawTransition finds none and
  // fades plainly.
  DeleteGraph(transitionImageGraph);
  if (transitionImageNumber < 0) return;
  const std::string* name = SystemDatabase.FindText(kTransitionImageType, transitionImageNumber, 0);
  // Without its image a transition is a plain fade.
  if (name && !name->empty()) transitionImageGraph = LoadBlendImageGraph(DataFolderPath(*name).c_str());
}

void Game_ScreenState::SetCursorLock(int32_t state) {
  if (state != -1) cursorLockState = std::clamp(state, 0, 1);
  const bool clip = Window_GetWindowModeFlag() && cursorLockState == 1 && cursorLockSwitch;
  int width, height;
  Game_ScreenSize(width, height);
  double scaleX = 1, scaleY = 1;
  Window_GetDisplayScale(&scaleX, &scaleY);
  // The call is made even when clip is false, so that an earlier lock is lifted. The area is in
  // window pixels: a width of 320 at scale 2 gives 640.
  Window_ClipCursorToClient(clip, static_cast<int>(width * scaleX), static_cast<int>(height * scaleY));
}

void Game_ScreenState::StartTransition(int32_t frames) {
  transitionFrames = transitionFramesLeft = std::max(0, frames);
  if (!transitionFrames) return;
  if (Graphics_Image_GetGraphEntry(workScreens[0], 0) == nullptr) CreateWorkScreens();
  int width, height;
  Game_ScreenSize(width, height);
  // If the capture fails, the transition is cancelled, as there is no picture to fade from.
  if (CaptureDrawScreenToGraph(0, 0, width, height, workScreens[0]) != 0) transitionFrames = transitionFramesLeft = 0;
}

void Game_ScreenState::DrawTransition() {
  if (transitionFramesLeft <= 0 || transitionFrames <= 0) return;
  // Taken before the countdown, so the first frame shows the old picture in full: over 4 frames
  // the strength is 255, 191, 127, 63, and after that nothing is drawn.
  const int left = 255 * transitionFramesLeft / transitionFrames;
  --transitionFramesLeft;
  int mode, parameter;
  GetDrawBlendModeAndParam(&mode, &parameter);
  if (transitionImageGraph >= 0) {
    // The rule image's dark parts give way first.
    SetBlendModeAndParam(GraphicsBlend_None, 255);
    DrawGraphThroughBlendGraph(0, 0, workScreens[0], 0, transitionImageGraph, left, kTransitionBorderRange);
  } else {
    SetBlendModeAndParam(GraphicsBlend_Alpha, left);
    DrawGraphAt(0, 0, workScreens[0], 0);
  }
  SetBlendModeAndParam(mode, parameter);
}
