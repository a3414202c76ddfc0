/*
 * Makes, fills, frees and remakes the Direct3D 9 objects behind buffer, shadow map and shader
 * handles. Buffers and shadow maps keep their interface pointers in the handle entry's backend
 * bytes, viewed through a cast, while a shader keeps one pointer in backendShader.
 * Graphics_D3D9_ReleaseHandleDeviceObjects and Graphics_D3D9_RecreateHandleDeviceObjects form a
 * pair around the loss of the device's objects: the handles live on, and the second call rebuilds
 * from what the entries still hold. Buffers get their contents back from systemCopy and shaders
 * from their stored code, but a shadow map comes back without its image.
 */
#include "Direct3D9/GraphicsD3D9HandleObjects.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "Core/Handle.h"
#include "Core/Log.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsShader.h"
#include "Windows/DeviceWrappers.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"

// Both structs are laid over the entry's fixed backend array by a cast, so one that outgrew it
// would reach past the array.
static_assert(sizeof(D3D9BufferObject) <= GraphicsBackendObjectBytes, "the buffer must fit its room");
static_assert(sizeof(D3D9ShadowMapObjects) <= GraphicsBackendObjectBytes, "the shadow map must fit its room");

namespace {

bool HasDevice() { return Graphics_D3D9_Objects.device != nullptr; }

// The range's bytes written through a lock of just that range.
template <typename Buffer>
int Write(Buffer* buffer, UINT offset, UINT size, const void* data) {
  void* at = nullptr;
  // Flags 0 ask for neither discard nor no-overwrite: bytes outside the range keep their values,
  // but the lock may wait until the GPU has finished with the buffer.
  if (IDirect3DBuffer9_Lock(buffer, offset, size, &at, 0) != D3D_OK || !at) {
    Log_AddUTF16(std::is_same_v<Buffer, IDirect3DVertexBuffer9> ? L"頂点バッファのロックに失敗しました\n"
                                                                : L"インデックスバッファのロックに失敗しました\n");
    return -1;
  }
  std::memcpy(at, data, size);
  IDirect3DBuffer9_Unlock(buffer);
  return 0;
}

// The user vertex types by their size: type 0, the lit 3D vertex, has an
// FVF code; type 1, with tangents, only its declaration.
constexpr int kLitVertexSize = 48;
// These fields add up to kLitVertexSize: position 12, normal 12, two colours of 4 each and two
// texture coordinate pairs of 8 each make 48 bytes.
constexpr DWORD kLitVertexFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;

}  // namespace

D3D9BufferObject* Graphics_D3D9_BufferObject(BufferHandleEntry* entry) {
  return reinterpret_cast<D3D9BufferObject*>(entry->backend);
}

// Replaces whatever the entry held. Without a systemCopy the new buffer's contents are undefined
// until Graphics_D3D9_Buffer_SetData writes them.
int Graphics_D3D9_Buffer_Create(BufferHandleEntry* entry) {
  if (!HasDevice() || entry->elementSize <= 0 || entry->elementCount <= 0) return -1;
  const bool index = Graphics_Buffer_IsIndexBuffer(entry);
  // Direct3D 9 has only 16-bit and 32-bit index formats, so no other element size can be mapped
  // below.
  if (index && entry->elementSize != 2 && entry->elementSize != 4) return -1;
  D3D9BufferObject* object = Graphics_D3D9_BufferObject(entry);
  ReleaseCom(object->vertices);
  ReleaseCom(object->indices);
  // Multiplied in 64 bits because the product can exceed an int: 100,000,000 elements of 48 bytes
  // are 4,800,000,000 and are refused. The old objects are already released here, so a refusal
  // leaves the entry without a buffer.
  const int64_t bytes = int64_t{entry->elementCount} * entry->elementSize;
  if (bytes > INT32_MAX) return -1;
  const UINT length = static_cast<UINT>(bytes);
  // Only the size tells the vertex types apart. FVF 0 makes a vertex buffer without a fixed
  // format, to be read through a vertex declaration.
  object->fvf = !index && entry->elementSize == kLitVertexSize ? kLitVertexFVF : 0;
  const int made =
      index ? IDirect3DDevice9_CreateIndexBuffer(length, D3DUSAGE_WRITEONLY,
                                                 entry->elementSize == 2 ? D3DFMT_INDEX16 : D3DFMT_INDEX32,
                                                 D3DPOOL_DEFAULT, &object->indices)
            : IDirect3DDevice9_CreateVertexBuffer(length, D3DUSAGE_WRITEONLY, object->fvf, D3DPOOL_DEFAULT,
                                                  &object->vertices);
  if (made != 0) {
    object->vertices = nullptr;
    object->indices = nullptr;
    Log_AddUTF16(index ? L"インデックスバッファの作成に失敗しました\n" : L"頂点バッファの作成に失敗しました\n");
    return -1;
  }
  // The object must exist before this call, which picks its target by the pointer that is set. A
  // failed refill becomes the result of the creation, though the new buffer stays in the entry.
  if (entry->systemCopy) return Graphics_D3D9_Buffer_SetData(&entry->header, 0, entry->systemCopy, entry->elementCount);
  return 0;
}

