/*
 * Keeps draws off the places the mask covers by bracketing them. SaveBeforeDraw copies the
 * rectangle from the real target to the mask screen, the draw then lands on the mask screen, and
 * ApplyAfterDraw paints the result back where the mask lets it through. All functions share one
 * set of surfaces, and the two halves of a bracket are tied by its target pointer. A resize runs
 * KeepOldSurfaces, CreateSurfaces and CopyOldSurfaces in that order. Surface changes go through
 * the state cache, so its pointers have to be moved or cleared before a surface is released.
 */
#include "Direct3D9/GraphicsD3D9Mask.h"

#include <algorithm>
#include <cstring>

#include "Core/Log.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/Mask.h"
#include "Model/Model.h"
#include "Direct3D9/GraphicsD3D9Batch.h"
#include "Direct3D9/GraphicsD3D9Blend.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/GraphicsD3D9Surface.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"

// As a global it starts zeroed, and the null pointers are what the create, draw and release paths
// test.
D3D9MaskSurfaces Graphics_D3D9_Mask;

namespace {

D3D9MaskSurfaces& mask = Graphics_D3D9_Mask;

bool HasDevice() { return Graphics_D3D9_Objects.device != nullptr; }

// 640 gives 1024 and 512 stays 512; zero or a negative size gives 1.
int PowerOfTwoAtLeast(int size) {
  int p = 1;
  while (p < size) p *= 2;
  return p;
}

// False as well while the mask is on but its screen is not made yet, for example between
// KeepOldSurfaces and CreateSurfaces; draws then go to the real target.
bool Active() { return Mask_IsInEffect() && mask.screenSurface; }

// The formats the device chose at its start for the mask: the colour
// buffer's (the screen depth's draw target) and the image's alpha.
constexpr int kMaskColourFormatKind = 49, kMaskAlphaFormatKind = 50;

// The byte of an image texel that holds the mask byte: with the 16-bit
// formats only its top bit (A1R5G5B5) or four bits (A4R4G4B4) reach the
// alpha the mask pass tests.
uint8_t& MaskByte(void* row, int x) {
  // For x = 3 this is byte 15 of the row with 4-byte texels and byte 7 with 2-byte ones.
  return static_cast<uint8_t*>(row)[x * mask.imageTexelBytes + mask.imageTexelBytes - 1];
}

// The mask bytes of a rectangle (clipped to the mask and the texture) into
// the image's alpha.
int Upload(GraphicsRect r) {
  // Returns 0 when there is nothing to copy (no image, no mask bytes, an empty rectangle after
  // clipping) and -1 only when the lock fails.
  const MaskScreenBytes bytes = Mask_GetScreenBytes();
  if (!mask.image || !bytes.buffer) return 0;
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min({r.right, bytes.width, mask.width});
  r.bottom = std::min({r.bottom, bytes.height, mask.height});
  if (r.left >= r.right || r.top >= r.bottom) return 0;
  const RECT lockRect = {r.left, r.top, r.right, r.bottom};
  D3DLOCKED_RECT locked{};
  if (IDirect3DTexture9_LockRect(mask.image, 0, &locked, &lockRect, 0) != D3D_OK) return -1;
  for (int y = r.top; y < r.bottom; ++y) {
    const uint8_t* from = bytes.buffer + static_cast<size_t>(y) * bytes.pitch + r.left;
    // pBits points at the top left texel of the locked rectangle, not of the texture, so rows and
    // columns count from 0 here while the source is indexed by full mask coordinates.
    auto* to = static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y - r.top) * locked.Pitch;
    for (int x = 0; x < r.right - r.left; ++x) MaskByte(to, x) = from[x];
  }
  IDirect3DTexture9_UnlockRect(mask.image, 0);
  return 0;
}

// The real target: the draw screen's surface, or the back screen's.
IDirect3DSurface9* DrawScreenTarget() {
  // A negative handle, or a graph whose source holds no texture, ends as null, which asks for the
  // back screen.
  const int screen = Graphics_DrawState.renderTargets[0];
  GraphHandleEntry* graph = screen >= 0 ? Graphics_Image_GetGraphEntry(screen, 0) : nullptr;
  const bool texture = graph && graph->source && graph->source->format.usesTextures && graph->source->textureCount;
  return Graphics_D3D9_DrawScreenSurface(texture ? graph : nullptr);
}

void ReleaseOldSurfaces() {
  ReleaseCom(mask.oldImage);
  ReleaseCom(mask.oldScreenSurface);
  ReleaseCom(mask.oldScreen);
}

}  // namespace

