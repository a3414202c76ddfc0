// The Direct3D 9 passes of the filters: each picks its shader variant,
// fills the pixel registers as the shaders read them and names the second
// texture, then draws through the layer's pass. The set-up step keeps the
// other kinds off the device: they run in software.
#include <algorithm>

#include "Direct3D9/ImageFilterD3D9.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/ImageFilter.h"

namespace {

constexpr float kLuminance[4] = {0.299f, 0.587f, 0.114f, 0.0f};

// A colour as (R, G, B, A) / 255 from a packed 0xAARRGGBB word.
void UnpackColour(uint32_t packed, float* out) {
  const int shifts[4] = {16, 8, 0, 24};
  for (int i = 0; i < 4; ++i) out[i] = static_cast<float>((packed >> shifts[i]) & 0xFF) / 255.0f;
}

}  // namespace

int ImageFilter_D3D9_Mono(ImageFilterInfo* info, float cb, float cr) {
  const float c[8] = {0.299f, 0.587f, 0.114f, 0.0f, 1.402f * cr, -0.34414f * cb - 0.71414f * cr, 1.772f * cb, 0.0f};
  return ImageFilter_D3D9_RunPass(info, {ImageFilterShader_Mono, c, 2});
}

// Pass 0 across, pass 1 down: c0 the texture size, c1-c4 the weights, c5
// onwards the tap offsets (tap 0 the centre). Linear samples at 2i - 0.5
// texels each average the pair of texels the weight w_i covers.
int ImageFilter_D3D9_Gauss(ImageFilterInfo* info, int pixelWidth, float, const float* weights) {
  const int index = pixelWidth == 16 ? 1 : pixelWidth == 32 ? 2 : 0;
  int tw = 1, th = 1;
  GetGraphTextureSizeInfo(info->source, &tw, &th);
  float c[21 * 4] = {static_cast<float>(tw), static_cast<float>(th)};
  std::copy(weights, weights + 16, c + 4);
  for (int i = 1; i < 16; ++i) {
    const float k = 2.0f * static_cast<float>(i) - 0.5f;
    c[20 + 4 * i] = info->pass == 0 ? k / static_cast<float>(tw) : 0.0f;
    c[21 + 4 * i] = info->pass == 0 ? 0.0f : k / static_cast<float>(th);
  }
  ImageFilterD3D9Pass pass = {ImageFilterShader_Gauss + index, c, 21, 1};
  if (ImageFilter_D3D9_RunPass(info, pass) < 0) return -1;
  if (info->pass != 0) return 0;
  // The rows below the first pass's result, which the pass down reads,
  // repeat its last row: the last source row blurred across again.
  int dw = 0, dh = 0;
  GetGraphTextureSizeInfo(info->dest, &dw, &dh);
  const int w = info->x2 - info->x1, bottom = info->destY + (info->y2 - info->y1);
  if (bottom >= dh) return 0;
  const float left = static_cast<float>(info->destX) - 0.5f, right = static_cast<float>(info->destX + w) - 0.5f;
  const float u0 = static_cast<float>(info->x1) / static_cast<float>(tw);
  const float u1 = static_cast<float>(info->x2) / static_cast<float>(tw);
  const float v = (static_cast<float>(info->y2) - 0.5f) / static_cast<float>(th);
  const float xs[4] = {left, right, left, right};
  const float ys[4] = {static_cast<float>(bottom) - 0.5f, static_cast<float>(bottom) - 0.5f,
                       static_cast<float>(dh) - 0.5f, static_cast<float>(dh) - 0.5f};
  const float us[4] = {u0, u1, u0, u1};
  ImageFilterVertex vertices[4] = {};
  for (int i = 0; i < 4; ++i) {
    vertices[i].x = xs[i];
    vertices[i].y = ys[i];
    vertices[i].rhw = 1.0f;
    vertices[i].uv[0][0] = us[i];
    vertices[i].uv[0][1] = v;
  }
  pass.vertices = vertices;
  return ImageFilter_D3D9_RunPass(info, pass);
}

