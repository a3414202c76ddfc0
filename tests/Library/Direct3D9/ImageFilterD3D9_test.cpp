// Image filters on graphs held as Direct3D 9 textures under Wine (Direct3D
// 11 refused): the shared table of calls against the software rules, then
// the passes each kind plans, the work render targets, a missing shader
// and the device state after a filter. The library starts through
// Library_Initialize(), so this test takes turns with the other window tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"
#include "Direct3D9/ImageFilterD3D9.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/ImageFilter.h"
#include "Graphics/ImageFilterPlatform.h"
#include "Support/ImageFilterCases.h"
#include "Support/RendererSheet.h"
#include "Support/TestSupport.h"

using image_filter_cases::ReadGraph;
using test_support::ReadLog;

namespace {

TEST(ImageFilterD3D9Compare, DeviceFiltersMatchTheSoftwareRules) {
  image_filter_cases::ExpectDeviceMatchesSoftware(1);
}

class ImageFilterD3D9 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { renderer_sheet::StartLibrary(1); }
  static void TearDownTestSuite() { Library_Terminate(); }

  static int MakeGraph(int w, int h) {
    return d3d11_library_test::MakeGraph(w, h, [](int x, int y) {
      return 0xFF000000u | static_cast<uint32_t>(x * 37 + y * 11) << 16 | static_cast<uint32_t>(x * y) << 8 |
             static_cast<uint32_t>(200 - x);
    });
  }
};

// The set-up step: the blur runs in two passes, every other kind the layer
// draws in one, each into work targets; kinds without a pass stay in
// software. The saved state goes back after.
TEST_F(ImageFilterD3D9, PlansTwoPassesForTheBlurAndOneForTheRest) {
  const int graph = MakeGraph(40, 20);
  struct Plan {
    int kind, onDevice, passCount;
  };
  const Plan plans[] = {{ImageFilterKind_Gauss, 1, 2},           {ImageFilterKind_Invert, 1, 1},
                        {ImageFilterKind_DownScale, 1, 1},       {ImageFilterKind_Replacement_PMA, 1, 1},
                        {ImageFilterKind_Hsb, 0, 1},             {ImageFilterKind_BrightnessScale, 0, 1},
                        {ImageFilterKind_FloatColorScale, 0, 1}, {ImageFilterKind_SSAO, 0, 1}};
  for (const Plan& plan : plans) {
    SCOPED_TRACE(plan.kind);
    ImageFilterInfo info{};
    info.kind = plan.kind;
    info.source = info.dest = graph;
    info.x2 = 40;
    info.y2 = 20;
    ImageFilterParams params{};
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

// Work targets are power-of-two render targets kept per format class, size
// class and slot; when anything deletes them the next need makes them again.
TEST_F(ImageFilterD3D9, WorkTargetsAreKeptPerSizeClassAndMadeAgain) {
  const int target = ImageFilter_D3D9_GetWorkTarget(0, 8, 300, 200, 1);
  ASSERT_GE(target, 0);
  int w = 0, h = 0;
  ASSERT_EQ(GetGraphSizeInfo(target, &w, &h), 0);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 256);
  EXPECT_TRUE(Graphics_Image_GetGraphEntry(target, 0)->source->format.drawTarget);
  EXPECT_EQ(ImageFilter_D3D9_GetWorkTarget(0, 8, 400, 130, 1), target);
  EXPECT_NE(ImageFilter_D3D9_GetWorkTarget(0, 8, 400, 130, 0), target);
  EXPECT_NE(ImageFilter_D3D9_GetWorkTarget(1, 16, 400, 130, 1), target);

  int graph = MakeGraph(300, 200);
  std::vector<uint32_t> pixels = ReadGraph(graph);
  // In place the result waits in slot 1 and is copied back.
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Invert), 0);
  for (uint32_t& p : pixels) p ^= 0x00FFFFFF;
  EXPECT_EQ(ReadGraph(graph), pixels);
  EXPECT_EQ(ImageFilter_D3D9_GetWorkTarget(0, 8, 300, 200, 1), target);

  DeleteAllGraphs();
  EXPECT_FALSE(IsGraphHandleLive(target));
  graph = MakeGraph(300, 200);
  pixels = ReadGraph(graph);
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Invert), 0);
  for (uint32_t& p : pixels) p ^= 0x00FFFFFF;
  EXPECT_EQ(ReadGraph(graph), pixels);
  EXPECT_TRUE(IsGraphHandleLive(ImageFilter_D3D9_GetWorkTarget(0, 8, 300, 200, 1)));
  DeleteGraphHandle(graph);

  const size_t from = ReadLog().size();
  EXPECT_EQ(ImageFilter_D3D9_GetWorkTarget(0, 8, 40000, 10, 0), -1);
  EXPECT_NE(ReadLog().find("作業用描画可能テクスチャの作成に失敗しました Size:65536x16", from), std::string::npos);
}

