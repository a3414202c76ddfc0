/*
 * Holds the parts of the device filters that do not draw: it names shaders, picks their cache
 * cells, sizes and creates work targets, and computes constants, sample offsets and vertices. A
 * pass first checks that the device can handle the kind and size, then settles what it reads and
 * writes, and afterwards copies the result to the destination if it was drawn elsewhere. Created
 * handles are stored in cells and registered for delete notification, so a cell can be reused
 * while its graph lives. Drawing, and some of the work target choices, are left to the caller
 * through hooks.
 */
#include "Graphics/ImageFilterDevice.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "Core/Handle.h"
#include "Core/Log.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/ImageFilter.h"

const wchar_t ImageFilter_ShaderFailedMessage[] = L"フィルター用シェーダーの作成に失敗しました %s";
const wchar_t ImageFilter_MixFailedMessage[] = L"RGBAMixS フィルター用シェーダーの作成に失敗しました";
const wchar_t ImageFilter_MixNameFailedMessage[] = L"RGBAMixS フィルター用シェーダーの作成に失敗しました %s";
// Shared weights for R, G, B; the fourth is 0 so that alpha adds nothing to the brightness.
const float ImageFilter_Luminance[4] = {0.299f, 0.587f, 0.114f, 0.0f};

namespace {

// This destination has no graph entry, so the target selection skips the lookup and treats it as
// able to take the result.
constexpr int kScreen = -2;

struct NamedCell {
  int cell;
  const char* name;
};
// Every entry carries its own cell, so the order here is free. A cell that no table names keeps an
// empty string.
constexpr NamedCell kNamedCells[] = {
    {ImageFilterShader_Mono, "Mono.pso"},
    {ImageFilterShader_Gauss, "Gauss_08Pixel_PS.pso"},
    {ImageFilterShader_Gauss + 1, "Gauss_16Pixel_PS.pso"},
    {ImageFilterShader_Gauss + 2, "Gauss_32Pixel_PS.pso"},
    {ImageFilterShader_DownScale, "DownScaleX2.pso"},
    {ImageFilterShader_DownScale + 1, "DownScaleX4.pso"},
    {ImageFilterShader_DownScale + 2, "DownScaleX8.pso"},
    {ImageFilterShader_BrightClip, "BrightClipLess.pso"},
    {ImageFilterShader_BrightClip + 1, "BrightClipLess_PMA.pso"},
    {ImageFilterShader_BrightClip + 2, "BrightClipFillLess.pso"},
    {ImageFilterShader_BrightClip + 3, "BrightClipFillLess_PMA.pso"},
    {ImageFilterShader_BrightClip + 4, "BrightClipGreater.pso"},
    {ImageFilterShader_BrightClip + 5, "BrightClipGreater_PMA.pso"},
    {ImageFilterShader_BrightClip + 6, "BrightClipFillGreater.pso"},
    {ImageFilterShader_BrightClip + 7, "BrightClipFillGreater_PMA.pso"},
    {ImageFilterShader_BrightnessScale, "BrightnessScale.pso"},
    {ImageFilterShader_BrightnessScale + 1, "BrightnessScale_PMA.pso"},
    {ImageFilterShader_Invert, "Invert.pso"},
    {ImageFilterShader_Invert + 1, "Invert_PMA.pso"},
    {ImageFilterShader_Level, "Level.pso"},
    {ImageFilterShader_Level + 1, "Level_PMA.pso"},
    {ImageFilterShader_TwoColor, "TwoColor.pso"},
    {ImageFilterShader_TwoColor + 1, "TwoColor_PMA.pso"},
    {ImageFilterShader_GradientMap, "GradientMap.pso"},
    {ImageFilterShader_GradientMap + 1, "GradientMap_PMA.pso"},
    {ImageFilterShader_GradientMap + 2, "GradientMapRev.pso"},
    {ImageFilterShader_GradientMap + 3, "GradientMapRev_PMA.pso"},
    {ImageFilterShader_Replacement, "Replacement.pso"},
    {ImageFilterShader_Replacement + 1, "Replacement_PMA.pso"},
    {ImageFilterShader_PremultipliedAlpha, "PremultipliedAlpha.pso"},
    {ImageFilterShader_InterpolatedAlpha, "InterpolatedAlpha.pso"},
    {ImageFilterShader_YUVToRGB, "Y2uv2ToRgb.pso"},
    {ImageFilterShader_YUVToRGB + 1, "Y2uv1ToRgb.pso"},
    {ImageFilterShader_YUVToRGB + 2, "Y2uv2ToRgb_RRA.pso"},
    {ImageFilterShader_YUVToRGB + 3, "Y2uv1ToRgb_RRA.pso"},
    {ImageFilterShader_Bicubic, "Bicubic.pso"},
    {ImageFilterShader_Lanczos3, "Lanczos3.pso"},
    {ImageFilterShader_SSAO, "SSAO.pso"},
    {ImageFilterShader_SSAO + 1, "SSAO_Blur.pso"},
    {ImageFilterShader_SSAO + 2, "SSAO_MIX.pso"},
    {ImageFilterShader_FloatColorScale, "FloatColorScale.pso"},
    {ImageFilterShader_RGBAMixBase, "RGBAMix_Base.pso"},
    {ImageFilterShader_RGBAMixBase + 1, "RGBAMix_Base_PMA.pso"},
};
// The hue group of each back end, PMA variants at odd places.
constexpr const char* kHueNames[2][6] = {
    {"Hsb_HSB_BASE.pso", "Hsb_HSB_BASE_PMA.pso", "Hsb_HSB_HLOCK.pso", "Hsb_HSB_HLOCK_PMA.pso", "", ""},
    {"Hsb_RGB_TO_HSB.pso", "Hsb_RGB_TO_HSB_PMA.pso", "Hsb_HSB_TO_RGB.pso", "Hsb_HSB_TO_RGB_PMA.pso",
     "Hsb_HSB_HLOCK.pso", "Hsb_HSB_HLOCK_PMA.pso"}};

// The blend kinds' files: kind k + 17 is kind k with "_PMA"; kind 1 has none.
constexpr const char* kBlendNames[17] = {"BasBF_Normal",
                                         "",
                                         "BasBF_Multiple",
                                         "BasBF_Difference",
                                         "BasBF_Add",
                                         "BasBF_Screen",
                                         "BasBF_Overlay",
                                         "BasBF_Dodge",
                                         "BasBF_Burn",
                                         "BasBF_Darken",
                                         "BasBF_Lighten",
                                         "BasBF_SoftLight",
                                         "BasBF_HardLight",
                                         "BasBF_Exclusion",
                                         "BasBF_Normal_AlphaCh",
                                         "BasBF_Add_AlphaCh",
                                         "BasBF_Multiple_AOnly"};

using Name = std::array<char, 40>;
struct ShaderNames {
  std::array<Name, ImageFilterShader_CellCount> names{};
};

// The name, its suffix and the terminator must fit the 40 characters. The table is built at
// compile time, so a longer name stops the build instead of overrunning.
constexpr void CopyName(Name& to, const char* from, const char* suffix) {
  size_t at = 0;
  for (; *from; ++from) to[at++] = *from;
  for (; *suffix; ++suffix) to[at++] = *suffix;
  to[at] = '\0';
}

constexpr ShaderNames MakeShaderNames() {
  ShaderNames table{};
  for (const NamedCell& named : kNamedCells) CopyName(table.names[named.cell], named.name, "");
  for (int kind = 0; kind < 17; ++kind) {
    // The skipped kind leaves both of its cells, plain and premultiplied, with empty names.
    if (!kBlendNames[kind][0]) continue;
    CopyName(table.names[ImageFilterShader_Blend + kind], kBlendNames[kind], ".pso");
    CopyName(table.names[ImageFilterShader_Blend + 17 + kind], kBlendNames[kind], "_PMA.pso");
  }
  return table;
}
constexpr ShaderNames kShaderNames = MakeShaderNames();

// The size a pass output work target needs: the source's pixels (its
// graph when flattened, else its texture) and the destination rectangle.
void OutputTargetSize(const ImageFilterInfo* info, const GraphHandleEntry* source, bool flattened, int* width,
                      int* height) {
  // The larger of the two needs wins on each axis. A source 256 wide with a 400 wide rectangle at
  // destX 100 and reduction 2 needs 100 + 200 = 300.
  int w = source->width, h = source->height;
  if (!flattened) GetGraphTextureSizeInfo(source->header.handle, &w, &h);
  // A reduction of 0 counts as 1, which avoids dividing by zero.
  const int f = std::max(1, info->reduction);
  *width = std::max(w, info->destX + (info->x2 - info->x1) / f);
  *height = std::max(h, info->destY + (info->y2 - info->y1) / f);
}

ImageFilterWorkFormat WorkFormat(const GraphHandleEntry* graph) {
  // Without a graph, as for the screen destination, the plain non-float format is used.
  if (!graph) return {0, 0};
  return {graph->source->format.isFloat, graph->source->format.channelBits};
}

}  // namespace

