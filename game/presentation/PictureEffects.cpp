/*
 * Starts timed effects, image filters and range copies on pictures. SetPictureEffect turns one
 * command into targets, start values and frame counters on a picture, and RunPictureEffectCommand
 * repeats that over a number range or hands over to CopyPictureRange. Filters work differently:
 * they rewrite pixels, so a filtered picture first gets a private image from
 * MakePictureFilterImage while the shared handles are set aside. The list filterSteps records the
 * filters in order, which lets a copied or reloaded picture replay them on a new private image.
 */
#include "presentation/PictureEffects.h"

#include <algorithm>
#include <cstdlib>

#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/ImageFilter.h"
#include "base/EventLocation.h"
#include "base/GameSettings.h"
#include "presentation/PictureImages.h"
#include "presentation/PictureMove.h"
#include "presentation/PictureMovie.h"

// With start 0, target 100 and 3 of 10 frames left the result is 100 - 100 * 3 / 10 = 70; with
// left at 0 it is the target.
int32_t PictureEffectCurrent(int32_t target, int32_t start, int32_t left, int32_t total) {
  return Game_Tween<int32_t>{target, start}.At(left, total);
}

namespace {

// Channel 0 sits in bits 16 to 23, channel 1 in 8 to 15 and channel 2 in 0 to 7, the layout
// PackEffectColour writes.
int32_t Level(int32_t packed, int channel) { return (packed >> (16 - 8 * channel)) & 0xFF; }

// Blends each channel by itself, because interpolating the packed number would carry between
// neighbouring channels.
int32_t CurrentTint(const Game_Picture& p) {
  int32_t packed = 0;
  for (int c = 0; c < 3; ++c) {
    const int32_t level =
        PictureEffectCurrent(Level(p.tint.target, c), Level(p.tint.start, c), p.tintFramesLeft, p.tintFramesTotal);
    packed = packed << 8 | std::max(0, std::min(200, level));
  }
  return packed;
}

// With the counters at 0 a blended value reads as its target, so targets get their resting value
// here: 100 for scales, 0 for offsets, spin and fade. The filter steps and the filter image are
// not touched; kind 27 removes those.
void ResetEffects(Game_Picture& p) {
  p.flashFramesLeft = p.flashFramesTotal = 0;
  p.pulseFramesLeft = p.pulseFramesTotal = 0;
  p.shiftX.target = p.shiftX.start = p.shiftY.target = p.shiftY.start = p.shiftFramesLeft = p.shiftFramesTotal = 0;
  p.shakeAmplitudeX = p.shakeAmplitudeY = p.shakeSwingsLeft = p.shakePhase = 0;
  p.zoomPointScale.target = p.zoomPointScale.start = 100;
  p.zoomPointX.target = p.zoomPointX.start = p.zoomPointY.target = p.zoomPointY.start = 0;
  p.zoomPointFramesLeft = p.zoomPointFramesTotal = 0;
  p.blinkPeriod = p.blinkPhase = 0;
  p.zoomPulseHalfPeriod = p.zoomPulsePhase = 0;
  p.patternFramesPerStep = 0;
  p.pivotX.target = p.pivotX.start = p.pivotY.target = p.pivotY.start = p.pivotFramesLeft = p.pivotFramesTotal = 0;
  p.effectZoomX.target = p.effectZoomX.start = p.effectZoomY.target = p.effectZoomY.start = 100;
  p.effectZoomFramesLeft = p.effectZoomFramesTotal = 0;
  p.spin.target = p.spin.start = p.spinFramesLeft = p.spinFramesTotal = 0;
  p.fade.target = p.fade.start = p.fadeFramesLeft = p.fadeFramesTotal = 0;
  p.tint.target = p.tint.start = Game_PictureNeutralColour;
  p.tintFramesLeft = p.tintFramesTotal = 0;
  p.effectZoomActive = p.spinOrFadeActive = p.pivotActive = false;
}

void DeleteOwn(const std::vector<int32_t>& handles) {
  for (int32_t handle : handles)
    if (handle > 0) DeleteGraphHandle(handle);
}

// The current image drawn unchanged into a new drawable graph.
int32_t CopyIntoDrawable(const Game_Picture& p, int alpha) {
  const int32_t copy = CreateDrawableGraph(p.imageWidth, p.imageHeight, alpha);
  if (copy < 0) return -1;
  // The draw target is global state, so the caller's one is remembered and set again after the
  // copy.
  const int32_t kept = GetActiveDrawScreen();
  SetActiveDrawScreen(copy);
  // Neutral blending and full brightness keep an earlier draw state from colouring the copied
  // pixels.
  SetBlendModeAndParam(0, 255);
  SetBrightnessRGB(255, 255, 255);
  DrawGraphAt(0, 0, p.graphHandle, 1);
  SetActiveDrawScreen(kept);
  return copy;
}

}  // namespace

