// Blit body for XRGB8888 images. The commonest loops also have SSE2 forms
// that give the same bytes four pixels at a time.
#include <emmintrin.h>

#include <cstdint>
#include <utility>

#include "Software/MemImgBlitBody.h"

namespace {

__m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

__m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Bit i set when pixel i of the group has alpha 0.
int AlphaZeroMask(__m128i s) {
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_srli_epi32(s, 24), _mm_setzero_si128())));
}

// Copy with alpha and transparency: a = 0 keeps the destination, a = 255
// stores the source whole, else each colour byte is (d * 256 + (s - d) * a) >> 8
// (exact in 16 bits: the true value lies in 0..65280), fourth byte kept. The
// mix at a = 0 and at weight 0 (the fourth byte) gives d itself.
struct AlphaCopy {
  void operator()(const uint8_t* sp, uint8_t* dp) const {
    const __m128i s = Load(sp);
    const __m128i a32 = _mm_srli_epi32(s, 24);
    const __m128i opaque = _mm_cmpeq_epi32(a32, _mm_set1_epi32(255));
    const int full4 = _mm_movemask_ps(_mm_castsi128_ps(opaque));
    if (full4 == 0xF) return Store(dp, s);
    const __m128i zero = _mm_setzero_si128();
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a32, zero))) == 0xF) return;
    const __m128i d = Load(dp);
    const __m128i colours = _mm_set_epi32(0xFFFF, -1, 0xFFFF, -1);
    const __m128i a16 = _mm_or_si128(a32, _mm_slli_epi32(a32, 16));
    auto mixHalf = [](__m128i s16, __m128i d16, __m128i w16) {
      const __m128i t = _mm_add_epi16(_mm_slli_epi16(d16, 8), _mm_mullo_epi16(_mm_sub_epi16(s16, d16), w16));
      return _mm_srli_epi16(t, 8);
    };
    const __m128i lo = mixHalf(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero),
                               _mm_and_si128(_mm_unpacklo_epi32(a16, a16), colours));
    const __m128i hi = mixHalf(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero),
                               _mm_and_si128(_mm_unpackhi_epi32(a16, a16), colours));
    const __m128i mixed = _mm_packus_epi16(lo, hi);
    Store(dp, Select(opaque, s, mixed));
  }
};

// The plain copy with the transparent colour: a key pixel keeps the destination.
struct KeyCopy {
  __m128i key;
  void operator()(const uint8_t* sp, uint8_t* dp) const {
    const __m128i s = Load(sp);
    const __m128i hit = _mm_cmpeq_epi32(s, key);
    if (_mm_movemask_epi8(hit) == 0) return Store(dp, s);
    Store(dp, Select(hit, Load(dp), s));
  }
};

// The alpha blend of an opaque source at parameter p (1..254): each colour
// byte (d * (256 - p) + s * p) >> 8, below 2^16 in 16-bit lanes; the fourth
// byte kept by weights 256 and 0. With transparency a key pixel keeps the
// destination.
template <bool Trans>
struct ConstantAlpha {
  __m128i keep, weight, key;
  ConstantAlpha(int32_t p, uint32_t transColor)
      : keep(_mm_setr_epi16(static_cast<int16_t>(256 - p), static_cast<int16_t>(256 - p),
                            static_cast<int16_t>(256 - p), 256, static_cast<int16_t>(256 - p),
                            static_cast<int16_t>(256 - p), static_cast<int16_t>(256 - p), 256)),
        weight(_mm_setr_epi16(static_cast<int16_t>(p), static_cast<int16_t>(p), static_cast<int16_t>(p), 0,
                              static_cast<int16_t>(p), static_cast<int16_t>(p), static_cast<int16_t>(p), 0)),
        key(_mm_set1_epi32(static_cast<int32_t>(transColor))) {}
  void operator()(const uint8_t* sp, uint8_t* dp) const {
    const __m128i s = Load(sp), d = Load(dp);
    const __m128i zero = _mm_setzero_si128();
    const auto mix = [this](__m128i s16, __m128i d16) {
      return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d16, keep), _mm_mullo_epi16(s16, weight)), 8);
    };
    __m128i r = _mm_packus_epi16(mix(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero)),
                                 mix(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero)));
    if constexpr (Trans) r = Select(_mm_cmpeq_epi32(s, key), d, r);
    Store(dp, r);
  }
};

