// The software renderer's frame-cost draws beside pixman's nearest equivalent
// on 640x480 XRGB8888 and RGB565, one run, as a ratio (pixman's time over ours: above
// 1.0 is faster). Every draw is first checked against the tests' model.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <tuple>
#include <vector>

#include "Bench.h"
#include "Library/Software/MemImgBlitReference.h"
#include "Software/MemImgBlit.h"
#include "Software/MemImgBlitBody.h"
#include "Software/MemImgFill.h"
#include "Software/MemImgRotate.h"
#include "Software/MemImgStretch.h"

#ifdef ZUZI_HAVE_PIXMAN
#include <pixman.h>
#endif

using namespace MemImgBlitReference;

namespace {

constexpr int kWidth = 640, kHeight = 480, kFrames = 20, kRuns = 9;

enum class AlphaShape { None, Mixed, Sprite };

// Random colours; alpha in byte 3 of XRGB8888 pixels, byte 2 of RGB565 ones.
void Fill(Image& image, std::mt19937& random, AlphaShape shape) {
  const bool is565 = image.m.Base->PixelFormat == 0;
  const int alphaShift = is565 ? 16 : 24;
  for (int y = 0; y < image.m.Height; ++y)
    for (int x = 0; x < image.m.Width; ++x) {
      uint32_t v = random() & (is565 ? 0xFFFF : 0x00FFFFFF);
      if (shape == AlphaShape::Mixed) {
        const uint32_t choice = random() % 4;
        v |= (choice == 0 ? 0 : choice == 1 ? 255 : random() & 0xFF) << alphaShift;
      } else if (shape == AlphaShape::Sprite) {
        // Runs of clear and opaque pixels with soft edges between them.
        const int cell = (x / 24 + y / 24) % 3;
        const uint32_t a = cell == 0 ? 0 : cell == 1 ? 255 : (x % 24 == 0 || y % 24 == 0) ? random() & 0xFF : 255;
        v |= a << alphaShift;
      }
      image.Set(x, y, v);
    }
}

// Seconds per frame: the best of kRuns runs of kFrames frames.
double PerFrame(const std::function<void()>& frame) {
  return Bench_BestSeconds(kRuns, [&] {
           for (int i = 0; i < kFrames; ++i) frame();
         }) /
         kFrames;
}

// The same for our draw and the peer's, run in turns.
std::pair<double, double> PerFrameInTurns(const std::function<void()>& ours, const std::function<void()>& peer) {
  const auto frames = [](const std::function<void()>& frame) {
    return [&frame] {
      for (int i = 0; i < kFrames; ++i) frame();
    };
  };
  const std::pair<double, double> best = Bench_BestSecondsInTurns(kRuns, frames(ours), frames(peer));
  return {best.first / kFrames, best.second / kFrames};
}

#ifdef ZUZI_HAVE_PIXMAN
pixman_image_t* Wrap(const Image& image, pixman_format_code_t format) {
  return pixman_image_create_bits(format, image.m.Width, image.m.Height, reinterpret_cast<uint32_t*>(image.m.Pixels),
                                  image.m.Base->Pitch);
}
#endif

struct Row {
  const char* name;
  double ours, peer;  // seconds per frame; peer 0 when not measured
  double scalar = 0;  // the blit's scalar loop, when measured
  double sse2 = 0;    // the blit at the SSE2 level, when a higher level runs
};

void Print(const Row& r) {
  if (r.peer > 0)
    std::printf("%-38s %9.3f %9.3f %8.2fx", r.name, r.ours * 1e3, r.peer * 1e3, r.peer / r.ours);
  else
    std::printf("%-38s %9.3f %9s %9s", r.name, r.ours * 1e3, "-", "-");
  if (r.scalar > 0) std::printf(" %9.3f %8.2fx", r.scalar * 1e3, r.peer / r.scalar);
  if (r.sse2 > 0) std::printf(" %9.3f %8.2fx", r.sse2 * 1e3, r.peer / r.sse2);
  std::printf("\n");
}

// The draw timed at another vector level, the level restored after.
double PerFrameAtLevel(int level, const std::function<void()>& frame) {
  const int running = MemImgBlitVectorLevel;
  MemImgBlitVectorLevel = level;
  const double time = PerFrame(frame);
  MemImgBlitVectorLevel = running;
  return time;
}

}  // namespace

