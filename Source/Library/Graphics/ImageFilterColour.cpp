/*
 * Recolours an image one pixel at a time, with no pixel depending on its neighbours. The entry
 * points bring their arguments into range, then call the device pass or run an integer rule on the
 * CPU. Rules that compute a new colour go through ColourRule, which undoes and redoes the
 * premultiplication around them; those that pick a ready-made colour build it once in packed form
 * and copy it per pixel. The gamma curve is kept between calls, as a table for the CPU and as a
 * small graph for the device, and is rebuilt when the gamma changes.
 */
#include "Graphics/ImageFilterColour.h"

#include <algorithm>
#include <cstring>

#include "Core/BaseFunc.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/ImageFilter.h"
#include "Graphics/ImageFilterPlatform.h"
#include "Image/BaseImage.h"

namespace {

// The gamma table of the last software Level call. The starting gamma lies far outside what
// ImageFilter_Level accepts, so the first call always fills the table.
struct LevelState {
  float gamma = -10000000.0f;
  int32_t table[256] = {};
};
LevelState g_level;

// Luminance in 1/4096 of a level (the weights add up to 4094).
int32_t Luminance(int b, int g, int r) { return 466 * b + 2404 * g + 1224 * r; }

uint8_t Straight(uint8_t c, uint8_t a) { return BaseImage_DivTable[c][a]; }
// c indexes a table, so it must already lie in 0-255.
uint8_t Premultiplied(int c, uint8_t a) { return BaseImage_MulTable[c][a]; }
uint8_t Byte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Straight B, G, R of a work pixel.
void StraightColour(const uint8_t* s, int pma, int c[3]) {
  for (int i = 0; i < 3; ++i) c[i] = pma ? Straight(s[i], s[3]) : s[i];
}

// rule(int bgr[3]) on straight colour, alpha copied.
template <class Rule>
int ColourRule(ImageFilterInfo* info, int pma, Rule rule) {
  // The rule must leave c within 0-255: the premultiplied path uses it as a table index and the
  // plain path keeps just its low byte.
  return ImageFilter_ForEachPixel(info, 1, [&](const uint8_t* s, uint8_t* d) {
    int c[3];
    StraightColour(s, pma, c);
    rule(c);
    for (int i = 0; i < 3; ++i) d[i] = pma ? Premultiplied(c[i], s[3]) : static_cast<uint8_t>(c[i]);
    d[3] = s[3];
  });
}

// A float colour (R, G, B, A of 0-1) as bytes B, G, R, A, premultiplied by
// its own alpha for the premultiplied kinds.
uint32_t PackedColour(const float colour[4], int pma) {
  // Components outside 0-1 are clamped and fractions cut off, so 0.5 becomes 127. The colour
  // arrives as R, G, B, A, hence v[2] goes into the lowest byte.
  uint8_t v[4];
  for (int i = 0; i < 4; ++i) v[i] = Byte(static_cast<int>(colour[i] * 255.0f));
  const uint8_t a = v[3];
  const auto c = [&](uint8_t x) { return pma ? Premultiplied(x, a) : x; };
  return static_cast<uint32_t>(c(v[2])) | static_cast<uint32_t>(c(v[1])) << 8 | static_cast<uint32_t>(c(v[0])) << 16 |
         static_cast<uint32_t>(a) << 24;
}

uint32_t PremultipliedPacked(uint32_t colour, int pma) {
  // Alpha stays in the top byte unchanged; the three lower bytes are scaled by it.
  if (!pma) return colour;
  const uint8_t a = static_cast<uint8_t>(colour >> 24);
  uint32_t out = colour & 0xFF000000u;
  for (int i = 0; i < 3; ++i) out |= static_cast<uint32_t>(Premultiplied((colour >> (8 * i)) & 0xFF, a)) << (8 * i);
  return out;
}

int32_t PixelLuminance(const uint8_t* s, int pma) {
  int c[3];
  StraightColour(s, pma, c);
  return Luminance(c[0], c[1], c[2]);
}

// Lightness L, saturation (0-256) and the relative positions of the channels
// below the largest, as both the lightness and the HSB rules compute them.
struct HueParts {
  int mx, mn, d, lightness, saturation, rB, rG, rR;
};
// For B, G, R = 0, 128, 255 the difference is 255, the lightness 127 and the saturation 256, with
// rB = 256, rG = 127 and rR = 0: the largest channel sits at 0 and the smallest at 256.
HueParts Parts(const int c[3]) {
  HueParts p{};
  p.mx = std::max({c[0], c[1], c[2]});
  p.mn = std::min({c[0], c[1], c[2]});
  p.d = p.mx - p.mn;
  p.lightness = (p.mx + p.mn) >> 1;
  // A grey has no hue. Returning here leaves saturation and positions at zero and keeps the
  // divisions below away from a zero divisor.
  if (p.d == 0) return p;
  // The divisor is the room the lightness leaves for colour, which shrinks towards both black and
  // white, so the result stays within 256.
  p.saturation = p.d * 256 / (p.lightness > 128 ? 512 - p.mn - p.mx : p.mx + p.mn);
  p.rB = (p.mx - c[0]) * 256 / p.d;
  p.rG = (p.mx - c[1]) * 256 / p.d;
  p.rR = (p.mx - c[2]) * 256 / p.d;
  return p;
}

// The hue colour moved towards grey by the unsaturation, then lit.
void LightHue(int h[3], int saturation, int lightness, int c[3]) {
  for (int i = 0; i < 3; ++i) {
    const int grey = h[i] + (((128 - h[i]) * (256 - saturation)) >> 8);
    c[i] = Byte(lightness <= 128 ? (2 * lightness * grey) >> 8
                                 : grey + (((255 - grey) * (lightness - 128) * 2) >> 8));
  }
}

// The device's Level pass looks the gamma up in a 256 x 1 graph whose
// texel i holds the gamma of level i in all four bytes; it is made again
// after anything deletes it.
void UpdateGammaGraph(float gamma) {
  ImageFilterShaderCache& cache = ImageFilter_ShaderCache;
  if (cache.gammaGraph < 0 || !Graphics_Image_GetGraphEntry(cache.gammaGraph, 0)) {
    GraphCreateParam param{};
    Graphics_Image_SetCreateGraphFormat(&param, 32, 0, 0);
    cache.gammaGraph = Graphics_Image_MakeGraphHandle(&param, 256, 1, 0, 0, 0, 0, 0);
    if (cache.gammaGraph < 0) {
      cache.gammaGraph = -1;
      return;
    }
    // Registering the cache's own variable lets a deletion elsewhere show up in the test at the
    // top.
    Handle_SetDeleteNotifyVariable(cache.gammaGraph, &cache.gammaGraph);
    // A new graph has no curve yet; this value makes the comparison below fail and forces a fill.
    cache.gammaGraphGamma = -10000000.0f;
  }
  const float moved = cache.gammaGraphGamma - gamma;
  if (moved <= 0.0001f && moved >= -0.0001f) return;
  BASEIMAGE table{};
  // Leaving before gammaGraphGamma is updated means the next call tries the fill again.
  if (BaseImage_CreateXRGB8(256, 1, &table) != 0) return;
  uint8_t* texel = ImageFilter_Row(table, 0);
  for (int i = 0; i < 256; ++i, texel += 4) {
    const float v = BaseFunc_PowF(static_cast<float>(i) / 255.0f, 1.0f / gamma) * 255.0f;
    std::memset(texel, v > 255.0f ? 255 : static_cast<int>(v), 4);
  }
  const GraphicsRect whole{0, 0, 256, 1};
  Graphics_Image_BltBaseImageToGraphBase(&whole, 0, 0, cache.gammaGraph, &table, nullptr, 0, 0, 0, 0);
  cache.gammaGraphGamma = gamma;
  BaseImage_Release(&table);
}

}  // namespace

