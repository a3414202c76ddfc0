/*
 * Creates, fills and releases the Direct3D 11 objects behind vertex buffer, index buffer and
 * shadow map handles, releases those of shader constant buffers, and builds a lookup volume for
 * maximum brightness. Buffer and shadow map objects live inside the handle entry's own backend
 * bytes, reached through two casting accessors. Creation and release work on one handle at a time,
 * and the last two methods run them over all existing handles. Releasing handle objects does
 * nothing without a device, so it has to happen while the device still exists.
 */
#include "Direct3D11/GraphicsD3D11HandleObjects.h"

#include <initializer_list>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Direct3D11/GraphicsD3D11Brightness.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11Formats.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11Texture.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Windows/DeviceWrappers.h"

D3D11MaxBrightVolume Graphics_D3D11_MaxBrightVolume;

// The objects are laid over the entry's backend bytes, so a larger struct would run into whatever
// follows them.
static_assert(sizeof(D3D11BufferObject) <= GraphicsBackendObjectBytes, "the buffer must fit its room");
static_assert(sizeof(D3D11ShadowMapObjects) <= GraphicsBackendObjectBytes, "the shadow map must fit its room");

namespace {

bool HasDevice() { return Graphics_D3D11_Objects.device != nullptr; }

// colorKind indexes Graphics_D3D11_TextureFormatTable. depthIndex picks one of the three depths: 0
// is 16-bit, 2 is 32-bit.
struct ShadowMapFormat {
  int colorKind;
  int depthIndex;
};

// floatFormat matters only at 16 bits. Any other bit count gets kind 44 with 32-bit depth, so the
// 24-bit depth is not used for shadow maps.
ShadowMapFormat ShadowMapFormatOf(const ShadowMapHandleEntry* entry) {
  if (entry->bits == 16) return {entry->floatFormat ? 43 : 42, 0};
  return {44, 2};
}

}  // namespace

D3D11BufferObject* Graphics_D3D11_BufferObject(BufferHandleEntry* entry) {
  return reinterpret_cast<D3D11BufferObject*>(entry->backend);
}
D3D11ShadowMapObjects* Graphics_D3D11_ShadowMapObjects(ShadowMapHandleEntry* entry) {
  return reinterpret_cast<D3D11ShadowMapObjects*>(entry->backend);
}

int Graphics_D3D11_Buffer_Create(BufferHandleEntry* entry) {
  if (!HasDevice() || entry->elementSize <= 0 || entry->elementCount <= 0) return -1;
  D3D11BufferObject* object = Graphics_D3D11_BufferObject(entry);
  const bool index = Graphics_Buffer_IsIndexBuffer(entry);
  // A buffer from an earlier creation is given back first, so calling this again for the same
  // handle does not leak.
  ReleaseCom(object->buffer, ID3D11Buffer_Release);
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = static_cast<UINT>(entry->elementCount) * static_cast<UINT>(entry->elementSize);
  // Default usage is what lets Graphics_D3D11_Buffer_SetData write through UpdateSubresource.
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = index ? D3D11_BIND_INDEX_BUFFER : D3D11_BIND_VERTEX_BUFFER;
  if (ID3D11Device_CreateBuffer(&desc, nullptr, &object->buffer) != S_OK) {
    object->buffer = nullptr;
    Log_AddUTF16(index ? L"インデックスバッファハンドル用のインデックスバッファの作成に失敗しました\n"
                       : L"頂点バッファハンドル用の頂点バッファの作成に失敗しました\n");
    return -1;
  }
  // Restores the contents from the copy in system memory, for example after the device was
  // recreated. Without a copy the buffer stays undefined until data is set. This runs after
  // creation because SetData needs the device buffer.
  if (entry->systemCopy) Graphics_D3D11_Buffer_SetData(&entry->header, 0, entry->systemCopy, entry->elementCount);
  return 0;
}

