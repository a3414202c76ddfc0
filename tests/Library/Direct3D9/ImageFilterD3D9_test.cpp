// Image filters on graphs held as Direct3D 9 textures under Wine (Direct3D
// 11 refused): the shared table of calls against the software rules, then
// the passes each kind plans, the work render targets, a missing shader
// and the device state after a filter. The library starts through
// Library_Initialize(), so this test takes turns with the other window tests.
#include "Direct3D9/ImageFilterD3D9.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsShader.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/ImageFilter.h"
#include "Graphics/ImageFilterPlatform.h"
#include "Support/ImageFilterCases.h"
#include "Support/RendererSheet.h"
#include "Support/TestSupport.h"

using image_filter_cases::ReadGraph;
using test_support::ReadLog;

namespace {

TEST(ImageFilterD3D9Compare, DeviceFiltersMatchTheSoftwareRules) { image_filter_cases::ExpectDeviceMatchesSoftware(1); }

// Lanczos resampling, which has no software rule, drawn in two passes here
// and in one on Direct3D 11: the same picture to the same sizes (the same,
// enlarged, by uneven factors, reduced) on both.
TEST(ImageFilterD3D9Compare, LanczosMatchesDirect3D11) {
  const std::vector<std::pair<int, int>> sizes = {{64, 20}, {128, 40}, {100, 31}, {40, 13}, {23, 50}};
  const auto direct3D11 = image_filter_cases::RunLanczos(2, sizes);
  const auto direct3D9 = image_filter_cases::RunLanczos(1, sizes);
  ASSERT_EQ(direct3D11.size(), sizes.size());
  ASSERT_EQ(direct3D9.size(), sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(std::to_string(sizes[i].first) + "x" + std::to_string(sizes[i].second));
    // Both spread the same texture over the output, by the shaders.
    EXPECT_GT(direct3D9[i].draws, 0);
    EXPECT_GT(direct3D11[i].draws, 0);
    EXPECT_EQ(direct3D9[i].textureWidth, direct3D11[i].textureWidth);
    EXPECT_EQ(direct3D9[i].textureHeight, direct3D11[i].textureHeight);
    ASSERT_EQ(direct3D9[i].pixels.size(), static_cast<size_t>(sizes[i].first * sizes[i].second));
    ASSERT_EQ(direct3D11[i].pixels.size(), direct3D9[i].pixels.size());
    std::string where;
    EXPECT_LE(d3d11_test::MaxChannelDifference(direct3D9[i].pixels, direct3D11[i].pixels, sizes[i].first, &where),
              1)
        << where;
  }
}

class ImageFilterD3D9 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { renderer_sheet::StartLibrary(1); }
  static void TearDownTestSuite() { Library_Terminate(); }

};

// The set-up step: the blur and the hue turned run in two passes, every
// other kind the layer draws in one, each into work targets; kinds without
// a pass stay in software. The saved state goes back after.
TEST_F(ImageFilterD3D9, PlansTwoPassesForTheBlurAndOneForTheRest) {
  const int graph = image_filter_cases::MakeOpaqueGraph(40, 20);
  struct Plan {
    int kind, hueType, onDevice, passCount;
  };
  const Plan plans[] = {{ImageFilterKind_Gauss, 0, 1, 2},
                        {ImageFilterKind_Invert, 0, 1, 1},
                        {ImageFilterKind_DownScale, 0, 1, 1},
                        {ImageFilterKind_Replacement_PMA, 0, 1, 1},
                        {ImageFilterKind_Hsb, 0, 1, 2},
                        {ImageFilterKind_Hsb + 18, 0, 1, 2},
                        {ImageFilterKind_Hsb, 1, 1, 1},
                        {ImageFilterKind_BrightnessScale, 0, 1, 1},
                        {ImageFilterKind_Bicubic, 0, 1, 1},
                        {ImageFilterKind_Lanczos3, 0, 1, 1},
                        {ImageFilterKind_YUVToRGB, 0, 0, 1},
                        {ImageFilterKind_FloatColorScale, 0, 0, 1},
                        {ImageFilterKind_SSAO, 0, 0, 1}};
  for (const Plan& plan : plans) {
    SCOPED_TRACE(plan.kind);
    ImageFilterInfo info{};
    info.kind = plan.kind;
    info.source = info.dest = graph;
    info.x2 = 40;
    info.y2 = 20;
    ImageFilterParams params{};
    params.hsb.hueType = plan.hueType;
    IDirect3DSurface9* target = Graphics_D3D9_StateCache.renderTargets[0];
    EXPECT_EQ(ImageFilter_SetupPasses_Platform(&info, &params), 0);
    EXPECT_EQ(info.onDevice, plan.onDevice);
    EXPECT_EQ(info.passCount, plan.passCount);
    EXPECT_EQ(info.workTarget, plan.onDevice);
    EXPECT_EQ(ImageFilter_RestoreState_Platform(), 0);
    EXPECT_EQ(Graphics_D3D9_StateCache.renderTargets[0], target);
  }
  DeleteGraphHandle(graph);
}

