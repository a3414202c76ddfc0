// The Direct3D 9 state cache on a real device under Wine: what each setter
// sends, read back from the device; that an unchanged value is not sent
// again (the device is changed behind the cache's back and keeps that
// value) unless the force flag is set; that a real change draws the batch
// first; and that a re-application restores a disturbed device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "Direct3D9/GraphicsD3D9Batch.h"
#include "Direct3D9/GraphicsD3D9Platform.h"
#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Graphics/GraphicsLight.h"
#include "Support/D3D9Device.h"
#include "Support/D3D9StateReadback.h"
#include "Support/TestSupport.h"
#include "Windows/LibraryWin.h"

using test_support::ReadLog;
using d3d9_test::Dev;
using d3d9_test::RenderState;
using d3d9_test::SamplerState;
using d3d9_test::StageState;

namespace {

// The cache is one global shared by every test here, so values a test leaves behind are still
// cached when the next one starts. A test that needs a setter to see a change must therefore first
// set or choose a value that differs.
D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;

// Direct3D 9 takes float render states as the raw bits of the float in a DWORD, so 0.75f goes out
// as 0x3F400000 and not as 0. Copying the bytes avoids reading a float through a pointer of
// another type.
DWORD Bits(float value) {
  DWORD bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

// Register `index` of a bank's layer 0, as the shaders will read it.
const float* Register(int bank, int index) {
  // The pointer leads into the live layer, not to a copy, so a register read through it after a
  // later setter shows the new value. Nothing checks the index against the bank's size.
  const D3D9ConstLayer& layer = Graphics_D3D9_ConstBanks.banks[bank].layers[0];
  return reinterpret_cast<const float*>(layer.values + index * layer.registerSize);
}

// A register is read as one 32-bit integer from the vertex bool bank. The tests only compare it
// with zero, because any other value counts as on.
int BoolRegister(int index) {
  const D3D9ConstLayer& layer = Graphics_D3D9_ConstBanks.banks[D3D9Bank_VertexBool].layers[0];
  int32_t value;
  std::memcpy(&value, layer.values + index * layer.registerSize, 4);
  return value;
}

// The tolerance leaves room for the rounding of registers that are products or quotients, such as
// fog factors and light times material.
void ExpectRegister(int bank, int index, float x, float y, float z, float w) {
  const float* r = Register(bank, index);
  EXPECT_NEAR(r[0], x, 1e-5f) << "bank " << bank << " register " << index;
  EXPECT_NEAR(r[1], y, 1e-5f) << "bank " << bank << " register " << index;
  EXPECT_NEAR(r[2], z, 1e-5f) << "bank " << bank << " register " << index;
  EXPECT_NEAR(r[3], w, 1e-5f) << "bank " << bank << " register " << index;
}

// The suite shares one library start and one device, so only the force flag is reset between
// tests. Device state, cached state and shader registers carry over.
class D3D9StateCache : public ::testing::Test {
 protected:
  // The order matters: the library must be up before the device object is made, and the constant
  // banks are cleared last, so register tests start from known contents. A failed step ends the
  // set-up here, and the per-test device check then stops a test that would run without a device.
  static void SetUpTestSuite() {
    d3d9_test::PrepareLibrary();
    ASSERT_EQ(Library_Initialize(), 0) << ReadLog();
    device_ = new d3d9_test::Device();
    ASSERT_EQ(device_->result(), 0) << ReadLog();
    // The banks as the start-up leaves them.
    ASSERT_EQ(Graphics_D3D9_ShaderConstBank_Clear(&Graphics_D3D9_ConstBanks), 0);
  }
  // The device goes before the library it was made under. If the start-up failed before the device
  // was made, the pointer is still null and the delete does nothing.
  static void TearDownTestSuite() {
    delete device_;
    Library_Terminate();
  }
  void SetUp() override {
    ASSERT_NE(Dev(), nullptr);
    // With the flag left set, setters would send unchanged values too, and the checks that a
    // planted device value survives would fail.
    cache.force = 0;
  }
  static d3d9_test::Device* device_;
};
d3d9_test::Device* D3D9StateCache::device_ = nullptr;

// One row of the table below. The planted value must differ from the expected one, otherwise the
// device could not show whether the setter sent anything.
struct RenderStateCase {
  const char* name;
  // A std::function lets plain setters stand beside lambdas that convert the integer first, as the
  // fog colour and fog density rows need.
  std::function<int(int)> set;
  D3DRENDERSTATETYPE state;
  int value;
  DWORD expected;  // on the device
  DWORD other;     // the device value planted behind the cache
  // True where a real change must draw the pending batch before the new state goes out, because
  // vertices already batched belong to the old state.
  bool flushes;
};

}  // namespace

// Each row runs three times with the same value: as a change, as a repeat, and as a repeat under
// the force flag. The device is read back each time, since the cache alone could not tell a sent
// value from a remembered one.
TEST_F(D3D9StateCache, RenderStateSettersSendOnlyChangesUnlessForcedAndDrawTheBatchFirst) {
  // The order of the rows counts. The cull mode goes 1, 2, 7, 0, so the unknown value 7 has to
  // turn clockwise back into counter-clockwise, and depth writes and the rest each run against
  // what is already cached. Depth value 2 must read as off, as only 1 is expected to switch it on
  // here.
  const RenderStateCase cases[] = {
      // Each case changes what the one before left in the cache.
      {"cull 1", Graphics_D3D9_StateCache_SetCullMode, D3DRS_CULLMODE, 1, D3DCULL_CCW, D3DCULL_NONE, true},
      {"cull 2", Graphics_D3D9_StateCache_SetCullMode, D3DRS_CULLMODE, 2, D3DCULL_CW, D3DCULL_NONE, true},
      {"cull other", Graphics_D3D9_StateCache_SetCullMode, D3DRS_CULLMODE, 7, D3DCULL_CCW, D3DCULL_NONE, true},
      {"cull none", Graphics_D3D9_StateCache_SetCullMode, D3DRS_CULLMODE, 0, D3DCULL_NONE, D3DCULL_CW, true},
      {"z on", Graphics_D3D9_StateCache_SetZEnable, D3DRS_ZENABLE, 1, D3DZB_TRUE, D3DZB_FALSE, true},
      {"z 2 is off", Graphics_D3D9_StateCache_SetZEnable, D3DRS_ZENABLE, 2, D3DZB_FALSE, D3DZB_TRUE, true},
      {"z write", Graphics_D3D9_StateCache_SetZWriteEnable, D3DRS_ZWRITEENABLE, 1, TRUE, FALSE, true},
      {"z function", Graphics_D3D9_StateCache_SetZFunc, D3DRS_ZFUNC, D3DCMP_GREATEREQUAL, D3DCMP_GREATEREQUAL,
       D3DCMP_LESS, true},
      {"fill", Graphics_D3D9_StateCache_SetFillMode, D3DRS_FILLMODE, D3DFILL_WIREFRAME, D3DFILL_WIREFRAME,
       D3DFILL_SOLID, true},
      {"shade", Graphics_D3D9_StateCache_SetShadeMode, D3DRS_SHADEMODE, D3DSHADE_FLAT, D3DSHADE_FLAT,
       D3DSHADE_GOURAUD, true},
      {"specular", Graphics_D3D9_StateCache_SetSpecularEnable, D3DRS_SPECULARENABLE, 1, TRUE, FALSE, true},
      {"depth bias", Graphics_D3D9_StateCache_SetDepthBias, D3DRS_DEPTHBIAS, 3, 3, 0, true},
      {"diffuse from vertex", Graphics_D3D9_StateCache_SetDiffuseFromVertex, D3DRS_DIFFUSEMATERIALSOURCE, 1,
       D3DMCS_COLOR1, D3DMCS_MATERIAL, true},
      {"specular from vertex", Graphics_D3D9_StateCache_SetSpecularFromVertex, D3DRS_SPECULARMATERIALSOURCE, 1,
       D3DMCS_COLOR2, D3DMCS_MATERIAL, true},
      {"fog", Graphics_D3D9_StateCache_SetFogEnable, D3DRS_FOGENABLE, 1, TRUE, FALSE, true},
      {"fog vertex mode", Graphics_D3D9_StateCache_SetFogVertexMode, D3DRS_FOGVERTEXMODE, D3DFOG_EXP2, D3DFOG_EXP2,
       D3DFOG_NONE, true},
      {"fog colour", [](int v) { return Graphics_D3D9_StateCache_SetFogColor(static_cast<uint32_t>(v)); },
       D3DRS_FOGCOLOR, 0x00123456, 0x00123456, 0, true},
      {"fog density", [](int v) { return Graphics_D3D9_StateCache_SetFogDensity(v / 4.0f); }, D3DRS_FOGDENSITY, 3,
       Bits(0.75f), Bits(1.0f), true},
      // The lighting switch draws nothing first: batched 2D vertices are never lit.
      {"lighting", Graphics_D3D9_StateCache_SetLighting, D3DRS_LIGHTING, 1, TRUE, FALSE, false},
  };
  for (const RenderStateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // This goes straight to the device, so the cache does not know of it and a skipped send stays
    // visible.
    Dev()->SetRenderState(c.state, c.other);
    // Five stands for vertices waiting in the batch. A setter that draws first brings the count to
    // 0, one that does not leaves it at 5.
    Graphics_D3D9_Batch.count = 5;
    ASSERT_EQ(c.set(c.value), 0);
    EXPECT_EQ(RenderState(c.state), c.expected);
    EXPECT_EQ(Graphics_D3D9_Batch.count, c.flushes ? 0 : 5);

    // Unchanged: not sent, nothing drawn.
    Dev()->SetRenderState(c.state, c.other);
    Graphics_D3D9_Batch.count = 5;
    // Cleared by hand so that a repeat which wrongly marks the state as changed shows up, even if
    // it sends nothing.
    cache.stateChanged = 0;
    EXPECT_EQ(c.set(c.value), 0);
    EXPECT_EQ(RenderState(c.state), c.other);
    EXPECT_EQ(Graphics_D3D9_Batch.count, 5);
    EXPECT_EQ(cache.stateChanged, 0);

    // Forced: sent again.
    cache.force = 1;
    // The value still equals the cached one, so only the flag can make the expected value replace
    // the planted one.
    EXPECT_EQ(c.set(c.value), 0);
    cache.force = 0;
    EXPECT_EQ(RenderState(c.state), c.expected);
  }
  // The lighting row comes last and does not draw the batch, so its five would otherwise be left
  // for the next test.
  Graphics_D3D9_Batch.count = 0;
}

// Start and end share one setter but are compared separately. After both are planted, only the end
// changes from 100 to 200, so the device keeps the planted start of 1 and receives the new end.
TEST_F(D3D9StateCache, FogStartAndEndAreSentOnlyWhereTheyChanged) {
  ASSERT_EQ(Graphics_D3D9_StateCache_SetFogStartEnd(10.0f, 100.0f), 0);
  EXPECT_EQ(RenderState(D3DRS_FOGSTART), Bits(10.0f));
  EXPECT_EQ(RenderState(D3DRS_FOGEND), Bits(100.0f));
  Dev()->SetRenderState(D3DRS_FOGSTART, Bits(1.0f));
  Dev()->SetRenderState(D3DRS_FOGEND, Bits(2.0f));
  ASSERT_EQ(Graphics_D3D9_StateCache_SetFogStartEnd(10.0f, 200.0f), 0);
  EXPECT_EQ(RenderState(D3DRS_FOGSTART), Bits(1.0f));
  EXPECT_EQ(RenderState(D3DRS_FOGEND), Bits(200.0f));
}

TEST_F(D3D9StateCache, DrawModesSetEverySamplerAndAFilterSetAloneMakesTheNextModeGoOut) {
  // Mode 1 goes first so that mode 0 is a change whatever was cached before. Sampler 9 shows that
  // more than the first eight samplers are reached.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetDrawMode(1), 0);
  EXPECT_EQ(SamplerState(9, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_LINEAR));
  ASSERT_EQ(Graphics_D3D9_StateCache_SetDrawMode(0), 0);
  // The first, a middle and the last of the sixteen samplers stand for the whole range.
  for (DWORD s : {0u, 7u, 15u}) {
    EXPECT_EQ(SamplerState(s, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_POINT));
    EXPECT_EQ(SamplerState(s, D3DSAMP_MINFILTER), DWORD(D3DTEXF_POINT));
    EXPECT_EQ(SamplerState(s, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_POINT));
  }
  ASSERT_EQ(Graphics_D3D9_StateCache_SetDrawMode(2), 0);
  for (DWORD s : {0u, 15u}) {
    EXPECT_EQ(SamplerState(s, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_LINEAR));
    EXPECT_EQ(SamplerState(s, D3DSAMP_MINFILTER), DWORD(D3DTEXF_ANISOTROPIC));
    EXPECT_EQ(SamplerState(s, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_LINEAR));
  }
  // Only modes 0 to 2 are accepted. A refused mode must leave both the cached mode and the
  // device's filters as they were.
  EXPECT_EQ(Graphics_D3D9_StateCache_SetDrawMode(3), -1);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetDrawMode(-1), -1);
  EXPECT_EQ(cache.drawMode, 2);
  EXPECT_EQ(SamplerState(4, D3DSAMP_MINFILTER), DWORD(D3DTEXF_ANISOTROPIC));

