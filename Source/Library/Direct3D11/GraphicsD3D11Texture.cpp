/*
 * Creates, fills, reads back, binds and releases the Direct3D 11 textures behind graph handles,
 * plus the main depth buffer. Each source texture carries a record with a sampled texture, its
 * view and, for draw targets, render target views, an optional multisample texture and an optional
 * depth. Drawing goes to the multisample texture when there is one, and a resolve must follow
 * before the sampled texture shows the result. Uploads convert pixels into staging memory and copy
 * them from there. Batched vertices are flushed before pixels or bindings change, and bindings go
 * through the shared state cache.
 */
#include "Direct3D11/GraphicsD3D11Texture.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Core/Handle.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Direct3D11/GraphicsD3D11Batch.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11DrawState.h"
#include "Direct3D11/GraphicsD3D11Formats.h"
#include "Direct3D11/GraphicsD3D11HandleObjects.h"
#include "Direct3D11/GraphicsD3D11Mask.h"
#include "Direct3D11/GraphicsD3D11Output.h"
#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11StretchBlt.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Image/BaseImage.h"
#include "Model/Model.h"
#include "Movie/Movie.h"
#include "Windows/DeviceWrappers.h"

// The record is not allocated by this code: Graphics_D3D11_GraphTexture finds it in place behind
// each source texture. A field added to D3D11GraphTexture therefore has to fit that fixed room, or
// the build stops here.
static_assert(sizeof(D3D11GraphTexture) <= GraphBackendTextureBytes, "the record must fit the room kept for it");

// Depth for the back screen, lent also to single-sample graph targets of exactly its size.
// ApplyDepthBuffer compares against the width and height kept here.
D3D11DepthBuffer Graphics_D3D11_DepthBuffer;

