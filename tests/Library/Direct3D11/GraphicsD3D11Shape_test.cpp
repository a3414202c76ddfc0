// Circles, ellipses and rings drawn by the Direct3D 11 back end on the real
// device under Wine, read back from an offscreen target and compared with
// what the graphics core's software renderer draws for the same calls.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Direct3D11/GraphicsD3D11Batch.h"
#include "Direct3D11/GraphicsD3D11Platform.h"
#include "Direct3D11/GraphicsD3D11Shape.h"
#include "Graphics/Camera.h"
#include "Graphics/CircleRaster.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsShape.h"
#include "Image/BaseImage.h"
#include "Software/MemImg.h"
#include "Support/D3D11TestSupport.h"
#include "Support/TestSupport.h"

using namespace d3d11_test;

namespace {

constexpr int kWidth = 128, kHeight = 96;

// A destination that is not one colour, so that every blend shows.
uint32_t BackgroundPixel(int x, int y) {
  return 0xFF000000u | (x * 2 & 0xFF) << 16 | (y * 2 & 0xFF) << 8 | ((x + y) & 0xFF);
}

struct ShapeCase {
  const char* what;
  bool ellipse;
  int x, y, rx, ry;
  int fill, thickness;
  int mode, param;
  GraphicsRect area;
  // Copies exactly. Blends within the two renderers' rounding: the software
  // renderer scales by 256 and floors, the device by 255 and rounds.
  int tolerance;
};

constexpr GraphicsRect kFull = {0, 0, kWidth, kHeight};
constexpr GraphicsRect kInset = {10, 7, 100, 80};

// Outlines only unblended: where two octants of a circle meet, the device
// blends a pixel twice, the software renderer once or twice elsewhere.
const ShapeCase kCases[] = {
    {"dot", false, 64, 48, 0, 0, 0, 1, 0, 255, kFull, 0},
    {"dot filled", false, 64, 48, 0, 0, 1, 1, 0, 255, kFull, 0},
    {"radius 1", false, 64, 48, 1, 1, 0, 1, 0, 255, kFull, 0},
    {"radius 1 filled", false, 64, 48, 1, 1, 1, 1, 0, 255, kFull, 0},
    {"radius 2 filled", false, 64, 48, 2, 2, 1, 1, 0, 255, kFull, 0},
    {"radius 7", false, 20, 20, 7, 7, 0, 1, 0, 255, kFull, 0},
    {"radius 45", false, 64, 48, 45, 45, 0, 1, 0, 255, kFull, 0},
    {"radius 45 filled", false, 64, 48, 45, 45, 1, 1, 0, 255, kFull, 0},
    {"cut by the area", false, 12, 70, 30, 30, 0, 1, 0, 255, kInset, 0},
    {"cut by the area filled", false, 12, 70, 30, 30, 1, 1, 0, 255, kInset, 0},
    {"huge arc", false, 64, 3000, 2990, 2990, 0, 1, 0, 255, kFull, 0},
    {"huge filled", false, -500, 40, 530, 530, 1, 1, 0, 255, kInset, 0},
    {"filled half alpha", false, 60, 40, 33, 33, 1, 1, 1, 128, kFull, 2},
    {"filled added", false, 60, 40, 20, 20, 1, 1, 2, 200, kFull, 2},
    {"wide ellipse", true, 64, 48, 50, 17, 0, 1, 0, 255, kFull, 0},
    {"wide ellipse filled", true, 64, 48, 50, 17, 1, 1, 0, 255, kFull, 0},
    {"tall ellipse", true, 64, 48, 12, 44, 0, 1, 0, 255, kFull, 0},
    {"tall ellipse filled", true, 64, 48, 12, 44, 1, 1, 0, 255, kInset, 0},
    {"needle", true, 64, 48, 1, 9, 1, 1, 0, 255, kFull, 0},
    {"flat and far wider than the screen", true, 64, 48, 30000, 3, 1, 1, 0, 255, kFull, 0},
    {"ellipse filled half alpha", true, 64, 48, 40, 25, 1, 1, 1, 128, kInset, 2},
    {"ring 2", false, 64, 48, 20, 20, 0, 2, 0, 255, kFull, 0},
    {"ring 3", false, 64, 48, 20, 20, 0, 3, 0, 255, kFull, 0},
    {"ring 6 cut", false, 100, 20, 30, 30, 0, 6, 0, 255, kInset, 0},
    {"ring half alpha", false, 64, 48, 35, 35, 0, 7, 1, 128, kFull, 2},
    {"huge ring", false, 64, 2000, 1990, 1990, 0, 9, 0, 255, kFull, 0},
    {"ellipse ring", true, 64, 48, 40, 15, 0, 4, 0, 255, kFull, 0},
    {"ellipse ring half alpha", true, 64, 48, 20, 40, 0, 5, 1, 128, kInset, 2},
};
constexpr uint32_t kColour = 0xE0A040;

// The software renderer's pictures of every case, made by the graphics core
// in software mode before the device starts.
std::vector<std::vector<uint32_t>> g_software;

void DrawSoftwarePictures() {
  SetMainScreenMode(kWidth, kHeight, 32, 60);
  MemImgSetDefaultPixelFormat(1);
  GraphicsBackendSelector = 0;
  ASSERT_EQ(Graphics_Initialize(), 0);
  const int screen = CreateDrawableGraph(kWidth, kHeight, 0);
  ASSERT_GE(screen, 0);
  ASSERT_EQ(SetActiveDrawScreen(screen), 0);
  MEMIMG* image = &Graphics_Image_GetGraphEntry(screen, 1)->memImg;
  for (const ShapeCase& c : kCases) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t p = BackgroundPixel(x, y);
        std::memcpy(MemImgPixelAddress(image, x, y), &p, 4);
      }
    }
    SetDrawAreaRect(c.area.left, c.area.top, c.area.right, c.area.bottom);
    SetBlendModeAndParam(c.mode, c.param);
    const int result = c.ellipse ? DrawEllipseShape(c.x, c.y, c.rx, c.ry, kColour, c.fill, c.thickness)
                                 : DrawCircleShape(c.x, c.y, c.rx, kColour, c.fill, c.thickness);
    EXPECT_EQ(result, 0) << c.what;
    std::vector<uint32_t> pixels(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) std::memcpy(&pixels[y * kWidth], MemImgPixelAddress(image, 0, y), kWidth * 4);
    g_software.push_back(pixels);
  }
  Graphics_Shutdown();
}

