#pragma once
// Shared machinery of the blit bodies: the values the entry prepares, the
// once-per-blit choice of a pixel loop, the loop and the per-pixel blend. The
// loops are templates over pixel format, kernel, blend graph, brightness,
// source kind and transparency; each format's body instantiates its 168.
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "Software/MemImgBlend.h"

struct MemImgBlitValues {
  int32_t width, height;
  const uint8_t* source;
  int32_t sourceSkip;
  uint8_t* destination;
  int32_t destinationSkip;
  const uint8_t* blendGraph;  // null without a blend-graph image
  int32_t blendGraphSkip;
  const void* palette;
  uint32_t transColor;
  int32_t transparency;
  int32_t usePalette, useAlpha;
  int32_t blendMode, blendParam;
  uint32_t bright;
  const uint8_t* ramp;
  const int32_t* paramRow;        // floor(p * c / 255)
  const int32_t* signedParamRow;  // at its x = 0 entry
  const int32_t* brightRow[3];    // red, green, blue
};

void MemImgBlitBody16(const MemImgBlitValues& v);
void MemImgBlitBody32(const MemImgBlitValues& v);

// The widest vector loops the 32-bit body may use: chosen from the processor
// at the first blit (-1 until then); tests lower it to reach every form.
enum { MemImgBlitScalar = 0, MemImgBlitSse2 = 1, MemImgBlitAvx2 = 2 };
extern int MemImgBlitVectorLevel;
int MemImgBlitChooseVectorLevel();

// The vector loops read a whole group of source pixels before writing any,
// and the rest of each line runs after them: only images that share no bytes
// may take that order.
bool MemImgBlitImagesOverlap(const MemImgBlitValues& v, int sourceBytes, int destinationBytes);

enum class MemImgBlitSource { Palette, Direct, DirectAlpha };

// Where a format keeps a direct pixel's alpha, and its pixel sizes.
template <typename Format>
struct MemImgBlitLayout;
template <>
struct MemImgBlitLayout<MemImgRGB565> {
  static constexpr int kAlphaPixelBytes = 4;
  static constexpr int kAlphaByte = 2;
};
template <>
struct MemImgBlitLayout<MemImgXRGB8888> {
  static constexpr int kAlphaPixelBytes = 4;
  static constexpr int kAlphaByte = 3;
};

template <typename Format>
inline uint32_t MemImgBlitLoad(const uint8_t* p) {
  typename Format::Pixel value;
  std::memcpy(&value, p, sizeof value);
  return value;
}
template <typename Format>
inline void MemImgBlitStore(uint8_t* p, uint32_t value) {
  const auto pixel = static_cast<typename Format::Pixel>(value);
  std::memcpy(p, &pixel, sizeof pixel);
}

template <typename Format, MemImgBlitSource Kind>
constexpr int MemImgBlitSourceBytes() {
  if constexpr (Kind == MemImgBlitSource::Palette) return 1;
  else if constexpr (Kind == MemImgBlitSource::DirectAlpha) return MemImgBlitLayout<Format>::kAlphaPixelBytes;
  else return sizeof(typename Format::Pixel);
}

