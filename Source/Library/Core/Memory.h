#pragma once
#include <cstddef>

// Every library allocation carries the caller's source file and line. Blocks
// of up to 65,536 bytes come from a small-block heap, larger ones from a
// large-block heap; both grow from system pages. Pointers are 16-byte aligned.
void* Memory_Alloc(size_t size, const char* file, int line);
void* Memory_AllocZero(size_t size, const char* file, int line);
// A block never changes heaps. Size 0 fails and leaves the block as it was.
void* Memory_Realloc(void* pointer, size_t size, const char* file, int line);
void Memory_Free(void* pointer);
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
