// Meshes lit per pixel by the Direct3D 9 model shaders of shader model 3,
// on the real device under Wine: a quad facing the camera under 1-6
// directional, point and spot lights, each frame against a per-pixel
// reference lighting of its own below, and with more than three lights
// against Direct3D 11's per-pixel model shaders too; then textured, fogged,
// skinned, unlit and shadowed materials against Direct3D 11's frames. These
// tests start the library (Library_Initialize() through the sheet helper),
// so they take turns with the other window tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <vector>

#include "Core/Handle.h"
#include "Direct3D11/GraphicsD3D11HandleObjects.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9HandleObjects.h"
#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/ModelD3D9Pack.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsLight.h"
#include "Model/Model.h"
#include "Model/ModelDraw.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/ModelBuilder.h"
#include "Support/RendererSheet.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr float kHalf = 40;  // the quad's half size
const Vector3F kCamera = {0, 0, -100};

struct Light {
  int type;  // 1 point, 2 spot, 3 directional
  Vector3F position, direction;
  Color4F diffuse;
  float range = 1000, attenuation[3] = {1, 0, 0}, theta = 0, phi = 0, falloff = 1;
};

struct Case {
  const char* what;
  std::vector<Light> lights;
  Color4F specular;  // the material's; its power 8
  // The back end's per-pixel switch: else only more than three lights take
  // the per-pixel pair (the ordinary pairs light up to three of any kind).
  bool perPixelSwitch = false;
};

Light Directional(Vector3F direction, float level) { return {3, {0, 0, 0}, direction, {level, level, level, 1}}; }
Light Point(Vector3F position, Color4F colour, float linear) {
  Light light{1, position, {0, 0, 1}, colour};
  light.attenuation[1] = linear;
  return light;
}
Light Spot(Vector3F position, Vector3F direction, float theta, float phi) {
  Light light{2, position, direction, {0.9f, 0.9f, 0.9f, 1}};
  light.theta = theta, light.phi = phi;
  return light;
}

// The quad from (-kHalf, -kHalf) to (kHalf, kHalf) at z = 0, facing the camera.
model_test::ModelDesc QuadDesc(const Case& c) {
  model_test::ModelDesc desc;
  desc.noCulling = 1;
  desc.materials[0].diffuse = {1, 0.75f, 0.5f, 1};
  desc.materials[0].specular = c.specular;
  desc.materials[0].power = 8;
  model_test::MeshDesc mesh;
  const float corners[4][2] = {{-kHalf, -kHalf}, {kHalf, -kHalf}, {-kHalf, kHalf}, {kHalf, kHalf}};
  mesh.vertices.resize(4);
  for (int v = 0; v < 4; ++v) {
    mesh.vertices[v].position[0] = corners[v][0];
    mesh.vertices[v].position[1] = corners[v][1];
    mesh.vertices[v].normal[2] = -1;
    mesh.vertices[v].diffuse = 0xFFFFFFFF;
  }
  model_test::TriangleListDesc list;
  list.indices = {0, 2, 1, 1, 2, 3};
  mesh.lists.push_back(list);
  desc.meshes = {mesh};
  return desc;
}

// The case's lights in place of every other: the default light becomes the first.
void SetLights(const Case& c) {
  DeleteAllLights();
  for (size_t i = 0; i < c.lights.size(); ++i) {
    const int handle = i == 0 ? Graphics_LightState.defaultLight : Graphics_Light_CreateHandle();
    GraphicsLight* light = Graphics_Light_Get(handle);
    ASSERT_NE(light, nullptr);
    const Light& l = c.lights[i];
    LightDesc& desc = light->desc;
    desc.type = l.type;
    desc.position = l.position;
    desc.direction = l.direction;
    desc.diffuse = l.diffuse;
    desc.specular = {1, 1, 1, 1};
    desc.ambient = {0, 0, 0, 0};
    desc.range = l.range;
    desc.falloff = l.falloff;
    desc.attenuation0 = l.attenuation[0], desc.attenuation1 = l.attenuation[1], desc.attenuation2 = l.attenuation[2];
    desc.theta = l.theta, desc.phi = l.phi;
    light->changed = 1;
  }
  Graphics_LightState.resendAll = 1;
}

std::vector<uint32_t> Draw(const Case& c, int selector) {
  renderer_sheet::StartLibrary(selector);
  Graphics_Camera_LookAt(kCamera, {0, 0, 0}, {0, 1, 0});
  SetLightingEnable(1);
  SetLights(c);
  if (selector == 1) Graphics_D3D9_ModelShaderSelection.perPixelLighting = c.perPixelSwitch ? 1 : 0;
  ModelHandleEntry* model = model_test::CreateDrawableModel(QuadDesc(c));
  EXPECT_NE(model, nullptr);
  std::vector<uint32_t> picture;
  if (model) {
    ClearDrawScreenWhole();
    MV1_State.pendingModel = model;
    MV1_FlushPendingMeshDraw();
    Graphics_FlushPending();
    picture = d3d11_library_test::ReadDrawScreen(kWidth, kHeight);
    Handle_Delete(model->header.handle);
  }
  return picture;
}

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Normalise(float* v) {
  const float length = std::sqrt(Dot(v, v));
  for (int i = 0; i < 3; ++i) v[i] /= length;
}

