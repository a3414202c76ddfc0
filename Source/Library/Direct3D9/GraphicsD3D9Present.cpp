/*
 * Carries a finished frame to the screen. Graphics_D3D9_ScreenFlip prepares the sub back buffer,
 * and Graphics_D3D9_PresentFrame then flushes pending geometry, closes the scene, copies the
 * surface into the back buffer and presents a swap chain. The functions share the record `sub` and
 * the device objects `g`, and they keep the state cache's render targets in step when the surface
 * comes or goes. Flushing has to come before the scene ends, and both before a copy, or the copy
 * would lack the last draws.
 */
#include "Direct3D9/GraphicsD3D9Present.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "Core/Log.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsScreen.h"
#include "Model/Model.h"
#include "Windows/DirectDrawWin.h"
#include "Direct3D9/GraphicsD3D9.h"
#include "Direct3D9/GraphicsD3D9Batch.h"
#include "Direct3D9/GraphicsD3D9Blend.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9Restore.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"
#include "Windows/Window.h"
#include "Windows/WindowLayered.h"

D3D9SubBackBuffer Graphics_D3D9_SubBackBuffer;

namespace {

D3D9SubBackBuffer& sub = Graphics_D3D9_SubBackBuffer;
D3D9DeviceObjects& g = Graphics_D3D9_Objects;

bool Windowed() { return Window_GetWindowModeFlag() != 0; }

// Doubles from 1 until the size is reached: 640 gives 1024, 512 stays 512, and zero or less gives
// 1.
int PowerOfTwoAtLeast(int size) {
  int p = 1;
  while (p < size) p *= 2;
  return p;
}

// Batched vertices and queued model meshes must reach the device while the scene can still take
// them, so both callers run this just before Graphics_D3D9_EndScene.
void FlushPending() {
  Graphics_Hardware_FlushVertices_Platform(0);
  MV1_FlushPendingMeshDraw();
}

// The filter of a scaled copy: the point filter with scaling mode 1, else
// the linear one where the device stretches with it.
D3DTEXTUREFILTERTYPE ScalingFilter() {
  const bool linear = Graphics_GetFullScreenScalingMode() != 1 &&
                      (g.caps.StretchRectFilterCaps & D3DPTFILTERCAPS_MAGFLINEAR);
  return linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
}

// Also clears up a half-made chain: ScaleIntoChain comes here when the chain exists but its back
// buffer could not be fetched.
void ReleaseScaledChain() {
  ReleaseCom(sub.scaledBuffer);
  ReleaseCom(sub.scaledChain);
  sub.scaledWidth = sub.scaledHeight = 0;
}

// The window's picture of `width` x `height` scaled from the back buffer's
// `source` into the scaled chain; false when it cannot be, and the present
// then leaves the scaling to the device's present.
bool ScaleIntoChain(const RECT& source, int width, int height) {
  // The chain is kept from frame to frame and made again only for a new picture size.
  if (sub.scaledChain && (sub.scaledWidth != width || sub.scaledHeight != height)) ReleaseScaledChain();
  if (!sub.scaledChain) {
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = static_cast<UINT>(width);
    parameters.BackBufferHeight = static_cast<UINT>(height);
    parameters.BackBufferFormat = g.displayFormat;
    parameters.BackBufferCount = 1;
    // Direct3D 9 accepts source and destination rectangles in a present only for a chain with the
    // copy swap effect, and PresentIntoWindow passes both.
    parameters.SwapEffect = D3DSWAPEFFECT_COPY;
    parameters.hDeviceWindow = Window_GetOutputWindowHandle();
    parameters.Windowed = TRUE;
    parameters.PresentationInterval = IsVSyncWaitEnabled() ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    if (IDirect3DDevice9_CreateAdditionalSwapChain(&parameters, &sub.scaledChain) != D3D_OK ||
        IDirect3DSwapChain9_GetBackBuffer(sub.scaledChain, 0, D3DBACKBUFFER_TYPE_MONO, &sub.scaledBuffer) != D3D_OK) {
      ReleaseScaledChain();
      return false;
    }
    // Recorded only once chain and buffer both exist, so a stored size describes a complete chain.
    sub.scaledWidth = width;
    sub.scaledHeight = height;
  }
  const RECT whole = {0, 0, width, height};
  return IDirect3DDevice9_StretchRect(g.backBuffer, &source, sub.scaledBuffer, &whole, ScalingFilter()) == D3D_OK;
}

// The frame into the window: in a window at the picture's place `d`,
// scaled here when its size differs from `s`'s.
HRESULT PresentIntoWindow(const RECT& s, const RECT& d) {
  HWND window = Window_GetOutputWindowHandle();
  const int width = d.right - d.left, height = d.bottom - d.top;
  // Only the sizes count, not the position: a 640x480 frame shown at 960x720 takes the scaled
  // chain, while one shown at 640x480 anywhere in the window is presented directly.
  if (width != s.right - s.left || height != s.bottom - s.top) {
    if (ScaleIntoChain(s, width, height)) {
      const RECT whole = {0, 0, width, height};
      // The scaled buffer is exactly as large as `d`, so this present copies pixel for pixel.
      return IDirect3DSwapChain9_Present(sub.scaledChain, &whole, &d, window, nullptr, 0);
    }
  } else if (sub.scaledChain) {
    // At its own size the picture needs no second chain, so its memory is given back.
    ReleaseScaledChain();
  }
  return IDirect3DSwapChain9_Present(g.swapChain, &s, &d, window, nullptr, 0);
}

}  // namespace

