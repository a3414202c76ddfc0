#pragma once
// The part of the draw state a game sets and expects to keep: the draw
// area, the blend mode and parameter and the brightness, checked at once.
#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace test_support
