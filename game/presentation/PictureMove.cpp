/*
 * Moves, erases and steps pictures from frame to frame. A moving value is a tween with a start and
 * a target, and the counters moveFramesLeft and moveFramesTotal drive position, corners, zoom,
 * angle, opacity and colour together. A new move therefore settles the starts at the present look,
 * then sets targets, then restarts the counters; in another order the picture would jump. Commands
 * with a delay wait in the picture's queue until RunPictureStep finds them due. UpdatePictures
 * steps the list, drops erased pictures, rebuilds the number index and purges images, in that
 * order.
 */
#include "presentation/PictureMove.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/GameSettings.h"
#include "base/GameText.h"
#include "data/BasicData.h"
#include "data/DataErrors.h"
#include "data/DebugText.h"
#include "messages/MessageTable.h"
#include "presentation/PictureEffects.h"
#include "presentation/PictureImages.h"
#include "presentation/PictureMovie.h"
#include "presentation/TextRenderer.h"

namespace {

// A swing count above this does not run out; StepEffects holds it at 100000 and 100001 by turns.
constexpr int32_t kEndlessSwings = 99999;

bool Keep(int32_t value) { return value == Game_PictureKeepValue; }

// Move step 5 and the pattern check; false when the pattern is out of range.
bool SetMoveTargets(Game_Picture& p, const Game_PictureArgs& a) {
  // The pattern changes at once; the values with a target glide there over the move.
  if (!Keep(a.pattern)) p.pattern = a.pattern;
  if (!Keep(a.opacity)) p.opacity.target = a.opacity;
  if (!Keep(a.angle)) p.angle.target = a.angle;
  if (a.mode != Game_PictureKeepBlend) p.blendMode = a.mode;
  // Zoom changes as a pair: a keep value on either axis leaves both as they are.
  if (!Keep(a.zoomX) && !Keep(a.zoomY)) p.zoomX.target = a.zoomX, p.zoomY.target = a.zoomY;
  SetPictureColourTargets(p, a.colour);
  if (p.isStringPicture) MeasureText(p.textContext, p.partWidth, p.partHeight);
  if (!p.isStringPicture && !p.isWindowPicture && !p.partHandles.empty() &&
      p.pattern > static_cast<int32_t>(p.partHandles.size())) {
    ShowPictureError(FormatMessageText(L"ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)", p.pictureNumber,
                                       p.pattern, static_cast<int>(p.partHandles.size())),
                     GetMessageText(L"※ディレイが設定されていた場合は、↓の位置とは異なります"));
    // The targets set above stay set. The callers just leave the frame counters alone, so no new
    // move starts.
    return false;
  }
  return true;
}

// Takes this frame's step off the running move and returns the count unclamped, while the stored
// one stops at -1, the mark of a picture at rest.
int32_t Settle(Game_Picture& p) {
  const int32_t r = p.moveFramesLeft - PictureFrameStep();
  p.moveFramesLeft = std::max(r, -1);
  return r;
}

// Near edge of a box side: position P less the anchor's fraction of the zoomed size.
double NearEdge(double position, int size, double zoom, double fraction) { return position - fraction * size * zoom / 100; }

// The box a position picture covers, as the four-corner move takes it over.
void ConvertToCorners(Game_Picture& p) {
  // Anchor 0 is top left, 1 the centre, 2 bottom left, 4 bottom right, and other values top right;
  // the fractions say how much of the size lies before the position.
  const auto fractions = [](int anchor, double& ax, double& ay) {
    switch (anchor) {
      case 0: ax = 0, ay = 0; break;
      case 1: ax = 0.5, ay = 0.5; break;
      case 2: ax = 0, ay = 1; break;
      case 4: ax = 1, ay = 1; break;
      default: ax = 1, ay = 0; break;
    }
  };
  // At pixel zoom 1 the half makes the far edges round when they are cut to whole pixels below:
  // 20.6 becomes 21.1 and ends as 21.
  const double half = PicturePixelZoom() == 1 ? 0.5 : 0.0;
  double ax, ay, sax, say;
  fractions(p.anchor, ax, ay);
  fractions(p.previousAnchor, sax, say);
  double left, right, top, bottom;
  if (p.moveFramesLeft == -1) {
    // A centred picture 50 wide at x 100 and zoom 200 has its left edge at 100 - 0.5 * 50 * 2 = 50
    // and its right edge at 150, before the half.
    left = NearEdge(p.positionX.target, p.partWidth, p.zoomX.target, ax);
    right = left + p.partWidth * p.zoomX.target / 100 + half;
    top = NearEdge(p.positionY.target, p.partHeight, p.zoomY.target, ay);
    bottom = top + p.partHeight * p.zoomY.target / 100 + half;
  } else {
    const auto mix = [&](double target, double start) {
      return Game_Tween<double>{target, start}.At(p.moveFramesLeft, p.moveFramesTotal);
    };
    // The edges are blended, not the positions, because the start can have another anchor and part
    // size than the target.
    left = mix(NearEdge(p.positionX.target, p.partWidth, p.zoomX.target, ax),
               NearEdge(p.positionX.start, p.previousPartWidth, p.zoomX.start, sax));
    top = mix(NearEdge(p.positionY.target, p.partHeight, p.zoomY.target, ay),
              NearEdge(p.positionY.start, p.previousPartHeight, p.zoomY.start, say));
    right = left + mix(p.zoomX.target, p.zoomX.start) * p.partWidth / 100 + half;
    bottom = top + mix(p.zoomY.target, p.zoomY.start) * p.partHeight / 100 + half;
  }
  p.drawnLeft = static_cast<int32_t>(left), p.drawnRight = static_cast<int32_t>(right);
  p.drawnTop = static_cast<int32_t>(top), p.drawnBottom = static_cast<int32_t>(bottom);
  // The corners had no starts; the move under way starts from this box.
  SetPictureCornersToDrawnBox(p);
}

void AppendWatchLine(const std::string& line) {
  if (!RunSettings.TestPlayFlag || !Game_DebugWindowOpen || line.empty()) return;
  AppendDebugLine(line);
}

// The counters here drop by one per call, whatever PictureFrameStep returns; the move counter and
// the queue delays go by that step.
void StepEffects(Game_Picture& p) {
  for (int32_t* left : {&p.flashFramesLeft, &p.pulseFramesLeft, &p.tintFramesLeft, &p.shiftFramesLeft})
    if (*left > 0) --*left;
  if (p.shakeSwingsLeft > 0 && --p.shakePhase < 1) {
    // An endless count gains 2 when even and then loses 1 like the others: 100000 becomes 100001,
    // next time 100000 again. Without this it would sink to the limit and run out.
    if (p.shakeSwingsLeft > kEndlessSwings && p.shakeSwingsLeft % 2 == 0) p.shakeSwingsLeft += 2;
    --p.shakeSwingsLeft;
    p.shakePhase = 2 * p.shakeHalfPeriod;
  }
  if (p.zoomPointFramesLeft > 0 && --p.zoomPointFramesLeft < 1) p.zoomPointScale.Finish();
  if (p.blinkPeriod > 0 && (p.blinkWave == 0 || p.blinkWave == 1)) {
    // With a period of 10, wave 0 runs through phases 0 to 19 and wave 1 through 0 to 9.
    const int32_t n = p.blinkWave == 0 ? 2 * p.blinkPeriod : p.blinkPeriod;
    p.blinkPhase = (p.blinkPhase + 1) % n;
  }
  // The phase runs on below zero for the length of the pause. Half period 10 and pause 5 give the
  // values 20 down to -4, a cycle of 25 frames.
  if (p.zoomPulseHalfPeriod > 0 && --p.zoomPulsePhase <= -p.zoomPulsePause) p.zoomPulsePhase = 2 * p.zoomPulseHalfPeriod;
  if (p.patternFramesPerStep >= 1 && --p.patternCounter == 0) {
    const int32_t span = p.patternLast - p.patternFirst;
    // The direction of the run: 1, -1, or 0 when first and last are equal, where the max prevents
    // a division by zero.
    const int32_t s = span / std::max(1, std::abs(span));
    switch (p.patternMode) {
      case 0:
        if (p.patternCurrent == p.patternLast) {
          // Zero frames per step ends the animation, as the check above then fails. This mode also
          // copies each step it takes into pattern, which the other modes leave alone.
          p.patternFramesPerStep = 0;
        } else {
          p.patternCounter = p.patternFramesPerStep;
          p.patternCurrent += s;
          p.pattern = p.patternCurrent;
        }
        break;
      case 1:
        p.patternCounter = p.patternFramesPerStep;
        p.patternCurrent = p.patternCurrent == p.patternLast ? p.patternFirst : p.patternCurrent + s;
        break;
      // Mode 2 runs towards the last pattern and -2 back to the first. The ends show for one step
      // each: 1 to 3 gives 1, 2, 3, 2, 1, 2.
      case 2:
        p.patternCounter = p.patternFramesPerStep;
        if (p.patternCurrent == p.patternLast) {
          p.patternMode = -2;
          p.patternCurrent -= s;
        } else {
          p.patternCurrent += s;
        }
        break;
      case -2:
        p.patternCounter = p.patternFramesPerStep;
        if (p.patternCurrent == p.patternFirst) {
          p.patternMode = 2;
          p.patternCurrent += s;
        } else {
          p.patternCurrent -= s;
        }
        break;
      default: break;
    }
  }
  // The flag drops once the time is up and the target is neutral, (0, 0) here and 100 for the zoom
  // below. The frame that finishes the tween still counts as active, and the next step clears the
  // flag.
  p.pivotActive = true;
  if (p.pivotFramesLeft < 1) {
    if (p.pivotX.target == 0 && p.pivotY.target == 0) p.pivotActive = false;
  } else if (--p.pivotFramesLeft < 1) {
    p.pivotX.Finish(), p.pivotY.Finish();
  }
  p.effectZoomActive = true;
  if (p.effectZoomFramesLeft < 1) {
    if (p.effectZoomX.target == 100 && p.effectZoomY.target == 100) p.effectZoomActive = false;
  } else if (--p.effectZoomFramesLeft < 1) {
    p.effectZoomX.Finish(), p.effectZoomY.Finish();
  }
  // Spin and fade share one flag, so both have to be over with targets of 0. The test follows the
  // countdown, so the flag can drop in the finishing frame itself.
  p.spinOrFadeActive = true;
  if (p.spinFramesLeft > 0 && --p.spinFramesLeft < 1) p.spin.Finish();
  if (p.fadeFramesLeft > 0 && --p.fadeFramesLeft < 1) p.fade.Finish();
  if (p.spinFramesLeft == 0 && p.fadeFramesLeft == 0 && p.spin.target == 0 && p.fade.target == 0)
    p.spinOrFadeActive = false;
}

}  // namespace

