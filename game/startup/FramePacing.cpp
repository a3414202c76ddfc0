/*
 * Holds each frame to its length and decides whether it is drawn. BeginFramePacing sets the
 * lengths; PaceFrame then takes either the skipping or the spinning path, chosen by the rate that
 * CountFrames measured, and stamps the start that the next call measures from. The two paths share
 * FrameWaitBalance, so that milliseconds waited while skipping are taken off the wait of the first
 * spun frame. Clock, waits and message pump come in through the Game_PacingClock argument.
 */
#include "startup/FramePacing.h"

#include <algorithm>

#include "Windows/LibraryWin.h"
#include "Windows/SystemWin.h"
#include "base/GameSettings.h"

namespace {

int32_t LibraryNowMilliSeconds() { return Time_GetNowMilliSeconds(); }
int64_t LibraryNowMicroSeconds() { return static_cast<int64_t>(Time_GetNowMicroSeconds()); }
// The frame's wait does not spin: the spin to the frame's microsecond end
// follows it, and four spun milliseconds a frame were a quarter of a core.
void LibraryWait(int32_t milliSeconds) { System_WaitMilliSecondsSpinning(milliSeconds, 0); }
void LibrarySleepUntil(int64_t microSeconds) { System_SleepUntilMicroSeconds(static_cast<uint64_t>(microSeconds)); }

// Fine pacing below this measured rate gives way to frame skipping.
constexpr int32_t kFinePacingRate = 54;
constexpr int64_t kFrameMicroSeconds = 16650;

// Frames are counted over two alternating 500 ms windows, whose sum is the rate: 30 and 29 give
// 59.
struct FrameCounter {
  bool started = false;
  int32_t windowCounts[2] = {};
  int windowIndex = 0;
  int32_t runningCount = 0;
  int32_t windowStart = 0;
};
FrameCounter Counter;

// Must run before PaceFrame stamps FrameStart anew, since the newest length is measured from the
// old one.
void ShiftDurations(Game_FramePacing& pacing, int32_t now) {
  pacing.Durations[2] = pacing.Durations[1];
  pacing.Durations[1] = pacing.Durations[0];
  pacing.Durations[0] = now - pacing.FrameStart;
}

// With 17 ms frames, a drawn frame of 20 ms makes Lateness 3 and the next frame is skipped; if
// that one takes 5 ms, Lateness becomes -12, a reserve for later drawn frames.
void PaceBySkipping(Game_FramePacing& pacing, const Game_PacingClock& clock) {
  int32_t now = clock.NowMilliSeconds();
  int32_t late = now - pacing.FrameLength - pacing.FrameStart;
  if (pacing.DrawFlag)
    pacing.Lateness += std::max(0, late);
  else
    pacing.Lateness = late;
  ShiftDurations(pacing, now);
  if (pacing.Lateness <= 0) {
    if (pacing.DrawFlag) {
      // Lengths of 12, 17 and 17 ms leave 4 of the 50 ms to wait.
      int32_t wait = std::max(0, pacing.ThreeFrameBudget - pacing.Durations[0] - pacing.Durations[1] -
                                     pacing.Durations[2]);
      clock.WaitMilliSeconds(wait);
      pacing.Durations[0] += wait;
      FrameWaitBalance -= wait;
    }
    pacing.DrawFlag = true;
    pacing.LateCount = 0;
    return;
  }
  ++pacing.LateCount;
  pacing.DrawFlag = false;
  // A skipped frame that was late too is followed by a drawn one, and the debt is dropped.
  if (pacing.LateCount > 1) {
    pacing.DrawFlag = true;
    pacing.LateCount = 0;
    pacing.Lateness = 0;
  }
}

bool PaceFinely(Game_FramePacing& pacing, const Game_PacingClock& clock) {
  ShiftDurations(pacing, clock.NowMilliSeconds());
  // With no balance, a frame of 5 ms waits 11 ms here; the loop below covers the rest.
  clock.WaitMilliSeconds(std::max(0, FrameWaitBalance - pacing.Durations[0] + 16));
  // The spin sleeps between its pumps until one pump's length before the
  // end: a pump is several trips to the window server, and the last one
  // still ends about when a pump spun on would have.
  const int64_t end = pacing.FrameStamp + kFrameMicroSeconds;
  bool goOn = true;
  for (int64_t now = clock.NowMicroSeconds(); goOn && now <= end; now = clock.NowMicroSeconds()) {
    goOn = clock.PumpMessages() != -1;
    const int64_t pumpLength = clock.NowMicroSeconds() - now;
    // With the end at 16,650 and a 100 us pump begun at 1,000, it sleeps until 16,551, so that the
    // last pump passes the end.
    if (goOn && now + 2 * pumpLength <= end) clock.SleepUntilMicroSeconds(end + 1 - pumpLength);
  }
  FrameWaitBalance = 0;
  pacing.Lateness = 0;
  if (pacing.DrawCredit >= 1.0f) pacing.DrawFlag = true;
  return goOn;
}

}  // namespace

