/*
 * Owns the swap chains of the output windows and brings finished frames onto them.
 * SetupOutputWindow fills a slot in a fixed table: first the swap chain, then the back buffer with
 * its views; the slot's index identifies the window in later calls. Drawing normally goes to a
 * separate sub back buffer of the screen's size, which PresentFrame scales onto the main window's
 * back buffer before presenting. Resizing or re-creating a swap chain first unbinds and releases
 * the back buffer, then binds the new one to the same target slot. The table, the sub back buffer
 * and the recorded full-screen state live in Graphics_D3D11_Output.
 */
#include "Direct3D11/GraphicsD3D11Output.h"

#include <algorithm>

#include "Core/Log.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11StretchBlt.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsScreen.h"
#include "Model/Model.h"
#include "Windows/DeviceWrappers.h"
#include "Windows/Window.h"
#include "Windows/WindowLayered.h"

D3D11OutputState Graphics_D3D11_Output;

namespace {

D3D11OutputState& out = Graphics_D3D11_Output;
D3D11DeviceObjects& g = Graphics_D3D11_Objects;

// Checks the range only, not whether the slot is in use; SetupOutputWindow depends on this, since
// it marks the slot used only after everything was made.
bool ValidIndex(int index) { return index >= 0 && index < D3D11OutputWindowMax; }

// The index comes from the entry's address, so the entry must be an element of out.windows and not
// a copy. The window handle, mainTarget and fullScreen stay, which lets CreateSwapChain fill the
// same slot again.
void ReleaseEntry(D3D11OutputWindow& entry) {
  Graphics_D3D11_ReleaseOutputWindowBuffers(static_cast<int>(&entry - out.windows));
  ReleaseCom(entry.output1);
  ReleaseCom(entry.output);
  ReleaseCom(entry.swapChain);
}

// The render target the texture is bound as, unbound; -1 when none.
int UnbindTarget(ID3D11Texture2D* texture) {
  D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;
  // The null test matters because an empty slot also holds null and would otherwise count as a
  // match. The search stops at the first slot found.
  for (int i = 0; i < 8; ++i) {
    if (texture && cache.targetTextures[i] == texture) {
      Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, i);
      return i;
    }
  }
  return -1;
}

int UnbindBackBuffer(const D3D11OutputWindow& entry) { return UnbindTarget(entry.backBuffer); }

// Second half of the pair with UnbindBackBuffer: takes the slot number that call returned and puts
// the newly made buffer there. With -1 the old buffer was not bound, and nothing is bound now.
void RebindBackBuffer(const D3D11OutputWindow& entry, int target) {
  if (target >= 0) Graphics_D3D11_StateCache_SetRenderTarget(entry.backBuffer, entry.backBufferTarget, target);
}

void ScreenSize(int* width, int* height) { GetMainScreenSizeSetting(width, height); }

// Draws what vertices and model meshes are still waiting, so that they reach the target they were
// issued for before it is copied or replaced.
void FlushPending() {
  Graphics_Hardware_FlushVertices_Platform(0);
  MV1_FlushPendingMeshDraw();
}

}  // namespace