int ImageFilter_Mono(ImageFilterInfo* info, float cb, float cr) {
  // Values beyond -100 to 100 have no further effect, because the quotient is held within half a
  // unit.
  const float b = std::clamp(cb / 200.0f, -0.5f, 0.5f), r = std::clamp(cr / 200.0f, -0.5f, 0.5f);
  if (info->onDevice) return ImageFilter_Mono_Platform(info, b, r);
  // The offsets are scaled by 4096 to match Luminance, so one shift by 12 brings the sum back to a
  // level. With cr at 100 and cb at 0, a black pixel gets red 178, while its green offset is
  // negative and clamps to 0.
  const int32_t offB = static_cast<int32_t>(b * 1.772f * 255.0f * 4096.0f);
  const int32_t offG = static_cast<int32_t>((-b * 0.34414f - r * 0.71414f) * 255.0f * 4096.0f);
  const int32_t offR = static_cast<int32_t>(r * 1.402f * 255.0f * 4096.0f);
  return ColourRule(info, 0, [&](int c[3]) {
    const int32_t l = Luminance(c[0], c[1], c[2]);
    c[0] = Byte((l + offB) >> 12);
    c[1] = Byte((l + offG) >> 12);
    c[2] = Byte((l + offR) >> 12);
  });
}

int ImageFilter_BrightClip(ImageFilterInfo* info, int compareType, float threshold, int fillFlag,
                           const float fillColour[4], int pma) {
  // Refused before the device branch, so both paths accept the same two comparisons.
  if (compareType != 2 && compareType != 5) return -1;
  const float t = std::clamp(threshold / 255.0f, 0.0f, 1.0f);
  if (info->onDevice) return ImageFilter_BrightClip_Platform(info, compareType, t, fillFlag, fillColour, pma);
  // Compared in units of 1/4096 of a level and strictly, so a pixel exactly at the limit is kept.
  // White reaches 255 * 4094, just under a limit of 255 * 4096, so type 2 with threshold 255 clips
  // white as well.
  const int32_t limit = static_cast<int32_t>(t * 255.0f * 4096.0f);
  // The colour is read just when a fill is asked for; without one this path never touches the
  // pointer.
  const uint32_t fill = fillFlag ? PackedColour(fillColour, pma) : 0;
  // The 0 here, unlike the 1 passed by the other filters, goes with a rule that may leave an
  // output pixel unwritten.
  return ImageFilter_ForEachPixel(info, 0, [&](const uint8_t* s, uint8_t* d) {
    const int32_t l = PixelLuminance(s, pma);
    const bool clipped = compareType == 2 ? l < limit : l > limit;
    if (!clipped) {
      std::memcpy(d, s, 4);
    } else if (fillFlag) {
      std::memcpy(d, &fill, 4);
    }
  });
}

