// Activation, size, move and paint handling of the library window.
#include "Core/Log.h"
#include "Graphics/Mask.h"
#include "Movie/Movie.h"
#include "Sound/SoftSound.h"
#include "Windows/DirectDrawWin.h"
#include "Windows/WinAPI.h"
#include "Windows/Window.h"
#include "Windows/WindowInternal.h"

namespace {

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// A non-zero value stops the movies and zero resumes them, while both sound modules take the value
// itself. Calls need no balancing here: the callers run it only on a change of the active state.
void PauseMedia(int pause) {
  if (pause) {
    Movie_SystemStopAll();
  } else {
    Movie_ResumeAll();
  }
  Sound_PauseAll(pause);
  SoftSound_PauseAllPlayers(pause);
}

// Only the window's place in the stacking order changes: the flags make the zero position and size
// ignored. SWP_NOACTIVATE matters because this runs while an activation is being handled and must
// not start another.
void SetDesktopTopmost(HWND order) {
  WinAPI_Table().SetWindowPosFunc(WindowState.windowHandle, order, 0, 0, 0, 0,
                         SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW | SWP_NOACTIVATE);
}

// Undoes what BecomeInactive did. Graphics are restored before the media resume, and the input
// devices are reacquired last on both paths. An exclusive full screen whose library is not yet
// initialised takes the second branch, so no device restore is tried.
void BecomeActive() {
  const bool exclusive = Window_IsExclusiveFullScreen();
  if (!exclusive) Graphics_Hardware_CheckDeviceLost_Platform();
  if (exclusive && Library_IsInitialized()) {
    if (Graphics_GetBackendSelector() == 2) {
      Graphics_D3D11_SetFullscreenState(1);
    } else {
      Graphics_RestoreAfterDeviceLoss();
    }
    PauseMedia(0);
  } else {
    // With alwaysRun set, the matching branch of BecomeInactive paused nothing, so there is
    // nothing to resume.
    if (!WindowState.settings.alwaysRun) PauseMedia(0);
    if (Window_IsDesktopFullScreen()) SetDesktopTopmost(HWND_TOPMOST);
  }
  Input_ReacquireDevices();
  IME_RequestActivationRestore();
}

// -1 when the window has to close for lack of a graph-restore callback.
int BecomeInactive() {
  WinAPIFunctions& t = WinAPI_Table();
  const bool exclusive = Window_IsExclusiveFullScreen();
  if (exclusive) {
    if (Graphics_GetBackendSelector() == 2) {
      Graphics_D3D11_SetFullscreenState(0);
    } else {
      Graphics_Hardware_ReleaseAll_Platform();
    }
    if (WindowState.system.osCode >= 264 || !Graphics_IsHardwareRunning()) {
      // A null mode brings back the desktop's registered display mode. It comes before the
      // minimising, so the window leaves a display that already has its normal size.
      t.ChangeDisplaySettingsAFunc(nullptr, 0);
      t.ShowWindowFunc(WindowState.windowHandle, SW_MINIMIZE);
    }
  }
  if (exclusive && DirectDraw7_GetObject()) {
    Window_SetAeroEnabled(1);
    if (!IsGraphRestoreCallbackSet()) {
      Log_AddUTF16(L"復元関数が登録されていないため終了します\n");
      // closePosted keeps this to one WM_CLOSE, however often the window loses activation before
      // it closes.
      if (!WindowState.closePosted) {
        WindowState.closePosted = 1;
        WinAPI_PostMessage(WindowState.windowHandle, WM_CLOSE, 0, 0);
      }
      return -1;
    }
    PauseMedia(1);
  } else {
    if (!WindowState.settings.alwaysRun) PauseMedia(1);
    Input_ReacquireDevices();
  }
  if (Window_IsDesktopFullScreen()) SetDesktopTopmost(HWND_NOTOPMOST);
  return 0;
}

}  // namespace

// The deactivation is processed directly, because queued entries wait until the pump has finished
// dispatching and a modal loop holds up that dispatch. The modalLoop flag makes repeated calls
// harmless.
void Window_EnterModalLoop() {
  if (WindowState.modalLoop) return;
  WindowState.modalLoop = 1;
  Window_ProcessActivation(0, 0, 0, 1);
}

void Window_LeaveModalLoop() {
  if (!WindowState.modalLoop) return;
  WindowState.modalLoop = 0;
  Window_QueueActivation(1, 0, 0, 1);
}

