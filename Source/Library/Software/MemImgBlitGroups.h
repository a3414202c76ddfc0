#pragma once
// The blit's vector loops, written once over a vector width: each body
// source includes this for one instruction set (SSE2: 16-byte groups, AVX2:
// 32-byte groups), and every form gives the scalar loops' bytes. All of it is
// internal to the including source.
#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "Software/MemImgBlitBody.h"

namespace {

struct Sse2 {
  using V = __m128i;
  static constexpr int kBytes = 16;
  static V Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static V Zero() { return _mm_setzero_si128(); }
  static V Set32(int32_t x) { return _mm_set1_epi32(x); }
  static V Set16(int16_t x) { return _mm_set1_epi16(x); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
  static V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
  static V SubSaturated16(V a, V b) { return _mm_subs_epu16(a, b); }
  static V AddSaturated8(V a, V b) { return _mm_adds_epu8(a, b); }
  static V Add32(V a, V b) { return _mm_add_epi32(a, b); }
  static V Sub32(V a, V b) { return _mm_sub_epi32(a, b); }
  static V Mul16(V a, V b) { return _mm_mullo_epi16(a, b); }
  static V MulHigh16(V a, V b) { return _mm_mulhi_epu16(a, b); }
  static V Eq16(V a, V b) { return _mm_cmpeq_epi16(a, b); }
  static V Eq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
  static V Srl16(V a, int n) { return _mm_srli_epi16(a, n); }
  static V Sll16(V a, int n) { return _mm_slli_epi16(a, n); }
  static V Srl32(V a, int n) { return _mm_srli_epi32(a, n); }
  static V Sll32(V a, int n) { return _mm_slli_epi32(a, n); }
  static int Mask32(V a) { return _mm_movemask_ps(_mm_castsi128_ps(a)); }
  static V Select(V mask, V yes, V no) { return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no)); }
  static V Sra16(V a, int n) { return _mm_srai_epi16(a, n); }
  static V Sra32(V a, int n) { return _mm_srai_epi32(a, n); }
  static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
  static int Mask8(V a) { return _mm_movemask_epi8(a); }
  // The low halves of the 32-bit lanes of a, then of b, as 16-bit lanes.
  static V Narrow(V a, V b) { return _mm_packs_epi32(Sra32(Sll32(a, 16), 16), Sra32(Sll32(b, 16), 16)); }
  // No bit of b set in a; every bit of b set in a.
  static bool NoneSet(V a, V b) { return Mask8(Eq32(And(a, b), Zero())) == 0xFFFF; }
  static bool AllSet(V a, V b) { return Mask8(Eq32(And(a, b), b)) == 0xFFFF; }
  // Four bytes as 32-bit lanes, and the table's words they index.
  static V Widen8(const uint8_t* p) {
    uint32_t four;
    std::memcpy(&four, p, 4);
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(four)), Zero()), Zero());
  }
  static V Gather(const uint32_t* table, const uint8_t* p) {
    return _mm_set_epi32(static_cast<int32_t>(table[p[3]]), static_cast<int32_t>(table[p[2]]),
                         static_cast<int32_t>(table[p[1]]), static_cast<int32_t>(table[p[0]]));
  }
  // The same for eight bytes in 16-bit lanes (table words below 2^16).
  static V Widen8To16(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), Zero());
  }
  static V Gather16(const uint32_t* table, const uint8_t* p) {
    const auto at = [&](int i) { return static_cast<int16_t>(table[p[i]]); };
    return _mm_set_epi16(at(7), at(6), at(5), at(4), at(3), at(2), at(1), at(0));
  }
};

// Runs op over the columns that fill whole groups of Pixels, then the
// scalar leaf over the rest of each line. An op that takes a third pointer
// gets the group's blend-graph bytes.
template <int Pixels, int SourceBytes, int DestinationBytes, typename Op>
void RunGroups(const MemImgBlitValues& v, MemImgBlitLeafFunction leaf, const Op& op) {
  constexpr bool graph = std::is_invocable_v<const Op&, const uint8_t*, uint8_t*, const uint8_t*>;
  const int32_t groups = v.width / Pixels;
  const int32_t rest = v.width - groups * Pixels;
  const uint8_t* s = v.source;
  uint8_t* d = v.destination;
  const uint8_t* g = v.blendGraph;
  for (int32_t line = 0; line < v.height; ++line) {
    for (int32_t i = 0; i < groups; ++i, s += Pixels * SourceBytes, d += Pixels * DestinationBytes) {
      if constexpr (graph) {
        op(s, d, g);
        if (g) g += Pixels;
      } else {
        op(s, d);
      }
    }
    s += v.sourceSkip + rest * SourceBytes;
    d += v.destinationSkip + rest * DestinationBytes;
    if (graph && g) g += v.blendGraphSkip + rest;
  }
  if (rest == 0) return;
  MemImgBlitValues tail = v;
  tail.width = rest;
  tail.source += groups * Pixels * SourceBytes;
  tail.destination += groups * Pixels * DestinationBytes;
  tail.sourceSkip += groups * Pixels * SourceBytes;
  tail.destinationSkip += groups * Pixels * DestinationBytes;
  if (tail.blendGraph) {
    tail.blendGraph += groups * Pixels;
    tail.blendGraphSkip += groups * Pixels;
  }
  leaf(tail);
}

// The plain copy, 64 bytes a step in 16-byte moves at any width: a wider
// load would often straddle two cache lines, as rows start 16-byte aligned.
template <int Bytes>
void CopyRows(const MemImgBlitValues& v, MemImgBlitLeafFunction leaf) {
  RunGroups<64 / Bytes, Bytes, Bytes>(v, leaf, [](const uint8_t* sp, uint8_t* dp) {
    const __m128i a = Sse2::Load(sp), b = Sse2::Load(sp + 16), c = Sse2::Load(sp + 32), e = Sse2::Load(sp + 48);
    Sse2::Store(dp, a);
    Sse2::Store(dp + 16, b);
    Sse2::Store(dp + 32, c);
    Sse2::Store(dp + 48, e);
  });
}

// ceil(x * w / 65536) in 16-bit lanes: the high half, plus 1 when the low
// half is not 0.
template <typename I>
typename I::V CeilingHigh(typename I::V x, typename I::V w) {
  return I::Add16(I::MulHigh16(x, w), I::AndNot(I::Eq16(I::Mul16(x, w), I::Zero()), I::Set16(1)));
}