namespace {

// Staging memory reused by main thread uploads. `size` is the capacity in bytes, not the amount in
// use, and is 0 while there is no block.
struct CommonBuffer {
  uint8_t* block;
  int32_t size;
};
CommonBuffer commonBuffer;

// The staging copy a read lock keeps mapped until the unlock.
ID3D11Texture2D* lockStaging;

bool HasDevice() { return Graphics_D3D11_Objects.device != nullptr; }


// Kinds that are not listed give DXGI_FORMAT_UNKNOWN. Graphics_D3D11_Texture_CheckConvertNeeded
// takes that as "no texture stores these blocks" and has the image decoded.
DXGI_FORMAT BlockFormatOfKind(int kind) {
  switch (kind) {
    case 1: return DXGI_FORMAT_BC1_UNORM;
    case 3: return DXGI_FORMAT_BC2_UNORM;
    case 5: return DXGI_FORMAT_BC3_UNORM;
    case 6: return DXGI_FORMAT_BC7_UNORM;
    case 7: return DXGI_FORMAT_BC7_UNORM_SRGB;
    default: return DXGI_FORMAT_UNKNOWN;
  }
}

// Block rows count whole 4 x 4 blocks, also for sizes that are not multiples of 4.
UINT BlockRowPitch(int width, int bitsPerPixel) { return static_cast<UINT>((width + 3) / 4 * (bitsPerPixel / 2) * 4); }

// An index outside the table gives DXGI_FORMAT_UNKNOWN instead of reading past its end. Creation
// then refuses the image.
DXGI_FORMAT FormatOf(const GraphSourceImage* source) {
  const int index = source->colorFormatIndex;
  return index >= 0 && index < D3D11TextureFormatKindCount ? Graphics_D3D11_TextureFormatTable[index]
                                                           : DXGI_FORMAT_UNKNOWN;
}

// A level count of 0 becomes 1. Direct3D would take 0 as a request for the full mip chain, and the
// view arrays sized from this number would then not match the texture.
int LevelsOf(const GraphSourceImage* source) { return std::max(1, static_cast<int>(source->mipLevels)); }
// Cube faces are array slices, so the subresource of a face and level is face * levels + level
// everywhere below.
int FacesOf(const GraphSourceImage* source) { return source->format.cubeMap ? 6 : 1; }

// Null covers a negative handle, one without a graph entry and an image that has no textures.
// Callers treat all of these alike, as "not a texture target".
GraphHandleEntry* GraphOf(int handle) {
  if (handle < 0) return nullptr;
  GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(handle, 0);
  return entry && entry->source && entry->source->format.usesTextures ? entry : nullptr;
}

// Render targets and their depth work with the first source texture alone, so an image split over
// several textures is represented by its first.
D3D11GraphTexture* FirstTexture(const GraphHandleEntry* graph) {
  if (!graph || !graph->source || graph->source->textureCount < 1) return nullptr;
  return Graphics_D3D11_GraphTexture(&graph->source->textures[0]);
}

// The texture drawn into: the multisample one when the image has it.
ID3D11Texture2D* DrawnTexture(const D3D11GraphTexture* t) { return t->multiSample ? t->multiSample : t->texture; }

// The back screen: the sub back buffer when it exists, else the main window's back buffer.
void BackScreen(ID3D11Texture2D** texture, ID3D11RenderTargetView** target, ID3D11ShaderResourceView** view) {
  // `target` and `view` may be null when the caller has no use for them, but `texture` is written
  // in both branches. It can receive null when no back buffer exists, which callers have to check.
  D3D11OutputState& out = Graphics_D3D11_Output;
  if (out.subBackBuffer) {
    *texture = out.subBackBuffer;
    if (target) *target = out.subBackBufferTarget;
    if (view) *view = out.subBackBufferView;
    return;
  }
  const D3D11OutputWindow& main = out.windows[out.mainIndex];
  *texture = main.backBuffer;
  if (target) *target = main.backBufferTarget;
  if (view) *view = main.backBufferView;
}

// Fills one record; `t->width` and `t->height` must be set beforehand. On failure it returns -1
// and leaves what was already created in the record, where ReleaseRecord finds it. Textures and
// views whose slot is already filled are kept.
int CreateTextureObjects(GraphSourceImage* source, D3D11GraphTexture* t, DXGI_FORMAT format, UINT count,
                         UINT quality, int async) {
  const int faces = FacesOf(source), levels = LevelsOf(source);
  const bool drawable = source->format.drawTarget != 0;
  // Stored before anything is created, because ReleaseRecord walks the view arrays by these counts
  // even after a creation that stopped halfway.
  t->faces = faces;
  t->levels = levels;
  t->sampleCount = static_cast<int32_t>(count);
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = static_cast<UINT>(t->width);
  desc.Height = static_cast<UINT>(t->height);
  desc.MipLevels = static_cast<UINT>(levels);
  desc.ArraySize = static_cast<UINT>(faces);
  desc.Format = format;
  desc.SampleDesc = {count, quality};
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | (drawable ? D3D11_BIND_RENDER_TARGET : 0);
  desc.MiscFlags = source->format.cubeMap ? D3D11_RESOURCE_MISC_TEXTURECUBE : 0;
  // With more than one sample there are two textures: this one is drawn into, and the
  // single-sample one below is what shaders sample. Both come from the same description, so a
  // subresource index means the same face and level in either.
  if (count > 1 && !t->multiSample &&
      ID3D11Device_CreateTexture2D_AsyncSafe(&desc, nullptr, &t->multiSample, async) != S_OK) {
    Log_AddUTF16(L"マルチサンプルテクスチャの作成に失敗しました\n");
    return -1;
  }
  // The description is reused for the sampled texture, so the sample count has to go back to 1
  // first.
  desc.SampleDesc = {1, 0};
  if (!t->texture && ID3D11Device_CreateTexture2D_AsyncSafe(&desc, nullptr, &t->texture, async) != S_OK) {
    Log_AddUTF16(L"テクスチャの作成に失敗しました\n");
    return -1;
  }
  if (drawable) {
    // One flat array holds the views of all faces and levels. In a cube map with 3 levels, face 2
    // at level 1 is entry 2 * 3 + 1 = 7.
    if (!t->targetViews) {
      t->targetViews = static_cast<ID3D11RenderTargetView**>(
          Memory_AllocZero(sizeof(ID3D11RenderTargetView*) * static_cast<size_t>(faces * levels), __FILE__, __LINE__));
      if (!t->targetViews) {
        Log_AddUTF16(L"テクスチャ用レンダーターゲットビューのアドレスを保存するためのメモリの確保に失敗しました\n");
        return -1;
      }
    }
    for (int face = 0; face < faces; ++face) {
      for (int level = 0; level < levels; ++level) {
        ID3D11RenderTargetView*& view = t->targetViews[face * levels + level];
        if (view) continue;
        D3D11_RENDER_TARGET_VIEW_DESC viewDesc{};
        viewDesc.Format = format;
        // A cube map is drawn into one face at a time, so each view covers a single slice of the
        // texture array.
        if (source->format.cubeMap) {
          viewDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
          viewDesc.Texture2DArray = {static_cast<UINT>(level), static_cast<UINT>(face), 1};
        } else if (count < 2) {
          viewDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
          viewDesc.Texture2D.MipSlice = static_cast<UINT>(level);
        } else {
          // A multisample view has no mip slice to choose, so nothing but the dimension is set.
          viewDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DMS;
        }
        if (ID3D11Device_CreateRenderTargetView_AsyncSafe(DrawnTexture(t), &viewDesc, &view, async) != S_OK) {
          Log_FormatUTF16(L"テクスチャ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
                          static_cast<int>(format), t->width, t->height);
          return -1;
        }
      }
    }
    // Its own depth: asked for, or a sample count the default depth buffer does not have.
    const bool ownDepth = source->hasDepthBuffer || count > 1;
    if (ownDepth && !t->depthTexture) {
      // The depth formats sit in the texture format table from index 51 on. The clamp keeps a bad
      // setting within the three entries that the two depth format tables are also indexed by.
      const int depthIndex = std::clamp(static_cast<int>(source->depthBufferFormat), 0, 2);
      D3D11_TEXTURE2D_DESC depthDesc = desc;
      // One slice is enough even for a cube map, since its faces are drawn one after another and
      // share the depth. The mip count stays as in the colour description, so every level gets a
      // depth of its own size.
      depthDesc.ArraySize = 1;
      depthDesc.MiscFlags = 0;
      depthDesc.Format = Graphics_D3D11_TextureFormatTable[51 + depthIndex];
      depthDesc.SampleDesc = {count, quality};
      // D16_UNORM is a pure depth format that cannot be bound as a shader resource, so asking for
      // that flag would make the creation fail.
      const bool noShaderView = depthDesc.Format == DXGI_FORMAT_D16_UNORM;
      depthDesc.BindFlags = D3D11_BIND_DEPTH_STENCIL | (noShaderView ? 0 : D3D11_BIND_SHADER_RESOURCE);
      if (ID3D11Device_CreateTexture2D_AsyncSafe(&depthDesc, nullptr, &t->depthTexture, async) != S_OK) {
        // The second try gives up reading the depth in shaders. The bind flags then tell the code
        // further down not to create a shader view.
        depthDesc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
        if (ID3D11Device_CreateTexture2D_AsyncSafe(&depthDesc, nullptr, &t->depthTexture, async) != S_OK) {
          Log_AddUTF16(L"書き込み専用マルチサンプル深度テクスチャの作成に失敗しました\n");
          return -1;
        }
      }
      t->depthViews = static_cast<ID3D11DepthStencilView**>(
          Memory_AllocZero(sizeof(ID3D11DepthStencilView*) * static_cast<size_t>(levels), __FILE__, __LINE__));
      if (!t->depthViews) {
        Log_AddUTF16(L"深度バッファ用深度ステンシルビューのアドレスを保存するためのメモリの確保に失敗しました\n");
        return -1;
      }
      for (int level = 0; level < levels; ++level) {
        D3D11_DEPTH_STENCIL_VIEW_DESC viewDesc{};
        viewDesc.Format = Graphics_D3D11_DepthFormats.depthView[depthIndex];
        if (count < 2) {
          viewDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
          viewDesc.Texture2D.MipSlice = static_cast<UINT>(level);
        } else {
          viewDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DMS;
        }
        if (ID3D11Device_CreateDepthStencilView_AsyncSafe(t->depthTexture, &viewDesc, &t->depthViews[level], async) !=
            S_OK) {
          Log_AddUTF16(L"深度バッファ用深度ステンシルビューの作成に失敗しました\n");
          return -1;
        }
      }
      if (!noShaderView && (depthDesc.BindFlags & D3D11_BIND_SHADER_RESOURCE)) {
        D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
        viewDesc.Format = Graphics_D3D11_DepthFormats.shaderView[depthIndex];
        viewDesc.ViewDimension = count < 2 ? D3D11_SRV_DIMENSION_TEXTURE2D : D3D11_SRV_DIMENSION_TEXTURE2DMS;
        viewDesc.Texture2D = {0, 1};
        // A depth texture that cannot be read keeps working as a depth buffer.
        ID3D11Device_CreateShaderResourceView_AsyncSafe(t->depthTexture, &viewDesc, &t->depthView, async);
      }
    }
  }
  // The view is made on the single-sample texture, never on the multisample one. Shaders therefore
  // see drawing into a multisample graph only after a resolve.
  if (!t->view) {
    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
    viewDesc.Format = format;
    if (source->format.cubeMap) {
      viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
      viewDesc.TextureCube = {0, static_cast<UINT>(levels)};
    } else {
      viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
      viewDesc.Texture2D = {0, static_cast<UINT>(levels)};
    }
    if (ID3D11Device_CreateShaderResourceView_AsyncSafe(t->texture, &viewDesc, &t->view, async) != S_OK) {
      Log_FormatUTF16(L"テクスチャ用シェーダーリソースビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
                      static_cast<int>(format), t->width, t->height);
      return -1;
    }
  }
  // New textures have undefined contents, so draw targets start as transparent black and depth at
  // 1.0, the far end. Other images get their pixels from an upload.
  if (drawable) {
    static const float kClear[4] = {0, 0, 0, 0};
    for (int i = 0; i < faces * levels; ++i)
      ID3D11DeviceContext_ClearRenderTargetView_AsyncSafe(t->targetViews[i], kClear, async);
    for (int level = 0; t->depthViews && level < levels; ++level)
      ID3D11DeviceContext_ClearDepthStencilView_AsyncSafe(t->depthViews[level], D3D11_CLEAR_DEPTH, 1.0f, 0, async);
  }
  return 0;
}

// The upload staging memory: the common buffer on the main thread, an own
// block for a load thread.
struct Staging {
  uint8_t* block = nullptr;
  // True only for a block allocated here. The common buffer is borrowed and must outlive this
  // object, so the destructor leaves it alone.
  bool own = false;
  ~Staging() {
    if (own) Memory_Free(block);
  }
  // A load thread gets its own block because the common buffer may be in use, or be moved by
  // growing, on the main thread at the same time. `failure` is logged just for that case, as
  // Graphics_D3D11_Texture_SetupCommonBuffer logs its own. On -1 `block` is null.
  int Get(size_t bytes, int async, const wchar_t* failure) {
    if (async) {
      block = static_cast<uint8_t*>(Memory_Alloc(bytes, __FILE__, __LINE__));
      own = block != nullptr;
      if (!block) Log_AddUTF16(failure);
    } else if (Graphics_D3D11_Texture_SetupCommonBuffer(static_cast<int>(bytes)) == 0) {
      block = commonBuffer.block;
    }
    return block ? 0 : -1;
  }
};

// Converts level 0 of one face into the texture's format, placing the rectangle's top left corner
// at the start of `staging`. Alpha from a separate image is merged in the same pass.
int ConvertInto(uint8_t* staging, int pitch, const ColorFormat* textureFormat, const BASEIMAGE* image,
                const BASEIMAGE* alphaImage, int face, const GraphicsRect& sourceRect, const GraphSourceImage* source,
                int useTransparentColor) {
  // The transparent colour is turned into alpha only when the texture has alpha bits to hold it
  // and no alpha image supplies the values already.
  const bool transparent = useTransparentColor && textureFormat->AlphaWidth && !alphaImage;
  return BaseImage_ConvertBlt(staging, pitch, textureFormat, BaseImage_LevelPixels(image, face, 0), BaseImage_LevelPitch(image, 0), &image->Format,
                              BaseImage_LevelPixels(alphaImage, face, 0), BaseImage_LevelPitch(alphaImage, 0),
                              alphaImage ? &alphaImage->Format : nullptr, 0, 0, &sourceRect, transparent ? 1 : 0,
                              source->transColor, 0, 0, 0);
}

// Compressed blocks are copied only when the destination is the whole texture, as they cannot be
// cut or shifted by single pixels.
bool WholeTexture(const GraphicsRect& r, const D3D11GraphTexture* t) {
  return r.left == 0 && r.top == 0 && r.right == t->width && r.bottom == t->height;
}

void LogBlockRefusal() { Log_AddUTF16(L"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n"); }

// Upload for textures with one level. Block images go to the texture as stored; everything else is
// converted into staging memory first, one face after another through the same block.
int UploadNoMip(const GraphSourceImage* source, const GraphicsRect& sourceRect, const GraphicsRect& destRect,
                D3D11GraphTexture* t, const BASEIMAGE* image, const BASEIMAGE* alphaImage,
                const ColorFormat* textureFormat, int useTransparentColor, int async) {
  const int faces = FacesOf(source);
  if (BaseImage_IsBlockKind(image->Format.Kind)) {
    for (int face = 0; face < faces; ++face) {
      // A partial block upload is logged and passed over, and the function still returns 0, so the
      // caller goes on with its remaining pieces.
      if (!WholeTexture(destRect, t)) {
        LogBlockRefusal();
        continue;
      }
      const D3D11_BOX box = {0, 0, 0, static_cast<UINT>(t->width), static_cast<UINT>(t->height), 1};
      // The pitch counts rows of blocks: 10 pixels at 4 bits are (10 + 3) / 4 = 3 blocks of 8
      // bytes, so 24 bytes; at 8 bits it is 48.
      ID3D11DeviceContext_UpdateSubresource_AsyncSafe(
          t->texture, static_cast<UINT>(face), &box,
          BaseImage_LevelPixels(image, face, 0),
          BlockRowPitch(t->width, image->Format.BitDepth), 0, async);
    }
    return 0;
  }
  if (!textureFormat) return -1;
  const int width = destRect.right - destRect.left, height = destRect.bottom - destRect.top;
  // Staging holds just the clipped rectangle with no padding between rows. At 4 bytes per pixel a
  // 100 x 60 rectangle has a pitch of 400 and takes 24000 bytes.
  const int pitch = width * textureFormat->BytesPerPixel;
  Staging staging;
  if (staging.Get(static_cast<size_t>(pitch) * height, async,
                  L"テクスチャに画像を転送するためのメモリの確保に失敗しました[Graphics_D3D11_BltBmpOrBaseImageToGraph3_"
                  L"NoMipMapBlt]\n") != 0)
    return -1;
  for (int face = 0; face < faces; ++face) {
    ConvertInto(staging.block, pitch, textureFormat, image, alphaImage, face, sourceRect, source, useTransparentColor);
    const D3D11_BOX box = {static_cast<UINT>(destRect.left), static_cast<UINT>(destRect.top), 0,
                           static_cast<UINT>(destRect.right), static_cast<UINT>(destRect.bottom), 1};
    ID3D11DeviceContext_UpdateSubresource_AsyncSafe(t->texture, static_cast<UINT>(face * t->levels), &box,
                                                    staging.block, static_cast<UINT>(pitch), 0, async);
  }
  return 0;
}

// Upload for textures with several levels. Block images need all their levels stored; for plain
// images level 0 is converted and each further level is halved from the one before.
int UploadMip(const GraphSourceImage* source, const GraphicsRect& sourceRect, const GraphicsRect& destRect,
              D3D11GraphTexture* t, const BASEIMAGE* image, const BASEIMAGE* alphaImage,
              const ColorFormat* textureFormat, int useTransparentColor, int async) {
  const int faces = FacesOf(source), levels = t->levels;
  const bool block = BaseImage_IsBlockKind(image->Format.Kind);
  // Compressed levels cannot be computed here, so the image must bring at least as many as the
  // texture has and must cover it completely. Otherwise the next test refuses it.
  if (WholeTexture(destRect, t) && std::max(1, image->MipCount) >= levels && block) {
    for (int face = 0; face < faces; ++face)
      for (int level = 0; level < levels; ++level)
        ID3D11DeviceContext_UpdateSubresource_AsyncSafe(
            t->texture, static_cast<UINT>(face * levels + level), nullptr, BaseImage_LevelPixels(image, face, level),
            BlockRowPitch(BaseImage_LevelSize(t->width, level), image->Format.BitDepth), 0, async);
    return 0;
  }
  if (block) {
    LogBlockRefusal();
    return 0;
  }
  if (!textureFormat) return -1;
  // Plain levels are built here from level 0, whatever levels the image has:
  // its own levels need not be in the texture's format.
  const int width = destRect.right - destRect.left, height = destRect.bottom - destRect.top;
  // Rounds the size up to powers of two. A 100 x 60 rectangle at 4 bytes per pixel gives p = 128,
  // q = 64, a pitch of 512 and `half` = 32768 bytes.
  int p = 1, q = 1;
  while (p < width) p <<= 1;
  while (q < height) q <<= 1;
  const int pitch = p * textureFormat->BytesPerPixel;
  const size_t half = static_cast<size_t>(pitch) * q;
  Staging staging;
  // Two halves of equal size: one holds the level being made, the other the level it is made from.
  // Deeper levels are smaller, so they always fit.
  if (staging.Get(half * 2, async, L"テクスチャへ転送する画像を一時的に格納するメモリ領域の確保に失敗しました\n") != 0)
    return -1;
  for (int face = 0; face < faces; ++face) {
    // Halved at the powers of two, so that every level has a box to halve.
    int w = p, h = q;
    for (int level = 0; level < levels; ++level) {
      // The halves swap roles at every level: even levels are written to the first, odd ones to
      // the second. The pitch stays that of level 0 throughout, which is why it is also the one
      // passed to the copy.
      uint8_t* current = staging.block + half * (level & 1);
      if (level == 0) {
        // The boxes past the image's edge reach into the power-of-two pad:
        // zero, as a new texture's, not what the shared buffer held before.
        std::memset(current, 0, half);
        ConvertInto(current, pitch, textureFormat, image, alphaImage, face, sourceRect, source, useTransparentColor);
      } else {
        // A format the halving does not take keeps the levels the texture has.
        if (BaseImage_HalveBlt(textureFormat, current, pitch, staging.block + half * ((level - 1) & 1), pitch, 0, 0,
                               0, 0, w, h) != 0)
          break;
        // `w` and `h` name the size of the level last written, so they are halved only after
        // HalveBlt has read the previous level with them.
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
      }
      // The destination shrinks with the level by shifting, which can make a thin rectangle empty:
      // 4 to 5 becomes 0 to 0 at level 3. Such a box is widened to one texel below.
      D3D11_BOX box = {static_cast<UINT>(destRect.left >> level), static_cast<UINT>(destRect.top >> level), 0,
                       static_cast<UINT>(destRect.right >> level), static_cast<UINT>(destRect.bottom >> level), 1};
      if (box.right <= box.left) box.right = box.left + 1;
      if (box.bottom <= box.top) box.bottom = box.top + 1;
      // Widening may push the box past the level's edge. In a 100 wide texture the strip 99 to 100
      // is 1 to 1 at level 6, widened to 1 to 2, then cut to the level's width of 1. It is empty
      // again and the level is skipped.
      box.right = std::min<UINT>(box.right, static_cast<UINT>(BaseImage_LevelSize(t->width, level)));
      box.bottom = std::min<UINT>(box.bottom, static_cast<UINT>(BaseImage_LevelSize(t->height, level)));
      if (box.left >= box.right || box.top >= box.bottom) continue;
      ID3D11DeviceContext_UpdateSubresource_AsyncSafe(t->texture, static_cast<UINT>(face * levels + level), &box,
                                                      current, static_cast<UINT>(pitch), 0, async);
    }
  }
  return 0;
}

// A view just released must not stay in the cache as a render target.
void ForgetTargetView(ID3D11RenderTargetView* view) {
  // The same view may have been set in more than one slot, so all eight are checked and not just
  // the first match.
  D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;
  for (int i = 0; i < 8; ++i)
    if (view && cache.targetViews[i] == view) Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, i);
}