// One pixel blended with the weights in use: the blend graph's t and the
// source's alpha a, each present or not.
template <typename Format, MemImgKernel Kernel, bool UseT, bool UseA, bool Bright>
inline void MemImgBlitPixel(uint8_t* destination, uint32_t colour, uint32_t t, uint32_t a,
                            const MemImgBlitValues& v) {
  constexpr bool k565 = Format::PixelFormat == MemImgFormatRGB565;
  constexpr int weights = UseT + UseA;
  if constexpr (Kernel == MemImgKernel::Copy && weights == 0 && !Bright) {
    MemImgBlitStore<Format>(destination, colour);
    return;
  }
  const uint32_t D = MemImgBlitLoad<Format>(destination);
  const uint32_t weight = (UseT ? t : 1u) * (UseA ? a : 1u);
  const uint32_t p = static_cast<uint32_t>(v.blendParam);
  uint32_t s[3], x[3];
  for (int i = 0; i < 3; ++i) {
    s[i] = static_cast<uint32_t>(MemImgChannel<Format>(colour, i));
    const uint32_t c = Kernel == MemImgKernel::Inverse ? MemImgChannelMax<Format>(i) - s[i] : s[i];
    x[i] = Bright ? static_cast<uint32_t>(v.brightRow[i][c]) : c;
  }

  if constexpr (Kernel == MemImgKernel::Add || Kernel == MemImgKernel::Sub) {
    uint32_t term = 0;
    for (int i = 0; i < 3; ++i) {
      uint32_t u;
      if constexpr (k565) {
        // 16-bit pixels scale by the weights first and look p up afterwards;
        // an alpha without blend graph comes before the brightness.
        uint32_t z;
        if constexpr (UseT && UseA) z = x[i] * t * a >> 16;
        else if constexpr (UseT) z = x[i] * t >> 8;
        else if constexpr (UseA && Bright) z = static_cast<uint32_t>(v.brightRow[i][s[i] * a >> 8]);
        else if constexpr (UseA) z = x[i] * a >> 8;
        else z = x[i];
        u = static_cast<uint32_t>(v.paramRow[z]);
      } else if constexpr (weights == 0) {
        u = static_cast<uint32_t>(v.paramRow[x[i]]);
      } else {
        // With weights p joins the product: a division by a power of two.
        u = x[i] * weight * p >> (8 * (weights + 1));
      }
      term |= u << Format::Shift[i];
    }
    MemImgBlitStore<Format>(destination, Kernel == MemImgKernel::Add ? MemImgBlendPackedAdd<Format>(D, term)
                                                                     : MemImgBlendPackedSub<Format>(D, term));
    return;
  }

  uint32_t result = D & ~MemImgChannelMask<Format>();
  for (int i = 0; i < 3; ++i) {
    const uint32_t d = static_cast<uint32_t>(MemImgChannel<Format>(D, i));
    const int n = Format::Bits[i];
    int32_t r;
    if constexpr (Kernel == MemImgKernel::Copy) {
      if constexpr (weights == 0) r = static_cast<int32_t>(x[i]);
      else r = MemImgBlendMix<8 * weights>(d, x[i], weight);
    } else if constexpr (Kernel == MemImgKernel::Mul) {
      r = static_cast<int32_t>(x[i] * weight * d >> (n + 8 * weights));
    } else {
      const uint32_t target = Kernel == MemImgKernel::MulOpacity ? x[i] * d >> n : x[i];
      if constexpr (weights == 0) {
        // Without weights 16-bit pixels divide by 255 through the signed table.
        if constexpr (k565) r = MemImgBlendTableStep(d, target, v.signedParamRow);
        else r = MemImgBlendMix<8>(d, target, p);
      } else if constexpr (k565 && Kernel == MemImgKernel::MulOpacity && UseA && !UseT && !Bright) {
        // Green keeps five more bits of its product here.
        if (i == 1) {
          const uint32_t q = s[i] * d >> 1;
          r = static_cast<int32_t>(((d << 21) + (q - 32 * d) * (p * a)) >> 21);
        } else {
          r = MemImgBlendMix<16>(d, target, p * a);
        }
      } else {
        r = MemImgBlendMix<8 * (weights + 1)>(d, target, weight * p);
      }
    }
    result |= static_cast<uint32_t>(r) << Format::Shift[i];
  }
  MemImgBlitStore<Format>(destination, result);
}

// Modes 0, 1, 2, 3 and 10 skip a pixel of alpha 0 when transparency is on.
constexpr bool MemImgBlitSkipsZeroAlpha(MemImgKernel kernel) {
  return kernel != MemImgKernel::Mul && kernel != MemImgKernel::MulOpacity;
}