const char* ImageFilter_CellName(int cell, int direct3D9) {
  if (cell < 0 || cell >= ImageFilterShader_CellCount) return "";
  // The hue cells mean different shaders on the two back ends, so they are looked up per back end
  // and must be caught before the common table, where they are empty.
  if (cell >= ImageFilterShader_Hsb && cell < ImageFilterShader_Invert)
    return kHueNames[direct3D9 ? 1 : 0][cell - ImageFilterShader_Hsb];
  return kShaderNames.names[cell].data();
}

// Called after a shader was loaded into the cell. A valid handle is registered so the cell learns
// of its deletion; a negative one is normalised to -1 and logged. The message needs a %s when a
// name is given and none when the name is null.
int ImageFilter_KeepCellShader(int cell, const char* name, const wchar_t* message) {
  int32_t& handle = ImageFilter_ShaderCache.shaders[cell];
  if (handle >= 0) {
    Handle_SetDeleteNotifyVariable(handle, &handle);
    return handle;
  }
  handle = -1;
  if (name) {
    wchar_t wide[64];
    // The names are plain ASCII, so widening byte by byte is enough; the bound leaves room for the
    // terminator.
    int i = 0;
    for (; name[i] && i < 63; ++i) wide[i] = static_cast<unsigned char>(name[i]);
    wide[i] = L'\0';
    Log_FormatUTF16(message, wide);
  } else {
    Log_AddUTF16(message);
  }
  return -1;
}

