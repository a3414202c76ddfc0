/*
 * Runs the library's life on Windows: start, message pump, waiting while the window is inactive,
 * and end. The public start, pump and end entries take a recursive, queued lock and then call Core
 * routines; the end tears the lock down only after releasing it. A pump with a window runs message
 * passes, the full-screen step, queued activations and then the frame work for sound, input,
 * network and loading. Messages change flags in WindowState, which decide when the passes stop and
 * whether the pump returns -1, while SystemState keeps the start, end and re-entry flags. System
 * information must be logged before memory is read or sound is served, since both depend on what
 * it stores.
 */
#include "Windows/LibraryWin.h"

#include "Core/ASyncLoad.h"
#include "Core/BaseFunc.h"
#include "Core/Library.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Input/Input.h"
#include "Input/InputString.h"
#include "Network/Network.h"
#include "Sound/Music.h"
#include "Sound/SoftSound.h"
#include "Sound/Sound.h"
#include "Windows/DirectDrawWin.h"
#include "Windows/GraphicsBackendsWin.h"
#include "Windows/Sound/SoundWin.h"
#include "Windows/SystemWin.h"
#include "Windows/WinAPI.h"
#include "Windows/Window.h"

SystemStateRecord SystemState;

namespace {

// Must differ from any real thread id, because owner == self is tested even while the lock is
// free.
constexpr uint32_t kNoOwner = ~uint32_t{0};

// ---- Public-API lock ----------------------------------------------------------

ApiLock& TheApiLock() { return WindowState.apiLock; }

// Spins, giving up the time slice between tries. The acquire here pairs with the release in
// ReleaseSetUp, so the next holder sees the lock fields the last one wrote.
void HoldSetUp() {
  while (SystemState.apiLockSetUp.test_and_set(std::memory_order_acquire)) Thread_Sleep(0);
}
void ReleaseSetUp() { SystemState.apiLockSetUp.clear(std::memory_order_release); }

// Enters the guard, creating the lock on first use; the set-up flag keeps a
// tear-down from deleting the guard between the two.
void EnterGuard() {
  ApiLock& lock = TheApiLock();
  HoldSetUp();
  // created is a plain field, so it is read and written only while the set-up flag is held; two
  // first callers would otherwise both initialise the guard.
  if (!lock.created) {
    lock.created = 1;
    for (ApiLockWaiter& waiter : lock.queue) waiter = ApiLockWaiter{0, nullptr};
    lock.recursionCount = 0;
    lock.locked = 0;
    lock.owner = kNoOwner;
    lock.queueLength = 0;
    CriticalSection_Initialize(&lock.guard);
  }
  CriticalSection_Enter(&lock.guard, __FILE__, __LINE__);
  // Released only once the guard is entered. From then on the guard protects the queue and owner,
  // and other threads may pass the set-up step.
  ReleaseSetUp();
}

// Takes the caller's entry off the head of the queue. Its event moves to the
// freed last entry, so every entry keeps an event of its own.
void RemoveFirstWaiter(ApiLock& lock) {
  // Needs the guard held and at least one entry. With three entries holding events e0, e1, e2, the
  // result is e1, e2 in front and e0 in the freed third place, with length 2. With one entry
  // nothing moves and its event stays for the next waiter.
  const int n = lock.queueLength;
  if (n > 1) {
    void* event = lock.queue[0].event;
    for (int i = 1; i < n; ++i) lock.queue[i - 1] = lock.queue[i];
    lock.queue[n - 1].event = event;
    lock.queue[n - 1].threadId = 0;
  }
  lock.queueLength--;
}

// ---- System information and services -----------------------------------------------

struct OsVersionName {
  DWORD major;
  DWORD minor;
  const wchar_t* name;
  // Rises with the version across the NT rows, so a plain comparison such as osCode >= 262 means
  // 2000 or later. The older family uses 0 to 3.
  int code;
};

// NT family in rising order; a version takes the last row at or below it.
constexpr OsVersionName kNtVersions[] = {
    {3, 0, L"NT 3.51", 260}, {4, 0, L"4.0", 261}, {5, 0, L"2000", 262}, {5, 1, L"XP", 263},
    {6, 0, L"Vista", 264},   {6, 1, L"7", 265},   {6, 2, L"8", 266},    {6, 3, L"8.1", 267},
    {6, 4, L"10", 268},
};

// Asks whether the system is at least major.minor, which works without reading the version itself.
// Answers false when the mask function is not available, so a caller falls back to its lowest
// guess.
bool VersionAtLeast(DWORD major, DWORD minor) {
  WinAPIFunctions& t = WinAPI_FunctionTable;
  if (!t.VerSetConditionMaskFunc) return false;
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  info.dwMajorVersion = major;
  info.dwMinorVersion = minor;
  DWORDLONG mask = t.VerSetConditionMaskFunc(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
  mask = t.VerSetConditionMaskFunc(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  return WinAPI_VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION, mask) != FALSE;
}

// Fills the OS name, code, build and service text.
void DetectOs(wchar_t* name, size_t nameBytes, int* code, DWORD* build, wchar_t* service, size_t serviceBytes) {
  WinAPIFunctions& t = WinAPI_FunctionTable;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  WinAPI_GetVersionExW(&info);
  // Copied before the platform tests, because the 95 and 98 branches read its first letter to tell
  // the second editions apart.
  BaseFunc_WStrCopyS(service, serviceBytes, info.szCSDVersion);
  *build = info.dwBuildNumber;
  if (info.dwPlatformId == VER_PLATFORM_WIN32s) {
    BaseFunc_WStrCopyS(name, nameBytes, L"3.1");
    *code = 0;
    return;
  }
  if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    *build &= 0xFFFF;
    // Tested from the highest minor version down, since 90 would also pass the test for 10.
    if (info.dwMinorVersion >= 90) {
      BaseFunc_WStrCopyS(name, nameBytes, L"Me");
      *code = 3;
    } else if (info.dwMinorVersion >= 10) {
      BaseFunc_WStrCopyS(name, nameBytes, service[0] == L'A' ? L"98SE" : L"98");
      *code = 2;
    } else {
      BaseFunc_WStrCopyS(name, nameBytes, service[0] == L'C' ? L"95OSR2" : L"95");
      *code = 1;
    }
    return;
  }
  DWORD major = info.dwMajorVersion;
  DWORD minor = info.dwMinorVersion;
  // 6.2 is the first version that can stand for a newer one, so 6.1 and below are taken as
  // reported.
  if (major > 6 || (major == 6 && minor > 1)) {
    // The reported version stops at 8 for programs without a manifest.
    RTL_OSVERSIONINFOW real{};
    real.dwOSVersionInfoSize = sizeof real;
    // Zero is the success status. The build and service text are replaced along with the version,
    // so all the values come from the same source.
    if (t.RtlGetVersionFunc && t.RtlGetVersionFunc(&real) == 0) {
      major = real.dwMajorVersion;
      minor = real.dwMinorVersion;
      *build = real.dwBuildNumber;
      BaseFunc_WStrCopyS(service, serviceBytes, real.szCSDVersion);
    } else {
      const wchar_t* guess = L"8";
      *code = 266;
      // Newest first, because a 10.0 system also passes the tests for 6.4 and 6.3. The build
      // number stays the one reported earlier.
      if (VersionAtLeast(10, 0)) {
        guess = L"10 After";
        *code = 268;
      } else if (VersionAtLeast(6, 4)) {
        guess = L"10";
        *code = 268;
      } else if (VersionAtLeast(6, 3)) {
        guess = L"8.1";
        *code = 267;
      }
      BaseFunc_WStrCopyS(name, nameBytes, guess);
      return;
    }
  }
  const OsVersionName* row = &kNtVersions[0];
  // No early exit: the rows rise, so the last match is the nearest. 5.2 passes the rows up to 5.1
  // and becomes XP, code 263; 10.0 passes them all and ends on 6.4, code 268. A version below the
  // first row keeps that row.
  for (const OsVersionName& candidate : kNtVersions) {
    if (major > candidate.major || (major == candidate.major && minor >= candidate.minor)) row = &candidate;
  }
  // 11 still reports major version 10, so only the build separates them: 10.0 with build 19045
  // falls through to the table, 10.0 with build 22631 is named 11.
  if (major >= 10 && *build >= 22000) {
    BaseFunc_WStrCopyS(name, nameBytes, L"11");
    *code = 269;
    return;
  }
  BaseFunc_WStrCopyS(name, nameBytes, row->name);
  *code = row->code;
}

void LogMemory(double total, double available) {
  // Takes bytes and divides by 1024 * 1024, so 8589934592 is logged as 8192.00MB.
  Log_FormatUTF16(L"メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", total / 1048576.0, available / 1048576.0);
}

// ---- Pump -----------------------------------------------------------------------

bool OnWindowThread() { return WinAPI_FunctionTable.GetCurrentThreadIdFunc() == WindowState.windowThreadId; }

// A minimised window counts as inactive even if its active flag is set; alwaysRun overrides both.
bool InactiveWait() { return (!WindowState.active || WindowState.minimised) && !WindowState.settings.alwaysRun; }

// One processor starts no sound thread, and a failed start leaves none.
bool PumpServesSound() { return WindowState.system.logicalProcessorCount <= 1 || SoundWin_RunsWithoutThread(); }

// The four sound-thread steps, run here when no sound thread runs.
void ServeSoundWithoutThread() {
  if (!PumpServesSound()) return;
  Sound_ProcessStreams();
  SoftSound_ProcessPlayers();
  Sound_ProcessBufferCycles();
  Sound_ProcessPlayFinish();
}

// Takes the next message: any message of the thread, seen, then removed.
// That look covers the thread messages and the library window's as well, so
// when it sees none, looks for those (each a trip to the window server under
// Wine) would find none either.
bool TakeMessage(MSG* message) {
  if (!WinAPI_PeekMessage(message, nullptr, 0, 0, PM_NOREMOVE)) return false;
  return WinAPI_PeekMessage(message, nullptr, 0, 0, PM_REMOVE);
}

// Found means at least one message was taken and the queue then ran empty. Leave ends the pump's
// passes at once.
enum class Drain { Empty, Found, Leave };

// Handles the waiting messages; Leave when a message arrives after the quit.
Drain DrainMessages() {
  WinAPIFunctions& t = WinAPI_FunctionTable;
  Drain result = Drain::Empty;
  for (;;) {
    MSG message;
    const bool found = TakeMessage(&message);
    if (found) {
      result = Drain::Found;
      HWND dialog = WindowState.dialogWindow;
      // A message the dialog consumes is finished here; dispatching it again would handle it
      // twice.
      if (!dialog || !WinAPI_IsDialogMessage(dialog, &message)) {
        if (message.message == WM_ACTIVATEAPP && !Window_IsExclusiveFullScreen())
          WindowState.active = LOWORD(message.wParam);
        // Stands before the WM_QUIT test so that WM_QUIT itself is still handled in full; the
        // message after it is the one that leaves.
        if (WindowState.quit) return Drain::Leave;
        if (message.message == WM_QUIT) {
          WindowState.quit = 1;
          System_SetEndRequest();
        }
        // An accelerator key must not go on to translation, or it would also arrive as typed text.
        if (!WinAPI_TranslateAccelerator(WindowState.windowHandle, WindowState.acceleratorTable, &message)) {
          t.TranslateMessageFunc(&message);
          WinAPI_DispatchMessage(&message);
        }
      }
    }
    // Read again, since dispatching the message above may have changed the dialog window. This
    // step also runs when the main look found nothing.
    if (HWND dialog = WindowState.dialogWindow) {
      MSG dialogMessage;
      if (WinAPI_PeekMessage(&dialogMessage, dialog, 0, 0, PM_REMOVE)) WinAPI_IsDialogMessage(dialog, &dialogMessage);
    }
    if (!found) return result;
  }
}

// The repaint a partial paint asked for, at most every 65 ms while inactive.
void RepaintWhileInactive() {
  if (!WindowState.repaintRequested) return;
  // A request that comes too soon stays set and is tried again on a later pass. Across the wrap,
  // last 0x7ffffff0 and now 0x10 give a masked difference of 32, so it still waits.
  const int now = Time_GetNowMilliSeconds();
  // The clock has 31 bits: compare the difference within them.
  if (((now - WindowState.lastRepaintTime) & 0x7fffffff) <= 64) return;
  Graphics_Screen_Repaint();
  WindowState.lastRepaintTime = now;
  WindowState.repaintRequested = 0;
}

// What the frame loop cannot do while the pump waits for the window.
void ServeWhileInactive() {
  Memory_Update();
  Network_ProcessMessages(true);
  ServeSoundWithoutThread();
  Sound_DeleteFinishedAutoDelete();
  Graphics_Hardware_TrimIdleSysMemTextures_Platform();
  ASyncLoad_ProcessMainThreadRequests();
  Thread_Sleep(1);
}

void RunMessagePasses() {
  WindowStateRecord& w = WindowState;
  bool firstPass = true;
  bool foundMessage = false;
  int closingPasses = 0;
  for (;;) {
    // True when the caller may go on. A posted close or a queued activation counts even for an
    // inactive window, because both are dealt with after the passes, not inside them.
    const bool idle = w.closePosted || w.activationQueue.count > 0 || w.settings.alwaysRun || (w.active && !w.minimised);
    // The first pass is skipped only after a quit, so a normal call looks for messages at least
    // once. Later the loop ends when a pass found nothing. With two messages waiting in an active
    // window, pass one handles both, pass two finds none, and the third test returns. An inactive
    // window keeps the loop, and so the caller, waiting here.
    if (firstPass ? (w.quit && idle) : (idle && (!foundMessage || w.quit))) return;
    firstPass = false;
    // Taken before the messages are handled, so a pass that began inactive still does its services
    // even if a message has just activated the window.
    const bool inactive = InactiveWait();
    if (inactive) {
      Thread_Sleep(1);
      RepaintWhileInactive();
    }
    const Drain drained = DrainMessages();
    if (drained == Drain::Leave) return;
    foundMessage = drained == Drain::Found;
    if (inactive) ServeWhileInactive();
    // Messages belong to the thread that made the window, so another thread would wait here for a
    // change it cannot bring about.
    if (w.quit || !OnWindowThread()) return;
    // While closing, ten passes are the limit, so that Library_Platform_RemoveWindow gets control
    // back to test whether the window is gone.
    if (w.closeState != 0 && ++closingPasses >= 10) return;
  }
}

void ProcessQueuedActivations() {
  WindowActivationQueue& queue = WindowState.activationQueue;
  while (queue.count > 0) {
    // Copied and taken off the ring before the call, so the queue is already consistent if
    // handling the activation touches it. The head wraps from the last place to 0.
    const WindowActivationEntry entry = queue.entries[queue.head];
    queue.head = (queue.head + 1) % kWindowActivationQueueSize;
    queue.count--;
    Window_ProcessActivation(entry.wParam, entry.lParam, entry.applicationActivation, 0);
  }
}

void RunFrameWork() {
  ServeSoundWithoutThread();
  Sound_DeleteFinishedAutoDelete();
  Graphics_Hardware_TrimIdleSysMemTextures_Platform();
  if (!WindowState.quit) ASyncLoad_ProcessMainThreadRequests();
  Music_UpdatePlayStates();
  Input_UpdateKeyboardGuarded();
  Input_UpdateJoypadVibration();
  Network_ProcessMessages(true);
  Memory_Update();
  Sound_ProcessDeviceChange();
  // While set, Library_PumpMessagesCore returns 0 at once, so key input that pumps messages cannot
  // start a second frame inside this one.
  SystemState.inKeyInputStep = 1;
  KeyInput_ProcessFrame();
  SystemState.inKeyInputStep = 0;
}

}  // namespace