class D3D11Shapes : public TargetSuite<kWidth, kHeight> {
 protected:
  static void SetUpTestSuite() {
    DrawSoftwarePictures();
    TargetSuite::SetUpTestSuite();
  }
  void SetUp() override { Reset(target, kFull); }

  // The core's draw state as a first draw finds it, `t` as draw screen.
  static void Reset(const Texture& t, const GraphicsRect& area) {
    ResetCoreDrawState(area);
    ASSERT_EQ(Begin(t), 0);
    std::vector<uint32_t> background(static_cast<size_t>(t.width) * t.height);
    for (int y = 0; y < t.height; ++y)
      for (int x = 0; x < t.width; ++x) background[y * t.width + x] = BackgroundPixel(x, y);
    ID3D11DeviceContext_UpdateSubresource(t.texture, 0, nullptr, background.data(), t.width * 4, 0);
  }
};

int Draw(const ShapeCase& c) {
  if (c.thickness > 1) {
    return c.ellipse ? Graphics_D3D11_DrawThickEllipseShape(c.x, c.y, c.rx, c.ry, kColour, c.thickness)
                     : Graphics_D3D11_DrawThickCircleShape(c.x, c.y, c.rx, kColour, c.thickness);
  }
  return c.ellipse ? Graphics_D3D11_DrawEllipseShape(c.x, c.y, c.rx, c.ry, kColour, c.fill, 0, 0)
                   : Graphics_D3D11_DrawCircleShape(c.x, c.y, c.rx, kColour, c.fill, 0, 0);
}

