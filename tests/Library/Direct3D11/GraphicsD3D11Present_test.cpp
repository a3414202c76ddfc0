// The Direct3D 11 back end's start-up on a real window under Wine + Xvfb:
// the swap chain, the sub back buffer, the present scaling the game's
// screen into the window, a resize, and the shutdown leaving no object.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Core/Log.h"
#include "Direct3D11/GraphicsD3D11DrawPrepare.h"
#include "Direct3D11/GraphicsD3D11DrawState.h"
#include "Direct3D11/GraphicsD3D11Output.h"
#include "Direct3D11/GraphicsD3D11Startup.h"
#include "Graphics/Graphics.h"
#include "Support/D3D11TestSupport.h"
#include "Support/DisplayCapture.h"
#include "Support/TestSupport.h"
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

// The game's screen: a checker of `cell`-pixel squares, red and blue.
uint32_t Checker(int x, int y, int cell) { return ((x / cell + y / cell) & 1) ? 0xFF0000u : 0x0000FFu; }

void DrawChecker(int width, int height, int cell) {
  for (int y = 0; y < height; y += cell) {
    for (int x = 0; x < width; x += cell) {
      Graphics_DrawState.brightness = Checker(x, y, cell);
      Graphics_D3D11_DrawState_SetTexture(nullptr, nullptr);
      Graphics_D3D11_PrepareDraw(0);
      AppendQuad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(cell), static_cast<float>(cell));
    }
  }
}

// The number of captured pixels `right` refuses.
template <typename Right>
int Mismatches(const std::vector<uint32_t>& pixels, int width, int height, const Right& right) {
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) wrong += !right(x, y, pixels[y * width + x]);
  return wrong;
}

// The 10-pixel checker scaled by `scale`, away from the squares' edges,
// which bilinear scaling blurs.
auto ScaledChecker(int scale) {
  return [scale](int x, int y, uint32_t pixel) {
    const int sx = x / scale, sy = y / scale;
    if (sx % 10 == 0 || sx % 10 == 9 || sy % 10 == 0 || sy % 10 == 9) return true;
    return pixel == Checker(sx, sy, 10);
  };
}

// Draws the screen's checker and presents frames until the display shows
// what `right` wants (a new window shows its first frames only once it is
// mapped); the mismatches left, -1 when a present fails.
template <typename Right>
int PresentUntilShown(HWND window, int width, int height, int cell, const Right& right) {
  int screenWidth = 0, screenHeight = 0;
  GetMainScreenSizeSetting(&screenWidth, &screenHeight);
  int wrong = -1;
  for (int attempt = 0; attempt < 600 && wrong != 0; ++attempt) {
    DrawChecker(screenWidth, screenHeight, cell);
    if (Graphics_D3D11_PresentFrame() != 0) return -1;
    Pump();
    Sleep(50);
    wrong = Mismatches(test_support::CaptureDisplay(window, 0, 0, width, height), width, height, right);
  }
  return wrong;
}

void ResizeClient(HWND window, int width, int height) {
  RECT frame = {0, 0, width, height};
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
}

const D3D11OutputWindow& MainWindow() { return Graphics_D3D11_Output.windows[Graphics_D3D11_Output.mainIndex]; }