void FinishPictureShape(Game_Picture& p) {
  for (Game_Tween<double>* value : {&p.positionX, &p.positionY, &p.zoomX, &p.zoomY}) value->Finish();
  for (int i = 0; i < 4; ++i) p.cornerX[i].Finish(), p.cornerY[i].Finish();
  p.angle.Finish();
}

// Makes the present look the new start, so that new targets can be set without a jump. An angle
// going from 0 to 900 with r = 3 of 10 left settles at 900 - 270 = 630.
void SettlePictureMove(Game_Picture& p, int32_t r, bool keepOpacityStart) {
  if (r < 1) {
    FinishPictureShape(p);
    // With no time left the opacity finishes too, whatever keepOpacityStart says.
    p.opacity.Finish();
    for (Game_Tween<int32_t>& channel : p.colour) channel.Finish();
    return;
  }
  const int32_t t = std::max(1, p.moveFramesTotal);
  // Positions settle on whole pixels.
  const auto settleWhole = [&](Game_Tween<double>& value) { value.start = static_cast<int32_t>(value.At(r, t)); };
  // Just the set in use is settled, so isFourCorner has to be right before the call.
  if (p.isFourCorner) {
    for (int i = 0; i < 4; ++i) settleWhole(p.cornerX[i]), settleWhole(p.cornerY[i]);
  } else {
    settleWhole(p.positionX), settleWhole(p.positionY);
  }
  if (!keepOpacityStart) p.opacity.SettleAt(r, t);
  p.zoomX.SettleAt(r, t), p.zoomY.SettleAt(r, t);
  // The angle's step goes through a double.
  p.angle.start = p.angle.target + static_cast<int32_t>(static_cast<double>(p.angle.start - p.angle.target) * r / t);
  for (Game_Tween<int32_t>& channel : p.colour) channel.SettleAt(r, t);
}