// ---- Public-API lock ------------------------------------------------------------

void Library_ApiLock() {
  WinAPI_Prepare();
  ApiLock& lock = TheApiLock();
  const uint32_t self = WinAPI_FunctionTable.GetCurrentThreadIdFunc();
  for (;;) {
    EnterGuard();
    bool take;
    if (lock.locked)
      take = lock.owner == self;
    else if (lock.queueLength == 0 || lock.owner == self)
      take = true;
    else if (lock.queue[0].threadId == self) {
      RemoveFirstWaiter(lock);
      take = true;
    } else {
      take = false;
    }
    if (take) {
      // The holder gets here again on a nested call and only raises the count, so one unlock is
      // needed per lock.
      lock.recursionCount++;
      lock.locked = 1;
      lock.owner = self;
      CriticalSection_Leave(&lock.guard);
      return;
    }
    // An entry's event is made the first time a thread waits in it: the
    // 4096 made at once cost a start and an end about 70 ms each under Wine.
    ApiLockWaiter* waiter = lock.queueLength < kApiLockQueueSize ? &lock.queue[lock.queueLength] : nullptr;
    if (waiter && !waiter->event) waiter->event = WinAPI_FunctionTable.CreateEventAFunc(nullptr, TRUE, FALSE, nullptr);
    // With no free entry or no event the thread has no place in the queue; it sleeps and tries
    // again from the start.
    if (!waiter || !waiter->event) {
      CriticalSection_Leave(&lock.guard);
      Thread_Sleep(1);
      continue;
    }
    // The length, thread id and event are set under one hold of the guard, so an unlocking thread
    // never sees a half-filled entry.
    lock.queueLength++;
    waiter->threadId = self;
    void* event = waiter->event;
    CriticalSection_Leave(&lock.guard);
    // The event is manual-reset, so a wake sent between leaving the guard and this wait is not
    // lost. Waking grants nothing by itself: the loop goes round and takes the lock as head of the
    // queue. The local copy stays right when entries shift, as the event moves with its thread.
    WinAPI_FunctionTable.WaitForSingleObjectFunc(event, INFINITE);
    WinAPI_FunctionTable.ResetEventFunc(event);
  }
}

