// Ambient occlusion on the Direct3D 11 device under Wine: triangles with
// depth drawn through the library's vertex-list drawing with the Z buffer
// on into a drawable graph with a readable depth buffer, then the public
// filter call over it, read back. Also the library's own white and noise
// graphs, read from the device and made again after deletion, and the
// filter in software mode and on a graph whose depth cannot be read.
#include <d3d11.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Direct3D11/GraphicsD3D11Texture.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsTiledFill.h"
#include "Graphics/ImageFilter.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/D3D11TestSupport.h"

namespace {

constexpr int kSize = 64;
constexpr double kPi = 3.14159265358979323846;

// A drawable graph with its own depth buffer of `bits` (16, 24 or 32).
int MakeDepthGraph(int bits) {
  GraphCreateParam param;
  Graphics_Image_InitCreateGraphParams(&param);
  param.drawTarget = 1;
  param.depthBufferBitDepth = bits;
  return Graphics_Image_MakeGraphHandle(&param, kSize, kSize, 0, 0, 0, 0, 0);
}

// The graph's pixels as 0x00RRGGBB.
std::vector<uint32_t> Read(int graph) {
  BASEIMAGE image{};
  std::vector<uint32_t> out;
  if (ImageFilter_ReadGraphRect(graph, &image, nullptr) != 0) return out;
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x) out.push_back(BaseImage_GetPixelARGB(&image, x, y) & 0xFFFFFFu);
  BaseImage_Release(&image);
  return out;
}

int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

const D3D11GraphTexture* GraphTexture(int graph) {
  const GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(graph, 0);
  return entry && entry->pieceCount > 0 ? Graphics_D3D11_GraphTexture(entry->pieces[0].texture) : nullptr;
}

// A point of view space (left-handed, y up) and the vertex of the draw
// screen it projects to under the current projection.
struct Point {
  double x, y, z;
};
Vertex2D Project(const Point& p, uint32_t colour) {
  const Matrix4D& m = Graphics_CameraState.projection.master;
  double clip[4];
  for (int c = 0; c < 4; ++c) clip[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
  Vertex2D v{};
  v.x = static_cast<float>((clip[0] / clip[3] + 1) * 0.5 * kSize);
  v.y = static_cast<float>((1 - clip[1] / clip[3]) * 0.5 * kSize);
  v.z = static_cast<float>(clip[2] / clip[3]);
  v.rhw = 1.0f;
  v.b = static_cast<uint8_t>(colour);
  v.g = static_cast<uint8_t>(colour >> 8);
  v.r = static_cast<uint8_t>(colour >> 16);
  v.a = 255;
  return v;
}

// A quadrangle a, b, c, d (in order round its edge) as two triangles.
void AddQuad(std::vector<Vertex2D>& list, const Point& a, const Point& b, const Point& c, const Point& d,
             uint32_t colour) {
  for (const Point* p : {&a, &b, &c, &a, &c, &d}) list.push_back(Project(*p, colour));
}

// What a scene is made of: a wall facing the camera at z = 12 and, with
// `floor`, a floor at y = -6 running into it, so that the two meet in a
// crease across row 48; the camera sees 90 degrees, near 1, far 100.
constexpr uint32_t kGrey = 0x808080;
void DrawScene(int graph, bool floor) {
  ASSERT_EQ(SetActiveDrawScreen(graph), 0);
  ASSERT_EQ(ClearDrawScreenWhole(), 0);
  GraphicsCameraState& camera = Graphics_CameraState;
  camera.projectionMode = 0;
  camera.fieldOfView = kPi / 2;
  camera.nearZ = 1;
  camera.farZ = 100;
  ASSERT_EQ(Graphics_Camera_RebuildProjection(), 0);
  std::vector<Vertex2D> list;
  AddQuad(list, {-30, 30, 12}, {30, 30, 12}, {30, -30, 12}, {-30, -30, 12}, kGrey);
  if (floor) AddQuad(list, {-30, -6, 1.5}, {30, -6, 1.5}, {30, -6, 12}, {-30, -6, 12}, kGrey);
  GraphicsDrawState& state = Graphics_DrawState;
  state.zEnable2D = state.zWrite2D = 1;
  state.stateChanged = 1;
  EXPECT_EQ(DrawVertexList2D(list.data(), static_cast<int>(list.size()), D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, -5, 0),
            0);
  Graphics_Hardware_FlushVertices_Platform(0);
  state.zEnable2D = state.zWrite2D = 0;
  state.stateChanged = 1;
}

// Radius, range, bias and strength in view units; the occlusion colour; its power.
int Occlude(int graph, int colour, double power) {
  return ApplyImageFilter(graph, ImageFilterKind_SSAO, graph, 2.0, 2.0, 0.05, 1.5, colour, power);
}

// The mean of the green channel over a row.
double RowGreen(const std::vector<uint32_t>& pixels, int y) {
  double sum = 0;
  for (int x = 8; x < kSize - 8; ++x) sum += Channel(pixels[y * kSize + x], 8);
  return sum / (kSize - 16);
}

class ImageFilterSSAO : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { d3d11_library_test::StartDirect3D11(); }
  static void TearDownTestSuite() { Library_Terminate(); }
  void TearDown() override { SetActiveDrawScreen(-2); }
};