// d + floor((x - d) * w / 65536) in 16-bit lanes: the rising part is the
// high half of (x - d) * w, the falling part the high half of (d - x) * w
// rounded up.
template <typename I>
typename I::V MixHigh(typename I::V x, typename I::V d, typename I::V w) {
  const typename I::V up = I::MulHigh16(I::SubSaturated16(x, d), w);
  return I::Sub16(I::Add16(d, up), CeilingHigh<I>(I::SubSaturated16(d, x), w));
}

// (d * 256 + (x - d) * a) >> 8 in 16-bit lanes, a below 256: the true sum
// lies in 0..65280, so the wrapping lanes give it exactly.
template <typename I>
typename I::V Mix8(typename I::V x, typename I::V d, typename I::V a) {
  return I::Srl16(I::Add16(I::Sll16(d, 8), I::Mul16(I::Sub16(x, d), a)), 8);
}

// d + floor((x - d) * w * p / 2^24) in 16-bit lanes, w below 2^16: the
// rise and the fall each times p fit a lane, and the floor (or, falling,
// the ceiling) of a quotient by 2^24 is that of 2^16 and then of 2^8.
template <typename I>
typename I::V MixHigh24(typename I::V x, typename I::V d, typename I::V w, typename I::V p16) {
  using V = typename I::V;
  const V rise = I::Mul16(I::SubSaturated16(x, d), p16);
  const V fall = I::Mul16(I::SubSaturated16(d, x), p16);
  const V up = I::Srl16(I::MulHigh16(rise, w), 8);
  const V down = I::Srl16(I::Add16(CeilingHigh<I>(fall, w), I::Set16(255)), 8);
  return I::Sub16(I::Add16(d, up), down);
}

// The vector loops of every variant, in the order of the scalar leaves'
// table: G::General is the group operation of a variant.
template <typename G>
void RunGenerally(const MemImgBlitValues& v, MemImgKernel kernel, MemImgBlitLeafFunction leaf);
// One variant's vector loop.
using GroupLoop = void (*)(const MemImgBlitValues&, MemImgBlitLeafFunction);

// floor(p * x / 255) in 16-bit lanes, as v * 0x8081 >> 23 with v = p * x
// (exact for every v below 2^16).
template <typename I>
typename I::V ScaleBy255(typename I::V x, typename I::V p16) {
  return I::Srl16(I::MulHigh16(I::Mul16(x, p16), I::Set16(static_cast<int16_t>(0x8081))), 7);
}

// Channels in pairs: the blue and red bytes of a group as 16-bit lanes, and
// the green and fourth bytes likewise, with no unpacking.
template <typename I>
struct Groups {
  using V = typename I::V;
  static constexpr int kPixels = I::kBytes / 4;
  static constexpr int kAll = (1 << kPixels) - 1;

  static V BlueRed(V x) { return I::And(x, I::Set32(0x00FF00FF)); }
  static V GreenFourth(V x) { return I::Srl16(x, 8); }
  static V Join(V blueRed, V greenFourth) { return I::Or(blueRed, I::Sll16(greenFourth, 8)); }
  static V HighBytes() { return I::Set32(static_cast<int32_t>(0xFF00FF00)); }

  // Copy with alpha and transparency: a = 0 keeps the destination, a = 255
  // stores the source whole, else each colour byte is (d * 256 + (s - d) * a) >> 8
  // (exact in 16 bits: the true value lies in 0..65280), fourth byte kept.
  // The mix at a = 0 and at weight 0 (the fourth byte) gives d itself, and
  // at weight 256 s itself: where a select takes more than one instruction
  // (SSE2), an opaque pixel weighs every byte by 256 instead.
  struct AlphaCopy {
    void operator()(const uint8_t* sp, uint8_t* dp) const {
      const V s = I::Load(sp);
      const V a32 = I::Srl32(s, 24);
      const V opaque = I::Eq32(a32, I::Set32(255));
      if (I::Mask32(opaque) == kAll) return I::Store(dp, s);
      if (I::Mask32(I::Eq32(a32, I::Zero())) == kAll) return;
      const V d = I::Load(dp);
      // Green weighs w's low lane, the fourth byte its high one; blue and red
      // the low one both. d * 256 and the product wrap in the lane; the
      // sum's true value fits, so it is exact.
      constexpr bool weighOpaque = I::kBytes == 16;
      const V w = weighOpaque ? I::Add32(a32, I::And(opaque, I::Set32(0x01000001))) : a32;
      const V blueRed = I::Srl16(
          I::Add16(I::Sll16(d, 8), I::Mul16(I::Sub16(BlueRed(s), BlueRed(d)), I::Or(w, I::Sll32(w, 16)))), 8);
      const V greenFourth = I::Add16(I::And(d, HighBytes()), I::Mul16(I::Sub16(GreenFourth(s), GreenFourth(d)), w));
      const V mixed = I::Or(blueRed, I::And(greenFourth, HighBytes()));
      I::Store(dp, weighOpaque ? mixed : I::Select(opaque, s, mixed));
    }
  };

  // The plain copy with the transparent colour: a key pixel keeps the destination.
  struct KeyCopy {
    V key;
    void operator()(const uint8_t* sp, uint8_t* dp) const {
      const V s = I::Load(sp);
      const V hit = I::Eq32(s, key);
      if (I::Mask32(hit) == 0) return I::Store(dp, s);
      I::Store(dp, I::Select(hit, I::Load(dp), s));
    }
  };

  // The alpha blend of an opaque source at parameter p (1..254): each colour
  // byte (d * (256 - p) + s * p) >> 8, below 2^16 in 16-bit lanes; the fourth
  // byte kept by weights 256 and 0. With transparency a key pixel keeps the
  // destination.
  template <bool Trans>
  struct ConstantAlpha {
    V keepBlueRed, keepGreenFourth, weightBlueRed, weightGreenFourth, key;
    ConstantAlpha(int32_t p, uint32_t transColor)
        : keepBlueRed(I::Set32((256 - p) * 0x10001)),
          keepGreenFourth(I::Set32((256 - p) | 256 << 16)),
          weightBlueRed(I::Set32(p * 0x10001)),
          weightGreenFourth(I::Set32(p)),
          key(I::Set32(static_cast<int32_t>(transColor))) {}
    void operator()(const uint8_t* sp, uint8_t* dp) const {
      const V s = I::Load(sp), d = I::Load(dp);
      const V blueRed = I::Srl16(I::Add16(I::Mul16(BlueRed(d), keepBlueRed), I::Mul16(BlueRed(s), weightBlueRed)), 8);
      const V greenFourth = I::And(
          I::Add16(I::Mul16(GreenFourth(d), keepGreenFourth), I::Mul16(GreenFourth(s), weightGreenFourth)), HighBytes());
      V r = I::Or(blueRed, greenFourth);
      if constexpr (Trans) r = I::Select(I::Eq32(s, key), d, r);
      I::Store(dp, r);
    }
  };