void Library_ApiUnlock() {
  WinAPI_Prepare();
  ApiLock& lock = TheApiLock();
  EnterGuard();
  void* wake = nullptr;
  // Only the outermost unlock frees the lock. The count goes 2, 1, 0 for a nested pair, and the
  // first unlock leaves owner and locked as they are. Call it from the thread that holds the lock.
  if (lock.recursionCount == 1) {
    lock.locked = 0;
    lock.owner = kNoOwner;
    // Read under the guard; only its owner takes the first entry away.
    if (lock.queueLength > 0) wake = lock.queue[0].event;
  }
  lock.recursionCount--;
  CriticalSection_Leave(&lock.guard);
  if (wake) {
    // Signalled after the guard is left, so the woken thread does not run straight into it.
    WinAPI_FunctionTable.SetEventFunc(wake);
    Thread_Sleep(0);
  }
}

void Library_ApiLockTearDown() {
  WinAPI_Prepare();
  ApiLock& lock = TheApiLock();
  // Held to the end, so no thread can enter the guard while it is being deleted. Once created is
  // 0, the next EnterGuard builds the lock afresh.
  HoldSetUp();
  if (lock.created) {
    CriticalSection_Enter(&lock.guard, __FILE__, __LINE__);
    // A holder or a waiter would be left with closed events and a deleted guard.
    const bool inUse = lock.locked || lock.queueLength > 0;
    CriticalSection_Leave(&lock.guard);
    if (!inUse) {
      lock.created = 0;
      for (ApiLockWaiter& waiter : lock.queue) {
        if (waiter.event) WinAPI_FunctionTable.CloseHandleFunc(waiter.event);
        waiter = ApiLockWaiter{0, nullptr};
      }
      CriticalSection_Delete(&lock.guard);
    }
  }
  ReleaseSetUp();
}

