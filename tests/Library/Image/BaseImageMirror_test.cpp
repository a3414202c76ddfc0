/*
 * Checks mirroring and flipping of a BASEIMAGE and the writing of single pixels. The Image fixture
 * gets its pixels from BaseImage_CreateWithFormat, numbers the bytes and releases them at scope
 * end. Tests copy rows before a call and compare them afterwards, so a misplaced pixel shows as
 * wrong byte values. Refused flips and writes are checked for -1 and for an unchanged row 0.
 */
#include "Image/BaseImageMirror.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// An image of the format whose pixels are the bytes 1, 2, 3, ... in order.
struct Image {
  BASEIMAGE image{};
  explicit Image(const ColorFormat& format, int width, int height) {
    EXPECT_EQ(BaseImage_CreateWithFormat(width, height, &format, &image), 0);
    auto* bytes = static_cast<uint8_t*>(image.Pixels);
    // The count runs through the row padding too and wraps after 255. RGB24 at width 3 has a pitch
    // of 12, so row 1 starts with the value 13.
    for (int i = 0; i < image.Pitch * height; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  }
  ~Image() { BaseImage_Release(&image); }
  const uint8_t* Row(int y) const { return static_cast<const uint8_t*>(image.Pixels) + y * image.Pitch; }
  // Returns a copy without the row padding, so a row taken before a call stays valid for
  // comparison after the pixels change.
  std::vector<uint8_t> RowBytes(int y) const { return {Row(y), Row(y) + image.Width * image.Format.BytesPerPixel}; }
};

ColorFormat Format(void (*set)(ColorFormat*)) {
  ColorFormat format{};
  set(&format);
  return format;
}

ColorFormat ChannelForm(int count, int bits, int isFloat) {
  ColorFormat format{};
  ColorFormat_Setup(&format, 0, 0, 0, 0, 0, count, bits, isFloat);
  return format;
}

TEST(BaseImageMirror, MirrorHSwapsWholePixels) {
  Image rgb(Format([](ColorFormat* f) { ColorFormat_SetRGB24(f); }), 3, 2);
  const std::vector<uint8_t> before = rgb.RowBytes(1);
  ASSERT_EQ(BaseImage_MirrorH(&rgb.image), 0);
  // A, B, C becomes C, B, A.
  const std::vector<uint8_t> after = rgb.RowBytes(1);
  for (int pixel = 0; pixel < 3; ++pixel)
    for (int byte = 0; byte < 3; ++byte) EXPECT_EQ(after[pixel * 3 + byte], before[(2 - pixel) * 3 + byte]);
  BASEIMAGE empty{};
  EXPECT_EQ(BaseImage_MirrorH(&empty), -1);
}

TEST(BaseImageMirror, FlipVerticalSwapsRowsAndRefusesBlocks) {
  Image image(Format([](ColorFormat* f) { ColorFormat_SetARGB8(f); }), 2, 3);
  const std::vector<uint8_t> rows[3] = {image.RowBytes(0), image.RowBytes(1), image.RowBytes(2)};
  ASSERT_EQ(BaseImage_FlipVertical(&image.image), 0);
  EXPECT_EQ(image.RowBytes(0), rows[2]);
  EXPECT_EQ(image.RowBytes(1), rows[1]);
  EXPECT_EQ(image.RowBytes(2), rows[0]);

  // The struct copy shares the pixel memory with image, so a write through blocks would show in
  // image's rows. Only image releases that memory; releasing the copy as well would free it twice.
  BASEIMAGE blocks = image.image;
  blocks.Format.Kind = ColorFormatKindDXT1;
  EXPECT_EQ(BaseImage_FlipVertical(&blocks), -1);
  EXPECT_EQ(image.RowBytes(0), rows[2]);
}

TEST(BaseImageSetPixel, IntegerFormats) {
  // Expected bytes stand in memory order, lowest byte first: full red in R5G6B5 is 0xF800, stored
  // as 00 F8. RGB24 has no alpha byte, so its alpha argument leaves no trace.
  const struct {
    const char* what;
    ColorFormat format;
    int red, green, blue, alpha;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"R5G6B5", Format([](ColorFormat* f) { ColorFormat_SetR5G6B5(f); }), 255, 0, 0, 255, {0x00, 0xF8}},
      {"ARGB8",
       Format([](ColorFormat* f) { ColorFormat_SetARGB8(f); }),
       0x12,
       0x34,
       0x56,
       0x78,
       {0x56, 0x34, 0x12, 0x78}},
      {"RGB24", Format([](ColorFormat* f) { ColorFormat_SetRGB24(f); }), 0x12, 0x34, 0x56, 0, {0x56, 0x34, 0x12}},
      {"Gray8", Format([](ColorFormat* f) { ColorFormat_SetGray8(f); }), 200, 200, 200, 255, {200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Image image(c.format, 4, 3);
    const std::vector<uint8_t> others = image.RowBytes(1);
    ASSERT_EQ(BaseImage_SetPixel(&image.image, 2, 2, c.red, c.green, c.blue, c.alpha), 0);
    const int size = c.format.BytesPerPixel;
    EXPECT_EQ(std::vector<uint8_t>(image.Row(2) + 2 * size, image.Row(2) + 3 * size), c.bytes);
    EXPECT_EQ(image.RowBytes(1), others);
  }
}

TEST(BaseImageSetPixel, FloatFormatsWriteTheirChannelsOnly) {
  Image two(ChannelForm(2, 32, 1), 3, 2);
  // Two 32-bit floats take 8 bytes, so in row 1 pixel 1 is bytes 8 to 15 and pixel 2 bytes 16 to
  // 23. The latter must survive the write. Channels are scaled by 255: 51 becomes 0.2.
  const std::vector<uint8_t> pixel2Before(two.Row(1) + 16, two.Row(1) + 24);
  ASSERT_EQ(BaseImage_SetPixel(&two.image, 1, 1, 255, 51, 0, 0), 0);
  float written[2];
  std::memcpy(written, two.Row(1) + 8, sizeof written);
  EXPECT_FLOAT_EQ(written[0], 1.0f);
  EXPECT_FLOAT_EQ(written[1], 0.2f);
  EXPECT_EQ(std::vector<uint8_t>(two.Row(1) + 16, two.Row(1) + 24), pixel2Before);

  Image half(ChannelForm(4, 16, 1), 2, 2);
  ASSERT_EQ(BaseImage_SetPixel(&half.image, 0, 0, 255, 0, 255, 0), 0);
  uint16_t halves[4];
  std::memcpy(halves, half.Row(0), sizeof halves);
  EXPECT_EQ(halves[0], 0x3C00);  // 1.0
  EXPECT_EQ(halves[1], 0);
  EXPECT_EQ(halves[2], 0x3C00);
  EXPECT_EQ(halves[3], 0);
}

TEST(BaseImageSetPixel, Refusals) {
  Image image(Format([](ColorFormat* f) { ColorFormat_SetARGB8(f); }), 4, 3);
  const std::vector<uint8_t> row = image.RowBytes(0);
  // The nearest coordinates outside a 4 x 3 image, one for each edge.
  for (const auto& at : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{4, 0}, std::pair{0, 3}})
    EXPECT_EQ(BaseImage_SetPixel(&image.image, at.first, at.second, 1, 2, 3, 4), -1);
  EXPECT_EQ(image.RowBytes(0), row);
  // Float channels come in 16 or 32 bits only.
  BASEIMAGE eightBitFloat = image.image;
  eightBitFloat.Format.ChannelCount = 4;
  eightBitFloat.Format.ChannelBits = 8;
  eightBitFloat.Format.IsFloat = 1;
  EXPECT_EQ(BaseImage_SetPixel(&eightBitFloat, 0, 0, 1, 2, 3, 4), -1);
  EXPECT_EQ(image.RowBytes(0), row);
}

}  // namespace