void SetPictureColourTargets(Game_Picture& p, int32_t colour) {
  // Keeping is a flag within the colour word here, not the keep value of the other arguments.
  // Otherwise 0x80FF40 gives the channels 0x80, 0xFF and 0x40.
  if (colour & Game_PictureKeepColour) return;
  for (int c = 0; c < 3; ++c) p.colour[c].target = PictureColourOffset((colour >> (16 - 8 * c)) & 0xFF);
}

// Corners go top left, top right, bottom left, bottom right. The drawnCornerX array has another
// order, so indices can't be carried over. Start and target are equal, which makes the corners
// rest.
void SetPictureCornersToDrawnBox(Game_Picture& p) {
  const double xs[4] = {p.drawnLeft, p.drawnRight, p.drawnLeft, p.drawnRight};
  const double ys[4] = {p.drawnTop, p.drawnTop, p.drawnBottom, p.drawnBottom};
  for (int i = 0; i < 4; ++i) p.cornerX[i] = {xs[i], xs[i]}, p.cornerY[i] = {ys[i], ys[i]};
}

// Reads the corner starts for relative moves and for the centre, so they must be settled before.
void SetPictureCornerTargets(Game_Picture& p, const Game_PictureArgs& a, bool asGivenCorners, double x, double y) {
  if (asGivenCorners) {
    // Corner 1 is (x, y); a.corners holds the x, y pairs of corners 2 to 4.
    const double xs[4] = {x, static_cast<double>(a.corners[0]), static_cast<double>(a.corners[2]),
                          static_cast<double>(a.corners[4])};
    const double ys[4] = {y, static_cast<double>(a.corners[1]), static_cast<double>(a.corners[3]),
                          static_cast<double>(a.corners[5])};
    for (int i = 0; i < 4; ++i) {
      p.cornerX[i].target = xs[i] + (a.relative ? p.cornerX[i].start : 0);
      p.cornerY[i].target = ys[i] + (a.relative ? p.cornerY[i].start : 0);
    }
    return;
  }
  // By position: the quad keeps its shape, its centre at (x, y) or moved by it.
  double sumX = 0, sumY = 0;
  for (int i = 0; i < 4; ++i) sumX += p.cornerX[i].start, sumY += p.cornerY[i].start;
  // The centre is cut to a whole pixel: starts of 10, 21, 10 and 21 average 15.5, taken as 15, so
  // a move to x = 100 shifts each corner by 85.
  const double dx = a.relative ? x : x - static_cast<int32_t>(sumX / 4);
  const double dy = a.relative ? y : y - static_cast<int32_t>(sumY / 4);
  for (int i = 0; i < 4; ++i)
    p.cornerX[i].target = p.cornerX[i].start + dx, p.cornerY[i].target = p.cornerY[i].start + dy;
}

