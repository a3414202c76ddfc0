// Locks, threads and the current directory over the loaded entry points.
#include "Windows/SystemWin.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <type_traits>

#include "Core/BaseFunc.h"
#include "Core/Library.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Input/Input.h"
#include "Text/Char.h"
#include "Windows/LibraryWin.h"
#include "Windows/MemoryWin.h"
#include "Windows/WinAPI.h"
#include "Windows/Window.h"

// Backs the library's locks, threads, clocks, timed waits, fatal exits and clipboard with system
// calls reached mostly through WinAPI_FunctionTable, which WinAPI_Prepare or LoadedApi readies
// first. The lock functions are the slow half of the inline CriticalSection_Enter and
// CriticalSection_Leave. Threads start parked on an event and move between parked and running
// through the record's parked flag. The clock functions share WindowState.clock:
// Time_InitializeCounter fills it, Time_ChooseClock or Time_SetCounterUse may switch it, and the
// tick readings and conversions follow it. The waits are built on those readings, so a tick count
// taken before a switch means nothing after it.
static_assert(sizeof(CriticalSection::systemLock) == sizeof(CRITICAL_SECTION));
// systemLock is the first member, so the struct's alignment is also the buffer's. The cast in
// SystemLock relies on both size and alignment.
static_assert(alignof(CriticalSection) >= alignof(CRITICAL_SECTION));
static_assert(std::is_same_v<DWORD(WINAPI*)(LPVOID), LPTHREAD_START_ROUTINE>);

namespace {

CRITICAL_SECTION* SystemLock(CriticalSection* lock) {
  return reinterpret_cast<CRITICAL_SECTION*>(lock->systemLock);
}

// The record of the library thread running here, for Thread_SuspendSelf.
thread_local ThreadRecord* t_currentThread = nullptr;

// The flag goes up before the wait. If Thread_Resume runs between the two lines, its signal stays
// in the event and the wait returns at once, so no wake-up is lost.
void Park(ThreadRecord* record) {
  record->parked.store(1);
  WinAPI_FunctionTable.WaitForSingleObjectFunc(record->parkEvent, INFINITE);
}

// Runs on the new thread. It parks before touching the function, so nothing of the caller's runs
// until the first successful Thread_Resume.
DWORD WINAPI Thread_EntryPoint(LPVOID parameter) {
  WinAPI_Prepare();
  auto record = static_cast<ThreadRecord*>(parameter);
  t_currentThread = record;
  // Most of the pool only ever waits.
  MemoryWin_ResetStackBelowCaller();
  Park(record);
  record->function(record, record->userData);
  return 0;
}

// Indexed by the level given to Thread_SetPriority. Level 3 goes straight to HIGHEST, passing over
// the system's ABOVE_NORMAL step.
constexpr int kPriorities[] = {THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                               THREAD_PRIORITY_HIGHEST};

// Locks are taken on every allocation: the loaded table is tested here,
// without a call.
WinAPIFunctions& LoadedApi() {
  if (!WinAPI_FunctionTable.loaded) WinAPI_Prepare();
  return WinAPI_FunctionTable;
}

}  // namespace

int CriticalSection_Initialize(CriticalSection* lock) {
  WinAPI_Prepare();
  WinAPIFunctions& t = WinAPI_FunctionTable;
  t.InitializeCriticalSectionFunc(SystemLock(lock));
  lock->ownerFile[0] = 0;
  // With no source remembered, the first entry that passes a file name copies it.
  lock->ownerSource = nullptr;
  lock->contenders = 0;
  lock->holder = 0;
  lock->depth = 0;
  // The count starts at 0, so a waiter blocks until a holder hands over. If creation fails the
  // handle stays null, and that is what sends every later enter and leave to the system lock.
  lock->wakeSemaphore = t.CreateSemaphoreAFunc(nullptr, 0, LONG_MAX, nullptr);
  return 0;
}

