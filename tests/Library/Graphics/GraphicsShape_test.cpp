#include "Graphics/GraphicsShape.h"

#include <gtest/gtest.h>

#include "Graphics/Mask.h"
#include "Support/SoftwareScreen.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

using Shapes = SoftwareScreen;

TEST_F(Shapes, RectangleOutlineEndsOnePixelIn) {
  // Added once per draw: every outline pixel, corners included, shows 1.
  SetBlendModeAndParam(2, 255);
  EXPECT_EQ(DrawRectangleShape(10, 10, 20, 20, 0x010101, 0), 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool edge = x >= 10 && x <= 19 && y >= 10 && y <= 19 && (x == 10 || x == 19 || y == 10 || y == 19);
      ASSERT_EQ(Pixel(x, y), edge ? 0x010101u : 0u) << x << "," << y;
    }
}

TEST_F(Shapes, FilledRectangleIsRightAndBottomExclusive) {
  EXPECT_EQ(DrawRectangleShape(10, 10, 20, 15, kWhite, 1), 0);
  EXPECT_EQ(Drawn(), 50);
  EXPECT_EQ(Pixel(19, 14), kWhite);
  EXPECT_EQ(Pixel(20, 14), 0u);
}

TEST_F(Shapes, ThickLines) {
  // Thickness 3 along x = 0 fills columns -1 to 1.
  EXPECT_EQ(DrawLineShape(0, 0, 0, 100, kWhite, 3), 0);
  for (int y = 0; y < kHeight; ++y) {
    EXPECT_EQ(Pixel(0, y), kWhite);
    EXPECT_EQ(Pixel(1, y), kWhite);
    EXPECT_EQ(Pixel(2, y), 0u);
  }
  // Thickness 4: a quadrangle two pixels to each side of x = 30, its right
  // edge drawn as the triangles draw their right ends.
  Clear(0);
  EXPECT_EQ(DrawLineShape(30, 5, 30, 40, kWhite, 4), 0);
  for (int x = 26; x <= 34; ++x) EXPECT_EQ(Pixel(x, 20) != 0, x >= 28 && x <= 32) << x;
  // A diagonal of thickness 6 covers its middle and not far beside it.
  Clear(0);
  EXPECT_EQ(DrawLineShape(5, 5, 40, 40, kWhite, 6), 0);
  EXPECT_EQ(Pixel(22, 22), kWhite);
  EXPECT_EQ(Pixel(24, 20), kWhite);
  EXPECT_EQ(Pixel(30, 14), 0u);
  // No length: nothing, and no fault.
  Clear(0);
  EXPECT_EQ(DrawLineShape(20, 20, 20, 20, kWhite, 4), 0);
  EXPECT_EQ(Drawn(), 0);
}

TEST_F(Shapes, CircleRefusalsAndRingRadii) {
  EXPECT_EQ(DrawCircleShape(30, 20, -1, kWhite, 1, 1), 0);
  EXPECT_EQ(Drawn(), 0);
  // Row 20 through the centre: thickness 2 spans radii 11 to 10, 3 spans 11 to 9.
  struct Case {
    int thickness, outer, inner;
  };
  for (const Case& c : {Case{2, 11, 10}, Case{3, 11, 9}}) {
    Clear(0);
    EXPECT_EQ(DrawCircleShape(30, 20, 10, kWhite, 0, c.thickness), 0);
    for (int x = 30 - 14; x <= 30; ++x)
      EXPECT_EQ(Pixel(x, 20) != 0, x >= 30 - c.outer && x <= 30 - c.inner) << c.thickness << ": " << x;
    for (int x = 30; x <= 30 + 14; ++x)
      EXPECT_EQ(Pixel(x, 20) != 0, x >= 30 + c.inner && x <= 30 + c.outer) << c.thickness << ": " << x;
  }
  // A one-pixel circle is the ellipse outline of equal radii.
  Clear(0);
  EXPECT_EQ(DrawCircleShape(30, 20, 10, kWhite, 0, 1), 0);
  const std::vector<uint32_t> circle = Pixels();
  Clear(0);
  EXPECT_EQ(DrawEllipseShape(30, 20, 10, 10, kWhite, 0, 1), 0);
  EXPECT_EQ(Pixels(), circle);
}

