/*
 * Serves the library's allocations from two heaps behind one lock and keeps a running byte total
 * and block count. An allocation picks its heap by size; resizing and freeing go by the pointer
 * alone. The heaps are made by the first setup or allocation and again after a shutdown. Log text
 * is collected under the lock but written after it is released, and a failed allocation takes that
 * path by itself.
 */
#include "Core/Memory.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "Text/Char.h"
#include "Core/Heap.h"
#include "Core/Log.h"
#include "Windows/MemoryWin.h"
#include "Windows/SystemWin.h"

static_assert(Memory_MaxRequest == Heap_MaxRequest, "one request limit");

namespace {

constexpr size_t kSmallBlockLimit = 65536;
constexpr uint32_t kSmallGrowthUnit = 0x400000;
constexpr uint32_t kLargeGrowthUnit = 0x2000000;

struct MemoryState {
  // Kept apart from setUp because a shutdown destroys the heaps but not the lock, which a restart
  // then reuses.
  int32_t lockReady;
  CriticalSection lock;
  int32_t setUp;
  // Sum of the requested sizes, without heap overhead; changed only under the lock.
  uint32_t totalSize;
  int32_t count;
  Heap smallHeap;
  Heap largeHeap;
};
MemoryState g_memory;

// Set while this thread dumps: a failing allocation inside the dump's log
// writes must not start another dump.
thread_local int t_dumping;

// words[0] keeps the address and words[1] the size actually committed; the three callbacks below
// depend on this layout.
int ObtainPages(void*, HeapPageRecord* page, size_t size) {
  size_t committed;
  void* address = MemoryWin_CommitPages(size, &committed);
  if (!address) return -1;
  page->words[0] = reinterpret_cast<uintptr_t>(address);
  page->words[1] = committed;
  return 0;
}
void* PagesAddress(void*, const HeapPageRecord* page) { return reinterpret_cast<void*>(page->words[0]); }
size_t PagesSize(void*, const HeapPageRecord* page) { return page->words[1]; }
int ReleasePages(void*, HeapPageRecord* page) { return MemoryWin_ReleasePages(PagesAddress(nullptr, page)); }

CriticalSection* Lock() {
  // The first memory operation runs on the main thread before any other thread exists.
  if (!g_memory.lockReady) {
    CriticalSection_Initialize(&g_memory.lock);
    g_memory.lockReady = 1;
  }
  return &g_memory.lock;
}

// The caller holds the lock. Both heaps share the page callbacks and differ only in their growth
// unit.
void SetupLocked() {
  if (g_memory.setUp) return;
  // Every call into the two heaps is made under the memory lock.
  HeapSettings settings = {Heap_ModeTlsf, 16, 1, kSmallGrowthUnit,
                           {nullptr, ObtainPages, PagesAddress, PagesSize, ReleasePages}, nullptr, 0, 1};
  Heap_Create(&g_memory.smallHeap, &settings);
  settings.growthUnit = kLargeGrowthUnit;
  Heap_Create(&g_memory.largeHeap, &settings);
  g_memory.setUp = 1;
}

// Reads the counters, so the caller holds the lock. 1536 bytes in 2 blocks print as
// "1536(1.500kb)" and "2".
void FormatTotal(char* buffer, int size) {
  CharCode_FormatString(CharCode_Utf8, 0, CharCode_Utf8, CharCode_Utf16LE, buffer, size,
                        "\tTotal size:%d(%.3fkb)  Alloc num:%d", static_cast<int>(g_memory.totalSize),
                        static_cast<double>(g_memory.totalSize / 1024.0f), g_memory.count);
}

}  // namespace

void Memory_Setup() {
  CriticalSectionGuard guard(Lock());
  SetupLocked();
}

void* Memory_Alloc(size_t size, const char* file, int line) {
  void* user;
  {
    CriticalSectionGuard guard(Lock());
    SetupLocked();
    // An empty request becomes one byte, and that byte also counts in the total.
    if (size == 0) size = 1;
    Heap* heap = size > kSmallBlockLimit ? &g_memory.largeHeap : &g_memory.smallHeap;
    user = size > Heap_MaxRequest ? nullptr : Heap_Alloc(heap, size, 0, file, line);
    if (user) {
      g_memory.totalSize += static_cast<uint32_t>(size);  // the block's requested size
      g_memory.count++;
    }
  }
  // The guard has ended here, so the dump can take the lock itself and log without holding it.
  if (!user) {
    Memory_DumpAll();
    Memory_CheckAll();
  }
  return user;
}

