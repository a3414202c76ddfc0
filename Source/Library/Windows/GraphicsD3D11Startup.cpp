/*
 * Builds the Direct3D 11 back end step by step and takes it apart again. Startup stops at the
 * first step that fails and calls Shutdown, which therefore has to cope with a half-built back
 * end. The depth buffer is kept in one file-wide record, and the index of the main output window
 * is stored at setup so that Shutdown can find its swap chain.
 */
#include "Windows/GraphicsD3D11Startup.h"

#include <d3d11.h>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Graphics/Graphics.h"
#include "Windows/GraphicsD3D11Batch.h"
#include "Windows/GraphicsD3D11Device.h"
#include "Windows/GraphicsD3D11Formats.h"
#include "Windows/GraphicsD3D11Output.h"
#include "Windows/GraphicsD3D11Shader.h"
#include "Windows/GraphicsD3D11StateCache.h"
#include "Windows/GraphicsD3D11StretchBlt.h"
#include "Windows/GraphicsD3D11Wrappers.h"
#include "Windows/Window.h"

namespace {

// Texture and view are owned together; both are null while there is no depth buffer.
struct DepthBuffer {
  ID3D11Texture2D* texture;
  ID3D11DepthStencilView* view;
};
DepthBuffer depthBuffer;

// The screen's colour depth for the format choice: 32 unless 16 was set.
int ScreenColorBits() { return GetScreenColorBitDepth() == 16 ? 16 : 32; }

}  // namespace

int Graphics_D3D11_DepthBuffer_Create() {
  Graphics_D3D11_DepthBuffer_Release();
  Log_AddUTF16(L"深度バッファを作成します.... ");
  int width = 0, height = 0;
  GetMainScreenSizeSetting(&width, &height);
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = static_cast<UINT>(width);
  desc.Height = static_cast<UINT>(height);
  desc.MipLevels = desc.ArraySize = 1;
  desc.Format = Graphics_D3D11_TextureFormatTable[52];
  desc.SampleDesc = {1, 0};
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
  D3D11_DEPTH_STENCIL_VIEW_DESC viewDesc{};
  viewDesc.Format = Graphics_D3D11_DepthFormats.depthView[1];
  viewDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
  // Evaluated left to right: an unknown format stops before anything is created, and the view is
  // only asked for once its texture exists. The release below copes with a texture that has no
  // view.
  if (desc.Format == DXGI_FORMAT_UNKNOWN || ID3D11Device_CreateTexture2D(&desc, nullptr, &depthBuffer.texture) != S_OK ||
      ID3D11Device_CreateDepthStencilView(depthBuffer.texture, &viewDesc, &depthBuffer.view) != S_OK) {
    Graphics_D3D11_DepthBuffer_Release();
    Log_AddUTF16(L"失敗\n");
    return -1;
  }
  Log_AddUTF16(L"成功\n");
  return 0;
}

void Graphics_D3D11_DepthBuffer_Release() {
  if (depthBuffer.view) ID3D11DepthStencilView_Release(depthBuffer.view);
  if (depthBuffer.texture) ID3D11Texture2D_Release(depthBuffer.texture);
  // Clearing the pointers makes a second release harmless; Create relies on that when it releases
  // first.
  depthBuffer = {};
}

// Starts by releasing the earlier device objects, so it can be run again. The factory comes before
// the adapters, and the device before the output window.
int Graphics_D3D11_SetupDevice() {
  Graphics_D3D11_ReleaseDeviceObjects();
  if (Graphics_D3D11_CreateFactory(1) != 0) return -1;
  Graphics_D3D11_EnumAdapters();
  if (Graphics_D3D11_CreateDeviceObjects() != 0) return -1;
  const int index = Graphics_D3D11_SetupOutputWindow(Window_GetOutputWindowHandle(), 1);
  if (index < 0) return -1;
  // Shutdown uses this index to find the swap chain that may hold exclusive full screen.
  Graphics_D3D11_Output.mainIndex = index;
  return Graphics_D3D11_SetupCapsAndFormats(ScreenColorBits());
}

