// Test-built models drawn on the real Direct3D 9 device under Wine, each
// against the small reference rasteriser of the tests: rigid, skinned on
// two bones, morphed by a shape, semi-transparent, a toon outline; the same
// frame drawn on Direct3D 11; and the frame again after a lost device.
// Plain and toon meshes (unlit, or lit by up to three lights of any kind,
// with specular light and fog; toon meshes under more lights, kind 1's
// normal map and, lit, shadow maps per pixel) and
// outlines draw through the model shaders from the model buffers, the
// others through the fixed-function path; the shader draws are also
// compared with the fixed-function path's.
// Unless a test lights them, the meshes draw unlit, in their vertex colours. These tests start the
// library (Library_Initialize() through the sheet helper), so they take
// turns with the other window tests.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Direct3D11/GraphicsD3D11HandleObjects.h"
#include "Direct3D9/GraphicsD3D9HandleObjects.h"
#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/GraphicsD3D9Surface.h"
#include "Direct3D9/GraphicsD3D9Texture.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"
#include "Direct3D9/ModelD3D9Pack.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsLight.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsShader.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/Mask.h"
#include "Model/Model.h"
#include "Model/ModelDraw.h"
#include "Model/ModelPlatform.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/D3D9StateReadback.h"
#include "Support/LightSupport.h"
#include "Support/ModelBuilder.h"
#include "Support/RendererSheet.h"
#include "Support/ShadowMapSupport.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr uint32_t kBackground = 0x000000;  // the cleared screen

void Start(int selector) {
  renderer_sheet::StartLibrary(selector);
  SetLightingEnable(0);
  Graphics_Camera_LookAt({0, 0, -100}, {0, 0, 0}, {0, 1, 0});
}

class ModelD3D9Draw : public ::testing::Test {
 protected:
  void SetUp() override { Start(1); }
  void TearDown() override { Library_Terminate(); }
};

// The frame as drawn over the background.
std::vector<uint32_t> Draw(ModelHandleEntry* model) {
  ClearDrawScreenWhole();
  MV1_State.pendingModel = model;
  MV1_FlushPendingMeshDraw();
  Graphics_FlushPending();
  return d3d11_library_test::ReadDrawScreen(kWidth, kHeight);
}

int Compare(const std::vector<uint32_t>& picture, const std::vector<model_test::Triangle>& triangles,
            const model_test::Shade& shade) {
  return model_test::CountDiffering(picture, kWidth, kHeight, triangles, shade, kBackground);
}

// A quad of two triangles from (-20, -20) to (20, 20) at z = 0 in the
// vertex colour `argb`.
model_test::MeshDesc Quad(int skin, uint32_t argb) {
  model_test::MeshDesc mesh;
  mesh.useVertexDiffuse = 1;
  const float corners[4][2] = {{-20, -20}, {20, -20}, {-20, 20}, {20, 20}};
  mesh.vertices.resize(4);
  for (int v = 0; v < 4; ++v) {
    mesh.vertices[v].position[0] = corners[v][0];
    mesh.vertices[v].position[1] = corners[v][1];
    mesh.vertices[v].normal[2] = -1;
    mesh.vertices[v].diffuse = argb;
  }
  model_test::TriangleListDesc list;
  list.skinKind = skin;
  list.indices = {0, 2, 1, 1, 2, 3};
  if (skin == ModelSkin_Four || skin == ModelSkin_Eight) {
    // The right-hand vertices follow bone 1 halfway; the top left one has a
    // first weight of exactly 1, which follows bone 0 whatever the others say.
    const int per = skin == ModelSkin_Four ? 4 : 8;
    for (int v = 0; v < 4; ++v) {
      const bool right = corners[v][0] > 0;
      const uint8_t bones[8] = {0, 1, 1, 0, 1, 1, 1, 1};
      const float weights[8] = {right ? 0.5f : 1.0f, right ? 0.5f : 0.0f, v == 2 ? 0.75f : 0.0f, 0, 0, 0, 0, 0};
      list.boneIndices.insert(list.boneIndices.end(), bones, bones + per);
      list.boneWeights.insert(list.boneWeights.end(), weights, weights + per);
    }
    list.bones = {0, 1};
  }
  if (skin == ModelSkin_Free) {
    // The same as influence lists; the top left one's second influence
    // ends its list, so that it follows its first whatever comes after.
    list.maxInfluences = 3;
    for (int v = 0; v < 4; ++v) {
      const bool right = corners[v][0] > 0;
      const std::vector<ModelInfluence> influences =
          right ? std::vector<ModelInfluence>{{0, 0.5f}, {1, 0.5f}, {-1, 0}}
          : v == 2 ? std::vector<ModelInfluence>{{0, 1}, {-1, 0}, {1, 0.75f}}
                   : std::vector<ModelInfluence>{{0, 1}, {1, 0}, {-1, 0}};
      list.influences.insert(list.influences.end(), influences.begin(), influences.end());
    }
    list.bones = {0, 1};
  }
  mesh.lists.push_back(list);
  return mesh;
}

model_test::ModelDesc QuadDesc(uint32_t argb, int skin) {
  model_test::ModelDesc desc;
  desc.meshes = {Quad(skin, argb)};
  desc.noCulling = 1;
  return desc;
}

using model_test::Triangles;

// A white quad of an outlined toon material.
model_test::ModelDesc OutlinedDesc() {
  model_test::ModelDesc desc = QuadDesc(0xFFFFFFFF, ModelSkin_Rigid);
  model_test::MakeOutlinedToon(desc);
  // Direct3D 11's outline shader takes the vertex colour where the mesh
  // uses it, in place of the outline colour.
  desc.meshes[0].useVertexDiffuse = 0;
  return desc;
}

TEST_F(ModelD3D9Draw, RigidMeshAndALostDevice) {
  ModelHandleEntry* model = model_test::CreateDrawableModel(QuadDesc(0xFFFF8040, ModelSkin_Rigid));
  ASSERT_NE(model, nullptr);
  model->frames[0].world.m[0][3] = 30;  // the frame moved by its world matrix
  const float moved[4][3] = {{10, -20, 0}, {50, -20, 0}, {10, 20, 0}, {50, 20, 0}};
  const std::vector<uint32_t> picture = Draw(model);
  EXPECT_EQ(Compare(picture, Triangles(moved), 0xFF8040), 0);
  EXPECT_EQ(Draw(model), picture);

  // A lost device: everything made anew, the same frame.
  Graphics_D3D9_ReportDeviceLostOnceForTest();
  Graphics_Hardware_CheckDeviceLost_Platform();
  SetLightingEnable(0);
  EXPECT_EQ(Draw(model), picture);
  // And a screen-mode change.
  ASSERT_EQ(Graphics_Hardware_RestoreGraphSystem_Platform(1, kWidth, kHeight, 32, 60), 0);
  Graphics_Image_RestoreAllGraphs();
  SetLightingEnable(0);
  EXPECT_EQ(Draw(model), picture);
}

TEST_F(ModelD3D9Draw, SkinnedMeshFollowsItsBones) {
  for (int skin : {ModelSkin_Four, ModelSkin_Free}) {
    SCOPED_TRACE(skin);
    model_test::ModelDesc desc = QuadDesc(0xFF40FF80, skin);
    desc.frames = {model_test::FrameDesc{}, model_test::FrameDesc{}};
    ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
    ASSERT_NE(model, nullptr);
    model->frames[1].world.m[0][3] = 40;  // bone 1 moved: its half-weighted vertices move half as far
    model->frames[1].world.m[1][3] = -10;
    const float skinned[4][3] = {{-20, -20, 0}, {40, -25, 0}, {-20, 20, 0}, {40, 15, 0}};
    EXPECT_EQ(Compare(Draw(model), Triangles(skinned), 0x40FF80), 0);
    Handle_Delete(model->header.handle);
  }
}

TEST_F(ModelD3D9Draw, ShapeMorphMovesAVertex) {
  model_test::ModelDesc desc = QuadDesc(0xFFFFFFFF, ModelSkin_Rigid);
  desc.shapes.push_back({0, {{3, {16, 8, 0}, {0, 0, 0}}}});
  ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
  ASSERT_NE(model, nullptr);
  model->shapeModes[0] = 1;
  model->shapeRates[0] = 0.5f;
  const float morphed[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {28, 24, 0}};
  EXPECT_EQ(Compare(Draw(model), Triangles(morphed), 0xFFFFFF), 0);

  // The outline of a morphed mesh follows the morph, also without the mesh pass.
  model_test::ModelDesc outlined = OutlinedDesc();
  outlined.shapes = desc.shapes;
  ModelHandleEntry* toon = model_test::CreateDrawableModel(outlined);
  ASSERT_NE(toon, nullptr);
  toon->shapeModes[0] = 1;
  toon->shapeRates[0] = 0.5f;
  toon->meshPassOff = 1;
  const float d = 20 + 4 * 0.70710678f, e = 4 * 0.70710678f;
  const float outline[4][3] = {{-d, -d, 0}, {d, -d, 0}, {-d, d, 0}, {28 + e, 24 + e, 0}};
  EXPECT_EQ(Compare(Draw(toon), Triangles(outline), 0xFF0000), 0);
}

TEST_F(ModelD3D9Draw, SemiTransparentMeshBlendsOverTheScreen) {
  ModelHandleEntry* model = model_test::CreateDrawableModel(QuadDesc(0xFFFFFFFF, ModelSkin_Rigid));
  ASSERT_NE(model, nullptr);
  model->meshes[0].local.opacity = 0.5f;
  MV1_ChangeInfo_SetTree(&model->meshes[0].change);
  const float quad[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {20, 20, 0}};
  // Half of white over black (the texture factor's alpha, 127 of 255).
  EXPECT_EQ(Compare(Draw(model), Triangles(quad), 0x7F7F7F), 0);
}

