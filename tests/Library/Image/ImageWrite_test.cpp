// The PNG, JPEG and BMP writers: files that load back, their layouts, and
// failures that leave nothing behind.
#include "Image/ImageWrite.h"

#include <gtest/gtest.h>

#include <string>

#include "Image/BaseImageBlocks.h"
#include "Image/ImageBmp.h"
#include "Image/ImageJpeg.h"
#include "Image/ImageLibPng.h"
#include "Support/ImageTestSupport.h"
#include "Support/TestSupport.h"

using namespace image_test;

namespace {

// The file's chars become unsigned bytes, so values from 0x80 up compare and shift as positive
// numbers.
std::vector<uint8_t> ReadWide(const wchar_t* path) {
  const std::string bytes = test_support::GetFile(path);
  return {bytes.begin(), bytes.end()};
}

// The top byte is widened to unsigned before its shift; as an int, a value from 0x80 up would
// reach the sign bit.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

}  // namespace

// Palette and 4-bit grey images are written as 8-bit RGB or RGBA too: the colour type depends only
// on whether the image has alpha bits.
TEST(ImageWrite, PngRoundTripsWithAndWithoutAlpha) {
  for (const char* name : {"png_c6_d8.png", "png_c2_d8.png", "png_c3_d8_full.png", "png_c0_d4.png"}) {
    SCOPED_TRACE(name);
    BASEIMAGE image;
    ASSERT_EQ(Decode(Fixture(name), &image), 0);
    ASSERT_EQ(SaveBaseImageToPng(L"out.png", &image, 6), 0);
    const std::vector<uint8_t> written = ReadWide(L"out.png");
    // The signature and the IHDR chunk take 33 bytes, so the header reads below stay inside the
    // file.
    ASSERT_GT(written.size(), 33u);
    EXPECT_EQ(written[24], 8);                                   // bit depth
    EXPECT_EQ(written[25], image.Format.AlphaWidth ? 6 : 2);     // colour type
    EXPECT_EQ(written[28], 0);                                   // no interlace
    EXPECT_TRUE(DecodeRgba(written) == ToRgba(image));
    BaseImage_Release(&image);
  }
}

// Only layout and width are compared, since JPEG does not keep pixel values exactly.
TEST(ImageWrite, JpegIsThreeComponentBaseline) {
  BASEIMAGE image;
  ASSERT_EQ(Decode(Fixture("png_c2_d8.png"), &image), 0);
  ASSERT_EQ(SaveBaseImageToJpeg(L"out.jpg", &image, 95, 1), 0);
  const std::vector<uint8_t> written = ReadWide(L"out.jpg");
  BASEIMAGE back;
  ASSERT_EQ(Decode(written, &back), 0);
  EXPECT_EQ(back.Format.BitDepth, 24);
  EXPECT_EQ(back.Width, image.Width);
  // Baseline: a start-of-frame 0 marker.
  bool baseline = false;
  // Coded picture data puts a zero after a 0xFF byte, so it does not produce the pair FF C0 by
  // itself.
  for (size_t i = 0; i + 1 < written.size(); ++i) baseline |= written[i] == 0xFF && written[i + 1] == 0xC0;
  EXPECT_TRUE(baseline);
  BaseImage_Release(&back);
  BaseImage_Release(&image);
}

TEST(ImageWrite, BmpLayouts) {
  BASEIMAGE image;
  ASSERT_EQ(BaseImage_CreateXRGB8(5, 3, &image), 0);
  // Pixels count up from 0x00102030. With 15 of them the blue byte ends at 0x3E, so nothing
  // carries into green.
  for (int i = 0; i < 15; ++i) static_cast<uint32_t*>(image.Pixels)[i] = 0x00102030u + i;
  ASSERT_EQ(SaveBaseImageToBmp(L"out.bmp", &image), 0);
  std::vector<uint8_t> written = ReadWide(L"out.bmp");
  // 54 bytes of headers, then three rows of 5 x 3 = 15 bytes, each padded to 16: 102 in all. The
  // field at offset 10 tells where the pixels begin.
  ASSERT_EQ(written.size(), 54u + 3 * 16);
  EXPECT_EQ(Le32(written, 10), 54u);
  // Last row first, blue green red, one pad byte.
  EXPECT_EQ(written[54], 0x30 + 10);
  EXPECT_EQ(written[55], 0x20);
  EXPECT_EQ(written[56], 0x10);
  EXPECT_TRUE(DecodeRgba(written) == ToRgba(image));
  BaseImage_Release(&image);

  ASSERT_EQ(Decode(Fixture("png_c3_d8_full.png"), &image), 0);
  ASSERT_EQ(SaveBaseImageToBmp(L"out8.bmp", &image), 0);
  written = ReadWide(L"out8.bmp");
  // An 8-bit BMP has 256 palette entries of 4 bytes between headers and pixels, which moves the
  // pixels to 1078.
  EXPECT_EQ(Le32(written, 10), 54u + 1024);
  BASEIMAGE back;
  ASSERT_EQ(Decode(written, &back), 0);
  const Rgba a = ToRgba(back), b = ToRgba(image);
  // Every fourth byte is alpha and is left out: only the colours are compared.
  for (size_t i = 0; i < a.pixels.size(); ++i)
    if (i % 4 != 3) {
      ASSERT_EQ(a.pixels[i], b.pixels[i]) << i;
    }
  BaseImage_Release(&back);
  BaseImage_Release(&image);

  ASSERT_EQ(Decode(Fixture("bmp16_565.bmp"), &image), 0);
  ASSERT_EQ(SaveBaseImageToBmp(L"out16.bmp", &image), 0);
  // Alpha is included here, and the match is exact: 16-bit pixels must come through the writer
  // without loss.
  EXPECT_TRUE(DecodeRgba(ReadWide(L"out16.bmp")) == ToRgba(image));
  BaseImage_Release(&image);
}

