#pragma once
// The handle kinds of programmable drawing whose content lives on the
// device besides graphs and shaders: vertex and index buffers with a
// system-memory copy of their elements, and shadow maps. The back end keeps
// its device objects in the room each entry reserves, and makes them again
// from the entry after its device was re-created.
#include <cstdint>

#include "Core/Handle.h"
#include "Graphics/Math3D.h"

// Room an entry keeps for the back end's objects.
constexpr int GraphicsBackendObjectBytes = 64;

// Vertex and index buffers have the same entry.
struct BufferHandleEntry {
  HandleHeader header;
  int32_t elementSize;   // bytes; 2 or 4 for an index buffer
  int32_t elementCount;
  void* systemCopy;      // elementSize x elementCount bytes, owned by the entry
  alignas(8) unsigned char backend[GraphicsBackendObjectBytes];
};

struct ShadowMapHandleEntry {
  HandleHeader header;
  int32_t lost;  // 1 once the shadow map's textures are gone for good
  int32_t width, height;  // -1 until set
  int32_t floatFormat;    // the depth data kept as floats
  int32_t bits;           // 16, else 32
  int32_t colorKind;      // the texture format kind chosen by the back end
  int32_t depthIndex;     // 0 16 bits, 2 32 bits
  Vector3F lightDirection;
  Matrix4F viewRotation[2];
  Matrix4F view, projection, viewProjection;
  Vector3F corners[8];
  int32_t setUpForDrawing;
  float params[3];
  alignas(8) unsigned char backend[GraphicsBackendObjectBytes];
};

// A constant buffer of the user's shaders: the back end keeps its buffer in
// the entry's room, which `data` points at.
struct ShaderConstantBufferEntry {
  HandleHeader header;
  void* data;
  alignas(8) unsigned char room[GraphicsBackendObjectBytes];
};

// The buffer entry of a handle header of either buffer kind.
inline BufferHandleEntry* Graphics_Buffer_OfHeader(HandleHeader* header) {
  return reinterpret_cast<BufferHandleEntry*>(header);
}
inline bool Graphics_Buffer_IsIndexBuffer(const BufferHandleEntry* entry) {
  return ((entry->header.handle & Handle_TypeMask) >> Handle_TypeShift) == HandleType_IndexBuffer;
}

// The kinds' callbacks: the shadow map's defaults, and the releases of the
// back end's objects and the entry's own memory; a deleted shadow map leaves
// the slots that held it.
int Graphics_Buffer_ReleaseEntry(HandleHeader* header);
int Graphics_ShaderConstantBuffer_InitEntry(HandleHeader* header);
int Graphics_ShaderConstantBuffer_ReleaseEntry(HandleHeader* header);
int Graphics_ShadowMap_InitEntry(HandleHeader* header);
int Graphics_ShadowMap_ReleaseEntry(HandleHeader* header);

BufferHandleEntry* Graphics_Buffer_GetEntry(int handle, int type, int noWait);
// count elements from `start` into the system copy and the device buffer.
int VertexBuffer_SetData(int start, const void* data, int count, int handle);
int IndexBuffer_SetData(int start, const void* data, int count, int handle);

ShadowMapHandleEntry* Graphics_ShadowMap_GetEntry(int handle, int noWait);
// The shadow map drawing takes from slot 0-2; -1 empties the slot.
int SetUseShadowMap(int slot, int handle);
// One of the shadow map's three parameters (the first two reach the shaders).
int SetShadowMapParam(int handle, int index, float value);
// The direction the shadow map's light shines in, which turns its view; a
// shadow map set up for drawing also gets the view and projection around
// its area, and the camera takes them. -1 for a direction without length.
int SetShadowMapLightDirection(int handle, Vector3F direction);

// f(header) for every live handle of the type.
template <typename F>
void Graphics_ForEachHandle(int type, F f) {
  const HandleManager& manager = Handle_State.managers[type];
  if (!manager.initialised) return;
  for (int slot = 0; slot <= manager.highestUsed; ++slot)
    if (manager.slots[slot]) f(manager.slots[slot]);
}
