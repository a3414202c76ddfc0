// Image filters on graphs held as Direct3D 11 textures under Wine: the
// shared table of calls against the software rules, then work render
// targets, a missing shader, the kinds without a software rule and the
// draw state after a filter on the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Direct3D11/ImageFilterD3D11.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/ImageFilter.h"
#include "Graphics/ImageFilterPlatform.h"
#include "Image/BaseImage.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/ImageFilterCases.h"
#include "Support/TestSupport.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"

using test_support::ReadLog;

using image_filter_cases::ReadGraph;

namespace {

TEST(ImageFilterD3D11Compare, DeviceFiltersMatchTheSoftwareRules) {
  image_filter_cases::ExpectDeviceMatchesSoftware(2);
}

class ImageFilterD3D11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ChangeWindowMode(1);
    SetHardwareRenderingAllowed(1);
    SetAllowDirect3D11(1);
    SetMainScreenMode(320, 240, 32, 0);
    ASSERT_EQ(Library_Initialize(), 0);
    ASSERT_EQ(Graphics_GetBackendSelector(), 2);
  }
  static void TearDownTestSuite() { Library_Terminate(); }

  // Random opaque pixels (0xAARRGGBB) in a new graph.
  static int MakeGraph(int w, int h, std::vector<uint32_t>& pixels) {
    std::mt19937 random(static_cast<unsigned>(w));
    BASEIMAGE image{};
    EXPECT_EQ(BaseImage_CreateARGB8(w, h, &image), 0);
    pixels.clear();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        pixels.push_back(0xFF000000u | (random() & 0xFFFFFF));
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + y * image.Pitch)[x] = pixels.back();
      }
    const int graph = Graphics_Image_CreateGraphFromBaseImage(&image, nullptr, 1, 0);
    BaseImage_Release(&image);
    return graph;
  }
  static std::vector<uint32_t> Read(int graph) { return ReadGraph(graph); }
};

TEST_F(ImageFilterD3D11, InvertsTextureGraphs) {
  // 16,400 wide does not fit one texture.
  for (int width : {24, 16400}) {
    SCOPED_TRACE(width);
    std::vector<uint32_t> pixels;
    const int graph = MakeGraph(width, 3, pixels);
    ASSERT_GE(graph, 0);
    const GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(graph, 0);
    ASSERT_TRUE(entry->source->format.usesTextures);
    if (width > 16384) {
      EXPECT_GT(entry->pieceCount, 1);
    }
    EXPECT_EQ(Read(graph), pixels);
    EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Invert), 0);
    for (uint32_t& p : pixels) p ^= 0x00FFFFFF;
    EXPECT_EQ(Read(graph), pixels);
    DeleteGraphHandle(graph);
  }
}

// A picture's filter image on the device is a drawable graph with alpha.
TEST_F(ImageFilterD3D11, FiltersDrawableGraphs) {
  const int graph = CreateDrawableGraph(6, 4, 1);
  ASSERT_GE(graph, 0);
  ASSERT_EQ(FillGraph(graph, 0x10, 0x80, 0xF0, 0xFF), 0);
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Invert), 0);
  EXPECT_EQ(Read(graph), std::vector<uint32_t>(24, 0xFFEF7F0F));
  DeleteGraphHandle(graph);
}

// The kinds with no software rule: the resampling ones, and the float
// scale, which scales and moves each channel.
TEST_F(ImageFilterD3D11, ResamplesAndScalesOnTheDevice) {
  std::vector<uint32_t> pixels;
  const int graph = MakeGraph(16, 8, pixels);
  ASSERT_GE(graph, 0);
  for (const int kind : {ImageFilterKind_Bicubic, ImageFilterKind_Lanczos3})
    image_filter_cases::ExpectResamplingToKeepPixels(graph, kind);
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_FloatColorScale, 0.5, 1.0, 2.0, 1.0, 0.1, 0.0, -0.2, 0.0), 0);
  const std::vector<uint32_t> scaled = Read(graph);
  ASSERT_EQ(scaled.size(), pixels.size());
  const double scale[3] = {2.0, 1.0, 0.5}, move[3] = {-0.2, 0.0, 0.1};  // B, G, R
  for (size_t i = 0; i < pixels.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      const double v = ((pixels[i] >> (8 * c)) & 0xFF) / 255.0 * scale[c] + move[c];
      EXPECT_NEAR(static_cast<int>((scaled[i] >> (8 * c)) & 0xFF), std::lround(std::clamp(v, 0.0, 1.0) * 255), 1) << i;
    }
  DeleteGraphHandle(graph);
}

TEST_F(ImageFilterD3D11, WorkTargetsAreKeptPerSizeClassAndMadeAgain) {
  image_filter_cases::ExpectWorkTargetsKeptAndMadeAgain(
      [](int width, int height, int slot) { return ImageFilter_D3D11_GetWorkTarget(0, width, height, slot); });
}

// The archive's copy of the code is spoilt in place for the time of the test.
TEST_F(ImageFilterD3D11, AMissingShaderIsLoggedAndDrawsNothing) {
  D3D11ShaderCode code{};
  ASSERT_EQ(Graphics_D3D11_ShaderArchive_Find("Invert.pso", &code), 0);
  uint8_t* magic = const_cast<uint8_t*>(code.code);
  ASSERT_EQ(std::memcmp(magic, "DXBC", 4), 0);
  image_filter_cases::ExpectAMissingShaderLoggedAndDrawingNothing([magic](bool spoil) { magic[0] = spoil ? 'Q' : 'D'; });
}

TEST_F(ImageFilterD3D11, DrawingGoesOnWhereItWasAfterAFilter) {
  image_filter_cases::ExpectDrawingToGoOnAfter([](int graph) { EXPECT_EQ(ApplyImageFilter(graph, 1, 16, 400), 0); });
}

// A screen-mode change makes the device anew: the shaders, the work
// targets and the gamma table are made again on their next use.
TEST_F(ImageFilterD3D11, FiltersWorkAfterAScreenModeChange) {
  image_filter_cases::ExpectLevelAndInvertAfter([] {
    ASSERT_EQ(SetMainScreenMode(400, 300, 32, 0), 0);
    ASSERT_EQ(Graphics_GetBackendSelector(), 2);
  });
}

}  // namespace
