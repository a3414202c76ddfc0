/*
 * Runs a group of image filters, either by handing the call to the platform's device pass when
 * info->onDevice is set or by computing the pixels here, four bytes each. A software run has
 * ImageFilter_PrepareWorkImages set up the source and output images in info, fills the output, and
 * ends in ImageFilter_WriteBack. The blur makes its weights before that choice, because both
 * routes read them from one shared cache. The resampling, SSAO and float colour filters have no
 * software form here and return 0 without drawing.
 */
#include "Graphics/ImageFilterSoftware.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Core/BaseFunc.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/ImageFilter.h"
#include "Graphics/ImageFilterPlatform.h"
#include "Image/BaseImage.h"

// Holds the weights of the latest width and parameter only, so blurs that alternate between two
// settings compute them anew on each call.
ImageFilterGaussCache ImageFilter_GaussWeights;

namespace {

// Goes row by row through ImageFilter_Row instead of as one block, so the two images need not
// share a row layout. The size comes from `to`, so `from` must be at least as large.
void CopyImage(const BASEIMAGE& from, const BASEIMAGE& to) {
  for (int y = 0; y < to.Height; ++y)
    std::memcpy(ImageFilter_Row(to, y), ImageFilter_Row(from, y), static_cast<size_t>(to.Width) * 4);
}

// Fills the cache with n = width / 2 weights that fall off with distance. They are normalised so
// that the first plus twice the sum of the others is 1, since the others serve both sides of the
// centre.
void ComputeGaussWeights(int width, float parameter) {
  ImageFilterGaussCache& cache = ImageFilter_GaussWeights;
  const float moved = cache.parameter - parameter;
  // A parameter within 0.0002 of the cached one reuses the weights. The cached parameter stays the
  // one they were computed from, so many small steps cannot drift away from it unnoticed.
  if (moved <= 0.0002f && moved >= -0.0002f && width == cache.pixelWidth) return;
  cache.parameter = parameter;
  cache.pixelWidth = width;
  // The floor keeps a parameter of 0 from giving 0 / 0 at j = 0, which would turn the total and
  // every weight into NaN.
  const float s = std::max(parameter, 1e-10f);
  const int n = width / 2;
  float total = 0.0f;
  for (int j = 0; j < n; ++j) {
    const float fj = static_cast<float>(j);
    cache.weights[j] = BaseFunc_ExpF(-0.5f * fj * fj / s);
    total += j == 0 ? cache.weights[j] : 2.0f * cache.weights[j];
  }
  for (int j = 0; j < n; ++j) cache.weights[j] /= total;
}

// Eight channel bytes at p as 16-bit lanes.
__m128i Widen(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// Lanes (at most 1020) times a weight below 65536, as two sets of four 32-bit products.
void Multiply(__m128i lanes, __m128i weight, __m128i& low, __m128i& high) {
  // The low and high halves of each product are computed apart and then interleaved: 1020 x 9000 =
  // 9180000 is 140 x 65536 + 4960. The high half must be the unsigned multiply, or weights from
  // 32768 up would count as negative.
  const __m128i lo = _mm_mullo_epi16(lanes, weight), hi = _mm_mulhi_epu16(lanes, weight);
  low = _mm_unpacklo_epi16(lo, hi);
  high = _mm_unpackhi_epi16(lo, hi);
}

// One output line of a blur pass over `count` bytes: the centre line and,
// for each weight after the first, the four lines at distances 2j - 1 and
// 2j on both sides, whose pair sums the weight covers at half.
void BlurLine(const uint8_t* centre, const uint8_t* const* taps, const int32_t* weights, int n, int32_t* pairs,
              uint8_t* out, int count) {
  // The caller reuses this buffer for each line, so the sums of the line before must go first.
  std::fill(pairs, pairs + count, 0);
  // The vector loops take eight bytes, two pixels, at a time. An odd width leaves one pixel for
  // the scalar loops, which do the same arithmetic so that the last column matches.
  const int wide = count & ~7;
  for (int j = 1; j < n; ++j) {
    const uint8_t* a = taps[4 * (j - 1)];
    const uint8_t* b = taps[4 * (j - 1) + 1];
    const uint8_t* c = taps[4 * (j - 1) + 2];
    const uint8_t* d = taps[4 * (j - 1) + 3];
    const int32_t w = weights[j];
    const __m128i weight = _mm_set1_epi16(static_cast<int16_t>(w));
    for (int k = 0; k < wide; k += 8) {
      const __m128i sum =
          _mm_add_epi16(_mm_add_epi16(Widen(a + k), Widen(b + k)), _mm_add_epi16(Widen(c + k), Widen(d + k)));
      __m128i low, high;
      Multiply(sum, weight, low, high);
      __m128i* into = reinterpret_cast<__m128i*>(pairs + k);
      _mm_storeu_si128(into, _mm_add_epi32(_mm_loadu_si128(into), low));
      _mm_storeu_si128(into + 1, _mm_add_epi32(_mm_loadu_si128(into + 1), high));
    }
    for (int k = wide; k < count; ++k) pairs[k] += w * (a[k] + b[k] + c[k] + d[k]);
  }
  // The centre weight may be 65536: c x w0 = c x (w0 - 1) + c.
  const int32_t w0 = weights[0];
  // 65535 becomes -1 in the signed cast but keeps its bits, and Multiply reads them as unsigned.
  const __m128i centreWeight = _mm_set1_epi16(static_cast<int16_t>(w0 - 1));
  for (int k = 0; k < wide; k += 8) {
    const __m128i lanes = Widen(centre + k);
    __m128i low, high;
    Multiply(lanes, centreWeight, low, high);
    low = _mm_add_epi32(low, _mm_unpacklo_epi16(lanes, _mm_setzero_si128()));
    high = _mm_add_epi32(high, _mm_unpackhi_epi16(lanes, _mm_setzero_si128()));
    const __m128i* from = reinterpret_cast<const __m128i*>(pairs + k);
    // The pair sums are halved once, here, after all weights are added, so rounding does not build
    // up per weight. With w0 = 32768, one further weight of 16384, a centre of 100 and four taps
    // of 60: pairs = 16384 x 240 = 3932160, half is 1966080, plus 3276800 is 5242880, and >> 16
    // gives 80.
    low = _mm_srli_epi32(_mm_add_epi32(low, _mm_srli_epi32(_mm_loadu_si128(from), 1)), 16);
    high = _mm_srli_epi32(_mm_add_epi32(high, _mm_srli_epi32(_mm_loadu_si128(from + 1), 1)), 16);
    const __m128i words = _mm_packs_epi32(low, high);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(words, words));
  }
  for (int k = wide; k < count; ++k) out[k] = static_cast<uint8_t>((w0 * centre[k] + (pairs[k] >> 1)) >> 16);
}

// Blurs across from source into temp, then down from temp into output. All three images must have
// the source's size, and temp must be complete before the second loop, because each output row
// also reads rows below it.
void GaussPasses(const BASEIMAGE& source, const BASEIMAGE& temp, const BASEIMAGE& output, const int32_t* weights,
                 int n) {
  // The farthest tap lies 2(n - 1) pixels from the centre: 6, 14 or 30 for widths 8, 16 and 32.
  const int w = source.Width, h = source.Height, reach = 2 * (n - 1);
  std::vector<int32_t> pairs(static_cast<size_t>(w) * 4);
  std::vector<const uint8_t*> taps(static_cast<size_t>(4 * n));
  // Across: each row with its edge pixels repeated `reach` times on both sides.
  std::vector<uint8_t> padded(static_cast<size_t>(w + 2 * reach) * 4);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = ImageFilter_Row(source, y);
    for (int i = 0; i < w + 2 * reach; ++i)
      std::memcpy(&padded[static_cast<size_t>(i) * 4], row + std::clamp(i - reach, 0, w - 1) * 4, 4);
    // Skips the left padding, so that the centre is the row's pixel 0 and even the farthest tap of
    // the first and last pixels stays inside the buffer.
    const uint8_t* centre = padded.data() + reach * 4;
    for (int j = 1; j < n; ++j) {
      taps[4 * (j - 1)] = centre - (2 * j - 1) * 4;
      taps[4 * (j - 1) + 1] = centre - 2 * j * 4;
      taps[4 * (j - 1) + 2] = centre + (2 * j - 1) * 4;
      taps[4 * (j - 1) + 3] = centre + 2 * j * 4;
    }
    BlurLine(centre, taps.data(), weights, n, pairs.data(), ImageFilter_Row(temp, y), w * 4);
  }
  // Down: rows past the edges are the edge rows.
  const auto at = [&](int y) -> const uint8_t* { return ImageFilter_Row(temp, std::clamp(y, 0, h - 1)); };
  for (int y = 0; y < h; ++y) {
    for (int j = 1; j < n; ++j) {
      taps[4 * (j - 1)] = at(y - 2 * j + 1);
      taps[4 * (j - 1) + 1] = at(y - 2 * j);
      taps[4 * (j - 1) + 2] = at(y + 2 * j - 1);
      taps[4 * (j - 1) + 3] = at(y + 2 * j);
    }
    BlurLine(at(y), taps.data(), weights, n, pairs.data(), ImageFilter_Row(output, y), w * 4);
  }
}

