// Locks, threads and the current directory over the loaded entry points.
#include "Main/Windows/SystemWin.h"

#include <cstring>
#include <iterator>
#include <type_traits>

#include "Main/Char.h"
#include "Main/Windows/WinAPI.h"

// The system lock lives in raw storage inside CriticalSection and is reached by a cast, so its
// size and alignment must fit the Windows type.
static_assert(sizeof(CriticalSection::systemLock) == sizeof(CRITICAL_SECTION));
static_assert(alignof(CriticalSection) >= alignof(CRITICAL_SECTION));
static_assert(std::is_same_v<DWORD(WINAPI*)(LPVOID), LPTHREAD_START_ROUTINE>);

namespace {

CRITICAL_SECTION* SystemLock(CriticalSection* lock) {
  return reinterpret_cast<CRITICAL_SECTION*>(lock->systemLock);
}

// The record of the library thread running here, for Thread_SuspendSelf.
thread_local ThreadRecord* t_currentThread = nullptr;

// The flag goes up before the wait. A resume arriving between the two steps is not lost, because
// the event stays signalled until the wait consumes it.
void Park(ThreadRecord* record) {
  record->parked.store(1);
  WinAPI_FunctionTable.WaitForSingleObjectFunc(record->parkEvent, INFINITE);
}

// A new thread parks before it calls its function, so it behaves as if created suspended and needs
// a Thread_Resume that returns 1. The record must stay alive for as long as the thread uses it.
DWORD WINAPI Thread_EntryPoint(LPVOID parameter) {
  WinAPI_Prepare();
  auto record = static_cast<ThreadRecord*>(parameter);
  t_currentThread = record;
  Park(record);
  record->function(record, record->userData);
  return 0;
}

// Indexed by the level given to Thread_SetPriority: 0 is lowest, 2 normal and 3 highest.
constexpr int kPriorities[] = {THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                               THREAD_PRIORITY_HIGHEST};

}  // namespace

int CriticalSection_Initialize(CriticalSection* lock) {
  WinAPI_Prepare();
  WinAPI_FunctionTable.InitializeCriticalSectionFunc(SystemLock(lock));
  lock->ownerFile[0] = 0;
  return 0;
}

// The owner fields are written only once the lock is held, so the lock itself guards them. Leaving
// does not clear them, so they name the latest entrant, not necessarily a current holder.
int CriticalSection_Enter(CriticalSection* lock, const char* file, int line) {
  WinAPI_Prepare();
  uint32_t thread = WinAPI_FunctionTable.GetCurrentThreadIdFunc();
  WinAPI_FunctionTable.EnterCriticalSectionFunc(SystemLock(lock));
  // A long file name is cut to leave room for the terminator.
  size_t length = strnlen(file, sizeof lock->ownerFile - 1);
  std::memcpy(lock->ownerFile, file, length);
  lock->ownerFile[length] = 0;
  lock->ownerLine = line;
  lock->ownerThread = thread;
  return 0;
}

void CriticalSection_Leave(CriticalSection* lock) {
  WinAPI_Prepare();
  WinAPI_FunctionTable.LeaveCriticalSectionFunc(SystemLock(lock));
}

int CriticalSection_Delete(CriticalSection* lock) {
  WinAPI_Prepare();
  WinAPI_FunctionTable.DeleteCriticalSectionFunc(SystemLock(lock));
  return 0;
}

// The record is filled and its event created before the thread, since the new thread reads them as
// soon as it runs.
int Thread_Launch(ThreadRecord* record, ThreadFunction function, void* userData) {
  WinAPI_Prepare();
  WinAPIFunctions& t = WinAPI_FunctionTable;
  record->function = function;
  record->userData = userData;
  record->parked.store(0);
  // Auto-reset and initially unsignalled: each signal releases one wait, then the event blocks
  // again.
  record->parkEvent = t.CreateEventAFunc(nullptr, FALSE, FALSE, nullptr);
  if (!record->parkEvent) return -1;
  DWORD id = 0;
  record->threadHandle = t.CreateThreadFunc(nullptr, 0, Thread_EntryPoint, record, 0, &id);
  // Dropping the event here leaves both handles null, provided the failed creation was the
  // record's first use.
  if (!record->threadHandle) {
    t.CloseHandleFunc(record->parkEvent);
    record->parkEvent = nullptr;
    return -1;
  }
  record->threadId = id;
  return 0;
}