int CriticalSection_EnterSystemLock(CriticalSection* lock, const char* file, int line) {
  WinAPIFunctions& t = LoadedApi();
  uint32_t thread = t.GetCurrentThreadIdFunc();
  t.EnterCriticalSectionFunc(SystemLock(lock));
  // The owner fields are written only once the lock is held, so the lock itself guards them. The
  // test compares pointers, not text, which is why a file name must stay unchanged.
  if (file != lock->ownerSource) CriticalSection_NoteOwnerFile(lock, file);
  lock->ownerLine = line;
  lock->ownerThread = thread;
  return 0;
}

void CriticalSection_LeaveSystemLock(CriticalSection* lock) { LoadedApi().LeaveCriticalSectionFunc(SystemLock(lock)); }

// Reached when the contender count was already above 0. Example: A holds the lock (count 1), B
// raises it to 2 and waits here; A's leave finds 2, calls CriticalSection_HandOver, and B wakes as
// the owner with the count at 1.
void CriticalSection_WaitForTurn(CriticalSection* lock) {
  LoadedApi().WaitForSingleObjectFunc(lock->wakeSemaphore, INFINITE);
}

// The semaphore remembers a release made before the waiter has reached its wait, so the two may
// run in either order.
void CriticalSection_HandOver(CriticalSection* lock) {
  LoadedApi().ReleaseSemaphoreFunc(lock->wakeSemaphore, 1, nullptr);
}

void CriticalSection_NoteOwnerFile(CriticalSection* lock, const char* file) {
  // Keeps at most 511 bytes, leaving room for the terminator in the 512-byte field.
  size_t length = strnlen(file, sizeof lock->ownerFile - 1);
  std::memcpy(lock->ownerFile, file, length);
  lock->ownerFile[length] = 0;
  lock->ownerSource = file;
}

int CriticalSection_Delete(CriticalSection* lock) {
  WinAPI_Prepare();
  WinAPIFunctions& t = WinAPI_FunctionTable;
  t.DeleteCriticalSectionFunc(SystemLock(lock));
  // Nulling the handle after closing it also moves the struct off the fast path, so the lock must
  // be initialized again before its next use.
  if (lock->wakeSemaphore) t.CloseHandleFunc(lock->wakeSemaphore);
  lock->wakeSemaphore = nullptr;
  return 0;
}

int Thread_Launch(ThreadRecord* record, ThreadFunction function, void* userData) {
  WinAPI_Prepare();
  WinAPIFunctions& t = WinAPI_FunctionTable;
  record->function = function;
  record->userData = userData;
  record->parked.store(0);
  // Made before the thread, which waits on it straight away. Auto-reset and initially unsignalled:
  // one signal lets exactly one wait through.
  record->parkEvent = t.CreateEventAFunc(nullptr, FALSE, FALSE, nullptr);
  if (!record->parkEvent) return -1;
  DWORD id = 0;
  record->threadHandle = t.CreateThreadFunc(nullptr, 0, Thread_EntryPoint, record, 0, &id);
  if (!record->threadHandle) {
    t.CloseHandleFunc(record->parkEvent);
    record->parkEvent = nullptr;
    return -1;
  }
  // The thread may already be running Thread_EntryPoint here, but it stays parked. A caller that
  // resumes it only after this returns therefore finds the handle and id in place.
  record->threadId = id;
  return 0;
}

int Thread_Resume(ThreadRecord* record) {
  WinAPI_Prepare();
  if (!record->threadHandle || !record->parkEvent) return -1;
  // Only a thread already waiting is released; an early resume is not kept,
  // so the caller sees 0 and tries again.
  int32_t parked = 1;
  // Taking the flag from 1 to 0 atomically lets only one of several simultaneous callers signal
  // the event; the others return 0. Without this a second signal would stay in the event and cut
  // the thread's next park short.
  if (!record->parked.compare_exchange_strong(parked, 0)) return 0;
  if (!WinAPI_FunctionTable.SetEventFunc(record->parkEvent)) {
    // The thread is still waiting, so the flag is put back and a later resume can succeed.
    record->parked.store(1);
    return -1;
  }
  return 1;
}

