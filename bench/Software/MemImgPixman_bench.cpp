// The software renderer's frame-cost draws beside pixman's nearest equivalent
// on 640x480 XRGB8888 and RGB565, one run, as a ratio (pixman's time over ours: above
// 1.0 is faster). Every draw is first checked against the tests' model.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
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

using Work = std::function<void()>;

// Seconds per frame: the best of kRuns runs of kFrames frames.
double PerFrame(const Work& frame) {
  return Bench_BestSeconds(kRuns, [&] {
           for (int i = 0; i < kFrames; ++i) frame();
         }) /
         kFrames;
}

// The same for our draw and the peer's, run in turns.
std::pair<double, double> PerFrameInTurns(const Work& ours, const Work& peer) {
  const auto frames = [](const Work& frame) {
    return [&frame] {
      for (int i = 0; i < kFrames; ++i) frame();
    };
  };
  const std::pair<double, double> best = Bench_BestSecondsInTurns(kRuns, frames(ours), frames(peer));
  return {best.first / kFrames, best.second / kFrames};
}

// The draw at another vector level, the level restored after.
Work AtLevel(int level, const Work& frame) {
  return [level, &frame] {
    const int running = MemImgBlitVectorLevel;
    MemImgBlitVectorLevel = level;
    frame();
    MemImgBlitVectorLevel = running;
  };
}

// A time in ms and the ratio of the peer's to it.
void PrintRatio(double time, double peer) { std::printf(" %9.3f %8.2fx", time * 1e3, peer / time); }

// A draw of ours timed beside its peer (when there is one) in turns; for a
// blit also its scalar loops alone, and at the SSE2 level, where the
// processor runs a higher one, again in turns with the peer.
void MeasureRow(const char* name, const Work& ours, const Work* peer, bool blit) {
  std::printf("%-38s", name);
  if (!peer) {
    std::printf(" %9.3f %9s %9s\n", PerFrame(ours) * 1e3, "-", "-");
    return;
  }
  const auto [time, peerTime] = PerFrameInTurns(ours, *peer);
  std::printf(" %9.3f %9.3f %8.2fx", time * 1e3, peerTime * 1e3, peerTime / time);
  if (blit) {
    PrintRatio(PerFrame(AtLevel(MemImgBlitScalar, ours)), peerTime);
    if (MemImgBlitVectorLevel > MemImgBlitSse2) {
      const auto [sse2Time, sse2Peer] = PerFrameInTurns(AtLevel(MemImgBlitSse2, ours), *peer);
      PrintRatio(sse2Time, sse2Peer);
    }
  }
  std::printf("\n");
}

// The images of one pixel format: sources with mixed alpha, sprite alpha,
// none and a palette, a destination and the bytes it starts from.
enum class Source { Mixed, Sprite, Opaque, Indexed };
struct Frame {
  Image mixed, sprite, opaque, indexed, dest, original;
  Frame(int format, std::mt19937& random)
      : mixed(kWidth, kHeight, format, Kind::DirectAlpha, 0),
        sprite(kWidth, kHeight, format, Kind::DirectAlpha, 0),
        // A transparent colour no pixel has.
        opaque(kWidth, kHeight, format, Kind::Direct, format == 0 ? 0x10000 : 0x01000000),
        indexed(kWidth, kHeight, format, Kind::Palette),
        dest(kWidth, kHeight, format),
        original(kWidth, kHeight, format) {
    Fill(mixed, random, AlphaShape::Mixed);
    Fill(sprite, random, AlphaShape::Sprite);
    Fill(opaque, random, AlphaShape::None);
    Fill(original, random, AlphaShape::None);
    for (int i = 0; i < 256; ++i) {
      if (format == 0) indexed.Palette16()[i] = static_cast<uint16_t>(random());
      else indexed.Palette32()[i] = random() & 0x00FFFFFF;
    }
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) indexed.Set(x, y, random() & 0xFF);
  }
  const Image& Of(Source source) const {
    switch (source) {
      case Source::Mixed: return mixed;
      case Source::Sprite: return sprite;
      case Source::Opaque: return opaque;
      default: return indexed;
    }
  }
  void Restore() {
    std::memcpy(dest.m.Base->PixelBuffer, original.m.Base->PixelBuffer,
                static_cast<size_t>(dest.m.Base->Pitch) * kHeight);
  }
};