// Needs the slot's window and mainTarget to be set already. It fills in the swap chain, its
// description and its output, but not the back buffer, which SetupOutputWindowBuffers fetches
// afterwards. A failure past the first check releases the slot's objects and returns -1.
int Graphics_D3D11_CreateSwapChain(int index) {
  if (!ValidIndex(index) || !g.device || !g.factory) return -1;
  D3D11OutputWindow& entry = out.windows[index];
  int width = 0, height = 0;
  // Exclusive full screen takes the display mode chosen for it; else a
  // window of the game's size.
  const bool fullScreen = entry.mainTarget && Window_IsExclusiveFullScreen();
  if (fullScreen) {
    Graphics_Screen_SelectFullScreenMode(&width, &height);
    Log_FormatUTF16(L"[フルスクリーンモード %dx%d]", width, height);
    if (width <= 0 || height <= 0) {
      // The display lists no mode to switch to.
      ReleaseEntry(entry);
      return -1;
    }
  } else {
    ScreenSize(&width, &height);
    RECT client{};
    GetClientRect(entry.window, &client);
    // With a null destination MapWindowPoints converts the client corners to screen coordinates;
    // they are used only for the log line.
    POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    MapWindowPoints(entry.window, nullptr, corners, 2);
    Log_FormatUTF16(L"[ウインドウモード %dx%d ( %d, %d )-( %d, %d )]", width, height, corners[0].x, corners[0].y,
                    corners[1].x, corners[1].y);
  }
  // Recorded before the swap chain exists, as RecreateSwapChain reads it to decide whether full
  // screen must be left first. The shared exclusiveFullScreen is instead cleared here and set only
  // once the system confirms the switch.
  entry.fullScreen = fullScreen ? 1 : 0;
  if (entry.mainTarget) out.exclusiveFullScreen = 0;
  // A rate of zero or less falls back to 60, passed on as the fraction 60/1.
  const int refresh = GetMainScreenRefreshRate() > 0 ? GetMainScreenRefreshRate() : 60;
  HRESULT result;
  IDXGISwapChain* swapChain = nullptr;
  if (g.factory2) {
    Log_AddUTF16(L"IDXGISwapChain2 を作成します.... ");
    DXGI_SWAP_CHAIN_DESC1 desc{};
    desc.Width = static_cast<UINT>(width);
    desc.Height = static_cast<UINT>(height);
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_SHADER_INPUT | DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.Scaling = DXGI_SCALING_STRETCH;
    // With this swap effect the back buffer's contents are undefined after a present, so a frame
    // cannot count on finding the previous picture there.
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    // Without this flag a switch to full screen would keep the desktop's display mode instead of
    // changing to one that fits the buffers.
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    DXGI_SWAP_CHAIN_FULLSCREEN_DESC fullScreenDesc{};
    fullScreenDesc.RefreshRate = {static_cast<UINT>(refresh), 1};
    fullScreenDesc.Windowed = fullScreen ? FALSE : TRUE;
    IDXGISwapChain1* swapChain1 = nullptr;
    result =
        IDXGIFactory2_CreateSwapChainForHwnd(g.device, entry.window, &desc, &fullScreenDesc, nullptr, &swapChain1);
    // IDXGISwapChain1 derives from IDXGISwapChain, so both branches leave their one reference in
    // the same variable and share the code below.
    swapChain = swapChain1;
  } else {
    Log_AddUTF16(L"IDXGISwapChain を作成します.... ");
    DXGI_SWAP_CHAIN_DESC desc{};
    desc.BufferDesc = {static_cast<UINT>(width), static_cast<UINT>(height), {static_cast<UINT>(refresh), 1},
                       DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED,
                       DXGI_MODE_SCALING_UNSPECIFIED};
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_SHADER_INPUT | DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.OutputWindow = entry.window;
    desc.Windowed = fullScreen ? FALSE : TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    result = IDXGIFactory_CreateSwapChain(&desc, &swapChain);
  }
  const wchar_t* resultLine = g.factory2 ? L"IDXGIFactory2->CreateSwapChainForHwnd の戻り値：0x%08x"
                                         : L"IDXGIFactory->CreateSwapChain の戻り値：0x%08x";
  // The pointer decides, not the result code: DXGI can return a success status other than S_OK,
  // such as DXGI_STATUS_OCCLUDED, together with a usable swap chain.
  if (!swapChain) {
    Log_FormatUTF16(L"失敗 エラーコード：0x%08x", static_cast<unsigned>(result));
    ReleaseEntry(entry);
    return -1;
  }
  // From here the slot owns the swap chain, and ReleaseEntry frees it on the later failure path.
  entry.swapChain = swapChain;
  // Keeps DXGI from reacting to Alt+Enter and window changes by itself; the full-screen state is
  // switched through SetFullscreenState.
  IDXGIFactory_MakeWindowAssociation(entry.window, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
  Log_AddUTF16(L"成功\n");
  Log_FormatUTF16(resultLine, static_cast<unsigned>(result));
  // The flags in this description are handed back to ResizeBuffers later.
  IDXGISwapChain_GetDesc(swapChain, &entry.description);
  Log_AddUTF16(L"IDXGIOutput を取得します.... ");
  result = IDXGISwapChain_GetContainingOutput(swapChain, &entry.output);
  // The output is required, since the switch to full screen names it as its display and the waits
  // for the vertical blank use it.
  if (result < 0 || !entry.output) {
    Log_FormatUTF16(L"失敗 エラーコード：0x%08x", static_cast<unsigned>(result));
    ReleaseEntry(entry);
    return -1;
  }
  // IDXGIOutput1 is optional: where the system does not offer it, the field is null and set-up
  // goes on.
  if (entry.output->QueryInterface(IID_IDXGIOutput1, reinterpret_cast<void**>(&entry.output1)) < 0)
    entry.output1 = nullptr;
  Log_AddUTF16(L"成功\n");
  if (fullScreen) {
    // What the system really gave: a refused switch leaves the swap chain
    // windowed, and the next activation asks again.
    BOOL state = FALSE;
    if (IDXGISwapChain_GetFullscreenState(swapChain, &state, nullptr) == S_OK && state) out.exclusiveFullScreen = 1;
    else Log_AddUTF16(L"排他的フルスクリーンに切り替えられませんでした\n");
  }
  return 0;
}

// GetBuffer adds a reference to the back buffer, which the slot holds until
// ReleaseOutputWindowBuffers. The texture's real size is kept in backBufferDesc, and PresentFrame
// compares it with the client area to notice a resized window.
int Graphics_D3D11_SetupOutputWindowBuffers(int index) {
  if (!ValidIndex(index)) return -1;
  D3D11OutputWindow& entry = out.windows[index];
  if (!entry.swapChain ||
      IDXGISwapChain_GetBuffer(entry.swapChain, 0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&entry.backBuffer)) !=
          S_OK) {
    entry.backBuffer = nullptr;
    Log_AddUTF16(L"スワップチェインのバッファの ID3D11Texture2D の取得に失敗しました\n");
    return -1;
  }
  ID3D11Texture2D_GetDesc(entry.backBuffer, &entry.backBufferDesc);
  if (ID3D11Device_CreateShaderResourceView(entry.backBuffer, nullptr, &entry.backBufferView) != S_OK) {
    entry.backBufferView = nullptr;
    Log_AddUTF16(L"スワップチェインのバッファの ID3D11ShaderResourceView の作成に失敗しました\n");
    return -1;
  }
  if (ID3D11Device_CreateRenderTargetView(entry.backBuffer, nullptr, &entry.backBufferTarget) != S_OK) {
    entry.backBufferTarget = nullptr;
    Log_AddUTF16(L"スワップチェインのバッファの ID3D11RenderTargetView の作成に失敗しました\n");
    return -1;
  }
  return 0;
}