void ForgetDepthView(ID3D11DepthStencilView* view) {
  // The null test keeps a missing view from matching an empty depth slot.
  if (view && Graphics_D3D11_StateCache.depthView == view)
    Graphics_D3D11_StateCache_SetDepthStencilTarget(nullptr, nullptr);
}

// Releases everything one record owns. Each target or depth view is taken out of the state cache
// before its release, so the cache never holds a pointer to a freed view. The counts in the record
// are needed for the loops and are cleared last.
void ReleaseRecord(D3D11GraphTexture* t) {
  if (t->targetViews) {
    for (int i = 0; i < t->faces * t->levels; ++i) {
      ForgetTargetView(t->targetViews[i]);
      ReleaseCom(t->targetViews[i], ID3D11RenderTargetView_Release);
    }
    Memory_Free(t->targetViews);
  }
  // Sampled views go through the function that first draws the batched vertices still using them,
  // instead of being released directly.
  if (t->view) Graphics_D3D11_ReleaseShaderResourceView(t->view);
  ReleaseCom(t->multiSample, ID3D11Texture2D_Release);
  ReleaseCom(t->texture, ID3D11Texture2D_Release);
  if (t->depthViews) {
    for (int level = 0; level < t->levels; ++level) {
      ForgetDepthView(t->depthViews[level]);
      ReleaseCom(t->depthViews[level], ID3D11DepthStencilView_Release);
    }
    Memory_Free(t->depthViews);
  }
  if (t->depthView) Graphics_D3D11_ReleaseShaderResourceView(t->depthView);
  ReleaseCom(t->depthTexture, ID3D11Texture2D_Release);
  // Resetting the record makes a second release find nothing to do. The size survives, since it
  // describes the image and not the device objects.
  const int32_t width = t->width, height = t->height;
  *t = {};
  t->width = width;
  t->height = height;
}

