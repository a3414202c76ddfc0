#pragma once
// The XRGB8888 blit's vector loops, written once over a vector width: each
// body source includes this for one instruction set (SSE2: four pixels a
// group, AVX2: eight), so every form gives the scalar loops' bytes. All of it
// is internal to the including source.
#include <immintrin.h>

#include <cstdint>

#include "Software/MemImgBlitBody.h"

namespace {

// Channels in pairs: the blue and red bytes of a group as 16-bit lanes, and
// the green and fourth bytes likewise, with no unpacking.
template <typename I>
struct Groups {
  using V = typename I::V;
  static constexpr int kPixels = I::kBytes / 4;
  static constexpr int kAll = (1 << kPixels) - 1;

  static V BlueRed(V x) { return I::And(x, I::Set32(0x00FF00FF)); }
  static V GreenFourth(V x) { return I::Srl16(x, 8); }
  static V Join(V blueRed, V greenFourth) { return I::Or(blueRed, I::Sll16(greenFourth, 8)); }
  static V HighBytes() { return I::Set32(static_cast<int32_t>(0xFF00FF00)); }

  // Copy with alpha and transparency: a = 0 keeps the destination, a = 255
  // stores the source whole, else each colour byte is (d * 256 + (s - d) * a) >> 8
  // (exact in 16 bits: the true value lies in 0..65280), fourth byte kept.
  // The mix at a = 0 and at weight 0 (the fourth byte) gives d itself.
  struct AlphaCopy {
    void operator()(const uint8_t* sp, uint8_t* dp) const {
      const V s = I::Load(sp);
      const V a32 = I::Srl32(s, 24);
      const V opaque = I::Eq32(a32, I::Set32(255));
      if (I::Mask32(opaque) == kAll) return I::Store(dp, s);
      if (I::Mask32(I::Eq32(a32, I::Zero())) == kAll) return;
      const V d = I::Load(dp);
      // Blue and red weigh a; green a and the fourth byte 0. d * 256 wraps
      // in the lane; the sum's true value fits, so it is exact.
      const V blueRed = I::Srl16(
          I::Add16(I::Sll16(d, 8), I::Mul16(I::Sub16(BlueRed(s), BlueRed(d)), I::Or(a32, I::Sll32(a32, 16)))), 8);
      const V greenFourth =
          I::Add16(I::And(d, HighBytes()), I::Mul16(I::Sub16(GreenFourth(s), GreenFourth(d)), a32));
      I::Store(dp, I::Select(opaque, s, I::Or(blueRed, I::And(greenFourth, HighBytes()))));
    }
  };

  // The plain copy with the transparent colour: a key pixel keeps the destination.
  struct KeyCopy {
    V key;
    void operator()(const uint8_t* sp, uint8_t* dp) const {
      const V s = I::Load(sp);
      const V hit = I::Eq32(s, key);
      if (I::Mask32(hit) == 0) return I::Store(dp, s);
      I::Store(dp, I::Select(hit, I::Load(dp), s));
    }
  };

  // The alpha blend of an opaque source at parameter p (1..254): each colour
  // byte (d * (256 - p) + s * p) >> 8, below 2^16 in 16-bit lanes; the fourth
  // byte kept by weights 256 and 0. With transparency a key pixel keeps the
  // destination.
  template <bool Trans>
  struct ConstantAlpha {
    V keepBlueRed, keepGreenFourth, weightBlueRed, weightGreenFourth, key;
    ConstantAlpha(int32_t p, uint32_t transColor)
        : keepBlueRed(I::Set32((256 - p) * 0x10001)),
          keepGreenFourth(I::Set32((256 - p) | 256 << 16)),
          weightBlueRed(I::Set32(p * 0x10001)),
          weightGreenFourth(I::Set32(p)),
          key(I::Set32(static_cast<int32_t>(transColor))) {}
    void operator()(const uint8_t* sp, uint8_t* dp) const {
      const V s = I::Load(sp), d = I::Load(dp);
      const V blueRed = I::Srl16(I::Add16(I::Mul16(BlueRed(d), keepBlueRed), I::Mul16(BlueRed(s), weightBlueRed)), 8);
      const V greenFourth = I::And(
          I::Add16(I::Mul16(GreenFourth(d), keepGreenFourth), I::Mul16(GreenFourth(s), weightGreenFourth)), HighBytes());
      V r = I::Or(blueRed, greenFourth);
      if constexpr (Trans) r = I::Select(I::Eq32(s, key), d, r);
      I::Store(dp, r);
    }
  };

  // The alpha blend of an alpha source at parameter p: each colour byte
  // d + floor((s - d) * w / 65536) with w = a * p, or with transparency
  // w = 256 p at a = 255 (the opaque form, the same value) and a skip at
  // a = 0 (w = 0 is the same value). In 16-bit lanes: the rising part is the
  // high half of (s - d) * w, the falling part the high half of (d - s) * w
  // rounded up.
  template <bool Trans>
  struct FadedAlpha {
    V p32;
    void operator()(const uint8_t* sp, uint8_t* dp) const {
      const V s = I::Load(sp);
      const V a32 = I::Srl32(s, 24);
      if (Trans && I::Mask32(I::Eq32(a32, I::Zero())) == kAll) return;
      const V d = I::Load(dp);
      V w32 = I::Mul16(a32, p32);
      if constexpr (Trans) w32 = I::Select(I::Eq32(a32, I::Set32(255)), I::Sll32(p32, 8), w32);
      const auto mix = [](V s16, V d16, V w) {
        const V up = I::MulHigh16(I::SubSaturated16(s16, d16), w);
        const V fall = I::SubSaturated16(d16, s16);
        // down = high half, plus 1 when the low half is not 0.
        const V down = I::Add16(I::MulHigh16(fall, w), I::AndNot(I::Eq16(I::Mul16(fall, w), I::Zero()), I::Set16(1)));
        return I::Sub16(I::Add16(d16, up), down);
      };
      // Blue and red weigh w; green w and the fourth byte 0: kept.
      const V blueRed = mix(BlueRed(s), BlueRed(d), I::Or(w32, I::Sll32(w32, 16)));
      I::Store(dp, Join(blueRed, mix(GreenFourth(s), GreenFourth(d), w32)));
    }
  };