// One register per offset from each output pixel's centre, each linear
// sample the mean of a 2 x 2 block.
int ImageFilter_D3D9_DownScale(ImageFilterInfo* info, int factor) {
  int tw = 1, th = 1;
  GetGraphTextureSizeInfo(info->source, &tw, &th);
  const int f = factor == 8 ? 8 : factor == 4 ? 4 : 2;
  float c[16 * 4] = {};
  int count = 0;
  for (int y = -(f / 2 - 1); y <= f / 2 - 1; y += 2) {
    for (int x = -(f / 2 - 1); x <= f / 2 - 1; x += 2) {
      c[4 * count] = static_cast<float>(x) / static_cast<float>(std::max(tw, 1));
      c[4 * count + 1] = static_cast<float>(y) / static_cast<float>(std::max(th, 1));
      ++count;
    }
  }
  ImageFilterD3D9Pass pass = {ImageFilterShader_DownScale + (f == 4 ? 1 : f == 8 ? 2 : 0), c, count, 1};
  pass.divisor = f;
  return ImageFilter_D3D9_RunPass(info, pass);
}

// Without a fill a clipped pixel is not written: the pass target must hold
// the destination's pixels first, so a work target takes a copy of them.
// Any fill flag but 0 fills, as in the software rule.
int ImageFilter_D3D9_BrightClip(ImageFilterInfo* info, int compareType, float threshold, int fillFlag,
                                const float* fillColour, int pma) {
  const bool fill = fillFlag != 0 && fillColour;
  float c[12] = {threshold, threshold, threshold, threshold, kLuminance[0], kLuminance[1], kLuminance[2], 0.0f};
  if (fill) std::copy(fillColour, fillColour + 4, c + 8);
  if (!fill && info->destEntry && info->dest != info->destEntry->header.handle &&
      ImageFilter_D3D9_CopyGraph(info->destEntry, info->dest) != 0)
    return -1;
  return ImageFilter_D3D9_RunPass(
      info, {ImageFilterShader_BrightClip + (pma ? 1 : 0) + (fill ? 2 : 0) + (compareType == 5 ? 4 : 0), c, 3});
}

int ImageFilter_D3D9_Invert(ImageFilterInfo* info, int pma) {
  return ImageFilter_D3D9_RunPass(info, {ImageFilterShader_Invert + (pma ? 1 : 0)});
}

// The gamma table graph of the Level routine is texture 1. An empty input
// range is a step at its level, not a division by zero.
int ImageFilter_D3D9_Level(ImageFilterInfo* info, float min, float max, float, float afterMin, float afterMax,
                           int pma) {
  const float c[4] = {min, max > min ? 1.0f / (max - min) : 65536.0f, afterMin, afterMax};
  ImageFilterD3D9Pass pass = {ImageFilterShader_Level + (pma ? 1 : 0), c, 1, 1};
  pass.secondGraph = ImageFilter_ShaderCache.gammaGraph;
  if (pass.secondGraph < 0) return -1;
  return ImageFilter_D3D9_RunPass(info, pass);
}

int ImageFilter_D3D9_TwoColor(ImageFilterInfo* info, float threshold, const float* low, const float* high, int pma) {
  if (!low || !high) return -1;
  float c[12] = {kLuminance[0], kLuminance[1], kLuminance[2], threshold / 255.0f};
  std::copy(low, low + 4, c + 4);
  std::copy(high, high + 4, c + 8);
  return ImageFilter_D3D9_RunPass(info, {ImageFilterShader_TwoColor + (pma ? 1 : 0), c, 3});
}

// The map graph is texture 1.
int ImageFilter_D3D9_GradientMap(ImageFilterInfo* info, int mapGraph, int reverse, int pma) {
  ImageFilterD3D9Pass pass = {ImageFilterShader_GradientMap + (pma ? 1 : 0) + (reverse ? 2 : 0), kLuminance, 1};
  pass.secondGraph = mapGraph;
  return ImageFilter_D3D9_RunPass(info, pass);
}

int ImageFilter_D3D9_Replacement(ImageFilterInfo* info, uint32_t target, uint32_t replacement, int pma) {
  float c[8];
  UnpackColour(target, c);
  UnpackColour(replacement, c + 4);
  return ImageFilter_D3D9_RunPass(info, {ImageFilterShader_Replacement + (pma ? 1 : 0), c, 2});
}

int ImageFilter_D3D9_PremultipliedAlpha(ImageFilterInfo* info) {
  return ImageFilter_D3D9_RunPass(info, {ImageFilterShader_PremultipliedAlpha});
}

int ImageFilter_D3D9_InterpolatedAlpha(ImageFilterInfo* info) {
  return ImageFilter_D3D9_RunPass(info, {ImageFilterShader_InterpolatedAlpha});
}