// The drawn triangles reach the graph's depth texture: the wall's depth
// above the crease, the floor's nearer one below it.
TEST_F(ImageFilterSSAO, TheSceneFillsTheDepthBuffer) {
  const int graph = MakeDepthGraph(32);
  ASSERT_GE(graph, 0);
  DrawScene(graph, true);
  const D3D11GraphTexture* t = GraphTexture(graph);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->depthView, nullptr);
  const std::vector<uint8_t> bytes = d3d11_test::ReadTexture(t->depthTexture, 4);
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kSize * kSize * 4));
  const auto depth = [&](int x, int y) {
    float d;
    std::memcpy(&d, &bytes[(y * kSize + x) * 4], 4);
    return d;
  };
  const double wall = 100.0 / 99.0 * (1 - 1 / 12.0);
  EXPECT_NEAR(depth(32, 10), wall, 1e-3);
  EXPECT_NEAR(depth(5, 40), wall, 1e-3);
  EXPECT_LT(depth(32, 60), wall - 0.005);
  EXPECT_EQ(Read(graph)[10 * kSize + 32], kGrey);
  DeleteGraphHandle(graph);
}

// A flat wall occludes nothing; where the floor meets it the crease
// darkens on both sides, while the wall high above and the floor near the
// camera keep their colour. A red occlusion colour tints the crease, and a
// power of 0 leaves the colour as drawn. 24- and 32-bit depth buffers
// both serve.
TEST_F(ImageFilterSSAO, TheCreaseDarkensAndFlatSurfacesStay) {
  for (const int bits : {24, 32}) {
    SCOPED_TRACE(bits);
    const int graph = MakeDepthGraph(bits);
    ASSERT_GE(graph, 0);
    DrawScene(graph, false);
    EXPECT_EQ(Occlude(graph, 0, 1.0), 0);
    for (const uint32_t pixel : Read(graph))
      for (const int shift : {0, 8, 16}) ASSERT_NEAR(Channel(pixel, shift), 0x80, 3);

    DrawScene(graph, true);
    const std::vector<uint32_t> drawn = Read(graph);
    EXPECT_EQ(Occlude(graph, 0, 1.0), 0);
    const std::vector<uint32_t> dark = Read(graph);
    ASSERT_EQ(dark.size(), drawn.size());
    // Measured: 90 at the crease, 128 ten rows away.
    for (const int y : {4, 12, 20, 62}) EXPECT_NEAR(RowGreen(dark, y), 0x80, 2) << y;
    for (const int y : {46, 47, 48, 49}) EXPECT_LT(RowGreen(dark, y), 0x80 - 16) << y;
    // Grey stays grey.
    for (int x = 8; x < kSize - 8; ++x) EXPECT_EQ(dark[47 * kSize + x] & 0xFF, Channel(dark[47 * kSize + x], 16));

    DrawScene(graph, true);
    EXPECT_EQ(Occlude(graph, GetScreenColorCode(255, 0, 0), 1.0), 0);
    const std::vector<uint32_t> red = Read(graph);
    for (const int y : {47, 49}) {
      const uint32_t p = red[y * kSize + 32];
      EXPECT_GT(Channel(p, 16), 0x80 + 16) << y;
      EXPECT_LT(Channel(p, 8), 0x80 - 16) << y;
      EXPECT_EQ(Channel(p, 8), Channel(p, 0)) << y;
    }

    DrawScene(graph, true);
    EXPECT_EQ(Occlude(graph, 0, 0.0), 0);
    EXPECT_EQ(Read(graph), drawn);
    DeleteGraphHandle(graph);
  }
}