int main() {
  MemImgInitTables();
  const GraphicsRect area{0, 0, kWidth, kHeight};
  MemImgSetDrawArea(&area);
  MemImgSetDrawBright(0xFFFFFF);
  std::mt19937 random(14);
  Image mixed(kWidth, kHeight, 1, Kind::DirectAlpha, 0), sprite(kWidth, kHeight, 1, Kind::DirectAlpha, 0);
  Image opaque(kWidth, kHeight, 1, Kind::Direct, 0x01000000), dest(kWidth, kHeight, 1);
  Image original(kWidth, kHeight, 1);
  Fill(mixed, random, AlphaShape::Mixed);
  Fill(sprite, random, AlphaShape::Sprite);
  Fill(opaque, random, AlphaShape::None);
  Fill(original, random, AlphaShape::None);
  const size_t bytes = static_cast<size_t>(dest.m.Base->Pitch) * kHeight;
  const auto restore = [&] { std::memcpy(dest.m.Base->PixelBuffer, original.m.Base->PixelBuffer, bytes); };

  // A palette image and a blend graph of a diagonal wipe's ramp.
  Image indexed(kWidth, kHeight, 1, Kind::Palette), wipe(kWidth, kHeight, 2);
  for (int i = 0; i < 256; ++i) indexed.Palette32()[i] = random() & 0x00FFFFFF;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      indexed.Set(x, y, random() & 0xFF);
      wipe.Set(x, y, static_cast<uint32_t>((x + y) * 255 / (kWidth + kHeight)));
    }
  for (int g = 0; g < 256; ++g) MemImgDrawState.BlendGraphRamp[g] = static_cast<uint8_t>(g);

#ifdef ZUZI_HAVE_PIXMAN
  pixman_image_t* pDest = Wrap(dest, PIXMAN_x8r8g8b8);
  pixman_image_t* pMixed = Wrap(mixed, PIXMAN_a8r8g8b8);
  pixman_image_t* pSprite = Wrap(sprite, PIXMAN_a8r8g8b8);
  pixman_image_t* pOpaque = Wrap(opaque, PIXMAN_x8r8g8b8);
  const pixman_color_t half{0, 0, 0, 0x8080};
  pixman_image_t* pHalf = pixman_image_create_solid_fill(&half);
  const pixman_color_t fillColour{0xC0C0, 0x8080, 0x4040, 0x8080};
  pixman_image_t* pFill = pixman_image_create_solid_fill(&fillColour);
  const auto composite = [&](pixman_op_t op, pixman_image_t* src, pixman_image_t* mask) {
    return [=] { pixman_image_composite32(op, src, mask, pDest, 0, 0, 0, 0, 0, 0, kWidth, kHeight); };
  };
  // Brightness as a component-alpha mask, the blend graph as an a8 mask,
  // the palette image as c8 with its colours.
  const pixman_color_t grey{0x8080, 0x8080, 0x8080, 0xFFFF};
  pixman_image_t* pGrey = pixman_image_create_solid_fill(&grey);
  pixman_image_set_component_alpha(pGrey, 1);
  pixman_image_t* pWipe = Wrap(wipe, PIXMAN_a8);
  pixman_image_t* pIndexed = Wrap(indexed, PIXMAN_c8);
  static pixman_indexed_t colours{};
  for (int i = 0; i < 256; ++i) colours.rgba[i] = indexed.Palette32()[i] | 0xFF000000u;
  pixman_image_set_indexed(pIndexed, &colours);
