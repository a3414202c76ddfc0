#include "Windows/MemoryWin.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Windows/WinAPI.h"

namespace {

struct MemoryWinState {
  std::atomic_flag writing = ATOMIC_FLAG_INIT;
  // Static, so that writing a heap failure needs no memory.
  char line[8192];
  wchar_t wideLine[8192];
};
MemoryWinState g_memoryWin;

// The entry points straight from the table: the wide-text wrappers may
// allocate, and loading the table does not.

HANDLE OpenLogForAppend(WinAPIFunctions& t) {
  constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
  // The log module keeps the file unshared while it writes a line; wait it out.
  for (int attempt = 0; attempt < 100; ++attempt) {
    HANDLE file = t.wide ? t.CreateFileWFunc(L"Log.txt", kAccess, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr)
                         : t.CreateFileAFunc("Log.txt", kAccess, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || t.GetLastErrorFunc() != ERROR_SHARING_VIOLATION) return file;
    t.SleepFunc(1);
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

void* MemoryWin_CommitPages(size_t size, size_t* committedSize) {
  WinAPIFunctions& t = WinAPI_Table();
  void* address = t.VirtualAllocFunc(nullptr, size, MEM_COMMIT, PAGE_READWRITE);
  if (!address) return nullptr;
  MEMORY_BASIC_INFORMATION info;
  if (t.VirtualQueryFunc(address, &info, sizeof info) != sizeof info) {
    t.VirtualFreeFunc(address, 0, MEM_RELEASE);
    return nullptr;
  }
  *committedSize = info.RegionSize;
  return address;
}

int MemoryWin_ReleasePages(void* address) { return WinAPI_Table().VirtualFreeFunc(address, 0, MEM_RELEASE) ? 0 : -1; }

void MemoryWin_ResetStackBelowCaller() {
  // Far more than the reset call below takes.
  constexpr uintptr_t kMargin = 32 * 1024;
  constexpr uintptr_t kPage = 4096;
  const char here = 0;
  // The stack is committed from its limit in the thread block up: one range,
  // one call (the system's intrinsic for the block trips GCC's bounds check).
  char* low = nullptr;
  asm("movl %%fs:%c1, %0" : "=r"(low) : "i"(offsetof(NT_TIB, StackLimit)));
  auto* end = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(&here) - kMargin) & ~(kPage - 1));
  if (end > low) WinAPI_Table().VirtualAllocFunc(low, static_cast<SIZE_T>(end - low), MEM_RESET, PAGE_READWRITE);
}

void MemoryWin_WriteLogDirect(const char* text) {
  WinAPIFunctions& t = WinAPI_Table();
  MemoryWinState& s = g_memoryWin;
  while (s.writing.test_and_set(std::memory_order_acquire)) t.SleepFunc(0);
  DWORD length = 0;
  for (const char* p = text; *p && length + 2 < sizeof s.line; ++p) {
    if (*p == '\n' && (p == text || p[-1] != '\r')) s.line[length++] = '\r';
    s.line[length++] = *p;
  }
  s.line[length] = 0;
  HANDLE file = OpenLogForAppend(t);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written;
    if (t.GetFileSizeFunc(file, nullptr) == 0) t.WriteFileFunc(file, "\xEF\xBB\xBF", 3, &written, nullptr);
    t.SetFilePointerFunc(file, 0, nullptr, FILE_END);
    t.WriteFileFunc(file, s.line, length, &written, nullptr);
    t.CloseHandleFunc(file);
  }
  if (t.wide && t.MultiByteToWideCharFunc(CP_UTF8, 0, s.line, -1, s.wideLine,
                                          sizeof s.wideLine / sizeof s.wideLine[0]) > 0)
    t.OutputDebugStringWFunc(s.wideLine);
  else
    t.OutputDebugStringAFunc(s.line);
  s.writing.clear(std::memory_order_release);
}

void MemoryWin_StopProcess() {
  WinAPI_Table().ExitProcessFunc(static_cast<UINT>(-1));
  std::_Exit(-1);  // not reached: ExitProcess does not return
}
