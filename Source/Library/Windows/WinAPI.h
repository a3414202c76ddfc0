#pragma once
// System entry points loaded by name at first use, and the wide-text
// wrappers over them. Only the Windows modules include this header.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <commctrl.h>
#include <dwmapi.h>
#include <imm.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <mmsystem.h>
#include <objbase.h>
#include <oleauto.h>
#include <propvarutil.h>
#include <shellapi.h>
#include <shellscalingapi.h>
#include <usp10.h>
#include <winnls32.h>

// The one list of libraries and entry points, in loading order. It is
// expanded twice: into the table's members here and into the loader's name
// tables in WinAPI.cpp, which need the names both as text and as identifiers.
// LIBRARY(member, file name), ENTRY(entry-point name).
#define ZAZUZ_WINAPI_LIST(LIBRARY, ENTRY)                                                             \
  LIBRARY(Ws2_32, "ws2_32.dll")                                                                      \
  ENTRY(WSAGetLastError) ENTRY(WSAStartup) ENTRY(WSACleanup) ENTRY(WSAAsyncSelect) ENTRY(getaddrinfo) \
  ENTRY(freeaddrinfo) ENTRY(gethostbyaddr) ENTRY(gethostbyname) ENTRY(gethostname) ENTRY(ntohs)       \
  ENTRY(htons) ENTRY(connect) ENTRY(socket) ENTRY(send) ENTRY(sendto) ENTRY(recvfrom) ENTRY(accept)   \
  ENTRY(closesocket) ENTRY(shutdown) ENTRY(listen) ENTRY(bind) ENTRY(inet_addr) ENTRY(recv)          \
  ENTRY(setsockopt)                                                                                  \
  LIBRARY(Imm32, "Imm32.dll")                                                                        \
  ENTRY(ImmAssociateContext) ENTRY(ImmGetContext) ENTRY(ImmReleaseContext) ENTRY(ImmGetOpenStatus)   \
  ENTRY(ImmGetConversionStatus) ENTRY(ImmNotifyIME) ENTRY(ImmSetOpenStatus) ENTRY(ImmGetCandidateListW) \
  ENTRY(ImmGetCandidateListCountW) ENTRY(ImmGetCompositionStringW) ENTRY(ImmSetCompositionStringW)   \
  LIBRARY(Winmm, "winmm.dll")                                                                        \
  ENTRY(timeSetEvent) ENTRY(timeKillEvent) ENTRY(timeBeginPeriod) ENTRY(timeEndPeriod)               \
  ENTRY(timeGetTime) ENTRY(timeGetDevCaps) ENTRY(joyGetPosEx) ENTRY(joyGetDevCapsW)                  \
  ENTRY(mciSendCommandW) ENTRY(waveOutOpen) ENTRY(waveOutClose) ENTRY(waveOutPrepareHeader)          \
  ENTRY(waveOutUnprepareHeader) ENTRY(waveOutWrite) ENTRY(waveOutReset)                              \
  LIBRARY(Kernel32, "kernel32.dll")                                                                  \
  ENTRY(GetModuleHandleA) ENTRY(GetModuleHandleW) ENTRY(VerifyVersionInfoA) ENTRY(VerifyVersionInfoW) \
  ENTRY(VerSetConditionMask) ENTRY(CreateEventA) ENTRY(SetEvent) ENTRY(ResetEvent) ENTRY(CreateThread) \
  ENTRY(SetThreadPriority) ENTRY(GetThreadPriority) ENTRY(ExitThread) ENTRY(GetExitCodeThread)       \
  ENTRY(GetCurrentThread) ENTRY(GetCurrentThreadId) ENTRY(SuspendThread) ENTRY(ResumeThread)         \
  ENTRY(WaitForSingleObject) ENTRY(WaitForMultipleObjects) ENTRY(GetProcessHeap) ENTRY(HeapAlloc)    \
  ENTRY(HeapFree) ENTRY(VirtualAlloc) ENTRY(VirtualFree) ENTRY(VirtualQuery) ENTRY(GlobalAlloc)      \
  ENTRY(GlobalFree) ENTRY(GlobalLock) ENTRY(GlobalUnlock) ENTRY(GlobalSize) ENTRY(CreateSemaphoreA)  \
  ENTRY(ReleaseSemaphore) ENTRY(GetVersionExA) ENTRY(GetVersionExW) ENTRY(GetSystemInfo)             \
  ENTRY(lstrlenA) ENTRY(lstrlenW) ENTRY(lstrcmpA) ENTRY(lstrcmpW) ENTRY(lstrcpyA) ENTRY(lstrcpyW)    \
  ENTRY(lstrcpynA) ENTRY(lstrcpynW) ENTRY(GetTickCount) ENTRY(QueryPerformanceCounter)               \
  ENTRY(QueryPerformanceFrequency) ENTRY(CloseHandle) ENTRY(GetTempPathA) ENTRY(GetTempPathW)        \
  ENTRY(GetTempFileNameA) ENTRY(GetTempFileNameW) ENTRY(CreateFileA) ENTRY(CreateFileW)              \
  ENTRY(DeleteFileA) ENTRY(DeleteFileW) ENTRY(GetFileSize) ENTRY(WriteFile) ENTRY(ReadFile)          \
  ENTRY(SetFilePointer) ENTRY(FindFirstFileA) ENTRY(FindFirstFileW) ENTRY(FindNextFileA)             \
  ENTRY(FindNextFileW) ENTRY(FindClose) ENTRY(SetCurrentDirectoryA) ENTRY(SetCurrentDirectoryW)      \
  ENTRY(GetCurrentDirectoryA) ENTRY(GetCurrentDirectoryW) ENTRY(Sleep) ENTRY(InitializeCriticalSection) \
  ENTRY(DeleteCriticalSection) ENTRY(EnterCriticalSection) ENTRY(LeaveCriticalSection)               \
  ENTRY(ExitProcess) ENTRY(LoadResource) ENTRY(FindResourceA) ENTRY(FindResourceW) ENTRY(LockResource) \
  ENTRY(SizeofResource) ENTRY(GetOEMCP) ENTRY(OutputDebugStringA) ENTRY(OutputDebugStringW)          \
  ENTRY(GlobalMemoryStatus) ENTRY(MulDiv) ENTRY(GetLocalTime) ENTRY(GetSystemPowerStatus)            \
  ENTRY(FileTimeToLocalFileTime) ENTRY(FileTimeToSystemTime) ENTRY(GetLastError)                     \
  ENTRY(MultiByteToWideChar)                                                                         \
  LIBRARY(Ole32, "ole32.dll")                                                                        \
  ENTRY(CoCreateInstance) ENTRY(CoTaskMemAlloc) ENTRY(CoTaskMemFree) ENTRY(CoInitializeEx)           \
  ENTRY(CoFreeUnusedLibraries) ENTRY(CoUninitialize) ENTRY(CLSIDFromString)                          \
  LIBRARY(OleAut32, "oleaut32.dll")                                                                  \
  ENTRY(SysAllocString) ENTRY(SysFreeString) ENTRY(VariantClear) ENTRY(VariantInit)                  \
  LIBRARY(Comctl32, "comctl32.dll")                                                                  \
  ENTRY(InitCommonControls)                                                                          \
  LIBRARY(Ole32Proxy, "Ole32.dll")                                                                   \
  ENTRY(CoSetProxyBlanket) ENTRY(PropVariantClear)                                                   \
  LIBRARY(User32, "User32.dll")                                                                      \
  ENTRY(WINNLSEnableIME) ENTRY(UpdateLayeredWindow) ENTRY(CreateWindowExA) ENTRY(CreateWindowExW)    \
  ENTRY(DestroyWindow) ENTRY(IsWindow) ENTRY(ShowWindow) ENTRY(UpdateWindow) ENTRY(BringWindowToTop) \
  ENTRY(SetForegroundWindow) ENTRY(GetWindowThreadProcessId) ENTRY(SetActiveWindow)                  \
  ENTRY(GetForegroundWindow) ENTRY(GetDesktopWindow) ENTRY(FindWindowA) ENTRY(FindWindowW)           \
  ENTRY(MoveWindow) ENTRY(SetWindowPos) ENTRY(GetClientRect) ENTRY(AdjustWindowRectEx)               \
  ENTRY(GetWindowRect) ENTRY(SetWindowLongA) ENTRY(SetWindowLongW) ENTRY(SetWindowLongPtrA)          \
  ENTRY(SetWindowLongPtrW) ENTRY(GetWindowLongA) ENTRY(GetWindowLongW) ENTRY(GetWindowLongPtrA)      \
  ENTRY(GetWindowLongPtrW) ENTRY(SetWindowTextA) ENTRY(SetWindowTextW) ENTRY(ClientToScreen)         \
  ENTRY(EnumDisplayDevicesA) ENTRY(EnumDisplayDevicesW) ENTRY(ShutdownBlockReasonCreate)             \
  ENTRY(ShutdownBlockReasonDestroy) ENTRY(SetTimer) ENTRY(PostThreadMessageA) ENTRY(PostThreadMessageW) \
  ENTRY(PeekMessageA) ENTRY(PeekMessageW) ENTRY(GetMessageA) ENTRY(GetMessageW) ENTRY(SendMessageA)  \
  ENTRY(SendMessageW) ENTRY(PostMessageA) ENTRY(PostMessageW) ENTRY(PostQuitMessage)                 \
  ENTRY(DefWindowProcA) ENTRY(DefWindowProcW) ENTRY(TranslateAcceleratorA) ENTRY(TranslateAcceleratorW) \
  ENTRY(TranslateMessage) ENTRY(DispatchMessageA) ENTRY(DispatchMessageW)                            \
  ENTRY(MsgWaitForMultipleObjects) ENTRY(GetQueueStatus) ENTRY(RegisterWindowMessageA)               \
  ENTRY(RegisterWindowMessageW) ENTRY(RegisterClassA) ENTRY(RegisterClassW) ENTRY(RegisterClassExA)  \
  ENTRY(RegisterClassExW) ENTRY(UnregisterClassA) ENTRY(UnregisterClassW) ENTRY(SetClassLongA)       \
  ENTRY(SetClassLongW) ENTRY(SetClassLongPtrA) ENTRY(SetClassLongPtrW) ENTRY(GetDC) ENTRY(ReleaseDC) \
  ENTRY(BeginPaint) ENTRY(EndPaint) ENTRY(MessageBoxA) ENTRY(MessageBoxW) ENTRY(GetSystemMetrics)    \
  ENTRY(ChangeDisplaySettingsA) ENTRY(ChangeDisplaySettingsW) ENTRY(ShowCursor) ENTRY(SetCursorPos)  \
  ENTRY(GetCursorPos) ENTRY(SetCursor) ENTRY(LoadCursorA) ENTRY(LoadCursorW) ENTRY(LoadIconA)        \
  ENTRY(LoadIconW) ENTRY(ClipCursor) ENTRY(LoadMenuA) ENTRY(LoadMenuW) ENTRY(CreateMenu)             \
  ENTRY(DeleteMenu) ENTRY(DestroyMenu) ENTRY(EnableMenuItem) ENTRY(GetSubMenu) ENTRY(SetMenuItemInfoA) \
  ENTRY(SetMenuItemInfoW) ENTRY(GetMenuItemInfoA) ENTRY(GetMenuItemInfoW) ENTRY(SetMenu)             \
  ENTRY(DrawMenuBar) ENTRY(GetMenuItemCount) ENTRY(InsertMenuItemA) ENTRY(InsertMenuItemW)           \
  ENTRY(SetWindowRgn) ENTRY(FillRect) ENTRY(SystemParametersInfoA) ENTRY(SystemParametersInfoW)      \
  ENTRY(AttachThreadInput) ENTRY(UnhookWindowsHookEx) ENTRY(GetKeyboardState) ENTRY(KillTimer)       \
  ENTRY(EnumDisplaySettingsA) ENTRY(EnumDisplaySettingsW) ENTRY(EnumDisplayMonitors)                 \
  ENTRY(IsDialogMessageA) ENTRY(IsDialogMessageW) ENTRY(OpenClipboard) ENTRY(CloseClipboard)         \
  ENTRY(EmptyClipboard) ENTRY(SetClipboardData) ENTRY(GetClipboardData)                              \
  ENTRY(IsClipboardFormatAvailable) ENTRY(CreateAcceleratorTableA) ENTRY(CreateAcceleratorTableW)    \
  ENTRY(DestroyAcceleratorTable) ENTRY(CopyAcceleratorTableA) ENTRY(CopyAcceleratorTableW)           \
  ENTRY(GetMonitorInfoA) ENTRY(GetMonitorInfoW) ENTRY(CharLowerBuffA) ENTRY(CharLowerBuffW)          \
  ENTRY(GetRawInputDeviceList) ENTRY(GetRawInputDeviceInfoA) ENTRY(CloseTouchInputHandle)            \
  ENTRY(GetTouchInputInfo) ENTRY(IsTouchWindow) ENTRY(RegisterTouchWindow) ENTRY(UnregisterTouchWindow) \
  LIBRARY(Gdi32, "gdi32.dll")                                                                        \
  ENTRY(AddFontMemResourceEx) ENTRY(RemoveFontMemResourceEx) ENTRY(GetFontUnicodeRanges)             \
  ENTRY(GetDeviceCaps) ENTRY(EnumFontFamiliesExA) ENTRY(EnumFontFamiliesExW) ENTRY(CreateFontA)      \
  ENTRY(CreateFontW) ENTRY(GetTextMetricsA) ENTRY(GetTextMetricsW) ENTRY(GetTextExtentPoint32A)      \
  ENTRY(GetTextExtentPoint32W) ENTRY(GetCharacterPlacementA) ENTRY(GetCharacterPlacementW)           \
  ENTRY(GetGlyphOutlineA) ENTRY(GetGlyphOutlineW) ENTRY(TextOutA) ENTRY(TextOutW) ENTRY(SetTextColor) \
  ENTRY(SetBkColor) ENTRY(SetBkMode) ENTRY(CreateCompatibleDC) ENTRY(CreateDCA) ENTRY(CreateDCW)     \
  ENTRY(GetObjectA) ENTRY(GetObjectW) ENTRY(GetStockObject) ENTRY(SelectObject) ENTRY(DeleteObject)  \
  ENTRY(DeleteDC) ENTRY(CreateSolidBrush) ENTRY(Rectangle) ENTRY(BitBlt) ENTRY(CreateDIBSection)     \
  ENTRY(StretchDIBits) ENTRY(SetDIBitsToDevice) ENTRY(CreateRectRgn) ENTRY(CombineRgn)               \
  ENTRY(GetKerningPairsW)                                                                            \
  LIBRARY(Advapi32, "advapi32.dll")                                                                  \
  ENTRY(RegOpenKeyA) ENTRY(RegOpenKeyW) ENTRY(RegEnumKeyA) ENTRY(RegEnumKeyW) ENTRY(RegOpenKeyExA)   \
  ENTRY(RegOpenKeyExW) ENTRY(RegQueryValueExA) ENTRY(RegQueryValueExW)                               \
  LIBRARY(Shell32, "shell32.dll")                                                                    \
  ENTRY(DragQueryFileA) ENTRY(DragQueryFileW) ENTRY(DragFinish) ENTRY(DragAcceptFiles)               \
  LIBRARY(Ntdll, "ntdll.dll")                                                                        \
  ENTRY(RtlGetVersion)                                                                               \
  LIBRARY(Mfplat, "Mfplat.dll")                                                                      \
  ENTRY(MFStartup) ENTRY(MFShutdown) ENTRY(MFCreateMediaType) ENTRY(MFCreateWaveFormatExFromMFMediaType) \
  ENTRY(MFCreateAttributes) ENTRY(MFCreateAsyncResult) ENTRY(MFInvokeCallback)                       \
  LIBRARY(Mfreadwrite, "Mfreadwrite.dll")                                                            \
  ENTRY(MFCreateSourceReaderFromURL) ENTRY(MFCreateSourceReaderFromByteStream)                       \
  LIBRARY(Propsys, "Propsys.dll")                                                                    \
  ENTRY(PropVariantToInt64)                                                                          \
  LIBRARY(Usp10, "usp10.dll")                                                                        \
  ENTRY(ScriptItemize) ENTRY(ScriptShape) ENTRY(ScriptFreeCache)                                     \
  LIBRARY(Shcore, "shcore.dll")                                                                      \
  ENTRY(SetProcessDpiAwareness) ENTRY(GetProcessDpiAwareness) ENTRY(GetDpiForMonitor)                \
  LIBRARY(Dwmapi, "dwmapi.dll")                                                                      \
  ENTRY(DwmEnableComposition) ENTRY(DwmGetWindowAttribute)

