#pragma once
// Stand-ins in the Direct3D 9 back end's record while the object lives:
// each routine reports its call to Graphics_BackendObserver and returns
// what it gives without a device, so that a test sees what the graphics
// core sends a back end without a device behind it.
#include <string_view>

#include "Graphics/GraphicsDispatch.h"
#include "Direct3D9/GraphicsD3D9.h"

namespace test_support {

inline constexpr char kRecordedPrefix[] = "Graphics_D3D9_";
inline constexpr std::string_view kRecordedSucceeding[] = {"IsDeviceReady", "ShaderConstantBuffer_Release",
                                                           "SetDialogBoxMode", "GetShaderModelVersion"};

class RecordingD3D9Backend {
 public:
  RecordingD3D9Backend() : saved_(Graphics_D3D9_Backend) {
    GraphicsBackend record = Graphics_StandInBackend<kRecordedPrefix, kRecordedSucceeding>();
    // One routine serves the set and the apply of a matrix, as in the back end.
    record.ApplyViewMatrix = record.SetViewMatrix;
    record.ApplyWorldMatrix = record.SetWorldMatrix;
    Graphics_D3D9_Backend = record;
  }
  ~RecordingD3D9Backend() { Graphics_D3D9_Backend = saved_; }
  RecordingD3D9Backend(const RecordingD3D9Backend&) = delete;
  RecordingD3D9Backend& operator=(const RecordingD3D9Backend&) = delete;

 private:
  GraphicsBackend saved_;
};

}  // namespace test_support