// Full-range BT.601 in 15-bit fixed point.
uint8_t YuvChannel(int32_t value) {
  // Needed before the shift: -1 >> 15 is still -1, which the cast would turn into 255 instead of
  // 0.
  if (value < 0) return 0;
  // The limit is 255 x 32768 + 1, so exactly 255.0 still takes the shift and anything above it is
  // clamped.
  return value < 8355841 ? static_cast<uint8_t>(value >> 15) : 255;
}

}  // namespace

// Rounds the width up to 8 or 16 and takes 32 for everything above. Very small parameters skip the
// blur in software and copy the source as it is.
int ImageFilter_Gauss(ImageFilterInfo* info, int pixelWidth, float parameter) {
  const int width = pixelWidth <= 8 ? 8 : pixelWidth <= 16 ? 16 : 32;
  const int n = width / 2;
  ComputeGaussWeights(width, parameter);
  if (info->onDevice) return ImageFilter_Gauss_Platform(info, width, parameter, ImageFilter_GaussWeights.weights);
  int32_t weights[16];
  // 16.16 fixed point, rounded down. The first weight reaches 65536 when the others vanish, the
  // case BlurLine splits off.
  for (int j = 0; j < n; ++j) weights[j] = static_cast<int32_t>(ImageFilter_GaussWeights.weights[j] * 65536.0f);
  if (ImageFilter_PrepareWorkImages(info, 1, -1, -1, nullptr) != 0) return -1;
  if (parameter < 1e-7f) {
    CopyImage(info->sourceImage, info->outputImage);
    return ImageFilter_WriteBack(info);
  }
  BASEIMAGE temp{};
  if (BaseImage_CreateARGB8(info->sourceImage.Width, info->sourceImage.Height, &temp) != 0) {
    // Without room for the pass between, the destination keeps its pixels.
    BaseImage_Release(&info->outputImage);
    return ImageFilter_WriteBack(info);
  }
  GaussPasses(info->sourceImage, temp, info->outputImage, weights, n);
  BaseImage_Release(&temp);
  return ImageFilter_WriteBack(info);
}

