#pragma once
// Vertex and index buffer handles for the back ends' buffer tests: the handle
// with its system copy before the device buffer is made, and a first write.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Core/Handle.h"
#include "Core/Memory.h"
#include "Graphics/GraphicsDeviceHandles.h"

namespace buffer_test {

// A handle of `count` elements with a zeroed system copy; null where the
// handle cannot be made.
inline BufferHandleEntry* CreateEntry(int type, int elementSize, int count, int* handle) {
  *handle = Handle_Create(type, 0, -1);
  BufferHandleEntry* entry = *handle >= 0 ? Graphics_Buffer_GetEntry(*handle, type, 0) : nullptr;
  if (!entry) return nullptr;
  entry->elementSize = elementSize;
  entry->elementCount = count;
  entry->systemCopy = Memory_AllocZero(static_cast<size_t>(elementSize) * count, __FILE__, __LINE__);
  return entry;
}

// Three patterned elements written from element 2 through the public call.
struct FirstWrite {
  int (*setData)(int start, const void* data, int count, int handle);
  std::vector<uint8_t> data;      // the three elements
  std::vector<uint8_t> expected;  // the whole buffer after the write
  int result;
};

inline FirstWrite WriteThreeAtTwo(int type, int elementSize, int count, int handle) {
  FirstWrite w{type == HandleType_VertexBuffer ? VertexBuffer_SetData : IndexBuffer_SetData,
               std::vector<uint8_t>(static_cast<size_t>(elementSize) * 3),
               std::vector<uint8_t>(static_cast<size_t>(elementSize) * count, 0), 0};
  for (size_t i = 0; i < w.data.size(); ++i) w.data[i] = static_cast<uint8_t>(i * 7 + 1);
  w.result = w.setData(2, w.data.data(), 3, handle);
  std::memcpy(&w.expected[static_cast<size_t>(elementSize) * 2], w.data.data(), w.data.size());
  return w;
}

}  // namespace buffer_test