const Game_PacingClock LibraryPacingClock = {LibraryNowMilliSeconds, LibraryNowMicroSeconds, LibraryWait,
                                             LibrarySleepUntil, Library_PumpMessages};

int32_t FrameWaitBalance = 0;
int64_t FrameStamps[5] = {};
int32_t MeasuredFrameRate = 0;
int32_t PlaySeconds = 0;
int32_t SecondStart = 0;

void BeginFramePacing(Game_FramePacing& pacing, int frameFactor, const Game_PacingClock& clock) {
  pacing.DrawCredit = 0.0f;
  pacing.FrameStart = clock.NowMilliSeconds();
  // 60 fps gives 17 ms and 50 ms, 30 fps 33 ms and 100 ms.
  pacing.DefaultFrameLength = pacing.FrameLength = static_cast<int32_t>(frameFactor * 16.6 + 0.5);
  pacing.ThreeFrameBudget = static_cast<int32_t>(frameFactor * 16.6 * 3 + 0.5);
  for (auto& d : pacing.Durations) d = pacing.FrameLength;
  pacing.LateCount = 0;
  pacing.Lateness = 0;
}

bool PaceFrame(Game_FramePacing& pacing, const Game_PacingClock& clock) {
  bool goOn = true;
  // The rate is 0 until the first window closes, so pacing starts on the skipping path.
  if (MeasuredFrameRate < kFinePacingRate)
    PaceBySkipping(pacing, clock);
  else
    goOn = PaceFinely(pacing, clock);
  pacing.DrawCredit += FrameSkip.Step;
  pacing.FrameStart = clock.NowMilliSeconds();
  pacing.FrameStamp = clock.NowMicroSeconds();
  return goOn;
}

void MarkFrameDrawn(Game_FramePacing& pacing) {
  pacing.DrewLastFrame = true;
  pacing.DrawCredit = 0.0f;
}

int32_t CountFrames(bool countThisFrame, const Game_PacingClock& clock) {
  int32_t now = clock.NowMilliSeconds();
  // Without this first stamp the whole clock value would count as time played.
  if (!Counter.started) {
    Counter.started = true;
    Counter.windowStart = SecondStart = now;
  }
  if (countThisFrame) {
    ++Counter.runningCount;
    if (now - Counter.windowStart >= 500) {
      Counter.windowCounts[Counter.windowIndex] = Counter.runningCount;
      Counter.windowIndex = (Counter.windowIndex + 1) % 2;
      Counter.runningCount = 0;
      Counter.windowStart = now;
    }
  }
  // 2,350 ms add 2 seconds and leave 350 ms for the next call.
  if (now - SecondStart >= 1000) {
    int32_t seconds = (now - SecondStart) / 1000;
    PlaySeconds += seconds;
    SecondStart += seconds * 1000;
  }
  MeasuredFrameRate = Counter.windowCounts[0] + Counter.windowCounts[1];
  return MeasuredFrameRate;
}

void ResetFrameCounter() {
  Counter = {};
  MeasuredFrameRate = 0;
  PlaySeconds = 0;
  SecondStart = 0;
}