// Makes only what is missing, so a call after a partial failure completes the set. Existing
// textures are not resized: without KeepOldSurfaces first, width and height would stop matching
// them.
int Graphics_D3D9_Mask_CreateSurfaces(int width, int height) {
  if (!HasDevice()) return -1;
  if (Graphics_D3D9_TextureFormatTable[kMaskColourFormatKind] == D3DFMT_UNKNOWN) {
    Log_AddUTF16(L"マスク描画用カラーバッファで使用できるテクスチャフォーマットがありませんでした");
    return -1;
  }
  const D3DFORMAT alphaFormat = Graphics_D3D9_TextureFormatTable[kMaskAlphaFormatKind];
  // MaskByte relies on these three: each keeps its alpha in the top bits of the texel's last byte.
  if (alphaFormat != D3DFMT_A8R8G8B8 && alphaFormat != D3DFMT_A1R5G5B5 && alphaFormat != D3DFMT_A4R4G4B4) {
    Log_AddUTF16(L"マスク描画用アルファチャンネルバッファで使用できるテクスチャフォーマットがありませんでした");
    return -1;
  }
  mask.width = PowerOfTwoAtLeast(width);
  mask.height = PowerOfTwoAtLeast(height);
  if (!mask.image) {
    mask.imageTexelBytes = alphaFormat == D3DFMT_A8R8G8B8 ? 4 : 2;
    // A default-pool texture can be locked only when it is dynamic, and the mask bytes are written
    // by locking.
    if (IDirect3DDevice9_CreateTexture(static_cast<UINT>(mask.width), static_cast<UINT>(mask.height), 1,
                                       D3DUSAGE_DYNAMIC, alphaFormat, D3DPOOL_DEFAULT, &mask.image,
                                       nullptr) != D3D_OK) {
      mask.image = nullptr;
      Log_AddUTF16(L"マスク用イメージテクスチャの作成に失敗しました\n");
      return -1;
    }
    D3DLOCKED_RECT locked{};
    if (IDirect3DTexture9_LockRect(mask.image, 0, &locked, nullptr, 0) == D3D_OK) {
      // Cleared row by row because Pitch may be wider than the texels of a row. A zero mask byte
      // lets drawing through, so a new mask hides nothing.
      for (int y = 0; y < mask.height; ++y)
        std::memset(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch, 0,
                    static_cast<size_t>(mask.width) * mask.imageTexelBytes);
      IDirect3DTexture9_UnlockRect(mask.image, 0);
    }
  }
  if (!mask.screen &&
      IDirect3DDevice9_CreateTexture(static_cast<UINT>(mask.width), static_cast<UINT>(mask.height), 1,
                                     D3DUSAGE_RENDERTARGET, Graphics_D3D9_Objects.displayFormat, D3DPOOL_DEFAULT,
                                     &mask.screen, nullptr) != D3D_OK) {
    mask.screen = nullptr;
    Log_AddUTF16(L"マスク用スクリーンテクスチャの作成に失敗しました\n");
    return -1;
  }
  // GetSurfaceLevel adds a reference of its own, so the surface is released separately from its
  // texture.
  if (!mask.screenSurface) IDirect3DTexture9_GetSurfaceLevel(mask.screen, 0, &mask.screenSurface);
  return 0;
}

// Moves the references without adding any. The old fields are overwritten unreleased, so an
// earlier set must have gone through CopyOldSurfaces before.
int Graphics_D3D9_Mask_KeepOldSurfaces() {
  mask.oldImage = mask.image;
  mask.oldScreen = mask.screen;
  mask.oldScreenSurface = mask.screenSurface;
  mask.image = nullptr;
  mask.screen = nullptr;
  mask.screenSurface = nullptr;
  return 0;
}

// The whole new image is written from the mask bytes, so that no texel of
// the grown part keeps an old value.
int Graphics_D3D9_Mask_CopyOldSurfaces(int oldWidth, int oldHeight) {
  if (!HasDevice()) return 0;
  Upload({0, 0, mask.width, mask.height});
  if (mask.oldScreenSurface && mask.screenSurface) {
    // The same rectangle on both sides means no scaling: an old 640 by 480 area going to 1024 by
    // 512 textures copies 640 by 480.
    const RECT r = {0, 0, std::min(oldWidth, mask.width), std::min(oldHeight, mask.height)};
    Graphics_D3D9_EndScene();
    IDirect3DDevice9_StretchRect(mask.oldScreenSurface, &r, mask.screenSurface, &r, D3DTEXF_NONE);
    // A target slot still on the old surface moves to the new one before the old is released;
    // otherwise the cache would keep a dangling pointer.
    for (int i = 0; i < D3D9RenderTargetCount; ++i)
      if (Graphics_D3D9_StateCache.renderTargets[i] == mask.oldScreenSurface)
        Graphics_D3D9_StateCache_SetRenderTarget(mask.screenSurface, i);
  }
  ReleaseOldSurfaces();
  return 0;
}