int ImageFilter_BrightnessScale(ImageFilterInfo* info, int brightMin, int brightMax, int pma) {
  const int m0 = std::clamp(brightMin, 0, 254);
  int m1 = std::clamp(brightMax, 1, 255);
  // Keeps the divisor below from being zero. m0 is at most 254, so m1 stays within 255.
  if (m0 == m1) m1 = m0 + 1;
  if (info->onDevice) return ImageFilter_BrightnessScale_Platform(info, m0, m1, pma);
  // The factor stretches the range to 0-255 in 1/4096 steps. For 50 to 150 it is 10444, and
  // lightness 100 becomes 50 * 10444 >> 12 = 127.
  const int32_t f = 0xFF000 / (m1 - m0);
  return ColourRule(info, pma, [&](int c[3]) {
    const HueParts p = Parts(c);
    // The pure hue is rebuilt with the largest channel at 255, the smallest at 0 and the middle
    // one from the difference of positions. Red is tested first, so ties go to red. The starting
    // value serves greys, whose zero saturation cancels it. A middle channel can reach 256, as for
    // yellow, and LightHue's clamp absorbs that.
    int h[3] = {0, 0, 255};  // B, G, R
    if (p.d != 0) {
      if (c[2] == p.mx) {
        h[2] = 255;
        if (p.rG < p.rB) {
          h[0] = 0, h[1] = p.rB - p.rG;
        } else {
          h[0] = p.rG - p.rB, h[1] = 0;
        }
      } else if (c[1] == p.mx) {
        h[1] = 255;
        if (p.rB < p.rR) {
          h[2] = 0, h[0] = p.rR - p.rB;
        } else {
          h[2] = p.rB - p.rR, h[0] = 0;
        }
      } else {
        h[0] = 255;
        if (p.rR < p.rG) {
          h[1] = 0, h[2] = p.rG - p.rR;
        } else {
          h[1] = p.rR - p.rG, h[2] = 0;
        }
      }
    }
    const int lightness = std::clamp(((p.lightness - m0) * f) >> 12, 0, 255);
    LightHue(h, p.saturation, lightness, c);
  });
}