TEST_F(D3D11Shapes, CirclesEllipsesAndRingsMatchTheSoftwareRenderer) {
  ASSERT_EQ(g_software.size(), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const ShapeCase& c = kCases[i];
    SCOPED_TRACE(c.what);
    Reset(target, c.area);
    Graphics_DrawState.blendMode = c.mode;
    Graphics_DrawState.blendParam = c.param;
    ASSERT_EQ(Graphics_Camera_SetDrawAreaViewport(c.area.left, c.area.top, c.area.right, c.area.bottom), 0);
    ASSERT_EQ(Graphics_D3D11_SetDrawArea(c.area.left, c.area.top, c.area.right, c.area.bottom), 0);
    ASSERT_EQ(Draw(c), 0);
    const std::vector<uint32_t> hardware = ReadPixels(target);
    std::vector<uint32_t> expected = g_software[i];
    // The software renderer has no circle of radius 0; the device draws its centre.
    if (c.rx == 0) expected[c.y * kWidth + c.x] = kColour;
    std::string where;
    EXPECT_LE(MaxChannelDifference(hardware, expected, kWidth, &where), c.tolerance) << where;
    // Something of every case shows.
    int changed = 0;
    for (int p = 0; p < kWidth * kHeight; ++p) changed += (hardware[p] & 0xFFFFFF) != (BackgroundPixel(p % kWidth, p / kWidth) & 0xFFFFFF);
    EXPECT_GT(changed, 0);
  }
  Graphics_Camera_SetDrawAreaViewport(0, 0, kWidth, kHeight);
}

// Points go out in draws of at most 2000; a shape with nothing inside the
// area draws nothing.
TEST_F(D3D11Shapes, OwnVerticesGoOutInChunksOf2000) {
  constexpr int kSize = 800;
  Texture large = MakeTexture(kSize, kSize, nullptr, true);
  ASSERT_NE(large.target, nullptr);
  Reset(large, {0, 0, kSize, kSize});
  struct Counter final : CircleRasterOutput {
    int count = 0;
    void Point(int, int) override { ++count; }
    void Span(int, int, int) override { count += 2; }
  } counter;
  const CircleRasterShape shape{400, 400, 390, 390, true, false, false, false};
  CircleRaster_Draw(shape, {0, 0, kSize, kSize}, nullptr, counter);
  ASSERT_GT(counter.count, 2000);
  ASSERT_LE(counter.count, 4000);
  int before = Graphics_Present.drawCalls;
  ASSERT_EQ(Graphics_D3D11_DrawCircleShape(400, 400, 390, 0xFFFFFF, 0, 0, 0), 0);
  EXPECT_EQ(Graphics_Present.drawCalls - before, 2);
  const std::vector<uint32_t> pixels = ReadPixels(large);
  EXPECT_EQ(pixels[400 * kSize + 10] & 0xFFFFFF, 0xFFFFFFu);   // left end
  EXPECT_EQ(pixels[790 * kSize + 400] & 0xFFFFFF, 0xFFFFFFu);  // bottom end
  before = Graphics_Present.drawCalls;
  EXPECT_EQ(Graphics_D3D11_DrawCircleShape(-500, 400, 300, 0xFFFFFF, 0, 0, 0), 0);
  EXPECT_EQ(Graphics_D3D11_DrawEllipseShape(400, -500, 300, 100, 0xFFFFFF, 1, 0, 0), 0);
  EXPECT_EQ(Graphics_Present.drawCalls, before);
  Release(large);
}

