#pragma once
// Reading the Direct3D 9 device's state back, for the tests of what the back
// end sends: 0xDEADBEEF where the device does not answer.
#include "Direct3D9/GraphicsD3D9Device.h"

namespace d3d9_test {

inline IDirect3DDevice9* Dev() { return Graphics_D3D9_Objects.device; }

inline DWORD RenderState(D3DRENDERSTATETYPE state) {
  DWORD value = 0xDEADBEEF;
  Dev()->GetRenderState(state, &value);
  return value;
}

inline DWORD SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state) {
  DWORD value = 0xDEADBEEF;
  Dev()->GetSamplerState(sampler, state, &value);
  return value;
}

inline DWORD StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state) {
  DWORD value = 0xDEADBEEF;
  Dev()->GetTextureStageState(stage, state, &value);
  return value;
}

}  // namespace d3d9_test