// Returns null unless the handle leads to a graph with at least one piece and a texture in the
// first, so callers may read pieces[0] of the result without further checks.
GraphHandleEntry* ImageFilter_TextureGraph(int handle) {
  GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(handle, 0);
  if (!entry || !entry->source || !entry->source->format.usesTextures || entry->pieceCount < 1 ||
      !entry->pieces[0].texture)
    return nullptr;
  return entry;
}

// True when the image is split over several textures or does not begin at its texture's corner;
// such an image cannot be addressed as one texture from its origin. The graph must have at least
// one piece.
bool ImageFilter_NeedsFlattening(const GraphHandleEntry* graph) {
  return graph->pieceCount > 1 || graph->pieces[0].sourceX != 0 || graph->pieces[0].sourceY != 0;
}

// The smallest power of two that holds the size, as an exponent: 256 gives 8 and 257 gives 9. It
// stops at 31, which WorkTarget refuses, and sizes of 1 or less give 0.
int ImageFilter_SizeClass(int size) {
  int c = 0;
  while (c < 31 && (1 << c) < size) ++c;
  return c;
}

bool ImageFilter_FitsWorkTargets(const ImageFilterInfo* info, const GraphHandleEntry* source) {
  const int limit = Graphics_Image_TextureCaps.maxTextureSize;
  int w = 0, h = 0;
  OutputTargetSize(info, source, true, &w, &h);
  // The shift is done in 64 bits because the class can be 31. With a limit of 4096, a size of 4097
  // needs 8192 and does not fit. A limit of 0 or less means no limit.
  const auto fits = [limit](int size) { return limit <= 0 || (1LL << ImageFilter_SizeClass(size)) <= limit; };
  return fits(w) && fits(h);
}

