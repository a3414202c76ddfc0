// The library started for real on Direct3D 11 and in software mode, the
// same sheet of shapes drawn through the public calls into a drawable graph
// in each, read back and compared; and what only the hardware draws: the
// caller's vertex lists and textured quad lists.
// The sheet helpers call Library_Initialize(), so this test takes turns with
// the other window tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Direct3D11/GraphicsD3D11Formats.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/GraphicsTiledFill.h"
#include "Image/BaseImage.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/D3D11TestSupport.h"
#include "Support/RendererSheet.h"
#include "Support/TestSupport.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"

using namespace d3d11_library_test;
using test_support::ReadLog;

namespace {

using renderer_sheet::kHeight;
using renderer_sheet::kWidth;

uint32_t SpritePixel(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(40 + x * 10) << 16 | static_cast<uint32_t>(30 + y * 15) << 8 |
         static_cast<uint32_t>(200 - x * 5 - y * 3);
}
constexpr int kSpriteWidth = 16, kSpriteHeight = 12;

std::vector<uint32_t> ReadTarget() { return ReadDrawScreen(kWidth, kHeight); }

TEST(D3D11ShapeSheet, ShapesMatchTheSoftwareRenderer) {
  renderer_sheet::ExpectSheetMatchesSoftware(2, renderer_sheet::ShapeCases());
  EXPECT_NE(ReadLog().find("Direct3D11 のオブジェクト合計数 : 0"), std::string::npos);
}

class D3D11Lists : public ::testing::Test {
 protected:
  void SetUp() override {
    renderer_sheet::StartLibrary(2);
    target = CreateDrawableGraph(kWidth, kHeight, 0);
    sprite = MakeGraph(kSpriteWidth, kSpriteHeight, SpritePixel);
    ASSERT_GE(target, 0);
    ASSERT_GE(sprite, 0);
    ASSERT_EQ(SetActiveDrawScreen(target), 0);
    SetBlendModeAndParam(0, 255);
  }
  void TearDown() override { Library_Terminate(); }
  int target = -1, sprite = -1;
};

// Two triangles over (10, 5)-(40, 25) in one colour, as the caller gives them.
std::vector<Vertex2D> BoxVertices(float u1, float v1) {
  const auto corner = [](float x, float y, float u, float v) { return Vertex2D{x, y, 0, 1, 0x30, 0x90, 0xE0, 255, u, v}; };
  return {corner(10, 5, 0, 0),  corner(40, 5, u1, 0),  corner(10, 25, 0, v1),
          corner(40, 5, u1, 0), corner(40, 25, u1, v1), corner(10, 25, 0, v1)};
}

TEST_F(D3D11Lists, VertexListsDrawTheCallersVerticesWithOrWithoutATexture) {
  std::vector<Vertex2D> vertices = BoxVertices(0, 0);
  ASSERT_EQ(DrawVertexList2D(vertices.data(), 6, 4, -5, 0), 0);
  std::vector<uint32_t> pixels = ReadTarget();
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      ASSERT_EQ(pixels[y * kWidth + x], x >= 10 && x < 40 && y >= 5 && y < 25 ? 0xE09030u : 0u) << x << "," << y;

  // A device that takes colours as RGBA gets them exchanged in a copy; the
  // caller's vertices stay as they were.
  const std::vector<Vertex2D> before = vertices;
  Graphics_D3D11_Caps.bgraVertexColor = 0;
  ASSERT_EQ(DrawVertexList2D(vertices.data(), 6, 4, -5, 0), 0);
  Graphics_D3D11_Caps.bgraVertexColor = 1;
  EXPECT_EQ(std::memcmp(before.data(), vertices.data(), sizeof(Vertex2D) * 6), 0);
  EXPECT_EQ(ReadTarget()[10 * kWidth + 20], 0x3090E0u);

  // Textured with the sprite stretched twice over 30 x 20, point sampled;
  // white vertices show the texels as they are.
  vertices = BoxVertices(30.0f / (2 * kSpriteWidth), 20.0f / (2 * kSpriteHeight));
  for (Vertex2D& v : vertices) v.r = v.g = v.b = 255;
  ASSERT_EQ(DrawVertexList2D(vertices.data(), 6, 4, sprite, 0), 0);
  pixels = ReadTarget();
  for (int y = 5; y < 25; ++y)
    for (int x = 10; x < 40; ++x)
      ASSERT_EQ(pixels[y * kWidth + x], SpritePixel((x - 10) / 2, (y - 5) / 2) & 0xFFFFFFu) << x << "," << y;
  // A line strip of two segments.
  const Vertex2D strip[3] = {{0.5f, 50.5f, 0, 1, 255, 255, 255, 255, 0, 0},
                             {20.5f, 50.5f, 0, 1, 255, 255, 255, 255, 0, 0},
                             {20.5f, 70.5f, 0, 1, 255, 255, 255, 255, 0, 0}};
  ASSERT_EQ(DrawVertexList2D(strip, 3, 3, -5, 0), 0);
  pixels = ReadTarget();
  EXPECT_EQ(pixels[50 * kWidth + 5], 0xFFFFFFu);
  EXPECT_EQ(pixels[60 * kWidth + 20], 0xFFFFFFu);
}

// Quads of a one-piece graph show the graph as a draw at its own size does.
TEST_F(D3D11Lists, QuadListsDrawLikeTheGraphAtItsSize) {
  DrawGraphAt(8, 6, sprite, 0);
  DrawGraphAt(60, 40, sprite, 0);
  const std::vector<uint32_t> expected = ReadTarget();
  ClearDrawScreenWhole();
  const auto quad = [](float x, float y) {
    const float w = kSpriteWidth, h = kSpriteHeight;
    return std::vector<TexturedQuadVertex>{{x, y, 0, 0}, {x + w, y, 1, 0}, {x, y + h, 0, 1}, {x + w, y + h, 1, 1}};
  };
  std::vector<TexturedQuadVertex> vertices = quad(8, 6);
  const std::vector<TexturedQuadVertex> second = quad(60, 40);
  vertices.insert(vertices.end(), second.begin(), second.end());
  const TexturedQuadList list = {2, vertices.data(), sprite, 0};
  ASSERT_EQ(DrawTexturedQuadList(&list), 0);
  EXPECT_EQ(ReadTarget(), expected);
}

// An alpha graph as the draw screen is recorded for the draw preparation;
// the back screen has no alpha to keep.
TEST_F(D3D11Lists, DrawScreenAlphaFollowsTheDrawScreen) {
  const int alphaTarget = CreateDrawableGraph(32, 32, 1);
  ASSERT_GE(alphaTarget, 0);
  EXPECT_EQ(Graphics_DrawState.drawScreenHasAlpha, 0);
  ASSERT_EQ(SetActiveDrawScreen(alphaTarget), 0);
  EXPECT_EQ(Graphics_DrawState.drawScreenHasAlpha, 1);
  ASSERT_EQ(SetActiveDrawScreen(-2), 0);
  EXPECT_EQ(Graphics_DrawState.drawScreenHasAlpha, 0);
}

}  // namespace