// Averages each factor x factor block into one pixel, every channel by itself and rounded down.
// Columns and rows that do not fill a block are dropped: 10 pixels at factor 4 give 2, and the
// last two are not read.
int ImageFilter_DownScale(ImageFilterInfo* info, int factor) {
  if (info->onDevice) return ImageFilter_DownScale_Platform(info, factor);
  // log2 of the samples in a block: 4, 16 or 64. Any factor other than 2 and 4 gets the shift for
  // 8, so only 2, 4 and 8 give a true average.
  const int shift = factor == 2 ? 2 : factor == 4 ? 4 : 6;
  const unsigned outWidth = static_cast<unsigned>(info->x2 - info->x1) / static_cast<unsigned>(factor);
  const unsigned outHeight = static_cast<unsigned>(info->y2 - info->y1) / static_cast<unsigned>(factor);
  // Narrower than one block: there is nothing to write.
  if (outWidth == 0 || outHeight == 0) return 0;
  if (ImageFilter_PrepareWorkImages(info, 1, static_cast<int>(outWidth), static_cast<int>(outHeight), nullptr) != 0)
    return -1;
  const BASEIMAGE& in = info->sourceImage;
  const BASEIMAGE& out = info->outputImage;
  for (int y = 0; y < out.Height; ++y) {
    uint8_t* d = ImageFilter_Row(out, y);
    for (int x = 0; x < out.Width; ++x, d += 4) {
      uint32_t sum[4] = {};
      for (int dy = 0; dy < factor; ++dy) {
        const uint8_t* s = ImageFilter_Row(in, y * factor + dy) + x * factor * 4;
        for (int dx = 0; dx < factor; ++dx, s += 4)
          for (int c = 0; c < 4; ++c) sum[c] += s[c];
      }
      for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(sum[c] >> shift);
    }
  }
  ImageFilter_ClearSourceRect(info);
  return ImageFilter_WriteBack(info);
}

