// Linked into a copy of Zuzi.exe for the long memory run: a thread that
// walks both library heaps' blocks and guards every second (a broken guard
// stops the program with the heap's report) and appends, every minute, the
// library heap's totals, the live library handles by type and the process's
// handles, GDI and USER objects and private bytes to "MemoryRun.txt" in the
// current folder, one line a sample.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <thread>

#include "Core/Handle.h"
#include "Core/Memory.h"

namespace {

constexpr DWORD kCheckMilliSeconds = 1000;
constexpr int kChecksPerSample = 60;

void AppendSample(DWORD minute) {
  std::FILE* out = std::fopen("MemoryRun.txt", "a");
  if (!out) return;
  PROCESS_MEMORY_COUNTERS_EX memory = {};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory);
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  std::fprintf(out, "minute=%lu heapBytes=%lu heapBlocks=%d privateBytes=%lu handles=%lu gdi=%lu user=%lu",
               static_cast<unsigned long>(minute), static_cast<unsigned long>(Memory_GetAllocTotalSize()),
               Memory_GetAllocCount(), static_cast<unsigned long>(memory.PrivateUsage),
               static_cast<unsigned long>(handles), GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS),
               GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS));
  for (int type = 0; type < Handle_TypeCount; ++type)
    if (const HandleTypeInfo* info = Handle_GetTypeInfo(type))
      std::fprintf(out, " %ls=%d", info->name, Handle_State.managers[type].count);
  std::fprintf(out, "\n");
  std::fclose(out);
}

// Started before WinMain; the process ends with the game.
const bool Started = [] {
  std::thread([] {
    for (DWORD minute = 0;; ++minute) {
      AppendSample(minute);
      for (int i = 0; i < kChecksPerSample; ++i) {
        Sleep(kCheckMilliSeconds);
        Memory_CheckAll();
      }
    }
  }).detach();
  return true;
}();

}  // namespace