int32_t PackEffectColour(int32_t r, int32_t g, int32_t b) {
  // Halving maps -200..200 onto 0..200 with 100 in the middle: -200 gives 0, 50 gives 125, and 300
  // would give 250 but is held at 200.
  const auto level = [](int32_t v) { return std::min(200, std::max(0, v / 2 + 100)); };
  return level(r) << 16 | level(g) << 8 | level(b);
}

// Restarting a running effect must not make the picture jump, so the blended kinds first fix their
// start value from the old target and counters. Only then may target and counters be overwritten.
void SetPictureEffect(Game_Picture& p, const Game_PictureEffect& effect) {
  const int32_t given = effect.frames;
  // Durations of 0 and 1 skip the division, which would otherwise turn a single frame into none.
  // With a frame step of 2, 60 becomes 30 and 1 stays 1.
  const int32_t frames = given >= 2 ? given / PictureFrameStep() : given;
  const int32_t e1 = effect.e1, e2 = effect.e2, e3 = effect.e3;
  switch (effect.kind) {
    case 0:
      p.flashColour = PackEffectColour(e1, e2, e3);
      p.flashFramesTotal = p.flashFramesLeft = frames;
      break;
    case 1:
      p.tint.start = CurrentTint(p);
      p.tint.target = PackEffectColour(e1, e2, e3);
      p.tintFramesTotal = p.tintFramesLeft = frames;
      break;
    case 2:
      // Both axes share one pair of counters, so both have to settle before the counters take the
      // new duration.
      p.shiftX.SettleAt(p.shiftFramesLeft, p.shiftFramesTotal);
      p.shiftY.SettleAt(p.shiftFramesLeft, p.shiftFramesTotal);
      p.shiftX.target = e1, p.shiftY.target = e2;
      p.shiftFramesTotal = p.shiftFramesLeft = frames;
      break;
    case 3:
      p.shakeAmplitudeX = e1, p.shakeAmplitudeY = e2;
      p.shakeSwingsLeft = e3;
      // Unlike the other kinds a duration of 0 is raised to 1 here, so the phase below starts at 2
      // or more.
      p.shakeHalfPeriod = std::max(1, frames);
      p.shakePhase = 2 * p.shakeHalfPeriod;
      break;
    case 4: {
      const int32_t left = p.zoomPointFramesLeft, total = p.zoomPointFramesTotal;
      p.zoomPointScale.SettleAt(left, total);
      // At scale 100 the zoom point has no visible influence, so the zoom can begin directly at
      // the new point. At another scale the point has to travel from where it is now, or the
      // picture would jump.
      if (p.zoomPointScale.start == 100) {
        p.zoomPointX.start = e1, p.zoomPointY.start = e2;
      } else {
        p.zoomPointX.SettleAt(left, total);
        p.zoomPointY.SettleAt(left, total);
      }
      p.zoomPointX.target = e1, p.zoomPointY.target = e2, p.zoomPointScale.target = e3;
      p.zoomPointFramesTotal = p.zoomPointFramesLeft = frames;
      break;
    }
    case 5:
    case 6:
      p.blinkColour = PackEffectColour(e1, e2, e3);
      p.blinkPeriod = frames;
      p.blinkPhase = 0;
      // Kinds 5 and 6 share their fields and differ only in this value, 0 or 1.
      p.blinkWave = effect.kind - 5;
      break;
    case 7:
      p.zoomPulseAmplitudeX = e1, p.zoomPulseAmplitudeY = e2;
      p.zoomPulsePause = e3;
      p.zoomPulseHalfPeriod = frames;
      p.zoomPulsePhase = 2 * frames;
      break;
    case 8:
    case 9:
    case 10:
      p.patternFirst = e1, p.patternLast = e2;
      p.patternFramesPerStep = p.patternCounter = frames;
      p.patternCurrent = e1;
      p.patternMode = effect.kind - 8;
      break;
    case 11:
      p.pivotX.SettleAt(p.pivotFramesLeft, p.pivotFramesTotal);
      p.pivotY.SettleAt(p.pivotFramesLeft, p.pivotFramesTotal);
      p.pivotX.target = e1, p.pivotY.target = e2;
      p.pivotFramesTotal = p.pivotFramesLeft = frames;
      break;
    case 12:
      p.effectZoomX.SettleAt(p.effectZoomFramesLeft, p.effectZoomFramesTotal);
      p.effectZoomY.SettleAt(p.effectZoomFramesLeft, p.effectZoomFramesTotal);
      p.effectZoomX.target = e1, p.effectZoomY.target = e2;
      p.effectZoomFramesTotal = p.effectZoomFramesLeft = frames;
      break;
    case 13:
      p.spin.SettleAt(p.spinFramesLeft, p.spinFramesTotal);
      p.spin.target = e1;
      p.spinFramesTotal = p.spinFramesLeft = frames;
      break;
    case 14:
      p.fade.SettleAt(p.fadeFramesLeft, p.fadeFramesTotal);
      p.fade.target = e1;
      p.fadeFramesTotal = p.fadeFramesLeft = frames;
      break;
    case 17:
      p.pulseColour = PackEffectColour(e1, e2, e3);
      p.pulseFramesTotal = p.pulseFramesLeft = frames;
      break;
    case 18:
    case 19:
    case 20: SetPictureMovieEffect(p, effect.kind, e1); break;
    case 21:
    case 22:
    case 23:
    case 24:
    case 26: {
      // String pictures, shapes and movies take no filter, and none is recorded for them.
      if (p.isStringPicture || p.shapeKind >= 0 || p.isMovie == 1) break;
      // The level filter's output maximum stays the given value at every frame rate.
      p.filterSteps.push_back({effect.kind - 21, e1, e2, e3, effect.kind == 26 ? given : frames});
      ApplyPictureFilter(p, p.filterSteps.back());
      break;
    }
    case 25: ResetEffects(p); break;
    case 27:
      if (p.filterImage == -1) break;
      FreePictureFilterImage(p);
      // The restored shared list can be empty; the parts are then cut again from the shared image.
      if (p.partHandles.empty())
        p.partHandles = DerivePictureParts(p.graphHandle, p.divisionsX, p.divisionsY, p.imageWidth, p.imageHeight);
      break;
    default: break;
  }
}

