/*
 * Runs a choice list from queued texts to a result. Update waits for the message state and the
 * start delay, opens the window through StartChoices once pendingChoices is filled, then handles
 * input until ClearChoices hands the result to the waiting interpreter. StartChoices lays the text
 * out, and the line tops and heights it leaves in context drive cursor movement, mouse hits and
 * the drawn cursor. MessageQueue and MapState hold the shared requests and settings. Window
 * positions are in game pixels and are multiplied by Zoom only for drawing.
 */
#include "presentation/ChoiceWindow.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "base/GameInput.h"
#include "base/GameSettings.h"
#include "data/BasicData.h"
#include "data/DataErrors.h"
#include "data/Database.h"
#include "data/MapState.h"
#include "messages/MessageTable.h"
#include "presentation/GraphicCache.h"
#include "presentation/MessageQueue.h"
#include "presentation/TextRenderer.h"
#include "sound/SoundManager.h"

Game_ChoiceWindow ChoiceWindow;

namespace {

constexpr int kWindowImageType = 10;
constexpr int kUpdatesPerCursorFrame = 5;
// Results beyond the choice indexes. ClearChoices adds 2 to them as to an index, so the
// interpreter receives 100, 101 and 102.
constexpr int kLeftResult = 98, kRightResult = 99, kForcedResult = 100;
constexpr int kStartDelay = 4;
// As many frames as the library's 32,000 sprites hold nine parts of.
constexpr int kMaxCursorFrames = 32000 / 9;

// Used for both faults of the division count: too many frames for the handles, and too many for
// the image's height.
void ReportCursorFrames() {
  ShowDataError(GetMessageText(L"システムデータベース タイプ10「ウィンドウ画像」、データ2の"),
                JoinErrorTexts(GetMessageText(L"選択肢カーソル指定の「縦分割数」が[画像サイズ/3]を超えています！"),
                               GetMessageText(L"「縦分割数」を減らしてください。一部環境でゲームが強制終了する可能性があります。"), ""));
}

// 3 for 48-pixel tiles, 2 for 40, 1 for 32, else 0.
int TileClass() {
  switch (RunSettings.TileSize) {
    case 48: return 3;
    case 40: return 2;
    case 32: return 1;
    default: return 0;
  }
}

// Nine parts (first = index of the top-left part) stretched over a box in
// game pixels.
void DrawNineParts(const std::vector<int32_t>& parts, size_t first, int pw, int ph, int left, int top, int right,
                   int bottom) {
  if (parts.size() < first + 9) return;
  const int z = RunSettings.Zoom;
  // Corners keep the part size and the middle row and column take up the rest: left 10, right 110
  // and part width 8 give the columns 10, 18, 102 and 110.
  const int xs[4] = {left, left + pw, right - pw, right}, ys[4] = {top, top + ph, bottom - ph, bottom};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      DrawGraphStretched(xs[column] * z, ys[row] * z, xs[column + 1] * z, ys[row + 1] * z,
                         parts[first + row * 3 + column], 1);
}

void DeleteAll(std::vector<int32_t>& handles) {
  for (int32_t handle : handles)
    if (handle >= 0) DeleteGraphHandle(handle);
  handles.clear();
}

}  // namespace

Game_ChoiceWindow::~Game_ChoiceWindow() { FreeImages(); }

// The whole-image handle is deleted separately only when DeleteAll will not meet it in
// cursorParts, so it is not deleted twice.
void Game_ChoiceWindow::FreeImages() {
  // The whole cursor image is the first entry of cursorParts.
  if (cursorLoaded && (cursorParts.empty() || cursorParts[0] != cursorGraph)) DeleteGraphHandle(cursorGraph);
  cursorGraph = -1;
  cursorLoaded = windowLoaded = false;
  DeleteAll(windowParts);
  DeleteAll(cursorParts);
}

