// The model manager with the library started for real under Wine: the
// model handle kinds exist only with a hardware back end; the built-in
// textures hold their pixels and come back after they are deleted; a base
// lives while an instance holds it, however often its handle is deleted;
// the release helpers free what they name and nothing leaks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Core/Handle.h"
#include "Core/Memory.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsHandle.h"
#include "Model/Model.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/ModelBuilder.h"
#include "Windows/LibraryWin.h"

namespace {

using d3d11_library_test::ReadDrawScreen;

// Reads the handle manager's table directly, so it can be asked before the library starts and
// after it ends.
bool Registered(int type) { return Handle_State.managers[type].initialised != 0; }

class ModelManager : public d3d11_library_test::Direct3D11LibraryTest {
 protected:
  // The graph's top-left row as 0xRRGGBB, drawn onto a cleared screen.
  static std::vector<uint32_t> Row(int graph, int width, int y) {
    ClearDrawScreenWhole();
    DrawGraphAt(0, 0, graph, 0);
    // Reads from the top down to row y and drops the rows above it: for width 8 and y 7, 64 pixels
    // are read, 56 skipped and the last 8 returned.
    std::vector<uint32_t> screen = ReadDrawScreen(width, y + 1);
    return std::vector<uint32_t>(screen.begin() + y * width, screen.end());
  }
};

// A plain TEST, because the fixture would bring up Direct3D 11; it therefore starts and ends the
// library itself. Without the model manager the two terminate calls still succeed with 0, while
// setting up vertex buffers reports -1.
TEST(ModelManagerSoftware, RegistersNothingWithoutAHardwareBackEnd) {
  d3d11_library_test::PrepareLibrary(false);
  ASSERT_EQ(Library_Initialize(), 0);
  ASSERT_EQ(Graphics_GetBackendSelector(), 0);
  EXPECT_FALSE(Registered(HandleType_ModelBase));
  EXPECT_FALSE(Registered(HandleType_Model));
  EXPECT_EQ(MV1_State.initialised, 0);
  EXPECT_EQ(MV1_Terminate(), 0);
  EXPECT_EQ(MV1_SetupAllVertexBuffers(0), -1);
  EXPECT_EQ(MV1_TerminateAllVertexBuffers(), 0);
  Library_Terminate();
}

// The library is started again at the end, so the fixture finds it running when the test returns.
TEST_F(ModelManager, HandleKindsLiveWithTheLibrary) {
  EXPECT_TRUE(Registered(HandleType_ModelBase));
  EXPECT_TRUE(Registered(HandleType_Model));
  EXPECT_EQ(MV1_SetupAllVertexBuffers(0), 0);
  Library_Terminate();
  EXPECT_FALSE(Registered(HandleType_ModelBase));
  EXPECT_FALSE(Registered(HandleType_Model));
  ASSERT_EQ(Library_Initialize(), 0);
}

TEST_F(ModelManager, NeutralGraphsAndToonRampsHoldTheirPixels) {
  ASSERT_EQ(MV1_SetupNoTextureGraphs(), 0);
  const int white = MV1_State.noTextureWhite, black = MV1_State.noTextureBlack;
  ASSERT_GE(white, 0);
  ASSERT_GE(black, 0);
  for (int y : {0, 7}) {
    EXPECT_EQ(Row(white, 8, y), std::vector<uint32_t>(8, 0xFFFFFF)) << "row " << y;
    EXPECT_EQ(Row(black, 8, y), std::vector<uint32_t>(8, 0x000000)) << "row " << y;
  }
  // Kind -1 is the ramp in steps, kind -2 the smooth one.
  const int stepped = MV1_GetToonRampTexture(-1), smooth = MV1_GetToonRampTexture(-2);
  ASSERT_GE(stepped, 0);
  ASSERT_GE(smooth, 0);
  for (int y : {0, 3, 7}) {
    const std::vector<uint32_t> steps = Row(stepped, 256, y), ramp = Row(smooth, 256, y);
    struct Step {
      int x;
      uint32_t grey;
    };
    // Both edges of each 64-pixel band are checked. The level is x / 64 times 0x55, so x 191 is in
    // band 2 and gives 0xAA. Multiplying by 0x010101 copies the grey into all three channels: 0xAA
    // becomes 0xAAAAAA.
    for (Step s : {Step{0, 0}, {63, 0}, {64, 0x55}, {127, 0x55}, {128, 0xAA}, {191, 0xAA}, {192, 0xFF}, {255, 0xFF}})
      EXPECT_EQ(steps[s.x], s.grey * 0x010101u) << "stepped x " << s.x << " row " << y;
    for (uint32_t x : {0u, 1u, 128u, 200u, 255u}) EXPECT_EQ(ramp[x], x * 0x010101u) << "smooth x " << x;
  }
  // Deleting every graph leaves no stale handle behind.
  EXPECT_EQ(DeleteAllGraphs(), 0);
  // The fields must fall back to -1 by themselves, as a handle left in one would be taken for a
  // live graph by the next call that wants it.
  for (int32_t field : {MV1_State.noTextureWhite, MV1_State.noTextureBlack, MV1_State.toonRampStepped,
                        MV1_State.toonRampSmooth})
    EXPECT_EQ(field, -1);
}

TEST_F(ModelManager, DefaultGraphsComeBackOnceDeleted) {
  const int stepped = MV1_GetToonRampTexture(-1);
  ASSERT_GE(stepped, 0);
  EXPECT_EQ(MV1_GetToonRampTexture(-1), stepped);
  // Kinds other than -1 and -2 name no ramp and are refused, on either side of the two.
  for (int kind : {0, -3, 1}) EXPECT_EQ(MV1_GetToonRampTexture(kind), -1) << kind;
  ASSERT_EQ(DeleteGraphHandle(stepped), 0);
  EXPECT_EQ(MV1_State.toonRampStepped, -1);
  const int again = MV1_GetToonRampTexture(-1);
  EXPECT_GE(again, 0);
  // The new ramp has a new handle value, so a caller still holding the old one does not reach it
  // by accident.
  EXPECT_NE(again, stepped);

  // Each neutral graph is made again on its own, and a live one is kept.
  ASSERT_EQ(MV1_SetupNoTextureGraphs(), 0);
  const int white = MV1_State.noTextureWhite, black = MV1_State.noTextureBlack;
  ASSERT_EQ(DeleteGraphHandle(black), 0);
  EXPECT_EQ(MV1_State.noTextureBlack, -1);
  // Counted with the black graph already gone. One more afterwards means that only the black one
  // was made and the white one was left alone.
  const int graphs = GetGraphHandleCount();
  MV1_SetupNoTextureGraphs();
  EXPECT_EQ(MV1_State.noTextureWhite, white);
  EXPECT_GE(MV1_State.noTextureBlack, 0);
  EXPECT_EQ(GetGraphHandleCount(), graphs + 1);
}

// Two frames with one mesh each, a single triangle of three vertices. Both meshes are copies of
// one description, and only the second is moved to frame 1, so it is reached as
// frames[1].meshes[0].
model_test::ModelDesc TwoFrameDesc() {
  model_test::ModelDesc desc;
  desc.frames = {model_test::FrameDesc{}, model_test::FrameDesc{0}};
  model_test::MeshDesc mesh;
  mesh.vertices.resize(3);
  mesh.lists.push_back({});
  mesh.lists[0].indices = {0, 1, 2};
  desc.meshes = {mesh, mesh};
  desc.meshes[1].frame = 1;
  return desc;
}

TEST_F(ModelManager, ABaseLivesWhileAnInstanceHoldsIt) {
  // Taken before anything is made, so the last check covers the base and both instances together.
  const int allocations = Memory_GetAllocCount();
  const model_test::ModelDesc desc = TwoFrameDesc();
  const int base = model_test::CreateModelBase(desc);
  ASSERT_GE(base, 0);
  const int first = model_test::CreateModel(base, desc), second = model_test::CreateModel(base, desc);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ModelBaseHandleEntry* entry = MV1_GetModelBaseEntry(base);
  EXPECT_EQ(entry->instanceCount, 2);

  // Deleted by its creator, and again by mistake: both instances still hold it.
  EXPECT_EQ(Handle_Delete(base), 0);
  EXPECT_EQ(Handle_Delete(base), 0);
  ASSERT_EQ(MV1_GetModelBaseEntry(base), entry);
  // The two uses left are the instances. Had the repeated delete taken another use, the count
  // would be 1, and deleting the first instance would free a base the second still needs.
  EXPECT_EQ(entry->useCount, 2);

  EXPECT_EQ(Handle_Delete(first), 0);
  ASSERT_EQ(MV1_GetModelBaseEntry(base), entry);
  EXPECT_EQ(entry->instanceCount, 1);
  // With the first instance unlinked, the second is both ends of the base's list and has no
  // predecessor.
  EXPECT_EQ(entry->firstInstance, MV1_GetModelEntry(second));
  EXPECT_EQ(entry->lastInstance, MV1_GetModelEntry(second));
  EXPECT_EQ(MV1_GetModelEntry(second)->previousInstance, nullptr);

  EXPECT_EQ(Handle_Delete(second), 0);
  // Nobody deletes the base here: the last instance to go takes it along.
  EXPECT_EQ(MV1_GetModelBaseEntry(base), nullptr);
  EXPECT_EQ(Memory_GetAllocCount(), allocations);
}

TEST_F(ModelManager, EndOfTheLibraryReleasesBasesHeldByInstances) {
  const model_test::ModelDesc desc = TwoFrameDesc();
  const int base = model_test::CreateModelBase(desc);
  ASSERT_GE(model_test::CreateModel(base, desc), 0);
  // Succeeds, yet the base stays because an instance holds it. Clearing everything therefore means
  // deleting the models before the final pass over the bases.
  EXPECT_EQ(MV1_DeleteAllModelBaseHandles(), 0);
  EXPECT_NE(MV1_GetModelBaseEntry(base), nullptr);
  EXPECT_EQ(MV1_DeleteAllModelHandles(), 0);
  EXPECT_EQ(MV1_DeleteAllModelBaseHandles(), 0);
  EXPECT_EQ(MV1_GetModelBaseEntry(base), nullptr);
}

// A counted block, so one that a helper fails to free shows up in the allocation count at the end.
// Its 32 bytes leave room for the link pointer that the chained cache keeps at the start of a
// block.
void* Block() { return Memory_Alloc(32, __FILE__, __LINE__); }

TEST_F(ModelManager, ReleaseHelpersFreeTheBlocksTheyName) {
  const int allocations = Memory_GetAllocCount();
  const model_test::ModelDesc desc = TwoFrameDesc();
  const int base = model_test::CreateModelBase(desc);
  const int handle = model_test::CreateModel(base, desc);
  ModelHandleEntry* model = MV1_GetModelEntry(handle);
  ASSERT_NE(model, nullptr);
  // From here the instance alone keeps the base alive.
  Handle_Delete(base);

  // A mesh has two blocks, chosen by the variant: the kind is ignored.
  ModelMesh& mesh = model->frames[1].meshes[0];
  mesh.cache[0] = {Block(), 1};
  mesh.cache[1] = {Block(), 1};
  // Frame 1, variant 0, kind 1, mesh 0. Were the kind used, the index would be 0 * 2 + 1 and block
  // 1 would go; block 0 goes instead, and block 1 stays until the model is deleted.
  EXPECT_EQ(MV1_ReleaseOwnerCache(handle, 1, 0, 1, 0), 0);
  EXPECT_EQ(mesh.cache[0].data, nullptr);
  EXPECT_EQ(mesh.cache[0].valid, 0);
  EXPECT_NE(mesh.cache[1].data, nullptr);
  // Frames and the model have four, by variant and kind.
  model->frames[0].cache[3] = {Block(), 1};
  model->cache[2] = {Block(), 1};
  // Without a mesh the block is variant * 2 + kind: variant 1 and kind 1 free block 3 of the
  // frame. Below, frame -1 means the model itself, where variant 1 and kind 0 free block 2.
  EXPECT_EQ(MV1_ReleaseOwnerCache(handle, 0, 1, 1, -1), 0);
  EXPECT_EQ(model->frames[0].cache[3].data, nullptr);
  EXPECT_EQ(MV1_ReleaseOwnerCache(handle, -1, 1, 0, -1), 0);
  EXPECT_EQ(model->cache[2].data, nullptr);
  // There are two frames, so 2 is the first index past the end.
  for (int bad : {2, 5}) EXPECT_EQ(MV1_ReleaseOwnerCache(handle, bad, 0, 0, -1), -1);
  EXPECT_EQ(MV1_ReleaseOwnerCache(handle, -1, 0, 0, 2), -1);
  EXPECT_EQ(MV1_ReleaseOwnerCache(-1, -1, 0, 0, -1), -1);
  // The base is still alive, but its handle is of another kind and is refused as a model.
  EXPECT_EQ(MV1_ReleaseOwnerCache(base, -1, 0, 0, -1), -1);

  // A chained cache: its block names the first of a chain of sub-blocks.
  void* second = Block();
  *static_cast<void**>(second) = nullptr;
  // Built from the tail: head points to firstSub, firstSub to second, and second ends the chain
  // with null. One release has to free all three, which the allocation count confirms at the end.
  void* firstSub = Block();
  *static_cast<void**>(firstSub) = second;
  void* head = Block();
  *static_cast<void**>(head) = firstSub;
  model->frames[1].chainedCache = head;
  EXPECT_EQ(MV1_ReleaseChainedCache(handle, 1, -1), 0);
  EXPECT_EQ(model->frames[1].chainedCache, nullptr);

  // An attachment slot: its linked frames are marked changed, the frame's
  // column of the link table cleared.
  ModelAttachSlot slots[2] = {};
  // Two frames by two slots, laid out as frame * attachCount + slot. Frame 1 with slot 1 is entry
  // 1 * 2 + 1 = 3, the one checked after the release.
  ModelFrameLink links[4] = {};
  model->attachSlots = static_cast<ModelAttachSlot*>(Memory_AllocZero(sizeof slots, __FILE__, __LINE__));
  model->frameLinks = links;
  model->attachCount = 2;
  model->attachUsed = 1;
  auto* data = static_cast<ModelAttachData*>(Memory_AllocZero(sizeof(ModelAttachData), __FILE__, __LINE__));
  ModelFrame* linked[1] = {&model->frames[1]};
  data->linkCount = 1;
  data->links = linked;
  model->attachSlots[1] = {1, data};
  links[1 * 2 + 1] = {1, data};
  // The flags start cleared and the matrices start as current, so the changes seen below can only
  // come from the release.
  std::memset(model->changeFlags, 0, model->changeFlagBytes);
  model->matricesCurrent = model->attachmentsCurrent = 1;
  // Slot 2 is one past the two slots; the refusal comes first, so the checks after the next call
  // also show that it did no harm to slot 1.
  EXPECT_EQ(MV1_ReleaseAttachSlot(handle, 2), -1);
  EXPECT_EQ(MV1_ReleaseAttachSlot(handle, 1), 0);
  EXPECT_EQ(model->attachSlots[1].inUse, 0);
  EXPECT_EQ(model->attachUsed, 0);
  EXPECT_EQ(links[3].flag, 0);
  EXPECT_EQ(model->linksChanged, 1);
  EXPECT_EQ(model->matricesCurrent, 0);
  // Frame 1 is the frame listed in the slot's data, so its own bit must be set for its matrix to
  // be worked out again.
  EXPECT_NE(*model->frames[1].matrixChange.word & model->frames[1].matrixChange.desc->ownBit, 0u);

  // The rest goes with the model.
  EXPECT_EQ(Handle_Delete(handle), 0);
  // Takes in what no helper released, such as the mesh's second block and the slot table.
  EXPECT_EQ(Memory_GetAllocCount(), allocations);
}

}  // namespace
