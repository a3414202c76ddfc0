#include "Core/ASyncLoad.h"

#include <cstring>
#include <cwchar>

#include "Core/Log.h"
#include "Core/Memory.h"

ASyncLoadState ASyncLoad_State;

namespace {

ASyncLoadState& S = ASyncLoad_State;

void Lock(int line) { CriticalSection_Enter(&S.lock, __FILE__, line); }
void Unlock() { CriticalSection_Leave(&S.lock); }

bool IsAlive(const ThreadRecord& record) { return record.threadHandle && !record.ended; }

// Reads a flag another thread writes under the lock.
int32_t ReadLocked(const int32_t& flag) {
  CriticalSectionGuard guard(&S.lock);
  return flag;
}

// The worker the wake-up step resumes: preferably a busy one, the one whose
// item was queued earliest; else the one that parked earliest. -1 for none.
int ChooseWorker() {
  int chosen = -1;
  bool chosenBusy = false;
  int32_t chosenTime = 0;
  for (int i = 0; i < ASyncLoad_WorkerCount; ++i) {
    const ThreadRecord& record = S.threads[i];
    if (!IsAlive(record) || !record.suspended || record.requestServed) continue;
    bool busy = record.busy && record.currentItem;
    int32_t time = busy ? static_cast<ASyncLoadItem*>(record.currentItem)->queuedAt
                        : static_cast<int32_t>(record.suspensionTime);
    if (chosen < 0 || (busy && !chosenBusy) || (busy == chosenBusy && time < chosenTime)) {
      chosen = i;
      chosenBusy = busy;
      chosenTime = time;
    }
  }
  return chosen;
}

// The untaken item queued earliest; within one millisecond the highest slot.
int ChooseItem() {
  int chosen = -1;
  for (int slot = 0; slot < S.itemEnd; ++slot) {
    const ASyncLoadItem* item = S.items[slot];
    if (item && !item->taken && (chosen < 0 || item->queuedAt <= S.items[chosen]->queuedAt)) chosen = slot;
  }
  return chosen;
}

void Park(ThreadRecord* record) {
  Lock(__LINE__);
  record->suspended = 1;
  record->suspensionTime = static_cast<uint32_t>(Time_GetNowMilliSeconds());
  --S.running;
  Unlock();
  Thread_SuspendSelf();
}

void ThreadMain(ThreadRecord* record, void*) {
  const bool reserved = record == &S.threads[ASyncLoad_ReservedThread];
  for (;;) {
    Lock(__LINE__);
    if (S.stop) {
      record->ended = 1;
      --S.running;
      Unlock();
      return;
    }
    if (reserved ? S.reservedBusy != 0 : S.itemCount > 0) {
      int slot = reserved ? S.reservedItem : ChooseItem();
      if (slot >= 0) {
        ASyncLoadItem* item = S.items[slot];
        item->taken = 1;
        record->busy = 1;
        record->currentItem = item;
        Unlock();
        item->function(item);
        Lock(__LINE__);
        ASyncLoad_DeleteItem(slot, 0);
        record->busy = 0;
        record->currentItem = nullptr;
        if (reserved) S.reservedBusy = 0;
        Unlock();
        continue;
      }
      Unlock();
      // Every queued item is being loaded: hand the turn on while this
      // thread still counts as running.
      ASyncLoad_ResumeThreads(1);
    } else {
      Unlock();
    }
    Park(record);
  }
}

int ThreadIndex(uint32_t threadId) {
  for (int i = 0; i < ASyncLoad_ThreadCount; ++i)
    if (S.threads[i].threadHandle && S.threads[i].threadId == threadId) return i;
  return -1;
}

void ClearRecord(ThreadRecord& record) {
  record.function = nullptr;
  record.userData = nullptr;
  record.threadHandle = nullptr;
  record.threadId = 0;
  record.ended = 0;
  record.busy = 0;
  record.waitingForMainThread = 0;
  record.requestServed = 0;
  record.suspended = 0;
  record.suspensionTime = 0;
  record.currentItem = nullptr;
  record.parkEvent = nullptr;
  record.parked.store(0);
}

template <typename Value>
void Put(void* area, int* offset, const Value& value) {
  if (area) std::memcpy(static_cast<unsigned char*>(area) + *offset, &value, sizeof value);
  *offset += static_cast<int>(sizeof value);
}

template <typename Value>
Value Get(const void* area, int* offset) {
  Value value;
  std::memcpy(&value, static_cast<const unsigned char*>(area) + *offset, sizeof value);
  *offset += static_cast<int>(sizeof value);
  return value;
}

// A 16-bit length (the bytes + 2) and the bytes. Longer runs would wrap the
// length and break every later read, so they are refused.
int PutRun(void* area, int* offset, const void* bytes, int size) {
  if (size < 0 || size > ASyncLoad_BlockMax) return -1;
  Put(area, offset, static_cast<uint16_t>(size + 2));
  if (area && size > 0) std::memcpy(static_cast<unsigned char*>(area) + *offset, bytes, static_cast<size_t>(size));
  *offset += size;
  return 0;
}

const void* GetRun(const void* area, int* offset, int* size) {
  int length = Get<uint16_t>(area, offset) - 2;
  const void* bytes = static_cast<const unsigned char*>(area) + *offset;
  *offset += length;
  if (size) *size = length;
  return bytes;
}

}  // namespace

