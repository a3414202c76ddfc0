#include "Graphics/Mask.h"

#include <gtest/gtest.h>

#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/GraphicsTiledFill.h"
#include "Image/BaseImage.h"
#include "Support/PngSupport.h"
#include "Software/MemImgFill.h"
#include "Support/SoftwareScreen.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

using MaskScreen = SoftwareScreen;

// A mask handle of w x h bytes, each from fill(x, y).
template <typename Fill>
int MakeMask(int w, int h, const Fill& fill) {
  BASEIMAGE image{};
  EXPECT_EQ(BaseImage_CreateXRGB8(w, h, &image), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      static_cast<uint32_t*>(image.Pixels)[y * image.Pitch / 4 + x] = fill(x, y);
  const int handle = Mask_CreateHandle();
  EXPECT_GE(handle, 0);
  EXPECT_EQ(Mask_AllocData(handle, w, h), 0);
  EXPECT_EQ(Mask_SetDataFromBaseImage(&image, 0, 0, handle), 0);
  BaseImage_Release(&image);
  return handle;
}

void FillScreen(uint32_t colour) { DrawFilledRectangleShape(0, 0, 64, 48, colour); }

TEST_F(MaskScreen, BeforeAMaskScreenExists) {
  EXPECT_EQ(GetMaskScreenUseSetting(), 1);
  EXPECT_EQ(SetMaskScreenUse(1), -1);
  EXPECT_EQ(ClearMaskScreenTo(0), -1);
  EXPECT_EQ(Mask_IsInEffect(), 0);
}

// A reset of the draw settings wants the mask again.
TEST_F(MaskScreen, ADrawSettingResetTurnsTheUseBackOn) {
  ASSERT_EQ(SetupMaskScreen(), 0);
  ASSERT_EQ(SetMaskScreenUse(0), 0);
  ASSERT_EQ(GetMaskScreenUseSetting(), 0);
  ASSERT_EQ(Graphics_DrawSetting_Initialize(), 0);
  EXPECT_EQ(GetMaskScreenUseSetting(), 1);
  EXPECT_EQ(ReleaseMaskScreen(), 0);
}

TEST_F(MaskScreen, OpenAndClosed) {
  FillScreen(0x102030);
  const std::vector<uint32_t> unmasked = Pixels();
  Clear(0);
  ASSERT_EQ(SetupMaskScreen(), 0);
  EXPECT_EQ(Mask_IsInEffect(), 1);
  // All bytes 0: the same as without a mask.
  FillScreen(0x102030);
  EXPECT_EQ(Pixels(), unmasked);
  ASSERT_EQ(ClearMaskScreenTo(1), 0);
  FillScreen(kWhite);
  EXPECT_EQ(Pixels(), unmasked);
  ASSERT_EQ(ClearMaskScreenTo(0), 0);
  FillScreen(kWhite);
  EXPECT_EQ(Pixel(5, 5), kWhite);
  // Not in use: drawing ignores the closed mask.
  ASSERT_EQ(ClearMaskScreenTo(1), 0);
  ASSERT_EQ(SetMaskScreenUse(0), 0);
  FillScreen(0x405060);
  EXPECT_EQ(Pixel(5, 5), 0x405060u);
  EXPECT_EQ(ReleaseMaskScreen(), 0);
  EXPECT_EQ(SetMaskScreenUse(1), -1);
}

TEST_F(MaskScreen, DrawMaskAtModes) {
  ASSERT_EQ(SetupMaskScreen(), 0);
  // Blue 255 on the left half closes it; the right half stays open. Red
  // does not count.
  const int halves = MakeMask(64, 48, [](int x, int) { return x < 32 ? 0x000000FFu : 0x00FF0000u; });
  const int open = MakeMask(64, 48, [](int, int) { return 0u; });
  const int closed = MakeMask(64, 48, [](int, int) { return 0xFFFFFFu; });
  int w = 0, h = 0;
  EXPECT_EQ(GetMaskHandleSize(&w, &h, halves), 0);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  struct Case {
    const char* what;
    int before;  // ClearMaskScreenTo flag
    int handle, mode;
    bool leftDrawn, rightDrawn;
  };
  const Case kCases[] = {
      {"copy", 0, halves, 2, false, true},       {"AND of all 0 opens", 1, open, 0, true, true},
      {"AND of halves", 1, halves, 0, false, true}, {"OR of all 255 closes", 0, closed, 1, false, false},
      {"OR of halves", 0, halves, 1, false, true},  {"unknown mode", 1, open, 3, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Clear(0);
    ClearMaskScreenTo(c.before);
    EXPECT_EQ(DrawMaskAt(0, 0, c.handle, c.mode), 0);
    FillScreen(kWhite);
    EXPECT_EQ(Pixel(10, 10) != 0, c.leftDrawn);
    EXPECT_EQ(Pixel(50, 10) != 0, c.rightDrawn);
  }
  EXPECT_EQ(DrawMaskAt(0, 0, screen, 2), -1);  // a graph handle
}

// A mask placed partly outside the draw area changes only the inside, with
// the bytes of the matching offset.
TEST_F(MaskScreen, PartlyOutsideTheDrawArea) {
  ASSERT_EQ(SetupMaskScreen(), 0);
  const int stripes = MakeMask(20, 20, [](int x, int) { return x % 2 ? 0xFFu : 0u; });
  ClearMaskScreenTo(1);
  SetDrawAreaRect(10, 0, 64, 48);
  EXPECT_EQ(DrawMaskAt(5, 0, stripes, 2), 0);
  SetDrawAreaRect(0, 0, 64, 48);
  FillScreen(kWhite);
  for (int x = 0; x < 30; ++x) {
    // Mask column x - 5: even columns open, but only where the area let them in.
    const bool open = x >= 10 && x < 25 && (x - 5) % 2 == 0;
    EXPECT_EQ(Pixel(x, 3) != 0, open) << x;
  }
}

TEST_F(MaskScreen, NestedBracketsAndTheDeferredOne) {
  ASSERT_EQ(SetupMaskScreen(), 0);
  ClearMaskScreenTo(0);
  const GraphicsRect whole{0, 0, 64, 48};
  // Nested: the inner pair does nothing; the outer one copies back once.
  Mask_SaveBeforeDraw(whole);
  Mask_SaveBeforeDraw(whole);
  MemImgFillRect(Graphics_DrawState.softwareRenderTarget, nullptr, kWhite);
  Mask_ApplyAfterDraw(whole);
  EXPECT_EQ(Pixel(3, 3), 0u);
  Mask_ApplyAfterDraw(whole);
  EXPECT_EQ(Pixel(3, 3), kWhite);
  // Left open, a deferred bracket is applied by the use change.
  Clear(0);
  Mask_OpenDeferredBracket();
  MemImgFillRect(Graphics_DrawState.softwareRenderTarget, nullptr, 0x112233);
  EXPECT_EQ(Pixel(3, 3), 0u);
  EXPECT_EQ(SetMaskScreenUse(0), 0);
  EXPECT_EQ(Pixel(3, 3), 0x112233u);
}

// A larger draw screen grows the mask screen, keeping its bytes; a smaller
// one never shrinks it.
TEST_F(MaskScreen, GrowsAndNeverShrinks) {
  ASSERT_EQ(SetupMaskScreen(), 0);
  const int corner = MakeMask(8, 8, [](int, int) { return 0xFFu; });
  ClearMaskScreenTo(0);
  DrawMaskAt(0, 0, corner, 2);
  const int big = CreateDrawableGraph(100, 80, 0);
  ASSERT_EQ(SetActiveDrawScreen(big), 0);
  FillScreen(kWhite);
  DrawFilledRectangleShape(0, 0, 100, 80, kWhite);
  MEMIMG* image = &Graphics_Image_GetGraphEntry(big, 1)->memImg;
  const auto at = [image](int x, int y) { return *reinterpret_cast<uint32_t*>(MemImgPixelAddress(image, x, y)) & 0xFFFFFF; };
  EXPECT_EQ(at(3, 3), 0u);      // the old closed corner
  EXPECT_EQ(at(90, 70), kWhite);  // grown, open
  const int small = CreateDrawableGraph(16, 16, 0);
  ASSERT_EQ(SetActiveDrawScreen(small), 0);
  ASSERT_EQ(SetActiveDrawScreen(big), 0);
  ClearMaskScreenTo(1);
  Clear(0);
  MemImgClear(image, nullptr, 0);
  DrawFilledRectangleShape(0, 0, 100, 80, kWhite);
  EXPECT_EQ(at(90, 70), 0u);  // still covered by the mask screen
}

// After growing to a larger draw screen the whole screen draws through the
// mask, the grown part included, for every kind of draw; the old bytes stay
// top-left. A mask screen set up while a larger screen is drawn to covers
// all of it.
TEST_F(MaskScreen, AGrownMaskScreenMasksEveryDraw) {
  constexpr int kBigWidth = 100, kBigHeight = 80;
  const int tile = CreateDrawableGraph(16, 12, 0);
  ASSERT_GE(tile, 0);
  ASSERT_EQ(FillGraph(tile, 255, 255, 255, 255), 0);
  const int big = CreateDrawableGraph(kBigWidth, kBigHeight, 0);
  ASSERT_GE(big, 0);
  MEMIMG* image = &Graphics_Image_GetGraphEntry(big, 1)->memImg;
  const auto at = [image](int x, int y) { return *reinterpret_cast<uint32_t*>(MemImgPixelAddress(image, x, y)) & 0xFFFFFF; };
  // Columns 4k..4k+3 closed for odd k; the corner 8 x 8 closed before growing.
  const int stripes = MakeMask(kBigWidth, kBigHeight, [](int x, int) { return (x / 4) % 2 ? 0xFFu : 0u; });
  const int corner = MakeMask(8, 8, [](int, int) { return 0xFFu; });
  struct Draw {
    const char* what;
    void (*draw)(int tile);
  };
  const Draw kDraws[] = {
      {"tiled fill", [](int tile) { FillRectWithTiledGraph(0, 0, kBigWidth, kBigHeight, 0, 0, 1.0, 0.0, tile, 0); }},
      {"filled rectangle", [](int) { DrawFilledRectangleShape(0, 0, kBigWidth, kBigHeight, kWhite); }},
  };
  // How the mask screen meets the big draw screen: grown to it with the
  // corner drawn before, grown with the stripes drawn after, or set up on it.
  enum Order { CornerKept, StripesAfterGrowing, SetUpThere };
  for (const Draw& d : kDraws) {
    for (Order order : {CornerKept, StripesAfterGrowing, SetUpThere}) {
      SCOPED_TRACE(testing::Message() << d.what << ", order " << order);
      ASSERT_EQ(SetActiveDrawScreen(screen), 0);
      ASSERT_EQ(ReleaseMaskScreen(), 0);
      if (order != SetUpThere) {
        ASSERT_EQ(SetupMaskScreen(), 0);
        if (order == CornerKept) DrawMaskAt(0, 0, corner, 2);
      }
      ASSERT_EQ(SetActiveDrawScreen(big), 0);
      if (order == SetUpThere) {
        ASSERT_EQ(SetupMaskScreen(), 0);
      }
      EXPECT_EQ(Mask_IsInEffect(), 1);
      if (order != CornerKept) DrawMaskAt(0, 0, stripes, 2);
      MemImgClear(image, nullptr, 0);
      d.draw(tile);
      int wrong = 0;
      for (int y = 0; y < kBigHeight; ++y)
        for (int x = 0; x < kBigWidth; ++x) {
          const bool shows = order != CornerKept ? (x / 4) % 2 == 0 : !(x < 8 && y < 8);
          if (at(x, y) != (shows ? kWhite : 0u) && wrong++ < 4) ADD_FAILURE() << "at (" << x << ", " << y << ")";
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// From a file: only the blue byte counts, so blue 0 with red 255 opens.
TEST_F(MaskScreen, LoadedFromAFile) {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) rgb.insert(rgb.end(), {255, 0, static_cast<uint8_t>(x < 32 ? 0 : 255)});
  ASSERT_TRUE(test_support::WritePng("mask.png", 64, 48, rgb));
  const int mask = LoadMaskFromFile("mask.png");
  ASSERT_GE(mask, 0);
  int w = 0, h = 0;
  EXPECT_EQ(GetMaskHandleSize(&w, &h, mask), 0);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  ASSERT_EQ(SetupMaskScreen(), 0);
  EXPECT_EQ(DrawMaskAt(0, 0, mask, 2), 0);
  FillScreen(kWhite);
  EXPECT_EQ(Pixel(10, 10), kWhite);
  EXPECT_EQ(Pixel(50, 10), 0u);
  EXPECT_EQ(LoadMaskFromFile("missing.png"), -1);
}

// Another format goes through a 24-bit copy, whose first byte (blue) each
// mask byte takes; a conversion that fails is reported.
TEST_F(MaskScreen, ImagesOfOtherFormatsAreConvertedFirst) {
  ASSERT_EQ(SetupMaskScreen(), 0);
  const int m = MakeMask(64, 48, [](int, int) { return 0u; });
  BASEIMAGE image{};
  ColorFormat format{};
  ColorFormat_SetR5G6B5(&format);
  ASSERT_EQ(BaseImage_CreateWithFormat(64, 48, &format, &image), 0);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      static_cast<uint16_t*>(image.Pixels)[y * image.Pitch / 2 + x] = x < 32 ? 0x001F : 0xF800;
  EXPECT_EQ(Mask_SetDataFromBaseImage(&image, 0, 0, m), 0);
  Clear(0);
  ClearMaskScreenTo(0);
  EXPECT_EQ(DrawMaskAt(0, 0, m, 2), 0);
  FillScreen(kWhite);
  EXPECT_EQ(Pixel(10, 10), 0u);
  EXPECT_EQ(Pixel(50, 10), kWhite);
  image.Width = 0;
  EXPECT_EQ(Mask_SetDataFromBaseImage(&image, 0, 0, m), -1);
  BaseImage_Release(&image);
}

TEST_F(MaskScreen, HandleChecks) {
  EXPECT_EQ(GetMaskHandleSize(nullptr, nullptr, 12345), -1);
  const int m = MakeMask(4, 4, [](int, int) { return 0u; });
  EXPECT_EQ(DeleteAllMaskHandles(), 0);
  EXPECT_EQ(GetMaskHandleSize(nullptr, nullptr, m), -1);
  EXPECT_EQ(Mask_Initialize(), -1);
}

}  // namespace
