// The window-side paths of the present on a real window, in software mode
// and on Direct3D 11: the per-pixel transparent (layered) window, the
// picture below a tool bar, and the on-screen log drawn over the frame; and
// on all three back ends, the maximised window.
// The display is read back as the X server shows it.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "Core/LogScreen.h"
#include "Font/Font.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsShape.h"
#include "Support/DrawStateCheck.h"
#include "Support/DisplayCapture.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"
#include "Windows/WindowLayered.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr int kBarHeight = 24;

// A yellow band along the top over four bars, so that a shifted or cut
// picture shows; the bars turn one place for each step of `g_turn`, so that
// a picture left from an earlier frame shows too. A magenta mark may lie over
// them.
int g_turn = 0;
RECT g_mark = {};
constexpr uint32_t kMarkColour = 0xFF00FF;
uint32_t Picture(int x, int y) {
  static constexpr uint32_t kBars[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  const POINT at = {x, y};
  if (PtInRect(&g_mark, at)) return kMarkColour;
  return y < 10 ? 0xFFFF00 : kBars[(x * 4 / kWidth + g_turn) % 4];
}

void DrawPicture() {
  DrawFilledRectangleShape(0, 0, kWidth, 10, 0xFFFF00);
  for (int i = 0; i < 4; ++i)
    DrawFilledRectangleShape(i * kWidth / 4, 10, (i + 1) * kWidth / 4, kHeight, Picture(i * kWidth / 4, 10));
  if (!IsRectEmpty(&g_mark)) DrawFilledRectangleShape(g_mark.left, g_mark.top, g_mark.right, g_mark.bottom, kMarkColour);
}

std::vector<uint32_t> CaptureDisplay(int clientX, int clientY, int width, int height) {
  return test_support::CaptureDisplay(Window_GetMainWindowHandle(), clientX, clientY, width, height);
}

// Pixels of the display at (0, top) of the client that differ from the
// picture enlarged `scale` times.
int Mismatches(int top, int scale = 1) {
  const int width = kWidth * scale, height = kHeight * scale;
  const std::vector<uint32_t> shown = CaptureDisplay(0, top, width, height);
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) wrong += shown[y * width + x] != Picture(x / scale, y / scale);
  return wrong;
}

// Presents frames until the display shows the picture at `top` (a window
// shows its first frames only once it is mapped), or differs from it by the
// `expected` pixels only; the mismatches left.
int PresentUntilShown(int top, const std::function<void()>& draw = DrawPicture, int expected = 0, int scale = 1) {
  int wrong = -1;
  for (int attempt = 0; attempt < 600 && wrong != expected; ++attempt) {
    draw();
    if (FlipScreen() != 0) return -1;
    Library_PumpMessages();
    Sleep(50);
    wrong = Mismatches(top, scale);
  }
  return wrong;
}

// The picture presented `frames` times and the window's messages served; the
// mismatches then.
int Present(int frames = 1) {
  for (int i = 0; i < frames; ++i) {
    DrawPicture();
    if (FlipScreen() != 0) return -1;
  }
  Library_PumpMessages();
  Sleep(50);
  return Mismatches(0);
}

bool HasLayeredStyle() { return (GetWindowLongW(Window_GetMainWindowHandle(), GWL_EXSTYLE) & WS_EX_LAYERED) != 0; }

class WindowPresent : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    g_turn = 0;
    g_mark = {};
    ChangeWindowMode(1);
    SetHardwareRenderingAllowed(GetParam() ? 1 : 0);
    SetAllowDirect3D11(GetParam() ? 1 : 0);
    SetMainScreenMode(kWidth, kHeight, 32, 0);
    ASSERT_EQ(Library_Initialize(), 0);
    ASSERT_EQ(Graphics_GetBackendSelector(), GetParam() ? 2 : 0);
    ASSERT_EQ(SetActiveDrawScreen(-2), 0);
  }
  void TearDown() override {
    LogScreen_SetDrawer(nullptr);
    WindowState.layeredWindow = WindowState.layeredPerPixelAlpha = 0;
    WindowState.toolBarShown = 0;
    WindowState.toolBarHeight = 0;
    Library_Terminate();
  }
};

