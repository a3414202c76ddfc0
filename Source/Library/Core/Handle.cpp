/*
 * Issues resources as numbers and finds their data blocks again from the number alone. Creation
 * takes a free slot in the type's manager, stores a zeroed block there and packs type, check value
 * and slot index into the handle. Later calls unpack these and compare the check value, so a
 * number whose slot has since been refilled is normally refused. Changes to slots and load counts
 * happen under the manager's lock, while waits for asynchronous loads release it between polls. A
 * type must be registered with HandleManager_Initialize before handles of it can be created.
 */
#include "Core/Handle.h"

#include <iterator>

#include "Core/ASyncLoad.h"
#include "Text/Char.h"
#include "Core/Log.h"
#include "Core/Memory.h"

// Static storage starts zeroed, so each type counts as unregistered until HandleManager_Initialize
// sets its flag.
HandleState Handle_State;

const HandleTypeInfo Handle_TypeTable[17] = {
    {HandleType_Graph, L"Graph", 0x40000},
    {HandleType_SoftImage, L"SoftImage", 8192},
    {HandleType_Sound, L"Sound", 32768},
    {HandleType_SoftSound, L"SoftSound", 8192},
    {HandleType_Music, L"Music", 256},
    {HandleType_Movie, L"Movie", 100},
    {HandleType_Mask, L"Mask", 32768},
    {HandleType_Font, L"Font", 256},
    {HandleType_Shader, L"Shader", 4096},
    {HandleType_ModelBase, L"ModelBase", 32768},
    {HandleType_Model, L"Model", 32768},
    {HandleType_VertexBuffer, L"VertexBuffer", 16384},
    {HandleType_IndexBuffer, L"IndexBuffer", 16384},
    {HandleType_File, L"File", 32768},
    {HandleType_ShadowMap, L"ShadowMap", 8192},
    {HandleType_ShaderConstantBuffer, L"ShaderConstantBuffer", 32768},
    {HandleType_Live2DModel, L"Live2DModel", 32768},
};