// The box is checked against the buffer: a range past its end would write
// outside it.
int Graphics_D3D11_Buffer_SetData(HandleHeader* buffer, int first, const void* data, int count) {
  if (!HasDevice()) return -1;
  BufferHandleEntry* entry = Graphics_Buffer_OfHeader(buffer);
  ID3D11Buffer* device = Graphics_D3D11_BufferObject(entry)->buffer;
  // The subtraction avoids overflow in first + count. With 100 elements, first = 90 and count = 20
  // fail because 90 > 80.
  if (!device || !data || first < 0 || count <= 0 || first > entry->elementCount - count) return -1;
  const UINT size = static_cast<UINT>(entry->elementSize);
  // For a buffer the box counts bytes from left to right, and the other two axes must be 0 to 1.
  // First 10, count 5 and element size 32 give bytes 320 to 480.
  const D3D11_BOX box = {static_cast<UINT>(first) * size, 0, 0, static_cast<UINT>(first + count) * size, 1, 1};
  ID3D11DeviceContext_UpdateSubresource_AsyncSafe(device, 0, &box, data, 0, 0, 0);
  return 0;
}

int Graphics_D3D11_ReleaseBuffer(HandleHeader* buffer) {
  if (!HasDevice()) return 0;
  ReleaseCom(Graphics_D3D11_BufferObject(Graphics_Buffer_OfHeader(buffer))->buffer, ID3D11Buffer_Release);
  return 0;
}

int Graphics_D3D11_ShaderConstantBuffer_Release(HandleHeader* buffer) {
  // Here the entry's data points to the place holding the buffer pointer, not to the buffer
  // itself, and it may be null.
  auto* held = static_cast<ID3D11Buffer**>(reinterpret_cast<ShaderConstantBufferEntry*>(buffer)->data);
  if (HasDevice() && held) ReleaseCom(*held, ID3D11Buffer_Release);
  return 0;
}