// pixman's operator and mask for a row: brightness as a component-alpha
// mask, the blend graph as an a8 mask, a constant parameter as a solid one.
enum class PeerOp { Over, Add, Src, Multiply };
enum class PeerMask { None, Half, Grey, Wipe };

// One blit of ours: mode, parameter, source, transparency; brightness and
// blend graph in the rows that add them. Some rows run on 32-bit pixels only.
struct Blit {
  const char* name;
  int mode, param;
  Source source;
  int trans;
  PeerOp op;
  PeerMask mask = PeerMask::None;
  uint32_t bright = 0xFFFFFF;
  bool wipe = false;
  bool wideOnly = false;
};
const Blit kBlits[] = {
    {"alpha blit, mixed alpha (OVER)", 0, 0, Source::Mixed, 1, PeerOp::Over},
    {"alpha blit, sprite alpha (OVER)", 0, 0, Source::Sprite, 1, PeerOp::Over},
    {"faded sprite p=128 (OVER, mask)", 1, 128, Source::Sprite, 1, PeerOp::Over, PeerMask::Half},
    {"constant alpha p=128 (OVER, mask)", 1, 128, Source::Opaque, 0, PeerOp::Over, PeerMask::Half},
    {"additive blit (ADD)", 2, 255, Source::Opaque, 0, PeerOp::Add},
    {"additive sprite (ADD)", 2, 255, Source::Sprite, 1, PeerOp::Add, PeerMask::None, 0xFFFFFF, false, true},
    {"opaque copy (SRC)", 0, 0, Source::Opaque, 0, PeerOp::Src},
    {"bright sprite 808080 (OVER, CA mask)", 0, 0, Source::Sprite, 1, PeerOp::Over, PeerMask::Grey, 0x808080},
    {"bright copy 808080 (SRC, CA mask)", 0, 0, Source::Opaque, 0, PeerOp::Src, PeerMask::Grey, 0x808080, false, true},
    {"blend-graph wipe (OVER, a8 mask)", 0, 0, Source::Opaque, 0, PeerOp::Over, PeerMask::Wipe, 0xFFFFFF, true},
    {"palette copy (SRC from c8)", 0, 0, Source::Indexed, 0, PeerOp::Src},
    {"palette p=128 (OVER c8, mask)", 1, 128, Source::Indexed, 0, PeerOp::Over, PeerMask::Half},
    {"multiply (MULTIPLY)", 4, 255, Source::Opaque, 0, PeerOp::Multiply},
};

// A transformed draw: the source scaled by (scaleX, scaleY) into the top
// left corner, or turned by angle about the frame's centre; drawn opaque or
// blended by its alpha.
struct Transformed {
  const char* name;
  const Image* source;
  double scaleX, scaleY, angle;
  bool blended;
  int width, height;
};

#ifdef ZUZI_HAVE_PIXMAN
pixman_image_t* Wrap(const Image& image, pixman_format_code_t format) {
  return pixman_image_create_bits(format, image.m.Width, image.m.Height, reinterpret_cast<uint32_t*>(image.m.Pixels),
                                  image.m.Base->Pitch);
}
pixman_image_t* Solid(uint16_t red, uint16_t green, uint16_t blue, uint16_t alpha) {
  const pixman_color_t colour{red, green, blue, alpha};
  return pixman_image_create_solid_fill(&colour);
}