// ---- System information and COM --------------------------------------------------------

int Window_LogSystemInfo() {
  WinAPI_Prepare();
  WinAPIFunctions& t = WinAPI_FunctionTable;
  Log_AddUTF16(L"システムの情報を出力します\n");
  Log_Indent();
  Log_FormatUTF16(L"ZAredav Ver%s", L"3.24a");
  SYSTEM_INFO info{};
  t.GetSystemInfoFunc(&info);
  // Stored for PumpServesSound: with a count of 1 or less, the pump does the sound thread's steps.
  WindowState.system.logicalProcessorCount = static_cast<int32_t>(info.dwNumberOfProcessors);
  Log_FormatUTF16(L"論理プロセッサの数 : %d", static_cast<int>(info.dwNumberOfProcessors));
  Log_AddUTF16(L"ＯＳ  ");
  wchar_t name[64];
  wchar_t service[128];
  DWORD build = 0;
  int code = 0;
  // Sizes here are in bytes, so name passes 128 for its 64 characters, while the formatting below
  // takes a count of characters.
  DetectOs(name, sizeof name, &code, &build, service, sizeof service);
  WindowState.system.osCode = code;
  wchar_t* text = WindowState.system.osText;
  const int units = sizeof WindowState.system.osText / sizeof(wchar_t);
  if (build != 0) {
    BaseFunc_WFormatN(text, units, L"Windows%s ( Build %d %s )", name, static_cast<int>(build), service);
  } else {
    BaseFunc_WFormatN(text, units, L"Windows%s", name);
  }
  Log_FormatUTF16(L"%s", text);
  Time_RaiseResolution();
  Log_Unindent();
  return 0;
}

