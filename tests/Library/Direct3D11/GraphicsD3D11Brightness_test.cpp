// Full-brightness colours: hue and saturation kept, value raised to 255.
#include "Direct3D11/GraphicsD3D11Brightness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Inputs and expected outputs are ints, so rows can hold values outside 0 to 255.
struct Case {
  int r, g, b;
  int outR, outG, outB;
};

}  // namespace

TEST(MaxBrightness, TableOfColours) {
  // Black and greys have no hue and come out white. Exact halves go either way: 64 * 255 / 128 and
  // 100 * 255 / 200 are both 127.5, yet the first gives 127 and the second 128, so one scaling
  // step with a single rounding rule would not match the table.
  const Case cases[] = {
      {0, 0, 0, 255, 255, 255},       {10, 10, 10, 255, 255, 255},   {254, 254, 254, 255, 255, 255},
      {128, 64, 0, 255, 127, 0},      {0, 0, 1, 0, 0, 255},          {300, 0, 0, 255, 0, 0},
      {0, 128, 64, 0, 255, 127},      {64, 0, 128, 127, 0, 255},     {200, 100, 100, 255, 128, 128},
      {100, 200, 200, 128, 255, 255}, {100, 100, 200, 128, 128, 255}, {50, 100, 150, 85, 170, 255},
      // Out-of-range inputs are clamped on both sides.
      {-40, 128, 0, 0, 255, 0},       {-1, -1, -1, 255, 255, 255},   {999, 999, -5, 255, 255, 0},
  };
  for (const Case& c : cases) {
    // No row expects 1, so an output left unwritten shows up.
    unsigned char r = 1, g = 1, b = 1;
    Graphics_RGBToMaxBrightnessRGB(c.r, c.g, c.b, &r, &g, &b);
    EXPECT_EQ(r, c.outR) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(g, c.outG) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(b, c.outB) << c.r << "," << c.g << "," << c.b;
  }
}

TEST(MaxBrightness, EveryColourKeepsItsOrderAndReachesFullValue) {
  // Steps of 5 reach both 0 and 255.
  for (int r = 0; r < 256; r += 5) {
    for (int g = 0; g < 256; g += 5) {
      for (int b = 0; b < 256; b += 5) {
        unsigned char o[3];
        Graphics_RGBToMaxBrightnessRGB(r, g, b, &o[0], &o[1], &o[2]);
        const int in[3] = {r, g, b};
        EXPECT_EQ(std::max({o[0], o[1], o[2]}), 255);
        for (int i = 0; i < 3; ++i) {
          for (int j = 0; j < 3; ++j) {
            // Only strictly greater inputs are compared, and their outputs may be equal because
            // rounding can merge close channels.
            if (in[i] > in[j]) {
              ASSERT_GE(o[i], o[j]) << r << "," << g << "," << b;
            }
          }
        }
      }
    }
  }
}