TEST_F(ModelD3D9Draw, ToonOutlineAndTheLightingAfterIt) {
  ModelHandleEntry* model = model_test::CreateDrawableModel(OutlinedDesc());
  ASSERT_NE(model, nullptr);
  const float d = 20 + 4 * 0.70710678f;
  const float outline[4][3] = {{-d, -d, 0}, {d, -d, 0}, {-d, d, 0}, {d, d, 0}};
  // Depth is off: the outline, drawn after the mesh, covers it.
  EXPECT_EQ(Compare(Draw(model), Triangles(outline), 0xFF0000), 0);

  // The outline pass gives the device the core's lighting back, also when
  // no outline is drawn; outside it the mesh pass's switch stays.
  SetLightingEnable(1);
  model->materials[0].outlineWidth = 0;
  Draw(model);
  EXPECT_EQ(Graphics_D3D9_StateCache.lighting, 1);
  model->outlineOff = 1;
  Draw(model);
  EXPECT_EQ(Graphics_D3D9_StateCache.lighting, 0);
  model->outlineOff = 0;
  model->base->materials[0].kind = 0;
  SetLightingEnable(0);
  Draw(model);
  EXPECT_EQ(Graphics_D3D9_StateCache.lighting, 0);
  model->base->materials[0].kind = 1;

  // 2D drawing after a model draw gets its own state back.
  model->materials[0].outlineWidth = 4;
  Draw(model);
  DrawFilledRectangleShape(2, 3, 12, 9, 0x00FF00);
  Graphics_FlushPending();
  const std::vector<uint32_t> after = d3d11_library_test::ReadDrawScreen(kWidth, kHeight);
  EXPECT_EQ(after[5 * kWidth + 6], 0x00FF00u);
  EXPECT_EQ(after[120 * kWidth + 160], 0xFF0000u);
}

// The default light made a white one of 0.8 that meets the quad's normals
// at a cosine of 0.625; false without it.
bool LightAtAnAngle() {
  GraphicsLight* light = Graphics_Light_Get(Graphics_LightState.defaultLight);
  if (!light) return false;
  light->desc.direction = {0.78062475f, 0, 0.625f};
  light->desc.diffuse = {0.8f, 0.8f, 0.8f, 1};
  light->desc.ambient = light->desc.specular = {0, 0, 0, 0};
  light->changed = 1;
  Graphics_LightState.resendAll = 1;
  return true;
}

// One list of several, the mesh pass switched off, the wireframe switch,
// and a material texture.
TEST_F(ModelD3D9Draw, ListsPassesAndTextures) {
  // Two lists: the quad's left and right halves.
  model_test::ModelDesc desc = OutlinedDesc();
  model_test::TriangleListDesc right = desc.meshes[0].lists[0];
  desc.meshes[0].lists[0].indices = {0, 2, 1};
  right.indices = {1, 2, 3};
  right.outlineIndices.clear();
  desc.meshes[0].lists.push_back(right);
  desc.materials[0].kind = 0;
  ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
  ASSERT_NE(model, nullptr);
  const float quad[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {20, 20, 0}};
  EXPECT_EQ(Compare(Draw(model), Triangles(quad), 0xFFFFFF), 0);
  // The second list alone.
  ClearDrawScreenWhole();
  MV1_ApplyModelDrawState_Platform(model);
  MV1_RenderMesh_Platform(&model->meshes[0], 1);
  Graphics_FlushPending();
  EXPECT_EQ(Compare(d3d11_library_test::ReadDrawScreen(kWidth, kHeight), {{quad[1], quad[2], quad[3]}}, 0xFFFFFF), 0);

  // A toon material without its mesh pass: the outline alone, of the
  // first list only.
  model->base->materials[0].kind = 1;
  model->meshPassOff = 1;
  const float d = 20 + 4 * 0.70710678f;
  const float outline[4][3] = {{-d, -d, 0}, {d, -d, 0}, {-d, d, 0}, {d, d, 0}};
  EXPECT_EQ(Compare(Draw(model), Triangles(outline), 0xFF0000), 0);
  model->meshPassOff = 0;
  model->base->materials[0].kind = 0;

  // The constant layers: the library's and the model's, and the user's
  // with the user-shader switch where the device runs shaders.
  Draw(model);
  EXPECT_EQ(Graphics_D3D9_ConstBanks.layerMask, 5);
  MV1_State.useUserShaders = 1;
  Draw(model);
  EXPECT_EQ(Graphics_D3D9_ConstBanks.layerMask, Graphics_D3D9_Shaders.usable ? 13 : 5);
  MV1_State.useUserShaders = 0;

  model->wireframe = 1;
  Draw(model);
  EXPECT_EQ(Graphics_D3D9_StateCache.fillMode, D3DFILL_WIREFRAME);
  model->wireframe = 0;
  Draw(model);
  EXPECT_EQ(Graphics_D3D9_StateCache.fillMode, D3DFILL_SOLID);

  // The diffuse texture times the vertex colour.
  const int graph = d3d11_library_test::MakeGraph(4, 4, [](int, int) { return 0xFF20A0E0u; });
  ASSERT_GE(graph, 0);
  model_test::ModelDesc textured = QuadDesc(0xFFFFFFFF, ModelSkin_Rigid);
  textured.textures = {{graph, 0}};
  textured.materials[0].diffuseTexture = 0;
  ModelHandleEntry* texturedModel = model_test::CreateDrawableModel(textured);
  ASSERT_NE(texturedModel, nullptr);
  EXPECT_EQ(Compare(Draw(texturedModel), Triangles(quad), 0x20A0E0), 0);
}

// Through the mask screen: bytes of 0 let the model through, others keep
// the screen.
TEST_F(ModelD3D9Draw, MaskScreenKeepsWhatItCovers) {
  ModelHandleEntry* model = model_test::CreateDrawableModel(QuadDesc(0xFFFF8040, ModelSkin_Rigid));
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(SetupMaskScreen(), 0);
  const float quad[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {20, 20, 0}};
  for (int flag : {1, 0}) {
    SCOPED_TRACE(flag);
    ClearDrawScreenWhole();
    ASSERT_EQ(ClearMaskScreenTo(flag), 0);
    MV1_State.pendingModel = model;
    MV1_FlushPendingMeshDraw();
    Graphics_FlushPending();
    ASSERT_EQ(SetMaskScreenUse(0), 0);  // closes the bracket
    const std::vector<model_test::Triangle> drawn = flag ? std::vector<model_test::Triangle>{} : Triangles(quad);
    EXPECT_EQ(Compare(d3d11_library_test::ReadDrawScreen(kWidth, kHeight), drawn, 0xFF8040), 0);
    ASSERT_EQ(SetMaskScreenUse(1), 0);
  }
  ReleaseMaskScreen();
}

// Lit by one directional light of 0.8 at 0.625 onto the normals: a plain
// material by the device's lighting, the toon materials by the processor's
// for the fixed-function stages, their colour times the gradation ramp at
// that intensity.
TEST_F(ModelD3D9Draw, LitAndToonMeshes) {
  struct Case {
    const char* what;
    int kind, toonTexture, toonBlend, specularBlend, useVertexDiffuse;
    uint32_t colour;
  };
  const Case cases[] = {
      {"plain, lit by the device", 0, -1, 0, 0, 0, 0x7F4020},  // (1, 0.5, 0.25) x 0.5
      {"toon 2, stepped ramp multiplied", 2, -1, 2, 0, 1, 0x884422},  // (204, 102, 51) x 0xAA / 255
      {"toon 2, smooth ramp multiplied", 2, -2, 2, 0, 1, 0x804020},   // (204, 102, 51) x 160 / 255
      // By its alpha the opaque ramp stands alone; no specular is added.
      {"toon 1, stepped ramp by its alpha, specular added", 1, -1, 0, 1, 1, 0xAAAAAA},
      // The specular gradation by alpha: the opaque specular ramp, at 0
      // without specular light, takes the place of the diffuse one.
      {"toon 1, specular gradation by its alpha", 1, -1, 0, 0, 1, 0x000000},
  };
  SetLightingEnable(1);
  ASSERT_TRUE(LightAtAnAngle());
  const float quad[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {20, 20, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model_test::ModelDesc desc = QuadDesc(0xFFFF8040, ModelSkin_Rigid);
    desc.meshes[0].useVertexDiffuse = c.useVertexDiffuse;
    desc.materials[0].kind = c.kind;
    desc.materials[0].diffuse = {1, 0.5f, 0.25f, 1};
    desc.materials[0].toonDiffuseTexture = c.toonTexture;
    ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
    ASSERT_NE(model, nullptr);
    model->materials[0].toonDiffuseBlend = c.toonBlend;
    model->materials[0].toonSpecularBlend = c.specularBlend;
    // Without its buffers the toon mesh goes through the stages.
    MV1_ReleaseModelBaseBuffers_Platform(model->base);
    const std::vector<uint32_t> picture = Draw(model);
    EXPECT_EQ(Compare(picture, Triangles(quad), c.colour), 0);
    // Lit again from the mesh's colours, not from the last lighting's.
    EXPECT_EQ(Draw(model), picture);
    Handle_Delete(model->header.handle);
  }
}

// A second texture by its blend type on a plain material (unlit), and a
// sphere map added on a toon one (lit as above, through the stages).
TEST_F(ModelD3D9Draw, SecondTextureAndSphereMap) {
  struct Case {
    const char* what;
    int kind, blend, lighting;
    uint32_t colour;
  };
  const Case cases[] = {
      {"second texture multiplied", 0, 2, 0, 0x206080},  // 0x80 x (0x40, 0xC0, 0xFF)
      {"second texture added", 0, 1, 0, 0xC0FFFF},
      {"sphere map added, then the stepped ramp", 2, 1, 1, 0x9D5937},  // (204, 102, 51) + 0x20, x 0xAA / 255
  };
  ASSERT_TRUE(LightAtAnAngle());
  const float quad[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {20, 20, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLightingEnable(c.lighting);
    // The base's graphs go with it: made anew for each model.
    const int grey = d3d11_library_test::MakeGraph(4, 4, [](int, int) { return 0xFF808080u; });
    const int blue = d3d11_library_test::MakeGraph(4, 4, [](int, int) { return 0xFF40C0FFu; });
    const int dark = d3d11_library_test::MakeGraph(4, 4, [](int, int) { return 0xFF202020u; });
    ASSERT_GE(grey, 0);
    ASSERT_GE(blue, 0);
    ASSERT_GE(dark, 0);
    model_test::ModelDesc desc = QuadDesc(0xFFFF8040, ModelSkin_Rigid);
    desc.meshes[0].useVertexDiffuse = c.kind == 0 ? 0 : 1;
    desc.materials[0].kind = c.kind;
    desc.textures = {{c.kind == 0 ? grey : -1, 0}, {c.kind == 0 ? blue : dark, 0}};
    desc.materials[0].diffuseTexture = c.kind == 0 ? 0 : -1;
    ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
    ASSERT_NE(model, nullptr);
    ModelMaterial& material = model->materials[0];
    if (c.kind == 0) {
      // Unlit, the vertices' white shows the textures alone.
      for (int v = 0; v < 4; ++v) model->base->meshes[0].vertices[v].diffuse = 0xFFFFFFFF;
      material.textureCount = 2;
      material.secondTexture = 1;
      material.secondTextureBlend = c.blend;
    } else {
      material.sphereMapTexture = model->base->materials[0].sphereMapTexture = 1;
      material.sphereMode = c.blend;
      material.toonDiffuseBlend = 2;
      // Through the fixed-function stages.
      MV1_ReleaseModelBaseBuffers_Platform(model->base);
    }
    EXPECT_EQ(Compare(Draw(model), Triangles(quad), c.colour), 0);
    Handle_Delete(model->header.handle);
  }
}

// A plane of 8 x 8 quads over x, y in [-40, 40] that slopes away to the
// right (z = 0.75 x), so that depth, distance and the angle to the lights
// change across it; its normal (0.6, 0, -0.8) faces the camera. Skinned
// lists follow bone 1 (frame 1) alone.
model_test::ModelDesc SlopedGridDesc(int skin) {
  model_test::ModelDesc desc;
  desc.frames = {model_test::FrameDesc{}, model_test::FrameDesc{}};
  desc.noCulling = 1;
  desc.materials[0].diffuse = {1, 0.5f, 0.25f, 1};
  desc.materials[0].ambient = {0.5f, 0.5f, 1, 1};
  model_test::MeshDesc mesh;
  model_test::TriangleListDesc list;
  list.skinKind = skin;
  const int per = skin == ModelSkin_Eight ? 8 : 4;
  for (int row = 0; row <= 8; ++row)
    for (int column = 0; column <= 8; ++column) {
      ModelMeshVertex v{};
      v.position[0] = -40 + 10.0f * column;
      v.position[1] = -40 + 10.0f * row;
      v.position[2] = 0.75f * v.position[0];
      v.normal[0] = 0.6f;
      v.normal[2] = -0.8f;
      v.diffuse = 0xFF40C080;
      v.specular = 0xFF8080FF;
      mesh.vertices.push_back(v);
      if (skin != ModelSkin_Rigid) {
        for (int i = 0; i < per; ++i) {
          list.boneIndices.push_back(0);
          list.boneWeights.push_back(i == 0 ? 1.0f : 0.0f);
        }
      }
    }
  if (skin != ModelSkin_Rigid) list.bones = {1};
  for (int row = 0; row < 8; ++row)
    for (int column = 0; column < 8; ++column) {
      const auto at = [&](int r, int c) { return static_cast<uint16_t>(r * 9 + c); };
      const uint16_t quad[6] = {at(row, column),     at(row + 1, column), at(row, column + 1),
                                at(row, column + 1), at(row + 1, column), at(row + 1, column + 1)};
      list.indices.insert(list.indices.end(), quad, quad + 6);
    }
  mesh.lists.push_back(list);
  desc.meshes = {mesh};
  return desc;
}

// The lights of a case in place of every other, the default one switched off.
using light_support::Light;
using light_support::UseLights;

// A point light in front of the plane's upper left, fading with distance.
LightDesc NearbyPoint() {
  LightDesc light = Light(1, {-10, 10, -30}, {0, 0, 1}, {0.9f, 0.9f, 0.9f, 1});
  light.attenuation0 = 0.2f, light.attenuation1 = 0.01f, light.attenuation2 = 0.0005f;
  return light;
}

// A spot light whose cone edges fall on the plane.
LightDesc ConeSpot() { return Light(2, {0, 0, -60}, {0.1f, -0.1f, 1}, {0.9f, 0.9f, 0.9f, 1}); }

// How many pixels differ by more than 2 in a channel.
int CountChanged(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int differing = 0;
  for (size_t p = 0; p < a.size() && p < b.size(); ++p)
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((a[p] >> shift) & 0xFF) - static_cast<int>((b[p] >> shift) & 0xFF)) > 2) {
        ++differing;
        break;
      }
  return differing;
}


