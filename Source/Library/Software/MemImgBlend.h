#pragma once
// Blend kernels of the software renderer: the arithmetic that combines one
// source colour with one destination pixel, per pixel format and blend mode,
// and the building blocks the blits compose their weighted variants from.
#include <emmintrin.h>

#include <cstdint>

#include "Software/MemImg.h"

enum class MemImgKernel { None, Copy, Alpha, Add, Sub, Mul, Inverse, MulOpacity };

// Blend modes by their public numbers.
constexpr int32_t MemImgBlendCopy = 0;
constexpr int32_t MemImgBlendAlpha = 1;
constexpr int32_t MemImgBlendAdd = 2;
constexpr int32_t MemImgBlendSub = 3;
constexpr int32_t MemImgBlendMul = 4;
constexpr int32_t MemImgBlendInverse = 10;
constexpr int32_t MemImgBlendMulOpacity = 11;

// The kernel for a mode and parameter after the parameter short-cuts (alpha
// at 255 copies; alpha, add and subtract at 0 draw nothing). None: draw nothing.
MemImgKernel MemImgBlendChooseKernel(int32_t mode, int32_t param);

inline bool MemImgBrightIsOff(uint32_t bright) { return (bright & 0x00FFFFFF) == 0x00FFFFFF; }

// Pixel-format traits; channels in the order red, green, blue.
struct MemImgRGB565 {
  using Pixel = uint16_t;
  static constexpr int32_t PixelFormat = MemImgFormatRGB565;
  static constexpr int Shift[3] = {11, 5, 0};
  static constexpr int Bits[3] = {5, 6, 5};
};
struct MemImgXRGB8888 {
  using Pixel = uint32_t;
  static constexpr int32_t PixelFormat = MemImgFormatXRGB8888;
  static constexpr int Shift[3] = {16, 8, 0};
  static constexpr int Bits[3] = {8, 8, 8};
};

template <typename Format>
constexpr int32_t MemImgChannelMax(int i) {
  return (1 << Format::Bits[i]) - 1;
}
template <typename Format>
constexpr uint32_t MemImgChannelMask() {
  uint32_t mask = 0;
  for (int i = 0; i < 3; ++i) mask |= static_cast<uint32_t>(MemImgChannelMax<Format>(i)) << Format::Shift[i];
  return mask;
}
template <typename Format>
inline int32_t MemImgChannel(uint32_t pixel, int i) {
  return static_cast<int32_t>(pixel >> Format::Shift[i]) & MemImgChannelMax<Format>(i);
}

// Brightness of a constant colour: c * b >> 8 per channel, other bits kept.
template <typename Format>
uint32_t MemImgBlendBrightColor(uint32_t colour, uint32_t bright) {
  if (MemImgBrightIsOff(bright)) return colour;
  uint32_t result = colour & ~MemImgChannelMask<Format>();
  for (int i = 0; i < 3; ++i) {
    const uint32_t b = (bright >> (16 - 8 * i)) & 0xFF;
    result |= ((static_cast<uint32_t>(MemImgChannel<Format>(colour, i)) * b) >> 8) << Format::Shift[i];
  }
  return result;
}

// Weighted mix of k bits: (d * 2^k + (x - d) * w) >> k for 0 <= w < 2^k. The
// true sum lies in 0..2^32-1, so wrapping unsigned arithmetic gives it exactly.
template <int K>
inline int32_t MemImgBlendMix(int32_t d, int32_t x, uint32_t w) {
  const uint32_t sum = (static_cast<uint32_t>(d) << K) + static_cast<uint32_t>(x - d) * w;
  return static_cast<int32_t>(sum >> K);
}

// Table step with a row of MemImgSignedMulTable (MemImgSignedMulRow).
inline int32_t MemImgBlendTableStep(int32_t d, int32_t x, const int32_t* signedRow) {
  return d + signedRow[x - d];
}