MemoryBuffer Memory_AllocBuffer(uint64_t size, const char* file, int line) {
  // Compared before the cast: where size_t has 32 bits, 0x100000001 would otherwise shrink to 1.
  if (size > Memory_MaxRequest) return nullptr;
  return MemoryBuffer(static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(size), file, line)));
}

void* Memory_AllocZero(size_t size, const char* file, int line) {
  void* user = Memory_Alloc(size, file, line);
  if (user) std::memset(user, 0, size);
  return user;
}

void* Memory_Realloc(void* pointer, size_t size, const char* file, int line) {
  if (!pointer) return Memory_Alloc(size, file, line);
  void* moved;
  {
    CriticalSectionGuard guard(Lock());
    // Read before the resize, after which the old pointer may no longer be valid.
    uint32_t oldSize = static_cast<uint32_t>(Heap_GetRequestedSize(pointer));
    moved = size > Heap_MaxRequest ? nullptr : Heap_Realloc(pointer, size, 0, file, line);
    // Unsigned wrap-around makes shrinking work: from 100 to 40 bytes adds 2^32 - 60, which lowers
    // the total by 60.
    if (moved) g_memory.totalSize += static_cast<uint32_t>(size) - oldSize;
  }
  if (!moved) Memory_DumpAll();
  return moved;
}

void Memory_Free(void* pointer) {
  if (!pointer) return;
  // The tag and the distance word lie in the 96 bytes before the user area:
  // their lines are fetched while the lock is being taken.
  for (int offset : {96, 40, 4}) __builtin_prefetch(static_cast<char*>(pointer) - offset, 1);
  CriticalSectionGuard guard(Lock());
  g_memory.totalSize -= static_cast<uint32_t>(Heap_FreeSized(pointer));
  g_memory.count--;
}

int Memory_GetAllocCount() { return g_memory.count; }
size_t Memory_GetAllocTotalSize() { return g_memory.totalSize; }

void Memory_DumpAll() {
  if (t_dumping) return;
  t_dumping = 1;
  HeapText text;
  char total[128];
  {
    CriticalSectionGuard guard(Lock());
    // The four extra entries are the leading newline, the title, the total and the closing
    // newline.
    uint32_t blocks = g_memory.setUp ? g_memory.smallHeap.usedCount + g_memory.largeHeap.usedCount : 0;
    HeapText_Open(&text, blocks + 4);
    HeapText_Add(&text, "\n");
    HeapText_Add(&text, "Alloc memory dump\n");
    if (g_memory.setUp) {
      Heap_AddDumpLines(&g_memory.smallHeap, &text);
      Heap_AddDumpLines(&g_memory.largeHeap, &text);
    }
    FormatTotal(total, sizeof total);
    HeapText_Add(&text, total);
    HeapText_Add(&text, "\n");
  }
  HeapText_WriteToLog(&text);
  HeapText_Close(&text);
  t_dumping = 0;
}

int Memory_CheckAll() {
  CriticalSectionGuard guard(Lock());
  if (g_memory.setUp) {
    Heap_Check(&g_memory.smallHeap);
    Heap_Check(&g_memory.largeHeap);
  }
  return 0;
}

void Memory_Update() {
  // The stamp keeps 16 bits and wraps after 65,536 seconds: 70,000 seconds give 4464.
  uint32_t stamp = (static_cast<uint32_t>(Time_GetNowMilliSeconds()) / 1000) & 0xFFFF;
  CriticalSectionGuard guard(Lock());
  if (g_memory.setUp) {
    Heap_SetTimeStamp(&g_memory.smallHeap, stamp);
    Heap_SetTimeStamp(&g_memory.largeHeap, stamp);
  }
}

void Memory_Shutdown() {
  CriticalSectionGuard guard(Lock());
  if (g_memory.setUp) {
    // With the flag cleared, the next allocation builds new heaps.
    g_memory.setUp = 0;
    Heap_Destroy(&g_memory.smallHeap);
    Heap_Destroy(&g_memory.largeHeap);
    // The destroyed blocks no longer count, so a restarted library starts from zero.
    g_memory.totalSize = 0;
    g_memory.count = 0;
  }
}

void Memory_LogTotal() {
  char total[128];
  {
    CriticalSectionGuard guard(Lock());
    FormatTotal(total, sizeof total);
  }
  Log_AddText(total);
  Log_AddText("\n");
}
