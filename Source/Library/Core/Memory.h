#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// Every library allocation carries the caller's source file and line. Blocks
// of up to 65,536 bytes come from a small-block heap, larger ones from a
// large-block heap; both grow from system pages. Pointers are 16-byte aligned.
void* Memory_Alloc(size_t size, const char* file, int line);
void* Memory_AllocZero(size_t size, const char* file, int line);
// A block never changes heaps. Size 0 fails and leaves the block as it was.
void* Memory_Realloc(void* pointer, size_t size, const char* file, int line);
void Memory_Free(void* pointer);

// Largest request the heaps take; sizes read from files are checked against
// it in 64 bits before they become a size_t.
constexpr uint64_t Memory_MaxRequest = 0x7FFF0000;

struct Memory_Release {
  void operator()(void* pointer) const { Memory_Free(pointer); }
};
// An owning block of Memory_Alloc.
using MemoryBuffer = std::unique_ptr<uint8_t, Memory_Release>;
// A block of `size` bytes (size 0 gives a valid 1-byte block), or an empty
// buffer when the size is above Memory_MaxRequest or nothing fits.
MemoryBuffer Memory_AllocBuffer(uint64_t size, const char* file, int line);
int Memory_GetAllocCount();
size_t Memory_GetAllocTotalSize();

// Logs every live block and the totals.
void Memory_DumpAll();
int Memory_CheckAll();
// Creates the heaps once; the first allocation calls it.
void Memory_Setup();
// Called by the message pump: stamps later tags with the clock in seconds.
void Memory_Update();
// Gives every region back; earlier pointers become invalid.
void Memory_Shutdown();
void Memory_LogTotal();