bool ImageFilter_HasDevicePass(int blendForm, int kind, const ImageFilterParams* params, int direct3D9) {
  if (blendForm) return true;
  // Bit 0: Direct3D 11 draws the kind, bit 1: Direct3D 9; a PMA kind is its
  // base kind.
  static constexpr uint8_t kDrawn[ImageFilterKind_FloatColorScale + 1] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
                                                                          3, 3, 0, 3, 0, 3, 3, 3, 1, 1};
  // The premultiplied kinds follow 18 places above their base kinds.
  const int base = kind >= ImageFilterKind_BrightClip_PMA ? kind - 18 : kind;
  // The range tests come first because base indexes the table.
  if (base < 0 || base > ImageFilterKind_FloatColorScale || !(kDrawn[base] & (direct3D9 ? 2 : 1))) return false;
  switch (base) {
    // Without a chroma graph the software rule converts nothing either.
    case ImageFilterKind_YUVToRGBWithChroma:
    case ImageFilterKind_YUVToRGBWithChromaAlpha:
      // Missing parameters count the same as a missing graph.
      return params && Graphics_Image_GetGraphEntry(params->yuv.chromaGraph, 0);
    // A map is read across its whole texture, so its image must fill one.
    case ImageFilterKind_GradientMap: {
      // Besides lying in a single texture from its corner, the map must be exactly as wide as that
      // texture; padding at the right would otherwise be read as part of the gradient.
      const GraphHandleEntry* map = params ? ImageFilter_TextureGraph(params->gradientMap.mapGraph) : nullptr;
      int tw = 0, th = 0;
      return map && map->pieceCount == 1 && !ImageFilter_NeedsFlattening(map) &&
             GetGraphTextureSizeInfo(map->header.handle, &tw, &th) == 0 && tw == map->width;
    }
    default:
      return true;
  }
}

int ImageFilter_WorkTarget(int32_t* cell, int widthClass, int heightClass, int floatFlag, int channelBits) {
  // A live graph in the cell is returned without comparing size or format, so the caller must keep
  // a separate cell for each combination it asks for.
  if (cell && *cell >= 0 && Graphics_Image_GetGraphEntry(*cell, 0)) return *cell;
  const int limit = Graphics_Image_TextureCaps.maxTextureSize;
  int handle = -1;
  // Classes of 31 are excluded before any shift, since 1 << 31 does not fit a positive int.
  if (cell && widthClass < 31 && heightClass < 31 &&
      (limit <= 0 || ((1 << widthClass) <= limit && (1 << heightClass) <= limit))) {
    GraphCreateParam param{};
    Graphics_Image_InitWorkGraphParams(&param, 32, 1);
    param.drawTargetFloat = floatFlag ? 1 : 0;
    // The channel layout is set just for float targets with a known depth; otherwise the
    // parameters keep their 32-bit setup.
    if (floatFlag && channelBits) {
      param.drawTargetChannelCount = 4;
      param.channelBits = channelBits;
    }
    handle = Graphics_Image_MakeGraphHandle(&param, 1 << widthClass, 1 << heightClass, 0, 0, 0, 0, 0);
  }
  if (handle < 0) {
    Log_FormatUTF16(L"作業用描画可能テクスチャの作成に失敗しました Size:%dx%d", widthClass < 31 ? 1 << widthClass : 0,
                    heightClass < 31 ? 1 << heightClass : 0);
    // Leaves no stale handle behind, so a later call attempts the creation again.
    if (cell) *cell = -1;
    return -1;
  }
  *cell = handle;
  // The cell's address is handed over, so the cell has to stay in place as long as the graph
  // exists.
  Handle_SetDeleteNotifyVariable(handle, cell);
  return handle;
}

