// The Direct3D 9 model shader choice: the variant numbers the lights, the
// shadow maps and the fog give, and the binding of variants made on first
// use from code tables (here the back end's own 2D shaders stand in).
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/ModelD3D9Pack.h"
#include "Graphics/GraphicsDrawState.h"
#include "Support/D3D9Device.h"
#include "Support/TestSupport.h"
#include "Windows/LibraryWin.h"

using test_support::ReadLog;

namespace {

class D3D9ModelShader : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    d3d9_test::PrepareLibrary();
    ASSERT_EQ(Library_Initialize(), 0) << ReadLog();
  }
  static void TearDownTestSuite() {
    Graphics_D3D9_ShaderPacks_Close();
    Library_Terminate();
  }
  void SetUp() override {
    ASSERT_EQ(Graphics_D3D9_ShaderPacks_Open(), 1);
    saved_ = Graphics_D3D9_StateCache;
    savedShadowMaps_[0] = Graphics_DrawState.shadowMaps[0];
    Graphics_D3D9_Shaders.usable = 1;
  }
  void TearDown() override {
    Graphics_D3D9_StateCache = saved_;
    Graphics_DrawState.shadowMaps[0] = savedShadowMaps_[0];
    Graphics_D3D9_Shaders.usable = 0;
    Graphics_D3D9_ModelShaderSelection = D3D9ModelShaderSelection{};
  }
  static void Lights(std::initializer_list<int> types, int lighting = 1) {
    D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;
    cache.lighting = lighting;
    for (int i = 0; i < 6; ++i) {
      cache.lightEnabled[i] = 0;
      cache.lights[i].Type = static_cast<D3DLIGHTTYPE>(0);
    }
    int i = 0;
    for (int type : types) {
      cache.lights[i].Type = static_cast<D3DLIGHTTYPE>(type);
      cache.lightEnabled[i++] = type != 0;
    }
  }
  D3D9DeviceStateCache saved_;
  int32_t savedShadowMaps_[1];
};

struct SelectionCase {
  std::initializer_list<int> lights;
  int lighting, fogEnable, fogMode, shadowMap;
  int vertex, pixel, fog, perPixel, manyLights;
};

// Counted by hand: of the light triples (1,0,0) is 1, (3,2,1) 14, (3,3,2)
// 18 and (3,3,3) 19; of the kind triples (2,1,1) is 6, (2,2,1) 8 and (2,2,2)
// 9; of the six-tuples (3,2,1,0,0,0) is 35, (3,3,2,0,0,0) 54 and
// (3,3,3,2,1,1) 70.
TEST_F(D3D9ModelShader, TheSelectionNumbersFollowLightsShadowAndFog) {
  const SelectionCase cases[] = {
      {{}, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      {{1}, 1, 0, 0, 0, 2 * 1, 2 * 1, 0, 2 * 1, 0},
      {{1}, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {{3, 2, 1}, 1, 0, 0, 0, 2 * 14, 2 * 6, 0, 2 * 35, 0},
      {{3, 3, 2}, 1, 1, D3DFOG_LINEAR, 0, 2 * (18 + 3 * 20), 2 * 8, 3, 2 * 54, 0},
      {{1}, 1, 0, D3DFOG_EXP, 0, 2 * 1, 2 * 1, 0, 2 * 1, 0},
      {{1}, 1, 1, D3DFOG_EXP, 1, 2 * (1 + (1 + 24) * 20), 2 * (1 + 9600), 1 + 24, 80640 + 2 * 1, 0},
      {{3, 3, 3, 2, 1, 1}, 1, 0, 0, 0, 2 * 19, 2 * 9, 0, 2 * 70, 1},
  };
  for (const SelectionCase& c : cases) {
    Lights(c.lights, c.lighting);
    Graphics_D3D9_StateCache.fogEnable = c.fogEnable;
    Graphics_D3D9_StateCache.fogVertexMode = c.fogMode;
    Graphics_DrawState.shadowMaps[0] = c.shadowMap ? 0x0C000001 : 0;
    Graphics_D3D9_ModelShader_UpdateSelection();
    const D3D9ModelShaderSelection& s = Graphics_D3D9_ModelShaderSelection;
    const std::string what = "lights " + std::to_string(c.lights.size()) + " fog " + std::to_string(c.fogMode);
    EXPECT_EQ(s.vertexIndex, c.vertex) << what;
    EXPECT_EQ(s.pixelIndex, c.pixel) << what;
    EXPECT_EQ(s.fogIndex, c.fog) << what;
    EXPECT_EQ(s.perPixelIndex, c.perPixel) << what;
    EXPECT_EQ(s.manyLights, c.manyLights) << what;
  }
  // Without usable shaders nothing changes.
  Graphics_D3D9_Shaders.usable = 0;
  Lights({1});
  Graphics_D3D9_ModelShader_UpdateSelection();
  EXPECT_EQ(Graphics_D3D9_ModelShaderSelection.vertexIndex, 2 * 19);
}

// The fog and lighting setters of the state cache keep the choice current.
TEST_F(D3D9ModelShader, TheStateCacheRefreshesTheSelection) {
  d3d9_test::Device device;
  ASSERT_EQ(device.result(), 0) << ReadLog();
  Lights({3});
  Graphics_D3D9_StateCache.lighting = 0;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLighting(1), 0);
  EXPECT_EQ(Graphics_D3D9_ModelShaderSelection.vertexIndex, 2 * 10);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetFogVertexMode(D3DFOG_EXP2), 0);
  EXPECT_EQ(Graphics_D3D9_ModelShaderSelection.fogIndex, 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetFogEnable(1), 0);
  EXPECT_EQ(Graphics_D3D9_ModelShaderSelection.fogIndex, 2);
  EXPECT_EQ(Graphics_D3D9_ModelShaderSelection.vertexIndex, 2 * (10 + 2 * 20));
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLighting(0), 0);
  EXPECT_EQ(Graphics_D3D9_ModelShaderSelection.vertexIndex, 2 * (0 + 2 * 20));
}