// pixman's images of one frame: the destination and each source, with the
// 32-bit frame's alpha sources serving both formats.
struct PeerFrame {
  pixman_image_t* dest;
  pixman_image_t* sources[4];
  pixman_indexed_t colours{};
  PeerFrame(const Frame& frame, const PeerFrame* wide) {
    const bool is565 = frame.dest.m.Base->PixelFormat == 0;
    const pixman_format_code_t direct = is565 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8;
    dest = Wrap(frame.dest, direct);
    sources[0] = wide ? pixman_image_ref(wide->sources[0]) : Wrap(frame.mixed, PIXMAN_a8r8g8b8);
    sources[1] = wide ? pixman_image_ref(wide->sources[1]) : Wrap(frame.sprite, PIXMAN_a8r8g8b8);
    sources[2] = Wrap(frame.opaque, direct);
    sources[3] = Wrap(frame.indexed, PIXMAN_c8);
    for (int i = 0; i < 256; ++i) {
      if (!is565) {
        colours.rgba[i] = frame.indexed.Palette32()[i] | 0xFF000000u;
        continue;
      }
      const uint32_t c = frame.indexed.Palette16()[i];
      colours.rgba[i] = 0xFF000000u | (c >> 11) * 255 / 31 << 16 | (c >> 5 & 63) * 255 / 63 << 8 | (c & 31) * 255 / 31;
    }
    pixman_image_set_indexed(sources[3], &colours);
  }
  PeerFrame(const PeerFrame&) = delete;
  ~PeerFrame() {
    for (pixman_image_t* i : {dest, sources[0], sources[1], sources[2], sources[3]}) pixman_image_unref(i);
  }
};

struct PeerMasks {
  pixman_image_t* half = Solid(0, 0, 0, 0x8080);
  pixman_image_t* grey = Solid(0x8080, 0x8080, 0x8080, 0xFFFF);
  pixman_image_t* wipe;
  explicit PeerMasks(const Image& wipeImage) : wipe(Wrap(wipeImage, PIXMAN_a8)) {
    pixman_image_set_component_alpha(grey, 1);
  }
  PeerMasks(const PeerMasks&) = delete;
  ~PeerMasks() {
    for (pixman_image_t* i : {half, grey, wipe}) pixman_image_unref(i);
  }
  pixman_image_t* Of(PeerMask mask) const {
    return mask == PeerMask::Half ? half : mask == PeerMask::Grey ? grey : mask == PeerMask::Wipe ? wipe : nullptr;
  }
};

pixman_op_t PixmanOp(PeerOp op) {
  switch (op) {
    case PeerOp::Over: return PIXMAN_OP_OVER;
    case PeerOp::Add: return PIXMAN_OP_ADD;
    case PeerOp::Src: return PIXMAN_OP_SRC;
    default: return PIXMAN_OP_MULTIPLY;
  }
}

// pixman's nearest-neighbour form of a transformed draw onto dest.
Work TransformedPeer(const Transformed& t, pixman_image_t* dest, pixman_image_t*& source) {
  source = Wrap(*t.source, t.blended ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8);
  pixman_transform_t transform;
  if (t.angle != 0) {
    pixman_f_transform_t f;
    pixman_f_transform_init_translate(&f, -kWidth / 2, -kHeight / 2);
    pixman_f_transform_rotate(&f, nullptr, std::cos(-t.angle), std::sin(-t.angle));
    pixman_f_transform_translate(&f, nullptr, kWidth / 2, kHeight / 2);
    pixman_transform_from_pixman_f_transform(&transform, &f);
  } else {
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(1 / t.scaleX), pixman_double_to_fixed(1 / t.scaleY));
  }
  pixman_image_set_transform(source, &transform);
  pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
  // The rotated opaque copy is drawn OVER, as the stretched one is SRC.
  const pixman_op_t op = t.blended || t.angle != 0 ? PIXMAN_OP_OVER : PIXMAN_OP_SRC;
  pixman_image_t* s = source;
  return [=] { pixman_image_composite32(op, s, nullptr, dest, 0, 0, 0, 0, 0, 0, t.width, t.height); };
}
#endif

