/*
 * Exercises images that share one reference-counted base. A MEMIMG record holds its own size and
 * pixel pointer, while the base, reached through the wrapper's arrow, holds pitch, format, palette
 * and the count of holders. Creation fills both, a view adds a holder to an existing base with a
 * shifted pixel pointer, and release takes one holder away until the storage goes. The tests that
 * count memory blocks use plain MEMIMG records and release them by hand. Colour descriptors and
 * rectangle clipping are checked on their own at the end.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "Core/Memory.h"
#include "Software/MemImg.h"
#include "Support/MemImgImage.h"

namespace {

using Image = test_support::MemImgImage;

// Pitch is width times bytes per pixel, rounded up to 16: 100 pixels of 2 bytes make 200, which
// becomes 208, while 4 pixels of 4 bytes are already 16 and stay. A width of 0 is accepted and
// gives pitch 0. Format 0 grows from 2 to 4 bytes per pixel with alpha, and a palette brings
// formats 0 and 1 down to 1.
TEST(MemImgCreate, PitchIsTheNextMultipleOf16) {
  struct {
    int width, pixelFormat, usePalette, useAlpha, pitch, bytesPerPixel;
  } cases[] = {{100, 0, 0, 0, 208, 2}, {3, 0, 0, 1, 16, 4}, {17, 0, 1, 0, 32, 1}, {0, 1, 0, 0, 0, 4},
               {4, 1, 0, 0, 16, 4},    {5, 1, 0, 1, 32, 4}, {17, 2, 0, 0, 32, 1}, {16, 1, 1, 0, 16, 1}};
  for (const auto& c : cases) {
    Image image;
    ASSERT_EQ(MemImgCreate(&image.m, c.width, 2, 0, c.pixelFormat, c.usePalette, c.useAlpha), 0);
    EXPECT_EQ(image->Pitch, c.pitch) << c.width << " " << c.pixelFormat;
    EXPECT_EQ(MemImgBytesPerPixel(&image.m), c.bytesPerPixel) << c.width << " " << c.pixelFormat;
  }
}

TEST(MemImgCreate, FillsBaseAndRecord) {
  Image image;
  ASSERT_EQ(MemImgCreate(&image.m, 7, 5, 0xF81F, 0, 0, 0), 0);
  EXPECT_EQ(image.m.InitCheck, 0x12345678u);
  EXPECT_EQ(image.m.Width, 7);
  EXPECT_EQ(image.m.Height, 5);
  EXPECT_EQ(image.m.Pixels, image->PixelBuffer);
  EXPECT_EQ(image->RefCount, 1);
  // The size is stored twice: the base keeps that of the whole image, while a view's record
  // carries its own smaller one.
  EXPECT_EQ(image->Width, 7);
  EXPECT_EQ(image->Height, 5);
  EXPECT_EQ(image->UseTransColor, 1);
  EXPECT_EQ(image->TransColor, 0xF81Fu);
  EXPECT_EQ(image->Palette, nullptr);
  EXPECT_EQ(image->ColorFormatDesc, MemImgGetColorFormat(0, 0, 0));
}

TEST(MemImgCreate, RefusesARecordThatHoldsAnImage) {
  Image image;
  ASSERT_EQ(MemImgCreate(&image.m, 4, 4, 0, 1, 0, 0), 0);
  // A byte copy of the whole record shows that the refused call changes no field, the pointers
  // included.
  const MEMIMG before = image.m;
  EXPECT_EQ(MemImgCreate(&image.m, 8, 8, 0, 0, 0, 0), -1);
  EXPECT_EQ(std::memcmp(&before, &image.m, sizeof before), 0);
  EXPECT_EQ(image->Width, 4);
  EXPECT_EQ(image->RefCount, 1);
}

// A palette wins over alpha when both are asked for, and format 2 drops both flags. The base
// stores the flags as settled, not as passed, so later lookups of the descriptor agree with it.
TEST(MemImgCreate, NormalisesFlags) {
  struct {
    int pixelFormat, usePalette, useAlpha, expectPalette, expectAlpha;
  } cases[] = {{0, 1, 1, 1, 0}, {1, 1, 1, 1, 0}, {2, 1, 0, 0, 0}, {2, 0, 1, 0, 0}, {1, 0, 1, 0, 1}};
  for (const auto& c : cases) {
    Image image;
    ASSERT_EQ(MemImgCreate(&image.m, 3, 3, 0, c.pixelFormat, c.usePalette, c.useAlpha), 0);
    EXPECT_EQ(image->UsePalette, c.expectPalette);
    EXPECT_EQ(image->UseAlpha, c.expectAlpha);
    EXPECT_EQ(image->Palette != nullptr, c.expectPalette == 1);
    // The lookup takes alpha before palette, the reverse of the order in MemImgCreate, so the two
    // flags are easy to swap here.
    EXPECT_EQ(image->ColorFormatDesc, MemImgGetColorFormat(c.pixelFormat, c.expectAlpha, c.expectPalette));
  }
}

TEST(MemImgCreate, PaletteStartsZeroed) {
  Image image;
  ASSERT_EQ(MemImgCreate(&image.m, 3, 3, 0, 1, 1, 0), 0);
  const std::vector<uint8_t> zero(1024, 0);
  EXPECT_EQ(std::memcmp(image->Palette, zero.data(), zero.size()), 0);
}

TEST(MemImgCreate, SimpleUsesTheDefaultFormat) {
  // The default format is state shared by the whole process. It is set back to 0 further down,
  // which both serves the second image and keeps later tests from inheriting 1.
  MemImgSetDefaultPixelFormat(1);
  Image a;
  std::memset(&a.m, 0xCD, sizeof a.m);  // any record: it is zero-filled first
  ASSERT_EQ(MemImgCreateSimple(&a.m, 5, 5, -1), 0);
  EXPECT_EQ(a->PixelFormat, 1);
  EXPECT_EQ(a->TransColor, 0u);
  EXPECT_EQ(a->UseTransColor, 1);
  EXPECT_EQ(a->UsePalette, 0);
  EXPECT_EQ(a->UseAlpha, 0);
  MemImgSetDefaultPixelFormat(0);
  Image b;
  ASSERT_EQ(MemImgCreateSimple(&b.m, 5, 5, -1), 0);
  EXPECT_EQ(b->PixelFormat, 0);
  Image c;
  // An explicit format overrides the default, which only -1 asks for.
  ASSERT_EQ(MemImgCreateSimple(&c.m, 5, 5, 2), 0);
  EXPECT_EQ(c->PixelFormat, 2);
}

TEST(MemImgCreate, RefusesSizesItCannotAddress) {
  // Each case breaks a different limit. 30000 pixels of 4 bytes over 30000 rows need 3.6 billion
  // bytes, more than an int holds; INT_MAX wide overflows in the pitch alone; 65536 by 65536 at
  // one byte is exactly 2^32, which would wrap to 0 in 32 bits. The last two have formats that do
  // not exist.
  struct {
    int width, height, pixelFormat;
  } cases[] = {{-1, 4, 0}, {4, -1, 1}, {30000, 30000, 1}, {INT_MAX, 1, 1}, {65536, 65536, 2}, {4, 4, 5}, {4, 4, -1}};
  for (const auto& c : cases) {
    // The block count is compared after the call, so a refusal that had already allocated
    // something would show up.
    const int blocks = Memory_GetAllocCount();
    MEMIMG image{};
    EXPECT_EQ(MemImgCreate(&image, c.width, c.height, 0, c.pixelFormat, 0, 0), -1) << c.width << "x" << c.height;
    EXPECT_EQ(image.InitCheck, 0u);
    EXPECT_EQ(Memory_GetAllocCount(), blocks);
  }
}

TEST(MemImgView, AcceptsRectanglesInsideTheSourceOnly) {
  Image source;
  ASSERT_EQ(MemImgCreate(&source.m, 20, 10, 0, 1, 0, 0), 0);
  // A view may touch the source's edge but not cross it: 5 + 15 = 20 fits, 6 + 15 = 21 does not.
  // Empty views are accepted even at the far corner (20, 10). The INT_MAX cases have an offset of
  // 1, so a check that simply added offset and size would overflow and could let them through.
  struct {
    int x, y, width, height;
    bool accepted;
  } cases[] = {{5, 0, 15, 10, true},  {6, 0, 15, 10, false}, {-1, 0, 3, 3, false}, {0, -1, 3, 3, false},
               {0, 0, 20, 11, false}, {0, 0, 0, 0, true},    {20, 10, 0, 0, true}, {3, 3, -1, 2, false},
               {3, 3, 2, -1, false},  {1, 0, INT_MAX, 1, false}, {0, 1, 1, INT_MAX, false}};
  for (const auto& c : cases) {
    MEMIMG view{};
    MemImgMakeView(&view, &source.m, c.x, c.y, c.width, c.height);
    EXPECT_EQ(MemImgIsValid(&view), c.accepted ? 1 : 0) << c.x << "," << c.y << " " << c.width << "x" << c.height;
    EXPECT_EQ(source->RefCount, c.accepted ? 2 : 1);
    // Releasing brings the source's count back to 1 for the next case. For a refused view the
    // record is still empty, and the release must leave the source's count alone.
    MemImgRelease(&view);
  }
}

TEST(MemImgView, RefusedViewKeepsWhatItHeld) {
  Image source, other;
  ASSERT_EQ(MemImgCreate(&source.m, 20, 10, 0, 1, 0, 0), 0);
  ASSERT_EQ(MemImgCreate(&other.m, 4, 4, 0, 1, 0, 0), 0);
  // Column 19 plus width 2 is 21, one past the source's 20, so the target must keep the image it
  // already held.
  MemImgMakeView(&other.m, &source.m, 19, 0, 2, 2);
  EXPECT_EQ(other->Width, 4);
  EXPECT_EQ(other.m.Width, 4);
}

TEST(MemImgView, ViewOfAViewAddsOffsetsAndSharesTheBase) {
  Image base;
  ASSERT_EQ(MemImgCreate(&base.m, 40, 40, 0, 0, 0, 0), 0);
  MEMIMG outer{}, inner{};
  MemImgMakeView(&outer, &base.m, 10, 20, 20, 15);
  MemImgMakeView(&inner, &outer, 2, 3, 5, 5);
  // Offsets add up along the chain: row 20 + 3 = 23 and column 10 + 2 = 12, at 2 bytes per pixel.
  // With a pitch of 80 that is 1864 bytes into the base.
  EXPECT_EQ(inner.Pixels, base.m.Pixels + 23 * base->Pitch + 12 * 2);
  EXPECT_EQ(inner.Base, base.m.Base);
  // The inner view counts as a holder of the base itself, not of the outer view, so the views can
  // be released in either order.
  EXPECT_EQ(base->RefCount, 3);
  EXPECT_EQ(inner.Width, 5);
  MemImgRelease(&inner);
  MemImgRelease(&outer);
  EXPECT_EQ(base->RefCount, 1);
}

TEST(MemImgRelease, LastHolderFreesEverything) {
  const int blocks = Memory_GetAllocCount();
  MEMIMG image{}, view{};
  ASSERT_EQ(MemImgCreate(&image, 8, 8, 0, 0, 1, 0), 0);
  EXPECT_EQ(Memory_GetAllocCount(), blocks + 3);
  MemImgMakeView(&view, &image, 1, 1, 4, 4);
  // Fills all eight rows through the first record, so that the view can show after that record's
  // release that it reads the same memory and that the memory is still there.
  std::memset(image.Pixels, 0x5A, image.Base->Pitch * 8);
  MemImgRelease(&image);
  EXPECT_EQ(MemImgIsValid(&image), 0);
  EXPECT_EQ(image.Base, nullptr);
  EXPECT_EQ(image.InitCheck, 0u);
  EXPECT_EQ(Memory_GetAllocCount(), blocks + 3);
  EXPECT_EQ(view.Pixels[0], 0x5A);
  EXPECT_EQ(view.Base->RefCount, 1);
  MemImgRelease(&view);
  EXPECT_EQ(Memory_GetAllocCount(), blocks);
  // The first release cleared both records, so releasing them again must neither free nor count
  // anything.
  MemImgRelease(&view);
  MemImgRelease(&image);
  EXPECT_EQ(Memory_GetAllocCount(), blocks);
}

TEST(MemImgIsValid, States) {
  MEMIMG empty{};
  EXPECT_EQ(MemImgIsValid(&empty), 0);
  // The marker value alone does not make a record valid; this one has it but no base.
  MEMIMG checkOnly{};
  checkOnly.InitCheck = MemImgInitCheckValue;
  EXPECT_EQ(MemImgIsValid(&checkOnly), 0);
  Image image;
  ASSERT_EQ(MemImgCreate(&image.m, 2, 2, 0, 1, 0, 0), 0);
  EXPECT_EQ(MemImgIsValid(&image.m), 1);
  Image view;
  MemImgMakeView(&view.m, &image.m, 0, 0, 1, 1);
  EXPECT_EQ(MemImgIsValid(&view.m), 1);
}

TEST(MemImgGetColorFormat, Descriptors) {
  struct {
    int pixelFormat, useAlpha, usePalette;
    int bytesPerPixel, bitDepth;
    uint32_t red, green, blue, alpha, none;
  } cases[] = {
      {0, 0, 0, 2, 16, 0xF800, 0x07E0, 0x001F, 0, 0},
      {0, 1, 0, 4, 32, 0xF800, 0x07E0, 0x001F, 0x00FF0000, 0xFF000000},
      {0, 0, 1, 1, 8, 0xF800, 0x07E0, 0x001F, 0, 0},
      {1, 0, 0, 4, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, 0xFF000000},
      {1, 1, 0, 4, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, 0},
      {1, 0, 1, 1, 8, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, 0},
      {2, 0, 0, 1, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0},
      {2, 1, 1, 1, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0},
  };
  for (const auto& c : cases) {
    const ColorFormat* f = MemImgGetColorFormat(c.pixelFormat, c.useAlpha, c.usePalette);
    ASSERT_NE(f, nullptr);
    // Two lookups must yield the same pointer, which is what lets the creation tests compare
    // descriptors by address.
    EXPECT_EQ(f, MemImgGetColorFormat(c.pixelFormat, c.useAlpha, c.usePalette));
    EXPECT_EQ(f->BytesPerPixel, c.bytesPerPixel);
    EXPECT_EQ(f->BitDepth, c.bitDepth);
    EXPECT_EQ(f->RedMask, c.red);
    EXPECT_EQ(f->GreenMask, c.green);
    EXPECT_EQ(f->BlueMask, c.blue);
    EXPECT_EQ(f->AlphaMask, c.alpha);
    EXPECT_EQ(f->NoneMask, c.none);
  }
  // Location is the lowest set bit of a mask and width the number of its bits: 0xF800 covers bits
  // 11 to 15, 0x07E0 bits 5 to 10.
  const ColorFormat* rgb565 = MemImgGetColorFormat(0, 0, 0);
  EXPECT_EQ(rgb565->RedLoc, 11);
  EXPECT_EQ(rgb565->RedWidth, 5);
  EXPECT_EQ(rgb565->GreenLoc, 5);
  EXPECT_EQ(rgb565->GreenWidth, 6);
  const ColorFormat* eight = MemImgGetColorFormat(2, 0, 0);
  EXPECT_EQ(eight->AlphaWidth, 8);
  EXPECT_EQ(eight->AlphaLoc, 0);
  EXPECT_EQ(MemImgGetColorFormat(5, 0, 0), nullptr);
  EXPECT_EQ(MemImgGetColorFormat(-1, 0, 0), nullptr);
}

// Left and top are brought into the clip first, then right and bottom are held between them and
// the clip's far edge. So {5, 5, 2, 9} becomes {5, 5, 5, 9}, and a rectangle wholly outside
// collapses to an empty one on the clip's border instead of turning inside out. The call returns 0
// even then.
TEST(GraphicsClipRect, ClampsInOrder) {
  const GraphicsRect clip = {0, 0, 10, 10};
  struct {
    GraphicsRect in, out;
  } cases[] = {{{-5, -5, 3, 2}, {0, 0, 3, 2}},     {{8, 0, 20, 10}, {8, 0, 10, 10}},
               {{5, 5, 2, 9}, {5, 5, 5, 9}},       {{20, 20, 30, 30}, {10, 10, 10, 10}},
               {{-9, -9, -3, -3}, {0, 0, 0, 0}},   {{2, 3, 4, 1}, {2, 3, 4, 3}}};
  for (const auto& c : cases) {
    GraphicsRect r = c.in;
    EXPECT_EQ(Graphics_ClipRect(&r, &clip), 0);
    EXPECT_EQ(std::memcmp(&r, &c.out, sizeof r), 0)
        << c.in.left << "," << c.in.top << "," << c.in.right << "," << c.in.bottom << " -> " << r.left << ","
        << r.top << "," << r.right << "," << r.bottom;
  }
}

}  // namespace