// A picture already in four-corner form stays so and is moved by its centre. Its opacity start is
// then left unsettled unless the old move is over.
void MovePicture(Game_Picture& p, const Game_PictureArgs& a) {
  if (a.delay > 0) return QueuePictureCommand(p, Game_PictureMove, a, "", 1);
  const int32_t r = Settle(p);
  SettlePictureMove(p, r, p.isFourCorner);
  p.previousAnchor = p.anchor;
  if (p.isFourCorner) {
    SetPictureCornerTargets(p, a, false, a.x, a.y);
  } else {
    p.positionX.target = a.x + (a.relative ? p.positionX.start : 0);
    p.positionY.target = a.y + (a.relative ? p.positionY.start : 0);
  }
  if (!SetMoveTargets(p, a)) return;
  p.moveFramesLeft = p.moveFramesTotal = a.frames;
}

void MovePictureFourCorners(Game_Picture& p, const Game_PictureArgs& a) {
  if (a.delay > 0) return QueuePictureCommand(p, Game_PictureMoveCorners, a, "", 1);
  if (p.isStringPicture || p.isWindowPicture) return MovePicture(p, a);
  const bool converting = !p.isFourCorner;
  // Has to come before Settle, which changes the frame count that the conversion blends by.
  if (converting) ConvertToCorners(p);
  const int32_t r = Settle(p);
  // Set before the settling, which would otherwise work on the position instead of the corners.
  p.isFourCorner = true;
  SettlePictureMove(p, r > 0 ? r : 0, true);
  p.previousAnchor = p.anchor;
  SetPictureCornerTargets(p, a, true, a.x, a.y);
  const bool ok = SetMoveTargets(p, a);
  if (!ok) {
    // A picture converted by this call goes back to its position form; one that had corners before
    // keeps them.
    if (converting) p.isFourCorner = false;
    return;
  }
  p.moveFramesLeft = p.moveFramesTotal = a.frames;
}