// Decides where the current pass draws and, for the first pass, whether the source is copied into
// a single texture beforehand. passSource is written just in that case, so the caller must set it
// in advance. Returns -1 if a graph has no usable texture or a work target or copy fails.
int ImageFilter_SelectDeviceTargets(ImageFilterInfo* info, int* passSource, int* passDest,
                                    const ImageFilterTargetHooks& hooks) {
  const GraphHandleEntry* source = ImageFilter_TextureGraph(info->source);
  if (!source) return -1;
  const GraphHandleEntry* dest = nullptr;
  if (info->dest != kScreen && !(dest = ImageFilter_TextureGraph(info->dest))) return -1;
  // a: the destination cannot take the result; b: an intermediate pass.
  // A destination over several textures takes its result through a copy,
  // and so does ambient occlusion's: its mix graph, which the last pass
  // reads, may be the destination.
  const bool occlusion = !info->blendForm && info->kind == ImageFilterKind_SSAO;
  const bool a =
      dest && (info->dest == info->source || !dest->source->format.drawTarget || dest->pieceCount > 1 || occlusion);
  // Passes alternate so that the last one is never intermediate: with two passes, pass 0 goes to a
  // work target and pass 1 does not; with three, just pass 1 does.
  const bool b = info->workTarget && info->pass % 2 == info->passCount % 2;
  // Later passes read what an earlier pass drew, so the source is flattened for the first pass
  // alone.
  const bool flatten = info->pass == 0 && ImageFilter_NeedsFlattening(source);
  int width = 0, height = 0;
  OutputTargetSize(info, source, flatten, &width, &height);
  if (b || a) {
    *passDest = hooks.workTarget(WorkFormat(dest), width, height, b ? 0 : 1);
    if (*passDest < 0) return -1;
  } else {
    *passDest = info->dest;
  }
  if (flatten) {
    // The last argument picks the work target that the pass itself does not draw to, so that a
    // pass never reads the texture it is writing.
    const int target = hooks.workTarget(WorkFormat(source), source->width, source->height, b ? 1 : 0);
    if (target < 0 || hooks.copyGraph(source, target) < 0) return -1;
    *passSource = target;
  }
  return 0;
}

int ImageFilter_CopyDeviceResult(const ImageFilterInfo* info, int lastDest, int lastResult) {
  // A negative result means there is nothing to bring over, which counts as success here.
  if (lastResult < 0) return 0;
  if (lastDest == info->dest && (!info->workTarget || info->source != info->dest)) return 0;
  const int f = std::max(1, info->reduction);
  // Work targets are drawn at the destination's own coordinates, so the same corner is used on
  // both sides and the size is the reduced rectangle.
  Graphics_Image_BltScreenRectToGraph(lastDest, 0, 0, info->destX, info->destY, info->destX + (info->x2 - info->x1) / f,
                                      info->destY + (info->y2 - info->y1) / f, info->destX, info->destY, info->dest);
  return 0;
}

// Luminance weights first, then the colour offsets in R, G, B order, by the same formulas as the
// software rule but without its scaling to levels. The trailing number in these constant sets
// counts groups of four floats.
ImageFilterConstants ImageFilter_MonoConstants(float cb, float cr) {
  return {{0.299f, 0.587f, 0.114f, 0.0f, 1.402f * cr, -0.34414f * cb - 0.71414f * cr, 1.772f * cb, 0.0f}, 2};
}

ImageFilterConstants ImageFilter_BrightClipConstants(float threshold, const float* fillColour) {
  // Without a fill colour the last group stays zero.
  ImageFilterConstants c = {{threshold, threshold, threshold, threshold}, 3};
  std::copy(ImageFilter_Luminance, ImageFilter_Luminance + 4, c.values + 4);
  if (fillColour) std::copy(fillColour, fillColour + 4, c.values + 8);
  return c;
}

ImageFilterConstants ImageFilter_LevelConstants(float min, float max, float afterMin, float afterMax) {
  // The shader receives a factor instead of a range. When both ends coincide the large factor
  // turns the ramp into a near step and avoids a division by zero.
  return {{min, max > min ? 1.0f / (max - min) : 65536.0f, afterMin, afterMax}, 1};
}

// The two bounds must differ, which ImageFilter_BrightnessScale ensures. For 50 and 150 the values
// are about 0.196 and 2.55.
ImageFilterConstants ImageFilter_BrightnessScaleConstants(int minimum, int maximum) {
  return {{static_cast<float>(minimum) / 255.0f, 255.0f / static_cast<float>(maximum - minimum)}, 1};
}