// The lit colour at the quad's point (x, y) as the fixed-function pipeline
// lights a vertex there: white texture, no ambient, specular of power 8.
uint32_t Reference(const Case& c, float x, float y) {
  const float normal[3] = {0, 0, -1}, material[3] = {1, 0.75f, 0.5f};
  float eye[3] = {kCamera.x - x, kCamera.y - y, kCamera.z};
  Normalise(eye);
  float diffuse[3] = {}, shine = 0;
  for (const Light& l : c.lights) {
    float along[3] = {l.direction.x, l.direction.y, l.direction.z};
    Normalise(along);
    float toward[3] = {-along[0], -along[1], -along[2]};
    float share = 1;
    if (l.type != 3) {
      float offset[3] = {l.position.x - x, l.position.y - y, l.position.z};
      const float squared = Dot(offset, offset), distance = std::sqrt(squared);
      for (int i = 0; i < 3; ++i) toward[i] = offset[i] / distance;
      float denominator = l.attenuation[0] + l.attenuation[1] * distance + l.attenuation[2] * squared;
      if (denominator == 0) denominator = 1;
      share = squared <= l.range * l.range ? 1 / denominator : 0;
      if (l.type == 2) {
        const float outer = std::cos(l.phi / 2), inner = std::cos(l.theta / 2);
        const float cone = std::clamp((-Dot(toward, along) - outer) / (inner - outer), 0.0f, 1.0f);
        share *= std::pow(cone, l.falloff);
      }
    }
    const float intensity = share * std::max(Dot(normal, toward), 0.0f);
    diffuse[0] += intensity * l.diffuse.r, diffuse[1] += intensity * l.diffuse.g, diffuse[2] += intensity * l.diffuse.b;
    float half[3] = {toward[0] + eye[0], toward[1] + eye[1], toward[2] + eye[2]};
    Normalise(half);
    shine += share * std::pow(std::max(Dot(normal, half), 0.0f), 8.0f);
  }
  const float specular[3] = {c.specular.r, c.specular.g, c.specular.b};
  uint32_t rgb = 0;
  for (int i = 0; i < 3; ++i) {
    const float lit = std::min(material[i] * diffuse[i], 1.0f) + std::min(specular[i] * shine, 1.0f);
    rgb |= static_cast<uint32_t>(std::lround(std::min(lit, 1.0f) * 255)) << (16 - 8 * i);
  }
  return rgb;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  return true;
}

// Whether each channel of `got` lies within 3 of the reference's range over
// the pixel and three quarters of a pixel around it: the two back ends
// place pixel centres apart by up to that much, which moves a spot light's
// sharp edge by more than a level.
bool NearReference(const Case& c, uint32_t got, double x, double y, double perPixel) {
  int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
  for (double dy : {-0.75, 0.0, 0.75})
    for (double dx : {-0.75, 0.0, 0.75}) {
      const uint32_t expected =
          Reference(c, static_cast<float>(x + dx * perPixel), static_cast<float>(y + dy * perPixel));
      for (int i = 0; i < 3; ++i) {
        const int level = static_cast<int>((expected >> (16 - 8 * i)) & 0xFF);
        low[i] = std::min(low[i], level), high[i] = std::max(high[i], level);
      }
    }
  for (int i = 0; i < 3; ++i) {
    const int level = static_cast<int>((got >> (16 - 8 * i)) & 0xFF);
    if (level < low[i] - 3 || level > high[i] + 3) return false;
  }
  return true;
}

// The pixels more than a pixel inside the quad that differ from the
// reference; *inside those compared. The quad lies parallel to the screen,
// so its points follow the pixels linearly.
int CountDifferingFromReference(const Case& c, const std::vector<uint32_t>& picture, int* inside) {
  const float origin[3] = {0, 0, 0}, unitX[3] = {1, 0, 0}, unitY[3] = {0, 1, 0};
  const model_test::ScreenPoint o = model_test::Project(origin), px = model_test::Project(unitX),
                                py = model_test::Project(unitY);
  const double perX = px.x - o.x, perY = py.y - o.y;
  const double perPixel = 1.0 / std::min(std::fabs(perX), std::fabs(perY));
  int differing = 0;
  *inside = 0;
  for (int sy = 0; sy < kHeight; ++sy)
    for (int sx = 0; sx < kWidth; ++sx) {
      const double x = (sx + 0.5 - o.x) / perX, y = (sy + 0.5 - o.y) / perY;
      if (std::fabs(x) > kHalf - perPixel || std::fabs(y) > kHalf - perPixel) continue;
      ++*inside;
      if (!NearReference(c, picture[static_cast<size_t>(sy) * kWidth + sx], x, y, perPixel)) ++differing;
    }
  return differing;
}

