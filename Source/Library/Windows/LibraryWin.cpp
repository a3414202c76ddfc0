#include "Windows/LibraryWin.h"

#include "Files/ArchiveTable.h"
#include "Core/ASyncLoad.h"
#include "Core/BaseFunc.h"
#include "Text/Char.h"
#include "Sound/Sound.h"
#include "Model/Model.h"
#include "Files/File.h"
#include "Graphics/Graphics.h"
#include "Input/Input.h"
#include "Input/InputString.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Network/Network.h"
#include "Model/Live2D.h"
#include "Image/BaseImage.h"
#include "Sound/SoundConvert.h"
#include "Windows/SystemWin.h"
#include "Windows/WinAPI.h"
#include "Windows/Window.h"

SystemStateRecord SystemState;

namespace {

constexpr uint32_t kNoOwner = ~uint32_t{0};

// ---- Public-API lock ----------------------------------------------------------

ApiLock& TheApiLock() { return WindowState.apiLock; }

void HoldSetUp() {
  while (SystemState.apiLockSetUp.test_and_set(std::memory_order_acquire)) Thread_Sleep(0);
}
void ReleaseSetUp() { SystemState.apiLockSetUp.clear(std::memory_order_release); }

// Enters the guard, creating the lock on first use; the set-up flag keeps a
// tear-down from deleting the guard between the two.
void EnterGuard() {
  ApiLock& lock = TheApiLock();
  HoldSetUp();
  if (!lock.created) {
    lock.created = 1;
    for (ApiLockWaiter& waiter : lock.queue) {
      waiter.threadId = 0;
      waiter.event = WinAPI_FunctionTable.CreateEventAFunc(nullptr, TRUE, FALSE, nullptr);
    }
    lock.recursionCount = 0;
    lock.locked = 0;
    lock.owner = kNoOwner;
    lock.queueLength = 0;
    CriticalSection_Initialize(&lock.guard);
  }
  CriticalSection_Enter(&lock.guard, __FILE__, __LINE__);
  ReleaseSetUp();
}

// Takes the caller's entry off the head of the queue. Its event moves to the
// freed last entry, so every entry keeps an event of its own.
void RemoveFirstWaiter(ApiLock& lock) {
  const int n = lock.queueLength;
  if (n > 1) {
    void* event = lock.queue[0].event;
    for (int i = 1; i < n; ++i) lock.queue[i - 1] = lock.queue[i];
    lock.queue[n - 1].event = event;
    lock.queue[n - 1].threadId = 0;
  }
  lock.queueLength--;
}

// ---- Start ----------------------------------------------------------------------

int DesktopColorBits() {
  WinAPIFunctions& t = WinAPI_FunctionTable;
  HDC screen = t.GetDCFunc(nullptr);
  int bits = screen ? t.GetDeviceCapsFunc(screen, BITSPIXEL) : 0;
  if (screen) t.ReleaseDCFunc(nullptr, screen);
  return bits;
}

// Exclusive full screen needs a display mode of the chosen size and depth;
// a 640 x 480 x 16 setting may fall back to 32 bits. Never fails the start.
void CheckDisplayModes() {
  bool accept32 = false;
  for (;;) {
    const int depth = GetScreenColorBitDepth();
    int width = 0, height = 0;
    GetMainScreenSizeSetting(&width, &height);
    Log_FormatUTF16(L"設定されている画面設定 %dx%d %dbit color", width, height, depth);
    EnsureDisplayInfo();
    const int display = Graphics_Display_GetSelectedIndex();
    const int count = GetDisplayModeCount(display);
    for (int i = 0; i < count; ++i) {
      DisplayModeEntry mode;
      GetDisplayModeEntry(&mode, i, display);
      if (mode.width == width && mode.height == height &&
          (mode.colorBits == depth || (accept32 && mode.colorBits == 32)))
        return;
    }
    Log_FormatUTF16(L"対応している画面モードなし");
    // Accepting 32-bit modes is tried once: without one the search would repeat for ever.
    if (width != 640 || height != 480 || depth != 16 || accept32) return;
    if (GetHardwareRenderingAllowed())
      accept32 = true;
    else
      SetMainScreenMode(640, 480, 32, GetMainScreenRefreshRate());
  }
}

// Every failed start ends what it started and closes the log, so that no
// window or loader thread outlives it and the log is complete.
int FailStart(bool errorLine) {
  Log_Unindent();
  if (errorLine)
    Log_FormatErrorUTF16(-1, L"ZAredavの初期化処理失敗");
  else
    Log_FormatUTF16(L"ZAredavの初期化処理失敗");
  SystemState.initialised = 1;
  Library_TerminateCore();
  SystemState.initialising = 0;
  return -1;
}

// ---- Pump -----------------------------------------------------------------------

bool OnWindowThread() { return WinAPI_FunctionTable.GetCurrentThreadIdFunc() == WindowState.windowThreadId; }

bool InactiveWait() { return (!WindowState.active || WindowState.minimised) && !WindowState.settings.alwaysRun; }

// The four sound-thread steps, run here when no sound thread runs.
void ServeSoundWithoutThread() {
  if (WindowState.system.logicalProcessorCount > 1) return;
  Sound_ProcessStreams();
  SoftSound_ProcessPlayers();
  Sound_ProcessBufferCycles();
  Sound_ProcessPlayFinish();
}

// Takes the next message: any message of the thread first (seen, then
// removed), then thread messages, then the library window's.
bool TakeMessage(MSG* message) {
  if (WinAPI_PeekMessage(message, nullptr, 0, 0, PM_NOREMOVE))
    return WinAPI_PeekMessage(message, nullptr, 0, 0, PM_REMOVE);
  if (WinAPI_PeekMessage(message, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE)) return true;
  return WinAPI_PeekMessage(message, WindowState.windowHandle, 0, 0, PM_REMOVE);
}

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
      if (!dialog || !WinAPI_IsDialogMessage(dialog, &message)) {
        if (message.message == WM_ACTIVATEAPP && !Window_IsExclusiveFullScreen())
          WindowState.active = LOWORD(message.wParam);
        if (WindowState.quit) return Drain::Leave;
        if (message.message == WM_QUIT) {
          WindowState.quit = 1;
          System_SetEndRequest();
        }
        if (!WinAPI_TranslateAccelerator(WindowState.windowHandle, WindowState.acceleratorTable, &message)) {
          t.TranslateMessageFunc(&message);
          WinAPI_DispatchMessage(&message);
        }
      }
    }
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
    const bool idle = w.closePosted || w.activationQueue.count > 0 || w.settings.alwaysRun || (w.active && !w.minimised);
    if (firstPass ? (w.quit && idle) : (idle && (!foundMessage || w.quit))) return;
    firstPass = false;
    const bool inactive = InactiveWait();
    if (inactive) {
      Thread_Sleep(1);
      RepaintWhileInactive();
    }
    const Drain drained = DrainMessages();
    if (drained == Drain::Leave) return;
    foundMessage = drained == Drain::Found;
    if (inactive) ServeWhileInactive();
    if (w.quit || !OnWindowThread()) return;
    if (w.closeState != 0 && ++closingPasses >= 10) return;
  }
}

