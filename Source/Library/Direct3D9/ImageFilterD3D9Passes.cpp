// The Direct3D 9 passes of the filters: each picks its shader variant,
// fills the pixel registers as the shaders read them and names the second
// texture, then draws through the layer's pass. The set-up step keeps the
// other kinds off the device: they run in software.
#include <algorithm>
#include <utility>

#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/ImageFilterD3D9.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/ImageFilter.h"
#include "Graphics/ImageFilterDevice.h"

int ImageFilter_D3D9_Mono(ImageFilterInfo* info, float cb, float cr) {
  const ImageFilterConstants c = ImageFilter_MonoConstants(cb, cr);
  return ImageFilter_D3D9_RunPass(info, {ImageFilterShader_Mono, c.values, c.registers});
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
  ImageFilter_BlurTapOffsets(info, c + 20, 4);
  ImageFilterD3D9Pass pass = {ImageFilterShader_Gauss + index, c, 21, 1};
  if (ImageFilter_D3D9_RunPass(info, pass) < 0) return -1;
  if (info->pass != 0) return 0;
  ImageFilterVertex vertices[4];
  if (!ImageFilter_BlurFillVertices(info, -0.5f, vertices)) return 0;
  pass.vertices = vertices;
  return ImageFilter_D3D9_RunPass(info, pass);
}

// One register per offset from each output pixel's centre, each linear
// sample the mean of a 2 x 2 block.
int ImageFilter_D3D9_DownScale(ImageFilterInfo* info, int factor) {
  const int f = factor == 8 ? 8 : factor == 4 ? 4 : 2;
  float c[16 * 4] = {};
  const int count = ImageFilter_DownScaleOffsets(info, f, c, 4);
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
  const ImageFilterConstants c = ImageFilter_BrightClipConstants(threshold, fill ? fillColour : nullptr);
  if (!fill && info->destEntry && info->dest != info->destEntry->header.handle &&
      ImageFilter_D3D9_CopyGraph(info->destEntry, info->dest) != 0)
    return -1;
  return ImageFilter_D3D9_RunPass(
      info, {ImageFilterShader_BrightClip + (pma ? 1 : 0) + (fill ? 2 : 0) + (compareType == 5 ? 4 : 0), c.values,
             c.registers});
}

int ImageFilter_D3D9_BrightnessScale(ImageFilterInfo* info, int minimum, int maximum, int pma) {
  const ImageFilterConstants c = ImageFilter_BrightnessScaleConstants(minimum, maximum);
  return ImageFilter_D3D9_RunPass(info, {ImageFilterShader_BrightnessScale + (pma ? 1 : 0), c.values, c.registers});
}

// Hue type 1 sets the hue in one pass; any other turns the colours into hue
// values in pass 0 and back in pass 1.
int ImageFilter_D3D9_Hsb(ImageFilterInfo* info, int hueType, float hue, float saturation, float bright, int pma) {
  const ImageFilterConstants c = ImageFilter_HsbConstants(hue, saturation, bright);
  const int variant = (pma ? 1 : 0) + 2 * (hueType == 1 ? 2 : info->pass);
  return ImageFilter_D3D9_RunPass(info, {ImageFilterShader_Hsb + variant, c.values, c.registers});
}

int ImageFilter_D3D9_Invert(ImageFilterInfo* info, int pma) {
  return ImageFilter_D3D9_RunPass(info, {ImageFilterShader_Invert + (pma ? 1 : 0)});
}

// The gamma table graph of the Level routine is texture 1.
int ImageFilter_D3D9_Level(ImageFilterInfo* info, float min, float max, float, float afterMin, float afterMax,
                           int pma) {
  const ImageFilterConstants c = ImageFilter_LevelConstants(min, max, afterMin, afterMax);
  ImageFilterD3D9Pass pass = {ImageFilterShader_Level + (pma ? 1 : 0), c.values, c.registers, 1};
  pass.secondGraph = ImageFilter_ShaderCache.gammaGraph;
  if (pass.secondGraph < 0) return -1;
  return ImageFilter_D3D9_RunPass(info, pass);
}