int Graphics_D3D9_Buffer_SetData(HandleHeader* buffer, int first, const void* data, int count) {
  if (!HasDevice()) return -1;
  BufferHandleEntry* entry = Graphics_Buffer_OfHeader(buffer);
  const D3D9BufferObject* object = Graphics_D3D9_BufferObject(entry);
  // A range past the end would write outside the buffer.
  if (!data || first < 0 || count <= 0 || first > entry->elementCount - count) return -1;
  // The check above subtracts instead of adding, so a huge first cannot overflow: with 100
  // elements, first 90 and count 20 fail as 90 > 80. Creation caps a buffer at INT32_MAX bytes, so
  // these products fit a UINT; 48-byte elements with first 10 and count 5 give offset 480 and 240
  // bytes.
  const UINT size = static_cast<UINT>(entry->elementSize);
  const UINT offset = static_cast<UINT>(first) * size, bytes = static_cast<UINT>(count) * size;
  if (object->vertices) return Write(object->vertices, offset, bytes, data);
  if (object->indices) return Write(object->indices, offset, bytes, data);
  return -1;
}

int Graphics_D3D9_ReleaseBuffer(HandleHeader* buffer) {
  D3D9BufferObject* object = Graphics_D3D9_BufferObject(Graphics_Buffer_OfHeader(buffer));
  ReleaseCom(object->vertices);
  ReleaseCom(object->indices);
  return 0;
}

D3D9ShadowMapObjects* Graphics_D3D9_ShadowMapObjects(ShadowMapHandleEntry* entry) {
  return reinterpret_cast<D3D9ShadowMapObjects*>(entry->backend);
}

