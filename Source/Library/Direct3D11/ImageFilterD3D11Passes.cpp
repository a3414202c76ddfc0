// The Direct3D 11 passes of the filters beyond the first few: each picks
// its shader variant, fills the filter constants as the shaders read them
// and binds the further textures, then draws through the layer's pass.
#include <algorithm>
#include <array>
#include <cmath>

#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Direct3D11/ImageFilterD3D11.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsShader.h"
#include "Graphics/ImageFilter.h"
#include "Graphics/ImageFilterDevice.h"
#include "Image/BaseImage.h"

namespace {

// A cell loaded from a shader of our own choosing (a formatted archive name
// or an entry of the RGBA-mix pack), logged with `message` when it cannot
// be made; the cell keeps -1 then and the next call tries again.
int OwnCellShader(int cell, const char* name, const D3D11ShaderCode* code, const wchar_t* message) {
  return ImageFilter_CellShaderWith(cell, name, message, [&] {
    return name                   ? ImageFilter_D3D11_LoadShader(name, 1)
           : code && code->code ? Graphics_Shader_CreateHandle(1, code->code, static_cast<int>(code->size), 0)
                                  : -1;
  });
}

// A pass drawn with a shader handle already in hand.
int RunWithShader(ImageFilterInfo* info, int shader, const ImageFilterD3D11Pass& pass) {
  if (shader < 0) return -1;
  if (pass.constantCount > 0) {
    Graphics_D3D11_ConstantBuffer_Write(Graphics_D3D11_Constants.psFilter, 0, pass.constants,
                                        pass.constantCount * 4);
    Graphics_D3D11_ConstantBuffer_Upload(Graphics_D3D11_Constants.psFilter);
  }
  return ImageFilter_D3D11_DrawPass(shader, info, pass.linear, pass.divisor, pass.extraGraph, pass.useDepth,
                                    pass.vertices, pass.thirdGraph, pass.thirdWrap);
}

}  // namespace

// Linear samples at the offsets from each output pixel's centre, each the
// mean of a 2 x 2 block.
int ImageFilter_D3D11_DownScale(ImageFilterInfo* info, int factor) {
  const int f = factor == 8 ? 8 : factor == 4 ? 4 : 2;
  float c[32] = {};
  const int count = 2 * ImageFilter_DownScaleOffsets(info, f, c, 2);
  ImageFilterD3D11Pass pass = {ImageFilterShader_DownScale + (f == 4 ? 1 : f == 8 ? 2 : 0), c, std::max(count, 2), 1};
  pass.divisor = f;
  return ImageFilter_D3D11_RunPass(info, pass);
}

// Without a fill a clipped pixel is not written: the pass target must hold
// the destination's pixels first, so a work target takes a copy of them.
// Any fill flag but 0 fills, as in the software rule.
int ImageFilter_D3D11_BrightClip(ImageFilterInfo* info, int compareType, float threshold, int fillFlag,
                                 const float* fillColour, int pma) {
  const bool fill = fillFlag != 0 && fillColour;
  const ImageFilterConstants c = ImageFilter_BrightClipConstants(threshold, fill ? fillColour : nullptr);
  if (!fill && info->destEntry && info->dest != info->destEntry->header.handle &&
      ImageFilter_D3D11_CopyGraph(info->destEntry, info->dest) != 0)
    return -1;
  return ImageFilter_D3D11_RunPass(
      info, {ImageFilterShader_BrightClip + (pma ? 1 : 0) + (fill ? 2 : 0) + (compareType == 5 ? 4 : 0), c.values, 12});
}

int ImageFilter_D3D11_BrightnessScale(ImageFilterInfo* info, int minimum, int maximum, int pma) {
  const ImageFilterConstants c = ImageFilter_BrightnessScaleConstants(minimum, maximum);
  return ImageFilter_D3D11_RunPass(info, {ImageFilterShader_BrightnessScale + (pma ? 1 : 0), c.values, 4});
}

int ImageFilter_D3D11_Hsb(ImageFilterInfo* info, int hueType, float hue, float saturation, float bright, int pma) {
  const ImageFilterConstants c = ImageFilter_HsbConstants(hue, saturation, bright);
  return ImageFilter_D3D11_RunPass(info,
                                   {ImageFilterShader_Hsb + (pma ? 1 : 0) + (hueType == 1 ? 2 : 0), c.values, 12});
}