// The first list's processor copy and its hardware buffer: a list the
// shaders drew has no copy.
const ModelTriangleListBase& FirstList(const ModelHandleEntry& model) { return model.base->triangleLists[0]; }

// The model drawn again without its buffers, through the stages, which make
// the first list's processor copy `copy`: the shaders' picture within
// CountChanged's tolerance. The model is deleted.
void ExpectStagesDrawAlike(ModelHandleEntry* model, const std::vector<uint32_t>& shaded,
                           uint8_t* ModelTriangleListBase::*copy) {
  MV1_ReleaseModelBaseBuffers_Platform(model->base);
  const std::vector<uint32_t> staged = Draw(model);
  EXPECT_NE(FirstList(*model).*copy, nullptr);
  EXPECT_EQ(CountChanged(shaded, staged), 0);
  Handle_Delete(model->header.handle);
}

// A toon kind 2 mesh with a sphere map added, lit head-on, drawn by its
// shaders and by the stages: at an intensity of 1 the stages' ramp (the
// library's, at its top) and the shaders' (white) agree, and so does the
// order of sphere and ramp, so the frames are the same. Unlit, both kinds
// draw by their shaders at the top of their ramps.
TEST_F(ModelD3D9Draw, ToonShadersAndStagesAgreeHeadOn) {
  if (!Graphics_D3D9_Shaders.usable) GTEST_SKIP() << "the device runs no shaders";
  SetLightingEnable(1);
  ASSERT_TRUE(LightAtAnAngle());
  Graphics_Light_Get(Graphics_LightState.defaultLight)->desc.direction = {0, 0, 1};
  const int dark = d3d11_library_test::MakeGraph(4, 4, [](int, int) { return 0xFF202020u; });
  ASSERT_GE(dark, 0);
  model_test::ModelDesc desc = QuadDesc(0xFFFF8040, ModelSkin_Rigid);
  desc.meshes[0].useVertexDiffuse = 0;
  desc.materials[0].kind = 2;
  desc.materials[0].diffuse = {1, 0.5f, 0.25f, 1};
  desc.textures = {{dark, 0}};
  desc.materials[0].sphereMapTexture = 0;
  desc.materials[0].sphereMode = 1;
  desc.materials[0].toonDiffuseBlend = 2;
  ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
  ASSERT_NE(model, nullptr);
  const float quad[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {20, 20, 0}};
  const std::vector<uint32_t> shaded = Draw(model);
  EXPECT_EQ(FirstList(*model).fixedVertices, nullptr);
  // (1, 0.5, 0.25) x 0.8, plus 0x20.
  EXPECT_EQ(Compare(shaded, Triangles(quad), 0xEC8653), 0);
  ExpectStagesDrawAlike(model, shaded, &ModelTriangleListBase::fixedVertices);

  SetLightingEnable(0);
  for (int kind : {1, 2}) {
    SCOPED_TRACE(kind);
    desc.materials[0].kind = kind;
    desc.materials[0].sphereMapTexture = -1;
    model = model_test::CreateDrawableModel(desc);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(Compare(Draw(model), Triangles(quad), 0xFF8040), 0);
    EXPECT_EQ(FirstList(*model).fixedVertices, nullptr);
    Handle_Delete(model->header.handle);
  }
}

// A 256 x 8 ramp whose colour runs with x, each channel its own way, in `alpha`.
int GradientRamp(uint32_t alpha) {
  return d3d11_library_test::MakeGraph(256, 8, [alpha](int x, int) {
    return alpha << 24 | static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(255 - x / 2) << 8 | 0x60u;
  });
}

// The sloped plane in a toon kind with a specular colour: kind 1 on the
// library's smooth ramps, or over by their alpha on gradients; kind 2 on a
// gradient with a sphere map of its own colour at every texel.
model_test::ModelDesc ToonGridDesc(int skin, int kind, int diffuseBlend, int specularBlend, int sphereMode) {
  model_test::ModelDesc desc = SlopedGridDesc(skin);
  model_test::MaterialDesc& material = desc.materials[0];
  material.kind = kind;
  material.toonDiffuseBlend = diffuseBlend;
  material.toonSpecularBlend = specularBlend;
  material.specular = {0.5f, 0.75f, 1, 1};
  material.power = 8;
  if (kind == 1) {
    // The library's smooth ramps: a step would put its edge half a pixel apart.
    material.toonDiffuseTexture = material.toonSpecularTexture = -2;
    if (diffuseBlend == 0) {
      desc.textures = {{GradientRamp(0x80), 0}, {GradientRamp(0x40), 0}};
      material.toonDiffuseTexture = 0, material.toonSpecularTexture = 1;
    }
  } else {
    desc.textures = {{GradientRamp(0xFF), 0},
                     {d3d11_library_test::MakeGraph(8, 8, [](int x, int y) { return 0xFF000000u | (x * 0x1F) << 16 | (y * 0x1F) << 8 | 0x40u; }), 0}};
    material.toonDiffuseTexture = 0;
    if (sphereMode) material.sphereMapTexture = 1, material.sphereMode = sphereMode;
  }
  return desc;
}

// The toon plane with a normal map that bends its normals toward x and y
// by the texel, in a tangent frame along the slope.
model_test::ModelDesc NormalMappedToonGridDesc(int kind, int diffuseBlend, int specularBlend, int sphereMode) {
  model_test::ModelDesc desc = ToonGridDesc(ModelSkin_Rigid, kind, diffuseBlend, specularBlend, sphereMode);
  desc.textures.push_back({d3d11_library_test::MakeGraph(4, 4, [](int x, int y) {
                             return 0xFF0000E0u | static_cast<uint32_t>(0x50 + 0x20 * x) << 16 |
                                    static_cast<uint32_t>(0x50 + 0x20 * y) << 8;
                           }),
                           0});
  desc.materials[0].normalMapTexture = static_cast<int>(desc.textures.size()) - 1;
  for (model_test::TriangleListDesc& list : desc.meshes[0].lists)
    for (size_t v = 0; v < desc.meshes[0].vertices.size(); ++v)
      list.tangents.insert(list.tangents.end(), {0.8f, 0, 0.6f, 0, 1, 0});
  return desc;
}

