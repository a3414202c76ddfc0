// The library window: start and end and the window procedure.
#include "Windows/Window.h"

#include <cstddef>

#include "Core/BaseFunc.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Core/ScratchBuffer.h"
#include "Movie/Movie.h"
#include "Windows/GraphicsScreenWin.h"
#include "Windows/WinAPI.h"
#include "Windows/WindowInternal.h"

WindowStateRecord WindowState;

namespace {

// The program's icon resource when none is set (the id of IDI_APPLICATION).
constexpr int kDefaultIconId = 32512;
// Private messages of the input module: wParam 1 sets the flag, others clear it.
constexpr UINT kF10HeldMessage = 0x46F;
constexpr UINT kSecondInputFlagMessage = 0x470;
// The record sizes the system expects of this 32-bit program.
static_assert(sizeof(WNDCLASSEXW) == 48 && sizeof(MEMORYSTATUSEX) == 64);

// ---- Start-up steps --------------------------------------------------------------------

// The screen saver stays off while the window runs; its earlier state is
// put back at the end instead of forcing it on.
void SuspendScreenSaver() {
  BOOL active = FALSE;
  WinAPI_SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
  WindowState.screenSaverWasActive = active ? 1 : 0;
  WinAPI_SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, SPIF_SENDCHANGE);
}

void RestoreScreenSaver() {
  if (WindowState.screenSaverWasActive)
    WinAPI_SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, SPIF_SENDCHANGE);
}

void EndStartRequest() {
  WindowState.quit = 1;
  System_SetEndRequest();
}

int FailStart(const wchar_t* text) {
  EndStartRequest();
  Log_AddErrorUTF16(-1, text);
  RestoreScreenSaver();
  return -1;
}

HICON LoadWindowIcon() {
  const int id = WindowState.settings.iconId ? WindowState.settings.iconId : kDefaultIconId;
  return WinAPI_LoadIcon(WindowState.moduleHandle, MAKEINTRESOURCEW(id));
}

void RegisterWindowClass() {
  Log_AddUTF16(L"ウインドウクラスを登録します... ");
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = Window_Procedure;
  windowClass.hInstance = WindowState.moduleHandle;
  windowClass.hIcon = LoadWindowIcon();
  windowClass.hCursor = WinAPI_LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(WinAPI_Table().GetStockObjectFunc(NULL_BRUSH));
  windowClass.lpszClassName = WindowState.settings.className;
  if (WinAPI_RegisterClassExW(&windowClass) == 0) {
    EndStartRequest();
    return;
  }
  Log_AddUTF16(L"登録に成功しました\n");
}

// Unless the caller chose a scale, a display of other than 96 DPI scales it.
void ApplyDpiScale(const WindowDisplayArea& display) {
  if (WindowState.settings.scaleSetByCaller || (display.dpiX == 96 && display.dpiY == 96)) return;
  const WindowSettings& settings = WindowState.settings;
  const double x = settings.displayScaleX > 0 ? settings.displayScaleX : 1.0;
  const double y = settings.displayScaleY > 0 ? settings.displayScaleY : 1.0;
  Window_SetDisplayScale(x * display.dpiX / 96.0, y * display.dpiY / 96.0);
}

HWND CreateWindowed() {
  Log_AddUTF16(L"ウインドウモード起動用のウインドウを作成します\n");
  WindowSettings& settings = WindowState.settings;
  const WindowStyle style = Window_GetStyle();
  const DWORD windowStyle = style.style | (settings.resizable ? WS_THICKFRAME : 0);
  WindowState.mouseVisible = 1;
  const WindowDisplayArea display = Window_GetDisplayArea();
  ApplyDpiScale(display);
  const SIZE client = Window_GetClientSizeForScreen();
  RECT adjusted{0, 0, client.cx, client.cy};
  WinAPI_Table().AdjustWindowRectExFunc(&adjusted, windowStyle, FALSE, style.exStyle);
  WindowState.frameLeft = -adjusted.left;
  WindowState.frameTop = -adjusted.top;
  WindowState.frameRight = adjusted.right - client.cx;
  WindowState.frameBottom = adjusted.bottom - client.cy;
  const int width = adjusted.right - adjusted.left;
  const int height = adjusted.bottom - adjusted.top;
  const RECT& area = display.rect;
  RECT& rect = WindowState.windowRect;
  rect.left = area.left + (area.right - area.left - width) / 2 + adjusted.left;
  rect.top = area.top + (area.bottom - area.top - height) / 2 + adjusted.top;
  rect.right = rect.left + width;
  rect.bottom = rect.top + height;
  Log_FormatUTF16(L"ウインドウ矩形 ( %d, %d )-( %d, %d )", static_cast<int>(rect.left), static_cast<int>(rect.top),
                  static_cast<int>(rect.right), static_cast<int>(rect.bottom));
  const int x = settings.positionRequested ? settings.requestedX : rect.left;
  const int y = settings.positionRequested ? settings.requestedY : rect.top;
  return WinAPI_CreateWindowExW(style.exStyle, settings.className, settings.title, windowStyle, x, y, width, height,
                                nullptr, nullptr, WindowState.moduleHandle, nullptr);
}

