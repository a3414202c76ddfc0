#pragma once

#include <cstdint>

// The clock and waits the pacing runs on; the player uses the library's,
// tests a simulated one.
struct Game_PacingClock {
  int32_t (*NowMilliSeconds)();
  int64_t (*NowMicroSeconds)();
  // Waits and pumps window messages meanwhile.
  void (*WaitMilliSeconds)(int32_t milliSeconds);
  // Sleeps without pumping until NowMicroSeconds reaches the time.
  void (*SleepUntilMicroSeconds)(int64_t microSeconds);
  // Library_PumpMessages: -1 when the program is to end.
  int (*PumpMessages)();
};

// The library's clock, waits and message pump.
extern const Game_PacingClock LibraryPacingClock;

// Pacing members of the map scene, kept across the frames of one run.
struct Game_FramePacing {
  bool DrawFlag = false;
  bool DrewLastFrame = false;
  // Grows by the frame-skip step each frame; every draw resets it.
  float DrawCredit = 0.0f;
  int32_t FrameLength = 17;
  int32_t DefaultFrameLength = 17;
  int32_t ThreeFrameBudget = 50;
  // Lengths of the last three frames, newest first.
  int32_t Durations[3] = {17, 17, 17};
  int32_t FrameStart = 0;
  int64_t FrameStamp = 0;
  // Local to one map-scene run.
  int32_t LateCount = 0;
  int32_t Lateness = 0;
};

// Milliseconds the fine pacing still owes or may take back.
extern int32_t FrameWaitBalance;
// Start of the newest frames in microseconds, newest first; once a frame's
// update is over its entry holds the update's time instead.
extern int64_t FrameStamps[5];
// Frames of the last second, from CountFrames.
extern int32_t MeasuredFrameRate;
// Seconds played, advanced by CountFrames.
extern int32_t PlaySeconds;
// Millisecond clock at the start of the current second.
extern int32_t SecondStart;

// Scene entry: frame length (int)(k x 16.6 + 0.5) ms for the frame factor k,
// the three-frame budget, the durations and the lateness.
void BeginFramePacing(Game_FramePacing& pacing, int frameFactor, const Game_PacingClock& clock);

// Paces one frame: waits until it may start and decides whether it is drawn
// (pacing.DrawFlag). Below 54 measured frames per second late frames are
// skipped, never two in a row; at 54 or more it spins to 16,650 us a frame.
// Then stamps the frame's start and adds the frame-skip step to the credit.
// False when the message pump asked to end during the spin.
bool PaceFrame(Game_FramePacing& pacing, const Game_PacingClock& clock);

// A frame was drawn: the next frame presents it and the credit starts again.
void MarkFrameDrawn(Game_FramePacing& pacing);

// Counts this frame when asked and returns the frames of the last two
// 500 ms windows; advances the play seconds either way.
int32_t CountFrames(bool countThisFrame, const Game_PacingClock& clock = LibraryPacingClock);
// Back to the state before the first call.
void ResetFrameCounter();
