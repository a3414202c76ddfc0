#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ByteStreams.h"
#include "base/InputSettings.h"

// The number fields a save restores, each with its tag in the save block.
// Tags are never reused, so saves of other versions read what they share.
#define GAME_MAP_STATE_SAVED_FIELDS(X) \
  X(1, toneRed)                        \
  X(2, toneGreen)                      \
  X(3, toneBlue)                       \
  X(4, toneTargetRed)                  \
  X(5, toneTargetGreen)                \
  X(6, toneTargetBlue)                 \
  X(7, toneFadeFramesLeft)             \
  X(8, toneFadeFramesTotal)            \
  X(9, fillRed)                        \
  X(10, fillGreen)                     \
  X(11, fillBlue)                      \
  X(12, fillStrength)                  \
  X(13, fillFullStrength)              \
  X(14, mapShown)                      \
  X(15, bgmNumber)                     \
  X(16, bgsNumber)                     \
  X(17, bgmVolume)                     \
  X(18, bgmTempo)                      \
  X(19, bgmItem3)                      \
  X(20, bgsVolume)                     \
  X(21, bgsTempo)                      \
  X(22, bgsItem3)                      \
  X(23, masterBgmVolume)               \
  X(24, masterBgsVolume)               \
  X(25, masterSeVolume)                \
  X(26, playSeconds)                   \
  X(27, input.confirmKey)              \
  X(28, input.cancelKey)               \
  X(29, input.subKey)                  \
  X(30, input.confirmPadMask)          \
  X(31, input.cancelPadMask)           \
  X(32, input.subPadMask)              \
  X(33, input.usePadPov)               \
  X(34, input.usePadStick)             \
  X(35, messageSpeed)                  \
  X(36, messageStartDelay)             \
  X(37, messageX)                      \
  X(38, messageY)                      \
  X(39, waitCursorCentreX)             \
  X(40, waitCursorOffsetY)             \
  X(41, choiceX)                       \
  X(42, choiceY)                       \
  X(43, initialChoiceCursor)           \
  X(44, choiceFadeMode)                \
  X(45, choiceCursorBlend)             \
  X(46, choiceMarginX)                 \
  X(47, choiceMarginY)                 \
  X(48, mouseInputMode)                \
  X(49, cursorSeIndex)                 \
  X(50, decideSeIndex)                 \
  X(51, cancelSeIndex)                 \
  X(52, defaultFontSize)               \
  X(53, input.mouseCursorShown)        \
  X(54, savedUiLanguage)               \
  X(55, cameraOffsetX)                 \
  X(56, cameraOffsetY)                 \
  X(57, tileGraphicsSetting)           \
  X(58, screenFilterKind)              \
  X(59, screenFilterSize)

// The map and screen state saved with the game.
struct Game_MapState {
  // Frame skip: step 1.0, 0.5 or 0.25 and mode 0-2. Not restored by a load.
  float frameSkipStep = 1.0f;
  int32_t frameSkipMode = 0;

  int32_t bgmNumber = -1;
  int32_t bgsNumber = -1;
  std::string bgmFile;
  std::string bgsFile;
  int32_t bgmVolume = 100;
  int32_t bgmTempo = 100;
  int32_t bgmItem3 = 0;
  int32_t bgsVolume = 100;
  int32_t bgsTempo = 100;
  int32_t bgsItem3 = 0;
  int32_t masterBgmVolume = 100;
  int32_t masterBgsVolume = 100;
  int32_t masterSeVolume = 100;
  int32_t playSeconds = 0;

