// Window settings: mode, style, scale, title, icon, cursor and hooks, the
// re-application of style, size and position, and sizing by the user.
#include <cmath>

#include "Core/BaseFunc.h"
#include "Text/Char.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Core/ScratchBuffer.h"
#include "Windows/WinAPI.h"
#include "Windows/Window.h"
#include "Windows/WindowInternal.h"

namespace {

constexpr DWORD kCaptionStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kMaximizableStyle = kCaptionStyle | WS_MAXIMIZEBOX;

constexpr WindowStyle kStyles[12] = {
    {kCaptionStyle, WS_EX_WINDOWEDGE, SW_SHOW},
    {WS_POPUP | WS_SYSMENU, WS_EX_WINDOWEDGE, SW_SHOW},
    {WS_POPUP | WS_SYSMENU, 0, SW_SHOW},
    {kCaptionStyle, WS_EX_TOOLWINDOW, SW_SHOW},
    {WS_POPUP | WS_SYSMENU, WS_EX_TOOLWINDOW, SW_SHOW},
    {WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_WINDOWEDGE, SW_SHOW},
    {kCaptionStyle, WS_EX_WINDOWEDGE, SW_SHOW},
    {kMaximizableStyle, WS_EX_WINDOWEDGE, SW_SHOW},
    {kMaximizableStyle | WS_MAXIMIZE, WS_EX_WINDOWEDGE, SW_SHOWMAXIMIZED},
    {kCaptionStyle, WS_EX_WINDOWEDGE, SW_SHOW},
    {kMaximizableStyle, WS_EX_WINDOWEDGE, SW_SHOW},
    {WS_POPUP | WS_CAPTION, WS_EX_WINDOWEDGE, SW_SHOW},
};

SIZE ScreenSize() {
  int width, height;
  GetMainScreenSizeSetting(&width, &height);
  return {width, height};
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

bool Near(double a, double b) { return std::fabs(a - b) < 1e-7; }

// A scale of 1, or exactly the display's DPI over 96, keeps the window's size.
bool IsScaleDpiConsistent(const WindowDisplayArea& display) {
  const WindowSettings& s = WindowState.settings;
  if (Near(s.displayScaleX, 1.0) && Near(s.displayScaleY, 1.0)) return true;
  return !(display.dpiX == 96 && display.dpiY == 96) && Near(s.displayScaleX, display.dpiX / 96.0) &&
         Near(s.displayScaleY, display.dpiY / 96.0);
}

// The top-left corner that centres a window of the given size, keeping clear
// of the task bar.
POINT CentredPosition(SIZE window, const RECT& display) {
  const int displayWidth = Width(display);
  const int displayHeight = Height(display);
  auto centre = [&](const RECT& area) {
    return POINT{area.left + (Width(area) - window.cx) / 2, area.top + (Height(area) - window.cy) / 2};
  };
  HWND tray = WinAPI_FindWindowW(L"Shell_TrayWnd", nullptr);
  if (!tray) return centre(display);
  RECT bar{};
  WinAPI_Table().GetWindowRectFunc(tray, &bar);
  if (bar.left <= 0 && bar.top <= 0 && bar.right >= displayWidth)
    return centre({0, bar.bottom, displayWidth, displayHeight});
  if (bar.left <= 0 && bar.top > 0 && bar.right >= displayWidth && bar.bottom >= displayHeight)
    return centre({0, 0, displayWidth, bar.top});
  if (bar.left <= 0 && bar.top <= 0 && bar.right < displayWidth && bar.bottom >= displayHeight)
    return centre({bar.right, 0, displayWidth, displayHeight});
  if (bar.left > 0 && bar.top <= 0 && bar.right >= displayWidth && bar.bottom >= displayHeight)
    return centre({0, 0, bar.left, displayHeight});
  // A hidden, auto-hidden or foreign bar: centre on the display's work area
  // so that the caption stays reachable.
  RECT work{};
  if (WinAPI_SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0) && Width(work) > 0 && Height(work) > 0)
    return centre(work);
  return centre(display);
}

void PlaceWindow(HWND window, HWND order, POINT at, SIZE size, UINT flags) {
  WinAPI_Table().SetWindowPosFunc(window, order, at.x, at.y, size.cx, size.cy, flags);
}

void ApplyWindowedStyle(int recentre) {
  WinAPIFunctions& t = WinAPI_Table();
  HWND window = WindowState.windowHandle;
  WindowSettings& s = WindowState.settings;
  Log_AddUTF16(L"ウインドウスタイルをウインドウモード用に変更します... ");
  const WindowStyle table = Window_GetStyle();
  const DWORD style = table.style | (WindowState.windowModeChanged ? WS_VISIBLE : 0) | (s.resizable ? WS_THICKFRAME : 0);
  WinAPI_SetWindowLong(window, GWL_EXSTYLE, static_cast<LONG>(table.exStyle));
  WinAPI_SetWindowLong(window, GWL_STYLE, static_cast<LONG>(style));

  const WindowDisplayArea display = Window_GetDisplayArea();
  SIZE client;
  if (Window_IsDesktopFullScreen()) {
    client = {Width(display.rect), Height(display.rect)};
  } else if (s.resizable && s.noFit) {
    RECT current{};
    t.GetClientRectFunc(window, &current);
    client = {Width(current), Height(current)};
  } else {
    client = Window_GetClientSizeForScreen();
  }

  RECT adjusted{0, 0, client.cx, client.cy};
  t.AdjustWindowRectExFunc(&adjusted, style, FALSE, table.exStyle);
  WindowState.frameLeft = -adjusted.left;
  WindowState.frameTop = -adjusted.top;
  WindowState.frameRight = adjusted.right - client.cx;
  WindowState.frameBottom = adjusted.bottom - client.cy;

  RECT current{};
  t.GetWindowRectFunc(window, &current);
  SIZE size{Width(adjusted), Height(adjusted)};
  if (!(WindowState.applyingScale || WindowState.changingMode || !IsScaleDpiConsistent(display))) {
    size = {Width(current), Height(current)};
    int recordedWidth, recordedHeight;
    if (Graphics_IsChangingScreenMode() && Graphics_GetRecordedClientSize(&recordedWidth, &recordedHeight) == 0) {
      size = {client.cx + Width(current) - recordedWidth, client.cy + Height(current) - recordedHeight};
    }
  }

  POINT at{current.left, current.top};
  if (Window_IsDesktopFullScreen()) {
    at = {display.rect.left, display.rect.top};
  } else if (recentre) {
    at = CentredPosition(size, display.rect);
  }
  if (s.positionRequested) at = {s.requestedX, s.requestedY};

  // The frame change makes the new style take effect.
  const HWND order = Window_IsDesktopFullScreen() ? HWND_TOPMOST : HWND_TOP;
  PlaceWindow(window, HWND_NOTOPMOST, at, size, SWP_FRAMECHANGED);
  PlaceWindow(window, order, at, size, 0);
  WindowState.clientRect = Window_GetCurrentClientScreenRect();

  if (!s.positionRequested) {
    const int dx = WindowState.clientRect.left < display.rect.left ? display.rect.left - WindowState.clientRect.left : 0;
    const int dy = WindowState.clientRect.top < display.rect.top ? display.rect.top - WindowState.clientRect.top : 0;
    if (dx || dy) {
      PlaceWindow(window, order, {at.x + dx, at.y + dy}, size, 0);
      WindowState.clientRect = Window_GetCurrentClientScreenRect();
    }
  }
  Window_SetMouseVisible(-1);
}

void ApplyFullScreenStyle() {
  WinAPIFunctions& t = WinAPI_Table();
  HWND window = WindowState.windowHandle;
  Log_AddUTF16(L"ウインドウスタイルをフルスクリーンモード用に変更します... ");
  WinAPI_SetWindowLong(window, GWL_EXSTYLE, WS_EX_TOPMOST);
  WinAPI_SetWindowLong(window, GWL_STYLE, static_cast<LONG>(WS_POPUP));
  const WindowDisplayArea display = Window_GetDisplayArea();
  RECT& client = WindowState.clientRect;
  client = display.rect;
  const int mode = GetFullScreenResolutionModeSetting();
  if (mode == 2 || mode == 3) {
    const SIZE screen = ScreenSize();
    client.right = client.left + screen.cx;
    client.bottom = client.top + screen.cy;
  }
  t.ShowWindowFunc(window, SW_SHOW);
  t.UpdateWindowFunc(window);
  PlaceWindow(window, HWND_TOPMOST, {client.left, client.top}, {Width(client), Height(client)}, SWP_FRAMECHANGED);
  Window_SetMouseVisible(-1);
}

// The size a border drag may give while the picture is not scaled.
void SizeWithoutFit(WPARAM edge, RECT* r, SIZE frame) {
  const SIZE maximum = Window_GetClientSizeForScreen();
  int width = Width(*r) - frame.cx;
  int height = Height(*r) - frame.cy;
  width = width > maximum.cx ? maximum.cx : width < 16 ? 16 : width;
  height = height > maximum.cy ? maximum.cy : height < 16 ? 16 : height;
  if (edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT) {
    r->right = r->left + width + frame.cx;
  } else {
    r->left = r->right - width - frame.cx;
  }
  if (edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT) {
    r->bottom = r->top + height + frame.cy;
  } else {
    r->top = r->bottom - height - frame.cy;
  }
}

// The screen's shape stays; the scale follows the new size.
void SizeWithFit(WPARAM edge, RECT* r, SIZE frame, SIZE display) {
  const SIZE screen = ScreenSize();
  const int proposedWidth = Width(*r) - frame.cx;
  const int proposedHeight = Height(*r) - frame.cy;
  bool widthLeads;
  if (edge == WMSZ_LEFT || edge == WMSZ_RIGHT) {
    widthLeads = true;
  } else if (edge == WMSZ_TOP || edge == WMSZ_BOTTOM) {
    widthLeads = false;
  } else {
    widthLeads = static_cast<double>(proposedWidth) / screen.cx > static_cast<double>(proposedHeight) / screen.cy;
  }
  int width, height;
  double scale;
  if (widthLeads) {
    width = proposedWidth < display.cx - frame.cx ? proposedWidth : display.cx - frame.cx;
    scale = static_cast<double>(width) / screen.cx;
    height = width * screen.cy / screen.cx;
  } else {
    height = proposedHeight < display.cy - frame.cy ? proposedHeight : display.cy - frame.cy;
    scale = static_cast<double>(height) / screen.cy;
    width = height * screen.cx / screen.cy;
  }
  if (width < 16 || height < 16) {
    if (screen.cx > screen.cy) {
      height = 16;
      width = 16 * screen.cx / screen.cy;
    } else {
      width = 16;
      height = 16 * screen.cy / screen.cx;
    }
    scale = static_cast<double>(width) / screen.cx;
  }
  WindowState.settings.displayScaleX = scale;
  WindowState.settings.displayScaleY = scale;
  if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT) {
    r->left = r->right - width - frame.cx;
  } else {
    r->right = r->left + width + frame.cx;
  }
  if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT) {
    r->top = r->bottom - height - frame.cy;
  } else {
    r->bottom = r->top + height + frame.cy;
  }
}

}  // namespace