// Must run before ResizeBuffers, which fails while references to the back buffer remain. The swap
// chain and output are left alone.
int Graphics_D3D11_ReleaseOutputWindowBuffers(int index) {
  if (!ValidIndex(index)) return -1;
  D3D11OutputWindow& entry = out.windows[index];
  ReleaseCom(entry.backBufferTarget, ID3D11RenderTargetView_Release);
  ReleaseCom(entry.backBufferView, ID3D11ShaderResourceView_Release);
  ReleaseCom(entry.backBuffer, ID3D11Texture2D_Release);
  entry.backBufferDesc = {};
  return 0;
}

// Takes the first free slot, so with slots 0 and 2 in use the new window gets 1. Returns -1 when
// the table is full or creation fails.
int Graphics_D3D11_SetupOutputWindow(HWND window, int mainTarget) {
  if (out.count >= D3D11OutputWindowMax) return -1;
  int index = 0;
  while (index < D3D11OutputWindowMax && out.windows[index].used) ++index;
  if (index == D3D11OutputWindowMax) return -1;
  D3D11OutputWindow& entry = out.windows[index];
  entry = {};
  entry.window = window;
  entry.mainTarget = mainTarget;
  if (Graphics_D3D11_CreateSwapChain(index) != 0 || Graphics_D3D11_SetupOutputWindowBuffers(index) != 0) {
    ReleaseEntry(entry);
    return -1;
  }
  // Marked only after both steps succeeded, so a failed attempt leaves the slot free and the count
  // unchanged.
  entry.used = 1;
  ++out.count;
  return index;
}

