#include "Graphics/GraphicsDeviceHandles.h"

#include <cstring>

#include "Core/Memory.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLight.h"

namespace {

template <typename Entry>
Entry* EntryOfType(int handle, int type, int noWait) {
  if (handle < 0 || ((handle & Handle_TypeMask) >> Handle_TypeShift) != type) return nullptr;
  HandleHeader* header = noWait ? Handle_GetHeader(handle) : Graphics_GetHeaderCompletingLoad(handle);
  return reinterpret_cast<Entry*>(header);
}

using SetDataRoute = int (*)(HandleHeader*, int, const void*, int);

int SetData(int start, const void* data, int count, int handle, int type, SetDataRoute route) {
  BufferHandleEntry* entry = Graphics_Buffer_GetEntry(handle, type, 0);
  if (!entry || !data || start < 0 || count < 0 || start + count > entry->elementCount) return -1;
  std::memcpy(static_cast<uint8_t*>(entry->systemCopy) + static_cast<size_t>(start) * entry->elementSize, data,
              static_cast<size_t>(count) * entry->elementSize);
  return route(&entry->header, start, data, count) < 0 ? -1 : 0;
}

void CountShadowMaps() {
  GraphicsDrawState& ds = Graphics_DrawState;
  ds.shadowMapCount = 0;
  for (int32_t handle : ds.shadowMaps) ds.shadowMapCount += handle > 0 ? 1 : 0;
}

bool InShadowMapSlot(int handle) {
  for (int32_t held : Graphics_DrawState.shadowMaps)
    if (held == handle) return true;
  return false;
}

}  // namespace

int Graphics_Buffer_ReleaseEntry(HandleHeader* header) {
  BufferHandleEntry* entry = reinterpret_cast<BufferHandleEntry*>(header);
  Graphics_Hardware_Buffer_Release_Platform(header);
  if (entry->systemCopy) Memory_Free(entry->systemCopy);
  entry->systemCopy = nullptr;
  return 0;
}

int Graphics_ShadowMap_InitEntry(HandleHeader* header) {
  ShadowMapHandleEntry* entry = reinterpret_cast<ShadowMapHandleEntry*>(header);
  entry->width = entry->height = -1;
  entry->params[0] = 0.002f;
  entry->params[1] = 0.0f;
  entry->params[2] = 0.0007f;
  entry->projection.m[3][3] = 1.0f;
  entry->viewRotation[0].m[3][3] = 1.0f;
  Math_MultiplyMatrix(&entry->viewProjection, &entry->view, &entry->projection);
  entry->lightDirection = {0.0f, -1.0f, 0.0f};
  return 0;
}

int Graphics_ShadowMap_ReleaseEntry(HandleHeader* header) {
  ShadowMapHandleEntry* entry = reinterpret_cast<ShadowMapHandleEntry*>(header);
  GraphicsDrawState& ds = Graphics_DrawState;
  bool held = false;
  for (int slot = 0; slot < GraphicsShadowMapSlots; ++slot) {
    if (ds.shadowMaps[slot] != header->handle) continue;
    ds.shadowMaps[slot] = 0;
    Graphics_Hardware_ShadowMap_DetachSlot_Platform(slot, 0);
    held = true;
  }
  if (held) {
    CountShadowMaps();
    Graphics_Hardware_ShadowMap_RefreshTextures_Platform();
    ds.lightsChanged = 1;
    Graphics_Hardware_ShadowMap_RefreshParams_Platform();
  }
  Graphics_Hardware_ShadowMap_Release_Platform(entry);
  entry->lost = 1;
  return 0;
}

BufferHandleEntry* Graphics_Buffer_GetEntry(int handle, int type, int noWait) {
  if (type != HandleType_VertexBuffer && type != HandleType_IndexBuffer) return nullptr;
  return EntryOfType<BufferHandleEntry>(handle, type, noWait);
}

int VertexBuffer_SetData(int start, const void* data, int count, int handle) {
  return SetData(start, data, count, handle, HandleType_VertexBuffer, Graphics_Hardware_VertexBuffer_SetData_Platform);
}

int IndexBuffer_SetData(int start, const void* data, int count, int handle) {
  return SetData(start, data, count, handle, HandleType_IndexBuffer, Graphics_Hardware_IndexBuffer_SetData_Platform);
}

ShadowMapHandleEntry* Graphics_ShadowMap_GetEntry(int handle, int noWait) {
  return EntryOfType<ShadowMapHandleEntry>(handle, HandleType_ShadowMap, noWait);
}

int SetUseShadowMap(int slot, int handle) {
  if (slot < 0 || slot >= GraphicsShadowMapSlots) return -1;
  if (handle != -1 && !Graphics_ShadowMap_GetEntry(handle, 0)) return -1;
  GraphicsDrawState& ds = Graphics_DrawState;
  const int32_t held = handle == -1 ? 0 : handle;
  if (ds.shadowMaps[slot] == held) return 0;
  Graphics_FlushPending();
  ds.shadowMaps[slot] = held;
  CountShadowMaps();
  Graphics_Hardware_ShadowMap_DetachSlot_Platform(slot, 0);
  Graphics_Hardware_ShadowMap_RefreshTextures_Platform();
  Graphics_Hardware_ShadowMap_RefreshParams_Platform();
  return 0;
}

int SetShadowMapParam(int handle, int index, float value) {
  ShadowMapHandleEntry* entry = Graphics_ShadowMap_GetEntry(handle, 0);
  if (!entry || index < 0 || index > 2) return -1;
  if (entry->params[index] == value) return 0;
  const bool used = InShadowMapSlot(handle);
  if (used) Graphics_FlushPending();
  entry->params[index] = value;
  if (used) Graphics_Hardware_ShadowMap_RefreshParams_Platform();
  return 0;
}
