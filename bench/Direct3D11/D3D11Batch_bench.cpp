// 10,000 alpha-blended 16 × 16 sprites per 640 × 480 frame: the Direct3D 11
// batch (draw preparation, appending, flushes) beside the software renderer
// drawing the same frame. The device's own rendering (Mesa's llvmpipe under
// Wine) is timed apart, as the frame read back.
#include <cstdio>
#include <vector>

#include "Bench.h"
#include "Software/MemImg.h"
#include "Software/MemImgBlit.h"
#include "Support/D3D11TestSupport.h"

using namespace d3d11_test;

namespace {

constexpr int kWidth = 640, kHeight = 480, kSprites = 10000, kSize = 16;

float X(int i) { return static_cast<float>((i * 37) % (kWidth - kSize)); }
float Y(int i) { return static_cast<float>((i * 53) % (kHeight - kSize)); }

}  // namespace

int main() {
  std::vector<uint32_t> pixels(kSize * kSize);
  for (int i = 0; i < kSize * kSize; ++i) pixels[i] = static_cast<uint32_t>(i % 256) << 24 | 0x00C08040u;

  if (Start() != 0) {
    std::printf("D3D11Batch: the device did not start\n");
    return 1;
  }
  Texture target = MakeTexture(kWidth, kHeight, nullptr, true);
  Texture sprite = MakeTexture(kSize, kSize, pixels.data(), false);
  GraphicsDrawState& core = Graphics_DrawState;
  core.blendMode = 1;
  core.blendParam = 255;
  core.brightness = 0xFFFFFF;
  core.alphaTestMode = -1;
  Begin(target);
  const auto submit = [&] {
    for (int i = 0; i < kSprites; ++i) DrawSprite(&sprite, X(i), Y(i), kSpriteFlags);
    Graphics_D3D11_FlushVertexBatch(-1, 0);
  };
  const double batchSeconds = Bench_BestSeconds(10, submit);
  const double renderedSeconds = Bench_BestSeconds(5, [&] {
    submit();
    ReadPixels(target);
  });
  Release(sprite);
  Release(target);
  Stop();

  MemImgInitTables();
  MEMIMG screen{}, image{};
  MemImgCreate(&screen, kWidth, kHeight, 0, MemImgFormatXRGB8888, 0, 0);
  MemImgCreate(&image, kSize, kSize, 0, MemImgFormatXRGB8888, 0, 1);
  for (int row = 0; row < kSize; ++row) std::memcpy(MemImgPixelAddress(&image, 0, row), &pixels[row * kSize], kSize * 4);
  const GraphicsRect area = {0, 0, kWidth, kHeight};
  MemImgSetDrawArea(&area);
  MemImgSetBlendMode(1, 255);
  MemImgSetDrawBright(0xFFFFFF);
  const double softwareSeconds = Bench_BestSeconds(10, [&] {
    for (int i = 0; i < kSprites; ++i) {
      MemImgBlit(&screen, &image, static_cast<int>(X(i)), static_cast<int>(Y(i)), 1, nullptr);
    }
  });
  MemImgRelease(&image);
  MemImgRelease(&screen);

  std::printf("D3D11Batch: %d sprites per frame: batch %.2f ms (CPU), with the device's rendering %.2f ms; "
              "software renderer %.2f ms; batch/software %.2f\n",
              kSprites, batchSeconds * 1e3, renderedSeconds * 1e3, softwareSeconds * 1e3,
              batchSeconds / softwareSeconds);
  return 0;
}