int Thread_SuspendSelf() {
  WinAPI_Prepare();
  // Set only by Thread_EntryPoint, so the main thread and foreign threads get -1 instead of
  // blocking with nobody to wake them.
  if (!t_currentThread) return -1;
  Park(t_currentThread);
  return 0;
}

int Thread_SetPriority(ThreadRecord* record, int level) {
  WinAPI_Prepare();
  // A level outside 0 to 3 counts as success and leaves the priority as it was.
  if (level < 0 || level >= static_cast<int>(std::size(kPriorities))) return 0;
  return WinAPI_FunctionTable.SetThreadPriorityFunc(record->threadHandle, kPriorities[level]) ? 0 : -1;
}

// Closing the handles neither stops the thread nor waits for it. With both set to null,
// Thread_IsValid gives 0, Thread_Resume gives -1 and a second close does nothing.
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
  // The first conversion has no destination and only measures. The limit is in bytes: 1024 units
  // of 2 bytes, so a result of 2048 still fits.
  int needed = CharCode_ConvertString(path, -1, CharCode_GetWideFormat(), nullptr, 0, CharCode_Utf16LE);
  if (needed <= 0 || needed > static_cast<int>(sizeof widePath)) return -1;
  CharCode_ConvertString(path, -1, CharCode_GetWideFormat(), widePath, sizeof widePath, CharCode_Utf16LE);
  return WinAPI_SetCurrentDirectoryW(widePath) ? 0 : -1;
}

void* Platform_GetCurrentDirectory(void* buffer, size_t bufferBytes) {
  WinAPI_Prepare();
  WCHAR widePath[1024];
  DWORD length = WinAPI_GetCurrentDirectoryW(1024, widePath);
  // The system returns 0 on failure and the size it needs when the buffer is too small. Either way
  // the buffer holds no usable path, so the caller gets an empty string.
  if (length == 0 || length >= 1024) widePath[0] = 0;
  CharCode_ConvertString(widePath, -1, CharCode_Utf16LE, buffer, bufferBytes, CharCode_GetWideFormat());
  return buffer;
}

int Time_GetNowMilliSeconds() {
  WinAPI_Prepare();
  if (!WinAPI_FunctionTable.timeGetTimeFunc) return -1;
  // Dropping the top bit keeps the result from being negative, so -1 stays distinct. The value
  // wraps to 0 after 2^31 ms, about 24.8 days.
  return static_cast<int>(WinAPI_FunctionTable.timeGetTimeFunc() & 0x7fffffff);
}

namespace {

// Low word first, the order in which the quotient is put together again below.
void SplitWords(uint64_t value, uint32_t* words) {
  words[0] = static_cast<uint32_t>(value);
  words[1] = static_cast<uint32_t>(value >> 32);
}

// a × b / divisor through the full 128-bit product.
uint64_t MulDiv128(uint64_t a, uint64_t b, uint64_t divisor) {
  uint32_t aWords[2], bWords[2], divisorWords[2], product[4], quotient[2];
  SplitWords(a, aWords);
  SplitWords(b, bWords);
  SplitWords(divisor, divisorWords);
  BaseFunc_Mul128(aWords, bWords, product);
  BaseFunc_Div128(product, divisorWords, quotient);
  return static_cast<uint64_t>(quotient[1]) << 32 | quotient[0];
}

// a × b / divisor, in 64 bits when a is below `fastLimit`.
uint64_t ScaleCount(uint64_t a, uint64_t b, uint64_t divisor, uint64_t fastLimit) {
  if (a < fastLimit) return a * b / divisor;
  return MulDiv128(a, b, divisor);
}

}  // namespace

int Time_InitializeCounter() {
  WinAPI_Prepare();
  LARGE_INTEGER frequency{};
  if (!WinAPI_FunctionTable.QueryPerformanceFrequencyFunc(&frequency)) frequency.QuadPart = 0;
  WindowState.clock.counterFrequency = static_cast<uint64_t>(frequency.QuadPart);
  // The counter is in use only with a nonzero frequency. Time_SetCounterUse keeps the same rule,
  // because the frequency becomes the divisor in the conversions.
  WindowState.clock.useCounter = WindowState.clock.counterFrequency != 0;
  return 0;
}