int ImageFilter_D3D9_TwoColor(ImageFilterInfo* info, float threshold, const float* low, const float* high, int pma) {
  if (!low || !high) return -1;
  const ImageFilterConstants c = ImageFilter_TwoColorConstants(threshold, low, high);
  return ImageFilter_D3D9_RunPass(info, {ImageFilterShader_TwoColor + (pma ? 1 : 0), c.values, c.registers});
}

// The map graph is texture 1.
int ImageFilter_D3D9_GradientMap(ImageFilterInfo* info, int mapGraph, int reverse, int pma) {
  ImageFilterD3D9Pass pass = {ImageFilterShader_GradientMap + (pma ? 1 : 0) + (reverse ? 2 : 0), ImageFilter_Luminance,
                              1};
  pass.secondGraph = mapGraph;
  return ImageFilter_D3D9_RunPass(info, pass);
}

int ImageFilter_D3D9_Replacement(ImageFilterInfo* info, uint32_t target, uint32_t replacement, int pma) {
  const ImageFilterConstants c = ImageFilter_ReplacementConstants(target, replacement);
  return ImageFilter_D3D9_RunPass(info, {ImageFilterShader_Replacement + (pma ? 1 : 0), c.values, c.registers});
}

// The blend graph is texture 1, placed by the blend position; c0 the ratio.
int ImageFilter_D3D9_Blend(ImageFilterInfo* info, int) {
  const float r = info->blendRatio;
  const float c[8] = {r, r, r, r, 1.0f, 1.0f, 1.0f, 1.0f};
  ImageFilterD3D9Pass pass = {ImageFilterShader_Blend + info->kind, c, 2, 1};
  pass.secondGraph = info->blendGraph;
  return ImageFilter_D3D9_RunPass(info, pass);
}

// c0 the ratio, c1 the selectors as the shader reads them (+ 0.5).
int ImageFilter_D3D9_RGBAMix(ImageFilterInfo* info, int sR, int sG, int sB, int sA, int pma) {
  const ImageFilterMix mix = ImageFilter_ChooseMix(sR, sG, sB, sA, pma);
  const float r = info->blendRatio;
  float c[8] = {r, r, r, r};
  for (int i = 0; i < 4; ++i) c[4 + i] = static_cast<float>(mix.select[i]) + 0.5f;
  ImageFilterD3D9Pass pass = {mix.cell, c, 2};
  pass.name = mix.name[0] ? mix.name : nullptr;
  pass.code = mix.packEntry >= 0 ? &Graphics_D3D9_ShaderPacks.indexed[mix.packEntry] : nullptr;
  if (mix.swapped) std::swap(info->source, info->blendGraph);
  pass.secondGraph = info->blendGraph;
  const int result = ImageFilter_D3D9_RunPass(info, pass);
  if (mix.swapped) std::swap(info->source, info->blendGraph);
  return result;
}

// The chroma graph is texture 1.
int ImageFilter_D3D9_YUVToRGB(ImageFilterInfo* info, int chromaGraph) {
  const ImageFilterConstants c = ImageFilter_YUVConstants(info, chromaGraph);
  ImageFilterD3D9Pass pass = {ImageFilter_YUVCell(info, chromaGraph), c.values, c.registers};
  pass.secondGraph = chromaGraph;
  return ImageFilter_D3D9_RunPass(info, pass);
}

// Own vertices over the output size; c0 the source's texture size, c1 the
// step to the next column pair.
int ImageFilter_D3D9_Bicubic(ImageFilterInfo* info, int outWidth, int outHeight) {
  float tw, th;
  ImageFilter_SourceTextureSize(info, &tw, &th);
  ImageFilterVertex vertices[4];
  ImageFilter_ResampleVertices(info, outWidth, outHeight, true, -0.5f, vertices);
  const float c[8] = {tw, th, 0.0f, 0.0f, 2.0f / tw, 0.0f, 0.0f, 0.0f};
  ImageFilterD3D9Pass pass = {ImageFilterShader_Bicubic, c, 2};
  pass.vertices = vertices;
  return ImageFilter_D3D9_RunPass(info, pass);
}