void RunPictureEffectCommand(int32_t first, int32_t last, const Game_PictureEffect& effect) {
  // These kinds insert pictures and need the range itself, so they cannot go through the loop over
  // existing pictures.
  if (effect.kind == 15 || effect.kind == 16) return CopyPictureRange(first, last, effect.e1, effect.kind == 16);
  std::vector<Game_Picture>& pictures = PictureList.pictures;
  // Relies on the list being sorted by picture number: the walk starts at the first position for
  // the range and stops at the first number beyond last. Numbers without a picture are skipped.
  for (size_t i = static_cast<size_t>(PictureList.FindIndex(first));
       i < pictures.size() && pictures[i].pictureNumber <= last; ++i) {
    if (effect.kind == 1001 || effect.kind == 1002)
      pictures[i].maskMode = effect.kind == 1001 ? 1 : 0;
    else
      SetPictureEffect(pictures[i], effect);
  }
}

void CopyPictureRange(int32_t first, int32_t last, int32_t source, bool eraseSource) {
  Game_PictureList& list = PictureList;
  const Game_Picture* found = list.Find(source);
  if (!found) return;
  // A copy by value, because erasing and inserting below can move or remove the element that found
  // points to. It also keeps the source available when its own number lies in the range.
  const Game_Picture copy = *found;
  if (eraseSource) ErasePicture(*list.Find(source), 0, 0, Game_PictureKeepColour);
  // At most as many numbers as a show may cover.
  const int64_t count = std::min<int64_t>(std::llabs(static_cast<int64_t>(last) - first) + 1, Game_PictureRangeLimit);
  // Both ends count, so 10 to 12 makes three pictures. The 64-bit arithmetic keeps extreme picture
  // numbers from overflowing the difference.
  for (int64_t k = 0; k < count; ++k) {
    const int32_t number = static_cast<int32_t>(first + k);
    const size_t at = static_cast<size_t>(list.FindIndex(number));
    if (at < list.pictures.size() && list.pictures[at].pictureNumber == number)
      ErasePicture(list.pictures[at], 0, 0, Game_PictureKeepColour);
    // Inserting at the looked-up index keeps the list sorted. It may also reallocate the vector,
    // so the reference is taken only afterwards.
    list.pictures.insert(list.pictures.begin() + static_cast<std::ptrdiff_t>(at), copy);
    Game_Picture& made = list.pictures[at];
    made.pictureNumber = number;
    made.shownOnMap = PictureMapView.mapId();
    made.shownByMapEvent = Game_RunningEventLocation.mapEventId;
    made.shownByCommonEvent = Game_RunningEventLocation.commonEventId;
    made.shownAtLine = Game_RunningEventLocation.line;
    if (made.filterImage != -1) {
      // The source's filter image is not the copy's: make its own from the shared image.
      made.graphHandle = made.sharedGraphHandle;
      made.partHandles = made.sharedPartHandles;
      // Without this reset MakePictureFilterImage would return at once, and the steps would be
      // drawn a second time into the source's image.
      made.filterImage = -1;
      for (const std::vector<int32_t>& step : made.filterSteps) ApplyPictureFilter(made, step);
    }
    // Done inside the loop because the next pass looks up its number in the list just changed.
    list.RebuildIndex();
  }
}