namespace {

// The registered manager of a type number, or null.
HandleManager* RegisteredManager(int type) {
  // Callers may pass a type directly, so the range is tested before the array is indexed. A type
  // shifted out of a non-negative handle is already within 0 to 31.
  if (type < 0 || type >= Handle_TypeCount) return nullptr;
  HandleManager* manager = &Handle_State.managers[type];
  return manager->initialised ? manager : nullptr;
}

HandleManager* ManagerOfHandle(int handle) {
  // Issued handles never have the sign bit set: the largest type, 31, gives 0x7C000000. Failure
  // values such as -1 therefore end here.
  if (handle < 0) return nullptr;
  return RegisteredManager(handle >> Handle_TypeShift);
}

// The one validation rule; the type bits select the manager, so they match
// its tag by construction.
HandleHeader* Validate(const HandleManager* manager, int handle) {
  // Handle 0x04080003 splits into type 1, check value 2 and slot 3.
  int index = handle & Handle_IndexMask;
  // The index field can hold up to 262143, while a type may have far fewer slots, so the bound
  // comes before the array read.
  if (index >= manager->maximum) return nullptr;
  HandleHeader* header = manager->slots[index];
  // An empty slot means the handle was deleted; a different check value means the slot now belongs
  // to a later handle.
  if (!header || (header->check << Handle_CheckShift) != (handle & Handle_CheckMask)) return nullptr;
  return header;
}

// Takes the caller's line so that the lock call receives the place that asked for it, not this
// helper.
void Lock(HandleManager* manager, int line) { CriticalSection_Enter(&manager->lock, __FILE__, line); }
void Unlock(HandleManager* manager) { CriticalSection_Leave(&manager->lock); }

// The header of `handle` with its type's lock taken, or null with the lock
// not held.
HandleHeader* LockedHeader(int handle, HandleManager** manager, int line) {
  *manager = ManagerOfHandle(handle);
  if (!*manager) return nullptr;
  Lock(*manager, line);
  HandleHeader* header = Validate(*manager, handle);
  if (!header) Unlock(*manager);
  return header;
}

// A number this type could have issued: its type bits, a slot below the
// maximum and a check value the counter produces.
bool IsIssuable(const HandleManager* manager, int handle) {
  // The sign needs its own test because the type mask leaves bit 31 out. Check value 255 fits the
  // eight bits but is refused, as the counter stops at 254.
  return handle >= 0 && (handle & Handle_TypeMask) == manager->tag &&
         (handle & Handle_IndexMask) < manager->maximum &&
         ((handle & Handle_CheckMask) >> Handle_CheckShift) < Handle_CheckLimit;
}

// Needs a free slot to exist, which Handle_Create ensures under the lock. Slots next to the used
// range are preferred, and the scan for a hole comes last. With four slots and 1 and 2 in use it
// picks 3, then 0; if 2 is freed after that, the scan finds 2.
int ChooseSlot(const HandleManager* manager, int reuseHandle) {
  // When the wanted slot is occupied, the search goes on as for a new handle, so the number
  // returned can differ from the one asked for.
  if (reuseHandle != -1 && !manager->slots[reuseHandle & Handle_IndexMask]) return reuseHandle & Handle_IndexMask;
  if (manager->count == 0) return 0;
  if (manager->highestUsed + 1 < manager->maximum) return manager->highestUsed + 1;
  if (manager->lowestUsed > 0) return manager->lowestUsed - 1;
  int index = 0;
  while (manager->slots[index]) ++index;  // count < maximum: a free slot exists
  return index;
}

// The pending count of a live handle, 0 once it is gone.
int PendingLoads(HandleManager* manager, int handle) {
  // The lock is held for one reading only, so a loop polling this leaves loaders room to lower the
  // count.
  CriticalSectionGuard guard(&manager->lock);
  HandleHeader* header = Validate(manager, handle);
  return header ? header->pendingLoads : 0;
}

// With the lock held; the first used slot from `from` on whose block passes
// the filter, or -1.
int FindForDeletion(const HandleManager* manager, int from, HandleFilter filter) {
  if (manager->count == 0) return -1;
  // Slots outside lowestUsed to highestUsed are empty, so the scan is clipped to that range. A
  // start beyond highestUsed yields -1.
  for (int index = from < manager->lowestUsed ? manager->lowestUsed : from; index <= manager->highestUsed; ++index) {
    HandleHeader* header = manager->slots[index];
    if (header && (!filter || filter(header) == 0)) return index;
  }
  return -1;
}

}  // namespace

// Returns -1 for a type out of range, a type already registered or a failed slot allocation. In
// the last case the type stays unregistered and can be registered again.
int HandleManager_Initialize(int type, int dataSize, int maximum, HandleCallback initCallback,
                             HandleCallback terminateCallback, HandleDumpCallback dumpCallback, const wchar_t* name) {
  if (type < 0 || type >= Handle_TypeCount) return -1;
  HandleManager& manager = Handle_State.managers[type];
  if (manager.initialised) return -1;
  // The counter outlives the reset so that numbering continues: if the last handle before a
  // termination had check value 7, the next one gets 8 and the old number does not match it.
  int checkCounter = manager.checkCounter;
  manager = HandleManager{};
  manager.checkCounter = checkCounter;
  manager.tag = type << Handle_TypeShift;
  manager.dataSize = dataSize;
  manager.maximum = maximum;
  manager.initCallback = initCallback;
  manager.terminateCallback = terminateCallback;
  manager.dumpCallback = dumpCallback;
  manager.name = name;
  CharCode_ConvertString(name, -1, CharCode_GetWideFormat(), manager.nameUTF16, sizeof manager.nameUTF16,
                         CharCode_Utf16LE);
  // The array must start zeroed, since a null entry is what marks a slot as free.
  manager.slots = static_cast<HandleHeader**>(
      Memory_AllocZero(sizeof(HandleHeader*) * static_cast<size_t>(maximum), __FILE__, __LINE__));
  if (!manager.slots) return -1;
  HandleList_Initialize(&manager.listHead, &manager.listTail);
  CriticalSection_Initialize(&manager.lock);
  // Set last, because RegisteredManager hides the type from other calls until this flag is on.
  manager.initialised = 1;
  return 0;
}

