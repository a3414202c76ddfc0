#include "Direct3D9/GraphicsD3D9.h"

int WindowPaintedSincePresent = 0;

namespace {

constexpr char kRoutinePrefix[] = "Graphics_D3D9_";

// The device is not built yet: every routine fails as it does without a
// device; where the back end has no work for an operation the routine
// succeeds as it always will.
constexpr std::string_view kSucceedingWithoutDevice[] = {"IsDeviceReady", "ShaderConstantBuffer_Release",
                                                         "SetDialogBoxMode", "GetShaderModelVersion"};

// The routines replace their stand-ins here as they are built.
constexpr GraphicsBackend Record() {
  GraphicsBackend record = Graphics_StandInBackend<kRoutinePrefix, kSucceedingWithoutDevice>();
  // One state-cache routine serves the set and the apply of a matrix.
  record.ApplyViewMatrix = record.SetViewMatrix;
  record.ApplyWorldMatrix = record.SetWorldMatrix;
  return record;
}

}  // namespace

GraphicsBackend Graphics_D3D9_Backend = Record();
