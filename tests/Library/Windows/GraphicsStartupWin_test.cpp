// The display table and the software path's display-mode change on Wine's
// displays, with stand-ins in the system table where a display must answer
// otherwise (another DPI, refresh rate or colour depth, a refused change).
#include "Windows/GraphicsStartupWin.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Core/Log.h"
#include "Graphics/GraphicsScreen.h"
#include "Support/TestSupport.h"
#include "Windows/WinAPI.h"

using test_support::ReadLog;

namespace {

// What the stand-in device contexts report instead of the display; 0 keeps
// the display's own value.
struct DeviceCapsOverride {
  int bits = 0, refresh = -1, dpiX = 0, dpiY = 0;
};
DeviceCapsOverride g_caps;
WinAPIFunctions g_real;

int WINAPI StandInDeviceCaps(HDC dc, int index) {
  if (index == BITSPIXEL && g_caps.bits) return g_caps.bits;
  if (index == PLANES && g_caps.bits) return 1;
  if (index == VREFRESH && g_caps.refresh >= 0) return g_caps.refresh;
  if (index == LOGPIXELSX && g_caps.dpiX) return g_caps.dpiX;
  if (index == LOGPIXELSY && g_caps.dpiY) return g_caps.dpiY;
  return g_real.GetDeviceCapsFunc(dc, index);
}

HRESULT WINAPI StandInDpiForMonitor(HMONITOR, MONITOR_DPI_TYPE type, UINT* x, UINT* y) {
  if (type != MDT_EFFECTIVE_DPI) return E_INVALIDARG;
  *x = *y = 144;
  return S_OK;
}

// Every display change asked for, answered by the list of results (the
// last one repeats).
struct ChangeRecord {
  DEVMODEA mode;
  DWORD flags;
};
std::vector<ChangeRecord> g_changes;
std::vector<LONG> g_answers;

LONG WINAPI StandInChangeDisplaySettings(DEVMODEA* mode, DWORD flags) {
  g_changes.push_back({*mode, flags});
  const size_t i = g_changes.size() - 1;
  return g_answers.empty() ? DISP_CHANGE_SUCCESSFUL : g_answers[i < g_answers.size() ? i : g_answers.size() - 1];
}

class DisplayTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log starts afresh at its first line: offsets into it hold from here.
    Log_AddUTF16(L"DisplayTable\n");
    WinAPI_Prepare();
    g_real = WinAPI_Table();
    g_caps = DeviceCapsOverride{};
    g_changes.clear();
    g_answers.clear();
    WinAPI_Table().GetDeviceCapsFunc = StandInDeviceCaps;
    WinAPI_Table().ChangeDisplaySettingsAFunc = StandInChangeDisplaySettings;
    SetFullScreenResolutionSetting(0);
    ASSERT_EQ(SetMainScreenMode(640, 480, 32, 0), 0);
  }
  void TearDown() override {
    Graphics_Hardware_Terminate_Platform();
    WinAPI_Table() = g_real;
    Graphics_Display_ClearModeChanged();
    Graphics_Present.blankFrames = 0;
  }
  static const DisplayInfo& Display(int index) { return Graphics_Display_GetTable(nullptr)[index]; }
};

TEST_F(DisplayTable, EveryMonitorWithItsDpiAndModesOnce) {
  const size_t from = ReadLog().size();
  const int count = EnsureDisplayInfo();
  ASSERT_GE(count, 1);
  const std::string log = ReadLog().substr(from);
  EXPECT_NE(log.find(u8"モニターの数："), std::string::npos) << log;
  EXPECT_NE(log.find("96x96dpi"), std::string::npos) << log;
  for (int display = 0; display < count; ++display) {
    SCOPED_TRACE(display);
    EXPECT_EQ(Display(display).dpiX, 96);
    EXPECT_EQ(Display(display).dpiY, 96);
    const int modes = GetDisplayModeCount(display);
    ASSERT_GT(modes, 0);
    std::set<std::tuple<int, int, int, int>> seen;
    for (int i = 0; i < modes; ++i) {
      DisplayModeEntry mode{};
      ASSERT_EQ(GetDisplayModeEntry(&mode, i, display), 0);
      EXPECT_GE(mode.colorBits, 16);
      EXPECT_GT(mode.width, 0);
      EXPECT_TRUE(seen.insert({mode.width, mode.height, mode.colorBits, mode.refreshRate}).second) << i;
    }
    for (const int outside : {-1, modes}) {
      DisplayModeEntry mode{1, 1, 1, 1};
      EXPECT_EQ(GetDisplayModeEntry(&mode, outside, display), -1);
      EXPECT_EQ(mode.width, -1);
      EXPECT_EQ(mode.height, -1);
      EXPECT_EQ(mode.colorBits, -1);
      EXPECT_EQ(mode.refreshRate, -1);
    }
  }
  EXPECT_EQ(GetDisplayModeCount(-1), -1);
  EXPECT_EQ(GetDisplayModeCount(count), -1);
  DisplayModeEntry mode{};
  EXPECT_EQ(GetDisplayModeEntry(&mode, 0, count), -1);
  EXPECT_EQ(mode.width, -1);
}

