/*
 * Checks YUV frame decoding and plane splitting against a slow model that works pixel by pixel.
 * RandomFrame builds a frame of the exact size for a layout, Locate says where a pixel's Y, U and
 * V lie, Converted says whether the pixel belongs to a whole chroma group, and ModelPixel computes
 * the expected colour. The decode and split comparisons run for each layout and size, once per
 * vector form that the processor offers, chosen through the global BaseImage_YuvUseAvx2. The
 * remaining tests pin down rounding, plane sizes and refusals.
 */
#include "Image/BaseImageYuv.h"
#include "Image/BaseImageYuvAvx2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr BaseImageYuvLayout kLayouts[] = {BaseImageYuv_NV11, BaseImageYuv_NV12, BaseImageYuv_YUY2,
                                           BaseImageYuv_UYVY, BaseImageYuv_YV12, BaseImageYuv_YVYU};
// Indexed by the layout's enum value, not by its position in kLayouts, whose order differs.
const char* const kNames[] = {"NV11", "NV12", "YV12", "YUY2", "UYVY", "YVYU"};

// The frame layouts written out pixel by pixel: where pixel (x, y) finds its
// Y, U and V, and whether it lies in a whole chroma group.
struct Sample {
  size_t y, u, v;
};

// Pixels in an incomplete group at the right or bottom edge are not converted. At 5 x 5, NV12
// converts the top left 4 x 4 pixels; at width 6, NV11 converts the first 4 columns.
bool Converted(BaseImageYuvLayout layout, int w, int h, int x, int y) {
  switch (layout) {
    case BaseImageYuv_NV11: return x < w / 4 * 4;
    case BaseImageYuv_NV12:
    case BaseImageYuv_YV12: return x < w / 2 * 2 && y < h / 2 * 2;
    default: return x < w / 2 * 2;
  }
}

// Returns byte offsets into the frame. YV12 stores its V plane before U: at 8 x 4 the luma takes
// 32 bytes, V starts at 32 and U at 40. The packed layouts hold two pixels in 4 bytes: in YUY2,
// pixel (3, 0) is in the group at 4, with Y at 6, U at 5 and V at 7.
Sample Locate(BaseImageYuvLayout layout, int w, int h, int x, int y) {
  const size_t luma = static_cast<size_t>(w) * h, plain = static_cast<size_t>(y) * w + x;
  const size_t row = static_cast<size_t>(y) * 2 * w, group = row + 4 * (x / 2);
  switch (layout) {
    case BaseImageYuv_NV11: {
      const size_t c = luma + static_cast<size_t>(y) * (w / 2) + 2 * (x / 4);
      return {plain, c, c + 1};
    }
    case BaseImageYuv_NV12: {
      const size_t c = luma + static_cast<size_t>(y / 2) * w + 2 * (x / 2);
      return {plain, c, c + 1};
    }
    case BaseImageYuv_YV12: {
      const size_t quarter = static_cast<size_t>(h / 2) * (w / 2), c = static_cast<size_t>(y / 2) * (w / 2) + x / 2;
      return {plain, luma + quarter + c, luma + c};
    }
    case BaseImageYuv_YUY2: return {group + 2 * (x % 2), group + 1, group + 3};
    case BaseImageYuv_UYVY: return {group + 1 + 2 * (x % 2), group, group + 2};
    default: return {group + 2 * (x % 2), group + 3, group + 1};
  }
}

// The colour rule as stated, in 15-bit fixed point.
uint8_t Channel(int32_t value) {
  // Negative values must be caught before the shift, since the cast to a byte would wrap them. The
  // shift drops the fraction, and 255 * 32768 = 8355840 is the first value that gives 255.
  if (value < 0) return 0;
  return value < 8355841 ? static_cast<uint8_t>(value >> 15) : 255;
}

// Writes blue, green, red and then 255. Chroma is centred on 128, so u = v = 128 gives a grey
// equal to y.
void ModelPixel(int y, int u, int v, uint8_t* out) {
  out[0] = Channel(32768 * y + 58064 * (u - 128));
  out[1] = Channel(32768 * y - 11272 * (u - 128) - 23396 * (v - 128));
  out[2] = Channel(32768 * y + 45940 * (v - 128));
  out[3] = 255;
}

