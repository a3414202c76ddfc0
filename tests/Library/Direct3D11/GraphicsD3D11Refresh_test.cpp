// The Direct3D 11 back end's settings refresh on the real device under
// Wine: a device that forgot every state it was sent draws the same again
// after the refresh, what was waiting in the batch is dropped, and only
// lights that exist are sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Direct3D11/GraphicsD3D11Refresh.h"
#include "Direct3D11/GraphicsD3D11Shape.h"
#include "Direct3D11/GraphicsD3D11Startup.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsScreen.h"
#include "Image/BaseImage.h"
#include "Support/D3D11TestSupport.h"
#include "Support/TestSupport.h"

using namespace d3d11_test;

namespace {

constexpr int kWidth = 40, kHeight = 30;

class D3D11Refresh : public TargetSuite<kWidth, kHeight> {
 protected:
  void SetUp() override {
    ResetCoreDrawState({0, 0, kWidth, kHeight});
    Graphics_DrawState.blendMode = 1;
    Graphics_DrawState.blendParam = 100;
    Graphics_DrawState.brightness = 0xFFC080;
    ASSERT_EQ(Begin(target), 0);
    Clear(target, 0xFF204060u);
  }

  // A blended box and a line, flushed.
  static std::vector<uint32_t> DrawPicture() {
    Clear(target, 0xFF204060u);
    EXPECT_EQ(Graphics_D3D11_DrawFilledBoxShape(3, 4, 30, 20, 0x80FF40u), 0);
    EXPECT_EQ(Graphics_D3D11_DrawLineShape(0, 25, 35, 25, 0xFFFFFFu), 0);
    return ReadPixels(target);
  }
};

// The device's own state is wiped; the cache still holds what was sent.
// Without the refresh nothing reaches the target; with it, the same picture.
TEST_F(D3D11Refresh, DeviceThatForgotItsStateDrawsTheSameAfterTheRefresh) {
  const std::vector<uint32_t> before = DrawPicture();
  ASSERT_NE(before[10 * kWidth + 10] & 0xFFFFFFu, 0x204060u);
  Graphics_D3D11_Objects.context->ClearState();
  EXPECT_NE(DrawPicture(), before);
  Graphics_D3D11_Objects.context->ClearState();
  ASSERT_EQ(Graphics_D3D11_StateCache_RefreshSettings(), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.force, 0);
  EXPECT_EQ(DrawPicture(), before);
}

// The restore after a device loss refreshes the settings when the graphics
// are kept, and leaves the device as it is when they are not.
TEST_F(D3D11Refresh, TheRestoreWithKeptGraphicsRefreshes) {
  const std::vector<uint32_t> before = DrawPicture();
  for (int keep : {0, 1}) {
    SCOPED_TRACE(keep);
    ASSERT_EQ(SetKeepGraphicsOnModeChange(keep), 0);
    Graphics_D3D11_Objects.context->ClearState();
    EXPECT_EQ(Graphics_D3D11_RestoreGraphSystem(0, -1, -1, -1, -1), 0);
    if (keep) EXPECT_EQ(DrawPicture(), before);
    else EXPECT_NE(DrawPicture(), before);
  }
  SetKeepGraphicsOnModeChange(0);
}

TEST_F(D3D11Refresh, WaitingVerticesAreDroppedAndTheNextDrawPreparesAgain) {
  ASSERT_EQ(Graphics_D3D11_DrawFilledBoxShape(0, 0, kWidth, kHeight, 0xFFFFFFu), 0);
  ASSERT_GT(Graphics_D3D11_Batch.count, 0);
  const int draws = Graphics_Present.drawCalls;
  ASSERT_EQ(Graphics_D3D11_StateCache_RefreshSettings(), 0);
  Graphics_Hardware_FlushVertices_Platform(0);
  EXPECT_EQ(Graphics_Present.drawCalls, draws);
  for (uint32_t p : ReadPixels(target)) ASSERT_EQ(p & 0xFFFFFFu, 0x204060u);
  EXPECT_EQ(Graphics_D3D11_StateCache.stateChanged, 1);
}

// Slot 2 holds a spot light and is on; slot 4 is marked on but never held a
// light: the refresh sends slot 2 again and leaves slot 4 out.
TEST_F(D3D11Refresh, OnlyLightsThatExistAreSent) {
  D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;
  D3D11LightRecord spot{};
  spot.type = 2;
  spot.diffuse[0] = 1.0f;
  spot.range = 100.0f;
  spot.theta = 0.5f;
  spot.phi = 1.0f;
  ASSERT_EQ(Graphics_D3D11_StateCache_SetLightState(2, spot), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetLightEnable(2, 1), 0);
  cache.lights[4] = {};
  cache.lightEnabled[4] = 1;
  ASSERT_EQ(cache.highestEnabledLight, 2);
  ASSERT_EQ(Graphics_D3D11_StateCache_RefreshSettings(), 0);
  EXPECT_EQ(cache.highestEnabledLight, 2);
  EXPECT_EQ(cache.lightEnabled[2], 1);
  EXPECT_EQ(cache.lights[2].type, 2);
  cache.lightEnabled[4] = 0;
  Graphics_D3D11_StateCache_SetLightEnable(2, 0);
}

}  // namespace
