// Blit body for XRGB8888 images. The commonest loops also have vector forms
// that give the same bytes: SSE2 everywhere, AVX2 where the processor has it.
#include <emmintrin.h>

#include <cstdint>
#include <utility>

#include "Software/MemImgBlitBody.h"
#include "Software/MemImgBlit32Avx2.h"
#include "Software/MemImgBlitGroups.h"

int MemImgBlitVectorLevel = -1;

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
};

// The groups read a whole group of source pixels before writing any, and
// the rest runs after them: only images that share no bytes may take that
// order.
bool Overlap(const MemImgBlitValues& v) {
  const auto span = [&v](const uint8_t* first, int32_t skip) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(first);
    return std::pair<uintptr_t, uintptr_t>{begin, begin + static_cast<uintptr_t>(v.width * 4 + skip) * v.height};
  };
  const auto source = span(v.source, v.sourceSkip), destination = span(v.destination, v.destinationSkip);
  return source.first < destination.second && destination.first < source.second;
}

int VectorLevel() {
  if (MemImgBlitVectorLevel < 0) {
    __builtin_cpu_init();
    MemImgBlitVectorLevel = __builtin_cpu_supports("avx2") ? MemImgBlitAvx2 : MemImgBlitSse2;
  }
  return MemImgBlitVectorLevel;
}

// True when a vector form ran the blit.
bool BlitVectors(const MemImgBlitValues& v, MemImgBlitLeafFunction leaf) {
  const int level = VectorLevel();
  if (level < MemImgBlitSse2 || v.usePalette || v.blendGraph || !MemImgBrightIsOff(v.bright) || Overlap(v))
    return false;
  const MemImgKernel kernel = MemImgBlitChooseKernel(v);
  if (level >= MemImgBlitAvx2) return MemImgBlitBody32Avx2(v, kernel, leaf);
  return Groups<Sse2>::Blit(v, kernel, leaf);
}

}  // namespace

void MemImgBlitBody32(const MemImgBlitValues& v) {
  const MemImgBlitLeafFunction leaf = MemImgBlitChooseLeaf<MemImgXRGB8888>(v);
  if (leaf && !BlitVectors(v, leaf)) leaf(v);
}