// Starts from the screen size times the display scale, 640x480 at 1.5 giving 960x720, then places
// that rectangle. The tool bar step comes last and rewrites only top and bottom, so a horizontal
// centring done before it stays.
RECT Graphics_D3D9_PresentDestination() {
  int mw = 0, mh = 0;
  GetMainScreenSizeSetting(&mw, &mh);
  double sx = 1, sy = 1;
  Window_GetDisplayScale(&sx, &sy);
  // A scale of zero or less would give an empty or inverted rectangle, so it counts as 1.
  if (sx <= 0) sx = 1;
  if (sy <= 0) sy = 1;
  const int w = static_cast<int>(mw * sx), h = static_cast<int>(mh * sy);
  const WindowStateRecord& window = WindowState;
  if (!Windowed() && GetFullScreenResolutionModeSetting() != 0) return {0, 0, mw, mh};
  const bool fixed = !window.settings.resizable && !window.settings.scaleSetByCaller;
  RECT d{0, 0, w, h};
  if (Window_IsPictureFittedToMaximised()) {
    const RECT a = {0, 0, window.maximisedClientRect.right - window.maximisedClientRect.left,
                    window.maximisedClientRect.bottom - window.maximisedClientRect.top};
    // Centres the picture: 1356 wide in an area of 1920 gives left 282 and right 1638.
    d.left = (a.right - w - a.left) / 2;
    d.top = (a.bottom - h - a.top) / 2;
    d.right = w + d.left;
    d.bottom = h + d.top;
    // An edge within a pixel of the area's goes onto it.
    if (std::abs(d.left - a.left) <= 1) d.left = a.left;
    if (std::abs(d.top - a.top) <= 1) d.top = a.top;
    // A picture 1920 wide in an area of 1921 has left 0 and right 1920; the right edge moves to
    // 1921, so the picture grows by a pixel and no thin border is left.
    if (std::abs(d.right - a.right) <= 1) d.right = a.right;
    if (std::abs(d.bottom - a.bottom) <= 1) d.bottom = a.bottom;
  }
  if (window.toolBarShown) {
    // A fixed window puts the picture at the bottom of its client area: 520 high with a 480 high
    // picture gives top 40. Otherwise the picture starts right below the tool bar.
    if (fixed) {
      RECT client{};
      GetClientRect(Window_GetOutputWindowHandle(), &client);
      d.bottom = client.bottom - client.top;
      d.top = d.bottom - h;
    } else {
      d.top = ToolBar_GetHeight();
      d.bottom = d.top + h;
    }
  }
  return d;
}