int HandleManager_Terminate(int type) {
  HandleManager* manager = RegisteredManager(type);
  if (!manager) return -1;
  // Must come before the slot array and the lock are given up, as deleting handles uses both.
  Handle_DeleteAllOfType(type, nullptr);
  Memory_Free(manager->slots);
  CriticalSection_Delete(&manager->lock);
  int checkCounter = manager->checkCounter;
  *manager = HandleManager{};
  manager->checkCounter = checkCounter;
  return 0;
}

// Searches by value because the type numbers have gaps, such as the one from 8 to 12, and cannot
// serve as row indexes.
const HandleTypeInfo* Handle_GetTypeInfo(int type) {
  for (const HandleTypeInfo& info : Handle_TypeTable)
    if (info.type == type) return &info;
  return nullptr;
}

// Returns the new handle, or -1 when the type is unregistered, the reuse number is not issuable,
// the slots are full or memory runs out. Both failures found under the lock release it before
// logging.
int Handle_Create(int type, int forASyncLoad, int reuseHandle) {
  HandleManager* manager = RegisteredManager(type);
  if (!manager) return -1;
  // A number from another type or beyond the slot array would write outside it.
  if (reuseHandle != -1 && !IsIssuable(manager, reuseHandle)) return -1;
  Lock(manager, __LINE__);
  if (manager->count == manager->maximum) {
    Unlock(manager);
    Log_FormatUTF16(L"%sハンドルの数が限界数( %d )に達していて新たなハンドルを作成できません", manager->nameUTF16,
                    manager->maximum);
    return -1;
  }
  int index = ChooseSlot(manager, reuseHandle);
  // Zeroed memory leaves deleteNotify null, meaning nobody is to be told of the deletion. The size
  // covers HandleHeader and the module's own data behind it.
  auto* header = static_cast<HandleHeader*>(
      Memory_AllocZero(static_cast<size_t>(manager->dataSize), __FILE__, __LINE__));
  if (!header) {
    Unlock(manager);
    Log_FormatUTF16(L"%sハンドルのデータを格納するメモリ領域の確保に失敗しました", manager->nameUTF16);
    return -1;
  }
  int check;
  if (reuseHandle == -1) {
    // Check value 254 is followed by 0. Only new numbers advance the counter; a reused number
    // brings its own check value.
    manager->checkCounter = manager->checkCounter + 1 >= Handle_CheckLimit ? 0 : manager->checkCounter + 1;
    check = manager->checkCounter;
  } else {
    check = (reuseHandle & Handle_CheckMask) >> Handle_CheckShift;
  }
  header->check = check;
  header->dataSize = manager->dataSize;
  // Counting the load before the lock is released means no other thread can find the handle with
  // its load apparently finished.
  header->pendingLoads = forASyncLoad ? 1 : 0;
  header->loadItem = -1;
  // Type 1, check value 2 and slot 3 give 0x04000000 | 0x00080000 | 3 = 0x04080003.
  int handle = check << Handle_CheckShift | manager->tag | index;
  header->handle = handle;
  manager->slots[index] = header;
  if (++manager->count == 1) {
    manager->lowestUsed = manager->highestUsed = index;
  } else {
    if (index < manager->lowestUsed) manager->lowestUsed = index;
    if (index > manager->highestUsed) manager->highestUsed = index;
  }
  // Inserting behind the head sentinel keeps the newest handle first in the list.
  HandleList_Insert(&manager->listHead, &header->listNode, handle, header);
  // Runs under the lock and after the slot is filled, so the callback can already look the handle
  // up. Its result is ignored.
  if (manager->initCallback) manager->initCallback(header);
  Unlock(manager);
  return handle;
}