int Time_RaiseResolution() {
  WinAPI_Prepare();
  WinAPIFunctions& t = WinAPI_FunctionTable;
  TIMECAPS caps{};
  if (!t.timeGetDevCapsFunc || t.timeGetDevCapsFunc(&caps, sizeof caps) != TIMERR_NOERROR) return 0;
  // Kept because the period given to timeEndPeriod must match the one given to timeBeginPeriod.
  WindowState.clock.timerMinPeriod = caps.wPeriodMin;
  if (t.timeBeginPeriodFunc) t.timeBeginPeriodFunc(caps.wPeriodMin);
  return 0;
}

int Time_RestoreResolution() {
  WinAPI_Prepare();
  if (WinAPI_FunctionTable.timeEndPeriodFunc) WinAPI_FunctionTable.timeEndPeriodFunc(WindowState.clock.timerMinPeriod);
  return 0;
}

int Time_ChooseClock() {
  WinAPI_Prepare();
  WinAPIFunctions& t = WinAPI_FunctionTable;
  if (!WindowState.clock.useCounter || !t.timeGetTimeFunc || !t.QueryPerformanceCounterFunc) return 0;
  Log_AddUTF16(L"タイマーの精度を検査します\n");
  const DWORD start = t.timeGetTimeFunc();
  DWORD lastTime = start;
  LARGE_INTEGER lastCount;
  t.QueryPerformanceCounterFunc(&lastCount);
  int timeChanges = 0;
  int countChanges = 0;
  for (;;) {
    const DWORD now = t.timeGetTimeFunc();
    // Unsigned subtraction survives the timer's wrap: from 0xFFFFFFF0 to 0x10 gives 32. The loop
    // ends after a second, or sooner once either clock has changed 60 times.
    if (now - start >= 1000 || timeChanges >= 60 || countChanges >= 60) break;
    if (now != lastTime) {
      timeChanges++;
      lastTime = now;
    }
    LARGE_INTEGER count;
    t.QueryPerformanceCounterFunc(&count);
    if (count.QuadPart != lastCount.QuadPart) {
      countChanges++;
      lastCount = count;
    }
  }
  Log_FormatUTF16(L"精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d", timeChanges,
                  countChanges);
  Log_AddText(" ");
  // A tie keeps the counter; only strictly more timer changes switch to the multimedia timer.
  if (timeChanges > countChanges) {
    Log_FormatUTF16(L"Multi Media Timer を使用します Timer 精度 : %d.00 ms ",
                    static_cast<int>(WindowState.clock.timerMinPeriod));
    WindowState.clock.useCounter = 0;
  } else {
    Log_FormatUTF16(L"パフォーマンスカウンターを使用します タイマー精度 : %lf KHz ",
                    static_cast<double>(WindowState.clock.counterFrequency) / 1000.0);
  }
  Log_AddText(" \n");
  return 0;
}

int Time_SetCounterUse(int use) {
  WindowState.clock.useCounter = use && WindowState.clock.counterFrequency != 0;
  return 0;
}

uint64_t Time_GetTickFrequency() { return WindowState.clock.useCounter ? WindowState.clock.counterFrequency : 1000; }

uint64_t Time_GetNowMicroSeconds() {
  WinAPI_Prepare();
  if (WindowState.clock.useCounter) {
    LARGE_INTEGER counter;
    WinAPI_FunctionTable.QueryPerformanceCounterFunc(&counter);
    // At 10 MHz a count of 25,000,000 gives 2,500,000. The product goes through 128 bits because
    // count × 1,000,000 passes 64 bits at about 1.8 × 10^13 counts, some 21 days at that rate.
    return MulDiv128(static_cast<uint64_t>(counter.QuadPart), 1000000, WindowState.clock.counterFrequency);
  }
  if (!WinAPI_FunctionTable.timeGetTimeFunc) return ~uint64_t{0};
  return static_cast<uint64_t>(WinAPI_FunctionTable.timeGetTimeFunc()) * 1000;
}

