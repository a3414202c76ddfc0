#pragma once
// Locks, threads and the current directory, for every library module.
#include <atomic>
#include <cstddef>
#include <cstdint>

// A recursive lock that remembers its most recent owner. An entry that
// finds the lock free takes it with one atomic step in user space; only a
// thread that has to wait goes to the kernel, on a semaphore. The system
// lock serves alone when the semaphore could not be made.
struct CriticalSection {
  // The system's CRITICAL_SECTION: four pointers and two 32-bit counters.
  alignas(void*) unsigned char systemLock[4 * sizeof(void*) + 8];
  char ownerFile[512];
  int32_t ownerLine;
  uint32_t ownerThread;
  // The path ownerFile was copied from: an entry from the same call site
  // need not copy it again.
  const char* ownerSource;
  // The fast path (atomic access only): the threads holding or waiting for
  // the lock, the holder's id (0 when free), and its entry depth.
  int32_t contenders;
  uint32_t holder;
  int32_t depth;
  // Released once per waiter handed the lock; null: the system lock serves.
  void* wakeSemaphore;
};

int CriticalSection_Initialize(CriticalSection* lock);
int CriticalSection_Delete(CriticalSection* lock);

// The parts of entering and leaving that call the system, out of line.
int CriticalSection_EnterSystemLock(CriticalSection* lock, const char* file, int line);
void CriticalSection_LeaveSystemLock(CriticalSection* lock);
void CriticalSection_WaitForTurn(CriticalSection* lock);
void CriticalSection_HandOver(CriticalSection* lock);
void CriticalSection_NoteOwnerFile(CriticalSection* lock, const char* file);
uint32_t Thread_GetCurrentId();

// The calling thread's id. On Windows it is read where GetCurrentThreadId
// reads it, in the thread's information block: locks are taken on every
// allocation, and this needs no call.
inline uint32_t CriticalSection_CurrentThread() {
#if defined(_WIN32) && defined(__i386__)
  uint32_t id;
  __asm__("movl %%fs:0x24, %0" : "=r"(id));
  return id;
#else
  return Thread_GetCurrentId();
#endif
}

// `file` and `line` name the call site; they are kept after the lock is taken.
// `file` must stay unchanged while the program runs (call sites pass __FILE__).
inline int CriticalSection_Enter(CriticalSection* lock, const char* file, int line) {
  if (!lock->wakeSemaphore) return CriticalSection_EnterSystemLock(lock, file, line);
  uint32_t thread = CriticalSection_CurrentThread();
  if (__atomic_load_n(&lock->holder, __ATOMIC_RELAXED) == thread) {
    // Only this thread stores its own id here: it holds the lock already.
    ++lock->depth;
  } else {
    if (__atomic_fetch_add(&lock->contenders, 1, __ATOMIC_ACQUIRE) != 0) CriticalSection_WaitForTurn(lock);
    __atomic_store_n(&lock->holder, thread, __ATOMIC_RELAXED);
    lock->depth = 1;
  }
  if (file != lock->ownerSource) CriticalSection_NoteOwnerFile(lock, file);
  lock->ownerLine = line;
  lock->ownerThread = thread;
  return 0;
}

inline void CriticalSection_Leave(CriticalSection* lock) {
  if (!lock->wakeSemaphore) return CriticalSection_LeaveSystemLock(lock);
  if (--lock->depth > 0) return;
  __atomic_store_n(&lock->holder, 0u, __ATOMIC_RELAXED);
  // Someone else arrived meanwhile: hand the lock to one waiter.
  if (__atomic_fetch_sub(&lock->contenders, 1, __ATOMIC_RELEASE) != 1) CriticalSection_HandOver(lock);
}

// Holds a lock for one scope. The caller's file and line become the owner's.
class CriticalSectionGuard {
 public:
  explicit CriticalSectionGuard(CriticalSection* lock, const char* file = __builtin_FILE(), int line = __builtin_LINE())
      : lock_(lock) {
    CriticalSection_Enter(lock_, file, line);
  }
  ~CriticalSectionGuard() { CriticalSection_Leave(lock_); }
  CriticalSectionGuard(const CriticalSectionGuard&) = delete;
  CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

 private:
  CriticalSection* lock_;
};

struct ThreadRecord;
using ThreadFunction = void (*)(ThreadRecord* record, void* userData);