int ImageFilter_D3D11_TwoColor(ImageFilterInfo* info, float threshold, const float* low, const float* high,
                               int pma) {
  if (!low || !high) return -1;
  const ImageFilterConstants c = ImageFilter_TwoColorConstants(threshold, low, high);
  return ImageFilter_D3D11_RunPass(info, {ImageFilterShader_TwoColor + (pma ? 1 : 0), c.values, 12});
}

// The map graph is texture 1.
int ImageFilter_D3D11_GradientMap(ImageFilterInfo* info, int mapGraph, int reverse, int pma) {
  ImageFilterD3D11Pass pass = {ImageFilterShader_GradientMap + (pma ? 1 : 0) + (reverse ? 2 : 0),
                               ImageFilter_Luminance, 4};
  pass.extraGraph = mapGraph;
  return ImageFilter_D3D11_RunPass(info, pass);
}

int ImageFilter_D3D11_Replacement(ImageFilterInfo* info, uint32_t target, uint32_t replacement, int pma) {
  const ImageFilterConstants c = ImageFilter_ReplacementConstants(target, replacement);
  return ImageFilter_D3D11_RunPass(info, {ImageFilterShader_Replacement + (pma ? 1 : 0), c.values, 8});
}

// The chroma graph is texture 1.
int ImageFilter_D3D11_YUVToRGB(ImageFilterInfo* info, int chromaGraph) {
  const ImageFilterConstants c = ImageFilter_YUVConstants(info, chromaGraph);
  ImageFilterD3D11Pass pass = {ImageFilter_YUVCell(info, chromaGraph), c.values, 12};
  pass.extraGraph = chromaGraph;
  return ImageFilter_D3D11_RunPass(info, pass);
}

namespace {

int Resample(ImageFilterInfo* info, int outWidth, int outHeight, bool bicubic) {
  float tw, th;
  ImageFilter_SourceTextureSize(info, &tw, &th);
  ImageFilterVertex vertices[4];
  ImageFilter_ResampleVertices(info, outWidth, outHeight, bicubic, 0.0f, vertices);
  const float c[4] = {tw, th, (bicubic ? 2.0f : 1.0f) / tw, 0.0f};
  ImageFilterD3D11Pass pass = {bicubic ? ImageFilterShader_Bicubic : ImageFilterShader_Lanczos3, c, 4};
  pass.vertices = vertices;
  return ImageFilter_D3D11_RunPass(info, pass);
}

}  // namespace

int ImageFilter_D3D11_Bicubic(ImageFilterInfo* info, int outWidth, int outHeight) {
  return Resample(info, outWidth, outHeight, true);
}

int ImageFilter_D3D11_Lanczos3(ImageFilterInfo* info, int outWidth, int outHeight) {
  return Resample(info, outWidth, outHeight, false);
}

int ImageFilter_D3D11_FloatColorScale(ImageFilterInfo* info, float r0, float g0, float b0, float a0, float r1,
                                      float g1, float b1, float a1) {
  const float c[8] = {r0, g0, b0, a0, r1, g1, b1, a1};
  return ImageFilter_D3D11_RunPass(info, {ImageFilterShader_FloatColorScale, c, 8});
}

namespace {

// The occlusion kernel: 64 directions spread over the half-space z > 0 by
// a golden-angle spiral, vector i of length 0.1 + 0.9 (i / 64)^2 so that
// the samples crowd near the centre; (x, y, z, 1) each.
std::array<float, 256> OcclusionKernel() {
  std::array<float, 256> kernel{};
  for (int i = 0; i < 64; ++i) {
    const double t = i / 64.0, length = 0.1 + 0.9 * t * t;
    const double z = 0.15 + 0.85 * (((i * 37) % 64) + 0.5) / 64.0, flat = std::sqrt(1.0 - z * z);
    const double angle = 2.399963229728653 * i;
    const double v[4] = {flat * std::cos(angle) * length, flat * std::sin(angle) * length, z * length, 1.0};
    for (int k = 0; k < 4; ++k) kernel[4 * i + k] = static_cast<float>(v[k]);
  }
  return kernel;
}

// The matrix's columns, register j holding column j.
void PutColumns(const Matrix4F& m, float* out) {
  for (int j = 0; j < 4; ++j)
    for (int r = 0; r < 4; ++r) out[4 * j + r] = m.m[r][j];
}

}  // namespace