// The resampling kinds, which have no software rule, on the device.
TEST_F(ImageFilterD3D9, ResamplesOnTheDevice) {
  const int graph = image_filter_cases::MakeOpaqueGraph(16, 8);
  for (const int kind : {ImageFilterKind_Bicubic, ImageFilterKind_Lanczos3})
    image_filter_cases::ExpectResamplingToKeepPixels(graph, kind);
  DeleteGraphHandle(graph);
}

// Work targets are kept per format class too.
TEST_F(ImageFilterD3D9, WorkTargetsAreKeptPerSizeClassAndMadeAgain) {
  EXPECT_NE(ImageFilter_D3D9_GetWorkTarget(1, 16, 300, 200, 1), ImageFilter_D3D9_GetWorkTarget(0, 8, 300, 200, 1));
  image_filter_cases::ExpectWorkTargetsKeptAndMadeAgain(
      [](int width, int height, int slot) { return ImageFilter_D3D9_GetWorkTarget(0, 8, width, height, slot); });
}

// The archive's copy of the code is spoilt in place for the time of the
// test: its version token.
TEST_F(ImageFilterD3D9, AMissingShaderIsLoggedAndDrawsNothing) {
  D3D11ShaderCode code{};
  ASSERT_EQ(Graphics_D3D9_ShaderPacks_Find(1, "Invert.pso", &code), 0);
  uint8_t* version = const_cast<uint8_t*>(code.code);
  const uint32_t kPixelShader20 = 0xFFFF0200u;
  uint32_t token = 0;
  std::memcpy(&token, version, 4);
  ASSERT_EQ(token, kPixelShader20);
  image_filter_cases::ExpectAMissingShaderLoggedAndDrawingNothing([version, kPixelShader20](bool spoil) {
    const uint32_t token = spoil ? 0x11111111u : kPixelShader20;
    std::memcpy(version, &token, 4);
  });
}

// The render target and the depth surface are the draw screen's again.
TEST_F(ImageFilterD3D9, DrawingGoesOnWhereItWasAfterAFilter) {
  image_filter_cases::ExpectDrawingToGoOnAfter([](int graph) {
    IDirect3DSurface9* renderTarget = Graphics_D3D9_StateCache.renderTargets[0];
    // The graph's own depth surface, or none.
    IDirect3DSurface9* depth = nullptr;
    IDirect3DDevice9_GetDepthStencilSurface(&depth);
    EXPECT_EQ(ApplyImageFilter(graph, 1, 16, 400), 0);
    EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Level, 20, 200, 120, 0, 255), 0);
    EXPECT_EQ(Graphics_D3D9_StateCache.renderTargets[0], renderTarget);
    IDirect3DSurface9* depthAfter = nullptr;
    IDirect3DDevice9_GetDepthStencilSurface(&depthAfter);
    EXPECT_EQ(depthAfter, depth);
    for (IDirect3DSurface9* surface : {depth, depthAfter})
      if (surface) IUnknown_Release(surface);
  });
}