#endif

  // One blit of ours: mode, parameter, source, transparency; brightness and
  // blend graph in the rows that add them.
  struct Blit {
    const char* name;
    int mode, param;
    const Image* source;
    int trans;
#ifdef ZUZI_HAVE_PIXMAN
    std::function<void()> peer;
#endif
    uint32_t bright = 0xFFFFFF;
    const Image* blendGraph = nullptr;
  };
  const Blit blits[] = {
#ifdef ZUZI_HAVE_PIXMAN
      {"alpha blit, mixed alpha (OVER)", 0, 0, &mixed, 1, composite(PIXMAN_OP_OVER, pMixed, nullptr)},
      {"alpha blit, sprite alpha (OVER)", 0, 0, &sprite, 1, composite(PIXMAN_OP_OVER, pSprite, nullptr)},
      {"faded sprite p=128 (OVER, mask)", 1, 128, &sprite, 1, composite(PIXMAN_OP_OVER, pSprite, pHalf)},
      {"constant alpha p=128 (OVER, mask)", 1, 128, &opaque, 0, composite(PIXMAN_OP_OVER, pOpaque, pHalf)},
      {"additive blit (ADD)", 2, 255, &opaque, 0, composite(PIXMAN_OP_ADD, pOpaque, nullptr)},
      {"additive sprite (ADD)", 2, 255, &sprite, 1, composite(PIXMAN_OP_ADD, pSprite, nullptr)},
      {"opaque copy (SRC)", 0, 0, &opaque, 0, composite(PIXMAN_OP_SRC, pOpaque, nullptr)},
      {"bright sprite 808080 (OVER, CA mask)", 0, 0, &sprite, 1, composite(PIXMAN_OP_OVER, pSprite, pGrey), 0x808080},
      {"bright copy 808080 (SRC, CA mask)", 0, 0, &opaque, 0, composite(PIXMAN_OP_SRC, pOpaque, pGrey), 0x808080},
      {"blend-graph wipe (OVER, a8 mask)", 0, 0, &opaque, 0, composite(PIXMAN_OP_OVER, pOpaque, pWipe), 0xFFFFFF, &wipe},
      {"palette copy (SRC from c8)", 0, 0, &indexed, 0, composite(PIXMAN_OP_SRC, pIndexed, nullptr)},
      {"palette p=128 (OVER c8, mask)", 1, 128, &indexed, 0, composite(PIXMAN_OP_OVER, pIndexed, pHalf)},
      {"multiply (MULTIPLY)", 4, 255, &opaque, 0, composite(PIXMAN_OP_MULTIPLY, pOpaque, nullptr)},
#else
      {"alpha blit, mixed alpha", 0, 0, &mixed, 1},
      {"alpha blit, sprite alpha", 0, 0, &sprite, 1},
      {"faded sprite p=128", 1, 128, &sprite, 1},
      {"constant alpha p=128", 1, 128, &opaque, 0},
      {"additive blit", 2, 255, &opaque, 0},
      {"additive sprite", 2, 255, &sprite, 1},
      {"opaque copy", 0, 0, &opaque, 0},
      {"bright sprite 808080", 0, 0, &sprite, 1, 0x808080},
      {"bright copy 808080", 0, 0, &opaque, 0, 0x808080},
      {"blend-graph wipe", 0, 0, &opaque, 0, 0xFFFFFF, &wipe},
      {"palette copy", 0, 0, &indexed, 0},
      {"palette p=128", 1, 128, &indexed, 0},
      {"multiply", 4, 255, &opaque, 0},
#endif
  };
  // Each draw checked against the model, then timed beside its peer.
  const auto measure = [](const char* title, const Blit* begin, const Blit* end, Image& target, const Image& before) {
    std::printf("%-38s %9s %9s %9s %9s %9s %9s %9s\n", title, "ours ms", "pixman ms", "ratio", "scalar ms", "ratio",
                "sse2 ms", "ratio");
    for (const Blit* b = begin; b != end; ++b) {
      MemImgSetBlendMode(b->mode, b->param);
      MemImgSetDrawBright(b->bright);
      const MEMIMG* graph = b->blendGraph ? &b->blendGraph->m : nullptr;
      std::memcpy(target.m.Base->PixelBuffer, before.m.Base->PixelBuffer,
                  static_cast<size_t>(target.m.Base->Pitch) * target.m.Height);
      const std::vector<uint8_t> expected = RefBlit(target, b->source->m, 0, 0, b->trans, graph);
      MemImgBlit(&target.m, &b->source->m, 0, 0, b->trans, graph);
      if (target.Buffer() != expected) {
        std::printf("%s: differs from the model\n", b->name);
        return false;
      }
      const auto ours = [&] { MemImgBlit(&target.m, &b->source->m, 0, 0, b->trans, graph); };
#ifdef ZUZI_HAVE_PIXMAN
      // The scalar loops alone: what the blit ran before its vector forms;
      // and the SSE2 forms, where the machine runs a higher level.
      const double scalar = PerFrameAtLevel(MemImgBlitScalar, ours);
      const double sse2 = MemImgBlitVectorLevel > MemImgBlitSse2 ? PerFrameAtLevel(MemImgBlitSse2, ours) : 0;
      const auto [time, peer] = PerFrameInTurns(ours, b->peer);
      Print({b->name, time, peer, scalar, sse2});
#else
      Print({b->name, PerFrame(ours), 0});
#endif
    }
    MemImgSetDrawBright(0xFFFFFF);
    return true;
  };
  if (!measure("640x480 XRGB8888", std::begin(blits), std::end(blits), dest, original)) return 1;

  // RGB565 pixels (alpha sources 4 bytes, alpha in the third) beside pixman
  // drawing a8r8g8b8 and r5g6b5 onto r5g6b5.
  Image mixed16(kWidth, kHeight, 0, Kind::DirectAlpha, 0), sprite16(kWidth, kHeight, 0, Kind::DirectAlpha, 0);
  Image opaque16(kWidth, kHeight, 0, Kind::Direct, 0x10000), dest16(kWidth, kHeight, 0), original16(kWidth, kHeight, 0);
  Fill(mixed16, random, AlphaShape::Mixed);
  Fill(sprite16, random, AlphaShape::Sprite);
  Fill(opaque16, random, AlphaShape::None);
  Fill(original16, random, AlphaShape::None);
  Image indexed16(kWidth, kHeight, 0, Kind::Palette);
  for (int i = 0; i < 256; ++i) indexed16.Palette16()[i] = static_cast<uint16_t>(random());
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) indexed16.Set(x, y, random() & 0xFF);
#ifdef ZUZI_HAVE_PIXMAN
  pixman_image_t* pDest16 = Wrap(dest16, PIXMAN_r5g6b5);
  pixman_image_t* pOpaque16 = Wrap(opaque16, PIXMAN_r5g6b5);
  pixman_image_t* pIndexed16 = Wrap(indexed16, PIXMAN_c8);
  static pixman_indexed_t colours16{};
  for (int i = 0; i < 256; ++i) {
    const uint32_t c = indexed16.Palette16()[i];
    colours16.rgba[i] = 0xFF000000u | (c >> 11) * 255 / 31 << 16 | (c >> 5 & 63) * 255 / 63 << 8 | (c & 31) * 255 / 31;
  }
  pixman_image_set_indexed(pIndexed16, &colours16);
  const auto composite16 = [&](pixman_op_t op, pixman_image_t* src, pixman_image_t* mask) {
    return [=] { pixman_image_composite32(op, src, mask, pDest16, 0, 0, 0, 0, 0, 0, kWidth, kHeight); };
  };
