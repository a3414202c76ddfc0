/*
 * Collects vertices of simple draws in one dynamic buffer and sends them to Direct3D in runs, and
 * draws whole vertex arrays of a caller through separate common buffers. Append hands out space in
 * the mapped batch; a change of topology or of 2D and 3D, or a full buffer, flushes first. A flush
 * unmaps, draws and maps again, so the batch normally stays mapped between draws. The caller-array
 * draws do not flush the batch, so their callers must flush pending draws first to keep the order.
 * Bindings go through the shared state cache.
 */
#include "Direct3D11/GraphicsD3D11Batch.h"

#include <algorithm>
#include <cstring>

#include "Core/ASyncLoad.h"
#include "Core/Log.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11Formats.h"
#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsScreen.h"
#include "Model/Model.h"
#include "Windows/LibraryWin.h"

D3D11DrawSettings Graphics_D3D11_DrawSettings;
D3D11VertexBatch Graphics_D3D11_Batch;

namespace {

D3D11VertexBatch& batch = Graphics_D3D11_Batch;
D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;

bool HasContext() { return Graphics_D3D11_Objects.context != nullptr; }

int Capacity(int kind) { return D3D11BatchBytes / Graphics_D3D11_VertexStrides[kind]; }

// 2D batches use their kind as it is. In 3D, kinds 0 and 1 become 3 and 4, and kind 2 becomes 0.
int VertexKindOfBatch() {
  if (!batch.is3D) return batch.kind;
  return batch.kind == 2 ? 0 : batch.kind + 3;
}

// Direct3D 11 cannot draw from a buffer that is still mapped. Clearing both pointers makes the
// next Map call map anew.
void UnmapBatch() {
  if (!batch.mapped) return;
  ID3D11DeviceContext_Unmap(batch.buffer, 0);
  batch.mapped = batch.write = nullptr;
}

int32_t FlushOnMainThread(MainThreadRequest* request) {
  const int next3D = *static_cast<int*>(request->arguments);
  // Passing 0 for the loader flag makes the flush run here instead of posting another request.
  return Graphics_D3D11_FlushVertexBatch(next3D, 0);
}

constexpr const wchar_t* kVertexBufferFailure = L"汎用描画用の頂点バッファの作成に失敗しました( サイズ %d byte )\n";
constexpr const wchar_t* kIndexBufferFailure = L"汎用描画用のインデックスバッファの作成に失敗しました( サイズ %d byte )\n";

// Releases a common buffer, unbinding it first where the cache holds it.
void Drop(ID3D11Buffer*& buffer, int32_t& size, UINT bind) {
  if (!buffer) return;
  // The cached pointer must go with the buffer: a new buffer could be created at the same address
  // and be taken for the one already bound.
  if (bind == D3D11_BIND_VERTEX_BUFFER && cache.vertexBuffer == buffer) {
    cache.vertexBuffer = nullptr;
    ID3D11Buffer* none = nullptr;
    const UINT zero = 0;
    ID3D11DeviceContext_IASetVertexBuffers(0, 1, &none, &zero, &zero);
  }
  if (bind == D3D11_BIND_INDEX_BUFFER && cache.indexBuffer == buffer) {
    cache.indexBuffer = nullptr;
    cache.indexFormat = DXGI_FORMAT_R16_UINT;
  }
  ID3D11Buffer_Release(buffer);
  buffer = nullptr;
  size = 0;
}

// Grows a common buffer to at least `bytes`.
int Reserve(ID3D11Buffer*& buffer, int32_t& size, int bytes, UINT bind, const wchar_t* failure) {
  if (buffer && size >= bytes) return 0;
  // The old content is not carried over. If creation then fails, no buffer is left and its size is
  // 0, so a later call tries again.
  Drop(buffer, size, bind);
  // Adds 16,384 bytes of slack and rounds up to 16, so slowly growing draws do not need a new
  // buffer each time: 100 bytes give 16,496.
  const int rounded = ((bytes + 16384 + 15) / 16) * 16;
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = static_cast<UINT>(rounded);
  desc.Usage = D3D11_USAGE_DYNAMIC;
  desc.BindFlags = bind;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  if (ID3D11Device_CreateBuffer(&desc, nullptr, &buffer) != S_OK) {
    buffer = nullptr;
    Log_FormatUTF16(failure, rounded);
    return -1;
  }
  size = rounded;
  return 0;
}

// Copies into a common buffer, its old content discarded. A buffer that
// cannot be mapped (Wine makes buffers near 2 GB but maps them to null) is
// dropped like one that could not be made, so the next draw makes one of
// its own size.
int Upload(ID3D11Buffer*& buffer, int32_t& size, UINT bind, const wchar_t* failure, const void* data, size_t bytes) {
  D3D11_MAPPED_SUBRESOURCE mapped{};
  const HRESULT result = ID3D11DeviceContext_Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
  if (result == S_OK && mapped.pData) {
    std::memcpy(mapped.pData, data, bytes);
    ID3D11DeviceContext_Unmap(buffer, 0);
    return 0;
  }
  // A map that succeeded with a null address still has to be matched by an unmap.
  if (result == S_OK) ID3D11DeviceContext_Unmap(buffer, 0);
  // Logged before Drop, which sets the size to 0.
  Log_FormatUTF16(failure, size);
  Drop(buffer, size, bind);
  return -1;
}

}  // namespace

