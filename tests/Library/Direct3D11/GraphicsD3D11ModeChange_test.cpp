// Screen-mode changes on the real Direct3D 11 device under Wine + Xvfb, the
// library started: with the graphics kept (device, graphs and their pixels
// stay, only the screen's buffers are made again), without (the handles'
// objects made anew, or the graphics rebuilt), the switch to exclusive full
// screen and back, and the names the back end gives the core.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11Formats.h"
#include "Direct3D11/GraphicsD3D11Output.h"
#include "Direct3D11/GraphicsD3D11Texture.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsScreen.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/D3D11TestSupport.h"
#include "Support/DisplayCapture.h"
#include "Support/DrawStateCheck.h"
#include "Support/TestSupport.h"

using namespace d3d11_library_test;
using test_support::ReadLog;

namespace {

constexpr int kWidth = 320, kHeight = 240;

// Red and blue squares of `cell` pixels.
uint32_t Checker(int x, int y, int cell) { return ((x / cell + y / cell) & 1) ? 0xFF0000u : 0x0000FFu; }
uint32_t Pattern(int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x * 7) << 16 | static_cast<uint32_t>(y * 5) << 8 | 0x40u; }

ID3D11Texture2D* TextureOf(int graph) {
  GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(graph, 0);
  if (!entry) return nullptr;
  const D3D11GraphTexture* texture = Graphics_D3D11_GraphTexture(entry->pieces[0].texture);
  return texture ? texture->texture : nullptr;
}

// A graph's texture held for the test, so that a texture made in its place
// cannot take its address.
struct HeldTexture {
  explicit HeldTexture(ID3D11Texture2D* held) : texture(held) {
    if (texture) texture->AddRef();
  }
  ~HeldTexture() {
    if (texture) texture->Release();
  }
  ID3D11Texture2D* texture;
};

// The number of pixels of the draw screen's top-left w x h that differ from `want`.
template <typename Want>
int Mismatches(int width, int height, const Want& want) {
  const std::vector<uint32_t> pixels = ReadDrawScreen(width, height);
  if (pixels.size() != static_cast<size_t>(width * height)) return -1;
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) wrong += pixels[y * width + x] != (want(x, y) & 0xFFFFFFu);
  return wrong;
}

class D3D11ModeChange : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareLibrary(true);
    SetMainScreenMode(kWidth, kHeight, 32, 0);
    ASSERT_EQ(Library_Initialize(), 0);
    ASSERT_EQ(Graphics_GetBackendSelector(), 2);
  }
  void TearDown() override {
    const size_t from = ReadLog().size();
    Library_Terminate();
    EXPECT_NE(ReadLog().find("Direct3D11 のオブジェクト合計数 : 0", from), std::string::npos) << ReadLog().substr(from);
    SetKeepGraphicsOnModeChange(0);
    SetFullScreenResolutionSetting(0);
    SetFullScreenScalingSetting(0, 0);
  }
};

TEST_F(D3D11ModeChange, TheBackEndNamesItselfAndItsDevice) {
  EXPECT_STREQ(Graphics_GetAPIName(), L"DirectX 11");
  const D3D11AdapterInfo& adapters = Graphics_D3D11_AdapterInfo;
  const int chosen = Graphics_D3D11_Objects.chosenAdapter;
  ASSERT_GE(chosen, 0);
  ASSERT_LT(chosen, adapters.count);
  EXPECT_GT(std::wcslen(Graphics_GetDeviceName()), 0u);
  EXPECT_STREQ(Graphics_GetDeviceName(), adapters.adapters[chosen].description.Description);
}