class D3D11Present : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMainScreenMode(kScreenWidth, kScreenHeight, 32, 60);
    window_ = MakeWindow(kScreenWidth, kScreenHeight);
    ASSERT_NE(window_, nullptr);
    // The back end presents into the library's output window, a windowed one.
    WindowState.windowHandle = window_;
    WindowState.settings.windowMode = 1;
    Pump();
    GraphicsBackendSelector = 2;
    Graphics_DrawState.alphaTestMode = -1;
    Graphics_DrawState.blendParam = 255;
  }
  void TearDown() override {
    if (Graphics_D3D11_Objects.device) Graphics_D3D11_ReleaseBackEnd();
    GraphicsBackendSelector = 0;
    WindowState.windowHandle = nullptr;
    WindowState.settings.displayScaleX = WindowState.settings.displayScaleY = 0.0;
    WindowState.maximised = 0;
    SetFullScreenScalingSetting(0, 0);
    DestroyWindow(window_);
  }
  // The back end on the window, drawing into the sub back buffer.
  void Start() {
    ASSERT_EQ(Graphics_D3D11_Startup(), 0);
    int width = 0, height = 0;
    GetMainScreenSizeSetting(&width, &height);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetDefaults(width, height), 0);
    ASSERT_EQ(Graphics_D3D11_SetupSubBackBuffer(), 0);
    Graphics_D3D11_StateCache_SetScreenMatrix(ScreenMatrix(width, height));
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
  EXPECT_EQ(PresentUntilShown(window_, kScreenWidth, kScreenHeight, 10, ScaledChecker(1)), 0);

  // The window doubled, with the display scale the window layer then sets:
  // the swap chain follows the client size and the screen is stretched over it.
  ResizeClient(window_, 2 * kScreenWidth, 2 * kScreenHeight);
  WindowState.settings.displayScaleX = WindowState.settings.displayScaleY = 2.0;
  EXPECT_EQ(PresentUntilShown(window_, 2 * kScreenWidth, 2 * kScreenHeight, 10, ScaledChecker(2)), 0);
  const D3D11OutputWindow& main = MainWindow();
  EXPECT_EQ(main.backBufferDesc.Width, 2u * kScreenWidth);
  // The resize kept the swap chain's own flags: it may still switch display modes.
  EXPECT_NE(main.description.Flags & DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH, 0u);
  EXPECT_EQ(main.backBufferDesc.Height, 2u * kScreenHeight);

  const size_t stopAt = ReadLog().size();
  Graphics_D3D11_ReleaseBackEnd();
  const std::string stopLog = ReadLog().substr(stopAt);
  EXPECT_NE(stopLog.find("Direct3D11 のオブジェクト合計数 : 0"), std::string::npos) << stopLog;
  EXPECT_NE(stopLog.find("d3d11.dll の解放 1"), std::string::npos);
  // A second shutdown only counts.
  const size_t againAt = ReadLog().size();
  Graphics_D3D11_ReleaseBackEnd();
  const std::string again = ReadLog().substr(againAt);
  EXPECT_EQ(again.find("d3d11.dll"), std::string::npos) << again;
  EXPECT_NE(again.find("Direct3D11 のオブジェクト合計数 : 0"), std::string::npos);
}

// A one-pixel checker in a window of twice its size: scaling mode 0 blends
// each window pixel from its source pixel and the neighbours (weights 3/4
// and 1/4 per axis: 5/8 of its own colour), any other mode doubles it.
TEST_F(D3D11Present, ScalingModeBlendsOrDoublesPixels) {
  Start();
  ResizeClient(window_, 2 * kScreenWidth, 2 * kScreenHeight);
  WindowState.settings.displayScaleX = WindowState.settings.displayScaleY = 2.0;
  SetFullScreenScalingSetting(1, 0);
  EXPECT_EQ(PresentUntilShown(window_, 2 * kScreenWidth, 2 * kScreenHeight, 1,
                              [](int x, int y, uint32_t pixel) { return pixel == Checker(x / 2, y / 2, 1); }),
            0);
  SetFullScreenScalingSetting(0, 0);
  const auto blended = [](int x, int y, uint32_t pixel) {
    if (x == 0 || y == 0 || x == 2 * kScreenWidth - 1 || y == 2 * kScreenHeight - 1) return true;
    const bool red = Checker(x / 2, y / 2, 1) == 0xFF0000u;
    const int own = 159, other = 96;  // 255 * 5/8, 255 * 3/8
    const int r = static_cast<int>(pixel >> 16), g = static_cast<int>((pixel >> 8) & 0xFF),
              b = static_cast<int>(pixel & 0xFF);
    return std::abs(r - (red ? own : other)) <= 4 && std::abs(b - (red ? other : own)) <= 4 && g == 0;
  };
  EXPECT_EQ(PresentUntilShown(window_, 2 * kScreenWidth, 2 * kScreenHeight, 1, blended), 0);
}