// With the real background on the mask screen, blended draws mix with the right colours, and
// pixels the draw leaves alone go back unchanged.
int Graphics_D3D9_Mask_SaveBeforeDraw(const GraphicsRect* rect) {
  if (!HasDevice() || !Active() || rect->left >= rect->right || rect->top >= rect->bottom) return 0;
  // Remembered for ApplyAfterDraw, which does nothing while it is null.
  mask.target = DrawScreenTarget();
  if (!mask.target) return 0;
  // Work still queued belongs to earlier draws, so it goes out before the copy and not on top of
  // the saved background.
  Graphics_Hardware_FlushVertices_Platform(0);
  MV1_FlushPendingMeshDraw();
  Graphics_D3D9_EndScene();
  // Used unclipped, so the caller has to keep the rectangle inside both surfaces.
  const RECT r = {rect->left, rect->top, rect->right, rect->bottom};
  IDirect3DDevice9_StretchRect(mask.target, &r, mask.screenSurface, &r, D3DTEXF_NONE);
  return 0;
}

int Graphics_D3D9_Mask_ApplyAfterDraw(const GraphicsRect* rect) {
  if (!HasDevice() || !Active() || !mask.target || !mask.image) return 0;
  if (rect->left >= rect->right || rect->top >= rect->bottom) return 0;
  // The bracket's own draws must have reached the mask screen before it is read as a texture.
  Graphics_Hardware_FlushVertices_Platform(0);
  MV1_FlushPendingMeshDraw();
  D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;
  // The mask screen has to stop being the target before it is sampled below.
  Graphics_D3D9_StateCache_SetRenderTarget(mask.target, 0);
  Graphics_D3D9_BeginScene();
  // Taken from the cache and put back at the end; the copy must neither test nor write depth.
  const int zEnable = cache.zEnable;
  Graphics_D3D9_StateCache_SetZEnable(0);
  Graphics_D3D9_StateCache_ResetVertexShader(0);
  Graphics_D3D9_StateCache_ResetPixelShader(0);
  // DrawPrimitiveUP leaves stream 0 without a buffer, so setting none beforehand keeps the cache
  // in step with the device.
  Graphics_D3D9_StateCache_SetVertexBuffer(nullptr, 0);
  Graphics_D3D9_StateCache_SetIndexBuffer(nullptr);
  Graphics_D3D9_ForceViewportToDrawArea();
  // The mask screen's colour where the mask image's alpha is 0, nothing elsewhere.
  D3D9BlendDesc desc = Graphics_D3D9_UnblendedDesc(1, 0, D3DCMP_EQUAL, 3);
  // Stage 0 reads the mask screen. Stage 1 passes that colour on as the current one and replaces
  // the alpha with the mask image's, which the alpha test compares with 0.
  desc.stages[0] = {mask.screen, {0, -1, D3DTA_TEXTURE, -1, D3DTOP_SELECTARG1, D3DTA_TEXTURE, -1, D3DTOP_SELECTARG1}};
  desc.stages[1] = {mask.image, {1, -1, D3DTA_TEXTURE, -1, D3DTOP_SELECTARG1, D3DTA_CURRENT, -1, D3DTOP_SELECTARG1}};
  desc.stages[2] = {nullptr, {2, -1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_DIFFUSE, D3DTA_CURRENT,
                              D3DTOP_DISABLE}};
  Graphics_D3D9_StateCache_SetBlendDesc(desc, 0);
  const float w = static_cast<float>(mask.width), h = static_cast<float>(mask.height);
  D3D9BlendVertex strip[4];
  const int xs[4] = {rect->left, rect->right, rect->left, rect->right};
  const int ys[4] = {rect->top, rect->top, rect->bottom, rect->bottom};
  for (int i = 0; i < 4; ++i) {
    const float x = static_cast<float>(xs[i]), y = static_cast<float>(ys[i]);
    // Direct3D 9 has pixel centres at whole coordinates and texel centres at halves, so the
    // half-pixel shift makes each pixel read its own texel. With left = 100 and a width of 1024
    // the edge lies at 99.5 with u = 100/1024, and pixel 100 samples 100.5/1024, the centre of
    // texel 100.
    strip[i] = {x - 0.5f, y - 0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, 0, x / w, y / h, x / w, y / h};
  }
  // Has to match the order of the vertex fields: position with its reciprocal w, two colours, then
  // two coordinate pairs, one for each texture.
  Graphics_D3D9_StateCache_SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2);
  IDirect3DDevice9_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(D3D9BlendVertex));
  ++Graphics_Present.drawCalls;
  Graphics_D3D9_EndScene();
  Graphics_D3D9_BeginScene();
  // Neither texture may stay bound: the mask screen is drawn into next.
  Graphics_D3D9_StateCache_SetTexture(0, nullptr);
  Graphics_D3D9_StateCache_SetTexture(1, nullptr);
  Graphics_D3D9_StateCache_SetZEnable(zEnable);
  // Back on the mask screen for the next draw. Setting target 0 resets the device's viewport to
  // the whole surface, hence the forced viewport after it.
  Graphics_D3D9_StateCache_SetRenderTarget(mask.screenSurface, 0);
  Graphics_D3D9_ForceViewportToDrawArea();
  return 0;
}

