#pragma once
// The Direct3D 9 objects behind the core's vertex and index buffer handles
// (a default-pool buffer each, filled from the handle's system copy) and its
// Shader handles (made from the handle's copy of the code), so that a device
// made again gets them back.
#include "Direct3D9/D3D9Api.h"

#include <cstdint>

struct BufferHandleEntry;
struct HandleHeader;
struct ShadowMapHandleEntry;

// Kept in the handle's room for the back end.
struct D3D9BufferObject {
  IDirect3DVertexBuffer9* vertices;
  IDirect3DIndexBuffer9* indices;
  DWORD fvf;  // the vertex type's FVF code, 0 for a type with a declaration only
};
D3D9BufferObject* Graphics_D3D9_BufferObject(BufferHandleEntry* entry);

// The device buffer of the handle's size (index elements of 2 or 4 bytes;
// vertices of the user vertex type of their size), filled from its system
// copy; -1 without a device or when the device refuses.
int Graphics_D3D9_Buffer_Create(BufferHandleEntry* entry);
// count elements from first; -1 for a range past the buffer's end.
int Graphics_D3D9_Buffer_SetData(HandleHeader* buffer, int first, const void* data, int count);
int Graphics_D3D9_ReleaseBuffer(HandleHeader* buffer);
// A shadow map's render-target texture, its level-0 surface and its depth
// surface, kept in the handle's room for the back end.
struct D3D9ShadowMapObjects {
  IDirect3DTexture9* texture;
  IDirect3DSurface9* surface;
  IDirect3DSurface9* depth;
};
D3D9ShadowMapObjects* Graphics_D3D9_ShadowMapObjects(ShadowMapHandleEntry* entry);
// Whether the texture is one of the draw state's shadow maps.
bool Graphics_D3D9_IsShadowMapTexture(const IDirect3DBaseTexture9* texture);
// The colour kind by the map's bits and float switch (16: 43 float, else 42;
// otherwise 44) with its depth kind (51 or 53), stored in the entry; then the
// objects not made yet. -1 with a log line when the device cannot.
int Graphics_D3D9_CreateShadowMapTextures(ShadowMapHandleEntry* entry, int fromLoaderThread);
int Graphics_D3D9_ReleaseShadowMapTextures(ShadowMapHandleEntry* entry);

// A user shader of kind 0 (vertex) or 1 (pixel) from shader-model byte
// code; the code must be whole tokens that open with the kind's version
// token and close with the end token, since the device reads it up to
// there. Geometry shaders do not exist here: -1 with a log line.
int Graphics_D3D9_Shader_CreateHandleObject(int handle, int kind, const void* code, int size, int options,
                                            int fromLoaderThread);
// The compiler's constant table that opens a user shader's code (a
// comment token after the version token): its constant count and the first
// of its 20-byte descriptions, inside the code. Count 0 and no
// descriptions for code without one, and for a table that does not fit its
// comment or the code.
struct D3D9ShaderConstantTable {
  uint32_t count;
  const uint8_t* descriptions;
};
D3D9ShaderConstantTable Graphics_D3D9_Shader_ConstantTable(const void* code, int size);
// A bound shader is unbound before its object goes.
int Graphics_D3D9_Shader_ReleaseHandleObject(HandleHeader* shader);
// Every buffer, shadow-map and Shader handle's device objects, before a device goes and
// after one is made.
void Graphics_D3D9_ReleaseHandleDeviceObjects();
int Graphics_D3D9_RecreateHandleDeviceObjects();
