#pragma once
// The platform side of the graphics start: the back end chosen from the
// settings (Direct3D 11, Direct3D 9, else the software renderer with its
// DirectDraw vertical-blank wait), the software full-screen display-mode
// change, restore and screen-mode change, the end, and the display table.

// 0 started (a back end or the software path), -1 when the software
// full-screen display mode cannot be set.
int Graphics_Hardware_Start_Platform();
int Graphics_Hardware_Terminate_Platform();
// changeFlag 0 restores after a device loss (the others -1), 1 applies the
// new screen mode. 0 or -1.
int Graphics_RestoreOrChangeGraphicsSystem_Platform(int changeFlag, int width, int height, int colorBits,
                                                   int refreshRate);
int Graphics_Display_ChangeDisplayMode();
// 1 once the software path changed the display mode, until the Direct3D 9
// shutdown clears it.
int Graphics_Display_IsModeChanged();
int Graphics_Display_ClearModeChanged();
#include "Graphics/Graphics.h"

// Builds the table of monitors and their modes; 0 or -1.
int Graphics_Display_CollectInfo_Platform();
// The table, or null while none was built; the counts go to the outputs.
const DisplayInfo* Graphics_Display_GetTable(int* count, int* primary = nullptr);
// The desktop's size, bits and refresh rate from the screen metrics.
int Graphics_Display_GetDesktopMode(DisplayModeEntry* mode);
int Graphics_Display_GetCursorPos(int* x, int* y);
// The refresh rate of the window's display; -1 below 20 or without a device context.
int GetDisplayRefreshRate();
