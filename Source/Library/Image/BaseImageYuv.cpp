/*
 * Checks YUV frames against their layout's sizes, then hands the row work to one of two builds of
 * the same loops. The SSE2 build takes its vector operations from the struct below, while the AVX2
 * one sits behind separate functions. The row loops do no size checks themselves, so the entry
 * points test the frame and the image or planes before calling them. The processor test is cached
 * in one global that decoding and splitting share.
 */
#include "Image/BaseImageYuv.h"

#include <emmintrin.h>


#include "Image/BaseImageYuvAvx2.h"
#include "Image/BaseImageYuvRows.h"

int BaseImage_YuvUseAvx2 = -1;

namespace {

// One group of 16 pixels a step.
struct Sse2 {
  using V = __m128i;
  static constexpr int kPixels = 16;
  static V Zero() { return _mm_setzero_si128(); }
  static V Set16(int16_t x) { return _mm_set1_epi16(x); }
  // a lands in the even lanes and b in the odd ones, matching chroma held as U, V, U, V, so Madd
  // yields a * u + b * v per pair.
  static V SetPairs(int16_t a, int16_t b) { return _mm_setr_epi16(a, b, a, b, a, b, a, b); }
  // The group's bytes: 16 at p, 8 at p (low half), 32 at p (lo, hi). One
  // lane: spread groups are groups in a row.
  static V Bytes16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  // Reads just 8 bytes, so the last four chroma pairs of a frame can be loaded without passing its
  // end.
  static V Bytes8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
  static void Bytes32(const uint8_t* p, V* lo, V* hi) {
    *lo = Bytes16(p);
    *hi = Bytes16(p + 16);
  }
  static V UnpackLo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
  static V UnpackHi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
  static V UnpackLo16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
  static V UnpackHi16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
  static V UnpackLo32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
  static V UnpackHi32(V a, V b) { return _mm_unpackhi_epi32(a, b); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V Srl16By8(V x) { return _mm_srli_epi16(x, 8); }
  static V Sll32By16(V x) { return _mm_slli_epi32(x, 16); }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  // 0xB1 exchanges the words of each pair, turning YVYU's V, U order into U, V.
  static V SwapWordPairs(V x) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1); }
  static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
  static V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
  static V Madd(V a, V b) { return _mm_madd_epi16(a, b); }
  // An arithmetic shift rounds down like the scalar >>, so the vector and pixel-by-pixel parts of
  // a row agree: -3 shifted by 1 gives -2.
  static V Sra32(V x, int n) { return _mm_sra_epi32(x, _mm_cvtsi32_si128(n)); }
  static V Packs32(V a, V b) { return _mm_packs_epi32(a, b); }
  // Does the final clamp to 0-255: luma 200 plus a red term of 140 is 340, stored as 255.
  static V Packus16(V a, V b) { return _mm_packus_epi16(a, b); }
  // A group of bytes of each, interleaved into 32 bytes at out.
  static void Interleave8(V a, V b, uint8_t* out) {
    StoreGroups<false>(out, _mm_unpacklo_epi8(a, b));
    StoreGroups<false>(out + 16, _mm_unpackhi_epi8(a, b));
  }
  // The flag has no effect here, since with one lane spread and consecutive groups are the same;
  // it matches the calls in YuvRows.
  template <bool>
  static void StoreGroups(uint8_t* out, V x) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
  }
  // The group's 64 output bytes, in four quarters.
  template <bool>
  static void StoreQuarters(uint8_t* out, V a, V b, V c, V d) {
    StoreGroups<false>(out, a);
    StoreGroups<false>(out + 16, b);
    StoreGroups<false>(out + 32, c);
    StoreGroups<false>(out + 48, d);
  }
};

bool UseAvx2() {
  if (BaseImage_YuvUseAvx2 < 0) {
    __builtin_cpu_init();
    BaseImage_YuvUseAvx2 = __builtin_cpu_supports("avx2") ? 1 : 0;
  }
  return BaseImage_YuvUseAvx2 == 1;
}

}  // namespace

int BaseImage_GetYuvSizes(BaseImageYuvLayout layout, int width, int height, BaseImageYuvSizes* sizes) {
  if (width < 0 || height < 0) return -1;
  // 64-bit products: a 65536 x 65536 luma plane would wrap to 0 in 32 bits and pass the length
  // checks.
  const uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height), luma = w * h;
  BaseImageYuvSizes s{};
  s.yPitch = width;
  s.yRows = height;
  switch (layout) {
    case BaseImageYuv_NV11:
      s.frameBytes = luma + h * (w / 2);
      // Can be less than the frame's own chroma stride: width 6 has 6 / 2 = 3 bytes a row but one
      // whole pair, so 2.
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
  // NV12 at 7 x 5 converts 6 x 4 pixels; NV11 at width 7 converts 4 columns.
  const int columns = width / share * share, rows = rowPairs ? height / 2 * 2 : height;
  // Comes before the image test, so a frame without a whole group succeeds even with a null image.
  if (columns == 0 || rows == 0) return 0;
  if (!image || !image->Pixels || image->Format.Kind != ColorFormatKindPlain || image->Format.BytesPerPixel != 4 ||
      image->Width < columns || image->Height < rows || image->Pitch < 4 * columns)
    return -1;
  const auto* f = static_cast<const uint8_t*>(frame);
  // Gets the full width and height, not the trimmed ones, because row strides and the start of the
  // chroma follow from them.
  if (UseAvx2()) BaseImage_DecodeYuvRowsAvx2(layout, f, width, height, *image);
  else YuvRows<Sse2>::Decode(layout, f, width, height, *image);
  return 0;
}

int BaseImage_SplitYuvFrame(BaseImageYuvLayout layout, const void* frame, size_t frameBytes, int width, int height,
                            uint8_t* yPlane, size_t yBytes, uint8_t* uvPlane, size_t uvBytes) {
  BaseImageYuvSizes s;
  if (BaseImage_GetYuvSizes(layout, width, height, &s) != 0 || s.frameBytes > frameBytes) return -1;
  const uint64_t lumaBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  const uint64_t chromaBytes = static_cast<uint64_t>(s.uvPitch) * static_cast<uint64_t>(s.uvRows);
  if (lumaBytes > yBytes || chromaBytes > uvBytes) return -1;
  // A zero width or height ends here, before either plane pointer is used.
  if (lumaBytes == 0) return 0;
  const auto* f = static_cast<const uint8_t*>(frame);
  if (UseAvx2()) BaseImage_SplitYuvRowsAvx2(layout, f, width, height, yPlane, uvPlane, s.uvPitch, s.uvRows);
  else YuvRows<Sse2>::Split(layout, f, width, height, yPlane, uvPlane, s.uvPitch, s.uvRows);
  return 0;
}
