#pragma once

#include <cstdint>
#include <string>

// The caption work of every drawn frame: the game's caption, the frame-rate
// line, the notice after a change of the window scale, the replay position
// and, while F8 is held in test play, the debug overlay.
void BuildDebugCaption();
// Back to the state before the first call.
void ResetDebugCaption();
// Draws in the last full second, as the caption shows them.
int32_t DebugCaptionDrawRate();

// The texts the caption is built from.
// The game title, its suffix and the software-mode note, with the cursor lock
// when its switch is on.
std::string NormalCaptionText();
// The last update time in ms with one decimal and a bar of its milliseconds.
std::string UpdateTimeText(int64_t updateMicroSeconds);
struct Game_FrameRateCaption {
  int32_t drawRate = 0;
  int64_t drawMicroSeconds = 0;
  int32_t frameSkipMode = 0;
  int32_t updateRate = 0;
  int32_t mouseX = 0, mouseY = 0;
  int32_t graphCount = 0;
  int32_t eventSteps = 0;
  int64_t updateMicroSeconds = 0;
};
// The test-play line "FPS[...".
std::string DetailedCaptionText(const Game_FrameRateCaption& values);
// The line outside test play, with the frame-skip mode's speed name.
std::string CompactCaptionText(const Game_FrameRateCaption& values);