template <typename Format, MemImgKernel Kernel, bool Graph, bool Bright, MemImgBlitSource Kind, bool Trans>
void MemImgBlitLeaf(const MemImgBlitValues& v) {
  using Pixel = typename Format::Pixel;
  constexpr int sourceStep = MemImgBlitSourceBytes<Format, Kind>();
  const uint8_t* s = v.source;
  uint8_t* d = v.destination;
  const uint8_t* g = v.blendGraph;
  const auto* palette = static_cast<const Pixel*>(v.palette);
  for (int32_t line = v.height; line > 0; --line) {
    for (int32_t i = v.width; i > 0; --i, s += sourceStep, d += sizeof(Pixel), g += Graph) {
      const uint32_t t = Graph ? v.ramp[*g] : 0;
      if constexpr (Kind == MemImgBlitSource::DirectAlpha) {
        const uint32_t a = s[MemImgBlitLayout<Format>::kAlphaByte];
        const uint32_t colour = MemImgBlitLoad<Format>(s);
        if constexpr (Trans) {
          if (MemImgBlitSkipsZeroAlpha(Kernel) && a == 0) continue;
          if (a == 255) {
            MemImgBlitPixel<Format, Kernel, Graph, false, Bright>(d, colour, t, a, v);
            continue;
          }
        }
        // The copy without blend graph and brightness moves the source pixel
        // whole and never applies its alpha.
        constexpr bool useA = !(Kernel == MemImgKernel::Copy && !Graph && !Bright && !Trans);
        MemImgBlitPixel<Format, Kernel, Graph, useA, Bright>(d, colour, t, a, v);
      } else {
        const uint32_t key = Kind == MemImgBlitSource::Palette ? *s : MemImgBlitLoad<Format>(s);
        if (Trans && key == v.transColor) continue;
        const uint32_t colour = Kind == MemImgBlitSource::Palette ? palette[*s] : key;
        MemImgBlitPixel<Format, Kernel, Graph, false, Bright>(d, colour, t, 0, v);
      }
    }
    s += v.sourceSkip;
    d += v.destinationSkip;
    if constexpr (Graph) g += v.blendGraphSkip;
  }
}

using MemImgBlitLeafFunction = void (*)(const MemImgBlitValues&);

// Leaf index: ((((kernel - 1) * 2 + graph) * 2 + bright) * 3 + source) * 2 + trans.
template <typename Format, size_t I>
constexpr MemImgBlitLeafFunction MemImgBlitLeafAt() {
  return &MemImgBlitLeaf<Format, static_cast<MemImgKernel>(I / 24 + 1), (I / 12) % 2 != 0, (I / 6) % 2 != 0,
                         static_cast<MemImgBlitSource>((I / 2) % 3), I % 2 != 0>;
}

template <typename Format, size_t... I>
constexpr std::array<MemImgBlitLeafFunction, sizeof...(I)> MemImgBlitLeafTable(std::index_sequence<I...>) {
  return {MemImgBlitLeafAt<Format, I>()...};
}

// The kernel after the parameter short-cuts; a palette source subtracts even
// at p = 0 (a zero term, which still changes the low bits).
inline MemImgKernel MemImgBlitChooseKernel(const MemImgBlitValues& v) {
  const MemImgKernel kernel = MemImgBlendChooseKernel(v.blendMode, v.blendParam);
  if (kernel == MemImgKernel::None && v.blendMode == MemImgBlendSub && v.usePalette) return MemImgKernel::Sub;
  return kernel;
}

// The leaf index of a blit's variant, for a kernel other than None.
inline size_t MemImgBlitLeafIndex(const MemImgBlitValues& v, MemImgKernel kernel) {
  const int graph = v.blendGraph != nullptr;
  const int bright = !MemImgBrightIsOff(v.bright);
  const MemImgBlitSource kind = v.usePalette ? MemImgBlitSource::Palette
                                : v.useAlpha ? MemImgBlitSource::DirectAlpha
                                             : MemImgBlitSource::Direct;
  const int trans = v.transparency != 0;
  const int index = (((static_cast<int>(kernel) - 1) * 2 + graph) * 2 + bright) * 3 + static_cast<int>(kind);
  return static_cast<size_t>(index * 2 + trans);
}

// Chooses the loop once, from the draw state and the source; null when the
// blit draws nothing.
template <typename Format, size_t Leaves = 7 * 2 * 2 * 3 * 2>
MemImgBlitLeafFunction MemImgBlitChooseLeaf(const MemImgBlitValues& v) {
  static constexpr auto leaves = MemImgBlitLeafTable<Format>(std::make_index_sequence<Leaves>());
  const MemImgKernel kernel = MemImgBlitChooseKernel(v);
  if (kernel == MemImgKernel::None) return nullptr;
  return leaves[MemImgBlitLeafIndex(v, kernel)];
}
