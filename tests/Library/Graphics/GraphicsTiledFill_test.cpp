#include "Graphics/GraphicsTiledFill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "Core/Memory.h"
#include "Graphics/GraphicsDraw.h"
#include "Image/BaseImage.h"
#include "Support/PngSupport.h"
#include "Support/SoftwareScreen.h"
#include "Support/RecordingBackend.h"

namespace {

class TiledFill : public SoftwareScreen {
 protected:
  // A 32 x 32 graph whose pixel (x, y) is x + 32 y + 1 in every channel word.
  int MakeTile(int w = 32, int h = 32) {
    const int graph = CreateDrawableGraph(w, h, 0);
    EXPECT_GE(graph, 0);
    MEMIMG* image = &Graphics_Image_GetGraphEntry(graph, 1)->memImg;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        *reinterpret_cast<uint32_t*>(MemImgPixelAddress(image, x, y)) = static_cast<uint32_t>(0x010000 + x + 32 * y + 1);
    return graph;
  }
  static bool SameArea(const GraphicsRect& a, const GraphicsRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
};

TEST_F(TiledFill, CountAndRefusals) {
  // 100 x 100 with 32 x 32 tiles: trunc(141.42 / 32) + 2 = 6, made odd.
  EXPECT_EQ(Graphics_TiledFillCount(0, 0, 100, 100, 32, 32, 1.0), 7);
  EXPECT_EQ(Graphics_TiledFillCount(0, 0, 100, 100, 32, 32, 0.5), 11);
  const int tile = MakeTile();
  GraphicsRect before;
  SetDrawAreaRect(3, 4, 50, 40);
  GetDrawAreaRect(&before);
  EXPECT_EQ(FillRectWithTiledGraph(0, 0, 0, 100, 0, 0, 1.0, 0.0, tile, 0), 0);
  EXPECT_EQ(Drawn(), 0);
  EXPECT_EQ(FillRectWithTiledGraph(0, 0, 10, 10, 0, 0, 1.0, 0.0, 12345, 0), -1);
  EXPECT_EQ(FillRectWithTiledGraph(10, 10, 0, 0, 0, 0, 1.0, 0.7, tile, 0), 0);
  GraphicsRect after;
  GetDrawAreaRect(&after);
  EXPECT_TRUE(SameArea(before, after));
}

// Every pixel of the rectangle shows a tile and none beside it. Turned
// tiles are triangles whose texel bound test may drop a pixel where two
// tiles meet, so there only nearly every one.
TEST_F(TiledFill, CoversTheRectangleAtAnyAngle) {
  const int tile = MakeTile();
  for (double angle : {0.0, 0.3, 1.0, 2.5, -4.0}) {
    for (double scale : {1.0, 0.6}) {
      SCOPED_TRACE(::testing::Message() << "angle " << angle << " scale " << scale);
      Clear(0);
      SetDrawAreaRect(0, 0, kWidth, kHeight);
      EXPECT_EQ(FillRectWithTiledGraph(5, 6, 50, 40, 7, -11, scale, angle, tile, 0), 0);
      int inside = 0, shown = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const bool in = x >= 5 && x < 50 && y >= 6 && y < 40;
          if (!in) {
            ASSERT_EQ(Pixel(x, y), 0u) << x << "," << y;
            continue;
          }
          ++inside;
          shown += Pixel(x, y) != 0;
        }
      if (angle == 0.0) {
        EXPECT_EQ(shown, inside);
      } else {
        EXPECT_GE(shown, inside * 95 / 100);
      }
    }
  }
}

// A scroll of -3 with a 32-wide graph shows the picture of scroll 0 moved
// three pixels right; the tiles repeat every 32 pixels.
TEST_F(TiledFill, ScrollAndRepeat) {
  const int tile = MakeTile();
  FillRectWithTiledGraph(0, 0, kWidth, kHeight, 0, 0, 1.0, 0.0, tile, 0);
  const std::vector<uint32_t> still = Pixels();
  Clear(0);
  FillRectWithTiledGraph(0, 0, kWidth, kHeight, -3, 0, 1.0, 0.0, tile, 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 3; x < kWidth; ++x) ASSERT_EQ(Pixel(x, y), still[y * kWidth + x - 3]) << x << "," << y;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x + 32 < kWidth; ++x) ASSERT_EQ(still[y * kWidth + x], still[y * kWidth + x + 32]);
}