int ASyncLoad_PutInt(void* area, int* offset, int32_t value) {
  Put(area, offset, value);
  return 0;
}

int ASyncLoad_PutInt64(void* area, int* offset, int64_t value) {
  Put(area, offset, value);
  return 0;
}

int ASyncLoad_PutString(void* area, int* offset, const wchar_t* text) {
  if (!text) return PutRun(area, offset, nullptr, 0);
  size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
  if (bytes > static_cast<size_t>(ASyncLoad_BlockMax)) return -1;
  return PutRun(area, offset, text, static_cast<int>(bytes));
}

int ASyncLoad_PutBlock(void* area, int* offset, const void* bytes, int size) {
  return PutRun(area, offset, bytes, size);
}

int32_t ASyncLoad_GetInt(const void* area, int* offset) { return Get<int32_t>(area, offset); }

int64_t ASyncLoad_GetInt64(const void* area, int* offset) { return Get<int64_t>(area, offset); }

const wchar_t* ASyncLoad_GetString(const void* area, int* offset) {
  int size = 0;
  const void* text = GetRun(area, offset, &size);
  return size > 0 ? static_cast<const wchar_t*>(text) : nullptr;
}

const void* ASyncLoad_GetBlock(const void* area, int* offset, int* size) { return GetRun(area, offset, size); }

ASyncLoadItem* ASyncLoad_AllocItem(int parameterSize) {
  int size = static_cast<int>(sizeof(ASyncLoadItem)) + parameterSize;
  auto* item = static_cast<ASyncLoadItem*>(Memory_Alloc(static_cast<size_t>(size), __FILE__, __LINE__));
  if (!item) {
    Log_FormatUTF16(L"非同期読み込みデータを格納するメモリ領域 %dByte の確保に失敗しました", size);
    return nullptr;
  }
  *item = ASyncLoadItem{-1, 0, nullptr, 0, -1, nullptr, parameterSize, reinterpret_cast<unsigned char*>(item + 1)};
  return item;
}

void ASyncLoad_FreeItem(ASyncLoadItem* item) { Memory_Free(item); }

int ASyncLoad_AddItem(ASyncLoadItem* item, int* slotOut) {
  if (!S.initialised) return -1;
  Lock(__LINE__);
  if (S.itemCount == ASyncLoad_ItemMax) {
    Unlock();
    Log_FormatUTF16(L"非同期読み込みデータの数が許容量を越えました終了します");
    return -1;
  }
  int slot = S.itemEnd;
  if (slot == ASyncLoad_ItemMax)
    for (slot = 0; S.items[slot]; ++slot) {
    }
  item->slot = slot;
  item->taken = 0;
  item->doneFlag = nullptr;
  item->queuedAt = Time_GetNowMilliSeconds();
  if (slot == S.itemEnd) ++S.itemEnd;
  S.items[slot] = item;
  ++S.itemCount;
  if (slotOut) *slotOut = slot;
  ASyncLoad_ResumeThreads(0);
  Unlock();
  return 0;
}

int ASyncLoad_DeleteItem(int slot, int refuseIfTaken, int handle) {
  if (!S.initialised || slot < 0 || slot >= ASyncLoad_ItemMax) return -1;
  Lock(__LINE__);
  ASyncLoadItem* item = S.items[slot];
  // The slot may since hold the item of another handle.
  if (!item || (handle >= 0 && item->handle >= 0 && item->handle != handle)) {
    Unlock();
    return -1;
  }
  if (refuseIfTaken && item->taken) {
    Unlock();
    return -2;
  }
  if (item->doneFlag) *item->doneFlag = 1;
  --S.itemCount;
  S.items[slot] = nullptr;
  if (slot == S.itemEnd - 1) {
    while (S.itemEnd > 0 && !S.items[S.itemEnd - 1]) --S.itemEnd;
  }
  Memory_Free(item);
  Unlock();
  return 0;
}