// Whether the per-pixel shader of `kind` (vertex or pixel) and `slot` is
// the one bound.
bool PerPixelShaderBound(int kind, int slot) {
  const D3D9ModelShaderTable& table = Graphics_D3D9_ModelShaders[kind];
  const void* bound = kind == D3D9ModelShader_PerPixelVertex ? static_cast<const void*>(Graphics_D3D9_StateCache.vertexShader)
                                                             : Graphics_D3D9_StateCache.pixelShader;
  return table.objects && slot >= 0 && slot < table.count && table.objects[slot] && bound == table.objects[slot];
}
bool PerPixelPixelShaderBound(int slot) { return PerPixelShaderBound(D3D9ModelShader_PerPixelPixel, slot); }

}  // namespace

// Every kind of light alone and in company, up to six; the specular term
// with one and with six. The Direct3D 9 frame must match the reference;
// with more than three lights, Direct3D 11 (which then lights per pixel as
// well) must match it too, edge pixels aside.
TEST(ModelD3D9PerPixel, LightsAsTheReferenceAndDirect3D11) {
  const Color4F none{0, 0, 0, 0}, white{0.5f, 0.5f, 0.5f, 1};
  const Light pointNear = Point({-10, 15, -30}, {0.9f, 0.6f, 0.3f, 1}, 0.02f);
  const Light pointFar = Point({30, -20, -60}, {0.3f, 0.5f, 0.7f, 1}, 0.01f);
  const Light spot = Spot({0, 0, -50}, {0.2f, -0.1f, 1}, 0.5f, 0.9f);
  const Case cases[] = {
      {"one directional", {Directional({0.3f, 0.2f, 1}, 0.8f)}, none, true},
      {"one point", {pointNear}, none, true},
      {"one point, specular", {pointNear}, white, true},
      {"one spot", {spot}, none, true},
      {"a point out of range", {[&] { Light l = pointNear; l.range = 20; return l; }()}, none, true},
      {"point and spot", {spot, pointFar}, none, true},
      {"three of each kind", {Directional({0, 0, 1}, 0.2f), spot, pointNear}, none, true},
      {"four: a directional, a spot, two points",
       {Directional({0.5f, 0, 1}, 0.15f), spot, pointNear, pointFar},
       none},
      {"five points", {pointNear, pointFar, Point({0, 30, -40}, {0.2f, 0.2f, 0.2f, 1}, 0.03f),
                       Point({-30, -30, -40}, {0.2f, 0.1f, 0.3f, 1}, 0.03f),
                       Point({35, 35, -20}, {0.1f, 0.3f, 0.1f, 1}, 0.05f)},
       none},
      {"six, specular",
       {Directional({0, 0.3f, 1}, 0.1f), Directional({-0.3f, 0, 1}, 0.1f), spot,
        Spot({20, 20, -40}, {0, 0, 1}, 0.3f, 0.6f),
        pointNear, pointFar},
       white},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint32_t> d3d9 = Draw(c, 1);
    const D3D9CapsFlags caps = Graphics_D3D9_Objects.capsFlags;
    const int chosen = MV1_D3D9_PerPixelPixelSlotOf(Graphics_D3D9_ModelShaderSelection.perPixelIndex);
    const bool perPixelDrew = PerPixelPixelShaderBound(chosen);
    Library_Terminate();
    ASSERT_TRUE(caps.vertexShader30 && caps.pixelShader30) << "the device offers no shader model 3";
    ASSERT_EQ(d3d9.size(), static_cast<size_t>(kWidth * kHeight));
    EXPECT_TRUE(perPixelDrew);
    int inside = 0;
    EXPECT_EQ(CountDifferingFromReference(c, d3d9, &inside), 0);
    EXPECT_GT(inside, 4000);
    if (c.lights.size() > 3) {
      const std::vector<uint32_t> d3d11 = Draw(c, 2);
      Library_Terminate();
      ASSERT_EQ(d3d11.size(), d3d9.size());
      EXPECT_EQ(CountDifferingFromReference(c, d3d11, &inside), 0);
    }
  }
}