// The pointer types, taken from the system headers' own prototypes so that
// every call uses the right calling convention and arguments. The few entry
// points the headers lack are declared here for their types only.
namespace WinAPISignature {
LONG WINAPI RtlGetVersion(PRTL_OSVERSIONINFOW versionInformation);
#define ZAZUZ_WINAPI_SIGNATURE_LIBRARY(member, file)
#define ZAZUZ_WINAPI_SIGNATURE_ENTRY(name) using name##Type = decltype(&name);
ZAZUZ_WINAPI_LIST(ZAZUZ_WINAPI_SIGNATURE_LIBRARY, ZAZUZ_WINAPI_SIGNATURE_ENTRY)
#undef ZAZUZ_WINAPI_SIGNATURE_LIBRARY
#undef ZAZUZ_WINAPI_SIGNATURE_ENTRY
}  // namespace WinAPISignature

// A module handle per library followed by its entry points; a library or
// entry point the system lacks leaves null.
struct WinAPIFunctions {
  int loaded;
  int wide;  // the W entry points work
#define ZAZUZ_WINAPI_MEMBER_LIBRARY(member, file) HMODULE member##Module;
#define ZAZUZ_WINAPI_MEMBER_ENTRY(name) WinAPISignature::name##Type name##Func;
  ZAZUZ_WINAPI_LIST(ZAZUZ_WINAPI_MEMBER_LIBRARY, ZAZUZ_WINAPI_MEMBER_ENTRY)
#undef ZAZUZ_WINAPI_MEMBER_LIBRARY
#undef ZAZUZ_WINAPI_MEMBER_ENTRY
};