template <typename F>
void ForEachGraph(F f) {
  // The cast relies on every handle of this type being a GraphHandleEntry that begins with its
  // header.
  Graphics_ForEachHandle(HandleType_Graph, [&](HandleHeader* header) { f(reinterpret_cast<GraphHandleEntry*>(header)); });
}

}  // namespace

// Hands out the record stored with the source texture. It stays owned by that texture, and a null
// texture gives a null record.
D3D11GraphTexture* Graphics_D3D11_GraphTexture(const GraphSourceTexture* texture) {
  return texture ? static_cast<D3D11GraphTexture*>(texture->backendTexture) : nullptr;
}

// Creates the device objects for every texture of an image and returns 0 at once for an image that
// uses none. It stops at the first failure, with the textures made so far left in their records
// for Graphics_D3D11_ReleaseGraphTextures.
int Graphics_D3D11_Texture_CreateForSourceImage(GraphSourceImage* source, int fromLoaderThread) {
  if (!HasDevice()) return -1;
  if (!source->format.usesTextures) return 0;
  const DXGI_FORMAT format = FormatOf(source);
  if (format == DXGI_FORMAT_UNKNOWN) {
    Log_AddUTF16(L"指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
    return -1;
  }
  UINT count = 1, quality = 0;
  // Multisampling is dropped silently for cube maps and below feature level 10.0; the image is
  // then created with one sample.
  if (source->format.multiSampleCount > 1 && !source->format.cubeMap &&
      Graphics_D3D11_Objects.featureLevel >= D3D_FEATURE_LEVEL_10_0) {
    count = source->format.multiSampleCount;
    quality = source->format.multiSampleQuality;
    Graphics_D3D11_FitMultiSampleParam_AsyncSafe(format, &count, &quality, 0, fromLoaderThread);
    // The fitting call may change both numbers. A texture description with 0 samples is invalid,
    // so 1 is the floor.
    if (count < 1) count = 1;
  }
  for (int i = 0; i < source->textureCount; ++i) {
    GraphSourceTexture& record = source->textures[i];
    D3D11GraphTexture* t = Graphics_D3D11_GraphTexture(&record);
    t->width = record.textureWidth;
    t->height = record.textureHeight;
    if (CreateTextureObjects(source, t, format, count, quality, fromLoaderThread) != 0) return -1;
  }
  return 0;
}

int Graphics_D3D11_ReleaseGraphTextures(GraphSourceImage* source) {
  // Without a device no object of it is left: the shutdown released them all first.
  if (!HasDevice() || !source || !source->format.usesTextures) return 0;
  for (int i = 0; i < source->textureCount; ++i)
    if (D3D11GraphTexture* t = Graphics_D3D11_GraphTexture(&source->textures[i])) ReleaseRecord(t);
  return 0;
}

// Gives up the caller's reference to a view after clearing each place that still names it. The
// caller's own pointer is not changed and must not be used afterwards. Null is accepted.
int Graphics_D3D11_ReleaseShaderResourceView(ID3D11ShaderResourceView* view) {
  if (!view) return 0;
  D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;
  D3D11DrawSettings& settings = Graphics_D3D11_DrawSettings;
  // Batched vertices may still sample it: draw them before its slots go empty.
  const bool inUse = std::find(std::begin(cache.psViews), std::end(cache.psViews), view) != std::end(cache.psViews) ||
                     settings.textureView == view || settings.blendTextureView == view;
  if (HasDevice() && inUse) {
    Graphics_D3D11_FlushVertexBatch(-1, 0);
    MV1_FlushPendingMeshDraw();
  }
  // The slots are emptied after the flush above, because that flush draws with the view and may
  // bind it again.
  ID3D11ShaderResourceView* none = nullptr;
  for (int slot = 0; slot < D3D11ShaderResourceSlots; ++slot)
    if (cache.psViews[slot] == view) Graphics_D3D11_StateCache_SetPSShaderResources(slot, 1, &none);
  if (HasDevice() && settings.textureView == view) Graphics_D3D11_DrawState_SetTexture(nullptr, nullptr);
  if (HasDevice() && settings.blendTextureView == view) Graphics_D3D11_DrawState_SetBlendTexture(nullptr, nullptr, 0, 0);
  // Without a device the settings may still name it: nothing reads them until the next start.
  if (settings.textureView == view) settings.texture = nullptr, settings.textureView = nullptr;
  if (settings.blendTextureView == view) settings.blendTexture = nullptr, settings.blendTextureView = nullptr;
  // The release comes last: until here the pointer is still compared with slots and settings.
  ID3D11ShaderResourceView_Release(view);
  return 0;
}

// Tells the loader which images must be decoded before upload. With a BC1 texture, kind 1 gives 0
// (copied as stored) and kind 5 gives 1. Kinds that are not block formats give 0, as the upload
// converts them itself.
int Graphics_D3D11_Texture_CheckConvertNeeded(GraphSourceImage* source, int kind, int* convertImage, int alphaKind,
                                              int* convertAlpha) {
  // Without a texture every block kind is decoded; DXT2 and DXT4 have no
  // texture format of their own, the others go as stored into their own.
  const DXGI_FORMAT format = HasDevice() && source->format.usesTextures ? FormatOf(source) : DXGI_FORMAT_UNKNOWN;
  const auto needed = [format](int k) {
    if (!BaseImage_IsBlockKind(k)) return 0;
    return BlockFormatOfKind(k) == format && format != DXGI_FORMAT_UNKNOWN ? 0 : 1;
  };
  if (convertImage) *convertImage = needed(kind);
  // An alpha kind of -1 stands for no alpha image, and `convertAlpha` is then left untouched.
  if (convertAlpha && alphaKind != -1) *convertAlpha = needed(alphaKind);
  return 0;
}

// Copies part of an image into a graph at destX, destY. The rectangle is clipped against each
// texture or piece, and each remaining part is uploaded separately. A failure returns -1 at once,
// with the parts already uploaded left in place.
int Graphics_D3D11_BltBmpOrBaseImageToGraph3(const GraphicsRect* sourceRect, int destX, int destY, int graph,
                                             const BASEIMAGE* image, const BASEIMAGE* alphaImage, int,
                                             int useTransparentColor, int perSourceTexture, int fromLoaderThread) {
  if (!HasDevice()) return -1;
  // Vertices batched so far were meant to show the old pixels, so they are drawn before the
  // texture changes.
  Graphics_D3D11_FlushVertexBatch(-1, fromLoaderThread);
  const int block = BaseImage_IsBlockKind(image->Format.Kind) ? 1 : 0;
  const int width = sourceRect->right - sourceRect->left, height = sourceRect->bottom - sourceRect->top;
  if (width <= 0 || height <= 0) return 0;
  GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(graph, fromLoaderThread ? 1 : 0);
  if (!entry || !entry->source) return -1;
  GraphSourceImage* source = entry->source;
  // Picks the upload path for one texture and fails when the texture has not been created. The
  // format is read from the texture itself, so it is the one really in use.
  const auto upload = [&](GraphSourceTexture* texture, const GraphicsRect& destRect, const GraphicsRect& from) {
    D3D11GraphTexture* t = Graphics_D3D11_GraphTexture(texture);
    if (!t || !t->texture) return -1;
    D3D11_TEXTURE2D_DESC desc{};
    ID3D11Texture2D_GetDesc(t->texture, &desc);
    // Blocks go as stored only into a texture of their own format (the core
    // decodes the others): its rows are not pixel rows.
    if (block && BlockFormatOfKind(image->Format.Kind) != desc.Format) return -1;
    const ColorFormat* format = Graphics_D3D11_GetFormatColorFormat(desc.Format);
    return t->levels < 2 ? UploadNoMip(source, from, destRect, t, image, alphaImage, format, useTransparentColor,
                                       fromLoaderThread)
                         : UploadMip(source, from, destRect, t, image, alphaImage, format, useTransparentColor,
                                     fromLoaderThread);
  };
  GraphicsRect destRect, from;
  // Here positions are those of the source image and all its textures are reached. The other path
  // goes through the graph's own pieces, so a graph derived from part of an image changes only
  // that part.
  if (perSourceTexture) {
    for (int i = 0; i < source->textureCount; ++i) {
      if (Graphics_Image_ClipRectToSourceTexture(&source->textures[i], sourceRect->left, sourceRect->top, width,
                                                 height, destX, destY, &destRect, &from, block) < 0)
        continue;
      if (upload(&source->textures[i], destRect, from) < 0) return -1;
    }
    return 0;
  }
  for (int i = 0; i < entry->pieceCount; ++i) {
    const GraphTexturePiece& piece = entry->pieces[i];
    if (Graphics_Image_ClipRectToDrawPiece(&piece, sourceRect->left, sourceRect->top, width, height, destX, destY,
                                           &destRect, &from, block) < 0)
      continue;
    if (upload(piece.texture, destRect, from) < 0) return -1;
  }
  return 0;
}

// Grows the shared block when it is too small and never shrinks it. After 24000 bytes a request
// for 10000 keeps the block. Growing does not carry the old contents over and may move the block,
// so pointers taken earlier are invalid after a call.
int Graphics_D3D11_Texture_SetupCommonBuffer(int bytes) {
  if (commonBuffer.size >= bytes) return 0;
  Memory_Free(commonBuffer.block);
  commonBuffer.block = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(bytes), __FILE__, __LINE__));
  if (!commonBuffer.block) {
    Log_AddUTF16(L"テクスチャに画像を転送するためのメモリの確保に失敗しました[Graphics_D3D11_Texture_SetupCommonBuffer]\n");
    // The old block is already gone, so the size must say so; otherwise the next small request
    // would succeed with a null block.
    commonBuffer.size = 0;
    return -1;
  }
  commonBuffer.size = bytes;
  return 0;
}

