// Bitmaps and BASEIMAGEs: bitmap layouts taken directly or through GDI,
// images handed out as bitmaps (their own block or a copy), loads to bitmap
// form, DIB sections from image files, and the rectangle operations.
#include "Image/BaseImageDib.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "Support/ImageTestSupport.h"
#include "Windows/ImageWin.h"

using namespace image_test;

namespace {

struct Dib {
  BITMAPINFOHEADER header{};
  DWORD masks[3]{};
};

Dib Header(int width, int height, int bits, int compression = BI_RGB) {
  Dib d;
  d.header.biSize = sizeof d.header;
  d.header.biWidth = width;
  d.header.biHeight = height;
  d.header.biPlanes = 1;
  d.header.biBitCount = static_cast<WORD>(bits);
  d.header.biCompression = static_cast<DWORD>(compression);
  return d;
}

std::vector<uint8_t> Rows(int stride, int height) {
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * height);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 13 + 5);
  return bits;
}

// The pixels of a top-down 24-bit bitmap as RGBA.
Rgba FromBgrRows(const uint8_t* bits, int width, int height, int stride) {
  Rgba r{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = bits + y * stride + 3 * x;
      r.pixels.insert(r.pixels.end(), {p[2], p[1], p[0], 255});
    }
  return r;
}

}  // namespace

TEST(BaseImageDib, BitmapLayoutsToImages) {
  // Top-down 24 bits of width 5: taken as they are, rows of 16 bytes.
  Dib top = Header(5, -3, 24);
  std::vector<uint8_t> bits = Rows(16, 3);
  BASEIMAGE image;
  ASSERT_EQ(BaseImage_FromDIB(&top, bits.data(), &image, 1), 1);
  EXPECT_EQ(image.Pitch, 16);
  EXPECT_EQ(image.Format.BitDepth, 24);
  EXPECT_EQ(image.Format.RedMask, 0xFF0000u);
  EXPECT_NE(image.Pixels, bits.data());
  EXPECT_EQ(std::memcmp(image.Pixels, bits.data(), bits.size()), 0);
  const Rgba topDown = ToRgba(image);
  BaseImage_Release(&image);
  ASSERT_EQ(BaseImage_FromDIB(&top, bits.data(), &image, 0), 0);
  EXPECT_EQ(image.Pixels, bits.data());

  // The same rows bottom-up go through GDI and come out top-down.
  Dib bottom = Header(5, 3, 24);
  std::vector<uint8_t> flipped(bits.size());
  for (int y = 0; y < 3; ++y) std::memcpy(&flipped[y * 16], &bits[(2 - y) * 16], 16);
  ASSERT_EQ(BaseImage_FromDIB(&bottom, flipped.data(), &image, 1), 1);
  EXPECT_EQ(image.Format.BitDepth, 24);
  EXPECT_TRUE(ToRgba(image) == topDown);
  BaseImage_Release(&image);

  // 16 bits with bit fields 5-6-5: no unused bits; without: X1R5G5B5.
  Dib fields = Header(4, -2, 16, BI_BITFIELDS);
  fields.masks[0] = 0xF800, fields.masks[1] = 0x07E0, fields.masks[2] = 0x001F;
  bits = Rows(8, 2);
  ASSERT_EQ(BaseImage_FromDIB(&fields, bits.data(), &image, 1), 1);
  EXPECT_EQ(image.Format.RedWidth, 5);
  EXPECT_EQ(image.Format.GreenWidth, 6);
  EXPECT_EQ(image.Format.NoneMask, 0u);
  BaseImage_Release(&image);
  Dib plain16 = Header(4, -2, 16);
  ASSERT_EQ(BaseImage_FromDIB(&plain16, bits.data(), &image, 1), 1);
  EXPECT_EQ(image.Format.NoneMask, 0x8000u);
  BaseImage_Release(&image);
  // 32 bits without bit fields are refused; so is a zero width.
  Dib plain32 = Header(2, -2, 32);
  EXPECT_EQ(BaseImage_FromDIB(&plain32, bits.data(), &image, 1), -1);
  Dib empty = Header(0, -2, 24);
  EXPECT_EQ(BaseImage_FromDIB(&empty, bits.data(), &image, 1), -1);
}

