#pragma once
// The library window: its one global record, creation and end, the window
// procedure, the public window settings and the handlers of activation,
// size, move and paint messages. Everything runs on the window thread.
#include <windows.h>

#include <cstdint>

#include "Windows/SystemWin.h"

// Called first by the window procedure; it reports through
// Window_SetMessageHookHandled(1) that its result is to be returned.
using WindowMessageHook = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// One queued activation message.
struct WindowActivationEntry {
  uint32_t wParam;
  int32_t lParam;
  int32_t applicationActivation;
};

constexpr int kWindowActivationQueueSize = 512;

// Filled while the pump dispatches, drained by the pump afterwards; indices
// wrap modulo the size.
struct WindowActivationQueue {
  WindowActivationEntry entries[kWindowActivationQueueSize];
  int32_t head;
  int32_t tail;
  int32_t count;
};

constexpr int kApiLockQueueSize = 4096;

struct ApiLockWaiter {
  uint32_t threadId;
  void* event;  // manual-reset, created once
};

// The public-API lock: recursive, granted first come first served.
struct ApiLock {
  int32_t recursionCount;
  int32_t locked;
  uint32_t owner;  // -1 after the last release
  ApiLockWaiter queue[kApiLockQueueSize];
  int32_t queueLength;
  int32_t created;
  CriticalSection guard;
};

// Written by the library's start before the window starts.
struct WindowSystemInfo {
  wchar_t osText[256];
  int32_t osCode;  // 0-3 Windows 9x family, 260-269 NT family (268 Windows 10)
  int32_t logicalProcessorCount;
  uint64_t physicalMemoryTotal;
  uint64_t physicalMemoryAvailable;
};

// What the caller sets before start-up; kept when the record is cleared.
struct WindowSettings {
  int32_t windowMode;  // 1 windowed, 0 full screen
  int32_t styleIndex;  // 0-11
  double displayScaleX;
  double displayScaleY;  // <= 0 means 1
  int32_t scaleSetByCaller;
  int32_t resizable;
  int32_t noFit;  // resizing does not scale the picture
  int32_t requestedX;
  int32_t requestedY;
  int32_t positionRequested;
  wchar_t title[256];
  int32_t titleSet;
  wchar_t className[256];
  int32_t iconId;
  int32_t alwaysRun;
  WindowMessageHook messageHook;
};

// A mouse button event: button 1 left, 2 right, 4 middle; state 0 pressed,
// 1 released; position in library screen pixels.
struct WindowMouseEvent {
  int32_t button;
  int32_t state;
  int32_t x;
  int32_t y;
};

constexpr int kWindowMouseLogSize = 64;

// Written by the window procedure, read and cleared by the input module.
struct WindowInputEvents {
  // Wheel sums.
  int32_t wheelVertical;
  int32_t wheelHorizontal;
  // Button events: the last click and a ring of the latest events.
  WindowMouseEvent lastClick;
  int32_t clickCount;
  WindowMouseEvent mouseLog[kWindowMouseLogSize];
  int32_t mouseLogCount;  // events ever stored; the ring index is count % size
  // Last control or character stored in the input character ring.
  int32_t lastCharacter;
  int32_t lastCharacterTime;
};

// The clock (see Time_*): counter frequency and whether the counter is used.
struct WindowClock {
  uint64_t counterFrequency;
  int32_t useCounter;
  uint32_t timerMinPeriod;
};

// The library's life cycle: what its start records for its end.
struct LibraryRunRecord {
  int32_t comInitialised;
};

// The window module's own state.
struct WindowRecord {
  HINSTANCE moduleHandle;
  HWND windowHandle;
  uint32_t windowThreadId;

  RECT windowRect;
  RECT clientRect;  // in screen coordinates
  int32_t frameLeft;
  int32_t frameTop;  // caption included
  int32_t frameRight;
  int32_t frameBottom;

  int32_t active;
  int32_t minimised;
  int32_t maximised;
  // Recorded when the window is maximised; a fitting picture is centred in
  // the client one.
  RECT maximisedClientRect;
  RECT maximisedWindowRect;
  RECT lastSizedRect;  // where Window_ProcessSize last placed the window

  int32_t quit;
  int32_t closePosted;
  int32_t windowDestroyed;
  int32_t closeState;  // 0; 1 the library is ending; 4 a close message arrived
  int32_t creating;
  int32_t inActivation;
  int32_t inPump;
  int32_t modalLoop;

  int32_t windowModeChanged;
  int32_t changingMode;
  int32_t applyingScale;