int ASyncLoad_GetItemCount() { return S.initialised ? ReadLocked(S.itemCount) : 0; }

int ASyncLoad_ResumeThreads(int extra) {
  if (!S.initialised) return -1;
  Lock(__LINE__);
  // A thread whose main-thread request has been run goes on first.
  for (ThreadRecord& record : S.threads) {
    if (!IsAlive(record) || !record.suspended || !record.busy || !record.requestServed ||
        record.waitingForMainThread)
      continue;
    if (Thread_Resume(&record) == 1) {
      record.requestServed = 0;
      record.suspended = 0;
      ++S.running;
    }
    break;
  }
  if (S.running < S.allowedRunning + extra) {
    // 0 from Thread_Resume: the worker has not parked itself yet.
    int last = -1;
    for (int failures = 0; failures < 3;) {
      int chosen = ChooseWorker();
      if (chosen < 0) break;
      int result = Thread_Resume(&S.threads[chosen]);
      if (result == 1) {
        S.threads[chosen].suspended = 0;
        ++S.running;
        break;
      }
      if (result < 0) break;
      failures = chosen == last ? failures + 1 : 1;
      last = chosen;
    }
  }
  Unlock();
  return 0;
}

int ASyncLoad_IsMainThread() { return S.initialised && Thread_GetCurrentId() == S.mainThread ? 1 : 0; }

int ASyncLoad_ProcessMainThreadRequests() {
  if (!S.initialised || !ASyncLoad_IsMainThread()) return -1;
  Lock(__LINE__);
  int start = Time_GetNowMilliSeconds();
  for (bool first = true; S.requestCount > 0; first = false) {
    if (!first && Time_GetNowMilliSeconds() - start > 2) break;
    // Out of the queue before it runs, and run without the lock: the request
    // may take handle locks (which come before this one) or wait in the
    // library, which serves requests again.
    MainThreadRequest* request = S.requests[0];
    --S.requestCount;
    std::memmove(S.requests, S.requests + 1, sizeof S.requests[0] * static_cast<size_t>(S.requestCount));
    Unlock();
    int32_t result = request->function(request);
    Lock(__LINE__);
    request->result = result;
    S.threads[request->thread].waitingForMainThread = 0;
    ASyncLoad_ResumeThreads(0);
  }
  // Keep the pool busy.
  int target = S.allowedRunning - 1;
  if (target == 0) target = 1;
  if (target > S.itemCount) target = S.itemCount;
  if (S.itemCount > 0 && S.running < target)
    for (int n = target - S.running; n > 0; --n) ASyncLoad_ResumeThreads(0);
  Unlock();
  return 0;
}

int ASyncLoad_RequestMainThreadCall(MainThreadRequest* request) {
  if (!S.initialised) return -1;
  Lock(__LINE__);
  // Checked before queueing, so that a refused request leaves nothing behind.
  int index = ThreadIndex(Thread_GetCurrentId());
  if (index < 0) {
    Log_FormatUTF16(L"非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました");
    Unlock();
    return -1;
  }
  ThreadRecord& record = S.threads[index];
  request->result = 0;
  request->thread = index;
  S.requests[S.requestCount++] = request;
  record.waitingForMainThread = 1;
  // Another thread may go on loading while this one waits.
  ASyncLoad_ResumeThreads(1);
  record.suspended = 1;
  record.suspensionTime = static_cast<uint32_t>(Time_GetNowMilliSeconds());
  --S.running;
  record.requestServed = 1;
  Unlock();
  Thread_SuspendSelf();
  return ReadLocked(request->result);
}

int ASyncLoad_CompleteItemNow(int slot) {
  if (!ASyncLoad_IsMainThread() || slot < 0 || slot >= ASyncLoad_ItemMax) return -1;
  Lock(__LINE__);
  ASyncLoadItem* item = S.items[slot];
  if (!item) {
    Unlock();
    return -1;
  }
  ThreadRecord& reservedThread = S.threads[ASyncLoad_ReservedThread];
  // Taken, or the reserved thread is busy with another item (a request run
  // from this very wait): wait until the item leaves the queue.
  if (item->taken || S.reservedBusy) {
    int32_t done = 0;
    item->doneFlag = &done;
    Unlock();
    while (!ReadLocked(done)) {
      ASyncLoad_ProcessMainThreadRequests();
      Thread_Sleep(0);
    }
    return 0;
  }
  item->taken = 1;
  S.reservedItem = slot;
  S.reservedBusy = 1;
  reservedThread.suspended = 0;
  ++S.running;
  Unlock();
  int resumed;
  while ((resumed = Thread_Resume(&reservedThread)) == 0) Thread_Sleep(0);
  if (resumed < 0) {
    // No reserved thread: give the item back to the workers.
    Lock(__LINE__);
    item->taken = 0;
    S.reservedBusy = 0;
    reservedThread.suspended = 1;
    --S.running;
    Unlock();
    return -1;
  }
  // A pump that reports the end stops being run, but the wait goes on: the
  // caller must not meet a half-loaded resource.
  bool pumping = S.pump != nullptr;
  while (ReadLocked(S.reservedBusy) || !ReadLocked(reservedThread.suspended)) {
    if (pumping && S.pump() != 0) pumping = false;
    ASyncLoad_ProcessMainThreadRequests();
    Thread_Sleep(1);
  }
  return 0;
}

