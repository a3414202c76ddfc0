#pragma once
// Shared inside the window module: the helpers of its three source files and
// the entries of the neighbouring modules that the window calls.
#include "Graphics/Graphics.h"
#include "Input/Input.h"
#include "Windows/Window.h"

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

// Graphics core (the rest in Graphics/Graphics.h).
int Graphics_D3D11_SetFullscreenState(int flag);
extern int WindowPaintedSincePresent;

// Sound and movie.
int Movie_PauseAll();
int Movie_ResumeAll();
int Sound_PauseAll(int flag);
int SoftSound_PauseAllPlayers(int flag);
int Music_OnMciNotify();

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
