// Linked into a copy of Zuzi.exe for the long memory run: a thread that
// walks both library heaps' blocks and guards every second (a broken guard
// stops the program with the heap's report) and appends, every minute, the
// library heap's totals, the live library handles by type, the process's
// system handles (from the system's handle list: Wine counts none through
// GetProcessHandleCount), working set and page-file bytes to "MemoryRun.txt"
// in the current folder, one line a sample.
#include <windows.h>
#include <psapi.h>
#include <winternl.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "Core/Handle.h"
#include "Core/Memory.h"

namespace {

constexpr DWORD kCheckMilliSeconds = 1000;
constexpr int kChecksPerSample = 60;

// The handles the system lists for this process, -1 when it lists none.
long SystemHandleCount() {
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    ULONG needed = 0;
    const NTSTATUS status = NtQuerySystemInformation(SystemHandleInformation, buffer.data(),
                                                     static_cast<ULONG>(buffer.size()), &needed);
    if (status == static_cast<NTSTATUS>(0xC0000004L) && buffer.size() < (64u << 20)) {  // too small
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (status != 0) return -1;
    const auto* list = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
    long count = 0;
    for (ULONG i = 0; i < list->Count; ++i) count += list->Handle[i].OwnerPid == GetCurrentProcessId();
    return count;
  }
}

void AppendSample(DWORD minute) {
  std::FILE* out = std::fopen("MemoryRun.txt", "a");
  if (!out) return;
  PROCESS_MEMORY_COUNTERS memory = {};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
  std::fprintf(out, "minute=%lu heapBytes=%lu heapBlocks=%d workingSet=%lu pagefile=%lu handles=%ld",
               static_cast<unsigned long>(minute), static_cast<unsigned long>(Memory_GetAllocTotalSize()),
               Memory_GetAllocCount(), static_cast<unsigned long>(memory.WorkingSetSize),
               static_cast<unsigned long>(memory.PagefileUsage), SystemHandleCount());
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