void Game_ChoiceWindow::LoadImages() {
  FreeImages();
  const std::string windowName = ReadDatabaseString(SystemDatabase, kWindowImageType, 1, 0);
  const std::string cursorName = ReadDatabaseString(SystemDatabase, kWindowImageType, 2, 0);
  // At least 1, because the part height and the frame counter divide by it.
  cursorDivisions = std::max(1, ReadDatabaseInt(SystemDatabase, kWindowImageType, 2, 1));
  // Its parts (3 across, 3 per frame down) must fit in the graph handles:
  // a count beyond them is the same fault as one beyond the image's rows.
  if (cursorDivisions > kMaxCursorFrames) {
    ReportCursorFrames();
    cursorDivisions = 1;
  }
  // Cleared first so that a failed load does not leave the sizes of the previous images.
  windowPartWidth = windowPartHeight = cursorPartWidth = cursorPartHeight = 0;
  windowLoaded = LoadDividedGraphic(3, 3, &windowParts, false, windowName) != -1 && !windowParts.empty();
  if (windowLoaded) {
    int w = 0, h = 0;
    // Entry 0 is measured as the whole image, so a third of its width is one part; the nine parts
    // follow from entry 1.
    GetGraphSizeInfo(windowParts[0], &w, &h);
    windowPartWidth = w / 3, windowPartHeight = h / 3;
  }
  int w = 0, h = 0;
  cursorGraph = LoadDividedGraphic(3, 3 * cursorDivisions, &cursorParts, false, cursorName);
  cursorLoaded = cursorGraph != -1;
  if (!cursorLoaded) return;
  GetGraphSizeInfo(cursorGraph, &w, &h);
  cursorPartWidth = w / 3;
  cursorPartHeight = h / (3 * cursorDivisions);
  // The division gives 0 when the image has fewer pixel rows than parts: height 48 with 20 frames
  // is 48 / 60. The reload below then uses 16 frames with parts one pixel high.
  if (cursorPartHeight == 0) {
    ReportCursorFrames();
    // More frames than the image has rows of parts: only as many as it holds.
    DeleteAll(cursorParts);
    cursorDivisions = std::max(1, h / 3);
    cursorGraph = LoadDividedGraphic(3, 3 * cursorDivisions, &cursorParts, true, cursorName);
    cursorLoaded = cursorGraph != -1;
    cursorPartHeight = h / (3 * cursorDivisions);
  }
}

// A line of height 0 counts as no line, so the cursor skips it and it has no box. The sign is
// tested before the casts, which would turn a negative index into a huge one.
bool Game_ChoiceWindow::HasLine(int i) const {
  return i >= 0 && static_cast<size_t>(i) < context.lineHeights.size() && static_cast<size_t>(i) < context.lineTops.size() &&
         context.lineHeights[i] != 0;
}

void Game_ChoiceWindow::StepCursor(int step) {
  const int count = std::max(1, MessageQueue.choiceCount);
  for (int tries = 0; tries < count; ++tries) {
    // The second remainder keeps a step up from the first choice in range: cursor 0, step -1 and
    // count 4 give 3. If no choice has a line, count steps bring the cursor back to where it
    // began.
    cursor = ((cursor + step) % count + count) % count;
    if (HasLine(cursor)) return;
  }
}

void Game_ChoiceWindow::StartChoices() {
  Game_MessageQueue& s = MessageQueue;
  const int count = std::max(1, s.choiceCount);
  cursor = std::clamp(MapState.initialChoiceCursor, 0, count - 1);
  // The initial cursor serves one choice list only; the next starts at 0 unless it is set again.
  MapState.initialChoiceCursor = 0;
  if (s.choiceFollows) startDelay = MapState.messageStartDelay;
  if (!s.pendingChoices.empty()) {
    // Joined with line breaks so that the line arrays of the layout can be indexed by choice.
    std::string lines;
    for (size_t i = 0; i < s.pendingChoices.size(); ++i) lines += (i ? "\n" : "") + s.pendingChoices[i];
    context.laidOutText.clear();
    context.sourceText = lines;
  }
  const uint8_t showAll = context.showAllAtOnce;
  // Everything is laid out at once here, since the window size needs the measures of all lines;
  // the flag is restored afterwards so that the text can still be revealed gradually.
  context.showAllAtOnce = 1;
  RenderText(context, false, 1.0, 1.0, 0.0);
  // With no lines there is nothing to choose, so the cancel index becomes the result at once.
  // Update sees active cleared and stops opening the window.
  if (context.lineTops.empty()) {
    cursor = s.choiceCancelIndex;
    ClearChoices();
    s.choiceResult = cursor;
    return;
  }
  context.showAllAtOnce = showAll;
  if (!HasLine(cursor)) StepCursor(1);
  int widest = -1;
  for (int32_t width : context.lineWidths) widest = std::max(widest, width);
  const size_t last = context.lineTops.size() - 1;
  // The top of the last line plus its height: a top of 48 and a height of 24 make 72.
  const int height = context.lineTops[last] + (last < context.lineHeights.size() ? context.lineHeights[last] : 0);
  // From data version 230 the margins are added in Draw and CursorBox instead of being part of the
  // window size.
  const int border = Game_DataVersion >= 230 ? 0 : 26;
  windowWidth = widest + border;
  windowHeight = height + border;
}

void Game_ChoiceWindow::ClearChoices() {
  Game_MessageQueue& s = MessageQueue;
  context.sourceText.clear();
  active = false;
  shown = 0;
  // Must run before the slot and interpreter are reset below. Cursor 1 is passed on as 3, leaving
  // the values below 2 to a cancel index of -1, which becomes 1.
  if (s.choiceInterpreter) WaiterRelease.choiceMade(*s.choiceInterpreter, s.choiceResultSlot, cursor + 2);
  s.pendingChoices.clear();
  s.choiceResultSlot = -1;
  s.choiceInterpreter = nullptr;
  s.windowActive = 0;
  s.choiceForceEnd = 0;
  s.messageCloseRequest = 0;
  windowAlpha = 0;
  s.choiceDone = s.choiceFollows;
}