int Com_Initialize() {
  if (WindowState.library.comInitialised) return -1;
  Log_AddUTF16(L"ＣＯＭの初期化... ");
  WinAPI_Prepare();
  WinAPIFunctions& t = WinAPI_FunctionTable;
  // A missing entry point is turned into a failure code and takes the same path as a refused call.
  const HRESULT result = t.CoInitializeExFunc ? t.CoInitializeExFunc(nullptr, COINIT_APARTMENTTHREADED) : E_FAIL;
  // S_FALSE, given when this thread already has COM in the same mode, is not a failure and still
  // needs its matching CoUninitialize. A real failure also returns 0; only comInitialised tells
  // the difference, and -1 means it was already set.
  if (FAILED(result)) {
    Log_AddUTF16(L"失敗\n");
    return 0;
  }
  Log_AddUTF16(L"成功\n");
  WindowState.library.comInitialised = 1;
  return 0;
}

int Com_Terminate() {
  if (!WindowState.library.comInitialised) return -1;
  // COM counts per thread, so this belongs on the thread that ran Com_Initialize.
  WinAPI_FunctionTable.CoUninitializeFunc();
  Log_AddUTF16(L"ＣＯＭを終了... 完了\n");
  WindowState.library.comInitialised = 0;
  return 0;
}

