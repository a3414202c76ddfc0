/*
 * Types out the queued message, shows a wait cursor and closes the message again. Update copies
 * pendingMessage into the text context, reveals it step by step and watches for confirmation; Draw
 * paints the state Update left. Closing goes through ClearMessage, which releases the waiting
 * interpreter and resets the queue's fields. The wait cursor appears only after Reset has loaded
 * its image.
 */
#include "presentation/MessageWindow.h"

#include <algorithm>
#include <string>

#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "base/GameInput.h"
#include "base/GameSettings.h"
#include "data/Database.h"
#include "data/MapState.h"
#include "presentation/GraphicCache.h"
#include "presentation/MessageQueue.h"
#include "presentation/TextRenderer.h"

namespace {

constexpr int kWindowImageType = 10;
// With 4 cursor divisions the animation repeats after 20 updates.
constexpr int kUpdatesPerCursorFrame = 5;

bool PlayerConfirms() {
  return GameInput.keyPressed[kGameConfirm] || GameInput.keyPressed[kGameCancel] ||
         (MapState.mouseInputMode == 1 && GameInput.mousePressed[kGameMouseLeft]);
}

}  // namespace

Game_MessageWindow MessageWindow;

Game_MessageWindow::~Game_MessageWindow() {
  if (cursorGraph != -1) DeleteGraphHandle(cursorGraph);
}

void Game_MessageWindow::Reset() {
  // The cursor comes from LoadDividedGraphic, which does not cache, so this window owns the handle
  // and deletes it before loading another.
  if (cursorGraph != -1) DeleteGraphHandle(cursorGraph);
  active = waitingForKey = false;
  placed = startDelay = 0;
  const std::string name = ReadDatabaseString(SystemDatabase, kWindowImageType, 0, 0);
  // Kept at 1 or more because Update takes a remainder by it and Draw divides by it.
  cursorDivisions = std::max(1, ReadDatabaseInt(SystemDatabase, kWindowImageType, 0, 1));
  cursorGraph = LoadDividedGraphic(1, 1, nullptr, false, name);
  cursorLoaded = cursorGraph != -1;
  context.coloursDirty = 1;
  cursorWidth = cursorHeight = 0;
  if (cursorLoaded) GetGraphSizeInfo(cursorGraph, &cursorWidth, &cursorHeight);
  cursorFrame = 0;
}

void Game_MessageWindow::ClearMessage() {
  waitingForKey = false;
  context.sourceText.clear();
  active = false;
  Game_MessageQueue& s = MessageQueue;
  // The release needs the interpreter pointer, so it runs before the fields below are reset.
  if (s.messageWaiterKind == Game_MessageWaiterInterpreter && s.messageInterpreter)
    WaiterRelease.messageClosed(*s.messageInterpreter);
  s.messageCloseRequest = 0;
  s.pendingMessage.clear();
  s.messageWaiterKind = Game_MessageWaiterClosed;
  s.messageInterpreter = nullptr;
  s.windowActive = 0;
  s.choiceFollows = 0;
  s.choiceDone = 0;
}

// A map value of -1 picks the default, worked out from the window size without the zoom: 640 x 480
// gives 16 and 304. Other values are multiplied by the zoom.
void Game_MessageWindow::Place() {
  const int zoom = RunSettings.Zoom;
  context.originX = MapState.messageX == -1 ? static_cast<float>(RunSettings.WindowWidth / 2 / 20)
                                            : static_cast<float>(MapState.messageX * zoom);
  context.originY = MapState.messageY == -1 ? static_cast<float>(static_cast<int>(RunSettings.WindowHeight * 9.5 / 15.0))
                                            : static_cast<float>(MapState.messageY * zoom);
  placed = 1;
}

