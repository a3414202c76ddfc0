#pragma once
// The image filters on the Direct3D 9 device: each pass is one quad (two
// for the Lanczos kernel, one per axis) drawn with a shader model 2 pixel
// shader of the built-in filter archive into a render target, as the user
// pixel shader with its textures in the user slots 0 and 1 and its
// constants in layer 1 of the pixel float bank. The render targets, the
// depth surface and the game's blend, sampling, alpha test, fog and
// lighting are saved before the first pass and put back after the last;
// intermediate and in-place results go to work render targets, kept per
// format, power-of-two size and slot.
#include <cstdint>

#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Graphics/ImageFilterPlatform.h"

struct GraphHandleEntry;
struct ImageFilterInfo;
struct ImageFilterParams;

// 1 when the device and its filter shaders are ready.
int ImageFilter_D3D9_ShadersReady();
// The steps around the dispatcher's pass loop.
int ImageFilter_D3D9_SetupPasses(ImageFilterInfo* info, const ImageFilterParams* params);
int ImageFilter_D3D9_SelectPassTargets(ImageFilterInfo* info, int* passSource, int* passDest);
int ImageFilter_D3D9_RestoreState();
int ImageFilter_D3D9_CopyResult(ImageFilterInfo* info, int lastDest, int lastResult);

// A render-target graph of the power-of-two size classes of width x height
// (floatFlag: float channels of channelBits, 16 or 32), kept in its cell
// until deleted; -1 when it cannot be made.
int ImageFilter_D3D9_GetWorkTarget(int floatFlag, int channelBits, int width, int height, int slot);
// A Shader handle of `kind` (1 pixel) from the filter archive's file `name`, or -1.
int ImageFilter_D3D9_LoadShader(const char* name, int kind);

// Every piece of the graph copied, nearest and unblended, into the render
// target graph `target` with the graph's top-left corner at (0, 0); past its
// right and bottom edges the target repeats the edge texels. 0 or -1.
int ImageFilter_D3D9_CopyGraph(const GraphHandleEntry* graph, int target);

// What one filter pass needs besides the info: its shader cell, its
// constants (pixel registers c0, c1, ...), the sampling, the reduction, the
// second texture's graph (-1 none; in the blend form the blend graph) and
// the caller's vertices, if any.
struct ImageFilterD3D9Pass {
  int cell;
  const float* constants = nullptr;
  int registerCount = 0;
  int linear = 0;
  int divisor = 1;
  int secondGraph = -1;
  const ImageFilterVertex* vertices = nullptr;
  // A shader the cell has no archive name for: a formatted name, or code
  // of the indexed pack.
  const char* name = nullptr;
  const D3D11ShaderCode* code = nullptr;
};
// The shader looked up, the constants set, the pass drawn: 0 or -1.
int ImageFilter_D3D9_RunPass(ImageFilterInfo* info, const ImageFilterD3D9Pass& pass);

#define ZAZUZ_IMAGE_FILTER_D3D9_DECLARATION(operation, parameters, arguments) \
  int ImageFilter_D3D9_##operation parameters;
ZAZUZ_IMAGE_FILTER_BOTH_PASSES(ZAZUZ_IMAGE_FILTER_D3D9_DECLARATION)
#undef ZAZUZ_IMAGE_FILTER_D3D9_DECLARATION
