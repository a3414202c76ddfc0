#pragma once
#include <cstdint>

#include "Graphics/GraphicsRect.h"
struct tagRECT;
// The graphics core: screen settings, display modes, the draw target and the
// life cycle of graphs and their back end. Drawing itself is not built yet:
// every entry asked to do work reports failure.

// Settings made before the library starts.
int SetHardwareRenderingAllowed(int flag);
int GetHardwareRenderingAllowed();
int SetMainScreenMode(int width, int height, int colorBits, int refreshRate);
int GetMainScreenSizeSetting(int* width, int* height);
// Bits per pixel; 16 when none was set.
int GetScreenColorBitDepth();
// -1 when none was set.
int GetMainScreenRefreshRate();
// Resolution mode 0 is a borderless window over the desktop, 1-3 exclusive
// full screen with a display-mode change.
int SetFullScreenScalingSetting(int mode, int value);
int GetFullScreenResolutionModeSetting();

// Display information: which display is used and its modes.
struct DisplayModeEntry {
  int width;
  int height;
  int colorBits;
  int refreshRate;
};
int Graphics_Display_CollectInfo_Platform();
// Collects the display information unless that was done.
int EnsureDisplayInfo();
int Graphics_Display_GetSelectedIndex();
// The chosen display's rectangle and DPI; -1 while no display information exists.
int Graphics_Display_GetChosen(tagRECT* rect, int* dpiX, int* dpiY);
// The display mode used for full screen; -1 without display information, and
// then the screen size setting.
int Graphics_Screen_SelectFullScreenMode(int* width, int* height);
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
// 1 while the core is inside its start-up or a screen flip: drawing then
// does not wait for the window to become active.
int Graphics_IsStartingOrFlipping();

// Screen-mode changes and the device.
int Graphics_ChangeScreenMode(int width, int height, int colorBits, int refreshRate, int windowModeChange, int last);
int Graphics_IsChangingScreenMode();
// The client size recorded by the running screen-mode change.
int Graphics_GetRecordedClientSize(int* width, int* height);
int Graphics_RestoreAfterDeviceLoss();
int WindowToScreenPos(int windowX, int windowY, int* screenX, int* screenY);
void* DirectDraw7_GetObject();

// Draw settings the window re-applies.
int SetGDICompatibleSetting(int flag);
int GetGDICompatibleSetting();

int Graphics_Screen_Repaint();
// Shows what was drawn to the front screen.
int Graphics_Screen_Present();