// A second texture in each blend (types above 3 draw as blend by its alpha),
// a specular map and a normal map, under four lights straight on: what only the
// per-pixel pairs draw of these materials, against Direct3D 11's frame.
TEST(ModelD3D9PerPixel, SecondTextureSpecularAndNormalMapsAsDirect3D11) {
  struct Material {
    const char* what;
    int secondBlend;  // -1 none
    bool specularMap;
    float specular;  // the material's grey; the four lights' sum would hide the textures at more
    bool normalMap;
  };
  const Material materials[] = {{"over by alpha", 0, false, 0, false},  {"added", 1, false, 0, false},
                                {"multiplied", 2, false, 0, false},     {"doubled", 3, false, 0, false},
                                {"type 7", 7, false, 0, false},         {"specular map", -1, true, 0.15f, false},
                                {"both", 2, true, 0.1f, false},         {"normal map", -1, false, 0.1f, true},
                                {"normal map and second texture", 1, false, 0, true}};
  Case lights{"four lights", {}, {}};
  for (float x : {-0.2f, 0.2f})
    for (float y : {-0.1f, 0.1f}) lights.lights.push_back(Directional({x, y, 1}, 0.2f));
  std::vector<std::vector<uint32_t>> pictures[2];
  for (int selector : {1, 2}) {
    renderer_sheet::StartLibrary(selector);
    Graphics_Camera_LookAt(kCamera, {0, 0, 0}, {0, 1, 0});
    SetLightingEnable(1);
    SetLights(lights);
    for (const Material& m : materials) {
      SCOPED_TRACE(m.what);
      // The base's graphs go with it: made anew for each model.
      const int grey = d3d11_library_test::MakeGraph(4, 4, [](int, int) { return 0xFF808080u; });
      const int second = d3d11_library_test::MakeGraph(4, 4, [](int, int) { return 0x8040C0FFu; });
      const int shine = d3d11_library_test::MakeGraph(4, 4, [](int, int) { return 0xFF4080FFu; });
      ASSERT_GE(grey, 0);
      ASSERT_GE(second, 0);
      ASSERT_GE(shine, 0);
      // Bent by 30 degrees toward the tangent (x).
      const int bent = d3d11_library_test::MakeGraph(4, 4, [](int, int) { return 0xFFBF80EEu; });
      ASSERT_GE(bent, 0);
      lights.specular = {m.specular, m.specular, m.specular, 1};
      model_test::ModelDesc desc = QuadDesc(lights);
      desc.meshes[0].uvSetCount = 2;
      desc.textures = {{grey, 0}, {second, 0}, {shine, 0}, {bent, 0}};
      desc.materials[0].diffuseTexture = 0;
      if (m.specularMap) desc.materials[0].specularMapTexture = 2;
      if (m.normalMap) {
        desc.materials[0].normalMapTexture = 3;
        std::vector<float>& tangents = desc.meshes[0].lists[0].tangents;
        for (int v = 0; v < 4; ++v) tangents.insert(tangents.end(), {1, 0, 0, 0, 1, 0});
      }
      ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
      ASSERT_NE(model, nullptr);
      ModelMaterial& material = model->materials[0];
      if (m.secondBlend >= 0) {
        material.textureCount = 2;
        material.secondTexture = 1;
        material.secondTextureBlend = m.secondBlend;
      }
      ClearDrawScreenWhole();
      MV1_State.pendingModel = model;
      MV1_FlushPendingMeshDraw();
      Graphics_FlushPending();
      pictures[selector - 1].push_back(d3d11_library_test::ReadDrawScreen(kWidth, kHeight));
      if (selector == 1) {
        const int blend = m.secondBlend < 0 ? 0 : m.secondBlend > 3 ? 1 : m.secondBlend + 1;
        const int six = Graphics_D3D9_ModelShaderSelection.perPixelIndex / 2;
        const int slot = MV1_D3D9_PerPixelPixelSlot(six, blend, m.normalMap ? 1 : 0, 0);
        EXPECT_TRUE(PerPixelPixelShaderBound(slot));
        // Drawn from the buffers: no processor copy was made.
        EXPECT_EQ(model->base->triangleLists[0].fixedVertices, nullptr);
      }
      Handle_Delete(model->header.handle);
    }
    Library_Terminate();
  }
  for (size_t i = 0; i < std::size(materials); ++i) {
    SCOPED_TRACE(materials[i].what);
    const std::vector<uint32_t>& d3d9 = pictures[0][i];
    const std::vector<uint32_t>& d3d11 = pictures[1][i];
    ASSERT_EQ(d3d9.size(), d3d11.size());
    int differing = 0;
    for (size_t p = 0; p < d3d9.size(); ++p) differing += !Near(d3d9[p], d3d11[p], 2);
    // The quad's edges: a pixel whose centre lies on one may go either way.
    EXPECT_LE(differing, 2 * 4 * 80);
    // And the quad is there, not the cleared screen.
    EXPECT_NE(d3d9[120 * kWidth + 160], 0u);
  }
}

