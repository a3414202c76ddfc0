/*
 * Manages 3D model handles, split into bases that hold shared data and instances that refer to a
 * base. An instance keeps its base alive through a use count, and the base's terminate callback
 * puts off the teardown until the last hold is gone. Ending an instance runs through the attach
 * slots, caches, textures and instance list before it lets go of the base. The default textures
 * are built from small images made at compile time or in memory, and their handles are kept in
 * MV1_State. Starting and ending vertex buffers walks the live handles after pending draws are
 * flushed.
 */
#include "Model/Model.h"

#include <cstddef>
#include <cstring>

#include "Core/Memory.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Image/BaseImage.h"
#include "Model/ModelDraw.h"
#include "Model/ModelPhysics.h"
#include "Model/ModelPlatform.h"

ModelManagerState MV1_State{};

namespace {

// A TGA image of rows made of equal runs (type 10, run-length true colour,
// no ID or colour map, bottom-left origin), with the TGA 2.0 footer.
template <size_t Size>
struct TgaBlob {
  uint8_t bytes[Size];
};
// Here runs counts the whole image, not one row: 18 header bytes, one count byte plus one pixel
// per run, and 26 footer bytes. The stepped ramp has 8 rows of 4 runs, so 18 + 32 * 4 + 26 = 172.
constexpr size_t RunTgaSize(int bytesPerPixel, int runs) { return 18 + static_cast<size_t>(runs) * (1 + bytesPerPixel) + 26; }
template <size_t Size, size_t RunsPerRow>
constexpr TgaBlob<Size> MakeRunTga(int width, int height, int bits, const uint8_t (&greys)[RunsPerRow]) {
  // Zeroing matters: the header and footer fields not written below rely on it.
  TgaBlob<Size> tga{};
  tga.bytes[2] = 10;
  // Sizes are stored low byte first, so a width of 256 becomes 0 and 1.
  tga.bytes[12] = static_cast<uint8_t>(width);
  tga.bytes[13] = static_cast<uint8_t>(width >> 8);
  tga.bytes[14] = static_cast<uint8_t>(height);
  tga.bytes[15] = static_cast<uint8_t>(height >> 8);
  tga.bytes[16] = static_cast<uint8_t>(bits);
  tga.bytes[17] = bits == 32 ? 8 : 0;  // alpha bits
  size_t at = 18;
  // The width must divide evenly by the runs in a row, and a run can hold at most 128 pixels.
  const int runLength = width / static_cast<int>(RunsPerRow);
  for (int y = 0; y < height; ++y)
    for (uint8_t grey : greys) {
      // The top bit marks a run and the low seven bits hold its length less one: 256 / 4 = 64
      // pixels gives 0xBF, and 8 pixels give 0x87.
      tga.bytes[at++] = static_cast<uint8_t>(0x80 | (runLength - 1));
      for (int c = 0; c < 3; ++c) tga.bytes[at++] = grey;
      if (bits == 32) tga.bytes[at++] = 0xFF;
    }
  at += 8;  // no extension or developer area
  const char signature[] = "TRUEVISION-XFILE.";
  // The loop also copies the string's terminator, which belongs to the footer: 8 + 18 = 26 bytes.
  for (char c : signature) tga.bytes[at++] = static_cast<uint8_t>(c);
  return tga;
}

constexpr uint8_t kWhite[] = {0xFF}, kBlack[] = {0x00}, kSteps[] = {0x00, 0x55, 0xAA, 0xFF};
constexpr auto kWhiteTga = MakeRunTga<RunTgaSize(4, 8)>(8, 8, 32, kWhite);
constexpr auto kBlackTga = MakeRunTga<RunTgaSize(3, 8)>(8, 8, 24, kBlack);
constexpr auto kSteppedRampTga = MakeRunTga<RunTgaSize(3, 32)>(256, 8, 24, kSteps);
static_assert(sizeof kWhiteTga == 84 && sizeof kBlackTga == 76 && sizeof kSteppedRampTga == 172);

void InitLoadRequest(GraphLoadRequest* request) {
  *request = {};
  Graphics_Image_InitLoadParam(&request->param);
  Graphics_Image_SetCreateGraphFormat(&request->param.create, 32, 1, 0);
  // The default textures hold greys only, so none of their pixels matches this transparent colour.
  request->param.create.transColor = 0xFF00FF;
  // The caller still has to name a source, either memory with its size or an image.
  request->handle = -1;
  request->textureFlag = 1;
}

int LoadGraphFromMemory(const void* bytes, size_t size) {
  GraphLoadRequest request;
  InitLoadRequest(&request);
  request.memory = bytes;
  request.memorySize = size;
  return Graphics_Image_LoadGraph(&request, 0, 0);
}

// A default texture the library keeps (deleting every user graph spares
// it), its handle field set back to -1 when the graph goes.
int KeepDefaultGraph(int32_t* field, int handle) {
  *field = handle;
  // The field is written to when the graph goes, so it must outlive the graph; the callers pass
  // fields of MV1_State.
  Handle_SetDeleteNotifyVariable(handle, field);
  return SetGraphLibraryOwned(handle, 1);
}

template <typename Entry>
Entry* LiveEntry(int handle, int type) {
  // The type bits are checked before the entry is cast, so the handle of another kind of object
  // gives null instead of being read as a model.
  if (handle < 0 || ((handle & Handle_TypeMask) >> Handle_TypeShift) != type) return nullptr;
  if (!Handle_State.managers[type].initialised) return nullptr;
  return reinterpret_cast<Entry*>(Graphics_GetHeaderCompletingLoad(handle));
}

void FreeOwned(ModelOwnedBlock* block) {
  // Data without the owned flag is not this block's to free; its pointer is merely dropped.
  if (block->owned) Memory_Free(block->data);
  block->data = nullptr;
  block->owned = 0;
}

void FreeCache(ModelCacheBlock* block) {
  Memory_Free(block->data);
  block->data = nullptr;
  block->valid = 0;
}

// A block whose first word names the next, to the end of the chain.
void FreeChain(void* node) {
  while (node) {
    // The link lies inside the node, so it is read before the node is freed.
    void* next = *static_cast<void**>(node);
    Memory_Free(node);
    node = next;
  }
}

// The chained cache names the first block of its chain in its first word.
void FreeChainedCache(void** slot) {
  void* block = *slot;
  *slot = nullptr;
  if (!block) return;
  // The head block holds the link to the chain and therefore goes after it.
  FreeChain(*static_cast<void**>(block));
  Memory_Free(block);
}

// The mesh a cache call names: frame f's mesh m, else the model's mesh m.
ModelMesh* CacheMesh(ModelHandleEntry* model, int frame, int mesh) {
  const ModelBaseHandleEntry* base = model->base;
  // A frame out of range, or a mesh index beyond that frame's meshes, falls through to the
  // model-wide list. Callers make sure that mesh is not negative.
  if (frame >= 0 && frame < base->frameCount && mesh < model->frames[frame].meshCount)
    return &model->frames[frame].meshes[mesh];
  return mesh < base->meshCount ? &model->meshes[mesh] : nullptr;
}

// Every live handle of a kind, lowest index first.
template <typename Visit>
void ForEachLiveHandle(int type, const Visit& visit) {
  const HandleManager& manager = Handle_State.managers[type];
  if (!manager.initialised || manager.count == 0) return;
  // Slots between the lowest and highest used index can be empty, hence the null test on each.
  for (int index = manager.lowestUsed; index <= manager.highestUsed; ++index)
    if (const HandleHeader* header = manager.slots[index]) visit(header->handle);
}

void FlushPendingDraws() {
  // Queued draws may still refer to the vertex buffers that the callers are about to rebuild or
  // release.
  Graphics_Hardware_FlushVertices_Platform(0);
  MV1_FlushPendingMeshDraw();
}

// Set while an instance gives up its hold on its base, so that the base's
// terminate callback tells that from a delete by the base's creator.
bool releasingInstanceHold = false;

}  // namespace