// An entry is the kind followed by four values; a shorter one gives kind -1, which
// ApplyPictureFilter ignores.
Game_PictureFilterCall PictureFilterCall(const std::vector<int32_t>& entry) {
  if (entry.size() < 5) return {};
  const int32_t p1 = entry[1], p2 = entry[2], p3 = entry[3], p4 = entry[4];
  const auto level = [](int32_t v) { return std::min(255, std::max(0, v)); };
  switch (entry[0]) {
    // Shifts the angle by half a turn before and after the remainder, so 270 becomes -90 and 450
    // becomes 90.
    case 0: return {ImageFilterKind_Hsb, {0, ((p1 % 360) + 180) % 360 - 180, p2, p3}};
    case 1: return {ImageFilterKind_Hsb, {1, p1, p2, p3}};
    case 2: {
      const int32_t width = p1 <= 7 ? 8 : p1 <= 11 ? 16 : 32;
      // Only the first factor is limited to 16. A strength of 5 gives width 8 and 5 * 10 * 6 =
      // 300; 20 gives width 32 and 16 * 10 * 21 = 3360.
      const int32_t c = std::min(16, std::max(0, p1));
      return {ImageFilterKind_Gauss, {width, c * 10 * (p1 + 1)}};
    }
    case 3: return {ImageFilterKind_Invert, {}};
    case 5: return {ImageFilterKind_Level, {level(p1), level(p2), 100, level(p3), level(p4)}};
    default: return {};
  }
}