void Graphics_D3D11_Texture_ReleaseCommonBuffer() {
  Memory_Free(commonBuffer.block);
  commonBuffer = {};
}

// Copies one level of one slice to a texture the CPU can read and maps it. On success `image`
// points straight into the mapped memory, and the caller must unmap and release `*staging` when
// finished with it. Nothing is left allocated on failure.
int Graphics_D3D11_Texture_MapForRead(ID3D11Texture2D* texture, int slice, int mipLevel, const GraphicsRect* rect,
                                      BASEIMAGE* image, ID3D11Texture2D** staging) {
  if (!HasDevice() || !texture) return -1;
  Graphics_D3D11_FlushVertexBatch(-1, 0);
  D3D11_TEXTURE2D_DESC desc{};
  ID3D11Texture2D_GetDesc(texture, &desc);
  const ColorFormat* format = Graphics_D3D11_GetFormatColorFormat(desc.Format);
  if (!format) return -1;
  const int width = BaseImage_LevelSize(static_cast<int>(desc.Width), mipLevel);
  const int height = BaseImage_LevelSize(static_cast<int>(desc.Height), mipLevel);
  const GraphicsRect r = rect ? *rect : GraphicsRect{0, 0, width, height};
  // The rectangle is in pixels of the chosen level, not of level 0. It is refused when empty or
  // partly outside, not clipped.
  if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height || r.left >= r.right || r.top >= r.bottom)
    return -1;
  // With 4 levels, slice 2 at level 1 is subresource 1 + 2 * 4 = 9.
  const UINT subresource = static_cast<UINT>(mipLevel + slice * static_cast<int>(desc.MipLevels));
  ID3D11Texture2D* copy = nullptr;
  // CopyResource below needs two textures of the same size, level count, slice count and sample
  // count. Anything but a plain texture is therefore first reduced to one that holds just the
  // wanted level.
  if (desc.SampleDesc.Count > 1 || desc.ArraySize > 1 || desc.MipLevels > 1) {
    if (Graphics_D3D11_CreateTexture(Graphics_D3D11_PlainTextureDesc(width, height, desc.Format, 0), &copy) != 0) {
      Log_AddUTF16(L"ダウンサンプリング用テクスチャの作成に失敗しました\n");
      return -1;
    }
    // A single-sample level or slice is copied: a resolve takes only multisampled sources.
    if (desc.SampleDesc.Count > 1) {
      ID3D11DeviceContext_ResolveSubresource(copy, 0, texture, subresource, desc.Format);
    } else {
      ID3D11DeviceContext_CopySubresourceRegion(copy, 0, 0, 0, 0, texture, subresource, nullptr);
    }
  }
  ID3D11Texture2D* readable = nullptr;
  const D3D11_TEXTURE2D_DESC readableDesc =
      Graphics_D3D11_PlainTextureDesc(width, height, desc.Format, 0, D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ);
  if (Graphics_D3D11_CreateTexture(readableDesc, &readable) != 0) {
    Log_AddUTF16(L"描画対象バッファ読み取り用のテクスチャの作成に失敗しました\n");
    if (copy) ID3D11Texture2D_Release(copy);
    return -1;
  }
  // The whole level is copied; the rectangle is applied later through the pixel pointer.
  ID3D11DeviceContext_CopyResource(readable, copy ? copy : texture);
  if (copy) ID3D11Texture2D_Release(copy);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (ID3D11DeviceContext_Map(readable, 0, D3D11_MAP_READ, 0, &mapped) != S_OK) {
    Log_AddUTF16(L"描画対象バッファ読み取り用のテクスチャのマッピングに失敗しました\n");
    ID3D11Texture2D_Release(readable);
    return -1;
  }
  *image = BASEIMAGE{};
  image->Format = *format;
  image->Width = r.right - r.left;
  image->Height = r.bottom - r.top;
  // The driver chooses the row pitch and may pad rows, so width times bytes per pixel must not be
  // used in its place.
  image->Pitch = static_cast<int32_t>(mapped.RowPitch);
  // With a row pitch of 1024 and 4 bytes per pixel, a rectangle starting at left 3, top 2 begins 2
  // * 1024 + 3 * 4 = 2060 bytes into the mapping.
  image->Pixels = static_cast<uint8_t*>(mapped.pData) + static_cast<size_t>(mapped.RowPitch) * r.top +
                  static_cast<size_t>(format->BytesPerPixel) * r.left;
  *staging = readable;
  return 0;
}