TEST_F(D3D11Shapes, RefusalsDrawNothing) {
  const int before = Graphics_Present.drawCalls;
  EXPECT_EQ(Graphics_D3D11_DrawEllipseShape(40, 40, 0, 10, 0xFFFFFF, 1, 0, 0), -1);
  EXPECT_EQ(Graphics_D3D11_DrawEllipseShape(40, 40, 10, 0, 0xFFFFFF, 0, 0, 0), -1);
  EXPECT_EQ(Graphics_D3D11_DrawThickCircleShape(40, 40, 10, 0xFFFFFF, 1), -1);
  EXPECT_EQ(Graphics_D3D11_DrawThickEllipseShape(40, 40, 10, 8, 0xFFFFFF, 0), -1);
  // An inner radius of 3 + 1 - 4 = 0 has no ring.
  EXPECT_EQ(Graphics_D3D11_DrawThickEllipseShape(40, 40, 5, 3, 0xFFFFFF, 8), -1);
  // A box wholly outside the draw area is no refusal, but adds nothing.
  Graphics_D3D11_FlushVertexBatch(-1, 0);
  EXPECT_EQ(Graphics_D3D11_DrawFilledBoxShape(kWidth + 5, 5, kWidth + 20, 20, 0xFFFFFF), 0);
  EXPECT_EQ(Graphics_D3D11_Batch.count, 0);
  EXPECT_EQ(Graphics_Present.drawCalls, before);
  const std::vector<uint32_t> pixels = ReadPixels(target);
  for (int p = 0; p < kWidth * kHeight; ++p)
    ASSERT_EQ(pixels[p] & 0xFFFFFF, BackgroundPixel(p % kWidth, p / kWidth) & 0xFFFFFF) << p;
}

// A box outline given with one axis reversed is the same box: at half alpha
// every outline pixel is blended once.
TEST_F(D3D11Shapes, HalfMirroredBoxOutlineIsTheSameBox) {
  Graphics_DrawState.blendMode = 1;
  Graphics_DrawState.blendParam = 128;
  ASSERT_EQ(Graphics_D3D11_DrawLineBoxShape(10, 10, 20, 20, 0xFFFFFF), 0);
  const std::vector<uint32_t> ordered = ReadPixels(target);
  for (const auto& [x1, y1, x2, y2] : {std::array{20, 10, 10, 20}, std::array{10, 20, 20, 10}, std::array{20, 20, 10, 10}}) {
    SetUp();
    Graphics_DrawState.blendMode = 1;
    Graphics_DrawState.blendParam = 128;
    ASSERT_EQ(Graphics_D3D11_DrawLineBoxShape(x1, y1, x2, y2, 0xFFFFFF), 0);
    EXPECT_EQ(ReadPixels(target), ordered) << x1 << "," << y1 << " " << x2 << "," << y2;
  }
}

// A filled triangle enters the batch in the corner order that the cull
// mode keeps: P1, P3, P2 where mode 1 culls it (c <= 0) or mode 2 does
// (c >= 0), with c = (x2 - x1)(y3 - y1) - (x3 - x1)(y2 - y1); else as given.
TEST_F(D3D11Shapes, FilledTrianglesKeepTheCullModesWinding) {
  struct Case {
    int x2, y2, x3, y3;  // P1 is (10, 10)
    int cull;
    bool swapped;
  };
  const Case cases[] = {
      {10, 30, 30, 10, 0, false}, {10, 30, 30, 10, 1, true},  {10, 30, 30, 10, 2, false},  // c < 0
      {30, 10, 10, 30, 0, false}, {30, 10, 10, 30, 1, false}, {30, 10, 10, 30, 2, true},   // c > 0
      {20, 20, 30, 30, 0, false}, {20, 20, 30, 30, 1, true},  {20, 20, 30, 30, 2, true},   // c = 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "P2 (" << c.x2 << ", " << c.y2 << "), cull mode " << c.cull);
    Graphics_D3D11_FlushVertexBatch(-1, 0);
    Graphics_DrawState.cullMode = c.cull;
    ASSERT_EQ(Graphics_D3D11_DrawTriangleShape(10, 10, c.x2, c.y2, c.x3, c.y3, 0xFFFFFF, 1), 0);
    ASSERT_EQ(Graphics_D3D11_Batch.count, 3);
    const float* v = reinterpret_cast<const float*>(Graphics_D3D11_Batch.mapped);
    ASSERT_NE(v, nullptr);
    // Twenty bytes a vertex: x, y, z, rhw, colour.
    const float second[2] = {v[5], v[6]}, third[2] = {v[10], v[11]};
    EXPECT_EQ(v[0], 10.0f);
    EXPECT_EQ(v[1], 10.0f);
    EXPECT_EQ(second[0], static_cast<float>(c.swapped ? c.x3 : c.x2));
    EXPECT_EQ(second[1], static_cast<float>(c.swapped ? c.y3 : c.y2));
    EXPECT_EQ(third[0], static_cast<float>(c.swapped ? c.x2 : c.x3));
    EXPECT_EQ(third[1], static_cast<float>(c.swapped ? c.y2 : c.y3));
  }
  Graphics_DrawState.cullMode = 0;
  Graphics_D3D11_FlushVertexBatch(-1, 0);
}

}  // namespace

