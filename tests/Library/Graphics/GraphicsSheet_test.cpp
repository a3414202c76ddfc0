// One picture of what the graphics core and the software renderer draw
// together: rotated, stretched, mirrored and four-corner blits, shapes and
// rings in several blend modes, and shapes through the mask screen. Saved
// through the screen saver, read back with libpng, and compared with the
// committed tests/data/graphics/sheet.png.
#include <gtest/gtest.h>

#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/Mask.h"
#include "Image/BaseImage.h"
#include "Software/MemImgFourCorner.h"
#include "Software/MemImgRotate.h"
#include "Software/MemImgStretch.h"
#include "Support/PngSupport.h"
#include "Support/SoftwareScreen.h"

namespace {

class Sheet : public SoftwareScreen {};

// A 16 x 12 picture with an alpha ramp.
struct Sprite {
  MEMIMG image{};
  Sprite() {
    MemImgCreate(&image, 16, 12, 0, 1, 0, 1);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x)
        *reinterpret_cast<uint32_t*>(MemImgPixelAddress(&image, x, y)) =
            static_cast<uint32_t>(x * 16) << 16 | static_cast<uint32_t>(y * 20) << 8 | 0x80 |
            static_cast<uint32_t>(x < 2 || y < 2 ? 0 : 40 + x * 12) << 24;
  }
  ~Sprite() { MemImgRelease(&image); }
};

TEST_F(Sheet, DrawsAsCommitted) {
  for (int y = 0; y < kHeight; y += 4) DrawFilledRectangleShape(0, y, kWidth, y + 2, 0x202830);
  const Sprite sprite;
  MEMIMG* screenImage = Image();
  SetBlendModeAndParam(0, 0);
  MemImgBlitRotate(screenImage, &sprite.image, 12, 10, 0.6f, 1.0f, 1.0f, 1, 0, 0, nullptr);
  SetBlendModeAndParam(1, 160);
  MemImgBlitRotate(screenImage, &sprite.image, 34, 10, -1.1f, 1.5f, 1.5f, 1, 1, 0, nullptr);
  SetBlendModeAndParam(2, 200);
  const GraphicsRect mirrored{62, 2, 44, 20};
  MemImgBlitStretch(screenImage, &sprite.image, &mirrored, 1, nullptr);
  SetBlendModeAndParam(0, 0);
  const MemImgQuadCorner corners[4] = {{4, 24}, {22, 26}, {2, 44}, {26, 40}};
  MemImgBlitQuad(screenImage, &sprite.image, corners, 1, nullptr);

  SetBlendModeAndParam(1, 128);
  DrawCircleShape(40, 34, 9, 0x30E060, 1, 1);
  SetBlendModeAndParam(2, 255);
  DrawEllipseShape(40, 34, 12, 7, 0x603020, 0, 3);
  SetBlendModeAndParam(0, 0);
  DrawLineShape(28, 46, 62, 26, 0xF0F0F0, 3);
  DrawTriangleShape(50, 44, 62, 44, 56, 36, 0x4060F0, 1);

  // Through a mask of vertical stripes.
  ASSERT_EQ(SetupMaskScreen(), 0);
  BASEIMAGE stripes{};
  ASSERT_EQ(BaseImage_CreateXRGB8(16, 16, &stripes), 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) static_cast<uint32_t*>(stripes.Pixels)[y * stripes.Pitch / 4 + x] = x % 3 ? 0 : 0xFF;
  const int mask = Mask_CreateHandle();
  ASSERT_EQ(Mask_AllocData(mask, 16, 16), 0);
  ASSERT_EQ(Mask_SetDataFromBaseImage(&stripes, 0, 0, mask), 0);
  BaseImage_Release(&stripes);
  ClearMaskScreenTo(1);
  DrawMaskAt(46, 28, mask, 2);
  DrawFilledRectangleShape(40, 24, 64, 48, 0xE0C040);
  ReleaseMaskScreen();

  std::vector<uint8_t> rgb;
  for (uint32_t p : Pixels())
    rgb.insert(rgb.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)});
  ASSERT_EQ(Graphics_SaveDrawScreen(0, 0, kWidth, kHeight, "sheet.png", 2, 0, 0, 6), 0);
  ASSERT_EQ(test_support::ReadPng("sheet.png", kWidth, kHeight), rgb);
  test_support::ExpectCommittedPicture("graphics", "sheet.png", kWidth, kHeight, rgb);
}

}  // namespace