// A shader the device refuses: every call that needs it logs its name, and
// the graph keeps its pixels. The archive's copy of the code is spoilt in
// place for the time of the test.
TEST_F(ImageFilterD3D9, AMissingShaderIsLoggedAndDrawsNothing) {
  const int graph = MakeGraph(8, 4);
  const std::vector<uint32_t> pixels = ReadGraph(graph);
  ASSERT_EQ(ApplyImageFilter(graph, ImageFilterKind_Invert), 0);
  const int shader = ImageFilter_ShaderCache.shaders[ImageFilterShader_Invert];
  ASSERT_GE(shader, 0);
  const std::vector<uint32_t> inverted = ReadGraph(graph);
  ASSERT_NE(inverted, pixels);

  D3D11ShaderCode code{};
  ASSERT_EQ(Graphics_D3D9_ShaderPacks_Find(1, "Invert.pso", &code), 0);
  uint8_t* version = const_cast<uint8_t*>(code.code);
  const uint8_t kept[4] = {version[0], version[1], version[2], version[3]};
  // ps_2_0 is 0xFFFF0200.
  ASSERT_EQ(version[3], 0xFF);
  ASSERT_EQ(version[1], 0x02);
  std::memset(version, 0x11, 4);
  DeleteGraphHandle(shader);
  EXPECT_EQ(ImageFilter_ShaderCache.shaders[ImageFilterShader_Invert], -1);

  const size_t from = ReadLog().size();
  for (int call = 0; call < 2; ++call) EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Invert), 0);
  EXPECT_EQ(ReadGraph(graph), inverted);
  const std::string log = ReadLog().substr(from);
  const std::string line = "フィルター用シェーダーの作成に失敗しました Invert.pso";
  size_t count = 0;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
  EXPECT_EQ(count, 2u) << log;

  std::memcpy(version, kept, 4);
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Invert), 0);
  EXPECT_EQ(ReadGraph(graph), pixels);
  DeleteGraphHandle(graph);
}

// After a filter the device draws where the draw state says, into the same
// render target with the same depth surface: the passes' targets, viewport,
// shader and textures do not stay.
TEST_F(ImageFilterD3D9, DrawingGoesOnWhereItWasAfterAFilter) {
  const int target = CreateDrawableGraph(32, 16, 0);
  const int graph = MakeGraph(40, 30);
  ASSERT_GE(target, 0);
  ASSERT_EQ(SetActiveDrawScreen(target), 0);
  ClearDrawScreenWhole();
  ASSERT_EQ(DrawFilledRectangleShape(0, 0, 8, 8, 0xFF0000), 0);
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
  ASSERT_EQ(DrawFilledRectangleShape(20, 8, 28, 16, 0x00FF00), 0);
  const std::vector<uint32_t> screen = d3d11_library_test::ReadDrawScreen(32, 16);
  ASSERT_EQ(screen.size(), 32u * 16u);
  EXPECT_EQ(screen[0], 0xFF0000u);
  EXPECT_EQ(screen[7 * 32 + 7], 0xFF0000u);
  EXPECT_EQ(screen[8 * 32 + 20], 0x00FF00u);
  EXPECT_EQ(screen[15 * 32 + 27], 0x00FF00u);
  EXPECT_EQ(screen[12 * 32 + 12], 0u);
  SetActiveDrawScreen(-2);
  DeleteGraphHandle(graph);
  DeleteGraphHandle(target);
}

}  // namespace
