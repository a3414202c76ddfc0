#include "Windows/GraphicsD3D11.h"

#include "Windows/GraphicsD3D11Batch.h"
#include "Windows/GraphicsD3D11Wrappers.h"

// The back end does not exist yet: there is no swap chain to switch.
int Graphics_D3D11_SetFullscreenState(int) { return -1; }

namespace {

constexpr char kRoutinePrefix[] = "Graphics_D3D11_";

// The device is not built yet: every routine fails as it does without a
// device; where the back end has no work for an operation the routine
// succeeds as it always will.
constexpr std::string_view kSucceedingWithoutDevice[] = {"UpdateGraphFromMovieSurface",
                                                         "ReleaseSysMemPools", "CheckDepthGraph",
                                                         "SetMaxAnisotropy",   "RefreshShaderUse",
                                                         "CheckDeviceLost",    "GetShaderModelVersion"};

// The routines replace their stand-ins here as they are built.
constexpr GraphicsBackend Record() {
  GraphicsBackend record = Graphics_StandInBackend<kRoutinePrefix, kSucceedingWithoutDevice>();
  // One state-cache routine serves the set and the apply of a matrix.
  record.ApplyViewMatrix = record.SetViewMatrix;
  record.ApplyWorldMatrix = record.SetWorldMatrix;
  record.IsDeviceReady = Graphics_D3D11_IsDeviceReady;
  // The flush keeps the batch's 2D or 3D kind (-1).
  record.FlushVertices = [](int fromLoaderThread) { return Graphics_D3D11_FlushVertexBatch(-1, fromLoaderThread); };
  // Direct3D 9 housekeeping that has no counterpart here.
  record.TrimIdleSysMemTextures = [] { return 0; };
  record.SetDialogBoxMode = [](int) { return 0; };
  return record;
}

}  // namespace

GraphicsBackend Graphics_D3D11_Backend = Record();