// Which shaders draw a toon mesh: under more than three lights the
// per-pixel toon pixel shader of that many lights, in fog too, also for one
// light with the per-pixel switch.
TEST_F(ModelD3D9Draw, ToonMeshesUnderManyLightsTakeThePerPixelShaders) {
  if (!Graphics_D3D9_Shaders.usable) GTEST_SKIP() << "the device runs no shaders";
  struct Case {
    const char* what;
    int lights;
    bool fog, perPixelSwitch;
    int perPixelLights;  // the per-pixel toon shader's, 0: the stages draw
  };
  const Case cases[] = {
      {"five lights", 5, false, false, 5},
      {"five lights in fog", 5, true, false, 5},
      {"one light, the per-pixel switch", 1, false, true, 1},
  };
  SetLightingEnable(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<LightDesc> lights;
    for (int i = 0; i < c.lights; ++i) lights.push_back(Light(3, {0, 0, 0}, {0.1f * i, 0, 1}, {0.1f, 0.1f, 0.1f, 1}));
    UseLights(lights);
    SetFogEnable(c.fog);
    Graphics_DrawState.fogMode = c.fog ? 3 : 0;
    Graphics_Hardware_SetFogMode_Platform(c.fog ? 3 : 0);
    Graphics_D3D9_ModelShaderSelection.perPixelLighting = c.perPixelSwitch;
    ModelHandleEntry* model = model_test::CreateDrawableModel(ToonGridDesc(ModelSkin_Rigid, 2, 0, 0, 1));
    ASSERT_NE(model, nullptr);
    Draw(model);
    if (c.perPixelLights) {
      EXPECT_EQ(FirstList(*model).fixedVertices, nullptr);
      const D3D9ModelShaderTable& table = Graphics_D3D9_ModelShaders[D3D9ModelShader_PerPixelPixel];
      const int slot = MV1_D3D9_PerPixelToonPixelSlot(c.perPixelLights, 1, MV1_D3D9_ToonPixelVariant(2, 0, 0, 2), 0, 0);
      ASSERT_NE(table.objects, nullptr);
      EXPECT_NE(table.objects[slot], nullptr);
      EXPECT_EQ(Graphics_D3D9_StateCache.pixelShader, table.objects[slot]);
    } else {
      EXPECT_NE(FirstList(*model).fixedVertices, nullptr);
    }
    Handle_Delete(model->header.handle);
  }
  Graphics_D3D9_ModelShaderSelection.perPixelLighting = 0;
  SetFogEnable(0);
}

using light_support::UseLinearFog;

// A lost device keeps the fog, a camera of the game's own and a texture
// transform: the frame after the restore is the one before, and the
// device holds the transform again.
TEST_F(ModelD3D9Draw, FogCameraAndTextureTransformComeBackAfterALostDevice) {
  ModelHandleEntry* model = model_test::CreateDrawableModel(QuadDesc(0xFFFF8040, ModelSkin_Rigid));
  ASSERT_NE(model, nullptr);
  const std::vector<uint32_t> clear = Draw(model);
  Graphics_Camera_LookAt({25, 15, -110}, {5, 0, 0}, {0, 1, 0});
  UseLinearFog();
  Matrix4F transform{};
  for (int i = 0; i < 4; ++i) transform.m[i][i] = 0.5f;
  transform.m[2][0] = 0.25f;
  Graphics_Hardware_SetTextureTransform_Platform(1, &transform, 1);
  const std::vector<uint32_t> before = Draw(model);
  // Fogged and seen from elsewhere.
  EXPECT_GT(CountChanged(before, clear), 100);

  Graphics_D3D9_ReportDeviceLostOnceForTest();
  Graphics_Hardware_CheckDeviceLost_Platform();
  SetLightingEnable(0);
  const std::vector<uint32_t> after = Draw(model);
  EXPECT_EQ(CountChanged(after, before), 0);
  EXPECT_EQ(d3d9_test::RenderState(D3DRS_FOGENABLE), static_cast<DWORD>(TRUE));
  EXPECT_EQ(d3d9_test::RenderState(D3DRS_FOGCOLOR), 0x2060A0u);
  EXPECT_EQ(d3d9_test::StageState(1, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_COUNT3));
  D3DMATRIX held{};
  ASSERT_EQ(d3d9_test::Dev()->GetTransform(D3DTS_TEXTURE1, &held), D3D_OK);
  EXPECT_EQ(std::memcmp(&held, &transform, sizeof held), 0);
  D3DMATRIX view{};
  ASSERT_EQ(d3d9_test::Dev()->GetTransform(D3DTS_VIEW, &view), D3D_OK);
  EXPECT_EQ(std::memcmp(&view, &Graphics_CameraState.view.copy, sizeof view), 0);
  SetFogEnable(0);
  Graphics_Hardware_SetTextureTransform_Platform(0, &transform, 1);
  Handle_Delete(model->header.handle);
}

// A draw-target graph taller than the default depth buffer tests depths in
// a depth buffer of its own: the nearer quad, drawn first, stays in front.
// Only draw-target graphs have one.
TEST_F(ModelD3D9Draw, ADrawTargetGraphTallerThanTheScreenHidesWhatLiesBehind) {
  constexpr int kSize = 512;
  ASSERT_LT(Graphics_D3D9_Texture.depthHeight, kSize);
  const int graph = CreateDrawableGraph(kSize, kSize, 0);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(Graphics_D3D9_CheckDepthGraph(0, Graphics_Image_GetGraphEntry(graph, 0)), 0);
  EXPECT_EQ(Graphics_D3D9_CheckDepthGraph(0, nullptr), 0);
  const int plain = d3d11_library_test::MakeGraph(4, 4, [](int, int) { return 0xFF000000u; });
  EXPECT_EQ(Graphics_D3D9_CheckDepthGraph(0, Graphics_Image_GetGraphEntry(plain, 0)), -1);
  ASSERT_EQ(SetActiveDrawScreen(graph), 0);
  Graphics_Camera_LookAt({0, 0, -100}, {0, 0, 0}, {0, 1, 0});
  ModelHandleEntry* nearer = model_test::CreateDrawableModel(QuadDesc(0xFFFF0000, ModelSkin_Rigid));
  ModelHandleEntry* farther = model_test::CreateDrawableModel(QuadDesc(0xFF00FF00, ModelSkin_Rigid));
  ASSERT_NE(nearer, nullptr);
  ASSERT_NE(farther, nullptr);
  nearer->frames[0].world.m[2][3] = -10;
  farther->frames[0].world.m[2][3] = 10;
  for (ModelHandleEntry* model : {nearer, farther}) model->zEnable = model->zWriteEnable = 1;
  ClearDrawScreenWhole();
  for (ModelHandleEntry* model : {nearer, farther}) {
    MV1_State.pendingModel = model;
    MV1_FlushPendingMeshDraw();
  }
  Graphics_FlushPending();
  const std::vector<uint32_t> picture = d3d11_library_test::ReadDrawScreen(kSize, kSize);
  ASSERT_EQ(picture.size(), static_cast<size_t>(kSize * kSize));
  EXPECT_EQ(picture[kSize / 2 * kSize + kSize / 2], 0xFF0000u);
  SetActiveDrawScreen(-2);
  Handle_Delete(nearer->header.handle);
  Handle_Delete(farther->header.handle);
  DeleteGraphHandle(graph);
  DeleteGraphHandle(plain);
}

// Five lights of every kind, lit on.
void UseFiveDimLights() {
  SetLightingEnable(1);
  LightDesc soft = ConeSpot();
  soft.falloff = 3, soft.theta = 0.1f, soft.phi = 1.0f;
  soft.diffuse = {0.2f, 0.1f, 0.2f, 1};
  std::vector<LightDesc> lights = {Light(1, {-10, 10, -30}, {0, 0, 1}, {0.1f, 0.1f, 0.2f, 1}),
                                   Light(3, {0, 0, 0}, {0.5f, 0.3f, 0.8f}, {0.1f, 0.2f, 0.1f, 1}), soft,
                                   Light(3, {0, 0, 0}, {-0.2f, -0.4f, 0.9f}, {0.2f, 0.05f, 0.05f, 1}),
                                   Light(1, {30, -20, -40}, {0, 0, 1}, {0.05f, 0.15f, 0.05f, 1})};
  // Dim, that the sums stay below white.
  for (LightDesc& light : lights) light.ambient = {0, 0, 0, 0}, light.specular = {0.2f, 0.2f, 0.2f, 1};
  UseLights(lights);
}

