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
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Direct3D11/GraphicsD3D11HandleObjects.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11Texture.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Direct3D11/ModelD3D11Draw.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsLight.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsShader.h"
#include "Graphics/GraphicsShape.h"
#include "Model/Model.h"
#include "Model/ModelDraw.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/D3D11TestSupport.h"
#include "Support/ModelBuilder.h"
#include "Support/ShaderCompile.h"
#include "Support/ShadowMapSupport.h"
#include "Windows/LibraryWin.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr uint32_t kBackground = 0x000000;  // the cleared screen

class ModelD3D11Draw : public d3d11_library_test::Direct3D11LibraryTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Direct3D11LibraryTest::SetUp());
    SetLightingEnable(0);
    Graphics_Camera_LookAt({0, 0, -100}, {0, 0, 0}, {0, 1, 0});
  }

  // The frame as drawn over the background.
  static std::vector<uint32_t> Draw(ModelHandleEntry* model) {
    ClearDrawScreenWhole();
    MV1_State.pendingModel = model;
    MV1_FlushPendingMeshDraw();
    Graphics_FlushPending();
    return d3d11_library_test::ReadDrawScreen(kWidth, kHeight);
  }
};

using model_test::kAnyColour;
using model_test::Shade;
using model_test::Triangles;

// The picture against the triangles shaded by `shade`: the count of
// differing pixels.
int Compare(const std::vector<uint32_t>& picture, const std::vector<model_test::Triangle>& triangles,
            const Shade& shade, int tolerance = 2) {
  return model_test::CountDiffering(picture, kWidth, kHeight, triangles, shade, kBackground, tolerance);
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

// ---- Lighting

struct Vec {
  double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Unit(Vec a) {
  const double length = std::sqrt(Dot(a, a));
  return length > 0 ? a * (1 / length) : a;
}
Vec ToVec(const float* v) { return {v[0], v[1], v[2]}; }

const Vec kEye = {0, 0, -100};

// The fixed-function lighting rule, in world space (the camera only moves
// and turns): the lit diffuse colour (rgb, alpha) and specular colour of
// the material at p with normal n, under the lights the library has.
struct LitColour {
  double diffuse[4], specular[3];
};
// `visibility` (or all 1) scales the direct share of the first three
// enabled lights, as the shadow maps leave them.
LitColour Light(const model_test::MaterialDesc& material, Vec p, Vec n, const double* visibility = nullptr) {
  Vec diffuse = {0, 0, 0}, ambient = {0, 0, 0}, specular = {0, 0, 0};
  n = Unit(n);
  for (int slot = 0; slot < Graphics_LightState.slotEnd; ++slot) {
    const GraphicsLight* light = Graphics_LightState.slots[slot];
    if (!light || !light->enabled) continue;
    double visible = 1;
    for (int j = 0; visibility && j < 3 && j < Graphics_LightState.enabledCount; ++j)
      if (Graphics_LightState.enabled[j] == light) visible = visibility[j];
    const LightDesc& desc = light->desc;
    const Vec direction = Unit({desc.direction.x, desc.direction.y, desc.direction.z});
    Vec toward = direction * -1;
    double share = 1;
    if (desc.type != 3) {
      const Vec offset = Vec{desc.position.x, desc.position.y, desc.position.z} - p;
      const double d = std::sqrt(Dot(offset, offset));
      toward = offset * (1 / d);
      const double denominator = desc.attenuation0 + desc.attenuation1 * d + desc.attenuation2 * d * d;
      share = d * d <= desc.range * desc.range ? 1 / (denominator == 0 ? 1 : denominator) : 0;
      if (desc.type == 2) {
        const double rho = Dot(toward * -1, direction), inner = std::cos(desc.theta / 2), outer = std::cos(desc.phi / 2);
        const double cone = std::fmin(std::fmax((rho - outer) / (inner - outer), 0.0), 1.0);
        share *= std::pow(cone, desc.falloff);
      }
    }
    const Vec half = Unit(toward + Unit(kEye - p));
    const double intensity = visible * share * std::fmax(Dot(n, toward), 0.0);
    diffuse = diffuse + Vec{desc.diffuse.r, desc.diffuse.g, desc.diffuse.b} * intensity;
    ambient = ambient + Vec{desc.ambient.r * material.ambient.r, desc.ambient.g * material.ambient.g,
                            desc.ambient.b * material.ambient.b} * share;
    specular = specular + Vec{desc.specular.r, desc.specular.g, desc.specular.b} *
                              (visible * share * std::pow(std::fmax(Dot(n, half), 0.0), material.power));
  }
  const auto clamp = [](double v) { return std::fmin(std::fmax(v, 0.0), 1.0); };
  LitColour lit{};
  const double d[3] = {diffuse.x, diffuse.y, diffuse.z}, a[3] = {ambient.x, ambient.y, ambient.z};
  const double s[3] = {specular.x, specular.y, specular.z};
  const float md[3] = {material.diffuse.r, material.diffuse.g, material.diffuse.b};
  const float ms[3] = {material.specular.r, material.specular.g, material.specular.b};
  const float me[3] = {material.emissive.r, material.emissive.g, material.emissive.b};
  const bool specularOn = ms[0] > 1e-5f || ms[1] > 1e-5f || ms[2] > 1e-5f;
  for (int c = 0; c < 3; ++c) {
    lit.diffuse[c] = clamp(md[c] * d[c] + a[c] + me[c]);
    lit.specular[c] = specularOn ? clamp(ms[c] * s[c]) : 0;
  }
  lit.diffuse[3] = material.diffuse.a;
  return lit;
}

// An untextured lit colour as drawn over black: diffuse plus specular, fogged.
uint32_t Drawn(const LitColour& lit, double fog = 1, const double fogColour[3] = nullptr) {
  uint32_t colour = 0;
  for (int c = 0; c < 3; ++c) {
    double v = std::fmin(lit.diffuse[c] + lit.specular[c], 1.0);
    if (fogColour) v = v * fog + fogColour[c] * (1 - fog);
    colour = colour << 8 | static_cast<uint32_t>(std::lround(v * lit.diffuse[3] * 255));
  }
  return colour;
}

// A light of the type, enabled, with the library's defaults for the rest.
LightDesc& AddLight(int type) {
  GraphicsLight* light = Graphics_Light_Get(Graphics_Light_CreateHandle());
  EXPECT_NE(light, nullptr);
  light->desc.type = type;
  return light->desc;
}

// The quad of `skin` in a material with ambient, emissive and specular
// colours (a second frame for the skinned one's second bone).
model_test::ModelDesc LitQuadDesc(int skin) {
  model_test::ModelDesc desc = QuadDesc({0.5f, 0.4f, 0.3f, 1.0f}, skin);
  model_test::MaterialDesc& material = desc.materials[0];
  material.ambient = {0.2f, 0.1f, 0.2f, 1};
  material.emissive = {0.05f, 0, 0.1f, 0};
  material.specular = {0.3f, 0.3f, 0.15f, 0};
  material.power = 8;
  if (skin == ModelSkin_Four) desc.frames.push_back(model_test::FrameDesc{});
  return desc;
}

// The quads of `corners` (at z = 0) moved along x by each offset: their
// corners kept in `storage`, their triangles returned.
std::vector<model_test::Triangle> MovedQuads(const float (&corners)[4][2], const std::vector<float>& offsets,
                                                     std::vector<std::array<float, 12>>& storage) {
  storage.assign(offsets.size(), {});
  std::vector<model_test::Triangle> triangles;
  for (size_t k = 0; k < offsets.size(); ++k) {
    auto* quad = reinterpret_cast<float(*)[3]>(storage[k].data());
    for (int v = 0; v < 4; ++v) {
      quad[v][0] = corners[v][0] + offsets[k];
      quad[v][1] = corners[v][1];
    }
    for (const auto& t : Triangles(quad)) triangles.push_back(t);
  }
  return triangles;
}

TEST_F(ModelD3D11Draw, RigidMeshWithTheWhiteDefaultTexture) {
  ModelHandleEntry* model = model_test::CreateDrawableModel(QuadDesc({1.0f, 0.5f, 0.25f, 1.0f}, ModelSkin_Rigid));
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
  ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
  ASSERT_NE(model, nullptr);
  model->frames[1].world.m[0][3] = 40;  // bone 1 moved right: its half-weighted vertices move 20
  model->frames[1].world.m[1][3] = -10;
  const float skinned[4][3] = {{-20, -20, 0}, {40, -25, 0}, {-20, 20, 0}, {40, 15, 0}};
  EXPECT_EQ(Compare(Draw(model), Triangles(skinned), 0x40FF80), 0);
}

TEST_F(ModelD3D11Draw, ShapeMorphMovesAVertex) {
  model_test::ModelDesc desc = QuadDesc({1.0f, 1.0f, 1.0f, 1.0f}, ModelSkin_Rigid);
  desc.shapes.push_back({0, {{3, {16, 8, 0}, {0, 0, 0}}}});
  ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
  ASSERT_NE(model, nullptr);
  model->shapeModes[0] = 1;
  model->shapeRates[0] = 0.5f;
  const float morphed[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {28, 24, 0}};
  EXPECT_EQ(Compare(Draw(model), Triangles(morphed), 0xFFFFFF), 0);
}

TEST_F(ModelD3D11Draw, SemiTransparentMeshBlendsOverTheScreen) {
  ModelHandleEntry* model = model_test::CreateDrawableModel(QuadDesc({1.0f, 1.0f, 1.0f, 1.0f}, ModelSkin_Rigid));
  ASSERT_NE(model, nullptr);
  model->meshes[0].local.opacity = 0.5f;
  MV1_ChangeInfo_SetTree(&model->meshes[0].change);
  const float quad[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {20, 20, 0}};
  // Half of white over black.
  EXPECT_EQ(Compare(Draw(model), Triangles(quad), 0x808080), 0);
}

TEST_F(ModelD3D11Draw, ToonOutlineSurroundsTheMesh) {
  // A toon material: after its own pass the outline pass draws the back
  // faces pushed out along the normals, which point away from the centre.
  model_test::ModelDesc desc = QuadDesc({1.0f, 1.0f, 1.0f, 1.0f}, ModelSkin_Rigid);
  model_test::MakeOutlinedToon(desc);
  ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
  ASSERT_NE(model, nullptr);
  const float d = 20 + 4 * 0.70710678f;
  const float outline[4][3] = {{-d, -d, 0}, {d, -d, 0}, {-d, d, 0}, {d, d, 0}};
  EXPECT_EQ(Compare(Draw(model), Triangles(outline), 0xFF0000), 0);
  // Without a width and a minimum there is no outline: the mesh alone, lit
  // off, at the top of the library's stepped ramp.
  model->materials[0].outlineWidth = 0;
  const float quad[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {20, 20, 0}};
  EXPECT_EQ(Compare(Draw(model), Triangles(quad), 0xFFFFFF), 0);

  // 2D drawing after a model draw gets its own state back.
  model->materials[0].outlineWidth = 4;
  Draw(model);
  DrawFilledRectangleShape(2, 3, 12, 9, 0x00FF00);
  Graphics_FlushPending();
  const std::vector<uint32_t> after = d3d11_library_test::ReadDrawScreen(kWidth, kHeight);
  EXPECT_EQ(after[5 * kWidth + 6], 0x00FF00u);
  EXPECT_EQ(after[120 * kWidth + 160], 0xFF0000u);
}

TEST_F(ModelD3D11Draw, LitMeshesFollowTheLightingRule) {
  // Point and spot lights in front of the quad make its corners differ;
  // with more than three lights the pixels are lit one by one.
  struct Case {
    const char* what;
    int skin;
    std::function<void()> lights;
    bool perPixel;
    bool vertexColours = false;
  };
  const auto point = [](float x, float y, float z, float r, float g, float b) -> LightDesc& {
    LightDesc& light = AddLight(1);
    light.position = {x, y, z};
    light.diffuse = {r, g, b, 1};
    light.attenuation0 = 1;
    light.attenuation1 = 0.02f;
    light.range = 200;
    return light;
  };
  const auto spot = [] {
    LightDesc& light = AddLight(2);
    light.position = {0, 0, -60};
    light.direction = {0.2f, 0.1f, 1};
    light.theta = 0.3f;
    light.phi = 0.9f;
    light.falloff = 1;
    light.attenuation0 = 2;
    light.diffuse = {0.5f, 0.4f, 0.3f, 1};
    light.specular = {0.5f, 0.5f, 0.5f, 1};
  };
  const Case cases[] = {
      {"the default light alone", ModelSkin_Rigid, [] {}, false},
      {"skinned, the default light", ModelSkin_Four, [] {}, false},
      {"directional, point, spot", ModelSkin_Rigid, [&] { point(-30, 25, -30, 0.1f, 0.3f, 0.5f); spot(); }, false},
      {"a light of no attenuation", ModelSkin_Rigid, [&] {
         LightDesc& light = point(10, 10, -20, 0.3f, 0.2f, 0.1f);
         light.attenuation0 = light.attenuation1 = 0;
       }, false},
      {"five lights", ModelSkin_Rigid, [&] {
         point(-30, 25, -30, 0.1f, 0.3f, 0.5f);
         point(30, -25, -15, 0.4f, 0.1f, 0.1f);
         point(0, 0, -200, 1, 1, 1);  // out of range
         spot();
       }, true},
      {"vertex colours", ModelSkin_Rigid, [&] { point(-30, 25, -30, 0.1f, 0.3f, 0.5f); }, false, true},
  };
  // Vertex colours of the quad's corners, for the meshes that use them.
  const uint32_t vertexColours[4] = {0xFF2080FF, 0xFFFF8020, 0xFF80FF80, 0xFF404040};
  const auto toColour = [](uint32_t argb) {
    return Color4F{((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                   (argb >> 24) / 255.0f};
  };
  for (const Case& c : cases) {
    model_test::ModelDesc desc = LitQuadDesc(c.skin);
    if (c.vertexColours) {
      desc.meshes[0].useVertexDiffuse = 1;
      for (int v = 0; v < 4; ++v) desc.meshes[0].vertices[v].diffuse = vertexColours[v];
    }
    const model_test::MaterialDesc& material = desc.materials[0];
    ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
    ASSERT_NE(model, nullptr) << c.what;
    c.lights();
    SetLightingEnable(1);
    const std::vector<uint32_t> picture = Draw(model);
    const model_test::MeshDesc& mesh = desc.meshes[0];
    const float quad[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {20, 20, 0}};
    const auto triangles = Triangles(quad);
    const int corners[2][3] = {{0, 2, 1}, {1, 2, 3}};
    const Shade shade = [&](int t, const double w[3]) {
      if (c.perPixel) {
        Vec p = {0, 0, 0}, n = {0, 0, 0};
        for (int k = 0; k < 3; ++k) {
          p = p + ToVec(triangles[t][k]) * w[k];
          n = n + ToVec(mesh.vertices[corners[t][k]].normal) * w[k];
        }
        return Drawn(Light(material, p, n));
      }
      // The diffuse and specular colours of the corners, each interpolated.
      LitColour mixed{};
      for (int k = 0; k < 3; ++k) {
        model_test::MaterialDesc lit = material;
        if (c.vertexColours) lit.diffuse = toColour(vertexColours[corners[t][k]]);
        const LitColour corner = Light(lit, ToVec(triangles[t][k]), ToVec(mesh.vertices[corners[t][k]].normal));
        for (int ch = 0; ch < 4; ++ch) mixed.diffuse[ch] += w[k] * corner.diffuse[ch];
        for (int ch = 0; ch < 3; ++ch) mixed.specular[ch] += w[k] * corner.specular[ch];
      }
      return Drawn(mixed);
    };
    EXPECT_EQ(Compare(picture, triangles, shade), 0) << c.what;
    EXPECT_NE(picture[120 * kWidth + 160], Drawn(Light(material, {0, 0, 0}, {0, 0, 1}))) << c.what;
    SetLightingEnable(0);
    DeleteAllLights();
    Handle_Delete(model->header.handle);
  }
}

TEST_F(ModelD3D11Draw, FogByViewDepth) {
  // The quad lies 100 in front of the camera; fog towards blue.
  struct Case {
    const char* what;
    int mode;
    float start, end, density;
    double factor;
  };
  const Case cases[] = {
      {"linear", 3, 50, 150, 0, 0.5},
      {"exponential", 1, 0, 1, 0.01f, std::exp(-1.0)},
      {"squared exponential", 2, 0, 1, 0.005f, std::exp(-0.25)},
      {"linear, all fog", 3, 10, 60, 0, 0.0},
  };
  const double blue[3] = {0, 0, 1};
  model_test::ModelDesc desc = QuadDesc({1.0f, 0.5f, 1.0f, 1.0f}, ModelSkin_Rigid);
  ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
  ASSERT_NE(model, nullptr);
  const float quad[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {20, 20, 0}};
  for (const Case& c : cases)
    for (int lit : {0, 1}) {
      SetLightingEnable(lit);
      Graphics_DrawState.fogEnable = 1;
      Graphics_DrawState.fogMode = c.mode;
      Graphics_Hardware_SetFogEnable_Platform(1);
      Graphics_Hardware_SetFogMode_Platform(c.mode);
      Graphics_Hardware_SetFogColor_Platform(0x0000FF);
      Graphics_Hardware_SetFogStartEnd_Platform(c.start, c.end);
      Graphics_D3D11_StateCache_SetFogDensity(c.density);
      const LitColour colour = lit ? Light(desc.materials[0], {0, 0, 0}, {0, 0, -1})
                                   : LitColour{{1.0, 0.5, 1.0, 1.0}, {0, 0, 0}};
      EXPECT_EQ(Compare(Draw(model), Triangles(quad), Drawn(colour, c.factor, blue)), 0) << c.what << " lit " << lit;
    }
  Graphics_DrawState.fogEnable = 0;
  SetLightingEnable(0);
}

// The model's draw state takes the core's fog switch, which a 2D draw may
// have turned off on the device, and leaves the draw mode to be set in full
// by the core's next draw.
TEST_F(ModelD3D11Draw, TheDrawStateTakesTheFogSwitchAndRenewsTheDrawMode) {
  ModelHandleEntry* model = model_test::CreateDrawableModel(QuadDesc({1, 1, 1, 1}, ModelSkin_Rigid));
  ASSERT_NE(model, nullptr);
  D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;
  Graphics_DrawState.fogEnable = 1;
  ASSERT_EQ(Graphics_D3D11_StateCache_SetFogEnable(0), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetDrawMode(1), 0);
  ASSERT_EQ(cache.drawMode, 1);
  EXPECT_EQ(MV1_D3D11_ApplyModelDrawState(model), 0);
  EXPECT_EQ(cache.fogEnable, 1);
  EXPECT_EQ(cache.drawMode, -1);
  Graphics_DrawState.fogEnable = 0;
  Graphics_D3D11_StateCache_SetFogEnable(0);
  Handle_Delete(model->header.handle);
}

TEST_F(ModelD3D11Draw, SecondTextureAndSpecularMap) {
  // Uniform textures on an unlit quad: the diffuse one times the material,
  // the second over it by its blend type (3 and more: by its alpha).
  const double diffuse[3] = {0xC0 / 255.0, 0x80 / 255.0, 0x40 / 255.0};
  const double second[4] = {0x20 / 255.0, 0x90 / 255.0, 0xF0 / 255.0, 0x60 / 255.0};
  // Each model's textures are its own: deleting it deletes them.
  const auto graph = [](uint32_t colour) { return d3d11_library_test::MakeGraph(8, 8, [colour](int, int) { return colour; }); };
  const auto clamp = [](double v) { return std::fmin(std::fmax(v, 0.0), 1.0); };
  const auto byAlpha = [&](double c, int ch) { return c + (second[ch] - c) * second[3]; };
  struct Case {
    const char* what;
    int blend;
    std::function<double(double, int)> rule;
  };
  const Case cases[] = {
      {"by alpha", 0, byAlpha},
      {"added", 1, [&](double c, int ch) { return c + second[ch]; }},
      {"multiplied", 2, [&](double c, int ch) { return c * second[ch]; }},
      {"multiplied twice", 3, [&](double c, int ch) { return 2 * c * second[ch]; }},
      {"a type past the table", 7, byAlpha},
  };
  const float quad[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {20, 20, 0}};
  const double material[3] = {1.0, 0.5, 0.75};
  for (const Case& c : cases) {
    model_test::ModelDesc desc = QuadDesc({1.0f, 0.5f, 0.75f, 1.0f}, ModelSkin_Rigid);
    desc.textures = {{graph(0xFFC08040u), 0}, {graph(0x602090F0u), 1}};
    desc.materials[0].diffuseTexture = 0;
    desc.materials[0].secondTexture = 1;
    desc.materials[0].secondTextureBlend = c.blend;
    ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
    ASSERT_NE(model, nullptr) << c.what;
    uint32_t expected = 0;
    for (int ch = 0; ch < 3; ++ch)
      expected = expected << 8 | static_cast<uint32_t>(std::lround(clamp(c.rule(diffuse[ch] * material[ch], ch)) * 255));
    EXPECT_EQ(Compare(Draw(model), Triangles(quad), expected), 0) << c.what;
    Handle_Delete(model->header.handle);
  }

  // Lit by the default light, the specular colour through the specular map.
  model_test::ModelDesc desc = QuadDesc({0.5f, 0.4f, 0.3f, 1.0f}, ModelSkin_Rigid);
  desc.textures = {{graph(0xFF4080FFu), 0}};
  model_test::MaterialDesc& lit = desc.materials[0];
  lit.specularMapTexture = 0;
  lit.specular = {0.8f, 0.8f, 0.8f, 0};
  lit.power = 4;
  ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
  ASSERT_NE(model, nullptr);
  SetLightingEnable(1);
  const double map[3] = {0x40 / 255.0, 0x80 / 255.0, 1.0};
  const std::vector<uint32_t> picture = Draw(model);
  const auto triangles = Triangles(quad);
  const int corners[2][3] = {{0, 2, 1}, {1, 2, 3}};
  EXPECT_EQ(Compare(picture, triangles, [&](int t, const double w[3]) {
              LitColour mixed{};
              for (int k = 0; k < 3; ++k) {
                const LitColour corner =
                    Light(lit, ToVec(triangles[t][k]), ToVec(desc.meshes[0].vertices[corners[t][k]].normal));
                for (int ch = 0; ch < 4; ++ch) mixed.diffuse[ch] += w[k] * corner.diffuse[ch];
                for (int ch = 0; ch < 3; ++ch) mixed.specular[ch] += w[k] * corner.specular[ch] * map[ch];
              }
              return Drawn(mixed);
            }),
            0);
  SetLightingEnable(0);
}

TEST_F(ModelD3D11Draw, ToonMaterialsThroughTheirRamps) {
  // The default light along (1, -1, 1) on the quad facing the camera: every
  // pixel has the same light sums, and uniform ramps give one colour.
  const double intensity = 1 / std::sqrt(3.0);
  const auto graph = [](uint32_t colour) { return d3d11_library_test::MakeGraph(8, 8, [colour](int, int) { return colour; }); };
  const auto channel = [](uint32_t colour, int ch) { return ((colour >> (16 - 8 * ch)) & 0xFF) / 255.0; };
  const auto alpha = [](uint32_t colour) { return (colour >> 24) / 255.0; };
  const auto clamp = [](double v) { return std::fmin(std::fmax(v, 0.0), 1.0); };
  struct Case {
    const char* what;
    int kind, lit, diffuseBlend, specularBlend;
    uint32_t diffuseRamp, specularRamp, sphere;  // 0: none (the defaults)
    int sphereMode;
    double ambient;  // the material's, grey
    std::function<double(const Case&, int)> rule;
  };
  const double diffuse[3] = {0.8, 0.6, 0.4};
  const double specular = 0.5;
  // Kind 1: the material times the light's hue (white: 1), the diffuse ramp
  // at the brightest component of ambient and diffuse light, the specular
  // ramp's colour times the material's specular colour, by its blend type
  // (unlit, nothing shines).
  const auto kindOne = [&](const Case& c, int ch) {
    double v = diffuse[ch];
    const double ramp = channel(c.diffuseRamp, ch);
    v = c.diffuseBlend == 2 ? v * ramp : v + (ramp - v) * alpha(c.diffuseRamp);
    if (!c.specularRamp || !c.lit) return v;
    const double shine = specular * channel(c.specularRamp, ch);
    return c.specularBlend == 1 ? clamp(v) + shine : clamp(v) + (shine - clamp(v)) * alpha(c.specularRamp);
  };
  // Kind 2: the lit colour times the diffuse ramp at the light's intensity,
  // the sphere map (lit only) multiplied or added.
  const auto kindTwo = [&](const Case& c, int ch) {
    double v = clamp(diffuse[ch] * (c.lit ? intensity : 1) + c.ambient * 0.33 * c.lit);
    if (c.diffuseRamp) v *= channel(c.diffuseRamp, ch);
    if (c.sphere && c.lit) v = c.sphereMode == 2 ? v * channel(c.sphere, ch) : v + channel(c.sphere, ch);
    return v;
  };
  const Case cases[] = {
      {"kind 1, ramps multiply and add", 1, 1, 2, 1, 0xFF80C0FF, 0xFF40FF80, 0, 0, 0, kindOne},
      {"kind 1, ramps over by their alpha", 1, 1, 0, 0, 0x80FF4000, 0x40FFFFFF, 0, 0, 0, kindOne},
      {"kind 1 unlit: nothing shines", 1, 0, 2, 0, 0xFF80C0FF, 0xFF40FF80, 0, 0, 0, kindOne},
      {"kind 2, a ramp and a sphere map added", 2, 1, 0, 0, 0xFFC0A080, 0, 0xFF102040, 1, 0.5, kindTwo},
      {"kind 2, the sphere map multiplied", 2, 1, 0, 0, 0, 0, 0xFF80FF40, 2, 0.5, kindTwo},
      {"kind 2 unlit: no sphere map", 2, 0, 0, 0, 0xFFC0A080, 0, 0xFF80FF40, 2, 0.5, kindTwo},
  };
  const float quad[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {20, 20, 0}};
  for (const Case& c : cases) {
    model_test::ModelDesc desc = QuadDesc({0.8f, 0.6f, 0.4f, 1.0f}, ModelSkin_Rigid);
    model_test::MaterialDesc& material = desc.materials[0];
    material.kind = c.kind;
    material.toonDiffuseBlend = c.diffuseBlend;
    material.toonSpecularBlend = c.specularBlend;
    material.ambient = {static_cast<float>(c.ambient), static_cast<float>(c.ambient), static_cast<float>(c.ambient), 1};
    for (uint32_t colour : {c.diffuseRamp, c.specularRamp, c.sphere})
      if (colour) desc.textures.push_back({graph(colour), 0});
    int next = 0;
    if (c.diffuseRamp) material.toonDiffuseTexture = next++;
    if (c.specularRamp) {
      material.toonSpecularTexture = next++;
      material.specular = {0.5f, 0.5f, 0.5f, 0};
      material.power = 4;
    }
    if (c.sphere) material.sphereMapTexture = next++, material.sphereMode = c.sphereMode;
    ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
    ASSERT_NE(model, nullptr) << c.what;
    SetLightingEnable(c.lit);
    uint32_t expected = 0;
    for (int ch = 0; ch < 3; ++ch) expected = expected << 8 | static_cast<uint32_t>(std::lround(clamp(c.rule(c, ch)) * 255));
    EXPECT_EQ(Compare(Draw(model), Triangles(quad), expected), 0) << c.what;
    SetLightingEnable(0);
    Handle_Delete(model->header.handle);
  }

  // A ramp of a black and a white texel, its texture set to wrap, read at
  // the nearest texel: unlit, the mesh is at the top of the ramp, white.
  model_test::ModelDesc desc = QuadDesc({0.8f, 0.6f, 0.4f, 1.0f}, ModelSkin_Rigid);
  desc.materials[0].kind = 1;
  desc.materials[0].toonDiffuseBlend = 2;
  desc.textures = {{d3d11_library_test::MakeGraph(2, 1, [](int x, int) { return x ? 0xFFFFFFFFu : 0xFF000000u; }), 0}};
  desc.materials[0].toonDiffuseTexture = 0;
  ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
  ASSERT_NE(model, nullptr);
  model->textures[0].filterMode = 0;
  EXPECT_EQ(Compare(Draw(model), Triangles(quad), 0xCC9966), 0);
}

TEST_F(ModelD3D11Draw, FreeBoneListSkinnedOnTheProcessor) {
  // Influence lists of three: the left-hand vertices follow bone 0 alone
  // (the list ends at bone -1 before a weight that would count), the
  // right-hand ones bones 0 and 1 halfway (a pair of weight 0 between).
  model_test::ModelDesc desc = QuadDesc({0.25f, 0.5f, 1.0f, 1.0f}, ModelSkin_Rigid);
  desc.frames = {model_test::FrameDesc{}, model_test::FrameDesc{}};
  model_test::TriangleListDesc& list = desc.meshes[0].lists[0];
  list.skinKind = ModelSkin_Free;
  list.bones = {0, 1};
  list.maxInfluences = 3;
  for (const ModelMeshVertex& v : desc.meshes[0].vertices) {
    if (v.position[0] > 0) list.influences.insert(list.influences.end(), {{0, 0.5f}, {1, 0.0f}, {1, 0.5f}});
    else list.influences.insert(list.influences.end(), {{0, 1.0f}, {-1, 0.0f}, {1, 0.7f}});
  }
  ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
  ASSERT_NE(model, nullptr);
  model->frames[1].world.m[0][3] = 40;
  model->frames[1].world.m[1][3] = -10;
  const float skinned[4][3] = {{-20, -20, 0}, {40, -25, 0}, {-20, 20, 0}, {40, 15, 0}};
  EXPECT_EQ(Compare(Draw(model), Triangles(skinned), 0x4080FF), 0);
  // The bones move: the next draw skins again.
  model->frames[1].world.m[0][3] = 0;
  model->frames[1].world.m[1][3] = 0;
  const float still[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {20, 20, 0}};
  EXPECT_EQ(Compare(Draw(model), Triangles(still), 0x4080FF), 0);
}

TEST_F(ModelD3D11Draw, InstancedBatchesDrawEveryQueuedInstance) {
  // Two copies of the list per buffer, instance blocks of two matrices with
  // frame 0's second: three queued instances are drawn in two batches.
  model_test::ModelDesc desc = QuadDesc({1.0f, 0.75f, 0.5f, 1.0f}, ModelSkin_Rigid);
  desc.instancing = 1;
  desc.instancesPerBuffer = 2;
  desc.matricesPerInstance = 2;
  desc.frameMatrixOffset = 1;
  ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
  ASSERT_NE(model, nullptr);
  std::vector<Matrix3x4F> matrices(6);
  const float offsets[3] = {-55, 0, 55};
  for (int k = 0; k < 3; ++k) {
    Matrix3x4F& m = matrices[2 * k + 1];
    m = {{{1, 0, 0, offsets[k]}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    matrices[2 * k] = {{{1, 0, 0, 0}, {0, 1, 0, 100}, {0, 0, 1, 0}}};  // another frame's: off screen
  }
  model->instanceMatrices = matrices.data();
  std::vector<std::array<float, 12>> quads;
  const std::vector<model_test::Triangle> triangles =
      MovedQuads({{-20, -20}, {20, -20}, {-20, 20}, {20, 20}}, {offsets[0], offsets[1], offsets[2]}, quads);
  struct Queue {
    int queued, draws;
  };
  for (const Queue& q : {Queue{3, 2}, Queue{1, 1}, Queue{0, 0}}) {
    model->instanceMatrixCount = q.queued;
    const std::vector<model_test::Triangle> drawn(triangles.begin(), triangles.begin() + 2 * q.queued);
    const int before = Graphics_Present.drawCalls;
    const std::vector<uint32_t> picture = Draw(model);
    EXPECT_EQ(Graphics_Present.drawCalls - before, q.draws) << q.queued;
    EXPECT_EQ(Compare(picture, drawn, 0xFFC080), 0) << q.queued;
    EXPECT_EQ(model->instanceMatrixCount, 0);
  }
  model->instanceMatrices = nullptr;

  // A skinned list: each copy follows its instance's matrices of the list's
  // bones (frames 0 and 1), here bone 1 moving the right-hand side.
  model_test::ModelDesc skinned = QuadDesc({0.5f, 1.0f, 0.75f, 1.0f}, ModelSkin_Four);
  skinned.frames = {model_test::FrameDesc{}, model_test::FrameDesc{}};
  skinned.instancing = 1;
  skinned.instancesPerBuffer = 2;
  skinned.matricesPerInstance = 2;
  ModelHandleEntry* second = model_test::CreateDrawableModel(skinned);
  ASSERT_NE(second, nullptr);
  std::vector<Matrix3x4F> bones(4);
  const float shifts[2] = {-45, 45};
  for (int k = 0; k < 2; ++k) {
    bones[2 * k] = {{{1, 0, 0, shifts[k]}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    bones[2 * k + 1] = {{{1, 0, 0, shifts[k] + 20}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
  }
  second->instanceMatrices = bones.data();
  second->instanceMatrixCount = 2;
  // Half of bone 1's extra 20 moves the right-hand vertices by 10.
  std::vector<std::array<float, 12>> moved;
  const std::vector<model_test::Triangle> expected =
      MovedQuads({{-20, -20}, {30, -20}, {-20, 20}, {30, 20}}, {shifts[0], shifts[1]}, moved);
  EXPECT_EQ(Compare(Draw(second), expected, 0x80FFC0), 0);
  second->instanceMatrices = nullptr;

  // Bone 1's matrix would lie past a block of two from the second on: the
  // batch would read past the queue, so nothing is drawn.
  skinned.frameMatrixOffset = 1;
  ModelHandleEntry* outside = model_test::CreateDrawableModel(skinned);
  ASSERT_NE(outside, nullptr);
  outside->instanceMatrices = bones.data();
  outside->instanceMatrixCount = 2;
  const int before = Graphics_Present.drawCalls;
  const std::vector<uint32_t> picture = Draw(outside);
  EXPECT_EQ(Graphics_Present.drawCalls - before, 0);
  EXPECT_EQ(Compare(picture, {}, 0x80FFC0), 0);
  outside->instanceMatrices = nullptr;
}

TEST_F(ModelD3D11Draw, NormalMapBendsTheLitNormal) {
  // A uniform normal map on a quad whose tangent is x and binormal y: every
  // pixel is lit with the bent normal, per vertex (the default light) and
  // per pixel (four lights).
  const uint32_t texel = 0xFFB060E0;  // x, y, z = texel / 255 x 2 - 1
  const Vec bend = {0xB0 / 127.5 - 1, 0x60 / 127.5 - 1, 0xE0 / 127.5 - 1};
  const Vec bent = Unit(Vec{1, 0, 0} * bend.x + Vec{0, 1, 0} * bend.y + Vec{0, 0, -1} * bend.z);
  for (int lights : {1, 4}) {
    model_test::ModelDesc desc = QuadDesc({0.5f, 0.4f, 0.3f, 1.0f}, ModelSkin_Rigid);
    desc.textures = {{d3d11_library_test::MakeGraph(8, 8, [texel](int, int) { return texel; }), 0}};
    model_test::MaterialDesc& material = desc.materials[0];
    material.normalMapTexture = 0;
    material.specular = {0.3f, 0.3f, 0.3f, 0};
    material.power = 6;
    for (int v = 0; v < 4; ++v) desc.meshes[0].lists[0].tangents.insert(desc.meshes[0].lists[0].tangents.end(), {1, 0, 0, 0, 1, 0});
    ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
    ASSERT_NE(model, nullptr);
    for (int i = 1; i < lights; ++i) {
      LightDesc& light = AddLight(3);
      light.direction = {-0.5f * i, 0.3f, 1};
      light.diffuse = {0.1f, 0.15f, 0.2f, 1};
      light.ambient = {0, 0, 0, 0};
    }
    SetLightingEnable(1);
    const float quad[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {20, 20, 0}};
    const auto triangles = Triangles(quad);
    EXPECT_EQ(Compare(Draw(model), triangles, [&](int t, const double w[3]) {
                Vec p = {0, 0, 0};
                for (int k = 0; k < 3; ++k) p = p + ToVec(triangles[t][k]) * w[k];
                return Drawn(Light(material, p, bent));
              }),
              0)
        << lights;
    SetLightingEnable(0);
    DeleteAllLights();
    Handle_Delete(model->header.handle);
  }
}

TEST_F(ModelD3D11Draw, TexturesTakeTheirAddressModesFilterAndScale) {
  // A texture of a red and a blue texel across a quad whose u runs 0 to 1,
  // sampled at the nearest texel and scaled twice: wrapped it repeats, clamped
  // the blue goes on. A frame's texture matrix moves it by half a repeat.
  struct Case {
    const char* what;
    int address;
    bool frameMatrix;
    uint32_t quarters[4];
  };
  const Case cases[] = {
      {"wrapped", 1, false, {0xFF0000, 0x0000FF, 0xFF0000, 0x0000FF}},
      {"clamped", 3, false, {0xFF0000, 0x0000FF, 0x0000FF, 0x0000FF}},
      {"wrapped, moved by the frame", 1, true, {0x0000FF, 0xFF0000, 0x0000FF, 0xFF0000}},
  };
  for (const Case& c : cases) {
    model_test::ModelDesc desc = QuadDesc({1.0f, 1.0f, 1.0f, 1.0f}, ModelSkin_Rigid);
    for (ModelMeshVertex& v : desc.meshes[0].vertices) {
      v.uv[0][0] = (v.position[0] + 20) / 40;
      v.uv[0][1] = 0.5f;
    }
    desc.textures = {{d3d11_library_test::MakeGraph(2, 1, [](int x, int) { return x == 0 ? 0xFFFF0000u : 0xFF0000FFu; }), 0}};
    desc.materials[0].diffuseTexture = 0;
    ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
    ASSERT_NE(model, nullptr) << c.what;
    ModelTexture& texture = model->textures[0];
    texture.addressU = texture.addressV = c.address;
    texture.filterMode = 0;
    texture.scaleU = 2;
    if (c.frameMatrix) {
      // u moved by half: in the row the (u, v, 1, 1) texture coordinate meets last.
      model->frames[0].useTextureMatrix = 1;
      model->frames[0].textureMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.5f, 0, 0, 1}}};
    }
    const std::vector<uint32_t> picture = Draw(model);
    for (int q = 0; q < 4; ++q) {
      const float x = -20 + 10 * q + 5, p[3] = {x, 0, 0};
      const model_test::ScreenPoint at = model_test::Project(p);
      EXPECT_EQ(picture[static_cast<int>(at.y) * kWidth + static_cast<int>(at.x)], c.quarters[q]) << c.what << " " << q;
    }
    Handle_Delete(model->header.handle);
  }
}

TEST_F(ModelD3D11Draw, UserShadersAndTexturesWithTheSwitch) {
  // The user's pixel shader swaps red and blue of the vertex shader's
  // colour; a stage without a user shader keeps the built-in one. The user
  // texture of slot 0 replaces the material's.
  std::string errors;
  const std::vector<uint8_t> code = shader_compile::Compile(
      "struct In { float4 position : SV_POSITION; float4 diffuse : COLOR0; };\n"
      "float4 main(In i) : SV_Target0 { return float4(i.diffuse.b, i.diffuse.g, i.diffuse.r, 1.0); }\n",
      "main", "ps_4_0", &errors);
  ASSERT_FALSE(code.empty()) << errors;
  const int shader = Graphics_Shader_LoadFromMem(code.data(), static_cast<int>(code.size()));
  ASSERT_GE(shader, 0);
  ModelHandleEntry* model = model_test::CreateDrawableModel(QuadDesc({1.0f, 0.5f, 0.25f, 1.0f}, ModelSkin_Rigid));
  ASSERT_NE(model, nullptr);
  const float quad[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {20, 20, 0}};
  ASSERT_EQ(SetUserPixelShader(shader), 0);
  // Without the switch the user's shader is not used.
  EXPECT_EQ(Compare(Draw(model), Triangles(quad), 0xFF8040), 0);
  MV1_State.useUserShaders = 1;
  EXPECT_EQ(Compare(Draw(model), Triangles(quad), 0x4080FF), 0);
  SetUserPixelShader(0);
  Graphics_DrawState.userTextures[0] = d3d11_library_test::MakeGraph(8, 8, [](int, int) { return 0xFF00FF80u; });
  EXPECT_EQ(Compare(Draw(model), Triangles(quad), 0x008020), 0);
  Graphics_DrawState.userTextures[0] = 0;
  MV1_State.useUserShaders = 0;
}

TEST_F(ModelD3D11Draw, LitToonFrameIsTheSameAfterAModeChange) {
  // A skinned, lit, fogged toon mesh on the library's ramps: after a new
  // device the shaders, layouts, ramps, buffers and the lights are made and
  // sent again, and the frame is the same. (A graph made from memory would
  // come back empty: the game's restore reloads such graphs.)
  model_test::ModelDesc desc = QuadDesc({0.8f, 0.6f, 0.4f, 1.0f}, ModelSkin_Four);
  desc.frames.push_back(model_test::FrameDesc{});
  desc.materials[0].kind = 1;
  desc.materials[0].toonDiffuseBlend = 2;
  desc.materials[0].toonSpecularBlend = 1;
  desc.materials[0].specular = {0.5f, 0.5f, 0.5f, 0};
  desc.materials[0].power = 5;
  ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
  ASSERT_NE(model, nullptr);
  const auto setUp = [] {
    SetLightingEnable(1);
    Graphics_DrawState.fogEnable = 1;
    Graphics_DrawState.fogMode = 3;
    Graphics_Hardware_SetFogEnable_Platform(1);
    Graphics_Hardware_SetFogMode_Platform(3);
    Graphics_Hardware_SetFogColor_Platform(0x204060);
    Graphics_Hardware_SetFogStartEnd_Platform(0, 400);
  };
  setUp();
  const std::vector<uint32_t> picture = Draw(model);
  ASSERT_NE(picture[120 * kWidth + 160], kBackground);
  ASSERT_EQ(Graphics_Hardware_RestoreGraphSystem_Platform(1, kWidth, kHeight, 32, 60), 0);
  Graphics_Image_RestoreAllGraphs();
  setUp();
  const std::vector<uint32_t> after = Draw(model);
  EXPECT_EQ(after, picture);
  Graphics_DrawState.fogEnable = 0;
  SetLightingEnable(0);
}

}  // namespace

// ---- Shadow maps

// A 32 x 32 shadow map holding the depths of `depth` (by texel column and
// row), whose light looks along +z: x and y from -40 to 40 fill the map,
// z from -50 to 50 is depth 0 to 1, so the quad lies at depth 0.5.
struct TestShadowMap {
  static constexpr int kSize = 32;
  int handle = -1;
  std::vector<float> depths;
  Matrix4F lightMatrix{{{1 / 40.0f, 0, 0, 0}, {0, 1 / 40.0f, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0.5f, 1}}};

  explicit TestShadowMap(const std::function<float(int, int)>& depth) : depths(kSize * kSize) {
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) depths[y * kSize + x] = depth(x, y);
    handle = Handle_Create(HandleType_ShadowMap, 0, -1);
    ShadowMapHandleEntry* entry = Graphics_ShadowMap_GetEntry(handle, 0);
    if (!entry) return;
    entry->width = entry->height = kSize;
    entry->bits = 32;
    entry->viewProjection = lightMatrix;
    if (Graphics_D3D11_CreateShadowMapTextures(entry, 0) != 0) return;
    ID3D11Texture2D* texture = Graphics_D3D11_ShadowMapObjects(entry)->texture;
    D3D11_TEXTURE2D_DESC desc{};
    ID3D11Texture2D_GetDesc(texture, &desc);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R32_FLOAT);
    const D3D11_BOX box = {0, 0, 0, kSize, kSize, 1};
    ID3D11DeviceContext_UpdateSubresource(texture, 0, &box, depths.data(), kSize * 4, kSize * kSize * 4);
  }
  float Bias() const { return Graphics_ShadowMap_GetEntry(handle, 0)->params[0]; }
  // The map read as the pixel shader reads it: bilinear, clamped.
  double Sample(double u, double v) const {
    const auto at = [&](int x, int y) {
      x = std::min(std::max(x, 0), kSize - 1), y = std::min(std::max(y, 0), kSize - 1);
      return static_cast<double>(depths[y * kSize + x]);
    };
    const double fx = u * kSize - 0.5, fy = v * kSize - 0.5;
    const int x = static_cast<int>(std::floor(fx)), y = static_cast<int>(std::floor(fy));
    const double ax = fx - x, ay = fy - y;
    return (at(x, y) * (1 - ax) + at(x + 1, y) * ax) * (1 - ay) + (at(x, y + 1) * (1 - ax) + at(x + 1, y + 1) * ax) * ay;
  }
  // How far the point's depth less the bias lies beyond the map's there
  // (above 0: in shadow); -1 outside the map.
  double Beyond(Vec p) const {
    const float* m[4] = {lightMatrix.m[0], lightMatrix.m[1], lightMatrix.m[2], lightMatrix.m[3]};
    double clip[4];
    for (int c = 0; c < 4; ++c) clip[c] = p.x * m[0][c] + p.y * m[1][c] + p.z * m[2][c] + m[3][c];
    const double x = clip[0] / clip[3], y = clip[1] / clip[3];
    if (clip[3] <= 0 || std::fabs(x) > 1 || std::fabs(y) > 1) return -1;
    return clip[2] / clip[3] - Bias() - Sample(0.5 + 0.5 * x, 0.5 - 0.5 * y);
  }
};

TEST_F(ModelD3D11Draw, ShadowMapsDarkenTheFirstThreeLights) {
  // Depth 0.2 casts a shadow on the quad at 0.5, depth 1 none. The lights
  // of a shadowed pixel keep their ambient share alone.
  const TestShadowMap left([](int x, int) { return x < 16 ? 0.2f : 1.0f; });
  const TestShadowMap top([](int, int y) { return y < 16 ? 0.2f : 1.0f; });
  const TestShadowMap close([](int, int) { return 0.45f; });
  for (const TestShadowMap* map : {&left, &top, &close}) ASSERT_NE(Graphics_ShadowMap_GetEntry(map->handle, 0), nullptr);
  const auto point = [](float x, float y, float r) {
    LightDesc& light = AddLight(1);
    light.position = {x, y, -30};
    light.diffuse = {r, 0.3f, 0.2f, 1};
    light.attenuation0 = 1;
    light.range = 200;
  };
  struct Case {
    const char* what;
    std::array<const TestShadowMap*, 3> slots;
    std::function<void()> set;
    bool shadows = true;  // some of the quad is in shadow
    int skin = ModelSkin_Rigid;
    int kind = 0;  // kind 2 without textures is lit as kind 0
  };
  const int light0 = Graphics_LightState.defaultLight;  // kept by DeleteAllLights
  const Case cases[] = {
      {"one map, the default light", {&left, nullptr, nullptr}, [] {}},
      {"skinned", {&left, nullptr, nullptr}, [] {}, true, ModelSkin_Four},
      {"toon kind 2", {&left, nullptr, nullptr}, [] {}, true, ModelSkin_Rigid, 2},
      {"a light that takes no shadow from it", {&left, nullptr, nullptr}, [&] { SetLightUseShadowMap(light0, 0, 0); }, false},
      {"two maps, an empty slot between", {&left, nullptr, &top}, [] {}},
      {"the light's shadow from the third slot only", {&left, nullptr, &top}, [&] { SetLightUseShadowMap(light0, 0, 0); }},
      {"no bias: shadowed by a depth just in front", {&close, nullptr, nullptr}, [&] { SetShadowMapParam(close.handle, 0, 0); }},
      {"a bias past it: lit", {&close, nullptr, nullptr}, [&] { SetShadowMapParam(close.handle, 0, 0.1f); }, false},
      {"four lights, per pixel: the fourth unshadowed", {&top, nullptr, nullptr}, [&] {
         point(-30, 20, 0.4f);
         point(30, 20, 0.2f);
         point(0, -30, 0.6f);
       }},
  };
  const float quad[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {20, 20, 0}};
  const auto triangles = Triangles(quad);
  for (const Case& c : cases) {
    model_test::ModelDesc desc = LitQuadDesc(c.skin);
    desc.materials[0].kind = c.kind;
    const model_test::MaterialDesc& material = desc.materials[0];
    ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
    ASSERT_NE(model, nullptr) << c.what;
    for (int slot = 0; slot < 3; ++slot) ASSERT_EQ(SetUseShadowMap(slot, c.slots[slot] ? c.slots[slot]->handle : -1), 0);
    c.set();
    SetLightingEnable(1);
    const std::vector<uint32_t> picture = Draw(model);
    int shadowed = 0;
    const Shade shade = [&](int t, const double w[3]) {
      Vec p = {0, 0, 0};
      for (int k = 0; k < 3; ++k) p = p + ToVec(triangles[t][k]) * w[k];
      double visibility[3] = {1, 1, 1};
      for (int slot = 0; slot < 3; ++slot) {
        if (!c.slots[slot]) continue;
        const double beyond = c.slots[slot]->Beyond(p);
        if (std::fabs(beyond) < 0.02) return kAnyColour;  // at the edge of a shadow
        for (int j = 0; j < 3 && j < Graphics_LightState.enabledCount; ++j)
          if (beyond > 0 && !Graphics_LightState.enabled[j]->noShadow[slot]) visibility[j] = 0;
      }
      shadowed += visibility[0] + visibility[1] + visibility[2] < 3;
      return Drawn(Light(material, p, {0, 0, -1}, visibility));
    };
    EXPECT_EQ(Compare(picture, triangles, shade), 0) << c.what;
    // Each case either shadows or lights a fair part of the quad, as meant.
    if (c.shadows) EXPECT_GT(shadowed, 400) << c.what;
    else EXPECT_EQ(shadowed, 0) << c.what;
    SetLightingEnable(0);
    DeleteAllLights();
    for (int slot = 0; slot < 3; ++slot) ASSERT_EQ(SetLightUseShadowMap(light0, slot, 1), 0);
    ASSERT_EQ(SetShadowMapParam(close.handle, 0, 0.002f), 0);
    Handle_Delete(model->header.handle);
  }
  for (int slot = 0; slot < 3; ++slot) SetUseShadowMap(slot, -1);
}

// A toon quad drawn into a shadow map leaves its light-space depth where it
// covers the map and draws no outline there, though it does on the screen;
// premultiplied and half opaque, its depth is blended as it is. A lit quad
// behind it is then shadowed by what the opaque one left.
TEST_F(ModelD3D11Draw, AModelDrawnIntoAShadowMapShadowsAMeshBehindIt) {
  TestShadowMap map([](int, int) { return 1.0f; });
  ShadowMapHandleEntry* entry = Graphics_ShadowMap_GetEntry(map.handle, 0);
  ASSERT_NE(entry, nullptr);
  shadow_map_support::SetDrawnArea(entry);
  const D3D11ShadowMapObjects& objects = *Graphics_D3D11_ShadowMapObjects(entry);
  GraphicsDrawState& core = Graphics_DrawState;
  const int screen = core.renderTargets[0];
  constexpr int kSize = TestShadowMap::kSize;
  for (const shadow_map_support::CasterLook& look : shadow_map_support::kCasterLooks) {
    SCOPED_TRACE(look.name);
    // The caster: the left half of the map's area at z = -20, depth 0.3.
    ModelHandleEntry* caster = shadow_map_support::MakeCaster(QuadDesc({1, 1, 1, 1}, ModelSkin_Rigid), look);
    ASSERT_NE(caster, nullptr);
    int drawCalls = Graphics_Present.drawCalls;
    Draw(caster);
    EXPECT_EQ(Graphics_Present.drawCalls - drawCalls, 2) << "the mesh and its outline";

    // Into the map, seen from its light along +z over x, y -40..40 and z -50..50.
    core.renderTargets[0] = map.handle;
    ASSERT_EQ(Graphics_D3D11_SetDrawScreen(map.handle, 0, 0, nullptr, nullptr, entry, nullptr), 0);
    const float one[4] = {1, 1, 1, 1};
    ID3D11DeviceContext_ClearRenderTargetView(objects.target, one);
    ID3D11DeviceContext_ClearDepthStencilView(objects.depthView, D3D11_CLEAR_DEPTH, 1.0f, 0);
    ASSERT_EQ(shadow_map_support::AimAtShadowMap(map.handle, kSize), 0);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) ASSERT_NEAR(entry->viewProjection.m[r][c], map.lightMatrix.m[r][c], 1e-6) << r << c;
    // The map is in a slot too: it is not read while drawn into.
    ASSERT_EQ(SetUseShadowMap(0, map.handle), 0);
    drawCalls = Graphics_Present.drawCalls;
    MV1_State.pendingModel = caster;
    MV1_FlushPendingMeshDraw();
    Graphics_FlushPending();
    EXPECT_EQ(Graphics_Present.drawCalls - drawCalls, 1) << "no outline into a shadow map";
    EXPECT_EQ(Graphics_D3D11_StateCache.psViews[8], nullptr);
    const std::vector<uint8_t> bytes = d3d11_test::ReadTexture(objects.texture, 4);
    ASSERT_EQ(bytes.size(), map.depths.size() * 4);
    std::memcpy(map.depths.data(), bytes.data(), bytes.size());
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) ASSERT_NEAR(map.depths[y * kSize + x], x < 16 ? look.depth : 1.0f, 1e-5) << x << "," << y;
    SetUseShadowMap(0, -1);
    ASSERT_EQ(SetActiveDrawScreen(screen), 0);
    Handle_Delete(caster->header.handle);
  }

  // Back on the screen, the lit quad at z = 0 under the default light.
  ASSERT_EQ(SetUseShadowMap(0, map.handle), 0);
  Graphics_Camera_LookAt({0, 0, -100}, {0, 0, 0}, {0, 1, 0});
  const model_test::ModelDesc desc = LitQuadDesc(ModelSkin_Rigid);
  ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
  ASSERT_NE(model, nullptr);
  SetLightingEnable(1);
  const std::vector<uint32_t> picture = Draw(model);
  const float quad[4][3] = {{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {20, 20, 0}};
  const auto triangles = Triangles(quad);
  int shadowed = 0;
  const Shade shade = [&](int t, const double w[3]) {
    Vec p = {0, 0, 0};
    for (int k = 0; k < 3; ++k) p = p + ToVec(triangles[t][k]) * w[k];
    const double beyond = map.Beyond(p);
    if (std::fabs(beyond) < 0.02) return kAnyColour;  // at the edge of the shadow
    const double visibility[3] = {beyond > 0 ? 0.0 : 1.0, 1, 1};
    shadowed += beyond > 0;
    return Drawn(Light(desc.materials[0], p, {0, 0, -1}, visibility));
  };
  EXPECT_EQ(Compare(picture, triangles, shade), 0);
  EXPECT_GT(shadowed, 400);
  SetLightingEnable(0);
  SetUseShadowMap(0, -1);
  Handle_Delete(model->header.handle);
}