// Makes the depth half and the colour half separately, each only if its texture is missing. A
// failure returns without undoing anything; objects made so far stay in the entry until
// Graphics_D3D11_ReleaseShadowMapTextures frees them.
int Graphics_D3D11_CreateShadowMapTextures(ShadowMapHandleEntry* entry, int fromLoaderThread) {
  if (!HasDevice() || entry->width <= 0 || entry->height <= 0) return -1;
  const ShadowMapFormat format = ShadowMapFormatOf(entry);
  const DXGI_FORMAT color = Graphics_D3D11_TextureFormatTable[format.colorKind];
  // Tested before the entry is changed or anything is created, so an unsupported format leaves the
  // handle as it was.
  if (color == DXGI_FORMAT_UNKNOWN) {
    Log_AddUTF16(L"シャドウマップデータ用のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
    return -1;
  }
  entry->colorKind = format.colorKind;
  entry->depthIndex = format.depthIndex;
  D3D11ShadowMapObjects& o = *Graphics_D3D11_ShadowMapObjects(entry);
  const int async = fromLoaderThread;
  if (!o.depthTexture) {
    // Kinds 51 to 53 are the depth textures, so depthIndex 2 takes kind 53. The texture is bound
    // for depth only; shaders read the colour texture below instead.
    const D3D11_TEXTURE2D_DESC desc = Graphics_D3D11_PlainTextureDesc(
        entry->width, entry->height, Graphics_D3D11_TextureFormatTable[51 + format.depthIndex],
        D3D11_BIND_DEPTH_STENCIL);
    if (Graphics_D3D11_CreateTexture(desc, &o.depthTexture, async) != 0) {
      Log_AddUTF16(L"シャドウマップ用深度バッファテクスチャの作成に失敗しました\n");
      return -1;
    }
    D3D11_DEPTH_STENCIL_VIEW_DESC viewDesc{};
    // The view's format comes from its own table and need not equal the texture's format.
    viewDesc.Format = Graphics_D3D11_DepthFormats.depthView[format.depthIndex];
    viewDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    if (ID3D11Device_CreateDepthStencilView_AsyncSafe(o.depthTexture, &viewDesc, &o.depthView, async) != S_OK) {
      o.depthView = nullptr;
      Log_AddUTF16(L"シャドウマップ用深度ステンシルビューの作成に失敗しました\n");
      return -1;
    }
  }
  if (!o.texture) {
    // Bound both ways because the shadow pass draws into it and later draws sample it.
    const D3D11_TEXTURE2D_DESC desc = Graphics_D3D11_PlainTextureDesc(
        entry->width, entry->height, color, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
    if (Graphics_D3D11_CreateTexture(desc, &o.texture, async) != 0) {
      Log_AddUTF16(L"シャドウマップ用テクスチャの作成に失敗しました\n");
      return -1;
    }
    D3D11_RENDER_TARGET_VIEW_DESC targetDesc{};
    targetDesc.Format = color;
    targetDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    if (ID3D11Device_CreateRenderTargetView_AsyncSafe(o.texture, &targetDesc, &o.target, async) != S_OK) {
      o.target = nullptr;
      Log_FormatUTF16(L"シャドウマップ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d ",
                      static_cast<int>(color), entry->width, entry->height);
      return -1;
    }
    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
    viewDesc.Format = color;
    viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    viewDesc.Texture2D.MipLevels = 1;
    if (ID3D11Device_CreateShaderResourceView_AsyncSafe(o.texture, &viewDesc, &o.view, async) != S_OK) {
      o.view = nullptr;
      Log_FormatUTF16(L"シャドウマップ用シェーダーリソースビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d ",
                      static_cast<int>(color), entry->width, entry->height);
      return -1;
    }
  }
  return 0;
}

int Graphics_D3D11_ReleaseShadowMapTextures(ShadowMapHandleEntry* entry) {
  if (!HasDevice()) return 0;
  D3D11ShadowMapObjects& o = *Graphics_D3D11_ShadowMapObjects(entry);
  D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;
  // The cache must not keep what is released as a target.
  for (int i = 0; i < 8; ++i)
    if (o.target && cache.targetViews[i] == o.target) Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, i);
  // The same holds for the depth target: it is unbound before its view goes.
  if (o.depthView && cache.depthView == o.depthView) Graphics_D3D11_StateCache_SetDepthStencilTarget(nullptr, nullptr);
  ReleaseCom(o.texture, ID3D11Texture2D_Release);
  // The shader view has its own release function, so its pointer is cleared by hand afterwards.
  if (o.view) Graphics_D3D11_ReleaseShaderResourceView(o.view);
  o.view = nullptr;
  ReleaseCom(o.target, ID3D11RenderTargetView_Release);
  ReleaseCom(o.depthTexture, ID3D11Texture2D_Release);
  ReleaseCom(o.depthView, ID3D11DepthStencilView_Release);
  return 0;
}

// The bytes are (red, green, blue, 255), so that a shader reads red in .r of
// the R8G8B8A8 texture.
int Graphics_D3D11_CreateMaxBrightVolumeTexture() {
  if (!HasDevice()) return -1;
  // Starting from an empty volume lets this be called repeatedly without leaking.
  Graphics_D3D11_ReleaseMaxBrightVolumeTexture();
  D3D11MaxBrightVolume& volume = Graphics_D3D11_MaxBrightVolume;
  // Half of 256, so each texel stands for two colour levels per channel and index x means level 2
  // * x, from 0 to 254. The whole block takes 128 * 128 * 128 * 4 = 8388608 bytes.
  constexpr int kSize = 128;
  D3D11_TEXTURE3D_DESC desc{};
  desc.Width = desc.Height = desc.Depth = kSize;
  desc.MipLevels = 1;
  desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  // Releases whatever was made so far, so the volume ends up with either both texture and view or
  // neither.
  const auto fail = [](const wchar_t* text) {
    Log_AddUTF16(text);
    Graphics_D3D11_ReleaseMaxBrightVolumeTexture();
    return -1;
  };
  if (ID3D11Device_CreateTexture3D(&desc, nullptr, &volume.texture) != S_OK) {
    volume.texture = nullptr;
    return fail(L"RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました\n");
  }
  D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
  viewDesc.Format = desc.Format;
  viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
  viewDesc.Texture3D.MipLevels = 1;
  if (ID3D11Device_CreateShaderResourceView(volume.texture, &viewDesc, &volume.view) != S_OK) {
    volume.view = nullptr;
    return fail(L"RGBカラーを輝度を最大にしたRGB値に変換する為のボリュームテクスチャ用シェーダーリソースビューの作成に失敗しました\n");
  }
  MemoryBuffer block = Memory_AllocBuffer(static_cast<uint64_t>(kSize) * kSize * kSize * 4, __FILE__, __LINE__);
  if (!block) return fail(L"RGBカラーを輝度を最大にしたRGB値に変換するための転送元用メモリの確保に失敗しました\n");
  unsigned char* texel = block.get();
  for (int z = 0; z < kSize; ++z) {
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x, texel += 4) {
        // Very dark colours, with every channel at most 2 * 7 = 14, become white. Black has no
        // strongest channel to scale up, and near-black would turn tiny differences into strong
        // colours.
        if (x < 8 && y < 8 && z < 8) {
          texel[0] = texel[1] = texel[2] = 255;
        } else {
          Graphics_RGBToMaxBrightnessRGB(2 * x, 2 * y, 2 * z, &texel[0], &texel[1], &texel[2]);
        }
        texel[3] = 255;
      }
    }
  }
  const D3D11_BOX box = {0, 0, 0, kSize, kSize, kSize};
  // x (red) runs fastest, then y, then z, which gives 512 bytes per row and 65536 per slice. The
  // call copies the data before returning, so the block can be freed at the end of the method.
  ID3D11DeviceContext_UpdateSubresource(volume.texture, 0, &box, block.get(), kSize * 4, kSize * kSize * 4);
  return 0;
}

