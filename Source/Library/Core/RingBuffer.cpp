/*
 * Stores a byte queue in one block that grows on demand. Reserve only makes room; the writer
 * copies and advances, and Read takes bytes out. There is no lock, so calls on one buffer must not
 * overlap.
 */
#include "Core/RingBuffer.h"

#include <cstdint>
#include <cstring>

#include "Core/Log.h"
#include "Core/Memory.h"

namespace {

void Normalise(RingBuffer* buffer) {
  if (buffer->readPosition == buffer->capacity) buffer->readPosition = 0;
  if (buffer->writePosition == buffer->capacity) buffer->writePosition = 0;
}

// Copies `length` stored bytes starting at `from` in order, across the wrap.
void CopyOut(const RingBuffer* buffer, int32_t from, uint8_t* destination, int32_t length) {
  // With capacity 10, `from` 8 and length 5, two bytes come from the end and three from the start.
  int32_t first = buffer->capacity - from;
  if (length <= first) {
    std::memcpy(destination, buffer->storage + from, length);
  } else {
    std::memcpy(destination, buffer->storage + from, first);
    std::memcpy(destination + first, buffer->storage, length - first);
  }
}

}  // namespace

void RingBuffer_Initialize(RingBuffer* buffer) { *buffer = RingBuffer{}; }

void RingBuffer_Terminate(RingBuffer* buffer) {
  Memory_Free(buffer->storage);
  *buffer = RingBuffer{};
}

int RingBuffer_Reserve(RingBuffer* buffer, int need) {
  Normalise(buffer);
  if (need < 0) return -1;
  if (buffer->capacity >= static_cast<int64_t>(buffer->stored) + need) return 0;
  // 1000 stored bytes and a need of 500 give 1500 + 500 + 1000 = 3000.
  int64_t wanted = static_cast<int64_t>(buffer->stored) * 3 / 2 + need + 1000;
  auto* grown = wanted <= INT32_MAX ? static_cast<uint8_t*>(Memory_Alloc(wanted, __FILE__, __LINE__)) : nullptr;
  if (!grown) {
    // The stored bytes stay where they are: the caller may still read them.
    Log_FormatUTF16(L"リングバッファの再確保に失敗しました(確保しようとしたサイズ %lld byte)", wanted);
    return -1;
  }
  if (buffer->stored) CopyOut(buffer, buffer->readPosition, grown, buffer->stored);
  Memory_Free(buffer->storage);
  buffer->storage = grown;
  buffer->capacity = static_cast<int32_t>(wanted);
  buffer->readPosition = 0;
  // The copy put the stored bytes in order from offset 0, so writing goes on right behind them.
  buffer->writePosition = buffer->stored;
  return 0;
}

int RingBuffer_Read(RingBuffer* buffer, void* destination, int length, int peek) {
  if (length < 0 || buffer->stored < length) return -1;
  Normalise(buffer);
  // Returns before the modulo below, which would divide by zero on a buffer that never had
  // storage.
  if (length == 0) return 0;
  CopyOut(buffer, buffer->readPosition, static_cast<uint8_t*>(destination), length);
  if (!peek) {
    buffer->readPosition = (buffer->readPosition + length) % buffer->capacity;
    buffer->stored -= length;
  }
  return 0;
}
