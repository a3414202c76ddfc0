#pragma once
// Typed handles: every resource the program holds by number. A handle is a
// non-negative 32-bit value: type in bits 26-30, check value (0-254) in bits
// 18-25, slot index in bits 0-17. Each type has one manager with its slot
// array, lock and callbacks; every handle's data block starts with
// HandleHeader.
#include <cstdint>

#include "Windows/SystemWin.h"

constexpr int Handle_TypeShift = 26;
constexpr int Handle_CheckShift = 18;
constexpr int32_t Handle_TypeMask = 0x7C000000;
constexpr int32_t Handle_CheckMask = 0x03FC0000;
constexpr int32_t Handle_IndexMask = 0x0003FFFF;
constexpr int Handle_TypeCount = 32;
// The check counter goes from Handle_CheckLimit - 1 back to 0.
constexpr int Handle_CheckLimit = 255;

enum HandleType : int {
  HandleType_Graph = 1,
  HandleType_SoftImage = 2,
  HandleType_Sound = 3,
  HandleType_SoftSound = 4,
  HandleType_Music = 5,
  HandleType_Movie = 6,
  HandleType_Mask = 7,
  HandleType_Font = 8,
  HandleType_Shader = 12,
  HandleType_ModelBase = 13,
  HandleType_Model = 14,
  HandleType_VertexBuffer = 15,
  HandleType_IndexBuffer = 16,
  HandleType_File = 17,
  HandleType_ShadowMap = 18,
  HandleType_ShaderConstantBuffer = 19,
  HandleType_Live2DModel = 20,
};

// The fixed name and maximum each module registers its type with.
struct HandleTypeInfo {
  int type;
  const wchar_t* name;
  int maximum;
};
extern const HandleTypeInfo Handle_TypeTable[17];
// The table row of a type, or null for a type no module registers.
const HandleTypeInfo* Handle_GetTypeInfo(int type);

// Intrusive doubly linked lists between a head and a tail sentinel; the
// sentinels carry handle -1 (or a null pointer) and no owner.
struct HandleListNode {
  int32_t handle;
  void* owner;
  HandleListNode* previous;
  HandleListNode* next;
};
struct PointerListNode {
  void* pointer;
  PointerListNode* previous;
  PointerListNode* next;
};

struct HandleHeader {
  int32_t check;
  int32_t handle;
  int32_t dataSize;
  int32_t* deleteNotify;  // receives -1 as the handle is deleted
  int32_t pendingLoads;   // asynchronous loads not finished yet
  int32_t loadResult;     // kept by the loader for the owning module
  int32_t loadItem;       // slot of the queued ASyncLoadItem, -1 when none is known
  HandleListNode listNode;
};

using HandleCallback = int (*)(HandleHeader* header);
// Stored with the type; nothing calls it.
using HandleDumpCallback = void (*)(HandleHeader* header);
// Handle_DeleteAllOfType deletes the handles for which the filter returns 0.
using HandleFilter = int (*)(HandleHeader* header);

struct HandleManager {
  int32_t initialised;
  HandleHeader** slots;
  HandleListNode listHead;
  HandleListNode listTail;
  int32_t tag;
  int32_t dataSize;
  int32_t maximum;
  int32_t count;
  int32_t lowestUsed;
  int32_t highestUsed;
  int32_t checkCounter;  // survives terminate and re-registration
  CriticalSection lock;
  HandleCallback initCallback;
  HandleCallback terminateCallback;  // 1 keeps the handle alive
  HandleDumpCallback dumpCallback;
  const wchar_t* name;
  wchar_t nameUTF16[64];  // 128 bytes, for messages
};

struct HandleState {
  HandleManager managers[Handle_TypeCount];
};
// Read directly by the modules' inline validation.
extern HandleState Handle_State;

int HandleManager_Initialize(int type, int dataSize, int maximum, HandleCallback initCallback,
                             HandleCallback terminateCallback, HandleDumpCallback dumpCallback, const wchar_t* name);
int HandleManager_Terminate(int type);

// reuseHandle is -1 or a number this type issued before; a non-zero
// forASyncLoad creates the handle with one pending load. The new handle or -1.
int Handle_Create(int type, int forASyncLoad, int reuseHandle);
int Handle_Delete(int handle);
// filter may be null: every handle of the type.
int Handle_DeleteAllOfType(int type, HandleFilter filter);
// The handle's data block, or null when the handle is not valid. No lock.
HandleHeader* Handle_GetHeader(int handle);
// The data block as the module's entry record, which begins with HandleHeader.
template <typename Entry>
Entry* Handle_GetEntry(int handle) {
  return reinterpret_cast<Entry*>(Handle_GetHeader(handle));
}
int Handle_SetDeleteNotifyVariable(int handle, int32_t* variable);
int Handle_ResizeData(int handle, int newSize);

// 1 while loads are pending, 0 when none, -1 for an invalid handle.
int Handle_IsASyncLoading(int handle);
// itemSlot -1 when no item is known.
int Handle_IncASyncLoadCount(int handle, int itemSlot);
int Handle_DecASyncLoadCount(int handle);
// Records the queued item's slot for a load counted with
// Handle_IncASyncLoadCount(handle, -1) before queueing, so that a load that
// finishes at once cannot take the count below zero.
int Handle_SetASyncLoadItem(int handle, int itemSlot);
// For a load that failed: lowers the count and, when it was the last pending
// load, deletes the handle in the same step, so that no other thread meets
// the handle with its loads done but its resource missing. With loads still
// pending it deletes as Handle_Delete does, after they finish.
int Handle_DecASyncLoadCountAndDelete(int handle);
// The slot of the queued item while loads are pending, else -1 (also for an
// invalid handle). Read under the lock: a loader may be finishing meanwhile.
int Handle_GetPendingLoadItem(int handle);
int Handle_WaitASyncLoad(int handle);

void HandleList_Initialize(HandleListNode* head, HandleListNode* tail);
void HandleList_Insert(HandleListNode* after, HandleListNode* node, int32_t handle, void* owner);
void HandleList_Remove(HandleListNode* node);
void PointerList_Initialize(PointerListNode* head, PointerListNode* tail);
void PointerList_Insert(PointerListNode* after, PointerListNode* node, void* pointer);
// The node keeps its links.
void PointerList_Remove(PointerListNode* node);