#endif
  const Blit blits16[] = {
#ifdef ZUZI_HAVE_PIXMAN
      {"alpha blit, mixed alpha (OVER)", 0, 0, &mixed16, 1, composite16(PIXMAN_OP_OVER, pMixed, nullptr)},
      {"alpha blit, sprite alpha (OVER)", 0, 0, &sprite16, 1, composite16(PIXMAN_OP_OVER, pSprite, nullptr)},
      {"faded sprite p=128 (OVER, mask)", 1, 128, &sprite16, 1, composite16(PIXMAN_OP_OVER, pSprite, pHalf)},
      {"constant alpha p=128 (OVER, mask)", 1, 128, &opaque16, 0, composite16(PIXMAN_OP_OVER, pOpaque16, pHalf)},
      {"additive blit (ADD)", 2, 255, &opaque16, 0, composite16(PIXMAN_OP_ADD, pOpaque16, nullptr)},
      {"opaque copy (SRC)", 0, 0, &opaque16, 0, composite16(PIXMAN_OP_SRC, pOpaque16, nullptr)},
      {"bright sprite 808080 (OVER, CA mask)", 0, 0, &sprite16, 1, composite16(PIXMAN_OP_OVER, pSprite, pGrey), 0x808080},
      {"blend-graph wipe (OVER, a8 mask)", 0, 0, &opaque16, 0, composite16(PIXMAN_OP_OVER, pOpaque16, pWipe), 0xFFFFFF, &wipe},
      {"palette copy (SRC from c8)", 0, 0, &indexed16, 0, composite16(PIXMAN_OP_SRC, pIndexed16, nullptr)},
      {"palette p=128 (OVER c8, mask)", 1, 128, &indexed16, 0, composite16(PIXMAN_OP_OVER, pIndexed16, pHalf)},
      {"multiply (MULTIPLY)", 4, 255, &opaque16, 0, composite16(PIXMAN_OP_MULTIPLY, pOpaque16, nullptr)},
#else
      {"alpha blit, mixed alpha", 0, 0, &mixed16, 1},
      {"alpha blit, sprite alpha", 0, 0, &sprite16, 1},
      {"faded sprite p=128", 1, 128, &sprite16, 1},
      {"constant alpha p=128", 1, 128, &opaque16, 0},
      {"additive blit", 2, 255, &opaque16, 0},
      {"opaque copy", 0, 0, &opaque16, 0},
      {"bright sprite 808080", 0, 0, &sprite16, 1, 0x808080},
      {"blend-graph wipe", 0, 0, &opaque16, 0, 0xFFFFFF, &wipe},
      {"palette copy", 0, 0, &indexed16, 0},
      {"palette p=128", 1, 128, &indexed16, 0},
      {"multiply", 4, 255, &opaque16, 0},
#endif
  };
  if (!measure("640x480 RGB565", std::begin(blits16), std::end(blits16), dest16, original16)) return 1;