void ProcessQueuedActivations() {
  WindowActivationQueue& queue = WindowState.activationQueue;
  while (queue.count > 0) {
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
      lock.recursionCount++;
      lock.locked = 1;
      lock.owner = self;
      CriticalSection_Leave(&lock.guard);
      return;
    }
    if (lock.queueLength == kApiLockQueueSize) {
      CriticalSection_Leave(&lock.guard);
      Thread_Sleep(1);
      continue;
    }
    ApiLockWaiter& waiter = lock.queue[lock.queueLength++];
    waiter.threadId = self;
    void* event = waiter.event;
    CriticalSection_Leave(&lock.guard);
    WinAPI_FunctionTable.WaitForSingleObjectFunc(event, INFINITE);
    WinAPI_FunctionTable.ResetEventFunc(event);
  }
}

void Library_ApiUnlock() {
  WinAPI_Prepare();
  ApiLock& lock = TheApiLock();
  EnterGuard();
  void* wake = nullptr;
  if (lock.recursionCount == 1) {
    lock.locked = 0;
    lock.owner = kNoOwner;
    // Read under the guard; only its owner takes the first entry away.
    if (lock.queueLength > 0) wake = lock.queue[0].event;
  }
  lock.recursionCount--;
  CriticalSection_Leave(&lock.guard);
  if (wake) {
    WinAPI_FunctionTable.SetEventFunc(wake);
    Thread_Sleep(0);
  }
}

