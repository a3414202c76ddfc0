#pragma once
// Graphics started in software mode on a 32-bit screen, with a drawable
// graph of the given size as the draw screen: what the graphics core's draws
// reach, read back pixel by pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Graphics/Camera.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Software/MemImg.h"

class SoftwareScreen : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64, kHeight = 48;
  int screen = -1;

  void SetUp() override {
    SetMainScreenMode(kWidth, kHeight, 32, 60);
    MemImgSetDefaultPixelFormat(1);
    GraphicsBackendSelector = 0;
    ASSERT_EQ(Graphics_Initialize(), 0);
    screen = CreateDrawableGraph(kWidth, kHeight, 0);
    ASSERT_GE(screen, 0);
    ASSERT_EQ(SetActiveDrawScreen(screen), 0);
    ASSERT_EQ(MemImgBytesPerPixel(Image()), 4);
    Clear(0);
    SetBlendModeAndParam(0, 0);
  }
  void TearDown() override { Graphics_Shutdown(); }

  MEMIMG* Image() const { return &Graphics_Image_GetGraphEntry(screen, 1)->memImg; }
  uint32_t Pixel(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, MemImgPixelAddress(Image(), x, y), 4);
    return v & 0x00FFFFFF;
  }
  void Clear(uint32_t value) { MemImgClear(Image(), nullptr, value); }
  std::vector<uint32_t> Pixels() const {
    std::vector<uint32_t> out;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) out.push_back(Pixel(x, y));
    return out;
  }
  // Pixels other than 0, as a count.
  int Drawn() const {
    int n = 0;
    for (uint32_t p : Pixels()) n += p != 0;
    return n;
  }
};