void Graphics_D3D11_FlushPendingDraws() {
  Graphics_Hardware_FlushVertices_Platform(0);
  MV1_FlushPendingMeshDraw();
}

void Graphics_D3D11_Batch_Map() {
  // An already mapped buffer is left alone: mapping with discard would throw away the vertices
  // queued so far.
  if (batch.mapped || !batch.buffer) return;
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (ID3D11DeviceContext_Map(batch.buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) == S_OK) {
    batch.mapped = static_cast<uint8_t*>(mapped.pData);
  }
  // After a failed map both pointers are null, which Append reports as null.
  batch.write = batch.mapped;
}

int Graphics_D3D11_Batch_Create() {
  if (batch.buffer) return 0;
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = D3D11BatchBytes;
  desc.Usage = D3D11_USAGE_DYNAMIC;
  desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  if (ID3D11Device_CreateBuffer(&desc, nullptr, &batch.buffer) != S_OK) {
    batch.buffer = nullptr;
    return -1;
  }
  return 0;
}

void Graphics_D3D11_Batch_Release() {
  UnmapBatch();
  for (ID3D11Buffer** buffer : {&batch.buffer, &batch.commonVertices, &batch.commonIndices})
    ReleaseCom(*buffer, ID3D11Buffer_Release);
  // Also zeroes the kind, the topology and the common buffer sizes; Batch_Reset sets the starting
  // kind to 1 again.
  batch = {};
}

// Queued vertices are dropped without being drawn.
void Graphics_D3D11_Batch_Reset() {
  batch.kind = 1;
  batch.vertexColor = 0xFFFFFFFF;
  batch.count = 0;
  batch.is3D = 0;
  Graphics_D3D11_Batch_Map();
  // Needed when the buffer was already mapped, because the map call then returns without rewinding
  // the write pointer.
  batch.write = batch.mapped;
}

// Returns room for `count` vertices, or null without a context, when they exceed the whole buffer
// or when it cannot be mapped. They count as queued at once, so the caller must fill them all
// before the next flush.
uint8_t* Graphics_D3D11_Batch_Append(int count, D3D11_PRIMITIVE_TOPOLOGY topology, int is3D) {
  if (!HasContext()) return nullptr;
  // Mesh draws queued earlier go out first, so they stay beneath what is appended now.
  MV1_FlushPendingMeshDraw();
  // Same mapping as VertexKindOfBatch, but for the requested dimension, since the batch may still
  // hold the other one.
  const int kind = is3D && batch.kind == 2 ? 0 : batch.kind + (is3D ? 3 : 0);
  if (count > D3D11BatchBytes / Graphics_D3D11_VertexStrides[kind]) return nullptr;
  // Reaching the capacity exactly also flushes: with room for 1000 and 900 queued, 99 more fit but
  // 100 flush first.
  if (batch.is3D != is3D || batch.topology != topology || batch.count + count >= Capacity(kind)) {
    Graphics_D3D11_FlushVertexBatch(is3D, 0);
    // Set after the flush, which still draws the old vertices with the old topology.
    batch.topology = topology;
  }
  Graphics_D3D11_Batch_Map();
  if (!batch.mapped) return nullptr;
  uint8_t* at = batch.write;
  batch.write += count * Graphics_D3D11_VertexStrides[kind];
  batch.count += count;
  return at;
}

