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
// 0 go on, -1 the program should end.
int Library_PumpMessages();
int Library_Terminate();

// The unlocked bodies; library modules that block call the pump body directly.
int Library_InitializeCore();
int Library_TerminateCore();
int Library_PumpMessagesCore();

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
