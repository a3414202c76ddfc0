#include "Direct3D11/GraphicsD3D11Startup.h"

#include <d3d11.h>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Direct3D11/GraphicsD3D11Batch.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11Formats.h"
#include "Direct3D11/GraphicsD3D11HandleObjects.h"
#include "Direct3D11/GraphicsD3D11Output.h"
#include "Direct3D11/GraphicsD3D11Refresh.h"
#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Direct3D11/GraphicsD3D11Shape.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11StretchBlt.h"
#include "Direct3D11/GraphicsD3D11Texture.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Direct3D11/ModelD3D11Shaders.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLight.h"
#include "Graphics/ImageFilterPlatform.h"
#include "Graphics/Mask.h"
#include "Model/Model.h"
#include "Windows/Window.h"

namespace {

// The screen's colour depth for the format choice: 32 unless 16 was set.
int ScreenColorBits() { return GetScreenColorBitDepth() == 16 ? 16 : 32; }

// A screen-mode change of the core that keeps the graphics, while there is
// a device to keep (after a failed attempt the core starts everything anew).
bool KeepsGraphics() {
  return Graphics_IsChangingScreenMode() && Graphics_GetKeepGraphicsOnModeChange() && Graphics_D3D11_Objects.device;
}

// Exclusive full screen runs on the chosen display: the core takes display
// positions relative to it.
void NoteFullScreenMonitor() {
  RECT monitor{};
  if (!Window_IsExclusiveFullScreen() || Graphics_Display_GetChosen(&monitor, nullptr, nullptr) != 0) return;
  const GraphicsRect rect = {monitor.left, monitor.top, monitor.right, monitor.bottom};
  Graphics_SetDisplayMonitorRect(&rect);
}

}  // namespace

int Graphics_D3D11_SetupDevice() {
  // Filter shaders of an earlier device are made again on their next use.
  ImageFilter_ResetShaderCache();
  Graphics_D3D11_ReleaseDeviceObjects();
  if (Graphics_D3D11_CreateFactory(1) != 0) return -1;
  Graphics_D3D11_EnumAdapters();
  if (Graphics_D3D11_CreateDeviceObjects() != 0) return -1;
  const int index = Graphics_D3D11_SetupOutputWindow(Window_GetOutputWindowHandle(), 1);
  if (index < 0) return -1;
  Graphics_D3D11_Output.mainIndex = index;
  NoteFullScreenMonitor();
  const D3D11AdapterInfo& adapters = Graphics_D3D11_AdapterInfo;
  const int chosen = Graphics_D3D11_Objects.chosenAdapter;
  Graphics_SetDeviceName(chosen >= 0 && chosen < adapters.count ? adapters.adapters[chosen].description.Description
                                                                : nullptr);
  return Graphics_D3D11_SetupCapsAndFormats(ScreenColorBits());
}

int Graphics_D3D11_CreateBatchVertexBuffer() {
  Log_AddUTF16(L"標準描画用の頂点バッファの作成.... ");
  const int result = Graphics_D3D11_Batch_Create();
  Log_AddUTF16(result == 0 ? L"成功\n" : L"失敗\n");
  return result;
}

namespace {

// The screen's own buffers at the screen size: the depth buffer, and the
// sub back buffer where exclusive full screen needs it from the start or
// one was in use.
int StartupScreenBuffers(bool hadSubBackBuffer) {
  if (Graphics_D3D11_DepthBuffer_Create() != 0) return -1;
  if (Window_IsExclusiveFullScreen() || hadSubBackBuffer) return Graphics_D3D11_SetupSubBackBuffer();
  return 0;
}

}  // namespace

int Graphics_D3D11_Startup() {
  bool ok;
  if (KeepsGraphics()) {
    // The device and every object made on it stay over the mode change.
    const bool hadSubBackBuffer = Graphics_D3D11_Output.subBackBuffer != nullptr;
    NoteFullScreenMonitor();
    Graphics_D3D11_ReleaseSubBackBuffer();
    ok = StartupScreenBuffers(hadSubBackBuffer) == 0;
  } else {
    ok = Graphics_D3D11_LoadD3D11() == 0 && Graphics_D3D11_LoadDXGI(1) == 0 && Graphics_D3D11_SetupDevice() == 0 &&
         Graphics_D3D11_CreateBatchVertexBuffer() == 0 && Graphics_D3D11_Shader_CreateBase() == 0 &&
         Graphics_D3D11_ConstantBuffer_CreateShared() == 0 && Graphics_D3D11_InputLayout_CreateBase() == 0 &&
         // Only model shaders read the lookup volume: the start goes on without it.
         (Graphics_D3D11_CreateMaxBrightVolumeTexture(), true) && Graphics_D3D11_StretchRect_Initialize() == 0 &&
         StartupScreenBuffers(false) == 0;
  }
  if (!ok) {
    // Kept handles let go of their objects too, so that none outlives the device.
    if (KeepsGraphics()) Graphics_Hardware_ReleaseAll_Platform();
    else Graphics_D3D11_ReleaseBackEnd();
    return -1;
  }
  return 0;
}

int Graphics_D3D11_ApplyInitialDeviceState() {
  int width = 0, height = 0;
  GetMainScreenSizeSetting(&width, &height);
  return Graphics_D3D11_StateCache_SetDefaults(width, height);
}