// Both flags make the picture go through UpdateLayeredWindow; one alone
// leaves the window as it is.
TEST_P(WindowPresent, ALayeredWindowShowsTheBackScreen) {
  WindowState.layeredWindow = 1;
  ASSERT_EQ(PresentUntilShown(0), 0);
  EXPECT_FALSE(Window_IsLayered());
  EXPECT_FALSE(HasLayeredStyle());

  WindowState.layeredPerPixelAlpha = 1;
  ASSERT_TRUE(Window_IsLayered());
  g_turn = 1;
  EXPECT_EQ(PresentUntilShown(0), 0);
  EXPECT_TRUE(HasLayeredStyle());
  // The draw screen the game had stays.
  const int graph = CreateDrawableGraph(16, 16, 0);
  ASSERT_GE(graph, 0);
  ASSERT_EQ(SetActiveDrawScreen(graph), 0);
  EXPECT_EQ(FlipScreen(), 0);
  EXPECT_EQ(GetActiveDrawScreen(), graph);
  GraphicsRect area;
  GetDrawAreaRect(&area);
  EXPECT_EQ(area.right, 16);
  EXPECT_EQ(area.bottom, 16);
}

// The window grows by the bar's height and the picture sits right below it.
TEST_P(WindowPresent, AToolBarMovesThePictureDown) {
  WindowState.toolBarHeight = kBarHeight;
  EXPECT_EQ(ToolBar_GetHeight(), 0) << "a hidden tool bar takes no room";
  WindowState.toolBarShown = 1;
  EXPECT_EQ(ToolBar_GetHeight(), kBarHeight);
  Window_ProcessSize();
  Library_PumpMessages();
  RECT client;
  GetClientRect(Window_GetMainWindowHandle(), &client);
  EXPECT_EQ(client.right, kWidth);
  EXPECT_EQ(client.bottom, kHeight + kBarHeight);
  EXPECT_EQ(PresentUntilShown(kBarHeight), 0);
}

// The software present copies again only the rows that changed since the
// last 1:1 copy (the whole frame for a while after the window changed, and
// now and then): the window still shows each whole frame through changes of
// a few rows, a still frame, the window painted over by someone else, and a
// scale change and back.
TEST_P(WindowPresent, TheWindowShowsEachWholeFrame) {
  if (GetParam()) GTEST_SKIP() << "the swap chain presents the whole frame";
  constexpr int kSettled = 70;  // presents after which only changed rows go
  ASSERT_EQ(PresentUntilShown(0), 0);
  EXPECT_EQ(Present(kSettled), 0);
  g_mark = {40, 100, 200, 110};
  EXPECT_EQ(Present(), 0);
  // The first mark goes and a lower one comes: two bands change.
  g_mark = {0, 200, kWidth, 230};
  EXPECT_EQ(Present(), 0);
  EXPECT_EQ(Present(), 0);
  g_mark = {};
  g_turn = 1;
  EXPECT_EQ(Present(), 0);

  const HWND window = Window_GetMainWindowHandle();
  RECT client;
  GetClientRect(window, &client);
  HDC dc = GetDC(window);
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(window, dc);
  ASSERT_EQ(Mismatches(0), kWidth * kHeight);
  InvalidateRect(window, nullptr, FALSE);
  EXPECT_EQ(Present(), 0) << "the paint shows the still frame whole";

  ASSERT_EQ(Window_SetDisplayScale(2.0, 2.0), 0);
  Library_PumpMessages();
  EXPECT_EQ(PresentUntilShown(0, DrawPicture, 0, 2), 0);
  ASSERT_EQ(Window_SetDisplayScale(1.0, 1.0), 0);
  Library_PumpMessages();
  EXPECT_EQ(PresentUntilShown(0), 0);
  EXPECT_EQ(Present(kSettled), 0);
  g_mark = {100, 0, 101, kHeight};
  EXPECT_EQ(Present(), 0);
}