int ImageFilter_Hsb(ImageFilterInfo* info, int hueType, float hue, float saturation, float bright, int pma) {
  const float h = hueType == 0 ? std::clamp(hue / 360.0f, -0.5f, 0.5f) : std::clamp(hue / 360.0f, 0.0f, 1.0f);
  const float s = std::clamp(saturation / 100.0f, -1.0f, 1.0f);
  const float b = bright / 100.0f;
  if (info->onDevice) return ImageFilter_Hsb_Platform(info, hueType, h * 6.0f, s, b, pma);
  // A full turn is 1536 steps, six sectors of 256. A shift is at most half a turn either way, so
  // the single wrap further down is enough.
  int32_t hueOffset = static_cast<int32_t>(h * 6.0f * 256.0f);
  // Lowering saturation runs down to grey at -100, while raising it is five times stronger: +100
  // multiplies it by 6 before the cap at 256.
  const int32_t sat = static_cast<int32_t>((s > 0.0f ? s * 5.0f : s) * 256.0f);
  const int32_t light = static_cast<int32_t>(b * 256.0f);
  // Setting 360 degrees gives 1536, which is the same hue as 0.
  if (hueType == 1 && hueOffset >= 1536) hueOffset -= 1536;
  return ColourRule(info, pma, [&](int c[3]) {
    for (int i = 0; i < 3; ++i)
      c[i] = Byte(light <= 0 ? (c[i] * (light + 256)) >> 8 : c[i] + (((255 - c[i]) * light) >> 8));
    // Measured after the brightness step, so hue, saturation and lightness describe the already
    // lit colour.
    const HueParts p = Parts(c);
    int angle = 0;
    if (p.d != 0) {
      // Red, green and blue maxima are centred on 0, 512 and 1024. B, G, R = 0, 128, 255 gives 256
      // - 127 = 129; shifting by 120 degrees adds 512, and 641 falls in the third sector with f =
      // 129, giving the hue 129, 255, 0. Just the red case can go negative.
      angle = c[2] == p.mx ? p.rB - p.rG : c[1] == p.mx ? p.rR - p.rB + 512 : p.rG - p.rR + 1024;
      if (angle < 0) angle += 1536;
    }
    if (hueType == 1) {
      angle = hueOffset;
    } else {
      angle += hueOffset;
      if (angle < 0) {
        angle += 1536;
      } else if (angle > 1535) {
        angle -= 1536;
      }
    }
    const int satNew = std::min(256, ((sat + 256) * p.saturation) >> 8);
    const int f = angle & 255;
    int colour[3];  // B, G, R
    const auto set = [&](int cb, int cg, int cr) { colour[0] = cb, colour[1] = cg, colour[2] = cr; };
    if (angle < 256) {
      set(0, f, 255);
    } else if (angle < 512) {
      set(0, 255, 255 - f);
    } else if (angle < 768) {
      set(f, 255, 0);
    } else if (angle < 1024) {
      set(255, 255 - f, 0);
    } else if (angle < 1280) {
      set(255, 0, f);
    } else {
      set(255 - f, 0, 255);
    }
    LightHue(colour, satNew, p.lightness, c);
  });
}

int ImageFilter_Invert(ImageFilterInfo* info, int pma) {
  if (info->onDevice) return ImageFilter_Invert_Platform(info, pma);
  // Inverting has to happen on straight colour: a premultiplied 0 under alpha 128 would otherwise
  // turn into 255, more than its alpha allows.
  return ColourRule(info, pma, [](int c[3]) {
    for (int i = 0; i < 3; ++i) c[i] = 255 - c[i];
  });
}

