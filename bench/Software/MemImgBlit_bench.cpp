// The plain blit of a 640x480 XRGB8888 image against the slow reference
// model and against memcpy of the same bytes, measured side by side.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "Library/Software/MemImgBlitReference.h"
#include "Bench.h"
#include "Software/MemImgBlit.h"

using namespace MemImgBlitReference;

namespace {

// Checks two blits against the reference model byte for byte, and times each only once it has
// matched. A blend reads the pixels it overwrites, so each timed run first restores the
// destination, and the restore's own time is subtracted afterwards. Draw area, brightness and
// blend mode are shared state that must be set before the draws.
constexpr int kWidth = 640, kHeight = 480;

struct Case {
  const char* name;
  Kind kind;
  int mode, param, transparency;
};

void Fill(Image& image, std::mt19937& random, bool alpha) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint32_t v = random();
      if (alpha) {
        // Sprites are mostly fully clear or fully opaque, with soft edges.
        const uint32_t choice = random() % 4;
        // Choices 2 and 3 both draw a random alpha, so about a quarter of the pixels are clear, a
        // quarter opaque and half anything from 0 to 255.
        const uint32_t a = choice == 0 ? 0 : choice == 1 ? 255 : random() & 0xFF;
        v = (v & 0x00FFFFFF) | a << 24;
      }
      image.Set(x, y, v);
    }
}

}  // namespace

int main() {
  MemImgInitTables();
  const GraphicsRect area{0, 0, kWidth, kHeight};
  MemImgSetDrawArea(&area);
  MemImgSetDrawBright(0xFFFFFF);
  const Case cases[] = {
      {"alpha blit", Kind::DirectAlpha, 0, 255, 1},
      {"additive blit", Kind::Direct, 2, 255, 0},
  };
  std::printf("%-14s %10s %10s %10s %12s %12s\n", "640x480 32-bit", "blit ms", "ref ms", "memcpy ms", "ref/blit",
              "blit/memcpy");
  for (const Case& c : cases) {
    // Seeded afresh for each case, so its pixels do not depend on the cases before it.
    std::mt19937 random(11);
    Image source(kWidth, kHeight, 1, c.kind), destination(kWidth, kHeight, 1), original(kWidth, kHeight, 1);
    Fill(source, random, c.kind == Kind::DirectAlpha);
    Fill(original, random, false);
    MemImgSetBlendMode(c.mode, c.param);
    const size_t bytes = static_cast<size_t>(destination.m.Base->Pitch) * kHeight;
    auto restore = [&] { std::memcpy(destination.m.Base->PixelBuffer, original.m.Base->PixelBuffer, bytes); };

    restore();
    // There is no restore between the two draws: the comparison relies on RefBlit returning its
    // result as separate bytes and leaving the destination as it was.
    const std::vector<uint8_t> expected = RefBlit(destination, source.m, 0, 0, c.transparency, nullptr);
    MemImgBlit(&destination.m, &source.m, 0, 0, c.transparency, nullptr);
    if (destination.Buffer() != expected) {
      std::printf("%s: the blit differs from the reference\n", c.name);
      return 1;
    }
    const double blit = Bench_BestSeconds(20, [&] {
      restore();
      MemImgBlit(&destination.m, &source.m, 0, 0, c.transparency, nullptr);
    });
    const double reference = Bench_BestSeconds(3, [&] {
      restore();
      // The volatile store keeps the model's result in use, so the call cannot be dropped as dead
      // code.
      volatile size_t sink = RefBlit(destination, source.m, 0, 0, c.transparency, nullptr).size();
      (void)sink;
    });
    const double copy = Bench_BestSeconds(20, [&] {
      restore();
      std::memcpy(destination.m.Base->PixelBuffer, source.m.Base->PixelBuffer, bytes);
    });
    const double base = Bench_BestSeconds(20, restore);
    // Each time included one restore: 0.5 ms measured with a 0.1 ms restore counts as 0.4 ms.
    const double b = blit - base, r = reference - base, m = copy - base;
    std::printf("%-14s %10.3f %10.3f %10.3f %12.1f %12.2f\n", c.name, b * 1e3, r * 1e3, m * 1e3, r / b, b / m);
  }
  return 0;
}