int ASyncLoad_Initialize(uint32_t mainThreadId) {
  if (S.initialised) return -1;
  Log_AddUTF16(L"非同期読み込み処理の初期化...");
  CriticalSection_Initialize(&S.lock);
  S.mainThread = mainThreadId;
  S.stop = 0;
  S.running = 0;
  S.requestCount = 0;
  S.itemCount = 0;
  S.itemEnd = 0;
  S.reservedItem = 0;
  S.reservedBusy = 0;
  S.initialised = 1;
  Log_AddUTF16(L"成功\n");
  return 0;
}

int ASyncLoad_SetThreadCount(int count) {
  if (S.initialised) count = count < 1 ? 1 : count > ASyncLoad_WorkerCount ? ASyncLoad_WorkerCount : count;
  S.allowedRunning = count;
  S.allowedRunningSet = 1;
  return 0;
}

int ASyncLoad_StartThreads(int processorCount) {
  if (!S.initialised) return -1;
  Lock(__LINE__);
  S.workerCount = ASyncLoad_WorkerCount;
  if (S.allowedRunningSet) ASyncLoad_SetThreadCount(S.allowedRunning);
  else S.allowedRunning = processorCount - 1 < 1 ? 1 : processorCount - 1;
  for (ThreadRecord& record : S.threads) ClearRecord(record);
  for (int i = 0; i < ASyncLoad_ThreadCount; ++i) {
    ThreadRecord& record = S.threads[i];
    if (Thread_Launch(&record, ThreadMain, nullptr) != 0) {
      Unlock();
      return -1;
    }
    Thread_SetPriority(&record, i == ASyncLoad_ReservedThread ? 2 : 1);
    record.suspended = 1;
    record.suspensionTime = static_cast<uint32_t>(Time_GetNowMilliSeconds());
  }
  Unlock();
  Thread_Sleep(16);
  return 0;
}

int ASyncLoad_CloseThreads() {
  if (!S.initialised) return -1;
  Lock(__LINE__);
  S.stop = 1;
  // Idle workers are woken together, so they end side by side rather than
  // one per sleep; busy ones and those waiting on the main thread go on below.
  // One marked suspended may not have parked yet: it parks without the lock.
  for (int i = 0; i < ASyncLoad_WorkerCount; ++i) {
    ThreadRecord& record = S.threads[i];
    if (!IsAlive(record) || !record.suspended || record.busy || record.requestServed) continue;
    int woken;
    while ((woken = Thread_Resume(&record)) == 0) Thread_Sleep(0);
    if (woken == 1) {
      record.suspended = 0;
      ++S.running;
    }
  }
  Unlock();
  // The reserved thread is ended too, so that a later start leaks nothing;
  // the wake-up step never chooses it, so it is resumed here.
  for (int i = 0; i < ASyncLoad_ThreadCount; ++i) {
    ThreadRecord& record = S.threads[i];
    if (!record.threadHandle) continue;
    while (!ReadLocked(record.ended)) {
      ASyncLoad_ProcessMainThreadRequests();
      Lock(__LINE__);
      if (i == ASyncLoad_ReservedThread) {
        if (record.suspended && Thread_Resume(&record) == 1) {
          record.suspended = 0;
          ++S.running;
        }
      } else if (S.running == 0) {
        ASyncLoad_ResumeThreads(0);
      }
      Unlock();
      Thread_Sleep(1);
    }
    Thread_Close(&record);
  }
  Lock(__LINE__);
  S.stop = 0;
  Unlock();
  return 0;
}

int ASyncLoad_Terminate() {
  if (!S.initialised) return -1;
  CriticalSection_Delete(&S.lock);
  S.initialised = 0;
  return 0;
}

void ASyncLoad_SetPumpFunction(int (*pump)()) { S.pump = pump; }