// The per-monitor DPI where the system has the call, the display's own
// where it has not.
TEST_F(DisplayTable, DpiPerMonitorOrFromTheDisplay) {
  WinAPI_Table().GetDpiForMonitorFunc = StandInDpiForMonitor;
  ASSERT_EQ(Graphics_Display_CollectInfo_Platform(), 0);
  EXPECT_EQ(Display(0).dpiX, 144);
  EXPECT_EQ(Display(0).dpiY, 144);
  int dpiX = 0, dpiY = 0;
  ASSERT_EQ(Graphics_Display_GetChosen(nullptr, &dpiX, &dpiY), 0);
  EXPECT_EQ(dpiX, 144);

  WinAPI_Table().GetDpiForMonitorFunc = nullptr;
  g_caps.dpiX = 120;
  g_caps.dpiY = 144;
  const size_t from = ReadLog().size();
  ASSERT_EQ(Graphics_Display_CollectInfo_Platform(), 0);
  EXPECT_EQ(Display(0).dpiX, 120);
  EXPECT_EQ(Display(0).dpiY, 144);
  EXPECT_EQ(ReadLog().find("dpi", from), std::string::npos);
}

TEST_F(DisplayTable, RefreshRatesBelowTwentyAreUnknown) {
  const struct { int reported, expected; } cases[] = {{0, -1}, {1, -1}, {19, -1}, {20, 20}, {60, 60}, {144, 144}};
  for (const auto& c : cases) {
    g_caps.refresh = c.reported;
    EXPECT_EQ(GetDisplayRefreshRate(), c.expected) << c.reported;
  }
}

// The DEVMODE of each attempt, the fall-backs in their order, the refusal of
// a depth the library does not draw, and what a change leaves behind.
TEST_F(DisplayTable, SoftwareDisplayModeChange) {
  constexpr DWORD kSize = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  ASSERT_EQ(kSize, 0x1C0000u);
  ASSERT_EQ(EnsureDisplayInfo() >= 1, true);
  const DisplayInfo& display = Display(Graphics_Display_GetSelectedIndex());

  size_t from = ReadLog().size();
  ASSERT_EQ(Graphics_Display_ChangeDisplayMode(), 0);
  ASSERT_EQ(g_changes.size(), 1u);
  const DEVMODEA& first = g_changes[0].mode;
  EXPECT_EQ(first.dmSize, 156);
  EXPECT_EQ(first.dmFields, kSize);
  EXPECT_EQ(first.dmBitsPerPel, 32u);
  EXPECT_EQ(static_cast<int>(first.dmPelsWidth), display.width);
  EXPECT_EQ(static_cast<int>(first.dmPelsHeight), display.height);
  EXPECT_EQ(g_changes[0].flags, static_cast<DWORD>(CDS_FULLSCREEN));
  EXPECT_EQ(Graphics_Display_IsModeChanged(), 1);
  EXPECT_EQ(Graphics_Present.blankFrames, 10);
  EXPECT_NE(ReadLog().find(u8"成功しました", from), std::string::npos);

  // A refresh rate goes with the first attempt only; with hardware
  // forbidden a last attempt asks for 32 bits.
  Graphics_Display_ClearModeChanged();
  g_changes.clear();
  g_answers = {DISP_CHANGE_FAILED};
  ASSERT_EQ(SetMainScreenMode(640, 480, 16, 75), 0);
  ASSERT_EQ(SetHardwareRenderingAllowed(0), 0);
  from = ReadLog().size();
  EXPECT_EQ(Graphics_Display_ChangeDisplayMode(), -1);
  ASSERT_EQ(SetHardwareRenderingAllowed(1), 0);
  ASSERT_EQ(g_changes.size(), 3u);
  EXPECT_EQ(g_changes[0].mode.dmFields, kSize | DM_DISPLAYFREQUENCY);
  EXPECT_EQ(g_changes[0].mode.dmFields, 0x5C0000u);
  EXPECT_EQ(g_changes[0].mode.dmDisplayFrequency, 75u);
  EXPECT_EQ(g_changes[0].mode.dmBitsPerPel, 16u);
  EXPECT_EQ(g_changes[1].mode.dmFields, kSize);
  EXPECT_EQ(g_changes[1].flags, 0u);
  EXPECT_EQ(g_changes[2].mode.dmBitsPerPel, 32u);
  EXPECT_EQ(Graphics_Display_IsModeChanged(), 0);
  EXPECT_NE(ReadLog().find(u8"画面モードの変更に失敗しました", from), std::string::npos);

  // A 24-bit display is refused before anything is asked of the system.
  g_changes.clear();
  g_caps.bits = 24;
  ASSERT_EQ(Graphics_Display_CollectInfo_Platform(), 0);
  from = ReadLog().size();
  EXPECT_EQ(Graphics_Display_ChangeDisplayMode(), -1);
  EXPECT_TRUE(g_changes.empty());
  EXPECT_NE(ReadLog().find(u8"ZAredavが対応していない画面カラーモードが指定されました", from), std::string::npos);
}

// Forbidding hardware through either switch means the software renderer.
TEST_F(DisplayTable, ForbiddenHardwareStaysSoftware) {
  for (const auto set : {&SetHardwareRenderingAllowed, &SetAllowHardwareRendering}) {
    ASSERT_EQ(set(0), 0);
    EXPECT_EQ(GetHardwareRenderingAllowed(), 0);
    ASSERT_EQ(set(1), 0);
    EXPECT_EQ(GetHardwareRenderingAllowed(), 1);
  }
}

}  // namespace
