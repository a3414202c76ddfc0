// Drawing a test-built model with the library started on Direct3D 11 and a
// recording model half in the back end's place: which meshes reach the back
// end and in what order (opaque, then the two semi-transparent groups, or
// by material), culling by frame boxes, the semi-transparency rule, the
// propagation of visibility, colour scales and opacity down the frame
// tree, and the deferred draw behind the flush hook.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Graphics/Camera.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Model/Model.h"
#include "Model/ModelDraw.h"
#include "Model/ModelPlatform.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/ModelBuilder.h"
#include "Windows/LibraryWin.h"
#include "Windows/ModelBackendsWin.h"

namespace {

using model_test::FrameDesc;
using model_test::MaterialDesc;
using model_test::MeshDesc;
using model_test::ModelDesc;

std::vector<std::string> calls;
ModelHandleEntry* drawn = nullptr;

int morphResult = 0;
int NoteMorph(ModelHandleEntry*) { return calls.push_back("morph"), morphResult; }
int NoteState(ModelHandleEntry* model) {
  drawn = model;
  return calls.push_back("state"), 0;
}
int NoteMesh(ModelMesh* mesh, int list) {
  // A state change inside the deferred draw finds the slot empty.
  Graphics_Hardware_FlushVertices_Platform(0);
  calls.push_back("mesh " + std::to_string(mesh - drawn->meshes) + (list == -1 ? "" : " list"));
  return 0;
}
int NoteFinish() { return calls.push_back("finish"), 0; }
// The buffer operations are left null: they do nothing.
ModelBackend MakeRecorder() {
  ModelBackend recorder{};
  recorder.ApplyShapeMorph = NoteMorph;
  recorder.ApplyModelDrawState = NoteState;
  recorder.RenderMesh = NoteMesh;
  recorder.FinishModelDraw = NoteFinish;
  return recorder;
}
const ModelBackend kRecorder = MakeRecorder();

class ModelDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d11_library_test::PrepareLibrary(true);
    ASSERT_EQ(Library_Initialize(), 0);
    ASSERT_EQ(Graphics_GetBackendSelector(), 2);
    saved_ = MV1_BackendsBySelector[2];
    MV1_BackendsBySelector[2] = &kRecorder;
    Graphics_Camera_LookAt({0, 0, -100}, {0, 0, 0}, {0, 1, 0});
    calls.clear();
  }
  void TearDown() override {
    MV1_BackendsBySelector[2] = saved_;
    Library_Terminate();
  }

  // A model of the desc whose base handle only its instance holds.
  ModelHandleEntry* Make(const ModelDesc& desc) {
    const int base = model_test::CreateModelBase(desc);
    const int handle = model_test::CreateModel(base, desc);
    Handle_Delete(base);
    return MV1_GetModelEntry(handle);
  }
  std::vector<std::string> Draw(ModelHandleEntry* model) {
    calls.clear();
    MV1_State.pendingModel = model;
    EXPECT_EQ(MV1_FlushPendingMeshDraw(), 0);
    EXPECT_EQ(MV1_State.pendingModel, nullptr);
    return calls;
  }

 private:
  const ModelBackend* saved_ = nullptr;
};

MeshDesc Triangle(int frame, int material, int group = 0) {
  MeshDesc mesh;
  mesh.frame = frame;
  mesh.material = material;
  mesh.group = group;
  mesh.vertices.resize(3);
  for (auto& v : mesh.vertices) v.diffuse = 0xFFFFFFFF;
  mesh.lists.push_back({});
  mesh.lists[0].indices = {0, 1, 2};
  return mesh;
}

TEST_F(ModelDraw, EmptySlotDrawsNothing) {
  EXPECT_EQ(MV1_FlushPendingMeshDraw(), 0);
  EXPECT_TRUE(calls.empty());
}

TEST_F(ModelDraw, OpaqueFirstThenEachSemiTransparentGroup) {
  ModelDesc desc;
  MaterialDesc opaque, added;
  added.blendMode = GraphicsBlend_Add;
  desc.materials = {opaque, added};
  desc.meshes = {Triangle(0, 1, 1), Triangle(0, 0), Triangle(0, 1, 0), Triangle(0, 0)};
  ModelHandleEntry* model = Make(desc);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(Draw(model), (std::vector<std::string>{"state", "mesh 1", "mesh 3", "mesh 2", "mesh 0", "finish"}));
  // Drawn once: the flush inside the draw found the slot empty.
  EXPECT_EQ(Draw(model).size(), 6u);
  struct Mode {
    int mode;
    std::vector<std::string> calls;
  };
  for (const Mode& m : {Mode{1, {"state", "mesh 2", "mesh 0", "finish"}}, Mode{2, {"state", "mesh 1", "mesh 3", "finish"}}}) {
    MV1_State.semiTransparentDrawMode = m.mode;
    EXPECT_EQ(Draw(model), m.calls) << m.mode;
  }
  MV1_State.semiTransparentDrawMode = 0;
}