  // The alpha blend of an alpha source at parameter p: each colour byte
  // d + floor((s - d) * w / 65536) with w = a * p, or with transparency
  // w = 256 p at a = 255 (the opaque form, the same value) and a skip at
  // a = 0 (w = 0 is the same value).
  template <bool Trans>
  struct FadedAlpha {
    V p32;
    void operator()(const uint8_t* sp, uint8_t* dp) const {
      const V s = I::Load(sp);
      const V a32 = I::Srl32(s, 24);
      if (Trans && I::Mask32(I::Eq32(a32, I::Zero())) == kAll) return;
      const V d = I::Load(dp);
      // With transparency a = 255 weighs by 256 (a + 1, the compare's -1 taken off).
      const V w32 = I::Mul16(Trans ? I::Sub32(a32, I::Eq32(a32, I::Set32(255))) : a32, p32);
      // Blue and red weigh w; green w and the fourth byte 0: kept.
      const V blueRed = MixHigh<I>(BlueRed(s), BlueRed(d), I::Or(w32, I::Sll32(w32, 16)));
      I::Store(dp, Join(blueRed, MixHigh<I>(GreenFourth(s), GreenFourth(d), w32)));
    }
  };

  // The packed add or subtract of a term u on whole words. The term's
  // fourth byte is no channel: both operations mask it off.
  template <bool Add>
  static V Packed(V d, V u) {
    const V carries = I::Set32(0x01010100);
    if constexpr (Add) {
      // Green and red add without their low bits; a channel's carry fills
      // it and sets the next byte's low bit. The word sum has the wrapped
      // bytes with those carries, the saturated byte sum the filled ones.
      const V low = I::Set32(0x00FEFEFF);
      const V dm = I::And(d, low), um = I::And(u, low);
      return I::Or(I::Or(I::AddSaturated8(dm, um), I::Add32(dm, um)), I::And(I::Or(d, u), I::Set32(0x00010100)));
    } else {
      const V w = I::Sub32(I::Or(d, carries), I::And(u, I::Set32(0x00FEFEFF)));
      const V k = I::And(w, carries);
      return I::And(w, I::Sub32(k, I::Srl32(k, 8)));
    }
  }
  static V ScaledBy255(V s, V p16) { return Join(ScaleBy255<I>(BlueRed(s), p16), ScaleBy255<I>(GreenFourth(s), p16)); }

  // Add or subtract without weights: u = floor(p * x / 255) per channel, or
  // u = x at p = 255. With transparency the key keeps the destination.
  template <bool Add, bool Trans, bool Scaled>
  struct PackedTerm {
    V p16, key;
    void operator()(const uint8_t* sp, uint8_t* dp) const {
      const V s = I::Load(sp), d = I::Load(dp);
      V result = Packed<Add>(d, Scaled ? ScaledBy255(s, p16) : s);
      if constexpr (Trans) result = I::Select(I::Eq32(s, key), d, result);
      I::Store(dp, result);
    }
  };

  // Add or subtract of an alpha source: u = floor(x * a * p / 65536) per
  // channel, the high half of x times a * p; with transparency a = 0 keeps
  // the destination and a = 255 takes the opaque term floor(p * x / 255),
  // at p = 255 the source itself.
  template <bool Add, bool Trans, bool Scaled>
  struct PackedAlphaTerm {
    V p16, p32;
    void operator()(const uint8_t* sp, uint8_t* dp) const {
      const V s = I::Load(sp);
      const V a32 = I::Srl32(s, 24);
      const auto weighed = [&] {
        const V w32 = I::Mul16(a32, p32);
        const V w = I::Or(w32, I::Sll32(w32, 16));
        return Join(I::MulHigh16(BlueRed(s), w), I::MulHigh16(GreenFourth(s), w));
      };
      if constexpr (!Trans) {
        I::Store(dp, Packed<Add>(I::Load(dp), weighed()));
      } else {
        // Wholly clear and wholly opaque groups, tested on the alpha bytes.
        const V alphas = I::Set32(static_cast<int32_t>(0xFF000000u));
        if (I::NoneSet(s, alphas)) return;
        const V d = I::Load(dp);
        const V term = Scaled ? ScaledBy255(s, p16) : s;
        // A wholly opaque group needs neither the weighed term nor the skip.
        if (I::AllSet(s, alphas)) return I::Store(dp, Packed<Add>(d, term));
        const V clear = I::Eq32(a32, I::Zero());
        const int clearMask = I::Mask32(clear);
        const V opaque = I::Eq32(a32, I::Set32(255));
        const int opaqueMask = I::Mask32(opaque);
        V result = Packed<Add>(d, opaqueMask == 0 ? weighed() : I::Select(opaque, term, weighed()));
        if (clearMask != 0) result = I::Select(clear, d, result);
        I::Store(dp, result);
      }
    }
  };

  // A weight in the low half of each 32-bit lane, for both lanes of a pair.
  static V Both(V w32) { return I::Or(w32, I::Sll32(w32, 16)); }

  // Every other variant: palette sources (the index is the key), blend
  // graph, brightness and the multiply and inverted kernels, as the scalar
  // pixel gives them. Channels go in pairs (blue with red, green with a zero
  // lane), after inversion and brightness; the fourth byte follows the
  // variant at the end.
  template <MemImgKernel Kernel, bool Graph, bool Bright, MemImgBlitSource Kind, bool Trans>
  struct General {
    V p16, p32, brightBlueRed, brightGreen, key;
    const uint32_t* palette;
    // The ramp in words, for gathering.
    alignas(32) uint32_t ramp[Graph ? 256 : 1];
    explicit General(const MemImgBlitValues& v)
        : p16(I::Set16(static_cast<int16_t>(v.blendParam))),
          p32(I::Set32(v.blendParam)),
          brightBlueRed(I::Set32(static_cast<int32_t>((v.bright & 0xFF) | (v.bright >> 16 & 0xFF) << 16))),
          brightGreen(I::Set32(static_cast<int32_t>(v.bright >> 8 & 0xFF))),
          key(I::Set32(static_cast<int32_t>(v.transColor))),
          palette(static_cast<const uint32_t*>(v.palette)) {
      if constexpr (Graph)
        for (int g = 0; g < 256; ++g) ramp[g] = v.ramp[g];
    }