// Read directly by the platform modules. Tests may clear `wide` after loading
// to run the 8-bit paths.
extern WinAPIFunctions WinAPI_FunctionTable;

int WinAPI_LoadFunctions();
int WinAPI_FreeFunctions();
// First call of every platform function: loads the table when needed and
// then declares the process DPI-aware where the system offers it.
void WinAPI_Prepare();
// The table after WinAPI_Prepare: what the platform modules call through.
inline WinAPIFunctions& WinAPI_Table() {
  WinAPI_Prepare();
  return WinAPI_FunctionTable;
}

// For dumps: library and name of entry point `index` in loading order;
// 1 when it is loaded, 0 when its pointer is null, -1 past the last one.
int WinAPI_GetEntryPoint(int index, const char** library, const char** name);

// Wide-text wrappers: the W entry point when `wide`, otherwise the A entry
// point over texts converted to the library's narrow character code.
HDC WinAPI_CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* mode);
HANDLE WinAPI_CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                          DWORD creation, DWORD flags, HANDLE templateFile);
HFONT WinAPI_CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                         DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName);
HWND WinAPI_CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL WinAPI_DeleteFileW(LPCWSTR fileName);
UINT WinAPI_DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT length);
BOOL WinAPI_EnumDisplayDevicesW(LPCWSTR device, DWORD deviceIndex, PDISPLAY_DEVICEW displayDevice, DWORD flags);
BOOL WinAPI_EnumDisplaySettingsW(LPCWSTR deviceName, DWORD modeIndex, DEVMODEW* mode);
HANDLE WinAPI_FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW findData);
BOOL WinAPI_FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW findData);
HWND WinAPI_FindWindowW(LPCWSTR className, LPCWSTR windowName);
DWORD WinAPI_GetCurrentDirectoryW(DWORD length, LPWSTR buffer);
DWORD WinAPI_GetGlyphOutlineW(HDC dc, UINT character, UINT format, LPGLYPHMETRICS metrics, DWORD bufferSize,
                              LPVOID buffer, const MAT2* matrix);