// Returns -1 only if the handle is invalid on entry. A handle kept by its terminate callback, or
// deleted by someone else during the wait, still gives 0.
int Handle_Delete(int handle) {
  HandleManager* manager;
  HandleHeader* header = LockedHeader(handle, &manager, __LINE__);
  if (!header) return -1;
  if (header->pendingLoads > 0) {
    // An item no thread has started is simply taken out of the queue.
    bool cancelled = header->loadItem >= 0 && ASyncLoad_DeleteItem(header->loadItem, 1, handle) != -2;
    if (!cancelled) {
      // Wait without the lock: the loader lowers the count under it.
      Unlock(manager);
      // Main thread requests are processed while waiting, so a load that depends on one can still
      // finish.
      while (PendingLoads(manager, handle) > 0) {
        ASyncLoad_ProcessMainThreadRequests();
        Thread_Sleep(0);
      }
      Lock(manager, __LINE__);
    }
  }
  // Looked up again after the wait and the callback: either may have moved
  // the block (Handle_ResizeData) or deleted the handle.
  bool kept = false;
  header = Validate(manager, handle);
  if (header && manager->terminateCallback) {
    kept = manager->terminateCallback(header) == 1;
    header = Validate(manager, handle);
  }
  if (kept || !header) {
    Unlock(manager);
    return 0;
  }
  // The registered variable must still exist at this point; it is written while the header can be
  // read.
  if (header->deleteNotify) *header->deleteNotify = -1;
  // The list node lies inside the block, so it has to be unlinked before the memory is freed.
  HandleList_Remove(&header->listNode);
  Memory_Free(header);
  int index = handle & Handle_IndexMask;
  manager->slots[index] = nullptr;
  if (--manager->count == 0) {
    manager->lowestUsed = manager->highestUsed = 0;
  } else if (index == manager->highestUsed) {
    // Moves down to the next used slot, which exists because count is still above zero. With 2, 5
    // and 9 in use, deleting 9 steps through 8, 7 and 6 and stops at 5.
    do --manager->highestUsed;
    while (!manager->slots[manager->highestUsed]);
  } else if (index == manager->lowestUsed) {
    do ++manager->lowestUsed;
    while (!manager->slots[manager->lowestUsed]);
  }
  Unlock(manager);
  return 0;
}

int Handle_DeleteAllOfType(int type, HandleFilter filter) {
  HandleManager* manager = RegisteredManager(type);
  if (!manager) return -1;
  // A handle its terminate callback keeps is passed over for the rest of the
  // pass; passes repeat only while they delete something, so kept handles
  // cannot make this loop for ever.
  bool deletedAny;
  do {
    deletedAny = false;
    for (int index = 0;; ++index) {
      Lock(manager, __LINE__);
      index = FindForDeletion(manager, index, filter);
      // The number is copied under the lock because the slot may change once it is released.
      // Handle_Delete must run without it, as it may wait for loaders that need the lock.
      int handle = index < 0 ? -1 : manager->slots[index]->handle;
      Unlock(manager);
      if (index < 0) break;
      Handle_Delete(handle);
      if (!Handle_GetHeader(handle)) deletedAny = true;
    }
  } while (deletedAny);
  return 0;
}

// The pointer goes stale when the handle is deleted or Handle_ResizeData moves its block.
HandleHeader* Handle_GetHeader(int handle) {
  HandleManager* manager = ManagerOfHandle(handle);
  return manager ? Validate(manager, handle) : nullptr;
}

// A handle has one such variable: a second call replaces the first, and null turns the notice off.
int Handle_SetDeleteNotifyVariable(int handle, int32_t* variable) {
  HandleHeader* header = Handle_GetHeader(handle);
  if (!header) return -1;
  header->deleteNotify = variable;
  return 0;
}

// newSize counts the whole block, HandleHeader included. Pointers to the block must be fetched
// again afterwards, and later handles of the type still start with the registered size.
int Handle_ResizeData(int handle, int newSize) {
  HandleHeader* header = Handle_GetHeader(handle);
  if (!header) return -1;
  if (newSize == header->dataSize) return 0;
  HandleManager* manager = ManagerOfHandle(handle);
  Lock(manager, __LINE__);
  auto* moved = static_cast<HandleHeader*>(Memory_Realloc(header, static_cast<size_t>(newSize), __FILE__, __LINE__));
  if (!moved) {
    Unlock(manager);
    return -1;
  }
  moved->dataSize = newSize;
  // A moved block leaves old addresses in its slot, in its node's owner and in both list
  // neighbours. The sentinels guarantee that neither neighbour is null.
  if (moved != header) {
    manager->slots[handle & Handle_IndexMask] = moved;
    HandleListNode* node = &moved->listNode;
    node->owner = moved;
    node->previous->next = node;
    node->next->previous = node;
  }
  Unlock(manager);
  return 0;
}

