#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "presentation/TextDrawContext.h"

// Picture units: game pixels, tenths of a degree, zoom percent, opacity 0-255.
constexpr int32_t Game_PictureKeepValue = -1000000;
constexpr int32_t Game_PictureKeepBlend = 15;
constexpr int32_t Game_PictureKeepColour = 0x1000000;
constexpr int32_t Game_PictureNeutralColour = 0x646464;
constexpr int32_t Game_PictureRangeLimit = 10000;

// A value a move or an effect carries from start to target over its frames:
// with left of total frames to go it stands at
// target - (target - start) * left / max(1, total),
// in 64 bits and truncated for whole values.
template <typename T>
struct Game_Tween {
  T target;
  T start;

  T At(int32_t left, int32_t total) const {
    const int32_t frames = std::max(1, total);
    if constexpr (std::is_integral_v<T>)
      return static_cast<T>(target - static_cast<int64_t>(target - start) * left / frames);
    else
      return target + (start - target) * left / frames;
  }
  // The same through a double, never truncated.
  double Exact(int32_t left, int32_t total) const {
    return target + (static_cast<double>(start) - target) * left / std::max(1, total);
  }
  // The change stops where it stands with `left` frames to go.
  void SettleAt(int32_t left, int32_t total) { start = At(left, total); }
  void Finish() { start = target; }
};

// One picture number's record. Copies share graph handles; the image cache
// and the filter code own them, so the destructor deletes none.
struct Game_Picture {
  int32_t graphHandle = 0;
  int32_t previousGraphHandle = 0;
  Game_TextDrawContext textContext;
  std::vector<int32_t> partHandles;
  std::vector<int32_t> previousPartHandles;
  std::string shownFileName;
  std::string fileName;
  // The move's values: the running move carries each from its start to its
  // target over moveFramesTotal frames.
  Game_Tween<double> positionX{0, 0}, positionY{0, 0};
  Game_Tween<int32_t> opacity{0, 0};
  Game_Tween<int32_t> angle{0, 0};
  Game_Tween<double> zoomX{100, 100}, zoomY{100, 100};
  // Offsets of red, green and blue.
  std::array<Game_Tween<int32_t>, 3> colour{};
  // Corners top-left, top-right, bottom-left, bottom-right.
  std::array<Game_Tween<double>, 4> cornerX{}, cornerY{};
  int32_t moveFramesLeft = 0, moveFramesTotal = 0;
  int32_t pattern = 1;
  int32_t blendMode = 0;
  int32_t partWidth = 0, previousPartWidth = 0, partHeight = 0, previousPartHeight = 0;
  int32_t wrapOffsetX = 0, wrapOffsetY = 0;
  bool isFourCorner = false;
  // Delayed commands: ints (delay, kind, arguments...) and strings (name or text, watch line).
  std::vector<std::vector<std::string>> queuedTexts;
  std::vector<std::vector<int32_t>> queuedArgs;
  bool isStringPicture = false;
  // Sized by its command: a shape, or a 3 x 3 window frame; divisions hold the size.
  bool isWindowPicture = false;
  bool isMapLinked = false;
  bool windowOption = false;
  int16_t anchor = 0, previousAnchor = 0;
  int32_t pictureNumber = -1;
  int32_t divisionsX = 1, divisionsY = 1;
  bool eraseWhenMoved = false;
  bool isErased = false;
  bool isHidden = true;
  double drawnLeft = -100.0, drawnRight = -100.0, drawnTop = -100.0, drawnBottom = -100.0;
  // x: top-left, bottom-left, top-right, bottom-right; y: top-left, top-right, bottom-left, bottom-right.
  std::array<double, 4> drawnCornerX{}, drawnCornerY{};

  int32_t flashColour = 0, flashFramesTotal = 0, flashFramesLeft = 0;
  int32_t pulseColour = 0, pulseFramesTotal = 0, pulseFramesLeft = 0;
  // A packed colour, each channel carried on its own.
  Game_Tween<int32_t> tint{Game_PictureNeutralColour, Game_PictureNeutralColour};
  int32_t tintFramesTotal = 0, tintFramesLeft = 0;
  Game_Tween<int32_t> shiftX{0, 0}, shiftY{0, 0};
  int32_t shiftFramesTotal = 0, shiftFramesLeft = 0;
  int32_t shakeAmplitudeX = 0, shakeAmplitudeY = 0, shakeSwingsLeft = 0, shakeHalfPeriod = 0, shakePhase = 0;
  Game_Tween<int32_t> zoomPointX{0, 0}, zoomPointY{0, 0}, zoomPointScale{100, 100};
  int32_t zoomPointFramesTotal = 0, zoomPointFramesLeft = 0;
  int32_t blinkColour = 0, blinkPeriod = 0, blinkPhase = 0, blinkWave = 0;
  int32_t zoomPulseAmplitudeX = 0, zoomPulseAmplitudeY = 0, zoomPulsePhase = 0, zoomPulseHalfPeriod = 0,
          zoomPulsePause = 0;
  int32_t patternFirst = 0, patternLast = 0, patternCounter = 0, patternFramesPerStep = 0, patternMode = 0,
          patternCurrent = 0;
  Game_Tween<int32_t> pivotX{0, 0}, pivotY{0, 0};
  int32_t pivotFramesTotal = 0, pivotFramesLeft = 0;
  Game_Tween<int32_t> effectZoomX{100, 100}, effectZoomY{100, 100};
  int32_t effectZoomFramesTotal = 0, effectZoomFramesLeft = 0;
  Game_Tween<int32_t> spin{0, 0};
  int32_t spinFramesTotal = 0, spinFramesLeft = 0;
  Game_Tween<int32_t> fade{0, 0};
  int32_t fadeFramesTotal = 0, fadeFramesLeft = 0;