// A zero scale counts tiles as a tiny one would, but no more than the
// diagonal's pixels: it ends at once.
TEST_F(TiledFill, ZeroScaleEnds) {
  const int tile = MakeTile();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(FillRectWithTiledGraph(0, 0, kWidth, kHeight, 0, 0, 0.0, 0.5, tile, 0), 0);
  EXPECT_EQ(FillRectWithTiledGraph(0, 0, kWidth, kHeight, 0, 0, -2.0, 0.0, tile, 0), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(TiledFill, BlendGraphSetters) {
  const int wipe = MakeTile();
  EXPECT_EQ(SetBlendGraphImage(wipe, 3), -1);
  EXPECT_EQ(SetBlendGraphWipe(12345, 10, 10), -1);
  EXPECT_EQ(SetBlendGraphWipe(wipe, 300, -5), 0);
  EXPECT_EQ(Graphics_DrawState.blendGraph, wipe);
  EXPECT_EQ(Graphics_DrawState.blendGraphBorderParam, 255);
  EXPECT_EQ(Graphics_DrawState.blendGraphBorderRange, 0);
  EXPECT_NE(Graphics_DrawState.softwareBlendGraph, nullptr);
  EXPECT_EQ(SetBlendGraphImage(0, 1, 10, 20), 0);
  EXPECT_EQ(Graphics_DrawState.blendGraph, -1);
  EXPECT_EQ(Graphics_DrawState.blendGraphBorderParam, 255);
  EXPECT_EQ(Graphics_DrawState.softwareBlendGraph, nullptr);
}

// A wipe through a gradient blend graph: where the graph is well below the
// border the screen stays, well above it the fill shows.
TEST_F(TiledFill, SoftwareWipe) {
  const int tile = MakeTile();
  // A blend graph holds one byte per pixel.
  Graphics_Image_CreateSettings.blendImage = 1;
  const int gradient = CreateBlankGraph(32, 32, 1);
  Graphics_Image_CreateSettings.blendImage = 0;
  ASSERT_GE(gradient, 0);
  MEMIMG* g = &Graphics_Image_GetGraphEntry(gradient, 1)->memImg;
  ASSERT_EQ(MemImgBytesPerPixel(g), 1);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) *MemImgPixelAddress(g, x, y) = static_cast<uint8_t>(x * 8);
  ASSERT_EQ(SetBlendGraphWipe(gradient, 128, 0), 0);
  EXPECT_EQ(MemImgDrawState.BlendGraphRamp[0], 0);
  EXPECT_EQ(MemImgDrawState.BlendGraphRamp[248], 255);
  Clear(0x000000);
  FillRectWithTiledGraph(0, 0, 32, 32, 0, 0, 1.0, 0.0, tile, 0);
  EXPECT_EQ(Pixel(1, 5), 0u);
  EXPECT_NE(Pixel(30, 5), 0u);
  SetBlendGraphImage(0, 2);
}

TEST_F(TiledFill, ThroughBlendGraphBaseImagesAndQuadLists) {
  const int tile = MakeTile(), wipe = MakeTile(), before = MakeTile();
  SetBlendGraphWipe(before, 40, 50);
  EXPECT_EQ(DrawGraphThroughBlendGraph(0, 0, tile, 0, wipe, 100, 10), 0);
  EXPECT_EQ(Graphics_DrawState.blendGraph, before);
  EXPECT_EQ(Graphics_DrawState.blendGraphBorderParam, 40);
  EXPECT_EQ(Graphics_DrawState.blendGraphBorderRange, 50);
  SetBlendGraphImage(0, 2);
  // A BASEIMAGE drawn at (10, 5) through a temporary graph, which is gone after.
  Clear(0);
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreateXRGB8(4, 3, &image), 0);
  BaseImage_Fill(&image, 10, 20, 30, 255);
  const int graphs = GetGraphHandleCount();
  EXPECT_EQ(DrawBaseImageAt(10, 5, &image), 0);
  BaseImage_Release(&image);
  EXPECT_EQ(GetGraphHandleCount(), graphs);
  EXPECT_EQ(Pixel(10, 5), 0x0A141Eu);
  EXPECT_EQ(Pixel(14, 5), 0u);
  // Software draws no textured quad lists.
  const TexturedQuadVertex quad[4] = {{0, 0, 0, 0}, {10, 0, 1, 0}, {0, 10, 0, 1}, {10, 10, 1, 1}};
  const TexturedQuadList list{1, quad, tile, 0};
  Clear(0);
  EXPECT_EQ(DrawTexturedQuadList(&list), 0);
  EXPECT_EQ(Drawn(), 0);
  const TexturedQuadList bad{1, quad, 12345, 0};
  EXPECT_EQ(DrawTexturedQuadList(&bad), -1);
}

