#pragma once
// What the hardware filter layers of both back ends share: the archive names
// of the shader cells, the graphs a pass reads and writes, the power-of-two
// work targets, the pass-target step and the copy of the result.
#include <cstdint>

#include "Graphics/ImageFilterPlatform.h"

struct GraphHandleEntry;
struct ImageFilterInfo;

// The archive file of a cell with a fixed name, or "" (the formatted and
// packed RGBA-mix cells, the second blend kind). The hue group differs:
// Direct3D 9 turns colours into hue values and back in two passes.
const char* ImageFilter_CellName(int cell, int direct3D9);

// The cell's Shader handle, made by load() on first use. A handle is
// registered so that the cell forgets a deleted shader; without one -1 is
// logged with `message` (formatted with `name` when it is given), the cell
// keeps -1 and the next call tries again.
int ImageFilter_KeepCellShader(int cell, const char* name, const wchar_t* message);
template <class Load>
int ImageFilter_CellShaderWith(int cell, const char* name, const wchar_t* message, Load load) {
  if (cell < 0 || cell >= ImageFilterShader_CellCount) return -1;
  int32_t& handle = ImageFilter_ShaderCache.shaders[cell];
  if (handle < 0) handle = load();
  return ImageFilter_KeepCellShader(cell, name, message);
}
extern const wchar_t ImageFilter_ShaderFailedMessage[];

// A graph held in textures, with its pending load done; null otherwise.
GraphHandleEntry* ImageFilter_TextureGraph(int handle);
// The pixels of a graph over several textures, or not from texel (0, 0),
// are drawn into one work target before the first pass.
bool ImageFilter_NeedsFlattening(const GraphHandleEntry* graph);
// The smallest c with 2^c >= size (0 for sizes up to 1).
int ImageFilter_SizeClass(int size);
// Whether every work target the call can need fits the device's textures.
bool ImageFilter_FitsWorkTargets(const ImageFilterInfo* info, const GraphHandleEntry* source);
// Whether a gradient map can be read across its whole texture.
bool ImageFilter_MapFillsItsTexture(int mapGraph);

// The work target kept in `cell`: a 2^widthClass x 2^heightClass render
// target with alpha, made when the cell holds no live graph (floatFlag:
// float channels, channelBits of them when not 0). The cell is registered
// so that it forgets a deleted graph. -1, logged, when it cannot be made.
int ImageFilter_WorkTarget(int32_t* cell, int widthClass, int heightClass, int floatFlag, int channelBits);

// The format a work target takes after a graph (or the screen, -2).
struct ImageFilterWorkFormat {
  int floatFlag;
  int channelBits;
};
// The back end's parts of the pass-target step: a work target of a format
// in a slot, and a graph drawn into a render target with its top-left
// corner at (0, 0).
struct ImageFilterTargetHooks {
  int (*workTarget)(ImageFilterWorkFormat format, int width, int height, int slot);
  int (*copyGraph)(const GraphHandleEntry* graph, int target);
};
// The pass destination (the call's, or a work target for an intermediate
// pass or a destination that cannot take the result), and on pass 0 the
// flattened source. 0 or -1.
int ImageFilter_SelectDeviceTargets(ImageFilterInfo* info, int* passSource, int* passDest,
                                    const ImageFilterTargetHooks& hooks);
// The last pass's result from a work target into the call's destination.
int ImageFilter_CopyDeviceResult(const ImageFilterInfo* info, int lastDest, int lastResult);
