// The Gaussian image filter on a 640x480 graph (read, both passes, written
// back) beside two plain CPU blurs of the same image in memory, in turns in
// one run: a separable convolution tap by tap with the same kernel (checked
// equal), and three running-sum box passes per direction, the cheapest blur
// of a like reach. Ratios are the peer's time over ours: above 1.0 is faster.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "Bench.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/ImageFilter.h"
#include "Graphics/ImageFilterSoftware.h"
#include "Image/BaseImage.h"
#include "Software/MemImg.h"

namespace {

constexpr int kWidth = 640, kHeight = 480, kRuns = 7;

using Image = std::vector<uint8_t>;  // B, G, R, A rows without padding

// One direction of the filter's kernel, tap by tap: the centre weight and,
// per further weight, the pixels at 2j - 1 and 2j on both sides at half.
void ConvolveTaps(const Image& from, Image& to, const int32_t* weights, int n, bool across) {
  const int w = kWidth, h = kHeight;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        const auto at = [&](int d) {
          const int px = across ? std::clamp(x + d, 0, w - 1) : x, py = across ? y : std::clamp(y + d, 0, h - 1);
          return static_cast<int32_t>(from[static_cast<size_t>((py * w + px) * 4 + c)]);
        };
        int32_t pairs = 0;
        for (int j = 1; j < n; ++j) pairs += weights[j] * (at(1 - 2 * j) + at(-2 * j) + at(2 * j - 1) + at(2 * j));
        to[static_cast<size_t>((y * w + x) * 4 + c)] = static_cast<uint8_t>((weights[0] * at(0) + (pairs >> 1)) >> 16);
      }
}

// A box of 2r + 1 along rows or columns by a running sum, edges repeated.
void Box(const Image& from, Image& to, int r, bool across) {
  const int lines = across ? kHeight : kWidth, length = across ? kWidth : kHeight;
  const int step = across ? 4 : kWidth * 4, lineStep = across ? kWidth * 4 : 4;
  const int32_t scale = 65536 / (2 * r + 1);
  for (int line = 0; line < lines; ++line) {
    const uint8_t* in = from.data() + line * lineStep;
    uint8_t* out = to.data() + line * lineStep;
    for (int c = 0; c < 4; ++c) {
      const auto at = [&](int i) { return static_cast<int32_t>(in[std::clamp(i, 0, length - 1) * step + c]); };
      int32_t sum = 0;
      for (int i = -r; i <= r; ++i) sum += at(i);
      for (int i = 0; i < length; ++i) {
        out[i * step + c] = static_cast<uint8_t>((sum * scale) >> 16);
        sum += at(i + r + 1) - at(i - r);
      }
    }
  }
}

}  // namespace

int main() {
  SetMainScreenMode(kWidth, kHeight, 32, 60);
  MemImgSetDefaultPixelFormat(1);
  if (Graphics_Initialize() != 0) return 1;
  BaseImage_InitializeManager();
  std::mt19937 random(7);
  BASEIMAGE start{};
  BaseImage_CreateARGB8(kWidth, kHeight, &start);
  for (int i = 0; i < kWidth * kHeight; ++i) static_cast<uint32_t*>(start.Pixels)[i] = random();
  const int graph = Graphics_Image_CreateGraphFromBaseImage(&start, nullptr, 1, 0);
  const int dest = Graphics_Image_CreateGraphFromBaseImage(&start, nullptr, 1, 0);
  const Image input(static_cast<uint8_t*>(start.Pixels), static_cast<uint8_t*>(start.Pixels) + kWidth * kHeight * 4);
  Image temp(input.size()), output(input.size());

  std::printf("%-26s %10s %10s %10s %10s %8s\n", "blur 640x480", "ours ms", "taps ms", "ratio", "boxes ms", "ratio");
  struct Row {
    int pixelWidth, strength;
  };
  for (const Row row : {Row{8, 200}, Row{16, 1100}, Row{32, 3360}}) {
    const int n = row.pixelWidth / 2;
    const auto ours = [&] { ApplyImageFilterBlt(graph, dest, ImageFilterKind_Gauss, row.pixelWidth, row.strength); };
    ours();
    int32_t weights[16];
    for (int j = 0; j < n; ++j) weights[j] = static_cast<int32_t>(ImageFilter_GaussWeights.weights[j] * 65536.0f);
    const auto taps = [&] {
      ConvolveTaps(input, temp, weights, n, true);
      ConvolveTaps(temp, output, weights, n, false);
    };
    taps();
    BASEIMAGE read{};
    ImageFilter_ReadGraphRect(dest, &read, nullptr);
    const bool same = std::memcmp(read.Pixels, output.data(), output.size()) == 0;
    BaseImage_Release(&read);
    // Three boxes of radius r give a variance of r (r + 1): the kernel's reach.
    const int r = std::max(1, (2 * n - 2) / 3);
    const auto boxes = [&] {
      Box(input, temp, r, true);
      Box(temp, output, r, true);
      Box(output, temp, r, true);
      Box(temp, output, r, false);
      Box(output, temp, r, false);
      Box(temp, output, r, false);
    };
    const auto [oursTime, tapsTime] = Bench_BestSecondsInTurns(kRuns, ours, taps);
    const double boxTime = Bench_BestSeconds(kRuns, boxes);
    char name[64];
    std::snprintf(name, sizeof name, "width %d strength %d%s", row.pixelWidth, row.strength, same ? "" : " (DIFFERS)");
    std::printf("%-26s %10.2f %10.2f %9.2fx %10.2f %7.2fx\n", name, oursTime * 1e3, tapsTime * 1e3,
                tapsTime / oursTime, boxTime * 1e3, boxTime / oursTime);
  }
  BaseImage_Release(&start);
  Graphics_Shutdown();
  return 0;
}