// Each blit of a frame checked against the model, then timed beside its peer
// (none without peerOf).
using PeerOf = std::function<Work(const Blit&)>;
bool MeasureBlits(const char* title, Frame& frame, const Image& wipe, const PeerOf& peerOf) {
  std::printf("%-38s %9s %9s %9s %9s %9s %9s %9s\n", title, "ours ms", "pixman ms", "ratio", "scalar ms", "ratio",
              "sse2 ms", "ratio");
  const bool is565 = frame.dest.m.Base->PixelFormat == 0;
  for (const Blit& b : kBlits) {
    if (is565 && b.wideOnly) continue;
    MemImgSetBlendMode(b.mode, b.param);
    MemImgSetDrawBright(b.bright);
    const MEMIMG* graph = b.wipe ? &wipe.m : nullptr;
    const MEMIMG* source = &frame.Of(b.source).m;
    frame.Restore();
    const std::vector<uint8_t> expected = RefBlit(frame.dest, *source, 0, 0, b.trans, graph);
    MemImgBlit(&frame.dest.m, source, 0, 0, b.trans, graph);
    if (frame.dest.Buffer() != expected) {
      std::printf("%s: differs from the model\n", b.name);
      return false;
    }
    const Work ours = [&] { MemImgBlit(&frame.dest.m, source, 0, 0, b.trans, graph); };
    const Work peer = peerOf ? peerOf(b) : Work();
    MeasureRow(b.name, ours, peerOf ? &peer : nullptr, true);
  }
  MemImgSetDrawBright(0xFFFFFF);
  return true;
}

}  // namespace

int main() {
  MemImgInitTables();
  const GraphicsRect area{0, 0, kWidth, kHeight};
  MemImgSetDrawArea(&area);
  MemImgSetDrawBright(0xFFFFFF);
  std::mt19937 random(14);
  Frame wide(1, random), narrow(0, random);
  // A blend graph of a diagonal wipe's ramp.
  Image wipe(kWidth, kHeight, 2);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) wipe.Set(x, y, static_cast<uint32_t>((x + y) * 255 / (kWidth + kHeight)));
  for (int g = 0; g < 256; ++g) MemImgDrawState.BlendGraphRamp[g] = static_cast<uint8_t>(g);