// A depth surface or texture that already exists is kept, so a call after a failed texture
// creation goes on with the texture. What was made before a failure stays in the entry until
// Graphics_D3D9_ReleaseShadowMapTextures.
int Graphics_D3D9_CreateShadowMapTextures(ShadowMapHandleEntry* entry, int fromLoaderThread) {
  if (!HasDevice() || entry->width <= 0 || entry->height <= 0) return -1;
  // Both values are stored in the entry and index Graphics_D3D9_TextureFormatTable, depthIndex
  // from 51 on. With 16 bits and floatFormat set, colour takes entry 43 and depth entry 51; for
  // other bit counts floatFormat is ignored and the entries are 44 and 53.
  entry->colorKind = entry->bits == 16 ? (entry->floatFormat ? 43 : 42) : 44;
  entry->depthIndex = entry->bits == 16 ? 0 : 2;
  const D3DFORMAT color = Graphics_D3D9_TextureFormatTable[entry->colorKind];
  if (color == D3DFMT_UNKNOWN) {
    Log_AddUTF16(L"シャドウマップデータ用のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
    return -1;
  }
  D3D9ShadowMapObjects& o = *Graphics_D3D9_ShadowMapObjects(entry);
  const UINT width = static_cast<UINT>(entry->width), height = static_cast<UINT>(entry->height);
  // Size and multisampling match the colour texture below, as Direct3D needs when the two are
  // bound together.
  if (!o.depth &&
      IDirect3DDevice9_CreateDepthStencilSurface_AsyncSafe(
          width, height, Graphics_D3D9_TextureFormatTable[51 + entry->depthIndex], D3DMULTISAMPLE_NONE, 0, FALSE,
          &o.depth, nullptr, fromLoaderThread) != D3D_OK) {
    o.depth = nullptr;
    Log_AddUTF16(L"シャドウマップ用深度サーフェスの作成に失敗しました\n");
    return -1;
  }
  if (!o.texture) {
    // Render target textures are allowed only in the default pool, so they do not survive a device
    // reset.
    if (IDirect3DDevice9_CreateTexture_AsyncSafe(width, height, 1, D3DUSAGE_RENDERTARGET, color, D3DPOOL_DEFAULT,
                                                 &o.texture, nullptr, fromLoaderThread) != D3D_OK) {
      o.texture = nullptr;
      Log_AddUTF16(L"シャドウマップ用テクスチャの作成に失敗しました\n");
      return -1;
    }
    // This takes a reference of its own on the texture's level, which is why surface is released
    // separately from texture.
    if (IDirect3DTexture9_GetSurfaceLevel_AsyncSafe(o.texture, 0, &o.surface, fromLoaderThread) != D3D_OK) {
      o.surface = nullptr;
      Log_AddUTF16(L"シャドウマップ用テクスチャのサーフェスアドレスの取得に失敗しました\n");
      return -1;
    }
  }
  return 0;
}

// Looks only at the maps currently listed in the draw state, skipping handles that no longer
// resolve to an entry.
bool Graphics_D3D9_IsShadowMapTexture(const IDirect3DBaseTexture9* texture) {
  for (int32_t handle : Graphics_DrawState.shadowMaps) {
    ShadowMapHandleEntry* shadowMap = Graphics_ShadowMap_GetEntry(handle, 0);
    if (shadowMap && texture == Graphics_D3D9_ShadowMapObjects(shadowMap)->texture) return true;
  }
  return false;
}

int Graphics_D3D9_ReleaseShadowMapTextures(ShadowMapHandleEntry* entry) {
  D3D9ShadowMapObjects& o = *Graphics_D3D9_ShadowMapObjects(entry);
  ReleaseCom(o.surface);
  ReleaseCom(o.texture);
  ReleaseCom(o.depth);
  return 0;
}

namespace {

// Byte code of the kind the device reads to its end token: whole tokens,
// the kind's version token first and the end token last.
bool IsShaderCode(const void* code, int size, int kind) {
  if (!code || size < 8 || size % 4 != 0) return false;
  const auto* tokens = static_cast<const DWORD*>(code);
  // The low half of the version token is masked off, so any shader model passes: 0xFFFE0300,
  // vertex shader 3.0, compares as 0xFFFE0000. Whether the device supports that model is left to
  // the create call.
  const DWORD version = kind == 0 ? 0xFFFE0000u : 0xFFFF0000u;
  return (tokens[0] & 0xFFFF0000u) == version && tokens[size / 4 - 1] == 0x0000FFFFu;
}

}  // namespace

// The new pointer overwrites backendShader without releasing an earlier one, so the entry must
// hold no shader when this is called.
int Graphics_D3D9_Shader_CreateHandleObject(int handle, int kind, const void* code, int size, int,
                                            int fromLoaderThread) {
  ShaderHandleEntry* entry = Graphics_Shader_GetEntry(handle, fromLoaderThread);
  if (!entry || !HasDevice()) return -1;
  if (kind != 0 && kind != 1) {
    Log_AddUTF16(L"対応していないタイプのシェーダーを作成しようとしました\n");
    return -1;
  }
  const wchar_t* failure = kind == 0 ? L"頂点シェーダーの作成に失敗しました\n" : L"ピクセルシェーダーの作成に失敗しました\n";
  if (!IsShaderCode(code, size, kind)) {
    Log_AddUTF16(failure);
    return -1;
  }
  const auto* tokens = static_cast<const DWORD*>(code);
  HRESULT result;
  if (kind == 0) {
    IDirect3DVertexShader9* shader = nullptr;
    result = IDirect3DDevice9_CreateVertexShader_AsyncSafe(tokens, &shader, fromLoaderThread);
    entry->backendShader = result == D3D_OK ? shader : nullptr;
  } else {
    IDirect3DPixelShader9* shader = nullptr;
    result = IDirect3DDevice9_CreatePixelShader_AsyncSafe(tokens, &shader, fromLoaderThread);
    entry->backendShader = result == D3D_OK ? shader : nullptr;
  }
  if (!entry->backendShader) {
    Log_AddUTF16(failure);
    return -1;
  }
  return 0;
}

// Finds the table only when its comment directly follows the version token. The result points into
// code and copies nothing, so it is valid only as long as those bytes are.
D3D9ShaderConstantTable Graphics_D3D9_Shader_ConstantTable(const void* code, int size) {
  // The comment token's length (in tokens) covers the fourcc, the table's
  // 28-byte header and the descriptions.
  constexpr uint32_t kTableFourCC = 0x42415443;  // "CTAB"
  constexpr int64_t kHeaderBytes = 4 + 28, kDescriptionBytes = 20;
  const auto* bytes = static_cast<const uint8_t*>(code);
  if (!code || size < 8 + kHeaderBytes) return {0, nullptr};
  // Copied out bytewise, so code needs no particular alignment.
  const auto word = [bytes](int at) {
    uint32_t value;
    std::memcpy(&value, bytes + at, 4);
    return value;
  };
  const uint32_t comment = word(4);
  // A token 0x0030FFFE announces 48 tokens, or 192 bytes, so size must be at least 200. With a
  // count of 5, 32 + 5 × 20 = 132 bytes fit in it, and the descriptions start at byte 40.
  const int64_t commentBytes = int64_t{(comment >> 16) & 0x7FFF} * 4;
  const uint32_t count = word(24);
  if ((comment & 0xFFFF) != 0xFFFE || word(8) != kTableFourCC || 8 + commentBytes > size ||
      kHeaderBytes + int64_t{count} * kDescriptionBytes > commentBytes)
    return {0, nullptr};
  return {count, bytes + 8 + kHeaderBytes};
}

int Graphics_D3D9_Shader_ReleaseHandleObject(HandleHeader* header) {
  ShaderHandleEntry* entry = reinterpret_cast<ShaderHandleEntry*>(header);
  if (!entry->backendShader) return 0;
  const D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;
  if (HasDevice()) {
    // The cache compares by pointer, so a shader it still holds is reset there before the object
    // goes away.
    if (entry->kind == 0 && cache.vertexShader == entry->backendShader) Graphics_D3D9_StateCache_ResetVertexShader(0);
    if (entry->kind == 1 && cache.pixelShader == entry->backendShader) Graphics_D3D9_StateCache_ResetPixelShader(0);
  }
  IUnknown_Release(static_cast<IUnknown*>(entry->backendShader));
  entry->backendShader = nullptr;
  return 0;
}

// Default-pool resources must be gone before a device can be reset. Waiting for each handle's
// asynchronous load first keeps a loader from storing a new object after the release.
void Graphics_D3D9_ReleaseHandleDeviceObjects() {
  for (int type : {HandleType_VertexBuffer, HandleType_IndexBuffer}) {
    Graphics_ForEachHandle(type, [](HandleHeader* header) {
      Handle_WaitASyncLoad(header->handle);
      Graphics_D3D9_ReleaseBuffer(header);
    });
  }
  Graphics_ForEachHandle(HandleType_ShadowMap, [](HandleHeader* header) {
    Handle_WaitASyncLoad(header->handle);
    Graphics_D3D9_ReleaseShadowMapTextures(reinterpret_cast<ShadowMapHandleEntry*>(header));
  });
  Graphics_ForEachHandle(HandleType_Shader, [](HandleHeader* header) {
    Handle_WaitASyncLoad(header->handle);
    Graphics_D3D9_Shader_ReleaseHandleObject(header);
  });
}

// One failure does not stop the pass: the remaining handles are still tried, and -1 reports that
// at least one failed.
int Graphics_D3D9_RecreateHandleDeviceObjects() {
  int result = 0;
  for (int type : {HandleType_VertexBuffer, HandleType_IndexBuffer}) {
    Graphics_ForEachHandle(type, [&](HandleHeader* header) {
      if (Graphics_D3D9_Buffer_Create(Graphics_Buffer_OfHeader(header)) != 0) result = -1;
    });
  }
  Graphics_ForEachHandle(HandleType_ShadowMap, [&](HandleHeader* header) {
    auto* entry = reinterpret_cast<ShadowMapHandleEntry*>(header);
    // A map whose size is not set yet has nothing to make.
    if (entry->width > 0 && Graphics_D3D9_CreateShadowMapTextures(entry, 0) != 0) result = -1;
  });
  Graphics_ForEachHandle(HandleType_Shader, [&](HandleHeader* header) {
    auto* entry = reinterpret_cast<ShaderHandleEntry*>(header);
    // Shaders that still have their object, or have no stored code to build from, are passed over
    // and do not count as failures.
    if (!entry->backendShader && entry->code &&
        Graphics_D3D9_Shader_CreateHandleObject(header->handle, entry->kind, entry->code, entry->codeSize, 0, 0) != 0)
      result = -1;
  });
  return result;
}
