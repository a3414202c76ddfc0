#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/GameSettings.h"
#include "startup/FramePacing.h"

namespace {

// A simulated clock: waits and pumps advance it, nothing else does.
int64_t Now = 0;
int PumpCount = 0;
int64_t LastPump = 0;
int32_t SimMilliSeconds() { return static_cast<int32_t>(Now / 1000); }
int64_t SimMicroSeconds() { return Now; }
void SimWait(int32_t ms) { Now += static_cast<int64_t>(ms) * 1000; }
void SimSleepUntil(int64_t microSeconds) { Now = std::max(Now, microSeconds); }
int SimPump() {
  ++PumpCount;
  LastPump = Now;
  Now += 50;
  return 0;
}
const Game_PacingClock Clock = {SimMilliSeconds, SimMicroSeconds, SimWait, SimSleepUntil, SimPump};

struct PacingFixture : ::testing::Test {
  Game_FramePacing pacing;
  void SetUp() override {
    Now = 1000000;
    PumpCount = 0;
    FrameWaitBalance = 0;
    MeasuredFrameRate = 0;
    SetFrameSkipMode(0);
    ResetFrameCounter();
  }
  // One frame: pace, then `workMs` of game work; returns whether it drew.
  bool Frame(int workMs) {
    EXPECT_TRUE(PaceFrame(pacing, Clock));
    bool drawn = pacing.DrawFlag;
    if (drawn) MarkFrameDrawn(pacing);
    Now += static_cast<int64_t>(workMs) * 1000;
    return drawn;
  }
};

}  // namespace

TEST_F(PacingFixture, FrameLengthAndBudgetFollowTheFrameFactor) {
  struct Case {
    int factor, length, budget;
  } cases[] = {{1, 17, 50}, {2, 33, 100}, {3, 50, 149}, {4, 66, 199}};
  for (const Case& c : cases) {
    BeginFramePacing(pacing, c.factor, Clock);
    EXPECT_EQ(pacing.FrameLength, c.length) << c.factor;
    EXPECT_EQ(pacing.DefaultFrameLength, c.length) << c.factor;
    EXPECT_EQ(pacing.ThreeFrameBudget, c.budget) << c.factor;
    for (int d : pacing.Durations) EXPECT_EQ(d, c.length);
  }
}

TEST_F(PacingFixture, SkippingNeverLeavesTwoFramesInARowUndrawn) {
  BeginFramePacing(pacing, 1, Clock);
  Frame(1);
  std::vector<bool> drawn;
  // Every frame takes 40 ms of work: from the second on, each is late.
  for (int i = 0; i < 10; ++i) drawn.push_back(Frame(40));
  for (size_t i = 1; i < drawn.size(); ++i) EXPECT_TRUE(drawn[i] || drawn[i - 1]) << i;
  EXPECT_TRUE(drawn[0]);
  EXPECT_FALSE(drawn[1]);
  EXPECT_TRUE(drawn[2]);  // late twice: drawn, and the lateness forgotten
}

TEST_F(PacingFixture, OnTimeFramesAfterADrawAreStretchedToTheBudget) {
  BeginFramePacing(pacing, 2, Clock);  // 30 fps: 100 ms for three frames
  Frame(5);
  int64_t start = Now;
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(Frame(5)) << i;
  // Three frames take the budget of 100 ms (waits are whole milliseconds).
  double perFrame = (Now - start) / 30000.0;
  EXPECT_NEAR(perFrame, 100.0 / 3, 1.0);
  EXPECT_LT(FrameWaitBalance, 0);
}

TEST_F(PacingFixture, FinePacingSpinsToTheMicroSecondFrame) {
  BeginFramePacing(pacing, 1, Clock);
  MeasuredFrameRate = 60;
  pacing.DrawFlag = true;
  Frame(3);
  for (int i = 0; i < 20; ++i) {
    int64_t stamp = pacing.FrameStamp;
    EXPECT_TRUE(Frame(3));
    EXPECT_GT(pacing.FrameStamp - stamp, 16650);
    EXPECT_LT(pacing.FrameStamp - stamp, 16650 + 200);
    // Messages are handled until the frame begins.
    EXPECT_GE(LastPump, stamp + 16650 - 50);
  }
  EXPECT_GT(PumpCount, 0);
  EXPECT_EQ(FrameWaitBalance, 0);
}

TEST_F(PacingFixture, FinePacingWaitsForTheCreditAfterAnUndrawnFrame) {
  // Frames left undrawn before the first draw, per frame-skip mode.
  struct Case {
    int mode, undrawn;
  } cases[] = {{0, 0}, {1, 1}, {2, 3}};
  for (const Case& c : cases) {
    SetFrameSkipMode(c.mode);
    BeginFramePacing(pacing, 1, Clock);
    MeasuredFrameRate = 60;
    // The frame before was left undrawn: one step of credit since the last draw.
    pacing.DrawFlag = false;
    pacing.DrawCredit = FrameSkip.Step;
    int undrawn = 0;
    while (!Frame(2)) ++undrawn;
    EXPECT_EQ(undrawn, c.undrawn) << c.mode;
    // Once set, every frame is drawn whatever the mode.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(Frame(2)) << c.mode;
  }
}

TEST_F(PacingFixture, FrameSkipModesClampAndName) {
  struct Case {
    int mode, kept;
    float step;
  } cases[] = {{-3, 0, 1.0f}, {0, 0, 1.0f}, {1, 1, 0.5f}, {2, 2, 0.25f}, {9, 2, 0.25f}};
  for (const Case& c : cases) {
    SetFrameSkipMode(c.mode);
    EXPECT_EQ(FrameSkip.Mode, c.kept);
    EXPECT_EQ(FrameSkip.Step, c.step);
  }
  EXPECT_STREQ(FrameSkipModeNames[1], "Skipx2");
}

TEST_F(PacingFixture, CountFramesMeasuresTheLastSecond) {
  EXPECT_EQ(CountFrames(true, Clock), 0);  // no window closed yet
  for (int i = 0; i < 120; ++i) {
    Now += 16667;
    CountFrames(true, Clock);
  }
  EXPECT_NEAR(MeasuredFrameRate, 60, 1);
  EXPECT_EQ(PlaySeconds, 2);

  // Not counting keeps the ring but still advances the play seconds.
  int32_t rate = MeasuredFrameRate;
  Now += 3500000;
  EXPECT_EQ(CountFrames(false, Clock), rate);
  EXPECT_EQ(PlaySeconds, 5);
}