// Takes the old rectangles before refreshing them, since telling a new maximised area from an old
// one needs both. The flags and recorded areas must be set before Window_ProcessSize, which places
// the window by them.
void Window_HandleSize(WPARAM kind) {
  const RECT previous = WindowState.windowRect;
  const RECT previousClient = WindowState.clientRect;
  const int wasMinimised = WindowState.minimised;
  Window_RefreshWindowRect();
  // The move message that follows keeps the client's size: the mouse is
  // mapped through the new one.
  if (Window_IsWindowedOrDesktop()) WindowState.clientRect = Window_GetCurrentClientScreenRect();
  if (kind != SIZE_MAXIMIZED) WindowState.maximised = 0;
  WindowState.minimised = kind == SIZE_MINIMIZED;
  if (kind == SIZE_MAXIMIZED && !WindowState.maximised) {
    // A window coming back from minimised to maximised keeps the areas recorded earlier; its
    // previous rectangle was that of the minimised window and is no use for comparison.
    if (!wasMinimised) {
      // Moved back by the offset of the last placement, a rectangle that still
      // matches the previous one on three edges is no new maximised area.
      RECT moved = WindowState.windowRect;
      // For example, last placed at (100,100), then moved to (150,120) with size 640x480: a new
      // rectangle (100,100)-(740,580) shifts by (50,20) to (150,120)-(790,600). All four edges
      // match, so the previous areas are recorded.
      OffsetRect(&moved, previous.left - WindowState.lastSizedRect.left, previous.top - WindowState.lastSizedRect.top);
      const int equalEdges = (moved.left == previous.left) + (moved.top == previous.top) +
                             (moved.right == previous.right) + (moved.bottom == previous.bottom);
      if (equalEdges >= 3) {
        WindowState.maximisedClientRect = previousClient;
        WindowState.maximisedWindowRect = previous;
      } else {
        WindowState.maximisedClientRect = Window_GetCurrentClientScreenRect();
        WindowState.maximisedWindowRect = WindowState.windowRect;
      }
    }
    WindowState.maximised = 1;
  }
  Window_ProcessSize();
}

// Works out the client size, adds the frame, chooses the position and moves the window there. A
// requested position wins over the maximised area, which wins over the present position.
int Window_ProcessSize() {
  HWND window = WindowState.windowHandle;
  // Size messages sent while the window is being created find no handle yet.
  if (!window || Window_IsExclusiveFullScreen()) return 0;
  WindowSettings& s = WindowState.settings;
  SIZE client;
  if (Window_IsDesktopFullScreen()) {
    const RECT display = Window_GetDisplayArea().rect;
    client = {Width(display), Height(display)};
  } else {
    client = Window_GetClientSizeForScreen();
    // Without fitting, the user may make the client smaller than the picture but not larger. With
    // a picture of 960x720 and a current client of 800x900, the result is 800x720.
    if (s.resizable && s.noFit) {
      RECT current{};
      WinAPI_Table().GetClientRectFunc(window, &current);
      if (Width(current) < client.cx) client.cx = Width(current);
      if (Height(current) < client.cy) client.cy = Height(current);
    }
  }
  int width = client.cx + WindowState.frameLeft + WindowState.frameRight;
  int height = client.cy + WindowState.frameTop + WindowState.frameBottom;
  POINT at;
  if (s.positionRequested) {
    at = {s.requestedX, s.requestedY};
    // A request is used once, but it survives while the screen mode is changing, so that later
    // placements during the change still honour it.
    if (!Graphics_IsChangingScreenMode()) s.positionRequested = 0;
  } else if (WindowState.maximised) {
    // The maximised window keeps the area the system gave it, which is where
    // the picture is centred; cut to the scaled picture, it would leave a
    // strip of the desktop and lose its frame off the screen.
    const RECT& maximised = WindowState.maximisedWindowRect;
    at = {maximised.left, maximised.top};
    if (!Window_IsDesktopFullScreen()) {
      width = Width(maximised);
      height = Height(maximised);
    }
  } else {
    Window_RefreshWindowRect();
    at = {WindowState.windowRect.left, WindowState.windowRect.top};
  }
  // Stored before the move, because MoveWindow sends its messages before it returns and
  // Window_HandleSize compares against this rectangle.
  WindowState.lastSizedRect = {at.x, at.y, at.x + width, at.y + height};
  WinAPI_Table().MoveWindowFunc(window, at.x, at.y, width, height, TRUE);
  if (!WindowState.windowModeChanged) {
    // Set before the style is applied, so size handling set off by the style change does not apply
    // it again.
    WindowState.windowModeChanged = 1;
    Window_ApplyStyle(1);
  }
  return 0;
}