std::vector<uint8_t> RandomFrame(BaseImageYuvLayout layout, int w, int h, unsigned seed) {
  BaseImageYuvSizes sizes;
  EXPECT_EQ(BaseImage_GetYuvSizes(layout, w, h, &sizes), 0);
  std::vector<uint8_t> frame(sizes.frameBytes);
  // A fixed seed makes both vector forms decode the same bytes and lets a failure be repeated.
  std::mt19937 random(seed);
  for (auto& b : frame) b = static_cast<uint8_t>(random());
  return frame;
}

struct Image {
  std::vector<uint8_t> pixels;
  BASEIMAGE image{};
  // The 0xA5 fill marks bytes that were not written. The vector owns the memory and image.Pixels
  // borrows it, so the image is not passed to BaseImage_Release.
  Image(int w, int h, int extraPitch) : pixels(static_cast<size_t>(4 * w + extraPitch) * h + 1, 0xA5) {
    ColorFormat_SetXRGB8(&image.Format);
    image.Width = w, image.Height = h, image.Pitch = 4 * w + extraPitch;
    image.Pixels = pixels.data();
  }
};

// The vector loops each test runs through: SSE2, and AVX2 where the
// processor has it.
std::vector<int> VectorForms() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? std::vector<int>{0, 1} : std::vector<int>{0};
}

// The sizes include frames without a whole chroma group: 1 x 1 has none in any layout, while 64 x
// 1 has none in NV12 and YV12 but 32 in YUY2.
const struct {
  int w, h;
} kSizes[] = {{1, 1}, {2, 2}, {3, 2}, {5, 5}, {6, 3}, {17, 9}, {33, 7}, {37, 4}, {70, 3}, {530, 3}, {64, 1}};

TEST(BaseImageYuv, DecodeMatchesTheRuleOnOddSizesAndLeavesPartGroups) {
  for (const int avx2 : VectorForms())
  for (const auto layout : kLayouts) {
    BaseImage_YuvUseAvx2 = avx2;
    for (const auto& size : kSizes) {
      SCOPED_TRACE(testing::Message() << kNames[layout] << " " << size.w << "x" << size.h << (avx2 ? " AVX2" : ""));
      const std::vector<uint8_t> frame = RandomFrame(layout, size.w, size.h, size.w * 31 + size.h);
      Image target(size.w, size.h, 12);
      ASSERT_EQ(BaseImage_DecodeYuvFrame(layout, frame.data(), frame.size(), size.w, size.h, &target.image), 0);
      int wrong = 0;
      for (int y = 0; y < size.h; ++y) {
        for (int x = 0; x < size.w; ++x) {
          const uint8_t* got = target.pixels.data() + static_cast<size_t>(y) * target.image.Pitch + 4 * x;
          // Starts as the fill value, so a pixel of a part group is expected to be left as it was.
          uint8_t want[4] = {0xA5, 0xA5, 0xA5, 0xA5};
          if (Converted(layout, size.w, size.h, x, y)) {
            const Sample s = Locate(layout, size.w, size.h, x, y);
            ModelPixel(frame[s.y], frame[s.u], frame[s.v], want);
          }
          // Counts each wrong pixel but reports the first three per size, which keeps a broken
          // loop from flooding the log.
          if (std::memcmp(got, want, 4) != 0 && ++wrong <= 3)
            ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(got[0]) << "," << int(got[1]) << ","
                          << int(got[2]) << "," << int(got[3]) << " not " << int(want[0]) << "," << int(want[1])
                          << "," << int(want[2]);
        }
        // The bytes past each row's pixels stay.
        const uint8_t* pad = target.pixels.data() + static_cast<size_t>(y) * target.image.Pitch + 4 * size.w;
        for (int k = 0; k < 12; ++k) ASSERT_EQ(pad[k], 0xA5);
      }
    }
  }
}

