#pragma once
// System pages for the library's heaps, and the log path that heap failures
// use: it neither allocates nor takes a library lock.
#include <cstddef>

// Commits `size` bytes of fresh read/write memory; *committedSize receives the
// size of the committed range. Null on failure.
void* MemoryWin_CommitPages(size_t size, size_t* committedSize);
int MemoryWin_ReleasePages(void* address);

// Appends UTF-8 text (line feeds written as CR LF) to "Log.txt" in the current
// directory and sends it to the debugger output.
void MemoryWin_WriteLogDirect(const char* text);
// Ends the process with exit code -1.
[[noreturn]] void MemoryWin_StopProcess();
