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

// Copy with alpha and transparency: a = 0 keeps the destination, a = 255
// stores the source whole, else each colour byte is (d * 256 + (s - d) * a) >> 8
// (exact in 16 bits: the true value lies in 0..65280), fourth byte kept.
struct AlphaCopy {
  __m128i operator()(__m128i s, __m128i d) const {
    const __m128i zero = _mm_setzero_si128();
    const __m128i a32 = _mm_srli_epi32(s, 24);
    auto mixHalf = [](__m128i s16, __m128i d16, __m128i a16) {
      const __m128i t = _mm_add_epi16(_mm_slli_epi16(d16, 8), _mm_mullo_epi16(_mm_sub_epi16(s16, d16), a16));
      return _mm_srli_epi16(t, 8);
    };
    // Alpha of each pixel in all four of its 16-bit lanes.
    const __m128i a16 = _mm_or_si128(a32, _mm_slli_epi32(a32, 16));
    const __m128i aLo = _mm_unpacklo_epi32(a16, a16), aHi = _mm_unpackhi_epi32(a16, a16);
    const __m128i lo = mixHalf(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), aLo);
    const __m128i hi = mixHalf(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), aHi);
    const __m128i mixed = Select(_mm_set1_epi32(0x00FFFFFF), _mm_packus_epi16(lo, hi), d);
    const __m128i opaque = _mm_cmpeq_epi32(a32, _mm_set1_epi32(255));
    const __m128i clear = _mm_cmpeq_epi32(a32, zero);
    return Select(clear, d, Select(opaque, s, mixed));
  }
};

// Add or subtract without weights: u = floor(p * x / 255) per channel, as
// (v + 1 + (v >> 8)) >> 8 with v = p * x (exact for bytes), then the packed
// operation on whole words. With transparency the key keeps the destination.
template <bool Add, bool Trans>
struct PackedTerm {
  __m128i p16, key;
  __m128i operator()(__m128i s, __m128i d) const {
    const __m128i zero = _mm_setzero_si128();
    auto scale = [this](__m128i x16) {
      const __m128i v = _mm_mullo_epi16(x16, p16);
      return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_set1_epi16(1)), _mm_srli_epi16(v, 8)), 8);
    };
    // The fourth byte of the term is no channel: cleared as in the scalar form.
    const __m128i u = _mm_and_si128(
        _mm_packus_epi16(scale(_mm_unpacklo_epi8(s, zero)), scale(_mm_unpackhi_epi8(s, zero))),
        _mm_set1_epi32(0x00FFFFFF));
    const __m128i carries = _mm_set1_epi32(0x01010100);
    __m128i result;
    if constexpr (Add) {
      const __m128i low = _mm_set1_epi32(0x00FEFEFF);
      const __m128i sum = _mm_add_epi32(_mm_and_si128(d, low), _mm_and_si128(u, low));
      const __m128i k = _mm_and_si128(sum, carries);
      result = _mm_or_si128(_mm_or_si128(sum, _mm_sub_epi32(k, _mm_srli_epi32(k, 8))),
                            _mm_and_si128(_mm_or_si128(d, u), _mm_set1_epi32(0x00010100)));
    } else {
      const __m128i w = _mm_sub_epi32(_mm_or_si128(d, carries), _mm_and_si128(u, _mm_set1_epi32(0xFEFEFEFF)));
      const __m128i k = _mm_and_si128(w, carries);
      result = _mm_and_si128(w, _mm_sub_epi32(k, _mm_srli_epi32(k, 8)));
    }
    if constexpr (Trans) result = Select(_mm_cmpeq_epi32(s, key), d, result);
    return result;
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
    for (int32_t i = 0; i < groups; ++i, s += 16, d += 16) {
      const __m128i result = op(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(d)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), result);
    }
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

// True when an SSE2 form ran the blit.
bool BlitSse2(const MemImgBlitValues& v, MemImgBlitLeafFunction leaf) {
  if (v.usePalette || v.blendGraph || !MemImgBrightIsOff(v.bright) || Overlap(v)) return false;
  const MemImgKernel kernel = MemImgBlitChooseKernel(v);
  if (v.useAlpha) {
    if (kernel != MemImgKernel::Copy || !v.transparency) return false;
    RunGroups(v, leaf, AlphaCopy{});
    return true;
  }
  if (kernel != MemImgKernel::Add && kernel != MemImgKernel::Sub) return false;
  const __m128i p16 = _mm_set1_epi16(static_cast<int16_t>(v.blendParam));
  const __m128i key = _mm_set1_epi32(static_cast<int32_t>(v.transColor));
  if (kernel == MemImgKernel::Add) {
    if (v.transparency) RunGroups(v, leaf, PackedTerm<true, true>{p16, key});
    else RunGroups(v, leaf, PackedTerm<true, false>{p16, key});
  } else {
    if (v.transparency) RunGroups(v, leaf, PackedTerm<false, true>{p16, key});
    else RunGroups(v, leaf, PackedTerm<false, false>{p16, key});
  }
  return true;
}

}  // namespace

void MemImgBlitBody32(const MemImgBlitValues& v) {
  const MemImgBlitLeafFunction leaf = MemImgBlitChooseLeaf<MemImgXRGB8888>(v);
  if (leaf && !BlitSse2(v, leaf)) leaf(v);
}