void Game_ChoiceWindow::Update() {
  Game_MessageQueue& s = MessageQueue;
  const Game_InputState& input = GameInput;
  blinkPhase = (blinkPhase + 3) % 140;
  // Runs between 185 and 255: phase 0 gives 255, phase 70 gives 185, and then it rises again.
  cursorAlpha = std::abs(blinkPhase - 70) + 185;
  // Counts updates, not frames: four frames run from 0 to 19, and Draw divides by 5.
  cursorFrame = (cursorFrame + 1) % (cursorDivisions * kUpdatesPerCursorFrame);
  // Goes on only if both are set or both are clear: choices that follow a message wait until it is
  // fully shown, and others wait while a fully shown message is flagged.
  if ((s.choiceFollows != 0) != (s.messageFullyShown != 0)) {
    s.choiceResult = -1;
    return;
  }
  if (startDelay > 0) {
    --startDelay;
    return;
  }
  Game_TextDrawContext& c = context;
  c.RevealStep(RunSettings.FrameFactor);
  // Fading in takes four updates (64, 128, 192, 255), fading out from 255 takes five.
  windowAlpha = shown && fadeIn ? std::min(windowAlpha + 64, 255) : std::max(windowAlpha - 60, 0);
  if (!active) {
    if (s.pendingChoices.empty()) {
      if (shown) shown = 0, s.windowActive = 0;
      s.choiceResult = -1;
      return;
    }
    active = true;
    s.windowActive = 1;
    shown = 1;
    // These fields are set before StartChoices because it may replace the delay with the message's
    // own, or finish at once and clear them again.
    startDelay = kStartDelay;
    StartChoices();
    if (!active) return;
    // Mode 0 shows text and cursor without the frame, since windowAlpha stays 0. Modes other than
    // 0 and 1 keep the previous fadeIn.
    if (MapState.choiceFadeMode == 0) fadeIn = 0, windowAlpha = 0;
    if (MapState.choiceFadeMode == 1) fadeIn = 1;
    const int z = RunSettings.Zoom;
    // choiceX is the centre of the window but choiceY its top edge; -1 selects the default centre,
    // 10 tiles across (320 for 32-pixel tiles).
    const int cx = MapState.choiceX == -1 ? RunSettings.TileSize * 10 : MapState.choiceX;
    windowX = cx - windowWidth / 2;
    windowY = MapState.choiceY == -1 ? 170 / z - windowHeight / 2 : MapState.choiceY;
    if (Game_DataVersion < 230) {
      const int d = RunSettings.TileSize * 4 / 10;
      c.originX = static_cast<float>((d + 2 + windowX) * z);
      c.originY = static_cast<float>((d + 2 + windowY) * z);
    } else {
      c.originX = static_cast<float>(windowX * z);
      c.originY = static_cast<float>((MapState.choiceMarginY + windowY) * z);
    }
    shown = 1;
    return;
  }
  // No input is taken until the text is fully revealed. The sum is 64-bit so that it cannot
  // overflow.
  if (static_cast<int64_t>(c.shownUnits) + c.hiddenBytes < static_cast<int64_t>(c.text.size())) return;
  if (s.choiceForceEnd) {
    if (s.choiceFlags & 4) cursor = kForcedResult;
    ClearChoices();
    return;
  }
  // The first action that finishes the choices ends the input.
  auto finish = [&](int result, int sound) {
    // The cursor is set first because ClearChoices reads the result from it.
    cursor = result;
    ClearChoices();
    SoundManager.PlaySystemSe(sound);
  };
  if (input.direction4Repeat == 8) {
    StepCursor(-1);
    SoundManager.PlaySystemSe(MapState.cursorSeIndex);
  }
  if (input.direction4Repeat == 2) {
    StepCursor(1);
    SoundManager.PlaySystemSe(MapState.cursorSeIndex);
  }
  if (input.keyPressed[kGameConfirm]) {
    finish(cursor, MapState.decideSeIndex);
  } else if (s.choiceCancelIndex != -1 && input.keyPressed[kGameCancel]) {
    finish(s.choiceCancelIndex, MapState.cancelSeIndex);
  } else if ((s.choiceFlags & 1) && input.pressed[kGameLeft]) {
    finish(kLeftResult, MapState.cancelSeIndex);
  } else if ((s.choiceFlags & 2) && input.pressed[kGameRight]) {
    finish(kRightResult, MapState.cancelSeIndex);
  } else if (MapState.mouseInputMode == 1) {
    // The comparisons are strict, so a mouse exactly on an edge selects nothing and the cursor
    // stays.
    for (int i = 0; i < std::max(1, s.choiceCount); ++i) {
      int left = 0, top = 0, right = 0, bottom = 0;
      if (CursorBox(i, left, top, right, bottom) && input.mouseX > left && input.mouseX < right &&
          input.mouseY > top && input.mouseY < bottom) {
        cursor = i;
        break;
      }
    }
    // A left click confirms the current cursor even when the mouse is over no box.
    if (input.mousePressed[kGameMouseLeft])
      finish(cursor, MapState.decideSeIndex);
    else if (s.choiceCancelIndex != -1 && input.mousePressed[kGameMouseRight])
      finish(s.choiceCancelIndex, MapState.cancelSeIndex);
  }
  // Holds the highlighted index while choosing, and the finishing code, such as 98, after finish
  // has run.
  s.choiceResult = cursor;
}