#ifdef ZUZI_HAVE_PIXMAN
  for (pixman_image_t* i : {pDest16, pOpaque16, pIndexed16}) pixman_image_unref(i);
#endif
  restore();

  // Fills: plain and alpha; the model is checked by the fill's own tests.
  struct FillCase {
    const char* name;
    int mode, param;
  };
  const FillCase fills[] = {{"solid fill (pixman_fill)", 0, 0}, {"alpha fill p=128 (OVER solid)", 1, 128}};
  for (const FillCase& f : fills) {
    MemImgSetBlendMode(f.mode, f.param);
    restore();
    const auto ours = [&] { MemImgFillRect(&dest.m, nullptr, 0x00C08040); };
#ifdef ZUZI_HAVE_PIXMAN
    const std::function<void()> peerFill = [&] {
      pixman_fill(reinterpret_cast<uint32_t*>(dest.m.Pixels), dest.m.Base->Pitch / 4, 32, 0, 0, kWidth, kHeight,
                  0x00C08040);
    };
    const auto [time, peer] = PerFrameInTurns(ours, f.mode == 0 ? peerFill : composite(PIXMAN_OP_OVER, pFill, nullptr));
    Print({f.name, time, peer});
#else
    Print({f.name, PerFrame(ours), 0});
#endif
  }

  // The opaque copy and the fill beside the C runtime's memcpy and memset of
  // the same bytes (a fill of 0 is a memset).
  MemImgSetBlendMode(0, 0);
  const auto [copy, copyPeer] = PerFrameInTurns([&] { MemImgBlit(&dest.m, &opaque.m, 0, 0, 0, nullptr); },
                                                [&] { std::memcpy(dest.m.Pixels, opaque.m.Pixels, bytes); });
  Print({"opaque copy beside memcpy", copy, copyPeer});
  const auto [fill, fillPeer] = PerFrameInTurns([&] { MemImgFillRect(&dest.m, nullptr, 0); },
                                                [&] { std::memset(dest.m.Pixels, 0, bytes); });
  Print({"solid fill of 0 beside memset", fill, fillPeer});

  // Transformed draws in Mpixel/s of destination pixels written.
  MemImgSetBlendMode(0, 0);
  Image square(256, 256, 1);
  Fill(square, random, AlphaShape::None);
  const GraphicsRect stretchRect{0, 0, 512, 384};
  const std::function<void()> stretchOurs = [&] { MemImgBlitStretch(&dest.m, &square.m, &stretchRect, 0, nullptr); };
  const double angle = 0.3;
  const std::function<void()> rotateOurs = [&] {
    MemImgBlitRotate(&dest.m, &opaque.m, 320, 240, static_cast<float>(angle), 1.0f, 1.0f, 0, 0, 0, nullptr);
  };
  // The sprite blended by its alpha, as titles and pictures are drawn.
  const std::function<void()> spriteStretchOurs = [&] {
    MemImgSetBlendMode(1, 255);
    MemImgBlitStretch(&dest.m, &sprite.m, &stretchRect, 1, nullptr);
    MemImgSetBlendMode(0, 0);
  };
  const std::function<void()> spriteRotateOurs = [&] {
    MemImgSetBlendMode(1, 255);
    MemImgBlitRotate(&dest.m, &sprite.m, 320, 240, static_cast<float>(angle), 1.0f, 1.0f, 1, 0, 0, nullptr);
    MemImgSetBlendMode(0, 0);
  };
  double stretch = 0, rotate = 0, stretchPeer = 0, rotatePeer = 0;
  double spriteStretch = 0, spriteRotate = 0, spriteStretchPeer = 0, spriteRotatePeer = 0;