ImageFilterConstants ImageFilter_HsbConstants(float hue, float saturation, float bright) {
  // Raising saturation is five times stronger than lowering it, as in the software rule, so both
  // paths respond alike.
  return {{hue, saturation > 0.0f ? saturation * 5.0f : saturation, bright, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f,
           1.0f, 1.0f},
          3};
}

ImageFilterConstants ImageFilter_TwoColorConstants(float threshold, const float* low, const float* high) {
  ImageFilterConstants c = {{}, 3};
  std::copy(ImageFilter_Luminance, ImageFilter_Luminance + 3, c.values);
  // The threshold takes the fourth place of the weights' group, which is why just three weights
  // are copied. Both colour pointers must be valid.
  c.values[3] = threshold / 255.0f;
  std::copy(low, low + 4, c.values + 4);
  std::copy(high, high + 4, c.values + 8);
  return c;
}

int ImageFilter_YUVCell(const ImageFilterInfo* info, int chromaGraph) {
  const bool alpha =
      info->kind == ImageFilterKind_YUVToRGBAlpha || info->kind == ImageFilterKind_YUVToRGBWithChromaAlpha;
  // The four cells form a two by two choice: a chroma graph adds 1 and an alpha kind adds 2, so
  // both together select the fourth.
  return ImageFilterShader_YUVToRGB + (chromaGraph >= 0 ? 1 : 0) + (alpha ? 2 : 0);
}

ImageFilterConstants ImageFilter_YUVConstants(const ImageFilterInfo* info, int chromaGraph) {
  // The share of the texture that the image covers on each axis, which turns texture coordinates
  // into image positions.
  const auto ratios = [](int graph, float* u, float* v) {
    int w = 0, h = 0, tw = 1, th = 1;
    GetGraphSizeInfo(graph, &w, &h);
    GetGraphTextureSizeInfo(graph, &tw, &th);
    *u = static_cast<float>(w) / static_cast<float>(std::max(tw, 1));
    *v = static_cast<float>(h) / static_cast<float>(std::max(th, 1));
  };
  float ru, rv, cu = 0, cv = 0;
  ratios(info->source, &ru, &rv);
  if (chromaGraph >= 0) ratios(chromaGraph, &cu, &cv);
  // Selects which component of a texel to read: the first if the format has a channel count,
  // otherwise the third.
  const auto firstByte = [](int graph, float* pick) {
    const GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(graph, 0);
    const bool planar = entry && entry->source && entry->source->format.channelCount > 0;
    pick[0] = planar ? 1.0f : 0.0f;
    pick[1] = pick[3] = 0.0f;
    pick[2] = planar ? 0.0f : 1.0f;
  };
  // The first two values carry source coordinates over to the chroma texture. A source 640 wide in
  // a 1024 texture covers 0.625; a chroma image filling its texture covers 1, and the factor 1.6
  // maps 0.625 to 1. The last two are the midpoints of the covered widths.
  ImageFilterConstants c = {{chromaGraph >= 0 ? cu / ru : 0.0f, chromaGraph >= 0 ? cv / rv : 0.0f, ru / 2.0f, cu / 2.0f},
                            3};
  // The format is taken from sourceEntry when there is one, while the ratios above use the handle
  // in info->source.
  firstByte(info->sourceEntry ? info->sourceEntry->header.handle : info->source, c.values + 4);
  firstByte(chromaGraph, c.values + 8);
  return c;
}

ImageFilterConstants ImageFilter_ReplacementConstants(uint32_t target, uint32_t replacement) {
  ImageFilterConstants c = {{}, 2};
  // Packed colours hold B in the lowest byte, and these shifts read them out as R, G, B, A.
  // 0x80FF4000 becomes about 1.0, 0.251, 0.0, 0.502.
  const int shifts[4] = {16, 8, 0, 24};
  for (int i = 0; i < 4; ++i) {
    c.values[i] = static_cast<float>((target >> shifts[i]) & 0xFF) / 255.0f;
    c.values[4 + i] = static_cast<float>((replacement >> shifts[i]) & 0xFF) / 255.0f;
  }
  return c;
}