int MV1_Initialize() {
  // Without hardware rendering this still reports success but registers no handle types, so later
  // entry lookups give null.
  if (MV1_State.initialised || !IsHardwareRenderingActive()) return 0;
  HandleManager_Initialize(HandleType_ModelBase, sizeof(ModelBaseHandleEntry), 0x8000, nullptr,
                           MV1_ModelBase_Terminate, nullptr, L"ModelBase");
  HandleManager_Initialize(HandleType_Model, sizeof(ModelHandleEntry), 0x8000, nullptr, MV1_Model_Terminate,
                           nullptr, L"Model");
  MV1_State = {};
  // The zeroed state would read as valid handles, since 0 counts as loaded; -1 marks a texture not
  // made yet.
  MV1_State.noTextureWhite = MV1_State.noTextureBlack = -1;
  MV1_State.toonRampStepped = MV1_State.toonRampSmooth = -1;
  MV1_State.initialised = 1;
  return 0;
}

int MV1_Terminate() {
  if (!MV1_State.initialised) return 0;
  // Instances go before bases, because a base that is still held refuses its teardown. The
  // managers must outlast both deletions.
  Handle_DeleteAllOfType(HandleType_Model, nullptr);
  Handle_DeleteAllOfType(HandleType_ModelBase, nullptr);
  Memory_Free(MV1_State.sortBuffer);
  MV1_State.sortBuffer = nullptr;
  MV1_State.sortCapacity = 0;
  MV1_ShutdownBackEnd_Platform();
  HandleManager_Terminate(HandleType_Model);
  HandleManager_Terminate(HandleType_ModelBase);
  MV1_State.initialised = 0;
  return 0;
}

