#include "Direct3D11/GraphicsD3D11Refresh.h"

#include <d3d11.h>

#include "Direct3D11/GraphicsD3D11Batch.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11DrawState.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsDispatch.h"
#include "Model/Model.h"

namespace {

// A value the setters keep outside the state cache's own setters: drawn
// batch first, then marked for the next preparation.
void FlushAndMarkChanged() {
  Graphics_Hardware_FlushVertices_Platform(0);
  MV1_FlushPendingMeshDraw();
  Graphics_D3D11_StateCache.stateChanged = 1;
}

}  // namespace

int Graphics_D3D11_StateCache_RefreshSettings() {
  if (!Graphics_D3D11_Objects.context) return -1;
  D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;
  D3D11DrawSettings& settings = Graphics_D3D11_DrawSettings;
  cache.force = 1;
  if (settings.texture) settings.settingsChanged = 1;
  settings.texture = nullptr;
  settings.textureView = nullptr;
  settings.textureChanged = 1;
  cache.stateChanged = 1;
  settings.alphaChannel = settings.alphaTest = 0;
  // What was waiting belonged to the state before the refresh; the next
  // vertices go to the start of the batch again.
  Graphics_D3D11_Batch.count = 0;
  Graphics_D3D11_Batch.write = Graphics_D3D11_Batch.mapped;

  Graphics_D3D11_DrawState_SetBlendSettings(settings.blendMode, settings.custom, 0, 0);
  Graphics_D3D11_DrawState_SetIgnoreTextureColor(settings.ignoreTextureColor);
  Graphics_D3D11_DrawState_SetIgnoreTextureAlpha(settings.ignoreTextureAlpha);
  Graphics_D3D11_DrawState_SetPixelShaderFlag(settings.pixelShaderFlag);
  Graphics_D3D11_DrawState_SetKeepDestAlpha(settings.keepDestAlpha);
  Graphics_D3D11_StateCache_SetMaxAnisotropy(cache.maxAnisotropy, -1);
  for (int s = 0; s < D3D11SamplerCount; ++s) {
    const D3D11_SAMPLER_DESC desc = cache.samplers[s];
    if (Graphics_D3D11_StateCache_SetTextureAddressU(desc.AddressU, s) == 0 &&
        Graphics_D3D11_StateCache_SetTextureAddressV(desc.AddressV, s) == 0)
      Graphics_D3D11_StateCache_SetTextureAddressW(desc.AddressW, s);
  }
  const Matrix4F transform = cache.textureTransform;
  Graphics_D3D11_StateCache_SetTextureTransform(cache.textureTransformUse, &transform);
  ID3D11DeviceContext_IASetPrimitiveTopology(cache.topology);

  Graphics_D3D11_StateCache_SetFogEnable(cache.fogEnable);
  Graphics_D3D11_StateCache_SetFogMode(cache.fogMode);
  Graphics_D3D11_StateCache_SetFogColor(cache.fogColor);
  Graphics_D3D11_StateCache_SetFogStartEnd(cache.fogStart, cache.fogEnd);
  Graphics_D3D11_StateCache_SetFogDensity(cache.fogDensity);

  // The camera's matrices as the core keeps them; the projection goes with
  // the viewport, so that 2D mode stays as it is.
  Graphics_Camera_SetViewportMatrixD(&Graphics_CameraState.cameraViewport.master);
  Graphics_Camera_ApplyViewMatrixD(&Graphics_CameraState.view.master);

  FlushAndMarkChanged();
  Graphics_D3D11_StateCache_UpdateLightConstants();
  Graphics_D3D11_StateCache_SetLighting(cache.lighting);
  // A slot that never held a light stays empty.
  for (int i = 0; i < D3D11LightCount; ++i) {
    if (cache.lights[i].type == 0) continue;
    const D3D11LightRecord light = cache.lights[i];
    Graphics_D3D11_StateCache_SetLightState(i, light);
    Graphics_D3D11_StateCache_SetLightEnable(i, cache.lightEnabled[i]);
  }
  cache.force = 0;
  return Graphics_D3D11_StateCache_ReapplyAll();
}