  // Changing one filter means the samplers no longer match mode 2. The cached mode becomes 3, a
  // value no caller can request, so the next SetDrawMode(2) cannot be taken for a repeat and puts
  // sampler 4 back.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetSamplerFilter(4, D3DSAMP_MINFILTER, D3DTEXF_POINT), 0);
  EXPECT_EQ(cache.drawMode, 3);
  EXPECT_EQ(SamplerState(4, D3DSAMP_MINFILTER), DWORD(D3DTEXF_POINT));
  EXPECT_EQ(SamplerState(5, D3DSAMP_MINFILTER), DWORD(D3DTEXF_ANISOTROPIC));
  // Sampler 16 is one past the last, and an address state is not a filter; both are refused.
  EXPECT_EQ(Graphics_D3D9_StateCache_SetSamplerFilter(16, D3DSAMP_MINFILTER, D3DTEXF_POINT), -1);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetSamplerFilter(0, D3DSAMP_ADDRESSU, D3DTEXF_POINT), -1);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetDrawMode(2), 0);
  EXPECT_EQ(SamplerState(4, D3DSAMP_MINFILTER), DWORD(D3DTEXF_ANISOTROPIC));
}

TEST_F(D3D9StateCache, AnisotropyIsAtLeastOneAtMostTheDevicesAndReachesTheStagesInUse) {
  const int deviceMax = static_cast<int>(Graphics_D3D9_Objects.caps.MaxAnisotropy);
  // The test expects a request for 2 to come back unreduced, which needs a device that allows at
  // least 2.
  ASSERT_GE(deviceMax, 2);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaxAnisotropy(2, 6), 0);
  EXPECT_EQ(SamplerState(6, D3DSAMP_MAXANISOTROPY), 2u);
  // Setting a single sampler leaves no value common to them all, which the cache records as -1.
  EXPECT_EQ(cache.maxAnisotropy, -1);
  // A request of 0 is raised to 1, the lowest anisotropy.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaxAnisotropy(0, 6), 0);
  EXPECT_EQ(SamplerState(6, D3DSAMP_MAXANISOTROPY), 1u);
  // A sampler number past the last returns 0 here, unlike SetSamplerFilter, which answers -1 for
  // 16.
  EXPECT_EQ(Graphics_D3D9_StateCache_SetMaxAnisotropy(2, 16), 0);

  // All samplers in use: at least four.
  cache.blend.stageCount = 2;
  // Device and cache are both set to 1 for sampler 4, so they agree, and any later change to it
  // must come from the call under test.
  Dev()->SetSamplerState(4, D3DSAMP_MAXANISOTROPY, 1);
  cache.samplers[4].maxAnisotropy = 1;
  // Sampler -1 means those in use. Two blend stages still give four samplers, 0 to 3, and 1000 is
  // cut to the device's maximum, while sampler 4 keeps its 1.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaxAnisotropy(1000, -1), 0);
  for (DWORD s = 0; s < 4; ++s) EXPECT_EQ(SamplerState(s, D3DSAMP_MAXANISOTROPY), DWORD(deviceMax)) << s;
  EXPECT_EQ(SamplerState(4, D3DSAMP_MAXANISOTROPY), 1u);
  // Six stages exceed the minimum of four, so samplers 0 to 5 get the 2, and sampler 6 keeps the 1
  // it was given earlier in this test.
  cache.blend.stageCount = 6;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaxAnisotropy(2, -1), 0);
  EXPECT_EQ(SamplerState(5, D3DSAMP_MAXANISOTROPY), 2u);
  EXPECT_EQ(SamplerState(6, D3DSAMP_MAXANISOTROPY), 1u);
}