// May be called in the middle of a frame: what has been drawn is carried over and drawing goes on
// in the new surface. The surface, not the texture, marks the buffer as made, because the fallback
// below leaves the texture null.
int Graphics_D3D9_SetupSubBackBuffer() {
  if (sub.surface) return 0;
  if (!g.device) return -1;
  FlushPending();
  Graphics_D3D9_EndScene();
  int width = 0, height = 0;
  GetMainScreenSizeSetting(&width, &height);
  sub.width = width;
  sub.height = height;
  // On such a device a 640x480 screen gets a 1024x512 texture, of which only the top left 640x480
  // holds the picture.
  if (Graphics_Image_TextureCaps.powerOfTwoRequired) {
    sub.width = PowerOfTwoAtLeast(width);
    sub.height = PowerOfTwoAtLeast(height);
  }
  sub.format = g.displayFormat;
  IDirect3DTexture9* texture = nullptr;
  if (IDirect3DDevice9_CreateTexture(static_cast<UINT>(sub.width), static_cast<UINT>(sub.height), 1,
                                     D3DUSAGE_RENDERTARGET, sub.format, D3DPOOL_DEFAULT, &texture,
                                     nullptr) != D3D_OK) {
    Log_FormatUTF16(L"サブバックバッファ用テクスチャの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
                    static_cast<int>(sub.format), sub.width, sub.height);
    // A refused texture is not yet a failure: the surface is still null, so a plain render target
    // of the exact screen size is tried below.
    texture = nullptr;
  } else if (IDirect3DTexture9_GetSurfaceLevel(texture, 0, &sub.surface) != D3D_OK) {
    Log_AddUTF16(L"サブバックバッファ用テクスチャのサーフェスアドレスの取得に失敗しました\n");
    IUnknown_Release(texture);
    sub.surface = nullptr;
    return -1;
  }
  sub.texture = texture;
  if (!sub.surface) {
    sub.width = width;
    sub.height = height;
    if (IDirect3DDevice9_CreateRenderTarget(static_cast<UINT>(width), static_cast<UINT>(height), sub.format,
                                            D3DMULTISAMPLE_NONE, 0, FALSE, &sub.surface, nullptr) != D3D_OK) {
      Log_AddUTF16(L"サブバックバッファの作成に失敗しました\n");
      sub.surface = nullptr;
      return -1;
    }
  }
  // What was drawn so far went into the back buffer.
  if (g.backBuffer) {
    const RECT whole = {0, 0, width, height};
    // The copy has to come before the fill, which would otherwise wipe the part of the frame
    // already drawn.
    IDirect3DDevice9_StretchRect(g.backBuffer, &whole, sub.surface, &whole, D3DTEXF_NONE);
    IDirect3DDevice9_ColorFill(g.backBuffer, nullptr, D3DCOLOR_XRGB(0, 0, 0));
  }
  D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;
  // The back screen is drawn into it from now on.
  if (cache.renderTargets[0] == g.backBuffer) {
    // The flag goes back to its former value rather than to 0, so a caller that had raised it
    // keeps it raised.
    const int force = cache.force;
    cache.force = 1;
    Graphics_D3D9_StateCache_SetRenderTarget(sub.surface, 0);
    cache.force = force;
    // Direct3D sets the viewport to the whole surface when render target 0 changes, so the draw
    // area has to be applied again.
    Graphics_Hardware_SetDrawArea_Platform(Graphics_DrawState.drawArea.left, Graphics_DrawState.drawArea.top,
                                           Graphics_DrawState.drawArea.right, Graphics_DrawState.drawArea.bottom);
  }
  return 0;
}

// The cache's pointers to the surface are cleared before its release, so no later comparison or
// restore meets a dead one. The emptied record lets Graphics_D3D9_SetupSubBackBuffer build
// everything anew.
void Graphics_D3D9_ReleaseSubBackBuffer() {
  ReleaseScaledChain();
  D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;
  for (IDirect3DSurface9*& target : cache.renderTargets)
    if (target && target == sub.surface) target = nullptr;
  if (sub.surface) IUnknown_Release(sub.surface);
  if (sub.texture) IUnknown_Release(sub.texture);
  sub = D3D9SubBackBuffer{};
}

// A failed setup is not reported: the back buffer then stays the target, and
// Graphics_D3D9_PresentFrame skips its copy when there is no surface.
int Graphics_D3D9_EnsureSubBackBufferInFullScreen() {
  if (!Windowed() && GetFullScreenResolutionModeSetting() != 0) Graphics_D3D9_SetupSubBackBuffer();
  return 0;
}