    // The word of one form: the weights t and a in use or not.
    template <bool UseT, bool UseA>
    V Form(V s, V xBlueRed, V xGreen, V d, V t32, V a32) const {
      constexpr int weights = UseT + UseA;
      const V top = I::Set32(static_cast<int32_t>(0xFF000000u));
      const V dBlueRed = BlueRed(d), dGreen = I::And(GreenFourth(d), I::Set32(0xFF));
      // t * a fits the low lane; the high lanes stay 0.
      const V w32 = UseT && UseA ? I::Mul16(t32, a32) : UseT ? t32 : a32;
      const auto keepTop = [&](V blueRed, V green) { return I::Or(I::And(d, top), Join(blueRed, green)); };
      if constexpr (Kernel == MemImgKernel::Copy) {
        if constexpr (weights == 0) {
          if constexpr (!Bright) return s;
          else return keepTop(xBlueRed, xGreen);
        } else if constexpr (weights == 1) {
          return keepTop(Mix8<I>(xBlueRed, dBlueRed, Both(w32)), Mix8<I>(xGreen, dGreen, w32));
        } else {
          // (d * 2^16 + (x - d) * t * a) >> 16 as a mix by t * a.
          return keepTop(MixHigh<I>(xBlueRed, dBlueRed, Both(w32)), MixHigh<I>(xGreen, dGreen, w32));
        }
      } else if constexpr (Kernel == MemImgKernel::Mul) {
        const V blueRed = I::Mul16(xBlueRed, dBlueRed), green = I::Mul16(xGreen, dGreen);
        if constexpr (weights == 0) return keepTop(I::Srl16(blueRed, 8), I::Srl16(green, 8));
        const V high = I::MulHigh16(blueRed, Both(w32)), highGreen = I::MulHigh16(green, w32);
        if constexpr (weights == 1) return keepTop(high, highGreen);
        else return keepTop(I::Srl16(high, 8), I::Srl16(highGreen, 8));
      } else if constexpr (Kernel == MemImgKernel::Add || Kernel == MemImgKernel::Sub) {
        V blueRed, green;
        if constexpr (weights == 0) {
          blueRed = ScaleBy255<I>(xBlueRed, p16);
          green = ScaleBy255<I>(xGreen, p16);
        } else if constexpr (weights == 1) {
          const V wp = I::Mul16(w32, p32);
          blueRed = I::MulHigh16(xBlueRed, Both(wp));
          green = I::MulHigh16(xGreen, wp);
        } else {
          blueRed = I::Srl16(I::MulHigh16(I::Mul16(xBlueRed, p16), Both(w32)), 8);
          green = I::Srl16(I::MulHigh16(I::Mul16(xGreen, p16), w32), 8);
        }
        return Packed<Kernel == MemImgKernel::Add>(d, Join(blueRed, green));
      } else {
        // Modes 1 and 10 blend toward x, mode 11 toward x * d >> 8.
        V targetBlueRed = xBlueRed, targetGreen = xGreen;
        if constexpr (Kernel == MemImgKernel::MulOpacity) {
          targetBlueRed = I::Srl16(I::Mul16(xBlueRed, dBlueRed), 8);
          targetGreen = I::Srl16(I::Mul16(xGreen, dGreen), 8);
        }
        if constexpr (weights == 2)
          return keepTop(MixHigh24<I>(targetBlueRed, dBlueRed, Both(w32), p16), MixHigh24<I>(targetGreen, dGreen, w32, p16));
        const V w = weights == 0 ? I::Sll32(p32, 8) : I::Mul16(w32, p32);
        return keepTop(MixHigh<I>(targetBlueRed, dBlueRed, Both(w)), MixHigh<I>(targetGreen, dGreen, w));
      }
    }

    void operator()(const uint8_t* sp, uint8_t* dp, const uint8_t* gp) const {
      V s, hit = I::Zero();
      if constexpr (Kind == MemImgBlitSource::Palette) {
        s = I::Gather(palette, sp);
        if constexpr (Trans) hit = I::Eq32(I::Widen8(sp), key);
      } else {
        s = I::Load(sp);
        if constexpr (Kind == MemImgBlitSource::Direct && Trans) hit = I::Eq32(s, key);
      }
      constexpr bool alpha = Kind == MemImgBlitSource::DirectAlpha;
      if (Trans && !alpha && I::Mask32(hit) == kAll) return;
      const V a32 = alpha ? I::Srl32(s, 24) : I::Zero();
      const bool skipsZero = alpha && Trans && MemImgBlitSkipsZeroAlpha(Kernel);
      const V clear = I::Eq32(a32, I::Zero());
      if (skipsZero && I::Mask32(clear) == kAll) return;
      V t32 = I::Zero();
      if constexpr (Graph) t32 = I::Gather(ramp, gp);
      const V d = I::Load(dp);
      V xBlueRed = BlueRed(s), xGreen = I::And(GreenFourth(s), I::Set32(0xFF));
      if constexpr (Kernel == MemImgKernel::Inverse) {
        xBlueRed = I::Xor(xBlueRed, I::Set32(0x00FF00FF));
        xGreen = I::Xor(xGreen, I::Set32(0xFF));
      }
      if constexpr (Bright) {
        xBlueRed = ScaleBy255<I>(xBlueRed, brightBlueRed);
        xGreen = ScaleBy255<I>(xGreen, brightGreen);
      }
      V r;
      if constexpr (alpha && Trans) {
        // a = 255 takes the form without the alpha.
        const V opaque = I::Eq32(a32, I::Set32(255));
        const int opaqueMask = I::Mask32(opaque);
        if (opaqueMask == kAll) r = Form<Graph, false>(s, xBlueRed, xGreen, d, t32, a32);
        else if (opaqueMask == 0) r = Form<Graph, true>(s, xBlueRed, xGreen, d, t32, a32);
        else
          r = I::Select(opaque, Form<Graph, false>(s, xBlueRed, xGreen, d, t32, a32),
                        Form<Graph, true>(s, xBlueRed, xGreen, d, t32, a32));
        if (skipsZero) r = I::Select(clear, d, r);
      } else if constexpr (alpha) {
        // The copy without blend graph and brightness moves the pixel whole.
        constexpr bool useA = !(Kernel == MemImgKernel::Copy && !Graph && !Bright);
        r = Form<Graph, useA>(s, xBlueRed, xGreen, d, t32, a32);
      } else {
        r = Form<Graph, false>(s, xBlueRed, xGreen, d, t32, a32);
        if constexpr (Trans) r = I::Select(hit, d, r);
      }
      I::Store(dp, r);
    }
  };

