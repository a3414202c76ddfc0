/*
 * Looks up, sets up, changes and releases the entries of vertex buffers, index buffers, shader
 * constant buffers and shadow maps, and passes the changes on to the selected back end. A setter
 * turns its handle into a typed entry, stores the new value there and then calls the back end. The
 * shadow map refresh calls take no arguments, so the slots in Graphics_DrawState and the entries
 * must hold their new values before them. SetUseShadowMap and SetShadowMapParam also flush the
 * batched vertices before a change that could affect them.
 */
#include "Graphics/GraphicsDeviceHandles.h"

#include <algorithm>
#include <cstring>

#include "Core/Memory.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLight.h"

namespace {

// The type bits are compared before the header is cast, so a handle of another kind gives null
// instead of a misread entry. The cast works because each entry struct begins with its
// HandleHeader.
template <typename Entry>
Entry* EntryOfType(int handle, int type, int noWait) {
  if (handle < 0 || ((handle & Handle_TypeMask) >> Handle_TypeShift) != type) return nullptr;
  HandleHeader* header = noWait ? Handle_GetHeader(handle) : Graphics_GetHeaderCompletingLoad(handle);
  return reinterpret_cast<Entry*>(header);
}

using SetDataRoute = int (*)(HandleHeader*, int, const void*, int);

// The system copy is written first and keeps the new elements even when the device call fails and
// -1 is returned. Without a back end the route returns 0, so the copy alone counts as success.
// With 4-byte elements, start 10 and count 5 write bytes 40 to 59 and need an elementCount of at
// least 15.
int SetData(int start, const void* data, int count, int handle, int type, SetDataRoute route) {
  BufferHandleEntry* entry = Graphics_Buffer_GetEntry(handle, type, 0);
  if (!entry || !data || start < 0 || count < 0 || start + count > entry->elementCount) return -1;
  std::memcpy(static_cast<uint8_t*>(entry->systemCopy) + static_cast<size_t>(start) * entry->elementSize, data,
              static_cast<size_t>(count) * entry->elementSize);
  return route(&entry->header, start, data, count) < 0 ? -1 : 0;
}

// Counts occupied slots, not distinct maps: one map held in two slots counts twice.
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

Vector3F Cross(Vector3F a, Vector3F b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The view around the shadow map's area as its light sees it, and the
// orthographic projection that fits the area into the map.
void FitShadowMapToArea(ShadowMapHandleEntry* entry) {
  Vector3F low{}, high{};
  for (int i = 0; i < 8; ++i) {
    Vector3F p;
    Math_TransformVectorRotScale(&p, entry->corners[i], &entry->viewRotation[0]);
    // The first corner seeds both bounds. Starting from zero would pull the origin into the box,
    // so an area from x 5 to 9 would be fitted as 0 to 9.
    low = i == 0 ? p : Vector3F{std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = i == 0 ? p : Vector3F{std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  // An area without extent on an axis has nothing to fit.
  if (high.x <= low.x || high.y <= low.y || high.z <= low.z) return;
  entry->view = entry->viewRotation[0];
  // Centres x and y on the area and puts its nearest depth at 0. For x from -10 to 30 the offset
  // is -10 and the scale below 2/40, so 30 becomes (30 - 10) * 0.05 = 1 and -10 becomes -1. Depth
  // runs from 0 to 1 instead.
  entry->view.m[3][0] = -(high.x + low.x) / 2.0f;
  entry->view.m[3][1] = -(high.y + low.y) / 2.0f;
  entry->view.m[3][2] = -low.z;
  entry->projection = Matrix4F{};
  entry->projection.m[0][0] = 2.0f / (high.x - low.x);
  entry->projection.m[1][1] = 2.0f / (high.y - low.y);
  entry->projection.m[2][2] = 1.0f / (high.z - low.z);
  entry->projection.m[3][3] = 1.0f;
  Math_MultiplyMatrix(&entry->viewProjection, &entry->view, &entry->projection);
  Graphics_Camera_SetViewMatrix(&entry->view);
  Matrix4D projection;
  Math_ConvertMatrixFloatToDouble(&projection, &entry->projection);
  Graphics_Camera_SetUserProjectionMatrixD(&projection);
}

}  // namespace

int Graphics_Buffer_ReleaseEntry(HandleHeader* header) {
  BufferHandleEntry* entry = Graphics_Buffer_OfHeader(header);
  Graphics_Hardware_Buffer_Release_Platform(header);
  if (entry->systemCopy) Memory_Free(entry->systemCopy);
  // Cleared so that a second release finds nothing to free.
  entry->systemCopy = nullptr;
  return 0;
}

int Graphics_ShaderConstantBuffer_InitEntry(HandleHeader* header) {
  auto* entry = reinterpret_cast<ShaderConstantBufferEntry*>(header);
  entry->data = entry->room;
  return 0;
}

int Graphics_ShaderConstantBuffer_ReleaseEntry(HandleHeader* header) {
  Graphics_Hardware_ShaderConstantBuffer_Release_Platform(header);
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
  // The loop does not stop at the first match, because the same map may sit in several slots.
  for (int slot = 0; slot < GraphicsShadowMapSlots; ++slot) {
    if (ds.shadowMaps[slot] != header->handle) continue;
    ds.shadowMaps[slot] = 0;
    Graphics_Hardware_ShadowMap_DetachSlot_Platform(slot, 0);
    held = true;
  }
  // The count and textures are refreshed once, after all slots are emptied, and before the map's
  // own device objects are released below.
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
  // An empty slot is stored as 0, although callers pass -1 for it.
  const int32_t held = handle == -1 ? 0 : handle;
  if (ds.shadowMaps[slot] == held) return 0;
  // Vertices batched so far belong to the old slot contents, so they are drawn before the slot
  // changes.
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
  // Only a map in a slot can affect batched drawing, so for others the value is just stored, with
  // no flush or refresh.
  const bool used = InShadowMapSlot(handle);
  if (used) Graphics_FlushPending();
  entry->params[index] = value;
  if (used) Graphics_Hardware_ShadowMap_RefreshParams_Platform();
  return 0;
}

int SetShadowMapLightDirection(int handle, Vector3F direction) {
  ShadowMapHandleEntry* entry = Graphics_ShadowMap_GetEntry(handle, 0);
  if (!entry || Math_VectorLength(direction) <= 0.0f) return -1;
  const Vector3F d = Math_VectorNormalize(direction);
  Vector3F right = Cross({0.0f, 1.0f, 0.0f}, d);
  // A light shining straight up or down is parallel to the y axis, which leaves no cross product
  // to normalise, so the x axis takes over. For (0, -1, 0) this gives right (0, 0, -1) and up (1,
  // 0, 0).
  if (Math_VectorDot(right, right) <= 1e-7f) right = Cross({1.0f, 0.0f, 0.0f}, d);
  right = Math_VectorNormalize(right);
  const Vector3F up = Math_VectorNormalize(Cross(d, right));
  // Right, up and the direction are the view's axes: its columns.
  const Matrix4F rotation = {{{right.x, up.x, d.x, 0.0f},
                              {right.y, up.y, d.y, 0.0f},
                              {right.z, up.z, d.z, 0.0f},
                              {0.0f, 0.0f, 0.0f, 1.0f}}};
  entry->viewRotation[0] = entry->viewRotation[1] = rotation;
  entry->lightDirection = d;
  // Before the map is set up for drawing, only the rotation and direction are kept and the camera
  // is left alone.
  if (entry->setUpForDrawing) {
    FitShadowMapToArea(entry);
    if (InShadowMapSlot(handle)) Graphics_Hardware_ShadowMap_RefreshParams_Platform();
  }
  return 0;
}