TEST_F(D3D9StateCache, TextureAddressesReachOneSamplerOrAllSixteen) {
  // Sampler -1 addresses all sixteen, and the plain setter covers U, V and W together.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetTextureAddress(D3DTADDRESS_WRAP, -1), 0);
  for (DWORD s = 0; s < 16; ++s) {
    EXPECT_EQ(SamplerState(s, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(SamplerState(s, D3DSAMP_ADDRESSW), DWORD(D3DTADDRESS_WRAP));
  }
  // The V setter must touch neither the other axes of sampler 5 nor the V of its neighbour.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetTextureAddressV(D3DTADDRESS_MIRROR, 5), 0);
  EXPECT_EQ(SamplerState(5, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_MIRROR));
  EXPECT_EQ(SamplerState(5, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
  EXPECT_EQ(SamplerState(4, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_WRAP));
  ASSERT_EQ(Graphics_D3D9_StateCache_SetTextureAddressUVW(D3DTADDRESS_CLAMP, D3DTADDRESS_BORDER, D3DTADDRESS_MIRROR, 2),
            0);
  EXPECT_EQ(SamplerState(2, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
  EXPECT_EQ(SamplerState(2, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_BORDER));
  EXPECT_EQ(SamplerState(2, D3DSAMP_ADDRESSW), DWORD(D3DTADDRESS_MIRROR));
  // Numbers from 0 to 15 and the special -1 are valid. Both 16 and -2 are refused, and sampler 15
  // keeps its wrap mode.
  EXPECT_EQ(Graphics_D3D9_StateCache_SetTextureAddress(D3DTADDRESS_CLAMP, 16), -1);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetTextureAddressU(D3DTADDRESS_CLAMP, -2), -1);
  EXPECT_EQ(SamplerState(15, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
}

TEST_F(D3D9StateCache, LightsAreSentAndTheHighestEnabledIndexFollowsThem) {
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_POINT;
  light.Diffuse = {0.5f, 0.25f, 1.0f, 1.0f};
  light.Position = {1.0f, 2.0f, 3.0f};
  light.Range = 50.0f;
  // Sending a light does not switch it on; that is done separately in the steps below.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightState(7, light), 0);
  D3DLIGHT9 read{};
  ASSERT_EQ(Dev()->GetLight(7, &read), D3D_OK);
  EXPECT_EQ(read.Type, D3DLIGHT_POINT);
  EXPECT_FLOAT_EQ(read.Diffuse.g, 0.25f);
  EXPECT_FLOAT_EQ(read.Range, 50.0f);

  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightState(3, light), 0);
  struct Step {
    int index, on, highest;
  };
  // Switching off the highest light must find the next lower one still on: 3 on gives 3, 7 on
  // gives 7, 7 off falls back to 3, and 3 off leaves 0.
  for (const Step& step : {Step{3, 1, 3}, Step{7, 1, 7}, Step{7, 0, 3}, Step{3, 0, 0}}) {
    ASSERT_EQ(Graphics_D3D9_StateCache_SetLightEnable(step.index, step.on), 0);
    // Any non-zero BOOL means on, so both sides are compared as truth values. The start value of
    // -1 makes a read that wrote nothing look like an enabled light.
    BOOL enabled = -1;
    Dev()->GetLightEnable(static_cast<DWORD>(step.index), &enabled);
    EXPECT_EQ(enabled != 0, step.on != 0) << step.index;
    EXPECT_EQ(cache.highestEnabledLight, step.highest) << step.index << " " << step.on;
  }
}

// The library's own light record is turned into a Direct3D light. Type 2 must arrive as a spot
// light, and a null record is refused with -1.
TEST_F(D3D9StateCache, TheCoresLightsReachTheDeviceFieldForField) {
  LightDesc light{};
  light.type = 2;
  light.diffuse = {0.5f, 0.25f, 1.0f, 1.0f};
  light.specular = {0.1f, 0.2f, 0.3f, 0.4f};
  light.position = {1.0f, 2.0f, 3.0f};
  light.direction = {0.0f, -1.0f, 0.0f};
  light.range = 40.0f;
  light.attenuation1 = 0.5f;
  light.phi = 1.25f;
  ASSERT_EQ(Graphics_D3D9_SetLightState(5, &light), 0);
  D3DLIGHT9 read{};
  ASSERT_EQ(Dev()->GetLight(5, &read), D3D_OK);
  EXPECT_EQ(read.Type, D3DLIGHT_SPOT);
  EXPECT_FLOAT_EQ(read.Specular.a, 0.4f);
  EXPECT_FLOAT_EQ(read.Position.z, 3.0f);
  EXPECT_FLOAT_EQ(read.Direction.y, -1.0f);
  EXPECT_FLOAT_EQ(read.Range, 40.0f);
  EXPECT_FLOAT_EQ(read.Attenuation1, 0.5f);
  EXPECT_FLOAT_EQ(read.Phi, 1.25f);
  EXPECT_EQ(Graphics_D3D9_SetLightState(5, nullptr), -1);
}

TEST_F(D3D9StateCache, MaterialAndAmbientReachTheDevice) {
  D3DMATERIAL9 material{};
  material.Diffuse = {0.1f, 0.2f, 0.3f, 0.4f};
  material.Power = 8.0f;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaterial(material, nullptr), 0);
  D3DMATERIAL9 read{};
  ASSERT_EQ(Dev()->GetMaterial(&read), D3D_OK);
  EXPECT_FLOAT_EQ(read.Diffuse.b, 0.3f);
  EXPECT_FLOAT_EQ(read.Power, 8.0f);

  // Unchanged, with the same colour-source record: not sent again.
  D3DMATERIAL9 planted = material;
  // A power of 2 is planted behind the cache; it survives the repeat and is replaced by 8 once the
  // material is sent again.
  planted.Power = 2.0f;
  Dev()->SetMaterial(&planted);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaterial(material, nullptr), 0);
  Dev()->GetMaterial(&read);
  EXPECT_FLOAT_EQ(read.Power, 2.0f);
  // A new colour-source record counts as a change.
  const float source[4] = {1, 0, 0, 0};
  // The material itself is the same, but passing a record where there was none makes the whole
  // material go out again.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaterial(material, source), 0);
  Dev()->GetMaterial(&read);
  EXPECT_FLOAT_EQ(read.Power, 8.0f);

  // The ambient colour is always sent, and kept as floats.
  Dev()->SetRenderState(D3DRS_AMBIENT, 0);
  // The colour is packed as alpha, red, green, blue, while the cache keeps red first and alpha
  // last: 0xFF gives 1.0 in entry 0, 0x33 gives 0.2 in entry 2, and 0x80 gives about 0.502 in
  // entry 3.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetAmbient(0x80FF0033), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetAmbient(0x80FF0033), 0);
  EXPECT_EQ(RenderState(D3DRS_AMBIENT), 0x80FF0033u);
  EXPECT_FLOAT_EQ(cache.ambient[0], 1.0f);
  EXPECT_FLOAT_EQ(cache.ambient[2], 0x33 / 255.0f);
  EXPECT_FLOAT_EQ(cache.ambient[3], 0x80 / 255.0f);
}

TEST_F(D3D9StateCache, RenderTargetZeroTakesItsSizeAsTheViewport) {
  IDirect3DSurface9* target = d3d9_test::MakeRenderTarget(64, 32);
  ASSERT_NE(target, nullptr);
  IDirect3DSurface9* backBuffer = nullptr;
  // GetRenderTarget adds a reference, which the test must release once the back buffer is bound
  // again.
  ASSERT_EQ(Dev()->GetRenderTarget(0, &backBuffer), D3D_OK);

  // Direct3D sets the viewport to the full surface when target 0 changes, so the cache has to
  // follow it.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetRenderTarget(target, 0), 0);
  D3DVIEWPORT9 viewport{};
  Dev()->GetViewport(&viewport);
  EXPECT_EQ(viewport.Width, 64u);
  EXPECT_EQ(viewport.Height, 32u);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetRenderTarget(target, 8), -1);

  // The arguments are left, top, right and bottom: 20 - 4 gives the width 16, and 16 - 6 the
  // height 10.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetViewportRect(4, 6, 20, 16), 0);
  Dev()->GetViewport(&viewport);
  EXPECT_EQ(viewport.X, 4u);
  EXPECT_EQ(viewport.Y, 6u);
  EXPECT_EQ(viewport.Width, 16u);
  EXPECT_EQ(viewport.Height, 10u);
  EXPECT_FLOAT_EQ(viewport.MaxZ, 1.0f);

  // A reversed rectangle is an empty viewport, not a wrapped-around huge one.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetViewportRect(20, 6, 4, 16), 0);
  EXPECT_EQ(cache.viewport.Width, 0u);

  // The back buffer returns before the test's target is released, so later tests do not go on
  // drawing into the small surface.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetRenderTarget(backBuffer, 0), 0);
  IUnknown_Release(backBuffer);
  IUnknown_Release(target);
}

// A device uses either an FVF code or a vertex declaration. Setting one must clear the cached
// other, or a later request for the old one would look unchanged and be skipped.
TEST_F(D3D9StateCache, FvfCodesAndDeclarationsReplaceEachOther) {
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
      {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
      D3DDECL_END(),
  };
  IDirect3DVertexDeclaration9* declaration = nullptr;
  ASSERT_EQ(Dev()->CreateVertexDeclaration(elements, &declaration), D3D_OK);

  ASSERT_EQ(Graphics_D3D9_StateCache_SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1), 0);
  DWORD fvf = 0;
  Dev()->GetFVF(&fvf);
  EXPECT_EQ(fvf, DWORD(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1));
  ASSERT_EQ(Graphics_D3D9_StateCache_SetVertexDeclarationObject(declaration), 0);
  EXPECT_EQ(cache.fvf, 0u);
  IDirect3DVertexDeclaration9* bound = nullptr;
  Dev()->GetVertexDeclaration(&bound);
  EXPECT_EQ(bound, declaration);
  // GetVertexDeclaration added a reference of its own, apart from the one held since creation.
  if (bound) IUnknown_Release(bound);

  ASSERT_EQ(Graphics_D3D9_StateCache_SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), 0);
  EXPECT_EQ(cache.vertexDeclaration, nullptr);
  Dev()->GetFVF(&fvf);
  EXPECT_EQ(fvf, DWORD(D3DFVF_XYZRHW | D3DFVF_DIFFUSE));

  // Neither -1 nor an unknown number names a shader, and both are refused.
  EXPECT_EQ(Graphics_D3D9_StateCache_SetVertexShaderHandle(-1), -1);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetPixelShaderHandle(12345), -1);
  IUnknown_Release(declaration);
}

