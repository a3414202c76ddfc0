// The YUV frame converters' loops two groups of 16 pixels a step, one in
// each 16-byte lane; this source alone is built for AVX2.
#include "Image/BaseImageYuvAvx2.h"

#include <immintrin.h>

#include "Image/BaseImageYuvRows.h"

namespace {

struct Avx2 {
  using V = __m256i;
  static constexpr int kPixels = 32;
  static V Zero() { return _mm256_setzero_si256(); }
  static V Set16(int16_t x) { return _mm256_set1_epi16(x); }
  static V SetPairs(int16_t a, int16_t b) {
    return _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16 |
                                                  static_cast<uint16_t>(a)));
  }
  // Group k's bytes (k = 0, 1, one a lane): 16 at p + 16k, 8 at p + 8k
  // (low half); spread groups' 32 (lo, hi) as they lie, 64 bytes from p.
  static V Bytes16(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static V Bytes8(const uint8_t* p) {
    return _mm256_set_m128i(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  }
  static void Bytes32(const uint8_t* p, V* lo, V* hi) {
    *lo = Bytes16(p);
    *hi = Bytes16(p + 32);
  }
  static V UnpackLo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
  static V UnpackHi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
  static V UnpackLo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
  static V UnpackHi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
  static V UnpackLo32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
  static V UnpackHi32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  static V Srl16By8(V x) { return _mm256_srli_epi16(x, 8); }
  static V Sll32By16(V x) { return _mm256_slli_epi32(x, 16); }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static V SwapWordPairs(V x) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(x, 0xB1), 0xB1); }
  static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
  static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
  static V Madd(V a, V b) { return _mm256_madd_epi16(a, b); }
  static V Sra32(V x, int n) { return _mm256_sra_epi32(x, _mm_cvtsi32_si128(n)); }
  static V Packs32(V a, V b) { return _mm256_packs_epi32(a, b); }
  static V Packus16(V a, V b) { return _mm256_packus_epi16(a, b); }
  // Both groups of bytes of each, interleaved in order into 64 bytes at out.
  static void Interleave8(V a, V b, uint8_t* out) {
    const V lo = _mm256_unpacklo_epi8(a, b), hi = _mm256_unpackhi_epi8(a, b);
    StoreGroups<false>(out, _mm256_permute2x128_si256(lo, hi, 0x20));
    StoreGroups<false>(out + 32, _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  // Group k's 16 bytes at out + 16k; spread groups' halves back in order.
  template <bool Spread>
  static void StoreGroups(uint8_t* out, V x) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), Spread ? _mm256_permute4x64_epi64(x, 0xD8) : x);
  }
  // Group k's 64 output bytes at out + 64k, from the quarters of each lane
  // (of a spread group: its first eight pixels in a and b, the rest in c and d).
  template <bool Spread>
  static void StoreQuarters(uint8_t* out, V a, V b, V c, V d) {
    const V first = _mm256_permute2x128_si256(a, b, 0x20), second = _mm256_permute2x128_si256(c, d, 0x20);
    const V third = _mm256_permute2x128_si256(a, b, 0x31), fourth = _mm256_permute2x128_si256(c, d, 0x31);
    StoreGroups<false>(out, first);
    StoreGroups<false>(out + 32, Spread ? third : second);
    StoreGroups<false>(out + 64, Spread ? second : third);
    StoreGroups<false>(out + 96, fourth);
  }
};

}  // namespace

void BaseImage_DecodeYuvRowsAvx2(BaseImageYuvLayout layout, const uint8_t* frame, int width, int height,
                                 const BASEIMAGE& image) {
  YuvRows<Avx2>::Decode(layout, frame, width, height, image);
}

void BaseImage_SplitYuvRowsAvx2(BaseImageYuvLayout layout, const uint8_t* frame, int width, int height,
                                uint8_t* yPlane, uint8_t* uvPlane, int uvPitch, int uvRows) {
  YuvRows<Avx2>::Split(layout, frame, width, height, yPlane, uvPlane, uvPitch, uvRows);
}