// The alpha blend of an alpha source at parameter p: each colour byte
// d + floor((s - d) * w / 65536) with w = a * p, or with transparency w = 256 p
// at a = 255 (the opaque form, the same value) and a skip at a = 0 (w = 0 is
// the same value). In 16-bit lanes: the rising part is the high half of
// (s - d) * w, the falling part the high half of (d - s) * w rounded up.
template <bool Trans>
struct FadedAlpha {
  __m128i p16;
  void operator()(const uint8_t* sp, uint8_t* dp) const {
    const __m128i s = Load(sp);
    if (Trans && AlphaZeroMask(s) == 0xF) return;
    const __m128i d = Load(dp);
    const __m128i zero = _mm_setzero_si128();
    __m128i a32 = _mm_srli_epi32(s, 24);
    __m128i w32 = _mm_mullo_epi16(a32, p16);
    if constexpr (Trans) w32 = Select(_mm_cmpeq_epi32(a32, _mm_set1_epi32(255)), _mm_slli_epi32(p16, 8), w32);
    const __m128i w16 = _mm_or_si128(w32, _mm_slli_epi32(w32, 16));
    // The fourth byte takes weight 0: kept.
    const __m128i colours = _mm_set_epi32(0xFFFF, -1, 0xFFFF, -1);
    const auto mix = [zero](__m128i s16, __m128i d16, __m128i w) {
      const __m128i up = _mm_mulhi_epu16(_mm_subs_epu16(s16, d16), w);
      const __m128i fall = _mm_subs_epu16(d16, s16);
      const __m128i downLow = _mm_mullo_epi16(fall, w);
      // down = high half, plus 1 when the low half is not 0.
      const __m128i down = _mm_add_epi16(_mm_mulhi_epu16(fall, w),
                                         _mm_andnot_si128(_mm_cmpeq_epi16(downLow, zero), _mm_set1_epi16(1)));
      return _mm_sub_epi16(_mm_add_epi16(d16, up), down);
    };
    const __m128i lo = mix(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero),
                           _mm_and_si128(_mm_unpacklo_epi32(w16, w16), colours));
    const __m128i hi = mix(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero),
                           _mm_and_si128(_mm_unpackhi_epi32(w16, w16), colours));
    Store(dp, _mm_packus_epi16(lo, hi));
  }
};

// Add or subtract without weights: u = floor(p * x / 255) per channel, as
// (v + 1 + (v >> 8)) >> 8 with v = p * x (exact for bytes), or u = x at
// p = 255, then the packed operation on whole words. With transparency the
// key keeps the destination.
template <bool Add, bool Trans, bool Scaled>
struct PackedTerm {
  __m128i p16, key;
  void operator()(const uint8_t* sp, uint8_t* dp) const {
    const __m128i s = Load(sp), d = Load(dp);
    const __m128i zero = _mm_setzero_si128();
    auto scale = [this](__m128i x16) {
      const __m128i v = _mm_mullo_epi16(x16, p16);
      return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_set1_epi16(1)), _mm_srli_epi16(v, 8)), 8);
    };
    // The fourth byte of the term is no channel: cleared as in the scalar
    // form (the add's mask clears it anyway).
    __m128i u = s;
    if constexpr (Scaled) u = _mm_packus_epi16(scale(_mm_unpacklo_epi8(s, zero)), scale(_mm_unpackhi_epi8(s, zero)));
    const __m128i carries = _mm_set1_epi32(0x01010100);
    __m128i result;
    if constexpr (Add) {
      const __m128i low = _mm_set1_epi32(0x00FEFEFF);
      const __m128i sum = _mm_add_epi32(_mm_and_si128(d, low), _mm_and_si128(u, low));
      const __m128i k = _mm_and_si128(sum, carries);
      result = _mm_or_si128(_mm_or_si128(sum, _mm_sub_epi32(k, _mm_srli_epi32(k, 8))),
                            _mm_and_si128(_mm_or_si128(d, u), _mm_set1_epi32(0x00010100)));
    } else {
      const __m128i w = _mm_sub_epi32(_mm_or_si128(d, carries), _mm_and_si128(u, _mm_set1_epi32(0x00FEFEFF)));
      const __m128i k = _mm_and_si128(w, carries);
      result = _mm_and_si128(w, _mm_sub_epi32(k, _mm_srli_epi32(k, 8)));
    }
    if constexpr (Trans) result = Select(_mm_cmpeq_epi32(s, key), d, result);
    Store(dp, result);
  }
};