uint64_t Time_GetNowPerformanceCount() {
  WinAPI_Prepare();
  if (WindowState.clock.useCounter) {
    LARGE_INTEGER counter;
    WinAPI_FunctionTable.QueryPerformanceCounterFunc(&counter);
    return static_cast<uint64_t>(counter.QuadPart);
  }
  if (!WinAPI_FunctionTable.timeGetTimeFunc) return 0;
  return WinAPI_FunctionTable.timeGetTimeFunc();
}

// Multiplies by the tick rate first and divides by 1000 last, so no precision is lost early. 16 ms
// at 10 MHz is 160,000,000 / 1000 = 160,000 ticks; on the multimedia timer it is 16. The 128-bit
// division runs only when the upper half of the product is in use.
int64_t Time_MilliSecondsToPerformanceCount(int64_t milliSeconds) {
  uint32_t frequency[2], ms[2], product[4], divisor[2], quotient[2];
  SplitWords(Time_GetTickFrequency(), frequency);
  SplitWords(static_cast<uint64_t>(milliSeconds), ms);
  BaseFunc_Mul128(frequency, ms, product);
  if (product[2] == 0 && product[3] == 0)
    return static_cast<int64_t>((static_cast<uint64_t>(product[1]) << 32 | product[0]) / 1000);
  SplitWords(1000, divisor);
  BaseFunc_Div128(product, divisor, quotient);
  return static_cast<int64_t>(static_cast<uint64_t>(quotient[1]) << 32 | quotient[0]);
}

int64_t Time_PerformanceCountToMicroSeconds(int64_t count) {
  // Counts below 2^40 times 1,000,000 (under 2^20) stay below 2^60.
  return static_cast<int64_t>(ScaleCount(static_cast<uint64_t>(count), 1000000, Time_GetTickFrequency(), 1ull << 40));
}

int64_t Time_PerformanceCountToNanoSeconds(int64_t count) {
  return static_cast<int64_t>(
      ScaleCount(static_cast<uint64_t>(count), 1000000000, Time_GetTickFrequency(), 1ull << 32));
}

namespace {

// A sleep shorter than a millisecond, which Wine keeps to within tens of
// microseconds and a 1 ms system timer may end up to a tick late: the sleeps
// stop kFineSleepMargin short of the end. Each one that ends past it counts
// up, each on time counts down, and at kFineSleepLateLimit they are given up:
// a coarse timer gets there within that many frames, while a loaded machine's
// odd late wake-ups do not turn every later frame into a spin.
using DelayExecutionFunction = LONG(WINAPI*)(BOOLEAN, const LARGE_INTEGER*);
constexpr int64_t kFineSleepMargin = 200;  // microseconds
constexpr int kFineSleepLateLimit = 32;
struct FineSleepState {
  bool looked = false;
  int late = 0;
  DelayExecutionFunction delay = nullptr;
};
FineSleepState g_fineSleep;

// Sleeps until kFineSleepMargin before `end` (a counter value) where fine
// sleeps keep their time; the caller spins the rest. False where they do not.
bool SleepFinelyUntil(uint64_t end) {
  FineSleepState& fine = g_fineSleep;
  if (!fine.looked) {
    // Set before the lookup, so a failed one is not repeated; `delay` then stays null and this
    // function always returns false.
    fine.looked = true;
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll"))
      fine.delay = reinterpret_cast<DelayExecutionFunction>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, "NtDelayExecution")));
  }
  // Once `late` reaches the limit the loop is never entered again, so nothing counts it down and
  // fine sleeps stay off for the rest of the run.
  while (fine.delay && fine.late < kFineSleepLateLimit) {
    const uint64_t now = Time_GetNowPerformanceCount();
    if (now >= end) return true;
    const int64_t left = Time_PerformanceCountToMicroSeconds(static_cast<int64_t>(end - now));
    if (left <= kFineSleepMargin) return true;
    LARGE_INTEGER interval;
    // A negative interval means relative to now. With 900 µs left it asks for 700 µs, which is
    // -7000 units. The loop then measures again, so a sleep that ends early is followed by
    // another.
    interval.QuadPart = -(left - kFineSleepMargin) * 10;  // relative, 100 ns units
    fine.delay(FALSE, &interval);
    if (Time_GetNowPerformanceCount() > end) ++fine.late;
    else if (fine.late > 0) --fine.late;
  }
  return false;
}