WindowStyle Window_GetStyle() {
  if (WindowState.settings.windowMode == 0) return {WS_POPUP, WS_EX_TOPMOST, kStyles[0].showCommand};
  return kStyles[WindowState.settings.styleIndex];
}

void Window_HandleSizing(WPARAM edge, RECT* proposed) {
  if (!WindowState.settings.resizable || !Window_IsWindowedOrDesktop()) return;
  WinAPIFunctions& t = WinAPI_Table();
  RECT window{}, client{};
  t.GetWindowRectFunc(WindowState.windowHandle, &window);
  t.GetClientRectFunc(WindowState.windowHandle, &client);
  const SIZE frame{Width(window) - Width(client), Height(window) - Height(client)};
  const RECT display = Window_GetDisplayArea().rect;
  if (WindowState.settings.noFit) {
    SizeWithoutFit(edge, proposed, frame);
  } else {
    SizeWithFit(edge, proposed, frame, {Width(display), Height(display)});
  }
}

int ChangeWindowMode(int mode) {
  Log_AddUTF16(L"ChangeWindowMode実行 \n");
  if (mode == WindowState.settings.windowMode) return 0;
  WindowState.windowModeChanged = 1;
  Window_SetWindowModeFlag(mode);
  if (!WindowState.windowHandle) return 0;
  WindowState.changingMode = 1;
  Window_ApplyStyle(1);
  const int result = Graphics_ChangeScreenMode(-1, -1, -1, 1, -1, 0);
  WindowState.changingMode = 0;
  return result;
}

