#include "Image/BaseImageYuv.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

// With u = U - 128 and v = V - 128, the 15-bit sums clamped and shifted,
//   B = 32768 Y + 58064 u,  G = 32768 Y - 11272 u - 23396 v,  R = 32768 Y + 45940 v,
// equal Y plus a chroma term shifted on its own (32768 Y has no fraction)
// clamped to 0-255. So each chroma pair gives three 16-bit terms once, and
// every pixel sharing it only adds its luma with a saturating pack. 58064
// and 45940 are taken halved with a shift of 14 to fit 16-bit factors.

namespace {

constexpr int kChunk = 128;  // chroma pairs converted at a time

struct ChromaTerms {
  alignas(16) int16_t b[kChunk];
  alignas(16) int16_t g[kChunk];
  alignas(16) int16_t r[kChunk];
};

inline const uint8_t* RowAt(const uint8_t* plane, int row, int stride) {
  return plane + static_cast<size_t>(row) * static_cast<size_t>(stride);
}

inline uint8_t Clamp255(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

inline void PairTerms(int u, int v, ChromaTerms& t, int k) {
  u -= 128;
  v -= 128;
  t.b[k] = static_cast<int16_t>((58064 * u) >> 15);
  t.g[k] = static_cast<int16_t>((-11272 * u - 23396 * v) >> 15);
  t.r[k] = static_cast<int16_t>((45940 * v) >> 15);
}

// Chroma sources: pair k's U and V, and eight pairs from k as 16-bit lanes
// U, V, U, V... in two registers of four pairs.
struct InterleavedChroma {  // NV11, NV12
  const uint8_t* p;
  void At(int k, int* u, int* v) const { *u = p[2 * k], *v = p[2 * k + 1]; }
  void Load8(int k, __m128i* lo, __m128i* hi) const {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * k));
    *lo = _mm_unpacklo_epi8(x, _mm_setzero_si128());
    *hi = _mm_unpackhi_epi8(x, _mm_setzero_si128());
  }
};

struct PlanarChroma {  // YV12
  const uint8_t* u;
  const uint8_t* v;
  void At(int k, int* uu, int* vv) const { *uu = u[k], *vv = v[k]; }
  void Load8(int k, __m128i* lo, __m128i* hi) const {
    const __m128i x = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + k)),
                                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + k)));
    *lo = _mm_unpacklo_epi8(x, _mm_setzero_si128());
    *hi = _mm_unpackhi_epi8(x, _mm_setzero_si128());
  }
};

// The byte at an odd offset of each 16-bit word, or at an even one.
template <int Offset>
inline __m128i WordBytes(__m128i x) {
  return (Offset & 1) ? _mm_srli_epi16(x, 8) : _mm_and_si128(x, _mm_set1_epi16(0xFF));
}

// Four bytes a pair, U and V at these offsets (YUY2 1, 3; UYVY 0, 2; YVYU 3, 1).
template <int UOffset, int VOffset>
struct PackedChroma {
  const uint8_t* p;
  void At(int k, int* u, int* v) const { *u = p[4 * k + UOffset], *v = p[4 * k + VOffset]; }
  void Load8(int k, __m128i* lo, __m128i* hi) const {
    *lo = WordBytes<UOffset>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * k)));
    *hi = WordBytes<UOffset>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * k + 16)));
    if (UOffset > VOffset) {
      *lo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(*lo, 0xB1), 0xB1);
      *hi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(*hi, 0xB1), 0xB1);
    }
  }
};

// Luma sources: pixel i, and sixteen pixels from i as 16-bit lanes.
struct PlanarLuma {
  const uint8_t* p;
  int At(int i) const { return p[i]; }
  void Load16(int i, __m128i* lo, __m128i* hi) const {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    *lo = _mm_unpacklo_epi8(x, _mm_setzero_si128());
    *hi = _mm_unpackhi_epi8(x, _mm_setzero_si128());
  }
};

template <int Offset>  // two bytes a pixel, the luma at this offset
struct PackedLuma {
  const uint8_t* p;
  int At(int i) const { return p[2 * i + Offset]; }
  void Load16(int i, __m128i* lo, __m128i* hi) const {
    *lo = WordBytes<Offset>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i)));
    *hi = WordBytes<Offset>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i + 16)));
  }
};

