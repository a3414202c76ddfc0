/*
 * Loads small hand-made images into MemImg images of several pixel formats and checks the stored
 * pixels, palettes and flags, then does the same for rectangle copies and clears. Decoded and
 * DecodedPalette supply the sources, and a source must stay alive until its load has returned.
 * Loads and copies report failure with a negative result. Many tests fill the target with a known
 * value first, so that a write in the wrong place shows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Software/MemImg.h"
#include "Support/MemImgImage.h"

namespace {

using Image = test_support::MemImgImage;

// A decoded image over caller-owned pixels.
struct Decoded {
  BASEIMAGE image{};
  std::vector<uint32_t> pixels;
  // image.Pixels points into the vector's own storage, so pixels must not be resized afterwards,
  // and a copy of this struct would still point at the first one's pixels.
  Decoded(int width, int height, std::vector<uint32_t> xrgb, uint32_t alphaMask = 0) : pixels(std::move(xrgb)) {
    ColorFormat_Setup(&image.Format, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, alphaMask, 0, 0, 0);
    image.Width = width;
    image.Height = height;
    image.Pitch = width * 4;
    image.Pixels = pixels.data();
  }
};

struct DecodedPalette {
  BASEIMAGE image{};
  std::vector<uint8_t> indices;
  DecodedPalette(int width, int height, std::vector<uint8_t> values) : indices(std::move(values)) {
    ColorFormat_Setup(&image.Format, 8, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, 0, 0, 0);
    image.Width = width;
    image.Height = height;
    image.Pitch = width;
    image.Pixels = indices.data();
  }
};

TEST(MemImgFromBaseImage, EightBitImageTakesTheRedChannel) {
  // Red holds 10, 20, 30 and 40, while green and blue hold other values, so taking the wrong
  // channel fails. The top byte 0xFF of the third pixel must have no effect.
  Decoded source(2, 2, {0x000A0102, 0x00140304, 0xFF1E0506, 0x00280708});
  Image image;
  ASSERT_EQ(MemImgCreate(&image.m, 2, 2, 0, 2, 0, 0), 0);
  ASSERT_EQ(MemImgFromBaseImage(&source.image, nullptr, &image.m, 0, 0, 2, 2, 0, 0, 1), 0);
  EXPECT_EQ(image.Read<uint8_t>(0, 0), 10);
  EXPECT_EQ(image.Read<uint8_t>(1, 0), 20);
  EXPECT_EQ(image.Read<uint8_t>(0, 1), 30);
  EXPECT_EQ(image.Read<uint8_t>(1, 1), 40);
  EXPECT_EQ(image->UseTransColor, 1);
}

TEST(MemImgFromBaseImage, EightBitImageReportsAFailedConversion) {
  Decoded source(2, 2, {0, 0, 0, 0});
  Image image;
  ASSERT_EQ(MemImgCreate(&image.m, 2, 2, 0, 2, 0, 0), 0);
  // The source width is 0, which must give a negative result.
  EXPECT_LT(MemImgFromBaseImage(&source.image, nullptr, &image.m, 0, 0, 0, 2, 0, 0, 0), 0);
}

TEST(MemImgFromBaseImage, PaletteEntriesTakeTheHighBits) {
  DecodedPalette source(3, 1, {0, 1, 2});
  source.image.Format.Palette[1] = {0xFF, 0x80, 0x08, 0x77};
  source.image.Format.Palette[255] = {0x10, 0x20, 0x30, 0x40};
  // The first palette byte goes to the lowest bits and the fourth is dropped. For entry 1 in 16
  // bits, 0xFF >> 3 = 31, 0x80 >> 2 = 32 and 0x08 >> 3 = 1, so 1 << 11 | 32 << 5 | 31 = 0x0C1F.
  struct {
    int pixelFormat;
    uint32_t entry1, entry255;
  } cases[] = {{0, 0x0C1F, 0x3102}, {1, 0x000880FF, 0x00302010}};
  for (const auto& c : cases) {
    Image image;
    ASSERT_EQ(MemImgCreate(&image.m, 3, 1, 0, c.pixelFormat, 1, 0), 0);
    ASSERT_GE(MemImgFromBaseImage(&source.image, nullptr, &image.m, 0, 0, 3, 1, 0, 0, 0), 0);
    // Palette entries are as wide as a pixel of the image's format, so the pointer type has to
    // follow it.
    const auto entry = [&](int i) -> uint32_t {
      return c.pixelFormat == 0 ? static_cast<uint16_t*>(image->Palette)[i] : static_cast<uint32_t*>(image->Palette)[i];
    };
    EXPECT_EQ(entry(1), c.entry1);
    EXPECT_EQ(entry(255), c.entry255);
    EXPECT_EQ(entry(0), 0u);
    // The pixels stay indices; only the palette is converted.
    EXPECT_EQ(image.Read<uint8_t>(1, 0), 1);
    EXPECT_EQ(image.Read<uint8_t>(2, 0), 2);
  }
}

TEST(MemImgFromBaseImage, TransparencyFlagSetsUseTransColor) {
  Decoded source(1, 1, {0x00FFFFFF});
  Image image;
  ASSERT_EQ(MemImgCreate(&image.m, 1, 1, 0, 0, 0, 0), 0);
  ASSERT_EQ(MemImgFromBaseImage(&source.image, nullptr, &image.m, 0, 0, 1, 1, 0, 0, 0), 0);
  EXPECT_EQ(image->UseTransColor, 0);
  EXPECT_EQ(image.Read<uint16_t>(0, 0), 0xFFFF);
  // The flag argument is 2 but the stored value is 1, so the argument itself is not stored.
  ASSERT_EQ(MemImgFromBaseImage(&source.image, nullptr, &image.m, 0, 0, 1, 1, 0, 0, 2), 0);
  EXPECT_EQ(image->UseTransColor, 1);
}

TEST(MemImgFromBaseImage, FailedLoadChangesNothingElse) {
  DecodedPalette source(1, 1, {0});
  source.image.Format.Palette[0] = {1, 2, 3, 0};
  Image image;
  ASSERT_EQ(MemImgCreate(&image.m, 1, 1, 0, 1, 1, 0), 0);
  // The flag starts at 1 and the load passes 0, and palette entry 0 starts at 0 while the source
  // has {1, 2, 3, 0}, so a write to either before the failure would show.
  image->UseTransColor = 1;
  EXPECT_LT(MemImgFromBaseImage(&source.image, nullptr, &image.m, 0, 0, 1, 0, 0, 0, 0), 0);
  EXPECT_EQ(image->UseTransColor, 1);
  EXPECT_EQ(static_cast<uint32_t*>(image->Palette)[0], 0u);
}

TEST(MemImgFromBaseImage, AlphaImageFromKeyOrAlphaSource) {
  Decoded source(2, 1, {0x00FF00FF, 0x00102030});
  // Only the red channel matters here: 0x22 and 0x55 become the alpha of the two pixels.
  Decoded alpha(2, 1, {0x00220000, 0x00550000});
  // The first pixel matches the low 24 bits of the colour 0xFFFF00FF given to MemImgCreate.
  // Without an alpha source it gets alpha 0 if transparent is set, and 0xFF otherwise. With an
  // alpha source the key plays no part.
  struct {
    int transparent;
    bool withAlpha;
    uint32_t first, second;
  } cases[] = {{1, false, 0x00FF00FF, 0xFF102030}, {0, false, 0xFFFF00FF, 0xFF102030},
               {1, true, 0x22FF00FF, 0x55102030}, {0, true, 0x22FF00FF, 0x55102030}};
  for (const auto& c : cases) {
    Image image;
    ASSERT_EQ(MemImgCreate(&image.m, 2, 1, 0xFFFF00FF, 1, 0, 1), 0);
    image->UseTransColor = 1;
    ASSERT_EQ(MemImgFromBaseImage(&source.image, c.withAlpha ? &alpha.image : nullptr, &image.m, 0, 0, 2, 1, 0, 0,
                                  c.transparent),
              0);
    EXPECT_EQ(image.Read<uint32_t>(0, 0), c.first) << c.transparent << c.withAlpha;
    EXPECT_EQ(image.Read<uint32_t>(1, 0), c.second) << c.transparent << c.withAlpha;
    // Stays 1 even where transparent is 0: loading into an alpha image leaves this flag alone.
    EXPECT_EQ(image->UseTransColor, 1);
  }
}

TEST(MemImgFromBaseImage, PlacesTheSourceRectangle) {
  Decoded source(3, 2, {0x00010203, 0x00040506, 0x00070809, 0x000A0B0C, 0x000D0E0F, 0x00101112});
  Image image;
  ASSERT_EQ(MemImgCreate(&image.m, 4, 4, 0, 1, 0, 0), 0);
  MemImgClear(&image.m, nullptr, 0xEEEEEEEE);
  // The arguments are source position (1, 0), size 2 x 2 and target position (2, 1), so source (2,
  // 1) lands on (3, 2).
  ASSERT_EQ(MemImgFromBaseImage(&source.image, nullptr, &image.m, 1, 0, 2, 2, 2, 1, 0), 0);
  EXPECT_EQ(image.Read<uint32_t>(2, 1), 0x00040506u);
  EXPECT_EQ(image.Read<uint32_t>(3, 2), 0x00101112u);
  EXPECT_EQ(image.Read<uint32_t>(1, 1), 0xEEEEEEEEu);
  EXPECT_EQ(image.Read<uint32_t>(2, 3), 0xEEEEEEEEu);
}

TEST(MemImgCopyRect, CopiesAndConverts) {
  Image source, same, wider;
  ASSERT_EQ(MemImgCreate(&source.m, 3, 2, 0, 0, 0, 0), 0);
  const uint16_t values[6] = {0xFFFF, 0x0000, 0xF800, 0x07E0, 0x001F, 0x1234};
  for (int i = 0; i < 6; ++i) std::memcpy(MemImgPixelAddress(&source.m, i % 3, i / 3), &values[i], 2);
  ASSERT_EQ(MemImgCreate(&same.m, 4, 4, 0, 0, 0, 0), 0);
  // A null rectangle copies the whole source.
  ASSERT_EQ(MemImgCopyRect(&same.m, &source.m, nullptr, 1, 1), 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(same.Read<uint16_t>(1 + i % 3, 1 + i / 3), values[i]);
  ASSERT_EQ(MemImgCreate(&wider.m, 2, 1, 0, 1, 0, 0), 0);
  // Right and bottom are exclusive, so this picks the first two pixels of row 1: 0x07E0 and
  // 0x001F. Green 63 << 2 gives 0xFC and blue 31 << 3 gives 0xF8.
  const GraphicsRect rect = {0, 1, 2, 2};
  ASSERT_EQ(MemImgCopyRect(&wider.m, &source.m, &rect, 0, 0), 0);
  // The dedicated 16- to 32-bit loop: channels shifted up, low bits and the unused byte 0.
  EXPECT_EQ(wider.Read<uint32_t>(0, 0), 0x0000FC00u);
  EXPECT_EQ(wider.Read<uint32_t>(1, 0), 0x000000F8u);
  const GraphicsRect empty = {1, 1, 1, 2};
  EXPECT_LT(MemImgCopyRect(&same.m, &source.m, &empty, 0, 0), 0);
}

TEST(MemImgClear, WritesTheLowBitsOfTheValue) {
  struct {
    // A palette image stores one byte per pixel whatever its format, and an alpha image stores 32
    // bits even with pixelFormat 0.
    int pixelFormat, usePalette, useAlpha;
    uint32_t expected;
  } cases[] = {{0, 0, 0, 0x2345}, {0, 1, 0, 0x45}, {1, 0, 0, 0x00012345}, {0, 0, 1, 0x00012345}, {2, 0, 0, 0x45}};
  for (const auto& c : cases) {
    Image image;
    ASSERT_EQ(MemImgCreate(&image.m, 3, 3, 0, c.pixelFormat, c.usePalette, c.useAlpha), 0);
    std::memset(image->PixelBuffer, 0xAA, image->Pitch * 3);
    MemImgClear(&image.m, nullptr, 0x12345);
    const int b = MemImgBytesPerPixel(&image.m);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) {
        uint32_t v = 0;
        // Copies only the pixel's own bytes into a zeroed word, which gives its value on a
        // little-endian machine.
        std::memcpy(&v, MemImgPixelAddress(&image.m, x, y), b);
        EXPECT_EQ(v, c.expected);
      }
    // This is the first byte after the three pixels of row 0. The check needs a pitch above 3 * b,
    // which is 12 bytes for 32-bit pixels.
    EXPECT_EQ(image->PixelBuffer[3 * b], 0xAA) << "padding untouched";
  }
}

TEST(MemImgClear, ClipsToTheImage) {
  // The filled area is the overlap with the image. A rectangle whose right is less than its left,
  // such as {5, 5, 2, 9}, fills nothing.
  struct {
    GraphicsRect rect;
    GraphicsRect filled;
  } cases[] = {{{-5, -5, 3, 2}, {0, 0, 3, 2}}, {{8, 0, 20, 10}, {8, 0, 10, 10}}, {{5, 5, 2, 9}, {0, 0, 0, 0}},
               {{20, 20, 30, 30}, {0, 0, 0, 0}}, {{2, 3, 4, 5}, {2, 3, 4, 5}}};
  for (const auto& c : cases) {
    Image image;
    ASSERT_EQ(MemImgCreate(&image.m, 10, 10, 0, 0, 0, 0), 0);
    MemImgClear(&image.m, nullptr, 0);
    MemImgClear(&image.m, &c.rect, 0xBEEF);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        const bool inside = x >= c.filled.left && x < c.filled.right && y >= c.filled.top && y < c.filled.bottom;
        ASSERT_EQ(image.Read<uint16_t>(x, y), inside ? 0xBEEF : 0) << x << "," << y;
      }
  }
}

TEST(MemImgClear, ViewFillsOnlyItsRectangle) {
  Image image, view;
  ASSERT_EQ(MemImgCreate(&image.m, 8, 8, 0, 1, 0, 0), 0);
  MemImgClear(&image.m, nullptr, 0);
  MemImgMakeView(&view.m, &image.m, 2, 3, 4, 2);
  // The null rectangle means the whole view, 4 x 2 pixels at (2, 3). The view shares the image's
  // pixels, so the fill is read back through the image.
  MemImgClear(&view.m, nullptr, 7);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(image.Read<uint32_t>(x, y), x >= 2 && x < 6 && y >= 3 && y < 5 ? 7u : 0u) << x << "," << y;
}

}  // namespace