// Pass 0 finds the occlusion from the depth graph's depth texture with the
// current projection, the kernel and the noise graph; pass 1 blurs it
// within a depth; pass 2 mixes the mix graph's colour with the occlusion
// colour by it. A depth buffer that cannot be read makes pass 0 fail.
int ImageFilter_D3D11_SSAO(ImageFilterInfo* info, int depthGraph, float radius, float range, float bias,
                           float strength, int colourCode, float power, int mixGraph) {
  float tw = 1, th = 1;
  ImageFilter_SourceTextureSize(info, &tw, &th);
  ImageFilterD3D11Pass pass = {ImageFilterShader_SSAO + info->pass};
  pass.extraGraph = depthGraph;
  pass.useDepth = 1;
  if (info->pass == 0) {
    static const std::array<float, 256> kernel = OcclusionKernel();
    float c[296] = {radius, range, bias, strength, static_cast<float>(Graphics_CameraState.nearZ),
                    static_cast<float>(Graphics_CameraState.farZ), tw, th};
    const Matrix4F& projection = Graphics_CameraState.projection.copy;
    Matrix4F inverse;
    pass.thirdGraph = Graphics_Image_GetNoiseGraph4x4();
    if (pass.thirdGraph < 0 || Math_InverseMatrix(&inverse, &projection) != 0) return -1;
    PutColumns(projection, c + 8);
    PutColumns(inverse, c + 24);
    std::copy(kernel.begin(), kernel.end(), c + 40);
    pass.constants = c;
    pass.constantCount = 296;
    pass.thirdWrap = 1;
    return ImageFilter_D3D11_RunPass(info, pass);
  }
  float c[8] = {0.1f, 0.0f, 0.0f, 0.0f, tw, th, 0.0f, 0.0f};
  if (info->pass == 2) {
    int r = 0, g = 0, b = 0;
    SplitScreenColorCode(static_cast<uint32_t>(colourCode), &r, &g, &b);
    const float mix[8] = {r / 255.0f, g / 255.0f, b / 255.0f, 0.0f, power, 0.0f, 0.0f, 0.0f};
    std::copy(mix, mix + 8, c);
    pass.extraGraph = mixGraph;
    pass.useDepth = 0;
  }
  pass.constants = c;
  pass.constantCount = 8;
  return ImageFilter_D3D11_RunPass(info, pass);
}

// The blend graph is texture 1, placed by the blend position.
int ImageFilter_D3D11_Blend(ImageFilterInfo* info, int) {
  const float r = info->blendRatio;
  const float c[4] = {r, r, r, r};
  return ImageFilter_D3D11_RunPass(info, {ImageFilterShader_Blend + info->kind, c, 4, info->linearSampling});
}

// The variant follows the selectors: from the source alone the pack's
// shader, from the blend graph alone the same with the graphs swapped, one
// source channel or the source's R, G, B with a blend-graph alpha a named
// shader, anything else the general one.
int ImageFilter_D3D11_RGBAMix(ImageFilterInfo* info, int sR, int sG, int sB, int sA, int pma) {
  const ImageFilterMix mix = ImageFilter_ChooseMix(sR, sG, sB, sA, pma);
  const int shader = mix.packEntry >= 0
                         ? OwnCellShader(mix.cell, nullptr, &Graphics_D3D11_ShaderCode.filter[mix.packEntry],
                                         ImageFilter_MixFailedMessage)
                     : mix.name[0] ? OwnCellShader(mix.cell, mix.name, nullptr, ImageFilter_MixNameFailedMessage)
                                   : ImageFilter_D3D11_CellShader(mix.cell);
  if (shader < 0) return -1;
  if (mix.swapped) std::swap(info->source, info->blendGraph);
  float c[4];
  for (int i = 0; i < 4; ++i) c[i] = static_cast<float>(mix.select[i]) + 0.5f;
  const int result = RunWithShader(info, shader, {ImageFilterShader_RGBAMixBase, c, 4, info->linearSampling});
  if (mix.swapped) std::swap(info->source, info->blendGraph);
  return result;
}
