/*
 * Combines a source image with a second image pixel by pixel in integer arithmetic, or hands the
 * call to the device pass when the info is marked as on the device. On the software path both
 * entry points give EachBlendPixel a rule; it prepares the work images, runs the rule over the
 * output and writes the result back. Blending works on straight colour and premultiplies again at
 * the end, while channel mixing copies the stored bytes as they are.
 */
#include "Graphics/ImageFilterBlend.h"

#include <algorithm>
#include <cstring>

#include "Core/BaseFunc.h"
#include "Graphics/ImageFilter.h"
#include "Graphics/ImageFilterPlatform.h"
#include "Image/BaseImage.h"

namespace {

// Raises s, as a fraction of 255, to a power set by t: 2 at t = 0, which darkens, and 0.5 at t =
// 255, which brightens. Near t = 128 the power is about 1 and s hardly changes.
int SoftLight(int s, int t) {
  const float tf = static_cast<float>(t) / 255.0f;
  const float e = t < 128 ? (1.0f - tf) * 2.0f : 0.5f / tf;
  const float v[4] = {BaseFunc_PowF(static_cast<float>(s) / 255.0f, e) * 255.0f, 0.0f, 0.0f, 0.0f};
  int32_t out[4];
  BaseFunc_Float4ToInt4(v, out);
  return std::clamp(out[0], 0, 255);
}

// The light formula that Overlay and HardLight share above the middle.
int Light(int s, int t) { return std::min(255, ((((256 - t) * s + t * 256) * 2) >> 8) - 255); }

// The blend value of one channel for kinds 0 and 2-13.
int BlendValue(int kind, int s, int t) {
  // Products are shifted by 8 instead of divided by 255, so Multiple of 255 and 255 gives 254. A
  // kind without a case returns s, which leaves the channel as it was.
  switch (kind) {
    case ImageBlendKind_Normal: return t;
    case ImageBlendKind_Multiple: return (t * s) >> 8;
    case ImageBlendKind_Difference: return std::max(0, s - t);
    case ImageBlendKind_Add: return std::min(255, s + t);
    case ImageBlendKind_Screen: return std::min(255, 255 - (((255 - t) * (255 - s)) >> 8));
    case ImageBlendKind_Overlay: return s < 128 ? (t * s * 2) >> 8 : Light(s, t);
    // The test for 255 keeps the divisor above zero; Burn gets the same from t + 1.
    case ImageBlendKind_Dodge: return t == 255 ? 255 : std::min(255, (s * 256) / (255 - t));
    case ImageBlendKind_Burn: return std::max(0, ((s - 255) * 256) / (t + 1) + 255);
    case ImageBlendKind_Darken: return std::min(s, t);
    case ImageBlendKind_Lighten: return std::max(s, t);
    case ImageBlendKind_SoftLight: return SoftLight(s, t);
    case ImageBlendKind_HardLight: return t < 128 ? (s * t * 2) >> 8 : Light(s, t);
    case ImageBlendKind_Exclusion: return std::min(255, (((128 - t) * s + t * 128) * 2) >> 8);
    default: return s;
  }
}

// Runs rule(source BGRA, blend BGRA, output BGRA) over the output image.
template <class Rule>
int EachBlendPixel(ImageFilterInfo* info, Rule rule) {
  // The loops below follow the output's size, so the source and blend images must cover at least
  // that area.
  if (ImageFilter_PrepareWorkImages(info, 1, -1, -1, nullptr) != 0) return -1;
  const BASEIMAGE& out = info->outputImage;
  for (int y = 0; y < out.Height; ++y) {
    const uint8_t* s = ImageFilter_Row(info->sourceImage, y);
    const uint8_t* t = ImageFilter_Row(info->blendImage, y);
    uint8_t* d = ImageFilter_Row(out, y);
    for (int x = 0; x < out.Width; ++x, s += 4, t += 4, d += 4) rule(s, t, d);
  }
  return ImageFilter_WriteBack(info);
}

}  // namespace