HWND CreateFullScreen() {
  Log_AddUTF16(L"フルスクリーンモード用のウインドウを作成します\n");
  const WindowDisplayArea display = Window_GetDisplayArea();
  ApplyDpiScale(display);
  WindowState.mouseVisible = 0;
  int width = 0;
  int height = 0;
  Graphics_Screen_SelectFullScreenMode(&width, &height);
  const RECT& area = display.rect;
  HWND window = WinAPI_CreateWindowExW(WS_EX_TOPMOST, WindowState.settings.className, WindowState.settings.title,
                                       WS_POPUP, area.left, area.top, width, height, nullptr, nullptr,
                                       WindowState.moduleHandle, nullptr);
  WindowState.clientRect = area;
  const int mode = GetFullScreenResolutionModeSetting();
  if (mode == 2 || mode == 3) {
    int screenWidth, screenHeight;
    GetMainScreenSizeSetting(&screenWidth, &screenHeight);
    WindowState.clientRect.right = area.left + screenWidth;
    WindowState.clientRect.bottom = area.top + screenHeight;
  }
  return window;
}

// ---- Window procedure ---------------------------------------------------------------------

void PostCloseOnce() {
  if (WindowState.closePosted) return;
  WindowState.closePosted = 1;
  WinAPI_PostMessage(WindowState.windowHandle, WM_CLOSE, 0, 0);
}

void UpdateCursorForMessage() {
  const bool fullScreen = WindowState.settings.windowMode == 0;
  if (!WindowState.appliedCursorState && (fullScreen || Window_IsMouseInClient())) {
    WinAPI_Table().SetCursorFunc(nullptr);
    Window_ApplyCursorCount(true);
  } else {
    Window_ApplyCursorCount(false);
  }
}

// A client position of a message in library screen pixels.
POINT MessagePositionToScreenImage(int x, int y) {
  POINT result{x, y};
  if (Window_IsWindowedOrDesktop()) {
    int sx, sy;
    Window_ClientToScreenImage(x + WindowState.clientRect.left, y + WindowState.clientRect.top, &sx, &sy);
    result = {sx, sy};
  }
  return result;
}

void StoreMouseEvent(int button, int state, POINT at) {
  const WindowMouseEvent event{button, state, at.x, at.y};
  if (state == 0) {
    WindowState.input.lastClick = event;
    WindowState.input.clickCount++;
  }
  WindowState.input.mouseLog[WindowState.input.mouseLogCount % kWindowMouseLogSize] = event;
  WindowState.input.mouseLogCount++;
}