template <class Chroma>
void ComputeTerms(const Chroma& chroma, int first, int count, ChromaTerms& t) {
  const __m128i bias = _mm_set1_epi16(128);
  const __m128i kb = _mm_setr_epi16(29032, 0, 29032, 0, 29032, 0, 29032, 0);
  const __m128i kg = _mm_setr_epi16(-11272, -23396, -11272, -23396, -11272, -23396, -11272, -23396);
  const __m128i kr = _mm_setr_epi16(0, 22970, 0, 22970, 0, 22970, 0, 22970);
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    __m128i lo, hi;
    chroma.Load8(first + k, &lo, &hi);
    lo = _mm_sub_epi16(lo, bias);
    hi = _mm_sub_epi16(hi, bias);
    const auto term = [&](__m128i factors, int shift) {
      return _mm_packs_epi32(_mm_sra_epi32(_mm_madd_epi16(lo, factors), _mm_cvtsi32_si128(shift)),
                             _mm_sra_epi32(_mm_madd_epi16(hi, factors), _mm_cvtsi32_si128(shift)));
    };
    _mm_store_si128(reinterpret_cast<__m128i*>(t.b + k), term(kb, 14));
    _mm_store_si128(reinterpret_cast<__m128i*>(t.g + k), term(kg, 15));
    _mm_store_si128(reinterpret_cast<__m128i*>(t.r + k), term(kr, 14));
  }
  for (; k < count; ++k) {
    int u, v;
    chroma.At(first + k, &u, &v);
    PairTerms(u, v, t, k);
  }
}

// The terms of sixteen pixels from pair k, each pair shared by Share pixels.
template <int Share>
inline void ExpandTerms(const int16_t* terms, int k, __m128i* lo, __m128i* hi) {
  if (Share == 2) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(terms + k));
    *lo = _mm_unpacklo_epi16(x, x);
    *hi = _mm_unpackhi_epi16(x, x);
  } else {
    __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(terms + k));
    x = _mm_unpacklo_epi16(x, x);
    *lo = _mm_unpacklo_epi32(x, x);
    *hi = _mm_unpackhi_epi32(x, x);
  }
}

// Pixels first .. first + count - 1 of a row, sharing the chunk's terms.
template <int Share, class Luma>
void EmitPixels(const Luma& luma, int first, int count, const ChromaTerms& t, uint8_t* out) {
  const __m128i opaque = _mm_set1_epi8(-1);
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    __m128i ylo, yhi, lo, hi;
    luma.Load16(first + i, &ylo, &yhi);
    ExpandTerms<Share>(t.b, i / Share, &lo, &hi);
    const __m128i b = _mm_packus_epi16(_mm_add_epi16(ylo, lo), _mm_add_epi16(yhi, hi));
    ExpandTerms<Share>(t.g, i / Share, &lo, &hi);
    const __m128i g = _mm_packus_epi16(_mm_add_epi16(ylo, lo), _mm_add_epi16(yhi, hi));
    ExpandTerms<Share>(t.r, i / Share, &lo, &hi);
    const __m128i r = _mm_packus_epi16(_mm_add_epi16(ylo, lo), _mm_add_epi16(yhi, hi));
    const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
    const __m128i raLo = _mm_unpacklo_epi8(r, opaque), raHi = _mm_unpackhi_epi8(r, opaque);
    auto* d = reinterpret_cast<__m128i*>(out + 4 * i);
    _mm_storeu_si128(d, _mm_unpacklo_epi16(bgLo, raLo));
    _mm_storeu_si128(d + 1, _mm_unpackhi_epi16(bgLo, raLo));
    _mm_storeu_si128(d + 2, _mm_unpacklo_epi16(bgHi, raHi));
    _mm_storeu_si128(d + 3, _mm_unpackhi_epi16(bgHi, raHi));
  }
  for (; i < count; ++i) {
    const int y = luma.At(first + i), k = i / Share;
    out[4 * i] = Clamp255(y + t.b[k]);
    out[4 * i + 1] = Clamp255(y + t.g[k]);
    out[4 * i + 2] = Clamp255(y + t.r[k]);
    out[4 * i + 3] = 255;
  }
}

// One chroma row over one or two luma rows (a 2 x 2 sharing).
template <int Share, class Luma, class Chroma>
void ConvertRows(const Chroma& chroma, int pairs, const Luma* lumas, uint8_t* const* outs, int rows) {
  ChromaTerms t;
  for (int k = 0; k < pairs; k += kChunk) {
    const int n = std::min(kChunk, pairs - k);
    ComputeTerms(chroma, k, n, t);
    for (int r = 0; r < rows; ++r) EmitPixels<Share>(lumas[r], k * Share, n * Share, t, outs[r] + 4 * k * Share);
  }
}