int MV1_DeleteAllModelHandles() { return Handle_DeleteAllOfType(HandleType_Model, nullptr); }
// A base with living instances loses only its creator's hold here and is torn down with its last
// instance.
int MV1_DeleteAllModelBaseHandles() { return Handle_DeleteAllOfType(HandleType_ModelBase, nullptr); }

int MV1_SetupAllVertexBuffers(int fromLoaderThread) {
  if (!Handle_State.managers[HandleType_ModelBase].initialised) return -1;
  FlushPendingDraws();
  ForEachLiveHandle(HandleType_ModelBase, [&](int handle) {
    if (ModelBaseHandleEntry* base = MV1_GetModelBaseEntry(handle))
      MV1_BuildModelBaseBuffers_Platform(base, 1, fromLoaderThread);
  });
  return 0;
}

int MV1_TerminateAllVertexBuffers() {
  FlushPendingDraws();
  ForEachLiveHandle(HandleType_ModelBase, [](int handle) {
    // Waiting keeps a loader thread from still working on the entry while its buffers are
    // released.
    Handle_WaitASyncLoad(handle);
    if (auto* base = Handle_GetEntry<ModelBaseHandleEntry>(handle)) MV1_ReleaseModelBaseBuffers_Platform(base);
  });
  ForEachLiveHandle(HandleType_Model, [](int handle) {
    Handle_WaitASyncLoad(handle);
    if (auto* model = Handle_GetEntry<ModelHandleEntry>(handle)) MV1_ReleaseModelBuffers_Platform(model);
  });
  return 0;
}

int MV1_SetupNoTextureGraphs() {
  int result = 0;
  // Only a missing texture is made, so after one graph was deleted the next call replaces just
  // that one.
  if (MV1_State.noTextureWhite < 0)
    result = KeepDefaultGraph(&MV1_State.noTextureWhite, LoadGraphFromMemory(kWhiteTga.bytes, sizeof kWhiteTga));
  if (MV1_State.noTextureBlack < 0)
    result = KeepDefaultGraph(&MV1_State.noTextureBlack, LoadGraphFromMemory(kBlackTga.bytes, sizeof kBlackTga));
  return result;
}