// Runs op over the columns that fill whole groups of four, then the scalar
// leaf over the rest of each line.
template <typename Op>
void RunGroups(const MemImgBlitValues& v, MemImgBlitLeafFunction leaf, const Op& op) {
  const int32_t groups = v.width / 4;
  const int32_t restBytes = (v.width - groups * 4) * 4;
  const uint8_t* s = v.source;
  uint8_t* d = v.destination;
  for (int32_t line = 0; line < v.height; ++line) {
    for (int32_t i = 0; i < groups; ++i, s += 16, d += 16) op(s, d);
    s += v.sourceSkip + restBytes;
    d += v.destinationSkip + restBytes;
  }
  if (restBytes == 0) return;
  MemImgBlitValues rest = v;
  rest.width = v.width - groups * 4;
  rest.source += groups * 16;
  rest.destination += groups * 16;
  rest.sourceSkip += groups * 16;
  rest.destinationSkip += groups * 16;
  leaf(rest);
}

// The groups read four source pixels before writing any, and the rest runs
// after them: only images that share no bytes may take that order.
bool Overlap(const MemImgBlitValues& v) {
  const auto span = [&v](const uint8_t* first, int32_t skip) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(first);
    return std::pair<uintptr_t, uintptr_t>{begin, begin + static_cast<uintptr_t>(v.width * 4 + skip) * v.height};
  };
  const auto source = span(v.source, v.sourceSkip), destination = span(v.destination, v.destinationSkip);
  return source.first < destination.second && destination.first < source.second;
}

template <bool Add, bool Trans>
void RunPacked(const MemImgBlitValues& v, MemImgBlitLeafFunction leaf) {
  const __m128i p16 = _mm_set1_epi16(static_cast<int16_t>(v.blendParam));
  const __m128i key = _mm_set1_epi32(static_cast<int32_t>(v.transColor));
  if (v.blendParam == 255) RunGroups(v, leaf, PackedTerm<Add, Trans, false>{p16, key});
  else RunGroups(v, leaf, PackedTerm<Add, Trans, true>{p16, key});
}

// True when an SSE2 form ran the blit.
bool BlitSse2(const MemImgBlitValues& v, MemImgBlitLeafFunction leaf) {
  if (v.usePalette || v.blendGraph || !MemImgBrightIsOff(v.bright) || Overlap(v)) return false;
  const MemImgKernel kernel = MemImgBlitChooseKernel(v);
  const bool trans = v.transparency != 0;
  if (v.useAlpha) {
    if (kernel == MemImgKernel::Copy && trans) {
      RunGroups(v, leaf, AlphaCopy{});
    } else if (kernel == MemImgKernel::Alpha) {
      const __m128i p16 = _mm_set1_epi32(v.blendParam);
      if (trans) RunGroups(v, leaf, FadedAlpha<true>{p16});
      else RunGroups(v, leaf, FadedAlpha<false>{p16});
    } else {
      return false;
    }
    return true;
  }
  switch (kernel) {
    case MemImgKernel::Copy:
      if (trans) {
        RunGroups(v, leaf, KeyCopy{_mm_set1_epi32(static_cast<int32_t>(v.transColor))});
      } else {
        // Sixty-four bytes a step; the scalar leaf takes the last pixels.
        const int32_t blocks = v.width / 16;
        const uint8_t* s = v.source;
        uint8_t* d = v.destination;
        for (int32_t line = 0; line < v.height; ++line) {
          for (int32_t i = 0; i < blocks; ++i, s += 64, d += 64) {
            const __m128i a = Load(s), b = Load(s + 16), c = Load(s + 32), e = Load(s + 48);
            Store(d, a);
            Store(d + 16, b);
            Store(d + 32, c);
            Store(d + 48, e);
          }
          s += v.sourceSkip + (v.width - blocks * 16) * 4;
          d += v.destinationSkip + (v.width - blocks * 16) * 4;
        }
        if (v.width % 16 != 0) {
          MemImgBlitValues rest = v;
          rest.width = v.width % 16;
          rest.source += blocks * 64;
          rest.destination += blocks * 64;
          rest.sourceSkip += blocks * 64;
          rest.destinationSkip += blocks * 64;
          leaf(rest);
        }
      }
      return true;
    case MemImgKernel::Alpha:
      if (trans) RunGroups(v, leaf, ConstantAlpha<true>(v.blendParam, v.transColor));
      else RunGroups(v, leaf, ConstantAlpha<false>(v.blendParam, v.transColor));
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

}  // namespace

void MemImgBlitBody32(const MemImgBlitValues& v) {
  const MemImgBlitLeafFunction leaf = MemImgBlitChooseLeaf<MemImgXRGB8888>(v);
  if (leaf && !BlitSse2(v, leaf)) leaf(v);
}