int Graphics_D3D9_CopySubBackBuffer(const RECT& source) {
  GraphicsRect scaled = {0, 0, sub.width, sub.height};
  Graphics_Screen_GetScalingRect(&scaled);
  const RECT destination = {scaled.left, scaled.top, scaled.right, scaled.bottom};
  if (!sub.texture) {
    const HRESULT result =
        IDirect3DDevice9_StretchRect(sub.surface, &source, g.backBuffer, &destination, ScalingFilter());
    if (result != D3D_OK) {
      Log_FormatUTF16(L"Direct3DDevice9 StretchRect 失敗 箇所３ 戻り値 0x%08x", static_cast<unsigned>(result));
      return -1;
    }
    return 0;
  }
  // The texture drawn as a quad over the scaled rectangle.
  D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;
  // The state that the quad disturbs is saved before the first change and put back after the draw,
  // whether or not the draw succeeded.
  IDirect3DSurface9* targets[D3D9RenderTargetCount];
  std::copy(std::begin(cache.renderTargets), std::end(cache.renderTargets), targets);
  const D3D9SamplerCache sampler = cache.samplers[0];
  const int zEnable = cache.zEnable;
  const D3DVIEWPORT9 viewport = cache.viewport;
  for (int i = 0; i < D3D9RenderTargetCount; ++i)
    Graphics_D3D9_StateCache_SetRenderTarget(i ? nullptr : g.backBuffer, i);
  // PresentFrame has closed the scene, and a draw call needs an open one.
  Graphics_D3D9_BeginScene();
  const DWORD filter = Graphics_GetFullScreenScalingMode() == 1 ? D3DTEXF_POINT : D3DTEXF_LINEAR;
  IDirect3DDevice9_SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
  IDirect3DDevice9_SetSamplerState(0, D3DSAMP_MINFILTER, filter);
  Graphics_D3D9_StateCache_SetZEnable(0);
  Graphics_D3D9_StateCache_ResetVertexShader(0);
  Graphics_D3D9_StateCache_ResetPixelShader(0);
  Graphics_D3D9_StateCache_SetVertexBuffer(nullptr, 0);
  Graphics_D3D9_StateCache_SetIndexBuffer(nullptr);
  D3D9BlendDesc desc = Graphics_D3D9_UnblendedDesc(0, 0, D3DCMP_LESS, 2);
  desc.textureFactor = 0;
  // One of stage 0's operations selects the texture, the other the current value, which on the
  // first stage is the vertex colour; the opaque white vertices make that a constant 1. Stage 1
  // ends the chain.
  desc.stages[0] = {sub.texture, {0, -1, D3DTA_CURRENT, -1, D3DTOP_SELECTARG1, D3DTA_TEXTURE, -1, D3DTOP_SELECTARG1}};
  desc.stages[1] = {nullptr, {0, -1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
                              D3DTOP_DISABLE}};
  Graphics_D3D9_StateCache_SetBlendDesc(desc, 0);
  struct QuadVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
  };
  const float w = static_cast<float>(sub.width), h = static_cast<float>(sub.height);
  // Direct3D 9 puts pixel centres on whole coordinates. Moving the quad by half a pixel makes an
  // unscaled copy sample texel centres: pixel 0 then reads u = 0.5 / w.
  const float left = destination.left - 0.5f, right = destination.right - 0.5f;
  const float top = destination.top - 0.5f, bottom = destination.bottom - 0.5f;
  // The division is by the texture's size, not the screen's: a right edge of 640 in a 1024 wide
  // texture gives 0.625.
  const float u0 = source.left / w, u1 = source.right / w, v0 = source.top / h, v1 = source.bottom / h;
  const QuadVertex strip[4] = {{left, top, 0, 1, 0xFFFFFFFFu, u0, v0},
                               {right, top, 0, 1, 0xFFFFFFFFu, u1, v0},
                               {left, bottom, 0, 1, 0xFFFFFFFFu, u0, v1},
                               {right, bottom, 0, 1, 0xFFFFFFFFu, u1, v1}};
  // The vertex layout has to follow this format's order: position with rhw, colour, then one
  // coordinate pair.
  Graphics_D3D9_StateCache_SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  const HRESULT result = IDirect3DDevice9_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(QuadVertex));
  Graphics_D3D9_EndScene();
  for (int i = 0; i < D3D9RenderTargetCount; ++i) Graphics_D3D9_StateCache_SetRenderTarget(targets[i], i);
  // The filters went to the device behind the cache: what it holds goes back.
  for (auto [state, held] :
       {std::pair{D3DSAMP_MAGFILTER, sampler.magFilter}, std::pair{D3DSAMP_MINFILTER, sampler.minFilter}})
    IDirect3DDevice9_SetSamplerState(0, state, static_cast<DWORD>(held ? held : D3DTEXF_POINT));
  Graphics_D3D9_StateCache_SetZEnable(zEnable);
  // The viewport goes back after the render targets, because setting target 0 resets it on the
  // device.
  const int force = cache.force;
  cache.force = 1;
  Graphics_D3D9_StateCache_SetViewport(viewport);
  cache.force = force;
  return result == D3D_OK ? 0 : -1;
}