// Builds the swap chain anew in the same slot, keeping the window and its index. The target slot
// that held the old back buffer is remembered, and the new buffer is bound there at the end.
int Graphics_D3D11_RecreateSwapChain(int index) {
  if (!ValidIndex(index)) return -1;
  D3D11OutputWindow& entry = out.windows[index];
  const int target = UnbindBackBuffer(entry);
  // DXGI requires a swap chain to be windowed before its final release, so full screen is left
  // first.
  if (entry.fullScreen && entry.swapChain) IDXGISwapChain_SetFullscreenState(entry.swapChain, FALSE, nullptr);
  ReleaseEntry(entry);
  if (Graphics_D3D11_CreateSwapChain(index) != 0) {
    ReleaseEntry(entry);
    return -1;
  }
  if (Graphics_D3D11_SetupOutputWindowBuffers(index) != 0) return -1;
  RebindBackBuffer(entry, target);
  return 0;
}

// ResizeBuffers keeps the swap chain's own flags, so that it may still
// switch display modes.
int Graphics_D3D11_ResizeSwapChain(int index, int width, int height) {
  if (!ValidIndex(index) || width <= 0 || height <= 0) return -1;
  D3D11OutputWindow& entry = out.windows[index];
  if (!entry.swapChain) return -1;
  // The state cache's binding and the slot's own references must both go before ResizeBuffers can
  // succeed. If it still fails, the slot has no back buffer, and PresentFrame sees this and
  // re-creates the swap chain.
  const int target = UnbindBackBuffer(entry);
  Graphics_D3D11_ReleaseOutputWindowBuffers(index);
  if (IDXGISwapChain_ResizeBuffers(entry.swapChain, 2, static_cast<UINT>(width), static_cast<UINT>(height),
                                   DXGI_FORMAT_R8G8B8A8_UNORM, entry.description.Flags) != S_OK) {
    // Logged once per run of failures: the mark is cleared by the next resize that succeeds, so
    // repeated attempts do not flood the log.
    if (!out.resizeFailureLogged) Log_AddUTF16(L"バックバッファのサイズ変更に失敗しました\n");
    out.resizeFailureLogged = 1;
    return -1;
  }
  out.resizeFailureLogged = 0;
  if (Graphics_D3D11_SetupOutputWindowBuffers(index) != 0) return -1;
  IDXGISwapChain_GetDesc(entry.swapChain, &entry.description);
  RebindBackBuffer(entry, target);
  return 0;
}

// Clears the slot without moving the others, so the indices of the remaining windows stay valid.
int Graphics_D3D11_RemoveOutputWindow(int index) {
  if (!ValidIndex(index)) return -1;
  D3D11OutputWindow& entry = out.windows[index];
  if (!entry.used) return -1;
  ReleaseEntry(entry);
  entry = {};
  --out.count;
  return 0;
}

