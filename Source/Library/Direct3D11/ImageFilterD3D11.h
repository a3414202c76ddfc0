#pragma once
// The image filters on the Direct3D 11 device: each pass is one quad drawn
// with the shader blit into a render target, with a pixel shader of the
// built-in filter shader archive, the filter constant buffer (pixel-shader
// slot 3) and up to three textures. Intermediate and in-place results go
// to work render targets, kept per format, power-of-two size and slot.
#include <cstdint>

#include "Graphics/ImageFilterPlatform.h"

struct GraphHandleEntry;
struct ImageFilterInfo;
struct ImageFilterParams;

// 1 when the device and its filter shaders are ready.
int ImageFilter_D3D11_ShadersReady();
// The steps around the dispatcher's pass loop.
int ImageFilter_D3D11_SetupPasses(ImageFilterInfo* info, const ImageFilterParams* params);
int ImageFilter_D3D11_SelectPassTargets(ImageFilterInfo* info, int* passSource, int* passDest);
int ImageFilter_D3D11_CopyResult(ImageFilterInfo* info, int lastDest, int lastResult);

// A render-target graph of the power-of-two size classes of width x height
// (floatFlag: 16-bit float channels), kept in its cell until deleted; -1
// when it cannot be made.
int ImageFilter_D3D11_GetWorkTarget(int floatFlag, int width, int height, int slot);
// A Shader handle of `kind` (1 pixel) from the archive file `name`, or -1.
int ImageFilter_D3D11_LoadShader(const char* name, int kind);
// The Shader handle of a cell, loaded by its name on first use; -1 logged
// with the name when the shader cannot be had.
int ImageFilter_D3D11_CellShader(int cell);

// Every piece of the graph copied, nearest and unblended, into the render
// target graph `target` with the graph's top-left corner at (0, 0); past its
// right and bottom edges the target repeats the edge texels. 0 or -1.
int ImageFilter_D3D11_CopyGraph(const GraphHandleEntry* graph, int target);

// One pass drawn: the pass source's rectangle (x1, y1)-(x2, y2) onto
// (destX, destY) of the pass destination, reduced by `divisor`, or the
// caller's vertices. extraGraph (-1 none) is texture 1 over its image
// (useDepth: its depth texture), thirdGraph texture 2 (thirdWrap: wrapped
// nearest sampling). In the blend form texture 1 is the blend graph.
int ImageFilter_D3D11_DrawPass(int pixelShader, ImageFilterInfo* info, int linear, int divisor, int extraGraph,
                               int useDepth, const ImageFilterVertex* vertices, int thirdGraph, int thirdWrap);

// What one filter pass needs besides the info: its shader cell, its
// constants (floats f[0], f[1], ... of the filter constant buffer) and the
// draw's inputs.
struct ImageFilterD3D11Pass {
  int cell;
  const float* constants = nullptr;
  int constantCount = 0;
  int linear = 0;
  int divisor = 1;
  int extraGraph = -1;
  int useDepth = 0;
  const ImageFilterVertex* vertices = nullptr;
  int thirdGraph = -1;
  int thirdWrap = 0;
};
// The shader looked up, the constants uploaded, the pass drawn: 0 or -1.
int ImageFilter_D3D11_RunPass(ImageFilterInfo* info, const ImageFilterD3D11Pass& pass);

#define ZAZUZ_IMAGE_FILTER_D3D11_DECLARATION(operation, parameters, arguments) \
  int ImageFilter_D3D11_##operation parameters;
ZAZUZ_IMAGE_FILTER_DEVICE_PASSES(ZAZUZ_IMAGE_FILTER_D3D11_DECLARATION)
#undef ZAZUZ_IMAGE_FILTER_D3D11_DECLARATION