int MV1_GetToonRampTexture(int kind) {
  // Kind -1 selects the stepped ramp and -2 the smooth one; another value gives -1. The texture is
  // made on first request and its handle reused afterwards.
  int32_t* field = kind == -1 ? &MV1_State.toonRampStepped : kind == -2 ? &MV1_State.toonRampSmooth : nullptr;
  if (!field) return -1;
  if (*field >= 0) return *field;
  const int handle =
      kind == -1 ? LoadGraphFromMemory(kSteppedRampTga.bytes, sizeof kSteppedRampTga) : MV1_CreateGreyRampGraph();
  KeepDefaultGraph(field, handle);
  return *field;
}

int MV1_CreateGreyRampGraph() {
  BASEIMAGE image{};
  if (BaseImage_CreateXRGB8(256, 8, &image) != 0) return -1;
  for (int y = 0; y < 8; ++y) {
    // Rows are found through the pitch, which may be larger than 256 * 4 bytes.
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + y * image.Pitch);
    // The multiplication copies x into all three colour bytes: column 128 becomes 0x808080.
    for (uint32_t x = 0; x < 256; ++x) row[x] = x * 0x010101u;
  }
  GraphLoadRequest request;
  InitLoadRequest(&request);
  request.image = &image;
  const int handle = Graphics_Image_LoadGraph(&request, 0, 0);
  // The request only points at the image, so the pixels must stay until the load call has
  // returned.
  BaseImage_Release(&image);
  return handle;
}

ModelBaseHandleEntry* MV1_GetModelBaseEntry(int handle) {
  return LiveEntry<ModelBaseHandleEntry>(handle, HandleType_ModelBase);
}

ModelHandleEntry* MV1_GetModelEntry(int handle) { return LiveEntry<ModelHandleEntry>(handle, HandleType_Model); }

int MV1_ReleaseAttachSlot(int modelHandle, int slot) {
  ModelHandleEntry* model = MV1_GetModelEntry(modelHandle);
  if (!model || slot < 0 || slot >= model->attachCount) return -1;
  ModelAttachSlot& attach = model->attachSlots[slot];
  if (attach.inUse) {
    // The frames this slot was linked to are marked first, so their matrices are worked out again
    // without the attachment.
    if (const auto* data = static_cast<const ModelAttachData*>(attach.data))
      for (int i = 0; i < data->linkCount; ++i)
        if (ModelFrame* frame = data->links[i]) {
          frame->model->matricesCurrent = 0;
          MV1_ChangeInfo_SetTree(&frame->matrixChange);
        }
    Memory_Free(attach.data);
    attach.data = nullptr;
    attach.inUse = 0;
    const ModelBaseHandleEntry* base = model->base;
    for (int f = 0; f < base->frameCount; ++f) {
      // The links form one row per frame with attachCount columns: with 4 slots, frame 3 and slot
      // 2 meet at 3 * 4 + 2 = 14.
      ModelFrameLink& link = model->frameLinks[f * model->attachCount + slot];
      link.flag = 0;
      link.pointer = nullptr;
      if (base->frames[f].recomputeOnRelink) model->frames[f].recompute = 1;
    }
    model->linksChanged = 1;
    // Counted down only for a slot in use, so releasing the same slot twice lowers the count once.
    --model->attachUsed;
  }
  model->attachmentsCurrent = 0;
  model->matricesCurrent = 0;
  return 0;
}

