#include "Graphics/GraphicsShader.h"

#include <cstring>
#include <iterator>

#include "Core/Memory.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"

namespace {

constexpr int32_t ShaderTag = HandleType_Shader << Handle_TypeShift;

}  // namespace

int Graphics_Shader_CreateHandle(int kind, const void* code, int size, int reserved) {
  if (kind < 0 || kind > 2 || !code || size <= 0 || !Graphics_DrawState.graphicsInitialised ||
      !Graphics_Hardware_IsDeviceReady_Platform())
    return -1;
  const int handle = Handle_Create(HandleType_Shader, 0, -1);
  ShaderHandleEntry* entry = Graphics_Shader_GetEntry(handle, 1);
  if (!entry) return -1;
  entry->kind = kind;
  entry->code = Memory_Alloc(static_cast<size_t>(size), __FILE__, __LINE__);
  if (!entry->code) {
    Handle_Delete(handle);
    return -1;
  }
  std::memcpy(entry->code, code, static_cast<size_t>(size));
  entry->codeSize = size;
  if (Graphics_Hardware_Shader_Create_Platform(handle, kind, entry->code, size, reserved, 0) < 0) {
    Handle_Delete(handle);
    return -1;
  }
  return handle;
}

int LoadGeometryShaderFromMem(const void* code, int size) { return Graphics_Shader_CreateHandle(2, code, size, 0); }

ShaderHandleEntry* Graphics_Shader_GetEntry(int handle, int noWait) {
  if (handle < 0 || (handle & Handle_TypeMask) != ShaderTag) return nullptr;
  HandleHeader* header = noWait ? Handle_GetHeader(handle) : Graphics_GetHeaderCompletingLoad(handle);
  return reinterpret_cast<ShaderHandleEntry*>(header);
}

int Graphics_Shader_ReleaseEntry(HandleHeader* header) {
  ShaderHandleEntry* entry = reinterpret_cast<ShaderHandleEntry*>(header);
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
  if (index == 0 && (GetGraphSizeInfo(handle, &width, &height) != 0 ||
                     Graphics_Image_GetMipLevelSize(width, height, mipLevel, &width, &height) != 0))
    return -1;
  // The back end still finds the old target in the slot while it switches.
  if (Graphics_Hardware_SetRenderTarget_Platform(index, handle, surface, mipLevel) < 0) return -1;
  ds.renderTargets[index] = handle;
  ds.renderTargetSurfaces[index] = surface;
  ds.renderTargetMipLevels[index] = mipLevel;
  Graphics_Hardware_NotifyDrawScreenChanged_Platform();
  if (index != 0) return 0;
  Graphics_CameraTarget.width = width;
  Graphics_CameraTarget.height = height;
  return Graphics_DrawSetting_ResetAreaAndCamera(handle);
}
