// The Direct3D 11 back end's start-up on a real window under Wine + Xvfb:
// the swap chain, the sub back buffer, the present scaling the game's
// screen into the window, a resize, and the shutdown leaving no object.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "Core/Log.h"
#include "Graphics/Graphics.h"
#include "Support/D3D11TestSupport.h"
#include "Support/DisplayCapture.h"
#include "Support/TestSupport.h"
#include "Windows/GraphicsD3D11Output.h"
#include "Windows/GraphicsD3D11Startup.h"
#include "Windows/Window.h"

using namespace d3d11_test;
using test_support::ReadLog;

namespace {

constexpr int kScreenWidth = 160, kScreenHeight = 120;

// A plain window of the given client size, standing in for the library's.
HWND MakeWindow(int width, int height) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"D3D11PresentTest";
  RegisterClassW(&windowClass);
  RECT frame = {0, 0, width, height};
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  // Shown without taking the focus from anything else on the desktop.
  HWND window = CreateWindowExW(WS_EX_NOACTIVATE, windowClass.lpszClassName, L"present", WS_OVERLAPPEDWINDOW, 40, 40,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
  if (window) ShowWindow(window, SW_SHOWNOACTIVATE);
  return window;
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// The game's screen: a checker of 10-pixel squares, red and blue.
uint32_t Checker(int x, int y) { return ((x / 10 + y / 10) & 1) ? 0xFF0000u : 0x0000FFu; }

void DrawChecker() {
  for (int y = 0; y < kScreenHeight; y += 10) {
    for (int x = 0; x < kScreenWidth; x += 10) {
      Graphics_DrawState.brightness = Checker(x, y);
      Graphics_D3D11_DrawState_SetTexture(nullptr, nullptr);
      Graphics_D3D11_PrepareDraw(0);
      AppendQuad(static_cast<float>(x), static_cast<float>(y), 10.0f, 10.0f);
    }
  }
}

// Pixels away from the squares' edges, which bilinear scaling blurs.
int Mismatches(const std::vector<uint32_t>& pixels, int width, int height, int scale) {
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int sx = x / scale, sy = y / scale;
      if (sx % 10 == 0 || sx % 10 == 9 || sy % 10 == 0 || sy % 10 == 9) continue;
      wrong += pixels[y * width + x] != Checker(sx, sy);
    }
  }
  return wrong;
}

// Draws and presents frames until the display shows the checker (a new
// window shows its first frames only once it is mapped); the mismatches left.
int PresentUntilShown(HWND window, int width, int height, int scale) {
  int wrong = -1;
  for (int attempt = 0; attempt < 40 && wrong != 0; ++attempt) {
    DrawChecker();
    if (Graphics_D3D11_PresentFrame() != 0) return -1;
    Pump();
    Sleep(50);
    wrong = Mismatches(test_support::CaptureDisplay(window, 0, 0, width, height), width, height, scale);
  }
  return wrong;
}

class D3D11Present : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMainScreenMode(kScreenWidth, kScreenHeight, 32, 60);
    window_ = MakeWindow(kScreenWidth, kScreenHeight);
    ASSERT_NE(window_, nullptr);
    // The back end presents into the library's output window.
    WindowState.windowHandle = window_;
    Pump();
    GraphicsBackendSelector = 2;
    Graphics_DrawState.alphaTestMode = -1;
    Graphics_DrawState.blendParam = 255;
  }
  void TearDown() override {
    GraphicsBackendSelector = 0;
    WindowState.windowHandle = nullptr;
    DestroyWindow(window_);
  }
  HWND window_ = nullptr;
};

