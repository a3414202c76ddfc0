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

// A new Shader handle of `kind` made from the code (copied), or -1 without
// a ready device or when the back end refuses the code. With async set, on
// the main thread, the object is made on a load thread: the handle comes at
// once, and a refused code deletes it then.
int Graphics_Shader_CreateHandle(int kind, const void* code, int size, int reserved, int async = 0);
// A pixel shader, made as the asynchronous-load setting says.
int Graphics_Shader_LoadFromMem(const void* code, int size);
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
// Empties the slots above 0 that hold `handle` (0: every slot) and tells the
// running hardware back end; without one the slots stay as they are.
void Graphics_EmptyRenderTargetSlots(int handle);

// The user's shaders the back ends draw with: a live Shader of the kind, or
// 0 (any value up to 0) for none; -1 and no change for anything else.
int SetUserVertexShader(int handle);
int SetUserPixelShader(int handle);
// Slot 0-15: a live graph or shadow map, or -1 to empty it.
int SetUserTextureSlot(int slot, int handle);
int Graphics_ApplyDepthBuffer();