// The same models on Direct3D 11 and Direct3D 9 differ only along edges (a
// pixel whose centre lies on an edge may go either way; the outline's are
// longer), at most 2 pixels per pixel of edge length, and elsewhere by at
// most 2 in a channel (the blends round apart; 3 with specular light).
// Direct3D 9 takes pixel centres at whole coordinates, Direct3D 11 half a
// pixel right and down: under the steep slopes of attenuated lights the
// Direct3D 9 frame is compared where Direct3D 11 samples, as the mean of
// the four pixels around each Direct3D 11 centre.
TEST(ModelD3D9AndD3D11, DrawTheSameFrames) {
  struct Case {
    const char* what;
    model_test::ModelDesc (*desc)();
    void (*change)(ModelHandleEntry* model);
    int channel = 2;  // the difference a channel may have off the edges
    bool atCentres = false;  // Direct3D 9 taken at Direct3D 11's pixel centres
  };
  // Made once the camera is set: the outline's winding depends on it.
  const Case cases[] = {
      {"rigid", [] { return QuadDesc(0xFFFF8040, ModelSkin_Rigid); }, [](ModelHandleEntry*) {}},
      {"skinned",
       [] {
         model_test::ModelDesc desc = QuadDesc(0xFF40FF80, ModelSkin_Four);
         desc.frames = {model_test::FrameDesc{}, model_test::FrameDesc{}};
         // Weights that sum to 1: the device sums a first weight of 1 with the others.
         desc.meshes[0].lists[0].boneWeights[2 * 4 + 2] = 0;
         return desc;
       },
       [](ModelHandleEntry* model) { model->frames[1].world.m[0][3] = 40; }},
      {"semi-transparent", [] { return QuadDesc(0xFFFFFFFF, ModelSkin_Rigid); },
       [](ModelHandleEntry* model) {
         model->meshes[0].local.opacity = 0.5f;
         MV1_ChangeInfo_SetTree(&model->meshes[0].change);
       }},
      {"toon outline", OutlinedDesc, [](ModelHandleEntry*) {}},
      // Lit by the shaders of both back ends (the Direct3D 9 fixed-function
      // pipeline would divide by a zero attenuation).
      {"point and directional lights", [] { return SlopedGridDesc(ModelSkin_Rigid); },
       [](ModelHandleEntry*) {
         SetLightingEnable(1);
         UseLights({Light(1, {-10, 10, -30}, {0, 0, 1}, {0.6f, 0.6f, 0.6f, 1}),
                    Light(3, {0, 0, 0}, {0.5f, 0.3f, 0.8f}, {0.3f, 0.4f, 0.5f, 1})});
       }},
      {"point light of no attenuation", [] { return SlopedGridDesc(ModelSkin_Rigid); },
       [](ModelHandleEntry*) {
         LightDesc light = Light(1, {-10, 10, -30}, {0, 0, 1}, {0.5f, 0.5f, 0.5f, 1});
         light.attenuation0 = 0;
         UseLights({light});
       }},
      {"specular point, linear fog",
       [] {
         model_test::ModelDesc desc = SlopedGridDesc(ModelSkin_Four);
         desc.materials[0].specular = {0.5f, 0.75f, 1, 1};
         desc.materials[0].power = 8;
         return desc;
       },
       [](ModelHandleEntry*) {
         UseLights({Light(1, {-10, 10, -30}, {0, 0, 1}, {0.6f, 0.6f, 0.6f, 1})});
         UseLinearFog();
       },
       // The specular power rounds apart.
       3},
      {"attenuated point light", [] { return SlopedGridDesc(ModelSkin_Rigid); },
       [](ModelHandleEntry*) {
         SetLightingEnable(1);
         UseLights({NearbyPoint()});
       },
       1, true},
      {"attenuated spot light with a falloff", [] { return SlopedGridDesc(ModelSkin_Rigid); },
       [](ModelHandleEntry*) {
         SetLightingEnable(1);
         LightDesc soft = ConeSpot();
         soft.falloff = 3, soft.theta = 0.1f, soft.phi = 1.0f, soft.attenuation1 = 0.005f;
         UseLights({soft});
       },
       1, true},
  };
  // The toon kinds by their shaders on both back ends, compared at Direct3D
  // 11's pixel centres: their ramps' slopes turn the half pixel between the
  // centres into a few levels.
  const auto lightPair = [](ModelHandleEntry*) {
    SetLightingEnable(1);
    UseLights({Light(1, {-10, 10, -30}, {0, 0, 1}, {0.6f, 0.6f, 0.6f, 1}),
               Light(3, {0, 0, 0}, {0.5f, 0.3f, 0.8f}, {0.3f, 0.4f, 0.5f, 1})});
  };
  const auto manyLights = [](ModelHandleEntry*) { UseFiveDimLights(); };
  const Case toonCases[] = {
      {"toon 1, ramps multiplied and added", [] { return ToonGridDesc(ModelSkin_Rigid, 1, 2, 1, 0); }, lightPair, 2, true},
      {"toon 1, ramps over by their alpha, eight bones",
       [] { return ToonGridDesc(ModelSkin_Eight, 1, 0, 0, 0); }, lightPair, 2, true},
      {"toon 1, three lights",
       [] { return ToonGridDesc(ModelSkin_Rigid, 1, 2, 0, 0); },
       [](ModelHandleEntry*) {
         SetLightingEnable(1);
         LightDesc soft = ConeSpot();
         soft.falloff = 3, soft.theta = 0.1f, soft.phi = 1.0f;
         UseLights({Light(1, {-10, 10, -30}, {0, 0, 1}, {0.4f, 0.4f, 0.4f, 1}),
                    Light(3, {0, 0, 0}, {0.5f, 0.3f, 0.8f}, {0.3f, 0.4f, 0.5f, 1}), soft});
       },
       3, true},
      {"toon 1 unlit, four bones, linear fog", [] { return ToonGridDesc(ModelSkin_Four, 1, 2, 1, 0); },
       [](ModelHandleEntry*) {
         SetLightingEnable(0);
         UseLinearFog();
       },
       3, true},
      {"toon 2, sphere map added", [] { return ToonGridDesc(ModelSkin_Rigid, 2, 0, 0, 1); }, lightPair, 2, true},
      {"toon 1, vertex colours",
       [] {
         model_test::ModelDesc desc = ToonGridDesc(ModelSkin_Rigid, 1, 2, 1, 0);
         desc.meshes[0].useVertexDiffuse = 1;
         return desc;
       },
       [](ModelHandleEntry* model) {
         model->base->meshes[0].useVertexSpecular = 1;
         SetLightingEnable(1);
         UseLights({Light(1, {-10, 10, -30}, {0, 0, 1}, {0.6f, 0.6f, 0.6f, 1})});
       },
       2, true},
      {"toon 2, sphere map multiplied, four bones", [] { return ToonGridDesc(ModelSkin_Four, 2, 0, 0, 2); },
       lightPair, 2, true},
      {"toon 2 unlit: no sphere map", [] { return ToonGridDesc(ModelSkin_Rigid, 2, 0, 0, 2); },
       [](ModelHandleEntry*) { SetLightingEnable(0); }, 2, true},
      // More than three lights: lit per pixel on both back ends.
      {"toon 1 per pixel, four lights, specular added", [] { return ToonGridDesc(ModelSkin_Rigid, 1, 2, 1, 0); },
       manyLights, 2, true},
      {"toon 1 per pixel, ramps over by their alpha", [] { return ToonGridDesc(ModelSkin_Four, 1, 0, 0, 0); },
       manyLights, 2, true},
      {"toon 2 per pixel, sphere map added", [] { return ToonGridDesc(ModelSkin_Rigid, 2, 0, 0, 1); }, manyLights, 2,
       true},
      {"toon 2 by the ambient alone", [] { return ToonGridDesc(ModelSkin_Rigid, 2, 0, 0, 1); },
       [](ModelHandleEntry*) {
         SetLightingEnable(1);
         UseLights({});
       },
       3, true},
      // Kind 1 lit by its normal map per pixel; kind 2 draws without it.
      {"toon 1, a normal map, two lights", [] { return NormalMappedToonGridDesc(1, 2, 1, 0); }, lightPair, 2, true},
      {"toon 1, a normal map, ramps over by their alpha", [] { return NormalMappedToonGridDesc(1, 0, 0, 0); },
       lightPair, 2, true},
      {"toon 2, a normal map, two lights", [] { return NormalMappedToonGridDesc(2, 0, 0, 1); }, lightPair, 2, true},
      {"toon 1 unlit, a normal map", [] { return NormalMappedToonGridDesc(1, 2, 1, 0); },
       [](ModelHandleEntry*) { SetLightingEnable(0); }, 3, true},
      {"toon 1 per pixel, five lights, linear fog", [] { return ToonGridDesc(ModelSkin_Rigid, 1, 2, 1, 0); },
       [](ModelHandleEntry*) {
         UseFiveDimLights();
         UseLinearFog();
       },
       2, true},
      {"toon 2 per pixel, five lights, linear fog, a normal map", [] { return NormalMappedToonGridDesc(2, 0, 0, 2); },
       [](ModelHandleEntry*) {
         UseFiveDimLights();
         UseLinearFog();
       },
       2, true},
      // Unlit, shadow maps shade nothing.
      {"toon 1 unlit under a shadow map", [] { return ToonGridDesc(ModelSkin_Rigid, 1, 2, 1, 0); },
       [](ModelHandleEntry*) {
         SetLightingEnable(0);
         const int map = shadow_map_support::MakeShadowMap(Graphics_GetBackendSelector() == 1
                                                               ? Graphics_D3D9_CreateShadowMapTextures
                                                               : Graphics_D3D11_CreateShadowMapTextures);
         ASSERT_GE(map, 0);
         ASSERT_EQ(SetUseShadowMap(0, map), 0);
       },
       3, true},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), std::begin(toonCases), std::end(toonCases));
  std::vector<std::vector<uint32_t>> pictures[2];
  for (int selector : {2, 1}) {
    Start(selector);
    for (const Case& c : all) {
      ModelHandleEntry* model = model_test::CreateDrawableModel(c.desc());
      ASSERT_NE(model, nullptr);
      c.change(model);
      pictures[selector - 1].push_back(Draw(model));
      // Direct3D 9 drew it by the shaders.
      if (selector == 1) {
        EXPECT_EQ(FirstList(*model).fixedVertices, nullptr) << c.what;
      }
      Handle_Delete(model->header.handle);
      SetFogEnable(0);
      SetUseShadowMap(0, -1);
    }
    Library_Terminate();
  }
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].what);
    const std::vector<uint32_t>& d3d9 = pictures[0][i];
    const std::vector<uint32_t>& d3d11 = pictures[1][i];
    ASSERT_EQ(d3d9.size(), d3d11.size());
    const auto channel = [](uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); };
    int differing = 0;
    for (size_t p = 0; p < d3d9.size(); ++p) {
      const size_t x = p % kWidth, y = p / kWidth;
      // Along the model's edges the mean would take in the background.
      const bool inside = x + 1 < kWidth && y + 1 < kHeight && d3d9[p] != kBackground &&
                          d3d9[p + 1] != kBackground && d3d9[p + kWidth] != kBackground &&
                          d3d9[p + kWidth + 1] != kBackground;
      for (int shift : {0, 8, 16}) {
        int expected = channel(d3d9[p], shift);
        if (all[i].atCentres && inside)
          expected = (expected + channel(d3d9[p + 1], shift) + channel(d3d9[p + kWidth], shift) +
                      channel(d3d9[p + kWidth + 1], shift) + 2) / 4;
        if (std::abs(expected - channel(d3d11[p], shift)) > all[i].channel) {
          ++differing;
          break;
        }
      }
    }
    EXPECT_LE(differing, 2 * 4 * 60);
  }
}