void Game_MessageWindow::Update() {
  Game_MessageQueue& s = MessageQueue;
  // Tells the state at the start of this update, so a message taken over below counts as showing
  // from the next one.
  s.messageShowing = active;
  s.messageFullyShown = 0;
  cursorFrame = (cursorFrame + 1) % (cursorDivisions * kUpdatesPerCursorFrame);
  // During the start delay nothing is revealed and no key is taken. Place runs again when it ends,
  // so a position changed meanwhile takes effect.
  if (startDelay > 0) {
    if (--startDelay == 0) Place();
    return;
  }
  Game_TextDrawContext& c = context;
  c.RevealStep(RunSettings.FrameFactor);
  if (c.pauseSkippable && GameInput.keyPressed[kGameConfirm]) c.paused = 0;
  if (active) {
    // A close request has to wait while choices follow; the message then closes through
    // choiceDone.
    if (!s.choiceFollows && s.messageCloseRequest) return ClearMessage();
    // A confirmation here ends just the pause; the return keeps the same key press from also
    // closing the message.
    if (c.paused) {
      waitingForKey = true;
      if (PlayerConfirms()) c.paused = 0;
      return;
    }
    // The text is complete once the shown and hidden amounts together cover it; they are added in
    // 64 bits so the sum cannot overflow.
    if (static_cast<int64_t>(c.shownUnits) + c.hiddenBytes >= static_cast<int64_t>(c.text.size())) {
      s.messageFullyShown = 1;
      waitingForKey = true;
      if (!s.choiceFollows) {
        if (PlayerConfirms() || c.closeWhenShown) ClearMessage();
      } else {
        // The choice ends this message, not a key, so no wait cursor is shown.
        waitingForKey = false;
        if (s.choiceDone) ClearMessage();
      }
    }
    return;
  }
  if (s.pendingMessage.empty()) {
    if (placed) placed = 0, s.windowActive = 0;
    return;
  }
  // The text is copied and stays in the queue until ClearMessage; `active` keeps it from being
  // started again on each update.
  active = true;
  s.windowActive = 1;
  // A speed never set would never type the text out: the default speed then.
  const int speed = MapState.messageSpeed >= 1 ? MapState.messageSpeed : Game_DefaultTextSpeed;
  c.speed = static_cast<double>(static_cast<float>(speed));
  c.laidOutText.clear();
  c.sourceText = s.pendingMessage;
  startDelay = MapState.messageStartDelay;
  RenderText(c, false, 1.0, 1.0, 0.0);
  Place();
}

void Game_MessageWindow::Draw() {
  if (cursorLoaded && waitingForKey && cursorGraph != -1) {
    if (RunSettings.SoftModeFlag != 0)
      SetBlendModeAndParam(GraphicsBlend_Alpha, 254);
    else
      SetBlendModeAndParam(GraphicsBlend_None, 255);
    // The cursor frames lie one below the other: a height of 64 in 4 divisions makes h 16, and
    // cursorFrame 12 gives 12 / 5 * 16 = 32, the third frame.
    const int w = cursorWidth, h = cursorHeight / cursorDivisions;
    const int sourceY = cursorFrame / kUpdatesPerCursorFrame * h;
    const int cx = MapState.waitCursorCentreX, zoom = RunSettings.Zoom;
    const int screenHeight = RunSettings.WindowHeight;
    const bool defaultY = MapState.messageY == -1;
    // For a height of 480 the default is 454, and a set position is held between 0 and 464.
    const int y = defaultY ? static_cast<int>(screenHeight * 14.2 / 15.0)
                           : std::max(0, std::min(static_cast<int>(screenHeight * 14.5 / 15.0),
                                                  MapState.messageY + MapState.waitCursorOffsetY));
    if (zoom < 2) {
      DrawGraphRect(cx - w / 2, y, 0, sourceY, w, h, cursorGraph, 1, 0, 0);
    } else {
      // This part is made anew for each zoomed draw and deleted after it, or the handles would
      // pile up.
      const int part = DeriveGraphFromRect(0, sourceY, w, h, cursorGraph);
      const int bottom = defaultY ? (h + static_cast<int>(RunSettings.TileSize * 14.2)) * zoom
                                  : cursorHeight * zoom / cursorDivisions + y * zoom;
      // Using w - w / 2 on the right keeps odd widths whole: 15 reaches from cx - 7 to cx + 8.
      DrawGraphStretched((cx - w / 2) * zoom, defaultY ? y : y * zoom, (cx + w - w / 2) * zoom, bottom, part, 1);
      DeleteGraphHandle(part);
    }
  }
  if (startDelay < 1) {
    SetBlendModeAndParam(GraphicsBlend_None, 255);
    RenderText(context, true, 1.0, 1.0, 0.0);
  }
}
