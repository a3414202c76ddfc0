/*
 * Starts and ends Live2D support: the model handle type, the shared framework objects, the core
 * library and the shader archive for the active graphics back end. Live2D_Initialize builds these
 * in order, and on a platform failure hands over to Live2D_Terminate to undo them. The shader text
 * is turned into an archive image that Live2D_State owns for as long as the archive is open.
 */
#include "Model/Live2D.h"

#include <cstring>

#include "Core/Memory.h"
#include "Files/Archive.h"
#include "Graphics/GraphicsDispatch.h"
#include "Model/CubismFramework.h"
#include "Windows/Live2DWin.h"

Live2DState Live2D_State;
Live2DShaderPack Live2D_D3D9Pack = {Graphics_Live2D_D3D9PackText, 0, 0};
Live2DShaderPack Live2D_D3D11Pack = {Graphics_Live2D_D3D11PackText, 0, 0};

namespace {

constexpr int kMaxModelHandles = 0x8000;

void FreeShaderArchive() {
  // The archive was opened over the image, so it is closed before that memory goes.
  Archive_CloseAndClear(&Live2D_State.shaderArchive);
  Memory_Free(Live2D_State.shaderImage);
  Live2D_State.shaderImage = nullptr;
}

}  // namespace

int Live2D_InitModelHandle(HandleHeader* header) {
  // The cast relies on HandleHeader being the first member of the entry.
  auto* entry = reinterpret_cast<Live2DModelHandleEntry*>(header);
  entry->counters[0] = entry->counters[1] = 0;
  entry->scales[0] = entry->scales[1] = 1.0f;
  entry->mode = 0;
  entry->selection = -1;
  entry->model = nullptr;
  return 0;
}

int Live2D_TerminateModelHandle(HandleHeader* header) {
  auto* entry = reinterpret_cast<Live2DModelHandleEntry*>(header);
  Live2D_ReleaseObject(entry->model);
  entry->model = nullptr;
  return 0;
}

int Live2D_Initialize() {
  if (Live2D_State.initialised) return 0;
  HandleManager_Initialize(HandleType_Live2DModel, sizeof(Live2DModelHandleEntry), kMaxModelHandles,
                           Live2D_InitModelHandle, Live2D_TerminateModelHandle, nullptr, L"Live2DModel");
  Live2D_CreateJsonStatics();
  Live2D_State.idTable = Live2D_CreateIdTable();
  if (Live2D_InitializePlatform() == -1) {
    Live2D_Terminate();
    return -1;
  }
  Live2D_State.initialised = 1;
  return 0;
}

// The initialised flag is not tested, because a failed Live2D_Initialize calls this before setting
// it.
int Live2D_Terminate() {
  // Models are destroyed first, while the core library and the shared objects still exist.
  Handle_DeleteAllOfType(HandleType_Live2DModel, nullptr);
  HandleManager_Terminate(HandleType_Live2DModel);
  Live2D_TerminatePlatform();
  Live2D_ReleaseJsonStatics();
  Live2D_ReleaseIdTable(Live2D_State.idTable);
  Live2D_State.idTable = nullptr;
  Live2D_ReleaseRendererStatics();
  FreeShaderArchive();
  Live2D_State.initialised = 0;
  return 0;
}

int Live2D_DeleteAllModelHandles() { return Handle_DeleteAllOfType(HandleType_Live2DModel, nullptr); }

int Live2D_InitializePlatform() {
  if (Live2D_LoadCoreDll() == -1) return -1;
  Live2D_State.direct3D11 = GraphicsBackendSelector == 2;
  switch (GraphicsBackendSelector) {
    case 1: return Live2D_SetupShaderCode(&Live2D_D3D9Pack);
    case 2: return Live2D_SetupShaderCode(&Live2D_D3D11Pack);
    default: return -1;  // software rendering has no Live2D
  }
}

int Live2D_TerminatePlatform() { return Live2D_FreeCoreDll(); }

int Live2D_SetupShaderCode(Live2DShaderPack* pack) {
  if (!pack->decoded) {
    const size_t length = std::strlen(pack->text);
    // Base64 turns four characters into three bytes, so the output fits over its own input. The
    // result is binary, and the decoded flag keeps strlen from running on it later.
    const int64_t size = Archive_DecodeBase64(pack->text, length, pack->text, length);
    if (size < 0) return -1;
    pack->decoded = 1;
    pack->streamSize = static_cast<uint64_t>(size);
  }
  // Without a target this call only gives the unpacked size.
  const int64_t size = Archive_DecodeLZ(pack->text, pack->streamSize, nullptr, 0);
  if (size <= 0) return -1;
  auto* image = Memory_Alloc(static_cast<size_t>(size), "RoVaro2VOvorod4", __LINE__);
  if (!image) return -1;
  // The previous archive is given up only once the new block has been had.
  FreeShaderArchive();
  Live2D_State.shaderImage = image;
  if (Archive_DecodeLZ(pack->text, pack->streamSize, image, static_cast<uint64_t>(size)) == size) {
    Archive_ClearObject(&Live2D_State.shaderArchive);
    if (Archive_OpenFromMemory(&Live2D_State.shaderArchive, image, static_cast<uint64_t>(size), 0, 1, nullptr,
                               nullptr) == 0)
      return 0;
  }
  // The state's pointer is cleared along with the block, so a later FreeShaderArchive does not
  // free it twice.
  Memory_Free(image);
  Live2D_State.shaderImage = nullptr;
  return -1;
}