int Thread_Resume(ThreadRecord* record) {
  WinAPI_Prepare();
  if (!record->threadHandle || !record->parkEvent) return -1;
  // Only a thread already waiting is released; an early resume is not kept,
  // so the caller sees 0 and tries again.
  int32_t parked = 1;
  // The exchange lets just one of several simultaneous callers claim the parked thread, so the
  // event is signalled once per park.
  if (!record->parked.compare_exchange_strong(parked, 0)) return 0;
  if (!WinAPI_FunctionTable.SetEventFunc(record->parkEvent)) {
    // The thread is still waiting, so the flag is restored to let a later resume try again.
    record->parked.store(1);
    return -1;
  }
  return 1;
}

int Thread_SuspendSelf() {
  WinAPI_Prepare();
  // Threads not started through Thread_Launch have no record here and cannot be parked.
  if (!t_currentThread) return -1;
  Park(t_currentThread);
  return 0;
}

int Thread_SetPriority(ThreadRecord* record, int level) {
  WinAPI_Prepare();
  // A level outside 0 to 3 leaves the priority unchanged and still reports 0.
  if (level < 0 || level >= static_cast<int>(std::size(kPriorities))) return 0;
  return WinAPI_FunctionTable.SetThreadPriorityFunc(record->threadHandle, kPriorities[level]) ? 0 : -1;
}

// Closing the handles neither stops the thread nor waits for it. Nulling them makes Thread_IsValid
// return 0 and a second close do nothing.
int Thread_Close(ThreadRecord* record) {
  WinAPI_Prepare();
  WinAPIFunctions& t = WinAPI_FunctionTable;
  if (record->threadHandle) t.CloseHandleFunc(record->threadHandle);
  if (record->parkEvent) t.CloseHandleFunc(record->parkEvent);
  record->threadHandle = nullptr;
  record->parkEvent = nullptr;
  return 0;
}

int Thread_IsValid(const ThreadRecord* record) { return record->threadHandle ? 1 : 0; }

uint32_t Thread_GetCurrentId() {
  WinAPI_Prepare();
  return WinAPI_FunctionTable.GetCurrentThreadIdFunc();
}

void Thread_Sleep(uint32_t milliseconds) {
  WinAPI_Prepare();
  WinAPI_FunctionTable.SleepFunc(milliseconds);
}

int Platform_SetCurrentDirectory(const void* path) {
  WinAPI_Prepare();
  // A path cut to fit the buffer could name another folder: refuse it.
  WCHAR widePath[1024];
  // The first conversion has no output buffer and only measures; the result is compared in bytes,
  // at most 2048 for 1024 units.
  int needed = CharCode_ConvertString(path, -1, CharCode_GetWideFormat(), nullptr, 0, CharCode_Utf16LE);
  if (needed <= 0 || needed > static_cast<int>(sizeof widePath)) return -1;
  CharCode_ConvertString(path, -1, CharCode_GetWideFormat(), widePath, sizeof widePath, CharCode_Utf16LE);
  return WinAPI_SetCurrentDirectoryW(widePath) ? 0 : -1;
}

void* Platform_GetCurrentDirectory(void* buffer, size_t bufferBytes) {
  WinAPI_Prepare();
  WCHAR widePath[1024];
  DWORD length = WinAPI_GetCurrentDirectoryW(1024, widePath);
  // Windows returns 0 on failure and the required size when the buffer is too small; either way
  // the caller gets an empty path.
  if (length == 0 || length >= 1024) widePath[0] = 0;
  CharCode_ConvertString(widePath, -1, CharCode_Utf16LE, buffer, bufferBytes, CharCode_GetWideFormat());
  return buffer;
}

int Time_GetNowMilliSeconds() {
  WinAPI_Prepare();
  if (!WinAPI_FunctionTable.timeGetTimeFunc) return -1;
  // Clearing the top bit keeps the time non-negative, so it cannot be mistaken for the -1 failure.
  // It wraps to 0 after 2^31 ms, about 24.8 days, so differences across that point need care.
  return static_cast<int>(WinAPI_FunctionTable.timeGetTimeFunc() & 0x7fffffff);
}