int Graphics_D3D11_FinishStartup() {
  if (!Graphics_D3D11_Objects.device) return -1;
  Graphics_D3D11_StateCache_ReapplyAll();
  GraphicsDrawState& core = Graphics_DrawState;
  GraphHandleEntry* graph = core.renderTargets[0] >= 0 ? Graphics_Image_GetGraphEntry(core.renderTargets[0], 0) : nullptr;
  Graphics_D3D11_SetDrawScreen(core.renderTargets[0], 0, 0, graph, nullptr, nullptr, nullptr);
  Graphics_D3D11_ClearDrawScreen(nullptr);
  Graphics_SetAPIName(L"DirectX 11");
  return 0;
}

namespace {

// A restart that failed leaves the back end down: it ends, and the core has
// no hardware back end until it starts its graphics anew.
int EndAfterFailedRestart() {
  Graphics_D3D11_Shutdown();
  GraphicsBackendSelector = 0;
  return -1;
}

}  // namespace

int Graphics_D3D11_ChangeScreenMode(int width, int height, int, int) {
  const bool kept = KeepsGraphics();
  if (!kept) Graphics_Hardware_ReleaseAll_Platform();
  Graphics_SetMainScreenSizeVars(width, height);
  // A failed restart is reported, and the back end ends: the core must not draw into a back end that is down.
  if (Graphics_D3D11_Startup() != 0) {
    Log_AddUTF16(L"画面モード変更後の Direct3D11 の再起動に失敗しました\n");
    return EndAfterFailedRestart();
  }
  if (!kept) {
    // A new device: its first state, the handles' objects made on it, and
    // a swap chain just made for this mode.
    Graphics_D3D11_ApplyInitialDeviceState();
    Graphics_D3D11_RecreateHandleObjects();
    MV1_SetupAllVertexBuffers(0);
    Graphics_D3D11_FinishStartup();
    // The new device's state knows no light: the next draw sends them all.
    Graphics_LightState.resendAll = 1;
  }
  Mask_RecreateScreen();
  if (kept) {
    // Switching between windowed and full screen needs a swap chain made for the new mode.
    const int main = Graphics_D3D11_Output.mainIndex;
    const int swapChain = Window_GetWindowModeFlag() != 0 && !WindowState.changingMode
                              ? Graphics_D3D11_ResizeSwapChain(main, width, height)
                              : Graphics_D3D11_RecreateSwapChain(main);
    if (swapChain != 0) {
      Log_AddUTF16(L"画面モード変更後のスワップチェインの準備に失敗しました\n");
      Graphics_Hardware_ReleaseAll_Platform();
      return EndAfterFailedRestart();
    }
  }
  SetDrawAreaRect(0, 0, width, height);
  return 0;
}

// Any other change flag is a restore after a device loss, which this back
// end never reports itself; with the graphics kept, every draw setting is
// sent to the device again.
int Graphics_D3D11_RestoreGraphSystem(int changeFlag, int width, int height, int colorBits, int refreshRate) {
  if (changeFlag == 1) return Graphics_D3D11_ChangeScreenMode(width, height, colorBits, refreshRate);
  return Graphics_GetKeepGraphicsOnModeChange() ? Graphics_D3D11_StateCache_RefreshSettings() : 0;
}

int Graphics_D3D11_ReleaseBackEnd() {
  MV1_TerminateAllVertexBuffers();
  Graphics_D3D11_StretchRect_Terminate();
  Graphics_D3D11_Texture_ReleaseCommonBuffer();
  Graphics_D3D11_StateCache_ReleaseSamplerStates();
  Graphics_D3D11_StateCache_ReleaseRasterizerStates();
  Graphics_D3D11_StateCache_ReleaseDepthStencilStates();
  Graphics_D3D11_StateCache_ReleaseBlendStates();
  Graphics_D3D11_Batch_Release();
  Graphics_D3D11_InputLayout_ReleaseBase();
  Graphics_D3D11_InputLayout_ReleaseModel();
  Graphics_D3D11_Shader_ReleaseAll();
  Graphics_D3D11_ConstantBuffer_DeleteShared();
  D3D11OutputState& output = Graphics_D3D11_Output;
  D3D11OutputWindow& main = output.windows[output.mainIndex];
  if (output.exclusiveFullScreen && main.swapChain) {
    output.exclusiveFullScreen = 0;
    IDXGISwapChain_SetFullscreenState(main.swapChain, FALSE, nullptr);
  }
  Graphics_D3D11_DepthBuffer_Release();
  Graphics_D3D11_ReleaseSubBackBuffer();
  Graphics_D3D11_ReleaseMaxBrightVolumeTexture();
  for (int index = 0; index < D3D11OutputWindowMax; ++index) Graphics_D3D11_RemoveOutputWindow(index);
  Graphics_D3D11_ReleaseDeviceObjects();
  Graphics_D3D11_ReleaseFactory();
  Graphics_D3D11_FreeD3D11();
  Graphics_D3D11_FreeDXGI(1);
  Graphics_D3D11_DumpObjectCounts();
  Graphics_D3D11_StateCache_Reset();
  Graphics_D3D11_DrawSettings = {};
  return 0;
}

int Graphics_D3D11_Shutdown() {
  // Graphs the end keeps (never deleted) must not keep device objects alive.
  Graphics_D3D11_ReleaseHandleObjects();
  Graphics_D3D11_ReleaseBackEnd();
  Graphics_D3D11_ShaderCode_ReleaseBase();
  D3D11ShaderCodeTables& code = Graphics_D3D11_ShaderCode;
  if (code.normal3DSetUp) {
    Memory_Free(code.normal3DBlock);
    code.normal3DBlock = nullptr;
    code.normal3DSetUp = 0;
  }
  Graphics_D3D11_ShaderCode_ReleaseModel();
  return 0;
}