  static constexpr int kDestinationBytes = 4;
  static constexpr int SourceBytes(MemImgBlitSource kind) { return kind == MemImgBlitSource::Palette ? 1 : 4; }

  template <typename Op>
  static void Run(const MemImgBlitValues& v, MemImgBlitLeafFunction leaf, const Op& op) {
    RunGroups<I::kBytes / 4, 4, 4>(v, leaf, op);
  }

  // Without transparency the opaque term is never taken.
  template <bool Add>
  static void RunAlphaTerm(const MemImgBlitValues& v, MemImgBlitLeafFunction leaf) {
    const V p16 = I::Set16(static_cast<int16_t>(v.blendParam)), p32 = I::Set32(v.blendParam);
    if (!v.transparency) Run(v, leaf, PackedAlphaTerm<Add, false, false>{p16, p32});
    else if (v.blendParam == 255) Run(v, leaf, PackedAlphaTerm<Add, true, false>{p16, p32});
    else Run(v, leaf, PackedAlphaTerm<Add, true, true>{p16, p32});
  }

  template <bool Add, bool Trans>
  static void RunPacked(const MemImgBlitValues& v, MemImgBlitLeafFunction leaf) {
    const V p16 = I::Set16(static_cast<int16_t>(v.blendParam));
    const V key = I::Set32(static_cast<int32_t>(v.transColor));
    if (v.blendParam == 255) Run(v, leaf, PackedTerm<Add, Trans, false>{p16, key});
    else Run(v, leaf, PackedTerm<Add, Trans, true>{p16, key});
  }

  // Runs the blit; the caller has ruled out overlapping images. The plain
  // variants most draws take have forms of their own. A palette copy without
  // weights is one look-up a pixel, which the scalar loop does faster than
  // lanes gathered one at a time.
  static void Blit(const MemImgBlitValues& v, MemImgKernel kernel, MemImgBlitLeafFunction leaf) {
    if (v.usePalette && kernel == MemImgKernel::Copy && !v.blendGraph && MemImgBrightIsOff(v.bright)) return leaf(v);
    if (v.usePalette || v.blendGraph || !MemImgBrightIsOff(v.bright) || !Plain(v, kernel, leaf))
      RunGenerally<Groups>(v, kernel, leaf);
  }

  // True when a form of the plain variants (a direct source without blend
  // graph and brightness) ran the blit.
  static bool Plain(const MemImgBlitValues& v, MemImgKernel kernel, MemImgBlitLeafFunction leaf) {
    const bool trans = v.transparency != 0;
    if (v.useAlpha) {
      if (kernel == MemImgKernel::Copy && !trans) {
        CopyRows<4>(v, leaf);
      } else if (kernel == MemImgKernel::Copy) {
        Run(v, leaf, AlphaCopy{});
      } else if (kernel == MemImgKernel::Alpha) {
        const V p32 = I::Set32(v.blendParam);
        if (trans) Run(v, leaf, FadedAlpha<true>{p32});
        else Run(v, leaf, FadedAlpha<false>{p32});
      } else if (kernel == MemImgKernel::Add) {
        RunAlphaTerm<true>(v, leaf);
      } else if (kernel == MemImgKernel::Sub) {
        RunAlphaTerm<false>(v, leaf);
      } else {
        return false;
      }
      return true;
    }
    switch (kernel) {
      case MemImgKernel::Copy:
        if (trans) Run(v, leaf, KeyCopy{I::Set32(static_cast<int32_t>(v.transColor))});
        else CopyRows<4>(v, leaf);
        return true;
      case MemImgKernel::Alpha:
        if (trans) Run(v, leaf, ConstantAlpha<true>(v.blendParam, v.transColor));
        else Run(v, leaf, ConstantAlpha<false>(v.blendParam, v.transColor));
        return true;
      case MemImgKernel::Add:
        if (trans) RunPacked<true, true>(v, leaf);
        else RunPacked<true, false>(v, leaf);
        return true;
      case MemImgKernel::Sub:
        if (trans) RunPacked<false, true>(v, leaf);
        else RunPacked<false, false>(v, leaf);
        return true;
      default:
        return false;
    }
  }
};

// RGB565 pixels, eight (SSE2) or sixteen (AVX2) a group: each channel in
// its own 16-bit lanes. Alpha sources hold the colour in their low two bytes
// and the alpha in the third.
template <typename I>
struct Groups565 {
  using V = typename I::V;
  static constexpr int kPixels = I::kBytes / 2;
  static constexpr int kAll = static_cast<int>((1ull << I::kBytes) - 1);  // of Mask8

  static V Red(V x) { return I::Srl16(x, 11); }
  static V Green(V x) { return I::And(I::Srl16(x, 5), I::Set16(63)); }
  static V Blue(V x) { return I::And(x, I::Set16(31)); }
  static V Compose(V r, V g, V b) { return I::Or(I::Or(I::Sll16(r, 11), I::Sll16(g, 5)), b); }
  // Each channel through f(source channel, destination channel).
  template <typename F>
  static V PerChannel(V s, V d, const F& f) {
    return Compose(f(Red(s), Red(d)), f(Green(s), Green(d)), f(Blue(s), Blue(d)));
  }
  // d + p * (x - d) / 255 toward zero, as the signed product table gives it:
  // |p * (x - d)| < 65535, where the scaling is exact.
  static V TableStep(V x, V d, V p16) {
    const V t = I::Sub16(x, d);
    const V negative = I::Sra16(t, 15);
    const V q = ScaleBy255<I>(I::Sub16(I::Xor(t, negative), negative), p16);
    return I::Add16(d, I::Sub16(I::Xor(q, negative), negative));
  }
  // The colours and the alphas of a group of alpha-source pixels.
  static V Colours(const uint8_t* sp) { return I::Narrow(I::Load(sp), I::Load(sp + I::kBytes)); }
  static V Alphas(const uint8_t* sp) {
    const V mask = I::Set32(0xFF);
    return I::Narrow(I::And(I::Srl32(I::Load(sp), 16), mask), I::And(I::Srl32(I::Load(sp + I::kBytes), 16), mask));
  }

