// Image filters on graphs held as Direct3D 11 textures under Wine: the
// pixels are read from the device, filtered and uploaded again, also for a
// graph wider than one texture.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/ImageFilter.h"
#include "Image/BaseImage.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"

namespace {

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
  static std::vector<uint32_t> Read(int graph) {
    BASEIMAGE image{};
    std::vector<uint32_t> out;
    EXPECT_EQ(ImageFilter_ReadGraphRect(graph, &image, nullptr), 0);
    for (int y = 0; y < image.Height; ++y)
      for (int x = 0; x < image.Width; ++x) out.push_back(BaseImage_GetPixelARGB(&image, x, y));
    BaseImage_Release(&image);
    return out;
  }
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

}  // namespace