// Code tables of our own: the 2D vertex shader as vertex variant 5 and
// per-pixel vertex variant 1, two untextured pixel shaders as pixel variant
// 7 and per-pixel pixel variant 3.
TEST_F(D3D9ModelShader, VariantsAreMadeOnFirstUseAndBoundByTheirChoice) {
  d3d9_test::Device device;
  ASSERT_EQ(device.result(), 0) << ReadLog();
  ASSERT_TRUE(Graphics_D3D9_Objects.capsFlags.vertexShader30 && Graphics_D3D9_Objects.capsFlags.pixelShader30);
  D3D11ShaderCode vertexCode{}, pixelCode{}, otherPixelCode{};
  ASSERT_EQ(Graphics_D3D9_ShaderPacks_Find(0, "Base2DVertexShader.vso", &vertexCode), 0);
  ASSERT_EQ(Graphics_D3D9_ShaderPacks_Find(0, "ps_nonetex_type0_ach0.pso", &pixelCode), 0);
  ASSERT_EQ(Graphics_D3D9_ShaderPacks_Find(0, "ps_nonetex_type2_ach0.pso", &otherPixelCode), 0);
  D3D11ShaderCode vertex[6] = {}, perPixelVertex[3] = {}, pixel[8] = {}, perPixelPixel[4] = {};
  vertex[5] = vertexCode;
  // Per-pixel variants lie at the slots of their choices, one shader for
  // both specular digits: vertex choice 1 (specular, rigid, no fog) at slot
  // 0, pixel choice 3 (six-light number 1, specular) at 1.
  ASSERT_EQ(Graphics_D3D9_ModelShaderSelection.fogIndex, 0);
  perPixelVertex[0] = vertexCode;
  pixel[7] = pixelCode;
  perPixelPixel[1] = otherPixelCode;
  D3D9ModelShaderTable* tables = Graphics_D3D9_ModelShaders;
  tables[D3D9ModelShader_Vertex] = {vertex, 6, nullptr};
  tables[D3D9ModelShader_PerPixelVertex] = {perPixelVertex, 3, nullptr};
  tables[D3D9ModelShader_Pixel] = {pixel, 8, nullptr};
  tables[D3D9ModelShader_PerPixelPixel] = {perPixelPixel, 4, nullptr};
  const D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;
  const auto object = [&](int kind, int variant) {
    return tables[kind].objects ? tables[kind].objects[variant] : nullptr;
  };

  ASSERT_EQ(Graphics_D3D9_ModelShader_Bind(5, 1, 7, 3), 1);
  IUnknown* made = object(D3D9ModelShader_Vertex, 5);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(static_cast<IUnknown*>(cache.vertexShader), made);
  EXPECT_EQ(static_cast<IUnknown*>(cache.pixelShader), object(D3D9ModelShader_Pixel, 7));
  EXPECT_EQ(cache.vertexShaderLibrary, 0);
  EXPECT_EQ(object(D3D9ModelShader_PerPixelVertex, 0), nullptr);
  IDirect3DVertexShader9* bound = nullptr;
  Graphics_D3D9_Objects.device->GetVertexShader(&bound);
  EXPECT_EQ(static_cast<IUnknown*>(bound), made);
  if (bound) bound->Release();
  // Made once.
  ASSERT_EQ(Graphics_D3D9_ModelShader_Bind(5, 1, 7, 3), 1);
  EXPECT_EQ(object(D3D9ModelShader_Vertex, 5), made);
  // Many lights: the per-pixel pair.
  Graphics_D3D9_ModelShaderSelection.manyLights = 1;
  ASSERT_EQ(Graphics_D3D9_ModelShader_Bind(5, 1, 7, 3), 1);
  EXPECT_NE(object(D3D9ModelShader_PerPixelPixel, 1), nullptr);
  EXPECT_EQ(static_cast<IUnknown*>(cache.pixelShader), object(D3D9ModelShader_PerPixelPixel, 1));
  EXPECT_EQ(static_cast<IUnknown*>(cache.vertexShader), object(D3D9ModelShader_PerPixelVertex, 0));
  Graphics_D3D9_ModelShaderSelection.manyLights = 0;
  // No ordinary code: the per-pixel pair stands in; without it nothing binds.
  Graphics_D3D9_ModelShader_Bind(5, -1, 7, -1);
  ASSERT_EQ(Graphics_D3D9_ModelShader_Bind(4, 1, 7, 3), 1);
  EXPECT_EQ(static_cast<IUnknown*>(cache.pixelShader), object(D3D9ModelShader_PerPixelPixel, 1));
  EXPECT_EQ(Graphics_D3D9_ModelShader_Bind(4, -1, 7, -1), 0);
  EXPECT_EQ(Graphics_D3D9_ModelShader_Bind(5, -1, 6, -1), 0);
  EXPECT_EQ(Graphics_D3D9_ModelShader_Bind(99, -5, 7, 3000), 0);
  // No pixel variant: the vertex shader alone.
  IUnknown* pixelBefore = cache.pixelShader;
  ASSERT_EQ(Graphics_D3D9_ModelShader_Bind(5, -1, -1, -1), 1);
  EXPECT_EQ(static_cast<IUnknown*>(cache.vertexShader), made);
  EXPECT_EQ(static_cast<IUnknown*>(cache.pixelShader), pixelBefore);

  Graphics_D3D9_StateCache_ResetVertexShader(0);
  Graphics_D3D9_StateCache_ResetPixelShader(0);
  Graphics_D3D9_ModelShader_Release();
  for (int kind = 0; kind < D3D9ModelShader_KindCount; ++kind) {
    for (int i = 0; i < tables[kind].count; ++i) EXPECT_EQ(object(kind, i), nullptr);
  }
  Graphics_D3D9_ShutdownAll();
  for (const D3D9ModelShaderTable& table : Graphics_D3D9_ModelShaders) EXPECT_EQ(table.objects, nullptr);
}