TEST(BaseImageYuv, ColourRuleEdges) {
  // Worked case: y = u = v = 255 gives green 8355840 - 11272 * 127 - 23396 * 127 = 3953004, which
  // shifted by 15 is 120. Blue and red overflow there and clamp to 255.
  const struct {
    uint8_t y, u, v;
    uint8_t b, g, r;
  } cases[] = {{128, 128, 128, 128, 128, 128}, {255, 255, 255, 255, 120, 255}, {0, 128, 0, 0, 91, 0},
               {0, 0, 0, 0, 135, 0},           {255, 0, 255, 28, 208, 255}};
  for (const auto& c : cases) {
    const uint8_t yuy2[4] = {c.y, c.u, c.y, c.v};
    Image target(2, 1, 0);
    ASSERT_EQ(BaseImage_FromYUY2Frame(yuy2, sizeof yuy2, 2, 1, &target.image), 0);
    for (int x = 0; x < 2; ++x) {
      const uint8_t* p = target.pixels.data() + 4 * x;
      EXPECT_EQ(p[0], c.b) << int(c.y) << "," << int(c.u) << "," << int(c.v);
      EXPECT_EQ(p[1], c.g) << int(c.y) << "," << int(c.u) << "," << int(c.v);
      EXPECT_EQ(p[2], c.r) << int(c.y) << "," << int(c.u) << "," << int(c.v);
      EXPECT_EQ(p[3], 255);
    }
  }
}

TEST(BaseImageYuv, SplitGivesTheLumaAndUThenVOfEveryWholeGroup) {
  for (const int avx2 : VectorForms())
  for (const auto layout : kLayouts) {
    BaseImage_YuvUseAvx2 = avx2;
    for (const auto& size : kSizes) {
      SCOPED_TRACE(testing::Message() << kNames[layout] << " " << size.w << "x" << size.h << (avx2 ? " AVX2" : ""));
      const std::vector<uint8_t> frame = RandomFrame(layout, size.w, size.h, size.w * 7 + size.h);
      BaseImageYuvSizes s;
      ASSERT_EQ(BaseImage_GetYuvSizes(layout, size.w, size.h, &s), 0);
      std::vector<uint8_t> yPlane(static_cast<size_t>(size.w) * size.h), uvPlane(static_cast<size_t>(s.uvPitch) * s.uvRows);
      ASSERT_EQ(BaseImage_SplitYuvFrame(layout, frame.data(), frame.size(), size.w, size.h, yPlane.data(),
                                        yPlane.size(), uvPlane.data(), uvPlane.size()),
                0);
      // share is how many pixels across use one chroma pair, and down how many rows. Fewer chroma
      // rows than image rows marks the layouts that halve the height, also at height 1, where
      // uvRows is 0.
      const int share = layout == BaseImageYuv_NV11 ? 4 : 2;
      const int down = s.uvRows < size.h ? 2 : 1;
      for (int y = 0; y < size.h; ++y) {
        for (int x = 0; x < size.w; ++x) {
          const Sample at = Locate(layout, size.w, size.h, x, y);
          ASSERT_EQ(yPlane[static_cast<size_t>(y) * size.w + x], frame[at.y]) << x << "," << y;
          // Luma was checked for each pixel above; chroma is checked once per whole group, at its
          // top left pixel.
          if (!Converted(layout, size.w, size.h, x, y) || x % share || y % down) continue;
          // The output pair is U then V even where the frame stores V first. Its rows are packed
          // by uvPitch, not by the frame's stride: for NV12 at 5 x 5, pixel (2, 2) reads U at 25 +
          // 5 + 2 = 32 and lands at 4 + 2 = 6.
          const size_t pair = static_cast<size_t>(y / down) * s.uvPitch + 2 * (x / share);
          ASSERT_EQ(uvPlane[pair], frame[at.u]) << x << "," << y;
          ASSERT_EQ(uvPlane[pair + 1], frame[at.v]) << x << "," << y;
        }
      }
    }
  }
}