int Window_SetWindowModeFlag(int mode) {
  WindowState.settings.windowMode = mode;
  if (mode == 1) Log_AddUTF16(L"ウインドウモードフラグが立てられました\n");
  if (mode == 0) Log_AddUTF16(L"ウインドウモードフラグが倒されました\n");
  return 0;
}

int Window_GetWindowModeFlag() { return WindowState.settings.windowMode; }

int Window_SetStyleMode(int index) {
  // A negative index would read before the style table.
  if (index < 0 || index > 11) return -1;
  WindowState.settings.styleIndex = index;
  if (Window_IsWindowedOrDesktop()) Window_ApplyStyle(1);
  if (HWND window = WindowState.windowHandle) {
    WinAPIFunctions& t = WinAPI_Table();
    t.SetWindowPosFunc(window, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    t.UpdateWindowFunc(window);
  }
  return 0;
}

int Window_SetDisplayScale(double x, double y) {
  WindowSettings& s = WindowState.settings;
  if (y <= 0) y = x;
  if (x == s.displayScaleX && y == s.displayScaleY) return 0;
  s.scaleSetByCaller = 1;
  s.displayScaleX = x <= 0 ? 1.0 : x;
  s.displayScaleY = y <= 0 ? 1.0 : y;
  if (Window_IsWindowedOrDesktop()) {
    WindowState.applyingScale = 1;
    Window_ApplyStyle(1);
    WindowState.applyingScale = 0;
  }
  return 0;
}

double Window_GetDisplayScale(double* x, double* y) {
  WindowSettings& s = WindowState.settings;
  if (s.displayScaleX <= 0) s.displayScaleX = 1.0;
  if (s.displayScaleY <= 0) s.displayScaleY = 1.0;
  double rx = s.displayScaleX;
  double ry = s.displayScaleY;
  if (Window_IsExclusiveFullScreen()) {
    rx = ry = 1.0;
  } else if (Window_IsPictureFittedToMaximised()) {
    const SIZE screen = ScreenSize();
    const RECT& client = WindowState.maximisedClientRect;
    const double fx = (Width(client) - 1.0) / screen.cx;
    const double fy = (Height(client) - 1.0) / screen.cy;
    rx = ry = fx < fy ? fx : fy;
  }
  if (x) *x = rx;
  if (y) *y = ry;
  return rx;
}

int Window_SetResizable(int resizable, int fit) {
  WindowSettings& s = WindowState.settings;
  const int noFit = fit != 1;
  if (resizable == s.resizable && noFit == s.noFit) return 0;
  s.resizable = resizable;
  s.noFit = noFit;
  if (Window_IsWindowedOrDesktop()) Window_ApplyStyle(1);
  return 0;
}

int Window_SetPosition(int x, int y) {
  WindowSettings& s = WindowState.settings;
  s.requestedX = x;
  s.requestedY = y;
  s.positionRequested = 1;
  Window_ProcessSize();
  return 0;
}

int Window_GetPosition(int* x, int* y) {
  if (x) *x = WindowState.windowRect.left;
  if (y) *y = WindowState.windowRect.top;
  return 0;
}

int Window_SetTitle(const char* text) {
  WindowSettings& s = WindowState.settings;
  constexpr size_t kStackBytes = 512;
  const size_t needed = 2 * BaseFunc_StrLen(text) + 32;
  const size_t bytes = needed > kStackBytes ? needed : kStackBytes;
  ScratchBuffer<char, kStackBytes> scratch(bytes, __FILE__, __LINE__);
  char* buffer = scratch.data();
  if (!buffer) return -1;
  CharCode_ConvertString(text, -1, CharCode_GetNarrowFormat(), buffer, bytes, CharCode_GetWideFormat());
  // At most 255 characters, always terminated: the title also names the class.
  BaseFunc_WStrNCopyS(s.title, sizeof s.title, reinterpret_cast<const wchar_t*>(buffer), 255);
  s.title[255] = 0;
  s.titleSet = 1;
  if (WindowState.windowHandle) WinAPI_SetWindowTextW(WindowState.windowHandle, s.title);
  return 0;
}

int Window_SetIconResourceId(int id) {
  WindowState.settings.iconId = id;
  if (HWND window = WindowState.windowHandle) {
    HICON icon = WinAPI_LoadIcon(WindowState.moduleHandle, MAKEINTRESOURCEW(id ? id : 32512));
    WinAPI_SetClassLong(window, GCL_HICON, static_cast<LONG>(reinterpret_cast<intptr_t>(icon)));
  }
  return 0;
}

int Window_SetAlwaysRunFlag(int flag) {
  WindowState.settings.alwaysRun = flag;
  return 0;
}

int Window_GetAlwaysRunFlag() { return WindowState.settings.alwaysRun; }

int Window_SetDialogWindow(HWND dialog) {
  WindowState.dialogWindow = dialog;
  return 0;
}

int Window_SetAeroEnabled(int flag) {
  const int enabled = flag != 0;
  if (enabled == !WindowState.compositionOff) return 0;
  WinAPIFunctions& t = WinAPI_Table();
  if (t.DwmEnableCompositionFunc) t.DwmEnableCompositionFunc(enabled ? DWM_EC_ENABLECOMPOSITION : DWM_EC_DISABLECOMPOSITION);
  WindowState.compositionOff = !enabled;
  return 0;
}

int Window_SetUserMessageHook(WindowMessageHook hook) {
  WindowState.settings.messageHook = hook;
  return 0;
}

int Window_SetMessageHookHandled(int flag) {
  WindowState.hookHandled = flag;
  return 0;
}

int Window_SetMouseVisible(int visible) {
  if (visible != -1) WindowState.mouseVisible = visible;
  const int setting = WindowState.mouseVisible;
  if (visible != -1 && setting == WindowState.appliedCursorState) return 0;
  Window_ApplyCursorCount(setting == 0 && (Window_IsExclusiveFullScreen() || Window_IsMouseInClient()));
  if (HWND window = WindowState.windowHandle)
    WinAPI_PostMessage(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), 0);
  WindowState.appliedCursorState = setting;
  return 0;
}

