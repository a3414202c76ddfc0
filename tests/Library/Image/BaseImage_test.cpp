/*
 * Checks colour formats, image creation and release, pixel reading and filling, colour codes, half
 * floats, the manager's lookup tables and the layout of faces and levels. Most tests walk a table
 * of cases whose expected numbers are written out, so a changed rounding rule shows as a wrong
 * value. Masked and ChannelForm build formats through ColorFormat_Setup, and Row wraps plain bytes
 * as an image without allocating through the library. Records are often filled with a garbage byte
 * before a call, which exposes fields that the call fails to set. The screen colour source and the
 * manager tables are global state, so their tests set them up before use.
 */
#include "Image/BaseImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Core/Memory.h"

namespace {

// The mask form: a channel count of 0 makes ColorFormat_Setup derive everything from the depth and
// the masks.
ColorFormat Masked(int depth, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  ColorFormat f;
  ColorFormat_Setup(&f, depth, r, g, b, a, 0, 0, 0);
  return f;
}

// The channel form: pixels are count channels of the given bits, with no masks and a BitDepth of
// 0.
ColorFormat ChannelForm(int count, int bits, int isFloat) {
  ColorFormat f;
  ColorFormat_Setup(&f, 0, 0, 0, 0, 0, count, bits, isFloat);
  return f;
}

// The arrays run red, green, blue, alpha. loc is a channel's lowest bit and width its number of
// bits; none is the mask of bits within the depth that no channel uses, with its own location and
// width.
struct Fields {
  int bytesPerPixel, bitDepth;
  int loc[4], width[4];
  uint32_t none;
  int noneLoc, noneWidth;
};

void ExpectFields(const ColorFormat& f, const Fields& e) {
  EXPECT_EQ(f.Kind, ColorFormatKindPlain);
  EXPECT_EQ(f.BytesPerPixel, e.bytesPerPixel);
  EXPECT_EQ(f.BitDepth, e.bitDepth);
  const int loc[4] = {f.RedLoc, f.GreenLoc, f.BlueLoc, f.AlphaLoc};
  const int width[4] = {f.RedWidth, f.GreenWidth, f.BlueWidth, f.AlphaWidth};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(loc[c], e.loc[c]) << "channel " << c;
    EXPECT_EQ(width[c], e.width[c]) << "channel " << c;
  }
  EXPECT_EQ(f.NoneMask, e.none);
  EXPECT_EQ(f.NoneLoc, e.noneLoc);
  EXPECT_EQ(f.NoneWidth, e.noneWidth);
}