// The owner is chosen by the arguments: a mesh of 0 or more selects a mesh, otherwise a frame of 0
// or more selects that frame, and with both negative the model itself is meant.
int MV1_ReleaseOwnerCache(int modelHandle, int frame, int variant, int kind, int mesh) {
  ModelHandleEntry* model = MV1_GetModelEntry(modelHandle);
  if (!model) return -1;
  const int v = variant ? 1 : 0, k = kind ? 1 : 0;
  ModelCacheBlock* block;
  if (mesh >= 0) {
    ModelMesh* target = CacheMesh(model, frame, mesh);
    if (!target) return -1;
    // A mesh has one block per variant, so kind plays no part here.
    block = &target->cache[v];
  } else if (frame < 0) {
    block = &model->cache[2 * v + k];
  } else {
    if (frame >= model->base->frameCount) return -1;
    // The blocks lie in variant and kind order: variant 1 with kind 0 is block 2.
    block = &model->frames[frame].cache[2 * v + k];
  }
  FreeCache(block);
  return 0;
}

// Chooses its owner as MV1_ReleaseOwnerCache does, but each owner has just one chain.
int MV1_ReleaseChainedCache(int modelHandle, int frame, int mesh) {
  ModelHandleEntry* model = MV1_GetModelEntry(modelHandle);
  if (!model) return -1;
  void** slot;
  if (mesh >= 0) {
    ModelMesh* target = CacheMesh(model, frame, mesh);
    if (!target) return -1;
    slot = &target->chainedCache;
  } else if (frame < 0) {
    slot = &model->chainedCache;
  } else {
    if (frame >= model->base->frameCount) return -1;
    slot = &model->frames[frame].chainedCache;
  }
  FreeChainedCache(slot);
  return 0;
}

int MV1_ModelBase_Terminate(HandleHeader* header) {
  auto* base = reinterpret_cast<ModelBaseHandleEntry*>(header);
  // The creator's hold goes with its first delete only: a repeated delete of
  // the still-valid handle must not take an instance's hold.
  if (releasingInstanceHold) {
    --base->useCount;
  } else if (base->creatorHolds) {
    base->creatorHolds = 0;
    --base->useCount;
  }
  // Returning 1 keeps the base. With a count of 3 for the creator and two instances, the creator's
  // delete leaves 2, a repeated one changes nothing, and the second instance to go brings it to 0
  // and starts the teardown.
  if (base->useCount > 0) return 1;
  MV1_ReleaseModelBaseBuffers_Platform(base);
  Memory_Free(base->vertexData);
  base->vertexData = nullptr;
  std::memset(base->vertexDataParts, 0, sizeof base->vertexDataParts);
  std::memset(base->vertexDataSizes, 0, sizeof base->vertexDataSizes);
  for (int i = 0; i < base->textureCount; ++i) {
    ModelTextureBase& texture = base->textures[i];
    FreeOwned(&texture.names[0][0]);
    FreeOwned(&texture.names[0][1]);
    DeleteGraphHandle(texture.graph);
    texture.graph = -1;
    for (int pair = 1; pair < 3; ++pair) {
      FreeOwned(&texture.names[pair][0]);
      FreeOwned(&texture.names[pair][1]);
    }
    FreeOwned(&texture.extra[0]);
    FreeOwned(&texture.extra[1]);
  }
  // A texture array without a block of its own only has its pointer dropped.
  if (base->texturesApart) Memory_Free(base->textures);
  base->textures = nullptr;
  for (int i = 0; i < base->shapeCount; ++i) FreeOwned(&base->shapes[i].data);
  for (int i = 0; i < base->frameCount; ++i) FreeOwned(&base->frames[i].data);
  for (int i = 0; i < base->meshCount; ++i) FreeOwned(&base->meshes[i].data);
  for (int i = 0; i < base->triangleListCount; ++i) FreeOwned(&base->triangleLists[i].data);
  for (int i = 0; i < base->extraCount; ++i) {
    FreeOwned(&base->extras[i].blocks[0]);
    FreeOwned(&base->extras[i].blocks[1]);
  }
  FreeChain(base->chain);
  base->chain = nullptr;
  // The shape, frame and mesh arrays are read above and never freed by themselves, so this block
  // goes last.
  Memory_Free(base->data);
  base->data = nullptr;
  return 0;
}