// Rigid, four- and eight-bone meshes, a toon outline and a morphed mesh
// drawn by the model shaders from the buffers (no processor copy is made),
// each the frame the fixed-function path draws once the buffers are gone,
// and meshes lit by a directional light; free-bone meshes never take the
// shaders.
TEST_F(ModelD3D9Draw, ShadersDrawFromTheModelBuffers) {
  if (!Graphics_D3D9_Shaders.usable) GTEST_SKIP() << "the device runs no shaders";
  struct Case {
    const char* what;
    int skin;
    bool outlined;
  };
  const float moved[4][3] = {{-20, -20, 0}, {40, -25, 0}, {-20, 20, 0}, {40, 15, 0}};
  const float d = 20 + 4 * 0.70710678f;
  const float outline[4][3] = {{-d, -d, 0}, {d, -d, 0}, {-d, d, 0}, {d, d, 0}};
  const Case cases[] = {{"rigid", ModelSkin_Rigid, false},
                        {"four bones", ModelSkin_Four, false},
                        {"eight bones", ModelSkin_Eight, false},
                        {"toon outline", ModelSkin_Rigid, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model_test::ModelDesc desc = c.outlined ? OutlinedDesc() : QuadDesc(0xFF40FF80, c.skin);
    desc.frames = {model_test::FrameDesc{}, model_test::FrameDesc{}};
    ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
    ASSERT_NE(model, nullptr);
    ASSERT_NE(FirstList(*model).vertexBuffer, nullptr);
    if (c.skin != ModelSkin_Rigid) {
      model->frames[1].world.m[0][3] = 40;
      model->frames[1].world.m[1][3] = -10;
    } else if (!c.outlined) {
      // The rigid mesh moved by its frame as far as bone 1 moves the others.
      model->frames[0].world.m[0][3] = 10;
    }
    const std::vector<uint32_t> shaded = Draw(model);
    if (c.outlined) {
      EXPECT_EQ(Compare(shaded, Triangles(outline), 0xFF0000), 0);
      // Neither the toon mesh pass nor the outline was the fixed-function path's.
      EXPECT_EQ(FirstList(*model).fixedVertices, nullptr);
      EXPECT_EQ(FirstList(*model).outlineVertices, nullptr);
    } else {
      const float rigid[4][3] = {{-10, -20, 0}, {30, -20, 0}, {-10, 20, 0}, {30, 20, 0}};
      EXPECT_EQ(Compare(shaded, Triangles(c.skin == ModelSkin_Rigid ? rigid : moved), 0x40FF80), 0);
      EXPECT_EQ(FirstList(*model).fixedVertices, nullptr);
    }
    EXPECT_EQ(Graphics_D3D9_StateCache.vertexBuffer, FirstList(*model).vertexBuffer->platform[0]);
    MV1_ReleaseModelBaseBuffers_Platform(model->base);
    EXPECT_EQ(Draw(model), shaded);
    EXPECT_NE(FirstList(*model).fixedVertices, nullptr);
    Handle_Delete(model->header.handle);
  }
  // The ordinary pairs drew all of them: the per-pixel pairs' code, some
  // 5.4 MB, was never unpacked.
  EXPECT_EQ(Graphics_D3D9_ModelShaders[D3D9ModelShader_PerPixelPixel].code, nullptr);

  // A morphed mesh from the instance's own buffer, filled by the shape update.
  model_test::ModelDesc shaped = QuadDesc(0xFFFFFFFF, ModelSkin_Rigid);
  shaped.shapes.push_back({0, {{3, {16, 8, 0}, {0, 0, 0}}}});
  ModelHandleEntry* morphed = model_test::CreateDrawableModel(shaped);
  ASSERT_NE(morphed, nullptr);
  ASSERT_NE(morphed->meshes[0].triangleLists, nullptr);
  EXPECT_NE(morphed->meshes[0].triangleLists[0].vertexBuffer, nullptr);
  morphed->shapeModes[0] = 1;
  morphed->shapeRates[0] = 0.5f;
  const float moved3[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {28, 24, 0}};
  const std::vector<uint32_t> morphedPicture = Draw(morphed);
  EXPECT_EQ(Compare(morphedPicture, Triangles(moved3), 0xFFFFFF), 0);
  EXPECT_EQ(FirstList(*morphed).fixedVertices, nullptr);
  MV1_ReleaseModelBaseBuffers_Platform(morphed->base);
  EXPECT_EQ(morphed->meshes[0].triangleLists[0].vertexBuffer, nullptr);
  EXPECT_EQ(Draw(morphed), morphedPicture);
  Handle_Delete(morphed->header.handle);

  model_test::ModelDesc freeBones = QuadDesc(0xFF40FF80, ModelSkin_Free);
  freeBones.frames = {model_test::FrameDesc{}, model_test::FrameDesc{}};
  ModelHandleEntry* model = model_test::CreateDrawableModel(freeBones);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(FirstList(*model).vertexBuffer, nullptr);
  Handle_Delete(model->header.handle);
  // Lit by a directional light in the vertex shader, as the device lights
  // the fixed-function path: (1, 0.5, 0.25) x 0.5.
  SetLightingEnable(1);
  ASSERT_TRUE(LightAtAnAngle());
  for (int skin : {ModelSkin_Rigid, ModelSkin_Eight}) {
    SCOPED_TRACE(skin);
    model_test::ModelDesc lit = QuadDesc(0xFFFF8040, skin);
    lit.frames = {model_test::FrameDesc{}, model_test::FrameDesc{}};
    lit.meshes[0].useVertexDiffuse = 0;
    lit.materials[0].diffuse = {1, 0.5f, 0.25f, 1};
    model = model_test::CreateDrawableModel(lit);
    ASSERT_NE(model, nullptr);
    const float quad[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {20, 20, 0}};
    EXPECT_EQ(Compare(Draw(model), Triangles(quad), 0x7F4020), 0);
    EXPECT_EQ(FirstList(*model).fixedVertices, nullptr);
    Handle_Delete(model->header.handle);
  }
  // Two and three lights, straight onto the normals at 0.25 and 0.125 more:
  // 0.75 and 0.875 of the material, by the shaders and by the device alike.
  const uint32_t sums[2] = {0xBF5F30, 0xDF6F38};
  for (int extra = 0; extra < 2; ++extra) {
    SCOPED_TRACE(extra + 2);
    const int light = CreateDirectionalLight({0, 0, 1});
    ASSERT_GE(light, 0);
    GraphicsLight* added = Graphics_Light_Get(light);
    added->desc.diffuse = {0.25f / (extra + 1), 0.25f / (extra + 1), 0.25f / (extra + 1), 1};
    added->desc.ambient = added->desc.specular = {0, 0, 0, 0};
    added->changed = 1;
    Graphics_LightState.resendAll = 1;
    model_test::ModelDesc lit = QuadDesc(0xFFFF8040, ModelSkin_Rigid);
    lit.meshes[0].useVertexDiffuse = 0;
    lit.materials[0].diffuse = {1, 0.5f, 0.25f, 1};
    model = model_test::CreateDrawableModel(lit);
    ASSERT_NE(model, nullptr);
    const float quad[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {20, 20, 0}};
    EXPECT_EQ(Compare(Draw(model), Triangles(quad), sums[extra]), 0);
    EXPECT_EQ(FirstList(*model).fixedVertices, nullptr);
    MV1_ReleaseModelBaseBuffers_Platform(model->base);
    EXPECT_EQ(Compare(Draw(model), Triangles(quad), sums[extra]), 0);
    Handle_Delete(model->header.handle);
  }
  // The light numbers the shader choice counts are the packs'.
  EXPECT_EQ(MV1_D3D9_VertexIndex(0, 3, 3, 0, 0, 0), 2 * Graphics_D3D9_ShaderPacks.triple[3 * 16 + 3 * 4]);
  EXPECT_EQ(MV1_D3D9_VertexIndex(0, 3, 2, 1, 0, 0), 2 * Graphics_D3D9_ShaderPacks.triple[3 * 16 + 2 * 4 + 1]);
  EXPECT_EQ(MV1_D3D9_PixelIndex(3, 3, 3), 2 * Graphics_D3D9_ShaderPacks.kindTriple[2 * 9 + 2 * 3 + 2]);
  EXPECT_EQ(MV1_D3D9_PixelIndex(3, 2, 1), 2 * Graphics_D3D9_ShaderPacks.kindTriple[2 * 9 + 1 * 3 + 1]);
}

// Point and spot lights, their attenuation, range and cone, specular light,
// fog, and lighting by the ambient alone, drawn by the model shaders from the
// buffers and then by the device's fixed-function lighting: the same frame;
// the outline in fog likewise.
TEST_F(ModelD3D9Draw, ShadersLightLikeTheDevice) {
  if (!Graphics_D3D9_Shaders.usable) GTEST_SKIP() << "the device runs no shaders";
  struct Case {
    const char* what;
    int skin;
    std::vector<LightDesc> lights;
    int fogMode;  // 0 no fog
    float power;  // 0: no specular
    int vertexColours;
  };
  const LightDesc nearby = NearbyPoint(), spot = ConeSpot();
  LightDesc ranged = Light(1, {0, 0, -20}, {0, 0, 1}, {0.9f, 0.9f, 0.9f, 1});
  ranged.range = 45;
  // Dim enough that colour and specular light stay below white: the device
  // fogs their unclamped sum, the shaders the clamped one.
  LightDesc dim = Light(1, {-10, 10, -30}, {0, 0, 1}, {0.3f, 0.3f, 0.3f, 1});
  dim.specular = {0.3f, 0.3f, 0.3f, 1};
  LightDesc soft = spot;
  soft.falloff = 3, soft.theta = 0.1f, soft.phi = 1.0f, soft.attenuation1 = 0.005f;
  const LightDesc sideways = Light(3, {0, 0, 0}, {0.5f, 0.3f, 0.8f}, {0.3f, 0.4f, 0.5f, 1});
  const Case cases[] = {
      {"point", ModelSkin_Rigid, {nearby}, 0, 0, 0},
      {"point past its range", ModelSkin_Rigid, {ranged}, 0, 0, 0},
      {"spot", ModelSkin_Rigid, {spot}, 0, 0, 0},
      {"spot with a falloff", ModelSkin_Rigid, {soft}, 0, 0, 0},
      {"directional, spot and point", ModelSkin_Rigid, {nearby, sideways, spot}, 0, 0, 0},
      {"two points, four bones", ModelSkin_Four, {nearby, ranged}, 0, 0, 0},
      {"spot and point, eight bones", ModelSkin_Eight, {soft, nearby}, 0, 0, 0},
      {"specular point", ModelSkin_Rigid, {nearby}, 0, 8, 0},
      {"specular spot and directional, vertex colours", ModelSkin_Rigid, {spot, sideways}, 0, 20, 1},
      {"ambient alone", ModelSkin_Rigid, {}, 0, 0, 0},
      {"exponential fog", ModelSkin_Rigid, {sideways}, 1, 0, 0},
      {"squared exponential fog, four bones", ModelSkin_Four, {nearby}, 2, 0, 0},
      {"linear fog, specular", ModelSkin_Rigid, {dim}, 3, 8, 0},
  };
  SetLightingEnable(1);
  Graphics_D3D9_StateCache_SetAmbient(0xFF402010);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseLights(c.lights);
    SetFogEnable(c.fogMode != 0);
    Graphics_DrawState.fogMode = c.fogMode;
    Graphics_Hardware_SetFogMode_Platform(c.fogMode);
    Graphics_Hardware_SetFogColor_Platform(0x2060A0);
    Graphics_Hardware_SetFogStartEnd_Platform(60, 150);
    Graphics_D3D9_StateCache_SetFogDensity(0.008f);
    model_test::ModelDesc desc = SlopedGridDesc(c.skin);
    desc.materials[0].power = c.power;
    desc.materials[0].emissive = {0.05f, 0.1f, 0, 0};
    if (c.power > 0) desc.materials[0].specular = {0.5f, 0.75f, 1, 1};
    desc.meshes[0].useVertexDiffuse = c.vertexColours;
    ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
    ASSERT_NE(model, nullptr);
    model->base->meshes[0].useVertexSpecular = c.vertexColours;
    model->frames[1].world.m[0][3] = 5;
    const std::vector<uint32_t> shaded = Draw(model);
    EXPECT_EQ(FirstList(*model).fixedVertices, nullptr);
    EXPECT_NE(shaded[120 * kWidth + 160], kBackground);
    ExpectStagesDrawAlike(model, shaded, &ModelTriangleListBase::fixedVertices);
  }
  // The outline in each fog mode, by its shaders and by the device.
  for (int fogMode = 1; fogMode <= 3; ++fogMode) {
    SCOPED_TRACE(fogMode);
    Graphics_DrawState.fogMode = fogMode;
    Graphics_Hardware_SetFogMode_Platform(fogMode);
    SetFogEnable(1);
    ModelHandleEntry* model = model_test::CreateDrawableModel(OutlinedDesc());
    ASSERT_NE(model, nullptr);
    model->meshPassOff = 1;
    const std::vector<uint32_t> shaded = Draw(model);
    EXPECT_EQ(FirstList(*model).outlineVertices, nullptr);
    EXPECT_NE(shaded[120 * kWidth + 160], 0xFF0000u);  // fogged
    ExpectStagesDrawAlike(model, shaded, &ModelTriangleListBase::outlineVertices);
  }
  SetFogEnable(0);
}

