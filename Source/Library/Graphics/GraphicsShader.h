#pragma once
// Shader handles: compiled shader code held in memory, made into the active
// back end's shader object. The image filters create their pixel shaders
// this way.
#include <cstdint>

#include "Core/Handle.h"

struct ShaderHandleEntry {
  HandleHeader header;
  int32_t kind;  // 0 vertex, 1 pixel, 2 geometry
  void* code;    // a copy, kept so the back end can make the object again
  int32_t codeSize;
  void* backendShader;  // the back end's object, null while none exists
};

// A new Shader handle of `kind` made from the code, or -1 without a ready
// device or when the back end refuses the code. Created at once.
int Graphics_Shader_CreateHandle(int kind, const void* code, int size, int reserved);
// A geometry shader from compiled code held in memory; -1 as above.
int LoadGeometryShaderFromMem(const void* code, int size);
// Null for anything but a live Shader handle.
ShaderHandleEntry* Graphics_Shader_GetEntry(int handle, int noWait);
// The Shader kind's delete callback: the back end's object and the copy go.
int Graphics_Shader_ReleaseEntry(HandleHeader* header);

// Render target `index` of the draw. Index 0 with surface and mip level 0 is
// SetActiveDrawScreen; anything else needs a hardware back end. A handle
// below 0 empties a slot above 0.
int SetShaderRenderTarget(int index, int handle, int surface, int mipLevel);