TEST_F(TiledFill, LoadBlendImageGraph) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 8 * 4; ++i) rgb.insert(rgb.end(), {static_cast<uint8_t>(i * 8), 0, static_cast<uint8_t>(i)});
  ASSERT_TRUE(test_support::WritePng("blend.png", 8, 4, rgb));
  const int blend = LoadBlendImageGraph("blend.png");
  ASSERT_GE(blend, 0);
  EXPECT_EQ(MemImgBytesPerPixel(&Graphics_Image_GetGraphEntry(blend, 1)->memImg), 1);
  EXPECT_EQ(Graphics_Image_CreateSettings.blendImage, 0);
  EXPECT_EQ(LoadBlendImageGraph("missing.png"), -1);
}

// Vertex colours reach the back end scaled by brightness and, in blending
// modes, the alpha by the parameter; software draws nothing.
std::vector<Vertex2D> seen;
void Record(const char* routine, const double* arguments, int count) {
  if (std::string(routine).find("DrawVertexList2D") == std::string::npos || count < 2) return;
  const auto* v = reinterpret_cast<const Vertex2D*>(static_cast<uintptr_t>(arguments[0]));
  seen.assign(v, v + static_cast<int>(arguments[1]));
}

TEST_F(TiledFill, VertexLists) {
  const Vertex2D list[2] = {{1, 2, 0, 1, 200, 100, 50, 200, 0, 0}, {3, 4, 0, 1, 255, 255, 255, 255, 1, 1}};
  const int softwareGraph = MakeTile();
  EXPECT_EQ(DrawVertexList2D(list, 2, 4, -5, 0), 0);  // software: nothing
  EXPECT_EQ(Drawn(), 0);
  EXPECT_EQ(DrawVertexList2D(list, 2, 4, 12345, 0), -1);
  EXPECT_EQ(DrawVertexList2D(list, -1, 4, -5, 0), -1);
  test_support::RecordingD3D9Backend recording;
  GraphicsBackendSelector = 1;
  Graphics_BackendObserver = Record;
  struct Case {
    int mode, param;
    int red, green, blue;
    uint8_t a0, r0;
  };
  const Case kCases[] = {{1, 128, 255, 255, 255, 100, 50}, {0, 128, 255, 255, 255, 200, 50},
                         {1, 255, 128, 255, 255, 200, 25}};
  for (const Case& c : kCases) {
    seen.clear();
    SetBlendModeAndParam(c.mode, c.param);
    SetBrightnessRGB(c.red, c.green, c.blue);
    DrawVertexList2D(list, 2, 4, -5, 0);
    ASSERT_EQ(seen.size(), 2u) << c.mode << " " << c.param;
    EXPECT_EQ(seen[0].a, c.a0) << c.mode << " " << c.param;
    EXPECT_EQ(seen[0].r, c.r0) << c.mode << " " << c.param;
    EXPECT_EQ(seen[0].x, 1.0f);
    EXPECT_EQ(seen[1].u, 1.0f);
  }
  // A graph the software renderer holds is not handed to the back end.
  SetBlendModeAndParam(0, 255);
  SetBrightnessRGB(255, 255, 255);
  seen.clear();
  EXPECT_EQ(DrawVertexList2D(list, 2, 4, softwareGraph, 0), 0);
  EXPECT_TRUE(seen.empty());
  Graphics_BackendObserver = nullptr;
  GraphicsBackendSelector = 0;
}

