// The hardware back ends' circle and ellipse walk, against the software
// renderer's ellipses drawn into a picture of the same size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "Graphics/CircleRaster.h"
#include "Software/MemImg.h"
#include "Software/MemImgDrawFunction3.h"
#include "Support/MemImgImage.h"

using test_support::MemImgImage;

namespace {

constexpr int kWidth = 160, kHeight = 120;
const GraphicsRect kArea = {0, 0, kWidth, kHeight};

// What the walk hands out, drawn as the back ends draw it (every point and
// span lights its pixels once), with counts kept.
struct Recorder final : CircleRasterOutput {
  std::vector<int> hits = std::vector<int>(kWidth * kHeight, 0);
  std::map<int, int> spansPerRow;
  int points = 0;
  GraphicsRect area = kArea;
  bool outside = false;

  void Point(int x, int y) override {
    ++points;
    Hit(x, y);
  }
  void Span(int row, int left, int right) override {
    ++spansPerRow[row];
    for (int x = left; x <= right; ++x) Hit(x, row);
  }
  void Hit(int x, int y) {
    if (x < area.left || x >= area.right || y < area.top || y >= area.bottom) {
      outside = true;
      return;
    }
    ++hits[y * kWidth + x];
  }
  std::vector<bool> Lit() const {
    std::vector<bool> lit(hits.size());
    std::transform(hits.begin(), hits.end(), lit.begin(), [](int h) { return h > 0; });
    return lit;
  }
};

Recorder Walk(const CircleRasterShape& shape, const GraphicsRect& area = kArea) {
  Recorder recorder;
  recorder.area = area;
  std::vector<uint8_t> rows(kHeight, 0xEE);  // the walk clears it
  CircleRaster_Draw(shape, area, rows.data(), recorder);
  return recorder;
}

// The software renderer's ellipse over black in white, as lit pixels.
std::vector<bool> Software(int x, int y, int rx, int ry, bool fill, const GraphicsRect& area = kArea) {
  MemImgInitTables();
  MemImgImage image(kWidth, kHeight, MemImgFormatXRGB8888);
  MemImgSetDrawArea(&area);
  MemImgSetBlendMode(0, 255);
  MemImgSetDrawBright(0xFFFFFF);
  MemImgEllipse(&image.m, x, y, rx, ry, 0xFFFFFF, fill ? 1 : 0);
  std::vector<bool> lit(kWidth * kHeight);
  for (int row = 0; row < kHeight; ++row) {
    for (int column = 0; column < kWidth; ++column) lit[row * kWidth + column] = (image.Get(column, row) & 0xFFFFFF) != 0;
  }
  return lit;
}

int Differences(const std::vector<bool>& a, const std::vector<bool>& b) {
  int count = 0;
  for (size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
  return count;
}

struct Case {
  int x, y, rx, ry;
};

// Radii from 0 up, odd and even, wide and tall, centres on and off the
// picture and radii far larger than it.
const Case kCases[] = {{80, 60, 0, 0},     {80, 60, 1, 1},       {80, 60, 2, 2},     {80, 60, 7, 7},
                       {80, 60, 40, 40},   {80, 60, 59, 59},     {3, 4, 30, 30},     {150, 110, 25, 25},
                       {80, 60, 30, 12},   {80, 60, 12, 30},     {80, 60, 1, 9},     {80, 60, 75, 1},
                       {80, 60, 21, 20},   {-20, 60, 60, 45},    {80, 5000, 4990, 4990}, {80, -30000, 60, 30055},
                       {80, 60, 30000, 2}, {-1000, 200, 1100, 1100}};

// Circles and ellipses light what the software renderer lights, outline and
// filled, wherever the draw area cuts them.
TEST(CircleRaster, LightsThePixelsTheSoftwareRendererLights) {
  for (const GraphicsRect& area : {kArea, GraphicsRect{20, 15, 130, 100}}) {
    for (const Case& c : kCases) {
      for (const bool fill : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " radii " << c.rx << "," << c.ry << " fill " << fill
                                        << " area left " << area.left);
        // The software renderer has no circle of radius 0: the walk lights the centre.
        std::vector<bool> expected(kWidth * kHeight, false);
        if (c.rx == 0) {
          if (c.x >= area.left && c.x < area.right && c.y >= area.top && c.y < area.bottom)
            expected[c.y * kWidth + c.x] = true;
        } else {
          expected = Software(c.x, c.y, c.rx, c.ry, fill, area);
        }
        const Recorder recorder = Walk({c.x, c.y, c.rx, c.ry, c.rx == c.ry, fill, false, false}, area);
        EXPECT_FALSE(recorder.outside);
        EXPECT_EQ(Differences(recorder.Lit(), expected), 0);
        if (c.rx == c.ry && c.rx > 0) {
          // The ellipse walk of equal radii lights the same circle.
          EXPECT_EQ(Differences(Walk({c.x, c.y, c.rx, c.ry, false, fill, false, false}, area).Lit(), expected), 0);
        }
        if (fill) {
          // Each row once, so a blended fill blends each pixel once.
          for (const auto& [row, spans] : recorder.spansPerRow) EXPECT_EQ(spans, 1) << row;
          EXPECT_TRUE(std::all_of(recorder.hits.begin(), recorder.hits.end(), [](int h) { return h <= 1; }));
        }
      }
    }
  }
}

// The one-less flags make even-sized shapes: 2r wide and high, mirror images
// of themselves about the middle between the two centre columns and rows.
TEST(CircleRaster, OneLessFlagsDrawEvenSizedShapes) {
  for (const Case& c : {Case{80, 60, 10, 10}, Case{80, 60, 25, 25}, Case{80, 60, 30, 12}, Case{80, 60, 12, 30}}) {
    for (const bool fill : {false, true}) {
      for (const bool circle : {false, true}) {
        if (circle && c.rx != c.ry) continue;
        SCOPED_TRACE(testing::Message() << c.rx << "," << c.ry << " fill " << fill << " circle " << circle);
        const std::vector<bool> lit = Walk({c.x, c.y, c.rx, c.ry, circle, fill, true, true}).Lit();
        int left = kWidth, right = -1, top = kHeight, bottom = -1;
        for (int y = 0; y < kHeight; ++y) {
          for (int x = 0; x < kWidth; ++x) {
            if (!lit[y * kWidth + x]) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            // The mirror of (x, y) about (x - 0.5, y - 0.5).
            EXPECT_TRUE(lit[(2 * c.y - 1 - y) * kWidth + (2 * c.x - 1 - x)]) << x << "," << y;
          }
        }
        EXPECT_EQ(left, c.x - c.rx);
        EXPECT_EQ(right, c.x + c.rx - 1);
        EXPECT_EQ(top, c.y - c.ry);
        EXPECT_EQ(bottom, c.y + c.ry - 1);
      }
    }
  }
}

// Radius 0: the outline names its centre four times, the fill one row of
// one pixel; a zero ellipse radius draws nothing; shapes wholly outside the
// area hand out nothing.
TEST(CircleRaster, SmallestAndHiddenShapes) {
  Recorder dot = Walk({40, 30, 0, 0, true, false, false, false});
  EXPECT_EQ(dot.points, 4);
  EXPECT_EQ(dot.hits[30 * kWidth + 40], 4);
  dot = Walk({40, 30, 0, 0, true, true, false, false});
  EXPECT_EQ(dot.spansPerRow.size(), 1u);
  EXPECT_EQ(dot.hits[30 * kWidth + 40], 1);
  for (const bool fill : {false, true}) {
    for (const Case& c : {Case{40, 30, 0, 9}, Case{40, 30, 9, 0}, Case{-50, 60, 40, 40}, Case{80, 300, 60, 100},
                          Case{80, -600, 500, 500}}) {
      const Recorder r = Walk({c.x, c.y, c.rx, c.ry, false, fill, false, false});
      EXPECT_EQ(r.points, 0) << c.rx << "," << c.ry;
      EXPECT_TRUE(r.spansPerRow.empty()) << c.rx << "," << c.ry;
    }
  }
}

}  // namespace
