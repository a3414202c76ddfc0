/*
 * Keeps compiled shader code in handles, has the back end make its objects from it, and sets the
 * shaders, textures and render targets that drawing uses. Creation first copies the code into the
 * handle entry, then makes the object at once or in a load-thread callback that finds the entry
 * again by its handle. The setters check their arguments before they write to the shared
 * Graphics_DrawState, and releasing a shader clears it from the two user shader fields there.
 * Render target changes go to both the draw state and the back end.
 */
#include "Graphics/GraphicsShader.h"

#include <cstring>
#include <iterator>

#include "Core/ASyncLoad.h"
#include "Core/Memory.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Windows/LibraryWin.h"

namespace {

constexpr int32_t ShaderTag = HandleType_Shader << Handle_TypeShift;

// The back end's shader object made on a load thread from the entry's copy
// of the code.
void CreateShaderQueued(ASyncLoadItem* item) {
  // The values come out in the order Graphics_Shader_CreateHandle put them in: the handle, then
  // reserved.
  int offset = 0;
  const int handle = ASyncLoad_GetInt(item->parameters, &offset);
  const int reserved = ASyncLoad_GetInt(item->parameters, &offset);
  // Looked up without waiting for the load, since this callback is that load. A null entry counts
  // as a failed creation.
  const ShaderHandleEntry* entry = Graphics_Shader_GetEntry(handle, 1);
  const int result =
      entry ? Graphics_Hardware_Shader_Create_Platform(handle, entry->kind, entry->code, entry->codeSize, reserved, 1)
            : -1;
  if (HandleHeader* header = Handle_GetHeader(handle)) header->loadResult = result < 0 ? -1 : 0;
  // The pending-load count drops on both paths; after a failure the handle goes with it.
  if (result < 0) Handle_DecASyncLoadCountAndDelete(handle);
  else Handle_DecASyncLoadCount(handle);
}

}  // namespace

int Graphics_Shader_CreateHandle(int kind, const void* code, int size, int reserved, int async) {
  if (kind < 0 || kind > 2 || !code || size <= 0 || !Graphics_DrawState.graphicsInitialised ||
      !Graphics_Hardware_IsDeviceReady_Platform())
    return -1;
  const int handle = Handle_Create(HandleType_Shader, 0, -1);
  ShaderHandleEntry* entry = Graphics_Shader_GetEntry(handle, 1);
  if (!entry) return -1;
  entry->kind = kind;
  // The entry keeps its own copy: the caller may free the code at once, also
  // while the object is still being made on a load thread.
  entry->code = Memory_Alloc(static_cast<size_t>(size), __FILE__, __LINE__);
  if (!entry->code) {
    Handle_Delete(handle);
    return -1;
  }
  std::memcpy(entry->code, code, static_cast<size_t>(size));
  entry->codeSize = size;
  // Async counts on the main thread only. On any other thread the object is made right here, as it
  // is without async.
  if (async && ASyncLoad_IsMainThread()) {
    const int queued = ASyncLoad_QueueHandleLoad(handle, CreateShaderQueued, [&](void* area, int* offset) {
      ASyncLoad_PutInt(area, offset, handle);
      ASyncLoad_PutInt(area, offset, reserved);
    });
    // When the load cannot be queued, control falls through to the deletion below and the caller
    // gets -1.
    if (queued == 0) return handle;
  } else if (Graphics_Hardware_Shader_Create_Platform(handle, kind, entry->code, size, reserved, 0) >= 0) {
    return handle;
  }
  Handle_Delete(handle);
  return -1;
}

int Graphics_Shader_LoadFromMem(const void* code, int size) {
  return Graphics_Shader_CreateHandle(1, code, size, 0, ASyncLoad_GetUseFlag());
}

int LoadGeometryShaderFromMem(const void* code, int size) { return Graphics_Shader_CreateHandle(2, code, size, 0); }

ShaderHandleEntry* Graphics_Shader_GetEntry(int handle, int noWait) {
  // The type bits are tested before the lookup, so a handle of another kind is never cast to a
  // shader entry.
  if (handle < 0 || (handle & Handle_TypeMask) != ShaderTag) return nullptr;
  HandleHeader* header = noWait ? Handle_GetHeader(handle) : Graphics_GetHeaderCompletingLoad(handle);
  return reinterpret_cast<ShaderHandleEntry*>(header);
}