template <class Chroma, class Luma>
void DecodePacked(const uint8_t* frame, int width, int height, const BASEIMAGE& image) {
  auto* out = static_cast<uint8_t*>(image.Pixels);
  for (int y = 0; y < height; ++y, frame += 2 * width, out += image.Pitch) {
    const Luma luma{frame};
    ConvertRows<2>(Chroma{frame}, width / 2, &luma, &out, 1);
  }
}

// Planar layouts: each chroma row (chromaOfRow(j)) over Share pixels of
// rowsPerChroma luma rows.
template <int Share, class ChromaOfRow>
void DecodePlanar(const uint8_t* lumaPlane, int width, int chromaRows, int rowsPerChroma, ChromaOfRow chromaOfRow,
                  const BASEIMAGE& image) {
  auto* out = static_cast<uint8_t*>(image.Pixels);
  for (int j = 0; j < chromaRows; ++j) {
    PlanarLuma lumas[2];
    uint8_t* outs[2];
    for (int r = 0; r < rowsPerChroma; ++r) {
      const int row = j * rowsPerChroma + r;
      lumas[r].p = lumaPlane + static_cast<size_t>(row) * static_cast<size_t>(width);
      outs[r] = out + static_cast<ptrdiff_t>(row) * image.Pitch;
    }
    ConvertRows<Share>(chromaOfRow(j), width / Share, lumas, outs, rowsPerChroma);
  }
}

// The luma of packed rows into a plane.
template <int Offset>
void SplitPackedLuma(const uint8_t* row, int width, uint8_t* out) {
  const PackedLuma<Offset> luma{row};
  int i = 0;
  for (; i + 16 <= width; i += 16) {
    __m128i lo, hi;
    luma.Load16(i, &lo, &hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
  for (; i < width; ++i) out[i] = static_cast<uint8_t>(luma.At(i));
}

// Pairs of a chroma source as bytes U, V.
template <class Chroma>
void SplitPairs(const Chroma& chroma, int pairs, uint8_t* out) {
  int k = 0;
  for (; k + 8 <= pairs; k += 8) {
    __m128i lo, hi;
    chroma.Load8(k, &lo, &hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), _mm_packus_epi16(lo, hi));
  }
  for (; k < pairs; ++k) {
    int u, v;
    chroma.At(k, &u, &v);
    out[2 * k] = static_cast<uint8_t>(u);
    out[2 * k + 1] = static_cast<uint8_t>(v);
  }
}

template <int UOffset, int VOffset, int LumaOffset>
void SplitPacked(const uint8_t* frame, int width, int height, uint8_t* yPlane, uint8_t* uvPlane, int uvPitch) {
  for (int y = 0; y < height; ++y, frame += 2 * width, yPlane += width, uvPlane += uvPitch) {
    SplitPackedLuma<LumaOffset>(frame, width, yPlane);
    SplitPairs(PackedChroma<UOffset, VOffset>{frame}, width / 2, uvPlane);
  }
}

}  // namespace

int BaseImage_GetYuvSizes(BaseImageYuvLayout layout, int width, int height, BaseImageYuvSizes* sizes) {
  if (width < 0 || height < 0) return -1;
  const uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height), luma = w * h;
  BaseImageYuvSizes s{};
  s.yPitch = width;
  s.yRows = height;
  switch (layout) {
    case BaseImageYuv_NV11:
      s.frameBytes = luma + h * (w / 2);
      s.uvPitch = width / 4 * 2;
      s.uvRows = height;
      break;
    case BaseImageYuv_NV12:
      s.frameBytes = luma + h / 2 * w;
      s.uvPitch = width / 2 * 2;
      s.uvRows = height / 2;
      break;
    case BaseImageYuv_YV12:
      s.frameBytes = luma + 2 * (h / 2) * (w / 2);
      s.uvPitch = width / 2 * 2;
      s.uvRows = height / 2;
      break;
    case BaseImageYuv_YUY2:
    case BaseImageYuv_UYVY:
    case BaseImageYuv_YVYU:
      s.frameBytes = 2 * luma;
      s.uvPitch = width / 2 * 2;
      s.uvRows = height;
      break;
    default: return -1;
  }
  *sizes = s;
  return 0;
}