// Brings the sampled texture up to date with what was drawn. Without a multisample texture it does
// nothing, as drawing then went to the sampled texture directly.
void Graphics_D3D11_Texture_ResolveMultiSample(D3D11GraphTexture* texture, int subresource, DXGI_FORMAT format) {
  if (!texture || !texture->multiSample || !texture->texture) return;
  ID3D11DeviceContext_ResolveSubresource(texture->texture, static_cast<UINT>(subresource), texture->multiSample,
                                         static_cast<UINT>(subresource), format);
}

// Fills a graph with one colour by clearing its render targets. Returns 0 when done, -1 on failure
// and 2 when the graph is no draw target and the caller has to fill it another way.
int Graphics_D3D11_FillGraph(GraphHandleEntry* graph, int red, int green, int blue, int alpha, int fromLoaderThread) {
  if (!HasDevice()) return -1;
  if (!graph || !graph->source) return -1;
  // A graph that cannot be drawn into is filled by an upload of the caller's.
  if (!graph->source->format.drawTarget) return 2;
  Graphics_D3D11_FlushVertexBatch(-1, fromLoaderThread);
  // Direct3D takes the clear colour as floats, so 0 to 255 becomes 0 to 1; 51, for example,
  // becomes 0.2.
  const float colour[4] = {red / 255.0f, green / 255.0f, blue / 255.0f, alpha / 255.0f};
  for (int i = 0; i < graph->pieceCount; ++i) {
    D3D11GraphTexture* t = Graphics_D3D11_GraphTexture(graph->pieces[i].texture);
    if (!t || !t->targetViews || !t->targetViews[0]) return -1;
    ID3D11DeviceContext_ClearRenderTargetView_AsyncSafe(t->targetViews[0], colour, fromLoaderThread);
    // The view clears the multisample texture, so the colour has to be resolved before the graph
    // can be sampled with it.
    if (t->multiSample) Graphics_D3D11_Texture_ResolveMultiSample(t, 0, FormatOf(graph->source));
  }
  return 0;
}