int Window_GetMouseVisibleFlag() { return WindowState.mouseVisible; }

int Window_GetCloseRequestFlag(int flag) { return WindowState.closeState == 4 ? 1 : 0; }

int Window_ApplyStyle(int recentre) {
  if (!WindowState.windowHandle) return 0;
  if (Window_IsWindowedOrDesktop()) {
    ApplyWindowedStyle(recentre);
  } else {
    ApplyFullScreenStyle();
  }
  Log_AddUTF16(L"完了\n");
  WinAPIFunctions& t = WinAPI_Table();
  t.SetActiveWindowFunc(WindowState.windowHandle);
  return Window_ApplyDragFileAccept();
}

int Window_ApplyDragFileAccept() {
  WinAPIFunctions& t = WinAPI_Table();
  if (WindowState.windowHandle && t.DragAcceptFilesFunc) t.DragAcceptFilesFunc(WindowState.windowHandle, FALSE);
  return 0;
}

int Window_ClientToScreenImage(int windowX, int windowY, int* screenX, int* screenY) {
  if (WindowState.settings.windowMode == 1) {
    double x = windowX - WindowState.clientRect.left;
    double y = windowY - WindowState.clientRect.top;
    double scaleX, scaleY;
    Window_GetDisplayScale(&scaleX, &scaleY);
    if (Window_IsPictureFittedToMaximised()) {
      const SIZE screen = ScreenSize();
      x -= (Width(WindowState.clientRect) - screen.cx * scaleX) / 2;
      y -= (Height(WindowState.clientRect) - screen.cy * scaleY) / 2;
    }
    *screenX = static_cast<int>(x / scaleX);
    *screenY = static_cast<int>(y / scaleY);
    return 0;
  }
  if (WindowToScreenPos(windowX, windowY, screenX, screenY) < 0) {
    *screenX = windowX;
    *screenY = windowY;
  }
  return 0;
}