TEST_F(D3D11Present, StartsOnTheWindowPresentsScaledAndStopsClean) {
  Log_AddUTF16(L"Present test\n");
  const size_t from = ReadLog().size();
  ASSERT_EQ(Graphics_D3D11_Startup(), 0) << ReadLog().substr(from);
  const std::string log = ReadLog().substr(from);
  size_t at = 0;
  for (const char* line : {"[ウインドウモード 160x120 (", "IDXGISwapChain2 を作成します.... 成功",
                           "IDXGIFactory2->CreateSwapChainForHwnd の戻り値：0x00000000",
                           "IDXGIOutput を取得します.... 成功", "標準描画用の頂点バッファの作成.... 成功",
                           "シェーダーコード関係の初期化.... 成功", "各種シェーダー用定数バッファの作成.... 成功",
                           "各種 ID3D11InputLayout の作成.... 成功", "画像の単純転送処理の初期化... 成功",
                           "深度バッファを作成します.... 成功"}) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    at = found + 1;
  }
  ASSERT_EQ(Graphics_D3D11_StateCache_SetDefaults(kScreenWidth, kScreenHeight), 0);
  ASSERT_EQ(Graphics_D3D11_SetupSubBackBuffer(), 0);
  Graphics_D3D11_StateCache_SetScreenMatrix(ScreenMatrix(kScreenWidth, kScreenHeight));

  // 1:1 into the window.
  EXPECT_EQ(PresentUntilShown(window_, kScreenWidth, kScreenHeight, 1), 0);

  // The window doubled, with the display scale the window layer then sets:
  // the swap chain follows the client size and the screen is stretched over it.
  RECT frame = {0, 0, 2 * kScreenWidth, 2 * kScreenHeight};
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  WindowState.settings.displayScaleX = WindowState.settings.displayScaleY = 2.0;
  EXPECT_EQ(PresentUntilShown(window_, 2 * kScreenWidth, 2 * kScreenHeight, 2), 0);
  WindowState.settings.displayScaleX = WindowState.settings.displayScaleY = 0.0;
  const D3D11OutputWindow& main = Graphics_D3D11_Output.windows[Graphics_D3D11_Output.mainIndex];
  EXPECT_EQ(main.backBufferDesc.Width, 2u * kScreenWidth);
  EXPECT_EQ(main.backBufferDesc.Height, 2u * kScreenHeight);

  const size_t stopAt = ReadLog().size();
  Graphics_D3D11_Shutdown();
  const std::string stopLog = ReadLog().substr(stopAt);
  EXPECT_NE(stopLog.find("Direct3D11 のオブジェクト合計数 : 0"), std::string::npos) << stopLog;
  EXPECT_NE(stopLog.find("d3d11.dll の解放 1"), std::string::npos);
  // A second shutdown only counts.
  const size_t againAt = ReadLog().size();
  Graphics_D3D11_Shutdown();
  const std::string again = ReadLog().substr(againAt);
  EXPECT_EQ(again.find("d3d11.dll"), std::string::npos) << again;
  EXPECT_NE(again.find("Direct3D11 のオブジェクト合計数 : 0"), std::string::npos);
}

// Where the present puts the screen: scaled, centred when maximised,
// the 320 × 240 emulation doubled, below a tool bar, and a destination past
// the back buffer cut together with its source.
TEST(D3D11PresentRects, FollowTheWindowLayout) {
  struct Case {
    const char* what;
    D3D11PresentLayout layout;
    int back[2];
    RECT source, destination;
  };
  const Case cases[] = {
      {"1:1", {1.0, 1.0, 0, 0, {}, 0, 0, 0, 0}, {640, 480}, {0, 0, 640, 480}, {0, 0, 640, 480}},
      {"scale 2", {2.0, 2.0, 0, 0, {}, 0, 0, 0, 0}, {1280, 960}, {0, 0, 640, 480}, {0, 0, 1280, 960}},
      {"maximised fit", {1.0, 1.0, 0, 1, {0, 0, 1000, 700}, 0, 0, 0, 0}, {1000, 700}, {0, 0, 640, 480},
       {180, 110, 820, 590}},
      {"320 x 240 emulation", {1.0, 1.0, 1, 0, {}, 0, 0, 0, 0}, {640, 480}, {0, 0, 320, 240}, {0, 0, 640, 480}},
      {"past the back buffer", {2.0, 2.0, 0, 0, {}, 0, 0, 0, 0}, {640, 480}, {0, 0, 320, 240}, {0, 0, 640, 480}},
      // A tool bar: the picture ends at the client's bottom, or starts right
      // below the bar (a resizable window or an explicit scale).
      {"tool bar, fixed window", {1.0, 1.0, 0, 0, {}, 1, 24, 1, 510}, {640, 510}, {0, 0, 640, 480},
       {0, 30, 640, 510}},
      {"tool bar, scaled", {2.0, 2.0, 0, 0, {}, 1, 24, 0, 1000}, {1280, 1000}, {0, 0, 640, 480},
       {0, 24, 1280, 984}},
      {"hidden tool bar", {1.0, 1.0, 0, 0, {}, 0, 24, 1, 510}, {640, 510}, {0, 0, 640, 480}, {0, 0, 640, 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RECT source, destination;
    Graphics_D3D11_PresentRects(c.layout, 640, 480, c.back[0], c.back[1], &source, &destination);
    EXPECT_EQ(source.left, c.source.left);
    EXPECT_EQ(source.top, c.source.top);
    EXPECT_EQ(source.right, c.source.right);
    EXPECT_EQ(source.bottom, c.source.bottom);
    EXPECT_EQ(destination.left, c.destination.left);
    EXPECT_EQ(destination.top, c.destination.top);
    EXPECT_EQ(destination.right, c.destination.right);
    EXPECT_EQ(destination.bottom, c.destination.bottom);
  }
}

}  // namespace