int Graphics_Shader_ReleaseEntry(HandleHeader* header) {
  ShaderHandleEntry* entry = reinterpret_cast<ShaderHandleEntry*>(header);
  // The draw state does not keep a shader that is gone.
  GraphicsDrawState& ds = Graphics_DrawState;
  for (int32_t* selected : {&ds.userVertexShader, &ds.userPixelShader})
    if (*selected == header->handle) *selected = 0;
  if (entry->backendShader) Graphics_Hardware_Shader_Release_Platform(header);
  Memory_Free(entry->code);
  entry->code = nullptr;
  return 0;
}

int SetShaderRenderTarget(int index, int handle, int surface, int mipLevel) {
  GraphicsDrawState& ds = Graphics_DrawState;
  if (index < 0 || index >= static_cast<int>(std::size(ds.renderTargets))) return -1;
  if (index == 0 && surface == 0 && mipLevel == 0) return SetActiveDrawScreen(handle);
  if (!Graphics_IsHardwareRunning()) return -1;
  int width = 0, height = 0;
  // Slot 0 also sets the camera target's size, so only there is the size of the chosen mip level
  // worked out. A failure returns before anything has changed.
  if (index == 0 && (GetGraphSizeInfo(handle, &width, &height) != 0 ||
                     Graphics_Image_GetMipLevelSize(width, height, mipLevel, &width, &height) != 0))
    return -1;
  // The back end still finds the old target in the slot while it switches.
  if (Graphics_Hardware_SetRenderTarget_Platform(index, handle, surface, mipLevel) < 0) return -1;
  // Written only once the back end has accepted the target, so a refused switch leaves the slot as
  // it was.
  ds.renderTargets[index] = handle;
  ds.renderTargetSurfaces[index] = surface;
  ds.renderTargetMipLevels[index] = mipLevel;
  Graphics_Hardware_NotifyDrawScreenChanged_Platform();
  // The slots above 0 are extra outputs; the draw area and camera follow slot 0 alone.
  if (index != 0) return 0;
  Graphics_CameraTarget.width = width;
  Graphics_CameraTarget.height = height;
  return Graphics_DrawSetting_ResetAreaAndCamera(handle);
}

void Graphics_EmptyRenderTargetSlots(int handle) {
  if (!Graphics_IsHardwareRunning()) return;
  GraphicsDrawState& ds = Graphics_DrawState;
  for (int slot = 1; slot < static_cast<int>(std::size(ds.renderTargets)); ++slot) {
    if (handle != 0 && ds.renderTargets[slot] != handle) continue;
    // The slot is emptied before the back end is told, the reverse of the order in
    // SetShaderRenderTarget.
    ds.renderTargets[slot] = -1;
    ds.renderTargetSurfaces[slot] = ds.renderTargetMipLevels[slot] = 0;
    Graphics_Hardware_NotifyDrawScreenChanged_Platform();
    Graphics_Hardware_SetRenderTarget_Platform(slot, -1, 0, 0);
  }
}

namespace {

// 0 for none (h <= 0), else h when it is a live shader of the kind.
int SelectShader(int32_t* slot, int handle, int kind) {
  if (handle > 0) {
    // The lookup completes a load still under way before the kind is compared.
    const ShaderHandleEntry* entry = Graphics_Shader_GetEntry(handle, 0);
    if (!entry || entry->kind != kind) return -1;
  }
  *slot = handle > 0 ? handle : 0;
  return 0;
}

}  // namespace

int SetUserVertexShader(int handle) { return SelectShader(&Graphics_DrawState.userVertexShader, handle, 0); }
int SetUserPixelShader(int handle) { return SelectShader(&Graphics_DrawState.userPixelShader, handle, 1); }

int SetUserTextureSlot(int slot, int handle) {
  GraphicsDrawState& ds = Graphics_DrawState;
  if (slot < 0 || slot >= static_cast<int>(std::size(ds.userTextures))) return -1;
  if (handle != -1 && !Graphics_Image_GetGraphEntry(handle, 0) && !Graphics_ShadowMap_GetEntry(handle, 0)) return -1;
  // The caller's value for empty is -1, the slot's own is 0.
  ds.userTextures[slot] = handle == -1 ? 0 : handle;
  return 0;
}

int Graphics_ApplyDepthBuffer() { return Graphics_Hardware_ApplyDepthBuffer_Platform(); }
