#pragma once
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

#include "Software/MemImg.h"

// Fills the rectangle (corners in any order; null = the whole image), clipped
// to DrawArea only, with a pixel value of the image's format through the
// blend kernel of the draw state. Palette, alpha and 8-bit images are skipped.
void MemImgFillRect(MEMIMG* image, const GraphicsRect* rect, uint32_t colour);

// Sets `count` pixels from `row` to `value`: one by one up to a 16-byte
// boundary, then 64 bytes a step.
template <typename Pixel>
void MemImgFillRow(Pixel* row, int count, Pixel value) {
  Pixel* end = row + count;
  while (row < end && (reinterpret_cast<uintptr_t>(row) & 15) != 0) *row++ = value;
  const uint32_t word = value * (sizeof(Pixel) == 1 ? 0x01010101u : sizeof(Pixel) == 2 ? 0x10001u : 1u);
  const __m128i pattern = _mm_set1_epi32(static_cast<int32_t>(word));
  constexpr int perBlock = 64 / sizeof(Pixel);
  for (; end - row >= perBlock; row += perBlock) {
    __m128i* p = reinterpret_cast<__m128i*>(row);
    _mm_store_si128(p, pattern);
    _mm_store_si128(p + 1, pattern);
    _mm_store_si128(p + 2, pattern);
    _mm_store_si128(p + 3, pattern);
  }
  std::fill(row, end, value);
}