TEST_F(D3D9StateCache, TextureTransformsAreUsedOrSwitchedOffPerStage) {
  Matrix4F matrix{};
  for (int i = 0; i < 4; ++i) matrix.m[i][i] = 1.0f;
  // Row 3, column 0 is the x translation, which Direct3D calls _41; reading it back shows that the
  // matrix arrives untransposed.
  matrix.m[3][0] = 0.5f;
  // The matrix is switched on for stage 1 only. In the later call, stage -1 with the flag 0 side
  // of the setting switches all four stages off.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetTextureTransform(1, matrix, 1), 0);
  EXPECT_EQ(StageState(1, D3DTSS_TEXTURETRANSFORMFLAGS), DWORD(D3DTTFF_COUNT3));
  EXPECT_EQ(StageState(0, D3DTSS_TEXTURETRANSFORMFLAGS), DWORD(D3DTTFF_DISABLE));
  D3DMATRIX read{};
  Dev()->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE1), &read);
  EXPECT_FLOAT_EQ(read._41, 0.5f);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetTextureTransform(0, matrix, -1), 0);
  for (DWORD s = 0; s < 4; ++s) EXPECT_EQ(StageState(s, D3DTSS_TEXTURETRANSFORMFLAGS), DWORD(D3DTTFF_DISABLE));
}

