// The platform's image decoder: formats none of the library's loaders read
// reach it at the chain's end, its pixel layouts as it delivers them, and
// what it declines.
#include "Windows/ImageWic.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <windows.h>

#include "Support/ImageTestSupport.h"

using namespace image_test;

namespace {

class ImageWic : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Before the first start the platform decoder goes first.
    EXPECT_FALSE(BaseImage_IsPlatformDecoderLast());
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ASSERT_EQ(BaseImage_InitializeManager(), 0);
    EXPECT_TRUE(BaseImage_IsPlatformDecoderLast());
  }
  static void TearDownTestSuite() {
    BaseImage_TerminateManager();
    EXPECT_TRUE(BaseImage_IsPlatformDecoderLast());
    CoUninitialize();
  }
};

}  // namespace

TEST_F(ImageWic, AGifReachesTheChainsEndAsArgb) {
  BASEIMAGE image;
  ASSERT_EQ(BaseImage_LoadWithDefaultParam(Wide(FixturePath("im_pal.gif")).c_str(), nullptr, 0, 0, 0, 0, 0, &image,
                                           nullptr, nullptr),
            0);
  // A palette frame, converted to 32-bit BGRA.
  EXPECT_EQ(image.Format.BitDepth, 32);
  EXPECT_EQ(image.Format.AlphaMask, 0xFF000000u);
  EXPECT_EQ(image.Pitch, image.Width * 4);
  EXPECT_EQ(MaxDifference(ToRgba(image), Expected("im_pal.gif")), 0);
  BaseImage_Release(&image);
}

TEST_F(ImageWic, DeliveredLayoutsAreKept) {
  struct Case {
    const char* name;
    int bitDepth;
  };
  // Wine's decoder gives RGB pictures as 24-bit BGR and alpha ones as 32-bit BGRA.
  for (const Case& c : {Case{"im_rgb.png", 24}, Case{"png_c6_d8.png", 32}, Case{"jpeg_rgb.jpg", 24}}) {
    SCOPED_TRACE(c.name);
    BASEIMAGE image;
    ASSERT_EQ(Decode(Fixture(c.name), &image, BaseImage_LoadWic), 0);
    EXPECT_EQ(image.Format.BitDepth, c.bitDepth);
    EXPECT_EQ(image.Pitch, image.Width * c.bitDepth / 8);
    EXPECT_EQ(image.MipCount, 0);
    EXPECT_LE(MaxDifference(ToRgba(image), Expected(c.name)), c.name[0] == 'j' ? 3 : 0);
    BaseImage_Release(&image);
  }
  // Header-only still decodes the pixels.
  BASEIMAGE image;
  ASSERT_EQ(Decode(Fixture("im_rgb.png"), &image, BaseImage_LoadWic, 1), 0);
  EXPECT_NE(image.Pixels, nullptr);
  BaseImage_Release(&image);
}

TEST_F(ImageWic, DeclinesWhatItCannotRead) {
  const int before = Memory_GetAllocCount();
  BASEIMAGE image;
  EXPECT_EQ(Decode(Fixture("not_an_image.txt"), &image), -1);
  std::vector<uint8_t> cut = Fixture("im_pal.gif");
  cut.resize(cut.size() / 3);
  EXPECT_EQ(Decode(cut, &image, BaseImage_LoadWic), -1);
  EXPECT_EQ(Memory_GetAllocCount(), before);
  // A stream that is not a file image in memory.
  ImageStream fileStream{*File_GetFileStreamFunctions(), 0};
  EXPECT_EQ(BaseImage_LoadWic(&fileStream, &image, 0), -1);
  // Without a factory every image is declined.
  BaseImage_StopWic();
  EXPECT_EQ(Decode(Fixture("im_rgb.png"), &image, BaseImage_LoadWic), -1);
  BaseImage_StartWic();
  ASSERT_EQ(Decode(Fixture("im_rgb.png"), &image, BaseImage_LoadWic), 0);
  BaseImage_Release(&image);
}
