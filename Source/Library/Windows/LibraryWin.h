#pragma once
// The library's life cycle: start, the per-frame message pump and end, in
// their fixed module order, under the public-API lock.
#include <atomic>
#include <cstdint>

struct SystemStateRecord {
  int32_t initialised;   // between a successful start and the start of the end
  int32_t initialising;  // while the start runs
  int32_t endRequest;    // the quit message arrived or the start failed fatally
  int32_t asyncLoadUse;  // loaders queue their work on the loader threads
  int32_t inKeyInputStep;  // the pump's re-entry guard around KeyInput_ProcessFrame
  // Orders the creation and tear-down of the API lock against its first users.
  std::atomic_flag apiLockSetUp = ATOMIC_FLAG_INIT;
};
extern SystemStateRecord SystemState;

// Public entries: 0 success, -1 failure. A second start while started and an
// end before a start return 0 without work.
int Library_Initialize();
// Begins making, on a thread, the device object the next start takes (the
// software start's v-blank object or the Direct3D 11 start's factory) from
// the settings made so far, so that it is made while the program goes on
// with its own work; the start begins it itself otherwise.
void Library_StartMakingAhead();
// 0 go on, -1 the program should end.
int Library_PumpMessages();
int Library_Terminate();

// The unlocked pump body (the start and end bodies are Core/Library.h's);
// library modules that block call it directly.
int Library_PumpMessagesCore();
// Sleeps after a pump: 1 ms, or, where no work of the pump's must run every
// millisecond (no queued loads, a sound thread, the window thread), until a
// message arrives or up to `milliSeconds`. Each pump costs several trips to
// the window server under Wine.
void Library_SleepAfterPump(int milliSeconds);

// ---- The platform's steps of the start and end, which Core/Library.cpp runs
// at their places in the modules' order.
// Loads the system entry points; clears the quit of an earlier run.
void Library_Platform_BeginStart();
int Library_Platform_IsExclusiveFullScreen();
// The desktop's bits per pixel, 0 when they cannot be read.
int Library_Platform_DesktopColorBits();
// Logs the physical memory's total and free bytes and keeps them.
void Library_Platform_ReadMemoryTotals();
// Creates and shows the library window: 0, -1 on failure.
int Library_Platform_StartWindow();
int Library_Platform_LogicalProcessorCount();
// The start failed fatally: the pump reports the end from now on.
void Library_Platform_RequestQuit();
// Brings the exclusive full-screen window to the front.
void Library_Platform_BringWindowToFront();
// Marks the library as ending, for the window's messages.
void Library_Platform_BeginEnd();
int Library_Platform_EndWindow();
// Pumps until the window is gone, destroys one left over and unregisters
// its class.
void Library_Platform_RemoveWindow();
// Lets go of the system libraries the entry points came from.
void Library_Platform_FreeEntryPoints();

// Recursive per thread and granted in arrival order.
void Library_ApiLock();
void Library_ApiUnlock();
// Closes the lock's events and guard, unless some thread holds or waits for it.
void Library_ApiLockTearDown();

// Start-up steps: the system information log (version, processors, OS) and
// COM on the calling thread; -1 when COM is already (or, for the end, not)
// initialised.
int Window_LogSystemInfo();
int Com_Initialize();
int Com_Terminate();

// 1 between a successful start and the start of the end.
int Library_IsInitialized();
// 1 while Library_Initialize runs.
int Library_IsInitializing();

int System_SetEndRequest();
int System_ClearEndRequest();
int System_GetEndRequest();

int ASyncLoad_SetUseFlag(int flag);
int ASyncLoad_GetUseFlag();

// 1 when drawing must wait for the window to become active again.
int Window_MustWaitWhileInactive();
// Pumps until the window is active again: 0, -1 when the program must end,
// 1 when a wait was needed but the program is ending or there is no window.
int Window_WaitWhileInactive();