// A maximised window that fits the screen in: the window layer scales it by
// the whole factor that fits (2 here: (401 - 1) / 160 and (241 - 1) / 120),
// the present centres it and clears the border to the background colour.
TEST_F(D3D11Present, MaximisedWindowCentresTheScreenOnTheBackground) {
  constexpr int kWidth = 401, kHeight = 241, kScale = 2;
  constexpr int kLeft = (kWidth - kScale * kScreenWidth) / 2;
  Start();
  ResizeClient(window_, kWidth, kHeight);
  WindowState.maximised = 1;
  WindowState.settings.resizable = 0;
  WindowState.settings.scaleSetByCaller = 0;
  WindowState.maximisedClientRect = {0, 0, kWidth, kHeight};
  int32_t* background = Graphics_DrawState.backgroundColor;
  const int32_t saved[4] = {background[0], background[1], background[2], background[3]};
  background[0] = 0;
  background[1] = 200;
  background[2] = 40;
  background[3] = 255;
  SetFullScreenScalingSetting(1, 0);
  EXPECT_EQ(PresentUntilShown(window_, kWidth, kHeight, 10,
                              [](int x, int y, uint32_t pixel) {
                                const int sx = (x - kLeft) / kScale, sy = y / kScale;
                                if (x < kLeft || sx >= kScreenWidth || sy >= kScreenHeight)
                                  return pixel == 0x00C828u;
                                return pixel == Checker(sx, sy, 10);
                              }),
            0);
  for (int i = 0; i < 4; ++i) background[i] = saved[i];
}

// ResizeBuffers refuses while something still holds the back buffer: that
// frame is neither drawn nor presented and fails, the failure is logged, and
// the next present makes a new swap chain and follows the window's size.
TEST_F(D3D11Present, FailedResizeSkipsTheFrameAndTheNextMakesANewSwapChain) {
  Start();
  EXPECT_EQ(PresentUntilShown(window_, kScreenWidth, kScreenHeight, 10, ScaledChecker(1)), 0);
  ID3D11Texture2D* held = MainWindow().backBuffer;
  ASSERT_NE(held, nullptr);
  held->AddRef();
  ResizeClient(window_, 2 * kScreenWidth, 2 * kScreenHeight);
  WindowState.settings.displayScaleX = WindowState.settings.displayScaleY = 2.0;
  const size_t from = ReadLog().size();
  DrawChecker(kScreenWidth, kScreenHeight, 10);
  EXPECT_EQ(Graphics_D3D11_PresentFrame(), -1);
  EXPECT_EQ(MainWindow().backBuffer, nullptr);
  held->Release();
  EXPECT_EQ(PresentUntilShown(window_, 2 * kScreenWidth, 2 * kScreenHeight, 10, ScaledChecker(2)), 0);
  EXPECT_EQ(MainWindow().backBufferDesc.Width, 2u * kScreenWidth);
  const std::string log = ReadLog().substr(from);
  const std::string failed = "バックバッファのサイズ変更に失敗しました";
  const size_t first = log.find(failed);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(failed, first + 1), std::string::npos) << log;
  EXPECT_NE(log.find("IDXGISwapChain2 を作成します.... 成功", first), std::string::npos) << log;
}

// The 320 x 240 emulation: the screen is 320 x 240 and the window shows it
// doubled to 640 x 480, pixel for pixel.
TEST_F(D3D11Present, Emulation320x240ShowsTheScreenDoubled) {
  ASSERT_EQ(SetScreen320x240Emulation(1), 0);
  ResizeClient(window_, 640, 480);
  Start();
  EXPECT_EQ(PresentUntilShown(window_, 640, 480, 10,
                              [](int x, int y, uint32_t pixel) { return pixel == Checker(x / 2, y / 2, 10); }),
            0);
  SetScreen320x240Emulation(0);
  SetMainScreenMode(kScreenWidth, kScreenHeight, 32, 60);
}