void ImageFilter_SourceTextureSize(const ImageFilterInfo* info, float* tw, float* th) {
  // Starting from 1 and clamping to 1 lets callers divide by the results.
  int w = 1, h = 1;
  GetGraphTextureSizeInfo(info->source, &w, &h);
  *tw = static_cast<float>(std::max(w, 1));
  *th = static_cast<float>(std::max(h, 1));
}

// Writes entries 1 to 15 and leaves entry 0 to the caller. The stride counts floats from one entry
// to the next.
void ImageFilter_BlurTapOffsets(const ImageFilterInfo* info, float* offsets, int stride) {
  float tw, th;
  ImageFilter_SourceTextureSize(info, &tw, &th);
  for (int i = 1; i < 16; ++i) {
    // The distances run 1.5, 3.5 and so on to 29.5 texels, each midway between two texels counted
    // from the centre. Pass 0 spreads them along x, later passes along y.
    const float k = 2.0f * static_cast<float>(i) - 0.5f;
    offsets[stride * i] = info->pass == 0 ? k / tw : 0.0f;
    offsets[stride * i + 1] = info->pass == 0 ? 0.0f : k / th;
  }
}

// Lays a square grid of offsets two texels apart around the centre and returns their number: 1 for
// factor 2, 4 for factor 4 and 16 for factor 8. The array must have room for that many entries.
int ImageFilter_DownScaleOffsets(const ImageFilterInfo* info, int factor, float* offsets, int stride) {
  float tw, th;
  ImageFilter_SourceTextureSize(info, &tw, &th);
  int count = 0;
  for (int y = -(factor / 2 - 1); y <= factor / 2 - 1; y += 2) {
    for (int x = -(factor / 2 - 1); x <= factor / 2 - 1; x += 2, ++count) {
      offsets[stride * count] = static_cast<float>(x) / tw;
      offsets[stride * count + 1] = static_cast<float>(y) / th;
    }
  }
  return count;
}

void ImageFilter_ResampleVertices(const ImageFilterInfo* info, int outWidth, int outHeight, bool bicubic, float shift,
                                  ImageFilterVertex vertices[4]) {
  float tw, th;
  ImageFilter_SourceTextureSize(info, &tw, &th);
  for (int v = 0; v < 4; ++v) {
    // Bit 0 of the index picks the right edge and bit 1 the bottom, giving top left, top right,
    // bottom left, bottom right.
    const float right = static_cast<float>(v & 1), bottom = static_cast<float>(v >> 1);
    vertices[v] = ImageFilterVertex{};
    vertices[v].x = right * static_cast<float>(outWidth) + shift;
    vertices[v].y = bottom * static_cast<float>(outHeight) + shift;
    vertices[v].rhw = 1.0f;
    for (int k = 0; k < (bicubic ? 8 : 6); ++k) {
      // Bicubic gets two columns of four coordinates, at -1.5 and -0.5 texels in u and from -1.5
      // to 1.5 in v. The other filter gets one column of six at -0.5, from -2.5 to 2.5.
      vertices[v].uv[k][0] = right - (bicubic ? 1.5f - static_cast<float>(k / 4) : 0.5f) / tw;
      vertices[v].uv[k][1] =
          bottom + (bicubic ? static_cast<float>(k % 4) - 1.5f : static_cast<float>(k) - 2.5f) / th;
    }
  }
}

