#pragma once
#include <cstdint>

// A growable byte queue: bytes are read at the read position and written at
// the write position of one storage block, wrapping at its end.
struct RingBuffer {
  uint8_t* storage;
  int32_t readPosition;
  int32_t writePosition;
  int32_t stored;
  int32_t capacity;
};

void RingBuffer_Initialize(RingBuffer* buffer);
void RingBuffer_Terminate(RingBuffer* buffer);
// Makes sure `need` more bytes fit; writers then fill the free space at the
// write position (wrapping at the end) and advance it and the stored count.
int RingBuffer_Reserve(RingBuffer* buffer, int need);
// Copies `length` bytes out; with peek non-zero they stay stored.
int RingBuffer_Read(RingBuffer* buffer, void* destination, int length, int peek);
