// The three shadow-map slots and the lights on the real Direct3D 11 device
// under Wine with the library started: what the public calls set reaches the
// shaders' constants (read back through a pixel shader of our own and from
// the vertex constants), the slots' maps are bound for the next draw, a
// deleted map leaves its slots, and the lights reach the device in type order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Handle.h"
#include "Direct3D11/GraphicsD3D11DrawPrepare.h"
#include "Direct3D11/GraphicsD3D11HandleObjects.h"
#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11StretchBlt.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsLight.h"
#include "Graphics/GraphicsShader.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/D3D11TestSupport.h"
#include "Support/ShaderCompile.h"
#include "Support/ShadowMapSupport.h"
#include "Windows/LibraryWin.h"

namespace {

// Pixel i of the target shows the shadow constants' float4 number i.
constexpr char kShowShadowConstants[] = R"(
cbuffer Shadow : register(b2) {
  float4 c[6];
};
struct V {
  float4 position : SV_POSITION;
  float2 uv0 : TEXCOORD0;
  float2 uv1 : TEXCOORD1;
};
float4 main(V input) : SV_TARGET {
  const float x = input.position.x;
  float4 shown = c[5];
  if (x < 5.0) shown = c[4];
  if (x < 4.0) shown = c[3];
  if (x < 3.0) shown = c[2];
  if (x < 2.0) shown = c[1];
  if (x < 1.0) shown = c[0];
  return shown;
}
)";

// One slot's eight floats: the two parameters, the three light factors; the
// rest is not looked at.
struct SlotConstants {
  float parameters[2];
  float lights[3];
};

class D3D11ShadowConstants : public d3d11_library_test::Direct3D11LibraryTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Direct3D11LibraryTest::SetUp());
    std::string errors;
    const std::vector<uint8_t> code = shader_compile::Compile(kShowShadowConstants, "main", "ps_4_0", &errors);
    ASSERT_FALSE(code.empty()) << errors;
    shower = Graphics_Shader_CreateHandle(1, code.data(), static_cast<int>(code.size()), 0);
    ASSERT_GE(shower, 0);
  }

  // The three slots' constants as the pixel shader reads them at the next draw.
  std::vector<SlotConstants> ShownConstants() {
    std::vector<SlotConstants> slots;
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = 6;
    desc.Height = desc.MipLevels = desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
    desc.SampleDesc.Count = 1;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    ID3D11Texture2D* target = nullptr;
    ID3D11RenderTargetView* view = nullptr;
    if (ID3D11Device_CreateTexture2D(&desc, nullptr, &target) != S_OK) return slots;
    ID3D11Device_CreateRenderTargetView(target, nullptr, &view);
    // Every draw uploads the changed constants first.
    Graphics_D3D11_StateCache_CommitBeforeDraw();
    d3d11_test::Texture source = d3d11_test::MakeTexture(1, 1, nullptr, false);
    auto* shader = static_cast<ID3D11PixelShader*>(Graphics_Shader_GetEntry(shower, 0)->backendShader);
    const int drawn = Graphics_D3D11_ShaderStretchBlt({source.texture, source.view, nullptr}, target, view, nullptr,
                                                      0, 0, nullptr, shader, nullptr, nullptr, nullptr, 0);
    const std::vector<uint8_t> bytes = drawn == 0 ? d3d11_test::ReadTexture(target, 16) : std::vector<uint8_t>();
    float floats[24];
    if (bytes.size() >= sizeof floats) {
      std::memcpy(floats, bytes.data(), sizeof floats);
      for (int slot = 0; slot < 3; ++slot) {
        const float* f = floats + 8 * slot;
        slots.push_back({{f[0], f[1]}, {f[2], f[3], f[4]}});
      }
    }
    d3d11_test::Release(source);
    ID3D11RenderTargetView_Release(view);
    ID3D11Texture2D_Release(target);
    return slots;
  }

  int shower = -1;
};

int MakeShadowMap() { return shadow_map_support::MakeShadowMap(Graphics_D3D11_CreateShadowMapTextures); }