// Instanced batches of an instancing base: each copy of the list in the
// buffer follows the matrices of its instance, a batch carries as many
// instances as the buffer holds copies of, and a model with no queued
// instance draws nothing; the outline pass alike. The quads are a quarter
// size, moved apart.
TEST_F(ModelD3D9Draw, InstancedBatchesDrawEveryInstance) {
  if (!Graphics_D3D9_Shaders.usable) GTEST_SKIP() << "the device runs no shaders";
  struct Case {
    const char* what;
    int skin, perBuffer, instances, draws;
    bool outlined = false;  // the toon outline alone
    int frameOffset = 1;    // where the frames' matrices start in a block of three
  };
  const Case cases[] = {
      {"rigid, four to a buffer", ModelSkin_Rigid, 4, 6, 2},
      {"four bones, three to a buffer", ModelSkin_Four, 3, 5, 2},
      {"rigid, none queued", ModelSkin_Rigid, 4, 0, 0},
      {"rigid, 130 of 54 to a buffer", ModelSkin_Rigid, 54, 130, 3},
      {"toon outline, two to a buffer", ModelSkin_Rigid, 2, 2, 1, true},
      // Frame 1's matrix would lie past the block: nothing is read or drawn.
      {"four bones, a bone outside the block", ModelSkin_Four, 3, 2, 0, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model_test::ModelDesc desc = c.outlined ? OutlinedDesc() : QuadDesc(0xFF40FF80, c.skin);
    desc.frames = {model_test::FrameDesc{}, model_test::FrameDesc{}};
    desc.instancing = 1;
    desc.instancesPerBuffer = c.perBuffer;
    // A block of three matrices per instance, the frames' from the second on.
    desc.matricesPerInstance = 3;
    desc.frameMatrixOffset = c.frameOffset;
    ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
    ASSERT_NE(model, nullptr);
    ASSERT_NE(FirstList(*model).vertexBuffer, nullptr);
    model->meshPassOff = c.outlined;
    // Instance k at column k % 13, row k / 13 of a grid 12 apart (the big
    // case) or 30 apart in two rows; bone 1 further right by 40 (a quarter
    // of it at this scale, halfway for the right-hand vertices).
    const bool big = c.instances > 13;
    const float spacing = big ? 6.0f : 30.0f, scale = big ? 0.1f : 0.25f;
    const int columns = big ? 13 : 3;
    std::vector<Matrix3x4F> matrices(static_cast<size_t>(3 * std::max(c.instances, 1)));
    std::vector<std::array<float, 2>> places;
    for (int k = 0; k < c.instances; ++k) {
      const float x = (k % columns - (columns - 1) / 2.0f) * spacing, y = (k / columns - (big ? 4.5f : 0.5f)) * spacing;
      places.push_back({x, y});
      for (int m = 0; m < 3; ++m) {
        Matrix3x4F& matrix = matrices[static_cast<size_t>(3 * k + m)];
        matrix = {};
        for (int r = 0; r < 3; ++r) matrix.m[r][r] = scale;
        // The block's first matrix is no frame's: off the screen.
        matrix.m[0][3] = x + (m == 2 ? 40 * scale : 0) + (m == 0 ? 500 : 0);
        matrix.m[1][3] = y;
      }
    }
    const int before = Graphics_Present.drawCalls;
    model->instanceMatrices = matrices.data();
    model->instanceMatrixCount = c.instances;
    const std::vector<uint32_t> picture = Draw(model);
    EXPECT_EQ(Graphics_Present.drawCalls - before, c.draws);
    EXPECT_EQ(model->instanceMatrixCount, 0);
    EXPECT_EQ(FirstList(*model).fixedVertices, nullptr);
    EXPECT_EQ(FirstList(*model).outlineVertices, nullptr);
    const uint32_t colour = c.outlined ? 0xFF0000 : 0x40FF80;
    if (big) {
      // Every instance's centre.
      for (const auto& place : places) {
        const float centre[3] = {place[0], place[1], 0};
        const model_test::ScreenPoint at = model_test::Project(centre);
        EXPECT_EQ(picture[static_cast<size_t>(at.y) * kWidth + static_cast<size_t>(at.x)], colour)
            << place[0] << ", " << place[1];
      }
    } else {
      std::vector<std::array<float, 3>> corners;
      // The outline pushed out along the normals by its width, 4.
      const float e = c.outlined ? 20 + 4 * 0.70710678f : 20;
      const float rigid[4][2] = {{-e, -e}, {e, -e}, {-e, e}, {e, e}};
      for (const auto& place : places)
        for (int v = 0; v < 4 && c.draws > 0; ++v) {
          const bool moved = c.skin != ModelSkin_Rigid && v % 2 == 1;
          corners.push_back({place[0] + scale * (rigid[v][0] + (moved ? 20 : 0)), place[1] + scale * rigid[v][1], 0});
        }
      std::vector<model_test::Triangle> triangles;
      for (size_t q = 0; q + 3 < corners.size(); q += 4) {
        triangles.push_back({corners[q].data(), corners[q + 2].data(), corners[q + 1].data()});
        triangles.push_back({corners[q + 1].data(), corners[q + 2].data(), corners[q + 3].data()});
      }
      int covered = 0;
      EXPECT_EQ(model_test::CountDiffering(picture, kWidth, kHeight, triangles, colour, kBackground, 2, &covered), 0);
      EXPECT_GE(covered, c.draws > 0 ? c.instances * 60 : 0);
    }
    Handle_Delete(model->header.handle);
  }
}

// A textured mesh whose texture is scaled: the shaders transform the
// coordinates as the stages do. Left half of the texture red, right half
// blue; at half the U scale only the red half shows.
TEST_F(ModelD3D9Draw, ShadersScaleTheTextureLikeTheStages) {
  if (!Graphics_D3D9_Shaders.usable) GTEST_SKIP() << "the device runs no shaders";
  const int graph = d3d11_library_test::MakeGraph(4, 4, [](int x, int) { return x < 2 ? 0xFFFF0000u : 0xFF0000FFu; });
  ASSERT_GE(graph, 0);
  model_test::ModelDesc desc = QuadDesc(0xFFFFFFFF, ModelSkin_Rigid);
  desc.textures = {{graph, 0}};
  desc.materials[0].diffuseTexture = 0;
  for (ModelMeshVertex& v : desc.meshes[0].vertices) {
    v.uv[0][0] = v.position[0] > 0 ? 1.0f : 0.0f;
    v.uv[0][1] = v.position[1] > 0 ? 0.0f : 1.0f;
  }
  ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
  ASSERT_NE(model, nullptr);
  model->textures[0].filterMode = 0;
  const std::vector<uint32_t> plain = Draw(model);
  EXPECT_EQ(plain[120 * kWidth + 150], 0xFF0000u);
  EXPECT_EQ(plain[120 * kWidth + 170], 0x0000FFu);
  model->textures[0].scaleU = 0.5f;
  const std::vector<uint32_t> scaled = Draw(model);
  EXPECT_EQ(FirstList(*model).fixedVertices, nullptr);
  const float quad[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {20, 20, 0}};
  EXPECT_EQ(Compare(scaled, Triangles(quad), 0xFF0000), 0);
  MV1_ReleaseModelBaseBuffers_Platform(model->base);
  EXPECT_EQ(Draw(model), scaled);
}

// With the user-shader switch the user's shaders of the draw state take the
// built-in ones' places (here the packs' own unlit pair, loaded as Shader
// handles: the same frame), also where the per-pixel pairs would draw; a
// handle that cannot be bound sends the mesh through the fixed-function path.
TEST_F(ModelD3D9Draw, UserShadersReplaceTheModelShaders) {
  if (!Graphics_D3D9_Shaders.usable) GTEST_SKIP() << "the device runs no shaders";
  ModelHandleEntry* model = model_test::CreateDrawableModel(QuadDesc(0xFFFF8040, ModelSkin_Rigid));
  ASSERT_NE(model, nullptr);
  const std::vector<uint32_t> builtIn = Draw(model);
  const D3D11ShaderCode& vertex = Graphics_D3D9_ModelShaders[D3D9ModelShader_Vertex].code[0];
  const D3D11ShaderCode& pixel = Graphics_D3D9_ModelShaders[D3D9ModelShader_Pixel].code[0];
  const int userVertex = Graphics_Shader_CreateHandle(0, vertex.code, static_cast<int>(vertex.size), 0);
  const int userPixel = Graphics_Shader_CreateHandle(1, pixel.code, static_cast<int>(pixel.size), 0);
  ASSERT_GT(userVertex, 0);
  ASSERT_GT(userPixel, 0);
  ASSERT_EQ(SetUserVertexShader(userVertex), 0);
  ASSERT_EQ(SetUserPixelShader(userPixel), 0);
  MV1_State.useUserShaders = 1;
  EXPECT_EQ(Draw(model), builtIn);
  EXPECT_EQ(FirstList(*model).fixedVertices, nullptr);
  EXPECT_NE(Graphics_D3D9_StateCache.pixelShader, Graphics_D3D9_ModelShaders[D3D9ModelShader_Pixel].objects[0]);
  EXPECT_NE(Graphics_D3D9_StateCache.vertexShader, Graphics_D3D9_ModelShaders[D3D9ModelShader_Vertex].objects[0]);
  // Nor does the per-pixel switch put its pair in their places.
  IDirect3DVertexShader9* const userVertexObject = Graphics_D3D9_StateCache.vertexShader;
  IDirect3DPixelShader9* const userPixelObject = Graphics_D3D9_StateCache.pixelShader;
  Graphics_D3D9_ModelShaderSelection.perPixelLighting = 1;
  Draw(model);
  EXPECT_EQ(Graphics_D3D9_StateCache.vertexShader, userVertexObject);
  EXPECT_EQ(Graphics_D3D9_StateCache.pixelShader, userPixelObject);
  Graphics_D3D9_ModelShaderSelection.perPixelLighting = 0;

  // A deleted user shader: drawn by the fixed-function path.
  Handle_Delete(userPixel);
  Graphics_DrawState.userPixelShader = userPixel;
  EXPECT_EQ(Draw(model), builtIn);
  EXPECT_NE(FirstList(*model).fixedVertices, nullptr);
  MV1_State.useUserShaders = 0;
  Graphics_DrawState.userPixelShader = 0;
  SetUserVertexShader(0);
}

// After a lost device and a screen-mode change the buffers are made again
// and the shaders draw the same frame from them.
TEST_F(ModelD3D9Draw, ModelBuffersComeBackWithTheDevice) {
  if (!Graphics_D3D9_Shaders.usable) GTEST_SKIP() << "the device runs no shaders";
  model_test::ModelDesc desc = QuadDesc(0xFFFF8040, ModelSkin_Four);
  desc.frames = {model_test::FrameDesc{}, model_test::FrameDesc{}};
  ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
  ASSERT_NE(model, nullptr);
  ASSERT_NE(FirstList(*model).vertexBuffer, nullptr);
  const std::vector<uint32_t> picture = Draw(model);
  Graphics_D3D9_ReportDeviceLostOnceForTest();
  Graphics_Hardware_CheckDeviceLost_Platform();
  SetLightingEnable(0);
  ASSERT_NE(FirstList(*model).vertexBuffer, nullptr);
  EXPECT_EQ(Draw(model), picture);
  ASSERT_EQ(Graphics_Hardware_RestoreGraphSystem_Platform(1, kWidth, kHeight, 32, 60), 0);
  Graphics_Image_RestoreAllGraphs();
  SetLightingEnable(0);
  ASSERT_NE(FirstList(*model).vertexBuffer, nullptr);
  EXPECT_EQ(Draw(model), picture);
  EXPECT_EQ(FirstList(*model).fixedVertices, nullptr);
}

// The red channel (always the first) of a shadow map's texels in the
// formats the maps are made in, and how closely it keeps a depth; empty
// for another format or when the read fails.
struct RedChannel {
  std::vector<float> values;
  float bound;
};
RedChannel ReadRed(IDirect3DSurface9* target, int size) {
  enum Encoding { kUnorm16, kHalf, kFloat };
  struct Format {
    D3DFORMAT format;
    int bytes;
    Encoding encoding;
  };
  static const Format kFormats[] = {
      {D3DFMT_L16, 2, kUnorm16}, {D3DFMT_G16R16, 4, kUnorm16}, {D3DFMT_A16B16G16R16, 8, kUnorm16},
      {D3DFMT_R16F, 2, kHalf},   {D3DFMT_G16R16F, 4, kHalf},   {D3DFMT_A16B16G16R16F, 8, kHalf},
      {D3DFMT_R32F, 4, kFloat},  {D3DFMT_G32R32F, 8, kFloat},  {D3DFMT_A32B32G32R32F, 16, kFloat}};
  RedChannel red{{}, 0};
  D3DSURFACE_DESC desc{};
  if (!target || IDirect3DSurface9_GetDesc(target, &desc) != D3D_OK) return red;
  const Format* format = nullptr;
  for (const Format& f : kFormats)
    if (f.format == desc.Format) format = &f;
  IDirect3DSurface9* copy = nullptr;
  if (!format || IDirect3DDevice9_CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                              &copy, nullptr) != D3D_OK)
    return red;
  D3DLOCKED_RECT locked{};
  if (IDirect3DDevice9_GetRenderTargetData(target, copy) == D3D_OK &&
      IDirect3DSurface9_LockRect(copy, &locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const uint8_t* texel = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * format->bytes;
        uint16_t half;
        float value;
        std::memcpy(&half, texel, 2);
        std::memcpy(&value, texel, 4);
        if (format->encoding == kUnorm16) value = half / 65535.0f;
        // A half of a depth within 0-1: no infinities or not-a-numbers.
        const int exponent = half >> 10, mantissa = half & 0x3FF;
        if (format->encoding == kHalf)
          value = exponent == 0 ? std::ldexp(mantissa, -24) : std::ldexp(1024 + mantissa, exponent - 25);
        red.values.push_back(value);
      }
    IDirect3DSurface9_UnlockRect(copy);
  }
  IUnknown_Release(copy);
  red.bound = format->encoding == kFloat ? 1e-5f : format->encoding == kHalf ? 2e-4f : 2e-5f;
  return red;
}