void HandleMouse(UINT message, LPARAM lParam) {
  const POINT at = MessagePositionToScreenImage(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
  switch (message) {
    case WM_LBUTTONDOWN: StoreMouseEvent(1, 0, at); break;
    case WM_RBUTTONDOWN: StoreMouseEvent(2, 0, at); break;
    case WM_MBUTTONDOWN: StoreMouseEvent(4, 0, at); break;
    case WM_LBUTTONUP: StoreMouseEvent(1, 1, at); break;
    case WM_RBUTTONUP: StoreMouseEvent(2, 1, at); break;
    case WM_MBUTTONUP: StoreMouseEvent(4, 1, at); break;
    default: break;
  }
  UpdateCursorForMessage();
}

void AddWheel(int32_t* sum, WPARAM wParam) {
  const int delta = static_cast<short>(HIWORD(wParam));
  if ((delta > 0 && *sum < 0) || (delta < 0 && *sum > 0)) {
    *sum = delta;
  } else {
    *sum += delta;
  }
}

bool IsWindows10OrLater() { return WindowState.system.osCode >= 268; }

// A character arriving again within the window after the last stored one
// is the duplicate some text services send; keyboard auto-repeat (bit 30 of
// lParam) is never a duplicate.
bool IsDuplicate(wchar_t character, LPARAM lParam, int windowMilliseconds) {
  if (!IsWindows10OrLater() || (lParam & (1 << 30))) return false;
  if (WindowState.input.lastCharacter != character) return false;
  const int elapsed = Time_GetNowMilliSeconds() - WindowState.input.lastCharacterTime;
  return elapsed < windowMilliseconds;
}

void StockCharacter(wchar_t character) {
  if (InputChar_Stock(character) != 0) return;
  WindowState.input.lastCharacter = character;
  WindowState.input.lastCharacterTime = Time_GetNowMilliSeconds();
}

wchar_t ControlForKey(WPARAM key) {
  switch (key) {
    case VK_DELETE: return 0x10;
    case VK_LEFT: return 0x1D;
    case VK_RIGHT: return 0x1C;
    case VK_UP: return 0x1E;
    case VK_DOWN: return 0x1F;
    case VK_HOME: return 0x1A;
    case VK_END: return 0x19;
    case VK_PRIOR: return 0x17;
    case VK_NEXT: return 0x15;
    default: return 0;
  }
}

void HandleKeyDown(WPARAM key, LPARAM lParam) {
  const wchar_t control = ControlForKey(key);
  if (!control) return;
  if (IsWindows10OrLater() && IME_IsTextServicesComposing()) return;
  // "At most 40 ms": one more millisecond than for characters.
  if (IsDuplicate(control, lParam, 41)) return;
  StockCharacter(control);
}

bool IsStoredControl(wchar_t character) {
  switch (character) {
    case 1: case 3: case 8: case 9: case 13: case 16: case 22: case 24: case 27: return true;
    default: return false;
  }
}

void HandleChar(WPARAM wParam, LPARAM lParam) {
  wchar_t character = static_cast<wchar_t>(wParam);
  if (IsWindows10OrLater()) {
    if (character >= 32 && IME_IsComposing()) return;
    if (IME_IsTextServicesComposing()) return;
    if (IsDuplicate(character, lParam, 40)) return;
  }
  if (character == 0x0A) character = 0x0D;
  if (character >= 32 || IsStoredControl(character)) StockCharacter(character);
}

void HandleTouch(WPARAM wParam, LPARAM lParam) {
  WinAPIFunctions& t = WinAPI_Table();
  if (!t.GetTouchInputInfoFunc) return;
  const UINT count = LOWORD(wParam);
  ScratchBuffer<TOUCHINPUT, 16> buffer(count, __FILE__, __LINE__);
  TOUCHINPUT* inputs = buffer.data();
  const auto handle = reinterpret_cast<HTOUCHINPUT>(lParam);
  if (inputs && t.GetTouchInputInfoFunc(handle, count, inputs, sizeof(TOUCHINPUT))) {
    InputTouchFrame frame{};
    frame.time = count ? static_cast<uint64_t>(inputs[0].dwTime) * 1000 : 0;
    for (UINT i = 0; i < count && frame.pointCount < 16; i++) {
      if (inputs[i].dwFlags & TOUCHEVENTF_UP) continue;
      POINT at{inputs[i].x / 100, inputs[i].y / 100};
      if (Window_IsWindowedOrDesktop()) {
        int sx, sy;
        Window_ClientToScreenImage(at.x, at.y, &sx, &sy);
        at = {sx, sy};
      }
      frame.points[frame.pointCount++] = {static_cast<int32_t>(reinterpret_cast<intptr_t>(inputs[i].hSource)),
                                          static_cast<int32_t>(inputs[i].dwID), at.x, at.y};
    }
    Input_AddTouchFrame(&frame);
  }
  if (t.CloseTouchInputHandleFunc) t.CloseTouchInputHandleFunc(handle);
}

void HandleDestroy() {
  Log_AddUTF16(L"ウインドウが破棄されようとしています\n");
  WindowState.windowDestroyed = 1;
  WinAPI_Table().PostQuitMessageFunc(0);
  WindowState.quit = 1;
  System_SetEndRequest();
  Log_AddUTF16(L"ソフトを終了する準備が整いました\n");
}

void HandlePaint(HWND window) {
  WinAPIFunctions& t = WinAPI_Table();
  PAINTSTRUCT paint;
  HDC dc = t.BeginPaintFunc(window, &paint);
  Graphics_Software_ForgetShownFrame();
  if (dc && Window_IsWindowedOrDesktop()) {
    WindowState.inPaint = 1;
    Window_ProcessPaint(dc, &paint.rcPaint, 0);
    WindowState.inPaint = 0;
  }
  t.EndPaintFunc(window, &paint);
}

void HandleDisplayChange(WPARAM bitsPerPixel) {
  if (!Window_IsWindowedOrDesktop() || WindowState.changingMode) return;
  if (static_cast<int>(bitsPerPixel) == GetScreenColorBitDepth()) return;
  if (!IsGraphRestoreCallbackSet() || bitsPerPixel == 24 || bitsPerPixel == 8) {
    Log_AddUTF16(L"復元関数が登録されていないためか画面が24ビットカラー、又は8ビットカラーに変更されたため終了します\n");
    PostCloseOnce();
  } else {
    Movie_ResumeAll();
  }
}

}  // namespace