// ---- The platform's steps of the start and end -------------------------------------

void Library_Platform_BeginStart() {
  WinAPI_Prepare();
  // Clears the quit left by an earlier run; otherwise the pump would return -1 from its first
  // call.
  WindowState.quit = 0;
}

int Library_Platform_IsExclusiveFullScreen() { return Window_IsExclusiveFullScreen(); }

int Library_Platform_DesktopColorBits() {
  WinAPIFunctions& t = WinAPI_FunctionTable;
  // A null window asks for the whole screen's context. It must be given back, and without one the
  // answer is 0 bits.
  HDC screen = t.GetDCFunc(nullptr);
  int bits = screen ? t.GetDeviceCapsFunc(screen, BITSPIXEL) : 0;
  if (screen) t.ReleaseDCFunc(nullptr, screen);
  return bits;
}

void Library_Platform_ReadMemoryTotals() {
  WinAPIFunctions& t = WinAPI_FunctionTable;
  // Needs the OS code from Window_LogSystemInfo; 262 is the row for 2000.
  if (WindowState.system.osCode >= 262) {
    if (HMODULE kernel = LoadLibraryW(L"Kernel32.dll")) {
      using StatusEx = BOOL(WINAPI*)(LPMEMORYSTATUSEX);
      auto statusEx = reinterpret_cast<StatusEx>(reinterpret_cast<void*>(GetProcAddress(kernel, "GlobalMemoryStatusEx")));
      if (statusEx) {
        MEMORYSTATUSEX status{};
        // The call checks this size and fails without it.
        status.dwLength = sizeof status;
        statusEx(&status);
        LogMemory(static_cast<double>(status.ullTotalPhys), static_cast<double>(status.ullAvailPhys));
        WindowState.system.physicalMemoryTotal = status.ullTotalPhys;
        WindowState.system.physicalMemoryAvailable = status.ullAvailPhys;
      }
      FreeLibrary(kernel);
    }
  }
  // A total of 0 means the newer call was not used or gave nothing, so the older one is tried. A
  // total already set is kept.
  if (WindowState.system.physicalMemoryTotal == 0 && t.GlobalMemoryStatusFunc) {
    MEMORYSTATUS status{};
    status.dwLength = sizeof status;
    t.GlobalMemoryStatusFunc(&status);
    LogMemory(static_cast<double>(status.dwTotalPhys), static_cast<double>(status.dwAvailPhys));
    wchar_t text[256];
    BaseFunc_WFormatN(text, 256, L"%.2fMB\n", status.dwAvailPhys / 1048576.0);
    WinAPI_OutputDebugStringW(text);
    WindowState.system.physicalMemoryTotal = status.dwTotalPhys;
    WindowState.system.physicalMemoryAvailable = status.dwAvailPhys;
  }
}

