// Test-built models drawn on the real Direct3D 11 device under Wine, each
// against a small reference rasteriser of the same triangles: vertices
// projected by the library's camera, pixel centres inside a triangle take
// the material's colour (blended over the background when the mesh is
// semi-transparent). Pixels within a pixel of an edge are not compared.
// Meshes: rigid, skinned on two bones, morphed by a shape, semi-transparent,
// all without a texture (the white default), and the same frame again after
// a screen-mode change has made the buffers anew.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Graphics/Camera.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsShape.h"
#include "Model/Model.h"
#include "Model/ModelDraw.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/ModelBuilder.h"
#include "Windows/LibraryWin.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr uint32_t kBackground = 0x000000;  // the cleared screen

struct Point {
  double x, y;
};

class ModelD3D11Draw : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d11_library_test::PrepareLibrary(true);
    ASSERT_EQ(Library_Initialize(), 0);
    ASSERT_EQ(Graphics_GetBackendSelector(), 2);
    SetLightingEnable(0);
    Graphics_Camera_LookAt({0, 0, -100}, {0, 0, 0}, {0, 1, 0});
  }
  void TearDown() override { Library_Terminate(); }

  // The frame as drawn over the background.
  static std::vector<uint32_t> Draw(ModelHandleEntry* model) {
    ClearDrawScreenWhole();
    MV1_State.pendingModel = model;
    MV1_FlushPendingMeshDraw();
    Graphics_FlushPending();
    return d3d11_library_test::ReadDrawScreen(kWidth, kHeight);
  }
};

Point Project(const float p[3]) {
  const Vector3D s = Graphics_Camera_WorldToScreenD({p[0], p[1], p[2]});
  return {s.x, s.y};
}

double EdgeDistance(Point a, Point b, Point p) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / std::sqrt(dx * dx + dy * dy);
}

double Cross(Point a, Point b, Point p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Compares the picture with the triangles in world space filled with
// `colour`; returns the count of differing pixels away from the edges, and
// fails when too few pixels were covered to tell.
int Compare(const std::vector<uint32_t>& picture, const std::vector<std::array<const float*, 3>>& triangles,
            uint32_t colour) {
  int differing = 0, covered = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Point p = {x + 0.5, y + 0.5};
      bool inside = false, nearEdge = false;
      for (const auto& t : triangles) {
        const Point a = Project(t[0]), b = Project(t[1]), c = Project(t[2]);
        const double d1 = Cross(a, b, p), d2 = Cross(b, c, p), d3 = Cross(c, a, p);
        if ((d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0)) inside = true;
        if (EdgeDistance(a, b, p) < 1.0 || EdgeDistance(b, c, p) < 1.0 || EdgeDistance(c, a, p) < 1.0) nearEdge = true;
      }
      if (nearEdge) continue;
      const uint32_t expected = inside ? colour : kBackground, got = picture[y * kWidth + x];
      covered += inside;
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) > 2) {
          ++differing;
          break;
        }
    }
  if (!triangles.empty()) {
    EXPECT_GT(covered, 400);
  }
  return differing;
}

// A quad of two triangles from (-20, -20) to (20, 20) at z = 0, and its
// copy moved by `offset` (the skinned and morphed positions).
model_test::MeshDesc Quad(int skin) {
  model_test::MeshDesc mesh;
  const float corners[4][2] = {{-20, -20}, {20, -20}, {-20, 20}, {20, 20}};
  mesh.vertices.resize(4);
  for (int v = 0; v < 4; ++v) {
    mesh.vertices[v].position[0] = corners[v][0];
    mesh.vertices[v].position[1] = corners[v][1];
    mesh.vertices[v].normal[2] = -1;
    mesh.vertices[v].diffuse = 0xFFFFFFFF;
  }
  model_test::TriangleListDesc list;
  list.skinKind = skin;
  list.indices = {0, 2, 1, 1, 2, 3};
  if (skin == ModelSkin_Four) {
    // The right-hand vertices follow bone 1 halfway.
    for (int v = 0; v < 4; ++v) {
      const bool right = corners[v][0] > 0;
      const uint8_t bones[4] = {0, 1, 0, 0};
      const float weights[4] = {right ? 0.5f : 1.0f, right ? 0.5f : 0.0f, 0, 0};
      list.boneIndices.insert(list.boneIndices.end(), bones, bones + 4);
      list.boneWeights.insert(list.boneWeights.end(), weights, weights + 4);
    }
    list.bones = {0, 1};
  }
  mesh.lists.push_back(list);
  return mesh;
}

// A model of one quad mesh in the diffuse colour, never culled.
model_test::ModelDesc QuadDesc(Color4F diffuse, int skin) {
  model_test::ModelDesc desc;
  desc.materials[0].diffuse = diffuse;
  desc.meshes = {Quad(skin)};
  desc.noCulling = 1;
  return desc;
}

// The model with its buffers built; null when either fails.
ModelHandleEntry* Make(const model_test::ModelDesc& desc) {
  const int base = model_test::CreateModelBase(desc);
  ModelHandleEntry* model = MV1_GetModelEntry(model_test::CreateModel(base, desc));
  Handle_Delete(base);
  return model && MV1_SetupAllVertexBuffers(0) == 0 ? model : nullptr;
}

std::vector<std::array<const float*, 3>> Triangles(const float (*p)[3]) {
  return {{p[0], p[2], p[1]}, {p[1], p[2], p[3]}};
}