TEST_F(D3D9StateCache, BaseStateAndReapplicationRestoreADisturbedDevice) {
  // These calls put known values in the cache, which the re-application must later bring back.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetZFunc(D3DCMP_LESSEQUAL), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetFillMode(D3DFILL_SOLID), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetShadeMode(D3DSHADE_GOURAUD), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetViewportRect(0, 0, 320, 240), 0);

  Dev()->SetRenderState(D3DRS_DITHERENABLE, TRUE);
  // Dithering was switched on behind the cache, so the base state must send its values without
  // relying on what is cached.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetBaseState(), 0);
  const DWORD coordinates[4] = {0, 1, 1, 0};
  for (DWORD s = 0; s < 4; ++s) EXPECT_EQ(StageState(s, D3DTSS_TEXCOORDINDEX), coordinates[s]) << s;
  EXPECT_EQ(RenderState(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
  EXPECT_EQ(RenderState(D3DRS_DITHERENABLE), DWORD(FALSE));
  EXPECT_EQ(cache.cullMode, 0);

  // Five device settings are disturbed directly, each to a value other than the cached one, so
  // that each restored value proves a send.
  Dev()->SetRenderState(D3DRS_ZFUNC, D3DCMP_NEVER);
  Dev()->SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT);
  Dev()->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  Dev()->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  D3DVIEWPORT9 small{0, 0, 8, 8, 0.0f, 1.0f};
  Dev()->SetViewport(&small);
  // Everything cached goes out again although nothing in the cache changed, and the force flag
  // must be down afterwards, or later setters would keep sending repeats.
  ASSERT_EQ(Graphics_D3D9_StateCache_ReapplyAll(), 0);
  EXPECT_EQ(cache.force, 0);
  EXPECT_EQ(RenderState(D3DRS_ZFUNC), DWORD(D3DCMP_LESSEQUAL));
  EXPECT_EQ(RenderState(D3DRS_FILLMODE), DWORD(D3DFILL_SOLID));
  EXPECT_EQ(RenderState(D3DRS_SHADEMODE), DWORD(D3DSHADE_GOURAUD));
  EXPECT_EQ(RenderState(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
  D3DVIEWPORT9 viewport{};
  Dev()->GetViewport(&viewport);
  EXPECT_EQ(viewport.Width, 320u);
}

TEST_F(D3D9StateCache, WithoutADeviceTheSettersFailAndTheCacheStays) {
  IDirect3DDevice9* device = Graphics_D3D9_Objects.device;
  const int cull = cache.cullMode;
  // With the device pointer cleared, the checks are expectations and not assertions, because an
  // assertion would leave the test before the pointer is put back.
  Graphics_D3D9_Objects.device = nullptr;
  // The requested mode always differs from the cached one, so the call cannot succeed as a mere
  // repeat.
  EXPECT_EQ(Graphics_D3D9_StateCache_SetCullMode(cull == 2 ? 0 : 2), -1);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetDrawMode(1), -1);
  EXPECT_EQ(Graphics_D3D9_StateCache_ReapplyAll(), -1);
  EXPECT_EQ(Graphics_D3D9_FlushVertexBatch(0), -1);
  Graphics_D3D9_Objects.device = device;
  EXPECT_EQ(cache.cullMode, cull);
}

TEST_F(D3D9StateCache, FixedFunctionStateReachesTheShaderRegisters) {
  constexpr int VF = D3D9Bank_VertexFloat, PF = D3D9Bank_PixelFloat;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetFogColor(0x00FF3300), 0);
  // The fog colour's alpha byte is 0, yet the register's fourth value must be 1.
  ExpectRegister(PF, 8, 1.0f, 0x33 / 255.0f, 0.0f, 1.0f);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetFogDensity(0.5f), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetFogStartEnd(10.0f, 110.0f), 0);
  // The shader gets end / (end - start) = 110 / 100 = 1.1 and -1 / (end - start) = -0.01, followed
  // by the density and the number e.
  ExpectRegister(VF, 10, 1.1f, -0.01f, 0.5f, 2.71828f);
  // Equal start and end: finite factors, no fog before that distance and
  // full fog past it (the shader saturates end * s - z * s).
  ASSERT_EQ(Graphics_D3D9_StateCache_SetFogStartEnd(50.0f, 50.0f), 0);
  const float* fog = Register(VF, 10);
  ASSERT_TRUE(std::isfinite(fog[0]) && std::isfinite(fog[1])) << fog[0] << " " << fog[1];
  // At distance 49 the factor must be at least 1, which means no fog, and at 51 at most 0, which
  // means full fog.
  EXPECT_GE(fog[0] + 49.0f * fog[1], 1.0f);
  EXPECT_LE(fog[0] + 51.0f * fog[1], 0.0f);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetFogStartEnd(10.0f, 110.0f), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetDiffuseFromVertex(1), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetSpecularFromVertex(0), 0);
  ExpectRegister(VF, 43, 1.0f, 0.0f, 0.0f, 0.0f);

  Matrix4F world{};
  // Element [r][c] holds 4r + c, so column 1 reads 1, 5, 9, 13 and cannot be mistaken for a row.
  for (int i = 0; i < 16; ++i) world.m[i / 4][i % 4] = static_cast<float>(i);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetWorldMatrix(world), 0);
  // Transposed: register 94 + c holds column c.
  ExpectRegister(VF, 95, 1.0f, 5.0f, 9.0f, 13.0f);

  D3DMATERIAL9 material{};
  material.Diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
  material.Ambient = {0.5f, 1.0f, 0.0f, 1.0f};
  material.Emissive = {0.1f, 0.0f, 0.0f, 0.0f};
  material.Specular = {0.25f, 0.25f, 0.25f, 1.0f};
  material.Power = 16.0f;
  const float source[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaterial(material, source), 0);
  // The power comes first, followed by the first three values of the source record.
  ExpectRegister(VF, 13, 16.0f, 1.0f, 2.0f, 3.0f);
  ExpectRegister(PF, 3, 0.25f, 0.25f, 0.25f, 1.0f);
  // Red is 0.5 x 128/255 + 0.1, about 0.351. Green is 64/255 x 1, and blue is 0.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetAmbient(0xFF804000), 0);
  // Global ambient x material ambient + emissive.
  ExpectRegister(VF, 1, 0.5f * 0x80 / 255.0f + 0.1f, 0x40 / 255.0f, 0.0f, 1.0f);

  // A spot light seen from a view that moves everything 5 along x.
  Matrix4F view{};
  for (int i = 0; i < 4; ++i) view.m[i][i] = 1.0f;
  view.m[3][0] = 5.0f;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetViewMatrix(view), 0);
  ExpectRegister(VF, 6, 1.0f, 0.0f, 0.0f, 5.0f);
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_SPOT;
  light.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  light.Diffuse = {0.2f, 0.4f, 0.6f, 1.0f};
  light.Position = {1.0f, 2.0f, 3.0f};
  light.Direction = {0.0f, 0.0f, 1.0f};
  light.Range = 10.0f;
  light.Theta = 1.0f;
  light.Phi = 1.0f;  // equal cones: the spot scale is the stand-in 100000
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightState(1, light), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightEnable(1, 1), 0);
  // Light 1's registers start seven after the base in both banks, at 21 for the vertex shader and
  // 39 for the pixel shader.
  const int v = 14 + 7, p = 32 + 7;
  // The position is stored in view space, so x is 1 + 5 = 6. The direction in the next register
  // has w 0, and the translation does not move it.
  ExpectRegister(VF, v, 6.0f, 2.0f, 3.0f, 1.0f);
  ExpectRegister(VF, v + 1, 0.0f, 0.0f, 1.0f, 0.0f);
  ExpectRegister(VF, v + 2, 0.2f, 0.4f, 0.6f, 1.0f);
  // This is the light's ambient times the material's ambient, so it has to be recomputed when
  // either changes.
  ExpectRegister(VF, v + 4, 0.5f, 1.0f, 0.0f, 1.0f);
  // The range is stored squared, 10 x 10 = 100, followed by the three attenuation factors.
  ExpectRegister(VF, v + 5, 100.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(Register(VF, v + 6)[2], 100000.0f);
  ExpectRegister(PF, p, 6.0f, 2.0f, 3.0f, 1.0f);
  ExpectRegister(PF, 9 + 3, 0.2f, 0.4f, 0.6f, 1.0f);
  EXPECT_NE(BoolRegister(5 + 3), 0);
  EXPECT_NE(BoolRegister(6 + 3), 0);
  // A new view moves the light with it.
  view.m[3][0] = 0.0f;
  // Only the view is set here; the enabled light's registers must be rebuilt from its stored world
  // position, giving x = 1 + 0.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetViewMatrix(view), 0);
  ExpectRegister(VF, v, 1.0f, 2.0f, 3.0f, 1.0f);
  ExpectRegister(PF, p, 1.0f, 2.0f, 3.0f, 1.0f);
  // A new material ambient reaches the enabled light's product.
  material.Ambient = {0.25f, 0.25f, 0.25f, 1.0f};
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaterial(material, nullptr), 0);
  ExpectRegister(VF, v + 4, 0.25f, 0.25f, 0.25f, 1.0f);
  ExpectRegister(PF, 9 + 3 + 2, 0.25f, 0.25f, 0.25f, 1.0f);

  // With the built-in shaders in use the switches reach the bool registers too.
  Graphics_D3D9_Shaders.usable = 1;
  // The light is already on, yet the call must still write its bool register now that the shaders
  // are marked usable.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightEnable(1, 1), 0);
  EXPECT_NE(BoolRegister(4 + 3), 0);
  // Exponential fog shows in registers 0 to 3 as off, on, off, on.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetFogVertexMode(D3DFOG_EXP), 0);
  EXPECT_EQ(BoolRegister(0), 0);
  EXPECT_NE(BoolRegister(1), 0);
  EXPECT_EQ(BoolRegister(2), 0);
  EXPECT_NE(BoolRegister(3), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightEnable(1, 0), 0);
  EXPECT_EQ(BoolRegister(4 + 3), 0);
  Graphics_D3D9_Shaders.usable = 0;
}
