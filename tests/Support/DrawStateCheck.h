#pragma once
// The part of the draw state a game sets and expects to keep: the draw
// area, the blend mode and parameter and the brightness, checked at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "Graphics/GraphicsDrawState.h"

namespace test_support {

inline void ExpectDrawState(const GraphicsRect& area, int blendMode, int blendParam, uint32_t brightness) {
  GraphicsRect held{};
  GetDrawAreaRect(&held);
  EXPECT_EQ(held.left, area.left);
  EXPECT_EQ(held.top, area.top);
  EXPECT_EQ(held.right, area.right);
  EXPECT_EQ(held.bottom, area.bottom);
  int mode = -1, param = -1;
  GetDrawBlendModeAndParam(&mode, &param);
  EXPECT_EQ(mode, blendMode);
  EXPECT_EQ(param, blendParam);
  EXPECT_EQ(Graphics_DrawState.brightness, brightness);
}

// The game's draw state set on the back screen, then found again after
// `change`, then set back to the whole width x height screen unblended.
inline void ExpectDrawStateKeptAcross(const std::function<void()>& change, int width, int height) {
  ASSERT_EQ(SetActiveDrawScreen(-2), 0);
  ASSERT_EQ(SetDrawAreaRect(4, 6, 100, 80), 0);
  ASSERT_EQ(SetBlendModeAndParam(2, 200), 0);
  ASSERT_EQ(SetBrightnessRGB(250, 240, 230), 0);
  change();
  EXPECT_EQ(GetActiveDrawScreen(), -2);
  ExpectDrawState({4, 6, 100, 80}, 2, 200, 0xFAF0E6u);
  SetDrawAreaRect(0, 0, width, height);
  SetBlendModeAndParam(0, 0);
  SetBrightnessRGB(255, 255, 255);
}

}  // namespace test_support