#ifdef ZUZI_HAVE_PIXMAN
  {
    pixman_image_t* pScaled = Wrap(sprite, PIXMAN_a8r8g8b8);
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(640.0 / 512), pixman_double_to_fixed(480.0 / 384));
    pixman_image_set_transform(pScaled, &scale);
    pixman_image_set_filter(pScaled, PIXMAN_FILTER_NEAREST, nullptr, 0);
    std::tie(spriteStretch, spriteStretchPeer) = PerFrameInTurns(spriteStretchOurs, [&] {
      pixman_image_composite32(PIXMAN_OP_OVER, pScaled, nullptr, pDest, 0, 0, 0, 0, 0, 0, 512, 384);
    });
    pixman_image_unref(pScaled);
  }
  {
    pixman_image_t* pSquare = Wrap(square, PIXMAN_x8r8g8b8);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(256.0 / 512), pixman_double_to_fixed(256.0 / 384));
    pixman_image_set_transform(pSquare, &t);
    pixman_image_set_filter(pSquare, PIXMAN_FILTER_NEAREST, nullptr, 0);
    std::tie(stretch, stretchPeer) = PerFrameInTurns(stretchOurs, [&] {
      pixman_image_composite32(PIXMAN_OP_SRC, pSquare, nullptr, pDest, 0, 0, 0, 0, 0, 0, 512, 384);
    });
    pixman_image_unref(pSquare);
    pixman_image_t* pTurned = Wrap(opaque, PIXMAN_x8r8g8b8);
    pixman_f_transform_t f;
    pixman_f_transform_init_translate(&f, -320, -240);
    pixman_f_transform_rotate(&f, nullptr, std::cos(-angle), std::sin(-angle));
    pixman_f_transform_translate(&f, nullptr, 320, 240);
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(pTurned, &t);
    pixman_image_set_filter(pTurned, PIXMAN_FILTER_NEAREST, nullptr, 0);
    std::tie(rotate, rotatePeer) = PerFrameInTurns(rotateOurs, [&] {
      pixman_image_composite32(PIXMAN_OP_OVER, pTurned, nullptr, pDest, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    });
    pixman_image_unref(pTurned);
    pixman_image_t* pTurnedSprite = Wrap(sprite, PIXMAN_a8r8g8b8);
    pixman_image_set_transform(pTurnedSprite, &t);
    pixman_image_set_filter(pTurnedSprite, PIXMAN_FILTER_NEAREST, nullptr, 0);
    std::tie(spriteRotate, spriteRotatePeer) = PerFrameInTurns(spriteRotateOurs, [&] {
      pixman_image_composite32(PIXMAN_OP_OVER, pTurnedSprite, nullptr, pDest, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    });
    pixman_image_unref(pTurnedSprite);
  }
#else
  stretch = PerFrame(stretchOurs);
  rotate = PerFrame(rotateOurs);
  spriteStretch = PerFrame(spriteStretchOurs);
  spriteRotate = PerFrame(spriteRotateOurs);
#endif
  const double stretchPixels = 512.0 * 384, rotatePixels = static_cast<double>(kWidth) * kHeight;
  std::printf("%-38s %9s %9s %9s\n", "transformed, Mpixel/s", "ours", "pixman", "ratio");
  const auto mp = [](double pixels, double seconds) { return seconds > 0 ? pixels / seconds / 1e6 : 0.0; };
  std::printf("%-38s %9.1f %9.1f %8.2fx\n", "256x256 stretched to 512x384", mp(stretchPixels, stretch),
              mp(stretchPixels, stretchPeer), stretchPeer > 0 ? stretchPeer / stretch : 0.0);
  std::printf("%-38s %9.1f %9.1f %8.2fx\n", "640x480 rotated 0.3 rad", mp(rotatePixels, rotate),
              mp(rotatePixels, rotatePeer), rotatePeer > 0 ? rotatePeer / rotate : 0.0);
  std::printf("%-38s %9.1f %9.1f %8.2fx\n", "sprite stretched to 512x384 (OVER)", mp(stretchPixels, spriteStretch),
              mp(stretchPixels, spriteStretchPeer), spriteStretchPeer > 0 ? spriteStretchPeer / spriteStretch : 0.0);
  std::printf("%-38s %9.1f %9.1f %8.2fx\n", "sprite rotated 0.3 rad (OVER)", mp(rotatePixels, spriteRotate),
              mp(rotatePixels, spriteRotatePeer), spriteRotatePeer > 0 ? spriteRotatePeer / spriteRotate : 0.0);
#ifdef ZUZI_HAVE_PIXMAN
  for (pixman_image_t* i : {pDest, pMixed, pSprite, pOpaque, pHalf, pFill, pGrey, pWipe, pIndexed}) pixman_image_unref(i);
#else
  std::printf("pixman is not built: run tools/build-pixman.sh ~/.cache/zazuz-deps and configure again\n");
#endif
  return 0;
}