// With the subtract blend emulated, a free quadrangle and a quad list hand
// their bounding box on as it is: maxima from 0, not clamped to the draw area.
std::vector<std::vector<double>> inversions;
void RecordInversion(const char* routine, const double* arguments, int count) {
  if (std::string(routine).find("DrawFilledBox") != std::string::npos)
    inversions.emplace_back(arguments, arguments + std::min(count, 4));
}

TEST_F(TiledFill, QuadrangleBoxesReachTheBracketUnclamped) {
  const int tile = MakeTile();
  GraphSourceImage* source = Graphics_Image_GetGraphEntry(tile, 1)->source;
  test_support::RecordingD3D9Backend recording;
  GraphicsBackendSelector = 1;
  Graphics_BackendObserver = RecordInversion;
  // Drawn as a texture graph of a device without blend operations.
  source->format.usesTextures = 1;
  Graphics_DrawState.blendOperationsAvailable = 0;
  SetBlendModeAndParam(3, 255);
  inversions.clear();
  // The stand-in back end draws nothing and says so: only the inversions count.
  DrawGraphQuadF(-20, -10, -5, -10, -5, -2, -20, -2, tile, 0);
  const TexturedQuadVertex quad[4] = {{-20, -10, 0, 0}, {-5, -10, 1, 0}, {-20, -2, 0, 1}, {-5, -2, 1, 1}};
  const TexturedQuadList list{1, quad, tile, 0};
  DrawTexturedQuadList(&list);
  const std::vector<std::vector<double>> expected = {
      {-20, -10, 0, 0}, {-20, -10, 0, 0}, {-21, -11, 1, 1}, {-21, -11, 1, 1}};
  EXPECT_EQ(inversions, expected);
  SetBlendModeAndParam(0, 0);
  source->format.usesTextures = 0;
  Graphics_BackendObserver = nullptr;
  GraphicsBackendSelector = 0;
}

// The colour copy of a vertex list is kept between draws and goes with the
// graphics: a start and end that drew one leave no more allocations behind
// than one that did not.
TEST(VertexListColours, TheCopyGoesWithTheGraphics) {
  // Larger than any list drawn before, so that the copy is made for it.
  const std::vector<Vertex2D> list(4096, Vertex2D{1, 2, 0, 1, 200, 100, 50, 200, 0, 0});
  const auto startAndEnd = [&](bool draw) {
    SetMainScreenMode(64, 48, 32, 60);
    ASSERT_EQ(Graphics_Initialize(), 0);
    if (draw) {
      SetBrightnessRGB(128, 128, 128);
      EXPECT_EQ(DrawVertexList2D(list.data(), static_cast<int>(list.size()), 4, -5, 0), 0);
    }
    Graphics_Shutdown();
  };
  startAndEnd(false);
  const int count = Memory_GetAllocCount();
  const size_t bytes = Memory_GetAllocTotalSize();
  startAndEnd(true);
  EXPECT_EQ(Memory_GetAllocCount(), count);
  EXPECT_EQ(Memory_GetAllocTotalSize(), bytes);
}

}  // namespace