int Window_IsPictureFittedToMaximised() { return WindowState.maximised && !WindowState.settings.noFit; }

int Window_PaintAroundPicture(const RECT* picture) {
  WinAPIFunctions& t = WinAPI_Table();
  HWND window = Window_GetOutputWindowHandle();
  RECT c{};
  if (!window || !t.GetClientRectFunc(window, &c)) return -1;
  if (EqualRect(&c, picture)) return 0;
  HDC dc = t.GetDCFunc(window);
  if (!dc) return -1;
  int red, green, blue;
  HBRUSH own = Graphics_GetBackgroundColor(&red, &green, &blue) ? t.CreateSolidBrushFunc(RGB(red, green, blue)) : nullptr;
  HBRUSH brush = own ? own : static_cast<HBRUSH>(t.GetStockObjectFunc(BLACK_BRUSH));
  const RECT& d = *picture;
  const RECT bands[4] = {{c.left, c.top, c.right, d.top},
                         {c.left, d.bottom, c.right, c.bottom},
                         {c.left, d.top, d.left, d.bottom},
                         {d.right, d.top, c.right, d.bottom}};
  for (const RECT& band : bands)
    if (band.right > band.left && band.bottom > band.top) t.FillRectFunc(dc, &band, brush);
  if (own) t.DeleteObjectFunc(own);
  t.ReleaseDCFunc(window, dc);
  return 0;
}