void ExpectSlot(const SlotConstants& shown, const SlotConstants& expected) {
  for (int i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(shown.parameters[i], expected.parameters[i]) << "parameter " << i;
  for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(shown.lights[j], expected.lights[j]) << "light " << j;
}

void ExpectSlots(const std::vector<SlotConstants>& shown, const std::vector<SlotConstants>& expected) {
  ASSERT_EQ(shown.size(), expected.size());
  for (size_t slot = 0; slot < shown.size(); ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    ExpectSlot(shown[slot], expected[slot]);
  }
}

// The parameters of the maps in the slots, and 0 for each of the first
// enabled lights that takes no shadow from that slot's map; an empty slot
// reads (1, 0).
TEST_F(D3D11ShadowConstants, SlotsParametersAndLightsReachThePixelShader) {
  const SlotConstants empty = {{1, 0}, {1, 1, 1}};
  ExpectSlots(ShownConstants(), {empty, empty, empty});

  shadow_map_support::TwoSlots slots;
  ASSERT_NO_FATAL_FAILURE(shadow_map_support::FillTwoSlots(Graphics_D3D11_CreateShadowMapTextures, nullptr, &slots));
  const int a = slots.a, second = slots.second;
  EXPECT_EQ(Graphics_DrawState.shadowMapCount, 2);
  ExpectSlots(ShownConstants(), {{{0.25f, 0.5f}, {1, 1, 1}}, {{0.002f, 0.125f}, {1, 0, 1}}, empty});

  // A parameter of a map in use, and an emptied slot, take effect at once;
  // the light's factor stays with the slot.
  ASSERT_EQ(SetShadowMapParam(a, 0, 0.75f), 0);
  ASSERT_EQ(SetUseShadowMap(1, -1), 0);
  EXPECT_EQ(Graphics_DrawState.shadowMapCount, 1);
  const SlotConstants emptyWithoutSecond = {{1, 0}, {1, 0, 1}};
  ExpectSlots(ShownConstants(), {{{0.75f, 0.5f}, {1, 1, 1}}, emptyWithoutSecond, empty});

  // The light's factor follows it into slot 0 once the lights are sent again.
  ASSERT_EQ(SetLightUseShadowMap(second, 0, 0), 0);
  ASSERT_EQ(Graphics_Light_RefreshEnabled(), 0);
  ExpectSlots(ShownConstants(), {{{0.75f, 0.5f}, {1, 0, 1}}, emptyWithoutSecond, empty});
  ASSERT_EQ(DeleteLight(second), 0);
  ASSERT_EQ(Graphics_Light_RefreshEnabled(), 0);
  ExpectSlots(ShownConstants(), {{{0.75f, 0.5f}, {1, 1, 1}}, empty, empty});

  // A screen-mode change makes new constant buffers; they start from the slots.
  ASSERT_EQ(Graphics_Hardware_RestoreGraphSystem_Platform(1, 320, 240, 32, 60), 0);
  ExpectSlots(ShownConstants(), {{{0.75f, 0.5f}, {1, 1, 1}}, empty, empty});
}

// The vertex constants' shadow matrices, as the device holds them.
std::vector<Matrix4F> ShadowMatrices() {
  Graphics_D3D11_StateCache_CommitBeforeDraw();
  const std::vector<uint8_t> bytes = d3d11_test::ReadBuffer(Graphics_D3D11_Constants.vsOtherMatrix->buffer, 288);
  std::vector<Matrix4F> matrices;
  if (bytes.size() < 3 * sizeof(Matrix4F)) return matrices;
  matrices.resize(3);
  std::memcpy(matrices.data(), bytes.data(), 3 * sizeof(Matrix4F));
  return matrices;
}

void ExpectMatrix(const Matrix4F& shown, const Matrix4F& expected) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(shown.m[r][c], expected.m[r][c]) << r << "," << c;
}