namespace {

// A 32 x 32 shadow map of the back end `selector` holding the depths of
// `depth` (by texel column and row), whose light looks along +z: x and y
// from -50 to 50 fill the map, z from -50 to 50 is depth 0 to 1, so the
// quad lies at depth 0.5. -1 when it cannot be made.
int MakeDepthMap(int selector, const std::function<float(int, int)>& depth) {
  constexpr int kSize = 32;
  std::vector<float> depths(kSize * kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) depths[y * kSize + x] = depth(x, y);
  const int handle = Handle_Create(HandleType_ShadowMap, 0, -1);
  ShadowMapHandleEntry* entry = Graphics_ShadowMap_GetEntry(handle, 0);
  if (!entry) return -1;
  entry->width = entry->height = kSize;
  entry->bits = 32;
  entry->viewProjection = {{{1 / 50.0f, 0, 0, 0}, {0, 1 / 50.0f, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0.5f, 1}}};
  if (selector == 2) {
    if (Graphics_D3D11_CreateShadowMapTextures(entry, 0) != 0) return -1;
    const D3D11_BOX box = {0, 0, 0, kSize, kSize, 1};
    ID3D11DeviceContext_UpdateSubresource(Graphics_D3D11_ShadowMapObjects(entry)->texture, 0, &box, depths.data(),
                                          kSize * 4, kSize * kSize * 4);
    return handle;
  }
  // The map is a render target: filled from a system-memory copy.
  IDirect3DDevice9* device = Graphics_D3D9_Objects.device;
  IDirect3DTexture9* staging = nullptr;
  if (Graphics_D3D9_CreateShadowMapTextures(entry, 0) != 0 ||
      device->CreateTexture(kSize, kSize, 1, 0, D3DFMT_R32F, D3DPOOL_SYSTEMMEM, &staging, nullptr) != D3D_OK)
    return -1;
  D3DLOCKED_RECT locked;
  if (staging->LockRect(0, &locked, nullptr, 0) == D3D_OK) {
    for (int y = 0; y < kSize; ++y)
      std::copy_n(&depths[y * kSize], kSize, reinterpret_cast<float*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch));
    staging->UnlockRect(0);
  }
  const HRESULT updated = device->UpdateTexture(staging, Graphics_D3D9_ShadowMapObjects(entry)->texture);
  staging->Release();
  return updated == D3D_OK ? handle : -1;
}

// One quad drawn alike by both back ends.
struct Scene {
  const char* what;
  // After the start: lights, fog, shadow maps; `selector` the back end.
  std::function<void(int selector)> set;
  // The material's textures (made now), normal map, skin and the like.
  std::function<void(model_test::ModelDesc& desc)> shape = {};
  // The instance: its material's second texture, its bones.
  std::function<void(ModelHandleEntry& model)> instance = {};
  // The per-pixel pair's digits: second-texture blend + 1, normal map, skin.
  int second = 0, bump = 0, skin = ModelSkin_Rigid;
  // Shadow maps shade a fair part of the quad (else none of it).
  bool shadows = false;
  // A toon material's pixel variant (-1 plain) and specular digit.
  int toon = -1, specular = 0;
};

// The quad's four textures: grey diffuse, a half-transparent second
// texture, a specular map and a normal map bent 30 degrees toward x.
void Textured(model_test::ModelDesc& desc) {
  desc.meshes[0].uvSetCount = 2;
  desc.textures = {{d3d11_library_test::MakeGraph(4, 4, [](int, int) { return 0xFF808080u; }), 0},
                   {d3d11_library_test::MakeGraph(4, 4, [](int, int) { return 0x8040C0FFu; }), 0},
                   {d3d11_library_test::MakeGraph(4, 4, [](int, int) { return 0xFF4080FFu; }), 0},
                   {d3d11_library_test::MakeGraph(4, 4, [](int, int) { return 0xFFBF80EEu; }), 0}};
  for (const model_test::TextureDesc& texture : desc.textures) ASSERT_GE(texture.graph, 0);
  desc.materials[0].diffuseTexture = 0;
}
void NormalMapped(model_test::ModelDesc& desc) {
  Textured(desc);
  desc.materials[0].normalMapTexture = 3;
  for (model_test::TriangleListDesc& list : desc.meshes[0].lists)
    for (int v = 0; v < 4; ++v) list.tangents.insert(list.tangents.end(), {1, 0, 0, 0, 1, 0});
}
// The right-hand vertices follow the second bone halfway (MoveBone moves it).
void Skinned(model_test::ModelDesc& desc) {
  desc.frames = {model_test::FrameDesc{}, model_test::FrameDesc{}};
  model_test::TriangleListDesc& list = desc.meshes[0].lists[0];
  list.skinKind = ModelSkin_Four;
  list.bones = {0, 1};
  for (const ModelMeshVertex& vertex : desc.meshes[0].vertices) {
    const bool right = vertex.position[0] > 0;
    const uint8_t bones[4] = {0, 1, 0, 0};
    const float weights[4] = {right ? 0.5f : 1.0f, right ? 0.5f : 0.0f, 0, 0};
    list.boneIndices.insert(list.boneIndices.end(), bones, bones + 4);
    list.boneWeights.insert(list.boneWeights.end(), weights, weights + 4);
  }
}
void MoveBone(ModelHandleEntry& model) { model.frames[1].world.m[1][3] = 10; }
void Shiny(model_test::ModelDesc& desc) { desc.materials[0].specular = {0.2f, 0.2f, 0.2f, 1}; }
void SecondTexture(ModelHandleEntry& model) {
  ModelMaterial& material = model.materials[0];
  material.textureCount = 2;
  material.secondTexture = 1;
  material.secondTextureBlend = 0;
}

