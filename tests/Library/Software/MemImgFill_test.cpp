/*
 * Tests MemImgFillRect, which blends a colour into a rectangle, and MemImgClear, which stores a
 * value directly. Fixed cases cover clipping, blend results, refused image kinds and views; random
 * ones compare the whole buffer with an expected copy built from the bytes before the call. Fills
 * depend on the draw area, blend mode and brightness set beforehand, which the fixture resets for
 * each test. Clearing has to ignore that state, since tests use it to prepare images while an
 * earlier mode is still set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Library/Software/MemImgReference.h"
#include "Software/MemImgFill.h"
#include "Support/MemImgImage.h"

namespace {

namespace ref = memimg_reference;

using Image = test_support::MemImgImage;

class MemImgFill : public ::testing::Test {
 protected:
  void SetUp() override {
    MemImgInitTables();
    MemImgSetDrawBright(0xFFFFFF);
    MemImgSetBlendMode(0, 0);
    // Larger than any image used here, so clipping is left to the image bounds until a test sets
    // its own area.
    SetArea({0, 0, 10000, 10000});
  }
  // Takes the area by value so that callers can pass a braced list, which has no address of its
  // own to hand on.
  static void SetArea(GraphicsRect area) { MemImgSetDrawArea(&area); }
};

// Pixels of the 10 x 10 image that were changed from 0.
std::vector<std::pair<int, int>> Filled(const Image& image) {
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < image.m.Height; ++y)
    for (int x = 0; x < image.m.Width; ++x)
      if (image.Get(x, y) != 0) out.emplace_back(x, y);
  return out;
}

// Corners may come in any order: {10, 10, 2, 3} fills the same 8 x 7 pixels as {2, 3, 10, 10}.
// Right and bottom are exclusive, so equal edges fill nothing. A null rectangle stands for the
// whole draw area, and an expected {0, 0, 0, 0} gives an empty list.
TEST_F(MemImgFill, RectanglesAreOrderedAndClipped) {
  struct {
    GraphicsRect area;
    bool whole;
    GraphicsRect rect;
    GraphicsRect expected;
  } cases[] = {
      {{0, 0, 10, 10}, false, {10, 10, 2, 3}, {2, 3, 10, 10}},
      {{0, 0, 10, 10}, false, {2, 3, 10, 10}, {2, 3, 10, 10}},
      {{0, 0, 10, 10}, false, {4, 1, 4, 9}, {0, 0, 0, 0}},
      {{0, 0, 10, 10}, false, {1, 5, 9, 5}, {0, 0, 0, 0}},
      {{0, 0, 8, 6}, false, {-5, -5, 100, 100}, {0, 0, 8, 6}},
      {{2, 2, 5, 5}, true, {}, {2, 2, 5, 5}},
      {{2, 2, 5, 5}, false, {6, 6, 9, 9}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Image image;
    ASSERT_EQ(MemImgCreate(&image.m, 10, 10, 0, 1, 0, 0), 0);
    MemImgClear(&image.m, nullptr, 0);
    SetArea(c.area);
    MemImgFillRect(&image.m, c.whole ? nullptr : &c.rect, 0x00FFFFFF);
    std::vector<std::pair<int, int>> expected;
    for (int y = c.expected.top; y < c.expected.bottom; ++y)
      for (int x = c.expected.left; x < c.expected.right; ++x) expected.emplace_back(x, y);
    EXPECT_EQ(Filled(image), expected) << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom;
  }
}

// The results show the rounding. Alpha at 254 on black gives 0xFD = 253, which is 255 * 254 / 256
// rounded down, and multiplying white by 0x80 gives 0x7F = 127 from 255 * 128 / 256. Subtracting 0
// from 565 white still loses the lowest green bit, 0xFFFF to 0xFFDF. Parameter 0 stops additive
// blending but has no such effect on multiply.
TEST_F(MemImgFill, WorkedExamples) {
  struct {
    const char* what;
    int pixelFormat, mode, param;
    uint32_t bright, colour, destination, expected;
  } cases[] = {
      {"copy writes the fourth byte", 1, 0, 0, 0xFFFFFF, 0xAB123456, 0, 0xAB123456},
      {"copy with brightness 80", 1, 0, 0, 0x00808080, 0xAB123456, 0, 0xAB091A2B},
      {"alpha at 255 copies", 1, 1, 255, 0xFFFFFF, 0x00FFFFFF, 0, 0x00FFFFFF},
      {"alpha at 254 does not", 1, 1, 254, 0xFFFFFF, 0x00FFFFFF, 0, 0x00FDFDFD},
      {"additive at 0 leaves the image", 1, 2, 0, 0xFFFFFF, 0x00FFFFFF, 0x00101010, 0x00101010},
      {"multiply at 0 still multiplies", 1, 4, 0, 0xFFFFFF, 0x00808080, 0x00FFFFFF, 0x007F7F7F},
      {"mode 7 leaves the image", 1, 7, 128, 0xFFFFFF, 0x00FFFFFF, 0x00101010, 0x00101010},
      {"mode -1 leaves the image", 0, -1, 128, 0xFFFFFF, 0xFFFF, 0x1010, 0x1010},
      {"565 copy stores 16 bits", 0, 0, 0, 0xFFFFFF, 0xF81F, 0, 0xF81F},
      {"565 subtract 0 from white", 0, 3, 255, 0xFFFFFF, 0, 0xFFFF, 0xFFDF},
  };
  for (const auto& c : cases) {
    Image image;
    ASSERT_EQ(MemImgCreate(&image.m, 3, 2, 0, c.pixelFormat, 0, 0), 0);
    // Runs while the mode and brightness of the previous case are still set, so it relies on the
    // clear storing the value unblended.
    MemImgClear(&image.m, nullptr, c.destination);
    MemImgSetBlendMode(c.mode, c.param);
    MemImgSetDrawBright(c.bright);
    MemImgFillRect(&image.m, nullptr, c.colour);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(image.Get(x, y), c.expected) << c.what;
  }
}

TEST_F(MemImgFill, PaletteAlphaAndEightBitImagesAreNeverFilled) {
  struct {
    int pixelFormat, usePalette, useAlpha;
  } cases[] = {{0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {2, 0, 0}};
  // Each of these modes would draw on an ordinary image at parameter 128, so an unchanged buffer
  // can only be due to the kind of image.
  for (const auto& c : cases)
    for (int mode : {0, 1, 2, 4}) {
      Image image;
      ASSERT_EQ(MemImgCreate(&image.m, 5, 5, 0, c.pixelFormat, c.usePalette, c.useAlpha), 0);
      std::memset(image->PixelBuffer, 0x11, image->Pitch * 5);
      const std::vector<uint8_t> before = image.Buffer();
      MemImgSetBlendMode(mode, 128);
      MemImgFillRect(&image.m, nullptr, 0xFFFFFFFF);
      EXPECT_EQ(image.Buffer(), before) << c.pixelFormat << c.usePalette << c.useAlpha;
    }
}

TEST_F(MemImgFill, ViewFillsOnlyItsPixels) {
  // The view is declared second and therefore destroyed first, while the image whose pixels it
  // shares still exists.
  Image image, view;
  ASSERT_EQ(MemImgCreate(&image.m, 8, 8, 0, 0, 0, 0), 0);
  MemImgClear(&image.m, nullptr, 0);
  // Start (3, 2) and size 3 x 4 cover x 3 to 5 and y 2 to 5. The null rectangle below means the
  // whole view, not the whole parent image.
  MemImgMakeView(&view.m, &image.m, 3, 2, 3, 4);
  MemImgFillRect(&view.m, nullptr, 0x1234);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(image.Get(x, y), x >= 3 && x < 6 && y >= 2 && y < 6 ? 0x1234u : 0u) << x << "," << y;
}

TEST_F(MemImgFill, DrawAreaBeyondTheImageStaysInsideIt) {
  Image image;
  ASSERT_EQ(MemImgCreate(&image.m, 3, 4, 0, 1, 0, 0), 0);
  MemImgClear(&image.m, nullptr, 0);
  std::memset(image->PixelBuffer + 12, 0x77, image->Pitch - 12);  // padding of line 0
  SetArea({-10, -10, 100, 100});
  const GraphicsRect rect = {-3, -3, 50, 50};
  MemImgFillRect(&image.m, &rect, 0x00FFFFFF);
  EXPECT_EQ(Filled(image).size(), 12u);
  EXPECT_EQ(image->PixelBuffer[12], 0x77);
}

// The clear sets the pixels of its clipped rectangle and no other byte, at
// every pixel size, rows of any start and length around the 64-byte steps.
TEST_F(MemImgFill, ClearSetsOnlyItsRectangle) {
  std::mt19937 random(8);
  for (int pixelFormat : {0, 1, 2})
    for (int round = 0; round < 200; ++round) {
      // Up to 90 pixels make rows of at most 90, 180 or 360 bytes depending on the format, enough
      // to cross several 64-byte steps.
      const int width = 1 + random() % 90, height = 1 + random() % 5;
      Image image;
      ASSERT_EQ(MemImgCreate(&image.m, width, height, 0, pixelFormat, 0, 0), 0);
      for (int i = 0; i < image->Pitch * height; ++i) image->PixelBuffer[i] = static_cast<uint8_t>(random());
      std::vector<uint8_t> expected = image.Buffer();
      const bool whole = random() % 5 == 0;
      // Gives -4 to size + 3, so edges fall on both sides of the image. The two corners are drawn
      // independently and may be reversed.
      const auto coordinate = [&](int size) { return static_cast<int>(random() % (size + 8)) - 4; };
      const GraphicsRect rect = {coordinate(width), coordinate(height), coordinate(width), coordinate(height)};
      const uint32_t value = random();
      const int bytes = pixelFormat == 0 ? 2 : pixelFormat == 1 ? 4 : 1;
      // The corners are clamped but not swapped: when left exceeds right the loops below do
      // nothing, so the clear must leave such a rectangle alone, whereas MemImgFillRect puts the
      // corners in order.
      const GraphicsRect r = whole ? GraphicsRect{0, 0, width, height}
                                   : GraphicsRect{std::clamp<int>(rect.left, 0, width), std::clamp<int>(rect.top, 0, height),
                                                  std::clamp<int>(rect.right, 0, width),
                                                  std::clamp<int>(rect.bottom, 0, height)};
      // Copies the first 1, 2 or 4 bytes of the value, which are its low bytes on a little-endian
      // machine.
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) std::memcpy(&expected[y * image->Pitch + x * bytes], &value, bytes);
      MemImgClear(&image.m, whole ? nullptr : &rect, value);
      ASSERT_EQ(image.Buffer(), expected) << "format " << pixelFormat << " round " << round;
    }
}

// Every pixel, padding included, against the model over random images,
// draw states and rectangles, for every mode on both drawable formats.
TEST_F(MemImgFill, MatchesTheReferenceEverywhere) {
  std::mt19937 random(3);
  // Includes -1 and modes past the basic ones, so the model also decides which modes leave the
  // image unchanged.
  const int modes[] = {0, 1, 2, 3, 4, 5, 9, 10, 11, 12, -1};
  for (int pixelFormat = 0; pixelFormat <= 1; ++pixelFormat)
    for (int mode : modes)
      for (int round = 0; round < 60; ++round) {
        const int width = 1 + random() % 40, height = 1 + random() % 30;
        Image image;
        ASSERT_EQ(MemImgCreate(&image.m, width, height, 0, pixelFormat, 0, 0), 0);
        for (int i = 0; i < image->Pitch * height; ++i) image->PixelBuffer[i] = static_cast<uint8_t>(random());
        const std::vector<uint8_t> before = image.Buffer();
        const auto coordinate = [&](int size) { return static_cast<int>(random() % (size + 20)) - 10; };
        // Ordered and within the image, but possibly empty when two edges coincide; the rectangle
        // below may be reversed and reach up to 10 pixels outside.
        int a0 = random() % (width + 1), a1 = random() % (width + 1), b0 = random() % (height + 1),
            b1 = random() % (height + 1);
        const GraphicsRect area = {std::min(a0, a1), std::min(b0, b1), std::max(a0, a1), std::max(b0, b1)};
        SetArea(area);
        const bool whole = random() % 6 == 0;
        const GraphicsRect rect = {coordinate(width), coordinate(height), coordinate(width), coordinate(height)};
        const int pick = random() % 6;
        // Parameters 0 and 255 are picked on purpose in about a third of the rounds, as both have
        // special cases that a uniform choice would rarely hit.
        const int param = pick == 0 ? 0 : pick == 1 ? 255 : static_cast<int>(random() % 256);
        const uint32_t bright = random() % 3 == 0 ? 0xFFFFFF : random();
        const uint32_t colour = pixelFormat == 0 ? random() & 0xFFFF : random();
        MemImgSetBlendMode(mode, param);
        MemImgSetDrawBright(bright);
        MemImgFillRect(&image.m, whole ? nullptr : &rect, colour);

        const GraphicsRect r = ref::FillArea(whole ? nullptr : &rect, width, height, area);
        const int bytes = pixelFormat == 0 ? 2 : 4;
        // Starts from the old bytes, so pixels outside the rectangle and the padding are expected
        // to be unchanged.
        std::vector<uint8_t> expected = before;
        for (int y = r.top; y < r.bottom; ++y)
          for (int x = r.left; x < r.right; ++x)
            ref::BlendInPlace(expected.data() + y * image->Pitch + x * bytes, pixelFormat, mode, param, bright,
                              colour);
        ASSERT_EQ(image.Buffer(), expected) << "format " << pixelFormat << " mode " << mode << " p " << param
                                           << std::hex << " bright " << bright << " colour " << colour;
      }
}

}  // namespace