// Packed saturating add and subtract of three channels in one word; the low
// bits of green and red come out as the masks make them, deliberately.
inline uint32_t MemImgBlendPackedAdd32(uint32_t d, uint32_t u) {
  const uint32_t sum = (d & 0x00FEFEFFu) + (u & 0x00FEFEFFu);
  const uint32_t k = sum & 0x01010100u;
  return sum | (k - (k >> 8)) | ((d | u) & 0x00010100u);
}
inline uint32_t MemImgBlendPackedSub32(uint32_t d, uint32_t u) {
  const uint32_t v = (d | 0x01010100u) - (u & 0xFEFEFEFFu);
  const uint32_t k = v & 0x01010100u;
  return v & (k - (k >> 8));
}
inline uint16_t MemImgBlendPackedAdd16(uint32_t d, uint32_t y) {
  const uint32_t sum = (d & 0xF7DEF7DFu) + (y & 0xF7DEF7DFu);
  const uint32_t k = sum & 0x08210820u;
  return static_cast<uint16_t>((k - (k >> 5)) | sum | ((d | y) & 0x08210820u));
}
inline uint16_t MemImgBlendPackedSub16(uint32_t d, uint32_t y) {
  const uint32_t v = (d | 0x08210820u) - (y & 0xF7DEF7DFu);
  const uint32_t k = v & 0x08210820u;
  return static_cast<uint16_t>((k - (k >> 5)) & v);
}

template <typename Format>
inline uint32_t MemImgBlendPackedAdd(uint32_t d, uint32_t u) {
  if constexpr (Format::PixelFormat == MemImgFormatRGB565) return MemImgBlendPackedAdd16(d, u);
  else return MemImgBlendPackedAdd32(d, u);
}
template <typename Format>
inline uint32_t MemImgBlendPackedSub(uint32_t d, uint32_t u) {
  if constexpr (Format::PixelFormat == MemImgFormatRGB565) return MemImgBlendPackedSub16(d, u);
  else return MemImgBlendPackedSub32(d, u);
}

// The source term of add and subtract: P[p][x] per channel, packed.
template <typename Format>
inline uint32_t MemImgBlendScaledTerm(uint32_t colour, const int32_t* mulRow) {
  uint32_t term = 0;
  for (int i = 0; i < 3; ++i)
    term |= static_cast<uint32_t>(mulRow[MemImgChannel<Format>(colour, i)]) << Format::Shift[i];
  return term;
}

// The kernel of one blend mode for one colour (already scaled by brightness)
// and the parameter; Apply combines it with a destination pixel. Everything
// constant over a draw is prepared in the constructor.
template <typename Format, MemImgKernel Kernel>
class MemImgColorKernel {
 public:
  using Pixel = typename Format::Pixel;
  static constexpr MemImgKernel Kind = Kernel;

  MemImgColorKernel(uint32_t colour, int32_t param)
      : colour_(colour), param_(static_cast<uint32_t>(param)),
        signedRow_(MemImgSignedMulRow(param)) {
    for (int i = 0; i < 3; ++i) {
      x_[i] = MemImgChannel<Format>(colour, i);
      if constexpr (Kernel == MemImgKernel::Inverse) x_[i] = MemImgChannelMax<Format>(i) - x_[i];
    }
    if constexpr (Kernel == MemImgKernel::Add || Kernel == MemImgKernel::Sub)
      term_ = MemImgBlendScaledTerm<Format>(colour, MemImgMulTable[param]);
    if constexpr (PackedMix) {
      const uint32_t x = static_cast<uint32_t>(x_[0]) << 16 | x_[1] << 8 | x_[2];
      redBlueTerm_ = (x & 0x00FF00FFu) * param_;
      greenTerm_ = (x & 0x0000FF00u) * param_;
    }
  }

  Pixel Apply(Pixel destination) const {
    const uint32_t d = destination;
    if constexpr (Kernel == MemImgKernel::Copy) {
      return static_cast<Pixel>(colour_);
    } else if constexpr (Kernel == MemImgKernel::Add) {
      return static_cast<Pixel>(MemImgBlendPackedAdd<Format>(d, term_));
    } else if constexpr (Kernel == MemImgKernel::Sub) {
      return static_cast<Pixel>(MemImgBlendPackedSub<Format>(d, term_));
    } else if constexpr (PackedMix) {
      // d * (256 - p) + x * p stays below 2^16 per channel, so red and blue
      // share one multiplication without carries between them.
      const uint32_t keep = 256 - param_;
      const uint32_t redBlue = (((d & 0x00FF00FFu) * keep + redBlueTerm_) >> 8) & 0x00FF00FFu;
      const uint32_t green = (((d & 0x0000FF00u) * keep + greenTerm_) >> 8) & 0x0000FF00u;
      return (d & 0xFF000000u) | redBlue | green;
    } else {
      uint32_t result = d & ~MemImgChannelMask<Format>();
      for (int i = 0; i < 3; ++i)
        result |= static_cast<uint32_t>(Channel(MemImgChannel<Format>(d, i), i)) << Format::Shift[i];
      return static_cast<Pixel>(result);
    }
  }