// The log is drawn last into the frame, over the whole screen, unblended and
// at full brightness; a present asked for meanwhile returns at once.
TEST_P(WindowPresent, TheOnScreenLogDrawsOverTheFrame) {
  struct Seen {
    int calls, flipResult, flipping, logDrawing, blendMode, blendParam;
    uint32_t brightness;
    GraphicsRect area;
  };
  static Seen seen;
  seen = {};
  LogScreen_SetDrawer([] {
    ++seen.calls;
    GetDrawAreaRect(&seen.area);
    GetDrawBlendModeAndParam(&seen.blendMode, &seen.blendParam);
    seen.brightness = Graphics_DrawState.brightness;
    seen.logDrawing = Graphics_Present.logDrawing;
    seen.flipResult = FlipScreen();
    seen.flipping = Graphics_Present.flipping;
    // The bottom band, outside the game's draw area.
    return DrawFilledRectangleShape(0, kHeight - 20, kWidth, kHeight, 0xFF00FF);
  });
  ASSERT_EQ(LogScreen_IsActive(), 1);
  const auto draw = [] {
    SetDrawAreaRect(0, 0, kWidth, kHeight);
    SetBlendModeAndParam(0, 0);
    SetBrightnessRGB(255, 255, 255);
    DrawPicture();
    SetDrawAreaRect(10, 20, 100, 120);
    SetBlendModeAndParam(1, 128);
    SetBrightnessRGB(100, 110, 120);
  };
  const int wrong = PresentUntilShown(0, draw, kWidth * 20);
  // Only the band differs from the picture.
  EXPECT_EQ(wrong, kWidth * 20);
  const std::vector<uint32_t> shown = CaptureDisplay(0, kHeight - 20, kWidth, 20);
  int band = 0;
  for (uint32_t p : shown) band += p == 0xFF00FF;
  EXPECT_EQ(band, kWidth * 20);

  EXPECT_GE(seen.calls, 1);
  EXPECT_EQ(seen.logDrawing, 1);
  EXPECT_EQ(seen.flipResult, 0);
  EXPECT_EQ(seen.flipping, 1) << "the inner call leaves the outer present's flag";
  EXPECT_EQ(seen.area.left, 0);
  EXPECT_EQ(seen.area.top, 0);
  EXPECT_EQ(seen.area.right, kWidth);
  EXPECT_EQ(seen.area.bottom, kHeight);
  EXPECT_EQ(seen.blendMode, 0);
  EXPECT_EQ(seen.blendParam, 0);
  EXPECT_EQ(seen.brightness, 0xFFFFFFu);
  // The game's settings are back.
  test_support::ExpectDrawState({10, 20, 100, 120}, 1, 128, 100u << 16 | 110u << 8 | 120u);
  EXPECT_EQ(Graphics_Present.logDrawing, 0);
  EXPECT_EQ(Graphics_Present.flipping, 0);

  LogScreen_SetDrawer(nullptr);
  const int calls = seen.calls;
  EXPECT_EQ(FlipScreen(), 0);
  EXPECT_EQ(seen.calls, calls);
}

// A blend the game left set when the library ended is not the next start's:
// the picture is drawn unblended again.
TEST_P(WindowPresent, ALibraryStartedAgainDrawsUnblended) {
  SetBlendModeAndParam(1, 128);
  Library_Terminate();
  SetUp();
  EXPECT_EQ(PresentUntilShown(0), 0);
}