// Builds a quad for the strip between the output's lower edge and the bottom of the destination
// texture, filled by stretching the source's last row downwards. Returns false, with the vertices
// untouched, when no such strip exists.
bool ImageFilter_BlurFillVertices(const ImageFilterInfo* info, float shift, ImageFilterVertex vertices[4]) {
  int tw = 1, th = 1, dw = 0, dh = 0;
  GetGraphTextureSizeInfo(info->source, &tw, &th);
  GetGraphTextureSizeInfo(info->dest, &dw, &dh);
  const int w = info->x2 - info->x1, bottom = info->destY + (info->y2 - info->y1);
  if (bottom >= dh) return false;
  const float left = static_cast<float>(info->destX) + shift, right = static_cast<float>(info->destX + w) + shift;
  const float top = static_cast<float>(bottom) + shift, end = static_cast<float>(dh) + shift;
  const float u0 = static_cast<float>(info->x1) / static_cast<float>(std::max(tw, 1));
  const float u1 = static_cast<float>(info->x2) / static_cast<float>(std::max(tw, 1));
  // The same v at top and bottom repeats one row; the half texel aims at its centre. With y2 = 100
  // in a texture 128 high it is 99.5 / 128.
  const float v = (static_cast<float>(info->y2) - 0.5f) / static_cast<float>(std::max(th, 1));
  for (int i = 0; i < 4; ++i) {
    vertices[i] = ImageFilterVertex{};
    vertices[i].x = i & 1 ? right : left;
    vertices[i].y = i >> 1 ? end : top;
    vertices[i].rhw = 1.0f;
    vertices[i].uv[0][0] = i & 1 ? u1 : u0;
    vertices[i].uv[0][1] = v;
  }
  return true;
}

// Looks for a specialised shader for the channel selection and falls back to the general one,
// which reads mix.select. When swapped is set the caller must exchange the two graphs, since the
// selectors are already rewritten for that order.
ImageFilterMix ImageFilter_ChooseMix(int sR, int sG, int sB, int sA, int pma) {
  const int p = pma ? 1 : 0;
  ImageFilterMix mix = {ImageFilterShader_RGBAMixBase + p, -1, "", false, {}};
  const auto all = [&](int first, int last) {
    for (int s : {sR, sG, sB, sA})
      if (s < first || s > last) return false;
    return true;
  };
  // The graphs swap places and the selectors follow them.
  const auto swap = [&](int colourShift, int alphaShift) {
    mix.swapped = true;
    sR += colourShift, sG += colourShift, sB += colourShift, sA += alphaShift;
  };
  // A selection from the blend graph alone becomes one from the source alone, so one set of
  // shaders covers both.
  if (all(4, 7)) swap(-4, -4);
  const char letters[] = "RGBA";
  const bool inRange = all(0, 7);
  if (all(0, 3)) {
    // The selectors are read as four base-4 digits, then doubled to make room for the
    // premultiplied variant. The identity 0, 1, 2, 3 gives 27 and so entry 54, or 55 with pma.
    mix.packEntry = (((sR * 4 + sG) * 4 + sB) * 4 + sA) * 2 + p;
    mix.cell = ImageFilterShader_RGBAMixSourceOnly + mix.packEntry;
  } else if (inRange && sR == sG && sG == sB && sR != 3 && sR != 7) {
    // Alpha comes from the other graph here, because a selection within one graph was caught
    // above. That keeps sA - 4 within 0-3 after the exchange. Selectors 5, 5, 5, 3 become 1, 1, 1,
    // 7, which names RGBAMix_SGSGSGBA.pso at offset 14.
    if (sR >= 4) swap(-4, 4);
    std::snprintf(mix.name, sizeof mix.name, "RGBAMix_S%cS%cS%cB%c%s.pso", letters[sR], letters[sG], letters[sB],
                  letters[sA - 4], pma ? "_PMA" : "");
    mix.cell = ImageFilterShader_RGBAMixOneChannel + (sR * 4 + sA - 4) * 2 + p;
  } else if (inRange && ((sR == 0 && sG == 1 && sB == 2) || (sR == 4 && sG == 5 && sB == 6))) {
    // The colour comes whole from one graph and alpha from the other. Selectors 0, 1, 2, 6 need no
    // exchange and give RGBAMix_SRSGSBBB.pso at offset 4.
    if (sR == 4) swap(-4, 4);
    std::snprintf(mix.name, sizeof mix.name, "RGBAMix_SRSGSBB%c%s.pso", letters[sA - 4], pma ? "_PMA" : "");
    mix.cell = ImageFilterShader_RGBAMixSourceRGB + (sA - 4) * 2 + p;
  }
  // Stored last so that it holds the selectors after an exchange, including codes outside 0-7,
  // which stay with the general shader.
  mix.select[0] = sR, mix.select[1] = sG, mix.select[2] = sB, mix.select[3] = sA;
  return mix;
}
