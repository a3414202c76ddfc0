#include "Software/MemImgFourCorner.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// ---- Pixels of whole shapes. ----

// Draw counts: an add of 1 per channel on black, so each pixel tells how
// many triangles drew it.
struct Counted {
  Image src, dest;
  Counted(int w, int h) : src(w, h, 1), dest(64, 64, 1) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) src.Set(x, y, 0x00010101);
    MemImgSetBlendMode(2, 255);
    MemImgDrawState.BlendMode = 2;
    MemImgSetDrawBright(0xFFFFFF);
    SetArea({0, 0, 64, 64});
  }
  int At(int x, int y) const { return static_cast<int>(dest.Get(x, y) & 0xFF); }
  void Draw(const MemImgQuadCorner (&c)[4]) { MemImgBlitQuad(&dest.m, &src.m, c, 0, nullptr); }
};

// A 40 x 20 source whose pixel (x, y) is x + 256 y + 1, drawn in mode 0
// into a rectangle of the corners; then dest (x, y) must show source
// (column(x), y - 10) inside columns left..right - 1, rows 10-29, and 0
// elsewhere.
void ExpectRectangle(const MemImgQuadCorner (&c)[4], int left, int right, int (*column)(int x)) {
  MemImgInitTables();
  Image src(40, 20, 1), dest(64, 64, 1);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) src.Set(x, y, static_cast<uint32_t>(x + 256 * y + 1));
  MemImgSetBlendMode(0, 0);
  MemImgDrawState.BlendMode = 0;
  MemImgSetDrawBright(0xFFFFFF);
  SetArea({0, 0, 64, 64});
  MemImgBlitQuad(&dest.m, &src.m, c, 0, nullptr);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool inside = x >= left && x < right && y >= 10 && y < 30;
      ASSERT_EQ(dest.Get(x, y), inside ? src.Get(column(x), y - 10) : 0u) << x << "," << y;
    }
}

TEST(MemImgFourCornerTest, UprightRectangleShowsTheSourceOnce) {
  ExpectRectangle({{10, 10}, {50, 10}, {10, 30}, {50, 30}}, 10, 50, [](int x) { return x - 10; });
}

TEST(MemImgFourCornerTest, TheDiagonalIsDrawnTwice) {
  MemImgInitTables();
  Counted q(40, 20);
  q.Draw({{10, 10}, {50, 10}, {10, 30}, {50, 30}});
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool inside = x >= 10 && x < 50 && y >= 10 && y < 30;
      // The diagonal from (50, 10) to (10, 30) falls on x = 50 - 2k at row 10 + k.
      const bool diagonal = inside && y > 10 && x == 50 - 2 * (y - 10);
      ASSERT_EQ(q.At(x, y), diagonal ? 2 : inside ? 1 : 0) << x << "," << y;
    }
}

// Corners 1 and 3 of a square exchanged: the triangles overlap in the lower
// quarter and leave the upper one empty.
TEST(MemImgFourCornerTest, ExchangedCornersOverlap) {
  MemImgInitTables();
  Counted q(8, 8);
  q.Draw({{10, 10}, {50, 50}, {10, 50}, {50, 10}});
  EXPECT_EQ(q.At(30, 45), 2);
  EXPECT_EQ(q.At(30, 15), 0);
  EXPECT_EQ(q.At(15, 30), 1);
  EXPECT_EQ(q.At(45, 30), 1);
}

// A trapezoid, a mirrored parallelogram and degenerate shapes: every pixel
// whose centre lies inside is drawn, those on the shared diagonal twice, and
// nothing outside the shape's box.
TEST(MemImgFourCornerTest, OtherShapes) {
  MemImgInitTables();
  struct Case {
    const char* what;
    MemImgQuadCorner c[4];
    int inside[2], outside[2];  // sample points, {-1, -1} for none
    int most;                   // the most draws of one pixel
    int drawn;                  // pixels drawn at least once, -1 not counted
  };
  const Case kCases[] = {
      {"trapezoid", {{20, 10}, {40, 10}, {10, 30}, {50, 30}}, {30, 20}, {12, 12}, 2, -1},
      {"mirrored parallelogram", {{40, 10}, {10, 10}, {50, 30}, {20, 30}}, {30, 20}, {12, 28}, 2, -1},
      {"collinear corners", {{10, 10}, {20, 20}, {30, 30}, {40, 40}}, {-1, -1}, {20, 20}, 0, 0},
      {"four equal corners", {{20, 20}, {20, 20}, {20, 20}, {20, 20}}, {-1, -1}, {20, 20}, 0, 0},
      {"corners 2 and 3 equal", {{10, 10}, {40, 10}, {10, 40}, {10, 40}}, {15, 15}, {35, 35}, 1, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Counted q(16, 8);
    q.Draw(c.c);
    if (c.inside[0] >= 0) {
      EXPECT_GE(q.At(c.inside[0], c.inside[1]), 1);
    }
    EXPECT_EQ(q.At(c.outside[0], c.outside[1]), 0);
    int drawn = 0, most = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        drawn += q.At(x, y) > 0;
        most = std::max(most, q.At(x, y));
      }
    if (c.drawn >= 0) {
      EXPECT_EQ(drawn, c.drawn);
    }
    EXPECT_EQ(most, c.most);
  }
}

// Mirrored left to right: the columns show the source backwards, one
// column to the right, as the texture coordinates run from W down to 0.
TEST(MemImgFourCornerTest, MirroredRectangle) {
  ExpectRectangle({{50, 10}, {10, 10}, {50, 30}, {10, 30}}, 11, 51, [](int x) { return 50 - x; });
}

}  // namespace
