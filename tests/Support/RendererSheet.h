#pragma once
// Sheets of pictures drawn through the public calls into a drawable graph,
// once per renderer (the library started anew on each), read back and
// compared with what the software renderer draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsShape.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/D3D11TestSupport.h"
#include "Support/PngSupport.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"

namespace renderer_sheet {

constexpr int kWidth = 120, kHeight = 90;

inline uint32_t BackgroundPixel(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(x * 2) << 16 | static_cast<uint32_t>(y * 2) << 8 |
         static_cast<uint32_t>((x ^ y) & 0x7F);
}

// The renderers by back-end selector: 0 software, 1 Direct3D 9, 2 Direct3D 11.
inline void StartLibrary(int selector) {
  ChangeWindowMode(1);
  SetHardwareRenderingAllowed(selector != 0 ? 1 : 0);
  SetAllowDirect3D11(selector == 2 ? 1 : 0);
  SetMainScreenMode(320, 240, 32, 0);
  ASSERT_EQ(Library_Initialize(), 0);
  ASSERT_EQ(Graphics_GetBackendSelector(), selector);
}

struct SheetCase {
  const char* what;
  std::function<void()> draw;
  // Copies exactly; blends within the two renderers' rounding (the software
  // renderer scales by 256 and floors, the device by 255 and rounds).
  int tolerance;
  // Pixels along edges that only one of the two lights: the software
  // renderer fills triangles up to their right edges, the device leaves the
  // pixels whose centres lie on them, and its unshifted outlines run along
  // pixel corners.
  int edgePixels = 0;
  // More of them on Direct3D 9, whose filled rows and one-pixel lines start
  // on pixel centres, where Wine's line rule may light the pixel before.
  int direct3D9EdgePixels = 0;
};

inline constexpr uint32_t kColour = 0xE08030;

inline const std::vector<SheetCase>& ShapeCases() {
  static const std::vector<SheetCase> cases = {
      {"boxes", [] {
         DrawRectangleShape(5, 5, 40, 30, kColour, 1);
         DrawRectangleShape(50, 10, 100, 70, 0x20FF90, 0);
         DrawRectangleShape(60, 60, 20, 80, 0x3050FF, 1);
       }, 0},
      {"lines", [] {
         DrawLineShape(3, 80, 110, 80, kColour, 1);
         DrawLineShape(110, 84, 3, 84, kColour, 1);
         DrawLineShape(10, 2, 10, 70, kColour, 1);
         DrawLineShape(15, 70, 15, 2, kColour, 1);
       }, 0, 0, 1},
      {"circles", [] {
         DrawCircleShape(30, 30, 20, kColour, 1, 1);
         DrawCircleShape(85, 40, 33, 0xFFFFFF, 0, 1);
         DrawCircleShape(60, 70, 0, 0xFFFFFF, 1, 1);
         DrawCircleShape(100, 85, 1, 0xFFFFFF, 0, 1);
       }, 0, 0, 6},
      {"ellipses", [] {
         DrawEllipseShape(60, 45, 55, 20, kColour, 1, 1);
         DrawEllipseShape(60, 45, 15, 42, 0x40FFFF, 0, 1);
       }, 0, 0, 12},
      {"rings", [] {
         DrawCircleShape(40, 45, 30, kColour, 0, 5);
         DrawEllipseShape(80, 45, 30, 18, 0x40FFFF, 0, 4);
       }, 0},
      {"half alpha", [] {
         SetBlendModeAndParam(1, 128);
         DrawCircleShape(45, 40, 30, kColour, 1, 1);
         DrawEllipseShape(70, 50, 40, 25, 0x4080FF, 1, 1);
         DrawCircleShape(70, 50, 20, 0xFFFFFF, 0, 6);
       }, 2, 0, 6},
      // Both windings, so that neither is culled.
      {"filled triangles", [] {
         DrawTriangleShape(10, 10, 50, 20, 20, 60, kColour, 1);
         DrawTriangleShape(60, 10, 70, 60, 110, 30, 0x20FF90, 1);
       }, 0, 130},
      {"triangle outline", [] { DrawTriangleShape(15, 70, 60, 86, 40, 64, 0xFFFFFF, 0); }, 0, 70},
      {"thick line as a quadrangle", [] { DrawThickLineShape(70, 64, 115, 86, 0x3050FF, 4); }, 0, 30},
      // Equal radii take the wide walk; a tall filled one steps its rows along the long axis.
      {"round and tall ellipses", [] {
         DrawEllipseShape(35, 45, 30, 30, kColour, 1, 1);
         DrawEllipseShape(35, 45, 20, 20, 0xFFFFFF, 0, 1);
         DrawEllipseShape(90, 45, 12, 40, 0x40FFFF, 1, 1);
       }, 0, 0, 12},
      {"small ellipses", [] {
         DrawEllipseShape(15, 20, 1, 6, kColour, 1, 1);
         DrawEllipseShape(40, 20, 6, 1, kColour, 1, 1);
         DrawEllipseShape(65, 20, 1, 1, kColour, 1, 1);
         DrawEllipseShape(15, 60, 1, 6, 0xFFFFFF, 0, 1);
         DrawEllipseShape(40, 60, 6, 1, 0xFFFFFF, 0, 1);
         DrawEllipseShape(65, 60, 2, 2, 0xFFFFFF, 0, 1);
         DrawCircleShape(95, 40, 2, kColour, 1, 1);
       }, 0, 0, 4},
      // Rows of the rings lie partly or wholly outside the area; one ring is thicker than its radius.
      {"filled ellipses and rings cut by the draw area", [] {
         SetDrawAreaRect(20, 15, 100, 70);
         DrawEllipseShape(30, 65, 40, 20, kColour, 1, 1);
         DrawEllipseShape(95, 20, 10, 30, 0xFFFFFF, 1, 1);
         DrawCircleShape(15, 40, 25, 0x40FFFF, 0, 6);
         DrawEllipseShape(100, 70, 30, 20, 0x3050FF, 0, 5);
         DrawCircleShape(60, 40, 8, 0xFFFFFF, 0, 20);
       }, 0},
      {"cut by the draw area", [] {
         SetDrawAreaRect(20, 15, 100, 70);
         DrawCircleShape(25, 20, 30, kColour, 1, 1);
         DrawEllipseShape(95, 60, 40, 25, 0xFFFFFF, 0, 1);
         DrawCircleShape(60, 200, 150, 0x40FFFF, 0, 3);
       }, 0},
  };
  return cases;
}

// Each case over the background in a drawable graph, read back.
inline std::vector<std::vector<uint32_t>> DrawSheet(const std::vector<SheetCase>& cases) {
  std::vector<std::vector<uint32_t>> pictures;
  const int target = CreateDrawableGraph(kWidth, kHeight, 0);
  const int background = d3d11_library_test::MakeGraph(kWidth, kHeight, BackgroundPixel);
  EXPECT_GE(target, 0);
  EXPECT_GE(background, 0);
  if (target < 0 || background < 0) return pictures;
  for (const SheetCase& c : cases) {
    EXPECT_EQ(SetActiveDrawScreen(target), 0);
    SetBlendModeAndParam(0, 255);
    DrawGraphAt(0, 0, background, 0);
    c.draw();
    SetDrawAreaRect(0, 0, kWidth, kHeight);
    SetBlendModeAndParam(0, 255);
    pictures.push_back(d3d11_library_test::ReadDrawScreen(kWidth, kHeight));
  }
  SetActiveDrawScreen(-2);
  return pictures;
}

// The sheet in software and on the renderer of `selector`, each library
// start with its own graphs (made by `setUp` before the sheet is drawn).
inline void ExpectSheetMatchesSoftware(int selector, const std::vector<SheetCase>& cases,
                                       const std::function<void()>& setUp = [] {}) {
  StartLibrary(0);
  setUp();
  const std::vector<std::vector<uint32_t>> software = DrawSheet(cases);
  Library_Terminate();
  StartLibrary(selector);
  setUp();
  const std::vector<std::vector<uint32_t>> hardware = DrawSheet(cases);
  Library_Terminate();
  ASSERT_EQ(software.size(), cases.size());
  ASSERT_EQ(hardware.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    ASSERT_EQ(hardware[i].size(), static_cast<size_t>(kWidth * kHeight));
    std::vector<uint32_t> expected = software[i];
    // The software renderer has no circle of radius 0; the device draws its centre.
    if (std::string(cases[i].what) == "circles") expected[70 * kWidth + 60] = 0xFFFFFF;
    // Pixels only one renderer lit count apart; all others within the tolerance.
    int coverage = 0;
    std::vector<uint32_t> litByBoth = expected;
    for (size_t k = 0; k < expected.size(); ++k) {
      const uint32_t background = BackgroundPixel(static_cast<int>(k % kWidth), static_cast<int>(k / kWidth)) & 0xFFFFFFu;
      if (hardware[i][k] == expected[k] || (hardware[i][k] != background && expected[k] != background)) continue;
      ++coverage;
      litByBoth[k] = hardware[i][k];
    }
    std::string where;
    const int worst = d3d11_test::MaxChannelDifference(hardware[i], litByBoth, kWidth, &where);
    const int edgePixels = cases[i].edgePixels + (selector == 1 ? cases[i].direct3D9EdgePixels : 0);
    EXPECT_LE(coverage, edgePixels);
    EXPECT_LE(worst, cases[i].tolerance) << where;
    if (coverage > edgePixels || worst > cases[i].tolerance) {
      // Both pictures beside the test for a look.
      for (const auto* picture : {&software[i], &hardware[i]}) {
        std::vector<uint8_t> rgb;
        for (uint32_t p : *picture) rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
        std::string name = cases[i].what;
        for (char& c : name) c = c == ' ' ? '-' : c;
        test_support::WritePng("sheet-" + std::to_string(selector) + "-" + name +
                                   (picture == &software[i] ? "-software.png" : "-device.png"),
                               kWidth, kHeight, rgb);
      }
    }
  }
}

}  // namespace renderer_sheet
