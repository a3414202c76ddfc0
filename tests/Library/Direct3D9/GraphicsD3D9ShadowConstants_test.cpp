// The three shadow-map slots and the lights on the real Direct3D 9 device
// under Wine with the library started (Library_Initialize() through the
// sheet helper): what the public calls set reaches the shader constants the
// device holds, the slots' maps are bound in stages 8-10 at the next draw,
// and a deleted map leaves its slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Handle.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9HandleObjects.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsLight.h"
#include "Support/RendererSheet.h"
#include "Support/ShadowMapSupport.h"

namespace {

class D3D9ShadowConstants : public ::testing::Test {
 protected:
  void SetUp() override { renderer_sheet::StartLibrary(1); }
  void TearDown() override { Library_Terminate(); }
};

int MakeShadowMap() { return shadow_map_support::MakeShadowMap(Graphics_D3D9_CreateShadowMapTextures); }

// The device's pixel registers 18-21: five floats a slot, the two
// parameters and the three light factors.
std::vector<float> PixelShadowConstants() {
  std::vector<float> values(16);
  Graphics_D3D9_Objects.device->GetPixelShaderConstantF(18, values.data(), 4);
  return values;
}

void ExpectSlots(const std::vector<std::vector<float>>& slots) {
  const std::vector<float> shown = PixelShadowConstants();
  for (size_t slot = 0; slot < slots.size(); ++slot)
    for (size_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(shown[5 * slot + i], slots[slot][i]) << slot << ", " << i;
  EXPECT_FLOAT_EQ(shown[15], 0.0f);
}

// The parameters of the maps in the slots, and 0 for each of the first
// enabled lights that takes no shadow from that slot's map; an empty slot
// reads (1, 0) and all lights 1. The matrices go to vertex registers 44-55
// transposed, an empty slot's as (0, 0, 0, -1) rows.
TEST_F(D3D9ShadowConstants, SlotsParametersLightsAndMatricesReachTheDevice) {
  const std::vector<float> empty = {1, 0, 1, 1, 1};
  const Matrix4F light = shadow_map_support::CountingMatrix();
  shadow_map_support::TwoSlots slots;
  ASSERT_NO_FATAL_FAILURE(shadow_map_support::FillTwoSlots(Graphics_D3D9_CreateShadowMapTextures, &light, &slots));
  const int a = slots.a, second = slots.second;
  ExpectSlots({{0.25f, 0.5f, 1, 1, 1}, {0.002f, 0.125f, 1, 0, 1}, empty});
  float rows[12][4];
  Graphics_D3D9_Objects.device->GetVertexShaderConstantF(44, &rows[0][0], 12);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      EXPECT_FLOAT_EQ(rows[4 + r][c], light.m[c][r]) << r << "," << c;
      EXPECT_FLOAT_EQ(rows[8 + r][c], c == 3 ? -1.0f : 0.0f) << r << "," << c;
    }

  // A parameter of a map in use, and an emptied slot, take effect at once.
  ASSERT_EQ(SetShadowMapParam(a, 0, 0.75f), 0);
  ASSERT_EQ(SetUseShadowMap(1, -1), 0);
  ExpectSlots({{0.75f, 0.5f, 1, 1, 1}, empty, empty});
  ASSERT_EQ(DeleteLight(second), 0);
}

// The next draw binds the slots' maps in stages 8-10, read clamped and
// linear; deleting a map empties every slot holding it, and the next draw
// unbinds it.
TEST_F(D3D9ShadowConstants, TheSlotsMapsAreBoundAtTheNextDraw) {
  const int a = MakeShadowMap(), b = MakeShadowMap();
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_EQ(SetUseShadowMap(0, a), 0);
  ASSERT_EQ(SetUseShadowMap(1, b), 0);
  ASSERT_EQ(SetUseShadowMap(2, a), 0);
  const auto texture = [](int handle) -> IDirect3DBaseTexture9* {
    return Graphics_D3D9_ShadowMapObjects(Graphics_ShadowMap_GetEntry(handle, 0))->texture;
  };
  const int graph = CreateDrawableGraph(8, 8, 0);
  const int picture = CreateDrawableGraph(4, 4, 0);
  SetActiveDrawScreen(graph);
  DrawGraphAt(0, 0, picture, 0);
  const D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;
  EXPECT_EQ(cache.stages[8].texture, texture(a));
  EXPECT_EQ(cache.stages[9].texture, texture(b));
  EXPECT_EQ(cache.stages[10].texture, texture(a));
  EXPECT_EQ(cache.samplers[9].addressU, D3DTADDRESS_CLAMP);
  EXPECT_EQ(cache.samplers[9].minFilter, D3DTEXF_LINEAR);

  ASSERT_EQ(Handle_Delete(a), 0);
  EXPECT_EQ(Graphics_DrawState.shadowMaps[0], 0);
  EXPECT_EQ(Graphics_DrawState.shadowMaps[1], b);
  EXPECT_EQ(Graphics_DrawState.shadowMaps[2], 0);
  DrawGraphAt(2, 2, picture, 0);
  EXPECT_EQ(cache.stages[8].texture, nullptr);
  EXPECT_EQ(cache.stages[9].texture, texture(b));
  EXPECT_EQ(cache.stages[10].texture, nullptr);
  SetActiveDrawScreen(-2);
}

}  // namespace
