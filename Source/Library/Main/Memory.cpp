// Allocation over the C runtime heap with live-block totals; the tagged
// heaps replace the backing store without changing these entry points.
#include "Memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Each block is preceded by its requested size, padded to keep 16-byte alignment.
constexpr size_t kHeader = 16;

struct MemoryState {
  std::atomic<int> count{0};
  std::atomic<size_t> totalSize{0};
};
MemoryState g_memory;

size_t& RequestedSize(void* block) { return *static_cast<size_t*>(block); }

void* Track(void* block, size_t size) {
  if (!block) return nullptr;
  RequestedSize(block) = size;
  g_memory.count++;
  g_memory.totalSize += size;
  return static_cast<char*>(block) + kHeader;
}

}  // namespace

void* Memory_Alloc(size_t size, const char* file, int line) {
  size_t counted = size ? size : 1;
  return Track(_aligned_malloc(counted + kHeader, 16), counted);
}

void* Memory_AllocZero(size_t size, const char* file, int line) {
  void* p = Memory_Alloc(size, file, line);
  if (p) std::memset(p, 0, size);
  return p;
}

void* Memory_Realloc(void* pointer, size_t size, const char* file, int line) {
  if (!pointer) return Memory_Alloc(size, file, line);
  if (size == 0) return nullptr;
  void* block = static_cast<char*>(pointer) - kHeader;
  size_t old = RequestedSize(block);
  void* moved = _aligned_realloc(block, size + kHeader, 16);
  if (!moved) return nullptr;
  RequestedSize(moved) = size;
  g_memory.totalSize += size;
  g_memory.totalSize -= old;
  return static_cast<char*>(moved) + kHeader;
}

void Memory_Free(void* pointer) {
  if (!pointer) return;
  void* block = static_cast<char*>(pointer) - kHeader;
  g_memory.totalSize -= RequestedSize(block);
  g_memory.count--;
  _aligned_free(block);
}

int Memory_GetAllocCount() { return g_memory.count; }
size_t Memory_GetAllocTotalSize() { return g_memory.totalSize; }