// The per-pixel choices as the selection and a material's digits make them
// (fog index fog + 24 x shadow; specular 1, skin 8, normal map 20 and
// 168, specular map 40 and 336, second texture (blend + 1) x 3840 and
// x 16128, shadow 80640, six-light number x 2): every one finds the slot of
// its own skin, normal map, fog, shadow, lights and second texture, though
// the fog index runs into the specular and skin digits; toon's vertex digits
// leave the vertex slot alone, its pixel choice has none.
TEST(D3D9ModelShaderSlots, PerPixelChoicesFindTheirOwnSlots) {
  for (int shadow = 0; shadow < 2; ++shadow)
    for (int fog = 0; fog < 4; ++fog)
      for (int skin = 0; skin < 3; ++skin)
        for (int bump = 0; bump < 2; ++bump)
          for (int specular = 0; specular < 2; ++specular)
            for (int specularMap = 0; specularMap < 2; ++specularMap)
              for (int second = 0; second < 5; ++second) {
                const int fogIndex = fog + 24 * shadow;
                const int vertex = fogIndex + specular + 8 * skin + 20 * bump + 40 * specularMap + 3840 * second;
                const int expected = MV1_D3D9_PerPixelVertexSlot(skin, bump, fog, shadow);
                EXPECT_EQ(MV1_D3D9_PerPixelVertexSlotOf(vertex, fogIndex), expected) << vertex;
                EXPECT_EQ(MV1_D3D9_PerPixelVertexSlotOf(vertex + 1920 + 160 + 80, fogIndex), expected) << "toon 1";
                for (int six : {0, 1, 54, 83}) {
                  const int pixel =
                      80640 * shadow + 2 * six + specular + 168 * bump + 336 * specularMap + 16128 * second;
                  EXPECT_EQ(MV1_D3D9_PerPixelPixelSlotOf(pixel), MV1_D3D9_PerPixelPixelSlot(six, second, bump, shadow))
                      << pixel;
                  EXPECT_EQ(MV1_D3D9_PerPixelPixelSlotOf(pixel + 161280), -1) << "toon 1";
                  EXPECT_EQ(MV1_D3D9_PerPixelPixelSlotOf(pixel + 672), -1) << "toon's specular ramp";
                }
              }
  // Slots of the packs' size, one for each digit set.
  EXPECT_EQ(MV1_D3D9_PerPixelVertexSlot(2, 1, 3, 1), MV1_D3D9_PerPixelVertexPackCount - 1);
  EXPECT_EQ(MV1_D3D9_PerPixelPixelSlot(83, 4, 1, 1), MV1_D3D9_PerPixelPlainPixelCount - 1);
  // The special kinds and fog indices the selection never makes.
  EXPECT_EQ(MV1_D3D9_PerPixelVertexSlotOf(3 * 230400, 0), -1);
  EXPECT_EQ(MV1_D3D9_PerPixelVertexSlotOf(5, 4), -1);
  EXPECT_EQ(MV1_D3D9_PerPixelVertexSlotOf(2, 3), -1);
}

