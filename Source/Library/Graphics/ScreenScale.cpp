/*
 * Enlarges an image by a whole factor, row by row: each source row is widened once into the first
 * of its destination rows, which is then copied to the others. Pixels are moved as 16-bit or
 * 32-bit units without looking at their colours. Doubling 32-bit pixels has an SSE2 path.
 */
#include "Graphics/ScreenScale.h"

#include <emmintrin.h>

#include <cstring>

namespace {

template <typename Pixel>
void EnlargeRow(const Pixel* in, int width, int factor, Pixel* out) {
  for (int x = 0; x < width; ++x) {
    for (int i = 0; i < factor; ++i) *out++ = in[x];
  }
}

// The common case, 32-bit pixels doubled, four pixels at a time.
void DoubleRow32(const uint32_t* in, int width, uint32_t* out) {
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    // Pixels a b c d become a a b b here and c c d d in the next store; the unaligned forms put no
    // demand on row addresses.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), _mm_unpacklo_epi32(v, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x + 4), _mm_unpackhi_epi32(v, v));
  }
  // Handles the last 0 to 3 pixels: a width of 10 leaves 2.
  EnlargeRow(in + x, width - x, 2, out + 2 * x);
}

template <typename Pixel>
void Enlarge(const uint8_t* source, size_t sourcePitch, int width, int height, int factor, uint8_t* destination,
             size_t destinationPitch) {
  // Counts pixels only, so the row copies leave any destination padding alone.
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(factor) * sizeof(Pixel);
  for (int y = 0; y < height; ++y) {
    const auto* in = reinterpret_cast<const Pixel*>(source + static_cast<size_t>(y) * sourcePitch);
    uint8_t* first = destination + static_cast<size_t>(y) * static_cast<size_t>(factor) * destinationPitch;
    bool done = false;
    // Resolved at compile time, as the 16-bit instance couldn't pass its pointer to DoubleRow32.
    if constexpr (sizeof(Pixel) == 4) {
      if (factor == 2) {
        DoubleRow32(in, width, reinterpret_cast<uint32_t*>(first));
        done = true;
      }
    }
    if (!done) EnlargeRow(in, width, factor, reinterpret_cast<Pixel*>(first));
    for (int i = 1; i < factor; ++i) std::memcpy(first + static_cast<size_t>(i) * destinationPitch, first, rowBytes);
  }
}

}  // namespace

void ScreenScale_Enlarge(const void* source, size_t sourcePitch, int width, int height, int bytesPerPixel,
                         int factor, void* destination, size_t destinationPitch) {
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  if (bytesPerPixel == 4)
    Enlarge<uint32_t>(in, sourcePitch, width, height, factor, out, destinationPitch);
  else
    Enlarge<uint16_t>(in, sourcePitch, width, height, factor, out, destinationPitch);
}
