// The converting blit of a 640x480 image through its dedicated loops against
// the per-pixel conversion of the same pair and against memcpy of the source
// bytes, measured side by side in one run.
#include <cstdio>
#include <cstring>
#include <vector>

#include "Bench.h"
#include "Image/BaseImageConvert.h"

namespace {

// Times two pixel-format conversions over one shared source buffer, each first through
// BaseImage_ConvertBlt and then through BaseImage_ConvertBltGeneral with the same buffers, pitches
// and rectangle, so the code path is what differs. The memcpy time is taken once, before the loop,
// and divides the fast time in both rows. Only times come out; the converted pixels are not
// compared.
constexpr int Width = 640, Height = 480, Runs = 30;

}  // namespace

int main() {
  ColorFormat argb8, xrgb8, rgb565;
  ColorFormat_SetARGB8(&argb8);
  ColorFormat_SetXRGB8(&xrgb8);
  ColorFormat_SetR5G6B5(&rgb565);
  std::vector<uint32_t> source(Width * Height);
  uint32_t seed = 1;
  // A linear congruential step, wrapping modulo 2^32, gives the same pseudo-random pixels, top
  // byte included, in every run.
  for (auto& p : source) p = seed = seed * 1664525 + 1013904223;
  std::vector<uint32_t> destination(Width * Height);
  const GraphicsRect rect = {0, 0, Width, Height};
  const size_t bytes = source.size() * 4;

  const double copy = Bench_BestSeconds(Runs, [&] { std::memcpy(destination.data(), source.data(), bytes); });
  std::printf("%-16s %10s %10s %12s %10s\n", "pair", "fast us", "general us", "general/fast", "vs memcpy");
  const struct {
    const char* name;
    const ColorFormat *from, *to;
  } cases[] = {{"ARGB8 -> XRGB8", &argb8, &xrgb8}, {"XRGB8 -> RGB565", &xrgb8, &rgb565}};
  for (const auto& c : cases) {
    // The buffer is sized for 4 bytes a pixel; an RGB565 row takes 640 * 2 = 1280 bytes, so that
    // case fills only its first half.
    const int pitch = Width * c.to->BytesPerPixel;
    const double fast = Bench_BestSeconds(Runs, [&] {
      BaseImage_ConvertBlt(destination.data(), pitch, c.to, source.data(), Width * 4, c.from, nullptr, 0, nullptr, 0,
                           0, &rect, 0, 0, 0, 0, 0);
    });
    const double general = Bench_BestSeconds(Runs, [&] {
      BaseImage_ConvertBltGeneral(destination.data(), pitch, c.to, source.data(), Width * 4, c.from, nullptr, 0,
                                  nullptr, 0, 0, &rect, 0, 0, 0, 0);
    });
    std::printf("%-16s %10.1f %10.1f %12.2f %10.2f\n", c.name, fast * 1e6, general * 1e6, general / fast,
                fast / copy);
  }
  std::printf("memcpy of the same %u bytes: %.1f us\n", static_cast<unsigned>(bytes), copy * 1e6);
  return 0;
}