#ifdef ZUZI_HAVE_PIXMAN
  const PeerFrame peerWide(wide, nullptr), peerNarrow(narrow, &peerWide);
  const PeerMasks masks(wipe);
  const auto peers = [&masks](const PeerFrame& frame) {
    return [&masks, &frame](const Blit& b) -> Work {
      return [&masks, &frame, &b] {
        pixman_image_composite32(PixmanOp(b.op), frame.sources[static_cast<int>(b.source)], masks.Of(b.mask),
                                 frame.dest, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
      };
    };
  };
  const PeerOf widePeers = peers(peerWide), narrowPeers = peers(peerNarrow);
#else
  const PeerOf widePeers, narrowPeers;
#endif
  if (!MeasureBlits("640x480 XRGB8888", wide, wipe, widePeers)) return 1;
  // RGB565 pixels (alpha sources 4 bytes, alpha in the third) beside pixman
  // drawing a8r8g8b8 and r5g6b5 onto r5g6b5.
  if (!MeasureBlits("640x480 RGB565", narrow, wipe, narrowPeers)) return 1;
  wide.Restore();

  // Fills: plain and alpha; the model is checked by the fill's own tests.
  Image& dest = wide.dest;
  const size_t bytes = static_cast<size_t>(dest.m.Base->Pitch) * kHeight;
  struct FillCase {
    const char* name;
    int mode, param;
  };
  const FillCase fills[] = {{"solid fill (pixman_fill)", 0, 0}, {"alpha fill p=128 (OVER solid)", 1, 128}};
  for (const FillCase& f : fills) {
    MemImgSetBlendMode(f.mode, f.param);
    wide.Restore();
    const Work ours = [&] { MemImgFillRect(&dest.m, nullptr, 0x00C08040); };
#ifdef ZUZI_HAVE_PIXMAN
    pixman_image_t* colour = Solid(0xC0C0, 0x8080, 0x4040, 0x8080);
    const Work peer = f.mode == 0 ? Work([&] {
      pixman_fill(reinterpret_cast<uint32_t*>(dest.m.Pixels), dest.m.Base->Pitch / 4, 32, 0, 0, kWidth, kHeight,
                  0x00C08040);
    })
                                  : Work([&] {
                                      pixman_image_composite32(PIXMAN_OP_OVER, colour, nullptr, peerWide.dest, 0, 0, 0,
                                                               0, 0, 0, kWidth, kHeight);
                                    });
    MeasureRow(f.name, ours, &peer, false);
    pixman_image_unref(colour);
#else
    MeasureRow(f.name, ours, nullptr, false);
#endif
  }

  // The opaque copy and the fill beside the C runtime's memcpy and memset of
  // the same bytes (a fill of 0 is a memset).
  MemImgSetBlendMode(0, 0);
  const Work copy = [&] { MemImgBlit(&dest.m, &wide.opaque.m, 0, 0, 0, nullptr); };
  const Work copyPeer = [&] { std::memcpy(dest.m.Pixels, wide.opaque.m.Pixels, bytes); };
  MeasureRow("opaque copy beside memcpy", copy, &copyPeer, true);
  const Work fill = [&] { MemImgFillRect(&dest.m, nullptr, 0); };
  const Work fillPeer = [&] { std::memset(dest.m.Pixels, 0, bytes); };
  MeasureRow("solid fill of 0 beside memset", fill, &fillPeer, false);

  // Transformed draws in Mpixel/s of destination pixels written.
  MemImgSetBlendMode(0, 0);
  Image square(256, 256, 1);
  Fill(square, random, AlphaShape::None);
  const Transformed transformed[] = {
      {"256x256 stretched to 512x384", &square, 2.0, 1.5, 0, false, 512, 384},
      {"640x480 rotated 0.3 rad", &wide.opaque, 1, 1, 0.3, false, kWidth, kHeight},
      {"sprite stretched to 512x384 (OVER)", &wide.sprite, 0.8, 0.8, 0, true, 512, 384},
      {"sprite rotated 0.3 rad (OVER)", &wide.sprite, 1, 1, 0.3, true, kWidth, kHeight},
  };
  std::printf("%-38s %9s %9s %9s\n", "transformed, Mpixel/s", "ours", "pixman", "ratio");
  for (const Transformed& t : transformed) {
    const GraphicsRect box{0, 0, t.width, t.height};
    // The sprite blended by its alpha, as titles and pictures are drawn.
    const Work ours = [&] {
      if (t.blended) MemImgSetBlendMode(1, 255);
      if (t.angle != 0)
        MemImgBlitRotate(&dest.m, &t.source->m, kWidth / 2, kHeight / 2, static_cast<float>(t.angle), 1.0f, 1.0f,
                         t.blended, 0, 0, nullptr);
      else
        MemImgBlitStretch(&dest.m, &t.source->m, &box, t.blended, nullptr);
      MemImgSetBlendMode(0, 0);
    };
    double time = 0, peerTime = 0;
#ifdef ZUZI_HAVE_PIXMAN
    pixman_image_t* source = nullptr;
    std::tie(time, peerTime) = PerFrameInTurns(ours, TransformedPeer(t, peerWide.dest, source));
    pixman_image_unref(source);
#else
    time = PerFrame(ours);
#endif
    const double pixels = static_cast<double>(t.width) * t.height;
    std::printf("%-38s %9.1f %9.1f %8.2fx\n", t.name, pixels / time / 1e6, peerTime > 0 ? pixels / peerTime / 1e6 : 0.0,
                peerTime > 0 ? peerTime / time : 0.0);
  }
#ifndef ZUZI_HAVE_PIXMAN
  std::printf("pixman is not built: run tools/build-pixman.sh ~/.cache/zazuz-deps and configure again\n");
#endif
  return 0;
}