int Library_Platform_StartWindow() {
  Library_StartMakingAhead();
  return Window_Initialize();
}

int Library_Platform_LogicalProcessorCount() { return WindowState.system.logicalProcessorCount; }

void Library_Platform_RequestQuit() { WindowState.quit = 1; }

void Library_Platform_BringWindowToFront() { Window_SetForegroundAbsolute(WindowState.windowHandle, 0); }

void Library_Platform_BeginEnd() {
  WinAPI_Prepare();
  WindowState.closeState = 1;
}

int Library_Platform_EndWindow() { return Window_Terminate(); }

void Library_Platform_RemoveWindow() {
  WinAPIFunctions& t = WinAPI_FunctionTable;
  // Pumping lets the window handle its own closing messages. The loop ends on quit, on a destroyed
  // or invalid window, or when the pump returns non-zero.
  WindowStateRecord& w = WindowState;
  // Without a window the pump would never see the end.
  while (!w.quit && !w.windowDestroyed && w.windowHandle && t.IsWindowFunc(w.windowHandle) &&
         Library_PumpMessagesCore() == 0) {
  }

  // A window left over is destroyed before its class goes; a bounded number
  // of tries, since a window of another thread cannot be destroyed from here.
  const wchar_t* className = w.settings.className;
  for (int attempt = 0; attempt < 10 && className[0] && w.windowHandle; ++attempt) {
    // Stops once the class name no longer leads to this handle, so a handle that has gone stale is
    // not destroyed. Ten tries with 100 ms each wait about a second at most.
    if (WinAPI_FindWindowW(className, nullptr) != w.windowHandle) break;
    t.DestroyWindowFunc(w.windowHandle);
    Thread_Sleep(100);
  }
  // Windows refuses to unregister a class that still has a window, so this follows the tries
  // above.
  if (className[0]) WinAPI_UnregisterClassW(className, w.moduleHandle);
}

void Library_Platform_FreeEntryPoints() { WinAPI_FreeFunctions(); }

// ---- Public entries ---------------------------------------------------------------

int Library_Initialize() {
  WinAPI_Prepare();
  if (SystemState.initialised) return 0;
  Library_ApiLock();
  int result = Library_InitializeCore();
  Library_ApiUnlock();
  return result;
}

void Library_StartMakingAhead() {
  // Picks the one backend worth preparing: DirectDraw when hardware rendering is off, the DXGI
  // factory when it is on and Direct3D 11 is not disabled. With hardware on and Direct3D 11
  // disabled, nothing is started.
  if (!GetHardwareRenderingAllowed())
    DirectDraw7_StartMakingAhead();
  else if (!Graphics_GetDirect3D11Disabled())
    Graphics_StartMakingDxgiFactoryAhead();
}

