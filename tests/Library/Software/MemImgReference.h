#pragma once
// A slow, plain model of the software renderer's constant-colour blending:
// per channel, with the divisions written out and the packed add and
// subtract as their per-channel rules. Shared by the software-renderer tests.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Graphics/Graphics.h"

namespace memimg_reference {

struct Layout {
  int shift[3];
  int bits[3];
};
constexpr Layout RGB565 = {{11, 5, 0}, {5, 6, 5}};
constexpr Layout XRGB8888 = {{16, 8, 0}, {8, 8, 8}};

inline const Layout& LayoutOf(int pixelFormat) { return pixelFormat == 0 ? RGB565 : XRGB8888; }
inline int Max(const Layout& l, int i) { return (1 << l.bits[i]) - 1; }
inline int Get(const Layout& l, uint32_t pixel, int i) { return (pixel >> l.shift[i]) & Max(l, i); }
inline uint32_t ChannelBits(const Layout& l) {
  uint32_t m = 0;
  for (int i = 0; i < 3; ++i) m |= static_cast<uint32_t>(Max(l, i)) << l.shift[i];
  return m;
}

// Floor division and truncating division, spelled out.
inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline int64_t TruncDiv(int64_t a, int64_t b) { return a / b; }

inline uint32_t Bright(int pixelFormat, uint32_t colour, uint32_t bright) {
  if ((bright & 0xFFFFFF) == 0xFFFFFF) return colour;
  const Layout& l = LayoutOf(pixelFormat);
  uint32_t out = colour & ~ChannelBits(l);
  const uint32_t bytes[3] = {(bright >> 16) & 0xFF, (bright >> 8) & 0xFF, bright & 0xFF};
  for (int i = 0; i < 3; ++i) out |= ((Get(l, colour, i) * bytes[i]) / 256) << l.shift[i];
  return out;
}

// Per-channel rules of the packed add: blue exact and saturating; green and
// red add their upper bits, their low bit is an OR of the low bits and the
// carry from below.
inline uint32_t PackedAdd(const Layout& l, uint32_t d, uint32_t u) {
  uint32_t out = 0;
  bool carry = false;
  for (int i = 2; i >= 0; --i) {
    const int dv = Get(l, d, i), uv = Get(l, u, i), max = Max(l, i);
    int v;
    bool overflow;
    if (i == 2) {
      overflow = dv + uv > max;
      v = overflow ? max : dv + uv;
    } else {
      const int half = (dv >> 1) + (uv >> 1);
      const int e = ((dv | uv) & 1) || carry ? 1 : 0;
      overflow = half > max >> 1;
      // 16-bit green keeps its low bit when it saturates.
      v = overflow ? (l.bits[i] == 6 ? 62 + e : max) : 2 * half + e;
    }
    carry = overflow;
    out |= static_cast<uint32_t>(v) << l.shift[i];
  }
  if (l.bits[0] == 8 && carry) out |= 0x01000000;
  return out;
}

inline uint32_t PackedSub(const Layout& l, uint32_t d, uint32_t u) {
  uint32_t out = 0;
  bool noBorrow = true;
  for (int i = 2; i >= 0; --i) {
    const int dv = Get(l, d, i), uv = Get(l, u, i);
    int v;
    if (i == 2) {
      v = dv >= uv ? dv - uv : 0;
      noBorrow = dv >= uv;
    } else {
      const int diff = (dv >> 1) - (uv >> 1);
      // 16-bit green never gets a low bit.
      const int low = l.bits[i] == 6 ? 0 : noBorrow ? 1 : 0;
      v = diff < 0 ? 0 : 2 * diff + low;
      noBorrow = diff >= 0;
    }
    out |= static_cast<uint32_t>(v) << l.shift[i];
  }
  return out;
}

enum class Kind { None, Copy, Alpha, Add, Sub, Mul, Inverse, MulOpacity };

inline Kind KindOf(int mode, int p) {
  switch (mode) {
    case 0: return Kind::Copy;
    case 1: return p == 255 ? Kind::Copy : p == 0 ? Kind::None : Kind::Alpha;
    case 2: return p == 0 ? Kind::None : Kind::Add;
    case 3: return p == 0 ? Kind::None : Kind::Sub;
    case 4: return Kind::Mul;
    case 10: return Kind::Inverse;
    case 11: return Kind::MulOpacity;
    default: return Kind::None;
  }
}

// Mix toward x by p: floor(/256) in 32-bit pixels, truncating /255 in 16-bit.
inline int Mix(int pixelFormat, int d, int x, int p) {
  if (pixelFormat == 1) return static_cast<int>(FloorDiv(int64_t{d} * 256 + int64_t{x - d} * p, 256));
  return d + static_cast<int>(TruncDiv(int64_t{p} * (x - d), 255));
}

// One destination pixel after the kernel; colour already scaled by brightness.
inline uint32_t Blend(int pixelFormat, int mode, int p, uint32_t colour, uint32_t d) {
  const Layout& l = LayoutOf(pixelFormat);
  const Kind kind = KindOf(mode, p);
  const uint32_t wordMask = pixelFormat == 0 ? 0xFFFF : 0xFFFFFFFF;
  if (kind == Kind::None) return d;
  if (kind == Kind::Copy) return colour & wordMask;
  if (kind == Kind::Add || kind == Kind::Sub) {
    uint32_t u = 0;
    for (int i = 0; i < 3; ++i) u |= static_cast<uint32_t>(p * Get(l, colour, i) / 255) << l.shift[i];
    return kind == Kind::Add ? PackedAdd(l, d, u) : PackedSub(l, d, u);
  }
  uint32_t out = d & ~ChannelBits(l) & wordMask;
  for (int i = 0; i < 3; ++i) {
    const int dv = Get(l, d, i), x = Get(l, colour, i);
    int v = 0;
    switch (kind) {
      case Kind::Alpha: v = Mix(pixelFormat, dv, x, p); break;
      case Kind::Mul: v = x * dv >> l.bits[i]; break;
      case Kind::Inverse: v = Mix(pixelFormat, dv, Max(l, i) - x, p); break;
      case Kind::MulOpacity: v = Mix(pixelFormat, dv, x * dv >> l.bits[i], p); break;
      default: break;
    }
    out |= static_cast<uint32_t>(v) << l.shift[i];
  }
  return out;
}

// Blends the brightness-scaled colour into one pixel of a byte block.
inline void BlendInPlace(uint8_t* pixel, int pixelFormat, int mode, int p, uint32_t bright, uint32_t colour) {
  const size_t bytes = pixelFormat == 0 ? 2 : 4;
  uint32_t d = 0;
  std::memcpy(&d, pixel, bytes);
  d = Blend(pixelFormat, mode, p, Bright(pixelFormat, colour, bright), d);
  std::memcpy(pixel, &d, bytes);
}

// The pixels a fill covers: the corners ordered (null: the whole image),
// clipped to the draw area and the image.
inline GraphicsRect FillArea(const GraphicsRect* rect, int width, int height, const GraphicsRect& area) {
  GraphicsRect r = {0, 0, width, height};
  if (rect)
    r = {std::min(rect->left, rect->right), std::min(rect->top, rect->bottom), std::max(rect->left, rect->right),
         std::max(rect->top, rect->bottom)};
  return {std::max({r.left, area.left, 0}), std::max({r.top, area.top, 0}),
          std::min({r.right, area.right, width}), std::min({r.bottom, area.bottom, height})};
}

}  // namespace memimg_reference