TEST(ColorFormatSetup, FromMasks) {
  // With 0x7C00, 0x03E0 and 0x001F at depth 16 the channels cover 0x7FFF, which leaves 0x8000:
  // location 15, width 1. Bits above the depth do not count as unused, so the 24-bit case leaves
  // 0, and so does depth 8 with masks that cover its low byte.
  const struct {
    int depth;
    uint32_t r, g, b, a;
    Fields expected;
  } cases[] = {
      {16, 0x7C00, 0x03E0, 0x001F, 0, {2, 16, {10, 5, 0, 0}, {5, 5, 5, 0}, 0x8000, 15, 1}},
      {32, 0xFF0000, 0xFF00, 0xFF, 0, {4, 32, {16, 8, 0, 0}, {8, 8, 8, 0}, 0xFF000000, 24, 8}},
      {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, {4, 32, {16, 8, 0, 24}, {8, 8, 8, 8}, 0, 0, 0}},
      {16, 0xF800, 0x07E0, 0x001F, 0, {2, 16, {11, 5, 0, 0}, {5, 6, 5, 0}, 0, 0, 0}},
      {16, 0x0F00, 0x00F0, 0x000F, 0xF000, {2, 16, {8, 4, 0, 12}, {4, 4, 4, 4}, 0, 0, 0}},
      {16, 0xF800, 0x07C0, 0x003E, 0, {2, 16, {11, 6, 1, 0}, {5, 5, 5, 0}, 1, 0, 1}},
      {24, 0xFF, 0xFF00, 0xFF0000, 0, {3, 24, {0, 8, 16, 0}, {8, 8, 8, 0}, 0, 0, 0}},
      {8, 0xFF0000, 0xFF00, 0xFF, 0, {1, 8, {16, 8, 0, 0}, {8, 8, 8, 0}, 0, 0, 0}},
      {32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0, {4, 32, {20, 10, 0, 0}, {10, 10, 10, 0}, 0xC0000000, 30, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.depth << " " << c.r << " " << c.g << " " << c.b << " " << c.a);
    ColorFormat f;
    // Garbage in the record first, so that a field or palette entry left unset would not read as
    // zero.
    std::memset(&f, 0xAB, sizeof f);
    ASSERT_EQ(ColorFormat_Setup(&f, c.depth, c.r, c.g, c.b, c.a, 0, 0, 0), 0);
    ExpectFields(f, c.expected);
    EXPECT_EQ(f.ChannelCount, 0);
    EXPECT_EQ(f.ChannelBits, 0);
    EXPECT_EQ(f.MaxPaletteIndex, 0);
    EXPECT_EQ(f.Palette[17].Red, 0) << "the whole descriptor starts from zero";
  }
}

TEST(ColorFormatSetup, ChannelForm) {
  // Bytes per pixel are count * bits / 8: 3 channels of 16 bits take 6 bytes.
  const struct {
    int count, bits, isFloat, bytesPerPixel;
  } cases[] = {{4, 16, 0, 8}, {4, 16, 1, 8}, {4, 32, 1, 16}, {1, 32, 1, 4}, {2, 8, 0, 2}, {3, 16, 1, 6}};
  for (const auto& c : cases) {
    // Masks given with a channel layout are dropped.
    ColorFormat f;
    ColorFormat_Setup(&f, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, c.count, c.bits, c.isFloat);
    EXPECT_EQ(f.ChannelCount, c.count);
    EXPECT_EQ(f.ChannelBits, c.bits);
    EXPECT_EQ(f.IsFloat, c.isFloat);
    EXPECT_EQ(f.BytesPerPixel, c.bytesPerPixel);
    EXPECT_EQ(f.BitDepth, 0);
    EXPECT_EQ(f.RedMask | f.GreenMask | f.BlueMask | f.AlphaMask | f.NoneMask, 0u);
    EXPECT_EQ(f.RedWidth + f.AlphaWidth, 0);
  }
}

TEST(ColorFormatUpdateUnusedMask, FollowsTheWidths) {
  ColorFormat f = Masked(16, 0x7C00, 0x03E0, 0x001F, 0);
  // Giving the spare bit to alpha empties the unused mask, while NoneLoc and NoneWidth still hold
  // the values derived at setup.
  f.AlphaMask = 0x8000;
  f.AlphaWidth = 1;
  f.AlphaLoc = 15;
  ColorFormat_UpdateUnusedMask(&f);
  EXPECT_EQ(f.NoneMask, 0u);
  EXPECT_EQ(f.NoneLoc, 15) << "location and width are left alone";
  EXPECT_EQ(f.NoneWidth, 1);
  f = Masked(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  // Alpha shrinks from 8 bits to the low 4 of its byte, so the upper 4, 0xF0000000, become unused.
  f.AlphaMask = 0x0F000000;
  f.AlphaWidth = 4;
  ColorFormat_UpdateUnusedMask(&f);
  EXPECT_EQ(f.NoneMask, 0xF0000000u);
}

TEST(ColorFormatStandard, Setters) {
  using Setter = int (*)(ColorFormat*);
  const struct {
    const char* name;
    Setter set;
    int bytesPerPixel;
    uint32_t r, g, b, a, none;
    int maxPaletteIndex;
  } cases[] = {
      {"ARGB8", ColorFormat_SetARGB8, 4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, 0, 0},
      {"XRGB8", ColorFormat_SetXRGB8, 4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, 0xFF000000, 0},
      {"ABGR8", ColorFormat_SetABGR8, 4, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, 0, 0},
      {"RGB24", ColorFormat_SetRGB24, 3, 0xFF0000, 0x00FF00, 0x0000FF, 0, 0, 0},
      {"BGR24", ColorFormat_SetBGR24, 3, 0x0000FF, 0x00FF00, 0xFF0000, 0, 0, 0},
      {"R5G6B5", ColorFormat_SetR5G6B5, 2, 0xF800, 0x07E0, 0x001F, 0, 0, 0},
      {"X1R5G5B5", ColorFormat_SetX1R5G5B5, 2, 0x7C00, 0x03E0, 0x001F, 0, 0x8000, 0},
      {"Pal8Header", ColorFormat_SetPal8Header, 1, 0xFF0000, 0x00FF00, 0x0000FF, 0, 0xFF000000, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ColorFormat f;
    // Unlike ColorFormat_Setup, these setters leave the palette as it was. The fill shows both
    // that the other fields are written and that the palette is not.
    std::memset(&f, 0x5A, sizeof f);
    ASSERT_EQ(c.set(&f), 0);
    EXPECT_EQ(f.Kind, 0);
    EXPECT_EQ(f.ChannelCount | f.ChannelBits | f.IsFloat, 0);
    EXPECT_EQ(f.BytesPerPixel, c.bytesPerPixel);
    EXPECT_EQ(f.BitDepth, c.bytesPerPixel * 8);
    EXPECT_EQ(f.RedMask, c.r);
    EXPECT_EQ(f.GreenMask, c.g);
    EXPECT_EQ(f.BlueMask, c.b);
    EXPECT_EQ(f.AlphaMask, c.a);
    EXPECT_EQ(f.NoneMask, c.none);
    EXPECT_EQ(f.MaxPaletteIndex, c.maxPaletteIndex);
    // Locations and widths must agree with those derived from the same masks. NoneMask is compared
    // with the table instead, because Pal8Header reports 0xFF000000 where a setup at depth 8
    // derives 0.
    const ColorFormat derived = Masked(c.bytesPerPixel * 8, c.r, c.g, c.b, c.a);
    EXPECT_EQ(f.RedLoc, derived.RedLoc);
    EXPECT_EQ(f.BlueWidth, derived.BlueWidth);
    EXPECT_EQ(f.AlphaWidth, derived.AlphaWidth);
    EXPECT_EQ(f.Palette[200].Green, 0x5A) << "palette untouched";
  }
}

TEST(ColorFormatStandard, PaletteSetters) {
  ColorFormat f;
  ColorFormat_SetGray8(&f);
  EXPECT_EQ(f.NoneMask, 0xFF000000u);
  EXPECT_EQ(f.NoneLoc, 24);
  EXPECT_EQ(f.MaxPaletteIndex, 255);
  for (int i : {0, 1, 128, 255}) {
    EXPECT_EQ(f.Palette[i].Red, i);
    EXPECT_EQ(f.Palette[i].Green, i);
    EXPECT_EQ(f.Palette[i].Blue, i);
    EXPECT_EQ(f.Palette[i].Alpha, 0);
  }
  // Entry i: blue from bits 5-6, green bits 3-5, red bits 0-2.
  const struct {
    int index;
    uint8_t blue, green, red;
  } entries[] = {{0x00, 0, 0, 0},     {0xFF, 255, 255, 255}, {0x07, 0, 0, 255},  {0x01, 0, 0, 36},
                 {0x08, 0, 36, 0},    {0x20, 85, 145, 0},   {0x40, 170, 0, 0}, {0x80, 0, 0, 0},
                 {0x60, 255, 145, 0}, {0x9B, 0, 109, 109}};
  for (int alpha : {0, 1}) {
    ColorFormat_SetPal8(&f, alpha);
    // The top byte belongs either to alpha or to the unused mask, depending on the flag.
    EXPECT_EQ(f.AlphaMask, alpha ? 0xFF000000u : 0u);
    EXPECT_EQ(f.NoneMask, alpha ? 0u : 0xFF000000u);
    EXPECT_EQ(f.AlphaWidth, alpha ? 8 : 0);
    EXPECT_EQ(f.MaxPaletteIndex, 255);
    // Red and green scale 0 to 7 up to 255 and blue 0 to 3, rounding down: 0x9B has red 3 and
    // green 3, each 3 * 255 / 7 = 109, and blue 0. Bit 5 counts for both green and blue, so 0x20
    // gives green 145 and blue 85. Bit 7 has no effect, which makes 0x80 black.
    for (const auto& e : entries) {
      SCOPED_TRACE(e.index);
      EXPECT_EQ(f.Palette[e.index].Blue, e.blue);
      EXPECT_EQ(f.Palette[e.index].Green, e.green);
      EXPECT_EQ(f.Palette[e.index].Red, e.red);
      EXPECT_EQ(f.Palette[e.index].Alpha, alpha ? 255 : 0);
    }
  }
}

TEST(BaseImageCreate, PitchAndFormat) {
  const ColorFormat r5g6b5 = Masked(16, 0xF800, 0x07E0, 0x001F, 0);
  enum Kind { ARGB8, XRGB8, RGB24, Pal8, Pal8Alpha, ARGBF32, WithFormat };
  // Rows are padded to a multiple of 4 bytes: RGB24 at width 5 needs 15 and gets 16, R5G6B5 at
  // width 3 needs 6 and gets 8. The 16-byte float pixels need no padding.
  const struct {
    Kind kind;
    int width, pitch, bytesPerPixel;
    uint32_t alphaMask;
  } cases[] = {{ARGB8, 3, 12, 4, 0xFF000000}, {XRGB8, 3, 12, 4, 0},     {RGB24, 3, 12, 3, 0},
               {RGB24, 4, 12, 3, 0},          {RGB24, 5, 16, 3, 0},     {Pal8, 5, 8, 1, 0},
               {Pal8, 4, 4, 1, 0},            {Pal8Alpha, 1, 4, 1, 0xFF000000}, {ARGBF32, 3, 48, 16, 0},
               {WithFormat, 3, 8, 2, 0},      {WithFormat, 2, 4, 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " width " << c.width);
    BASEIMAGE image;
    // Makes a field that creation forgets, such as MipCount, read as garbage instead of 0.
    std::memset(&image, 0x33, sizeof image);
    int result = -1;
    switch (c.kind) {
      case ARGB8: result = BaseImage_CreateARGB8(c.width, 2, &image); break;
      case XRGB8: result = BaseImage_CreateXRGB8(c.width, 2, &image); break;
      case RGB24: result = BaseImage_CreateRGB24(c.width, 2, &image); break;
      case Pal8: result = BaseImage_CreatePal8(c.width, 2, &image, 0); break;
      case Pal8Alpha: result = BaseImage_CreatePal8(c.width, 2, &image, 1); break;
      case ARGBF32: result = BaseImage_CreateARGBF32(c.width, 2, &image); break;
      case WithFormat: result = BaseImage_CreateWithFormat(c.width, 2, &r5g6b5, &image); break;
    }
    ASSERT_EQ(result, 0);
    ASSERT_NE(image.Pixels, nullptr);
    EXPECT_EQ(image.Width, c.width);
    EXPECT_EQ(image.Height, 2);
    EXPECT_EQ(image.Pitch, c.pitch);
    EXPECT_EQ(image.MipCount, 0);
    EXPECT_EQ(image.ImageCount, 0);
    EXPECT_EQ(image.Format.BytesPerPixel, c.bytesPerPixel);
    EXPECT_EQ(image.Format.AlphaMask, c.alphaMask);
    std::memset(image.Pixels, 0x11, static_cast<size_t>(image.Pitch) * 2);  // the whole block is there
    if (c.kind == ARGBF32) {
      EXPECT_EQ(image.Format.ChannelCount, 4);
      EXPECT_EQ(image.Format.ChannelBits, 32);
      EXPECT_EQ(image.Format.IsFloat, 1);
      EXPECT_EQ(image.Format.Palette[3].Red, 0) << "descriptor zeroed first";
    }
    if (c.kind == Pal8) {
      EXPECT_EQ(image.Format.Palette[0xFF].Blue, 255);
    }
    EXPECT_EQ(BaseImage_Release(&image), 0);
    // Release must clear the whole record, format and palette included, not just the pixel
    // pointer.
    const BASEIMAGE zero{};
    EXPECT_EQ(std::memcmp(&image, &zero, sizeof image), 0);
  }
}

TEST(BaseImageCreate, RefusesABlockBeyond32Bits) {
  BASEIMAGE image;
  std::memset(&image, 0x33, sizeof image);
  // The pitch is 100000 * 4 = 400000, and 100000 such rows make 40,000,000,000 bytes, beyond the
  // 32-bit limit of 4,294,967,296. The size fields are filled in even though the call fails, but
  // Pixels must be null.
  EXPECT_EQ(BaseImage_CreateARGB8(100000, 100000, &image), -1);
  EXPECT_EQ(image.Pixels, nullptr);
  EXPECT_EQ(image.Width, 100000);
  EXPECT_EQ(image.Height, 100000);
  EXPECT_EQ(image.Pitch, 400000);
  // Here a single row is too long: 3 * 2^30 = 3,221,225,472 bytes do not fit in an int.
  EXPECT_EQ(BaseImage_CreateRGB24(1 << 30, 1, &image), -1);
  EXPECT_EQ(image.Pixels, nullptr);
}

TEST(BaseImageRelease, NullPixelsOnlyClearTheRecord) {
  BASEIMAGE image;
  std::memset(&image, 0x44, sizeof image);
  // The other fields keep their garbage, so success shows that Release does not depend on them
  // when there are no pixels.
  image.Pixels = nullptr;
  EXPECT_EQ(BaseImage_Release(&image), 0);
  const BASEIMAGE zero{};
  EXPECT_EQ(std::memcmp(&image, &zero, sizeof image), 0);
}

TEST(BaseImageFill, EveryPixelOneColour) {
  ColorFormat pal8;
  ColorFormat_SetPal8(&pal8, 0);
  // The palette image takes red directly as the index, here 7, without searching for a near
  // colour. Unused bits are set, so XRGB8 gets 0xFF in its top byte and ignores the alpha of 4.
  // With two 8-bit channels, red and green are stored in that order and the rest is dropped.
  const struct {
    ColorFormat format;
    int r, g, b, a;
    std::vector<uint8_t> pixel;
  } cases[] = {
      {pal8, 7, 200, 200, 255, {7}},
      {Masked(16, 0xF800, 0x07E0, 0x001F, 0), 255, 255, 255, 0, {0xFF, 0xFF}},
      {Masked(16, 0x7C00, 0x03E0, 0x001F, 0x8000), 0, 0, 255, 0, {0x1F, 0x00}},
      {Masked(24, 0xFF0000, 0xFF00, 0xFF, 0), 1, 2, 3, 0, {3, 2, 1}},
      {Masked(32, 0xFF0000, 0xFF00, 0xFF, 0), 1, 2, 3, 4, {3, 2, 1, 0xFF}},
      {Masked(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 1, 2, 3, 4, {3, 2, 1, 4}},
      {ChannelForm(2, 8, 0), 9, 8, 7, 6, {9, 8}},
  };
  for (const auto& c : cases) {
    BASEIMAGE image{};
    ASSERT_EQ(BaseImage_CreateWithFormat(3, 2, &c.format, &image), 0);
    // Marks the padding, which Fill must leave alone: an R5G6B5 row of 3 pixels uses 6 of its 8
    // bytes.
    std::memset(image.Pixels, 0xEE, static_cast<size_t>(image.Pitch) * 2);
    ASSERT_EQ(BaseImage_Fill(&image, c.r, c.g, c.b, c.a), 0);
    const auto* bytes = static_cast<const uint8_t*>(image.Pixels);
    const size_t n = c.pixel.size();
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(std::memcmp(bytes + y * image.Pitch + x * n, c.pixel.data(), n), 0) << x << "," << y;
      for (int p = static_cast<int>(3 * n); p < image.Pitch; ++p) EXPECT_EQ(bytes[y * image.Pitch + p], 0xEE);
    }
    BaseImage_Release(&image);
  }
  // Pixels of another size are left alone.
  BASEIMAGE floats{};
  ASSERT_EQ(BaseImage_CreateARGBF32(2, 1, &floats), 0);
  std::memset(floats.Pixels, 0xEE, 32);
  BaseImage_Fill(&floats, 1, 2, 3, 4);
  EXPECT_EQ(static_cast<uint8_t*>(floats.Pixels)[5], 0xEE);
  BaseImage_Release(&floats);
}

// A one-row image over the given bytes.
struct Row {
  BASEIMAGE image{};
  std::vector<uint8_t> bytes;
  // Row owns the bytes and the image borrows them, so the image is not released. The width follows
  // from the data: 8 bytes of a 4-byte format make 2 pixels. A format with 0 bytes per pixel gets
  // width 0, which avoids a division by zero.
  Row(const ColorFormat& format, std::vector<uint8_t> data) : bytes(std::move(data)) {
    image.Format = format;
    image.Width = format.BytesPerPixel ? static_cast<int>(bytes.size()) / format.BytesPerPixel : 0;
    image.Height = 1;
    image.Pitch = static_cast<int>(bytes.size());
    image.Pixels = bytes.data();
  }
};

TEST(BaseImageGetPixelARGB, ChannelsAtTheTopOfTheirBytes) {
  // Channels are moved to the top of their byte and not stretched to 255: five set bits give 0xF8
  // and six give 0xFC. The bytes 21 43 form 0x4321, whose four bits each for alpha, red, green and
  // blue become 0x40302010. The 8-bit format yields 0.
  const struct {
    ColorFormat format;
    std::vector<uint8_t> pixel;
    uint32_t expected;
  } cases[] = {
      {Masked(16, 0xF800, 0x07E0, 0x001F, 0), {0xFF, 0xFF}, 0x00F8FCF8},
      {Masked(16, 0x7C00, 0x03E0, 0x001F, 0), {0x00, 0x7C}, 0x00F80000},
      {Masked(16, 0x7C00, 0x03E0, 0x001F, 0x8000), {0x00, 0x80}, 0x80000000},
      {Masked(16, 0x0F00, 0x00F0, 0x000F, 0xF000), {0x21, 0x43}, 0x40302010},
      {Masked(24, 0xFF, 0xFF00, 0xFF0000, 0), {1, 2, 3}, 0x00010203},
      {Masked(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), {0x56, 0x34, 0x12, 0x78}, 0x78123456},
      {Masked(32, 0xFF0000, 0xFF00, 0xFF, 0), {0x56, 0x34, 0x12, 0x78}, 0x00123456},
      {Masked(8, 0xFF0000, 0xFF00, 0xFF, 0), {0x56}, 0},
  };
  for (const auto& c : cases) {
    Row row(c.format, c.pixel);
    EXPECT_EQ(BaseImage_GetPixelARGB(&row.image, 0, 0), c.expected) << std::hex << c.expected;
  }
  Row row(Masked(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), {1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(BaseImage_GetPixelARGB(&row.image, 1, 0), 0x08070605u);
  // The width is 2 and the height 1, so each pair is one step past an edge. Outside reads give 0,
  // which cannot be told from a clear black pixel.
  for (auto [x, y] : {std::pair{2, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
    EXPECT_EQ(BaseImage_GetPixelARGB(&row.image, x, y), 0u) << "outside: " << x << "," << y;
  row.image.Pixels = nullptr;
  EXPECT_EQ(BaseImage_GetPixelARGB(&row.image, 0, 0), 0u);
}

std::vector<uint8_t> FloatBytes(std::initializer_list<float> values) {
  std::vector<uint8_t> bytes(values.size() * 4);
  std::memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}

TEST(BaseImageGetPixelRGBA, Formats) {
  // A value of -7 means that the output was not written. Float formats skip channels they lack,
  // while masked formats write 0 for a missing alpha.
  struct Expected {
    int r, g, b, a;
  };
  ColorFormat palette;
  ColorFormat_SetPal8(&palette, 0);
  // Palette entries store blue, green, red, alpha, so this one reads back as red 10, green 20,
  // blue 30.
  palette.Palette[9] = {30, 20, 10, 40};
  // Floats are multiplied by 255 and cut toward zero without clamping: 0.5 gives 127, -0.5 gives
  // -127 and 2.0 gives 510. Masked channels are stretched to the full range: 0xFC00 in R5G6B5 has
  // green 32 of 63, and 32 * 255 / 63 is 129.
  const struct {
    const char* name;
    ColorFormat format;
    std::vector<uint8_t> bytes;
    int x;
    Expected expected;  // -7: untouched
  } cases[] = {
      {"float 1 channel at 4x", ChannelForm(1, 32, 1), FloatBytes({0.25f, 0.5f, 1.0f}), 1, {127, -7, -7, -7}},
      {"float 4 channels", ChannelForm(4, 32, 1), FloatBytes({1.0f, -0.5f, 2.0f, 0.1f}), 0, {255, -127, 510, 25}},
      {"half 1.5 not clamped", ChannelForm(4, 16, 1), {0x00, 0x3E, 0x00, 0x3C, 0x00, 0x00, 0x00, 0xBC}, 0,
       {382, 255, 0, -255}},
      {"half 2 channels", ChannelForm(2, 16, 1), {0x00, 0x38, 0x00, 0x80}, 0, {127, 0, -7, -7}},
      {"R5G6B5", Masked(16, 0xF800, 0x07E0, 0x001F, 0), {0x00, 0xFC}, 0, {255, 129, 0, 0}},
      {"A1R5G5B5", Masked(16, 0x7C00, 0x03E0, 0x001F, 0x8000), {0x1F, 0x80}, 0, {0, 0, 255, 255}},
      {"RGB24", Masked(24, 0xFF0000, 0xFF00, 0xFF, 0), {1, 2, 3}, 0, {3, 2, 1, 0}},
      {"ARGB8", Masked(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), {1, 2, 3, 4}, 0, {3, 2, 1, 4}},
      {"palette", palette, {0, 9}, 1, {10, 20, 30, 40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Row row(c.format, c.bytes);
    int r = -7, g = -7, b = -7, a = -7;
    ASSERT_EQ(BaseImage_GetPixelRGBA(&row.image, c.x, 0, &r, &g, &b, &a), 0);
    EXPECT_EQ(r, c.expected.r);
    EXPECT_EQ(g, c.expected.g);
    EXPECT_EQ(b, c.expected.b);
    EXPECT_EQ(a, c.expected.a);
    // Any of the outputs may be null when the caller does not need it.
    EXPECT_EQ(BaseImage_GetPixelRGBA(&row.image, c.x, 0, nullptr, nullptr, nullptr, nullptr), 0);
  }
}

TEST(BaseImageGetPixelRGBA, Refusals) {
  int r = 0;
  // Two pixels of one float each. The first, multiplied by 255, is far beyond the range of an int.
  Row floats(ChannelForm(1, 32, 1), FloatBytes({3e30f, 0.0f}));
  EXPECT_EQ(BaseImage_GetPixelRGBA(&floats.image, 0, 0, &r, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(r, INT32_MAX) << "beyond int: saturated";
  EXPECT_EQ(BaseImage_GetPixelRGBA(&floats.image, 2, 0, &r, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(BaseImage_GetPixelRGBA(&floats.image, -1, 0, &r, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(BaseImage_GetPixelRGBA(&floats.image, 0, 1, &r, nullptr, nullptr, nullptr), -1);
  // The pixel data is present in both cases below; the 64-bit float and the 16-bit integer
  // channels are what gets refused.
  Row wideFloat(ChannelForm(1, 64, 1), std::vector<uint8_t>(8));
  EXPECT_EQ(BaseImage_GetPixelRGBA(&wideFloat.image, 0, 0, &r, nullptr, nullptr, nullptr), -1);
  Row wideInteger(ChannelForm(4, 16, 0), std::vector<uint8_t>(8));
  EXPECT_EQ(BaseImage_GetPixelRGBA(&wideInteger.image, 0, 0, &r, nullptr, nullptr, nullptr), -1);
}

// A block image is decoded in place at the first read, its block data
// freed; every read then takes the plain pixels. BC7 has no decoder here.
TEST(BaseImageGetPixelRGBA, BlockImagesAreDecodedInPlaceFirst) {
  // 5 x 3 pixels of DXT1: two blocks, red (every index 0), and blue with
  // texel 4 at index 3, clear black (c0 = c1).
  const uint8_t blocks[16] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0, 0x1F, 0x00, 0x1F, 0x00, 0x00, 0x03, 0, 0};
  BASEIMAGE image{};
  ColorFormat_SetARGB8(&image.Format);
  image.Format.Kind = ColorFormatKindDXT1;
  // DXT1 stores 4 bits per pixel, 8 bytes for each 4 x 4 block. The image is 5 wide and 3 high, so
  // it needs two blocks side by side, the 16 bytes above.
  image.Format.BitDepth = 4;
  image.Width = 5;
  image.Height = 3;
  // The decode frees this memory and puts its own in place, so it has to come from the library's
  // allocator and not from a local array.
  image.Pixels = Memory_Alloc(sizeof blocks, __FILE__, __LINE__);
  ASSERT_NE(image.Pixels, nullptr);
  std::memcpy(image.Pixels, blocks, sizeof blocks);
  int r = -7, g = -7, b = -7, a = -7;
  ASSERT_EQ(BaseImage_GetPixelRGBA(&image, 1, 2, &r, &g, &b, &a), 0);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(a, 255);
  EXPECT_EQ(image.Format.Kind, ColorFormatKindPlain);
  // The decoded rows span whole blocks, 8 pixels of 4 bytes, while Width stays 5.
  EXPECT_EQ(image.Pitch, 32);
  EXPECT_EQ(image.Width, 5);
  ASSERT_EQ(BaseImage_GetPixelRGBA(&image, 4, 0, &r, &g, &b, &a), 0);
  EXPECT_EQ(b, 255);
  EXPECT_EQ(a, 255);
  // Texel 4 is the first of the block's second row. Equal end colours select the DXT1 mode in
  // which index 3 is transparent black.
  ASSERT_EQ(BaseImage_GetPixelRGBA(&image, 4, 1, &r, &g, &b, &a), 0);
  EXPECT_EQ(r + g + b + a, 0);
  // The decoded row has memory for x = 5, but the bounds follow Width.
  EXPECT_EQ(BaseImage_GetPixelRGBA(&image, 5, 0, &r, nullptr, nullptr, nullptr), -1);
  BaseImage_Release(&image);

  // Nothing is freed when the decode is refused, so a vector can hold the data, and the image must
  // keep both its kind and its pointer.
  std::vector<uint8_t> bc7(16, 0x40);
  BASEIMAGE unreadable{};
  ColorFormat_SetARGB8(&unreadable.Format);
  unreadable.Format.Kind = ColorFormatKindBC7;
  unreadable.Width = unreadable.Height = 4;
  unreadable.Pixels = bc7.data();
  EXPECT_EQ(BaseImage_GetPixelRGBA(&unreadable, 0, 0, &r, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(unreadable.Format.Kind, ColorFormatKindBC7);
  EXPECT_EQ(unreadable.Pixels, bc7.data());
}

TEST(BaseImageGetDataSize, PlainAndBlocks) {
  // Sizes add up over the levels, and a MipCount of 0 means one level. DXT1 at 16 x 16 with 3
  // levels is 16, 4 and 1 blocks of 8 bytes: 128 + 32 + 8 = 168. A plain 8 x 8 image with pitch 32
  // and 2 levels is 256 + 64 = 320. An unknown kind gives -1.
  const struct {
    uint8_t kind;
    int width, height, pitch, mips, expected;
  } cases[] = {
      {ColorFormatKindDXT5, 256, 256, 0, 0, 65536}, {ColorFormatKindDXT1, 16, 16, 0, 3, 168},
      {ColorFormatKindDXT1, 16, 16, 0, 1, 128},     {ColorFormatKindDXT1, 6, 6, 0, 0, 8},
      {ColorFormatKindBC7SRGB, 8, 4, 0, 0, 32},     {ColorFormatKindDXT3, 4, 4, 0, 4, 40},
      {ColorFormatKindPlain, 10, 3, 40, 0, 120},    {ColorFormatKindPlain, 8, 8, 32, 2, 320},
      {8, 4, 4, 0, 0, -1},
  };
  for (const auto& c : cases) {
    BASEIMAGE image{};
    image.Format.Kind = c.kind;
    image.Width = c.width;
    image.Height = c.height;
    image.Pitch = c.pitch;
    image.MipCount = c.mips;
    EXPECT_EQ(BaseImage_GetDataSize(&image), c.expected) << int{c.kind} << " " << c.width << "x" << c.height;
  }
}

TEST(BaseImageGetMaxPaletteIndexUsed, ScansRowsAndStopsAt255) {
  ColorFormat pal8;
  ColorFormat_SetPal8Header(&pal8);
  // The 99 lies in the padding of a 3-pixel row with pitch 4, so it must not count.
  const struct {
    std::vector<uint8_t> bytes;
    int width, pitch, expected;
  } cases[] = {{{3, 7, 0, 0}, 3, 4, 7}, {{3, 7, 0, 99}, 3, 4, 7}, {{255, 1}, 2, 2, 255}, {{0, 0}, 2, 2, 0},
               {{}, 0, 0, 0}};
  for (const auto& c : cases) {
    BASEIMAGE image{};
    image.Format = pal8;
    std::vector<uint8_t> bytes = c.bytes;
    image.Pixels = bytes.data();
    image.Width = c.width;
    // The empty case has a pitch of 0, and testing the width first avoids dividing by it.
    image.Height = c.width ? static_cast<int>(bytes.size()) / c.pitch : 0;
    image.Pitch = c.pitch;
    EXPECT_EQ(BaseImage_GetMaxPaletteIndexUsed(&image), c.expected);
  }
  // A 16-bit format has no palette indices to scan, so the call reports -1.
  BASEIMAGE wide{};
  wide.Format = Masked(16, 0xF800, 0x07E0, 0x001F, 0);
  EXPECT_EQ(BaseImage_GetMaxPaletteIndexUsed(&wide), -1);
}

TEST(MakeColorCodeForFormat, Formats) {
  // Channels are cut to their width and unused bits are set: X1R5G5B5 red is 0x7C00 plus 0x8000,
  // giving 0xFC00. In A1R5G5B5, red 8 becomes 1, green 16 becomes 2, blue 255 becomes 31 and alpha
  // 127 becomes 0, giving 0x045F. Wider channels shift up, so 0xFF is 0x3FC in 10 bits. Channel
  // formats put the first channel in the lowest byte, and float channels give 0.
  const struct {
    const char* name;
    ColorFormat format;
    int r, g, b, a;
    uint32_t expected;
  } cases[] = {
      {"XRGB8", Masked(32, 0xFF0000, 0xFF00, 0xFF, 0), 1, 2, 3, 4, 0xFF010203},
      {"RGB565 white", Masked(16, 0xF800, 0x07E0, 0x001F, 0), 255, 255, 255, 255, 0xFFFF},
      {"ARGB8", Masked(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 0x12, 0x34, 0x56, 0x78, 0x78123456},
      {"X1R5G5B5 unused bit set", Masked(16, 0x7C00, 0x03E0, 0x001F, 0), 255, 0, 0, 0, 0xFC00},
      {"A1R5G5B5", Masked(16, 0x7C00, 0x03E0, 0x001F, 0x8000), 8, 16, 255, 127, 0x045F},
      {"A4R4G4B4", Masked(16, 0x0F00, 0x00F0, 0x000F, 0xF000), 0xFF, 0x80, 0x10, 0x80, 0x8F81},
      {"BGR24", Masked(24, 0xFF, 0xFF00, 0xFF0000, 0), 1, 2, 3, 4, 0x030201},
      {"inputs taken as bytes", Masked(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 0x112, 0x134, 0x156, 0x178,
       0x78123456},
      {"10-bit channels", Masked(32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0), 0xFF, 0x80, 1, 0, 0xFFC80004},
      {"1 channel of 8", ChannelForm(1, 8, 0), 1, 2, 3, 4, 0x01},
      {"2 channels of 8", ChannelForm(2, 8, 0), 1, 2, 3, 4, 0x0201},
      {"4 channels of 8", ChannelForm(4, 8, 0), 1, 2, 3, 4, 0x04030201},
      {"float channels", ChannelForm(4, 32, 1), 1, 2, 3, 4, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MakeColorCodeForFormat(&c.format, c.r, c.g, c.b, c.a), c.expected) << c.name;
}

TEST(MakeColorCodeForFormat, NearestPaletteEntry) {
  ColorFormat f;
  ColorFormat_SetPal8Header(&f);
  // Moves the whole palette far from the colours searched for, so that the entries set below
  // decide the result.
  for (auto& e : f.Palette) e = {250, 250, 250, 0};
  f.Palette[3] = {10, 20, 30, 0};   // distance 3 from (31, 20, 11)
  f.Palette[9] = {12, 21, 31, 0};   // distance 3 as well
  f.Palette[200] = {0, 0, 0, 0};
  // Entry 3 is off by one in red and blue, entry 9 by one in green and blue, which makes them tie.
  EXPECT_EQ(MakeColorCodeForFormat(&f, 31, 20, 11, 0), 3u) << "the lowest index wins ties";
  EXPECT_EQ(MakeColorCodeForFormat(&f, 0, 0, 1, 0), 200u);
  f.MaxPaletteIndex = 15;
  EXPECT_EQ(MakeColorCodeForFormat(&f, 0, 0, 1, 0), 200u) << "all 256 entries are searched";
  // Index 0x7F has all red, green and blue bits set. 0xFF is the same white, because bit 7 is
  // ignored, and loses as the higher index.
  ColorFormat_SetPal8(&f, 0);
  EXPECT_EQ(MakeColorCodeForFormat(&f, 255, 255, 255, 0), 0x7Fu) << "the first entry that is white";
}

TEST(SplitColorCodeForFormat, Formats) {
  // The inverse direction stretches each channel to 0 to 255, rounding down. 0x0821 in R5G6B5
  // holds 1 in each channel: 255 / 31 gives 8 and 255 / 63 gives 4. A two-bit alpha of 2 becomes
  // 170. A channel without a mask gives 0, even when its bits are set in the code.
  const struct {
    const char* name;
    ColorFormat format;
    uint32_t code;
    int r, g, b, a;
  } cases[] = {
      {"RGB565", Masked(16, 0xF800, 0x07E0, 0x001F, 0), 0xFC00, 255, 129, 0, 0},
      {"RGB565 low", Masked(16, 0xF800, 0x07E0, 0x001F, 0), 0x0821, 8, 4, 8, 0},
      {"ARGB8", Masked(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 0x78123456, 0x12, 0x34, 0x56, 0x78},
      {"XRGB8 no alpha", Masked(32, 0xFF0000, 0xFF00, 0xFF, 0), 0xFF123456, 0x12, 0x34, 0x56, 0},
      {"A1R5G5B5", Masked(16, 0x7C00, 0x03E0, 0x001F, 0x8000), 0x8000, 0, 0, 0, 255},
      {"A4R4G4B4", Masked(16, 0x0F00, 0x00F0, 0x000F, 0xF000), 0x7F81, 255, 136, 17, 119},
      {"8-bit colour with 2-bit alpha", Masked(32, 0xFF00000, 0xFF000, 0xFF0, 0x3), 0x1234562, 0x12, 0x34, 0x56,
       170},
      {"no green", Masked(16, 0xF800, 0, 0x001F, 0), 0xFFFF, 255, 0, 255, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int r = -1, g = -1, b = -1, a = -1;
    EXPECT_EQ(SplitColorCodeForFormat(&c.format, c.code, &r, &g, &b, &a), 0);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(SplitColorCodeForFormat(&c.format, c.code, nullptr, nullptr, nullptr, nullptr), 0);
  }
}

TEST(ScreenColorCode, HardwareAndSoftwareScreens) {
  // A 16-bit software screen uses R5G6B5 codes, where green 128 is stored as 32 and comes back as
  // 129. The hardware screen ignores the depth, and it and the deeper software screens use opaque
  // 32-bit codes that return the exact values.
  const struct {
    int hardware, depth;
    uint32_t code;
    int r, g, b;  // of SplitScreenColorCode(code)
  } cases[] = {{1, 16, 0xFFFF8000, 255, 128, 0}, {0, 32, 0xFFFF8000, 255, 128, 0}, {0, 16, 0xFC00, 255, 129, 0},
               {0, 24, 0xFFFF8000, 255, 128, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hardware << " " << c.depth);
    // The source is global and must be set before either conversion, since both read it.
    BaseImage_SetScreenColorSource(c.hardware, c.depth);
    EXPECT_EQ(GetScreenColorCode(255, 128, 0), c.code);
    int r = -1, g = -1, b = -1;
    EXPECT_EQ(SplitScreenColorCode(c.code, &r, &g, &b), 0);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
  }
  BaseImage_SetScreenColorSource(1, 32);
  int r = -1, g = -1, b = -1;
  // The top byte is 0 here, yet the colours come back unchanged, so splitting does not need an
  // opaque code.
  SplitScreenColorCode(0x00AABBCC, &r, &g, &b);
  EXPECT_EQ(r, 0xAA);
  EXPECT_EQ(g, 0xBB);
  EXPECT_EQ(b, 0xCC);
  BaseImage_SetScreenColorSource(0, 32);
}

TEST(ColorCodes, ARGB8AndColor4F) {
  // Arguments are reduced to their low byte, not clamped: 0x112 becomes 0x12 and -1 becomes 0xFF.
  EXPECT_EQ(MakeARGB8ColorCode(0x112, 0x34, 0x56, 0x178), 0x78123456u);
  EXPECT_EQ(MakeARGB8ColorCode(-1, 0, 0, 0), 0x00FF0000u);
  Color4F c;
  EXPECT_EQ(Color4F_Make(&c, 0.25f, 0.5f, 0.75f, 1.0f), &c);
  EXPECT_EQ(c.r, 0.25f);
  EXPECT_EQ(c.g, 0.5f);
  EXPECT_EQ(c.b, 0.75f);
  EXPECT_EQ(c.a, 1.0f);
}

// Compares floats by their bits, because 0.0f == -0.0f would hide a wrong sign.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

TEST(HalfFloat, BothWays) {
  // Apart from zero, the exponent field is read as an ordinary one even at its ends. 0x8000
  // therefore gives -2^-15 where IEEE has negative zero, and 0x7C00 gives 65536 where IEEE has
  // infinity. Bits above the low 16 are dropped, so 0x13C00 reads as 1.0.
  const struct {
    uint32_t half;
    float value;
  } toFloat[] = {{0x0000, 0.0f},           {0x3C00, 1.0f},           {0x3E00, 1.5f},        {0xC000, -2.0f},
                 {0x8000, -std::ldexp(1.0f, -15)}, {0x0001, std::ldexp(1.0f + 1.0f / 1024, -15)},
                 {0x7C00, 65536.0f},       {0x7BFF, 65504.0f},       {0x13C00, 1.0f}};
  for (const auto& c : toFloat) EXPECT_EQ(Bits(HalfFloatToFloat(c.half)), Bits(c.value)) << std::hex << c.half;
  // Values too small become plain 0 and lose their sign. Values too large get the top exponent but
  // keep their upper ten mantissa bits: 1048576 is a power of two, so it gives exactly 0x7C00,
  // while -1e30 carries mantissa bits as well.
  const struct {
    float value;
    uint32_t half;
  } toHalf[] = {{1.0f, 0x3C00},   {1.5f, 0x3E00},  {-2.0f, 0xC000},   {0.0f, 0},        {-0.0f, 0},
                {1e-10f, 0},      {-1e-10f, 0},    {65504.0f, 0x7BFF}, {1048576.0f, 0x7C00},
                {-1e30f, 0xFC00 | (Bits(-1e30f) >> 13 & 0x3FF)},       {1.0009766f, 0x3C00 | 1},
                {std::ldexp(1.0f, -15), 0x0000}};
  for (const auto& c : toHalf) EXPECT_EQ(FloatToHalfFloat(c.value), c.half) << c.value;
}

TEST(BaseImageManager, TablesAndStartedFlag) {
  // Nothing else starts the manager in this test program.
  ASSERT_EQ(BaseImage_InitializeManager(), 0);
  // A marker that a rebuild would overwrite, so it reveals whether the refused second start
  // touched the tables.
  BaseImage_MulTable[2][3] = 77;
  EXPECT_EQ(BaseImage_InitializeManager(), -1);
  EXPECT_EQ(BaseImage_MulTable[2][3], 77) << "a second start changes nothing";
  EXPECT_EQ(BaseImage_TerminateManager(), 0);
  EXPECT_EQ(BaseImage_TerminateManager(), -1);
  ASSERT_EQ(BaseImage_InitializeManager(), 0);

  // The pointer aims inside the table, so it may be indexed from -512 to 767 without a range
  // check.
  const uint8_t* clamp = BaseImage_Clamp();
  const struct {
    int index, value;
  } clamps[] = {{-512, 0}, {-1, 0}, {0, 0}, {100, 100}, {255, 255}, {256, 255}, {767, 255}};
  for (const auto& c : clamps) EXPECT_EQ(clamp[c.index], c.value) << c.index;
  // Chroma entries are a factor times k - 128 and luma entries 19070 * (k - 16). The green factors
  // are negative, so GreenU at 0 is +6406 * 128, and the contributions can simply be added.
  const struct {
    int table, k, value;
  } yuv[] = {{BaseImageYuvRedV, 255, 26148 * 127},  {BaseImageYuvRedV, 0, -26148 * 128},
             {BaseImageYuvGreenU, 0, 6406 * 128},   {BaseImageYuvGreenV, 255, -13320 * 127},
             {BaseImageYuvBlueU, 128, 0},           {BaseImageYuvBlueU, 200, 33062 * 72},
             {BaseImageYuvLuma, 16, 0},             {BaseImageYuvLuma, 0, -19070 * 16},
             {BaseImageYuvLuma, 235, 19070 * 219}};
  for (const auto& c : yuv) EXPECT_EQ(BaseImage_YuvTable[c.table][c.k], c.value) << c.table << " " << c.k;
  // mul is i * j / 255 rounded down: 50 * 100 / 255 = 19. div is i * 255 / j, capped at 255: 50 *
  // 255 / 100 = 127, while 200 over 100 stays at 255. Dividing by 0 gives 0.
  const struct {
    int i, j, mul, div;
  } tables[] = {{0, 0, 0, 0},     {255, 255, 255, 255}, {128, 128, 64, 255}, {50, 100, 19, 127},
                {200, 100, 78, 255}, {100, 200, 78, 127}, {1, 254, 0, 1},      {128, 255, 128, 128},
                {7, 0, 0, 0}};
  for (const auto& c : tables) {
    EXPECT_EQ(BaseImage_MulTable[c.i][c.j], c.mul) << c.i << "*" << c.j;
    EXPECT_EQ(BaseImage_DivTable[c.i][c.j], c.div) << c.i << "/" << c.j;
  }
  // This also shows that the restart rebuilt the tables, since the marker 77 left at [2][3] would
  // not match [3][2].
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) ASSERT_EQ(BaseImage_MulTable[a][b], BaseImage_MulTable[b][a]);
  EXPECT_EQ(BaseImage_TerminateManager(), 0);
}

}  // namespace

// Faces follow each other with all their levels; levels of several are
// packed at their own widths, so a width that halves unevenly (10, 5, 2)
// moves every later face by less than the image's pitch halved would.
TEST(BaseImageLevelPixels, FacesAndLevelsOfPlainAndBlockImages) {
  std::vector<uint8_t> bytes(1 << 16);
  BASEIMAGE image{};
  ColorFormat_SetARGB8(&image.Format);
  image.Width = image.Height = 10;
  image.Pitch = 40;
  image.Pixels = bytes.data();
  // Captures the image by reference, so the changes to pitch, level count and format below take
  // effect in later calls.
  const auto offset = [&](int face, int level) { return BaseImage_LevelPixels(&image, face, level) - bytes.data(); };
  image.MipCount = 3;
  // Levels of 10, 5 and 2 pixels take 400 + 100 + 16 = 516 bytes a face, so face 5 starts at 2580.
  // Level 2 follows the first two levels at 500, with rows of 2 * 4 = 8 bytes.
  const ptrdiff_t face = 40 * 10 + 20 * 5 + 8 * 2;
  EXPECT_EQ(offset(0, 1), 400);
  EXPECT_EQ(offset(0, 2), 500);
  EXPECT_EQ(offset(5, 0), 5 * face);
  EXPECT_EQ(offset(5, 2), 5 * face + 500);
  EXPECT_EQ(BaseImage_LevelPitch(&image, 2), 8);
  // A single level keeps the image's own pitch, also between faces.
  image.MipCount = 0;
  image.Pitch = 48;
  EXPECT_EQ(offset(3, 0), 3 * 48 * 10);
  EXPECT_EQ(BaseImage_LevelPitch(&image, 0), 48);
  // DXT1 (8 bytes a 4 x 4 block): 10 x 10 is 3 x 3 blocks, 5 x 5 is 2 x 2.
  image.Format.Kind = 1;
  image.Format.BitDepth = 4;
  // The pitch is still 48, but block levels are measured in whole blocks: 72 bytes for level 0 and
  // 32 for level 1 make 104 a face, so face 2 starts at 208.
  image.MipCount = 2;
  EXPECT_EQ(offset(0, 1), 9 * 8);
  EXPECT_EQ(offset(2, 0), 2 * (9 + 4) * 8);
  EXPECT_EQ(BaseImage_LevelPixels(nullptr, 0, 0), nullptr);
}