int Graphics_D3D9_Mask_Fill(int flag) {
  if (!HasDevice() || !mask.image) return 0;
  D3DLOCKED_RECT locked{};
  if (IDirect3DTexture9_LockRect(mask.image, 0, &locked, nullptr, 0) != D3D_OK) return 0;
  // The whole texture, so that a mask grown past the screen keeps no stale texel.
  for (int y = 0; y < mask.height; ++y) {
    auto* row = static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
    // 0xFF fails the equal-to-0 test in ApplyAfterDraw, so nothing drawn comes through; 0 lets all
    // of it through. Only the image changes here, not the core's mask bytes.
    for (int x = 0; x < mask.width; ++x) MaskByte(row, x) = flag ? 0xFF : 0;
  }
  IDirect3DTexture9_UnlockRect(mask.image, 0);
  return 0;
}

int Graphics_D3D9_Mask_UpdateTexture(const GraphicsRect* rect) {
  if (!HasDevice()) return 0;
  return Upload(*rect);
}

int Graphics_D3D9_Mask_SetRenderTarget() {
  if (!HasDevice()) return 0;
  // Queued draws were meant for the target bound so far, so they are sent before the switch.
  Graphics_Hardware_FlushVertices_Platform(0);
  MV1_FlushPendingMeshDraw();
  IDirect3DSurface9* target = Active() ? mask.screenSurface : DrawScreenTarget();
  if (!target) return 0;
  // A texture cannot be sampled while it is the render target, so the draw input drops its texture
  // first.
  Graphics_D3D9_DrawInput_SetTexture(nullptr);
  Graphics_D3D9_EndScene();
  Graphics_D3D9_StateCache_SetRenderTarget(target, 0);
  Graphics_D3D9_ApplyDepthBuffer();
  Graphics_D3D9_ForceViewportToDrawArea();
  return 0;
}

// Unbinds the surfaces from targets and stages first, then releases them.
int Graphics_D3D9_Mask_ReleaseSurfaces() {
  D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;
  for (int i = 0; i < D3D9RenderTargetCount; ++i)
    for (IDirect3DSurface9* surface : {mask.screenSurface, mask.oldScreenSurface})
      if (surface && cache.renderTargets[i] == surface) {
        // Direct3D 9 accepts no null for target 0, so that slot falls back to the real draw
        // target.
        if (HasDevice() && i == 0) Graphics_D3D9_StateCache_SetRenderTarget(DrawScreenTarget(), 0);
        else cache.renderTargets[i] = nullptr;
      }
  for (int s = 0; s < D3D9StageCount; ++s)
    if (cache.stages[s].texture && (cache.stages[s].texture == mask.screen || cache.stages[s].texture == mask.image))
      Graphics_D3D9_StateCache_SetTexture(s, nullptr);
  ReleaseOldSurfaces();
  ReleaseCom(mask.image);
  ReleaseCom(mask.screenSurface);
  ReleaseCom(mask.screen);
  // Also clears the sizes and the bracket's target, so ApplyAfterDraw does nothing until a new
  // SaveBeforeDraw.
  mask = {};
  return 0;
}

IDirect3DSurface9* Graphics_D3D9_Mask_ActiveSurface() { return Active() ? mask.screenSurface : nullptr; }
