#include "Graphics/GraphicsShader.h"

#include <cstring>

#include "Core/Memory.h"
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