int ImageFilter_PremultipliedAlpha(ImageFilterInfo* info) {
  if (info->onDevice) return ImageFilter_PremultipliedAlpha_Platform(info);
  return ImageFilter_ForEachPixel(info, 1, [](const uint8_t* s, uint8_t* d) {
    // Dividing by 256 instead of 255 rounds down even at full alpha: 255 x 255 >> 8 is 254.
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * s[3]) >> 8);
    d[3] = s[3];
  });
}

int ImageFilter_InterpolatedAlpha(ImageFilterInfo* info) {
  if (info->onDevice) return ImageFilter_InterpolatedAlpha_Platform(info);
  return ImageFilter_ForEachPixel(info, 1, [](const uint8_t* s, uint8_t* d) {
    const unsigned a = s[3];
    // Alpha 0 has no colour to recover and would divide by zero. The cap catches colours above
    // their alpha, such as 200 at alpha 100, which would give 510.
    for (int c = 0; c < 3; ++c) d[c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, s[c] * 255u / a));
    d[3] = s[3];
  });
}

// Builds colour from the first byte of each source pixel and the first two bytes of the chroma
// pixel that covers it. The chroma image belongs to this function and must be released on every
// path once it has been read.
int ImageFilter_YUVToRGB(ImageFilterInfo* info, int chromaGraph) {
  const bool alpha =
      info->kind == ImageFilterKind_YUVToRGBAlpha || info->kind == ImageFilterKind_YUVToRGBWithChromaAlpha;
  // The call's source graph, which a device pass may read from a copy.
  int sw = 0, sh = 0;
  if (GetGraphSizeInfo(info->sourceEntry ? info->sourceEntry->header.handle : info->source, &sw, &sh) != 0)
    return -1;
  // The alpha kinds take colour from the left half and alpha from the right,
  // on the device too.
  if (alpha && (info->x1 != 0 || info->y1 != 0 || info->x2 != sw / 2 || info->y2 != sh)) return -1;
  if (info->onDevice) return ImageFilter_YUVToRGB_Platform(info, chromaGraph);
  BASEIMAGE chroma{};
  if (ImageFilter_ReadGraphRect(chromaGraph, &chroma, nullptr) != 0) return -1;
  const GraphicsRect whole{0, 0, sw, sh};
  if (ImageFilter_PrepareWorkImages(info, 1, info->x2 - info->x1, info->y2 - info->y1, alpha ? &whole : nullptr) != 0) {
    BaseImage_Release(&chroma);
    return -1;
  }
  const int cw = chroma.Width, ch = chroma.Height;
  int shiftX = -1, shiftY = -1;
  // The size ratio tells how many source pixels share a chroma pixel, as a shift per axis. The
  // halves round down: a source 101 wide matches a chroma graph 50 wide, and column 100 then finds
  // no sample at 100 >> 1 = 50.
  if (cw == sw && ch == sh) {
    shiftX = shiftY = 0;
  } else if (cw == sw / 2 && ch == sh / 2) {
    shiftX = shiftY = 1;
  } else if (cw == sw / 2 && ch == sh) {
    shiftX = 1, shiftY = 0;
  } else if (cw == sw && ch == sh / 2) {
    shiftX = 0, shiftY = 1;
  } else if (cw == sw / 4 && ch == sh) {
    shiftX = 2, shiftY = 0;
  }
  const BASEIMAGE& in = info->sourceImage;
  const BASEIMAGE& out = info->outputImage;
  if (shiftX < 0) {
    // No known sharing: the destination keeps its pixels.
    BaseImage_Release(&info->outputImage);
  } else {
    // Pixels of a trailing part group have no chroma sample and stay black.
    BaseImage_Fill(&info->outputImage, 0, 0, 0, 255);
    const int halfIn = in.Width / 2, halfChroma = cw / 2;
    for (int y = 0; y < out.Height; ++y) {
      const int cy = y >> shiftY;
      if (cy >= ch) break;
      const uint8_t* s = ImageFilter_Row(in, y);
      const uint8_t* c = ImageFilter_Row(chroma, cy);
      uint8_t* d = ImageFilter_Row(out, y);
      for (int x = 0; x < out.Width; ++x) {
        const int cx = x >> shiftX;
        if (cx >= cw || (alpha && cx + halfChroma >= cw)) break;
        const int32_t luma = 32768 * s[x * 4];
        const int32_t u = c[cx * 4] - 128, v = c[cx * 4 + 1] - 128;
        // Bytes run blue, green, red, alpha, and 32768 stands for 1.0. Luma 100 with a second
        // chroma byte of 178 gives red (3276800 + 45940 x 50) >> 15 = 170.
        d[x * 4] = YuvChannel(luma + 58064 * u);
        d[x * 4 + 1] = YuvChannel(luma - 11272 * u - 23396 * v);
        d[x * 4 + 2] = YuvChannel(luma + 45940 * v);
        // Alpha is the red formula applied to the matching pixel of the right half, so both luma
        // and chroma are read half their image's width further on.
        d[x * 4 + 3] =
            alpha ? YuvChannel(32768 * s[(x + halfIn) * 4] + 45940 * (c[(cx + halfChroma) * 4 + 1] - 128)) : 255;
      }
    }
  }
  BaseImage_Release(&chroma);
  return ImageFilter_WriteBack(info);
}

int ImageFilter_Bicubic(ImageFilterInfo* info, int outWidth, int outHeight) {
  return info->onDevice ? ImageFilter_Bicubic_Platform(info, outWidth, outHeight) : 0;
}

int ImageFilter_Lanczos3(ImageFilterInfo* info, int outWidth, int outHeight) {
  return info->onDevice ? ImageFilter_Lanczos3_Platform(info, outWidth, outHeight) : 0;
}

// `values` holds radius, range, bias and strength, in that order.
int ImageFilter_SSAO(ImageFilterInfo* info, int depthGraph, const float values[4], int colourCode, float power,
                     int mixGraph) {
  return info->onDevice ? ImageFilter_SSAO_Platform(info, depthGraph, values[0], values[1], values[2], values[3],
                                                    colourCode, power, mixGraph)
                        : 0;
}

// `values` holds two RGBA sets, the first in 0 to 3 and the second in 4 to 7.
int ImageFilter_FloatColorScale(ImageFilterInfo* info, const float values[8]) {
  return info->onDevice ? ImageFilter_FloatColorScale_Platform(info, values[0], values[1], values[2], values[3],
                                                               values[4], values[5], values[6], values[7])
                        : 0;
}