// Kept graphics: the same textures, the same number of device objects, a
// render-target graph's picture and a loaded graph's pixels still there;
// the sub back buffer and the depth buffer at the new size, and no device
// made again.
TEST_F(D3D11ModeChange, KeptGraphicsKeepTheGraphsAndTheirPictures) {
  const int picture = MakeGraph(32, 24, Pattern);
  const int target = CreateDrawableGraph(64, 48, 0);
  ASSERT_GE(picture, 0);
  ASSERT_GE(target, 0);
  ASSERT_EQ(SetActiveDrawScreen(target), 0);
  DrawGraphAt(8, 4, picture, 0);
  ASSERT_EQ(SetActiveDrawScreen(-2), 0);
  ASSERT_EQ(FlipScreen(), 0);
  ASSERT_NE(Graphics_D3D11_Output.subBackBuffer, nullptr);
  const HeldTexture pictureTexture(TextureOf(picture)), targetTexture(TextureOf(target));
  const ID3D11Device* device = Graphics_D3D11_Objects.device;
  const int objects = d3d11_test::ObjectTotal();

  ASSERT_EQ(SetKeepGraphicsOnModeChange(1), 0);
  const size_t from = ReadLog().size();
  ASSERT_EQ(SetMainScreenMode(400, 300, 32, 0), 0);
  const std::string log = ReadLog().substr(from);
  EXPECT_EQ(log.find("d3d11.dll"), std::string::npos) << log;
  EXPECT_EQ(log.find("IDXGISwapChain"), std::string::npos) << log;
  EXPECT_NE(log.find("深度バッファを作成します.... 成功"), std::string::npos) << log;
  EXPECT_EQ(Graphics_D3D11_Objects.device, device);
  EXPECT_EQ(TextureOf(picture), pictureTexture.texture);
  EXPECT_EQ(TextureOf(target), targetTexture.texture);
  EXPECT_EQ(d3d11_test::ObjectTotal(), objects);
  // Windowed too, the sub back buffer that was in use is made again at the new size.
  ASSERT_NE(Graphics_D3D11_Output.subBackBuffer, nullptr);
  D3D11_TEXTURE2D_DESC sub{};
  Graphics_D3D11_Output.subBackBuffer->GetDesc(&sub);
  EXPECT_EQ(sub.Width, 400u);
  EXPECT_EQ(sub.Height, 300u);
  EXPECT_EQ(Graphics_D3D11_DepthBuffer.width, 400);
  EXPECT_EQ(Graphics_D3D11_DepthBuffer.height, 300);
  EXPECT_STREQ(Graphics_GetAPIName(), L"DirectX 11");

  // Both graphs still draw what they held, over the whole new screen.
  EXPECT_EQ(GetActiveDrawScreen(), -2);
  ClearDrawScreenWhole();
  DrawGraphAt(0, 0, target, 0);
  DrawGraphAt(336, 276, picture, 0);
  EXPECT_EQ(Mismatches(64, 48,
                       [](int x, int y) {
                         return x >= 8 && x < 40 && y >= 4 && y < 28 ? Pattern(x - 8, y - 4) : 0u;
                       }),
            0);
  EXPECT_EQ(GetDrawScreenPixel(336 + 31, 276 + 23) & 0xFFFFFF, static_cast<int>(Pattern(31, 23) & 0xFFFFFF));
  EXPECT_EQ(FlipScreen(), 0);
}

// Without kept graphics the back end's own restart makes every handle's
// objects anew (the handles stay), and the core's change rebuilds the
// graphics, deleting the graphs.
TEST_F(D3D11ModeChange, WithoutKeptGraphicsTheObjectsAreMadeAgain) {
  const int picture = MakeGraph(32, 24, Pattern);
  ASSERT_GE(picture, 0);
  const HeldTexture before(TextureOf(picture));
  ASSERT_NE(before.texture, nullptr);
  // The keep flag holds for the core's own change only.
  ASSERT_EQ(SetKeepGraphicsOnModeChange(1), 0);
  const size_t from = ReadLog().size();
  ASSERT_EQ(Graphics_Hardware_RestoreGraphSystem_Platform(1, 400, 300, 32, 0), 0);
  // A new device, but the adapters are listed once a run.
  const std::string log = ReadLog().substr(from);
  EXPECT_NE(log.find("ID3D11Device オブジェクトを取得します.... 成功"), std::string::npos) << log;
  EXPECT_EQ(log.find("Adapter No."), std::string::npos) << log;
  EXPECT_NE(TextureOf(picture), nullptr);
  EXPECT_NE(TextureOf(picture), before.texture);
  ASSERT_EQ(SetKeepGraphicsOnModeChange(0), 0);
  ASSERT_EQ(SetMainScreenMode(kWidth, kHeight, 32, 0), 0);
  EXPECT_EQ(Graphics_Image_GetGraphEntry(picture, 0), nullptr);
}

// A kept change whose screen buffers cannot be made is not reported as
// done with the back end down: the device goes with every object on it, and
// the core builds the graphics anew at the new size.
TEST_F(D3D11ModeChange, AFailedKeptChangeRebuildsTheGraphics) {
  const int picture = MakeGraph(32, 24, Pattern);
  ASSERT_GE(picture, 0);
  ASSERT_EQ(SetKeepGraphicsOnModeChange(1), 0);
  // No depth format: the depth buffer of the new size cannot be made (the
  // new device's start chooses the formats again).
  DXGI_FORMAT* depth = Graphics_D3D11_TextureFormatTable + 51;
  std::fill(depth, depth + 3, DXGI_FORMAT_UNKNOWN);
  const size_t from = ReadLog().size();
  EXPECT_EQ(SetMainScreenMode(400, 300, 32, 0), 0);
  const std::string log = ReadLog().substr(from);
  EXPECT_NE(depth[0], DXGI_FORMAT_UNKNOWN);
  EXPECT_NE(log.find("グラフィックスを保ったままの画面モード変更に失敗しました"), std::string::npos) << log;
  // The failed device left nothing behind before the new one started.
  const size_t counted = log.find("Direct3D11 のオブジェクト合計数 : 0");
  EXPECT_NE(counted, std::string::npos) << log;
  EXPECT_NE(log.find("ID3D11Device オブジェクトを取得します.... 成功", counted), std::string::npos) << log;
  EXPECT_EQ(Graphics_Image_GetGraphEntry(picture, 0), nullptr);
  EXPECT_EQ(Graphics_IsHardwareRunning(), 1);
  EXPECT_EQ(Graphics_D3D11_DepthBuffer.width, 400);
  EXPECT_EQ(FlipScreen(), 0);
}