// ---- Shared helpers ------------------------------------------------------------------------

int Window_IsExclusiveFullScreen() {
  return WindowState.settings.windowMode == 0 && GetFullScreenResolutionModeSetting() != 0;
}

bool Window_IsWindowedOrDesktop() { return !Window_IsExclusiveFullScreen(); }

bool Window_IsDesktopFullScreen() {
  return WindowState.settings.windowMode == 0 && GetFullScreenResolutionModeSetting() == 0;
}

WindowDisplayArea Window_GetDisplayArea() {
  WindowDisplayArea display{};
  if (Graphics_Display_GetChosen(&display.rect, &display.dpiX, &display.dpiY) == 0) return display;
  WinAPIFunctions& t = WinAPI_Table();
  display.rect = {0, 0, t.GetSystemMetricsFunc(SM_CXSCREEN), t.GetSystemMetricsFunc(SM_CYSCREEN)};
  display.dpiX = display.dpiY = 96;
  if (HDC screen = t.GetDCFunc(nullptr)) {
    display.dpiX = t.GetDeviceCapsFunc(screen, LOGPIXELSX);
    display.dpiY = t.GetDeviceCapsFunc(screen, LOGPIXELSY);
    t.ReleaseDCFunc(nullptr, screen);
  }
  return display;
}

SIZE Window_GetScaledScreenSize() {
  int width, height;
  GetMainScreenSizeSetting(&width, &height);
  double x, y;
  Window_GetDisplayScale(&x, &y);
  return {static_cast<LONG>(width * x), static_cast<LONG>(height * y)};
}

SIZE Window_GetClientSizeForScreen() {
  SIZE size = Window_GetScaledScreenSize();
  size.cy += ToolBar_GetHeight();
  return size;
}

RECT Window_GetCurrentClientScreenRect() {
  WinAPIFunctions& t = WinAPI_Table();
  RECT rect{};
  t.GetClientRectFunc(WindowState.windowHandle, &rect);
  POINT origin{0, 0};
  t.ClientToScreenFunc(WindowState.windowHandle, &origin);
  OffsetRect(&rect, origin.x, origin.y);
  return rect;
}

void Window_ApplyCursorCount(bool hide) {
  WinAPIFunctions& t = WinAPI_Table();
  if (!t.ShowCursorFunc) return;
  if (hide) {
    while (t.ShowCursorFunc(FALSE) >= 0) {
    }
  } else {
    while (t.ShowCursorFunc(TRUE) < 0) {
    }
  }
}

void Window_RefreshWindowRect() {
  if (WindowState.windowHandle) WinAPI_Table().GetWindowRectFunc(WindowState.windowHandle, &WindowState.windowRect);
}

// ---- Start and end -------------------------------------------------------------------------