// Returns the present's own result, so a flip that failed still reports it when the device was
// restored on the spot.
int Graphics_D3D9_ScreenFlip() {
  if (!g.device) return -1;
  // Returns at once on later frames, and tries again at the next flip after a failure. Full screen
  // mode 2 makes no surface here but uses one that already exists.
  if (Windowed() || GetFullScreenResolutionModeSetting() != 2) Graphics_D3D9_SetupSubBackBuffer();
  const int result = Graphics_D3D9_PresentFrame();
  // A device lost while the window stays active is restored now, not at the next activation.
  if (result != 0) Graphics_D3D9_CheckDeviceLost();
  return result;
}

// A missing swap chain or a minimised window counts as success; a failed copy returns before
// anything is presented.
int Graphics_D3D9_PresentFrame() {
  if (!g.device) return -1;
  int width = 0, height = 0;
  GetMainScreenSizeSetting(&width, &height);
  RECT s = {0, 0, width, height};
  RECT d = Graphics_D3D9_PresentDestination();
  FlushPending();
  Graphics_D3D9_EndScene();
  if (Window_IsLayered()) {
    // No swap chain present follows on this path, so the vertical blank is waited for here.
    if (IsVSyncWaitEnabled()) DirectDraw7_WaitVBlank();
    return Graphics_Screen_PresentLayered();
  }
  if ((Windowed() || GetFullScreenResolutionModeSetting() == 0) && GetScreen320x240Emulation()) {
    double sx = 1, sy = 1;
    Window_GetDisplayScale(&sx, &sy);
    // Only the top left 320x240 is shown, doubled and then scaled: a display scale of 1.5 gives
    // 960x720. This replaces the placement worked out above.
    s = {0, 0, 320, 240};
    d = {0, 0, static_cast<int>(640 * sx), static_cast<int>(480 * sy)};
  }
  if (sub.surface && g.backBuffer) {
    const int mode = GetFullScreenResolutionModeSetting();
    if (Windowed() || mode == 2) {
      // Copied at equal size; in a window the scaling is left to PresentIntoWindow.
      const HRESULT result = IDirect3DDevice9_StretchRect(sub.surface, &s, g.backBuffer, &s, D3DTEXF_NONE);
      if (result != D3D_OK) {
        Log_FormatUTF16(Windowed() ? L"Direct3DDevice9 StretchRect 失敗 箇所１ 戻り値 0x%08x"
                                   : L"Direct3DDevice9 StretchRect 失敗 箇所２ 戻り値 0x%08x",
                        static_cast<unsigned>(result));
        return -1;
      }
    } else if (mode == 0 || mode == 1 || mode == 3) {
      // These modes have to scale during the copy, because the full-screen present below passes no
      // rectangles.
      if (Graphics_D3D9_CopySubBackBuffer(s) != 0) {
        Log_AddUTF16(L"サブバックバッファの内容をバックバッファへ転送する処理が失敗しました");
        return -1;
      }
    }
  }
  if (!g.swapChain) return 0;
  const WindowStateRecord& window = WindowState;
  if (!window.minimised) {
    const HRESULT result = Windowed() ? PresentIntoWindow(s, d)
                                      : IDirect3DSwapChain9_Present(g.swapChain, nullptr, nullptr, nullptr, nullptr, 0);
    if (result != D3D_OK) return -1;
    if (WindowPaintedSincePresent) {
      WindowPaintedSincePresent = 0;
      // After the window was painted, this present and the next two paint the area around the
      // picture again. The count falls only while the picture is fitted to a maximised window
      // without a tool bar.
      sub.borderRepaints = 3;
    }
    if (Windowed() && Window_IsPictureFittedToMaximised() && !window.toolBarShown && sub.borderRepaints > 0) {
      --sub.borderRepaints;
      Window_PaintAroundPicture(&d);
    }
  } else if (Window_GetAlwaysRunFlag() && IsVSyncWaitEnabled()) {
    // With no present to wait in, a program that keeps running while minimised is still held to
    // the display's pace.
    DirectDraw7_WaitVBlank();
  }
  return 0;
}