int Window_ProcessMove(LPARAM lParam) {
  RECT& client = WindowState.clientRect;
  const int width = Width(client);
  const int height = Height(client);
  // The coordinates are signed 16-bit values: on a display left of the primary one, a low word of
  // 65336 means -200. Without the cast the client would land far to the right.
  client.left = static_cast<short>(LOWORD(lParam));
  client.top = static_cast<short>(HIWORD(lParam));
  client.right = client.left + width;
  client.bottom = client.top + height;
  if (GetActiveDrawScreen() == -4) {
    const int use = GetMaskScreenUseSetting();
    SetMaskScreenUse(0);
    SetMaskScreenUse(use);
  }
  return 0;
}

int Window_ProcessPaint(HDC dc, const RECT* paintRect, int erase) {
  WinAPIFunctions& t = WinAPI_Table();
  WindowPaintedSincePresent = 1;
  const int initialised = Library_IsInitialized();
  // Before the library is initialised there is no picture to show, so the area is filled even when
  // no erase was asked for.
  if (!initialised || erase) {
    int red, green, blue;
    if (Graphics_GetBackgroundColor(&red, &green, &blue)) {
      HBRUSH brush = t.CreateSolidBrushFunc(RGB(red, green, blue));
      t.FillRectFunc(dc, paintRect, brush);
      // The created brush must be deleted after use; the stock brush below belongs to the system
      // and is not.
      t.DeleteObjectFunc(brush);
    } else {
      t.FillRectFunc(dc, paintRect, static_cast<HBRUSH>(t.GetStockObjectFunc(BLACK_BRUSH)));
    }
  }
  if (initialised && GetActiveDrawScreen() == -2) {
    const int vsync = IsVSyncWaitEnabled();
    // The repaint runs inside the window procedure, so it must not wait for the vertical blank.
    // The caller's setting is put back afterwards.
    SetVSyncWaitEnabled(0);
    RECT whole{};
    t.GetClientRectFunc(WindowState.windowHandle, &whole);
    const int now = Time_GetNowMilliSeconds();
    // A paint of the whole client repaints at once. Partial ones are thinned out: the first, say
    // at 1000 ms, only notes the time, one at 1050 is dropped, and one at 1065 repaints and
    // restarts the interval.
    if (EqualRect(paintRect, &whole)) {
      Graphics_Screen_Repaint();
    } else if (!WindowState.repaintRequested) {
      WindowState.repaintRequested = 1;
      WindowState.lastRepaintTime = now;
    } else if (now - WindowState.lastRepaintTime > 64) {
      Graphics_Screen_Repaint();
      WindowState.lastRepaintTime = now;
    }
    SetVSyncWaitEnabled(vsync);
  }
  return 0;
}

int Window_QueueActivation(WPARAM wParam, LPARAM lParam, int applicationActivation, int noPaint) {
  WindowActivationQueue& queue = WindowState.activationQueue;
  // Activation can reset devices and change the display mode, so during dispatch it is put off.
  // Outside the pump, during creation or with a full queue it is processed immediately. The tail
  // wraps from 511 to 0.
  if (WindowState.inPump && !WindowState.creating && queue.count < kWindowActivationQueueSize) {
    queue.entries[queue.tail] = {static_cast<uint32_t>(wParam), static_cast<int32_t>(lParam), applicationActivation};
    queue.tail = (queue.tail + 1) % kWindowActivationQueueSize;
    queue.count++;
    return 0;
  }
  Window_ProcessActivation(wParam, lParam, applicationActivation, noPaint);
  return 0;
}

int Window_ProcessActivation(WPARAM wParam, LPARAM lParam, int applicationActivation, int noPaint) {
  WindowState.inActivation = 1;
  int result = 0;
  if (WindowState.creating) {
    // While the window is being created only the flag is recorded; devices, media and input are
    // left alone.
    WindowState.active = LOWORD(wParam) != 0;
  } else {
    // The high word of an activation message is non-zero for a minimised window, which counts as
    // inactive even if the low word says active.
    const int active = HIWORD(wParam) == 0 && LOWORD(wParam) != 0;
    if (active != WindowState.active) {
      // Updated before the handlers run: minimising in BecomeInactive can raise another
      // deactivation, which then finds no change and does nothing.
      WindowState.active = active;
      if (active) {
        BecomeActive();
      } else {
        result = BecomeInactive();
      }
      if (result == 0) Input_RefreshJoypadVibration();
    }
  }
  WindowState.inActivation = 0;
  return result;
}