int Window_Initialize() {
  // The window's own part and its input events start anew; the survivors
  // keep what was set before.
  static_cast<WindowRecord&>(WindowState) = {};
  WindowState.input = {};

  WinAPIFunctions& t = WinAPI_Table();
  WindowSettings& settings = WindowState.settings;
  WindowState.moduleHandle = WinAPI_GetModuleHandleW(nullptr);
  WindowState.windowThreadId = t.GetCurrentThreadIdFunc();

  if (settings.className[0] == 0) {
    BaseFunc_WStrCopyS(settings.className, sizeof settings.className,
                       settings.titleSet ? settings.title : L"D123987X");
  }
  SuspendScreenSaver();

  Log_AddUTF16(L"ソフトの二重起動検査... ");
  if (WinAPI_FindWindowW(settings.className, nullptr)) {
    return FailStart(L"二重起動されています、ソフトを終了します\n");
  }
  Log_AddUTF16(L"二重起動はされていませんでした\n");

  WindowState.creating = 1;
  RegisterWindowClass();
  if (!settings.titleSet) BaseFunc_WStrCopyS(settings.title, sizeof settings.title, L"ZaZuz");

  HWND window = settings.windowMode ? CreateWindowed() : CreateFullScreen();
  if (!window) {
    WindowState.creating = 0;
    return FailStart(L"ウインドウの作成に失敗しました\n");
  }
  WindowState.windowHandle = window;
  Log_AddUTF16(L"ウインドウの作成に成功しました\n");

  Log_AddUTF16(L"ウインドウを表示します\n");
  t.ShowWindowFunc(window, Window_GetStyle().showCommand);
  t.UpdateWindowFunc(window);
  if (t.RegisterTouchWindowFunc) t.RegisterTouchWindowFunc(window, 0);

  WindowState.closePosted = 0;
  WindowState.windowDestroyed = 0;
  WindowState.active = 1;
  if (Window_IsExclusiveFullScreen()) {
    Log_AddUTF16(L"カーソルを不可視にしました\n");
    t.SetCursorFunc(nullptr);
  }
  Log_AddUTF16(L"ＩＭＥを無効にしました\n");
  if (t.WINNLSEnableIMEFunc) t.WINNLSEnableIMEFunc(window, IME_GetUseSetting() ? TRUE : FALSE);
  if (Window_IsWindowedOrDesktop()) WindowState.clientRect = Window_GetCurrentClientScreenRect();
  Window_SetMouseVisible(WindowState.mouseVisible);

  WindowState.closeState = 0;
  t.BringWindowToTopFunc(window);
  Window_ProcessSize();
  WindowState.creating = 0;
  settings.positionRequested = 0;
  return Window_ApplyDragFileAccept();
}

int Window_Terminate() {
  HWND window = WindowState.windowHandle;
  if (!window) return 0;
  WinAPIFunctions& t = WinAPI_Table();
  Log_AddUTF16(L"ウィンドウ関連の終了処理... ");
  RestoreScreenSaver();
  if (t.WINNLSEnableIMEFunc) t.WINNLSEnableIMEFunc(window, TRUE);
  Window_SetMouseVisible(1);
  PostCloseOnce();
  while (Library_PumpMessagesCore() == 0 && !WindowState.windowDestroyed) {
  }
  WinAPI_UnregisterClassW(WindowState.settings.className, WindowState.moduleHandle);
  KeyInput_DeleteAll();
  Log_AddUTF16(L"完了\n");
  return 0;
}