  int32_t shownOnMap = -1, shownByMapEvent = -1, shownByCommonEvent = -1, shownAtLine = -1;
  int32_t movedOnMap = -1, movedByMapEvent = -1, movedByCommonEvent = -1, movedAtLine = -1;
  // -1 image or window frame; 0 square, 1 line, 2 circle, 3 triangle, 4/5 gradient x/y.
  int32_t shapeKind = -1;
  int32_t shapeParameter = -1;
  int32_t shapeFilled = 1;
  int32_t textureFilter = 0;
  int32_t moviePosition = -1, moviePlaying = -1, movieLoops = 0;
  // Zero until a movie loads (100 each then), so nothing interpolates from garbage.
  int32_t movieVolume = 0, movieSpeed = 0;
  int32_t movieRestorePending = 0;
  bool effectZoomActive = false, spinOrFadeActive = false, pivotActive = false;
  // Each {kind 0-5, four values}.
  std::vector<std::vector<int32_t>> filterSteps;
  int32_t filterImage = -1;
  int32_t sharedGraphHandle = -1;
  std::vector<int32_t> sharedPartHandles;
  int32_t maskMode = 0;
  int32_t captureKind = 0;
  int32_t hasCut = 0;
  int32_t cutX = 0, cutWidth = 0, cutY = 0, cutHeight = 0;
  int32_t imageWidth = 0, imageHeight = 0;
  int32_t isMovie = 0;
  int32_t drawnOpacity = -1;
};

// The pictures sorted by number, with a sampled index of the numbers.
struct Game_PictureList {
  static constexpr int IndexSlots = 32;
  std::vector<Game_Picture> pictures;
  int32_t indexedCount = 0;
  std::array<int32_t, IndexSlots> numberIndex{};
  int32_t foundPosition = 0;

  // dropImages also deletes every image of the picture image cache.
  void Clear(bool dropImages);
  // Lower bound of `number`: the first record whose number is not below it.
  int32_t FindIndex(int32_t number) const;
  void RebuildIndex();
  // The record numbered `number` at or after `position`, inserted there when missing.
  Game_Picture& EnsureAt(size_t position, int32_t number);
  // Null when no record has the number.
  Game_Picture* Find(int32_t number);
};

extern Game_PictureList PictureList;

// The game-wide values pictures read besides the run settings, and the purge
// tables that the image cache upkeep empties every frame.
struct Game_PictureState {
  int32_t pictureFilterSetting = 0;
  int32_t volumeSetting = 100;
  int32_t screenCaptureUsed = 0;
  // File names that a picture let go this frame, and who let each go.
  std::map<std::string, int32_t> purgeCandidates;
  std::map<std::string, int32_t> releasingPicture;
};

extern Game_PictureState PictureState;

// What pictures read of the map under them. The map lives above this area
// and registers its own; without one there is no map (-1), loop or scroll.
struct Game_PictureMapView {
  int32_t (*mapId)();
  // Per axis (x true): whether the map loops, its size in cells and its
  // scroll in quarter pixels.
  bool (*loops)(bool xAxis);
  int (*cells)(bool xAxis);
  int32_t (*scroll)(bool xAxis);
};
extern Game_PictureMapView PictureMapView;

// Run-setting views the picture code shares.
int PictureFrameStep();
int PicturePixelZoom();

// Queues `name` for the purge at the frame's end; number -1 registers no releaser.
void RegisterPurgeCandidate(const std::string& name, int32_t number);
void RemovePurgeCandidate(const std::string& name);

// The test-play watch line for a show (0), move (1) or erase (2); empty when
// the picture is not watched or the debug window is closed.
std::string LogPictureWatch(const Game_Picture& picture, int action);
// The watch line argument of a queued command: only made in test play with
// the debug window open.
std::string WatchLineForQueue(const Game_Picture& picture, int action);