int ImageFilter_Blend(ImageFilterInfo* info, int pma) {
  if (info->onDevice) return ImageFilter_Blend_Platform(info, pma);
  // Taking the offset off lets the plain and premultiplied kinds share the same formulas.
  const int kind = pma ? info->kind - ImageBlendKind_PMA : info->kind;
  const int ratio = static_cast<int>(info->blendRatio * 256.0f);
  return EachBlendPixel(info, [&](const uint8_t* sp, const uint8_t* tp, uint8_t* d) {
    const int sa = sp[3], ta = tp[3];
    int s[3], t[3], out[3];
    for (int i = 0; i < 3; ++i) {
      s[i] = pma ? BaseImage_DivTable[sp[i]][sa] : sp[i];
      t[i] = pma ? BaseImage_DivTable[tp[i]][ta] : tp[i];
    }
    int alpha = sa;
    if (kind == ImageBlendKind_Normal_AlphaCh || kind == ImageBlendKind_Add_AlphaCh) {
      // k weighs the blend pixel by its alpha and the ratio, and a is the resulting alpha times
      // 256. With sa = 0, ta = 255 and ratio = 256, k is 255, a is 65280 and a8 is 255, so Normal
      // gives t back exactly. Normal divides by a and Add by a8, hence the different zero tests.
      const int k = (ta * ratio) >> 8;
      const unsigned a = static_cast<unsigned>(sa * (256 - k) + k * 256);
      const unsigned a8 = a >> 8;
      // Nothing to show: transparent black.
      if (kind == ImageBlendKind_Normal_AlphaCh ? a == 0 : a8 == 0) {
        std::memset(d, 0, 4);
        return;
      }
      for (int i = 0; i < 3; ++i)
        out[i] = kind == ImageBlendKind_Normal_AlphaCh
                     ? static_cast<int>(static_cast<unsigned>(s[i] * sa * (256 - k) + t[i] * k * 256) / a)
                     : std::min(255, static_cast<int>(static_cast<unsigned>(t[i] * k + s[i] * sa) / a8));
      alpha = static_cast<int>(a8);
    } else if (kind == ImageBlendKind_Multiple_AOnly) {
      for (int i = 0; i < 3; ++i) out[i] = s[i];
      alpha = ((((ta * sa) >> 8) - sa) * ratio * 255 + sa * 65536) >> 16;
    } else {
      // A 16-bit step from s towards the blend value: a k of 0 keeps s exactly.
      const int k = ta * ratio;
      for (int i = 0; i < 3; ++i) out[i] = ((BlendValue(kind, s[i], t[i]) - s[i]) * k + s[i] * 65536) >> 16;
    }
    // The alpha kinds premultiply by the result's alpha, the others by the source's.
    const int by = kind >= ImageBlendKind_Normal_AlphaCh ? alpha : sa;
    for (int i = 0; i < 3; ++i) d[i] = pma ? BaseImage_MulTable[out[i]][by] : static_cast<uint8_t>(out[i]);
    d[3] = static_cast<uint8_t>(alpha);
  });
}

int ImageFilter_RGBAMix(ImageFilterInfo* info, int selectR, int selectG, int selectB, int selectA, int pma) {
  if (info->onDevice) return ImageFilter_RGBAMix_Platform(info, selectR, selectG, selectB, selectA, pma);
  // Select codes name R, G, B, A; pixels are stored B, G, R, A.
  static constexpr int kByte[4] = {2, 1, 0, 3};
  const int select[4] = {selectB, selectG, selectR, selectA};
  return EachBlendPixel(info, [&](const uint8_t* s, const uint8_t* t, uint8_t* d) {
    for (int i = 0; i < 4; ++i) {
      const int code = select[i];
      // Code 6, for example, is at least 4 and so reads the blend pixel, and 6 & 3 = 2 picks byte
      // 0, its blue.
      d[i] = code < 0 || code > 7 ? 0 : (code < 4 ? s : t)[kByte[code & 3]];
    }
  });
}