// The pumped sleeps stop `spinMilliSeconds` short of the end, and at least
// one where the rest is slept finely.
int WaitMilliSeconds(int milliSeconds, int spinMilliSeconds, bool sleepFinely) {
  WinAPI_Prepare();
  if (milliSeconds <= 0) return 0;
  const uint64_t start = Time_GetNowPerformanceCount();
  const int unpumped = sleepFinely ? std::max(spinMilliSeconds, 1) : spinMilliSeconds;
  if (milliSeconds > unpumped) {
    const uint64_t sleepEnd = start + Time_MilliSecondsToPerformanceCount(milliSeconds - unpumped);
    for (uint64_t now = start; now < sleepEnd; now = Time_GetNowPerformanceCount()) {
      if (Library_PumpMessagesCore() != 0) return 0;
      // A message wait can end a millisecond late: it stops one short of the sleep's end.
      const int64_t left = Time_PerformanceCountToMicroSeconds(static_cast<int64_t>(sleepEnd - now)) / 1000;
      Library_SleepAfterPump(static_cast<int>(left - 1));
    }
  }
  // Counted from `start`, not from the end of the pumping, so time overslept there is taken off
  // the rest.
  const uint64_t end = start + Time_MilliSecondsToPerformanceCount(milliSeconds);
  // Without fine sleeps the wait spins even where it was asked not to.
  const bool slept = sleepFinely && SleepFinelyUntil(end);
  // Without a requested spin this loop runs only when the fine sleep did not happen or was given
  // up.
  while ((spinMilliSeconds > 0 || !slept) && Time_GetNowPerformanceCount() < end) {
  }
  return 0;
}

}  // namespace

int System_SleepUntilMicroSeconds(uint64_t microSeconds) {
  WinAPI_Prepare();
  const uint64_t now = Time_GetNowMicroSeconds();
  // Without a clock the reading is ~0, so this returns at once instead of looping forever.
  if (now >= microSeconds) return 0;
  // Spun on the counter: each microsecond reading is a 128-bit division.
  const uint64_t end = Time_GetNowPerformanceCount() +
                       ScaleCount(microSeconds - now, Time_GetTickFrequency(), 1000000, 1ull << 32);
  SleepFinelyUntil(end);
  while (Time_GetNowPerformanceCount() < end) {
  }
  // The tick conversion rounds down, so `end` can fall slightly early. This loop holds the promise
  // in the caller's own unit.
  while (Time_GetNowMicroSeconds() < microSeconds) {
  }
  return 0;
}

int System_WaitMilliSeconds(int milliSeconds) { return WaitMilliSeconds(milliSeconds, 4, false); }

int System_WaitMilliSecondsSpinning(int milliSeconds, int spinMilliSeconds) {
  return WaitMilliSeconds(milliSeconds, spinMilliSeconds, true);
}

int System_WaitAnyKey() {
  WinAPI_Prepare();
  int state = 0;
  while (Library_PumpMessages() == 0 && (state = Input_CheckHitKeyAll(7)) != 0) Thread_Sleep(1);
  while (Library_PumpMessages() == 0) {
    state = Input_CheckHitKeyAll(7);
    // The loop above has waited for release, so a key already held at the call is not taken as the
    // answer.
    if (state != 0) return state;
    Thread_Sleep(1);
  }
  return 0;
}

void System_FatalError(const wchar_t* text) {
  WinAPI_Prepare();
  Log_AddWide(text);
  Log_AddWide(L"\n");
  Library_TerminateCore();
  Library_ApiLockTearDown();
  // Readied again after the teardown, so that ExitProcessFunc does not depend on what the teardown
  // left of the table.
  WinAPI_Prepare();
  WinAPI_FunctionTable.ExitProcessFunc(static_cast<UINT>(-1));
  for (;;) {
  }
}