  // The copy with the transparent colour: a key pixel keeps the destination.
  struct KeyCopy {
    V key;
    void operator()(const uint8_t* sp, uint8_t* dp) const {
      const V s = I::Load(sp);
      const V hit = I::Eq16(s, key);
      if (I::Mask8(hit) == 0) return I::Store(dp, s);
      I::Store(dp, I::Select(hit, I::Load(dp), s));
    }
  };

  // An alpha source copied without transparency: the colour whole.
  struct NarrowCopy {
    void operator()(const uint8_t* sp, uint8_t* dp) const { I::Store(dp, Colours(sp)); }
  };

  // With transparency: a = 0 keeps the destination, a = 255 stores the
  // colour, else each channel mixes by a.
  struct AlphaCopy {
    void operator()(const uint8_t* sp, uint8_t* dp) const {
      const V a = Alphas(sp);
      const V opaque = I::Eq16(a, I::Set16(255));
      const V s = Colours(sp);
      if (I::Mask8(opaque) == kAll) return I::Store(dp, s);
      if (I::Mask8(I::Eq16(a, I::Zero())) == kAll) return;
      const V d = I::Load(dp);
      const V mixed = PerChannel(s, d, [a](V x, V y) { return Mix8<I>(x, y, a); });
      I::Store(dp, I::Select(opaque, s, mixed));
    }
  };

  // An opaque source at parameter p (1..254) through the signed table.
  template <bool Trans>
  struct ConstantAlpha {
    V p16, key;
    void operator()(const uint8_t* sp, uint8_t* dp) const {
      const V s = I::Load(sp), d = I::Load(dp);
      V r = PerChannel(s, d, [this](V x, V y) { return TableStep(x, y, p16); });
      if constexpr (Trans) r = I::Select(I::Eq16(s, key), d, r);
      I::Store(dp, r);
    }
  };

  // An alpha source at parameter p: d + floor((x - d) * a * p / 65536); with
  // transparency a = 0 is skipped and a = 255 takes the opaque form.
  template <bool Trans>
  struct FadedAlpha {
    V p16;
    void operator()(const uint8_t* sp, uint8_t* dp) const {
      const V a = Alphas(sp);
      if (Trans && I::Mask8(I::Eq16(a, I::Zero())) == kAll) return;
      const V s = Colours(sp), d = I::Load(dp);
      const V w = I::Mul16(a, p16);
      V r = PerChannel(s, d, [w](V x, V y) { return MixHigh<I>(x, y, w); });
      if constexpr (Trans) {
        const V opaque = I::Eq16(a, I::Set16(255));
        if (I::Mask8(opaque) != 0)
          r = I::Select(opaque, PerChannel(s, d, [this](V x, V y) { return TableStep(x, y, p16); }), r);
        r = I::Select(I::Eq16(a, I::Zero()), d, r);
      }
      I::Store(dp, r);
    }
  };

  // The packed add or subtract in 16-bit lanes. The word forms carry red's
  // overflow into bit 16 and fill red from it; here that bit is the carry
  // (or the no-borrow) out of the lane.
  template <bool Add>
  static V Packed(V d, V u) {
    const V low = I::Set16(static_cast<int16_t>(0xF7DF));
    const V carries = I::Set16(0x0820);
    const V red = I::Set16(static_cast<int16_t>(0xF800));
    const V um = I::And(u, low);
    if constexpr (Add) {
      const V dm = I::And(d, low);
      const V sum = I::Add16(dm, um);
      // Carry out when um > ~dm.
      const V over = I::AndNot(I::Eq16(I::SubSaturated16(um, I::Xor(dm, I::Set16(-1))), I::Zero()), red);
      const V k = I::And(sum, carries);
      return I::Or(I::Or(sum, I::Sub16(k, I::Srl16(k, 5))), I::Or(over, I::And(I::Or(d, u), carries)));
    } else {
      const V dc = I::Or(d, carries);
      const V w = I::Sub16(dc, um);
      const V kept = I::And(I::Eq16(I::SubSaturated16(um, dc), I::Zero()), red);
      const V k = I::And(w, carries);
      return I::And(w, I::Or(I::Sub16(k, I::Srl16(k, 5)), kept));
    }
  }

  // Add or subtract of an opaque source: each channel scaled to
  // floor(p * x / 255); a key pixel keeps the destination.
  template <bool Add, bool Trans>
  struct PackedTerm {
    V p16, key;
    void operator()(const uint8_t* sp, uint8_t* dp) const {
      const V s = I::Load(sp), d = I::Load(dp);
      V r = Packed<Add>(d, Compose(ScaleBy255<I>(Red(s), p16), ScaleBy255<I>(Green(s), p16), ScaleBy255<I>(Blue(s), p16)));
      if constexpr (Trans) r = I::Select(I::Eq16(s, key), d, r);
      I::Store(dp, r);
    }
  };

  // Add or subtract of an alpha source: each channel first weighed by
  // floor(x * a / 256), then scaled by p; with transparency a = 0 keeps the
  // destination and a = 255 takes the unweighed channel.
  template <bool Add, bool Trans>
  struct PackedAlphaTerm {
    V p16;
    void operator()(const uint8_t* sp, uint8_t* dp) const {
      const V a = Alphas(sp);
      if (Trans && I::Mask8(I::Eq16(a, I::Zero())) == kAll) return;
      const V s = Colours(sp), d = I::Load(dp);
      V opaque = I::Zero();
      if constexpr (Trans) opaque = I::Eq16(a, I::Set16(255));
      const auto term = [&](V x) {
        V z = I::Srl16(I::Mul16(x, a), 8);
        if constexpr (Trans) z = I::Select(opaque, x, z);
        return ScaleBy255<I>(z, p16);
      };
      V r = Packed<Add>(d, Compose(term(Red(s)), term(Green(s)), term(Blue(s))));
      if constexpr (Trans) r = I::Select(I::Eq16(a, I::Zero()), d, r);
      I::Store(dp, r);
    }
  };

  template <int SourceBytes, typename Op>
  static void Run(const MemImgBlitValues& v, MemImgBlitLeafFunction leaf, const Op& op) {
    RunGroups<kPixels, SourceBytes, 2>(v, leaf, op);
  }