void MakePictureFilterImage(Game_Picture& p) {
  if (p.filterImage != -1) return;
  // A window picture keeps its size in the division fields, so its 3 x 3 frame parts are named
  // here explicitly.
  const int columns = p.isWindowPicture ? 3 : p.divisionsX, rows = p.isWindowPicture ? 3 : p.divisionsY;
  p.sharedGraphHandle = p.graphHandle;
  p.sharedPartHandles = p.partHandles;
  // The library may draw in software although the setting asks for hardware.
  const bool software = RunSettings.SoftModeFlag || !IsHardwareRenderingActive();
  if (software && p.captureKind < 1 && p.shapeKind < 0) {
    // The file again, as a private image with its own parts.
    if (LoadPictureFilterImage(p, p.fileName, columns, rows)) {
      p.filterImage = p.graphHandle;
    } else {
      // The failed load left graphHandle and the parts alone, so the picture goes on showing the
      // shared image; only the set-aside handles are cleared.
      p.sharedGraphHandle = -1;
      p.sharedPartHandles.clear();
    }
    return;
  }
  // The software renderer cannot give a drawable graph alpha.
  const int32_t copy = CopyIntoDrawable(p, software ? 0 : 1);
  if (copy < 0) {
    p.sharedGraphHandle = -1;
    p.sharedPartHandles.clear();
    return;
  }
  // Both fields get the same handle: graphHandle is what gets filtered and drawn, filterImage
  // marks it as owned by this picture.
  p.filterImage = p.graphHandle = copy;
  // New parts of the copy; the shared parts stay the cache's.
  p.partHandles = p.hasCut ? std::vector<int32_t>{DeriveGraphFromRect(0, 0, p.imageWidth, p.imageHeight, copy)}
                           : DerivePictureParts(copy, columns, rows, p.imageWidth, p.imageHeight);
}

void ApplyPictureFilter(Game_Picture& p, const std::vector<int32_t>& entry) {
  if (p.isStringPicture || p.shapeKind >= 0) return;
  MakePictureFilterImage(p);
  // Never the shared image: without a private copy the filter is lost.
  if (p.filterImage == -1) return;
  const Game_PictureFilterCall call = PictureFilterCall(entry);
  const std::vector<int32_t>& v = call.values;
  // The length of v depends on the kind, so each case may read only the values PictureFilterCall
  // supplies for it. Successive filters work on the same image and therefore add up.
  switch (call.kind) {
    case ImageFilterKind_Gauss: ApplyImageFilter(p.graphHandle, call.kind, v[0], v[1]); break;
    case ImageFilterKind_Hsb: ApplyImageFilter(p.graphHandle, call.kind, v[0], v[1], v[2], v[3]); break;
    case ImageFilterKind_Invert: ApplyImageFilter(p.graphHandle, call.kind); break;
    case ImageFilterKind_Level: ApplyImageFilter(p.graphHandle, call.kind, v[0], v[1], v[2], v[3], v[4]); break;
    default: break;
  }
}

namespace {

// Back to the shared image, the filter image and its parts deleted.
void DropFilterImage(Game_Picture& p) {
  if (p.filterImage == -1) return;
  // The private handles must be deleted before the shared ones overwrite them, or they would be
  // lost. The filterSteps list stays, since ReapplyPictureFilters replays it after this call.
  DeleteOwn(p.partHandles);
  DeleteOwn({p.filterImage});
  p.graphHandle = p.sharedGraphHandle;
  p.partHandles = p.sharedPartHandles;
  p.filterImage = p.sharedGraphHandle = -1;
}

}  // namespace

void FreePictureFilterImage(Game_Picture& p) {
  if (p.filterImage == -1) return;
  DropFilterImage(p);
  p.filterSteps.clear();
}

void ReapplyPictureFilters(Game_Picture& p) {
  if (p.filterSteps.empty()) return;
  DropFilterImage(p);
  // The first step creates the new private image from the current shared one; the later steps find
  // it and draw on top, in the recorded order.
  for (const std::vector<int32_t>& step : p.filterSteps) ApplyPictureFilter(p, step);
}