// The result may go to another graph: the occluded colour lands there and
// the scene's graph keeps its own. Into the scene's graph from another
// source, the passes still read the scene's colour, not what the first
// pass made.
TEST_F(ImageFilterSSAO, TheResultGoesToAnotherGraph) {
  const int graph = MakeDepthGraph(32);
  const int other = CreateDrawableGraph(kSize, kSize, 0);
  ASSERT_GE(graph, 0);
  ASSERT_GE(other, 0);
  DrawScene(graph, true);
  const std::vector<uint32_t> drawn = Read(graph);
  EXPECT_EQ(ApplyImageFilterBlt(graph, other, ImageFilterKind_SSAO, graph, 2.0, 2.0, 0.05, 1.5, 0, 1.0), 0);
  EXPECT_EQ(Read(graph), drawn);
  const std::vector<uint32_t> out = Read(other);
  ASSERT_EQ(out.size(), drawn.size());
  EXPECT_NEAR(RowGreen(out, 12), 0x80, 2);
  EXPECT_LT(RowGreen(out, 47), 0x80 - 16);
  ASSERT_EQ(FillGraph(other, 0, 0, 255, 255), 0);
  EXPECT_EQ(ApplyImageFilterBlt(other, graph, ImageFilterKind_SSAO, graph, 2.0, 2.0, 0.05, 1.5, 0, 1.0), 0);
  EXPECT_EQ(Read(graph), out);
  for (const int g : {graph, other}) DeleteGraphHandle(g);
}

// A 16-bit depth buffer cannot be read by a shader: the call fails and
// nothing reaches the graph.
TEST_F(ImageFilterSSAO, AnUnreadableDepthBufferFailsAndCopiesNothing) {
  const int graph = MakeDepthGraph(16);
  ASSERT_GE(graph, 0);
  const D3D11GraphTexture* t = GraphTexture(graph);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t->depthTexture, nullptr);
  EXPECT_EQ(t->depthView, nullptr);
  DrawScene(graph, true);
  const std::vector<uint32_t> drawn = Read(graph);
  EXPECT_EQ(Occlude(graph, GetScreenColorCode(255, 0, 0), 1.0), -1);
  EXPECT_EQ(Read(graph), drawn);
  // A graph without a depth buffer of its own, as drawable graphs are made.
  const int plain = d3d11_library_test::MakeGraph(8, 8, [](int, int) { return 0xFF336699u; });
  EXPECT_EQ(ApplyImageFilter(plain, ImageFilterKind_SSAO, plain, 2.0, 2.0, 0.05, 1.5, 0, 1.0), -1);
  for (const int g : {graph, plain}) DeleteGraphHandle(g);
}