// The toon outline follows the switch of the shaders in use: the model's
// outline-off switch with the built-in shaders, its user-shader one with the
// user's; never for other kinds.
TEST_F(ModelDraw, TheOutlineSwitchIsTheOneOfTheShadersInUse) {
  ModelDesc desc;
  desc.materials = {MaterialDesc{}};
  desc.meshes = {Triangle(0, 0)};
  ModelHandleEntry* model = Make(desc);
  ASSERT_NE(model, nullptr);
  struct Case {
    int userShaders, outlineOff, userShaderOutlineOff, kind;
    bool outline;
  };
  const Case cases[] = {
      {0, 0, 0, 1, true},  {0, 0, 0, 2, true},  {0, 0, 0, 0, false}, {0, 0, 0, 3, false},
      {0, 1, 0, 1, false}, {0, 0, 1, 1, true},  {1, 0, 0, 2, true},  {1, 1, 0, 1, true},
      {1, 0, 1, 1, false}, {1, 0, 1, 2, false}, {1, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    MV1_State.useUserShaders = c.userShaders;
    model->outlineOff = static_cast<uint8_t>(c.outlineOff);
    model->userShaderOutlineOff = static_cast<uint8_t>(c.userShaderOutlineOff);
    EXPECT_EQ(MV1_DrawsOutline(*model, c.kind), c.outline)
        << c.userShaders << c.outlineOff << c.userShaderOutlineOff << " kind " << c.kind;
  }
  MV1_State.useUserShaders = 0;
}

// The outline keeps its width where it shows at least the minimum width
// (1.125 pixels when none is given), is widened to the minimum where it
// shows less, and where it shows nothing at all (under 1e-8 pixels) is
// made 10,000,000 times as wide; without either width there is none.
TEST_F(ModelDraw, TheOutlineWidthKeepsItsMinimumOnTheScreen) {
  ModelFrame frame{};
  for (int i = 0; i < 3; ++i) frame.world.m[i][i] = 1;
  const double shown = std::fabs(Graphics_Camera_WorldToScreenD({1, 0, 0}).x - Graphics_Camera_WorldToScreenD({0, 0, 0}).x);
  ASSERT_GT(shown, 2.0) << "one unit shows as a few pixels";
  EXPECT_FLOAT_EQ(MV1_GetOutlineWidth(frame, 1.0f, 0.0f), 1.0f);
  EXPECT_FLOAT_EQ(MV1_GetOutlineWidth(frame, 1.0f, static_cast<float>(shown * 2)), 2.0f);
  EXPECT_NEAR(MV1_GetOutlineWidth(frame, 0.1f, 0.0f), 0.1 * 1.125 / (0.1 * shown), 1e-5);
  EXPECT_EQ(MV1_GetOutlineWidth(frame, 0.0f, 0.0f), 0.0f);
  // A view whose x axis is gone shows no width at all.
  Matrix4D& view = Graphics_CameraState.view.master;
  const Matrix4D saved = view;
  view.m[0][0] = view.m[1][0] = view.m[2][0] = 0;
  EXPECT_FLOAT_EQ(MV1_GetOutlineWidth(frame, 0.5f, 0.0f), 5000000.0f);
  view = saved;
}

TEST_F(ModelDraw, SortByMaterialIsStable) {
  ModelDesc desc;
  desc.materials.resize(3);
  desc.materials[2].blendMode = GraphicsBlend_Add;  // no split when sorting by material
  desc.meshes = {Triangle(0, 2), Triangle(0, 0), Triangle(0, 2), Triangle(0, 1)};
  desc.sortByMaterial = 1;
  EXPECT_EQ(Draw(Make(desc)), (std::vector<std::string>{"state", "mesh 1", "mesh 3", "mesh 0", "mesh 2", "finish"}));
}

TEST_F(ModelDraw, FramesOutsideTheViewAreSkippedUnlessCullingIsOff) {
  ModelDesc desc;
  // Frame 0 has no meshes; its child 1 sits behind the camera, 2 in front.
  desc.frames = {FrameDesc{}, FrameDesc{0}, FrameDesc{0}};
  desc.meshes = {Triangle(1, 0), Triangle(2, 0)};
  desc.shapes.push_back({1, {}});
  ModelHandleEntry* model = Make(desc);
  ASSERT_NE(model, nullptr);
  model->frames[1].world.m[2][3] = -300;
  EXPECT_EQ(Draw(model), (std::vector<std::string>{"morph", "state", "mesh 1", "finish"}));
  // Morphed once: the shapes have not changed since.
  model->base->frames[1].noCulling = 1;
  EXPECT_EQ(Draw(model), (std::vector<std::string>{"state", "mesh 0", "mesh 1", "finish"}));
  model->base->frames[1].noCulling = 0;
  model->base->noCulling = 1;
  EXPECT_EQ(Draw(model), (std::vector<std::string>{"state", "mesh 0", "mesh 1", "finish"}));
  // The special pass culls nothing either.
  model->base->noCulling = 0;
  Graphics_DrawState.specialPass = 1;
  EXPECT_EQ(Draw(model), (std::vector<std::string>{"state", "mesh 0", "mesh 1", "finish"}));
  Graphics_DrawState.specialPass = 0;
  EXPECT_EQ(Draw(model), (std::vector<std::string>{"state", "mesh 1", "finish"}));
}

TEST_F(ModelDraw, AMorphTheBackEndCouldNotWriteIsWrittenNextTime) {
  ModelDesc desc;
  desc.meshes = {Triangle(0, 0)};
  desc.shapes.push_back({0, {}});
  desc.noCulling = 1;
  ModelHandleEntry* model = Make(desc);
  ASSERT_NE(model, nullptr);
  morphResult = -1;
  EXPECT_EQ(Draw(model), (std::vector<std::string>{"morph", "state", "mesh 0", "finish"}));
  morphResult = 0;
  EXPECT_EQ(Draw(model), (std::vector<std::string>{"morph", "state", "mesh 0", "finish"}));
  EXPECT_EQ(Draw(model), (std::vector<std::string>{"state", "mesh 0", "finish"}));
}

TEST_F(ModelDraw, SemiTransparencyRule) {
  struct Case {
    const char* what;
    int blendMode, blendParameter;
    float diffuseAlpha, opacity, scaleAlpha;
    int useVertexDiffuse;
    uint32_t vertexDiffuse;
    int textureSemi;  // -1 no texture
    int expected;
  };
  const Case cases[] = {
      {"opaque", GraphicsBlend_Alpha, 255, 1.0f, 1.0f, 1.0f, 0, 0xFFFFFFFF, -1, 0},
      {"opacity", GraphicsBlend_Alpha, 255, 1.0f, 0.999f, 1.0f, 0, 0xFFFFFFFF, -1, 1},
      {"added", GraphicsBlend_Add, 255, 1.0f, 1.0f, 1.0f, 0, 0xFFFFFFFF, -1, 1},
      {"parameter", GraphicsBlend_Alpha, 254, 1.0f, 1.0f, 1.0f, 0, 0xFFFFFFFF, -1, 1},
      {"material alpha", GraphicsBlend_Alpha, 255, 0.5f, 1.0f, 1.0f, 0, 0xFFFFFFFF, -1, 1},
      {"scale alpha", GraphicsBlend_Alpha, 255, 1.0f, 1.0f, 0.5f, 0, 0xFFFFFFFF, -1, 1},
      {"vertex alpha", GraphicsBlend_Alpha, 255, 0.5f, 1.0f, 1.0f, 1, 0xFEFFFFFF, -1, 1},
      {"vertex colours opaque", GraphicsBlend_Alpha, 255, 0.5f, 1.0f, 1.0f, 1, 0xFFFFFFFF, -1, 0},
      {"opaque texture", GraphicsBlend_Alpha, 255, 1.0f, 1.0f, 1.0f, 0, 0xFFFFFFFF, 0, 0},
      {"translucent texture", GraphicsBlend_Alpha, 255, 1.0f, 1.0f, 1.0f, 0, 0xFFFFFFFF, 1, 1},
  };
  for (const Case& c : cases) {
    ModelDesc desc;
    desc.materials[0].blendMode = c.blendMode;
    desc.materials[0].blendParameter = c.blendParameter;
    desc.materials[0].diffuse.a = c.diffuseAlpha;
    if (c.textureSemi >= 0) {
      desc.textures.push_back({-1, c.textureSemi});
      desc.materials[0].diffuseTexture = 0;
    }
    desc.meshes = {Triangle(0, 0)};
    desc.meshes[0].useVertexDiffuse = c.useVertexDiffuse;
    for (auto& v : desc.meshes[0].vertices) v.diffuse = c.vertexDiffuse;
    ModelHandleEntry* model = Make(desc);
    ASSERT_NE(model, nullptr);
    model->meshes[0].local.opacity = c.opacity;
    model->meshes[0].local.scalesSet = 1;
    for (auto& scale : model->meshes[0].local.scales.scale) scale[0] = scale[1] = scale[2] = scale[3] = 1;
    model->meshes[0].local.scales.scale[0][3] = c.scaleAlpha;
    EXPECT_EQ(MV1_IsMeshSemiTransparent(model->header.handle, 0), c.expected) << c.what;
    // The cached answer holds until the mesh's draw state changes.
    model->meshes[0].local.opacity = 0.5f;
    EXPECT_EQ(MV1_IsMeshSemiTransparent(model->header.handle, 0), c.expected) << c.what;
    MV1_ChangeInfo_SetTree(&model->meshes[0].change);
    EXPECT_EQ(MV1_IsMeshSemiTransparent(model->header.handle, 0), 1) << c.what;
    EXPECT_EQ(MV1_IsMeshSemiTransparent(model->header.handle, 1), -1);
    EXPECT_EQ(MV1_IsMeshSemiTransparent(model->header.handle, -1), -1);
    Handle_Delete(model->header.handle);
  }
  EXPECT_EQ(MV1_IsMeshSemiTransparent(-1, 0), -1);
}

TEST_F(ModelDraw, ValuesPassDownTheFrameTree) {
  ModelDesc desc;
  // 0 -> 1 -> 2, and 3 beside 0; a mesh on each.
  desc.frames = {FrameDesc{}, FrameDesc{0}, FrameDesc{1}, FrameDesc{}};
  desc.meshes = {Triangle(0, 0), Triangle(1, 0), Triangle(2, 0), Triangle(3, 0)};
  desc.noCulling = 1;
  ModelHandleEntry* model = Make(desc);
  ASSERT_NE(model, nullptr);
  const auto setScales = [](ModelDrawValues& values, float diffuseRed) {
    values.scalesSet = 1;
    for (auto& scale : values.scales.scale) scale[0] = scale[1] = scale[2] = scale[3] = 1;
    values.scales.scale[0][0] = diffuseRed;
  };
  model->values.opacity = 0.5f;
  setScales(model->frames[1].local, 0.5f);
  setScales(model->frames[2].local, 0.25f);
  model->frames[1].local.opacity = 0.5f;
  model->meshes[2].local.opacity = 0.5f;
  model->frames[3].local.visible = 0;
  EXPECT_EQ(Draw(model), (std::vector<std::string>{"state", "mesh 0", "mesh 1", "mesh 2", "finish"}));
  struct Expect {
    int mesh;
    uint8_t scalesValid;
    float red, opacity;
  };
  for (const Expect& e : {Expect{0, 0, 0, 0.5f}, {1, 1, 0.5f, 0.25f}, {2, 1, 0.125f, 0.125f}}) {
    const ModelDrawValues& got = model->meshes[e.mesh].accumulated;
    EXPECT_EQ(got.scalesSet, e.scalesValid) << e.mesh;
    if (e.scalesValid) {
      EXPECT_EQ(got.scales.scale[0][0], e.red) << e.mesh;
    }
    EXPECT_EQ(got.opacity, e.opacity) << e.mesh;
  }
  EXPECT_EQ(model->meshes[3].accumulated.visible, 0);
  EXPECT_EQ(model->changeFlags[0], 0);

  // A change on frame 1 refreshes its subtree from frame 1, and only that.
  model->frames[1].local.opacity = 1.0f;
  model->meshes[0].local.opacity = 0.0f;  // not marked: stays as it was
  MV1_ChangeInfo_SetTree(&model->frames[1].drawChange);
  EXPECT_NE(*model->meshes[2].change.word & model->meshes[2].change.desc->ownBit, 0u);
  EXPECT_EQ(*model->meshes[0].change.word & model->meshes[0].change.desc->ownBit, 0u);
  Draw(model);
  EXPECT_EQ(model->meshes[1].accumulated.opacity, 0.5f);
  EXPECT_EQ(model->meshes[2].accumulated.opacity, 0.25f);
  EXPECT_EQ(model->meshes[0].accumulated.opacity, 0.5f);
  EXPECT_EQ(*model->meshes[2].change.word & model->meshes[2].change.desc->ownBit, 0u);
  MV1_ChangeInfo_SetTree(&model->frames[1].drawChange);
  MV1_ChangeInfo_ClearTree(&model->frames[1].drawChange);
  for (int f = 0; f < 4; ++f)
    EXPECT_EQ(*model->frames[f].drawChange.word & model->frames[f].drawChange.desc->ownBit, 0u) << f;
}

}  // namespace