// The quad in toon kind 1 (the library's smooth ramps, the diffuse one
// multiplying, the specular one adding, a specular colour: variant 3) or
// kind 2 (a sphere map added: variant 6).
void Toon1(model_test::ModelDesc& desc) {
  model_test::MaterialDesc& material = desc.materials[0];
  material.kind = 1;
  material.toonDiffuseTexture = material.toonSpecularTexture = -2;
  material.toonDiffuseBlend = 2, material.toonSpecularBlend = 1;
  material.specular = {0.3f, 0.3f, 0.3f, 1};
}
void Toon2(model_test::ModelDesc& desc) {
  desc.textures.push_back({d3d11_library_test::MakeGraph(4, 4, [](int, int) { return 0xFF302010u; }), 0});
  ASSERT_GE(desc.textures.back().graph, 0);
  model_test::MaterialDesc& material = desc.materials[0];
  material.kind = 2;
  material.sphereMapTexture = static_cast<int>(desc.textures.size()) - 1, material.sphereMode = 1;
}
void SkinnedNormalMappedToon1(model_test::ModelDesc& desc) {
  NormalMapped(desc);
  Skinned(desc);
  Toon1(desc);
}
constexpr int kToon1 = MV1_D3D9_ToonPixelVariant(1, 1, 1, 0), kToon2 = MV1_D3D9_ToonPixelVariant(2, 0, 0, 2);

void Fog(int mode) {
  SetFogEnable(1);
  Graphics_DrawState.fogMode = mode;
  Graphics_Hardware_SetFogMode_Platform(mode);
  Graphics_Hardware_SetFogColor_Platform(0x2060A0);
  Graphics_Hardware_SetFogStartEnd_Platform(40, 250);
  if (Graphics_GetBackendSelector() == 1) Graphics_D3D9_StateCache_SetFogDensity(0.006f);
  else Graphics_D3D11_StateCache_SetFogDensity(0.006f);
}

Case FourLights() {
  Case lights{"four lights", {}, {}};
  for (float x : {-0.2f, 0.2f})
    for (float y : {-0.1f, 0.1f}) lights.lights.push_back(Directional({x, y, 1}, 0.2f));
  return lights;
}

struct SceneFrames {
  std::vector<uint32_t> d3d9, d3d11;
  std::vector<uint32_t> d3d9Unshadowed;  // with the slots emptied
};

// The scene on `selector`; on Direct3D 9 the per-pixel pair of the scene's
// digits must draw it from the buffers.
void DrawScene(const Scene& scene, int selector, SceneFrames* frames) {
  renderer_sheet::StartLibrary(selector);
  Graphics_Camera_LookAt(kCamera, {0, 0, 0}, {0, 1, 0});
  SetLightingEnable(1);
  scene.set(selector);
  model_test::ModelDesc desc = QuadDesc(FourLights());
  if (scene.shape) scene.shape(desc);
  ModelHandleEntry* model = model_test::CreateDrawableModel(desc);
  ASSERT_NE(model, nullptr);
  if (scene.instance) scene.instance(*model);
  const auto draw = [&] {
    ClearDrawScreenWhole();
    MV1_State.pendingModel = model;
    MV1_FlushPendingMeshDraw();
    Graphics_FlushPending();
    return d3d11_library_test::ReadDrawScreen(kWidth, kHeight);
  };
  (selector == 1 ? frames->d3d9 : frames->d3d11) = draw();
  if (selector == 1) {
    const D3D9ModelShaderSelection& selection = Graphics_D3D9_ModelShaderSelection;
    const int shadow = selection.perPixelIndex / 80640, six = selection.perPixelIndex % 80640 / 2;
    EXPECT_TRUE(PerPixelShaderBound(
        D3D9ModelShader_PerPixelVertex,
        MV1_D3D9_PerPixelVertexSlot(scene.skin, scene.bump, selection.fogIndex % 24, shadow)));
    // Toon kind 2 draws without its normal map.
    const int toonBump = scene.toon < MV1_D3D9_ToonPixelVariant(2, 0, 0, 0) ? scene.bump : 0;
    EXPECT_TRUE(PerPixelPixelShaderBound(
        scene.toon < 0 ? MV1_D3D9_PerPixelPixelSlot(six, scene.second, scene.bump, shadow)
                       : MV1_D3D9_PerPixelToonPixelSlot(MV1_D3D9_SixLightLights(six), scene.specular, scene.toon,
                                                        toonBump, shadow)));
    EXPECT_EQ(model->base->triangleLists[0].fixedVertices, nullptr);
    for (int slot = 0; slot < 3; ++slot) SetUseShadowMap(slot, -1);
    frames->d3d9Unshadowed = draw();
  }
  Handle_Delete(model->header.handle);
  SetFogEnable(0);
  Library_Terminate();
}

int CountDiffering(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance) {
  int differing = 0;
  for (size_t p = 0; p < a.size() && p < b.size(); ++p) differing += !Near(a[p], b[p], tolerance);
  return differing;
}