TEST(BaseImageDib, ImagesToBitmaps) {
  alignas(4) uint8_t info[40 + 1024];
  struct Case {
    int width, pitch, result;
  };
  // 8 bits: the image's own block when its pitch is the bitmap stride.
  for (const Case& c : {Case{8, 8, 0}, Case{6, 8, 0}, Case{6, 6, 1}}) {
    SCOPED_TRACE(c.width * 100 + c.pitch);
    BASEIMAGE image{};
    ColorFormat_SetPal8(&image.Format, 0);
    std::vector<uint8_t> pixels = Rows(c.pitch, 3);
    image.Width = c.width, image.Height = 3, image.Pitch = c.pitch, image.Pixels = pixels.data();
    void* bits = nullptr;
    ASSERT_EQ(BaseImage_ToDIB(&image, info, &bits), c.result);
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(info);
    EXPECT_EQ(h->biBitCount, 8);
    EXPECT_EQ(h->biHeight, -3);
    EXPECT_EQ(std::memcmp(info + 40 + 4 * 77, &image.Format.Palette[77], 3), 0);
    if (c.result == 0) {
      EXPECT_EQ(bits, pixels.data());
    } else {
      for (int y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(bits) + 8 * y, &pixels[6 * y], 6), 0);
      Memory_Free(bits);
    }
  }
  // Other formats become 24 bits.
  BASEIMAGE argb;
  ASSERT_EQ(BaseImage_CreateARGB8(3, 2, &argb), 0);
  for (int i = 0; i < 6; ++i) static_cast<uint32_t*>(argb.Pixels)[i] = 0x80102030u + 0x10101 * i;
  void* bits = nullptr;
  ASSERT_EQ(BaseImage_ToDIB(&argb, info, &bits), 1);
  EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(info)->biBitCount, 24);
  Rgba expected = ToRgba(argb);
  for (size_t i = 3; i < expected.pixels.size(); i += 4) expected.pixels[i] = 255;
  EXPECT_TRUE(FromBgrRows(static_cast<uint8_t*>(bits), 3, 2, 12) == expected);
  Memory_Free(bits);
  BaseImage_Release(&argb);
}

// A DIB section's pixels read back as top-down 24-bit rows.
Rgba SectionPixels(HBITMAP section, int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  const int stride = (3 * width + 3) & ~3;
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * height);
  HDC dc = CreateCompatibleDC(nullptr);
  GetDIBits(dc, section, 0, static_cast<UINT>(height), rows.data(), &info, DIB_RGB_COLORS);
  DeleteDC(dc);
  return FromBgrRows(rows.data(), width, height, stride);
}

TEST(BaseImageDib, LoadsInBitmapFormAndDibSections) {
  struct Case {
    const char* name;
    int bits;
  };
  for (const Case& c : {Case{"im_rgb.png", 24}, Case{"png_c3_d8_full.png", 8}, Case{"png_c6_d8.png", 24}}) {
    SCOPED_TRACE(c.name);
    const Rgba picture = Expected(c.name);
    void* info = nullptr;
    void* bits = nullptr;
    BASEIMAGE unused;
    const int before = Memory_GetAllocCount();
    ASSERT_EQ(BaseImage_LoadWithDefaultParam(Wide(FixturePath(c.name)).c_str(), nullptr, 0, 0, 1, 0, 0, &unused, &info,
                                             &bits),
              0);
    EXPECT_EQ(Memory_GetAllocCount(), before + 2);
    const auto* h = static_cast<const BITMAPINFOHEADER*>(info);
    EXPECT_EQ(h->biHeight, -picture.height);
    EXPECT_EQ(h->biBitCount, c.bits);
    Memory_Free(bits);
    Memory_Free(info);
    // A DIB section of the file, top-down, with the picture's colours (alpha is dropped).
    HBITMAP section = CreateDIBGraphFromImageFile(Wide(FixturePath(c.name)).c_str(), 0, nullptr);
    ASSERT_NE(section, nullptr);
    BITMAP object;
    ASSERT_NE(GetObjectA(section, sizeof object, &object), 0);
    EXPECT_EQ(object.bmBitsPixel, c.bits);
    Rgba opaque = picture;
    for (size_t i = 3; i < opaque.pixels.size(); i += 4) opaque.pixels[i] = 255;
    EXPECT_TRUE(SectionPixels(section, picture.width, picture.height) == opaque);
    // Its pixels read as an image.
    ColorFormat format;
    if (c.bits == 8) ColorFormat_SetPal8Header(&format);
    else ColorFormat_SetRGB24(&format);
    BASEIMAGE view;
    ASSERT_EQ(ImageWin_BitmapView(section, &format, &view), 0);
    EXPECT_EQ(view.Width, picture.width);
    EXPECT_EQ(view.Pixels, object.bmBits);
    DeleteObject(section);
  }
  EXPECT_EQ(CreateDIBGraphFromImageFile(Wide(FixturePath("not_an_image.txt")).c_str(), 0, nullptr), nullptr);
}