int Library_PumpMessages() {
  WinAPI_Prepare();
  // Held for the whole pump, including a wait for an inactive window, so other threads that call
  // Library_ApiLock wait that long too.
  Library_ApiLock();
  int result = Library_PumpMessagesCore();
  Library_ApiUnlock();
  return result;
}

int Library_Terminate() {
  WinAPI_Prepare();
  if (!SystemState.initialised) return 0;
  Library_ApiLock();
  Library_TerminateCore();
  Library_ApiUnlock();
  // Must follow the unlock: a lock still held counts as in use and would be left standing.
  Library_ApiLockTearDown();
  return 0;
}

void Library_SleepAfterPump(int milliSeconds) {
  WinAPIFunctions& t = WinAPI_FunctionTable;
  // Pending loads, and sound served by the pump, need the pump again soon, so they rule out the
  // long wait. Asked for 16 ms with neither present, the window's thread waits up to 16 ms and
  // wakes early on new input; otherwise the sleep is 1 ms whatever was asked.
  const bool timedWork = ASyncLoad_GetItemCount() > 0 || PumpServesSound();
  if (milliSeconds > 1 && !timedWork && OnWindowThread() && t.MsgWaitForMultipleObjectsFunc)
    t.MsgWaitForMultipleObjectsFunc(0, nullptr, FALSE, static_cast<DWORD>(milliSeconds), QS_ALLINPUT);
  else
    Thread_Sleep(1);
}

int Library_PumpMessagesCore() {
  // Answers 0 even after a quit; the outer pump reports the quit when it finishes.
  if (SystemState.inKeyInputStep) return 0;
  WinAPI_Prepare();
  WindowStateRecord& w = WindowState;
  w.inPump = 1;
  // Without a window the frame work is skipped as well, not just the messages.
  if (w.windowHandle) {
    RunMessagePasses();
    if (OnWindowThread()) Window_FullScreenPumpStep();
    // Once a close is posted, activations stay in the queue unhandled.
    if (!w.closePosted) ProcessQueuedActivations();
    RunFrameWork();
  }
  w.inPump = 0;
  return w.quit ? -1 : 0;
}

// ---- Flags --------------------------------------------------------------------------

int Library_IsInitialized() { return SystemState.initialised; }

int System_SetEndRequest() {
  SystemState.endRequest = 1;
  return 0;
}

int System_ClearEndRequest() {
  SystemState.endRequest = 0;
  return 0;
}

int System_GetEndRequest() { return SystemState.endRequest; }
int Library_IsInitializing() { return SystemState.initialising; }

int ASyncLoad_SetUseFlag(int flag) {
  // Stored as true or false, so a flag of 5 reads back as 1.
  SystemState.asyncLoadUse = flag != 0;
  return 0;
}

int ASyncLoad_GetUseFlag() { return SystemState.asyncLoadUse ? 1 : 0; }

// ---- Waiting for the window -----------------------------------------------------------

int Window_MustWaitWhileInactive() {
  const WindowStateRecord& w = WindowState;
  // Adds two exceptions to InactiveWait: no waiting inside a paint or while graphics is starting
  // or flipping.
  return (!w.active || w.minimised) && !w.settings.alwaysRun && !w.inPaint && !Graphics_IsStartingOrFlipping();
}

int Window_WaitWhileInactive() {
  WinAPI_Prepare();
  const WindowStateRecord& w = WindowState;
  if (!Window_MustWaitWhileInactive()) return 0;
  // 1 tells the caller that the window is inactive but waiting for it is impossible. 0 means it
  // may go on, and -1 comes from a pump that saw the quit.
  if (w.quit || !w.windowHandle) return 1;
  int result = 0;
  do {
    // The pump can return with the window still inactive, for example to handle a queued
    // activation, so the state is tested again after each call.
    result = Library_PumpMessagesCore();
  } while (result == 0 && (!w.active || w.minimised));
  return result;
}