void ErasePicture(Game_Picture& p, int32_t frames, int32_t delay, int32_t colour) {
  if (delay > 0) {
    Game_PictureArgs a;
    a.frames = frames, a.colour = colour, a.delay = delay;
    return QueuePictureCommand(p, Game_PictureErase, a, "", 2);
  }
  // An erase under way is not restarted by another one, so its frame count holds.
  if (p.eraseWhenMoved) return;
  p.moveFramesLeft = p.moveFramesTotal = frames;
  // The colours jump to the old move's targets, since its counters were just overwritten and its
  // progress is lost.
  for (Game_Tween<int32_t>& channel : p.colour) channel.Finish();
  SetPictureColourTargets(p, colour);
  p.eraseWhenMoved = true;
  // The picture disappears at once, but its file becomes a purge candidate in the next
  // RunPictureStep, which reaches ErasePictureNow because eraseWhenMoved is set.
  if (frames <= 0) {
    FreePictureFilterImage(p);
    p.isErased = true;
    p.graphHandle = p.previousGraphHandle = 0;
  }
}

void ErasePictureNow(Game_Picture& p) {
  if (!p.fileName.empty()) RegisterPurgeCandidate(p.fileName, p.pictureNumber);
  FreePictureFilterImage(p);
  p.isErased = p.isHidden = true;
  // The handles are zeroed, not deleted: the image cache owns them, and other pictures may show
  // the same image.
  p.previousGraphHandle = p.graphHandle = 0;
}

void RunPictureStep(Game_Picture& p) {
  for (size_t i = 0; i < p.queuedArgs.size();) {
    // An entry runs once its first number is below 1: a count of 3 at a step of 1 waits three
    // calls and runs in the fourth. An empty entry stays in the queue, and so keeps an erased
    // picture in the list.
    if (p.queuedArgs[i].empty() || p.queuedArgs[i][0] >= 1) {
      if (!p.queuedArgs[i].empty()) p.queuedArgs[i][0] -= PictureFrameStep();
      ++i;
      continue;
    }
    // Copies, because the command receives the whole picture and may alter the queues these come
    // from.
    const std::vector<int32_t> ints = p.queuedArgs[i];
    const std::vector<std::string> texts = i < p.queuedTexts.size() ? p.queuedTexts[i] : std::vector<std::string>();
    RunQueuedPictureCommand(p, ints, texts.empty() ? std::string() : texts[0]);
    if (texts.size() > 1) AppendWatchLine(texts[1]);
    // Arguments and texts belong together by index, so both rows go. The index stays, as the next
    // entry has moved into this place.
    p.queuedArgs.erase(p.queuedArgs.begin() + static_cast<std::ptrdiff_t>(i));
    if (i < p.queuedTexts.size()) p.queuedTexts.erase(p.queuedTexts.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (p.isStringPicture) {
    p.textContext.RevealStep(PictureFrameStep());
  }
  StepEffects(p);
  StepPictureMovie(p);
  // Read after the queue has run, so a move started there loses its first step in this same call.
  const int32_t r = p.moveFramesLeft - PictureFrameStep();
  if (!p.eraseWhenMoved) {
    p.moveFramesLeft = r >= 0 ? r : -1;
  } else {
    p.moveFramesLeft = r;
    // An erase of 10 frames at a step of 1 ends in the tenth call, where r is 0. A plain move
    // stands at 0 then and reaches -1 one call later.
    if (r < 1) ErasePictureNow(p);
  }
}

void UpdatePictures() {
  std::vector<Game_Picture>& pictures = PictureList.pictures;
  // An erased picture with commands waiting stays, since one of them may still have to run on it.
  const auto removable = [](const Game_Picture& p) { return p.isErased && p.queuedArgs.empty(); };
  size_t i = 0;
  // The first of a row of removable pictures, or -1. A whole row is erased in one go when a kept
  // picture or the end of the list follows.
  long run = -1;
  while (i < pictures.size()) {
    RunPictureStep(pictures[i]);
    if (removable(pictures[i])) {
      if (run < 0) run = static_cast<long>(i);
      ++i;
    } else if (run >= 0) {
      pictures.erase(pictures.begin() + run, pictures.begin() + static_cast<std::ptrdiff_t>(i));
      // The kept picture that ended the row now stands at run and has had its step. With 2 and 3
      // removed at i = 4 it moves to 2, and the loop goes on at 3.
      i = static_cast<size_t>(run) + 1;
      run = -1;
    } else {
      ++i;
    }
  }
  if (run >= 0) pictures.erase(pictures.begin() + run, pictures.end());
  // The index stores positions by share of the list's size, so it is rebuilt after the last
  // removal.
  PictureList.RebuildIndex();
  PurgeUnusedPictureGraphics();
}