  // Add or subtract without weights: u = floor(p * x / 255) per channel, as
  // (v + 1 + (v >> 8)) >> 8 with v = p * x (exact for bytes), or u = x at
  // p = 255, then the packed operation on whole words. With transparency the
  // key keeps the destination.
  template <bool Add, bool Trans, bool Scaled>
  struct PackedTerm {
    V p16, key;
    void operator()(const uint8_t* sp, uint8_t* dp) const {
      const V s = I::Load(sp), d = I::Load(dp);
      const auto scale = [this](V x16) {
        const V v = I::Mul16(x16, p16);
        return I::Srl16(I::Add16(I::Add16(v, I::Set16(1)), I::Srl16(v, 8)), 8);
      };
      // The term's fourth byte is no channel: both operations mask it off.
      V u = s;
      if constexpr (Scaled) u = Join(scale(BlueRed(s)), scale(GreenFourth(s)));
      const V carries = I::Set32(0x01010100);
      V result;
      if constexpr (Add) {
        const V low = I::Set32(0x00FEFEFF);
        const V sum = I::Add32(I::And(d, low), I::And(u, low));
        const V k = I::And(sum, carries);
        result = I::Or(I::Or(sum, I::Sub32(k, I::Srl32(k, 8))), I::And(I::Or(d, u), I::Set32(0x00010100)));
      } else {
        const V w = I::Sub32(I::Or(d, carries), I::And(u, I::Set32(0x00FEFEFF)));
        const V k = I::And(w, carries);
        result = I::And(w, I::Sub32(k, I::Srl32(k, 8)));
      }
      if constexpr (Trans) result = I::Select(I::Eq32(s, key), d, result);
      I::Store(dp, result);
    }
  };

  // Runs op over the columns that fill whole groups, then the scalar leaf
  // over the rest of each line.
  template <typename Op>
  static void Run(const MemImgBlitValues& v, MemImgBlitLeafFunction leaf, const Op& op) {
    const int32_t groups = v.width / kPixels;
    const int32_t restBytes = (v.width - groups * kPixels) * 4;
    const uint8_t* s = v.source;
    uint8_t* d = v.destination;
    for (int32_t line = 0; line < v.height; ++line) {
      for (int32_t i = 0; i < groups; ++i, s += I::kBytes, d += I::kBytes) op(s, d);
      s += v.sourceSkip + restBytes;
      d += v.destinationSkip + restBytes;
    }
    if (restBytes == 0) return;
    MemImgBlitValues rest = v;
    rest.width = v.width - groups * kPixels;
    rest.source += groups * I::kBytes;
    rest.destination += groups * I::kBytes;
    rest.sourceSkip += groups * I::kBytes;
    rest.destinationSkip += groups * I::kBytes;
    leaf(rest);
  }

  template <bool Add, bool Trans>
  static void RunPacked(const MemImgBlitValues& v, MemImgBlitLeafFunction leaf) {
    const V p16 = I::Set16(static_cast<int16_t>(v.blendParam));
    const V key = I::Set32(static_cast<int32_t>(v.transColor));
    if (v.blendParam == 255) Run(v, leaf, PackedTerm<Add, Trans, false>{p16, key});
    else Run(v, leaf, PackedTerm<Add, Trans, true>{p16, key});
  }

  // True when a vector form ran the blit; the caller has ruled out palette
  // sources, blend graphs, brightness and overlapping images.
  static bool Blit(const MemImgBlitValues& v, MemImgKernel kernel, MemImgBlitLeafFunction leaf) {
    const bool trans = v.transparency != 0;
    if (v.useAlpha) {
      if (kernel == MemImgKernel::Copy && trans) {
        Run(v, leaf, AlphaCopy{});
      } else if (kernel == MemImgKernel::Alpha) {
        const V p32 = I::Set32(v.blendParam);
        if (trans) Run(v, leaf, FadedAlpha<true>{p32});
        else Run(v, leaf, FadedAlpha<false>{p32});
      } else {
        return false;
      }
      return true;
    }
    switch (kernel) {
      case MemImgKernel::Copy:
        if (trans) Run(v, leaf, KeyCopy{I::Set32(static_cast<int32_t>(v.transColor))});
        else Run(v, leaf, [](const uint8_t* sp, uint8_t* dp) { I::Store(dp, I::Load(sp)); });
        return true;
      case MemImgKernel::Alpha:
        if (trans) Run(v, leaf, ConstantAlpha<true>(v.blendParam, v.transColor));
        else Run(v, leaf, ConstantAlpha<false>(v.blendParam, v.transColor));
        return true;
      case MemImgKernel::Add:
        if (trans) RunPacked<true, true>(v, leaf);
        else RunPacked<true, false>(v, leaf);
        return true;
      case MemImgKernel::Sub:
        if (trans) RunPacked<false, true>(v, leaf);
        else RunPacked<false, false>(v, leaf);
        return true;
      default:
        return false;
    }
  }
};

}  // namespace