int Graphics_D3D11_CreateBatchVertexBuffer() {
  Log_AddUTF16(L"標準描画用の頂点バッファの作成.... ");
  const int result = Graphics_D3D11_Batch_Create();
  Log_AddUTF16(result == 0 ? L"成功\n" : L"失敗\n");
  return result;
}

int Graphics_D3D11_Startup() {
  // The short-circuit keeps the order: no step runs unless all before it returned 0, so the
  // libraries are loaded before the device is set up, and the device exists before its buffers and
  // shaders.
  const bool ok = Graphics_D3D11_LoadD3D11() == 0 && Graphics_D3D11_LoadDXGI(1) == 0 &&
                  Graphics_D3D11_SetupDevice() == 0 && Graphics_D3D11_CreateBatchVertexBuffer() == 0 &&
                  Graphics_D3D11_Shader_CreateBase() == 0 && Graphics_D3D11_ConstantBuffer_CreateShared() == 0 &&
                  Graphics_D3D11_InputLayout_CreateBase() == 0 && Graphics_D3D11_StretchRect_Initialize() == 0 &&
                  Graphics_D3D11_DepthBuffer_Create() == 0;
  if (!ok) {
    Graphics_D3D11_Shutdown();
    return -1;
  }
  return 0;
}

int Graphics_D3D11_Shutdown() {
  Graphics_D3D11_StretchRect_Terminate();
  Graphics_D3D11_StateCache_ReleaseSamplerStates();
  Graphics_D3D11_StateCache_ReleaseRasterizerStates();
  Graphics_D3D11_StateCache_ReleaseDepthStencilStates();
  Graphics_D3D11_StateCache_ReleaseBlendStates();
  Graphics_D3D11_Batch_Release();
  Graphics_D3D11_InputLayout_ReleaseBase();
  Graphics_D3D11_Shader_ReleaseAll();
  Graphics_D3D11_ConstantBuffer_DeleteShared();
  D3D11OutputState& output = Graphics_D3D11_Output;
  D3D11OutputWindow& main = output.windows[output.mainIndex];
  // DXGI does not allow a swap chain to be released while it is full screen, so it goes back to
  // windowed before the output windows are removed.
  if (output.exclusiveFullScreen && main.swapChain) {
    output.exclusiveFullScreen = 0;
    IDXGISwapChain_SetFullscreenState(main.swapChain, FALSE, nullptr);
  }
  Graphics_D3D11_DepthBuffer_Release();
  Graphics_D3D11_ReleaseSubBackBuffer();
  for (int index = 0; index < D3D11OutputWindowMax; ++index) Graphics_D3D11_RemoveOutputWindow(index);
  // The device objects go after the resources made from them, and the libraries last, because the
  // release calls run code inside them.
  Graphics_D3D11_ReleaseDeviceObjects();
  Graphics_D3D11_ReleaseFactory();
  Graphics_D3D11_FreeD3D11();
  Graphics_D3D11_FreeDXGI(1);
  // Counted only after all the releases, so that an object still listed here was left over.
  Graphics_D3D11_DumpObjectCounts();
  Graphics_D3D11_StateCache_Reset();
  // The remembered draw flags are cleared too, so a later Startup does not compare against the
  // previous device's last draw.
  Graphics_D3D11_DrawSettings = {};
  return 0;
}

int Graphics_D3D11_Terminate() {
  Graphics_D3D11_Shutdown();
  Graphics_D3D11_ShaderCode_ReleaseBase();
  D3D11ShaderCodeTables& code = Graphics_D3D11_ShaderCode;
  // The flag guards the block, and both are cleared, so calling Terminate twice frees it once.
  if (code.normal3DSetUp) {
    Memory_Free(code.normal3DBlock);
    code.normal3DBlock = nullptr;
    code.normal3DSetUp = 0;
  }
  return 0;
}