TEST_F(ModelD3D11Draw, RigidMeshWithTheWhiteDefaultTexture) {
  ModelHandleEntry* model = Make(QuadDesc({1.0f, 0.5f, 0.25f, 1.0f}, ModelSkin_Rigid));
  ASSERT_NE(model, nullptr);
  // The frame moved by its world matrix.
  model->frames[0].world.m[0][3] = 30;
  const float moved[4][3] = {{10, -20, 0}, {50, -20, 0}, {10, 20, 0}, {50, 20, 0}};
  const std::vector<uint32_t> picture = Draw(model);
  EXPECT_EQ(Compare(picture, Triangles(moved), 0xFF8040), 0);
  // Drawn again, the same.
  EXPECT_EQ(Draw(model), picture);

  // A new device: the buffers are made again and the frame is the same.
  ASSERT_EQ(Graphics_Hardware_RestoreGraphSystem_Platform(1, kWidth, kHeight, 32, 60), 0);
  // As the library's screen-mode change does: the graphs get their pixels again.
  Graphics_Image_RestoreAllGraphs();
  SetLightingEnable(0);
  EXPECT_EQ(Draw(model), picture);
}

TEST_F(ModelD3D11Draw, SkinnedMeshFollowsItsBones) {
  model_test::ModelDesc desc = QuadDesc({0.25f, 1.0f, 0.5f, 1.0f}, ModelSkin_Four);
  desc.frames = {model_test::FrameDesc{}, model_test::FrameDesc{}};
  ModelHandleEntry* model = Make(desc);
  ASSERT_NE(model, nullptr);
  model->frames[1].world.m[0][3] = 40;  // bone 1 moved right: its half-weighted vertices move 20
  model->frames[1].world.m[1][3] = -10;
  const float skinned[4][3] = {{-20, -20, 0}, {40, -25, 0}, {-20, 20, 0}, {40, 15, 0}};
  EXPECT_EQ(Compare(Draw(model), Triangles(skinned), 0x40FF80), 0);
}

TEST_F(ModelD3D11Draw, ShapeMorphMovesAVertex) {
  model_test::ModelDesc desc = QuadDesc({1.0f, 1.0f, 1.0f, 1.0f}, ModelSkin_Rigid);
  desc.shapes.push_back({0, {{3, {16, 8, 0}, {0, 0, 0}}}});
  ModelHandleEntry* model = Make(desc);
  ASSERT_NE(model, nullptr);
  model->shapeModes[0] = 1;
  model->shapeRates[0] = 0.5f;
  const float morphed[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {28, 24, 0}};
  EXPECT_EQ(Compare(Draw(model), Triangles(morphed), 0xFFFFFF), 0);
}

TEST_F(ModelD3D11Draw, SemiTransparentMeshBlendsOverTheScreen) {
  ModelHandleEntry* model = Make(QuadDesc({1.0f, 1.0f, 1.0f, 1.0f}, ModelSkin_Rigid));
  ASSERT_NE(model, nullptr);
  model->meshes[0].local.opacity = 0.5f;
  MV1_ChangeInfo_SetTree(&model->meshes[0].change);
  const float quad[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {20, 20, 0}};
  // Half of white over black.
  EXPECT_EQ(Compare(Draw(model), Triangles(quad), 0x808080), 0);
}

TEST_F(ModelD3D11Draw, ToonOutlineSurroundsTheMesh) {
  // A toon material: its own pass has no shader yet and is skipped; the
  // outline pass draws the back faces pushed out along the normals, which
  // point away from the centre.
  model_test::ModelDesc desc = QuadDesc({1.0f, 1.0f, 1.0f, 1.0f}, ModelSkin_Rigid);
  desc.materials[0].kind = 1;
  desc.materials[0].outlineWidth = 4;
  desc.materials[0].outlineColour[0] = 1;
  model_test::MeshDesc& mesh = desc.meshes[0];
  for (ModelMeshVertex& v : mesh.vertices) {
    v.normal[0] = v.position[0] > 0 ? 0.70710678f : -0.70710678f;
    v.normal[1] = v.position[1] > 0 ? 0.70710678f : -0.70710678f;
    v.normal[2] = 0;
  }
  // The outline triangles, wound so that they show their backs, which the
  // outline pass keeps.
  const Point a = Project(mesh.vertices[0].position), b = Project(mesh.vertices[2].position),
              c = Project(mesh.vertices[1].position);
  mesh.lists[0].outlineIndices = Cross(a, b, c) > 0 ? std::vector<uint16_t>{0, 1, 2, 1, 3, 2}
                                                    : std::vector<uint16_t>{0, 2, 1, 1, 2, 3};
  ModelHandleEntry* model = Make(desc);
  ASSERT_NE(model, nullptr);
  const float d = 20 + 4 * 0.70710678f;
  const float outline[4][3] = {{-d, -d, 0}, {d, -d, 0}, {-d, d, 0}, {d, d, 0}};
  EXPECT_EQ(Compare(Draw(model), Triangles(outline), 0xFF0000), 0);
  // Without a width and a minimum there is no outline.
  model->materials[0].outlineWidth = 0;
  EXPECT_EQ(Compare(Draw(model), {}, 0), 0);

  // 2D drawing after a model draw gets its own state back.
  model->materials[0].outlineWidth = 4;
  Draw(model);
  DrawFilledRectangleShape(2, 3, 12, 9, 0x00FF00);
  Graphics_FlushPending();
  const std::vector<uint32_t> after = d3d11_library_test::ReadDrawScreen(kWidth, kHeight);
  EXPECT_EQ(after[5 * kWidth + 6], 0x00FF00u);
  EXPECT_EQ(after[120 * kWidth + 160], 0xFF0000u);
}

}  // namespace