// A library thread. It starts parked and runs `function` once resumed.
struct ThreadRecord {
  ThreadFunction function;
  void* userData;
  void* threadHandle;  // null when no thread exists
  uint32_t threadId;
  // Kept by the asynchronous loader.
  int32_t ended;
  int32_t busy;
  int32_t waitingForMainThread;
  int32_t requestServed;
  int32_t suspended;
  uint32_t suspensionTime;
  void* currentItem;
  // Parking: an auto-reset event the thread waits on, and whether it waits.
  void* parkEvent;
  std::atomic<int32_t> parked;
};

int Thread_Launch(ThreadRecord* record, ThreadFunction function, void* userData);
// 1 when the thread was parked and is now released, 0 when it was not parked
// (running, or not parked yet: try again), -1 on failure.
int Thread_Resume(ThreadRecord* record);
// Parks the calling library thread until Thread_Resume; -1 from any other thread.
int Thread_SuspendSelf();
// Level 0 lowest, 1 below normal, 2 normal, 3 highest; others change nothing.
int Thread_SetPriority(ThreadRecord* record, int level);
int Thread_Close(ThreadRecord* record);
int Thread_IsValid(const ThreadRecord* record);
void Thread_Sleep(uint32_t milliseconds);

// Paths in the library's current wide character code.
int Platform_SetCurrentDirectory(const void* path);
void* Platform_GetCurrentDirectory(void* buffer, size_t bufferBytes);

// The multimedia timer in milliseconds, 31 bits; -1 without the timer library.
int Time_GetNowMilliSeconds();

// The performance counter is used once Time_InitializeCounter found it
// (library start), unless Time_ChooseClock preferred the multimedia timer.
// Without it one tick is one millisecond, so counts and conversions agree in
// both cases.
int Time_InitializeCounter();
int Time_SetCounterUse(int use);
// The multimedia timer at its finest period, and back at the library's end.
int Time_RaiseResolution();
int Time_RestoreResolution();
// Counts for up to a second which of the two clocks changes more often and
// keeps the counter only when it does.
int Time_ChooseClock();
// Ticks per second of Time_GetNowPerformanceCount.
uint64_t Time_GetTickFrequency();
// ~0 without the timer library.
uint64_t Time_GetNowMicroSeconds();
// 0 without the timer library.
uint64_t Time_GetNowPerformanceCount();
// Exact through 128 bits where the 64-bit product could overflow.
int64_t Time_MilliSecondsToPerformanceCount(int64_t milliSeconds);
int64_t Time_PerformanceCountToMicroSeconds(int64_t count);
int64_t Time_PerformanceCountToNanoSeconds(int64_t count);

// Pumps messages while it sleeps, then spins for the last 4 ms; returns early
// when the program must end. Window thread only. 0.
int System_WaitMilliSeconds(int milliSeconds);
// The same with the spin at its end shortened to `spinMilliSeconds`; where
// the system keeps sleeps shorter than a millisecond, it sleeps through all
// but the last 0.2 ms of that too. With 0 and such sleeps it does not spin
// and may end up to those 0.2 ms early: for the game's frame pacing, whose
// own spin follows.
int System_WaitMilliSecondsSpinning(int milliSeconds, int spinMilliSeconds);
// Sleeps without pumping until Time_GetNowMicroSeconds reaches the time,
// spinning only its last 0.2 ms where the system keeps such sleeps. 0.
int System_SleepUntilMicroSeconds(uint64_t microSeconds);
// Waits until every key and button is up, then for one to go down: its scan
// code, -1 for a joypad or mouse button, 0 when the program must end.
int System_WaitAnyKey();
// Log the text, end the library, exit with code -1.
[[noreturn]] void System_FatalError(const wchar_t* text);
// -1 when the text cannot be converted for lack of memory.
int System_FatalErrorUTF16(const wchar_t* text);
int System_FatalErrorFormat(const wchar_t* formatText, ...);

// Unicode text on the system clipboard. With a null buffer: the bytes of the
// clipboard's text block plus 1. Otherwise copies at most bufferBytes bytes,
// always terminated: 0. -1 when the clipboard is busy or holds no text.
int Clipboard_GetText(wchar_t* buffer, size_t bufferBytes);
// 0 also when the clipboard is busy (the text is then lost); -1 when no
// memory is left for the text.
int Clipboard_SetText(const wchar_t* text);