TEST(BaseImageYuv, PlaneSizes) {
  // Odd sizes make the frame's chroma rows differ from the split plane's. NV12 at 5 x 5 takes 25 +
  // 2 * 5 = 35 bytes, yet uvPitch is 4, two whole pairs. NV11 at 6 x 1 takes 6 + 3 = 9 bytes and
  // has one whole group, so uvPitch is 2.
  const struct {
    BaseImageYuvLayout layout;
    int w, h;
    uint64_t frameBytes;
    int uvPitch, uvRows;
  } cases[] = {{BaseImageYuv_YV12, 640, 360, 345600, 640, 180}, {BaseImageYuv_NV12, 5, 5, 35, 4, 2},
               {BaseImageYuv_NV11, 640, 2, 1920, 320, 2},       {BaseImageYuv_NV11, 6, 1, 9, 2, 1},
               {BaseImageYuv_YUY2, 5, 3, 30, 4, 3},             {BaseImageYuv_YV12, 5, 5, 33, 4, 2}};
  for (const auto& c : cases) {
    BaseImageYuvSizes s;
    ASSERT_EQ(BaseImage_GetYuvSizes(c.layout, c.w, c.h, &s), 0);
    EXPECT_EQ(s.frameBytes, c.frameBytes) << kNames[c.layout] << " " << c.w << "x" << c.h;
    EXPECT_EQ(s.yPitch, c.w);
    EXPECT_EQ(s.yRows, c.h);
    EXPECT_EQ(s.uvPitch, c.uvPitch) << kNames[c.layout] << " " << c.w << "x" << c.h;
    EXPECT_EQ(s.uvRows, c.uvRows) << kNames[c.layout] << " " << c.w << "x" << c.h;
  }
  BaseImageYuvSizes s;
  EXPECT_EQ(BaseImage_GetYuvSizes(BaseImageYuv_NV12, -2, 4, &s), -1);
}

// A short frame, an image or plane too small, a negative size: refused with
// nothing written.
TEST(BaseImageYuv, RefusesWhatDoesNotFit) {
  for (const auto layout : kLayouts) {
    SCOPED_TRACE(kNames[layout]);
    const std::vector<uint8_t> frame = RandomFrame(layout, 8, 4, 3);
    Image target(8, 4, 0);
    const std::vector<uint8_t> untouched = target.pixels;
    EXPECT_EQ(BaseImage_DecodeYuvFrame(layout, frame.data(), frame.size() - 1, 8, 4, &target.image), -1);
    EXPECT_EQ(BaseImage_DecodeYuvFrame(layout, frame.data(), frame.size(), -8, 4, &target.image), -1);
    // One column too few, with 28 bytes a row where the frame needs 32, and one row too few.
    Image narrow(7, 4, 0), low(8, 3, 0);
    narrow.image.Pitch = 4 * 8 - 4;
    EXPECT_EQ(BaseImage_DecodeYuvFrame(layout, frame.data(), frame.size(), 8, 4, &narrow.image), -1);
    EXPECT_EQ(BaseImage_DecodeYuvFrame(layout, frame.data(), frame.size(), 8, 4, &low.image), -1);
    // The buffer has room for 4 bytes a pixel and the size matches, so the format alone causes the
    // refusal.
    Image grey(8, 4, 0);
    ColorFormat_SetGray8(&grey.image.Format);
    EXPECT_EQ(BaseImage_DecodeYuvFrame(layout, frame.data(), frame.size(), 8, 4, &grey.image), -1);
    EXPECT_EQ(target.pixels, untouched);
    EXPECT_EQ(narrow.pixels, std::vector<uint8_t>(narrow.pixels.size(), 0xA5));

    BaseImageYuvSizes s;
    ASSERT_EQ(BaseImage_GetYuvSizes(layout, 8, 4, &s), 0);
    // Exactly the needed sizes, 8 * 4 = 32 bytes for luma. Each call below is one byte short in a
    // single argument.
    std::vector<uint8_t> y(32, 1), uv(static_cast<size_t>(s.uvPitch) * s.uvRows, 1);
    EXPECT_EQ(BaseImage_SplitYuvFrame(layout, frame.data(), frame.size() - 1, 8, 4, y.data(), y.size(), uv.data(),
                                      uv.size()),
              -1);
    EXPECT_EQ(BaseImage_SplitYuvFrame(layout, frame.data(), frame.size(), 8, 4, y.data(), y.size() - 1, uv.data(),
                                      uv.size()),
              -1);
    EXPECT_EQ(BaseImage_SplitYuvFrame(layout, frame.data(), frame.size(), 8, 4, y.data(), y.size(), uv.data(),
                                      uv.size() - 1),
              -1);
    EXPECT_EQ(y, std::vector<uint8_t>(32, 1));
  }
}

}  // namespace
