#pragma once
// Shared inside the window module: the helpers of its three source files and
// the entries of the neighbouring modules that the window calls.
#include "Main/Windows/Window.h"

// ---- Entries of other library modules -----------------------------------------

// Life cycle and message pump.
int Library_PumpMessagesCore();
int System_SetEndRequest();
int Library_IsInitialized();

// Asynchronous loading and the file layer.
int ASyncLoad_Initialize(uint32_t mainThreadId);
int ASyncLoad_StartThreads(int processorCount);
int ASyncLoad_CloseThreads();
int ASyncLoad_Terminate();
int File_Initialize();
int File_Terminate();

// Images.
int Random_Seed(uint32_t seed);

// Graphics core.
int GetMainScreenSizeSetting(int* width, int* height);
int GetScreenColorBitDepth();
int GetFullScreenResolutionModeSetting();
int Graphics_Display_CollectInfo_Platform();
// The chosen display's rectangle and DPI; -1 while the display information
// has not been collected.
int Graphics_Display_GetChosen(RECT* rect, int* dpiX, int* dpiY);
int Graphics_Screen_SelectFullScreenMode(int* width, int* height);
int Graphics_ChangeScreenMode(int width, int height, int colorBits, int refreshRate, int windowModeChange,
                              int last);
int Graphics_IsChangingScreenMode();
// The client size recorded by the running screen-mode change.
int Graphics_GetRecordedClientSize(int* width, int* height);
int Graphics_Hardware_CheckDeviceLost_Platform();
int Graphics_Hardware_ReleaseAll_Platform();
int Graphics_RestoreAfterDeviceLoss();
int Graphics_Screen_Repaint();
int Graphics_IsHardwareRunning();
// 0 software, 1 Direct3D 9, 2 Direct3D 11.
int Graphics_GetBackendSelector();
// 1 and the colour when the draw settings have a background colour.
int Graphics_GetBackgroundColor(int* red, int* green, int* blue);
int WindowToScreenPos(int windowX, int windowY, int* screenX, int* screenY);
void* DirectDraw7_GetObject();
int IsGraphRestoreCallbackSet();
int GetActiveDrawScreen();
int SetMaskScreenUse(int flag);
int GetMaskScreenUseSetting();
int SetVSyncWaitEnabled(int flag);
int IsVSyncWaitEnabled();
int SetGDICompatibleSetting(int flag);
int GetGDICompatibleSetting();
int Graphics_D3D11_SetFullscreenState(int flag);
extern int WindowPaintedSincePresent;

// Sound and movie.
int Movie_PauseAll();
int Movie_ResumeAll();
int Sound_PauseAll(int flag);
int SoftSound_PauseAllPlayers(int flag);
int Music_OnMciNotify();

// Input devices.
struct InputTouchPoint {
  int32_t device;
  int32_t id;
  int32_t x;
  int32_t y;
};
struct InputTouchFrame {
  uint64_t time;  // microseconds
  int32_t pointCount;
  InputTouchPoint points[16];
};
int Input_AddTouchFrame(const InputTouchFrame* frame);
int Input_GetMousePoint(int* x, int* y);
int Input_SetupJoypads();
int Input_SetF10Held(bool held);
int Input_SetSecondPrivateFlag(bool set);
int Input_ReacquireDevices();
int Input_RefreshJoypadVibration();

// IME and key-input text.
LRESULT IME_HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int IME_IsComposing();
int IME_IsTextServicesComposing();
int IME_GetUseSetting();
int InputChar_Stock(wchar_t unit);
int KeyInput_DeleteAll();

// Network.
LRESULT Network_HandleSocketMessage(HWND window, UINT message, WPARAM socket, LPARAM lParam);

// ---- Window internals -----------------------------------------------------------

// Windowed, or a borderless window over the desktop in full screen.
bool Window_IsWindowedOrDesktop();
bool Window_IsDesktopFullScreen();

struct WindowDisplayArea {
  RECT rect;
  int dpiX;
  int dpiY;
};
// The chosen display, else the primary screen with the screen's DPI.
WindowDisplayArea Window_GetDisplayArea();

struct WindowStyle {
  DWORD style;
  DWORD exStyle;
  int showCommand;
};
// The style of the current style index; in full screen a topmost popup.
WindowStyle Window_GetStyle();

// The screen size setting times the display scale, truncated.
SIZE Window_GetScaledScreenSize();
RECT Window_GetCurrentClientScreenRect();

// Shows or hides the pointer until the display count says so.
void Window_ApplyCursorCount(bool hide);

void Window_EnterModalLoop();
void Window_LeaveModalLoop();
// Message handlers of the procedure.
void Window_HandleSizing(WPARAM edge, RECT* proposed);
void Window_HandleSize(WPARAM kind);
void Window_RefreshWindowRect();
