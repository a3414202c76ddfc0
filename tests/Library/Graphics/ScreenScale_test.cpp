// Whole-number enlargement of the screen for the present, against the plain
// rule: destination (x, y) is source (x / factor, y / factor).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Graphics/ScreenScale.h"

namespace {

TEST(ScreenScale, EveryPixelBecomesABlock) {
  for (int bytesPerPixel : {2, 4}) {
    for (int factor : {2, 3, 4}) {
      for (int width : {1, 3, 4, 7, 13}) {
        const int height = 3;
        // Rows padded beyond the width, as a screen's pitch may be.
        const size_t sourcePitch = static_cast<size_t>(width + 3) * bytesPerPixel;
        std::vector<uint8_t> source(sourcePitch * height);
        for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 37 + 11);
        const size_t pitch = static_cast<size_t>(width * factor + 1) * bytesPerPixel;
        std::vector<uint8_t> out(pitch * height * factor, 0xEE);
        ScreenScale_Enlarge(source.data(), sourcePitch, width, height, bytesPerPixel, factor, out.data(), pitch);
        int wrong = 0;
        for (int y = 0; y < height * factor; ++y) {
          for (int x = 0; x < width * factor; ++x) {
            wrong += std::memcmp(&out[y * pitch + x * bytesPerPixel],
                                 &source[(y / factor) * sourcePitch + (x / factor) * bytesPerPixel], bytesPerPixel) != 0;
          }
          // Nothing is written past the enlarged row.
          for (int b = 0; b < bytesPerPixel; ++b) wrong += out[y * pitch + width * factor * bytesPerPixel + b] != 0xEE;
        }
        EXPECT_EQ(wrong, 0) << bytesPerPixel << " bytes, x" << factor << ", width " << width;
      }
    }
  }
}

}  // namespace