void Graphics_D3D11_ReleaseMaxBrightVolumeTexture() {
  D3D11MaxBrightVolume& volume = Graphics_D3D11_MaxBrightVolume;
  if (volume.view) Graphics_D3D11_ReleaseShaderResourceView(volume.view);
  volume.view = nullptr;
  ReleaseCom(volume.texture, ID3D11Texture3D_Release);
}

// Each handle's asynchronous load is awaited first; otherwise a load still running could create
// objects in an entry that has just been emptied.
void Graphics_D3D11_ReleaseProgrammableObjects() {
  Graphics_ForEachHandle(HandleType_ShadowMap, [](HandleHeader* header) {
    Handle_WaitASyncLoad(header->handle);
    Graphics_D3D11_ReleaseShadowMapTextures(reinterpret_cast<ShadowMapHandleEntry*>(header));
  });
  for (int type : {HandleType_VertexBuffer, HandleType_IndexBuffer}) {
    Graphics_ForEachHandle(type, [](HandleHeader* header) {
      Handle_WaitASyncLoad(header->handle);
      Graphics_D3D11_ReleaseBuffer(header);
    });
  }
}

// Shadow maps come back as textures without their former picture and must be drawn again, while
// buffers are refilled from their system copy if they have one. Results are ignored, so one
// failing handle does not stop the rest.
void Graphics_D3D11_RecreateProgrammableObjects() {
  Graphics_ForEachHandle(HandleType_ShadowMap, [](HandleHeader* header) {
    Graphics_D3D11_CreateShadowMapTextures(reinterpret_cast<ShadowMapHandleEntry*>(header), 0);
  });
  for (int type : {HandleType_VertexBuffer, HandleType_IndexBuffer}) {
    Graphics_ForEachHandle(type, [](HandleHeader* header) { Graphics_D3D11_Buffer_Create(Graphics_Buffer_OfHeader(header)); });
  }
}