int MV1_Model_Terminate(HandleHeader* header) {
  auto* model = reinterpret_cast<ModelHandleEntry*>(header);
  ModelBaseHandleEntry* base = model->base;
  // A model not joined to a base has only its data block to free.
  if (base) {
    const int handle = header->handle;
    // The release helpers look the model up by its handle again, so the handle must still resolve
    // during this callback. They also read model->base, which is why it is cleared only further
    // down.
    for (int slot = 0; slot < model->attachCount; ++slot) MV1_ReleaseAttachSlot(handle, slot);
    MV1_ReleaseModelBuffers_Platform(model);
    Memory_Free(model->attachSlots);
    model->attachSlots = nullptr;
    for (ModelCacheBlock& block : model->cache) FreeCache(&block);
    for (int f = 0; f < base->frameCount; ++f)
      for (int vk = 0; vk < 4; ++vk) MV1_ReleaseOwnerCache(handle, f, vk >> 1, vk & 1, -1);
    for (int m = 0; m < base->meshCount; ++m)
      for (int vk = 0; vk < 4; ++vk) MV1_ReleaseOwnerCache(handle, -1, vk >> 1, vk & 1, m);
    FreeChainedCache(&model->chainedCache);
    for (int f = 0; f < base->frameCount; ++f) MV1_ReleaseChainedCache(handle, f, -1);
    for (int m = 0; m < base->meshCount; ++m) MV1_ReleaseChainedCache(handle, -1, m);
    // Physics is released while the base and the model's data are still there.
    if (base->hasPhysics) MV1_ReleaseModelPhysics(model);
    for (int i = 0; i < base->textureCount; ++i) {
      ModelTexture& texture = model->textures[i];
      if (!texture.useInstanceGraph) continue;
      for (auto& pair : texture.names) {
        FreeOwned(&pair[0]);
        FreeOwned(&pair[1]);
      }
      DeleteGraphHandle(texture.instanceGraph);
      texture.instanceGraph = -1;
      texture.useInstanceGraph = 0;
    }
    if (model->texturesApart) Memory_Free(model->textures);
    model->textures = nullptr;
    // Neighbours are joined around this instance, then the base's ends move if it stood first or
    // last; for a sole instance both ends become null.
    if (model->previousInstance) model->previousInstance->nextInstance = model->nextInstance;
    if (model->nextInstance) model->nextInstance->previousInstance = model->previousInstance;
    if (base->firstInstance == model) base->firstInstance = model->nextInstance;
    if (base->lastInstance == model) base->lastInstance = model->previousInstance;
    --base->instanceCount;
    model->base = nullptr;
    // The flag is raised around this one delete, so the base's callback takes off an instance's
    // hold and leaves the creator's alone. The base may be gone afterwards and must not be
    // touched.
    releasingInstanceHold = true;
    Handle_Delete(model->baseHandle);
    releasingInstanceHold = false;
  }
  Memory_Free(model->data);
  model->data = nullptr;
  return 0;
}

int MV1_GetTextureGraph(const ModelTexture* texture, int* semiTransparent) {
  const ModelTextureBase* base = texture->base;
  int graph, semi;
  // The first match wins: user graph, the instance's own graph, the base's alternative, then the
  // base's graph. An instance graph marked as not used falls through to the base. Graph and
  // transparency flag always come from the same source.
  if (texture->useUserGraph) {
    graph = texture->userGraph, semi = texture->userGraphSemiTransparent;
  } else if (texture->useInstanceGraph && !texture->instanceGraphNotUsed) {
    graph = texture->instanceGraph, semi = texture->instanceGraphSemiTransparent;
  } else if (base->useAlternative) {
    graph = base->alternativeGraph, semi = base->alternativeSemiTransparent;
  } else {
    graph = base->graph, semi = base->graphSemiTransparent;
  }
  if (semiTransparent) *semiTransparent = semi;
  return graph;
}