namespace {

// A pixel of a draw target in any of its formats: float channels truncated
// to 0-255, channels the format lacks full, integer channels by their top
// bits; alpha never returned.
TEST_F(D3D11Shapes, PixelReadsConvertEveryDrawTargetFormat) {
  struct Case {
    DXGI_FORMAT format;
    float clear[4];
    uint32_t expected;
  };
  const float quarter16 = 16448.0f / 65535.0f;  // 0x4040 in 16 bits
  const Case cases[] = {
      {DXGI_FORMAT_R16_FLOAT, {0.5f, 0, 0, 0}, 0xFF7FFFFFu},
      {DXGI_FORMAT_R32_FLOAT, {-1.0f, 0, 0, 0}, 0xFF00FFFFu},
      {DXGI_FORMAT_R16G16_FLOAT, {0.25f, 2.0f, 0, 0}, 0xFF3FFFFFu},
      {DXGI_FORMAT_R32G32B32A32_FLOAT, {0.25f, 0.5f, 1.5f, 0.0f}, 0xFF3F7FFFu},
      {DXGI_FORMAT_R16G16B16A16_UNORM, {1.0f, 0.0f, quarter16, 1.0f}, 0xFFFF0040u},
      {DXGI_FORMAT_R8_UNORM, {0.4f, 0, 0, 0}, 0xFF66FFFFu},
      {DXGI_FORMAT_R8G8_UNORM, {0.4f, 0.2f, 0, 0}, 0xFF6633FFu},
      {DXGI_FORMAT_B8G8R8A8_UNORM, {0.4f, 0.2f, 0.6f, 0.0f}, 0xFF663399u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = 4;
    desc.Height = 4;
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = c.format;
    desc.SampleDesc.Count = 1;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    ID3D11Texture2D* texture = nullptr;
    ID3D11RenderTargetView* view = nullptr;
    ASSERT_EQ(ID3D11Device_CreateTexture2D(&desc, nullptr, &texture), S_OK);
    ASSERT_EQ(ID3D11Device_CreateRenderTargetView(texture, nullptr, &view), S_OK);
    ID3D11DeviceContext_ClearRenderTargetView(view, c.clear);
    Graphics_D3D11_StateCache_SetRenderTarget(texture, view, 0);
    EXPECT_EQ(static_cast<uint32_t>(Graphics_D3D11_GetScreenPixel(2, 1)), c.expected);
    EXPECT_EQ(Graphics_D3D11_GetScreenPixel(4, 0), -1);
    Graphics_D3D11_StateCache_SetRenderTarget(target.texture, target.target, 0);
    ID3D11RenderTargetView_Release(view);
    ID3D11Texture2D_Release(texture);
  }
}

}  // namespace