void Library_ApiLockTearDown() {
  WinAPI_Prepare();
  ApiLock& lock = TheApiLock();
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

// ---- Public entries ---------------------------------------------------------------

int Library_Initialize() {
  WinAPI_Prepare();
  if (SystemState.initialised) return 0;
  Library_ApiLock();
  int result = Library_InitializeCore();
  Library_ApiUnlock();
  return result;
}

int Library_PumpMessages() {
  WinAPI_Prepare();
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
  Library_ApiLockTearDown();
  return 0;
}

// ---- Bodies -------------------------------------------------------------------------

int Library_InitializeCore() {
  if (SystemState.initialised) return 0;
  Log_FormatUTF16(L"ZAredavの初期化処理開始");
  Log_Indent();

  WinAPI_Prepare();
  SystemState.initialising = 1;
  WindowState.quit = 0;
  System_ClearEndRequest();

  BaseFunc_Initialize();
  CharCode_SetDefaultFormat();

  Archive_InitializeManager();
  File_SetStreamFunctions(nullptr);
  FileStream_GetCurrentDir(reinterpret_cast<wchar_t*>(WindowState.currentDirectory), sizeof WindowState.currentDirectory);

  Log_Initialize();

  if (Window_IsExclusiveFullScreen()) CheckDisplayModes();

  if ((DesktopColorBits() == 24 && !Window_IsExclusiveFullScreen()) || GetScreenColorBitDepth() == 24) {
    Log_AddUTF16(L"ZAredavは２４ビットカラーモードに対応していません\n");
    return FailStart(true);
  }

  Time_InitializeCounter();
  Window_LogSystemInfo();
  SetGraphRestoreCallback(nullptr);
  Com_Initialize();

  if (Window_Initialize() == -1) return FailStart(false);
  ASyncLoad_SetPumpFunction(Library_PumpMessagesCore);
  if (Input_Initialize() == -1) return FailStart(false);

  SoundConv_InitializePlatform();
  Sound_Initialize();

  BaseImage_InitializeManager();
  SoftImage_InitializeHandleKind();
  Movie_RegisterHandleKind();
  if (Graphics_Initialize() < 0) return FailStart(false);

  InputChar_Initialize();
  SystemState.initialised = 1;
  if (Window_IsExclusiveFullScreen()) Window_SetForegroundAbsolute(WindowState.windowHandle, 0);
  SetActiveDrawScreen(-2);
  SetActiveDrawScreen(-4);

  if (MV1_Initialize() < 0) return FailStart(false);
  Live2D_Initialize();

  SystemState.initialising = 0;
  Log_Unindent();
  Log_FormatUTF16(L"ZAredavの初期化処理終了");
  return 0;
}

int Library_TerminateCore() {
  if (!SystemState.initialised) return 0;
  WinAPI_Prepare();
  WinAPIFunctions& t = WinAPI_FunctionTable;
  WindowStateRecord& w = WindowState;
  w.closeState = 1;

  DeleteAllSoftImages();
  Network_Terminate();
  Live2D_Terminate();
  Sound_StopMusicFile();
  MV1_Terminate();
  Graphics_Shutdown();
  BaseImage_TerminateManager();
  SoftImage_TerminateHandleKind();
  Movie_TerminateHandleKind();
  Input_Terminate();
  InputChar_Terminate();
  Sound_Terminate();
  SoundConv_TerminatePlatform();
  Window_Terminate();
  Com_Terminate();

  SystemState.initialised = 0;

  // Without a window the pump would never see the end.
  while (!w.quit && !w.windowDestroyed && w.windowHandle && t.IsWindowFunc(w.windowHandle) &&
         Library_PumpMessagesCore() == 0) {
  }

  // A window left over is destroyed before its class goes; a bounded number
  // of tries, since a window of another thread cannot be destroyed from here.
  const wchar_t* className = w.settings.className;
  for (int attempt = 0; attempt < 10 && className[0] && w.windowHandle; ++attempt) {
    if (WinAPI_FindWindowW(className, nullptr) != w.windowHandle) break;
    t.DestroyWindowFunc(w.windowHandle);
    Thread_Sleep(100);
  }
  if (className[0]) WinAPI_UnregisterClassW(className, w.moduleHandle);

  FileStream_SetCurrentDir(reinterpret_cast<const wchar_t*>(w.currentDirectory));
  Archive_TerminateManager();

  Memory_DumpAll();
  Log_Terminate();
  Memory_Shutdown();
  WinAPI_FreeFunctions();
  return 0;
}

int Library_PumpMessagesCore() {
  if (SystemState.inKeyInputStep) return 0;
  WinAPI_Prepare();
  WindowStateRecord& w = WindowState;
  w.inPump = 1;
  if (w.windowHandle) {
    RunMessagePasses();
    if (OnWindowThread()) Window_FullScreenPumpStep();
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

int ASyncLoad_SetUseFlag(int flag) {
  SystemState.asyncLoadUse = flag != 0;
  return 0;
}

int ASyncLoad_GetUseFlag() { return SystemState.asyncLoadUse ? 1 : 0; }

// ---- Waiting for the window -----------------------------------------------------------

int Window_MustWaitWhileInactive() {
  const WindowStateRecord& w = WindowState;
  return (!w.active || w.minimised) && !w.settings.alwaysRun && !w.inPaint && !Graphics_IsStartingOrFlipping();
}

int Window_WaitWhileInactive() {
  WinAPI_Prepare();
  const WindowStateRecord& w = WindowState;
  if (!Window_MustWaitWhileInactive()) return 0;
  if (w.quit || !w.windowHandle) return 1;
  int result = 0;
  do {
    result = Library_PumpMessagesCore();
  } while (result == 0 && (!w.active || w.minimised));
  return result;
}
