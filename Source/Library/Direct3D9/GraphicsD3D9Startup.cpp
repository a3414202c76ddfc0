/*
 * Builds the Direct3D 9 back end in steps: module, Direct3D object, device and depth buffer, then
 * the shaders and what depends on them. A failure before the shaders undoes the earlier steps,
 * while missing shaders only skip the extras. With a device in place, the state set-up brings the
 * device, the state cache, the draw settings and the vertex batch into agreement. The calibration
 * draws and reads back real pixels, so it needs a working draw screen. Shutting down releases
 * surfaces and textures before the device and then clears the cached state.
 */
#include "Direct3D9/GraphicsD3D9Startup.h"

#include <initializer_list>

#include "Core/Log.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/ImageFilterPlatform.h"
#include "Image/BaseImage.h"
#include "Windows/DirectDrawWin.h"
#include "Direct3D9/GraphicsD3D9Batch.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9Mask.h"
#include "Direct3D9/GraphicsD3D9Present.h"
#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/GraphicsD3D9Surface.h"
#include "Direct3D9/GraphicsD3D9SysMem.h"
#include "Direct3D9/GraphicsD3D9Texture.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"
#include "Windows/Window.h"

namespace {

D3D9DeviceObjects& g = Graphics_D3D9_Objects;
D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;

// Reached also when no device was made yet, so each release has to cope with nothing to release.
// The depth buffer goes before its device, and the device before its Direct3D object and the
// module.
void ReleaseAfterFailure() {
  Graphics_D3D9_ReleaseDepthBuffer();
  Graphics_D3D9_ReleaseDevice();
  g.inScene = 0;
  Graphics_D3D9_ReleaseDirect3D();
  Graphics_D3D9_FreeD3D9();
  DirectDraw7_Release();
}

// Render states travel as DWORDs, so a float is passed by its bits: 1.0f becomes 0x3F800000, not
// 1.
DWORD FloatBits(float value) {
  DWORD bits;
  static_assert(sizeof bits == sizeof value);
  __builtin_memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace

int Graphics_D3D9_Startup() {
  // The device presents into the library's window: without one there is nothing to start.
  if (!Window_GetOutputWindowHandle()) return -1;
  // Nothing else has been set up at this point, so a failure needs no releasing.
  if (Graphics_D3D9_LoadD3D9() != 0) return -1;
  // The device only waits for the vertical blank through DirectDraw: it starts without.
  if (DirectDraw7_SetupForVSync(DirectDrawWindow::None) < 0) Log_AddUTF16(L"DirectDraw の垂直同期待ちは使用しません\n");
  for (;;) {
    if (Graphics_D3D9_CreateDirect3D() != 0) {
      ReleaseAfterFailure();
      return -1;
    }
    const int result = Graphics_D3D9_SetupDevice();
    // A result of -2 asks for another round with a newly created Direct3D object; other non-zero
    // results end the start-up.
    if (result == -2) continue;
    if (result != 0 || Graphics_D3D9_CreateDepthBuffer() != 0) {
      ReleaseAfterFailure();
      return -1;
    }
    break;
  }
  Graphics_D3D9_Shaders_Create();
  // Unusable shaders are no failure: the function still returns 0, only without the vertex
  // declarations, the volume and the sub back buffer.
  if (Graphics_D3D9_Shaders.usable) {
    Graphics_D3D9_VertexDecls_Create();
    Graphics_D3D9_CreateMaxBrightnessVolume();
    Graphics_D3D9_EnsureSubBackBufferInFullScreen();
  }
  return 0;
}

int Graphics_D3D9_StartupEntry() {
  if (Graphics_D3D9_Startup() != 0) return -1;
  Graphics_D3D9_ShaderConstBank_Clear(&Graphics_D3D9_ConstBanks);
  // The mask is a bit set: 1 has only bit 0 set, which is layer 0.
  Graphics_D3D9_ShaderConstBank_SetLayerMask(&Graphics_D3D9_ConstBanks, 1);
  return 0;
}

int Graphics_D3D9_Device_InitState() {
  if (!g.device) return -1;
  ImageFilter_ResetShaderCache();
  Graphics_D3D9_Batch_FillConstants();
  GraphicsDrawState& core = Graphics_DrawState;
  for (int s = 0; s < D3D9SamplerCount; ++s) {
    // Direct3D's address modes start at 1, so 0 means not chosen yet. The clamp is written back
    // into the core's state, which keeps core, device and cache equal.
    int32_t* modes[3] = {&core.textureAddressU[s], &core.textureAddressV[s], &core.textureAddressW[s]};
    for (int32_t* mode : modes)
      if (*mode == 0) *mode = D3DTADDRESS_CLAMP;
    IDirect3DDevice9_SetSamplerState(s, D3DSAMP_ADDRESSU, static_cast<DWORD>(core.textureAddressU[s]));
    IDirect3DDevice9_SetSamplerState(s, D3DSAMP_ADDRESSV, static_cast<DWORD>(core.textureAddressV[s]));
    IDirect3DDevice9_SetSamplerState(s, D3DSAMP_ADDRESSW, static_cast<DWORD>(core.textureAddressW[s]));
  }
  Graphics_D3D9_StateCache_SetFixedStates();
  static const struct {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } kRenderStates[] = {
      {D3DRS_CULLMODE, D3DCULL_NONE},       {D3DRS_LIGHTING, TRUE},
      {D3DRS_SHADEMODE, D3DSHADE_FLAT},     {D3DRS_SPECULARENABLE, TRUE},
      {D3DRS_FOGENABLE, FALSE},
      {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},   {D3DRS_FOGCOLOR, 0},
      {D3DRS_FOGSTART, FloatBits(0.0f)},    {D3DRS_FOGEND, FloatBits(1.0f)},
  };
  for (const auto& r : kRenderStates) IDirect3DDevice9_SetRenderState(r.state, r.value);
  // Read back before the cache is wiped below, so that the cached material is the one the device
  // really holds.
  IDirect3DDevice9_GetMaterial(&cache.material);

  // The cache's start values: what the device now holds, and draw mode 3 so
  // that the first draw mode reaches the device.
  const D3DMATERIAL9 material = cache.material;
  cache = D3D9DeviceStateCache{};
  cache.material = material;
  int width = 0, height = 0;
  GetMainScreenSizeSetting(&width, &height);
  cache.viewport = {0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0.0f, 1.0f};
  cache.scissor = {0, 0, width, height};
  cache.renderTargets[0] = g.backBuffer;
  for (int s = 0; s < D3D9SamplerCount; ++s) {
    cache.samplers[s].addressU = core.textureAddressU[s];
    cache.samplers[s].addressV = core.textureAddressV[s];
    cache.samplers[s].addressW = core.textureAddressW[s];
    cache.samplers[s].maxAnisotropy = 1;
  }
  // No real stage value equals -1, so the first value set for a stage differs from the cache and
  // is sent.
  for (D3D9StageCache& stage : cache.stages) stage = {nullptr, -1, -1, -1, -1, -1, -1, -1, -1};
  cache.drawMode = 3;
  // -1 says that the samplers share no common anisotropy setting.
  cache.maxAnisotropy = -1;
  cache.lighting = 1;
  cache.shadeMode = D3DSHADE_FLAT;
  cache.specularEnable = 1;
  cache.fillMode = D3DFILL_SOLID;
  cache.zFunc = D3DCMP_LESSEQUAL;
  // 255 counts as true in the replay below, yet equals neither 0 nor 1, so the first later call
  // with either value is sent.
  cache.diffuseFromVertex = cache.specularFromVertex = 255;
  g.inScene = 0;
  Graphics_D3D9_DrawSettings = D3D9DrawSettings{};
  D3D9DrawSettings& settings = Graphics_D3D9_DrawSettings;
  settings.userAlphaTestFunction = -1;
  settings.batchColor = 0xFFFFFFFFu;
  settings.blendChanged = 1;
  Graphics_D3D9_Batch = D3D9VertexBatch{};
  Graphics_D3D9_Batch_SetKind(1);

  Graphics_D3D9_StateCache_ReapplyAll();
  // The replay sets the viewport and scissor, which ends the scene, so the scene begins only after
  // it.
  Graphics_D3D9_BeginScene();
  Graphics_D3D9_PrepareDraw(0);
  Graphics_D3D9_Batch_Reset();
  return 0;
}

// Tries the start offsets -0.5, -0.1 and 0 for filled spans and keeps the first that fits. It fits
// when a circle of radius 10 around x = 16 leaves column 5 dark and lights column 26.
int Graphics_D3D9_CalibratePixelOffset() {
  if (!g.device) return -1;
  Graphics_D3D9_StateCache_ReapplyAll();
  Graphics_D3D9_Surface_ApplyDrawScreen();
  D3D9PixelOffset& offset = g.pixelOffset;
  offset.startX = offset.endX = -0.5f;
  int red = 0, green = 0, blue = 0;
  Graphics_GetBackgroundColor(&red, &green, &blue);
  const uint32_t background = GetScreenColorCode(red, green, blue);
  // A colour compared without its alpha: the read gives opaque words.
  const auto probe = [&](bool* leftLit, bool* rightLit) {
    // The old pixel is the reference, because on the first probe the screen may hold something
    // other than the background.
    const uint32_t before = static_cast<uint32_t>(GetDrawScreenPixel(5, 16)) & 0xFFFFFFu;
    DrawCircleShape(16, 16, 10, GetScreenColorCode(255, 255, 255), 1, 1);
    *leftLit = (static_cast<uint32_t>(GetDrawScreenPixel(5, 16)) & 0xFFFFFFu) != before;
    *rightLit = (static_cast<uint32_t>(GetDrawScreenPixel(26, 16)) & 0xFFFFFFu) != before;
    // Covers both probed columns, so that the next probe starts from plain background again.
    DrawRectangleShape(5, 5, 28, 28, background, 1);
  };
  bool left = false, right = false;
  probe(&left, &right);
  if (!left && right) return 0;
  // Only the start moves from here on; the end offset stays at -0.5.
  offset.startX = -0.1f;
  probe(&left, &right);
  if (left || !right) offset.startX = 0.0f;
  return 0;
}

int Graphics_D3D9_Terminate() {
  Graphics_D3D9_Mask_ReleaseSurfaces();
  Graphics_D3D9_Surface_ReleaseHandleObjects();
  Graphics_D3D9_ReleaseSubBackBuffer();
  Graphics_D3D9_SysMem_ReleaseTextures(0);
  Graphics_D3D9_SysMem_ReleaseSurfaces(0);
  // The cache lets go of its pointers before the shutdown destroys what they point to.
  Graphics_D3D9_StateCache_ForgetBoundObjects();
  Graphics_D3D9_ShutdownAll();
  Graphics_D3D9_StateCache = D3D9DeviceStateCache{};
  Graphics_D3D9_DrawSettings = D3D9DrawSettings{};
  return 0;
}