// What the game set before a window or full-screen switch is what it finds
// after the graphics were rebuilt: the draw screen, its draw area, the blend
// mode, the brightness, the default font, and a window that takes no
// dropped files; and drawing goes on through them.
TEST_P(WindowPresent, AScreenModeChangeKeepsTheDrawState) {
  struct FontState {
    wchar_t name[Font_NameUnits] = {};
    int size = -1, thickness = -1, type = -1, charSet = -1, edgeSize = -1, italic = -1, spacing = -1;
    bool operator==(const FontState& o) const {
      return std::wcscmp(name, o.name) == 0 && size == o.size && thickness == o.thickness && type == o.type &&
             charSet == o.charSet && edgeSize == o.edgeSize && italic == o.italic && spacing == o.spacing;
    }
  };
  const auto fontState = [] {
    FontState f;
    const int font = Font_GetDefaultHandle();
    EXPECT_EQ(Font_GetState(f.name, &f.size, &f.thickness, font, &f.type, &f.charSet, &f.edgeSize, &f.italic), 0);
    f.spacing = Font_GetSpace(font);
    return f;
  };
  const HWND window = Window_GetMainWindowHandle();
  const auto takesDroppedFiles = [window] { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0; };
  ASSERT_EQ(Font_SetDefaultSize(24), 0);
  ASSERT_EQ(Font_SetDefaultSpace(3), 0);
  const FontState font = fontState();
  ASSERT_EQ(font.size, 24);
  ASSERT_EQ(SetDrawAreaRect(10, 20, 100, 120), 0);
  ASSERT_EQ(SetBlendModeAndParam(1, 128), 0);
  ASSERT_EQ(SetBrightnessRGB(100, 110, 120), 0);
  // Something else let the window take files: the change takes that back.
  DragAcceptFiles(window, TRUE);
  ASSERT_TRUE(takesDroppedFiles());

  ASSERT_EQ(Graphics_ChangeScreenMode(-1, -1, -1, 1, -1, 0), 0);
  EXPECT_EQ(GetActiveDrawScreen(), -2);
  test_support::ExpectDrawState({10, 20, 100, 120}, 1, 128, 100u << 16 | 110u << 8 | 120u);
  EXPECT_TRUE(fontState() == font);
  EXPECT_FALSE(takesDroppedFiles());

  // A box over the whole screen lands inside the draw area only.
  SetBlendModeAndParam(0, 0);
  DrawFilledRectangleShape(0, 0, kWidth, kHeight, 0x000000);
  SetBlendModeAndParam(1, 128);
  DrawFilledRectangleShape(0, 0, kWidth, kHeight, 0xFFFFFF);
  EXPECT_EQ(GetDrawScreenPixel(5, 5) & 0xFFFFFF, 0);
  EXPECT_EQ(GetDrawScreenPixel(100, 60) & 0xFFFFFF, 0);
  const int inside = GetDrawScreenPixel(50, 60);
  EXPECT_GT(inside & 0xFF, 0);
  EXPECT_LT(inside & 0xFF, 0x90);
  EXPECT_EQ(FlipScreen(), 0);

  // To full screen on the desktop and back.
  SetBlendModeAndParam(0, 0);
  for (const int mode : {0, 1})
    test_support::ExpectDrawStateKeptAcross([mode] { ASSERT_EQ(ChangeWindowMode(mode), 0); }, kWidth, kHeight);
  EXPECT_FALSE(takesDroppedFiles());
  EXPECT_EQ(FlipScreen(), 0);
}

// Maximising a window that cannot grow by another whole scale, as the
// game's window-size and full-window keys do on a small desktop: the window
// takes the whole work area, shows the picture fitted and centred in it with
// the rest black, maps the mouse to the picture shown, and still closes by
// Alt+F4; restored, it is the scale-1 window with its caption again.
// The back end by its selector: 0 software, 1 Direct3D 9, 2 Direct3D 11.
class WindowMaximised : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ChangeWindowMode(1);
    SetHardwareRenderingAllowed(GetParam() != 0 ? 1 : 0);
    SetAllowDirect3D11(GetParam() == 2 ? 1 : 0);
    SetMainScreenMode(kWidth, kHeight, 32, 0);
    ASSERT_EQ(Library_Initialize(), 0);
    ASSERT_EQ(Graphics_GetBackendSelector(), GetParam());
    ASSERT_EQ(SetActiveDrawScreen(-2), 0);
  }
  void TearDown() override { Library_Terminate(); }
};