TEST(BaseImageDib, RectangleOperations) {
  BASEIMAGE source, dest;
  ASSERT_EQ(BaseImage_CreateXRGB8(6, 4, &source), 0);
  ASSERT_EQ(BaseImage_CreateXRGB8(6, 4, &dest), 0);
  for (int i = 0; i < 24; ++i) static_cast<uint32_t*>(source.Pixels)[i] = 0x010101u * (i + 1);
  BaseImage_Fill(&dest, 0, 0, 0, 0);
  // srcX = -3: from column 0 to destX + 3, three columns fewer.
  ASSERT_EQ(BaseImage_CopyRect(-3, 0, 5, 1, 1, 0, &source, &dest), 0);
  const auto* d = static_cast<const uint32_t*>(dest.Pixels);
  EXPECT_EQ(d[3] & 0xFFFFFF, 0u);
  EXPECT_EQ(d[4] & 0xFFFFFF, 0x010101u);
  EXPECT_EQ(d[5] & 0xFFFFFF, 0x020202u);
  // Fill and zero cut to the image; a rectangle past it or empty is refused.
  EXPECT_EQ(BaseImage_FillRect(&dest, -2, 2, 4, 9, 255, 0, 0, 255), 0);
  EXPECT_EQ(d[2 * 6 + 1] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(d[2 * 6 + 2] & 0xFFFFFF, 0u);
  EXPECT_EQ(BaseImage_FillRect(&dest, 6, 0, 1, 1, 255, 0, 0, 255), -1);
  EXPECT_EQ(BaseImage_ZeroRect(&dest, 0, 0, 0, 1), -1);
  std::vector<uint32_t> before(d, d + 24);
  EXPECT_EQ(BaseImage_ZeroRect(&dest, -10, 0, 5, 5), 0);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), d));
  EXPECT_EQ(BaseImage_ZeroRect(&dest, 1, 2, 1, 5), 0);
  EXPECT_EQ(d[2 * 6 + 1], 0u);
  EXPECT_EQ(d[3 * 6 + 1], 0u);
  EXPECT_EQ(BaseImage_BltWhole(0, 0, &source, &dest), 0);
  EXPECT_EQ(d[23] & 0xFFFFFF, 0x181818u);
  BaseImage_Release(&source);
  BaseImage_Release(&dest);
}

namespace {

// The picture of a one-byte image as rows of '#' (the given index) and '.'.
std::vector<std::string> Rows(const BASEIMAGE& image, uint8_t index) {
  std::vector<std::string> rows;
  for (int y = 0; y < image.Height; ++y) {
    std::string row;
    for (int x = 0; x < image.Width; ++x)
      row += static_cast<const uint8_t*>(image.Pixels)[y * image.Pitch + x] == index ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

// The midpoint rule: filled rows of radius 3 reach 3, 3, 2 and 1 to each
// side of the centre, outlines take its octant points; one-byte images get
// the palette index nearest the colour; parts outside the image are cut.
TEST(BaseImageDib, CirclesByTheMidpointRule) {
  BASEIMAGE image;
  ASSERT_EQ(BaseImage_CreatePal8(9, 9, &image, 0), 0);
  // White in the fixed 3-3-2 palette is index 127.
  const uint8_t white = 127;
  const auto draw = [&](int cx, int cy, int radius, int fill) {
    std::memset(image.Pixels, 0, static_cast<size_t>(image.Pitch) * image.Height);
    EXPECT_EQ(BaseImage_DrawCircle(&image, cx, cy, radius, 255, 255, 255, 255, fill), 0);
    return Rows(image, white);
  };
  using Picture = std::vector<std::string>;
  EXPECT_EQ(draw(4, 4, 3, 1), (Picture{".........", "...###...", "..#####..", ".#######.", ".#######.",
                                       ".#######.", "..#####..", "...###...", "........."}));
  EXPECT_EQ(draw(4, 4, 3, 0), (Picture{".........", "...###...", "..#...#..", ".#.....#.", ".#.....#.",
                                       ".#.....#.", "..#...#..", "...###...", "........."}));
  EXPECT_EQ(draw(4, 4, 0, 1), (Picture{".........", ".........", ".........", ".........", "....#....",
                                       ".........", ".........", ".........", "........."}));
  EXPECT_EQ(draw(4, 4, 0, 0), draw(4, 4, 0, 1));
  EXPECT_EQ(draw(0, 0, 3, 1), (Picture{"####.....", "####.....", "###......", "##.......", ".........",
                                       ".........", ".........", ".........", "........."}));
  EXPECT_EQ(draw(-20, 4, 3, 1), Picture(9, "........."));
  BaseImage_Release(&image);
}
