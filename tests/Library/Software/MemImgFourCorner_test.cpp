#include "Software/MemImgFourCorner.h"

#include <gtest/gtest.h>

#include "Library/Software/MemImgBlitReference.h"

namespace {

using MemImgBlitReference::Image;

void SetArea(GraphicsRect area) { MemImgSetDrawArea(&area); }

// The two triangles are vertices 0-2 and 1-3 of these four.
TEST(MemImgFourCornerTest, VerticesCarryTheSourceCorners) {
  Image src(100, 50, 1);
  SetArea({0, 0, 200, 200});
  const MemImgQuadCorner corners[4] = {{10, 10}, {110, 10}, {10, 60}, {110, 60}};
  MemImgTriangleVertex v[4];
  ASSERT_TRUE(MemImgBlitQuadVertices(&src.m, corners, v));
  const int32_t expected[4][4] = {{10, 10, 0, 0}, {110, 10, 100, 0}, {10, 60, 0, 50}, {110, 60, 100, 50}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].X, expected[i][0]) << i;
    EXPECT_EQ(v[i].Y, expected[i][1]) << i;
    EXPECT_EQ(v[i].U, expected[i][2]) << i;
    EXPECT_EQ(v[i].V, expected[i][3]) << i;
  }
}

TEST(MemImgFourCornerTest, BoxTest) {
  Image src(4, 4, 1);
  MemImgTriangleVertex v[4];
  const MemImgQuadCorner square[4] = {{0, 0}, {5, 0}, {0, 5}, {5, 5}};
  SetArea({9, 0, 20, 20});  // maximum x + 4 equals the left edge
  EXPECT_FALSE(MemImgBlitQuadVertices(&src.m, square, v));
  SetArea({8, 0, 20, 20});  // one more
  EXPECT_TRUE(MemImgBlitQuadVertices(&src.m, square, v));
  SetArea({0, 9, 20, 20});
  EXPECT_FALSE(MemImgBlitQuadVertices(&src.m, square, v));
  SetArea({-1, 0, 20, 20});  // minimum x - 2 is left of the area: still inside
  EXPECT_TRUE(MemImgBlitQuadVertices(&src.m, square, v));
  SetArea({8, 8, 8, 20});  // empty area
  EXPECT_FALSE(MemImgBlitQuadVertices(&src.m, square, v));
  const MemImgQuadCorner equal[4] = {{3, 3}, {3, 3}, {3, 3}, {3, 3}};
  SetArea({0, 0, 20, 20});
  EXPECT_TRUE(MemImgBlitQuadVertices(&src.m, equal, v));
  // Box left of the area: nothing is drawn.
  Image dest(20, 20, 1);
  SetArea({9, 0, 20, 20});
  const auto before = dest.Buffer();
  MemImgBlitQuad(&dest.m, &src.m, square, 0, nullptr);
  EXPECT_EQ(dest.Buffer(), before);
}

TEST(MemImgFourCornerTest, ExtremeCornersWrapWithoutFault) {
  Image src(4, 4, 1);
  MemImgTriangleVertex v[4];
  const MemImgQuadCorner far[4] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, 0}, {0, INT32_MAX}, {1, 1}};
  SetArea({0, 0, 20, 20});
  MemImgBlitQuadVertices(&src.m, far, v);
  EXPECT_EQ(v[1].X, INT32_MAX);
}

}  // namespace
