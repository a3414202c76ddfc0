#pragma once
// The YUV frame converters' loops, written once over a vector set (Vec):
// each step takes one group of 16 pixels per 16-byte lane (SSE2: one group,
// AVX2: two side by side), and the rest of a row runs pixel by pixel with
// the same rule. A lane's group is 16 pixels in a row, or for packed rows,
// which are loaded as they lie, 8 pixels and the 8 one lane width on
// ("spread": the stores put them back in order). Internal to BaseImageYuv.cpp and BaseImageYuvAvx2.cpp,
// each of which includes it for its own set.
//
// With u = U - 128 and v = V - 128, the 15-bit sums clamped and shifted,
//   B = 32768 Y + 58064 u,  G = 32768 Y - 11272 u - 23396 v,  R = 32768 Y + 45940 v,
// equal Y plus a chroma term shifted on its own (32768 Y has no fraction)
// clamped to 0-255. So each chroma pair gives three 16-bit terms once, and
// every pixel sharing it only adds its luma with a saturating pack. 58064
// and 45940 are taken halved with a shift of 14 to fit 16-bit factors.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Image/BaseImageYuv.h"

namespace {

inline const uint8_t* RowAt(const uint8_t* plane, int row, int stride) {
  return plane + static_cast<size_t>(row) * static_cast<size_t>(stride);
}

inline uint8_t Clamp255(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

// The three chroma terms of a pair, and one pixel from them.
struct PairTerms {
  int b, g, r;
  PairTerms(int u, int v)
      : b((58064 * (u - 128)) >> 15), g((-11272 * (u - 128) - 23396 * (v - 128)) >> 15), r((45940 * (v - 128)) >> 15) {}
  void Put(int y, uint8_t* out) const {
    out[0] = Clamp255(y + b);
    out[1] = Clamp255(y + g);
    out[2] = Clamp255(y + r);
    out[3] = 255;
  }
};

template <class Vec>
struct YuvRows {
  using V = typename Vec::V;
  static constexpr int kStep = Vec::kPixels;  // pixels a step

  // The byte at an odd offset of each 16-bit word, or at an even one.
  template <int Offset>
  static V WordBytes(V x) {
    return (Offset & 1) ? Vec::Srl16By8(x) : Vec::And(x, Vec::Set16(0xFF));
  }

  // Chroma sources: pair k's U and V, and from pair k a group's eight pairs
  // as 16-bit lanes U, V, U, V... (lo: four, hi: four), or four (Load4).
  struct InterleavedChroma {  // NV11, NV12
    static constexpr bool kSpread = false;
    const uint8_t* p;
    void At(int k, int* u, int* v) const { *u = p[2 * k], *v = p[2 * k + 1]; }
    void Load8(int k, V* lo, V* hi) const {
      const V x = Vec::Bytes16(p + 2 * k);
      *lo = Vec::UnpackLo8(x, Vec::Zero());
      *hi = Vec::UnpackHi8(x, Vec::Zero());
    }
    V Load4(int k) const { return Vec::UnpackLo8(Vec::Bytes8(p + 2 * k), Vec::Zero()); }
  };

  struct PlanarChroma {  // YV12
    static constexpr bool kSpread = false;
    const uint8_t* u;
    const uint8_t* v;
    void At(int k, int* uu, int* vv) const { *uu = u[k], *vv = v[k]; }
    void Load8(int k, V* lo, V* hi) const {
      const V x = Vec::UnpackLo8(Vec::Bytes8(u + k), Vec::Bytes8(v + k));
      *lo = Vec::UnpackLo8(x, Vec::Zero());
      *hi = Vec::UnpackHi8(x, Vec::Zero());
    }
  };

  // Four bytes a pair, U and V at these offsets (YUY2 1, 3; UYVY 0, 2; YVYU 3, 1).
  template <int UOffset, int VOffset>
  struct PackedChroma {
    static constexpr bool kSpread = true;
    const uint8_t* p;
    void At(int k, int* u, int* v) const { *u = p[4 * k + UOffset], *v = p[4 * k + VOffset]; }
    void Load8(int k, V* lo, V* hi) const {
      Vec::Bytes32(p + 4 * k, lo, hi);
      *lo = WordBytes<UOffset>(*lo);
      *hi = WordBytes<UOffset>(*hi);
      if (UOffset > VOffset) {
        *lo = Vec::SwapWordPairs(*lo);
        *hi = Vec::SwapWordPairs(*hi);
      }
    }
  };

  // Luma sources: pixel i, and a group's sixteen pixels from i as 16-bit lanes.
  struct PlanarLuma {
    static constexpr bool kSpread = false;
    const uint8_t* p;
    int At(int i) const { return p[i]; }
    void Load16(int i, V* lo, V* hi) const {
      const V x = Vec::Bytes16(p + i);
      *lo = Vec::UnpackLo8(x, Vec::Zero());
      *hi = Vec::UnpackHi8(x, Vec::Zero());
    }
  };

  template <int Offset>  // two bytes a pixel, the luma at this offset
  struct PackedLuma {
    static constexpr bool kSpread = true;
    const uint8_t* p;
    int At(int i) const { return p[2 * i + Offset]; }
    void Load16(int i, V* lo, V* hi) const {
      Vec::Bytes32(p + 2 * i, lo, hi);
      *lo = WordBytes<Offset>(*lo);
      *hi = WordBytes<Offset>(*hi);
    }
  };

  struct Channels {
    V b, g, r;
  };

  static V TermOf(V lo, V hi, V factors, int shift) {
    return Vec::Packs32(Vec::Sra32(Vec::Madd(lo, factors), shift), Vec::Sra32(Vec::Madd(hi, factors), shift));
  }

  // A group's eight pairs (lo, hi: four each) into its eight B, G, R terms.
  static Channels TermsOf(V lo, V hi) {
    const V bias = Vec::Set16(128);
    lo = Vec::Sub16(lo, bias);
    hi = Vec::Sub16(hi, bias);
    return {TermOf(lo, hi, Vec::SetPairs(29032, 0), 14), TermOf(lo, hi, Vec::SetPairs(-11272, -23396), 15),
            TermOf(lo, hi, Vec::SetPairs(0, 22970), 14)};
  }

  static V Channel(V luma, V term) { return Vec::Add16(luma, term); }

  // A group's sixteen pixels: B, G, R terms (lo: pixels 0-7, hi: 8-15) over their luma.
  template <bool Spread>
  static void StorePixels(V ylo, V yhi, const Channels& lo, const Channels& hi, uint8_t* out) {
    const V b = Vec::Packus16(Channel(ylo, lo.b), Channel(yhi, hi.b));
    const V g = Vec::Packus16(Channel(ylo, lo.g), Channel(yhi, hi.g));
    const V r = Vec::Packus16(Channel(ylo, lo.r), Channel(yhi, hi.r));
    const V opaque = Vec::Set16(-1);
    const V bgLo = Vec::UnpackLo8(b, g), bgHi = Vec::UnpackHi8(b, g);
    const V raLo = Vec::UnpackLo8(r, opaque), raHi = Vec::UnpackHi8(r, opaque);
    Vec::template StoreQuarters<Spread>(out, Vec::UnpackLo16(bgLo, raLo), Vec::UnpackHi16(bgLo, raLo),
                                        Vec::UnpackLo16(bgHi, raHi), Vec::UnpackHi16(bgHi, raHi));
  }

  // Each term over the two pixels of its pair, or the four of its group.
  static void SpreadByTwo(V terms, V* lo, V* hi) {
    *lo = Vec::UnpackLo16(terms, terms);
    *hi = Vec::UnpackHi16(terms, terms);
  }
  static void SpreadByFour(V terms, V* lo, V* hi) {
    const V twice = Vec::UnpackLo16(terms, terms);
    *lo = Vec::UnpackLo32(twice, twice);
    *hi = Vec::UnpackHi32(twice, twice);
  }

  // One chroma row over Rows luma rows (two: a 2 x 2 sharing): each group's
  // pair terms made once and spread over Share pixels.
  template <int Share, int Rows, class Luma, class Chroma>
  static void ConvertRows(const Chroma& chroma, int pairs, const Luma* lumas, uint8_t* const* outs) {
    const int pixels = pairs * Share;
    int i = 0;
    for (; i + kStep <= pixels; i += kStep) {
      Channels t, lo, hi;
      if constexpr (Share == 2) {
        V a, b;
        chroma.Load8(i / 2, &a, &b);
        t = TermsOf(a, b);
      } else {
        t = TermsOf(chroma.Load4(i / 4), Vec::Zero());
      }
      const auto spread = Share == 2 ? SpreadByTwo : SpreadByFour;
      spread(t.b, &lo.b, &hi.b);
      spread(t.g, &lo.g, &hi.g);
      spread(t.r, &lo.r, &hi.r);
      for (int r = 0; r < Rows; ++r) {
        V ylo, yhi;
        lumas[r].Load16(i, &ylo, &yhi);
        StorePixels<Luma::kSpread>(ylo, yhi, lo, hi, outs[r] + 4 * i);
      }
    }
    for (; i < pixels; i += Share) {
      int u, v;
      chroma.At(i / Share, &u, &v);
      const PairTerms t(u, v);
      for (int r = 0; r < Rows; ++r)
        for (int s = 0; s < Share; ++s) t.Put(lumas[r].At(i + s), outs[r] + 4 * (i + s));
    }
  }

  template <class Chroma, class Luma>
  static void DecodePacked(const uint8_t* frame, int width, int height, const BASEIMAGE& image) {
    auto* out = static_cast<uint8_t*>(image.Pixels);
    for (int y = 0; y < height; ++y, frame += 2 * width, out += image.Pitch) {
      const Luma luma{frame};
      ConvertRows<2, 1>(Chroma{frame}, width / 2, &luma, &out);
    }
  }

  // Planar layouts: each chroma row (chromaOfRow(j)) over Share pixels of
  // Rows luma rows.
  template <int Share, int Rows, class ChromaOfRow>
  static void DecodePlanar(const uint8_t* lumaPlane, int width, int chromaRows, ChromaOfRow chromaOfRow,
                           const BASEIMAGE& image) {
    auto* out = static_cast<uint8_t*>(image.Pixels);
    for (int j = 0; j < chromaRows; ++j) {
      PlanarLuma lumas[Rows];
      uint8_t* outs[Rows];
      for (int r = 0; r < Rows; ++r) {
        const int row = j * Rows + r;
        lumas[r].p = RowAt(lumaPlane, row, width);
        outs[r] = out + static_cast<ptrdiff_t>(row) * image.Pitch;
      }
      ConvertRows<Share, Rows>(chromaOfRow(j), width / Share, lumas, outs);
    }
  }

  // The whole groups of a checked frame into a checked image.
  static void Decode(BaseImageYuvLayout layout, const uint8_t* f, int width, int height, const BASEIMAGE& image) {
    const uint8_t* chroma = f + static_cast<size_t>(width) * static_cast<size_t>(height);
    switch (layout) {
      case BaseImageYuv_NV11:
        DecodePlanar<4, 1>(f, width, height, [&](int j) { return InterleavedChroma{RowAt(chroma, j, width / 2)}; },
                        image);
        break;
      case BaseImageYuv_NV12:
        DecodePlanar<2, 2>(f, width, height / 2, [&](int j) { return InterleavedChroma{RowAt(chroma, j, width)}; },
                        image);
        break;
      case BaseImageYuv_YV12: {
        const uint8_t* u = chroma + static_cast<size_t>(height / 2) * static_cast<size_t>(width / 2);
        DecodePlanar<2, 2>(f, width, height / 2,
                        [&](int j) { return PlanarChroma{RowAt(u, j, width / 2), RowAt(chroma, j, width / 2)}; },
                        image);
        break;
      }
      case BaseImageYuv_YUY2: DecodePacked<PackedChroma<1, 3>, PackedLuma<0>>(f, width, height, image); break;
      case BaseImageYuv_UYVY: DecodePacked<PackedChroma<0, 2>, PackedLuma<1>>(f, width, height, image); break;
      case BaseImageYuv_YVYU: DecodePacked<PackedChroma<3, 1>, PackedLuma<0>>(f, width, height, image); break;
    }
  }

  // The luma of a packed row into a plane row.
  template <int Offset>
  static void SplitPackedLuma(const uint8_t* row, int width, uint8_t* out) {
    const PackedLuma<Offset> luma{row};
    int i = 0;
    for (; i + kStep <= width; i += kStep) {
      V lo, hi;
      luma.Load16(i, &lo, &hi);
      Vec::template StoreGroups<true>(out + i, Vec::Packus16(lo, hi));
    }
    for (; i < width; ++i) out[i] = static_cast<uint8_t>(luma.At(i));
  }

  // Pairs of a chroma source as bytes U, V.
  template <class Chroma>
  static void SplitPairs(const Chroma& chroma, int pairs, uint8_t* out) {
    int k = 0;
    for (; k + kStep / 2 <= pairs; k += kStep / 2) {
      V lo, hi;
      chroma.Load8(k, &lo, &hi);
      Vec::template StoreGroups<Chroma::kSpread>(out + 2 * k, Vec::Packus16(lo, hi));
    }
    for (; k < pairs; ++k) {
      int u, v;
      chroma.At(k, &u, &v);
      out[2 * k] = static_cast<uint8_t>(u);
      out[2 * k + 1] = static_cast<uint8_t>(v);
    }
  }

  template <int UOffset, int VOffset, int LumaOffset>
  static void SplitPacked(const uint8_t* frame, int width, int height, uint8_t* yPlane, uint8_t* uvPlane,
                          int uvPitch) {
    for (int y = 0; y < height; ++y, frame += 2 * width, yPlane += width, uvPlane += uvPitch) {
      SplitPackedLuma<LumaOffset>(frame, width, yPlane);
      SplitPairs(PackedChroma<UOffset, VOffset>{frame}, width / 2, uvPlane);
    }
  }

  // Bytes copied four vectors a step.
  static void Copy(const uint8_t* from, size_t count, uint8_t* to) {
    size_t i = 0;
    for (; i + 4 * kStep <= count; i += 4 * kStep) {
      const V a = Vec::Bytes16(from + i), b = Vec::Bytes16(from + i + kStep);
      const V c = Vec::Bytes16(from + i + 2 * kStep), d = Vec::Bytes16(from + i + 3 * kStep);
      Vec::template StoreGroups<false>(to + i, a);
      Vec::template StoreGroups<false>(to + i + kStep, b);
      Vec::template StoreGroups<false>(to + i + 2 * kStep, c);
      Vec::template StoreGroups<false>(to + i + 3 * kStep, d);
    }
    if (i < count) std::memcpy(to + i, from + i, count - i);
  }

  // Two planes' bytes interleaved, the first plane's first.
  static void Interleave(const uint8_t* first, const uint8_t* second, int count, uint8_t* out) {
    int i = 0;
    for (; i + kStep <= count; i += kStep) Vec::Interleave8(Vec::Bytes16(first + i), Vec::Bytes16(second + i), out + 2 * i);
    for (; i < count; ++i) {
      out[2 * i] = first[i];
      out[2 * i + 1] = second[i];
    }
  }

  // A checked frame into checked planes.
  static void Split(BaseImageYuvLayout layout, const uint8_t* f, int width, int height, uint8_t* yPlane,
                    uint8_t* uvPlane, int uvPitch, int uvRows) {
    const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
    switch (layout) {
      case BaseImageYuv_NV11:
      case BaseImageYuv_NV12: {
        // The pairs of each row are there as they are.
        Copy(f, luma, yPlane);
        const int stride = layout == BaseImageYuv_NV11 ? width / 2 : width;
        if (stride == uvPitch) Copy(f + luma, static_cast<size_t>(uvPitch) * uvRows, uvPlane);
        else
          for (int j = 0; j < uvRows; ++j)
            Copy(RowAt(f + luma, j, stride), static_cast<size_t>(uvPitch), uvPlane + static_cast<size_t>(j) * uvPitch);
        break;
      }
      case BaseImageYuv_YV12: {
        Copy(f, luma, yPlane);
        const uint8_t* v = f + luma;
        const uint8_t* u = v + static_cast<size_t>(height / 2) * static_cast<size_t>(width / 2);
        for (int j = 0; j < height / 2; ++j)
          Interleave(RowAt(u, j, width / 2), RowAt(v, j, width / 2), width / 2, uvPlane + static_cast<size_t>(j) * uvPitch);
        break;
      }
      case BaseImageYuv_YUY2: SplitPacked<1, 3, 0>(f, width, height, yPlane, uvPlane, uvPitch); break;
      case BaseImageYuv_UYVY: SplitPacked<0, 2, 1>(f, width, height, yPlane, uvPlane, uvPitch); break;
      case BaseImageYuv_YVYU: SplitPacked<3, 1, 0>(f, width, height, yPlane, uvPlane, uvPitch); break;
    }
  }
};

}  // namespace