// A map in two slots: deleting it empties both (parameters, matrices and
// bound textures), the other slot keeps its map; refused arguments change
// nothing.
TEST_F(D3D11ShadowConstants, DeletingAShadowMapEmptiesEverySlotHoldingIt) {
  const int a = MakeShadowMap(), b = MakeShadowMap();
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  const Matrix4F light = shadow_map_support::CountingMatrix();
  Graphics_ShadowMap_GetEntry(b, 0)->viewProjection = light;
  ASSERT_EQ(SetShadowMapParam(b, 0, 0.5f), 0);
  ASSERT_EQ(SetUseShadowMap(0, a), 0);
  ASSERT_EQ(SetUseShadowMap(1, b), 0);
  ASSERT_EQ(SetUseShadowMap(2, a), 0);

  const int graph = CreateDrawableGraph(8, 8, 0);
  struct Refused {
    const char* what;
    int result;
  };
  const int light0 = Graphics_LightState.defaultLight;
  for (const Refused& r : {Refused{"slot 3", SetUseShadowMap(3, b)}, Refused{"slot -1", SetUseShadowMap(-1, b)},
                           Refused{"a graph", SetUseShadowMap(0, graph)}, Refused{"no handle", SetUseShadowMap(0, 0)},
                           Refused{"parameter 3", SetShadowMapParam(b, 3, 1.0f)},
                           Refused{"parameter of a graph", SetShadowMapParam(graph, 0, 1.0f)},
                           Refused{"light slot 3", SetLightUseShadowMap(light0, 3, 0)},
                           Refused{"no light", SetLightUseShadowMap(graph, 0, 0)}}) {
    EXPECT_EQ(r.result, -1) << r.what;
  }
  EXPECT_EQ(Graphics_DrawState.shadowMaps[0], a);
  EXPECT_EQ(Graphics_DrawState.shadowMapCount, 3);

  // The next draw binds the slots' maps behind its own texture.
  const int picture = CreateDrawableGraph(4, 4, 0);
  SetActiveDrawScreen(graph);
  DrawGraphAt(0, 0, picture, 0);
  const auto view = [](int handle) {
    return Graphics_D3D11_ShadowMapObjects(Graphics_ShadowMap_GetEntry(handle, 0))->view;
  };
  EXPECT_EQ(Graphics_D3D11_StateCache.psViews[8], view(a));
  EXPECT_EQ(Graphics_D3D11_StateCache.psViews[9], view(b));
  EXPECT_EQ(Graphics_D3D11_StateCache.psViews[10], view(a));
  EXPECT_EQ(Graphics_D3D11_StateCache.samplers[9].AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
  // The choice of the draw's shader samples them bilinearly, whatever the
  // draw mode (a draw preparation's draw-mode step may set them again).
  ASSERT_EQ(Graphics_DrawState.drawMode, 0);
  ASSERT_EQ(Graphics_D3D11_DrawSetting_ApplyShaderAndBlend(), 0);
  for (int slot : {8, 9, 10})
    EXPECT_EQ(Graphics_D3D11_StateCache.samplers[slot].Filter, D3D11_FILTER_MIN_MAG_MIP_LINEAR) << slot;
  EXPECT_EQ(Graphics_D3D11_StateCache.samplers[0].Filter, D3D11_FILTER_MIN_MAG_MIP_POINT);

  ASSERT_EQ(Handle_Delete(a), 0);
  EXPECT_EQ(Graphics_DrawState.shadowMaps[0], 0);
  EXPECT_EQ(Graphics_DrawState.shadowMaps[1], b);
  EXPECT_EQ(Graphics_DrawState.shadowMaps[2], 0);
  EXPECT_EQ(Graphics_DrawState.shadowMapCount, 1);
  EXPECT_EQ(Graphics_D3D11_StateCache.psViews[8], nullptr);
  EXPECT_EQ(Graphics_D3D11_StateCache.psViews[10], nullptr);
  const SlotConstants empty = {{1, 0}, {1, 1, 1}};
  ExpectSlots(ShownConstants(), {empty, {{0.5f, 0.0f}, {1, 1, 1}}, empty});
  const std::vector<Matrix4F> matrices = ShadowMatrices();
  ASSERT_EQ(matrices.size(), 3u);
  const Matrix4F behind = {{{0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, -1}}};
  Matrix4F transposed;
  Math_TransposeMatrix(&transposed, &light);
  ExpectMatrix(matrices[0], behind);
  ExpectMatrix(matrices[1], transposed);
  ExpectMatrix(matrices[2], behind);
}

// The light's direction turns the shadow map's view; one straight down turns
// it about (1, 0, 0). A map set up for drawing also fits its view and
// projection to its area, the camera takes them and the vertex constants of
// its slot follow.
TEST_F(D3D11ShadowConstants, TheLightDirectionTurnsTheViewAndFitsTheArea) {
  const int map = MakeShadowMap();
  ASSERT_GE(map, 0);
  ShadowMapHandleEntry* entry = Graphics_ShadowMap_GetEntry(map, 0);
  const Matrix4F before = entry->viewProjection;
  ASSERT_EQ(SetShadowMapLightDirection(map, {0.0f, -3.0f, 0.0f}), 0);
  const Matrix4F down = {{{0, 1, 0, 0}, {0, 0, -1, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}}};
  ExpectMatrix(entry->viewRotation[0], down);
  ExpectMatrix(entry->viewRotation[1], down);
  EXPECT_FLOAT_EQ(entry->lightDirection.y, -1.0f);
  ExpectMatrix(entry->viewProjection, before);
  EXPECT_EQ(SetShadowMapLightDirection(map, {0.0f, 0.0f, 0.0f}), -1);
  ExpectMatrix(entry->viewRotation[0], down);

  // The box x 1..5, y -1..3, z 2..12 seen along +z.
  for (int i = 0; i < 8; ++i)
    entry->corners[i] = {(i & 1) ? 5.0f : 1.0f, (i & 2) ? 3.0f : -1.0f, (i & 4) ? 12.0f : 2.0f};
  entry->setUpForDrawing = 1;
  ASSERT_EQ(SetUseShadowMap(0, map), 0);
  ASSERT_EQ(SetShadowMapLightDirection(map, {0.0f, 0.0f, 2.0f}), 0);
  const Matrix4F fitted = {{{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0.1f, 0}, {-1.5f, -0.5f, -0.2f, 1}}};
  ExpectMatrix(entry->viewProjection, fitted);
  const Matrix4F view = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-3, -1, -2, 1}}};
  ExpectMatrix(Graphics_CameraState.view.copy, view);
  ExpectMatrix(Graphics_CameraState.projection.copy, entry->projection);
  const std::vector<Matrix4F> matrices = ShadowMatrices();
  ASSERT_EQ(matrices.size(), 3u);
  Matrix4F transposed;
  Math_TransposeMatrix(&transposed, &fitted);
  ExpectMatrix(matrices[0], transposed);
}

