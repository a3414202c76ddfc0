#pragma once
// The model manager: the ModelBase (13) and Model (14) handle kinds, which
// exist only while a hardware back end runs; the neutral and toon textures
// the back ends draw with; the deferred model draw; the vertex buffers of
// every model around a device change.
#include <cstdint>

#include "Model/ModelRecords.h"

struct ModelManagerState {
  uint8_t initialised;
  // Drawn by the next flush; nothing in the library defers a model yet.
  ModelHandleEntry* pendingModel;
  ModelMesh** sortBuffer;  // three lists of sortCapacity entries
  int32_t sortCapacity;
  int32_t noTextureWhite, noTextureBlack;  // graph handles, -1 until made
  int32_t toonRampStepped, toonRampSmooth;
  int32_t semiTransparentDrawMode;  // 0 all meshes, 1 semi-transparent only, 2 opaque only
  int32_t useUserShaders;
  int32_t passMode;
  int32_t savedColourOffset[3];
  int32_t worldIsIdentity;
};
extern ModelManagerState MV1_State;

// 0 (also in software mode, where no model kind is registered).
int MV1_Initialize();
int MV1_Terminate();
int MV1_DeleteAllModelHandles();
int MV1_DeleteAllModelBaseHandles();

// Draws the model whose drawing waits for the next state change. The slot
// is emptied first, so the draw's own state changes find it empty. It sits
// in front of every back-end state change: one load and one compare.
int MV1_DrawPendingMesh(ModelHandleEntry* model);
inline int MV1_FlushPendingMeshDraw() {
  ModelHandleEntry* model = MV1_State.pendingModel;
  if (!model) return 0;
  MV1_State.pendingModel = nullptr;
  return MV1_DrawPendingMesh(model);
}

// After a device comes back: every base's buffers. -1 without the kinds.
int MV1_SetupAllVertexBuffers(int fromLoaderThread);
// Before a device goes away: the waiting draws are drawn, then the buffers of
// every base and instance are released. 0.
int MV1_TerminateAllVertexBuffers();

// The white and the black 8 x 8 graph, each made when its handle is -1.
int MV1_SetupNoTextureGraphs();
// -1 the stepped ramp, -2 the smooth one (made on first use); -1 for any
// other kind or when it cannot be made.
int MV1_GetToonRampTexture(int kind);
int MV1_CreateGreyRampGraph();

// The entry of a live handle of the kind (its pending load completed), or null.
ModelBaseHandleEntry* MV1_GetModelBaseEntry(int handle);
ModelHandleEntry* MV1_GetModelEntry(int handle);

int MV1_ReleaseAttachSlot(int modelHandle, int slot);
// Mesh blocks are chosen by variant alone.
int MV1_ReleaseOwnerCache(int modelHandle, int frame, int variant, int kind, int mesh);
int MV1_ReleaseChainedCache(int modelHandle, int frame, int mesh);

// 1 keeps the handle: a base lives while its creator or an instance holds it.
int MV1_ModelBase_Terminate(HandleHeader* header);
int MV1_Model_Terminate(HandleHeader* header);
