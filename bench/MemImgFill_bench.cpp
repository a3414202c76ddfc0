// A 640x480 XRGB8888 fill, as a plain copy and as an alpha blend, against the
// plain per-pixel model of the same arithmetic and against memcpy of the
// same bytes, measured side by side in one run.
#include <cstdio>
#include <cstring>
#include <vector>

#include "Bench.h"
#include "Main/MemImgFill.h"
#include "../tests/Library/Main/MemImgReference.h"

namespace {

constexpr int Width = 640, Height = 480, Runs = 30;

// The model applied to every pixel, the rows stepped by the pitch.
void ReferenceFill(MEMIMG* image, int mode, int param, uint32_t colour) {
  for (int y = 0; y < Height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(image->Pixels + y * image->Base->Pitch);
    for (int x = 0; x < Width; ++x) row[x] = memimg_reference::Blend(1, mode, param, colour, row[x]);
  }
}

}  // namespace

int main() {
  MemImgInitTables();
  MemImgSetDrawBright(0xFFFFFF);
  const GraphicsRect area = {0, 0, Width, Height};
  MemImgSetDrawArea(&area);
  MEMIMG image{};
  if (MemImgCreate(&image, Width, Height, 0, 1, 0, 0) != 0) return 1;
  MemImgClear(&image, nullptr, 0x00102030);
  const size_t bytes = static_cast<size_t>(image.Base->Pitch) * Height;
  std::vector<uint8_t> from(bytes, 0x5A), to(bytes);

  const double copy = Bench_BestSeconds(Runs, [&] { std::memcpy(to.data(), from.data(), bytes); });
  std::printf("%-12s %10s %10s %10s %10s\n", "fill", "fill us", "model us", "vs model", "vs memcpy");
  const struct {
    const char* name;
    int mode, param;
  } cases[] = {{"copy", 0, 0}, {"alpha 128", 1, 128}};
  for (const auto& c : cases) {
    MemImgSetBlendMode(c.mode, c.param);
    const double fill = Bench_BestSeconds(Runs, [&] { MemImgFillRect(&image, nullptr, 0x00C08040); });
    const double model = Bench_BestSeconds(Runs, [&] { ReferenceFill(&image, c.mode, c.param, 0x00C08040); });
    std::printf("%-12s %10.1f %10.1f %10.2f %10.2f\n", c.name, fill * 1e6, model * 1e6, model / fill, fill / copy);
  }
  std::printf("memcpy of the same %u bytes: %.1f us\n", static_cast<unsigned>(bytes), copy * 1e6);
  MemImgRelease(&image);
  return 0;
}
