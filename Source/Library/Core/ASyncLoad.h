#pragma once
// Asynchronous loading: queued load items run by a pool of 33 threads (32
// workers, of which only the allowed number run at once, and one reserved
// thread that completes an item the main thread needs now). Work that must
// run on the main thread (COM objects, the device) goes back to it as a
// MainThreadRequest, served inside the message pump and every library wait.
#include <cstdint>

#include "Core/Handle.h"
#include "Windows/SystemWin.h"

constexpr int ASyncLoad_WorkerCount = 32;
constexpr int ASyncLoad_ThreadCount = ASyncLoad_WorkerCount + 1;
constexpr int ASyncLoad_ReservedThread = ASyncLoad_WorkerCount;
constexpr int ASyncLoad_ItemMax = 0x8000;
// Longest string or block a parameter area takes, terminator included.
constexpr int ASyncLoad_BlockMax = 65533;

struct ASyncLoadItem;
using ASyncLoadFunction = void (*)(ASyncLoadItem* item);

// Allocated by ASyncLoad_AllocItem, freed as it leaves the queue.
struct ASyncLoadItem {
  int32_t slot;
  int32_t taken;           // a thread has started loading it
  int32_t* doneFlag;       // receives 1 as the item leaves the queue
  int32_t queuedAt;        // Time_GetNowMilliSeconds when queued
  // The handle this item loads (-1 from ASyncLoad_AllocItem). Set it before
  // queueing: deleting a handle then never cancels another handle's item that
  // came to occupy the same slot.
  int32_t handle;
  ASyncLoadFunction function;
  int32_t parameterSize;
  unsigned char* parameters;  // the packed area, right after the record
};

struct MainThreadRequest;
using MainThreadFunction = int32_t (*)(MainThreadRequest* request);

// Owned by the requesting load thread, usually on its stack.
struct MainThreadRequest {
  MainThreadFunction function;
  int32_t thread;  // index of the requester's thread record
  int32_t result;
  void* arguments;  // whatever the function needs
};

struct ASyncLoadState {
  int32_t initialised;
  uint32_t mainThread;
  int32_t stop;
  int32_t workerCount;
  int32_t allowedRunning;
  int32_t allowedRunningSet;  // set before the threads started; applied at start
  ThreadRecord threads[ASyncLoad_ThreadCount];
  int32_t running;
  CriticalSection lock;
  MainThreadRequest* requests[ASyncLoad_ThreadCount];
  int32_t requestCount;
  ASyncLoadItem* items[ASyncLoad_ItemMax];
  int32_t itemCount;
  int32_t itemEnd;
  int32_t reservedItem;
  int32_t reservedBusy;
  int (*pump)();  // the library's message pump; non-zero: the program ends
};
extern ASyncLoadState ASyncLoad_State;

// Parameter areas. Each call appends one value at *offset and advances it;
// with a null area only the offset advances, so a first pass sizes the area.
// Strings (wide, null for none) and blocks over ASyncLoad_BlockMax bytes are
// refused with -1.
int ASyncLoad_PutInt(void* area, int* offset, int32_t value);
int ASyncLoad_PutInt64(void* area, int* offset, int64_t value);
int ASyncLoad_PutString(void* area, int* offset, const wchar_t* text);
int ASyncLoad_PutBlock(void* area, int* offset, const void* bytes, int size);
// Read back in the order put; GetString gives null for an absent string,
// GetBlock a pointer into the area (size in *size when not null).
int32_t ASyncLoad_GetInt(const void* area, int* offset);
int64_t ASyncLoad_GetInt64(const void* area, int* offset);
const wchar_t* ASyncLoad_GetString(const void* area, int* offset);
const void* ASyncLoad_GetBlock(const void* area, int* offset, int* size);

ASyncLoadItem* ASyncLoad_AllocItem(int parameterSize);
// For an item that was not queued.
void ASyncLoad_FreeItem(ASyncLoadItem* item);
// The item may be loaded and freed before this returns, so its slot is
// handed out in *slot (when not null) instead of read from the item.
int ASyncLoad_AddItem(ASyncLoadItem* item, int* slot = nullptr);
// 0, -1 (no item in the slot, or, with handle >= 0, the slot holds another
// handle's item) or -2 (refused: a thread is loading it).
int ASyncLoad_DeleteItem(int slot, int refuseIfTaken, int handle = -1);
int ASyncLoad_GetItemCount();

// Main thread.
int ASyncLoad_CompleteItemNow(int slot);
int ASyncLoad_ProcessMainThreadRequests();
int ASyncLoad_IsMainThread();

// Load threads: the request's result, or -1 from any other thread.
int ASyncLoad_RequestMainThreadCall(MainThreadRequest* request);

int ASyncLoad_Initialize(uint32_t mainThreadId);
int ASyncLoad_StartThreads(int processorCount);
int ASyncLoad_SetThreadCount(int count);
// Wakes a thread with a request served and, while fewer than allowed + extra
// threads run, one worker. Called under the lock or without it.
int ASyncLoad_ResumeThreads(int extra);
int ASyncLoad_CloseThreads();
int ASyncLoad_Terminate();
// The message pump ASyncLoad_CompleteItemNow runs while it waits (the
// library's core pump); it returns non-zero once the program must end.
void ASyncLoad_SetPumpFunction(int (*pump)());

// Queues a load of a handle: put(area, offset) writes the item's parameters
// (first with a null area, to size them). The load is counted on the handle
// before the item is queued, so that one that finishes at once cannot take
// the count below zero. 0, or -1 when the item cannot be made or queued.
template <typename Put>
int ASyncLoad_QueueHandleLoad(int handle, ASyncLoadFunction work, Put put) {
  int bytes = 0;
  put(nullptr, &bytes);
  ASyncLoadItem* item = ASyncLoad_AllocItem(bytes);
  if (!item) return -1;
  int offset = 0;
  put(item->parameters, &offset);
  item->function = work;
  item->handle = handle;
  Handle_IncASyncLoadCount(handle, -1);
  int slot = -1;
  if (ASyncLoad_AddItem(item, &slot) != 0) {
    ASyncLoad_FreeItem(item);
    Handle_DecASyncLoadCount(handle);
    return -1;
  }
  Handle_SetASyncLoadItem(handle, slot);
  return 0;
}
