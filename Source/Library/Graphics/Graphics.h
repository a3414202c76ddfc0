#pragma once
#include <cstdint>

#include "Graphics/GraphicsRect.h"
struct tagRECT;
// The graphics core: screen settings, display modes, the draw target and the
// life cycle of graphs and their back end.

// Settings made before the library starts (-1 once it is initialised).
int SetHardwareRenderingAllowed(int flag);
int GetHardwareRenderingAllowed();
// The same switch; 0 leaves the software renderer (not Direct3D 9).
int SetAllowHardwareRendering(int flag);
int SetAllowDirect3D11(int flag);
int Graphics_GetDirect3D11Disabled();
// 0 software, 1 and 2 Direct3D 9 (plain or extended device), 3 any.
int SelectGraphicsDeviceType(int type);
// 0 done, -1 refused or failed, -2 fell back to 640 x 480. At run time the
// graphics system is rebuilt at the new mode.
int SetMainScreenMode(int width, int height, int colorBits, int refreshRate);
// 640 x 480 for unset values.
int GetMainScreenSizeSetting(int* width, int* height);
// The raw fields: 0 while unset.
int GetScreenSizeAndDepth(int* width, int* height, int* colorBits);
int Graphics_SetMainScreenSizeVars(int width, int height);
// Bits per pixel; 16 when none was set.
int GetScreenColorBitDepth();
// The depth a hardware back end found its display at.
int Graphics_SetScreenColorBitDepth(int colorBits);
// 0 when none was set: any.
int GetMainScreenRefreshRate();
// Resolution mode 0 is a borderless window over the desktop, 1-3 exclusive
// full screen with a display-mode change.
int SetFullScreenScalingSetting(int mode, int value);
// 0 bilinear scaling of the screen, otherwise nearest.
int Graphics_GetFullScreenScalingMode();
int SetFullScreenResolutionSetting(int mode);
// The mode in effect (the setting, or the one the full-screen choice fell back to).
int GetFullScreenResolutionModeSetting();
int UsesFullScreenResolutionMode();
// Before the start only (-1 after): a 320 x 240 screen shown at 640 x 480,
// nearest-point scaled; every later screen size becomes 320 x 240.
int SetScreen320x240Emulation(int flag);
int GetScreen320x240Emulation();

// Display information: the monitors and their modes (-1, -1, -1, -1: none).
struct DisplayModeEntry {
  int width;
  int height;
  int colorBits;
  int refreshRate;
};
struct DisplayInfo {
  int primary;
  void* monitor;
  int dpiX, dpiY;  // 0 when the system cannot tell
  GraphicsRect rect;  // in desktop coordinates
  int width, height;  // logical pixels
  int desktopWidth, desktopHeight;  // physical pixels
  int colorBits;
  int refreshRate;
  wchar_t deviceName[128];
  int modeCount;
  DisplayModeEntry* modes;
};
// Collects the display information unless that was done: the monitor count, or -1.
int EnsureDisplayInfo();
int Graphics_Display_GetSelectedIndex();
// -1 picks the monitor under the mouse cursor.
int SelectDisplayIndex(int index);
// The chosen display's rectangle and DPI; -1 while no display information exists.
int Graphics_Display_GetChosen(tagRECT* rect, int* dpiX, int* dpiY);
// Chooses the display mode for full screen and the active resolution mode;
// its size goes to the outputs (null skipped). 0.
int Graphics_Screen_SelectFullScreenMode(int* width, int* height);
const DisplayModeEntry* Graphics_Screen_GetFullScreenMode();
// Where a screen of this size lies, aspect kept and centred, on a target.
int Graphics_Screen_ComputeScalingRect(int screenWidth, int screenHeight, int targetWidth, int targetHeight,
                                       GraphicsRect* rect);
// The screen's rectangle on the display in active modes 0, 1 and 3.
int Graphics_Screen_GetScalingRect(GraphicsRect* rect);
// -1 for a display index out of range.
int GetDisplayModeCount(int displayIndex);
int GetDisplayModeEntry(DisplayModeEntry* mode, int modeIndex, int displayIndex);

// Life cycle; a negative result of Graphics_Initialize fails the library start.
int Graphics_Initialize();
int Graphics_Shutdown();
// 1 from the start to the end of Graphics_Shutdown.
int Graphics_IsShuttingDown();
// Null installs the library's own routine that reloads every graph.
int SetGraphRestoreCallback(void (*callback)());
int IsGraphRestoreCallbackSet();
// Runs the restore routine with asynchronous loading off.
int Graphics_RunGraphRestore();
// 1 while the core is inside its start-up or a screen flip: drawing then
// does not wait for the window to become active.
int Graphics_IsStartingOrFlipping();

// Screen-mode changes and the device.
// -1 keeps a value; either force argument rebuilds even when nothing changes.
int Graphics_ChangeScreenMode(int width, int height, int colorBits, int force, int refreshRate, int forceAlways);
int Graphics_IsChangingScreenMode();
// 1: a screen-mode change on a hardware back end keeps the device, the
// graphs and every other handle's device objects with their contents; only
// the screen's own buffers are made again at the new size. 0 (the default):
// the graphics system is shut down and started anew, deleting the graphs.
int SetKeepGraphicsOnModeChange(int flag);
int Graphics_GetKeepGraphicsOnModeChange();
// The client size recorded by the running screen-mode change.
int Graphics_GetRecordedClientSize(int* width, int* height);
int Graphics_RestoreAfterDeviceLoss();
// The monitor exclusive full screen runs on, as the hardware back end found
// it at its set-up (null: none); display positions are taken relative to it.
int Graphics_SetDisplayMonitorRect(const GraphicsRect* rect);
// Display and screen positions in full screen; a degenerate rectangle keeps the position.
int WindowToScreenPos(int windowX, int windowY, int* screenX, int* screenY);
int ScreenToWindowPos(int screenX, int screenY, int* windowX, int* windowY);

// The names the running back end gives itself: the graphics device (the
// adapter's description) and the graphics interface ("DirectX 11"); empty
// in software mode and after the graphics end. Null stores an empty name.
int Graphics_SetDeviceName(const wchar_t* name);
int Graphics_SetAPIName(const wchar_t* name);
const wchar_t* Graphics_GetDeviceName();
const wchar_t* Graphics_GetAPIName();

// Draw settings the window re-applies.
int SetGDICompatibleSetting(int flag);
int GetGDICompatibleSetting();

int Graphics_Screen_Repaint();
// Shows the back screen in the window: 0, or -1 before the library is
// initialised, after an end request or for a failed present.
int Graphics_Screen_Present();