// The toon choices (kind 1 by its ramps' digits 1344 and 672, kind 2 at
// 169344 by its sphere 2688 x 1-2; normal map 168, shadow maps 80640,
// specular 1, six-light number x 2): the ordinary pair draws a toon mesh
// unlit, or lit without shadow maps and (kind 1) without a normal map; the
// per-pixel toon slots take every lit one, kind 2 without its normal map.
// The vertex slots read no tangents, and under shadow maps only unlit.
TEST(D3D9ModelShaderSlots, ToonChoicesFindTheirOwnSlots) {
  struct Toon {
    int digits, kind, variant;
  };
  const Toon toons[] = {{161280, 1, 0}, {161280 + 672, 1, 1}, {161280 + 1344, 1, 2}, {161280 + 2016, 1, 3},
                        {169344, 2, 4}, {169344 + 2688, 2, 5},  {169344 + 5376, 2, 6}};
  std::set<int> slots;
  std::set<std::array<int, 5>> forms;
  for (const Toon& toon : toons)
    for (int shadow = 0; shadow < 2; ++shadow)
      for (int bump = 0; bump < 2; ++bump)
        for (int specular = 0; specular < 2; ++specular)
          for (int six : {0, 1, 54, 83}) {
            const int pixel = toon.digits + 80640 * shadow + 168 * bump + specular + 2 * six;
            const int lights = MV1_D3D9_SixLightLights(six);
            const bool bent = toon.kind == 1 && bump;
            SCOPED_TRACE(pixel);
            EXPECT_EQ(MV1_D3D9_ToonKindOf(pixel), toon.kind);
            EXPECT_EQ(MV1_D3D9_ToonPixelSlotOf(pixel),
                      lights && (shadow || bent) ? -1 : MV1_D3D9_PlainPixelPackCount + toon.variant);
            const int perPixel = MV1_D3D9_PerPixelToonPixelSlotOf(pixel);
            EXPECT_EQ(perPixel, lights ? MV1_D3D9_PerPixelToonPixelSlot(lights, specular, toon.variant, bent, shadow) : -1);
            if (perPixel < 0) continue;
            slots.insert(perPixel);
            forms.insert({toon.variant, shadow, bent, specular, lights});
          }
  // Every lit form its own slot, after the plain ones, before the pack's end.
  EXPECT_EQ(slots.size(), forms.size());
  EXPECT_EQ(*slots.begin(), MV1_D3D9_PerPixelPlainPixelCount);
  EXPECT_EQ(MV1_D3D9_PerPixelToonPixelSlot(6, 1, 6, 1, 1), MV1_D3D9_PerPixelPixelPackCount - 1);
  // Vertex choices: skin 320, tangents 160, fog 40, light triple x 2,
  // specular; shadow maps 960.
  for (int skin = 0; skin < 3; ++skin)
    for (int fog = 0; fog < 4; ++fog)
      for (int triple : {0, 1, 19})
        for (int specular = 0; specular < 2; ++specular) {
          const int vertex = 320 * skin + 40 * fog + 2 * triple + specular;
          const int slot = MV1_D3D9_PlainVertexPackCount + vertex;
          EXPECT_EQ(MV1_D3D9_ToonVertexSlotOf(vertex), slot);
          EXPECT_EQ(MV1_D3D9_ToonVertexSlotOf(vertex + 160), slot) << "tangents";
          EXPECT_EQ(MV1_D3D9_ToonVertexSlotOf(vertex + 960), triple ? -1 : slot) << "shadow maps";
          EXPECT_EQ(MV1_D3D9_ToonVertexSlotOf(vertex + 1920), -1);
        }
  EXPECT_LT(MV1_D3D9_ToonVertexSlotOf(959), MV1_D3D9_ShadowDepthVertexSlot(0));
}

}  // namespace
