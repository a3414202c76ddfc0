// libFuzzer driver of the YUV frame converters: the first bytes choose the
// layout, the size and the loops (SSE2, or AVX2 where the processor has
// it), the rest is the frame, held in an exact-size copy as
// are the image and the planes, so the sanitizer sees any access past them.
// The decoded pixels must equal the colour rule applied to the split planes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Image/BaseImageYuv.h"
#include "Image/BaseImageYuvAvx2.h"

namespace {

uint8_t Channel(int32_t value) { return static_cast<uint8_t>(value < 0 ? 0 : value < 8355841 ? value >> 15 : 255); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const auto layout = static_cast<BaseImageYuvLayout>(data[0] % 6);
  const int width = data[1] | (data[2] & 3) << 8, height = data[3] % 48;
  BaseImage_YuvUseAvx2 = (data[2] & 0x80) && __builtin_cpu_supports("avx2") ? 1 : 0;
  const std::vector<uint8_t> frame(data + 4, data + size);
  BaseImageYuvSizes s;
  if (BaseImage_GetYuvSizes(layout, width, height, &s) != 0) std::abort();
  const bool fits = s.frameBytes <= frame.size();

  const int share = layout == BaseImageYuv_NV11 ? 4 : 2;
  const int down = s.uvRows < height ? 2 : 1;
  const int columns = width / share * share, rows = height / down * down;
  std::vector<uint8_t> pixels(static_cast<size_t>(columns) * rows * 4);
  BASEIMAGE image{};
  image.Format.BytesPerPixel = 4;
  image.Width = columns, image.Height = rows, image.Pitch = 4 * columns;
  image.Pixels = pixels.empty() ? nullptr : pixels.data();
  const int decoded = BaseImage_DecodeYuvFrame(layout, frame.data(), frame.size(), width, height, &image);
  std::vector<uint8_t> y(static_cast<size_t>(width) * height), uv(static_cast<size_t>(s.uvPitch) * s.uvRows);
  const int split = BaseImage_SplitYuvFrame(layout, frame.data(), frame.size(), width, height, y.data(), y.size(),
                                            uv.data(), uv.size());
  if ((decoded == 0) != fits || (split == 0) != fits) std::abort();
  if (!fits) return 0;
  for (int row = 0; row < rows; ++row) {
    for (int x = 0; x < columns; ++x) {
      const int luma = y[static_cast<size_t>(row) * width + x];
      const size_t pair = static_cast<size_t>(row / down) * s.uvPitch + 2 * (x / share);
      const int u = uv[pair] - 128, v = uv[pair + 1] - 128;
      const uint8_t want[4] = {Channel(32768 * luma + 58064 * u), Channel(32768 * luma - 11272 * u - 23396 * v),
                               Channel(32768 * luma + 45940 * v), 255};
      if (std::memcmp(pixels.data() + static_cast<size_t>(row) * image.Pitch + 4 * x, want, 4) != 0) std::abort();
    }
  }
  return 0;
}
