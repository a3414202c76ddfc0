#pragma once
#include <cstddef>

// Every library allocation carries the caller's source file and line.
void* Memory_Alloc(size_t size, const char* file, int line);
void* Memory_AllocZero(size_t size, const char* file, int line);
void* Memory_Realloc(void* pointer, size_t size, const char* file, int line);
void Memory_Free(void* pointer);
int Memory_GetAllocCount();
size_t Memory_GetAllocTotalSize();