// Block images (kept as blocks by the DDS loader) are written as the pixels
// their blocks decode to: PNG with alpha, BMP and JPEG as colour.
TEST(ImageWrite, BlockImagesAreWrittenAsTheirDecodedPixels) {
  for (int kind = 1; kind <= 5; ++kind) {
    const std::string name = "dds_dxt" + std::to_string(kind) + ".dds";
    SCOPED_TRACE(name);
    const Rgba expected = Expected(name);
    // Drops every fourth byte, the alpha, because the BMP is compared by colour alone.
    const auto colourOf = [](const Rgba& picture) {
      std::vector<uint8_t> rgb;
      for (size_t i = 0; i < picture.pixels.size(); ++i)
        if (i % 4 != 3) rgb.push_back(picture.pixels[i]);
      return rgb;
    };
    BASEIMAGE image;
    ASSERT_EQ(Decode(Fixture(name), &image), 0);
    // Makes sure the loader kept the blocks; with plain pixels the writers' block handling would
    // go untested. Each writer below gets a newly decoded image, so nothing an earlier one did to
    // it can carry over.
    ASSERT_EQ(image.Format.Kind, kind);
    ASSERT_EQ(SaveBaseImageToPng(L"block.png", &image, 6), 0);
    EXPECT_TRUE(DecodeRgba(ReadWide(L"block.png")) == expected);
    BaseImage_Release(&image);

    ASSERT_EQ(Decode(Fixture(name), &image), 0);
    ASSERT_EQ(SaveBaseImageToBmp(L"block.bmp", &image), 0);
    EXPECT_EQ(colourOf(DecodeRgba(ReadWide(L"block.bmp"))), colourOf(expected));
    BaseImage_Release(&image);

    // Lossy: the same file as that of the pixels decoded beforehand.
    ASSERT_EQ(Decode(Fixture(name), &image), 0);
    ASSERT_EQ(SaveBaseImageToJpeg(L"block.jpg", &image, 90, 0), 0);
    BaseImage_Release(&image);
    ASSERT_EQ(Decode(Fixture(name), &image), 0);
    ASSERT_EQ(BaseImage_ConvertToPlainFormat(&image, 1), 0);
    ASSERT_EQ(SaveBaseImageToJpeg(L"plain.jpg", &image, 90, 0), 0);
    // The picture, quality and last argument are the same in both calls, so the files must agree
    // byte for byte.
    EXPECT_EQ(ReadWide(L"block.jpg"), ReadWide(L"plain.jpg"));
    BaseImage_Release(&image);
  }
}

// The folder does not exist, so opening the output fails in all three writers. For BMP the log
// must also hold the message about the failed open.
TEST(ImageWrite, FailuresReportAndLeaveNoFile) {
  BASEIMAGE image;
  ASSERT_EQ(Decode(Fixture("png_c2_d8.png"), &image), 0);
  const wchar_t* missing = L"no such folder\\out.png";
  EXPECT_EQ(SaveBaseImageToPng(missing, &image, 6), -1);
  EXPECT_EQ(SaveBaseImageToJpeg(missing, &image, 80, 0), -1);
  EXPECT_EQ(SaveBaseImageToBmp(missing, &image), -1);
  EXPECT_NE(test_support::ReadLog().find("ＢＭＰセーブ用ファイルのオープンに失敗しました"), std::string::npos);
  BaseImage_Release(&image);
  // A float image has no bit depth a bitmap can hold: nothing is written.
  ASSERT_EQ(BaseImage_CreateARGBF32(2, 2, &image), 0);
  // A file left by an earlier run would make the check for absence fail, so it is removed first.
  DeleteFileW(L"float.bmp");
  EXPECT_EQ(SaveBaseImageToBmp(L"float.bmp", &image), -1);
  EXPECT_EQ(GetFileAttributesW(L"float.bmp"), INVALID_FILE_ATTRIBUTES);
  BaseImage_Release(&image);
}
