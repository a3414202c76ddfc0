#pragma once
// Helpers of the font tests: the library started in software mode at 32
// bits, a drawable graph as the draw screen, its pixels, and pictures kept
// as PNG files compared with expected images in tests/data/font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Support/PngSupport.h"
#include "Core/BaseFunc.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Font/FontDraw.h"
#include "Image/BaseImage.h"
#include "Software/MemImg.h"
#include "Windows/LibraryWin.h"

namespace font_test {

// The library for the whole run, started as the game starts it: narrow text
// is UTF-8; a 32-bit software screen. The test file passes the start, so that
// the test runner sees that it opens the library window.
class LibraryEnvironment : public ::testing::Environment {
 public:
  explicit LibraryEnvironment(int (*start)()) : start_(start) {}
  void SetUp() override {
    BaseFunc_SetCharCodeFormat(65001);
    SetMainScreenMode(640, 480, 32, 60);
    SetHardwareRenderingAllowed(0);
    ASSERT_EQ(start_(), 0);
  }
  void TearDown() override { Library_Terminate(); }

 private:
  int (*start_)();
};

// A drawable graph made the draw screen, cleared to a colour.
struct Canvas {
  int graph = -1;
  int width, height;
  Canvas(int w, int h, uint32_t clear = 0) : width(w), height(h) {
    graph = CreateDrawableGraph(w, h, 0);
    EXPECT_GE(graph, 0);
    EXPECT_EQ(SetActiveDrawScreen(graph), 0);
    Clear(clear);
  }
  ~Canvas() {
    SetActiveDrawScreen(-2);
    DeleteGraphHandle(graph);
  }
  MEMIMG* Image() const { return &Graphics_Image_GetGraphEntry(graph, 1)->memImg; }
  void Clear(uint32_t value) const { MemImgClear(Image(), nullptr, value); }
  uint32_t At(int x, int y) const {
    uint32_t v = 0;
    std::memcpy(&v, MemImgPixelAddress(Image(), x, y), 4);
    return v & 0xFFFFFF;
  }
  // Bounding box of the pixels that differ from `background`; empty: left > right.
  GraphicsRect Ink(uint32_t background = 0) const {
    GraphicsRect box{width, height, -1, -1};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (At(x, y) != (background & 0xFFFFFF)) {
          box.left = std::min(box.left, x), box.top = std::min(box.top, y);
          box.right = std::max(box.right, x), box.bottom = std::max(box.bottom, y);
        }
    return box;
  }
  int CountInk(uint32_t background = 0) const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) n += At(x, y) != (background & 0xFFFFFF);
    return n;
  }
  std::vector<uint8_t> Rgb() const {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint32_t v = At(x, y);
        rgb.push_back(static_cast<uint8_t>(v >> 16));
        rgb.push_back(static_cast<uint8_t>(v >> 8));
        rgb.push_back(static_cast<uint8_t>(v));
      }
    return rgb;
  }
};

// Saves the picture beside the test as `name` and compares it with
// tests/data/font/`name`; writes the expected file when it is missing or
// ZUZI_UPDATE_EXPECTED=1 is set, and fails so that it is looked at first.
inline void ExpectPicture(const std::string& name, int width, int height, const std::vector<uint8_t>& rgb) {
  ASSERT_TRUE(test_support::WritePng(name, width, height, rgb));
  test_support::ExpectCommittedPicture("font", name, width, height, rgb);
}

// The picture of "Hello, 日本語" horizontal, edged, scaled by 2, vertical and
// turned 30 degrees, drawn on the current draw screen cleared to the background.
constexpr int kHelloWidth = 320, kHelloHeight = 240;
constexpr uint32_t kHelloBackground = 0x203040;
inline void DrawHello(int plain, int edged) {
  const char* text = u8"Hello, 日本語";
  Font_DrawStringWithHandle(8, 8, text, 0xFFFFFF, plain, 0, 0);
  Font_DrawStringWithHandle(8, 32, text, 0xFFFF80, edged, 0xFF0000, 0);
  Font_DrawExtendStringFWithHandle(8, 60, 2.0, 2.0, text, 0x80FF80, plain, 0, 0);
  Font_DrawStringWithHandle(290, 8, text, 0xFFFFFF, edged, 0x0000FF, 1);
  Font_DrawRotaStringWithHandle(120, 170, 1.0, 1.0, 0.0, 0.0, 30 * 3.14159265358979 / 180, 0xFFC080, plain, 0, 0,
                                text);
}

inline std::string ReadLog() {
  std::ifstream file("Log.txt", std::ios::binary);
  return std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Occurrences of a UTF-8 text in the log.
inline int CountInLog(const std::string& text) {
  const std::string log = ReadLog();
  int n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

}  // namespace font_test
