#pragma once
// System pages for the library's heaps, and the log path that heap failures
// use: it neither allocates nor takes a library lock.
#include <cstddef>

// Commits `size` bytes of fresh read/write memory; *committedSize receives the
// size of the committed range. Null on failure.
void* MemoryWin_CommitPages(size_t size, size_t* committedSize);
int MemoryWin_ReleasePages(void* address);
// Hands back to the system the calling thread's stack pages below its frame
// (a margin kept for the calls that follow): Wine writes about 1 MB of every
// new thread's stack before the thread runs, resident for good in a thread
// that then only waits. The pages stay committed and read as zero or as
// before when used again.
void MemoryWin_ResetStackBelowCaller();

// Appends UTF-8 text (line feeds written as CR LF) to "Log.txt" in the current
// directory and sends it to the debugger output.
void MemoryWin_WriteLogDirect(const char* text);
// Ends the process with exit code -1.
[[noreturn]] void MemoryWin_StopProcess();
