// The library started for real on Direct3D 9 under Wine (Direct3D 11
// refused): the start-up in its order, and graphs and shapes drawn through
// the public calls compared with what the software renderer draws.
// The sheet helpers call Library_Initialize(), so this test takes turns with
// the other window tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Log.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsShader.h"
#include "Graphics/GraphicsTiledFill.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/RendererSheet.h"
#include "Support/TestSupport.h"
#include "Windows/Window.h"
#include "Direct3D9/GraphicsD3D9Batch.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9Present.h"
#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"

using renderer_sheet::kHeight;
using renderer_sheet::kWidth;
using test_support::ReadLog;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A sprite with every kind of alpha: 0, the alpha-test border 16 and 17,
// middle values and opaque.
uint32_t SpritePixel(int x, int y) {
  static const uint32_t alphas[] = {0, 16, 17, 64, 128, 200, 255, 255};
  return alphas[(x + y) % 8] << 24 | static_cast<uint32_t>(255 - x * 12) << 16 | static_cast<uint32_t>(y * 15) << 8 |
         static_cast<uint32_t>((x * y) & 0xFF);
}
uint32_t OpaquePixel(int x, int y) { return 0xFF000000u | (SpritePixel(x, y) & 0xFFFFFFu); }

// The graphs of one library start.
struct Graphs {
  int opaque = -1, alpha = -1, odd = -1;
};
Graphs g_graphs;

void MakeGraphs() {
  g_graphs.opaque = d3d11_library_test::MakeGraph(20, 14, OpaquePixel);
  g_graphs.alpha = d3d11_library_test::MakeGraph(16, 16, SpritePixel);
  g_graphs.odd = d3d11_library_test::MakeGraph(15, 11, OpaquePixel);
  ASSERT_GE(g_graphs.opaque, 0);
  ASSERT_GE(g_graphs.alpha, 0);
  ASSERT_GE(g_graphs.odd, 0);
}

// Copies at their size match exactly but for the blends' rounding; the
// device steps through the texels of stretched, turned and deformed graphs
// otherwise than the software renderer does (as on Direct3D 11), which the
// looser bounds of those cases allow.
const std::vector<renderer_sheet::SheetCase>& GraphCases() {
  static const std::vector<renderer_sheet::SheetCase> cases = {
      {"at their size", [] {
         DrawGraphAt(3, 4, g_graphs.opaque, 0);
         DrawGraphAt(30, 6, g_graphs.alpha, 1);
         DrawGraphAt(60, 8, g_graphs.alpha, 0);
         DrawGraphAtF(90.0f, 10.0f, g_graphs.odd, 0);
       }, 2},
      {"cut by the draw area", [] {
         SetDrawAreaRect(20, 15, 100, 70);
         DrawGraphAt(12, 10, g_graphs.opaque, 0);
         DrawGraphAt(92, 62, g_graphs.alpha, 1);
         DrawGraphAt(0, 0, g_graphs.odd, 0);
       }, 1},
      {"stretched and mirrored", [] {
         DrawGraphStretched(5, 5, 65, 47, g_graphs.opaque, 0);
         DrawGraphStretched(110, 50, 70, 86, g_graphs.alpha, 1);
       }, 60, 56},
      {"blended", [] {
         SetBlendModeAndParam(1, 128);
         DrawGraphAt(10, 10, g_graphs.opaque, 0);
         DrawGraphAt(40, 30, g_graphs.alpha, 1);
         SetBlendModeAndParam(2, 200);
         DrawGraphAt(70, 50, g_graphs.opaque, 0);
       }, 2},
      {"brightness", [] {
         SetBrightnessRGB(128, 255, 64);
         DrawGraphAt(10, 10, g_graphs.opaque, 0);
         DrawRectangleShape(50, 40, 90, 70, 0xFFFFFF, 1);
         SetBrightnessRGB(255, 255, 255);
       }, 2},
      // Right angles with point sampling map texels onto pixels one to one.
      {"rotated by right angles", [] {
         DrawGraphRotated(30.0f, 30.0f, 1.0, 0.0, g_graphs.odd, 0, 0, 0);
         DrawGraphRotated(70.0f, 30.0f, 1.0, kPi / 2, g_graphs.odd, 0, 0, 0);
         DrawGraphRotated(30.0f, 65.0f, 1.0, kPi, g_graphs.opaque, 0, 1, 0);
         DrawGraphRotated(80.0f, 65.0f, 2.0, 0.0, g_graphs.alpha, 1, 0, 0);
       }, 24, 40},
      {"free quadrangle", [] {
         DrawGraphQuadF(10, 10, 60, 5, 70, 50, 15, 40, g_graphs.opaque, 0);
         DrawGraphQuadF(70, 10, 110, 10, 110, 50, 70, 50, g_graphs.alpha, 1);
       }, 56, 120},
  };
  return cases;
}

}  // namespace

