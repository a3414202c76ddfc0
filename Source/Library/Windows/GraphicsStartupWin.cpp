/*
 * Starts, restores and ends graphics on Windows, and keeps a table of the displays with their
 * modes. The start tries a hardware back end and otherwise takes the software path, which sets up
 * DirectDraw for the vertical blank, changes the display mode if asked and then calibrates. A
 * restore first drains the asynchronous loads, then hands over to the selected back end or runs
 * the software sequence again. The table is built by counting the monitors, filling one record for
 * each and attaching modes by device name. It lives in the file's shared state until it is rebuilt
 * or graphics ends.
 */
#include "Windows/GraphicsStartupWin.h"

#include <cstring>
#include <cwchar>

#include "Core/ASyncLoad.h"
#include "Core/Log.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsScreen.h"
#include "Windows/DirectDrawWin.h"
#include "Windows/GraphicsBackendsWin.h"
#include "Windows/SystemWin.h"
#include "Windows/WinAPI.h"
#include "Windows/Window.h"

namespace {

// Owns the records and, through each record, its mode array. The count is the number of records
// allocated, so filled can be lower if fewer monitors answer the second enumeration. The primary
// index stays 0 when no monitor reports itself as primary.
struct DisplayTable {
  DisplayInfo* displays = nullptr;
  int count = 0;
  int primary = 0;
  int filled = 0;  // records filled by the enumeration so far
};
DisplayTable g_display;
// 1 once the software path changed the display mode.
int g_displayModeChanged = 0;

// The zeroed memory matters: a record that was not filled has a null mode list, which
// FreeDisplayTable can pass over.
void* HeapBlock(size_t bytes) {
  return WinAPI_Table().HeapAllocFunc(WinAPI_Table().GetProcessHeapFunc(), HEAP_ZERO_MEMORY, bytes);
}
void HeapRelease(void* block) {
  if (block) WinAPI_Table().HeapFreeFunc(WinAPI_Table().GetProcessHeapFunc(), 0, block);
}

// The mode arrays go first, because their pointers are stored in the records. The reset then makes
// a second call harmless and sets filled back to 0 for the next enumeration.
void FreeDisplayTable() {
  for (int i = 0; i < g_display.count && g_display.displays; ++i) HeapRelease(g_display.displays[i].modes);
  HeapRelease(g_display.displays);
  g_display = DisplayTable{};
}

BOOL CALLBACK CountMonitor(HMONITOR, HDC, LPRECT, LPARAM counter) {
  ++*reinterpret_cast<int*>(counter);
  return TRUE;
}

// With display scaling the plain resolution can be smaller than the real one, so the desktop size
// is read as well. A driver that gives no desktop size leaves the two equal.
void FillFromDeviceContext(DisplayInfo* d, HDC dc) {
  WinAPIFunctions& t = WinAPI_Table();
  d->width = t.GetDeviceCapsFunc(dc, HORZRES);
  d->height = t.GetDeviceCapsFunc(dc, VERTRES);
  d->desktopWidth = t.GetDeviceCapsFunc(dc, DESKTOPHORZRES);
  d->desktopHeight = t.GetDeviceCapsFunc(dc, DESKTOPVERTRES);
  if (d->desktopWidth <= 0 || d->desktopHeight <= 0) {
    d->desktopWidth = d->width;
    d->desktopHeight = d->height;
  }
  // The depth is the product of both values: 32 bits in 1 plane give 32, and 1 bit in 4 planes
  // gives 4.
  d->colorBits = t.GetDeviceCapsFunc(dc, BITSPIXEL) * t.GetDeviceCapsFunc(dc, PLANES);
  d->refreshRate = t.GetDeviceCapsFunc(dc, VREFRESH);
}

void LogDisplay(int index, const DisplayInfo& d) {
  Log_FormatUTF16(L"No.%d  モニター名：%s　%dx%d　%dbit　%dHz", index, d.deviceName, d.desktopWidth, d.desktopHeight,
                  d.colorBits, d.refreshRate);
}

BOOL CALLBACK FillMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM) {
  // A monitor connected after the count has no record, so the enumeration ends here instead of
  // writing past the array.
  if (g_display.filled >= g_display.count) return FALSE;
  // The slot is taken before the monitor is queried. If the query fails, the record stays zeroed
  // but still counts as filled.
  const int index = g_display.filled++;
  DisplayInfo& d = g_display.displays[index];
  MONITORINFOEXW info = {};
  // The larger size tells Windows that this is the extended structure, which is what makes it fill
  // in szDevice.
  info.cbSize = sizeof info;
  WinAPIFunctions& t = WinAPI_Table();
  if (!t.GetMonitorInfoWFunc(monitor, &info)) return TRUE;
  d.primary = (info.dwFlags & MONITORINFOF_PRIMARY) ? 1 : 0;
  if (d.primary) g_display.primary = index;
  d.rect = {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
  // This name is the key by which Graphics_Display_CollectInfo_Platform later finds the record
  // that a device's modes belong to.
  std::wcsncpy(d.deviceName, info.szDevice, 127);
  if (HDC dc = t.CreateDCWFunc(info.szDevice, nullptr, nullptr, nullptr)) {
    FillFromDeviceContext(&d, dc);
    // Systems without the per-monitor call have one DPI for every display.
    if (!t.GetDpiForMonitorFunc) {
      d.dpiX = t.GetDeviceCapsFunc(dc, LOGPIXELSX);
      d.dpiY = t.GetDeviceCapsFunc(dc, LOGPIXELSY);
    }
    t.DeleteDCFunc(dc);
  }
  d.monitor = monitor;
  UINT dpiX = 0, dpiY = 0;
  // If the per-monitor call exists but fails, both DPI fields keep their zeros and the log line
  // leaves the DPI out.
  if (t.GetDpiForMonitorFunc && t.GetDpiForMonitorFunc(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY) == S_OK) {
    d.dpiX = static_cast<int>(dpiX);
    d.dpiY = static_cast<int>(dpiY);
    Log_FormatUTF16(L"No.%d  モニター名：%s　%dx%d　%dbit　%dHz  %dx%ddpi", index, d.deviceName, d.desktopWidth,
                    d.desktopHeight, d.colorBits, d.refreshRate, d.dpiX, d.dpiY);
  } else {
    LogDisplay(index, d);
  }
  return TRUE;
}

// The device's modes of 16 bits or more, each (size, bits, rate) once.
int CollectModes(const wchar_t* device, DisplayInfo* d) {
  WinAPIFunctions& t = WinAPI_Table();
  DEVMODEW mode = {};
  mode.dmSize = sizeof mode;
  int total = 0;
  while (t.EnumDisplaySettingsWFunc(device, static_cast<DWORD>(total), &mode)) ++total;
  // The first pass gives an upper limit for the array, since skipped and repeated modes only lower
  // the number. One entry is allocated even for zero modes, so that a null block means a failed
  // allocation.
  auto* modes = static_cast<DisplayModeEntry*>(HeapBlock(sizeof(DisplayModeEntry) * (total > 0 ? total : 1)));
  if (!modes) return -1;
  int count = 0;
  // The bound on total keeps the second pass inside the array even if the list has grown since it
  // was counted.
  for (int i = 0; i < total && t.EnumDisplaySettingsWFunc(device, static_cast<DWORD>(i), &mode); ++i) {
    if (mode.dmBitsPerPel < 16) continue;
    const DisplayModeEntry entry = {static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
                                    static_cast<int>(mode.dmBitsPerPel), static_cast<int>(mode.dmDisplayFrequency)};
    // Windows can list modes that differ only in fields not kept here. Two entries of 1920x1080,
    // 32 bits, 60 Hz become one, while the same size at 75 Hz is stored separately.
    bool seen = false;
    for (int j = 0; j < count && !seen; ++j)
      seen = modes[j].width == entry.width && modes[j].height == entry.height && modes[j].colorBits == entry.colorBits &&
             modes[j].refreshRate == entry.refreshRate;
    if (!seen) modes[count++] = entry;
  }
  // The old list is released once the new one is complete, so a failed allocation above leaves the
  // record as it was.
  HeapRelease(d->modes);
  d->modes = modes;
  d->modeCount = count;
  return 0;
}

// The software path's display change: full screen at the chosen mode.
int ChangeDisplay(const DisplayModeEntry& chosen, int colorBits, int refreshRate) {
  // Makes up to three attempts, each asking for less: with the refresh rate, without it, and then
  // at 32 bits. The size is the same in all of them.
  WinAPIFunctions& t = WinAPI_Table();
  DEVMODEA mode = {};
  mode.dmSize = 156;
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  mode.dmBitsPerPel = static_cast<DWORD>(colorBits);
  mode.dmPelsWidth = static_cast<DWORD>(chosen.width);
  mode.dmPelsHeight = static_cast<DWORD>(chosen.height);
  if (refreshRate > 0) {
    mode.dmDisplayFrequency = static_cast<DWORD>(refreshRate);
    mode.dmFields |= DM_DISPLAYFREQUENCY;
  }
  if (t.ChangeDisplaySettingsAFunc(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL) return 0;
  // The driver may refuse just the rate, so the second attempt drops it and lets Windows choose
  // one.
  mode.dmFields &= ~DM_DISPLAYFREQUENCY;
  mode.dmDisplayFrequency = 0;
  if (t.ChangeDisplaySettingsAFunc(&mode, 0) == DISP_CHANGE_SUCCESSFUL) return 0;
  // The change of depth is tried only where the settings rule out hardware rendering. Otherwise
  // the failure goes back to the caller.
  if (!GetHardwareRenderingAllowed()) {
    mode.dmBitsPerPel = 32;
    if (t.ChangeDisplaySettingsAFunc(&mode, 0) == DISP_CHANGE_SUCCESSFUL) return 0;
  }
  return -1;
}

// The software path once DirectDraw is set up for the v-blank wait: the
// full-screen display mode when one is asked for, the calibration.
int StartSoftwareDisplay() {
  if (Window_GetWindowModeFlag() == 0 && GetFullScreenResolutionModeSetting() != 0 &&
      Graphics_Display_ChangeDisplayMode() < 0) {
    DirectDraw7_Release();
    return -1;
  }
  // Calibration follows the mode change because a new mode can bring another refresh rate.
  DirectDraw7_CalibrateVSync();
  return 0;
}

}  // namespace

int Graphics_Hardware_Start_Platform() {
  WinAPI_Prepare();
  const bool hardware = GetHardwareRenderingAllowed() && Graphics_StartHardwareBackend() == 0;
  // The factory is discarded whether or not the back end started, since nothing after this point
  // in the start uses it.
  Graphics_DiscardDxgiFactoryMadeAhead();
  if (hardware) {
    // Direct3D 9 has taken the v-blank object made ahead; Direct3D 11 waits
    // without one.
    DirectDraw7_DiscardMadeAhead();
    return 0;
  }
  // A back end that was tried and failed must not stay selected, as later calls are dispatched by
  // this value.
  GraphicsBackendSelector = 0;
  // The start goes on without the v-blank wait.
  DirectDraw7_SetupForVSync(DirectDrawWindow::Main);
  return StartSoftwareDisplay();
}

int Graphics_Hardware_Terminate_Platform() {
  WinAPI_Prepare();
  // The back end shuts down before DirectDraw and the display table are released. Its result is
  // the one returned; the software path gives 0.
  const int result = Graphics_SelectedBackend() ? Graphics_Hardware_Shutdown_Platform() : 0;
  // A start that failed before its graphics leaves what was made ahead.
  Graphics_DiscardDxgiFactoryMadeAhead();
  DirectDraw7_Release();
  FreeDisplayTable();
  return result;
}

int Graphics_RestoreOrChangeGraphicsSystem_Platform(int changeFlag, int width, int height, int colorBits,
                                                   int refreshRate) {
  // No loader thread may use a device object while it is re-created: the
  // queue is drained, for ten seconds at the most.
  const int start = Time_GetNowMilliSeconds();
  // Requests for the main thread are served inside the loop, because a load waiting for this
  // thread could not finish while it merely slept.
  while (ASyncLoad_GetItemCount() > 0) {
    ASyncLoad_ProcessMainThreadRequests();
    WinAPI_Table().SleepFunc(1);
    // After the limit the restore goes on with loads still queued, and the log line is the only
    // sign of it.
    if (Time_GetNowMilliSeconds() - start > 10000) {
      Log_AddUTF16(L"非同期読み込みの完了を待ちきれませんでした\n");
      break;
    }
  }
  if (Graphics_SelectedBackend())
    return Graphics_Hardware_RestoreGraphSystem_Platform(changeFlag, width, height, colorBits, refreshRate);
  DirectDraw7_Release();
  // The new size must be in place before StartSoftwareDisplay, which may select a full-screen mode
  // from the settings.
  if (changeFlag == 1) Graphics_SetMainScreenSizeVars(width, height);
  // Unlike at the start, a failed DirectDraw setup ends the restore with -1.
  if (DirectDraw7_SetupForVSync(DirectDrawWindow::Main) < 0) return -1;
  return StartSoftwareDisplay();
}

int Graphics_Display_ChangeDisplayMode() {
  int width = 0, height = 0, bits = 0;
  GetScreenSizeAndDepth(&width, &height, &bits);
  Log_FormatUTF16(L"画面モードの変更処理を開始します %u x %u  %u bit ", width, height, bits);
  Log_Indent();
  Graphics_Screen_SelectFullScreenMode(nullptr, nullptr);
  // The chosen mode is copied, so what follows does not depend on the selector's own storage.
  const DisplayModeEntry chosen = *Graphics_Screen_GetFullScreenMode();
  if (chosen.colorBits != 16 && chosen.colorBits != 32) {
    Log_AddUTF16(L"失敗しました\n");
    Log_AddErrorUTF16(0x1020003, L"ZAredavが対応していない画面カラーモードが指定されました\n");
    Log_Unindent();
    return -1;
  }
  Log_AddUTF16(L"画面解像度を変更します... ");
  // The size comes from the chosen mode, but the depth and the refresh rate come from the screen
  // settings.
  if (ChangeDisplay(chosen, GetScreenColorBitDepth(), GetMainScreenRefreshRate()) < 0) {
    Log_AddErrorUTF16(0x1020004, L"画面モードの変更に失敗しました\n");
    Log_Unindent();
    return -1;
  }
  // Set after success alone, so a failed attempt does not report a changed mode.
  g_displayModeChanged = 1;
  Log_AddUTF16(L"成功しました\n");
  Graphics_Present.blankFrames = 10;
  Log_Unindent();
  return 0;
}

int Graphics_Display_CollectInfo_Platform() {
  WinAPIFunctions& t = WinAPI_Table();
  // Drops an earlier table, which lets this be called again. Pointers handed out by
  // Graphics_Display_GetTable are invalid from here on.
  FreeDisplayTable();
  Log_AddUTF16(L"ディスプレイ情報のセットアップ開始");
  Log_Indent();
  int monitors = 0, devices = 0;
  t.EnumDisplayMonitorsFunc(nullptr, nullptr, CountMonitor, reinterpret_cast<LPARAM>(&monitors));
  DISPLAY_DEVICEW device = {};
  device.cb = sizeof device;
  while (t.EnumDisplayDevicesWFunc(nullptr, static_cast<DWORD>(devices), &device, 0)) ++devices;
  Log_FormatUTF16(L"モニターの数：%d  ディスプレイデバイスの数：%d", monitors, devices);
  // At least one record is needed, because the fallback below describes the single display in
  // record 0.
  if (monitors <= 0) monitors = 1;
  g_display.displays = static_cast<DisplayInfo*>(HeapBlock(sizeof(DisplayInfo) * static_cast<size_t>(monitors)));
  if (!g_display.displays) {
    Log_AddUTF16(L"[エラー]ディスプレイ情報保存用のメモリ確保に失敗しました");
    Log_Unindent();
    return -1;
  }
  g_display.count = monitors;
  t.EnumDisplayMonitorsFunc(nullptr, nullptr, FillMonitor, 0);
  if (g_display.filled == 0) {
    // No monitor enumeration: the screen's device context describes the one display.
    DisplayInfo& d = g_display.displays[0];
    HDC dc = t.GetDCFunc(nullptr);
    if (dc) {
      FillFromDeviceContext(&d, dc);
      d.dpiX = t.GetDeviceCapsFunc(dc, LOGPIXELSX);
      d.dpiY = t.GetDeviceCapsFunc(dc, LOGPIXELSY);
      t.ReleaseDCFunc(nullptr, dc);
    }
    d.primary = 1;
    d.rect = {0, 0, d.width, d.height};
    std::wcscpy(d.deviceName, L"DISPLAY");
    LogDisplay(0, d);
  }
  // A device that drives no listed monitor matches no name and is passed over. On failure the
  // partly built table stays until the next collection or the end of graphics.
  for (int i = 0; i < devices; ++i) {
    if (!t.EnumDisplayDevicesWFunc(nullptr, static_cast<DWORD>(i), &device, 0)) break;
    for (int m = 0; m < g_display.count; ++m)
      if (std::wcscmp(g_display.displays[m].deviceName, device.DeviceName) == 0 &&
          CollectModes(device.DeviceName, &g_display.displays[m]) < 0) {
        Log_Unindent();
        return -1;
      }
  }
  // The fallback's name was made up here and cannot be relied on to match a device. A null device
  // asks for the modes of the current display instead.
  if (g_display.filled == 0 && CollectModes(nullptr, &g_display.displays[0]) < 0) {
    Log_Unindent();
    return -1;
  }
  Log_Unindent();
  Log_AddUTF16(L"ディスプレイ情報のセットアップ完了");
  return 0;
}

// The table stays owned here; the pointer is good until the next collection or the end of
// graphics.
const DisplayInfo* Graphics_Display_GetTable(int* count, int* primary) {
  if (count) *count = g_display.count;
  if (primary) *primary = g_display.primary;
  return g_display.displays;
}

// The size is that of the primary display. The 32 bits and 60 Hz remain if no device context can
// be had.
int Graphics_Display_GetDesktopMode(DisplayModeEntry* mode) {
  WinAPIFunctions& t = WinAPI_Table();
  *mode = {t.GetSystemMetricsFunc(SM_CXSCREEN), t.GetSystemMetricsFunc(SM_CYSCREEN), 32, 60};
  if (HDC dc = t.GetDCFunc(nullptr)) {
    mode->colorBits = t.GetDeviceCapsFunc(dc, BITSPIXEL) * t.GetDeviceCapsFunc(dc, PLANES);
    mode->refreshRate = t.GetDeviceCapsFunc(dc, VREFRESH);
    t.ReleaseDCFunc(nullptr, dc);
  }
  return 0;
}

int Graphics_Display_GetCursorPos(int* x, int* y) {
  POINT point;
  if (!WinAPI_Table().GetCursorPosFunc(&point)) return -1;
  *x = point.x;
  *y = point.y;
  return 0;
}

int GetDisplayRefreshRate() {
  WinAPIFunctions& t = WinAPI_Table();
  HWND window = Window_GetMainWindowHandle();
  HDC dc = t.GetDCFunc(window);
  if (!dc) return -1;
  const int rate = t.GetDeviceCapsFunc(dc, VREFRESH);
  t.ReleaseDCFunc(window, dc);
  // Drivers report 0 or 1 for a default rate, which is not a frequency. So 1 gives -1, while 60 is
  // returned as it is.
  return rate < 20 ? -1 : rate;
}

int Graphics_Display_IsModeChanged() { return g_displayModeChanged; }
int Graphics_Display_ClearModeChanged() {
  g_displayModeChanged = 0;
  return 0;
}