// The library's own graphs: made on first use, returned again while they
// live, marked the library's own, and made again after a deletion.
TEST_F(ImageFilterSSAO, TheLibrarysOwnGraphsAreMadeAgainAfterDeletion) {
  const float expected[16] = {-0.57244056f, 0.19759855f, 0.5750929f,  -0.51832265f, -0.2671914f, 0.37337148f,
                              0.57004905f,  0.16879626f, -0.40046382f, -0.7277528f,  -0.8991244f, -0.23435757f,
                              -0.2822068f,  0.22260723f, 0.46952167f,  0.74382514f};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const int noise = Graphics_Image_GetNoiseGraph4x4();
    const int white = Graphics_Image_GetWhiteGraph();
    ASSERT_GT(noise, 0);
    ASSERT_GT(white, 0);
    EXPECT_EQ(Graphics_Image_GetNoiseGraph4x4(), noise);
    EXPECT_EQ(Graphics_Image_GetWhiteGraph(), white);
    const GraphHandleEntry* n = Graphics_Image_GetGraphEntry(noise, 0);
    const GraphHandleEntry* w = Graphics_Image_GetGraphEntry(white, 0);
    ASSERT_TRUE(n && w);
    EXPECT_TRUE(n->libraryOwned);
    EXPECT_TRUE(w->libraryOwned);
    EXPECT_EQ(n->source->colorFormatIndex, 26);
    EXPECT_EQ(w->source->colorFormatIndex, 8);
    EXPECT_EQ(n->width, 4);
    EXPECT_EQ(w->width, 8);

    const D3D11GraphTexture* t = GraphTexture(noise);
    ASSERT_NE(t, nullptr);
    const std::vector<uint8_t> bytes = d3d11_test::ReadTexture(t->texture, 16);
    ASSERT_EQ(bytes.size(), 16u * 16u);
    for (int k = 0; k < 16; ++k) {
      float texel[4];
      std::memcpy(texel, &bytes[k * 16], 16);
      for (int c = 0; c < 3; ++c) EXPECT_EQ(texel[c], expected[k]) << k;
      EXPECT_EQ(texel[3], 1.0f) << k;
    }
    BASEIMAGE image{};
    ASSERT_EQ(ImageFilter_ReadGraphRect(white, &image, nullptr), 0);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(BaseImage_GetPixelARGB(&image, x, y), 0xFFFFFFFFu);
    BaseImage_Release(&image);

    // The first round deletes them as a restore does, the second as the game may.
    if (round == 0) {
      EXPECT_EQ(Graphics_Image_DeleteSystemGraphs(), 0);
    } else {
      DeleteAllGraphs();
    }
    EXPECT_FALSE(IsGraphHandleLive(noise));
    EXPECT_FALSE(IsGraphHandleLive(white));
    const int again = Graphics_Image_GetNoiseGraph4x4();
    EXPECT_TRUE(IsGraphHandleLive(again));
    EXPECT_EQ(Graphics_Image_GetNoiseGraph4x4(), again);
  }
}

// A screen-mode change makes the device anew: the noise graph and the
// shaders are had again, and the crease still darkens.
TEST_F(ImageFilterSSAO, OccludesAfterAScreenModeChange) {
  const int noise = Graphics_Image_GetNoiseGraph4x4();
  ASSERT_GT(noise, 0);
  ASSERT_EQ(SetMainScreenMode(400, 300, 32, 0), 0);
  ASSERT_EQ(Graphics_GetBackendSelector(), 2);
  const int graph = MakeDepthGraph(32);
  ASSERT_GE(graph, 0);
  DrawScene(graph, true);
  EXPECT_EQ(Occlude(graph, 0, 1.0), 0);
  const std::vector<uint32_t> dark = Read(graph);
  ASSERT_EQ(dark.size(), static_cast<size_t>(kSize * kSize));
  EXPECT_NEAR(RowGreen(dark, 12), 0x80, 2);
  EXPECT_LT(RowGreen(dark, 47), 0x80 - 16);
  EXPECT_TRUE(IsGraphHandleLive(Graphics_Image_GetNoiseGraph4x4()));
  DeleteGraphHandle(graph);
}

// In software mode the filter has nothing to draw with: 0, and the graph
// keeps its pixels.
TEST(ImageFilterSSAOSoftware, LeavesTheGraphUntouched) {
  d3d11_library_test::PrepareLibrary(false);
  ASSERT_EQ(Library_Initialize(), 0);
  ASSERT_NE(Graphics_GetBackendSelector(), 2);
  const int graph = d3d11_library_test::MakeGraph(16, 8, [](int x, int y) {
    return 0xFF000000u | static_cast<uint32_t>(x * 16) << 16 | static_cast<uint32_t>(y * 32) << 8;
  });
  ASSERT_GE(graph, 0);
  const std::vector<uint32_t> before = Read(graph);
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_SSAO, graph, 2.0, 2.0, 0.05, 1.5, 0, 1.0), 0);
  EXPECT_EQ(Read(graph), before);
  DeleteGraphHandle(graph);
  Library_Terminate();
}

}  // namespace
