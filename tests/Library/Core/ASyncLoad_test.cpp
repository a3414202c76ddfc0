/*
 * Exercises the asynchronous load pool with real threads, and its item queue and parameter packing
 * without them. A test describes a load in a Load record; Queue packs the record's address into an
 * item, and RunLoad unpacks it on a pool thread, runs the body and marks it done. The test thread
 * plays the main thread: it gives its id to ASyncLoad_Initialize and waits in ServeUntil, during
 * which calls requested by loads are carried out. The pool's state is one global shared by the
 * tests, so each ends with ASyncLoad_Terminate, and values forced into it are put back. S.lock is
 * held where a test must queue and adjust items in one step.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Support/TestSupport.h"
#include "Core/ASyncLoad.h"
#include "Core/Handle.h"
#include "Windows/WinAPI.h"

using namespace test_support;

namespace {

ASyncLoadState& S = ASyncLoad_State;

// True once nothing runs and each thread record, the reserved thread's included, is both suspended
// and parked. The lock makes it one consistent snapshot.
bool AllParked() {
  CriticalSection_Enter(&S.lock, __FILE__, __LINE__);
  bool parked = S.running == 0;
  for (ThreadRecord& record : S.threads) parked = parked && record.suspended && record.parked.load();
  CriticalSection_Leave(&S.lock);
  return parked;
}

// A load whose function runs `body` with the item; the test keeps the state.
struct Load {
  // May be left empty; RunLoad then only records the thread and sets done.
  std::function<void(ASyncLoadItem*)> body;
  // Stays 0 until a pool thread has started the load, so tests wait for a nonzero value to know
  // that the item is taken.
  std::atomic<uint32_t> thread{0};
  // Set after the body has returned, but before the pool gives the item back; the item count can
  // therefore still include a load that is done.
  std::atomic<int> done{0};
  int slot = -1;
};

void RunLoad(ASyncLoadItem* item) {
  Load* load = nullptr;
  int offset = 0;
  // The address travels as one int32_t, which carries it whole in a 32-bit process.
  load = reinterpret_cast<Load*>(static_cast<intptr_t>(ASyncLoad_GetInt(item->parameters, &offset)));
  load->thread = GetCurrentThreadId();
  if (load->body) load->body(item);
  load->done = 1;
}

// Measures the parameters with a null area, allocates an item of that size, then writes them. Only
// the record's address is stored, so the Load must outlive its run.
int Queue(Load& load) {
  int size = 0;
  ASyncLoad_PutInt(nullptr, &size, 0);
  ASyncLoadItem* item = ASyncLoad_AllocItem(size);
  int offset = 0;
  ASyncLoad_PutInt(item->parameters, &offset, static_cast<int32_t>(reinterpret_cast<intptr_t>(&load)));
  // Set before the item is added, because a worker may take it as soon as it is in the queue.
  item->function = RunLoad;
  EXPECT_EQ(ASyncLoad_AddItem(item, &load.slot), 0);
  return load.slot;
}

// A load that blocks its thread until released.
struct Gate {
  // A manual-reset event, closed at first: once opened it stays open, so a wait that begins later
  // passes straight through.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~Gate() { CloseHandle(event); }
  // The limit of 60 seconds lets a worker finish eventually even when a failed test never opens
  // the gate.
  void Wait() const { WaitForSingleObject(event, 60000); }
  void Open() const { SetEvent(event); }
};

// A started pool for each test; a single running worker keeps the order of
// loads visible.
class Pool : public ::testing::Test {
 protected:
  // Initialises, optionally sets the thread count, then starts the threads, in that order. A
  // threadCount of 0 leaves the running limit to be derived from the processors. A failed step
  // returns early with started_ still false.
  void Start(int processors, int threadCount = 0) {
    // Drops the mark of a count set earlier, so that it does not stand in for the one derived from
    // the processors.
    S.allowedRunningSet = 0;
    ASSERT_EQ(ASyncLoad_Initialize(GetCurrentThreadId()), 0);
    if (threadCount) ASyncLoad_SetThreadCount(threadCount);
    ASSERT_EQ(ASyncLoad_StartThreads(processors), 0);
    started_ = true;
  }
  // Also runs after a test that has closed the threads itself, so a second ASyncLoad_CloseThreads
  // has to return 0 as well.
  void TearDown() override {
    if (!started_) return;
    EXPECT_EQ(ASyncLoad_CloseThreads(), 0);
    for (ThreadRecord& record : S.threads) {
      EXPECT_TRUE(record.ended);
      EXPECT_EQ(record.threadHandle, nullptr);
    }
    EXPECT_EQ(ASyncLoad_Terminate(), 0);
    // A second termination is refused, which shows that the first one really ended the pool.
    EXPECT_EQ(ASyncLoad_Terminate(), -1);
  }
  bool started_ = false;
};

}  // namespace

TEST_F(Pool, StartsAllThreadsParkedWithTheAllowedRunningCount) {
  const struct {
    int processors;
    int setCount;
    int allowed;
  } cases[] = {{1, 0, 1}, {2, 0, 1}, {8, 0, 7}, {8, 40, 32}, {8, -3, 1}};
  for (const auto& c : cases) {
    Start(c.processors, c.setCount);
    EXPECT_EQ(S.allowedRunning, c.allowed) << c.processors << " " << c.setCount;
    EXPECT_EQ(S.workerCount, 32);
    EXPECT_TRUE(ServeUntil(AllParked));
    for (ThreadRecord& record : S.threads) EXPECT_NE(record.threadHandle, nullptr);
    // Each case needs a pool of its own, so the fixture's teardown is called by hand. Clearing
    // started_ keeps the framework's own call after the loop from closing the pool again.
    TearDown();
    started_ = false;
  }
  EXPECT_NE(ReadLog().find("非同期読み込み処理の初期化...成功\r\n"), std::string::npos);
}

// Before initialising, 40 reads back as 40, although a started pool clamps it to 32. Once
// initialised, the lower bound applies and 0 becomes 1.
TEST(ASyncLoadSetup, ACountSetBeforeInitialisingIsKeptUnclamped) {
  S.allowedRunningSet = 0;
  ASyncLoad_SetThreadCount(40);
  EXPECT_EQ(S.allowedRunning, 40);
  ASSERT_EQ(ASyncLoad_Initialize(GetCurrentThreadId()), 0);
  EXPECT_EQ(ASyncLoad_Initialize(GetCurrentThreadId()), -1);
  ASyncLoad_SetThreadCount(0);
  EXPECT_EQ(S.allowedRunning, 1);
  EXPECT_EQ(ASyncLoad_Terminate(), 0);
  // Keeps the count set here from carrying over into later tests.
  S.allowedRunningSet = 0;
}

TEST_F(Pool, WorkersTakeTheOldestItemAndTheHighestSlotWithinAMillisecond) {
  Start(2);  // one worker runs at a time
  Gate gate;
  Load blocker;
  blocker.body = [&](ASyncLoadItem*) { gate.Wait(); };
  Queue(blocker);
  // The only worker allowed to run must be inside the blocker before the others are queued, or one
  // of them could be taken first.
  ASSERT_TRUE(ServeUntil([&] { return blocker.thread != 0; }));

  std::mutex mutex;
  std::vector<char> order;
  Load loads[4];
  const char names[4] = {'a', 'b', 'c', 'd'};
  // The smallest time goes first: d at 10, then the tie at 30, where c sits in a higher slot than
  // b, then a at 50, giving "dcba".
  const int queuedAt[4] = {50, 30, 30, 10};  // a oldest last; b and c in one millisecond
  // Held over the whole loop so that no pool thread reads the queue while the times are being
  // rewritten.
  CriticalSection_Enter(&S.lock, __FILE__, __LINE__);
  for (int i = 0; i < 4; ++i) {
    loads[i].body = [&, i](ASyncLoadItem*) {
      std::lock_guard<std::mutex> hold(mutex);
      order.push_back(names[i]);
    };
    Queue(loads[i]);
    // Times are set relative to the blocker's, so the order does not depend on how quickly the
    // loop queues the items.
    S.items[loads[i].slot]->queuedAt = S.items[blocker.slot]->queuedAt + queuedAt[i];
  }
  CriticalSection_Leave(&S.lock);
  gate.Open();
  // Waits for the items to be gone rather than for the done flags, so every body has finished with
  // the order list before it is read.
  ASSERT_TRUE(ServeUntil([&] { return ASyncLoad_GetItemCount() == 0; }));
  EXPECT_EQ(std::string(order.begin(), order.end()), "dcba");
  // The worker that finishes an item goes on to the next one itself, so one thread runs all five
  // loads.
  for (Load& load : loads) EXPECT_EQ(load.thread.load(), blocker.thread.load());
}

TEST_F(Pool, AMainThreadRequestRunsInsideTheMainThreadsProcessing) {
  Start(4);
  struct Arguments {
    uint32_t thread = 0;
    int calls = 0;
  } arguments;
  int32_t result = 0;
  Load load;
  load.body = [&](ASyncLoadItem*) {
    // The request and its arguments live on the stacks of the waiting threads. That works because
    // the call returns only after the main thread has run the function, and it hands back that
    // function's value, 42.
    MainThreadRequest request{[](MainThreadRequest* r) {
                                auto* a = static_cast<Arguments*>(r->arguments);
                                a->thread = GetCurrentThreadId();
                                a->calls++;
                                return 42;
                              },
                              -1, 0, &arguments};
    result = ASyncLoad_RequestMainThreadCall(&request);
  };
  Queue(load);
  // The load is stuck in its request until this thread serves it; a plain sleep here would never
  // see it done.
  ASSERT_TRUE(ServeUntil([&] { return load.done.load() == 1; }));
  EXPECT_EQ(arguments.thread, GetCurrentThreadId());
  EXPECT_NE(load.thread.load(), GetCurrentThreadId());
  EXPECT_EQ(arguments.calls, 1);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(S.requestCount, 0);
}

// Only a pool thread may hand work to the main thread. The main thread itself and a foreign thread
// both get -1, and no request stays counted.
TEST_F(Pool, RequestsFromOtherThreadsAreRefused) {
  Start(4);
  MainThreadRequest request{[](MainThreadRequest*) { return 1; }, -1, 0, nullptr};
  EXPECT_EQ(ASyncLoad_RequestMainThreadCall(&request), -1);
  int32_t fromOther = 0;
  std::thread([&] { fromOther = ASyncLoad_RequestMainThreadCall(&request); }).join();
  EXPECT_EQ(fromOther, -1);
  EXPECT_EQ(S.requestCount, 0);
  EXPECT_NE(ReadLog().find("非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました\r\n"),
            std::string::npos);
  // The main thread is the one whose id was given to ASyncLoad_Initialize.
  EXPECT_EQ(ASyncLoad_IsMainThread(), 1);
  int other = 1;
  std::thread([&] { other = ASyncLoad_IsMainThread(); }).join();
  EXPECT_EQ(other, 0);
}

namespace {

const GUID kNull = {};
const IID kIUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
std::atomic<uint32_t> g_coCreateThread{0};
std::atomic<int> g_coCreateCalls{0};

// Stands in for the system call: notes the calling thread, checks that the arguments arrive
// unchanged, and returns S_FALSE. That success code differs from S_OK, so a result replaced on the
// way back would be noticed. The pointer it hands out is only compared, not used.
HRESULT WINAPI RecordingCoCreateInstance(REFCLSID classId, LPUNKNOWN, DWORD context, REFIID interfaceId,
                                         LPVOID* out) {
  g_coCreateThread = GetCurrentThreadId();
  g_coCreateCalls++;
  if (classId != kNull || interfaceId != kIUnknown || context != CLSCTX_INPROC_SERVER) return E_INVALIDARG;
  *out = reinterpret_cast<void*>(0x1234);
  return S_FALSE;
}

// The standard global interface table, a class of ole32 itself.
const CLSID kStdGlobalInterfaceTable = {0x00000323, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIGlobalInterfaceTable = {0x00000146, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

}  // namespace

TEST_F(Pool, CoCreateInstanceFromALoadThreadRunsOnTheMainThread) {
  Start(4);
  WinAPI_Prepare();
  auto system = WinAPI_FunctionTable.CoCreateInstanceFunc;
  WinAPI_FunctionTable.CoCreateInstanceFunc = RecordingCoCreateInstance;
  HRESULT viaMain = E_FAIL, direct = E_FAIL;
  void* object = nullptr;
  uint32_t directThread = 0;
  Load load;
  load.body = [&](ASyncLoadItem*) {
    // The last argument chooses the route: 1 passes the call to the main thread, 0 makes it on the
    // load thread itself.
    viaMain = WinAPI_CoCreateInstance_ViaMainThread(kNull, nullptr, CLSCTX_INPROC_SERVER, kIUnknown, &object,
                                                    1);
    void* ignored = nullptr;
    WinAPI_CoCreateInstance_ViaMainThread(kNull, nullptr, CLSCTX_INPROC_SERVER, kIUnknown, &ignored, 0);
    direct = S_OK;
    // Each call overwrites the recorded thread, so this is the thread of the second, direct call.
    directThread = g_coCreateThread;
  };
  Queue(load);
  ASSERT_TRUE(ServeUntil([&] { return load.done.load() == 1; }));
  WinAPI_FunctionTable.CoCreateInstanceFunc = system;
  EXPECT_EQ(viaMain, S_FALSE);
  EXPECT_EQ(object, reinterpret_cast<void*>(0x1234));
  EXPECT_EQ(direct, S_OK);
  EXPECT_EQ(directThread, load.thread.load());  // 0: called where it stands
  EXPECT_EQ(g_coCreateCalls.load(), 2);

  // The real call, for a class the system provides.
  ASSERT_TRUE(SUCCEEDED(WinAPI_FunctionTable.CoInitializeExFunc(nullptr, COINIT_APARTMENTTHREADED)));
  HRESULT real = E_FAIL;
  IUnknown* table = nullptr;
  Load realLoad;
  // COM was initialised on the test thread alone, so the creation depends on being carried out
  // there and not on the load thread.
  realLoad.body = [&](ASyncLoadItem*) {
    real = WinAPI_CoCreateInstance_ViaMainThread(kStdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                                 kIGlobalInterfaceTable, reinterpret_cast<void**>(&table), 1);
  };
  Queue(realLoad);
  ASSERT_TRUE(ServeUntil([&] { return realLoad.done.load() == 1; }));
  EXPECT_EQ(real, S_OK);
  ASSERT_NE(table, nullptr);
  // The interface has to be released before COM is shut down on this thread.
  table->Release();
  WinAPI_FunctionTable.CoUninitializeFunc();
  // Off the load threads the request is refused.
  void* none = nullptr;
  EXPECT_EQ(WinAPI_CoCreateInstance_ViaMainThread(kStdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                                  kIGlobalInterfaceTable, &none, 1),
            -1);
}

TEST_F(Pool, CompleteItemNowRunsAnUntakenItemOnTheReservedThread) {
  Start(2);
  Gate gate;
  Load blocker;
  blocker.body = [&](ASyncLoadItem*) { gate.Wait(); };
  Queue(blocker);
  ASSERT_TRUE(ServeUntil([&] { return blocker.thread != 0; }));
  Load now;
  // The only running worker is held by the blocker, so this item stays untaken until it is
  // completed by request.
  int slot = Queue(now);
  EXPECT_EQ(ASyncLoad_DeleteItem(blocker.slot, 1), -2);  // being loaded: refused, kept
  EXPECT_EQ(ASyncLoad_GetItemCount(), 2);

  const ThreadRecord& reserved = S.threads[ASyncLoad_ReservedThread];
  // Returns only after the load has run, so done can be checked at once. The reserved thread takes
  // it although the running limit is used up, and is suspended again afterwards.
  EXPECT_EQ(ASyncLoad_CompleteItemNow(slot), 0);
  EXPECT_EQ(now.done.load(), 1);
  EXPECT_EQ(now.thread.load(), reserved.threadId);
  EXPECT_TRUE(reserved.suspended);
  EXPECT_EQ(S.reservedBusy, 0);
  // The completed item has been removed; only the blocker is left.
  EXPECT_EQ(ASyncLoad_GetItemCount(), 1);

  int otherThread = 0;
  // The slot is valid and in use, so the -1 comes from calling off the main thread.
  std::thread([&] { otherThread = ASyncLoad_CompleteItemNow(blocker.slot); }).join();
  const int refused[] = {-1, ASyncLoad_ItemMax, slot};  // outside, outside, now empty
  for (int s : refused) EXPECT_EQ(ASyncLoad_CompleteItemNow(s), -1) << s;
  EXPECT_EQ(otherThread, -1);

  // A taken item: waits for the thread that has it.
  std::thread opener([&] {
    // Gives the call below time to find the item still in its slot; a slot already given back
    // would yield -1 instead of a wait.
    Sleep(100);
    gate.Open();
  });
  EXPECT_EQ(ASyncLoad_CompleteItemNow(blocker.slot), 0);
  EXPECT_EQ(blocker.done.load(), 1);
  opener.join();
}

TEST_F(Pool, CompleteItemNowKeepsWaitingWhenThePumpReportsTheEnd) {
  Start(2);
  static std::atomic<int> pumps{0};
  static Gate pumped;
  pumps = 0;
  // The pump is a plain function pointer, so the lambda can capture nothing and the counter and
  // gate are static. Its -1 must stop further pumping but not the wait: one pump in all, and the
  // load still completes.
  ASyncLoad_SetPumpFunction([] {
    pumps++;
    pumped.Open();
    return -1;
  });
  // The load ends only after the wait has pumped once, however the threads
  // are scheduled.
  Load slow;
  slow.body = [](ASyncLoadItem*) {
    pumped.Wait();
    // Leaves time after the first pump in which a second one would be counted.
    Sleep(50);
  };
  // Queued while no worker may start it, so that the reserved thread takes it.
  CriticalSection_Enter(&S.lock, __FILE__, __LINE__);
  // Set under the same lock as the queueing, so no worker can slip in and take the item between
  // the two.
  S.allowedRunning = 0;
  int slot = Queue(slow);
  CriticalSection_Leave(&S.lock);
  EXPECT_EQ(ASyncLoad_CompleteItemNow(slot), 0);
  EXPECT_EQ(slow.done.load(), 1);
  EXPECT_EQ(slow.thread.load(), S.threads[ASyncLoad_ReservedThread].threadId);
  EXPECT_EQ(pumps.load(), 1);
  ASyncLoad_SetPumpFunction(nullptr);
  // Start(2) had allowed one running worker; the limit is put back before the teardown closes the
  // pool.
  S.allowedRunning = 1;
}

// The main thread is inside ASyncLoad_CloseThreads when the load asks it for a call. Closing must
// serve that request, or each thread would wait for the other.
TEST_F(Pool, ClosingServesTheRequestOfALoadStillRunning) {
  Start(4);
  int32_t result = 0;
  Load load;
  load.body = [&](ASyncLoadItem*) {
    // Makes it likely that closing has begun before the request arrives.
    Sleep(50);
    MainThreadRequest request{[](MainThreadRequest*) { return 7; }, -1, 0, nullptr};
    result = ASyncLoad_RequestMainThreadCall(&request);
  };
  Queue(load);
  ASSERT_TRUE(ServeUntil([&] { return load.thread != 0; }));
  EXPECT_EQ(ASyncLoad_CloseThreads(), 0);
  EXPECT_EQ(load.done.load(), 1);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(ASyncLoad_GetItemCount(), 0);
}

TEST_F(Pool, DeletingAHandleWaitsForItsRunningLoad) {
  Start(4);
  ASSERT_EQ(HandleManager_Initialize(HandleType_Mask, sizeof(HandleHeader), 16, nullptr, nullptr, nullptr, L"Mask"), 0);
  int handle = Handle_Create(HandleType_Mask, 1, -1);
  Gate gate;
  std::atomic<int> filled{0};
  Load load;
  load.body = [&](ASyncLoadItem*) {
    gate.Wait();
    Sleep(20);
    // Stored before the count is lowered, because lowering it is what lets Handle_Delete return
    // and the test read the value.
    filled = 1;
    Handle_DecASyncLoadCount(handle);
  };
  // Queue has already offered the item to the workers at this point; the gate keeps the load from
  // lowering the count before it has been raised here.
  Handle_IncASyncLoadCount(handle, Queue(load));
  Handle_DecASyncLoadCount(handle);
  ASSERT_TRUE(ServeUntil([&] { return load.thread != 0; }));
  EXPECT_EQ(Handle_IsASyncLoading(handle), 1);
  std::thread opener([&] {
    Sleep(50);
    gate.Open();
  });
  // Blocks until the load has lowered the count, then removes the handle, so its data cannot
  // vanish under a running load.
  EXPECT_EQ(Handle_Delete(handle), 0);
  EXPECT_EQ(filled.load(), 1);
  EXPECT_EQ(Handle_GetHeader(handle), nullptr);
  opener.join();
  // The load thread gives its item back after the body returns.
  ASSERT_TRUE(ServeUntil([] { return ASyncLoad_GetItemCount() == 0; }));

  // An item no thread has started is cancelled instead.
  int queued = Handle_Create(HandleType_Mask, 0, -1);
  Load never;
  CriticalSection_Enter(&S.lock, __FILE__, __LINE__);
  S.allowedRunning = 0;
  int slot = Queue(never);
  // Items are matched against the handle when they are deleted, so the item must name its handle
  // for Handle_Delete to cancel it.
  S.items[slot]->handle = queued;
  CriticalSection_Leave(&S.lock);
  Handle_IncASyncLoadCount(queued, slot);
  EXPECT_EQ(Handle_Delete(queued), 0);
  EXPECT_EQ(ASyncLoad_GetItemCount(), 0);
  EXPECT_EQ(never.done.load(), 0);
  // Start(4) had allowed 4 - 1 = 3 running workers.
  S.allowedRunning = 3;
  HandleManager_Terminate(HandleType_Mask);
}

// The queue on its own: no threads started.
TEST(ASyncLoadQueue, SlotsItemEndAndTheFullQueue) {
  ASSERT_EQ(ASyncLoad_Initialize(GetCurrentThreadId()), 0);
  int slots[3];
  for (int& slot : slots) {
    ASyncLoadItem* item = ASyncLoad_AllocItem(0);
    ASSERT_EQ(ASyncLoad_AddItem(item), 0);
    slot = item->slot;
  }
  EXPECT_EQ(slots[0], 0);
  EXPECT_EQ(slots[2], 2);
  EXPECT_EQ(ASyncLoad_DeleteItem(slots[1], 1), 0);
  EXPECT_EQ(ASyncLoad_DeleteItem(slots[1], 1), -1);
  // itemEnd is one past the last used slot. Freeing slot 1 leaves it at 3 because slot 2 is still
  // used; freeing slot 2 then drops it to 1, since slot 0 is the last one used.
  EXPECT_EQ(S.itemEnd, 3);
  EXPECT_EQ(ASyncLoad_DeleteItem(slots[2], 1), 0);
  EXPECT_EQ(S.itemEnd, 1);  // past the free slot below
  ASyncLoadItem* next = ASyncLoad_AllocItem(0);
  ASSERT_EQ(ASyncLoad_AddItem(next), 0);
  EXPECT_EQ(next->slot, 1);
  EXPECT_EQ(ASyncLoad_DeleteItem(-1, 0), -1);
  EXPECT_EQ(ASyncLoad_DeleteItem(ASyncLoad_ItemMax, 0), -1);

  // Another handle's item in the slot is not deleted for this handle.
  next->handle = 0x0C040005;
  EXPECT_EQ(ASyncLoad_DeleteItem(1, 1, 0x0C080005), -1);
  EXPECT_EQ(ASyncLoad_DeleteItem(1, 1, 0x0C040005), 0);

  while (ASyncLoad_GetItemCount() < ASyncLoad_ItemMax) ASSERT_EQ(ASyncLoad_AddItem(ASyncLoad_AllocItem(0)), 0);
  ASyncLoadItem* extra = ASyncLoad_AllocItem(0);
  EXPECT_EQ(ASyncLoad_AddItem(extra), -1);
  // A refused item still belongs to the caller, who has to free it.
  ASyncLoad_FreeItem(extra);
  EXPECT_NE(ReadLog().find("非同期読み込みデータの数が許容量を越えました終了します\r\n"), std::string::npos);
  // With the end reached, a freed slot in the middle is taken next.
  EXPECT_EQ(ASyncLoad_DeleteItem(100, 0), 0);
  ASyncLoadItem* middle = ASyncLoad_AllocItem(0);
  ASSERT_EQ(ASyncLoad_AddItem(middle), 0);
  EXPECT_EQ(middle->slot, 100);
  for (int slot = 0; slot < ASyncLoad_ItemMax; ++slot) ASyncLoad_DeleteItem(slot, 0);
  EXPECT_EQ(ASyncLoad_GetItemCount(), 0);
  EXPECT_EQ(S.itemEnd, 0);
  EXPECT_EQ(ASyncLoad_Terminate(), 0);
}

TEST(ASyncLoadParameters, ValuesComeBackInTheOrderPut) {
  const wchar_t* text = L"データ/map.mps";
  const unsigned char block[] = {1, 2, 3, 0, 5};
  // Run twice: with a null area it only adds up the size, then it writes into an area of that
  // size. Both passes must end at the same offset.
  auto fill = [&](void* area, int* offset) {
    ASyncLoad_PutInt(area, offset, -5);
    ASyncLoad_PutString(area, offset, text);
    ASyncLoad_PutString(area, offset, nullptr);
    ASyncLoad_PutString(area, offset, L"");
    ASyncLoad_PutBlock(area, offset, block, sizeof block);
    ASyncLoad_PutInt64(area, offset, INT64_C(0x123456789ABCDEF0));
  };
  int size = 0;
  fill(nullptr, &size);
  // Strings and blocks carry a 2-byte length. The path is 11 characters plus a terminator, 24
  // bytes; a null string is the bare length, and an empty one also stores its terminator. The sum
  // is 51.
  EXPECT_EQ(size, 4 + (2 + 24) + 2 + (2 + 2) + (2 + 5) + 8);
  ASyncLoadItem* item = ASyncLoad_AllocItem(size);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->parameterSize, size);
  EXPECT_EQ(item->handle, -1);
  int filled = 0;
  fill(item->parameters, &filled);
  EXPECT_EQ(filled, size);

  int offset = 0;
  // The gets must mirror the puts in order and kind, as each one simply moves the offset on by
  // what it read.
  EXPECT_EQ(ASyncLoad_GetInt(item->parameters, &offset), -5);
  EXPECT_STREQ(ASyncLoad_GetString(item->parameters, &offset), text);
  EXPECT_EQ(ASyncLoad_GetString(item->parameters, &offset), nullptr);
  EXPECT_STREQ(ASyncLoad_GetString(item->parameters, &offset), L"");
  int blockSize = 0;
  const void* bytes = ASyncLoad_GetBlock(item->parameters, &offset, &blockSize);
  ASSERT_EQ(blockSize, 5);
  EXPECT_EQ(std::memcmp(bytes, block, 5), 0);
  EXPECT_EQ(ASyncLoad_GetInt64(item->parameters, &offset), INT64_C(0x123456789ABCDEF0));
  EXPECT_EQ(offset, size);
  ASyncLoad_FreeItem(item);
}

TEST(ASyncLoadParameters, RunsLongerThanTheLengthFieldAreRefused) {
  std::vector<unsigned char> bytes(ASyncLoad_BlockMax + 1);
  std::wstring longText(ASyncLoad_BlockMax / 2, L'x');  // 65,534 bytes with the terminator
  int offset = 0;
  EXPECT_EQ(ASyncLoad_PutBlock(nullptr, &offset, bytes.data(), ASyncLoad_BlockMax + 1), -1);
  // The characters alone fit the limit; the terminator takes the string past it. Dropping one
  // character below makes it fit.
  EXPECT_EQ(ASyncLoad_PutString(nullptr, &offset, longText.c_str()), -1);
  // A refused put leaves the offset where it was, so the area stays consistent for the next value.
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(ASyncLoad_PutBlock(nullptr, &offset, bytes.data(), ASyncLoad_BlockMax), 0);
  EXPECT_EQ(offset, ASyncLoad_BlockMax + 2);
  longText.pop_back();
  EXPECT_EQ(ASyncLoad_PutString(nullptr, &offset, longText.c_str()), 0);
}

TEST_F(Pool, ClosingEndsIdleWorkersWhileALoadStillRuns) {
  Start(4);
  Gate gate;
  Load blocker;
  blocker.body = [&](ASyncLoadItem*) { gate.Wait(); };
  Queue(blocker);
  ASSERT_TRUE(ServeUntil([&] { return blocker.thread != 0; }));
  // Every worker but the blocked one ends before the gate opens.
  std::atomic<bool> othersEnded{false};
  std::thread watcher([&] {
    // Polls for at most 10 seconds and then opens the gate regardless, so closing can finish even
    // if the idle workers never end. The unsigned subtraction stays right when the tick count
    // wraps.
    for (const DWORD start = GetTickCount(); GetTickCount() - start < 10000 && !othersEnded; Sleep(1)) {
      CriticalSection_Enter(&S.lock, __FILE__, __LINE__);
      bool ended = true;
      for (int i = 0; i < ASyncLoad_WorkerCount; ++i)
        if (S.threads[i].threadId != blocker.thread) ended = ended && S.threads[i].ended;
      CriticalSection_Leave(&S.lock);
      othersEnded = ended;
    }
    gate.Open();
  });
  // Runs while the blocker is still held; it can return only after the watcher has opened the
  // gate.
  EXPECT_EQ(ASyncLoad_CloseThreads(), 0);
  watcher.join();
  EXPECT_TRUE(othersEnded);
  EXPECT_EQ(blocker.done.load(), 1);
}