bool Game_ChoiceWindow::CursorBox(int i, int& left, int& top, int& right, int& bottom) const {
  if (!HasLine(i)) return false;
  const int z = RunSettings.Zoom, t = TileClass(), tile = RunSettings.TileSize;
  const int lineTop = context.lineTops[i], lineHeight = context.lineHeights[i];
  if (Game_DataVersion >= 230) {
    // Divided by the zoom so that the overhang stays about the same on screen: at zoom 2, g is 1
    // game pixel.
    const int e = std::min(MapState.choiceMarginX, 4) / z, g = 3 / z;
    left = windowX - e;
    right = windowX + e + windowWidth;
    top = windowY + lineTop + MapState.choiceMarginY - g;
    bottom = windowY + lineTop + lineHeight + MapState.choiceMarginY + g;
  } else {
    const int d = tile * 4 / 10;
    // The corrections add up as the tile class falls. For 32-pixel tiles (class 1, d = 12) left is
    // windowX - 13 + 6 + 12 + 5, or windowX + 10, and right is windowX + windowWidth - 9.
    left = windowX - 13 + tile * 2 / 10 + d + (t == 0 ? 5 : 0) + (t < 3 ? 5 : 0);
    right = windowX + windowWidth + 21 - d - (t == 0 ? 12 : 0) - (t < 2 ? 10 : 0) - (t < 3 ? 8 : 0);
    top = windowY + lineTop + d + (t == 0 ? 1 : 0);
    bottom = windowY + lineTop + lineHeight + d + 3;
  }
  return true;
}

void Game_ChoiceWindow::Draw() {
  if (!shown) return;
  const int t = TileClass();
  if (windowAlpha != 0 && windowLoaded) {
    if (windowAlpha < 255)
      SetBlendModeAndParam(GraphicsBlend_Alpha, windowAlpha);
    else
      SetBlendModeAndParam(GraphicsBlend_None, 255);
    const int top = windowY;
    int left = 0, right = 0, bottom = 0;
    if (Game_DataVersion >= 230) {
      left = windowX - MapState.choiceMarginX;
      right = windowX + MapState.choiceMarginX + windowWidth;
      bottom = windowY + 2 * MapState.choiceMarginY + windowHeight;
    } else {
      left = windowX - (t == 0 ? 1 : 0);
      right = windowX + windowWidth + 16 - (t == 0 ? 11 : 0) - (t < 2 ? 10 : 0) - (t < 3 ? 3 : 0);
      bottom = windowY + windowHeight + 12 - (t == 0 ? 12 : 0) - (t < 3 ? 10 : 0) +
               (t == 2 && Game_DataVersion >= 228 ? 6 : 0);
    }
    DrawNineParts(windowParts, 1, windowPartWidth, windowPartHeight, left, top, right, bottom);
  }
  int left = 0, top = 0, right = 0, bottom = 0;
  // With a fading frame the cursor waits for full alpha; without one it shows at once.
  if ((fadeIn == 0 || windowAlpha == 255) && cursor >= 0 && cursorLoaded && CursorBox(cursor, left, top, right, bottom)) {
    SetBlendModeAndParam(MapState.choiceCursorBlend + 1, cursorAlpha);
    // cursorFrame survives LoadImages, so after a change to fewer frames it could still point past
    // the last one.
    const int frame = std::min(cursorFrame / kUpdatesPerCursorFrame, cursorDivisions - 1);
    // Skips the whole image at entry 0 and nine parts for each earlier frame: frame 2 starts at
    // 19.
    DrawNineParts(cursorParts, 1 + 9 * static_cast<size_t>(frame), cursorPartWidth, cursorPartHeight, left, top, right,
                  bottom);
  }
  // Resets the blend so that the cursor's alpha does not affect the text or later drawing.
  SetBlendModeAndParam(GraphicsBlend_None, 255);
  if (startDelay < 1) RenderText(context, true, 1.0, 1.0, 0.0);
}
