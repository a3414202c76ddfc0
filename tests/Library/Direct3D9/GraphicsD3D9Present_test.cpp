// The scaled pictures of the hardware back ends. The window twice the
// screen's size, as the display shows it: with the point-filter scaling the game chooses, every
// screen pixel becomes a sharp 2 x 2 block in its place, on Direct3D 9 as on
// Direct3D 11. The picture has one-pixel detail, so that a smoothed or
// shifted copy shows. And Direct3D 9's scaled full screen, read from the
// back buffer before it is presented. The library's window is shared: the cases take turns
// with the other window tests.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9Present.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsScreen.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/DisplayCapture.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

uint32_t Picture(int x, int y) {
  const uint32_t check = (x ^ y) & 1 ? 0xF0F0F0u : 0x101010u;
  return check ^ (static_cast<uint32_t>(x * 3 & 0xC0) << 16) ^ (static_cast<uint32_t>(y * 5 & 0xC0) << 8);
}

// Display pixels of the client that differ from the picture enlarged twice.
int Mismatches() {
  const std::vector<uint32_t> shown =
      test_support::CaptureDisplay(Window_GetMainWindowHandle(), 0, 0, kWidth * 2, kHeight * 2);
  int wrong = 0;
  for (int y = 0; y < kHeight * 2; ++y)
    for (int x = 0; x < kWidth * 2; ++x) wrong += shown[y * kWidth * 2 + x] != Picture(x / 2, y / 2);
  return wrong;
}

class ScaledWindow : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ChangeWindowMode(1);
    SetHardwareRenderingAllowed(1);
    SetAllowDirect3D11(GetParam() == 2 ? 1 : 0);
    SetMainScreenMode(kWidth, kHeight, 32, 0);
    ASSERT_EQ(Library_Initialize(), 0);
    ASSERT_EQ(Graphics_GetBackendSelector(), GetParam());
    SetFullScreenScalingSetting(1, 0);
  }
  void TearDown() override {
    Window_SetDisplayScale(1.0, 1.0);
    SetFullScreenScalingSetting(0, 0);
    Library_Terminate();
  }
};

// Frames are presented until the display shows one (a window shows its first
// frames only once it is mapped and scaled).
TEST_P(ScaledWindow, EveryPixelBecomesASharpBlockInItsPlace) {
  const int graph =
      d3d11_library_test::MakeGraph(kWidth, kHeight, [](int x, int y) { return 0xFF000000u | Picture(x, y); });
  ASSERT_GE(graph, 0);
  ASSERT_EQ(SetActiveDrawScreen(-2), 0);
  ASSERT_EQ(Window_SetDisplayScale(2.0, 2.0), 0);
  Library_PumpMessages();
  int wrong = -1;
  for (int attempt = 0; attempt < 200 && wrong != 0; ++attempt) {
    DrawGraphAt(0, 0, graph, 0);
    ASSERT_EQ(FlipScreen(), 0);
    Library_PumpMessages();
    Sleep(50);
    wrong = Mismatches();
  }
  EXPECT_EQ(wrong, 0);
  if (GetParam() == 1) {
    // Scaled into a chain of the window's size, not by the device's present.
    EXPECT_NE(Graphics_D3D9_SubBackBuffer.scaledChain, nullptr);
    ASSERT_EQ(Window_SetDisplayScale(1.0, 1.0), 0);
    Library_PumpMessages();
    DrawGraphAt(0, 0, graph, 0);
    ASSERT_EQ(FlipScreen(), 0);
    EXPECT_EQ(Graphics_D3D9_SubBackBuffer.scaledChain, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ScaledWindow, testing::Values(2, 1),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 2 ? "Direct3D11" : "Direct3D9";
                         });

}  // namespace

namespace {

// The back buffer's pixels, 0x00RRGGBB; empty when it cannot be read.
std::vector<uint32_t> ReadBackBuffer(int* width, int* height) {
  IDirect3DDevice9* device = Graphics_D3D9_Objects.device;
  IDirect3DSurface9* back = Graphics_D3D9_Objects.backBuffer;
  D3DSURFACE_DESC desc{};
  IDirect3DSurface9* copy = nullptr;
  std::vector<uint32_t> pixels;
  if (!back || back->GetDesc(&desc) != D3D_OK ||
      device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr) !=
          D3D_OK)
    return pixels;
  D3DLOCKED_RECT locked{};
  if (device->GetRenderTargetData(back, copy) == D3D_OK && copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    *width = static_cast<int>(desc.Width);
    *height = static_cast<int>(desc.Height);
    for (int y = 0; y < *height; ++y)
      for (int x = 0; x < *width; ++x)
        pixels.push_back(
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch)[x] &
            0xFFFFFFu);
    copy->UnlockRect();
  }
  copy->Release();
  return pixels;
}

}  // namespace

// Scaled full screen draws the sub back buffer's texture as a quad into the
// screen's rectangle of the display, with the point filter of scaling mode 1
// each display pixel showing the screen pixel it lies in; the draw state
// comes back as it was.
TEST(D3D9FullScreen, TheScaledScreenIsDrawnFromItsTexture) {
  ChangeWindowMode(0);
  SetFullScreenResolutionSetting(1);
  SetHardwareRenderingAllowed(1);
  SetAllowDirect3D11(0);
  SetMainScreenMode(kWidth, kHeight, 32, 0);
  ASSERT_EQ(Library_Initialize(), 0);
  ASSERT_EQ(Graphics_GetBackendSelector(), 1);
  SetFullScreenScalingSetting(1, 0);
  const D3D9SubBackBuffer& sub = Graphics_D3D9_SubBackBuffer;
  ASSERT_NE(sub.texture, nullptr);
  const int graph =
      d3d11_library_test::MakeGraph(kWidth, kHeight, [](int x, int y) { return 0xFF000000u | Picture(x, y); });
  ASSERT_EQ(SetActiveDrawScreen(-2), 0);
  DrawGraphAt(0, 0, graph, 0);
  Graphics_Hardware_FlushVertices_Platform(0);
  D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;
  const D3DVIEWPORT9 viewport = cache.viewport;
  ASSERT_EQ(Graphics_D3D9_CopySubBackBuffer(RECT{0, 0, kWidth, kHeight}), 0);
  EXPECT_EQ(cache.renderTargets[0], sub.surface);
  EXPECT_EQ(std::memcmp(&cache.viewport, &viewport, sizeof viewport), 0);
  GraphicsRect r = {0, 0, sub.width, sub.height};
  Graphics_Screen_GetScalingRect(&r);
  int width = 0, height = 0;
  const std::vector<uint32_t> shown = ReadBackBuffer(&width, &height);
  ASSERT_FALSE(shown.empty());
  ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && r.right > r.left);
  int wrong = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const int u = static_cast<int>((x - r.left + 0.5) * kWidth / (r.right - r.left));
      const int v = static_cast<int>((y - r.top + 0.5) * kHeight / (r.bottom - r.top));
      wrong += shown[static_cast<size_t>(y) * width + x] != Picture(u, v);
    }
  EXPECT_EQ(wrong, 0);
  Library_Terminate();
  SetFullScreenResolutionSetting(0);
  ChangeWindowMode(1);
}