BOOL WinAPI_GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info);
HMODULE WinAPI_GetModuleHandleW(LPCWSTR moduleName);
BOOL WinAPI_GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);
UINT WinAPI_GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR tempFileName);
DWORD WinAPI_GetTempPathW(DWORD length, LPWSTR buffer);
BOOL WinAPI_GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, LPSIZE size);
BOOL WinAPI_GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics);
BOOL WinAPI_GetVersionExW(LPOSVERSIONINFOW info);
int WinAPI_MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
void WinAPI_OutputDebugStringW(LPCWSTR text);
LONG WinAPI_RegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD length);
LONG WinAPI_RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
LONG WinAPI_RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result);
LONG WinAPI_RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                             LPDWORD dataSize);
ATOM WinAPI_RegisterClassExW(const WNDCLASSEXW* windowClass);
BOOL WinAPI_UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL WinAPI_SetCurrentDirectoryW(LPCWSTR path);
BOOL WinAPI_SetWindowTextW(HWND window, LPCWSTR text);
BOOL WinAPI_TextOutW(HDC dc, int x, int y, LPCWSTR text, int length);
BOOL WinAPI_VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, DWORDLONG conditionMask);

// Calls without text: only the choice between the two forms.
LRESULT WinAPI_DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WinAPI_DispatchMessage(const MSG* message);
LONG WinAPI_GetWindowLong(HWND window, int index);
BOOL WinAPI_IsDialogMessage(HWND dialog, LPMSG message);
HCURSOR WinAPI_LoadCursor(HINSTANCE instance, LPCWSTR resource);
HICON WinAPI_LoadIcon(HINSTANCE instance, LPCWSTR resource);
BOOL WinAPI_PeekMessage(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT remove);
BOOL WinAPI_PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WinAPI_SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DWORD WinAPI_SetClassLong(HWND window, int index, LONG value);
LONG WinAPI_SetWindowLong(HWND window, int index, LONG value);
BOOL WinAPI_SystemParametersInfo(UINT action, UINT param, PVOID value, UINT winIni);
int WinAPI_TranslateAccelerator(HWND window, HACCEL table, LPMSG message);

// Wide only: -1 and 0 when the W entry points do not work.
int WinAPI_EnumFontFamiliesExW(HDC dc, LPLOGFONTW font, FONTENUMPROCW callback, LPARAM lParam, DWORD flags);
DWORD WinAPI_GetCharacterPlacementW(HDC dc, LPCWSTR text, int count, int maxExtent, LPGCP_RESULTSW results,
                                    DWORD flags);

// The system's wide string calls, or the library's own UTF-16 routines.
int WinAPI_lstrlenW(LPCWSTR text);
int WinAPI_lstrcmpW(LPCWSTR a, LPCWSTR b);
LPWSTR WinAPI_lstrcpyW(LPWSTR destination, LPCWSTR source);
LPWSTR WinAPI_lstrcpynW(LPWSTR destination, LPCWSTR source, int length);
DWORD WinAPI_CharLowerBuffW(LPWSTR text, DWORD length);

// CoCreateInstance on the main thread: with viaMainThread set, a load thread
// hands the call to the main thread and gets its result back.
HRESULT WinAPI_CoCreateInstance_ViaMainThread(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID interfaceId,
                                              LPVOID* out, int viaMainThread);