namespace {

// The Lanczos passes' intermediate targets: float channels keep the
// lobes' overshoot and the fractions between the passes.
ImageFilterWorkTargets<1> g_between;

int BetweenTarget(int width, int height) {
  const int w = ImageFilter_SizeClass(width), h = ImageFilter_SizeClass(height);
  const int target = ImageFilter_WorkTarget(g_between.Cell(0, w, h, 0), w, h, 1, 16);
  return target >= 0 ? target : ImageFilter_WorkTarget(g_between.Cell(0, w, h, 1), w, h, 0, 0);
}

// One axis of the kernel over own vertices: the texel grid of `extent`
// along the axis (c1) in a texture of `textureExtent` (c3), uv spanning
// (u, v) across width x height pixels of the pass target.
int LanczosAxis(ImageFilterInfo* info, bool across, float extent, float textureExtent, int width, int height,
                float u, float v) {
  const float a = across ? 1.0f : 0.0f, b = 1.0f - a;
  const float c[16] = {a, b, 0.0f, 0.0f, a * extent, b * extent, 0.0f, 0.0f,
                       b, a, 0.0f, 0.0f, 1.0f / textureExtent, 0.0f, 0.0f, 0.0f};
  ImageFilterVertex vertices[4];
  for (int i = 0; i < 4; ++i) {
    const float right = static_cast<float>(i & 1), bottom = static_cast<float>(i >> 1);
    vertices[i] = ImageFilterVertex{};
    vertices[i].x = right * static_cast<float>(width) - 0.5f;
    vertices[i].y = bottom * static_cast<float>(height) - 0.5f;
    vertices[i].rhw = 1.0f;
    vertices[i].uv[0][0] = right * u;
    vertices[i].uv[0][1] = bottom * v;
  }
  ImageFilterD3D9Pass pass = {ImageFilterShader_Lanczos3, c, 4};
  pass.vertices = vertices;
  return ImageFilter_D3D9_RunPass(info, pass);
}

}  // namespace

// The six-by-six kernel in two passes of six reads, which shader model 2
// holds: across the source into an intermediate target of the output's
// width and the source's height, then down from it. The intermediate's
// rows past the source's repeat its last row, as the source's own clamp
// does.
int ImageFilter_D3D9_Lanczos3(ImageFilterInfo* info, int outWidth, int outHeight) {
  float tw, th;
  ImageFilter_SourceTextureSize(info, &tw, &th);
  const int between = BetweenTarget(outWidth, static_cast<int>(th));
  int bw = 0, bh = 0;
  if (between < 0 || GetGraphTextureSizeInfo(between, &bw, &bh) != 0) return -1;
  const int source = info->source, dest = info->dest;
  info->dest = between;
  int result = LanczosAxis(info, true, tw, tw, outWidth, bh, 1.0f, static_cast<float>(bh) / th);
  info->dest = dest;
  if (result < 0) return -1;
  info->source = between;
  result = LanczosAxis(info, false, th, static_cast<float>(bh), outWidth, outHeight,
                       static_cast<float>(outWidth) / static_cast<float>(bw), 1.0f);
  info->source = source;
  return result;
}

int ImageFilter_D3D9_PremultipliedAlpha(ImageFilterInfo* info) {
  return ImageFilter_D3D9_RunPass(info, {ImageFilterShader_PremultipliedAlpha});
}

int ImageFilter_D3D9_InterpolatedAlpha(ImageFilterInfo* info) {
  return ImageFilter_D3D9_RunPass(info, {ImageFilterShader_InterpolatedAlpha});
}