// A toon quad drawn into a shadow map, rigid or on four bones, fogged, leaves
// its light-space depth where it covers the map, as it does on Direct3D 11,
// through one draw and no outline, whether or not the map is in a slot too
// (the shadow-pass digit 4, or 5 with shadow maps in use), in each of the
// maps' formats; the map is not read while drawn into. Premultiplied and
// half opaque, its depth is blended as it is. The mesh shadowed by it draws
// through the fixed-function pipeline here, so only the map is checked.
TEST_F(ModelD3D9Draw, AModelDrawnIntoAShadowMapLeavesItsDepth) {
  if (!Graphics_D3D9_Shaders.usable) GTEST_SKIP() << "the device runs no shaders";
  constexpr int kSize = 32;
  GraphicsDrawState& core = Graphics_DrawState;
  const int screen = core.renderTargets[0];
  struct Case {
    int skin, inSlot, pass, bits, isFloat;
    const shadow_map_support::CasterLook& look;
  };
  const auto& looks = shadow_map_support::kCasterLooks;
  const auto& opaque = looks[std::size(looks) - 1];
  const Case cases[] = {{ModelSkin_Rigid, 0, 4, 32, 0, opaque},   {ModelSkin_Four, 1, 5, 32, 0, opaque},
                        {ModelSkin_Rigid, 0, 4, 16, 0, opaque},   {ModelSkin_Rigid, 1, 5, 16, 1, opaque},
                        {ModelSkin_Rigid, 0, 4, 32, 0, looks[0]}, {ModelSkin_Rigid, 1, 5, 32, 0, looks[1]}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "skin " << c.skin << " in a slot " << c.inSlot << " bits " << c.bits
                                    << " float " << c.isFloat << " " << c.look.name);
    int handle = -1;
    ShadowMapHandleEntry* entry = shadow_map_support::NewShadowMap(&handle);
    ASSERT_NE(entry, nullptr);
    shadow_map_support::SetShadowMapFormat(entry, kSize, kSize, c.bits, c.isFloat);
    ASSERT_EQ(Graphics_D3D9_CreateShadowMapTextures(entry, 0), 0);
    const D3D9ShadowMapObjects& objects = *Graphics_D3D9_ShadowMapObjects(entry);
    shadow_map_support::SetDrawnArea(entry);
    // The caster: the left half of the map's area at z = -20, depth 0.3.
    model_test::ModelDesc desc = QuadDesc(0xFFFFFFFF, c.skin);
    if (c.skin != ModelSkin_Rigid) desc.frames = {model_test::FrameDesc{}, model_test::FrameDesc{}};
    ModelHandleEntry* caster = shadow_map_support::MakeCaster(desc, c.look);
    ASSERT_NE(caster, nullptr);

    core.renderTargets[0] = handle;
    ASSERT_EQ(Graphics_D3D9_SetDrawScreen(handle, 0, 0, nullptr, nullptr, entry, nullptr), 0);
    // The library's clear of a shadow map as the draw screen: its colour and depth far.
    const GraphicsDrawState kept = core;
    for (int32_t& channel : core.backgroundColor) channel = 255;
    ASSERT_EQ(Graphics_D3D9_ClearDrawScreen(nullptr), 0);
    std::copy(std::begin(kept.backgroundColor), std::end(kept.backgroundColor), core.backgroundColor);
    ASSERT_EQ(shadow_map_support::AimAtShadowMap(handle, kSize), 0);
    ASSERT_EQ(SetUseShadowMap(0, c.inSlot ? handle : -1), 0);
    SetFogEnable(1);
    const int drawCalls = Graphics_Present.drawCalls;
    MV1_State.pendingModel = caster;
    MV1_FlushPendingMeshDraw();
    Graphics_FlushPending();
    SetFogEnable(0);
    EXPECT_EQ(Graphics_Present.drawCalls - drawCalls, 1) << "no outline into a shadow map";
    const D3D9ModelShaderSelection& selection = Graphics_D3D9_ModelShaderSelection;
    EXPECT_EQ(selection.vertexIndex / 960, c.pass);
    EXPECT_EQ(selection.pixelIndex / 19200, c.pass);
    EXPECT_NE(Graphics_D3D9_StateCache.stages[8].texture, objects.texture);
    const RedChannel red = ReadRed(objects.surface, kSize);
    ASSERT_EQ(red.values.size(), static_cast<size_t>(kSize * kSize));
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        ASSERT_NEAR(red.values[y * kSize + x], x < 16 ? c.look.depth : 1.0f, red.bound) << x << "," << y;
    SetUseShadowMap(0, -1);
    ASSERT_EQ(SetActiveDrawScreen(screen), 0);
    Handle_Delete(caster->header.handle);
    Handle_Delete(handle);
  }
}
}  // namespace