TEST_F(Shapes, EllipseRings) {
  // The inner radius y of 3 + 1 - 4 is 0.
  EXPECT_EQ(DrawEllipseShape(30, 20, 5, 3, kWhite, 0, 8), -1);
  EXPECT_EQ(DrawEllipseShape(30, 20, 0, 3, kWhite, 0, 1), 0);
  EXPECT_EQ(Drawn(), 0);
  // A ring of thickness 3 about radii 12, 8: row 20 from 12 + 1 to 12 - 1.
  EXPECT_EQ(DrawEllipseShape(30, 20, 12, 8, kWhite, 0, 3), 0);
  for (int x = 30 - 16; x <= 30; ++x) EXPECT_EQ(Pixel(x, 20) != 0, x >= 30 - 13 && x <= 30 - 11) << x;
  // Column 30 from 8 + 1 to 8 - 1 above the centre.
  for (int y = 6; y <= 20; ++y) EXPECT_EQ(Pixel(30, y) != 0, y >= 20 - 9 && y <= 20 - 7) << y;
  // A ring reaching past the draw area, with a far centre, stays inside.
  Clear(0);
  EXPECT_EQ(DrawCircleShape(-40000, 20, 40010, kWhite, 0, 5), 0);
  EXPECT_GT(Drawn(), 0);
}

TEST_F(Shapes, Triangles) {
  EXPECT_EQ(DrawTriangleShape(10, 10, 40, 10, 10, 40, kWhite, 1), 0);
  EXPECT_EQ(Pixel(15, 15), kWhite);
  EXPECT_EQ(Pixel(35, 35), 0u);
  Clear(0);
  SetBlendModeAndParam(2, 255);
  EXPECT_EQ(DrawTriangleShape(10, 10, 40, 10, 10, 40, 0x010101, 0), 0);
  EXPECT_EQ(Pixel(20, 10), 0x010101u);
  EXPECT_EQ(Pixel(10, 20), 0x010101u);
  EXPECT_EQ(Pixel(15, 15), 0u);
}

TEST_F(Shapes, EmptyDrawAreaDrawsNothing) {
  SetDrawAreaRect(5, 5, 5, 30);
  EXPECT_EQ(DrawRectangleShape(0, 0, 64, 48, kWhite, 1), 0);
  EXPECT_EQ(DrawCircleShape(20, 20, 10, kWhite, 0, 4), 0);
  EXPECT_EQ(Drawn(), 0);
}

TEST_F(Shapes, WorkBuffersGrowOnly) {
  EXPECT_EQ(Graphics_ReserveWorkBuffer(3, 10), -1);
  EXPECT_EQ(Graphics_ReserveWorkBuffer(0, 100), 0);
  void* first = Graphics_WorkBuffer(0);
  EXPECT_EQ(Graphics_ReserveWorkBuffer(0, 50), 0);
  EXPECT_EQ(Graphics_WorkBuffer(0), first);
  EXPECT_EQ(Graphics_ReserveWorkBuffer(0, 1 << 20), 0);
  EXPECT_NE(Graphics_WorkBuffer(0), nullptr);
}

TEST_F(Shapes, FillGraphRect) {
  const int graph = CreateDrawableGraph(20, 10, 0);
  EXPECT_EQ(FillGraphRect(graph, 0, 0, 21, 1, 255, 0, 0, 255), -1);
  EXPECT_EQ(FillGraphRect(graph, -1, 0, 2, 2, 255, 0, 0, 255), -1);
  EXPECT_EQ(FillGraphRect(12345, 0, 0, 2, 2, 255, 0, 0, 255), -1);
  GraphicsRect area{};
  SetDrawAreaRect(1, 2, 30, 40);
  GetDrawAreaRect(&area);
  SetBlendModeAndParam(1, 77);
  EXPECT_EQ(FillGraphRect(graph, 2, 3, 5, 4, 300, 128, -5, 255), 0);
  MEMIMG* image = &Graphics_Image_GetGraphEntry(graph, 1)->memImg;
  const auto at = [image](int x, int y) { return *reinterpret_cast<uint32_t*>(MemImgPixelAddress(image, x, y)) & 0xFFFFFF; };
  // The blend mode of the draw state applies: alpha at 77 over black.
  EXPECT_EQ(at(2, 3), (255u * 77 >> 8) << 16 | (128u * 77 >> 8) << 8);
  EXPECT_EQ(at(7, 3), 0u);
  EXPECT_EQ(at(2, 7), 0u);
  int mode, param;
  GetDrawBlendModeAndParam(&mode, &param);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(param, 77);
  GraphicsRect now{};
  GetDrawAreaRect(&now);
  EXPECT_EQ(now.left, area.left);
  EXPECT_EQ(now.bottom, area.bottom);
  EXPECT_EQ(GetActiveDrawScreen(), screen);
}

// Thick diagonal lines go through the mask too.
TEST_F(Shapes, ThickLinesKeepToTheMask) {
  ASSERT_EQ(SetupMaskScreen(), 0);
  ASSERT_EQ(ClearMaskScreenTo(1), 0);
  EXPECT_EQ(DrawLineShape(5, 5, 40, 40, kWhite, 6), 0);
  EXPECT_EQ(DrawCircleShape(20, 20, 10, kWhite, 0, 4), 0);
  EXPECT_EQ(Drawn(), 0);
}

}  // namespace