int BaseImage_DecodeYuvFrame(BaseImageYuvLayout layout, const void* frame, size_t frameBytes, int width, int height,
                             BASEIMAGE* image) {
  BaseImageYuvSizes sizes;
  if (BaseImage_GetYuvSizes(layout, width, height, &sizes) != 0 || sizes.frameBytes > frameBytes) return -1;
  const int share = layout == BaseImageYuv_NV11 ? 4 : 2;
  const bool rowPairs = layout == BaseImageYuv_NV12 || layout == BaseImageYuv_YV12;
  const int columns = width / share * share, rows = rowPairs ? height / 2 * 2 : height;
  if (columns == 0 || rows == 0) return 0;
  if (!image || !image->Pixels || image->Format.Kind != ColorFormatKindPlain || image->Format.BytesPerPixel != 4 ||
      image->Width < columns || image->Height < rows || image->Pitch < 4 * columns)
    return -1;
  const auto* f = static_cast<const uint8_t*>(frame);
  const uint8_t* chroma = f + static_cast<size_t>(width) * static_cast<size_t>(height);
  switch (layout) {
    case BaseImageYuv_NV11:
      DecodePlanar<4>(f, width, height, 1, [&](int j) { return InterleavedChroma{RowAt(chroma, j, width / 2)}; },
                      *image);
      break;
    case BaseImageYuv_NV12:
      DecodePlanar<2>(f, width, height / 2, 2, [&](int j) { return InterleavedChroma{RowAt(chroma, j, width)}; },
                      *image);
      break;
    case BaseImageYuv_YV12: {
      const uint8_t* u = chroma + static_cast<size_t>(height / 2) * static_cast<size_t>(width / 2);
      DecodePlanar<2>(f, width, height / 2, 2,
                      [&](int j) { return PlanarChroma{RowAt(u, j, width / 2), RowAt(chroma, j, width / 2)}; }, *image);
      break;
    }
    case BaseImageYuv_YUY2: DecodePacked<PackedChroma<1, 3>, PackedLuma<0>>(f, width, height, *image); break;
    case BaseImageYuv_UYVY: DecodePacked<PackedChroma<0, 2>, PackedLuma<1>>(f, width, height, *image); break;
    case BaseImageYuv_YVYU: DecodePacked<PackedChroma<3, 1>, PackedLuma<0>>(f, width, height, *image); break;
  }
  return 0;
}

int BaseImage_SplitYuvFrame(BaseImageYuvLayout layout, const void* frame, size_t frameBytes, int width, int height,
                            uint8_t* yPlane, size_t yBytes, uint8_t* uvPlane, size_t uvBytes) {
  BaseImageYuvSizes s;
  if (BaseImage_GetYuvSizes(layout, width, height, &s) != 0 || s.frameBytes > frameBytes) return -1;
  const uint64_t lumaBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  const uint64_t chromaBytes = static_cast<uint64_t>(s.uvPitch) * static_cast<uint64_t>(s.uvRows);
  if (lumaBytes > yBytes || chromaBytes > uvBytes) return -1;
  if (lumaBytes == 0) return 0;
  const auto* f = static_cast<const uint8_t*>(frame);
  const uint8_t* chroma = f + lumaBytes;
  switch (layout) {
    case BaseImageYuv_NV11:
    case BaseImageYuv_NV12: {
      std::memcpy(yPlane, f, static_cast<size_t>(lumaBytes));
      const int stride = layout == BaseImageYuv_NV11 ? width / 2 : width;
      for (int j = 0; j < s.uvRows && s.uvPitch > 0; ++j)
        std::memcpy(uvPlane + static_cast<size_t>(j) * s.uvPitch, RowAt(chroma, j, stride), static_cast<size_t>(s.uvPitch));
      break;
    }
    case BaseImageYuv_YV12: {
      std::memcpy(yPlane, f, static_cast<size_t>(lumaBytes));
      const size_t plane = static_cast<size_t>(height / 2) * static_cast<size_t>(width / 2);
      for (int j = 0; j < s.uvRows; ++j)
        SplitPairs(PlanarChroma{RowAt(chroma + plane, j, width / 2), RowAt(chroma, j, width / 2)}, width / 2,
                   uvPlane + static_cast<size_t>(j) * s.uvPitch);
      break;
    }
    case BaseImageYuv_YUY2: SplitPacked<1, 3, 0>(f, width, height, yPlane, uvPlane, s.uvPitch); break;
    case BaseImageYuv_UYVY: SplitPacked<0, 2, 1>(f, width, height, yPlane, uvPlane, s.uvPitch); break;
    case BaseImageYuv_YVYU: SplitPacked<3, 1, 0>(f, width, height, yPlane, uvPlane, s.uvPitch); break;
  }
  return 0;
}