TEST(D3D9Startup, WithoutDirect3D11TheLibraryStartsOnDirect3D9InOrder) {
  Log_AddUTF16(L"Library start without Direct3D 11\n");
  const size_t from = ReadLog().size();
  renderer_sheet::StartLibrary(1);
  EXPECT_EQ(Graphics_GetBackendSelector(), 1);
  EXPECT_TRUE(Graphics_IsHardwareRunning());
  EXPECT_EQ(WindowState.active, 1);
  EXPECT_NE(Graphics_D3D9_Objects.device, nullptr);
  EXPECT_EQ(Graphics_D3D9_Shaders.usable, 1);
  EXPECT_GE(GetShaderModelVersion(), 200);
  // Shader model 2 on either stage counts; 3 needs both.
  const D3DCAPS9 caps = Graphics_D3D9_Objects.caps;
  struct Model {
    DWORD vertex, pixel;
    int version;
  };
  for (const Model& m : {Model{0x300, 0x300, 300}, Model{0x300, 0x200, 200}, Model{0x101, 0x200, 200},
                         Model{0x200, 0x104, 200}, Model{0x101, 0x104, 0}}) {
    Graphics_D3D9_Objects.caps.VertexShaderVersion = 0xFFFE0000u | m.vertex;
    Graphics_D3D9_Objects.caps.PixelShaderVersion = 0xFFFF0000u | m.pixel;
    EXPECT_EQ(GetShaderModelVersion(), m.version) << std::hex << m.vertex << " " << m.pixel;
  }
  Graphics_D3D9_Objects.caps = caps;
  // The calibration keeps the row ends and picks the row starts.
  const D3D9PixelOffset offset = Graphics_D3D9_Objects.pixelOffset;
  EXPECT_EQ(offset.endX, -0.5f);
  EXPECT_TRUE(offset.startX == -0.5f || offset.startX == -0.1f || offset.startX == 0.0f) << offset.startX;
  // It left its probe painted over and nothing batched.
  for (int y = 5; y < 28; y += 3)
    for (int x = 5; x < 28; x += 3) EXPECT_EQ(GetDrawScreenPixel(x, y) & 0xFFFFFF, 0) << x << ", " << y;
  EXPECT_EQ(Graphics_D3D9_Batch.count, 0);
  Library_Terminate();
  EXPECT_EQ(Graphics_D3D9_Objects.device, nullptr);
  EXPECT_EQ(Graphics_D3D9_Objects.direct3D, nullptr);
  EXPECT_EQ(Graphics_D3D9_Objects.module, nullptr);
  const std::string log = ReadLog().substr(from);
  const char* const steps[] = {"IDirect3D9Ex オブジェクトを取得します.... 成功", "Ｚバッファを作成します.... 成功",
                               "プログラマブルシェーダーを使用します", "Direct3DDevice9 の解放", "d3d9.dll の解放"};
  size_t at = 0;
  for (const char* step : steps) {
    const size_t found = log.find(step, at);
    EXPECT_NE(found, std::string::npos) << step << "\n" << log;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(log.find("d3d11.dll"), std::string::npos) << log;
}

TEST(D3D9Sheet, ShapesMatchTheSoftwareRenderer) {
  renderer_sheet::ExpectSheetMatchesSoftware(1, renderer_sheet::ShapeCases());
}

TEST(D3D9Sheet, GraphsMatchTheSoftwareRenderer) {
  renderer_sheet::ExpectSheetMatchesSoftware(1, GraphCases(), MakeGraphs);
}

// The flip copies the back screen into the device's back buffer, which the
// read of the back screen after the flip shows.
TEST(D3D9Present, TheFlipShowsTheBackScreenThroughTheSubBackBuffer) {
  renderer_sheet::StartLibrary(1);
  ASSERT_EQ(SetActiveDrawScreen(-2), 0);
  EXPECT_EQ(DrawRectangleShape(10, 20, 50, 60, 0x00FF00, 1), 0);
  EXPECT_EQ(FlipScreen(), 0);
  const D3D9SubBackBuffer& sub = Graphics_D3D9_SubBackBuffer;
  ASSERT_NE(sub.surface, nullptr);
  EXPECT_GE(sub.width, 320);
  EXPECT_GE(sub.height, 240);
  IDirect3DSurface9* copy = nullptr;
  ASSERT_EQ(Graphics_D3D9_Objects.device->CreateOffscreenPlainSurface(320, 240, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                                      &copy, nullptr),
            D3D_OK);
  ASSERT_EQ(Graphics_D3D9_Objects.device->GetRenderTargetData(Graphics_D3D9_Objects.backBuffer, copy), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  const auto pixel = [&](int x, int y) {
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch)[x] &
           0xFFFFFFu;
  };
  EXPECT_EQ(pixel(10, 20), 0x00FF00u);
  EXPECT_EQ(pixel(49, 59), 0x00FF00u);
  EXPECT_EQ(pixel(50, 59), 0u);
  EXPECT_EQ(pixel(9, 20), 0u);
  copy->UnlockRect();
  copy->Release();
  Library_Terminate();
}

// A further render target takes a draw-target graph only, and only while
// the shaders that write it run; a graph refused leaves the target as it
// was, and none clears it.
TEST(D3D9RenderTargets, AFurtherTargetIsADrawTargetGraphWrittenByShaders) {
  renderer_sheet::StartLibrary(1);
  if (Graphics_D3D9_Objects.renderTargetCount < 2) GTEST_SKIP() << "one render target at a time";
  const int target = CreateDrawableGraph(16, 16, 0);
  const int plain = d3d11_library_test::MakeGraph(4, 4, [](int, int) { return 0xFF000000u; });
  ASSERT_GE(target, 0);
  ASSERT_GE(plain, 0);
  IDirect3DSurface9* const* bound = Graphics_D3D9_StateCache.renderTargets;
  ASSERT_EQ(SetShaderRenderTarget(1, target, 0, 0), 0);
  IDirect3DSurface9* const surface = bound[1];
  EXPECT_NE(surface, nullptr);
  EXPECT_EQ(SetShaderRenderTarget(1, plain, 0, 0), -1);
  EXPECT_EQ(bound[1], surface);
  Graphics_D3D9_Shaders.usable = 0;
  EXPECT_EQ(SetShaderRenderTarget(1, -1, 0, 0), -1);
  EXPECT_EQ(bound[1], surface);
  Graphics_D3D9_Shaders.usable = 1;
  EXPECT_EQ(SetShaderRenderTarget(1, -1, 0, 0), 0);
  EXPECT_EQ(bound[1], nullptr);
  Library_Terminate();
}

namespace {

// A 16 x 16 graph drawn as a vertex list whose coordinates run past both
// edges, two pixels a texel, under each of the game's address modes.
std::vector<std::vector<uint32_t>> AddressedVertexLists(int selector) {
  renderer_sheet::StartLibrary(selector);
  std::vector<std::vector<uint32_t>> pictures;
  const int graph = d3d11_library_test::MakeGraph(16, 16, OpaquePixel);
  const int target = CreateDrawableGraph(kWidth, kHeight, 0);
  EXPECT_GE(graph, 0);
  EXPECT_GE(target, 0);
  const auto corner = [](float x, float y, float u, float v) {
    return Vertex2D{x, y, 0.0f, 1.0f, 255, 255, 255, 255, u, v};
  };
  const Vertex2D quad[6] = {corner(8, 8, -0.5f, -0.5f),   corner(104, 8, 2.5f, -0.5f), corner(8, 80, -0.5f, 1.75f),
                            corner(104, 80, 2.5f, 1.75f), corner(8, 80, -0.5f, 1.75f), corner(104, 8, 2.5f, -0.5f)};
  for (const int mode : {D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP}) {
    EXPECT_EQ(SetActiveDrawScreen(target), 0);
    ClearDrawScreenWhole();
    Graphics_SetTextureAddressing(mode, mode, -1);
    EXPECT_EQ(DrawVertexList2D(quad, 6, 4, graph, 0), 0);
    pictures.push_back(d3d11_library_test::ReadDrawScreen(kWidth, kHeight));
  }
  Graphics_SetTextureAddressing(D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, -1);
  SetActiveDrawScreen(-2);
  Library_Terminate();
  return pictures;
}

}  // namespace

// Wrapped, mirrored and clamped texture coordinates on Direct3D 9 give the
// pictures Direct3D 11 gives.
TEST(D3D9Sheet, AddressModesOfAVertexListMatchDirect3D11) {
  const std::vector<std::vector<uint32_t>> direct3D11 = AddressedVertexLists(2);
  const std::vector<std::vector<uint32_t>> direct3D9 = AddressedVertexLists(1);
  ASSERT_EQ(direct3D11.size(), 3u);
  ASSERT_EQ(direct3D9.size(), 3u);
  // The three modes tell apart.
  EXPECT_NE(direct3D11[0], direct3D11[1]);
  EXPECT_NE(direct3D11[1], direct3D11[2]);
  EXPECT_NE(direct3D11[0], direct3D11[2]);
  for (size_t i = 0; i < direct3D11.size(); ++i) {
    SCOPED_TRACE(i);
    std::string where;
    EXPECT_EQ(d3d11_test::MaxChannelDifference(direct3D9[i], direct3D11[i], kWidth, &where), 0) << where;
  }
}
