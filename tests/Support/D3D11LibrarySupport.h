#pragma once
// The library started for real on Direct3D 11 or in software mode, graphs
// made from pixel functions, and the draw screen read back, for tests that
// compare the two renderers through the public calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsShape.h"
#include "Image/BaseImage.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"

namespace d3d11_library_test {

// The settings before the library starts: windowed, 320 x 240, and
// Direct3D 11 allowed or software only. The test starts the library itself,
// so that the test runner sees it opens the window.
inline void PrepareLibrary(bool direct3D11) {
  ChangeWindowMode(1);
  SetHardwareRenderingAllowed(direct3D11 ? 1 : 0);
  SetAllowDirect3D11(direct3D11 ? 1 : 0);
  SetMainScreenMode(320, 240, 32, 0);
}

// The library started on Direct3D 11 as above; a fatal failure where it does
// not start or falls back to another renderer.
inline void StartDirect3D11() {
  PrepareLibrary(true);
  ASSERT_EQ(Library_Initialize(), 0);
  ASSERT_EQ(Graphics_GetBackendSelector(), 2);
}

// Each case on the library started on Direct3D 11, ended after the case.
class Direct3D11LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { StartDirect3D11(); }
  void TearDown() override { Library_Terminate(); }
};

// 0xAARRGGBB words into a new graph.
template <typename Pixel>
int MakeGraph(int width, int height, const Pixel& pixel) {
  BASEIMAGE image{};
  if (BaseImage_CreateARGB8(width, height, &image) != 0) return -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + y * image.Pitch)[x] = pixel(x, y);
  const int graph = Graphics_Image_CreateGraphFromBaseImage(&image, nullptr, 1, 0);
  BaseImage_Release(&image);
  return graph;
}

// The draw screen's top-left width x height pixels as 0x00RRGGBB.
inline std::vector<uint32_t> ReadDrawScreen(int width, int height) {
  BASEIMAGE image{};
  std::vector<uint32_t> pixels;
  if (BaseImage_CreateXRGB8(width, height, &image) != 0) return pixels;
  if (GetDrawScreenBaseImage(0, 0, width, height, &image) == 0) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        pixels.push_back(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + y * image.Pitch)[x] &
                         0xFFFFFFu);
  }
  BaseImage_Release(&image);
  return pixels;
}

// A white rectangle (2, 2)-(6, 6) drawn on a new 16 x 16 draw target, read
// back; empty where the target cannot be made the draw screen.
inline std::vector<uint32_t> DrawSquareOnNewTarget() {
  const int target = CreateDrawableGraph(16, 16, 0);
  EXPECT_GE(target, 0);
  if (target < 0 || SetActiveDrawScreen(target) != 0) return {};
  EXPECT_EQ(DrawFilledRectangleShape(2, 2, 6, 6, 0xFFFFFF), 0);
  return ReadDrawScreen(16, 16);
}

}  // namespace d3d11_library_test
