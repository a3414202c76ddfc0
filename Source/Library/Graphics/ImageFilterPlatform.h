#pragma once
// The hardware filter layer's operations as the filter code calls them
// (the platform's, Windows/ImageFilterPlatformWin.cpp).
// Each reads the back-end selector: 1 runs the Direct3D 9 form, 2 the
// Direct3D 11 form; with any other value the set-up and pass-target steps
// plan one pass straight into the call's destination, and every other
// operation returns 0. A call the set-up step does not take onto the device
// (info->onDevice 0) is planned and run in software on every back end.
#include <cstdint>

struct ImageFilterInfo;
struct ImageFilterParams;

// One cell per filter shader variant, holding its Shader handle or -1 until
// it is first loaded; shared by the back ends. Group starts, by operation:
enum ImageFilterShaderCell : int {
  ImageFilterShader_Mono = 0,
  ImageFilterShader_Gauss = 1,             // widths 8, 16, 32
  ImageFilterShader_DownScale = 4,         // factors 2, 4, 8
  ImageFilterShader_BrightClip = 7,        // PMA + 2 fill + 4 greater
  ImageFilterShader_BrightnessScale = 15,  // PMA
  ImageFilterShader_Hsb = 17,              // six variants (four on Direct3D 11)
  ImageFilterShader_Invert = 23,           // PMA
  ImageFilterShader_Level = 25,            // PMA
  ImageFilterShader_TwoColor = 27,         // PMA
  ImageFilterShader_GradientMap = 29,      // PMA + 2 reverse
  ImageFilterShader_Replacement = 33,      // PMA
  ImageFilterShader_PremultipliedAlpha = 35,
  ImageFilterShader_InterpolatedAlpha = 36,
  ImageFilterShader_YUVToRGB = 37,  // (chroma graph) + 2 alpha kind
  ImageFilterShader_Bicubic = 41,
  ImageFilterShader_Lanczos3 = 42,
  ImageFilterShader_SSAO = 43,  // by pass number
  ImageFilterShader_FloatColorScale = 46,
  ImageFilterShader_Blend = 47,                  // the 34 blend kinds
  ImageFilterShader_RGBAMixBase = 81,            // PMA
  ImageFilterShader_RGBAMixSourceRGB = 83,       // 8: source R, G, B with a blend-graph alpha
  ImageFilterShader_RGBAMixOneChannel = 91,      // 24: one source channel for R, G, B
  ImageFilterShader_RGBAMixSourceOnly = 115,     // 512: every channel from the source
  ImageFilterShader_CellCount = 627,
};

// The whole block is filled with 0xFF bytes by a reset; 638 cells.
struct ImageFilterShaderCache {
  int32_t shaders[ImageFilterShader_CellCount];
  // The Level routine's 256 x 1 gamma-table graph and the gamma it holds.
  int32_t gammaGraph;
  float gammaGraphGamma;
  int32_t unused[9];
};
extern ImageFilterShaderCache ImageFilter_ShaderCache;

// Every cached handle reads -1 afterwards, so each shader (and the gamma
// table) is made again on its next use.
int ImageFilter_ResetShaderCache();

// A vertex of a pass that brings its own: x, y in destination pixels, z,
// rhw and colour unused, then eight u, v pairs. Four in strip order:
// top-left, top-right, bottom-left, bottom-right.
struct ImageFilterVertex {
  float x, y, z, rhw;
  uint32_t colour;
  float uv[8][2];
};
static_assert(sizeof(ImageFilterVertex) == 84, "a pass vertex is 21 floats");

// 1 when the filters run on the device's shaders (Direct3D 11 ready).
int ImageFilter_DeviceShadersReady_Platform();
// Before the first pass: the pass count and work-target flag, and whether
// the call runs on the device.
int ImageFilter_SetupPasses_Platform(ImageFilterInfo* info, const ImageFilterParams* params);
// At the start of each pass: the pass's destination, and on the first pass
// possibly a new pass source. Negative ends the dispatcher's pass loop.
int ImageFilter_SelectPassTargets_Platform(ImageFilterInfo* info, int* passSource, int* passDest);
int ImageFilter_RestoreState_Platform();
// After the last pass: the result from a work target into the call's destination.
int ImageFilter_CopyResult_Platform(ImageFilterInfo* info, int lastDest, int lastResult);