  // Negative values darken.
  int16_t toneRed = 0;
  int16_t toneGreen = 0;
  int16_t toneBlue = 0;
  int16_t toneTargetRed = 0;
  int16_t toneTargetGreen = 0;
  int16_t toneTargetBlue = 0;
  int32_t toneFadeFramesLeft = 0;
  int32_t toneFadeFramesTotal = 0;
  int32_t fillRed = 0;
  int32_t fillGreen = 0;
  int32_t fillBlue = 0;
  int32_t fillStrength = 0;
  int32_t fillFullStrength = 255;
  // The screen filter: 0 none, 1 mosaic of blocks of screenFilterSize pixels.
  int32_t screenFilterKind = 0;
  int32_t screenFilterSize = 8;

  // 0 shows the stored screen image instead of the map.
  uint8_t mapShown = 1;
  int32_t cameraOffsetX = 0;
  int32_t cameraOffsetY = 0;
  // Modulo 10,000,000.
  int32_t frameCounter = 0;
  int32_t tileGraphicsSetting = 0;
  int32_t defaultFontSize = 18;
  int32_t drawRate = 0;

  // The key configuration and input switches.
  Game_InputSettings input;

  // Message and choice windows.
  int32_t messageSpeed = 0;
  int32_t messageStartDelay = 0;
  int32_t messageX = -1;
  int32_t messageY = -1;
  int16_t waitCursorCentreX = 0;
  int16_t waitCursorOffsetY = 0;
  int32_t choiceX = -1;
  int32_t choiceY = -1;
  int32_t initialChoiceCursor = 0;
  uint8_t choiceFadeMode = 0;
  int32_t choiceCursorBlend = 0;
  int32_t choiceMarginX = 0;
  int32_t choiceMarginY = 0;
  int32_t mouseInputMode = 0;
  int32_t cursorSeIndex = 0;
  int32_t decideSeIndex = 0;
  int32_t cancelSeIndex = 0;

  // Captures of the screen and of the map (graphs made from kept soft images).
  int32_t screenCaptureGraph = -1;
  int32_t screenCaptureImage = -1;
  int32_t mapCaptureGraph = -1;
  int32_t mapCaptureImage = -1;
  // The next capture of that kind is taken even though one exists.
  uint8_t screenCaptureRefresh = 0;
  uint8_t mapCaptureRefresh = 0;
  // The draw screen the frame goes back to after the filter (-1 none kept).
  int32_t filterKeptScreen = -1;

  // The UI language in force when saved; -1 leaves the current one.
  int32_t savedUiLanguage = -1;
  // The faces set for the font slots, by slot (SetFontSlotFace).
  std::vector<std::string> savedFontFaces;

  // The defaults for the standard tile size of 32.
  Game_MapState();
  // Every default, the wait cursor's by tile size; frame skip is kept.
  void Reset(int tileSize);
  void ApplySizeDefaults(int tileSize);

  // Fades the tone to the target over frames (0 at once).
  void StartToneFade(int red, int green, int blue, int frames);
  // One frame of the tone fade.
  void UpdateToneFade();
  // With mode 1, adds the tone's brightening part over the screen from
  // (x, y); the darkening part is the draw brightness of the map.
  void ApplyColorTone(int mode, int x, int y);
  // 0 points the frame's drawing at the filter's work screen while a filter
  // is set, 1 puts the filtered frame on the screen, 2 ends the frame's
  // filter work.
  void ApplyScreenFilter(int mode);
  // Kind 1 the map capture, 2 the screen capture: takes the draw screen into
  // that capture when it has none or a refresh was asked for; true when it did.
  bool CaptureScreen(int kind);
  // Deletes both captures' graphs and soft images, before the state is
  // thrown away.
  void ReleaseCaptures();
  // After a device reset or a mode change: each capture with a kept soft
  // image gets its graph back from it, into the same handle where that
  // handle still lives (the pictures showing it keep theirs).
  void RestoreCaptures();
};

extern Game_MapState MapState;

void WriteMapStateToSave(Game_ByteWriter& out, const Game_MapState& state);
// Restores the saved fields; frame skip and key repeat stay as they are.
bool ReadMapStateFromSave(Game_SaveReader& reader, Game_MapState& state);