// `next3D` selects 2D (0) or 3D (1) for the following vertices; a negative value keeps the current
// one.
int Graphics_D3D11_FlushVertexBatch(int next3D, int fromLoaderThread) {
  if (fromLoaderThread) {
    int argument = next3D;
    MainThreadRequest request{};
    request.function = &FlushOnMainThread;
    // Points at a local variable, so the request must be finished before this function returns.
    request.arguments = &argument;
    return ASyncLoad_RequestMainThreadCall(&request);
  }
  if (!HasContext()) return -1;
  // When drawing is skipped or the program is ending, the queued vertices are discarded, as the
  // count is reset either way.
  if (batch.count > 0 && !System_GetEndRequest() && !batch.skipDraw) {
    const int kind = VertexKindOfBatch();
    UnmapBatch();
    Graphics_D3D11_StateCache_SetPrimitiveTopology(batch.topology);
    Graphics_D3D11_StateCache_SetInputLayout(Graphics_D3D11_InputLayouts[kind]);
    Graphics_D3D11_StateCache_SetVertexShader(Graphics_D3D11_Shaders.baseVertex[kind], 1);
    // A geometry shader left by another draw would otherwise process the batch's primitives too.
    if (cache.geometryShader) Graphics_D3D11_StateCache_ClearGeometryShader();
    Graphics_D3D11_StateCache_SetVertexBuffer(batch.buffer, static_cast<UINT>(Graphics_D3D11_VertexStrides[kind]));
    Graphics_D3D11_StateCache_CommitBeforeDraw();
    ID3D11DeviceContext_Draw(static_cast<UINT>(batch.count), 0);
    ++Graphics_Present.drawCalls;
  }
  batch.count = 0;
  if (next3D >= 0) batch.is3D = next3D;
  Graphics_D3D11_Batch_Map();
  // If nothing was drawn the buffer is still mapped, and only this line rewinds it.
  batch.write = batch.mapped;
  return 0;
}

// Packs brightness and blend strength in the channel order the device uses. Brightness 0xFF8040
// with a blend parameter of 128 gives 0x80FF8040 for BGRA and 0x804080FF otherwise.
uint32_t Graphics_D3D11_GetVertexColorWord() {
  const GraphicsDrawState& core = Graphics_DrawState;
  // The core has no alpha-in-no-blend switch yet: it counts as off.
  const uint32_t alpha = core.blendMode == 0 ? 255u : static_cast<uint32_t>(std::clamp(core.blendParam, 0, 255));
  const uint32_t r = (core.brightness >> 16) & 0xFF, g = (core.brightness >> 8) & 0xFF, b = core.brightness & 0xFF;
  if (Graphics_D3D11_Caps.bgraVertexColor) return (alpha << 24) | (r << 16) | (g << 8) | b;
  return (alpha << 24) | (b << 16) | (g << 8) | r;
}

// ---- Caller vertex arrays

int Graphics_D3D11_CommonBuffer_ReserveVertices(int bytes) {
  return Reserve(batch.commonVertices, batch.commonVertexBytes, bytes, D3D11_BIND_VERTEX_BUFFER, kVertexBufferFailure);
}

void Graphics_D3D11_CommonBuffer_ReleaseIndices() {
  Drop(batch.commonIndices, batch.commonIndexBytes, D3D11_BIND_INDEX_BUFFER);
}

int Graphics_D3D11_CommonBuffer_ReserveIndices(int bytes) {
  return Reserve(batch.commonIndices, batch.commonIndexBytes, bytes, D3D11_BIND_INDEX_BUFFER, kIndexBufferFailure);
}

