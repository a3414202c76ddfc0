// A Direct3D 9 device reported lost when the window becomes active again:
// every device object goes, the back end starts anew, the graphs keep their
// handles and get their pixels back through the game's restore, which also
// draws the mask again (the mask screen comes back cleared), the font comes
// back, and the next frame is drawn as before.
// The sheet helpers call Library_Initialize(), so this test takes turns with
// the other window tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Direct3D9/GraphicsD3D9Wrappers.h"
#include "Font/Font.h"
#include "Font/FontDraw.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/Mask.h"
#include "Support/RendererSheet.h"
#include "Support/TestSupport.h"

using test_support::ReadLog;

namespace {

uint32_t Pixel(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(x * 9) << 16 | static_cast<uint32_t>(y * 7) << 8 | 0x40u;
}

constexpr int kGraphWidth = 24, kGraphHeight = 16;
int g_graph = -1, g_mask = -1;
int g_restores = 0;

// The game's restore: the graph's pixels uploaded again into the kept
// handle, the mask drawn again.
void Restore() {
  ++g_restores;
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreateARGB8(kGraphWidth, kGraphHeight, &image), 0);
  for (int y = 0; y < kGraphHeight; ++y)
    for (int x = 0; x < kGraphWidth; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + y * image.Pitch)[x] = Pixel(x, y);
  EXPECT_EQ(Graphics_Image_BltBaseImageToGraphAt(&image, nullptr, 0, 0, g_graph, 1, 0), 0);
  BaseImage_Release(&image);
  DrawMaskAt(50, 40, g_mask, 2);
}

// Stripes of 0 and 0xFF, four columns each: the bytes 0 let drawing through.
int MakeStripedMask() {
  BASEIMAGE stripes{};
  if (BaseImage_CreateARGB8(40, 20, &stripes) != 0) return -1;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(stripes.Pixels) + y * stripes.Pitch)[x] =
          x / 4 % 2 ? 0xFFu : 0u;
  const int handle = Mask_CreateHandle();
  Mask_AllocData(handle, 40, 20);
  Mask_SetDataFromBaseImage(&stripes, 0, 0, handle);
  BaseImage_Release(&stripes);
  return handle;
}

std::vector<uint32_t> DrawFrame(int target, int font) {
  EXPECT_EQ(SetActiveDrawScreen(target), 0);
  SetBlendModeAndParam(0, 255);
  DrawRectangleShape(0, 0, renderer_sheet::kWidth, renderer_sheet::kHeight, 0x203040, 1);
  DrawGraphAt(10, 12, g_graph, 0);
  Font_DrawStringWithHandle(40, 8, "Ab", 0xFFFFFF, font, 0, 0);
  SetMaskScreenUse(1);
  DrawRectangleShape(50, 40, 90, 60, 0xE08030, 1);
  SetMaskScreenUse(0);
  return d3d11_library_test::ReadDrawScreen(renderer_sheet::kWidth, renderer_sheet::kHeight);
}

}  // namespace

TEST(D3D9Restore, ALostDeviceComesBackWithItsGraphsMaskAndFontAndTheSameFrame) {
  renderer_sheet::StartLibrary(1);
  g_graph = d3d11_library_test::MakeGraph(kGraphWidth, kGraphHeight, Pixel);
  ASSERT_GE(g_graph, 0);
  const int target = CreateDrawableGraph(renderer_sheet::kWidth, renderer_sheet::kHeight, 0);
  ASSERT_GE(target, 0);
  const int font = CreateFontToHandle(nullptr, 16, 4, FONTTYPE_ANTIALIASING, -1, 0, 0, -1);
  ASSERT_GE(font, 0);
  ASSERT_EQ(SetGraphRestoreCallback(Restore), 0);
  ASSERT_EQ(SetActiveDrawScreen(target), 0);
  ASSERT_EQ(SetupMaskScreen(), 0);
  g_mask = MakeStripedMask();
  DrawMaskAt(50, 40, g_mask, 2);
  SetMaskScreenUse(0);
  const std::vector<uint32_t> before = DrawFrame(target, font);
  // The frame shows the graph, the text and the box through the stripes.
  const auto at = [&](int x, int y) { return before[static_cast<size_t>(y) * renderer_sheet::kWidth + x]; };
  EXPECT_EQ(at(10, 12), Pixel(0, 0) & 0xFFFFFFu);
  EXPECT_EQ(at(50, 41), 0xE08030u);
  EXPECT_EQ(at(54, 41), 0x203040u);
  int lit = 0;
  for (int y = 4; y < 32; ++y)
    for (int x = 36; x < 80; ++x) lit += (at(x, y) & 0xF0F0F0u) == 0xF0F0F0u;
  EXPECT_GT(lit, 10);
  SetDrawAreaRect(3, 4, 110, 80);
  const GraphicsRect area = Graphics_DrawState.drawArea;

  const size_t from = ReadLog().size();
  Graphics_D3D9_ReportDeviceLostOnceForTest();
  // What the window's activation does.
  Graphics_Hardware_CheckDeviceLost_Platform();
  const std::string log = ReadLog().substr(from);
  EXPECT_EQ(g_restores, 1);
  EXPECT_EQ(Graphics_GetBackendSelector(), 1);
  // Everything is released before the device is made again.
  const size_t released = log.find(u8"Direct3DDevice9 の解放");
  const size_t made = log.find(u8"IDirect3DDevice9Ex オブジェクトを取得します");
  EXPECT_NE(released, std::string::npos) << log;
  EXPECT_NE(made, std::string::npos) << log;
  EXPECT_LT(released, made) << log;
  EXPECT_TRUE(IsGraphHandleLive(g_graph));
  EXPECT_TRUE(IsGraphHandleLive(target));
  const GraphicsRect restoredArea = Graphics_DrawState.drawArea;
  EXPECT_EQ(std::vector<int>({restoredArea.left, restoredArea.top, restoredArea.right, restoredArea.bottom}),
            std::vector<int>({area.left, area.top, area.right, area.bottom}));

  SetDrawAreaRect(0, 0, renderer_sheet::kWidth, renderer_sheet::kHeight);
  const std::vector<uint32_t> after = DrawFrame(target, font);
  std::string where;
  EXPECT_EQ(d3d11_test::MaxChannelDifference(after, before, renderer_sheet::kWidth, &where), 0) << where;
  ReleaseMaskScreen();
  SetGraphRestoreCallback(nullptr);
  Library_Terminate();
}