// Copies a rectangle of a graph or, when `source` is null, of the back screen into another graph.
// A destination that can be drawn into gets a quad on the GPU; any other goes through a read lock
// and an upload.
int Graphics_D3D11_BltDrawScreenToGraph(GraphHandleEntry* destination, GraphHandleEntry* source, int sourceHandle,
                                        int surface, int mipLevel, int, int, int x1, int y1, int x2, int y2,
                                        int destX, int destY) {
  if (!HasDevice() || !destination || !destination->source) return -1;
  Graphics_D3D11_FlushVertexBatch(-1, 0);
  const GraphicsRect rect = {x1, y1, x2, y2};
  if (!destination->source->format.drawTarget) {
    return Graphics_Screen_BltThroughReadLock(&rect, source ? sourceHandle : -1, surface, mipLevel, destX, destY,
                                              destination->header.handle);
  }
  // A graph derived from part of an image lies further into its texture.
  const auto pieceTexture = [](const GraphHandleEntry* graph, POINT* origin) {
    *origin = {0, 0};
    if (graph->pieceCount < 1) return FirstTexture(graph);
    const GraphTexturePiece& piece = graph->pieces[0];
    *origin = {piece.sourceX - piece.destX, piece.sourceY - piece.destY};
    return Graphics_D3D11_GraphTexture(piece.texture);
  };
  ID3D11Texture2D* from = nullptr;
  ID3D11ShaderResourceView* fromView = nullptr;
  POINT fromOrigin{}, toOrigin{};
  if (source) {
    D3D11GraphTexture* t = pieceTexture(source, &fromOrigin);
    if (!t) return -1;
    // The quad samples the single-sample texture, which lacks the latest drawing until this
    // resolve.
    if (t->multiSample) Graphics_D3D11_Texture_ResolveMultiSample(t, 0, FormatOf(source->source));
    from = t->texture;
    fromView = t->view;
  } else {
    BackScreen(&from, nullptr, &fromView);
  }
  D3D11GraphTexture* to = pieceTexture(destination, &toOrigin);
  if (!from || !fromView || !to || !to->targetViews) return -1;
  const RECT sourceRect = {x1 + fromOrigin.x, y1 + fromOrigin.y, x2 + fromOrigin.x, y2 + fromOrigin.y};
  // The destination has the size of the source rectangle, so texels map one to one and point
  // sampling copies them exactly.
  const RECT destRect = {destX + toOrigin.x, destY + toOrigin.y, destX + toOrigin.x + (x2 - x1),
                         destY + toOrigin.y + (y2 - y1)};
  return Graphics_D3D11_ShaderStretchBlt({from, fromView, &sourceRect}, DrawnTexture(to), to->targetViews[0], &destRect,
                                         0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
}

// Maps part of a draw target for reading. `view` stays valid until
// Graphics_D3D11_UnlockScreenForRead. There is one lock at a time: a new one ends the previous, so
// an earlier view must no longer be used.
int Graphics_D3D11_LockScreenForRead(const GraphicsRect* rect, BASEIMAGE* view, int, GraphHandleEntry* graph,
                                     int surface, int mipLevel, int, int piece) {
  if (!HasDevice()) return -1;
  Graphics_D3D11_FlushVertexBatch(-1, 0);
  Graphics_D3D11_UnlockScreenForRead();
  ID3D11Texture2D* texture = nullptr;
  GraphicsRect r = *rect;
  if (graph && graph->source && graph->source->format.usesTextures && graph->pieceCount > 0) {
    // One call reads one piece, and a piece number out of range is brought to the nearest existing
    // one.
    const GraphTexturePiece& p = graph->pieces[std::clamp(piece, 0, graph->pieceCount - 1)];
    // The rectangle is in graph space; the piece may start further into its texture.
    const int dx = p.sourceX - p.destX, dy = p.sourceY - p.destY;
    r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    // The drawn texture is taken, so a multisample target is read with its latest contents;
    // Graphics_D3D11_Texture_MapForRead resolves it into a temporary copy. A graph without
    // textures leaves `texture` null and the lock fails there.
    if (D3D11GraphTexture* t = Graphics_D3D11_GraphTexture(p.texture)) texture = DrawnTexture(t);
  } else if (!graph) {
    BackScreen(&texture, nullptr, nullptr);
  }
  if (Graphics_D3D11_Texture_MapForRead(texture, surface, mipLevel, &r, view, &lockStaging) != 0) {
    Log_AddUTF16(L"描画対象バッファのロックに失敗しました\n");
    return -1;
  }
  return 0;
}

// Without a lock this does nothing, so it can be called as a precaution, as the lock and the
// release of all handle objects do.
int Graphics_D3D11_UnlockScreenForRead() {
  if (!lockStaging) return 0;
  ID3D11DeviceContext_Unmap(lockStaging, 0);
  ID3D11Texture2D_Release(lockStaging);
  lockStaging = nullptr;
  return 0;
}

// Switches the main render target: draw what is batched, unbind textures, resolve the old target,
// bind the new one, then choose its depth. The face, level and depth of the new target come from
// Graphics_DrawState, which must already describe it when this is called.
int Graphics_D3D11_SetDrawScreen(int, int oldSurface, int oldMipLevel, GraphHandleEntry* newGraph,
                                 GraphHandleEntry* oldGraph, ShadowMapHandleEntry* newShadowMap,
                                 ShadowMapHandleEntry*) {
  if (!HasDevice()) return -1;
  Graphics_D3D11_FlushVertexBatch(-1, 0);
  Graphics_D3D11_DrawState_SetTexture(nullptr, nullptr);
  // No texture may stay bound while it is a render target.
  static ID3D11ShaderResourceView* const kNone[D3D11ShaderResourceSlots] = {};
  Graphics_D3D11_StateCache_SetPSShaderResources(0, D3D11ShaderResourceSlots, kNone);
  // The old graph may be sampled from now on, so its multisample contents are resolved while it is
  // being left.
  if (D3D11GraphTexture* old = FirstTexture(oldGraph); old && old->multiSample) {
    // The previous target's own face and level, not those of the new one.
    Graphics_D3D11_Texture_ResolveMultiSample(old, oldMipLevel + oldSurface * old->levels, FormatOf(oldGraph->source));
  }
  ID3D11Texture2D* texture = nullptr;
  // The order sets the priority: a target supplied by the mask wins, then the shadow map, then the
  // graph or the back screen.
  ID3D11RenderTargetView* view = Graphics_D3D11_Mask_ActiveTarget(&texture);
  if (!view && newShadowMap) {
    const D3D11ShadowMapObjects& shadow = *Graphics_D3D11_ShadowMapObjects(newShadowMap);
    texture = shadow.texture;
    view = shadow.target;
  }
  if (!view && Graphics_D3D11_DrawScreenTarget(newGraph, &texture, nullptr, &view) != 0) return -1;
  Graphics_D3D11_StateCache_SetRenderTarget(texture, view, 0);
  Graphics_D3D11_ApplyDepthBuffer();
  return 0;
}

// Finds what slot 0 draws into, with a null graph meaning the back screen. For a multisample
// graph, `texture` is the drawn texture while `view` belongs to the resolved one. `view` and
// `target` may be null.
int Graphics_D3D11_DrawScreenTarget(GraphHandleEntry* graph, ID3D11Texture2D** texture,
                                     ID3D11ShaderResourceView** view, ID3D11RenderTargetView** target) {
  if (!graph) {
    BackScreen(texture, target, view);
    return *texture ? 0 : -1;
  }
  D3D11GraphTexture* t = FirstTexture(graph);
  if (!t || !t->targetViews) return -1;
  // The stored face and level may not exist in this texture, so both are clamped before they index
  // the view array.
  const int face = std::clamp(static_cast<int>(Graphics_DrawState.renderTargetSurfaces[0]), 0, t->faces - 1);
  const int level = std::clamp(static_cast<int>(Graphics_DrawState.renderTargetMipLevels[0]), 0, t->levels - 1);
  *texture = DrawnTexture(t);
  if (view) *view = t->view;
  if (target) *target = t->targetViews[face * t->levels + level];
  return 0;
}

// Binds a graph to one of the eight render target slots. A handle that is no texture graph empties
// the slot instead, and a graph that cannot be drawn into gives -1 with the old binding kept.
int Graphics_D3D11_SetRenderTargetN(int index, int graph, int surface, int mipLevel) {
  if (!HasDevice() || index < 0 || index > 7) return -1;
  Graphics_D3D11_FlushVertexBatch(-1, 0);
  Graphics_D3D11_DrawState_SetTexture(nullptr, nullptr);
  GraphicsDrawState& core = Graphics_DrawState;
  // What was drawn through this slot is resolved first, at the face and level it was bound with,
  // since the new binding replaces them.
  if (GraphHandleEntry* current = GraphOf(core.renderTargets[index])) {
    D3D11GraphTexture* t = FirstTexture(current);
    if (t && t->multiSample)
      Graphics_D3D11_Texture_ResolveMultiSample(
          t, core.renderTargetMipLevels[index] + core.renderTargetSurfaces[index] * t->levels, FormatOf(current->source));
  }
  if (GraphHandleEntry* entry = GraphOf(graph)) {
    D3D11GraphTexture* t = FirstTexture(entry);
    if (!entry->source->format.drawTarget || !t || !t->targetViews) return -1;
    const int face = std::clamp(surface, 0, t->faces - 1), level = std::clamp(mipLevel, 0, t->levels - 1);
    const int bound =
        Graphics_D3D11_StateCache_SetRenderTarget(DrawnTexture(t), t->targetViews[face * t->levels + level], index);
    // All slots share one depth buffer, and it follows slot 0, so the others leave it alone.
    if (index == 0) Graphics_D3D11_ApplyDepthBuffer();
    return bound;
  }
  core.renderTargets[index] = core.renderTargetSurfaces[index] = core.renderTargetMipLevels[index] = 0;
  Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, index);
  return 0;
}