// The three objects exist together or not at all.
int Graphics_D3D11_SetupSubBackBuffer() {
  // An existing buffer is kept as it is, whatever the screen size is now, which makes the call
  // cheap enough to repeat in each PresentFrame. A new size takes effect only after
  // ReleaseSubBackBuffer.
  if (out.subBackBuffer) return 0;
  if (!g.device) return -1;
  // The pending draws must reach the main back buffer before its picture is copied below, or they
  // would be missing from the copy.
  FlushPending();
  int width = 0, height = 0;
  ScreenSize(&width, &height);
  const D3D11_TEXTURE2D_DESC desc = Graphics_D3D11_PlainTextureDesc(
      width, height, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
  // Logs the format and size, then releases whatever was already made, so that a later call starts
  // from nothing.
  const auto fail = [&](const wchar_t* text) {
    Log_FormatUTF16(text, static_cast<int>(desc.Format), width, height);
    Graphics_D3D11_ReleaseSubBackBuffer();
    return -1;
  };
  if (Graphics_D3D11_CreateTexture(desc, &out.subBackBuffer) != 0) {
    return fail(L"サブバックバッファ用テクスチャの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d ");
  }
  D3D11_RENDER_TARGET_VIEW_DESC targetDesc{};
  targetDesc.Format = desc.Format;
  targetDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
  if (ID3D11Device_CreateRenderTargetView(out.subBackBuffer, &targetDesc, &out.subBackBufferTarget) != S_OK) {
    out.subBackBufferTarget = nullptr;
    return fail(L"サブバックバッファ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d ");
  }
  D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
  viewDesc.Format = desc.Format;
  viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
  viewDesc.Texture2D.MipLevels = 1;
  if (ID3D11Device_CreateShaderResourceView(out.subBackBuffer, &viewDesc, &out.subBackBufferView) != S_OK) {
    out.subBackBufferView = nullptr;
    return fail(L"サブバックバッファ用シェーダーリソースビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d ");
  }
  out.subWidth = width;
  out.subHeight = height;
  // What the main back buffer shows so far is carried over.
  D3D11OutputWindow& main = out.windows[out.mainIndex];
  if (main.backBuffer) {
    // Only the part common to both is copied, at 1:1: an 800 x 600 back buffer and a 640 x 480
    // screen give 640 x 480.
    const RECT keep = {0, 0, static_cast<LONG>(std::min<UINT>(desc.Width, main.backBufferDesc.Width)),
                       static_cast<LONG>(std::min<UINT>(desc.Height, main.backBufferDesc.Height))};
    Graphics_D3D11_ShaderStretchBlt({main.backBuffer, main.backBufferView, &keep}, out.subBackBuffer,
                                    out.subBackBufferTarget, &keep, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, 0);
    const float black[4] = {0, 0, 0, 0};
    ID3D11DeviceContext_ClearRenderTargetView(main.backBufferTarget, black);
  }
  D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;
  // The force mark is raised for this one binding and then put back to its earlier value, which
  // may already have been set by a caller.
  const int32_t force = cache.force;
  cache.force = 1;
  Graphics_D3D11_StateCache_SetRenderTarget(out.subBackBuffer, out.subBackBufferTarget, 0);
  cache.force = force;
  return 0;
}

int Graphics_D3D11_ReleaseSubBackBuffer() {
  // The state cache must not keep a view that is gone.
  if (g.context) UnbindTarget(out.subBackBuffer);
  ReleaseCom(out.subBackBufferView, ID3D11ShaderResourceView_Release);
  ReleaseCom(out.subBackBufferTarget, ID3D11RenderTargetView_Release);
  ReleaseCom(out.subBackBuffer, ID3D11Texture2D_Release);
  return 0;
}

// Works out which part of the screen goes where in the back buffer, from its arguments alone. One
// of three layouts gives the rectangles: full screen, the 320 x 240 emulation, or the scaled
// window; afterwards both rectangles are cut at the back buffer's right and bottom edges.
void Graphics_D3D11_PresentRects(const D3D11PresentLayout& layout, int screenWidth, int screenHeight, int backWidth,
                                 int backHeight, RECT* source, RECT* destination) {
  RECT s = {0, 0, screenWidth, screenHeight};
  RECT d;
  if (layout.fullScreen) {
    d = layout.fullScreenDestination;
  } else if (layout.emulate320x240) {
    // The top left 320 x 240 of the screen fills 640 x 480 times the scale, so at scale 1 a pixel
    // becomes 2 x 2.
    s = {0, 0, 320, 240};
    d = {0, 0, static_cast<LONG>(640 * layout.scaleX), static_cast<LONG>(480 * layout.scaleY)};
  } else {
    const LONG w = static_cast<LONG>(screenWidth * layout.scaleX);
    const LONG h = static_cast<LONG>(screenHeight * layout.scaleY);
    LONG x0 = 0, y0 = 0;
    // Centres the picture in the maximised area: 1280 wide in an area from 0 to 1920 starts at
    // (1920 - 1280) / 2 = 320.
    if (layout.fitMaximised) {
      const RECT& area = layout.maximisedArea;
      x0 = (area.right - w - area.left) / 2;
      y0 = (area.bottom - h - area.top) / 2;
    }
    d = {x0, y0, x0 + w, y0 + h};
    // The tool bar overrides the vertical position from above but keeps the height. The picture
    // either rests on the client's bottom edge, for instance from 30 to 510 with a client height
    // of 510 and h 480, or starts at the bar's height.
    if (layout.toolBarShown) {
      d.top = layout.toolBarAtBottom ? layout.clientHeight - h : layout.toolBarHeight;
      d.bottom = d.top + h;
    }
  }
  // Cuts the source in proportion to the destination, so that the scale stays the same. A 640 wide
  // screen shown from 0 to 1280 in a back buffer of 1000 loses 280 * 640 / 1280 = 140 source
  // pixels, so 500 are shown across 1000.
  if (d.right > backWidth && d.right > 0) {
    s.right = static_cast<LONG>(static_cast<unsigned>(s.right) -
                                static_cast<unsigned>(d.right - backWidth) * static_cast<unsigned>(s.right) /
                                    static_cast<unsigned>(d.right));
    d.right = backWidth;
  }
  // The same cut for the height.
  if (d.bottom > backHeight && d.bottom > 0) {
    s.bottom = static_cast<LONG>(static_cast<unsigned>(s.bottom) -
                                 static_cast<unsigned>(d.bottom - backHeight) * static_cast<unsigned>(s.bottom) /
                                     static_cast<unsigned>(d.bottom));
    d.bottom = backHeight;
  }
  *source = s;
  *destination = d;
}

// Brings one frame to the display: makes sure of the sub back buffer, draws what is pending, fits
// the back buffer to the client area, scales the picture in, presents, and restores the drawing
// state. Returns -1 when a step fails, but 0 when the main window is not set up or already
// destroyed.
int Graphics_D3D11_PresentFrame() {
  if (!g.device) return -1;
  // Full screen at the display's own mode (resolution mode 2) draws straight into the back buffer.
  if (Window_GetWindowModeFlag() != 0 || GetFullScreenResolutionModeSetting() != 2) Graphics_D3D11_SetupSubBackBuffer();
  // Needed even after the call above, which returns before its own flush when the buffer already
  // exists.
  FlushPending();
  D3D11OutputWindow& main = out.windows[out.mainIndex];
  if (!main.used || !IsWindow(main.window)) return 0;
  // A swap chain that lost its buffers in a failed resize is made anew.
  if (!main.backBuffer) {
    if (Graphics_D3D11_RecreateSwapChain(out.mainIndex) != 0) return -1;
  }
  RECT client{};
  GetClientRect(main.window, &client);
  const int clientWidth = client.right - client.left, clientHeight = client.bottom - client.top;
  // An empty client area, as in a minimised window, is no reason to resize: buffers of size zero
  // are not wanted, and the present goes on with the old ones.
  if (clientWidth > 0 && clientHeight > 0 &&
      (static_cast<UINT>(clientWidth) != main.backBufferDesc.Width ||
       static_cast<UINT>(clientHeight) != main.backBufferDesc.Height)) {
    if (Graphics_D3D11_ResizeSwapChain(out.mainIndex, clientWidth, clientHeight) != 0) {
      // Nothing to draw into this frame; the next present re-creates it.
      return -1;
    }
  }
  if (out.subBackBuffer) {
    D3D11PresentLayout layout{};
    if (Window_GetWindowModeFlag() == 0) {
      // Full screen: scaled onto the display, or 1:1 where the display mode is the screen's size.
      layout.fullScreen = 1;
      GraphicsRect scaled = {0, 0, out.subWidth, out.subHeight};
      if (GetFullScreenResolutionModeSetting() != 2) Graphics_Screen_GetScalingRect(&scaled);
      layout.fullScreenDestination = {scaled.left, scaled.top, scaled.right, scaled.bottom};
    }
    // The emulation doubles a windowed screen only.
    layout.emulate320x240 = Window_GetWindowModeFlag() != 0 && GetScreen320x240Emulation();
    Window_GetDisplayScale(&layout.scaleX, &layout.scaleY);
    // A scale of zero or less would give an empty or inverted picture, so 1 is used instead.
    if (layout.scaleX <= 0) layout.scaleX = 1.0;
    if (layout.scaleY <= 0) layout.scaleY = 1.0;
    const WindowStateRecord& window = WindowState;
    layout.fitMaximised = Window_IsPictureFittedToMaximised();
    layout.maximisedArea = {0, 0, window.maximisedClientRect.right - window.maximisedClientRect.left,
                            window.maximisedClientRect.bottom - window.maximisedClientRect.top};
    layout.toolBarShown = window.toolBarShown;
    layout.toolBarHeight = ToolBar_GetHeight();
    layout.toolBarAtBottom = !window.settings.resizable && !window.settings.scaleSetByCaller;
    layout.clientHeight = clientHeight;
    RECT source, destination;
    Graphics_D3D11_PresentRects(layout, out.subWidth, out.subHeight, static_cast<int>(main.backBufferDesc.Width),
                                static_cast<int>(main.backBufferDesc.Height), &source, &destination);
    // When the sizes differ, the picture may leave borders, which get the background colour. Its
    // components run from 0 to 255 and are divided down to 0 to 1, so 51 becomes 0.2.
    if (main.backBufferDesc.Width != static_cast<UINT>(out.subWidth) ||
        main.backBufferDesc.Height != static_cast<UINT>(out.subHeight)) {
      const int32_t* c = Graphics_DrawState.backgroundColor;
      const float colour[4] = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
      ID3D11DeviceContext_ClearRenderTargetView_AsyncSafe(main.backBufferTarget, colour, 0);
    }
    Graphics_D3D11_ShaderStretchBlt({out.subBackBuffer, out.subBackBufferView, &source}, main.backBuffer,
                                    main.backBufferTarget, &destination,
                                    Graphics_GetFullScreenScalingMode() == 0 ? 1 : 0, 0, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, 0);
  }
  // A layered window does not go through the swap chain's Present, so the wait for the vertical
  // blank is made separately beforehand.
  if (Window_IsLayered()) {
    // The window shows what the back screen holds, read back to the CPU.
    if (IsVSyncWaitEnabled() && main.output) IDXGIOutput_WaitForVBlank(main.output);
    if (Graphics_Screen_PresentLayered() != 0) return -1;
  } else if (main.swapChain) {
    const HRESULT result = IDXGISwapChain_Present(main.swapChain, IsVSyncWaitEnabled() ? 1 : 0, 0);
    // Only negative codes are failures; a status such as DXGI_STATUS_OCCLUDED is positive and
    // counts as presented.
    if (result < 0) {
      if (!out.presentFailureLogged) {
        Log_FormatUTF16(L"IDXGISwapChain::Present が失敗しました エラーコード：0x%08x", static_cast<unsigned>(result));
        out.presentFailureLogged = 1;
      }
      return -1;
    }
    // A minimised window presents at once; the output's blank keeps the frame rate.
    if (Window_GetAlwaysRunFlag() && IsVSyncWaitEnabled() && WindowState.minimised && main.output)
      IDXGIOutput_WaitForVBlank(main.output);
  }
  // The scaling blit binds its own target and shaders, so the state for normal drawing is applied
  // again before the next frame's draws.
  Graphics_Hardware_ReapplyDrawState_Platform();
  return 0;
}

// Returns 0 even when the buffer could not be made.
int Graphics_D3D11_EnsureSubBackBufferInFullScreen() {
  if (Window_IsExclusiveFullScreen()) Graphics_D3D11_SetupSubBackBuffer();
  return 0;
}

// The state is recorded only when the switch took place, so that a refused
// one is tried again at the next activation.
int Graphics_D3D11_SetFullscreenState(int flag) {
  D3D11OutputWindow& main = out.windows[out.mainIndex];
  // Reduced to 0 or 1 so that it can be compared with the recorded state; a request for the
  // current state then does nothing.
  flag = flag ? 1 : 0;
  if (!main.swapChain || flag == out.exclusiveFullScreen) return 0;
  // DXGI accepts an output only when entering full screen; when leaving it the argument must be
  // null.
  const HRESULT result =
      IDXGISwapChain_SetFullscreenState(main.swapChain, flag ? TRUE : FALSE, flag ? main.output : nullptr);
  if (result == S_OK) out.exclusiveFullScreen = flag;
  else Log_FormatUTF16(L"IDXGISwapChain::SetFullscreenState が失敗しました エラーコード：0x%08x", static_cast<unsigned>(result));
  return 0;
}
