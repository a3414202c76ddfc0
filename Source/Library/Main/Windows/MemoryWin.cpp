/*
 * Takes pages straight from Windows, appends text to the log without using the heap, and ends the
 * process. The log path works in static buffers shared by all threads, so a spinning flag admits
 * one writer at a time.
 */
#include "MemoryWin.h"

#include <windows.h>

#include <atomic>

namespace {

struct MemoryWinState {
  std::atomic_flag writing = ATOMIC_FLAG_INIT;
  // Static, so that writing a heap failure needs no memory.
  char line[8192];
  wchar_t wideLine[8192];
};
MemoryWinState g_memoryWin;

HANDLE OpenLogForAppend() {
  // The log module keeps the file unshared while it writes a line; wait it out.
  for (int attempt = 0; attempt < 100; ++attempt) {
    HANDLE file = CreateFileW(L"Log.txt", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // Only a sharing violation is worth another try; success or any other error returns at once.
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) return file;
    Sleep(1);
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

void* MemoryWin_CommitPages(size_t size, size_t* committedSize) {
  void* address = VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE);
  if (!address) return nullptr;
  MEMORY_BASIC_INFORMATION info;
  // The query reports the size rounded up to whole pages: with 4096-byte pages, 5000 bytes become
  // 8192.
  if (VirtualQuery(address, &info, sizeof info) != sizeof info) {
    VirtualFree(address, 0, MEM_RELEASE);
    return nullptr;
  }
  *committedSize = info.RegionSize;
  return address;
}

// MEM_RELEASE requires size 0 and the base address that MemoryWin_CommitPages returned.
int MemoryWin_ReleasePages(void* address) { return VirtualFree(address, 0, MEM_RELEASE) ? 0 : -1; }

void MemoryWin_WriteLogDirect(const char* text) {
  MemoryWinState& s = g_memoryWin;
  while (s.writing.test_and_set(std::memory_order_acquire)) Sleep(0);
  DWORD length = 0;
  // One pass can add two bytes, so stopping at length + 2 leaves room for the terminator; longer
  // text is cut.
  for (const char* p = text; *p && length + 2 < sizeof s.line; ++p) {
    // A lone line feed gains a carriage return, while an existing pair is left as it is.
    if (*p == '\n' && (p == text || p[-1] != '\r')) s.line[length++] = '\r';
    s.line[length++] = *p;
  }
  s.line[length] = 0;
  HANDLE file = OpenLogForAppend();
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written;
    // A new or empty file first gets the UTF-8 byte order mark.
    if (GetFileSize(file, nullptr) == 0) WriteFile(file, "\xEF\xBB\xBF", 3, &written, nullptr);
    SetFilePointer(file, 0, nullptr, FILE_END);
    WriteFile(file, s.line, length, &written, nullptr);
    CloseHandle(file);
  }
  if (MultiByteToWideChar(CP_UTF8, 0, s.line, -1, s.wideLine, sizeof s.wideLine / sizeof s.wideLine[0]) > 0)
    OutputDebugStringW(s.wideLine);
  // Released only after the debug output, which still reads the shared wide buffer.
  s.writing.clear(std::memory_order_release);
}

void MemoryWin_StopProcess() { ExitProcess(static_cast<UINT>(-1)); }