// Chooses the depth for the target in slot 0: the shadow map's, else the graph's own, else the
// main one, else none. Call it after slot 0 in Graphics_DrawState changes, because the choice is
// made from there.
int Graphics_D3D11_ApplyDepthBuffer() {
  if (!HasDevice()) return -1;
  const D3D11DepthBuffer& main = Graphics_D3D11_DepthBuffer;
  if (ShadowMapHandleEntry* shadowMap = Graphics_ShadowMap_GetEntry(Graphics_DrawState.renderTargets[0], 0)) {
    const D3D11ShadowMapObjects& shadow = *Graphics_D3D11_ShadowMapObjects(shadowMap);
    return Graphics_D3D11_StateCache_SetDepthStencilTarget(shadow.depthTexture, shadow.depthView);
  }
  GraphHandleEntry* graph = GraphOf(Graphics_DrawState.renderTargets[0]);
  const D3D11GraphTexture* t = FirstTexture(graph);
  if (!t) return Graphics_D3D11_StateCache_SetDepthStencilTarget(main.texture, main.view);
  if (t->depthTexture && t->depthViews) {
    const int level = std::clamp(static_cast<int>(Graphics_DrawState.renderTargetMipLevels[0]), 0, t->levels - 1);
    return Graphics_D3D11_StateCache_SetDepthStencilTarget(t->depthTexture, t->depthViews[level]);
  }
  // Direct3D needs colour and depth of equal size and sample count. A 256 x 256 graph without its
  // own depth on a 640 x 480 screen therefore gets none, while a single-sample 640 x 480 one
  // shares the main buffer.
  if (t->width == main.width && t->height == main.height && t->sampleCount <= 1)
    return Graphics_D3D11_StateCache_SetDepthStencilTarget(main.texture, main.view);
  return Graphics_D3D11_StateCache_SetDepthStencilTarget(nullptr, nullptr);
}

// Replaces the main depth buffer with one of the current screen size, binds it and clears it to
// the far end. A failure at any step releases the rest, so the record is either complete or empty.
int Graphics_D3D11_DepthBuffer_Create() {
  Graphics_D3D11_DepthBuffer_Release();
  if (!HasDevice()) return -1;
  Log_AddUTF16(L"深度バッファを作成します.... ");
  D3D11DepthBuffer& depth = Graphics_D3D11_DepthBuffer;
  GetMainScreenSizeSetting(&depth.width, &depth.height);
  // 16 bits: the screen asks for no other depth.
  depth.bits = 16;
  constexpr int kDepthIndex = 0;
  const D3D11_TEXTURE2D_DESC desc = Graphics_D3D11_PlainTextureDesc(
      depth.width, depth.height, Graphics_D3D11_TextureFormatTable[51 + kDepthIndex], D3D11_BIND_DEPTH_STENCIL);
  if (desc.Format == DXGI_FORMAT_UNKNOWN || Graphics_D3D11_CreateTexture(desc, &depth.texture) != 0) {
    Log_AddUTF16(L"深度バッファ用 Texture2D の作成に失敗しました\n");
    Graphics_D3D11_DepthBuffer_Release();
    return -1;
  }
  D3D11_DEPTH_STENCIL_VIEW_DESC viewDesc{};
  viewDesc.Format = Graphics_D3D11_DepthFormats.depthView[kDepthIndex];
  viewDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
  if (ID3D11Device_CreateDepthStencilView(depth.texture, &viewDesc, &depth.view) != S_OK) {
    Log_AddUTF16(L"深度バッファ用 DepthStencilView の作成に失敗しました\n");
    Graphics_D3D11_DepthBuffer_Release();
    return -1;
  }
  Graphics_D3D11_StateCache_SetDepthStencilTarget(depth.texture, depth.view);
  ID3D11DeviceContext_ClearDepthStencilView(depth.view, D3D11_CLEAR_DEPTH, 1.0f, 0);
  Log_AddUTF16(L"成功\n");
  return 0;
}

// The view leaves the state cache before it is released. Clearing the record also zeroes the size,
// so no graph target matches a buffer that is gone.
void Graphics_D3D11_DepthBuffer_Release() {
  D3D11DepthBuffer& depth = Graphics_D3D11_DepthBuffer;
  ForgetDepthView(depth.view);
  ReleaseCom(depth.view, ID3D11DepthStencilView_Release);
  ReleaseCom(depth.texture, ID3D11Texture2D_Release);
  depth = {};
}

// Releases the device objects of all handles while the handles themselves stay, so that
// Graphics_D3D11_RecreateHandleObjects can build them again. The final calls empty the texture,
// target and depth slots of the state cache.
int Graphics_D3D11_ReleaseHandleObjects() {
  // The texture kept by a read lock belongs to the device too and is in no handle's record, so it
  // is dropped separately.
  Graphics_D3D11_UnlockScreenForRead();
  ForEachGraph([](GraphHandleEntry* graph) {
    // A load thread may still be creating or filling these textures, so its work has to end before
    // they are released.
    Handle_WaitASyncLoad(graph->header.handle);
    if (!graph->source) return;
    Graphics_D3D11_ReleaseGraphTextures(graph->source);
    // A movie draws into its graph again only once it knows the surface is new.
    if (graph->source->movieHandle != -1) Movie_MarkSurfaceLost(graph->source->movieHandle);
  });
  Graphics_D3D11_ReleaseProgrammableObjects();
  Graphics_D3D11_Shader_ReleaseHandleObjects();
  static ID3D11ShaderResourceView* const kNone[D3D11ShaderResourceSlots] = {};
  Graphics_D3D11_StateCache_SetPSShaderResources(0, D3D11ShaderResourceSlots, kNone);
  for (int i = 0; i < 8; ++i) Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, i);
  Graphics_D3D11_StateCache_SetDepthStencilTarget(nullptr, nullptr);
  return 0;
}

// Counterpart of Graphics_D3D11_ReleaseHandleObjects, to be called once a device exists again. A
// graph whose textures cannot be created does not stop the others, and the result is 0 in any
// case.
int Graphics_D3D11_RecreateHandleObjects() {
  ForEachGraph([](GraphHandleEntry* graph) {
    if (graph->source) Graphics_D3D11_Texture_CreateForSourceImage(graph->source, 0);
    // The new textures have lost their pixels: whoever registered for it fills them again.
    if (graph->lostFlag) *graph->lostFlag = 1;
  });
  Graphics_D3D11_RecreateProgrammableObjects();
  Graphics_D3D11_Shader_RecreateHandleObjects();
  return 0;
}
