#pragma once
// Work space on the stack for ordinary sizes, from the library allocator
// beyond them.
#include <cstddef>

#include "Core/Memory.h"

template <typename T, size_t StackCount>
class ScratchBuffer {
 public:
  // `file` and `line` tag a heap block.
  ScratchBuffer(size_t count, const char* file, int line)
      : data_(count <= StackCount ? stack_ : static_cast<T*>(Memory_Alloc(count * sizeof(T), file, line))),
        count_(count) {}
  ~ScratchBuffer() {
    if (data_ != stack_) Memory_Free(data_);
  }
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;

  // Null when the allocator refused the size.
  T* data() const { return data_; }
  // In elements.
  size_t size() const { return count_; }
  // The StackCount elements on the stack, for a caller that can go on with
  // less room when the allocator refused.
  T* stack() { return stack_; }

 private:
  alignas(8) T stack_[StackCount];
  T* data_;
  size_t count_;
};