  // The add and subtract forms, by source kind and transparency.
  template <bool Add>
  static void RunPacked(const MemImgBlitValues& v, MemImgBlitLeafFunction leaf, bool keyed, V p16, V key) {
    if (v.useAlpha && v.transparency) Run<4>(v, leaf, PackedAlphaTerm<Add, true>{p16});
    else if (v.useAlpha) Run<4>(v, leaf, PackedAlphaTerm<Add, false>{p16});
    else if (keyed) Run<2>(v, leaf, PackedTerm<Add, true>{p16, key});
    else Run<2>(v, leaf, PackedTerm<Add, false>{p16, key});
  }

  // Every other variant, each channel in its own lanes as the scalar pixel
  // computes it: palette sources (the index is the key), blend graph,
  // brightness, the multiply and the inverted kernels.
  template <MemImgKernel Kernel, bool Graph, bool Bright, MemImgBlitSource Kind, bool Trans>
  struct General {
    V p16, bright[3], key;
    bool keyed;
    // The palette and the ramp in words, for gathering.
    alignas(32) uint32_t palette[Kind == MemImgBlitSource::Palette ? 256 : 1];
    alignas(32) uint32_t ramp[Graph ? 256 : 1];
    explicit General(const MemImgBlitValues& v)
        : p16(I::Set16(static_cast<int16_t>(v.blendParam))),
          bright{I::Set16(static_cast<int16_t>(v.bright >> 16 & 0xFF)), I::Set16(static_cast<int16_t>(v.bright >> 8 & 0xFF)),
                 I::Set16(static_cast<int16_t>(v.bright & 0xFF))},
          key(I::Set16(static_cast<int16_t>(v.transColor))),
          // A key above the pixel's (or the index's) bits never matches.
          keyed(v.transColor <= (Kind == MemImgBlitSource::Palette ? 0xFFu : 0xFFFFu)) {
      if constexpr (Kind == MemImgBlitSource::Palette)
        for (int i = 0; i < 256; ++i) palette[i] = static_cast<const uint16_t*>(v.palette)[i];
      if constexpr (Graph)
        for (int g = 0; g < 256; ++g) ramp[g] = v.ramp[g];
    }

    // One channel of n bits (0 red, 1 green, 2 blue): source c, after
    // inversion and brightness x, destination d.
    template <bool UseT, bool UseA>
    V Channel(int i, V c, V x, V d, V t, V a) const {
      constexpr int weights = UseT + UseA;
      const int n = i == 1 ? 6 : 5;
      const V ta = I::Mul16(t, a);
      if constexpr (Kernel == MemImgKernel::Copy) {
        if constexpr (weights == 0) return x;
        else if constexpr (weights == 1) return Mix8<I>(x, d, UseT ? t : a);
        else return MixHigh<I>(x, d, ta);
      } else if constexpr (Kernel == MemImgKernel::Mul) {
        const V xd = I::Mul16(x, d);
        if constexpr (weights == 0) return n == 6 ? I::Srl16(xd, 6) : I::Srl16(xd, 5);
        // xd * w >> (n + 8) as the high half of xd * (w << (8 - n)).
        else if constexpr (weights == 1) return I::MulHigh16(xd, n == 6 ? I::Sll16(UseT ? t : a, 2) : I::Sll16(UseT ? t : a, 3));
        else return n == 6 ? I::Srl16(I::MulHigh16(xd, ta), 6) : I::Srl16(I::MulHigh16(xd, ta), 5);
      } else if constexpr (Kernel == MemImgKernel::Add || Kernel == MemImgKernel::Sub) {
        // The weights come first, then p; an alpha without blend graph comes
        // before the brightness.
        V z;
        if constexpr (UseT && UseA) z = I::MulHigh16(x, ta);
        else if constexpr (UseT) z = I::Srl16(I::Mul16(x, t), 8);
        else if constexpr (UseA && Bright) z = ScaleBy255<I>(I::Srl16(I::Mul16(c, a), 8), bright[i]);
        else if constexpr (UseA) z = I::Srl16(I::Mul16(x, a), 8);
        else z = x;
        return ScaleBy255<I>(z, p16);
      } else {
        const V target =
            Kernel == MemImgKernel::MulOpacity ? (n == 6 ? I::Srl16(I::Mul16(x, d), 6) : I::Srl16(I::Mul16(x, d), 5)) : x;
        if constexpr (weights == 0) {
          return TableStep(target, d, p16);
        } else if constexpr (Kernel == MemImgKernel::MulOpacity && UseA && !UseT && !Bright) {
          const V pa = I::Mul16(a, p16);
          if (i != 1) return MixHigh<I>(target, d, pa);
          // Green keeps five more bits of its product: d + floor((q - 32 d) * p a / 2^21)
          // with q = c * d >> 1, as a floor (or ceiling) of 2^16, then of 2^5.
          const V q = I::Srl16(I::Mul16(c, d), 1), d32 = I::Sll16(d, 5);
          const V up = I::Srl16(I::MulHigh16(I::SubSaturated16(q, d32), pa), 5);
          const V down = I::Srl16(I::Add16(CeilingHigh<I>(I::SubSaturated16(d32, q), pa), I::Set16(31)), 5);
          return I::Sub16(I::Add16(d, up), down);
        } else if constexpr (weights == 1) {
          return MixHigh<I>(target, d, I::Mul16(UseT ? t : a, p16));
        } else {
          return MixHigh24<I>(target, d, ta, p16);
        }
      }
    }
    template <bool UseT, bool UseA>
    V Form(V s, V xr, V xg, V xb, V d, V t, V a) const {
      if constexpr (Kernel == MemImgKernel::Add || Kernel == MemImgKernel::Sub)
        return Packed<Kernel == MemImgKernel::Add>(
            d, Compose(Channel<UseT, UseA>(0, Red(s), xr, Red(d), t, a), Channel<UseT, UseA>(1, Green(s), xg, Green(d), t, a),
                       Channel<UseT, UseA>(2, Blue(s), xb, Blue(d), t, a)));
      return Compose(Channel<UseT, UseA>(0, Red(s), xr, Red(d), t, a), Channel<UseT, UseA>(1, Green(s), xg, Green(d), t, a),
                     Channel<UseT, UseA>(2, Blue(s), xb, Blue(d), t, a));
    }

