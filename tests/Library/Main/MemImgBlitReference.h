/*
 * Computes the bytes a blit should leave behind. RefBlit copies the destination buffer, clips each
 * source pixel to the draw area and gathers its colour, alpha, graph value and old destination
 * word; RefPixel decides whether it is drawn and blends it channel by channel, with modes 2 and 3
 * ending in the packed functions. Blend mode, parameter, brightness and ramp come from the global
 * MemImgDrawState, so that must be the same as for the real blit. RefBlit has to run before the
 * blit, because it starts from the destination's current bytes.
 */
#pragma once
// A slow, plain model of the plain blit: every rule written out per pixel and
// channel in 64-bit arithmetic, for the tests and the benchmark.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "Main/MemImg.h"

namespace MemImgBlitReference {

enum class Kind { Palette, Direct, DirectAlpha };

// An image that releases itself.
struct Image {
  MEMIMG m{};
  Image(int width, int height, int format, Kind kind = Kind::Direct, uint32_t trans = 0) {
    if (MemImgCreate(&m, width, height, trans, format, kind == Kind::Palette, kind == Kind::DirectAlpha) != 0) std::abort();
    // Clears whole rows including their padding, so that comparisons of entire buffers are
    // repeatable.
    std::memset(m.Base->PixelBuffer, 0, static_cast<size_t>(m.Base->Pitch) * height);
  }
  // A copy would share the pixel buffer and release it twice.
  Image(const Image&) = delete;
  ~Image() { MemImgRelease(&m); }
  int Bytes() const { return MemImgBytesPerPixel(&m); }
  uint8_t* At(int x, int y) const { return MemImgPixelAddress(&m, x, y); }
  uint32_t Get(int x, int y) const {
    // Pixels may be narrower than the word, so the unread upper bytes must start as zero.
    uint32_t v = 0;
    std::memcpy(&v, At(x, y), Bytes());
    return v;
  }
  void Set(int x, int y, uint32_t v) { std::memcpy(At(x, y), &v, Bytes()); }
  std::vector<uint8_t> Buffer() const {
    return {m.Base->PixelBuffer, m.Base->PixelBuffer + static_cast<size_t>(m.Base->Pitch) * m.Base->Height};
  }
  uint32_t* Palette32() const { return static_cast<uint32_t*>(m.Base->Palette); }
  uint16_t* Palette16() const { return static_cast<uint16_t*>(m.Base->Palette); }
};

// Plain division truncates toward zero; this rounds down, for a positive d: -1 over 256 gives -1,
// not 0.
inline int64_t FloorDiv(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
inline int64_t Mul(int64_t a, int64_t c) { return a * c / 255; }  // floor for a, c >= 0
inline int64_t SignedMul(int64_t a, int64_t v) { return a * v / 255; }  // truncates toward zero
// Moves d toward x by w parts of 2^k. A weight of 255 with k = 8 does not quite arrive: from 0 to
// 255 it gives 65025 / 256 = 254.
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
// Each channel must already fit its width, or it would spill into its neighbour. The top byte
// comes out as zero.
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
  // Blue is the only channel added in full; its overflow sets the lowest bit of green.
  const bool blueOver = d.c[2] + u.c[2] > top;
  r.c[2] = std::min(d.c[2] + u.c[2], top);
  const int64_t g = (d.c[1] >> 1) + (u.c[1] >> 1);
  // Green and red add without their lowest bits, which are only ORed back in: 3 + 5 gives 2 * (1 +
  // 2) + 1 = 7, not 8.
  const int64_t eg = ((d.c[1] | u.c[1]) & 1) | blueOver;
  // Saturated green in 565 keeps its low bit, so it is 62 or 63.
  r.c[1] = g >= half ? (is565 ? 62 + eg : 255) : 2 * g + eg;
  const int64_t red = (d.c[0] >> 1) + (u.c[0] >> 1);
  const int64_t er = ((d.c[0] | u.c[0]) & 1) | (g >= half);
  r.c[0] = red >= redHalf ? top : 2 * red + er;
  // In 32-bit pixels the overflow of red shows up in bit 24; the destination's own top byte is
  // lost.
  return Join(r, is565) | (!is565 && red >= 128 ? 0x01000000u : 0);
}
inline uint32_t RefPackedSub(uint32_t D, const Channels& u, bool is565) {
  const Channels d = Split(D, is565);
  Channels r;
  r.c[2] = std::max<int64_t>(d.c[2] - u.c[2], 0);
  const int64_t g = (d.c[1] >> 1) - (u.c[1] >> 1);
  // Low bits are dropped here too, and one is added back when the channel below did not borrow: in
  // 32 bits, green 10 - 4 gives 2 * (5 - 2) + 1 = 7.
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

// The new destination pixel, or nothing when the pixel is not drawn.
inline std::optional<uint32_t> RefPixel(const RefState& st, bool is565, Kind kind, uint32_t C, int64_t a, bool graph,
                                 int g, uint32_t D, bool trans, uint32_t key, uint32_t transColor) {
  int mode = st.mode;
  const int p = st.p;
  if (!(mode == 0 || mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 10 || mode == 11)) return {};
  // Has to become a plain copy first, since a weight of 255 out of 256 would fall short of the
  // source colour.
  if (mode == 1 && p == 255) mode = 0;
  if ((mode == 1 || mode == 2) && p == 0) return {};
  // Palette images go on even at zero strength, and that is visible: subtracting 0 from a red of
  // 10 gives 11.
  if (mode == 3 && p == 0 && kind != Kind::Palette) return {};
  const bool brightOn = (st.bright & 0xFFFFFF) != 0xFFFFFF;
  bool useA = kind == Kind::DirectAlpha;
  if (trans) {
    if (kind != Kind::DirectAlpha) {
      // For palette images the key is the index, not the colour it stands for.
      if (key == transColor) return {};
    } else {
      // Modes 4 and 11 still process alpha 0; in mode 4 the zero weight turns the pixel black.
      if (a == 0 && mode != 4 && mode != 11) return {};
      // Full alpha leaves the weights altogether, as 255 / 256 would let some of the destination
      // through.
      if (a == 255) useA = false;
    }
  } else if (useA && mode == 0 && !graph && !brightOn) {
    useA = false;
  }
  // The plain copy takes the whole word, top byte included, whereas the blends at the end keep the
  // destination's top byte.
  if (mode == 0 && !useA && !graph && !brightOn) return is565 ? C & 0xFFFF : C;
  const int64_t t = graph ? st.ramp[g] : 1;
  // Each weight in W is out of 256, so every one of them adds 8 to the later shifts.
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
          // The formats round differently. With dc = 10, target = 9 and p = 128, 565 truncates the
          // change to 0 and stays at 10, while 32-bit rounds down to 9.
          r.c[i] = is565 ? dc + SignedMul(p, target - dc) : Mix(8, dc, target, p);
        } else if (is565 && mode == 11 && useA && !graph && !brightOn && i == 1) {
          // Green keeps the product in 1/32 steps instead of rounding it to a whole level first:
          // 33 * 3 gives 49 / 32, where the usual target would be 1. Hence the divisor 2^21, 5
          // bits for that and 16 for p and a.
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
          // In 565 every stage rounds down before the next, so their order matters. With s = 3, a
          // = 128 and b = 200, alpha first gives 1 and then 0; brightness first would give 2 and
          // then 1.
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

// Expected destination buffer after MemImgBlit, from the images' bytes.
inline std::vector<uint8_t> RefBlit(const Image& dest, const MEMIMG& src, int x, int y, int trans, const MEMIMG* graph) {
  std::vector<uint8_t> out = dest.Buffer();
  const MemImgBase* sb = src.Base;
  const MemImgBase* db = dest.m.Base;
  // For these combinations the expected result is an untouched destination.
  if (sb->PixelFormat != db->PixelFormat || db->UsePalette || db->UseAlpha || sb->PixelFormat == 2) return out;
  const bool is565 = sb->PixelFormat == 0;
  const Kind kind = sb->UsePalette ? Kind::Palette : sb->UseAlpha ? Kind::DirectAlpha : Kind::Direct;
  const bool on = trans != 0 && sb->UseTransColor;
  const GraphicsRect area = MemImgDrawState.DrawArea;
  const RefState st{MemImgDrawState.BlendMode, MemImgDrawState.BlendParam, MemImgDrawState.Bright,
                    MemImgDrawState.BlendGraphRamp};
  const int sbytes = MemImgBytesPerPixel(&src), dbytes = dest.Bytes();
  for (int j = 0; j < src.Height; ++j) {
    for (int i = 0; i < src.Width; ++i) {
      // Widened before adding, so a position near the int limit cannot overflow.
      const int64_t dx = int64_t{x} + i, dy = int64_t{y} + j;
      // Right and bottom are exclusive. Nothing else bounds the write into out, so the draw area
      // must lie within the destination.
      if (dx < area.left || dx >= area.right || dy < area.top || dy >= area.bottom) continue;
      const uint8_t* sp = src.Pixels + j * sb->Pitch + i * sbytes;
      uint32_t raw = 0;
      std::memcpy(&raw, sp, sbytes);
      uint32_t C, key = raw;
      int64_t a = 0;
      if (kind == Kind::Palette) {
        C = is565 ? static_cast<const uint16_t*>(sb->Palette)[raw] : static_cast<const uint32_t*>(sb->Palette)[raw];
      } else if (kind == Kind::DirectAlpha) {
        C = is565 ? raw & 0xFFFF : raw;
        // Alpha is the byte after the colour: the third of a 3-byte 565 pixel or the top one of a
        // 32-bit pixel.
        a = sp[is565 ? 2 : 3];
      } else {
        C = raw;
      }
      // The graph is read at the source's coordinates, one byte per pixel, so it must be at least
      // as large as the source.
      const int g = graph ? graph->Pixels[j * graph->Base->Pitch + i] : 0;
      // The image's pixels may begin inside its buffer, so their offset is carried over into the
      // copy.
      uint8_t* dp = out.data() + (dest.m.Pixels - db->PixelBuffer) + dy * db->Pitch + dx * dbytes;
      uint32_t D = 0;
      std::memcpy(&D, dp, dbytes);
      const auto result = RefPixel(st, is565, kind, C, a, graph != nullptr, g, D, on, key, sb->TransColor);
      if (result) std::memcpy(dp, &*result, dbytes);
    }
  }
  return out;
}

}  // namespace MemImgBlitReference
