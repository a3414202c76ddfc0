// The blit's vector loops 32 bytes a group; this source alone is built for
// AVX2 and runs only where the processor has it.
#include <immintrin.h>

#include <cstdint>

#include "Software/MemImgBlitAvx2.h"
#include "Software/MemImgBlitGroups.h"

namespace {

struct Avx2 {
  using V = __m256i;
  static constexpr int kBytes = 32;
  static V Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static V Zero() { return _mm256_setzero_si256(); }
  static V Set32(int32_t x) { return _mm256_set1_epi32(x); }
  static V Set16(int16_t x) { return _mm256_set1_epi16(x); }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
  static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
  static V SubSaturated16(V a, V b) { return _mm256_subs_epu16(a, b); }
  static V AddSaturated8(V a, V b) { return _mm256_adds_epu8(a, b); }
  static V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
  static V Sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
  static V Mul16(V a, V b) { return _mm256_mullo_epi16(a, b); }
  static V MulHigh16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
  static V Eq16(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
  static V Eq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
  static V Srl16(V a, int n) { return _mm256_srli_epi16(a, n); }
  static V Sll16(V a, int n) { return _mm256_slli_epi16(a, n); }
  static V Srl32(V a, int n) { return _mm256_srli_epi32(a, n); }
  static V Sll32(V a, int n) { return _mm256_slli_epi32(a, n); }
  static int Mask32(V a) { return _mm256_movemask_ps(_mm256_castsi256_ps(a)); }
  static V Select(V mask, V yes, V no) { return _mm256_blendv_epi8(no, yes, mask); }
  static V Sra16(V a, int n) { return _mm256_srai_epi16(a, n); }
  static V Sra32(V a, int n) { return _mm256_srai_epi32(a, n); }
  static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
  static int Mask8(V a) { return _mm256_movemask_epi8(a); }
  // The low halves of the 32-bit lanes of a, then of b, as 16-bit lanes:
  // the pack works per 128-bit half, the permutation puts the quarters back.
  static V Narrow(V a, V b) {
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(Sra32(Sll32(a, 16), 16), Sra32(Sll32(b, 16), 16)), 0xD8);
  }
  // No bit of b set in a; every bit of b set in a.
  static bool NoneSet(V a, V b) { return _mm256_testz_si256(a, b) != 0; }
  static bool AllSet(V a, V b) { return _mm256_testc_si256(a, b) != 0; }
  // Eight bytes as 32-bit lanes, and the table's words they index.
  static V Widen8(const uint8_t* p) { return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
  static V Gather(const uint32_t* table, const uint8_t* p) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), Widen8(p), 4);
  }
  // The same for sixteen bytes in 16-bit lanes (table words below 2^16).
  static V Widen8To16(const uint8_t* p) { return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
  static V Gather16(const uint32_t* table, const uint8_t* p) { return Narrow(Gather(table, p), Gather(table, p + 8)); }
};

}  // namespace

void MemImgBlitBody16Avx2(const MemImgBlitValues& v, MemImgKernel kernel, MemImgBlitLeafFunction leaf) {
  Groups565<Avx2>::Blit(v, kernel, leaf);
  _mm256_zeroupper();
}

void MemImgBlitBody32Avx2(const MemImgBlitValues& v, MemImgKernel kernel, MemImgBlitLeafFunction leaf) {
  Groups<Avx2>::Blit(v, kernel, leaf);
  // The next SSE code runs without the cost of a state change.
  _mm256_zeroupper();
}