void ExpectAsDirect3D11(const Scene* scenes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Scene& scene = scenes[i];
    SCOPED_TRACE(scene.what);
    SceneFrames frames;
    ASSERT_NO_FATAL_FAILURE(DrawScene(scene, 1, &frames));
    ASSERT_NO_FATAL_FAILURE(DrawScene(scene, 2, &frames));
    ASSERT_EQ(frames.d3d9.size(), static_cast<size_t>(kWidth * kHeight));
    ASSERT_EQ(frames.d3d9.size(), frames.d3d11.size());
    // Within a level but for the quad's edges (a pixel whose centre lies on
    // one may go either way) and the edges of shadows, which the two sample
    // apart.
    EXPECT_LE(CountDiffering(frames.d3d9, frames.d3d11, 1), scene.shadows ? 3 * 4 * 80 : 2 * 4 * 80);
    // The quad is there, not the cleared screen (a shadow may leave it black).
    EXPECT_NE(frames.d3d9Unshadowed[120 * kWidth + 160], 0u);
    const int shaded = CountDiffering(frames.d3d9, frames.d3d9Unshadowed, 2);
    if (scene.shadows) EXPECT_GT(shaded, 400);
    else EXPECT_EQ(shaded, 0);
  }
}

}  // namespace

// The per-pixel pairs in each fog mode, which the vertex shader works out
// and the pixel shader applies; skinned meshes with a normal map; the
// unlit form (lighting off, and on without a light: the ambient alone) of
// materials that only the per-pixel pairs draw.
TEST(ModelD3D9PerPixel, FogSkinnedNormalMapsAndUnlitAsDirect3D11) {
  const auto lights = [](const Case& c) { return [c](int) { SetLights(c); }; };
  const auto fogged = [](int mode) {
    return [mode](int) {
      SetLights(FourLights());
      Fog(mode);
    };
  };
  const Case one{"one directional", {Directional({0.3f, 0.2f, 1}, 0.8f)}, {}};
  const Scene scenes[] = {
      {"exponential fog, four lights", fogged(1), Shiny},
      {"squared exponential fog, four lights", fogged(2)},
      {"linear fog, four lights", fogged(3), Shiny},
      {"linear fog, a second texture under one light",
       [&](int) {
         SetLights(one);
         Fog(3);
       },
       Textured, SecondTexture, 1},
      {"skinned, a normal map", lights(FourLights()), [](model_test::ModelDesc& desc) {
         NormalMapped(desc);
         Skinned(desc);
       },
       MoveBone, 0, 1, ModelSkin_Four},
      {"skinned, a normal map, exponential fog", fogged(1), [](model_test::ModelDesc& desc) {
         NormalMapped(desc);
         Skinned(desc);
       },
       MoveBone, 0, 1, ModelSkin_Four},
      {"unlit, a second texture", [](int) { SetLightingEnable(0); }, Textured, SecondTexture, 1},
      {"unlit, a normal map and a specular map, linear fog",
       [](int) {
         SetLightingEnable(0);
         Fog(3);
       },
       [](model_test::ModelDesc& desc) {
         NormalMapped(desc);
         desc.materials[0].specularMapTexture = 2;
       },
       {}, 0, 1},
      {"lit without a light: the ambient alone",
       [](int) {
         DeleteAllLights();
         Graphics_Light_Get(Graphics_LightState.defaultLight)->enabled = 0;
         Graphics_DrawState.lightsChanged = 1;
       },
       [](model_test::ModelDesc& desc) {
         Textured(desc);
         desc.materials[0].ambient = {0.5f, 0.25f, 0.75f, 1};
         desc.materials[0].emissive = {0.1f, 0.2f, 0, 0};
       },
       SecondTexture, 1},
  };
  ExpectAsDirect3D11(scenes, std::size(scenes));
}

// The toon kinds under four lights, per pixel: kind 1 bent by its normal
// map (kind 2 draws without it), in each fog mode, skinned.
TEST(ModelD3D9PerPixel, ToonNormalMapsAndFogAsDirect3D11) {
  const auto lit = [](int) { SetLights(FourLights()); };
  const auto fogged = [](int mode) {
    return [mode](int) {
      SetLights(FourLights());
      Fog(mode);
    };
  };
  const auto normalMapped = [](void (*toon)(model_test::ModelDesc&)) {
    return [toon](model_test::ModelDesc& desc) {
      NormalMapped(desc);
      toon(desc);
    };
  };
  const Scene scenes[] = {
      {"toon 1, a normal map", lit, normalMapped(Toon1), {}, 0, 1, ModelSkin_Rigid, false, kToon1, 1},
      {"toon 2, a normal map", lit, normalMapped(Toon2), {}, 0, 1, ModelSkin_Rigid, false, kToon2},
      {"toon 1, exponential fog", fogged(1), Toon1, {}, 0, 0, ModelSkin_Rigid, false, kToon1, 1},
      {"toon 2, squared exponential fog", fogged(2), Toon2, {}, 0, 0, ModelSkin_Rigid, false, kToon2},
      {"toon 1, linear fog", fogged(3), Toon1, {}, 0, 0, ModelSkin_Rigid, false, kToon1, 1},
      {"toon 1 skinned, a normal map, exponential fog", fogged(1),
       SkinnedNormalMappedToon1,
       MoveBone, 0, 1, ModelSkin_Four, false, kToon1, 1},
  };
  ExpectAsDirect3D11(scenes, std::size(scenes));
}

