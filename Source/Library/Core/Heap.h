#pragma once
// Tagged heap: regions from a page source carved into blocks with a 72-byte
// tag and 0xAA guards, free blocks in two-level segregated (TLSF) lists.
#include <cstddef>
#include <cstdint>

#include "Windows/SystemWin.h"

// The page source's own record of one region, kept in the region descriptor.
struct HeapPageRecord {
  uintptr_t words[32 / sizeof(uintptr_t)];
};

// Page source: obtain fills *page for at least `size` bytes (0, or -1 on failure).
using HeapObtainPages = int (*)(void* data, HeapPageRecord* page, size_t size);
using HeapPagesAddress = void* (*)(void* data, const HeapPageRecord* page);
using HeapPagesSize = size_t (*)(void* data, const HeapPageRecord* page);
using HeapReleasePages = int (*)(void* data, HeapPageRecord* page);

// Where a heap's regions come from; `data` is passed to every callback.
struct HeapPageSource {
  void* data;
  HeapObtainPages obtain;
  HeapPagesAddress address;
  HeapPagesSize size;
  HeapReleasePages release;
};

enum : int { Heap_ModeTlsf = 1 };

struct HeapSettings {
  int mode;  // Heap_ModeTlsf
  uint32_t alignment;  // 0: 16
  int autoGrow;
  uint32_t growthUnit;
  HeapPageSource pages;
  // A first region of the caller's own, or null.
  void* initialMemory;
  size_t initialSize;
  // 1 when the owner serializes every call into this heap under a lock of
  // its own (the allocator's memory lock): the heap's lock is then not taken.
  int ownerSerializes;
};

struct Heap;
struct HeapRegion;

enum : uint8_t {
  HeapTag_LineHighBits = 0x03,
  HeapTag_InUse = 0x04,
  HeapTag_Follows = 0x08,
  HeapTag_Precedes = 0x10,
};

struct HeapTag {
  char magic[4];  // "DMEM"
  char file[18];
  uint8_t flags;
  uint8_t firstClass;
  uint8_t secondClass;
  uint8_t idHigh;
  uint16_t idLow;
  uint16_t time;
  uint16_t line;
  uint32_t size;  // from this tag to the next block's tag
  uint32_t reserved;
  uint8_t* user;
  uint32_t requestedSize;
  HeapTag* prev;  // block list
  HeapTag* next;
  HeapTag* listPrev;  // free list while free, used list while in use
  HeapTag* listNext;
  Heap* heap;
  HeapRegion* region;
};

enum : uint32_t { HeapRegion_FromPageSource = 1 };

struct HeapRegion {
  void* memoryAddress;
  uint32_t memorySize;
  uint8_t* alignedStart;
  uint32_t alignedSize;
  uint8_t* blockArea;
  uint32_t blockAreaSize;
  int32_t usedBlocks;
  HeapTag* firstBlock;
  HeapRegion* prev;
  HeapRegion* next;
  uint32_t flags;
  HeapPageRecord page;
};

struct Heap {
  int32_t autoGrow;
  uint32_t growthUnit;
  HeapPageSource pages;
  int32_t mode;
  uint32_t alignment;
  uint32_t idCounter;  // 0 to 0xFFFFFF
  uint32_t timeStamp;
  HeapRegion* regions;  // newest first
  int32_t freeCount;
  uint32_t freeBytes;
  HeapTag* blockHead;
  HeapTag* blockTail;
  int32_t usedCount;
  uint32_t usedBytes;
  HeapTag* usedHead;
  HeapTag* usedTail;
  CriticalSection lock;
  uint32_t firstBitmap;
  uint32_t secondBitmaps[32];
  HeapTag* freeLists[32][32];
  int32_t ownerSerializes;
  // The file field last written for this source path, reused while the
  // path stays the same (call sites pass __FILE__).
  const char* stampedPath;
  char stampedFile[18];
};

// Requests above this size fail before any rounding can wrap.
constexpr size_t Heap_MaxRequest = 0x7FFF0000;

int Heap_Create(Heap* heap, const HeapSettings* settings);
int Heap_Destroy(Heap* heap);
// alignment 0: the heap's default. Null for size 0 or when nothing fits.
void* Heap_Alloc(Heap* heap, size_t size, uint32_t alignment, const char* file, int line);
// The functions taking a user address stop the process on a foreign,
// freed or damaged block. `file` must stay unchanged while the program runs.
int Heap_Free(void* user);
// Heap_GetRequestedSize and Heap_Free in one step (the same checks and
// messages, in that order): returns the freed block's requested size.
size_t Heap_FreeSized(void* user);
void* Heap_Realloc(void* user, size_t size, uint32_t alignment, const char* file, int line);
size_t Heap_GetRequestedSize(const void* user);
void Heap_SetTimeStamp(Heap* heap, uint32_t timeStamp);
int Heap_Check(Heap* heap);
// Dump and block lines go to the log after the heap lock is left.
int Heap_Dump(Heap* heap);
int Heap_PrintBlock(const void* user);
// One dump line ("\tsize:...  data:[..]\n") into buffer; its length.
int Heap_FormatBlockLine(const void* user, char* buffer, int bufferSize);

// Dump text gathered under locks in pages of its own, so that gathering
// neither allocates from a heap being walked nor writes to the log; lines
// that do not fit are dropped.
struct HeapText {
  char* text;
  uint32_t capacity;
  uint32_t used;
  int32_t ownsPages;
  char fallback[4096];
};

void HeapText_Open(HeapText* text, uint32_t lineCount);
void HeapText_Add(HeapText* text, const char* line);
// Appends the lines of the heap's used blocks; takes the heap lock.
void Heap_AddDumpLines(Heap* heap, HeapText* text);
void HeapText_WriteToLog(const HeapText* text);
void HeapText_Close(HeapText* text);