// The filter operations with a device pass, X(operation, parameters,
// arguments); each becomes ImageFilter_<operation>_Platform here and
// ImageFilter_D3D11_<operation> (and ImageFilter_D3D9_<operation> for the
// first list) on the back ends. 0 drawn, -1 not.
#define ZAZUZ_IMAGE_FILTER_BOTH_PASSES(X)                                                                          \
  X(Mono, (ImageFilterInfo * info, float cb, float cr), (info, cb, cr))                                            \
  X(Gauss, (ImageFilterInfo * info, int pixelWidth, float parameter, const float* weights),                        \
    (info, pixelWidth, parameter, weights))                                                                        \
  X(Invert, (ImageFilterInfo * info, int pma), (info, pma))                                                        \
  X(Level, (ImageFilterInfo * info, float min, float max, float gamma, float afterMin, float afterMax, int pma),   \
    (info, min, max, gamma, afterMin, afterMax, pma))                                                              \
  X(PremultipliedAlpha, (ImageFilterInfo * info), (info))                                                          \
  X(InterpolatedAlpha, (ImageFilterInfo * info), (info))                                                           \
  X(DownScale, (ImageFilterInfo * info, int factor), (info, factor))                                               \
  X(BrightClip,                                                                                                    \
    (ImageFilterInfo * info, int compareType, float threshold, int fillFlag, const float* fillColour, int pma),    \
    (info, compareType, threshold, fillFlag, fillColour, pma))                                                     \
  X(TwoColor, (ImageFilterInfo * info, float threshold, const float* low, const float* high, int pma),             \
    (info, threshold, low, high, pma))                                                                             \
  X(GradientMap, (ImageFilterInfo * info, int mapGraph, int reverse, int pma), (info, mapGraph, reverse, pma))     \
  X(Replacement, (ImageFilterInfo * info, uint32_t target, uint32_t replacement, int pma),                         \
    (info, target, replacement, pma))                                                                              \
  X(BrightnessScale, (ImageFilterInfo * info, int minimum, int maximum, int pma), (info, minimum, maximum, pma))   \
  X(Hsb, (ImageFilterInfo * info, int hueType, float hue, float saturation, float bright, int pma),                \
    (info, hueType, hue, saturation, bright, pma))                                                                 \
  X(Blend, (ImageFilterInfo * info, int pma), (info, pma))                                                         \
  X(YUVToRGB, (ImageFilterInfo * info, int chromaGraph), (info, chromaGraph))                                      \
  X(Bicubic, (ImageFilterInfo * info, int outWidth, int outHeight), (info, outWidth, outHeight))                   \
  X(Lanczos3, (ImageFilterInfo * info, int outWidth, int outHeight), (info, outWidth, outHeight))                  \
  X(RGBAMix, (ImageFilterInfo * info, int selectR, int selectG, int selectB, int selectA, int pma),                \
    (info, selectR, selectG, selectB, selectA, pma))
#define ZAZUZ_IMAGE_FILTER_D3D11_PASSES(X)                                                                         \
  X(SSAO,                                                                                                          \
    (ImageFilterInfo * info, int depthGraph, float radius, float range, float bias, float strength, int colourCode, \
     float power, int mixGraph),                                                                                   \
    (info, depthGraph, radius, range, bias, strength, colourCode, power, mixGraph))                                \
  X(FloatColorScale,                                                                                               \
    (ImageFilterInfo * info, float r0, float g0, float b0, float a0, float r1, float g1, float b1, float a1),      \
    (info, r0, g0, b0, a0, r1, g1, b1, a1))
#define ZAZUZ_IMAGE_FILTER_DEVICE_PASSES(X) ZAZUZ_IMAGE_FILTER_BOTH_PASSES(X) ZAZUZ_IMAGE_FILTER_D3D11_PASSES(X)

#define ZAZUZ_IMAGE_FILTER_PLATFORM_DECLARATION(operation, parameters, arguments) \
  int ImageFilter_##operation##_Platform parameters;
ZAZUZ_IMAGE_FILTER_DEVICE_PASSES(ZAZUZ_IMAGE_FILTER_PLATFORM_DECLARATION)
#undef ZAZUZ_IMAGE_FILTER_PLATFORM_DECLARATION
