/*
 * Tests the library's window layer by opening real Win32 windows and comparing the global
 * WindowState, what Win32 reports and the text of Log.txt with expected values. The WindowTest
 * fixture resets part of WindowState before a test and closes the window after it. In between, a
 * test applies settings that must precede creation, calls Open, and drives the window with library
 * calls or SendMessageW. Because SendMessageW runs the window procedure directly on the same
 * thread, results can be checked on the next line, while effects that arrive through the queue
 * need DrainMessages first. Typed characters are collected with ReadCharacters, which also empties
 * the input for the next check.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Core/BaseFunc.h"
#include "Direct3D9/GraphicsD3D9.h"
#include "Graphics/Graphics.h"
#include "Input/InputString.h"
#include "Support/ChildProcess.h"
#include "Windows/LibraryWin.h"
#include "Windows/GraphicsStartupWin.h"
#include "Windows/SystemWin.h"
#include "Windows/WinAPI.h"
#include "Windows/Window.h"

namespace {

// Ends the process when a test hangs (a window that never closes, a pump
// that never returns).
struct Watchdog {
  // The time runs from static initialisation, before any test starts, so the 150 seconds cover the
  // whole run of the process and not a single test.
  Watchdog() {
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::seconds(150));
      std::fputs("Window_test: watchdog expired\n", stderr);
      std::fflush(stderr);
      // TerminateProcess does not wait for the hung main thread or run destructors. It does not
      // flush C streams either, hence the explicit flush above.
      TerminateProcess(GetCurrentProcess(), 3);
    }).detach();
  }
} g_watchdog;

// Clears the two clipping bits from a window style, so the exact style comparisons below hold
// whether or not they are set.
constexpr DWORD kStyleMask = ~static_cast<DWORD>(WS_CLIPSIBLINGS | WS_CLIPCHILDREN);

// Binary mode keeps the "\r\n" line ends that the log checks search for. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

SIZE ClientSize(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right - r.left, r.bottom - r.top};
}

// Handles what is queued on this thread and returns without waiting. Keys are not translated, so
// no WM_CHAR arises from a key message here. A WM_QUIT is removed like any other message and does
// not end the loop, so it cannot reach a later test.
void DrainMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// Takes characters until none is left, so a call also clears the input. Only the first unit of
// each read is kept, which is enough for the single-unit characters these tests send.
std::wstring ReadCharacters() {
  std::wstring text;
  wchar_t unit[3];
  while (InputChar_GetOne(unit, true) > 0) text += unit[0];
  return text;
}

// Sends the same message `count` times inside the 40 ms in which a repeat
// counts as a duplicate. A burst a busy machine spread wider proves nothing
// and is sent again, after a pause that keeps its first message new.
std::wstring Burst(HWND window, UINT message, WPARAM wParam, int count) {
  std::wstring read;
  for (int attempt = 0; attempt < 50; ++attempt) {
    Sleep(60);
    const int start = Time_GetNowMilliSeconds();
    for (int i = 0; i < count; i++) SendMessageW(window, message, wParam, 0);
    const bool tight = Time_GetNowMilliSeconds() - start < 40;
    // Read before the timing is judged, so the characters of a rejected burst do not mix with
    // those of the next attempt. If no attempt is tight, the last one is returned.
    read = ReadCharacters();
    if (tight) break;
  }
  return read;
}

// Packs client coordinates as mouse messages carry them, x in the low word and y in the high word:
// Point(21, 41) is 0x00290015.
LPARAM Point(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

class WindowTest : public testing::Test {
 protected:
  // Runs once for the suite. The code page is set to UTF-8 first, so that the u8 titles and log
  // lines in the tests match. The detected system data is copied because some tests overwrite
  // osCode, and SetUp puts it back from this copy.
  static void SetUpTestSuite() {
    BaseFunc_SetCharCodeFormat(65001);
    Window_LogSystemInfo();
    system_ = WindowState.system;
  }

  // Restores the system data and the settings but not the input counters, so tests that count
  // clicks or log entries start from the current value. Tests that loop over cases also call this
  // by hand, paired with TearDown.
  void SetUp() override {
    WindowState.system = system_;
    WindowState.settings = WindowSettings{};
    WindowState.settings.windowMode = 1;
    SetMainScreenMode(640, 480, 32, 60);
    ReadCharacters();
  }

  // Also runs when the test opened no window or has already closed it, so Window_Terminate has to
  // cope with both. Draining afterwards keeps leftover messages out of the next test.
  void TearDown() override {
    Window_Terminate();
    DrainMessages();
  }

  // Uses EXPECT because the fatal ASSERT macros need a void function. After a failed start the
  // test goes on with whatever handle is stored. Draining delivers the messages queued during
  // creation before the caller checks anything.
  HWND Open() {
    EXPECT_EQ(Window_Initialize(), 0);
    DrainMessages();
    return WindowState.windowHandle;
  }

  static WindowSystemInfo system_;
};

WindowSystemInfo WindowTest::system_;

using RtlGetVersionFunction = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);

TEST_F(WindowTest, SystemInformationNamesTheVersionProcessorsAndOs) {
  RTL_OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  // RtlGetVersion reports the real version, while GetVersionEx can report an older one depending
  // on the program's manifest. The step through void* avoids compiler warnings about casting
  // between unrelated function types.
  auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  ASSERT_NE(rtlGetVersion, nullptr);
  rtlGetVersion(&version);
  // Expected name and code by version number. Windows 11 also reports 10.0 and so matches the last
  // row. Later tests use codes 265 and 268 from here to choose the behaviour of an older or newer
  // system.
  const struct {
    DWORD major, minor;
    const wchar_t* name;
    int code;
  } table[] = {{6, 1, L"Windows7", 265}, {6, 2, L"Windows8", 266}, {6, 3, L"Windows8.1", 267}, {10, 0, L"Windows10", 268}};
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  EXPECT_EQ(WindowState.system.logicalProcessorCount, static_cast<int>(info.dwNumberOfProcessors));
  bool known = false;
  for (const auto& row : table) {
    if (row.major != version.dwMajorVersion || row.minor != version.dwMinorVersion) continue;
    known = true;
    EXPECT_EQ(WindowState.system.osCode, row.code);
    wchar_t expected[256];
    // The service pack text comes last, so a system without one has two spaces before the closing
    // bracket.
    swprintf(expected, 256, L"%ls ( Build %d %ls )", row.name, static_cast<int>(version.dwBuildNumber),
             version.szCSDVersion);
    EXPECT_STREQ(WindowState.system.osText, expected);
  }
  // A version that matches no row would skip the comparisons above, so it is made to fail here
  // with its number.
  EXPECT_TRUE(known) << version.dwMajorVersion << "." << version.dwMinorVersion;
  const std::string log = ReadFile("Log.txt");
  EXPECT_NE(log.find(u8"システムの情報を出力します\r\n"), std::string::npos);
  EXPECT_NE(log.find(u8"\tZAredav Ver3.24a\r\n"), std::string::npos);
  EXPECT_NE(log.find(u8"\t論理プロセッサの数 : " + std::to_string(info.dwNumberOfProcessors) + "\r\n"),
            std::string::npos);
  EXPECT_NE(log.find(u8"\tＯＳ  Windows"), std::string::npos);
}

// ---- Creation ---------------------------------------------------------------------------

TEST_F(WindowTest, UntitledWindowShowsTheLibraryNameAndDefaultClass) {
  HWND window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(FindWindowW(L"D123987X", L"ZaZuz"), window);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(WindowState.active, 1);
  const std::string log = ReadFile("Log.txt");
  for (const char* line : {u8"ソフトの二重起動検査... 二重起動はされていませんでした", u8"ウインドウクラスを登録します... 登録に成功しました",
                           u8"ウインドウモード起動用のウインドウを作成します", u8"ウインドウの作成に成功しました",
                           u8"ウインドウを表示します", u8"ＩＭＥを無効にしました"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
}

TEST_F(WindowTest, TitleSetBeforeStartNamesWindowAndClass) {
  Window_SetTitle(u8"テスト窓");
  HWND window = Open();
  EXPECT_EQ(FindWindowW(L"テスト窓", L"テスト窓"), window);
  // A window class name is fixed at registration, so a title set later can change only the
  // caption.
  Window_SetTitle(u8"次の題");
  wchar_t text[64];
  GetWindowTextW(window, text, 64);
  EXPECT_STREQ(text, L"次の題");
}

TEST_F(WindowTest, OverlongTitleIsCutTo255CharactersAndTerminated) {
  std::string title(300, 'a');
  EXPECT_EQ(Window_SetTitle(title.c_str()), 0);
  // The conversion to wstring stops at the terminator, so one comparison proves both the length of
  // 255 and the terminating zero.
  EXPECT_EQ(std::wstring(WindowState.settings.title), std::wstring(255, L'a'));
}

// Expected styles for one index. `style` leaves out WS_VISIBLE, which the test adds, and the bits
// cleared by kStyleMask. `toolWindow` is either WS_EX_TOOLWINDOW or 0, the only extended bit
// compared.
struct StyleCase {
  int index;
  DWORD style;
  DWORD toolWindow;
};

TEST_F(WindowTest, EachStyleIndexGivesItsStyleAndTheScreenSizedClient) {
  // The values combine WS_POPUP (0x80000000), WS_CAPTION (0x00C00000), WS_SYSMENU (0x00080000),
  // WS_MINIMIZEBOX (0x00020000) and WS_MAXIMIZEBOX (0x00010000). Index 0, for example, has all but
  // the last. Index 8 is absent because it starts maximised, so its client area is not the screen
  // size; it has its own test.
  const StyleCase cases[] = {
      {0, 0x80CA0000, 0},   {1, 0x80080000, 0}, {2, 0x80080000, 0}, {3, 0x80CA0000, WS_EX_TOOLWINDOW},
      {4, 0x80080000, WS_EX_TOOLWINDOW}, {5, 0x80C80000, 0}, {6, 0x80CA0000, 0}, {7, 0x80CB0000, 0},
      {9, 0x80CA0000, 0},   {10, 0x80CB0000, 0}, {11, 0x80C00000, 0},
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.index);
    // The framework wraps the whole test only once, so each case resets the settings and closes
    // its window itself. If an ASSERT leaves the loop early, the fixture's own TearDown closes the
    // window.
    SetUp();
    ASSERT_EQ(Window_SetStyleMode(c.index), 0);
    HWND window = Open();
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & kStyleMask, c.style | WS_VISIBLE);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)) & WS_EX_TOOLWINDOW, c.toolWindow);
    const SIZE client = ClientSize(window);
    EXPECT_EQ(client.cx, 640);
    EXPECT_EQ(client.cy, 480);
    TearDown();
  }
}

TEST_F(WindowTest, StyleEightStartsMaximised) {
  Window_SetStyleMode(8);
  HWND window = Open();
  EXPECT_TRUE(IsZoomed(window));
  // WS_MAXIMIZE (0x01000000) joins the caption and button bits. Only these bits are required, and
  // others may be set as well.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & 0x81CB0000u, 0x81CB0000u);
}

TEST_F(WindowTest, ResizableAddsTheThickFrame) {
  Window_SetResizable(1, 1);
  HWND window = Open();
  // The thick frame is added to the bits of style 0. The client width checked next must stay 640,
  // so a wider frame has to enlarge the outer window.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & kStyleMask, 0x80CA0000u | WS_VISIBLE | WS_THICKFRAME);
  EXPECT_EQ(ClientSize(window).cx, 640);
}

TEST_F(WindowTest, StyleChangeAtRunTimeKeepsTheClientSize) {
  HWND window = Open();
  ASSERT_EQ(Window_SetStyleMode(2), 0);
  DrainMessages();
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & kStyleMask, 0x80080000u | WS_VISIBLE);
  const SIZE client = ClientSize(window);
  EXPECT_EQ(client.cx, 640);
  EXPECT_EQ(client.cy, 480);
}

TEST_F(WindowTest, StyleIndexOutsideTheTableIsRefused) {
  Window_SetStyleMode(5);
  // Valid indexes run from 0 to 11, so 12 and -1 are the nearest values on either side. A refused
  // call must leave the earlier choice of 5 in place.
  EXPECT_EQ(Window_SetStyleMode(12), -1);
  EXPECT_EQ(Window_SetStyleMode(-1), -1);
  EXPECT_EQ(WindowState.settings.styleIndex, 5);
}

TEST_F(WindowTest, FullScreenWindowIsATopmostPopup) {
  Window_SetWindowModeFlag(0);
  HWND window = Open();
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & WS_POPUP, static_cast<DWORD>(WS_POPUP));
  // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so a zero result rules out a plain
  // border too.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & WS_CAPTION, 0u);
  EXPECT_NE(static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)) & WS_EX_TOPMOST, 0u);
  EXPECT_EQ(WindowState.mouseVisible, 0);
}

// The expected top-left corner of a centred window, worked out from the
// desktop and the task bar.
POINT ExpectedCentre(SIZE size) {
  // The task bar is assigned to the screen edge it spans, and that strip is cut from the area. On
  // a 1920x1080 screen with a bar from y = 1040 down, the area ends at 1040, and a 646x509 window
  // belongs at ((1920 - 646) / 2, (1040 - 509) / 2) = (637, 265). Without a task bar window the
  // whole screen counts.
  const int w = GetSystemMetrics(SM_CXSCREEN);
  const int h = GetSystemMetrics(SM_CYSCREEN);
  RECT area{0, 0, w, h};
  if (HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr)) {
    RECT bar;
    GetWindowRect(tray, &bar);
    if (bar.left <= 0 && bar.top <= 0 && bar.right >= w) {
      area.top = bar.bottom;
    } else if (bar.left <= 0 && bar.top > 0 && bar.right >= w && bar.bottom >= h) {
      area.bottom = bar.top;
    } else if (bar.left <= 0 && bar.top <= 0 && bar.bottom >= h) {
      area.left = bar.right;
    } else if (bar.left > 0 && bar.top <= 0 && bar.right >= w && bar.bottom >= h) {
      area.right = bar.left;
    } else {
      // A bar that spans none of the four edges, such as one that does not reach across the
      // screen, leaves the choice to the system's work area.
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    }
  }
  return {area.left + (area.right - area.left - size.cx) / 2, area.top + (area.bottom - area.top - size.cy) / 2};
}

TEST_F(WindowTest, WindowIsCentredOnTheDesktopClearOfTheTaskBar) {
  HWND window = Open();
  RECT r;
  GetWindowRect(window, &r);
  // The outer size is passed, because the window is centred with its frame and caption included.
  const POINT expected = ExpectedCentre({r.right - r.left, r.bottom - r.top});
  EXPECT_EQ(r.left, expected.x);
  EXPECT_EQ(r.top, expected.y);
  EXPECT_EQ(WindowState.windowRect.left, r.left);
  RECT client;
  GetClientRect(window, &client);
  // clientRect is kept in screen coordinates, while GetClientRect starts at 0, 0. The client
  // origin therefore has to be converted before the two can be compared.
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  EXPECT_EQ(WindowState.clientRect.left, origin.x);
  EXPECT_EQ(WindowState.clientRect.top, origin.y);
}

TEST_F(WindowTest, RequestedPositionPlacesTheWindowOnce) {
  HWND window = Open();
  Window_SetPosition(10, 20);
  DrainMessages();
  RECT r;
  GetWindowRect(window, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  // The request is used up once the window has moved, so it does not force the same position again
  // later.
  EXPECT_EQ(WindowState.settings.positionRequested, 0);
  int x, y;
  Window_GetPosition(&x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
}

// ---- Scale ---------------------------------------------------------------------------------

TEST_F(WindowTest, CallerScaleSizesTheClientAndWinsOverTheDisplayDpi) {
  SetMainScreenMode(320, 240, 32, 60);
  // A negative vertical scale means the same as the horizontal one, so -1.0 is stored as 2.0.
  Window_SetDisplayScale(2.0, -1.0);
  EXPECT_EQ(WindowState.settings.displayScaleY, 2.0);
  HWND window = Open();
  const SIZE client = ClientSize(window);
  EXPECT_EQ(client.cx, 640);
  EXPECT_EQ(client.cy, 480);
  // A click 101, 51 pixels into the client area is screen pixel 50, 25.
  int x, y;
  Window_ClientToScreenImage(WindowState.clientRect.left + 101, WindowState.clientRect.top + 51, &x, &y);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 25);
}

TEST_F(WindowTest, ScaleChangeAtRunTimeResizesTheClient) {
  HWND window = Open();
  Window_SetDisplayScale(1.5, 1.25);
  DrainMessages();
  const SIZE client = ClientSize(window);
  // 640 * 1.5 = 960 and 480 * 1.25 = 600. The two factors differ so that mixing up the axes would
  // show.
  EXPECT_EQ(client.cx, 960);
  EXPECT_EQ(client.cy, 600);
  double x, y;
  EXPECT_EQ(Window_GetDisplayScale(&x, &y), 1.5);
  EXPECT_EQ(y, 1.25);
}

TEST_F(WindowTest, WithoutCallerScaleA96DpiDisplayKeepsScaleOne) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  HWND window = Open();
  // The expected width follows the real display, so the test also holds at other settings: 96 DPI
  // gives 640 and 120 DPI gives 800.
  EXPECT_EQ(ClientSize(window).cx, static_cast<int>(640 * dpi / 96.0));
}

// Replaces the system's DPI query. The unequal values scale the axes differently: 640 * 144 / 96 =
// 960 and 480 * 120 / 96 = 600.
HRESULT WINAPI HighDpiForMonitor(HMONITOR, MONITOR_DPI_TYPE, UINT* x, UINT* y) {
  *x = 144;
  *y = 120;
  return S_OK;
}

// A display of another DPI than 96 scales the window by it.
TEST_F(WindowTest, AHighDpiDisplayScalesTheWindow) {
  WinAPIFunctions& t = WinAPI_Table();
  const auto real = t.GetDpiForMonitorFunc;
  t.GetDpiForMonitorFunc = HighDpiForMonitor;
  // The display data must be collected again while the replacement is installed, because the
  // window takes its DPI from there.
  ASSERT_EQ(Graphics_Display_CollectInfo_Platform(), 0);
  HWND window = Open();
  t.GetDpiForMonitorFunc = real;
  const SIZE client = ClientSize(window);
  // Closes the window and collects the real display data before the checks, so later tests do not
  // inherit the false DPI. The client size was measured above, while the window still existed.
  Window_Terminate();
  DrainMessages();
  ASSERT_EQ(Graphics_Display_CollectInfo_Platform(), 0);
  EXPECT_EQ(client.cx, 960);
  EXPECT_EQ(client.cy, 600);
}

// One drag of a border. The proposed and expected sizes are client sizes; the test adds the frame
// itself. `fit` is the second argument of Window_SetResizable and ties the picture's shape to the
// window.
struct SizingCase {
  const char* name;
  int fit;
  WPARAM edge;
  int proposedWidth;
  int proposedHeight;
  int width;
  int height;
  double scale;  // 0: unchanged
};

TEST_F(WindowTest, DraggingABorderKeepsTheLimitsAndTheShape) {
  // With fit, the dragged side sets the scale: 800 / 640 = 1.25 makes the height 600. At a corner
  // the larger scale wins: 700 / 640 gives a height of 525, above the proposed 500. The 10x10 case
  // stops at the least height of 16, where 16 * 640 / 480 = 21.3 gives the width 21. Without fit
  // each side is limited separately, to at least 16 and at most the screen size.
  const SizingCase cases[] = {
      {"fit, right edge to 800", 1, WMSZ_RIGHT, 800, 480, 800, 600, 1.25},
      {"fit, bottom edge to 240", 1, WMSZ_BOTTOM, 640, 240, 320, 240, 0.5},
      {"fit, corner to 10x10", 1, WMSZ_BOTTOMRIGHT, 10, 10, 21, 16, 21.0 / 640},
      {"fit, corner wider than high", 1, WMSZ_TOPLEFT, 700, 500, 700, 525, 700.0 / 640},
      {"no fit, beyond the screen size", 0, WMSZ_BOTTOMRIGHT, 900, 900, 640, 480, 0},
      {"no fit, below 16", 0, WMSZ_LEFT, 5, 300, 16, 300, 0},
  };
  for (const SizingCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Window_SetResizable(1, c.fit);
    HWND window = Open();
    RECT outer, inner;
    GetWindowRect(window, &outer);
    GetClientRect(window, &inner);
    // WM_SIZING works on outer rectangles, so the frame is measured on the real window, added to
    // the proposal and subtracted from the answer.
    const int frameWidth = (outer.right - outer.left) - inner.right;
    const int frameHeight = (outer.bottom - outer.top) - inner.bottom;
    RECT proposed{100, 100, 100 + c.proposedWidth + frameWidth, 100 + c.proposedHeight + frameHeight};
    const RECT before = proposed;
    // The procedure corrects the rectangle in place. The window itself is not resized by this
    // message.
    SendMessageW(window, WM_SIZING, c.edge, reinterpret_cast<LPARAM>(&proposed));
    EXPECT_EQ(proposed.right - proposed.left - frameWidth, c.width);
    EXPECT_EQ(proposed.bottom - proposed.top - frameHeight, c.height);
    // The dragged corner moves, the opposite one stays.
    const bool left = c.edge == WMSZ_LEFT || c.edge == WMSZ_TOPLEFT || c.edge == WMSZ_BOTTOMLEFT;
    EXPECT_EQ(left ? proposed.right : proposed.left, left ? before.right : before.left);
    if (c.scale > 0) {
      double x, y;
      Window_GetDisplayScale(&x, &y);
      EXPECT_DOUBLE_EQ(x, c.scale);
      EXPECT_DOUBLE_EQ(y, c.scale);
    }
    TearDown();
  }
}

// ---- Second instance ---------------------------------------------------------------------

// Runs only as the child process started by the test below.
TEST(WindowSecondInstance, ChildIsRefused) {
  // The variable is set only for the child. In an ordinary run no other window exists, so the
  // start would succeed and the checks below would fail.
  if (!std::getenv("ZUZI_WINDOW_SECOND")) GTEST_SKIP() << "started by DoubleStartIsRefused";
  // This test has no fixture, so windowed mode is set by hand.
  WindowState.settings.windowMode = 1;
  EXPECT_EQ(Window_Initialize(), -1);
  EXPECT_EQ(WindowState.quit, 1);
  EXPECT_EQ(WindowState.windowHandle, nullptr);
}

TEST_F(WindowTest, SecondInstanceIsRefusedWithTheLogLine) {
  HWND window = Open();
  ASSERT_NE(window, nullptr);
  // The child runs in its own directory and so writes a separate log. An old log is deleted first,
  // or a line from an earlier run could satisfy the search below.
  CreateDirectoryW(L"second", nullptr);
  DeleteFileW(L"second\\Log.txt");
  bool ended;
  DWORD code;
  {
    test_support::ChildEnvironment marker(L"ZUZI_WINDOW_SECOND", L"1");
    test_support::ChildProcess child(test_support::SelfCommand(L"WindowSecondInstance.*"), L"second");
    // The child's window start must not wait on this window: pump meanwhile.
    DrainMessages();
    ended = child.Wait(60000, DrainMessages);
    code = child.Finish(0);
  }
  ASSERT_TRUE(ended);
  // The exit code carries the child's own checks back to this test. A skipped child would also
  // return 0, so the log line below is what proves that it tried to start.
  EXPECT_EQ(code, 0u);
  const std::string log = ReadFile("second/Log.txt");
  EXPECT_NE(log.find(u8"ソフトの二重起動検査... 二重起動されています、ソフトを終了します\r\n"), std::string::npos) << log;
  // The check for a running instance comes before class registration, so a refused child must not
  // reach that step.
  EXPECT_EQ(log.find(u8"ウインドウクラスを登録します"), std::string::npos);
  EXPECT_TRUE(IsWindow(window));
}

// ---- Window procedure ----------------------------------------------------------------------

TEST_F(WindowTest, CloseMessageDestroysTheWindowAndRaisesTheCloseRequest) {
  HWND window = Open();
  EXPECT_EQ(Window_GetCloseRequestFlag(0), 0);
  EXPECT_EQ(SendMessageW(window, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(WindowState.closeState, 4);
  // The request outlives the window: the flag was 0 before the message and reads 1 after the
  // handle has become invalid.
  EXPECT_EQ(Window_GetCloseRequestFlag(0), 1);
  EXPECT_EQ(WindowState.windowDestroyed, 1);
  EXPECT_EQ(WindowState.quit, 1);
  const std::string log = ReadFile("Log.txt");
  EXPECT_NE(log.find(u8"ウインドウを閉じようとしています"), std::string::npos);
  EXPECT_NE(log.find(u8"ソフトを終了する準備が整いました"), std::string::npos);
}

TEST_F(WindowTest, TerminateClosesTheWindowAndUnregistersTheClass) {
  HWND window = Open();
  EXPECT_EQ(Window_Terminate(), 0);
  EXPECT_FALSE(IsWindow(window));
  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  // Registering a class name that is still registered fails, so without this step a second start
  // in the same process would not work.
  EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), L"D123987X", &info));
  EXPECT_NE(ReadFile("Log.txt").find(u8"ウィンドウ関連の終了処理... 完了"), std::string::npos);
}

TEST_F(WindowTest, SystemMessagesAreSwallowedOrRefused) {
  HWND window = Open();
  EXPECT_EQ(SendMessageW(window, WM_SYSCHAR, 'a', 0), 0);
  // The answer 1 refuses the command instead of passing it on, so neither the screen saver nor the
  // monitor's power saving starts.
  EXPECT_EQ(SendMessageW(window, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
  EXPECT_EQ(SendMessageW(window, WM_SYSCOMMAND, SC_MONITORPOWER, 2), 1);
  EXPECT_TRUE(IsWindow(window));
}

TEST_F(WindowTest, EditingKeysBecomeControlCharacters) {
  HWND window = Open();
  // These keys are stored as control characters straight from WM_KEYDOWN. A letter such as 'A'
  // must store nothing there, because its character arrives by WM_CHAR and would otherwise be
  // entered twice.
  const struct {
    WPARAM key;
    wchar_t character;
  } cases[] = {{VK_DELETE, 0x10}, {VK_LEFT, 0x1D}, {VK_RIGHT, 0x1C}, {VK_UP, 0x1E}, {VK_DOWN, 0x1F},
               {VK_HOME, 0x1A},   {VK_END, 0x19},  {VK_PRIOR, 0x17}, {VK_NEXT, 0x15}};
  for (const auto& c : cases) {
    SendMessageW(window, WM_KEYDOWN, c.key, 0);
    EXPECT_EQ(ReadCharacters(), std::wstring(1, c.character)) << c.key;
  }
  SendMessageW(window, WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(ReadCharacters(), L"");
}

TEST_F(WindowTest, CharacterMessagesAreFilteredAndStored) {
  HWND window = Open();
  const struct {
    wchar_t sent;
    const wchar_t* stored;
  } cases[] = {{L'x', L"x"},   {0x0A, L"\r"},     {0x02, L""},      {0x08, L"\b"}, {0x1B, L"\x1b"},
               {0x7F, L"\x7f"}, {L'ä', L"ä"}, {0x05, L""},      {0x16, L"\x16"}};
  for (const auto& c : cases) {
    // Clears the character the duplicate check compares with, so an empty result comes from the
    // filter alone. A line feed is stored as a carriage return, while 0x02 and 0x05 are dropped.
    WindowState.input.lastCharacter = 0;
    SendMessageW(window, WM_CHAR, c.sent, 0);
    EXPECT_EQ(ReadCharacters(), c.stored) << static_cast<int>(c.sent);
  }
}

TEST_F(WindowTest, BeforeWindows10EveryCharacterIsKept) {
  HWND window = Open();
  // 265 is the Windows 7 code, which turns duplicate dropping off even when the test runs on a
  // newer system. SetUp restores the real code for the next test.
  WindowState.system.osCode = 265;
  for (int i = 0; i < 3; i++) SendMessageW(window, WM_CHAR, 'q', 0);
  for (int i = 0; i < 2; i++) SendMessageW(window, WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(ReadCharacters(), L"qqq\x1d\x1d");
}

TEST_F(WindowTest, OnWindows10QuickDuplicatesAreDroppedButAutoRepeatIsKept) {
  HWND window = Open();
  WindowState.system.osCode = 268;
  EXPECT_EQ(Burst(window, WM_CHAR, 'q', 6), L"q");
  EXPECT_EQ(Burst(window, WM_KEYDOWN, VK_LEFT, 3), L"\x1d");
  // Held keys repeat with bit 30 set: every repeat counts.
  const LPARAM repeat = 1 << 30;
  for (int i = 0; i < 3; i++) SendMessageW(window, WM_CHAR, 'r', repeat);
  EXPECT_EQ(ReadCharacters(), L"rrr");
  // Waits past the 40 ms, so the same character without the repeat bit counts as a new key press.
  Sleep(60);
  SendMessageW(window, WM_CHAR, 'r', 0);
  EXPECT_EQ(ReadCharacters(), L"r");
}

TEST_F(WindowTest, ButtonMessagesStoreClicksAndEventsInScreenPixels) {
  SetMainScreenMode(320, 240, 32, 60);
  Window_SetDisplayScale(2.0, 2.0);
  HWND window = Open();
  // Buttons are numbered 1, 2 and 4, and the state is 0 for a press and 1 for a release. At scale
  // 2 the client point 21, 41 becomes screen pixel 10, 20, with the halves cut off.
  const struct {
    UINT message;
    int button;
    int state;
  } cases[] = {{WM_LBUTTONDOWN, 1, 0}, {WM_LBUTTONUP, 1, 1}, {WM_RBUTTONDOWN, 2, 0},
               {WM_RBUTTONUP, 2, 1},   {WM_MBUTTONDOWN, 4, 0}, {WM_MBUTTONUP, 4, 1}};
  int clicks = WindowState.input.clickCount;
  for (const auto& c : cases) {
    const int before = WindowState.input.mouseLogCount;
    SendMessageW(window, c.message, 0, Point(21, 41));
    ASSERT_EQ(WindowState.input.mouseLogCount, before + 1);
    // The log is a ring: the count keeps growing and its remainder gives the slot, so `before` is
    // the index of the entry just written.
    const WindowMouseEvent& event = WindowState.input.mouseLog[before % kWindowMouseLogSize];
    EXPECT_EQ(event.button, c.button);
    EXPECT_EQ(event.state, c.state);
    EXPECT_EQ(event.x, 10);
    EXPECT_EQ(event.y, 20);
    // Both presses and releases enter the log, but only a press counts as a click.
    if (c.state == 0) {
      EXPECT_EQ(WindowState.input.clickCount, ++clicks);
      EXPECT_EQ(WindowState.input.lastClick.button, c.button);
    }
  }
  const int before = WindowState.input.mouseLogCount;
  SendMessageW(window, WM_MOUSEMOVE, 0, Point(5, 5));
  EXPECT_EQ(WindowState.input.mouseLogCount, before);
}

TEST_F(WindowTest, WheelSumsRestartWhenTheDirectionTurns) {
  HWND window = Open();
  // A turn of direction discards the old sum: after 240, a step of -120 gives -120 and not 120.
  // Steps smaller than one notch of 120 are added unrounded.
  const struct {
    int delta;
    int sum;
  } steps[] = {{120, 120}, {120, 240}, {-120, -120}, {-120, -240}, {60, 60}, {-1, -1}};
  for (const auto& s : steps) {
    SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(s.delta)), 0);
    EXPECT_EQ(WindowState.input.wheelVertical, s.sum) << s.delta;
  }
  SendMessageW(window, WM_MOUSEHWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), 0);
  EXPECT_EQ(WindowState.input.wheelHorizontal, -240);
  // The two wheels keep separate sums, so the horizontal turn leaves the vertical one at its last
  // value.
  EXPECT_EQ(WindowState.input.wheelVertical, -1);
}

TEST_F(WindowTest, MessageHookMaySwallowAMessage) {
  // The hook is a plain function pointer, so the lambda cannot capture and counts in a static,
  // which is reset for repeated runs.
  static int seen;
  seen = 0;
  Window_SetUserMessageHook([](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message != WM_CLOSE) return 0;
    seen++;
    // The returned value replaces normal handling only when this flag is set. Other messages
    // return 0 without it and are processed as usual, so the window can still be created.
    Window_SetMessageHookHandled(1);
    return 77;
  });
  HWND window = Open();
  EXPECT_EQ(SendMessageW(window, WM_CLOSE, 0, 0), 77);
  EXPECT_EQ(seen, 1);
  EXPECT_TRUE(IsWindow(window));
  // Removed before TearDown, so the window closes without the hook swallowing messages.
  Window_SetUserMessageHook(nullptr);
}

// ---- Activation, size and paint --------------------------------------------------------------

TEST_F(WindowTest, ActivationMessagesFollowFocusAndMinimising) {
  HWND window = Open();
  // The low word holds the activation state and the high word tells whether the window is
  // minimised. Activation of a minimised window therefore counts as inactive.
  const struct {
    WPARAM wParam;
    int active;
  } steps[] = {{WA_INACTIVE, 0}, {MAKEWPARAM(WA_ACTIVE, 1), 0}, {WA_ACTIVE, 1}, {WA_CLICKACTIVE, 1}, {WA_INACTIVE, 0},
               {WA_CLICKACTIVE, 1}};
  for (const auto& s : steps) {
    SendMessageW(window, WM_ACTIVATE, s.wParam, 0);
    EXPECT_EQ(Window_GetActiveFlag(), s.active) << s.wParam;
    EXPECT_EQ(WindowState.inActivation, 0);
  }
}

TEST_F(WindowTest, ActivationDuringAPumpIsQueuedInOrder) {
  HWND window = Open();
  // While a pump is marked as running, activation messages are stored for later instead of being
  // applied, so the active flag still reads 1 at the end. Of the three messages two are queued:
  // the focus loss and the application's deactivation, recognised by its lParam of 5. The
  // application's activation adds no entry.
  WindowState.inPump = 1;
  SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
  SendMessageW(window, WM_ACTIVATEAPP, 0, 5);
  SendMessageW(window, WM_ACTIVATEAPP, 1, 0);
  WindowState.inPump = 0;
  const WindowActivationQueue& queue = WindowState.activationQueue;
  ASSERT_EQ(queue.count, 2);
  EXPECT_EQ(queue.entries[queue.head].wParam, static_cast<uint32_t>(WA_INACTIVE));
  EXPECT_EQ(queue.entries[queue.head].applicationActivation, 0);
  EXPECT_EQ(queue.entries[(queue.head + 1) % kWindowActivationQueueSize].applicationActivation, 1);
  EXPECT_EQ(queue.entries[(queue.head + 1) % kWindowActivationQueueSize].lParam, 5);
  EXPECT_EQ(Window_GetActiveFlag(), 1);
}

TEST_F(WindowTest, MinimiseAndRestoreUpdateTheFlags) {
  HWND window = Open();
  ShowWindow(window, SW_MINIMIZE);
  DrainMessages();
  EXPECT_EQ(WindowState.minimised, 1);
  EXPECT_EQ(WindowState.maximised, 0);
  ShowWindow(window, SW_RESTORE);
  DrainMessages();
  EXPECT_EQ(WindowState.minimised, 0);
  EXPECT_EQ(ClientSize(window).cx, 640);
}

TEST_F(WindowTest, MenuAndSizeLoopsBehaveAsFocusLossUntilTheyEnd) {
  HWND window = Open();
  const UINT enters[] = {WM_ENTERSIZEMOVE, WM_ENTERMENULOOP, WM_NCRBUTTONDOWN};
  for (UINT enter : enters) {
    SendMessageW(window, enter, 0, 0);
    EXPECT_EQ(WindowState.modalLoop, 1) << enter;
    EXPECT_EQ(Window_GetActiveFlag(), 0) << enter;
    // A right press on the frame has no end message of its own here and is ended by
    // WM_EXITSIZEMOVE, like a move or resize.
    SendMessageW(window, enter == WM_ENTERMENULOOP ? WM_EXITMENULOOP : WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(WindowState.modalLoop, 0) << enter;
    EXPECT_EQ(Window_GetActiveFlag(), 1) << enter;
  }
  WindowState.inPump = 1;
  SendMessageW(window, WM_ENTERSIZEMOVE, 0, 0);
  SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
  WindowState.inPump = 0;
  // During a pump, entering and leaving the loop together queue one entry, not two.
  EXPECT_EQ(WindowState.activationQueue.count, 1);
}

TEST_F(WindowTest, PaintBeforeStartFillsBlackAndMarksThePresent) {
  HWND window = Open();
  WindowPaintedSincePresent = 0;
  InvalidateRect(window, nullptr, FALSE);
  // UpdateWindow sends WM_PAINT directly, past the queue, so the results can be checked without
  // draining messages.
  UpdateWindow(window);
  EXPECT_EQ(WindowPaintedSincePresent, 1);
  EXPECT_EQ(WindowState.inPaint, 0);
  HDC dc = GetDC(window);
  EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 0, 0));
  ReleaseDC(window, dc);
}

TEST_F(WindowTest, ChangeWindowModeWithTheCurrentModeOnlyLogs) {
  HWND window = Open();
  const std::string before = ReadFile("Log.txt");
  EXPECT_EQ(ChangeWindowMode(1), 0);
  // The log grows at its end, so cutting off the earlier length leaves just the lines this call
  // wrote.
  const std::string added = ReadFile("Log.txt").substr(before.size());
  EXPECT_NE(added.find(u8"ChangeWindowMode実行 "), std::string::npos);
  EXPECT_EQ(added.find(u8"ウインドウモードフラグ"), std::string::npos);
  EXPECT_TRUE(IsWindow(window));
}

}  // namespace