  int32_t inPaint;
  int32_t repaintRequested;
  int32_t lastRepaintTime;

  int32_t mouseVisible;  // the setting
  int32_t appliedCursorState;
  int32_t compositionOff;

  // Nothing in the library sets these yet. With both layered flags the
  // picture goes through UpdateLayeredWindow (per-pixel transparency); a
  // shown tool bar takes its height along the client's top, and the
  // picture sits below it.
  int32_t layeredWindow;
  int32_t layeredPerPixelAlpha;
  int32_t toolBarShown;
  int32_t toolBarHeight;

  WindowActivationQueue activationQueue;
  int32_t hookHandled;
  HWND dialogWindow;
  HACCEL acceleratorTable;
  int32_t screenSaverWasActive;
};

// The window's own part and the parts of the modules that share the record,
// one owner each. Window_Initialize resets the window's part and the input
// events; the survivors keep what was set before the window starts.
struct WindowStateRecord : WindowRecord {
  WindowInputEvents input;
  // Survivors.
  WindowClock clock;        // the Time_ functions
  WindowSystemInfo system;  // Window_LogSystemInfo
  WindowSettings settings;  // the window setters
  ApiLock apiLock;          // the library's API lock
  LibraryRunRecord library;
};

extern WindowStateRecord WindowState;

// ---- Window and window procedure ---------------------------------------------

int Window_Initialize();
int Window_Terminate();
LRESULT CALLBACK Window_Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void Window_SetForegroundAbsolute(HWND window, int topmost);
HWND Window_GetMainWindowHandle();
HWND Window_GetOutputWindowHandle();
int Window_GetActiveFlag();
int Window_GetClosePostedFlag();

// Window mode off and a full-screen resolution mode other than 0.
int Window_IsExclusiveFullScreen();
// The height of the tool bar inside the client area; 0 without one.
int ToolBar_GetHeight();

// ---- Settings, styles and scaling ---------------------------------------------

int ChangeWindowMode(int mode);
int Window_SetWindowModeFlag(int mode);
int Window_GetWindowModeFlag();
int Window_SetStyleMode(int index);
int Window_SetDisplayScale(double x, double y);
double Window_GetDisplayScale(double* x, double* y);
int Window_SetResizable(int resizable, int fit);
int Window_SetPosition(int x, int y);
int Window_GetPosition(int* x, int* y);
// Text in the library's narrow character code.
int Window_SetTitle(const char* text);
int Window_SetIconResourceId(int id);
int Window_SetAlwaysRunFlag(int flag);
int Window_GetAlwaysRunFlag();
int Window_SetDialogWindow(HWND dialog);
int Window_SetAeroEnabled(int flag);
int Window_SetUserMessageHook(WindowMessageHook hook);
int Window_SetMessageHookHandled(int flag);
// 1 shown, 0 hidden, -1 re-apply the current setting.
int Window_SetMouseVisible(int visible);
int Window_GetMouseVisibleFlag();
int Window_GetCloseRequestFlag(int flag);
int Window_ApplyStyle(int recentre);
// Tells the system again that the window takes no dropped files.
int Window_ApplyDragFileAccept();
int Window_ClientToScreenImage(int windowX, int windowY, int* screenX, int* screenY);
// 1 when the window is maximised and the picture is scaled to fit it: the
// picture is then centred in the maximised client area.
int Window_IsPictureFittedToMaximised();
// Fills the output window's client outside `picture` (client coordinates)
// with the background colour, black without one.
int Window_PaintAroundPicture(const RECT* picture);
int Window_IsMouseInClient();
int Window_GetMousePoint(int* x, int* y);
int Window_GetClientScreenRect(RECT* rect);
// Keeps the cursor inside width x height pixels from the client area's
// origin, or (clip 0) lets it go.
int Window_ClipCursorToClient(int clip, int width, int height);
int Window_FullScreenPumpStep();

// ---- Activation, size, move and paint -------------------------------------------

int Window_QueueActivation(WPARAM wParam, LPARAM lParam, int applicationActivation, int noPaint);
// -1 when the program must end.
int Window_ProcessActivation(WPARAM wParam, LPARAM lParam, int applicationActivation, int noPaint);
int Window_ProcessSize();
// A size message (WM_SIZE's kind) fed to the window's size handling; the
// software present sends one while it blanks the display.
void Window_HandleSize(WPARAM kind);
int Window_ProcessMove(LPARAM lParam);
int Window_ProcessPaint(HDC dc, const RECT* paintRect, int erase);