// Shadow maps on the ordinary choice (a plain material) and on the
// per-pixel pairs' materials: relit per pixel, the first three lights
// shaded as Direct3D 11 shades them.
TEST(ModelD3D9PerPixel, ShadowMapsAsDirect3D11) {
  // Depth 0.2 casts a shadow on the quad at 0.5, depth 1 none.
  const auto left = [](int x, int) { return x < 16 ? 0.2f : 1.0f; };
  const auto top = [](int, int y) { return y < 16 ? 0.2f : 1.0f; };
  const auto close = [](int, int) { return 0.45f; };
  using Depth = std::function<float(int, int)>;
  // The maps in the slots (none: empty), then `more`.
  const auto maps = [](std::array<Depth, 3> slots, std::function<void(const std::array<int, 3>&)> more = {}) {
    return [slots, more](int selector) {
      SetLights({"one", {Directional({0.3f, -0.2f, 1}, 0.8f)}, {}});
      std::array<int, 3> handles = {-1, -1, -1};
      for (int slot = 0; slot < 3; ++slot) {
        if (!slots[slot]) continue;
        handles[slot] = MakeDepthMap(selector, slots[slot]);
        ASSERT_GE(handles[slot], 0);
      }
      for (int slot = 0; slot < 3; ++slot) ASSERT_EQ(SetUseShadowMap(slot, handles[slot]), 0);
      if (more) more(handles);
    };
  };
  const auto point = [](float x, float y, float r) {
    GraphicsLight* light = Graphics_Light_Get(Graphics_Light_CreateHandle());
    ASSERT_NE(light, nullptr);
    light->desc.type = 1;
    light->desc.position = {x, y, -30};
    light->desc.diffuse = {r, 0.3f, 0.2f, 1};
    light->desc.specular = {1, 1, 1, 1};
    light->desc.attenuation0 = 1;
    light->desc.range = 200;
    light->changed = 1;
  };
  const auto noShadowFromSlot0 = [](const std::array<int, 3>&) {
    ASSERT_EQ(SetLightUseShadowMap(Graphics_LightState.defaultLight, 0, 0), 0);
  };
  const Scene scenes[] = {
      {"one map, the default light", maps({left, {}, {}}), {}, {}, 0, 0, ModelSkin_Rigid, true},
      {"skinned", maps({left, {}, {}}), Skinned, MoveBone, 0, 0, ModelSkin_Four, true},
      {"a light that takes no shadow from it", maps({left, {}, {}}, noShadowFromSlot0)},
      {"two maps, an empty slot between", maps({left, {}, top}), {}, {}, 0, 0, ModelSkin_Rigid, true},
      {"the light's shadow from the third slot only", maps({left, {}, top}, noShadowFromSlot0), {}, {}, 0, 0,
       ModelSkin_Rigid, true},
      {"no bias: shadowed by a depth just in front",
       maps({close, {}, {}}, [](const std::array<int, 3>& h) { ASSERT_EQ(SetShadowMapParam(h[0], 0, 0), 0); }), {},
       {}, 0, 0, ModelSkin_Rigid, true},
      {"a bias past it: lit",
       maps({close, {}, {}}, [](const std::array<int, 3>& h) { ASSERT_EQ(SetShadowMapParam(h[0], 0, 0.1f), 0); })},
      {"four lights: the fourth unshadowed", maps({top, {}, {}}, [&](const std::array<int, 3>&) {
         point(-30, 20, 0.4f);
         point(30, 20, 0.2f);
         point(0, -30, 0.6f);
       }),
       {}, {}, 0, 0, ModelSkin_Rigid, true},
      // Light 3's colours must not reach the second slot's light factors.
      {"four lights, the map in the second slot", maps({Depth{}, top, Depth{}}, [&](const std::array<int, 3>&) {
         point(-30, 20, 0.4f);
         point(30, 20, 0.2f);
         point(0, -30, 0.6f);
       }),
       {}, {}, 0, 0, ModelSkin_Rigid, true},
      {"a second texture and a normal map, linear fog", maps({left, {}, {}}, [](const std::array<int, 3>&) { Fog(3); }),
       NormalMapped, SecondTexture, 1, 1, ModelSkin_Rigid, true},
      // Lit, the toon kinds take the per-pixel pairs under shadow maps.
      {"toon 1, one map", maps({left, {}, {}}), Toon1, {}, 0, 0, ModelSkin_Rigid, true, kToon1, 1},
      {"toon 2, two maps", maps({left, {}, top}), Toon2, {}, 0, 0, ModelSkin_Rigid, true, kToon2},
      {"toon 1 skinned, a normal map, linear fog, four lights", maps({top, {}, {}}, [&](const std::array<int, 3>&) {
         point(-30, 20, 0.4f);
         point(30, 20, 0.2f);
         point(0, -30, 0.6f);
         Fog(3);
       }),
       SkinnedNormalMappedToon1,
       MoveBone, 0, 1, ModelSkin_Four, true, kToon1, 1},
  };
  ExpectAsDirect3D11(scenes, std::size(scenes));
}