int ImageFilter_Level(ImageFilterInfo* info, float min, float max, float gamma, float afterMin, float afterMax,
                      int pma) {
  float mn = std::clamp(min / 255.0f, 0.0f, 1.0f);
  const float mx = std::clamp(max / 255.0f, 0.0f, 1.0f);
  // The floor keeps 1 / g finite here and in UpdateGammaGraph.
  const float g = std::max(gamma, 0.001f);
  float amn = std::clamp(afterMin / 255.0f, 0.0f, 1.0f);
  const float amx = std::clamp(afterMax / 255.0f, 0.0f, 1.0f);
  // A minimum above its maximum is pulled down to it, so neither range is negative.
  mn = std::min(mn, mx);
  amn = std::min(amn, amx);
  if (info->onDevice) {
    UpdateGammaGraph(g);
    return ImageFilter_Level_Platform(info, mn, mx, g, amn, amx, pma);
  }
  const float moved = g_level.gamma - g;
  // The power function runs 256 times per change of gamma instead of once per channel of each
  // pixel.
  if (moved > 0.0001f || moved < -0.0001f) {
    for (int i = 0; i < 256; ++i) {
      const float v = BaseFunc_PowF(static_cast<float>(i) / 255.0f, 1.0f / g) * 255.0f;
      g_level.table[i] = v > 255.0f ? 255 : static_cast<int32_t>(v);
    }
    g_level.gamma = g;
  }
  const int32_t m0 = static_cast<int32_t>(mn * 255.0f);
  const int32_t range = static_cast<int32_t>(mx * 255.0f) - m0;
  const int32_t a0 = static_cast<int32_t>(amn * 255.0f);
  const int32_t arange = static_cast<int32_t>(amx * 255.0f) - a0;
  const int32_t* table = g_level.table;
  return ColourRule(info, pma, [&](int c[3]) {
    for (int i = 0; i < 3; ++i) {
      // An empty input range is a step at its level.
      const int32_t t = range != 0 ? (c[i] - m0) * 256 / range : c[i] < m0 ? -1 : 256;
      const int32_t v = t < 0 ? table[0] : t > 255 ? table[255] : table[t];
      c[i] = Byte((v * arange + a0 * 256) >> 8);
    }
  });
}

int ImageFilter_TwoColor(ImageFilterInfo* info, float threshold, const float lowColour[4], const float highColour[4],
                         int pma) {
  if (!lowColour || !highColour) return -1;
  if (info->onDevice) return ImageFilter_TwoColor_Platform(info, threshold, lowColour, highColour, pma);
  const uint32_t low = PackedColour(lowColour, pma), high = PackedColour(highColour, pma);
  // A luminance equal to the threshold takes the high colour.
  const int32_t limit = static_cast<int32_t>(threshold * 4096.0f);
  return ImageFilter_ForEachPixel(info, 1, [&](const uint8_t* s, uint8_t* d) {
    std::memcpy(d, PixelLuminance(s, pma) < limit ? &low : &high, 4);
  });
}

int ImageFilter_GradientMap(ImageFilterInfo* info, int mapGraph, int reverse, int pma) {
  if (info->onDevice) return ImageFilter_GradientMap_Platform(info, mapGraph, reverse, pma);
  int mw = 0, mh = 0;
  BASEIMAGE map{};
  if (GetGraphSizeInfo(mapGraph, &mw, &mh) != 0 || ImageFilter_ReadGraphRect(mapGraph, &map, nullptr) != 0) return -1;
  uint32_t table[256];
  const uint8_t* row = ImageFilter_Row(map, 0);
  // Sampling the map once into 256 entries fits a row of whatever width: at 512 pixels, entry 255
  // comes from pixel 510. Reversing just changes where an entry is stored.
  for (int i = 0; i < 256; ++i) {
    uint32_t entry;
    std::memcpy(&entry, row + ((i * mw) >> 8) * 4, 4);
    table[reverse ? 255 - i : i] = PremultipliedPacked(entry, pma);
  }
  BaseImage_Release(&map);
  return ImageFilter_ForEachPixel(info, 1, [&](const uint8_t* s, uint8_t* d) {
    // The weights add up to slightly less than 4096, so white lands on entry 254. The written
    // alpha is the map's, not the source's.
    std::memcpy(d, &table[PixelLuminance(s, pma) >> 12], 4);
  });
}

int ImageFilter_Replacement(ImageFilterInfo* info, uint32_t target, uint32_t replacement, int pma) {
  if (info->onDevice) return ImageFilter_Replacement_Platform(info, target, replacement, pma);
  // The match is made on straight colour, but the replacement is written as stored, so it is
  // premultiplied once up front.
  const uint32_t made = PremultipliedPacked(replacement, pma);
  return ImageFilter_ForEachPixel(info, 1, [&](const uint8_t* s, uint8_t* d) {
    int c[3];
    StraightColour(s, pma, c);
    const uint32_t seen = static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 |
                          static_cast<uint32_t>(c[2]) << 16 | static_cast<uint32_t>(s[3]) << 24;
    // Alpha takes part in the comparison, so the same colour at another opacity is left alone.
    if (seen == target) {
      std::memcpy(d, &made, 4);
    } else {
      std::memcpy(d, s, 4);
    }
  });
}
