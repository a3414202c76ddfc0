#include "Direct3D9/GraphicsD3D9Restore.h"

#include "Core/Log.h"
#include "Graphics/Camera.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/ImageFilterPlatform.h"
#include "Graphics/Mask.h"
#include "Input/Input.h"
#include "Model/Model.h"
#include "Direct3D9/GraphicsD3D9Batch.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9Present.h"
#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/GraphicsD3D9Startup.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/GraphicsD3D9Surface.h"
#include "Direct3D9/GraphicsD3D9SysMem.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"

namespace {

// A restore that could not start the back end again is tried once more later.
bool g_restorePending = false;
// Everything was let go (the full-screen window lost the focus): the next
// restore starts the back end again.
bool g_released = false;

// The camera and the draw area in force before a loss.
struct KeptView {
  CameraMatrix view, projection, cameraViewport;
  int mode2D;
  GraphicsRect area;
};

KeptView KeepView() {
  const GraphicsCameraState& camera = Graphics_CameraState;
  return {camera.view, camera.projection, camera.cameraViewport, Graphics_CameraTarget.mode2D,
          Graphics_DrawState.drawArea};
}

void PutViewBack(const KeptView& kept) {
  SetDrawAreaRect(kept.area.left, kept.area.top, kept.area.right, kept.area.bottom);
  GraphicsCameraState& camera = Graphics_CameraState;
  camera.view = kept.view;
  camera.projection = kept.projection;
  camera.cameraViewport = kept.cameraViewport;
  camera.derivedUpToDate = camera.inverseComputed = 0;
  Graphics_CameraTarget.mode2D = kept.mode2D;
  Graphics_D3D9_StateCache_SetViewMatrix(camera.view.copy);
  Graphics_Hardware_ApplyProjection_Platform(&camera.projection.copy);
}

}  // namespace

int Graphics_D3D9_CheckDeviceLost() {
  if (!Graphics_D3D9_Objects.device) {
    if (g_restorePending && GraphicsBackendSelector == 1) Graphics_RestoreAfterDeviceLoss();
    return 0;
  }
  Graphics_D3D9_EndScene();
  if (IDirect3DDevice9_TestCooperativeLevel()) Graphics_RestoreAfterDeviceLoss();
  return 0;
}

int Graphics_D3D9_ReleaseAll() {
  if (Graphics_D3D9_Objects.device) g_released = true;
  Mask_FreeScreenBuffers();
  Graphics_D3D9_Surface_ReleaseHandleObjects();
  Graphics_D3D9_SysMem_ReleaseObjects();
  Graphics_D3D9_ReleaseSubBackBuffer();
  Graphics_D3D9_StateCache_ForgetBoundObjects();
  Graphics_D3D9_Shutdown();
  return 0;
}

int Graphics_D3D9_RestoreGraphSystem(int changeFlag, int width, int height, int colorBits, int) {
  // Only a running back end (or one let go, or left down by a failed
  // restore) is restored.
  if (!Graphics_D3D9_Objects.device && !g_restorePending && !g_released) return -1;
  Graphics_Hardware_ReleaseAll_Platform();
  if (changeFlag == 1) {
    Graphics_SetMainScreenSizeVars(width, height);
    if (colorBits > 0) Graphics_SetScreenColorBitDepth(colorBits);
  } else {
    // The input devices are acquired again on the restored display.
    Input_Terminate();
    Input_Initialize();
  }
  if (Graphics_D3D9_Startup() != 0) {
    Log_AddUTF16(L"Direct3D9 の再起動に失敗しました\n");
    g_restorePending = true;
    return -1;
  }
  g_restorePending = g_released = false;
  Graphics_D3D9_Surface_RecreateHandleObjects();
  Mask_RecreateScreen();
  // The game's restore may set a draw screen, which puts the default camera
  // in: after a loss the camera and the area in force come back afterwards.
  const KeptView kept = changeFlag == 1 ? KeptView{} : KeepView();
  // The filter shaders went with the device; the batch held the old device's frame.
  ImageFilter_ResetShaderCache();
  Graphics_D3D9_Batch_Reset();
  Graphics_D3D9_Surface_ApplyDrawScreen();
  Graphics_D3D9_StateCache_ApplyDefaults();
  Graphics_Hardware_ApplyDrawColor_Platform(0);
  const int32_t* add = Graphics_DrawState.colorOffset;
  Graphics_Hardware_SetDrawAddColor_Platform(add[0], add[1], add[2]);
  // The library's own graphs go before the game's restore makes them again.
  Graphics_Image_DeleteSystemGraphs();
  Graphics_RunGraphRestore();
  Graphics_D3D9_StateCache_ReapplyAll();
  MV1_SetupAllVertexBuffers(0);
  Graphics_DrawState.lightsChanged = 1;
  Graphics_DrawState.stateChanged = 1;
  if (changeFlag != 1) PutViewBack(kept);
  for (int i = 1; i < 8; ++i) {
    const GraphicsDrawState& core = Graphics_DrawState;
    if (core.renderTargets[i] >= 0)
      Graphics_D3D9_SetRenderTargetN(i, core.renderTargets[i], core.renderTargetSurfaces[i], 0);
  }
  return 0;
}

int Graphics_D3D9_SetDialogBoxMode(int flag) {
  if (!Graphics_D3D9_Objects.device) return 0;
  Graphics_D3D9_EndScene();
  IDirect3DDevice9_SetDialogBoxMode(flag ? TRUE : FALSE);
  return 0;
}