    void operator()(const uint8_t* sp, uint8_t* dp, const uint8_t* gp) const {
      constexpr bool alpha = Kind == MemImgBlitSource::DirectAlpha;
      V s, hit = I::Zero(), a = I::Zero();
      if constexpr (Kind == MemImgBlitSource::Palette) {
        s = I::Gather16(palette, sp);
        if (Trans && keyed) hit = I::Eq16(I::Widen8To16(sp), key);
      } else if constexpr (alpha) {
        s = Colours(sp);
        a = Alphas(sp);
      } else {
        s = I::Load(sp);
        if (Trans && keyed) hit = I::Eq16(s, key);
      }
      if (Trans && !alpha && I::Mask8(hit) == kAll) return;
      const bool skipsZero = alpha && Trans && MemImgBlitSkipsZeroAlpha(Kernel);
      const V clear = I::Eq16(a, I::Zero());
      if (skipsZero && I::Mask8(clear) == kAll) return;
      const V t = Graph ? I::Gather16(ramp, gp) : I::Zero();
      const V d = I::Load(dp);
      V xr = Red(s), xg = Green(s), xb = Blue(s);
      if constexpr (Kernel == MemImgKernel::Inverse) {
        xr = I::Xor(xr, I::Set16(31));
        xg = I::Xor(xg, I::Set16(63));
        xb = I::Xor(xb, I::Set16(31));
      }
      if constexpr (Bright) {
        xr = ScaleBy255<I>(xr, bright[0]);
        xg = ScaleBy255<I>(xg, bright[1]);
        xb = ScaleBy255<I>(xb, bright[2]);
      }
      V r;
      if constexpr (alpha && Trans) {
        // a = 255 takes the form without the alpha.
        const V opaque = I::Eq16(a, I::Set16(255));
        const int opaqueMask = I::Mask8(opaque);
        if (opaqueMask == kAll) r = Form<Graph, false>(s, xr, xg, xb, d, t, a);
        else if (opaqueMask == 0) r = Form<Graph, true>(s, xr, xg, xb, d, t, a);
        else r = I::Select(opaque, Form<Graph, false>(s, xr, xg, xb, d, t, a), Form<Graph, true>(s, xr, xg, xb, d, t, a));
        if (skipsZero) r = I::Select(clear, d, r);
      } else if constexpr (alpha) {
        // The copy without blend graph and brightness moves the colour whole.
        constexpr bool useA = !(Kernel == MemImgKernel::Copy && !Graph && !Bright);
        r = Form<Graph, useA>(s, xr, xg, xb, d, t, a);
      } else {
        r = Form<Graph, false>(s, xr, xg, xb, d, t, a);
        if constexpr (Trans) r = I::Select(hit, d, r);
      }
      I::Store(dp, r);
    }
  };
  static constexpr int kDestinationBytes = 2;
  static constexpr int SourceBytes(MemImgBlitSource kind) {
    return kind == MemImgBlitSource::Palette ? 1 : kind == MemImgBlitSource::DirectAlpha ? 4 : 2;
  }

  // Runs the blit; the caller has ruled out overlapping images. The plain
  // variants most draws take have forms of their own.
  static void Blit(const MemImgBlitValues& v, MemImgKernel kernel, MemImgBlitLeafFunction leaf) {
    if (v.usePalette || v.blendGraph || !MemImgBrightIsOff(v.bright) || !Plain(v, kernel, leaf))
      RunGenerally<Groups565>(v, kernel, leaf);
  }

  // True when a form of the plain variants (a direct source without blend
  // graph and brightness) ran the blit.
  static bool Plain(const MemImgBlitValues& v, MemImgKernel kernel, MemImgBlitLeafFunction leaf) {
    const bool trans = v.transparency != 0;
    const V p16 = I::Set16(static_cast<int16_t>(v.blendParam));
    // A transparent colour with bits above the pixel's never matches.
    const bool keyed = trans && v.transColor <= 0xFFFF;
    const V key = I::Set16(static_cast<int16_t>(v.transColor));
    if (kernel == MemImgKernel::Add || kernel == MemImgKernel::Sub) {
      if (kernel == MemImgKernel::Add) RunPacked<true>(v, leaf, keyed, p16, key);
      else RunPacked<false>(v, leaf, keyed, p16, key);
      return true;
    }
    if (v.useAlpha) {
      if (kernel == MemImgKernel::Copy && trans) Run<4>(v, leaf, AlphaCopy{});
      else if (kernel == MemImgKernel::Copy) Run<4>(v, leaf, NarrowCopy{});
      else if (kernel == MemImgKernel::Alpha && trans) Run<4>(v, leaf, FadedAlpha<true>{p16});
      else if (kernel == MemImgKernel::Alpha) Run<4>(v, leaf, FadedAlpha<false>{p16});
      else return false;
      return true;
    }
    if (kernel == MemImgKernel::Copy && keyed) Run<2>(v, leaf, KeyCopy{key});
    else if (kernel == MemImgKernel::Copy) CopyRows<2>(v, leaf);
    else if (kernel == MemImgKernel::Alpha && keyed) Run<2>(v, leaf, ConstantAlpha<true>{p16, key});
    else if (kernel == MemImgKernel::Alpha) Run<2>(v, leaf, ConstantAlpha<false>{p16, key});
    else return false;
    return true;
  }
};

template <typename G, size_t Index>
void RunGeneral(const MemImgBlitValues& v, MemImgBlitLeafFunction leaf) {
  constexpr auto kernel = static_cast<MemImgKernel>(Index / 24 + 1);
  constexpr auto kind = static_cast<MemImgBlitSource>((Index / 2) % 3);
  const typename G::template General<kernel, (Index / 12) % 2 != 0, (Index / 6) % 2 != 0, kind, Index % 2 != 0> op(v);
  RunGroups<G::kPixels, G::SourceBytes(kind), G::kDestinationBytes>(v, leaf, op);
}

template <typename G, size_t... Index>
constexpr std::array<GroupLoop, sizeof...(Index)> GeneralTable(std::index_sequence<Index...>) {
  return {&RunGeneral<G, Index>...};
}

template <typename G>
void RunGenerally(const MemImgBlitValues& v, MemImgKernel kernel, MemImgBlitLeafFunction leaf) {
  static constexpr auto table = GeneralTable<G>(std::make_index_sequence<7 * 2 * 2 * 3 * 2>());
  table[MemImgBlitLeafIndex(v, kernel)](v, leaf);
}

}  // namespace