int Graphics_D3D11_DrawUserIndexedPrimitive(int vertexKind, D3D11_PRIMITIVE_TOPOLOGY topology, const void* vertices,
                                            int vertexCount, const void* indices, int indexCount,
                                            DXGI_FORMAT indexFormat, int setShader) {
  if (!HasContext()) return -1;
  if (vertexKind < 0 || vertexKind > 6 || vertexCount <= 0) return -1;
  const int stride = Graphics_D3D11_VertexStrides[vertexKind];
  // Other formats give 0, which does no harm for draws without indices, where the value is not
  // used.
  const int indexBytes = indexFormat == DXGI_FORMAT_R16_UINT ? 2 : indexFormat == DXGI_FORMAT_R32_UINT ? 4 : 0;
  const bool indexed = indices != nullptr;
  // A buffer that cannot grow draws nothing.
  if (Graphics_D3D11_CommonBuffer_ReserveVertices(vertexCount * stride) != 0) return -1;
  if (indexed && Graphics_D3D11_CommonBuffer_ReserveIndices(indexCount * indexBytes) != 0) return -1;
  // Both uploads come before any state for this draw is set, so a failure here does not leave it
  // half set up.
  if (Upload(batch.commonVertices, batch.commonVertexBytes, D3D11_BIND_VERTEX_BUFFER, kVertexBufferFailure, vertices,
             static_cast<size_t>(vertexCount) * stride) != 0)
    return -1;
  if (indexed && Upload(batch.commonIndices, batch.commonIndexBytes, D3D11_BIND_INDEX_BUFFER, kIndexBufferFailure,
                        indices, static_cast<size_t>(indexCount) * indexBytes) != 0)
    return -1;
  Graphics_D3D11_StateCache_SetPrimitiveTopology(topology);
  Graphics_D3D11_StateCache_SetInputLayout(Graphics_D3D11_InputLayouts[vertexKind]);
  // With `setShader` 0 the vertex shader set by the caller stays in use.
  if (setShader) {
    if (vertexKind == 5) {
      if (!Graphics_D3D11_Shader_Normal3DDraw_Setup()) return -1;
    } else {
      Graphics_D3D11_StateCache_SetVertexShader(Graphics_D3D11_Shaders.baseVertex[vertexKind], 1);
    }
    if (indexed && cache.geometryShader) Graphics_D3D11_StateCache_ClearGeometryShader();
  }
  Graphics_D3D11_StateCache_SetVertexBuffer(batch.commonVertices, static_cast<UINT>(stride));
  if (indexed) Graphics_D3D11_StateCache_SetIndexBuffer(batch.commonIndices, indexFormat);
  Graphics_D3D11_StateCache_CommitBeforeDraw();
  if (indexed) {
    ID3D11DeviceContext_DrawIndexed(static_cast<UINT>(indexCount), 0, 0);
  } else {
    ID3D11DeviceContext_Draw(static_cast<UINT>(vertexCount), 0);
  }
  ++Graphics_Present.drawCalls;
  return 0;
}

int Graphics_D3D11_DrawUserPrimitive(int vertexKind, D3D11_PRIMITIVE_TOPOLOGY topology, const void* vertices,
                                     int vertexCount, int setShader) {
  return Graphics_D3D11_DrawUserIndexedPrimitive(vertexKind, topology, vertices, vertexCount, nullptr, 0,
                                                 DXGI_FORMAT_UNKNOWN, setShader);
}

// One band of 2c indices must fit the 1000-entry list: more than 499
// columns are refused instead of overrunning it; so are grids whose last
// vertices a 16-bit index cannot reach.
int Graphics_D3D11_DrawIndexedGridStrip(const void* vertices, int columns, int rows) {
  if (!HasContext()) return 0;
  const int c = columns, r = rows;
  // Dividing avoids overflow in c * r. With 499 columns up to 131 rows pass: 65,369 vertices,
  // highest index 65,368.
  if (c < 2 || r < 2 || c > 499 || r > 65536 / c) return -1;
  Graphics_D3D11_FlushPendingDraws();
  uint16_t list[1000];
  int length = 0;
  // Captures by reference, so each call draws the indices gathered so far; the whole vertex array
  // is uploaded each time.
  const auto draw = [&] {
    return Graphics_D3D11_DrawUserIndexedPrimitive(1, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, vertices, c * r, list,
                                                   length, DXGI_FORMAT_R16_UINT, 1);
  };
  for (int band = 0; band < r - 1; ++band) {
    // Counts the joint's two indices as well. With 3 columns, 125 bands fill 998 entries before
    // the list is drawn and restarted.
    if (length > 0 && length + 2 * c + 2 > 1000) {
      if (draw() != 0) return -1;
      length = 0;
    }
    if (length > 0) {
      // Degenerate joint: the last index again, then the band's first.
      list[length] = list[length - 1];
      list[length + 1] = static_cast<uint16_t>(c + band * c);
      // The repeated indices form triangles without area. A band and its joint both have even
      // length, so each band starts at an even place and keeps its winding.
      length += 2;
    }
    // Pairs the lower row with the upper one. With 3 columns, band 0 gives 3,0,4,1,5,2, the joint
    // 2,6 and band 1 gives 6,3,7,4,8,5.
    for (int i = 0; i < c; ++i) {
      list[length++] = static_cast<uint16_t>(c + band * c + i);
      list[length++] = static_cast<uint16_t>(band * c + i);
    }
  }
  return length > 0 ? draw() : 0;
}
