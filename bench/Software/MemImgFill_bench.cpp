// A 640x480 XRGB8888 fill, as a plain copy and as an alpha blend, against the
// plain per-pixel model of the same arithmetic and against memcpy of the
// same bytes, measured side by side in one run.
#include <cstdio>
#include <cstring>
#include <vector>

#include "Bench.h"
#include "Software/MemImgFill.h"
#include "Library/Software/MemImgReference.h"

namespace {

constexpr int Width = 640, Height = 480, Runs = 30;

namespace ref = memimg_reference;

// The tests' model of a whole-image fill under the draw state.
void ReferenceFill(MEMIMG* image, uint32_t colour) {
  const MemImgDrawStateRecord& s = MemImgDrawState;
  const GraphicsRect r = ref::FillArea(nullptr, image->Width, image->Height, s.DrawArea);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      ref::BlendInPlace(MemImgPixelAddress(image, x, y), 1, s.BlendMode, s.BlendParam, s.Bright, colour);
}

}  // namespace

int main() {
  MemImgInitTables();
  MemImgSetDrawBright(0xFFFFFF);
  const GraphicsRect area = {0, 0, Width, Height};
  MemImgSetDrawArea(&area);
  MEMIMG image{}, modelled{};
  if (MemImgCreate(&image, Width, Height, 0, 1, 0, 0) != 0 || MemImgCreate(&modelled, Width, Height, 0, 1, 0, 0) != 0)
    return 1;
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
    // A time is worth printing only for the model's pixels.
    MemImgClear(&image, nullptr, 0x00102030);
    MemImgClear(&modelled, nullptr, 0x00102030);
    MemImgFillRect(&image, nullptr, 0x00C08040);
    ReferenceFill(&modelled, 0x00C08040);
    if (std::memcmp(image.Base->PixelBuffer, modelled.Base->PixelBuffer, bytes) != 0) {
      std::printf("%s: the fill differs from the model\n", c.name);
      return 1;
    }
    const double fill = Bench_BestSeconds(Runs, [&] { MemImgFillRect(&image, nullptr, 0x00C08040); });
    const double model = Bench_BestSeconds(Runs, [&] { ReferenceFill(&image, 0x00C08040); });
    std::printf("%-12s %10.1f %10.1f %10.2f %10.2f\n", c.name, fill * 1e6, model * 1e6, model / fill, fill / copy);
  }
  std::printf("memcpy of the same %u bytes: %.1f us\n", static_cast<unsigned>(bytes), copy * 1e6);
  MemImgRelease(&image);
  MemImgRelease(&modelled);
  return 0;
}
