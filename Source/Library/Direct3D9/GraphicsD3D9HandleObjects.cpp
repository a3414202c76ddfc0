#include "Direct3D9/GraphicsD3D9HandleObjects.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "Core/Handle.h"
#include "Core/Log.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsHandle.h"
#include "Windows/DeviceWrappers.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"

static_assert(sizeof(D3D9BufferObject) <= GraphicsBackendObjectBytes, "the buffer must fit its room");

namespace {

bool HasDevice() { return Graphics_D3D9_Objects.device != nullptr; }

BufferHandleEntry* BufferOf(HandleHeader* header) { return reinterpret_cast<BufferHandleEntry*>(header); }

bool IsIndexBuffer(const BufferHandleEntry* entry) {
  return ((entry->header.handle & Handle_TypeMask) >> Handle_TypeShift) == HandleType_IndexBuffer;
}

template <typename Buffer>
void Release(Buffer*& buffer) {
  if (buffer) IUnknown_Release(buffer);
  buffer = nullptr;
}

// The range's bytes written through a lock of just that range.
template <typename Buffer>
int Write(Buffer* buffer, UINT offset, UINT size, const void* data) {
  void* at = nullptr;
  if (IDirect3DBuffer9_Lock(buffer, offset, size, &at, 0) != D3D_OK || !at) return -1;
  std::memcpy(at, data, size);
  IDirect3DBuffer9_Unlock(buffer);
  return 0;
}

}  // namespace

D3D9BufferObject* Graphics_D3D9_BufferObject(BufferHandleEntry* entry) {
  return reinterpret_cast<D3D9BufferObject*>(entry->backend);
}

int Graphics_D3D9_Buffer_Create(BufferHandleEntry* entry) {
  if (!HasDevice() || entry->elementSize <= 0 || entry->elementCount <= 0) return -1;
  const bool index = IsIndexBuffer(entry);
  if (index && entry->elementSize != 2 && entry->elementSize != 4) return -1;
  D3D9BufferObject* object = Graphics_D3D9_BufferObject(entry);
  Release(object->vertices);
  Release(object->indices);
  const int64_t bytes = int64_t{entry->elementCount} * entry->elementSize;
  if (bytes > INT32_MAX) return -1;
  const UINT length = static_cast<UINT>(bytes);
  const int made =
      index ? IDirect3DDevice9_CreateIndexBuffer(length, D3DUSAGE_WRITEONLY,
                                                 entry->elementSize == 2 ? D3DFMT_INDEX16 : D3DFMT_INDEX32,
                                                 D3DPOOL_DEFAULT, &object->indices)
            : IDirect3DDevice9_CreateVertexBuffer(length, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &object->vertices);
  if (made != 0) {
    object->vertices = nullptr;
    object->indices = nullptr;
    Log_AddUTF16(index ? L"インデックスバッファの作成に失敗しました\n" : L"頂点バッファの作成に失敗しました\n");
    return -1;
  }
  if (entry->systemCopy) return Graphics_D3D9_Buffer_SetData(&entry->header, 0, entry->systemCopy, entry->elementCount);
  return 0;
}

int Graphics_D3D9_Buffer_SetData(HandleHeader* buffer, int first, const void* data, int count) {
  if (!HasDevice()) return -1;
  BufferHandleEntry* entry = BufferOf(buffer);
  const D3D9BufferObject* object = Graphics_D3D9_BufferObject(entry);
  // A range past the end would write outside the buffer.
  if (!data || first < 0 || count <= 0 || first > entry->elementCount - count) return -1;
  const UINT size = static_cast<UINT>(entry->elementSize);
  const UINT offset = static_cast<UINT>(first) * size, bytes = static_cast<UINT>(count) * size;
  if (object->vertices) return Write(object->vertices, offset, bytes, data);
  if (object->indices) return Write(object->indices, offset, bytes, data);
  return -1;
}

int Graphics_D3D9_ReleaseBuffer(HandleHeader* buffer) {
  D3D9BufferObject* object = Graphics_D3D9_BufferObject(BufferOf(buffer));
  Release(object->vertices);
  Release(object->indices);
  return 0;
}

void Graphics_D3D9_ReleaseBufferObjects() {
  for (int type : {HandleType_VertexBuffer, HandleType_IndexBuffer}) {
    Graphics_ForEachHandle(type, [](HandleHeader* header) {
      Handle_WaitASyncLoad(header->handle);
      Graphics_D3D9_ReleaseBuffer(header);
    });
  }
}

int Graphics_D3D9_RecreateBufferObjects() {
  int result = 0;
  for (int type : {HandleType_VertexBuffer, HandleType_IndexBuffer}) {
    Graphics_ForEachHandle(type, [&](HandleHeader* header) {
      if (Graphics_D3D9_Buffer_Create(BufferOf(header)) != 0) result = -1;
    });
  }
  return result;
}