// Windowed to exclusive full screen and back, with and without kept
// graphics: the full-screen swap chain at the display's mode (the desktop's
// for mode 1, the largest for mode 3: Xvfb has the one), the sub back
// buffer made at start-up and the screen shown scaled onto the display.
TEST_F(D3D11ModeChange, ExclusiveFullScreenAndBack) {
  const auto checker = [] { return MakeGraph(kWidth, kHeight, [](int x, int y) { return 0xFF000000u | Checker(x, y, 8); }); };
  SetFullScreenScalingSetting(1, 0);
  const struct {
    int resolutionMode, keep;
  } cases[] = {{1, 0}, {1, 1}, {3, 1}};
  for (const auto& c : cases) {
    const int keep = c.keep;
    SCOPED_TRACE(std::string(keep ? "kept graphics" : "graphics rebuilt") + ", mode " + std::to_string(c.resolutionMode));
    SetFullScreenResolutionSetting(c.resolutionMode);
    SetKeepGraphicsOnModeChange(keep);
    int graph = checker();
    ASSERT_GE(graph, 0);
    const size_t from = ReadLog().size();
    test_support::ExpectDrawStateKeptAcross([] { ASSERT_EQ(ChangeWindowMode(0), 0); }, kWidth, kHeight);
    std::string log = ReadLog().substr(from);
    EXPECT_NE(log.find("[フルスクリーンモード 1280x1024]"), std::string::npos) << log;
    const D3D11OutputWindow& main = Graphics_D3D11_Output.windows[Graphics_D3D11_Output.mainIndex];
    EXPECT_EQ(main.fullScreen, 1);
    // The window-mode change keeps the refresh-rate setting ("any": 60 Hz).
    EXPECT_EQ(GetMainScreenRefreshRate(), 0);
    EXPECT_EQ(main.description.BufferDesc.RefreshRate.Numerator, 60u);
    EXPECT_EQ(Graphics_D3D11_Output.exclusiveFullScreen, 1) << log;
    EXPECT_EQ(main.description.Windowed, FALSE);
    ASSERT_NE(Graphics_D3D11_Output.subBackBuffer, nullptr);
    EXPECT_EQ(Graphics_D3D11_Output.subWidth, kWidth);
    if (!keep) {
      // The graphics were rebuilt: the graph went with them.
      EXPECT_EQ(Graphics_Image_GetGraphEntry(graph, 0), nullptr);
      graph = checker();
      ASSERT_GE(graph, 0);
    }
    // 320 x 240 on 1280 x 1024: four times, 32 rows down.
    int wrong = -1;
    for (int attempt = 0; attempt < 600 && wrong != 0; ++attempt) {
      DrawGraphAt(0, 0, graph, 0);
      ASSERT_EQ(FlipScreen(), 0);
      Sleep(50);
      const std::vector<uint32_t> shown = test_support::CaptureDisplay(Window_GetMainWindowHandle(), 0, 0, 1280, 1024);
      wrong = 0;
      for (int y = 32; y < 992; ++y)
        for (int x = 0; x < 1280; ++x) wrong += shown[y * 1280 + x] != Checker(x / 4, (y - 32) / 4, 8);
    }
    EXPECT_EQ(wrong, 0);
    // Display positions map back onto the screen the same way.
    int screenX = -1, screenY = -1;
    EXPECT_EQ(WindowToScreenPos(640, 512, &screenX, &screenY), 0);
    EXPECT_EQ(screenX, 160);
    EXPECT_EQ(screenY, 120);
    int windowX = -1, windowY = -1;
    EXPECT_EQ(ScreenToWindowPos(160, 120, &windowX, &windowY), 0);
    EXPECT_EQ(windowX, 640);
    EXPECT_EQ(windowY, 512);
    EXPECT_EQ(UsesFullScreenResolutionMode(), 1);

    // Deactivation leaves exclusive full screen, activation (twice) takes it again.
    for (const int state : {0, 1, 1}) {
      EXPECT_EQ(Graphics_D3D11_SetFullscreenState(state), 0);
      EXPECT_EQ(Graphics_D3D11_Output.exclusiveFullScreen, state);
      BOOL shown = !state;
      ASSERT_EQ(main.swapChain->GetFullscreenState(&shown, nullptr), S_OK);
      EXPECT_EQ(shown, state ? TRUE : FALSE);
    }

    const size_t back = ReadLog().size();
    test_support::ExpectDrawStateKeptAcross([] { ASSERT_EQ(ChangeWindowMode(1), 0); }, kWidth, kHeight);
    log = ReadLog().substr(back);
    EXPECT_NE(log.find("[ウインドウモード 320x240"), std::string::npos) << log;
    EXPECT_EQ(Graphics_D3D11_Output.exclusiveFullScreen, 0);
    EXPECT_EQ(Graphics_D3D11_Output.windows[Graphics_D3D11_Output.mainIndex].description.Windowed, TRUE);
    EXPECT_EQ(UsesFullScreenResolutionMode(), 0);
    EXPECT_EQ(FlipScreen(), 0);
  }
}

}  // namespace
