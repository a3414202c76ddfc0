// The vertical-blank wait over a scripted clock: the calibration's period,
// its refusal of jittering intervals, and how long the wait sleeps.
#include "Windows/DirectDrawWin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Windows/SystemWin.h"

namespace {

// A display whose blanks come every `period` ms (plus a jitter pattern);
// sleeps and blank waits move the clock on.
struct FakeDisplay {
  double ticksPerMs = 0;
  double now = 0;
  double periodMs = 1000.0 / 60;
  std::vector<double> jitterMs;  // added to successive blanks
  size_t blanks = 0;
  std::vector<unsigned> sleeps;
};
FakeDisplay g_fake;

unsigned long long Now() { return static_cast<unsigned long long>(g_fake.now); }
void Sleep(unsigned ms) {
  g_fake.sleeps.push_back(ms);
  g_fake.now += (ms ? ms : 0.01) * g_fake.ticksPerMs;
}
void WaitForBlank(void*) {
  const double period = g_fake.periodMs * g_fake.ticksPerMs;
  double next = (std::floor(g_fake.now / period) + 1) * period;
  if (!g_fake.jitterMs.empty()) next += g_fake.jitterMs[g_fake.blanks % g_fake.jitterMs.size()] * g_fake.ticksPerMs;
  ++g_fake.blanks;
  g_fake.now = next;
}
constexpr DirectDrawClock kFake = {Now, Sleep, WaitForBlank};

class DirectDrawWait : public testing::Test {
 protected:
  void SetUp() override {
    Time_InitializeCounter();
    g_fake = FakeDisplay{};
    g_fake.ticksPerMs = static_cast<double>(Time_MilliSecondsToPerformanceCount(1000)) / 1000.0;
    static int object;
    DirectDraw7_SetClockForTest(&kFake, &object);
  }
  void TearDown() override { DirectDraw7_SetClockForTest(nullptr, nullptr); }
};

}  // namespace

TEST_F(DirectDrawWait, SixtyHertzIsMeasuredAndTheWaitSleepsUntilShortlyBefore) {
  DirectDraw7_CalibrateVSync();
  const double periodMs = DirectDraw7_GetPeriod() / g_fake.ticksPerMs;
  EXPECT_NEAR(periodMs, 1000.0 / 60, 0.05);
  // Right after a blank: sleep in 1 ms steps until about 13.7 ms, then the driver's wait.
  const double start = g_fake.now;
  g_fake.sleeps.clear();
  DirectDraw7_WaitVBlank();
  int oneMs = 0;
  for (unsigned s : g_fake.sleeps) oneMs += s == 1;
  EXPECT_GE(oneMs, 12);
  EXPECT_LE(oneMs, 14);
  EXPECT_NEAR((g_fake.now - start) / g_fake.ticksPerMs, 1000.0 / 60, 0.5);
  // A wait more than a period after the last one waits at once.
  g_fake.now += 40 * g_fake.ticksPerMs;
  g_fake.sleeps.clear();
  DirectDraw7_WaitVBlank();
  ASSERT_EQ(g_fake.sleeps.size(), 1u);
  EXPECT_EQ(g_fake.sleeps[0], 0u);
}

TEST_F(DirectDrawWait, JitterOfAMillisecondLeavesThePeriodUnmeasured) {
  g_fake.jitterMs = {0.0, 1.2};
  DirectDraw7_CalibrateVSync();
  EXPECT_EQ(DirectDraw7_GetPeriod(), ~0ull);
  // Unmeasured: 4 ms after the last wait.
  const double start = g_fake.now;
  g_fake.jitterMs.clear();
  DirectDraw7_WaitVBlank();
  EXPECT_GE((g_fake.now - start) / g_fake.ticksPerMs, 4.0);
}

TEST(DirectDrawObject, NoObjectMeansNoWait) {
  DirectDraw7_SetClockForTest(nullptr, nullptr);
  DirectDraw7_Release();
  EXPECT_EQ(DirectDraw7_GetObject(), nullptr);
  DirectDraw7_WaitVBlank();
  DirectDraw7_CalibrateVSync();
  EXPECT_EQ(DirectDraw7_GetPeriod(), ~0ull);
}