// What was drawn into the window's back buffer before the sub back buffer
// existed is carried over into it.
TEST_F(D3D11Present, TheSubBackBufferKeepsWhatWasDrawnBeforeIt) {
  ASSERT_EQ(Graphics_D3D11_Startup(), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetDefaults(kScreenWidth, kScreenHeight), 0);
  ASSERT_EQ(Graphics_D3D11_Output.subBackBuffer, nullptr);
  Graphics_D3D11_StateCache_SetScreenMatrix(ScreenMatrix(kScreenWidth, kScreenHeight));
  DrawChecker(kScreenWidth, kScreenHeight, 10);
  ASSERT_EQ(Graphics_D3D11_SetupSubBackBuffer(), 0);
  Texture sub;
  sub.texture = Graphics_D3D11_Output.subBackBuffer;
  sub.width = kScreenWidth;
  sub.height = kScreenHeight;
  const std::vector<uint32_t> pixels = ReadPixels(sub);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kScreenWidth * kScreenHeight));
  // The sub back buffer is R8G8B8A8: its words read back as 0xAABBGGRR.
  EXPECT_EQ(Mismatches(pixels, kScreenWidth, kScreenHeight,
                       [](int x, int y, uint32_t p) {
                         const uint32_t rgb = (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
                         return rgb == Checker(x, y, 10);
                       }),
            0);
}

// A minimised window (client size 0) keeps its back buffer; a destroyed one
// is not presented into, and the present still succeeds.
TEST_F(D3D11Present, MinimisedOrDestroyedWindowsAreLeftAlone) {
  Start();
  EXPECT_EQ(PresentUntilShown(window_, kScreenWidth, kScreenHeight, 10, ScaledChecker(1)), 0);
  ShowWindow(window_, SW_MINIMIZE);
  Pump();
  RECT client{};
  GetClientRect(window_, &client);
  EXPECT_TRUE(client.right == 0 || client.bottom == 0);
  DrawChecker(kScreenWidth, kScreenHeight, 10);
  EXPECT_EQ(Graphics_D3D11_PresentFrame(), 0);
  EXPECT_EQ(MainWindow().backBufferDesc.Width, static_cast<UINT>(kScreenWidth));
  EXPECT_EQ(MainWindow().backBufferDesc.Height, static_cast<UINT>(kScreenHeight));
  DestroyWindow(window_);
  EXPECT_EQ(Graphics_D3D11_PresentFrame(), 0);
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
      {"1:1", {1.0, 1.0, 0, 0, {}, 0, 0, 0, 0, 0, {}}, {640, 480}, {0, 0, 640, 480}, {0, 0, 640, 480}},
      {"scale 2", {2.0, 2.0, 0, 0, {}, 0, 0, 0, 0, 0, {}}, {1280, 960}, {0, 0, 640, 480}, {0, 0, 1280, 960}},
      {"maximised fit", {1.0, 1.0, 0, 1, {0, 0, 1000, 700}, 0, 0, 0, 0, 0, {}}, {1000, 700}, {0, 0, 640, 480},
       {180, 110, 820, 590}},
      {"320 x 240 emulation", {1.0, 1.0, 1, 0, {}, 0, 0, 0, 0, 0, {}}, {640, 480}, {0, 0, 320, 240}, {0, 0, 640, 480}},
      {"past the back buffer", {2.0, 2.0, 0, 0, {}, 0, 0, 0, 0, 0, {}}, {640, 480}, {0, 0, 320, 240}, {0, 0, 640, 480}},
      // A tool bar: the picture ends at the client's bottom, or starts right
      // below the bar (a resizable window or an explicit scale).
      {"tool bar, fixed window", {1.0, 1.0, 0, 0, {}, 1, 24, 1, 510, 0, {}}, {640, 510}, {0, 0, 640, 480},
       {0, 30, 640, 510}},
      {"tool bar, scaled", {2.0, 2.0, 0, 0, {}, 1, 24, 0, 1000, 0, {}}, {1280, 1000}, {0, 0, 640, 480},
       {0, 24, 1280, 984}},
      {"hidden tool bar", {1.0, 1.0, 0, 0, {}, 0, 24, 1, 510, 0, {}}, {640, 510}, {0, 0, 640, 480}, {0, 0, 640, 480}},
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