// The passes draw with their own blend, sampling, alpha test, fog and
// lighting and with the user shader and texture slots; the game's come back
// after the call, and its next draw blends as it asked.
TEST_F(ImageFilterD3D9, TheGamesDrawSettingsAndUserShadersComeBackAfterAFilter) {
  const int graph = image_filter_cases::MakeOpaqueGraph(40, 30);
  const int slotGraphs[2] = {image_filter_cases::MakeOpaqueGraph(8, 8), image_filter_cases::MakeOpaqueGraph(8, 8)};
  const int shader = ImageFilter_D3D9_LoadShader("Invert.pso", 1);
  ASSERT_GE(shader, 0);
  ASSERT_EQ(SetBlendModeAndParam(GraphicsBlend_Alpha, 128), 0);
  ASSERT_EQ(SetTextureFilterMode(1), 0);
  ASSERT_EQ(SetAlphaTestMode(D3DCMP_GREATER, 40), 0);
  ASSERT_EQ(SetFogEnable(1), 0);
  ASSERT_EQ(SetLightingEnable(0), 0);
  ASSERT_EQ(SetUserPixelShader(shader), 0);
  for (int slot = 0; slot < 2; ++slot) ASSERT_EQ(SetUserTextureSlot(slot, slotGraphs[slot]), 0);
  const GraphicsDrawState& core = Graphics_DrawState;
  const int zEnable3D = core.zEnable3D;
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Gauss, 16, 400), 0);
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Level, 20, 200, 120, 0, 255), 0);
  EXPECT_EQ(core.blendMode, GraphicsBlend_Alpha);
  EXPECT_EQ(core.blendParam, 128);
  EXPECT_EQ(core.drawMode, 1);
  EXPECT_EQ(core.alphaTestMode, D3DCMP_GREATER);
  EXPECT_EQ(core.alphaTestRef, 40);
  EXPECT_EQ(core.fogEnable, 1);
  EXPECT_EQ(core.lightingOff, 1);
  EXPECT_EQ(core.zEnable3D, zEnable3D);
  EXPECT_EQ(core.userPixelShader, shader);
  EXPECT_EQ(core.userVertexShader, 0);
  for (int slot = 0; slot < 2; ++slot) EXPECT_EQ(core.userTextures[slot], slotGraphs[slot]);
  SetFogEnable(0);
  SetLightingEnable(1);
  SetAlphaTestMode(-1, 0);
  SetUserPixelShader(0);
  for (int slot = 0; slot < 2; ++slot) SetUserTextureSlot(slot, -1);
  // Half of the red drawn over black after a filter, as the game asked.
  const int target = CreateDrawableGraph(16, 16, 0);
  ASSERT_GE(target, 0);
  ASSERT_EQ(SetActiveDrawScreen(target), 0);
  ClearDrawScreenWhole();
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Invert), 0);
  ASSERT_EQ(DrawFilledRectangleShape(0, 0, 16, 16, 0xFF0000), 0);
  const std::vector<uint32_t> screen = d3d11_library_test::ReadDrawScreen(16, 16);
  ASSERT_EQ(screen.size(), 256u);
  EXPECT_NEAR(static_cast<int>((screen[8 * 16 + 8] >> 16) & 0xFF), 128, 1);
  EXPECT_EQ(screen[8 * 16 + 8] & 0xFFFF, 0u);
  SetBlendModeAndParam(GraphicsBlend_None, 255);
  SetTextureFilterMode(0);
  SetActiveDrawScreen(-2);
  for (int h : {target, graph, slotGraphs[0], slotGraphs[1]}) DeleteGraphHandle(h);
}

// After a lost device comes back, the filters' shaders, the gamma table and
// the work targets serve again.
TEST_F(ImageFilterD3D9, FiltersWorkAfterALostDevice) {
  image_filter_cases::ExpectLevelAndInvertAfter([] {
    Graphics_D3D9_ReportDeviceLostOnceForTest();
    Graphics_Hardware_CheckDeviceLost_Platform();
    ASSERT_NE(Graphics_D3D9_Objects.device, nullptr);
  });
}

}  // namespace