// The enabled lights reach the device's light slots by type (directional
// first), each once; deleted ones are switched off, the default light stays.
TEST_F(D3D11ShadowConstants, LightsReachTheDeviceInTypeOrder) {
  GraphicsLightState& lights = Graphics_LightState;
  const int defaultLight = lights.defaultLight;
  ASSERT_NE(Graphics_Light_Get(defaultLight), nullptr);
  const int spot = Graphics_Light_CreateHandle();
  ASSERT_GE(spot, 0);
  Graphics_Light_Get(spot)->desc.type = 2;
  const int directional = CreateDirectionalLight({0.0f, 0.0f, 4.0f});
  ASSERT_GE(directional, 0);
  ASSERT_EQ(Graphics_Light_RefreshEnabled(), 0);
  EXPECT_EQ(lights.enabledCount, 3);
  const D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;
  const int types[3] = {3, 3, 2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cache.lights[i].type, types[i]) << i;
    EXPECT_EQ(cache.lightEnabled[i], 1) << i;
  }
  const float third = 1.0f / std::sqrt(3.0f);
  EXPECT_FLOAT_EQ(cache.lights[0].direction[0], third);
  EXPECT_FLOAT_EQ(cache.lights[0].direction[1], -third);
  EXPECT_FLOAT_EQ(cache.lights[1].direction[2], 1.0f);
  EXPECT_FLOAT_EQ(cache.lights[2].range, 2000.0f);
  EXPECT_EQ(Graphics_DrawState.lightsChanged, 0);

  ASSERT_EQ(DeleteAllLights(), 0);
  EXPECT_EQ(Graphics_Light_Get(spot), nullptr);
  EXPECT_EQ(DeleteLight(spot), -1);
  ASSERT_NE(Graphics_Light_Get(defaultLight), nullptr);
  ASSERT_EQ(Graphics_Light_RefreshEnabled(), 0);
  EXPECT_EQ(lights.enabledCount, 1);
  EXPECT_EQ(cache.lightEnabled[0], 1);
  EXPECT_EQ(cache.lightEnabled[1], 0);
  EXPECT_EQ(cache.lightEnabled[2], 0);
  EXPECT_EQ(CreateDirectionalLight({0.0f, 0.0f, 0.0f}), -1);
}

}  // namespace
