/*
 * Redirects drawing into a substitute screen while a mask is in effect, and keeps a GPU copy of
 * the mask bytes. SaveBeforeDraw copies the real target's rectangle into the substitute and
 * records that target; the draw then lands in the substitute, and ApplyAfterDraw blends the
 * rectangle back through the mask shader. SetRenderTarget binds whichever texture currently takes
 * the draws. To change the size, KeepOldSurfaces, CreateSurfaces and CopyOldSurfaces run in that
 * order, so that the old picture survives. The steps share the one Graphics_D3D11_Mask record,
 * where a null pointer means that the object does not exist.
 */
#include "Direct3D11/GraphicsD3D11Mask.h"

#include <algorithm>

#include "Core/Log.h"
#include "Direct3D11/GraphicsD3D11Batch.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11DrawState.h"
#include "Direct3D11/GraphicsD3D11Formats.h"
#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11StretchBlt.h"
#include "Direct3D11/GraphicsD3D11Texture.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/Mask.h"
#include "Windows/DeviceWrappers.h"

D3D11MaskSurfaces Graphics_D3D11_Mask;

namespace {

D3D11MaskSurfaces& mask = Graphics_D3D11_Mask;

bool HasDevice() { return Graphics_D3D11_Objects.device != nullptr; }

// The screen textures' format: the back screen's.
constexpr DXGI_FORMAT kScreenFormat = DXGI_FORMAT_R8G8B8A8_UNORM;

// The mask bytes of a rectangle into the image texture.
void Upload(const GraphicsRect& r) {
  // The rectangle is cut to both the system bytes and the texture, whose sizes may differ: with
  // both 640 wide, 600 to 700 becomes 600 to 640. A negative left or top is not cut; such a
  // rectangle is dropped whole, as is an empty one.
  const MaskScreenBytes bytes = Mask_GetScreenBytes();
  if (!mask.image || !bytes.buffer) return;
  const int right = std::min(r.right, std::min(bytes.width, mask.width));
  const int bottom = std::min(r.bottom, std::min(bytes.height, mask.height));
  if (r.left < 0 || r.top < 0 || r.left >= right || r.top >= bottom) return;
  const D3D11_BOX box = {static_cast<UINT>(r.left), static_cast<UINT>(r.top), 0, static_cast<UINT>(right),
                         static_cast<UINT>(bottom), 1};
  // UpdateSubresource expects a pointer to the first byte of the box, not of the image. At one
  // byte per pixel and a pitch of 640, left 10 and top 2 give offset 2 * 640 + 10 = 1290.
  ID3D11DeviceContext_UpdateSubresource(mask.image, 0, &box,
                                        bytes.buffer + static_cast<size_t>(r.top) * bytes.pitch + r.left,
                                        static_cast<UINT>(bytes.pitch), 0);
}

void UploadAll() { Upload({0, 0, mask.width, mask.height}); }

// Null when no draw screen is selected, or when its graph is not made of textures. The callers
// hand the null on to Graphics_D3D11_DrawScreenTarget.
GraphHandleEntry* DrawScreenGraph() {
  const int screen = Graphics_DrawState.renderTargets[0];
  if (screen < 0) return nullptr;
  GraphHandleEntry* graph = Graphics_Image_GetGraphEntry(screen, 0);
  return graph && graph->source && graph->source->format.usesTextures ? graph : nullptr;
}

// The flag alone is not enough: if the surfaces could not be made, this stays false and draws keep
// going to the real target.
bool Active() { return Mask_IsInEffect() && mask.screen && mask.screenTarget; }

RECT AsRect(const GraphicsRect& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

// Makes only what is missing, so a call with the surfaces in place returns 0 without building
// anything. Both formats are checked before the record is touched; a missing format or device
// gives -1.
int Graphics_D3D11_Mask_CreateSurfaces(int width, int height) {
  if (!HasDevice()) return -1;
  // The formats the device chose at its set-up: the colour buffer's (the
  // screen depth's draw target) and the mask bytes' own.
  if (Graphics_D3D11_TextureFormatTable[49] == DXGI_FORMAT_UNKNOWN) {
    Log_AddUTF16(L"マスク描画用カラーバッファで使用できるテクスチャフォーマットがありませんでした");
    return -1;
  }
  const DXGI_FORMAT alphaFormat = Graphics_D3D11_TextureFormatTable[50];
  if (alphaFormat == DXGI_FORMAT_UNKNOWN) {
    Log_AddUTF16(L"マスク描画用アルファチャンネルバッファで使用できるテクスチャフォーマットがありませんでした");
    return -1;
  }
  // The size must be stored before the upload below, which takes its rectangle and its limits from
  // these fields.
  mask.width = width;
  mask.height = height;
  if (!mask.image) {
    const D3D11_TEXTURE2D_DESC desc =
        Graphics_D3D11_PlainTextureDesc(width, height, alphaFormat, D3D11_BIND_SHADER_RESOURCE);
    if (Graphics_D3D11_CreateTexture(desc, &mask.image) != 0) {
      Log_AddUTF16(L"マスクイメージ用テクスチャの作成に失敗しました\n");
      return -1;
    }
    if (ID3D11Device_CreateShaderResourceView(mask.image, nullptr, &mask.imageView) != S_OK) {
      Log_AddUTF16(L"マスクイメージテクスチャ用シェーダーリソースビューの作成に失敗しました\n");
      return -1;
    }
    // The texture was created without contents, so the current mask bytes are sent at once.
    UploadAll();
  }
  if (mask.screen) return 0;
  // Both bind flags are needed: the texture is drawn into as a target and later read as the source
  // of the blit in ApplyAfterDraw.
  const D3D11_TEXTURE2D_DESC desc = Graphics_D3D11_PlainTextureDesc(
      width, height, kScreenFormat, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
  if (Graphics_D3D11_CreateTexture(desc, &mask.screen) != 0) {
    Log_AddUTF16(L"マスク用スクリーンテクスチャの作成に失敗しました\n");
    return -1;
  }
  if (ID3D11Device_CreateShaderResourceView(mask.screen, nullptr, &mask.screenView) != S_OK) {
    Log_AddUTF16(L"マスクスクリーンテクスチャ用シェーダーリソースビューの作成に失敗しました\n");
    return -1;
  }
  if (ID3D11Device_CreateRenderTargetView(mask.screen, nullptr, &mask.screenTarget) != S_OK) {
    Log_AddUTF16(L"マスクスクリーンテクスチャ用レンダーターゲットビューの作成に失敗しました\n");
    return -1;
  }
  return 0;
}

// Moves the screen objects to the old fields without releasing them, which makes CreateSurfaces
// build new ones. The image is dropped rather than kept, because its contents can be uploaded
// again from the system bytes.
int Graphics_D3D11_Mask_KeepOldSurfaces() {
  mask.oldScreen = mask.screen;
  mask.oldScreenView = mask.screenView;
  mask.oldScreenTarget = mask.screenTarget;
  mask.screen = nullptr;
  mask.screenView = nullptr;
  mask.screenTarget = nullptr;
  if (mask.imageView) Graphics_D3D11_ReleaseShaderResourceView(mask.imageView);
  mask.imageView = nullptr;
  ReleaseCom(mask.image, ID3D11Texture2D_Release);
  return 0;
}

namespace {

void ReleaseOldSurfaces() {
  ReleaseCom(mask.oldScreenTarget, ID3D11RenderTargetView_Release);
  if (mask.oldScreenView) Graphics_D3D11_ReleaseShaderResourceView(mask.oldScreenView);
  mask.oldScreenView = nullptr;
  ReleaseCom(mask.oldScreen, ID3D11Texture2D_Release);
}

}  // namespace

// Copies the old picture 1:1 into the top left of the new screen, then frees the old objects.
// After a growth from 640 x 480 to 1024 x 768 only the first 640 x 480 pixels are written here.
int Graphics_D3D11_Mask_CopyOldSurfaces(int oldWidth, int oldHeight) {
  if (!HasDevice()) return 0;
  UploadAll();
  if (mask.oldScreen && mask.screen) {
    const RECT r = {0, 0, oldWidth, oldHeight};
    Graphics_D3D11_ShaderStretchBlt({mask.oldScreen, mask.oldScreenView, &r}, mask.screen, mask.screenTarget, &r, 0, 0,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    // Direct3D 11 has eight render target slots. A slot still bound to the old screen is moved to
    // the new one before the old one is released; otherwise draws would continue into the
    // abandoned texture.
    const D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;
    for (int i = 0; i < 8; ++i)
      if (cache.targetTextures[i] == mask.oldScreen)
        Graphics_D3D11_StateCache_SetRenderTarget(mask.screen, mask.screenTarget, i);
  }
  ReleaseOldSurfaces();
  return 0;
}

int Graphics_D3D11_Mask_SaveBeforeDraw(const GraphicsRect* rect) {
  if (!HasDevice() || !Active() || rect->left >= rect->right || rect->top >= rect->bottom) return 0;
  ID3D11ShaderResourceView* view = nullptr;
  // The texture and target view go into the shared record for ApplyAfterDraw; the shader view is
  // needed only for this copy. Without a view the real target cannot be read, and the step is
  // skipped.
  if (Graphics_D3D11_DrawScreenTarget(DrawScreenGraph(), &mask.target, &view, &mask.targetView) != 0 || !view)
    return 0;
  const RECT r = AsRect(*rect);
  Graphics_D3D11_ShaderStretchBlt({mask.target, view, &r}, mask.screen, mask.screenTarget, &r, 0, 0, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, 0);
  return 0;
}

// Relies on the target recorded by SaveBeforeDraw. Screen, mask image and destination use the same
// rectangle, so each pixel is judged by the mask byte at its own position.
int Graphics_D3D11_Mask_ApplyAfterDraw(const GraphicsRect* rect) {
  if (!HasDevice() || !Active() || !mask.target || !mask.targetView || !mask.imageView) return 0;
  const RECT r = AsRect(*rect);
  const D3D11BlitSource maskImage = {mask.image, mask.imageView, &r};
  Graphics_D3D11_ShaderStretchBlt({mask.screen, mask.screenView, &r}, mask.target, mask.targetView, &r, 0, 1, nullptr,
                                  Graphics_D3D11_Shaders.mask, &maskImage, nullptr, nullptr, 0);
  return 0;
}

// The argument is not used: the whole image is uploaded from the system bytes.
int Graphics_D3D11_Mask_Fill(int) {
  if (HasDevice()) UploadAll();
  return 0;
}

int Graphics_D3D11_Mask_UpdateTexture(const GraphicsRect* rect) {
  if (HasDevice()) Upload(*rect);
  return 0;
}

int Graphics_D3D11_Mask_SetRenderTarget() {
  if (!HasDevice()) return 0;
  // Vertices still waiting in the batch belong to the target bound until now, so they are drawn
  // before it changes.
  Graphics_D3D11_FlushVertexBatch(-1, 0);
  ID3D11Texture2D* texture = nullptr;
  ID3D11RenderTargetView* view = Graphics_D3D11_Mask_ActiveTarget(&texture);
  if (!view && Graphics_D3D11_DrawScreenTarget(DrawScreenGraph(), &texture, nullptr, &view) != 0) return 0;
  // Neither texture may stay bound as a source while it is drawn into.
  static ID3D11ShaderResourceView* const kNone[D3D11ShaderResourceSlots] = {};
  Graphics_D3D11_DrawState_SetTexture(nullptr, nullptr);
  Graphics_D3D11_StateCache_SetPSShaderResources(0, D3D11ShaderResourceSlots, kNone);
  Graphics_D3D11_StateCache_SetRenderTarget(texture, view, 0);
  Graphics_D3D11_ApplyDepthBuffer();
  const GraphicsRect& area = Graphics_DrawState.drawArea;
  // An empty draw area leaves the viewport as it was.
  if (area.right > area.left && area.bottom > area.top)
    Graphics_D3D11_StateCache_SetViewportRect(static_cast<float>(area.left), static_cast<float>(area.top),
                                              static_cast<float>(area.right), static_cast<float>(area.bottom));
  return 0;
}

int Graphics_D3D11_Mask_ReleaseSurfaces() {
  // Slots still holding one of the screens are emptied first, so that the state cache does not
  // keep a pointer to a released texture.
  const D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;
  for (int i = 0; i < 8; ++i)
    for (ID3D11Texture2D* screen : {mask.screen, mask.oldScreen})
      if (screen && cache.targetTextures[i] == screen) Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, i);
  // A growth that failed half-way still holds the old screen.
  ReleaseOldSurfaces();
  ReleaseCom(mask.screenTarget, ID3D11RenderTargetView_Release);
  if (mask.screenView) Graphics_D3D11_ReleaseShaderResourceView(mask.screenView);
  ReleaseCom(mask.screen, ID3D11Texture2D_Release);
  if (mask.imageView) Graphics_D3D11_ReleaseShaderResourceView(mask.imageView);
  ReleaseCom(mask.image, ID3D11Texture2D_Release);
  // Also forgets target and targetView, which are not released here.
  mask = {};
  return 0;
}

ID3D11RenderTargetView* Graphics_D3D11_Mask_ActiveTarget(ID3D11Texture2D** texture) {
  // On null the caller's texture pointer is left untouched; SetRenderTarget then looks up the real
  // target instead.
  if (!Active()) return nullptr;
  *texture = mask.screen;
  return mask.screenTarget;
}