int System_FatalErrorUTF16(const wchar_t* text) {
  WinAPI_Prepare();
  // Up to 240 units fit the stack buffer (2 × 240 + 32 = 512); longer text takes an allocated
  // block. That block is never freed, because System_FatalError does not return.
  const size_t bytes = 2 * std::wcslen(text) + 32;
  alignas(8) char stackBuffer[512];
  char* wide = bytes <= sizeof stackBuffer ? stackBuffer : static_cast<char*>(Memory_Alloc(bytes, __FILE__, __LINE__));
  if (!wide) return -1;
  CharCode_ConvertString(text, -1, CharCode_Utf16LE, wide, bytes, CharCode_GetWideFormat());
  System_FatalError(reinterpret_cast<const wchar_t*>(wide));
}

int System_FatalErrorFormat(const wchar_t* formatText, ...) {
  wchar_t text[1024];
  va_list arguments;
  va_start(arguments, formatText);
  int written = CharCode_FormatStringV(CharCode_Utf16LE, 1, CharCode_GetNarrowFormat(), CharCode_GetWideFormat(), text,
                                       1024, formatText, arguments);
  va_end(arguments);
  // A failed format still ends the program, with an empty text.
  if (written < 0) text[0] = 0;
  return System_FatalErrorUTF16(text);
}

int Clipboard_GetText(wchar_t* buffer, size_t bufferBytes) {
  WinAPI_Prepare();
  WinAPIFunctions& t = WinAPI_FunctionTable;
  if (!t.OpenClipboardFunc(Window_GetMainWindowHandle())) return -1;
  HANDLE block = t.IsClipboardFormatAvailableFunc(CF_UNICODETEXT) ? t.GetClipboardDataFunc(CF_UNICODETEXT) : nullptr;
  const wchar_t* text = block ? static_cast<const wchar_t*>(t.GlobalLockFunc(block)) : nullptr;
  if (!text) {
    t.CloseClipboardFunc();
    return -1;
  }
  const size_t blockBytes = t.GlobalSizeFunc(block);
  // For a block of 8 bytes, three letters and a terminator, this gives 9. A 9-byte buffer then has
  // room for 4 units, which is enough for the whole text.
  int result = static_cast<int>(blockBytes + 1);
  if (buffer) {
    // The clipboard belongs to every program: it may have grown since the
    // caller asked for the size, and its text need not be terminated.
    const size_t room = bufferBytes / sizeof(wchar_t);
    const size_t available = blockBytes / sizeof(wchar_t);
    size_t length = 0;
    // One unit of `room` is held back for the terminator. With no room for even one unit nothing
    // is written, and the result is still 0.
    while (length + 1 < room && length < available && text[length]) {
      buffer[length] = text[length];
      ++length;
    }
    if (room) buffer[length] = 0;
    result = 0;
  }
  // The block belongs to the clipboard, so it is unlocked but not freed.
  t.GlobalUnlockFunc(block);
  t.CloseClipboardFunc();
  return result;
}

int Clipboard_SetText(const wchar_t* text) {
  WinAPI_Prepare();
  WinAPIFunctions& t = WinAPI_FunctionTable;
  // The block is filled before the clipboard is opened, so running out of memory leaves the
  // clipboard's old content alone.
  const size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
  // The clipboard takes only movable blocks.
  HGLOBAL block = t.GlobalAllocFunc(GMEM_MOVEABLE, bytes);
  if (!block) return -1;
  void* data = t.GlobalLockFunc(block);
  if (!data) {
    t.GlobalFreeFunc(block);
    return -1;
  }
  std::memcpy(data, text, bytes);
  t.GlobalUnlockFunc(block);
  if (!t.OpenClipboardFunc(Window_GetMainWindowHandle())) {
    t.GlobalFreeFunc(block);
    return 0;
  }
  t.EmptyClipboardFunc();
  // On success the system owns the block and it must not be freed here; only a refused block is
  // still ours.
  if (!t.SetClipboardDataFunc(CF_UNICODETEXT, block)) t.GlobalFreeFunc(block);
  t.CloseClipboardFunc();
  return 0;
}