void Window_SetForegroundAbsolute(HWND window, int topmost) {
  WinAPIFunctions& t = WinAPI_Table();
  const DWORD self = t.GetCurrentThreadIdFunc();
  const DWORD foreground = t.GetWindowThreadProcessIdFunc(t.GetForegroundWindowFunc(), nullptr);
  t.AttachThreadInputFunc(self, foreground, TRUE);
  DWORD timeout = 0;
  WinAPI_SystemParametersInfo(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
  WinAPI_SystemParametersInfo(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
  t.SetForegroundWindowFunc(window);
  WinAPI_SystemParametersInfo(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<PVOID>(static_cast<uintptr_t>(timeout)),
                              0);
  t.AttachThreadInputFunc(self, foreground, FALSE);
  if (topmost == 1) {
    t.SetWindowPosFunc(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW);
  }
}

HWND Window_GetMainWindowHandle() { return WindowState.windowHandle; }
HWND Window_GetOutputWindowHandle() { return WindowState.windowHandle; }
int Window_GetActiveFlag() { return WindowState.active; }

int ToolBar_GetHeight() { return WindowState.toolBarShown ? WindowState.toolBarHeight : 0; }
int Window_GetClosePostedFlag() { return WindowState.closePosted; }

// ---- Window procedure ------------------------------------------------------------------------

LRESULT CALLBACK Window_Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WinAPIFunctions& t = WinAPI_Table();
  if (WindowState.settings.messageHook) {
    WindowState.hookHandled = 0;
    const LRESULT result = WindowState.settings.messageHook(window, message, wParam, lParam);
    if (WindowState.hookHandled) return result;
  }
  switch (message) {
    case WM_DESTROY: HandleDestroy(); break;
    case WM_MOVE:
      Window_RefreshWindowRect();
      if (Window_IsWindowedOrDesktop() && !WindowState.changingMode) Window_ProcessMove(lParam);
      break;
    case WM_SIZE: Window_HandleSize(wParam); break;
    case WM_ACTIVATE: Window_QueueActivation(wParam, lParam, 0, 0); break;
    case WM_PAINT: HandlePaint(window); break;
    case WM_CLOSE:
      Log_AddUTF16(L"ウインドウを閉じようとしています\n");
      t.DestroyWindowFunc(window);
      if (WindowState.closeState == 0) WindowState.closeState = 4;
      return 0;
    case WM_ACTIVATEAPP:
      if (wParam == 0) Window_QueueActivation(wParam, lParam, 1, 0);
      break;
    case WM_SETCURSOR:
      Window_LeaveModalLoop();
      UpdateCursorForMessage();
      break;
    case WM_DISPLAYCHANGE: HandleDisplayChange(wParam); break;
    case WM_NCHITTEST:
      if (Window_IsExclusiveFullScreen() && Graphics_IsHardwareRunning() && static_cast<short>(HIWORD(lParam)) < 8)
        return HTMENU;
      break;
    case WM_NCRBUTTONDOWN:
      if (Window_IsWindowedOrDesktop()) Window_EnterModalLoop();
      break;
    case WM_KEYDOWN: HandleKeyDown(wParam, lParam); break;
    case WM_CHAR: HandleChar(wParam, lParam); break;
    case WM_SYSCHAR: return 0;
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_SETCONTEXT:
    case WM_IME_NOTIFY:
    case WM_IME_REQUEST: return IME_HandleMessage(window, message, wParam, lParam);
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_MOVE: Window_EnterModalLoop(); break;
        case SC_MONITORPOWER:
        case SC_SCREENSAVE: return 1;
        default: break;
      }
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: HandleMouse(message, lParam); break;
    case WM_MOUSEWHEEL: AddWheel(&WindowState.input.wheelVertical, wParam); break;
    case WM_MOUSEHWHEEL: AddWheel(&WindowState.input.wheelHorizontal, wParam); break;
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
      if (Window_IsWindowedOrDesktop()) Window_EnterModalLoop();
      break;
    case WM_EXITMENULOOP:
    case WM_EXITSIZEMOVE: Window_LeaveModalLoop(); break;
    case WM_SIZING: Window_HandleSizing(wParam, reinterpret_cast<RECT*>(lParam)); break;
    case WM_MOVING:
      Window_RefreshWindowRect();
      if (Window_IsExclusiveFullScreen()) *reinterpret_cast<RECT*>(lParam) = WindowState.windowRect;
      break;
    case WM_DEVICECHANGE:
      if (wParam == 7) Input_SetupJoypads();
      break;
    case WM_TOUCH: HandleTouch(wParam, lParam); break;
    case MM_MCINOTIFY: Music_OnMciNotify(); break;
    case kF10HeldMessage: Input_SetF10Held(wParam == 1); break;
    case kSecondInputFlagMessage: Input_SetSecondPrivateFlag(wParam == 1); break;
    case Network_SocketMessage: return Network_HandleSocketMessage(window, message, wParam, lParam);
    default: break;
  }
  return WinAPI_DefWindowProc(window, message, wParam, lParam);
}