namespace {

// Runs `change` on the validated header under the type's lock; -1 when invalid.
template <typename Change>
int WithPendingLoads(int handle, Change change) {
  HandleManager* manager;
  HandleHeader* header = LockedHeader(handle, &manager, __LINE__);
  if (!header) return -1;
  const int result = change(header);
  Unlock(manager);
  return result;
}

}  // namespace

int Handle_IsASyncLoading(int handle) {
  return WithPendingLoads(handle, [](HandleHeader* header) { return header->pendingLoads > 0 ? 1 : 0; });
}

int Handle_IncASyncLoadCount(int handle, int itemSlot) {
  return WithPendingLoads(handle, [itemSlot](HandleHeader* header) {
    ++header->pendingLoads;
    // Only the latest item is remembered. With -1 here, Handle_Delete has nothing to cancel and
    // waits for the load instead.
    header->loadItem = itemSlot;
    return 0;
  });
}

// loadItem keeps its old value, which is why readers test pendingLoads before they use it.
int Handle_DecASyncLoadCount(int handle) {
  return WithPendingLoads(handle, [](HandleHeader* header) {
    --header->pendingLoads;
    return 0;
  });
}

int Handle_SetASyncLoadItem(int handle, int itemSlot) {
  return WithPendingLoads(handle, [itemSlot](HandleHeader* header) {
    header->loadItem = itemSlot;
    return 0;
  });
}

int Handle_DecASyncLoadCountAndDelete(int handle) {
  HandleManager* manager;
  HandleHeader* header = LockedHeader(handle, &manager, __LINE__);
  if (!header) return -1;
  // The lock is recursive, so Handle_Delete runs inside it; it must not wait
  // for other loads there, as their loaders need the lock.
  const bool last = --header->pendingLoads == 0;
  // With a count of 2 the lock goes now and Handle_Delete waits for the other load; with 1 it
  // stays held until the handle has been dealt with.
  if (!last) Unlock(manager);
  const int result = Handle_Delete(handle);
  if (last) Unlock(manager);
  return result;
}

int Handle_GetPendingLoadItem(int handle) {
  return WithPendingLoads(handle,
                          [](HandleHeader* header) { return header->pendingLoads > 0 ? header->loadItem : -1; });
}

// Also returns 0 when the handle is deleted during the wait, since a vanished handle reads as no
// pending loads.
int Handle_WaitASyncLoad(int handle) {
  HandleManager* manager;
  if (!LockedHeader(handle, &manager, __LINE__)) return -1;
  Unlock(manager);
  while (PendingLoads(manager, handle) > 0) {
    ASyncLoad_ProcessMainThreadRequests();
    Thread_Sleep(1);
  }
  return 0;
}

// Two sentinels linked to each other let insertion and removal work without tests for the list's
// ends.
void HandleList_Initialize(HandleListNode* head, HandleListNode* tail) {
  *head = HandleListNode{-1, nullptr, nullptr, tail};
  *tail = HandleListNode{-1, nullptr, head, nullptr};
}

void HandleList_Insert(HandleListNode* after, HandleListNode* node, int32_t handle, void* owner) {
  *node = HandleListNode{handle, owner, after, after->next};
  // The old successor is reached through after->next, so its back link has to be set before that
  // pointer is overwritten.
  after->next->previous = node;
  after->next = node;
}

// The node must be in a list; its links are null afterwards, so a second removal would follow a
// null pointer.
void HandleList_Remove(HandleListNode* node) {
  node->previous->next = node->next;
  node->next->previous = node->previous;
  node->previous = nullptr;
  node->next = nullptr;
}

void PointerList_Initialize(PointerListNode* head, PointerListNode* tail) {
  *head = PointerListNode{nullptr, nullptr, tail};
  *tail = PointerListNode{nullptr, head, nullptr};
}

void PointerList_Insert(PointerListNode* after, PointerListNode* node, void* pointer) {
  *node = PointerListNode{pointer, after, after->next};
  after->next->previous = node;
  after->next = node;
}

// A loop can still step on through node->next after removing the node it stands on.
void PointerList_Remove(PointerListNode* node) {
  node->previous->next = node->next;
  node->next->previous = node->previous;
}