int Window_IsMouseInClient() {
  POINT at{};
  if (!WinAPI_Table().GetCursorPosFunc(&at)) return 0;
  const RECT& r = WindowState.clientRect;
  return at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom;
}

int Window_GetMousePoint(int* x, int* y) {
  POINT at{};
  WinAPI_Table().GetCursorPosFunc(&at);
  int sx, sy;
  Window_ClientToScreenImage(at.x, at.y, &sx, &sy);
  if (x) *x = sx;
  if (y) *y = sy;
  return 0;
}

int Window_GetClientScreenRect(RECT* rect) {
  *rect = WindowState.clientRect;
  return 0;
}

int Window_ClipCursorToClient(int clip, int width, int height) {
  WinAPIFunctions& t = WinAPI_Table();
  if (!t.ClipCursorFunc) return -1;
  if (!clip || !WindowState.windowHandle) return t.ClipCursorFunc(nullptr) ? 0 : -1;
  POINT origin{0, 0};
  t.ClientToScreenFunc(WindowState.windowHandle, &origin);
  const RECT area{origin.x, origin.y, origin.x + width, origin.y + height};
  return t.ClipCursorFunc(&area) ? 0 : -1;
}

int Window_FullScreenPumpStep() {
  if (!Window_IsExclusiveFullScreen()) return 0;
  int x, y;
  Input_GetMousePoint(&x, &y);
  if (Graphics_IsHardwareRunning()) {
    if (y > 60) Window_SetMouseVisible(-1);
  } else {
    SetGDICompatibleSetting(GetGDICompatibleSetting());
    Window_SetMouseVisible(-1);
  }
  return 0;
}
