#pragma once
// Shared inside the window module: the helpers of its three source files and
// the entries of the neighbouring modules that the window calls.
#include "Core/ASyncLoad.h"
#include "Direct3D11/GraphicsD3D11.h"
#include "Direct3D11/GraphicsD3D11Output.h"
#include "Direct3D9/GraphicsD3D9.h"
#include "Files/File.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Image/BaseImage.h"
#include "Input/Input.h"
#include "Input/InputString.h"
#include "Sound/Music.h"
#include "Sound/Sound.h"
#include "Windows/InputStringWin.h"
#include "Windows/LibraryWin.h"
#include "Windows/NetworkWin.h"
#include "Windows/Window.h"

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
// The client size the window takes: the scaled screen and a shown tool bar.
SIZE Window_GetClientSizeForScreen();
RECT Window_GetCurrentClientScreenRect();

// Shows or hides the pointer until the display count says so.
void Window_ApplyCursorCount(bool hide);

void Window_EnterModalLoop();
void Window_LeaveModalLoop();
// Message handlers of the procedure.
void Window_HandleSizing(WPARAM edge, RECT* proposed);
void Window_RefreshWindowRect();