  // Apply over a run of pixels; the same results, four at a time where the
  // arithmetic fits 16-bit lanes.
  void ApplyRow(Pixel* row, int count) const {
    int i = 0;
    if constexpr (PackedMix) {
      const short keep = static_cast<short>(256 - param_);
      const __m128i weights = _mm_setr_epi16(keep, keep, keep, 256, keep, keep, keep, 256);
      const auto term = [&](int shift) { return static_cast<short>((x_[shift] * param_)); };
      const __m128i terms = _mm_setr_epi16(term(2), term(1), term(0), 0, term(2), term(1), term(0), 0);
      const __m128i zero = _mm_setzero_si128();
      for (; i + 4 <= count; i += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), weights), terms), 8);
        const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), weights), terms), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_packus_epi16(low, high));
      }
    }
    for (; i < count; ++i) row[i] = Apply(row[i]);
  }

 private:
  int32_t Channel(int32_t d, int i) const {
    int32_t x = x_[i];
    if constexpr (Kernel == MemImgKernel::Mul) return (x * d) >> Format::Bits[i];
    if constexpr (Kernel == MemImgKernel::MulOpacity) x = (x * d) >> Format::Bits[i];
    // Alpha, inverse and multiply-with-opacity mix toward x: by 256 with floor
    // in 32-bit pixels, by 255 truncating (the signed table) in 16-bit ones.
    if constexpr (Format::PixelFormat == MemImgFormatRGB565) return MemImgBlendTableStep(d, x, signedRow_);
    else return MemImgBlendMix<8>(d, x, param_);
  }

  static constexpr bool PackedMix = Format::PixelFormat == MemImgFormatXRGB8888 &&
                                    (Kernel == MemImgKernel::Alpha || Kernel == MemImgKernel::Inverse);

  uint32_t colour_;
  uint32_t param_;
  uint32_t redBlueTerm_ = 0, greenTerm_ = 0;
  const int32_t* signedRow_;
  int32_t x_[3] = {};
  uint32_t term_ = 0;
};

// Calls visit(kernel) once with the constant-colour kernel that the draw
// state selects for an image of this pixel format, the colour scaled by
// Bright; calls nothing when the format or the blend mode draws nothing. The
// visitor is instantiated once per format and kernel: one loop each.
// VisitPreparedColor takes the colour as it is, for draws that scale it
// themselves.
template <typename Format, typename Visitor>
void MemImgBlendVisitPreparedColor(uint32_t c, Visitor& visit) {
  const MemImgDrawStateRecord& state = MemImgDrawState;
  const int32_t p = state.BlendParam;
  switch (MemImgBlendChooseKernel(state.BlendMode, p)) {
    case MemImgKernel::None: return;
    case MemImgKernel::Copy: visit(MemImgColorKernel<Format, MemImgKernel::Copy>(c, p)); return;
    case MemImgKernel::Alpha: visit(MemImgColorKernel<Format, MemImgKernel::Alpha>(c, p)); return;
    case MemImgKernel::Add: visit(MemImgColorKernel<Format, MemImgKernel::Add>(c, p)); return;
    case MemImgKernel::Sub: visit(MemImgColorKernel<Format, MemImgKernel::Sub>(c, p)); return;
    case MemImgKernel::Mul: visit(MemImgColorKernel<Format, MemImgKernel::Mul>(c, p)); return;
    case MemImgKernel::Inverse: visit(MemImgColorKernel<Format, MemImgKernel::Inverse>(c, p)); return;
    case MemImgKernel::MulOpacity:
      visit(MemImgColorKernel<Format, MemImgKernel::MulOpacity>(c, p));
      return;
  }
}
template <typename Format, typename Visitor>
void MemImgBlendVisitFormat(uint32_t colour, Visitor& visit) {
  MemImgBlendVisitPreparedColor<Format>(MemImgBlendBrightColor<Format>(colour, MemImgDrawState.Bright), visit);
}
template <typename Visitor>
void MemImgBlendWithColorKernel(int32_t pixelFormat, uint32_t colour, Visitor&& visit) {
  if (pixelFormat == MemImgFormatRGB565) MemImgBlendVisitFormat<MemImgRGB565>(colour, visit);
  else if (pixelFormat == MemImgFormatXRGB8888) MemImgBlendVisitFormat<MemImgXRGB8888>(colour, visit);
}
