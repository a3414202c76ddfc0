#pragma once
// A slow, plain model of the plain blit: every rule written out per pixel and
// channel in 64-bit arithmetic, for the tests and the benchmark.
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Software/MemImg.h"
#include "Software/MemImgBlitBody.h"
#include "Support/MemImgImage.h"

namespace MemImgBlitReference {

using Kind = test_support::MemImgKind;
using Image = test_support::MemImgImage;

inline void SetState(int mode, int param, uint32_t bright, GraphicsRect area) {
  MemImgSetBlendMode(mode, param);
  MemImgSetDrawBright(bright);
  MemImgSetDrawArea(&area);
}

// Before each draw test: tables made, mode 0 at full brightness, an empty
// draw area, and the blend-graph ramp that passes the graph's values through.
inline void ResetDrawState() {
  MemImgInitTables();
  SetState(0, 0, 0xFFFFFF, {0, 0, 0, 0});
  for (int g = 0; g < 256; ++g) MemImgDrawState.BlendGraphRamp[g] = static_cast<uint8_t>(g);
}

inline int64_t FloorDiv(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
inline int64_t Mul(int64_t a, int64_t c) { return a * c / 255; }  // floor for a, c >= 0
inline int64_t SignedMul(int64_t a, int64_t v) { return a * v / 255; }  // truncates toward zero
inline int64_t Mix(int k, int64_t d, int64_t x, int64_t w) { return FloorDiv(d * (int64_t{1} << k) + (x - d) * w, int64_t{1} << k); }

struct Channels {
  int64_t c[3];  // red, green, blue
};
constexpr int kShift565[3] = {11, 5, 0}, kBits565[3] = {5, 6, 5};
constexpr int kShift8888[3] = {16, 8, 0}, kBits8888[3] = {8, 8, 8};

inline Channels Split(uint32_t word, bool is565) {
  Channels r;
  for (int i = 0; i < 3; ++i) {
    const int bits = is565 ? kBits565[i] : kBits8888[i];
    r.c[i] = word >> (is565 ? kShift565[i] : kShift8888[i]) & ((1u << bits) - 1);
  }
  return r;
}
inline uint32_t Join(const Channels& ch, bool is565) {
  uint32_t w = 0;
  for (int i = 0; i < 3; ++i) w |= static_cast<uint32_t>(ch.c[i]) << (is565 ? kShift565[i] : kShift8888[i]);
  return w;
}

// The packed add and subtract, channel by channel, as their effects are told.
inline uint32_t RefPackedAdd(uint32_t D, const Channels& u, bool is565) {
  const Channels d = Split(D, is565);
  const int64_t top = is565 ? 31 : 255, half = is565 ? 32 : 128, redHalf = is565 ? 16 : 128;
  Channels r;
  const bool blueOver = d.c[2] + u.c[2] > top;
  r.c[2] = std::min(d.c[2] + u.c[2], top);
  const int64_t g = (d.c[1] >> 1) + (u.c[1] >> 1);
  const int64_t eg = ((d.c[1] | u.c[1]) & 1) | blueOver;
  r.c[1] = g >= half ? (is565 ? 62 + eg : 255) : 2 * g + eg;
  const int64_t red = (d.c[0] >> 1) + (u.c[0] >> 1);
  const int64_t er = ((d.c[0] | u.c[0]) & 1) | (g >= half);
  r.c[0] = red >= redHalf ? top : 2 * red + er;
  return Join(r, is565) | (!is565 && red >= 128 ? 0x01000000u : 0);
}
inline uint32_t RefPackedSub(uint32_t D, const Channels& u, bool is565) {
  const Channels d = Split(D, is565);
  Channels r;
  r.c[2] = std::max<int64_t>(d.c[2] - u.c[2], 0);
  const int64_t g = (d.c[1] >> 1) - (u.c[1] >> 1);
  r.c[1] = g < 0 ? 0 : 2 * g + (is565 ? 0 : d.c[2] >= u.c[2]);
  const int64_t red = (d.c[0] >> 1) - (u.c[0] >> 1);
  r.c[0] = red < 0 ? 0 : 2 * red + (g >= 0);
  return Join(r, is565);
}

struct RefState {
  int mode, p;
  uint32_t bright;
  const uint8_t* ramp;
};

// The draw state the models draw with.
inline RefState CurrentRefState() {
  return {MemImgDrawState.BlendMode, MemImgDrawState.BlendParam, MemImgDrawState.Bright, MemImgDrawState.BlendGraphRamp};
}

// The new destination pixel, or nothing when the pixel is not drawn.
inline std::optional<uint32_t> RefPixel(const RefState& st, bool is565, Kind kind, uint32_t C, int64_t a, bool graph,
                                 int g, uint32_t D, bool trans, uint32_t key, uint32_t transColor) {
  int mode = st.mode;
  const int p = st.p;
  if (!(mode == 0 || mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 10 || mode == 11)) return {};
  if (mode == 1 && p == 255) mode = 0;
  if ((mode == 1 || mode == 2) && p == 0) return {};
  if (mode == 3 && p == 0 && kind != Kind::Palette) return {};
  const bool brightOn = (st.bright & 0xFFFFFF) != 0xFFFFFF;
  bool useA = kind == Kind::DirectAlpha;
  if (trans) {
    if (kind != Kind::DirectAlpha) {
      if (key == transColor) return {};
    } else {
      if (a == 0 && mode != 4 && mode != 11) return {};
      if (a == 255) useA = false;
    }
  } else if (useA && mode == 0 && !graph && !brightOn) {
    useA = false;
  }
  if (mode == 0 && !useA && !graph && !brightOn) return is565 ? C & 0xFFFF : C;
  const int64_t t = graph ? st.ramp[g] : 1;
  const int count = graph + useA;
  const int64_t W = t * (useA ? a : 1);
  const Channels s = Split(C, is565), d = Split(D, is565);
  Channels r, u;
  for (int i = 0; i < 3; ++i) {
    const int n = is565 ? kBits565[i] : 8;
    const int64_t M = (1 << n) - 1;
    const int64_t b = st.bright >> (16 - 8 * i) & 0xFF;
    const int64_t x0 = mode == 10 ? M - s.c[i] : s.c[i];
    const int64_t x = brightOn ? Mul(b, x0) : x0;
    const int64_t dc = d.c[i];
    switch (mode) {
      case 0: r.c[i] = count == 0 ? x : Mix(8 * count, dc, x, W); break;
      case 1:
      case 10:
      case 11: {
        const int64_t target = mode == 11 ? FloorDiv(x * dc, int64_t{1} << n) : x;
        if (count == 0) {
          r.c[i] = is565 ? dc + SignedMul(p, target - dc) : Mix(8, dc, target, p);
        } else if (is565 && mode == 11 && useA && !graph && !brightOn && i == 1) {
          const int64_t q = s.c[i] * dc / 2;
          r.c[i] = FloorDiv(dc * (1 << 21) + (q - 32 * dc) * p * a, 1 << 21);
        } else {
          r.c[i] = Mix(8 * (count + 1), dc, target, W * p);
        }
        break;
      }
      case 4: r.c[i] = FloorDiv(x * W * dc, int64_t{1} << (n + 8 * count)); break;
      default:  // 2 and 3
        if (is565) {
          int64_t z;
          if (count == 0) z = x;
          else if (graph && useA) z = x * t * a / 65536;
          else if (graph) z = x * t / 256;
          else if (brightOn) z = Mul(b, s.c[i] * a / 256);
          else z = x * a / 256;
          u.c[i] = Mul(p, z);
        } else {
          u.c[i] = count == 0 ? Mul(p, x) : x * W * p >> (8 * (count + 1));
        }
    }
  }
  if (mode == 2) return RefPackedAdd(D, u, is565);
  if (mode == 3) return RefPackedSub(D, u, is565);
  const uint32_t keep = is565 ? 0 : D & 0xFF000000;
  return keep | Join(r, is565);
}

// A source pixel as the draws read it: the stored word, its colour (through
// the palette for palette images) and its alpha (0 for images without one).
struct Texel {
  uint32_t raw, colour;
  int64_t a;
};
inline Texel ReadTexel(const MEMIMG& src, int64_t col, int64_t row) {
  const MemImgBase* sb = src.Base;
  const bool is565 = sb->PixelFormat == 0;
  const int sbytes = MemImgBytesPerPixel(&src);
  const uint8_t* sp = src.Pixels + row * sb->Pitch + col * sbytes;
  Texel t{0, 0, 0};
  std::memcpy(&t.raw, sp, sbytes);
  t.colour = t.raw;
  if (sb->UsePalette) {
    t.colour = is565 ? static_cast<const uint16_t*>(sb->Palette)[t.raw] : static_cast<const uint32_t*>(sb->Palette)[t.raw];
  } else if (sb->UseAlpha) {
    t.colour = is565 ? t.raw & 0xFFFF : t.raw;
    t.a = sp[is565 ? 2 : 3];
  }
  return t;
}

using RefPixelFn = std::optional<uint32_t> (*)(const RefState&, bool, Kind, uint32_t, int64_t, bool, int, uint32_t,
                                               bool, uint32_t, uint32_t);

// One step of a reference draw: source pixel (col, row) of src, weighed by the
// same pixel of graph, drawn by pixel onto pixel (x, y) of dest within out,
// a copy of dest's whole base.
inline void RefSample(std::vector<uint8_t>& out, const MEMIMG& dest, int64_t x, int64_t y, const MEMIMG& src,
                      int64_t col, int64_t row, const MEMIMG* graph, const RefState& st, bool trans, RefPixelFn pixel) {
  const MemImgBase* sb = src.Base;
  const MemImgBase* db = dest.Base;
  const Kind kind = sb->UsePalette ? Kind::Palette : sb->UseAlpha ? Kind::DirectAlpha : Kind::Direct;
  const Texel t = ReadTexel(src, col, row);
  const int g = graph ? graph->Pixels[row * graph->Base->Pitch + col] : 0;
  const int dbytes = MemImgBytesPerPixel(&dest);
  uint8_t* dp = out.data() + (dest.Pixels - db->PixelBuffer) + y * db->Pitch + x * dbytes;
  uint32_t D = 0;
  std::memcpy(&D, dp, dbytes);
  const auto result =
      pixel(st, sb->PixelFormat == 0, kind, t.colour, t.a, graph != nullptr, g, D, trans, t.raw, sb->TransColor);
  if (result) std::memcpy(dp, &*result, dbytes);
}

// Expected destination buffer after MemImgBlit, from the images' bytes.
inline std::vector<uint8_t> RefBlit(const Image& dest, const MEMIMG& src, int x, int y, int trans, const MEMIMG* graph) {
  std::vector<uint8_t> out = dest.Buffer();
  const MemImgBase* sb = src.Base;
  const MemImgBase* db = dest.m.Base;
  if (sb->PixelFormat != db->PixelFormat || db->UsePalette || db->UseAlpha || sb->PixelFormat == 2) return out;
  const bool on = trans != 0 && sb->UseTransColor;
  const GraphicsRect area = MemImgDrawState.DrawArea;
  const RefState st = CurrentRefState();
  for (int j = 0; j < src.Height; ++j) {
    for (int i = 0; i < src.Width; ++i) {
      const int64_t dx = int64_t{x} + i, dy = int64_t{y} + j;
      if (dx < area.left || dx >= area.right || dy < area.top || dy >= area.bottom) continue;
      RefSample(out, dest.m, dx, dy, src, i, j, graph, st, on, RefPixel);
    }
  }
  return out;
}

// The plain blit's pixel, except that without transparency an alpha source
// always blends by its alpha, as in the transforming draws.
inline std::optional<uint32_t> AlphaBlendingPixel(const RefState& st, bool is565, Kind kind, uint32_t C, int64_t a,
                                                  bool graph, int g, uint32_t D, bool trans, uint32_t key,
                                                  uint32_t transColor) {
  const bool copy = st.mode == 0 || (st.mode == 1 && st.p == 255);
  if (kind == Kind::DirectAlpha && !trans && copy && !graph && (st.bright & 0xFFFFFF) == 0xFFFFFF) {
    const Channels s = Split(C, is565), d = Split(D, is565);
    Channels r;
    for (int i = 0; i < 3; ++i) r.c[i] = Mix(8, d.c[i], s.c[i], a);
    return (is565 ? 0 : D & 0xFF000000) | Join(r, is565);
  }
  return RefPixel(st, is565, kind, C, a, graph, g, D, trans, key, transColor);
}

// ---- Test images. ----

// A 1 x 1 source showing source: through palette entry 3 for palette images.
inline void SetOnePixelSource(Image& src, int format, Kind kind, uint32_t source) {
  if (kind == Kind::Palette) {
    src.Set(0, 0, 3);
    if (format == 0) src.Palette16()[3] = static_cast<uint16_t>(source);
    else src.Palette32()[3] = source;
  } else {
    src.Set(0, 0, source);
  }
}

// All 256 palette entries random.
inline void FillPalette(Image& img, int format, std::mt19937& random) {
  for (int i = 0; i < 256; ++i) {
    if (format == 0) img.Palette16()[i] = static_cast<uint16_t>(random());
    else img.Palette32()[i] = random();
  }
}

// A random pixel word of the kind, often one of a few chosen values, with
// alpha often 0 or 255.
inline uint32_t RandomImagePixel(std::mt19937& rng, int format, Kind kind) {
  static const uint32_t kFew[] = {0, 0xFFFFFFFF, 0x00FF00FF, 0x12345678};
  uint32_t v = rng() % 3 == 0 ? kFew[rng() % 4] : rng();
  if (kind == Kind::Palette) return v & 0xFF;
  if (kind == Kind::DirectAlpha) {
    const uint32_t a = rng() % 3 == 0 ? 0 : rng() % 2 ? 255 : rng() & 0xFF;
    return format == 0 ? (v & 0xFFFF) | a << 16 : (v & 0x00FFFFFF) | a << 24;
  }
  return format == 0 ? v & 0xFFFF : v;
}

// A random sw x sh source of the format and kind for the random draws: its
// transparent colour one of two, sometimes not in use, and sometimes a window
// into a larger image.
struct RandomSource {
  Image base;
  MEMIMG view{};
  bool windowed;
  RandomSource(std::mt19937& rng, int format, Kind kind, int sw, int sh)
      : base(sw + 3, sh + 2, format, kind, Key(rng, format, kind)) {
    if (rng() % 4 == 0) base.m.Base->UseTransColor = 0;
    for (int y = 0; y < sh + 2; ++y)
      for (int x = 0; x < sw + 3; ++x) base.Set(x, y, RandomImagePixel(rng, format, kind));
    if (kind == Kind::Palette) FillPalette(base, format, rng);
    windowed = rng() % 2 != 0;
    if (windowed) MemImgMakeView(&view, &base.m, 2, 1, sw, sh);
  }
  RandomSource(const RandomSource&) = delete;
  ~RandomSource() {
    if (windowed) MemImgRelease(&view);
  }
  const MEMIMG& Src() const { return windowed ? view : base.m; }
  static uint32_t Key(std::mt19937& rng, int format, Kind kind) {
    return rng() % 2 ? (kind == Kind::Palette ? 0xFF : format == 0 ? 0xFFFF : 0xFFFFFFFF)
                     : (kind == Kind::Palette ? 0 : 0x12345678 & (format == 0 ? 0xFFFF : ~0u));
  }
};

// A blend graph read at the source's pixels: the source's size or up to two
// pixels larger each way, of random bytes.
struct RandomBlendGraph {
  Image image;
  RandomBlendGraph(std::mt19937& rng, const MEMIMG& src)
      : image(src.Width + static_cast<int>(rng() % 3), src.Height + static_cast<int>(rng() % 3), 2) {
    for (int y = 0; y < image.m.Height; ++y)
      for (int x = 0; x < image.m.Width; ++x) image.Set(x, y, rng() & 0xFF);
  }
};

// ---- Which pixel path a draw takes. ----

// Pixel format (2) x kernel (7) x blend graph x brightness x source kind (3)
// x transparency: 112 paths each for 32-bit, 16-bit and palette sources.
constexpr int kPixelPaths = 2 * 7 * 2 * 2 * 3 * 2;

// The path a draw of src takes under the draw state, or -1 when it draws
// nothing; trans as the caller passes it.
inline int PixelPathOf(const MEMIMG& src, bool graph, int trans) {
  const MemImgBase* b = src.Base;
  if (b->PixelFormat != 0 && b->PixelFormat != 1) return -1;
  const int mode = MemImgDrawState.BlendMode, p = MemImgDrawState.BlendParam;
  const int kinds[] = {0, 1, 2, 3, 4, -1, -1, -1, -1, -1, 5, 6};
  if (mode < 0 || mode > 11 || kinds[mode] < 0) return -1;
  int kernel = kinds[mode];
  if (mode == 1 && p == 255) kernel = 0;
  if ((mode == 1 || mode == 2) && p == 0) return -1;
  if (mode == 3 && p == 0 && !b->UsePalette) return -1;
  const int kind = b->UsePalette ? 0 : b->UseAlpha ? 2 : 1;
  const bool bright = (MemImgDrawState.Bright & 0xFFFFFF) != 0xFFFFFF;
  const bool t = trans != 0 && b->UseTransColor != 0;
  return ((((b->PixelFormat * 7 + kernel) * 2 + graph) * 2 + bright) * 3 + kind) * 2 + t;
}

// The paths a random comparison reached with a visible change.
struct PixelPathCoverage {
  std::bitset<kPixelPaths> seen;
  void Note(int path, bool changed) {
    if (path >= 0 && changed) seen.set(static_cast<size_t>(path));
  }
  std::string Missing() const {
    std::string out;
    for (int i = 0; i < kPixelPaths; ++i)
      if (!seen[static_cast<size_t>(i)]) out += std::to_string(i) + " ";
    return out;
  }
};

// The draw-state choices of random draw number round: every eighth draw
// takes any mode (some draw nothing), the others the next path in turn, so
// that a few times kPixelPaths rounds reach every path; parameter and
// brightness are random within the path.
struct RandomDrawState {
  int format;
  Kind kind;
  int mode, param;
  uint32_t bright;
  bool graph;
  int trans;
  RandomDrawState(std::mt19937& rng, int round) {
    static constexpr int kModes[] = {0, 1, 2, 3, 4, 10, 11, 5, -1};
    static constexpr int kParams[] = {0, 1, 128, 254, 255};
    const bool anyMode = round % 8 == 7;
    int i = (round - (round + 1) / 8) % kPixelPaths;
    trans = i % 2;
    i /= 2;
    kind = i % 3 == 0 ? Kind::Palette : i % 3 == 1 ? Kind::Direct : Kind::DirectAlpha;
    i /= 3;
    const bool brightOn = i % 2 != 0;
    i /= 2;
    graph = i % 2 != 0;
    i /= 2;
    mode = anyMode ? kModes[rng() % 9] : kModes[i % 7];
    format = i / 7;
    param = rng() % 3 == 0 ? static_cast<int>(rng() % 256) : kParams[rng() % 5];
    bright = rng() % 2 ? 0xFFFFFF : rng() % 4 == 0 ? 0x808080 : rng() & 0xFFFFFF;
    if (anyMode) return;
    if ((mode == 1 || mode == 2 || mode == 3) && param == 0) param = 1;
    if (mode == 1 && param == 255) param = 254;
    if (!brightOn) bright = 0xFFFFFF;
    else if ((bright & 0xFFFFFF) == 0xFFFFFF) bright = 0x808080;
  }
  // The blend-graph ramp random with a blend graph, else passing values on.
  void SetRamp(std::mt19937& rng) const {
    for (int g = 0; g < 256; ++g) MemImgDrawState.BlendGraphRamp[g] = static_cast<uint8_t>(graph ? rng() : g);
  }
  // The mode, parameter and brightness in the draw state, with the area.
  void Apply(const GraphicsRect& area) const { SetState(mode, param, bright, area); }
};

// A random draw area in a size x size destination: the whole of it one
// time in wholeOneIn (never at 0), else a corner below `corners` and sides
// below `sides`.
inline GraphicsRect RandomDrawArea(std::mt19937& rng, int size, uint32_t wholeOneIn, uint32_t corners, uint32_t sides) {
  const int ax = static_cast<int>(rng() % corners), ay = static_cast<int>(rng() % corners);
  if (wholeOneIn != 0 && rng() % wholeOneIn == 0) return {0, 0, size, size};
  return {ax, ay, ax + static_cast<int>(rng() % sides), ay + static_cast<int>(rng() % sides)};
}

// A 16 x 16 view at (4, 4) of a cleared 24 x 24 image, for draws of a white
// source whose draw area reaches past the view; the draws must change
// exactly the view's pixels.
struct ViewInLarger {
  Image whole, view;
  explicit ViewInLarger(int format) : whole(24, 24, format), view(1, 1, format) {
    MemImgRelease(&view.m);
    MemImgMakeView(&view.m, &whole.m, 4, 4, 16, 16);
    const GraphicsRect area{-4, -4, 20, 20};
    MemImgSetDrawArea(&area);
  }
  // The first pixel that breaks the rule, or "".
  std::string Wrong() const {
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const bool inside = x >= 4 && x < 20 && y >= 4 && y < 20;
        if ((whole.Get(x, y) != 0) != inside) return std::to_string(x) + "," + std::to_string(y);
      }
    return "";
  }
};

// Runs `body(level)` at every vector level the blits may use, from the
// scalar loops up to the processor's widest, and goes back to that one.
template <typename Body>
void AtEveryVectorLevel(Body&& body) {
  const int detected = MemImgBlitChooseVectorLevel();
  for (int level = MemImgBlitScalar; level <= detected; ++level) {
    MemImgBlitVectorLevel = level;
    body(level);
  }
  MemImgBlitVectorLevel = detected;
}

}  // namespace MemImgBlitReference
