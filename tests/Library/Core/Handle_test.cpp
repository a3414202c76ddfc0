/*
 * Exercises the handle tables: how numbers are built and checked, how slots and list links are
 * kept, and how deletes interact with callbacks, notify variables and pending loads. Most tests
 * use the Handles fixture, which registers one type whose entries are TestEntry blocks and ends
 * that type afterwards. They create and delete handles through the public calls, then compare the
 * results with the live manager in Handle_State. The last tests bring in a second thread and the
 * load queue, to check that a delete waits for other loads and cancels the right item.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Support/TestSupport.h"
#include "Core/ASyncLoad.h"
#include "Core/BaseFunc.h"
#include "Core/Handle.h"

using namespace test_support;

namespace {

struct TestEntry {
  // Must stay the first member: the callbacks receive the header's address and cast it to the
  // whole entry.
  HandleHeader header;
  int keep;  // the terminate callback keeps the handle while set
  // Raised by the init callback. The resize test also uses it as payload to see whether the
  // contents survive a move.
  int initCalls;
};

// Shared by the tests and not reset by the fixture, so a test that reads it sets it to 0 first.
int g_terminateCalls = 0;

int InitEntry(HandleHeader* header) {
  reinterpret_cast<TestEntry*>(header)->initCalls++;
  return 0;
}

// A non-zero result tells the delete to leave the handle alive.
int TerminateEntry(HandleHeader* header) {
  g_terminateCalls++;
  return reinterpret_cast<TestEntry*>(header)->keep ? 1 : 0;
}

// Registers one type for a test and ends it afterwards. The check counter
// lives on across tests, so each test that counts checks uses its own type.
class Handles : public ::testing::Test {
 protected:
  // The type is stored before the assertion, so TearDown still ends it when the assertion returns
  // early. The default maximum of 64 makes 64 the first slot number out of range.
  void Register(int type, int maximum = 64) {
    type_ = type;
    ASSERT_EQ(HandleManager_Initialize(type, sizeof(TestEntry), maximum, InitEntry, TerminateEntry, nullptr, L"Test"),
              0);
  }
  void TearDown() override {
    if (type_ >= 0) HandleManager_Terminate(type_);
  }
  // Returns a reference into the global state, so counters read through it are current after each
  // call.
  HandleManager& Manager() { return Handle_State.managers[type_]; }
  TestEntry* Entry(int handle) { return Handle_GetEntry<TestEntry>(handle); }
  int type_ = -1;
};

int CheckOf(int handle) { return (handle & Handle_CheckMask) >> Handle_CheckShift; }
int IndexOf(int handle) { return handle & Handle_IndexMask; }

}  // namespace

// A number holds the type from bit 26, the check value from bit 18 and the slot below that. Sound,
// type 3, gives 3 << 26 | 1 << 18 = 0x0C040000. Check value 1 appears only while a type's counter
// is untouched, so this must run before other tests that create handles of these types in the same
// process.
TEST(HandleTypes, FirstHandleOfAFreshTypeHasSlotZeroAndCheckOne) {
  const struct {
    int type;
    int expected;
  } cases[] = {{HandleType_Graph, 0x04040000}, {HandleType_Sound, 0x0C040000}, {HandleType_File, 0x44040000}};
  for (const auto& c : cases) {
    const HandleTypeInfo* info = Handle_GetTypeInfo(c.type);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(HandleManager_Initialize(c.type, sizeof(TestEntry), info->maximum, nullptr, nullptr, nullptr, info->name),
              0);
    EXPECT_EQ(Handle_Create(c.type, 0, -1), c.expected) << c.type;
    // Registering a type that is already registered is refused and leaves the first registration
    // in place, as the successful terminate below shows.
    EXPECT_EQ(HandleManager_Initialize(c.type, sizeof(TestEntry), 1, nullptr, nullptr, nullptr, L"x"), -1);
    EXPECT_EQ(HandleManager_Terminate(c.type), 0);
  }
}

TEST(HandleTypes, TheTableHoldsTheFixedNamesAndLimits) {
  const struct {
    int type;
    const wchar_t* name;
    int maximum;
  } cases[] = {{1, L"Graph", 262144},       {2, L"SoftImage", 8192},
               {3, L"Sound", 32768},        {4, L"SoftSound", 8192},
               {5, L"Music", 256},          {6, L"Movie", 100},
               {7, L"Mask", 32768},         {8, L"Font", 256},
               {12, L"Shader", 4096},       {13, L"ModelBase", 32768},
               {14, L"Model", 32768},       {15, L"VertexBuffer", 16384},
               {16, L"IndexBuffer", 16384}, {17, L"File", 32768},
               {18, L"ShadowMap", 8192},    {19, L"ShaderConstantBuffer", 32768},
               {20, L"Live2DModel", 32768}};
  for (const auto& c : cases) {
    const HandleTypeInfo* info = Handle_GetTypeInfo(c.type);
    ASSERT_NE(info, nullptr) << c.type;
    EXPECT_STREQ(info->name, c.name);
    EXPECT_EQ(info->maximum, c.maximum);
  }
  // Gaps in the numbering and values outside the table give null rather than a neighbouring entry.
  for (int type : {0, 9, 10, 11, 21, 31, 32, -1}) EXPECT_EQ(Handle_GetTypeInfo(type), nullptr) << type;
}

TEST(HandleTypes, UnregisteredTypesFailEveryOperation) {
  int32_t variable = 5;
  for (int type : {0, 9, 10, 11, 21, 22, 25, 30, 31}) {
    // The number is well formed, with check value 1 and slot 0, so what makes the calls fail is
    // the unregistered type.
    int handle = type << Handle_TypeShift | 1 << Handle_CheckShift;
    EXPECT_EQ(Handle_Create(type, 0, -1), -1) << type;
    EXPECT_EQ(Handle_DeleteAllOfType(type, nullptr), -1);
    EXPECT_EQ(HandleManager_Terminate(type), -1);
    EXPECT_EQ(Handle_Delete(handle), -1);
    EXPECT_EQ(Handle_GetHeader(handle), nullptr);
    EXPECT_EQ(Handle_SetDeleteNotifyVariable(handle, &variable), -1);
    EXPECT_EQ(Handle_ResizeData(handle, 100), -1);
    EXPECT_EQ(Handle_IsASyncLoading(handle), -1);
    EXPECT_EQ(Handle_IncASyncLoadCount(handle, -1), -1);
    EXPECT_EQ(Handle_DecASyncLoadCount(handle), -1);
    EXPECT_EQ(Handle_SetASyncLoadItem(handle, 3), -1);
    EXPECT_EQ(Handle_GetPendingLoadItem(handle), -1);
    EXPECT_EQ(Handle_DecASyncLoadCountAndDelete(handle), -1);
    EXPECT_EQ(Handle_WaitASyncLoad(handle), -1);
  }
  EXPECT_EQ(Handle_Create(32, 0, -1), -1);
  EXPECT_EQ(Handle_Create(-1, 0, -1), -1);
  // A refused registration must not write to the caller's variable.
  EXPECT_EQ(variable, 5);
}

TEST_F(Handles, CheckValuesRunFromOneTo254ThenZeroAndNever255) {
  Register(HandleType_Mask);
  // 600 rounds pass the wrap twice. Round 254 gives 254, round 255 gives 0 and round 256 gives 1,
  // so 255 does not occur. Deleting in each round keeps the 64 slots from running out.
  for (int i = 1; i <= 600; ++i) {
    int handle = Handle_Create(type_, 0, -1);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(CheckOf(handle), i % 255) << i;
    ASSERT_EQ(Handle_Delete(handle), 0);
  }
}

TEST_F(Handles, OldNumbersStayInvalidAfterReRegistering) {
  Register(HandleType_Font);
  int old = Handle_Create(type_, 0, -1);
  ASSERT_GE(old, 0);
  // Ending the type empties its slots but not its check counter. The next handle lands in slot 0
  // again with a check value one higher, so the old number cannot match it.
  ASSERT_EQ(HandleManager_Terminate(type_), 0);
  EXPECT_EQ(Handle_GetHeader(old), nullptr);
  Register(HandleType_Font);
  EXPECT_EQ(Handle_GetHeader(old), nullptr);
  EXPECT_EQ(Handle_Delete(old), -1);
  int next = Handle_Create(type_, 0, -1);
  EXPECT_EQ(IndexOf(next), 0);
  EXPECT_EQ(CheckOf(next), CheckOf(old) + 1);
}

TEST_F(Handles, TheHandleBeyondTheLimitIsRefusedWithTheLimitMessage) {
  const HandleTypeInfo* movie = Handle_GetTypeInfo(HandleType_Movie);
  // Registers directly instead of through Register because the limit and name must come from the
  // type table; setting type_ still leaves the cleanup to TearDown.
  type_ = HandleType_Movie;
  ASSERT_EQ(HandleManager_Initialize(type_, sizeof(TestEntry), movie->maximum, nullptr, nullptr, nullptr, movie->name),
            0);
  for (int i = 0; i < 100; ++i) ASSERT_GE(Handle_Create(type_, 0, -1), 0);
  EXPECT_EQ(Handle_Create(type_, 0, -1), -1);
  EXPECT_EQ(Manager().count, 100);
  // The refused creation must not use up a check value, so the counter equals the number of
  // handles made.
  EXPECT_EQ(Manager().checkCounter, 100);
  // The message is built from the type's name and its limit, so both appear in the expected text.
  EXPECT_NE(ReadLog().find("Movieハンドルの数が限界数( 100 )に達していて新たなハンドルを作成できません\r\n"),
            std::string::npos)
      << ReadLog();
}

TEST_F(Handles, DeleteAndValidationResults) {
  Register(HandleType_SoftImage);
  int handle = Handle_Create(type_, 0, -1);
  // A count of exactly 1 also relies on the new entry starting out zeroed.
  EXPECT_EQ(Entry(handle)->initCalls, 1);
  EXPECT_EQ(Entry(handle)->header.handle, handle);
  // The recorded size covers the whole entry, header included.
  EXPECT_EQ(Entry(handle)->header.dataSize, static_cast<int>(sizeof(TestEntry)));
  EXPECT_EQ(Handle_IsASyncLoading(handle), 0);
  // Same slot, other check value; other type bits; beyond the slots.
  EXPECT_EQ(Handle_GetHeader(handle ^ 1 << Handle_CheckShift), nullptr);
  // The next slot has no handle in it yet.
  EXPECT_EQ(Handle_GetHeader(handle + 1), nullptr);
  EXPECT_EQ(Handle_GetHeader((handle & ~Handle_IndexMask) | 64), nullptr);
  EXPECT_EQ(Handle_GetHeader(-1), nullptr);

  EXPECT_EQ(Handle_Delete(handle), 0);
  EXPECT_EQ(Handle_Delete(handle), -1);
  EXPECT_EQ(Handle_IsASyncLoading(handle), -1);
  EXPECT_EQ(Handle_GetHeader(handle), nullptr);
}

TEST_F(Handles, ATerminateCallbackReturningOneKeepsTheHandle) {
  Register(HandleType_SoftSound);
  int handle = Handle_Create(type_, 0, -1);
  Entry(handle)->keep = 1;
  g_terminateCalls = 0;
  // The delete reports success even though the callback kept the handle, so the result alone does
  // not tell whether the handle is gone.
  EXPECT_EQ(Handle_Delete(handle), 0);
  EXPECT_EQ(g_terminateCalls, 1);
  ASSERT_NE(Handle_GetHeader(handle), nullptr);
  Entry(handle)->keep = 0;
  EXPECT_EQ(Handle_Delete(handle), 0);
  EXPECT_EQ(Handle_GetHeader(handle), nullptr);
}

TEST_F(Handles, TheDeleteNotifyVariableReadsMinusOneAfterEitherDelete) {
  Register(HandleType_Music);
  // `other` is not registered with any handle; it shows that the deletes write just to the
  // variables they were given.
  int32_t single = 0, viaAll = 0, other = 7;
  int a = Handle_Create(type_, 0, -1);
  int b = Handle_Create(type_, 0, -1);
  EXPECT_EQ(Handle_SetDeleteNotifyVariable(a, &single), 0);
  EXPECT_EQ(Handle_SetDeleteNotifyVariable(b, &viaAll), 0);
  Handle_Delete(a);
  EXPECT_EQ(single, -1);
  // Deleting a must leave the variable of b alone.
  EXPECT_EQ(viaAll, 0);
  Handle_DeleteAllOfType(type_, nullptr);
  EXPECT_EQ(viaAll, -1);
  EXPECT_EQ(other, 7);
  EXPECT_EQ(Manager().count, 0);
}

TEST_F(Handles, ReuseGivesTheOldNumberOrAtLeastItsCheckValue) {
  Register(HandleType_Shader, 4);
  int a = Handle_Create(type_, 0, -1);
  int b = Handle_Create(type_, 0, -1);
  Handle_Delete(a);
  EXPECT_EQ(Handle_Create(type_, 0, a), a);  // slot free: exactly the old number
  // Read after the first reuse, so the comparison below covers the second one alone.
  int counter = Manager().checkCounter;
  int c = Handle_Create(type_, 0, b);  // slot taken: a new slot, b's check value
  EXPECT_NE(IndexOf(c), IndexOf(b));
  EXPECT_EQ(CheckOf(c), CheckOf(b));
  // A reused check value is taken from the old number, so the counter does not move.
  EXPECT_EQ(Manager().checkCounter, counter);
  EXPECT_NE(Handle_GetHeader(b), nullptr);
}

TEST_F(Handles, AReuseNumberThisTypeCannotHaveIssuedIsRefused) {
  Register(HandleType_ShadowMap, 4);
  // Remembered so that the end of the test can tell whether a refused number made the slot array
  // move or grow.
  const HandleHeader* const* slots = Manager().slots;
  const int tag = HandleType_ShadowMap << Handle_TypeShift;
  // Since -1 means that no number is to be reused, -2 stands for a negative value that is refused.
  const int refused[] = {
      tag | 1 << Handle_CheckShift | 4,                     // slot beyond the maximum
      tag | 1 << Handle_CheckShift | Handle_IndexMask,      // far beyond
      HandleType_Graph << Handle_TypeShift | 1 << Handle_CheckShift,  // another type
      tag | 255 << Handle_CheckShift,                       // a check value never issued
      -2,
  };
  for (int reuse : refused) EXPECT_EQ(Handle_Create(type_, 0, reuse), -1) << std::hex << reuse;
  EXPECT_EQ(Manager().count, 0);
  EXPECT_EQ(Manager().slots, slots);
}

TEST_F(Handles, SlotChoiceAndUsedRangeBookkeeping) {
  Register(HandleType_VertexBuffer, 4);
  int h[4];
  // While there is room above the highest used slot, new handles go there, so the slots fill in
  // order.
  for (int i = 0; i < 4; ++i) {
    h[i] = Handle_Create(type_, 0, -1);
    EXPECT_EQ(IndexOf(h[i]), i);
  }
  Handle_Delete(h[0]);
  EXPECT_EQ(Manager().lowestUsed, 1);
  h[0] = Handle_Create(type_, 0, -1);  // after the highest is full: below the lowest
  EXPECT_EQ(IndexOf(h[0]), 0);
  // Frees the two middle slots while 0 and 3 stay used, so neither end of the range can supply a
  // slot.
  Handle_Delete(h[1]);
  Handle_Delete(h[2]);
  EXPECT_EQ(IndexOf(Handle_Create(type_, 0, -1)), 1);  // both ends used: the first free slot
  Handle_Delete(h[3]);
  // Slots 0 and 1 are in use here; the search downwards from 3 has to pass the free slot 2.
  EXPECT_EQ(Manager().highestUsed, 1);  // the next used slot below
  EXPECT_EQ(Manager().lowestUsed, 0);
  Handle_DeleteAllOfType(type_, nullptr);
  EXPECT_EQ(Manager().count, 0);
  // An empty table puts both bounds back to 0.
  EXPECT_EQ(Manager().lowestUsed, 0);
  EXPECT_EQ(Manager().highestUsed, 0);

  // Deleting the highest in a sparse range skips the free slots below it.
  for (int i = 0; i < 4; ++i) h[i] = Handle_Create(type_, 0, -1);
  Handle_Delete(h[1]);
  Handle_Delete(h[2]);
  Handle_Delete(h[3]);
  EXPECT_EQ(Manager().highestUsed, 0);
  EXPECT_EQ(Manager().count, 1);
}

TEST_F(Handles, TheListHoldsEveryBlockNewestFirst) {
  Register(HandleType_IndexBuffer);
  std::vector<int> created;
  for (int i = 0; i < 5; ++i) created.push_back(Handle_Create(type_, 0, -1));
  // Removing a block from the middle checks that its two neighbours are joined.
  Handle_Delete(created[2]);
  created.erase(created.begin() + 2);
  std::vector<int> listed;
  // The head and tail are sentinels that belong to no handle, so the walk starts after one and
  // stops at the other.
  for (HandleListNode* node = Manager().listHead.next; node != &Manager().listTail; node = node->next) {
    EXPECT_EQ(node->owner, Handle_GetHeader(node->handle));
    EXPECT_EQ(node->next->previous, node);
    // Inserting at the front turns the newest-first order into creation order for the comparison.
    listed.insert(listed.begin(), node->handle);
  }
  EXPECT_EQ(listed, created);
  EXPECT_EQ(Manager().listHead.handle, -1);
  EXPECT_EQ(Manager().listTail.handle, -1);
}

TEST_F(Handles, ResizeKeepsTheDataAndRepairsTheList) {
  Register(HandleType_ShaderConstantBuffer);
  int first = Handle_Create(type_, 0, -1);
  int middle = Handle_Create(type_, 0, -1);
  int last = Handle_Create(type_, 0, -1);
  Entry(middle)->initCalls = 0x5A5A;
  // The address is good only until the block moves, so it is fetched again through the handle
  // after the large resize.
  HandleHeader* before = Handle_GetHeader(middle);
  // Asking for the current size must succeed without moving the block.
  EXPECT_EQ(Handle_ResizeData(middle, sizeof(TestEntry)), 0);
  EXPECT_EQ(Handle_GetHeader(middle), before);
  ASSERT_EQ(Handle_ResizeData(middle, 200000), 0);  // too large to grow in place
  HandleHeader* after = Handle_GetHeader(middle);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->dataSize, 200000);
  EXPECT_EQ(Entry(middle)->initCalls, 0x5A5A);
  EXPECT_EQ(after->listNode.owner, after);
  // The list nodes lie inside the blocks, so a move must repair the links of both neighbours.
  // Newest first, `last` comes before `middle` and `first` after it.
  EXPECT_EQ(Handle_GetHeader(last)->listNode.next, &after->listNode);
  EXPECT_EQ(Handle_GetHeader(first)->listNode.previous, &after->listNode);
  EXPECT_EQ(Handle_ResizeData(middle, 0), -1);  // a failed resize keeps the block
  EXPECT_EQ(Handle_GetHeader(middle), after);
  EXPECT_EQ(Handle_Delete(middle), 0);
  EXPECT_EQ(Handle_GetHeader(last)->listNode.next, &Handle_GetHeader(first)->listNode);
}

TEST_F(Handles, DeleteAllPassesOverKeptHandlesAndEnds) {
  Register(HandleType_Model);
  int kept = Handle_Create(type_, 0, -1);
  Entry(kept)->keep = 1;
  std::vector<int> others;
  for (int i = 0; i < 5; ++i) others.push_back(Handle_Create(type_, 0, -1));
  g_terminateCalls = 0;
  EXPECT_EQ(Handle_DeleteAllOfType(type_, nullptr), 0);
  EXPECT_NE(Handle_GetHeader(kept), nullptr);
  for (int handle : others) EXPECT_EQ(Handle_GetHeader(handle), nullptr);
  // One pass deleting the five, one more finding only the kept handle.
  EXPECT_EQ(g_terminateCalls, 7);
  EXPECT_EQ(HandleManager_Terminate(type_), 0);  // ends even though the handle stays kept
  // The type has already been ended, so TearDown must not do it again.
  type_ = -1;
}

TEST_F(Handles, DeleteAllWithAFilterDeletesOnlyWhatItPasses) {
  Register(HandleType_Live2DModel);
  std::vector<int> handles;
  for (int i = 0; i < 6; ++i) handles.push_back(Handle_Create(type_, 0, -1));
  // The filter's result reads the opposite way to what one might expect: 0 lets the delete go
  // ahead and non-zero spares the handle. The slot is in the lowest bits, so an odd number means
  // an odd slot, and 1, 3 and 5 are deleted.
  auto oddSlots = [](HandleHeader* header) { return (header->handle & 1) ? 0 : 1; };
  EXPECT_EQ(Handle_DeleteAllOfType(type_, oddSlots), 0);
  for (int handle : handles) EXPECT_EQ(Handle_GetHeader(handle) == nullptr, (handle & 1) == 1) << handle;
}

TEST_F(Handles, PendingLoadBookkeeping) {
  Register(HandleType_ModelBase);
  // The second argument is the initial number of pending loads; no queue item is linked yet.
  int handle = Handle_Create(type_, 1, -1);
  HandleHeader* header = Handle_GetHeader(handle);
  EXPECT_EQ(header->pendingLoads, 1);
  EXPECT_EQ(header->loadItem, -1);
  EXPECT_EQ(Handle_IsASyncLoading(handle), 1);
  EXPECT_EQ(Handle_GetPendingLoadItem(handle), -1);
  // Raises the count and records the item together, while Handle_SetASyncLoadItem below changes
  // the item alone.
  EXPECT_EQ(Handle_IncASyncLoadCount(handle, 12), 0);
  EXPECT_EQ(header->pendingLoads, 2);
  EXPECT_EQ(header->loadItem, 12);
  EXPECT_EQ(Handle_GetPendingLoadItem(handle), 12);
  EXPECT_EQ(Handle_SetASyncLoadItem(handle, 7), 0);
  EXPECT_EQ(header->pendingLoads, 2);
  EXPECT_EQ(Handle_GetPendingLoadItem(handle), 7);
  // Two decrements match the load given at creation and the one added since.
  EXPECT_EQ(Handle_DecASyncLoadCount(handle), 0);
  EXPECT_EQ(Handle_DecASyncLoadCount(handle), 0);
  EXPECT_EQ(Handle_IsASyncLoading(handle), 0);
  EXPECT_EQ(Handle_GetPendingLoadItem(handle), -1);  // the slot is no longer the handle's
  EXPECT_EQ(Handle_WaitASyncLoad(handle), 0);
}

TEST_F(Handles, AFailedLoadDeletesItsHandleOnceNoLoadIsPending) {
  Register(HandleType_Sound);
  int32_t notified = 0;
  const int single = Handle_Create(type_, 1, -1);
  Handle_SetDeleteNotifyVariable(single, &notified);
  // This was the only pending load, so the count reaches 0 and the handle is deleted within the
  // call.
  EXPECT_EQ(Handle_DecASyncLoadCountAndDelete(single), 0);
  EXPECT_EQ(Handle_GetHeader(single), nullptr);
  EXPECT_EQ(notified, -1);
  EXPECT_EQ(Handle_DecASyncLoadCountAndDelete(single), -1);

  // With another load pending, the delete waits for it without the lock.
  const int shared = Handle_Create(type_, 1, -1);
  Handle_IncASyncLoadCount(shared, -1);
  // Starts at 1, which stands for a call that has not returned.
  std::atomic<int> result{1};
  std::thread failing([&] { result = Handle_DecASyncLoadCountAndDelete(shared); });
  // Waits until the thread has lowered the count from 2 to 1, for at most 5000 sleeps so that a
  // failure cannot hang the test.
  for (int i = 0; i < 5000 && Handle_IsASyncLoading(shared) == 1 && Handle_GetHeader(shared)->pendingLoads == 2; ++i)
    Sleep(1);
  // Gives a delete that wrongly did not wait the time to show itself.
  Sleep(20);
  EXPECT_NE(Handle_GetHeader(shared), nullptr);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Handle_DecASyncLoadCount(shared), 0);  // takes the lock the waiting delete left
  // The result may be compared with 0 only after the thread has ended.
  failing.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Handle_GetHeader(shared), nullptr);
}

// Without load threads the queue only holds items, which is enough to see
// which item a delete cancels.
TEST_F(Handles, DeletingCancelsOnlyItsOwnQueuedItem) {
  Register(HandleType_Sound);
  ASSERT_EQ(ASyncLoad_Initialize(GetCurrentThreadId()), 0);
  int stale = Handle_Create(type_, 1, -1);
  int owner = Handle_Create(type_, 1, -1);
  ASyncLoadItem* item = ASyncLoad_AllocItem(0);
  // The item names its owner; that is what tells the two handles apart once both know the same
  // slot.
  item->handle = owner;
  ASSERT_EQ(ASyncLoad_AddItem(item), 0);
  int slot = item->slot;
  // The pair leaves the pending count as it was, but the slot stays recorded in the handle.
  Handle_IncASyncLoadCount(owner, slot);
  Handle_DecASyncLoadCount(owner);
  // `stale` last knew an item in this slot, which now belongs to `owner`.
  Handle_IncASyncLoadCount(stale, slot);
  // The item in the slot belongs to the other handle, so it must stay queued.
  EXPECT_EQ(Handle_Delete(stale), 0);
  EXPECT_EQ(ASyncLoad_GetItemCount(), 1);
  EXPECT_EQ(Handle_Delete(owner), 0);
  EXPECT_EQ(ASyncLoad_GetItemCount(), 0);
  EXPECT_EQ(ASyncLoad_Terminate(), 0);
}