TEST_P(WindowMaximised, FillsTheDesktopWithThePictureCentred) {
  static int closes;
  closes = 0;
  // A close asked for is counted and kept from destroying the window.
  Window_SetUserMessageHook([](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_CLOSE) {
      ++closes;
      Window_SetMessageHookHandled(1);
    }
    return 0;
  });
  // The settings outlive the library: the next tests get the defaults back.
  struct Defaults {
    ~Defaults() {
      Window_SetUserMessageHook(nullptr);
      Window_SetResizable(0, 1);
      Window_SetStyleMode(0);
    }
  } defaults;
  const HWND window = Window_GetMainWindowHandle();
  ASSERT_EQ(Window_SetResizable(1, 1), 0);
  ASSERT_EQ(Window_SetStyleMode(7), 0);
  ASSERT_EQ(Window_SetDisplayScale(1.001, -1.0), 0);
  ASSERT_EQ(Window_SetDisplayScale(1.0, -1.0), 0);
  ASSERT_EQ(Window_SetStyleMode(2), 0);
  SendMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  Library_PumpMessages();
  ASSERT_TRUE(IsZoomed(window));

  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  RECT client{};
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  OffsetRect(&client, origin.x, origin.y);
  EXPECT_TRUE(EqualRect(&client, &work)) << "client (" << client.left << ", " << client.top << ")-(" << client.right
                                         << ", " << client.bottom << ")";

  const int areaWidth = work.right - work.left, areaHeight = work.bottom - work.top;
  const double scale = std::min((areaWidth - 1.0) / kWidth, (areaHeight - 1.0) / kHeight);
  double scaleX = 0, scaleY = 0;
  Window_GetDisplayScale(&scaleX, &scaleY);
  EXPECT_DOUBLE_EQ(scaleX, scale);
  EXPECT_DOUBLE_EQ(scaleY, scale);
  const int width = static_cast<int>(kWidth * scale), height = static_cast<int>(kHeight * scale);
  const int left = (areaWidth - width) / 2, top = (areaHeight - height) / 2;
  ASSERT_GT(top, 1) << "the test wants a desktop of another shape than the screen";
  // The hardware stretches with a filter: a pixel next to another colour may
  // take some of it.
  const bool filtered = GetParam() != 0;
  const auto Blended = [filtered](int x, int y) {
    if (!filtered) return false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (Picture(std::clamp(x + dx, 0, kWidth - 1), std::clamp(y + dy, 0, kHeight - 1)) != Picture(x, y)) return true;
    return false;
  };
  // The middle of each picture pixel, and the bands above and below.
  const auto wrongPixels = [&] {
    const std::vector<uint32_t> shown = CaptureDisplay(0, 0, areaWidth, areaHeight);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const int at = (top + static_cast<int>((y + 0.5) * scale)) * areaWidth + left + static_cast<int>((x + 0.5) * scale);
        wrong += shown[at] != Picture(x, y) && !Blended(x, y);
      }
    for (int x = 0; x < areaWidth; ++x)
      for (const int y : {0, top - 1, top + height, areaHeight - 1}) wrong += shown[y * areaWidth + x] != 0;
    return wrong;
  };
  int wrong = -1;
  for (int attempt = 0; attempt < 600 && wrong != 0; ++attempt) {
    DrawPicture();
    ASSERT_EQ(FlipScreen(), 0);
    Library_PumpMessages();
    Sleep(50);
    wrong = wrongPixels();
  }
  EXPECT_EQ(wrong, 0);

  int mouseX = -1, mouseY = -1;
  Window_ClientToScreenImage(work.left + left + static_cast<int>(100.5 * scale),
                             work.top + top + static_cast<int>(50.5 * scale), &mouseX, &mouseY);
  EXPECT_EQ(mouseX, 100);
  EXPECT_EQ(mouseY, 50);

  PostMessageW(window, WM_SYSKEYDOWN, VK_F4, 1 << 29);
  for (int attempt = 0; attempt < 100 && closes == 0; ++attempt) {
    Library_PumpMessages();
    Sleep(10);
  }
  EXPECT_EQ(closes, 1) << "Alt+F4 closes the frameless window";

  SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
  ASSERT_EQ(Window_SetStyleMode(7), 0);
  ASSERT_EQ(Window_SetDisplayScale(1.001, -1.0), 0);
  ASSERT_EQ(Window_SetDisplayScale(1.0, -1.0), 0);
  Library_PumpMessages();
  EXPECT_FALSE(IsZoomed(window));
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, kWidth);
  EXPECT_EQ(client.bottom, kHeight);
  EXPECT_NE(GetWindowLongW(window, GWL_STYLE) & WS_CAPTION, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowPresent, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Direct3D11" : "Software";
                         });

INSTANTIATE_TEST_SUITE_P(Backends, WindowMaximised, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 0 ? "Software" : info.param == 1 ? "Direct3D9" : "Direct3D11");
                         });

}  // namespace
