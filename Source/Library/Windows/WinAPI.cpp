// Loader of the system entry points and the wide-text wrappers over them.
#include "Windows/WinAPI.h"

#include <cstddef>
#include <cstring>
#include <cwchar>
#include <tuple>
#include <type_traits>

#include "Core/ASyncLoad.h"
#include "Text/Char.h"
#include "Core/Memory.h"
#include "Core/ScratchBuffer.h"

WinAPIFunctions WinAPI_FunctionTable;

namespace {

// One row per library (its module slot) or entry point (its pointer slot),
// in loading order.
struct TableItem {
  const char* name;
  size_t offset;
  bool library;
};

#define ZAZUZ_WINAPI_ITEM_LIBRARY(member, file) {file, offsetof(WinAPIFunctions, member##Module), true},
#define ZAZUZ_WINAPI_ITEM_ENTRY(name) {#name, offsetof(WinAPIFunctions, name##Func), false},
constexpr TableItem kItems[] = {ZAZUZ_WINAPI_LIST(ZAZUZ_WINAPI_ITEM_LIBRARY, ZAZUZ_WINAPI_ITEM_ENTRY)};
#undef ZAZUZ_WINAPI_ITEM_LIBRARY
#undef ZAZUZ_WINAPI_ITEM_ENTRY

void* Slot(const TableItem& item) { return reinterpret_cast<char*>(&WinAPI_FunctionTable) + item.offset; }

HMODULE& ModuleSlot(const TableItem& item) { return *static_cast<HMODULE*>(Slot(item)); }

void StoreEntry(const TableItem& item, FARPROC address) { std::memcpy(Slot(item), &address, sizeof address); }

bool EntryLoaded(const TableItem& item) {
  FARPROC address;
  std::memcpy(&address, Slot(item), sizeof address);
  return address != nullptr;
}

// ---- 8-bit path -------------------------------------------------------------

constexpr CharCodeFormat kWideText = CharCode_Utf16LE;
constexpr size_t kStackBytes = 512;

// Work area of 6 bytes per character plus 16, starting as an empty text;
// data() is null when the allocation failed.
class Scratch {
 public:
  explicit Scratch(size_t characters) : buffer_(6 * characters + 16, __FILE__, __LINE__) {
    if (buffer_.data()) buffer_.data()[0] = 0;
  }
  char* data() const { return buffer_.data(); }
  DWORD size() const { return static_cast<DWORD>(buffer_.size()); }

 private:
  ScratchBuffer<char, kStackBytes> buffer_;
};

// A text argument in the library's narrow code. Null pointers and resource or
// atom numbers in place of a name pass through unchanged.
class NarrowText {
 public:
  explicit NarrowText(LPCWSTR text, int units = -1)
      : scratch_(IsText(text) ? (units < 0 ? std::wcslen(text) : static_cast<size_t>(units)) : 0) {
    if (!IsText(text)) {
      text_ = reinterpret_cast<LPCSTR>(text);
      return;
    }
    char* buffer = scratch_.data();
    if (!buffer) {
      failed_ = true;
      return;
    }
    int written = CharCode_ConvertString(text, units < 0 ? -1 : units, kWideText, buffer, scratch_.size(),
                                         CharCode_GetNarrowFormat());
    length_ = written > 0 ? written - 1 : 0;
    buffer[length_] = 0;
    text_ = buffer;
  }
  bool ok() const { return !failed_; }
  LPCSTR get() const { return text_; }
  int length() const { return length_; }

 private:
  static bool IsText(LPCWSTR text) { return text && !IS_INTRESOURCE(text); }
  Scratch scratch_;
  LPCSTR text_ = nullptr;
  int length_ = 0;
  bool failed_ = false;
};

template <class... Texts>
bool Converted(const Texts&... texts) {
  return (texts.ok() && ...);
}

// Narrow result text into a wide buffer of `units`; returns its length.
DWORD ToWide(const char* text, LPWSTR buffer, size_t units) {
  if (!buffer || units == 0) return 0;
  int written = CharCode_ConvertString(text, -1, CharCode_GetNarrowFormat(), buffer, units * sizeof(WCHAR), kWideText);
  DWORD length = written > 0 ? static_cast<DWORD>(written / sizeof(WCHAR) - 1) : 0;
  buffer[length] = 0;
  return length;
}

// Records that differ between the two forms only in their texts: a map of
// the fields to copy, to convert as text, or to widen character by character.
// Size fields are left out; each caller sets its own.
enum class Field { Bytes, Text, Char };
struct FieldMap {
  Field kind;
  size_t narrowOffset;
  size_t wideOffset;
  size_t count;  // bytes, or characters for Text and Char
};

size_t WideExtent(const FieldMap& f) { return f.kind == Field::Bytes ? f.count : f.count * sizeof(WCHAR); }

template <size_t N>
void NarrowToWide(const FieldMap (&map)[N], const void* narrow, void* wide, size_t wideSize) {
  auto from = static_cast<const char*>(narrow);
  auto to = static_cast<char*>(wide);
  for (const FieldMap& f : map) {
    if (f.wideOffset + WideExtent(f) > wideSize) continue;
    const char* source = from + f.narrowOffset;
    void* target = to + f.wideOffset;
    switch (f.kind) {
      case Field::Bytes:
        std::memcpy(target, source, f.count);
        break;
      case Field::Text:
        CharCode_ConvertString(source, static_cast<int>(strnlen(source, f.count)), CharCode_GetNarrowFormat(), target,
                               f.count * sizeof(WCHAR), kWideText);
        static_cast<WCHAR*>(target)[f.count - 1] = 0;
        break;
      case Field::Char:
        for (size_t i = 0; i < f.count; i++)
          static_cast<WCHAR*>(target)[i] = reinterpret_cast<const unsigned char*>(source)[i];
        break;
    }
  }
}

template <size_t N>
void WideToNarrow(const FieldMap (&map)[N], const void* wide, void* narrow) {
  auto from = static_cast<const char*>(wide);
  auto to = static_cast<char*>(narrow);
  for (const FieldMap& f : map) {
    const char* source = from + f.wideOffset;
    char* target = to + f.narrowOffset;
    switch (f.kind) {
      case Field::Bytes:
        std::memcpy(target, source, f.count);
        break;
      case Field::Text: {
        auto text = reinterpret_cast<const WCHAR*>(source);
        CharCode_ConvertString(text, static_cast<int>(wcsnlen(text, f.count)), kWideText, target, f.count,
                               CharCode_GetNarrowFormat());
        target[f.count - 1] = 0;
        break;
      }
      case Field::Char:
        for (size_t i = 0; i < f.count; i++)
          target[i] = static_cast<char>(reinterpret_cast<const WCHAR*>(source)[i]);
        break;
    }
  }
}

constexpr FieldMap kFindData[] = {
    {Field::Bytes, 0, 0, offsetof(WIN32_FIND_DATAA, cFileName)},
    {Field::Text, offsetof(WIN32_FIND_DATAA, cFileName), offsetof(WIN32_FIND_DATAW, cFileName), MAX_PATH},
    {Field::Text, offsetof(WIN32_FIND_DATAA, cAlternateFileName), offsetof(WIN32_FIND_DATAW, cAlternateFileName), 14},
};
static_assert(offsetof(WIN32_FIND_DATAA, cFileName) == offsetof(WIN32_FIND_DATAW, cFileName));

constexpr FieldMap kTextMetric[] = {
    {Field::Bytes, 0, 0, offsetof(TEXTMETRICA, tmFirstChar)},
    {Field::Char, offsetof(TEXTMETRICA, tmFirstChar), offsetof(TEXTMETRICW, tmFirstChar), 4},
    {Field::Bytes, offsetof(TEXTMETRICA, tmItalic), offsetof(TEXTMETRICW, tmItalic), 5},
};
static_assert(offsetof(TEXTMETRICA, tmBreakChar) == offsetof(TEXTMETRICA, tmFirstChar) + 3);
static_assert(offsetof(TEXTMETRICA, tmCharSet) == offsetof(TEXTMETRICA, tmItalic) + 4);

constexpr FieldMap kDisplayDevice[] = {
    {Field::Text, offsetof(DISPLAY_DEVICEA, DeviceName), offsetof(DISPLAY_DEVICEW, DeviceName), 32},
    {Field::Text, offsetof(DISPLAY_DEVICEA, DeviceString), offsetof(DISPLAY_DEVICEW, DeviceString), 128},
    {Field::Bytes, offsetof(DISPLAY_DEVICEA, StateFlags), offsetof(DISPLAY_DEVICEW, StateFlags), sizeof(DWORD)},
    {Field::Text, offsetof(DISPLAY_DEVICEA, DeviceID), offsetof(DISPLAY_DEVICEW, DeviceID), 128},
    {Field::Text, offsetof(DISPLAY_DEVICEA, DeviceKey), offsetof(DISPLAY_DEVICEW, DeviceKey), 128},
};

constexpr FieldMap kDevMode[] = {
    {Field::Text, offsetof(DEVMODEA, dmDeviceName), offsetof(DEVMODEW, dmDeviceName), CCHDEVICENAME},
    {Field::Bytes, offsetof(DEVMODEA, dmSpecVersion), offsetof(DEVMODEW, dmSpecVersion), 2 * sizeof(WORD)},
    {Field::Bytes, offsetof(DEVMODEA, dmFields), offsetof(DEVMODEW, dmFields),
     offsetof(DEVMODEA, dmFormName) - offsetof(DEVMODEA, dmFields)},
    {Field::Text, offsetof(DEVMODEA, dmFormName), offsetof(DEVMODEW, dmFormName), CCHFORMNAME},
    {Field::Bytes, offsetof(DEVMODEA, dmLogPixels), offsetof(DEVMODEW, dmLogPixels),
     sizeof(DEVMODEA) - offsetof(DEVMODEA, dmLogPixels)},
};
static_assert(offsetof(DEVMODEA, dmSize) == offsetof(DEVMODEA, dmSpecVersion) + 2 * sizeof(WORD));

// MONITORINFOEX extends MONITORINFO, so its name follows the base record.
constexpr FieldMap kMonitorInfo[] = {
    {Field::Bytes, sizeof(DWORD), sizeof(DWORD), sizeof(MONITORINFO) - sizeof(DWORD)},
    {Field::Text, sizeof(MONITORINFO), sizeof(MONITORINFO), CCHDEVICENAME},
};
static_assert(sizeof(MONITORINFOEXA) == sizeof(MONITORINFO) + CCHDEVICENAME);

constexpr FieldMap kVersionInfo[] = {
    {Field::Bytes, sizeof(DWORD), sizeof(DWORD), offsetof(OSVERSIONINFOEXA, szCSDVersion) - sizeof(DWORD)},
    {Field::Text, offsetof(OSVERSIONINFOEXA, szCSDVersion), offsetof(OSVERSIONINFOEXW, szCSDVersion), 128},
    {Field::Bytes, offsetof(OSVERSIONINFOEXA, wServicePackMajor), offsetof(OSVERSIONINFOEXW, wServicePackMajor),
     sizeof(OSVERSIONINFOEXA) - offsetof(OSVERSIONINFOEXA, wServicePackMajor)},
};

// GetCurrentDirectory and GetTempPath: a path into a buffer of `length` units.
DWORD ReadPath(DWORD(WINAPI* narrowCall)(DWORD, LPSTR), DWORD length, LPWSTR buffer) {
  if (!buffer || length == 0) return narrowCall(0, nullptr);
  Scratch text(length);
  if (!text.data()) return 0;
  DWORD result = narrowCall(text.size(), text.data());
  if (result == 0 || result >= text.size()) return result;
  return ToWide(text.data(), buffer, length);
}

// Calls that only choose between the two forms.
template <class W, class A, class... Args>
auto Choose(W WinAPIFunctions::*wideCall, A WinAPIFunctions::*narrowCall, Args... args) {
  WinAPIFunctions& t = WinAPI_Table();
  return t.wide ? (t.*wideCall)(args...) : (t.*narrowCall)(args...);
}

// One argument of the narrow form: a text converted, anything else as given.
template <class T>
class NarrowArgument {
 public:
  explicit NarrowArgument(T value) : value_(value) {}
  bool ok() const { return true; }
  T get() const { return value_; }

 private:
  T value_;
};
template <>
class NarrowArgument<LPCWSTR> : public NarrowText {
 public:
  using NarrowText::NarrowText;
};

// Calls whose narrow form differs only in taking its texts in the library's
// narrow code; `failed` when a text cannot be converted.
template <class W, class A, class... Args>
std::invoke_result_t<W, Args...> ChooseConverting(W WinAPIFunctions::*wideCall, A WinAPIFunctions::*narrowCall,
                                                  std::invoke_result_t<W, Args...> failed, Args... args) {
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return (t.*wideCall)(args...);
  const std::tuple<NarrowArgument<Args>...> narrow(args...);
  return std::apply([&](const auto&... a) { return Converted(a...) ? (t.*narrowCall)(a.get()...) : failed; }, narrow);
}

}  // namespace

// ---- Loader -----------------------------------------------------------------

int WinAPI_LoadFunctions() {
  WinAPIFunctions& t = WinAPI_FunctionTable;
  if (t.loaded) return 0;
  HMODULE module = nullptr;
  for (const TableItem& item : kItems) {
    if (item.library) {
      // From the system folder only: a DLL of the same name in the game's
      // folder must never be picked up.
      HMODULE& slot = ModuleSlot(item);
      if (!slot) slot = LoadLibraryExA(item.name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
      module = slot;
    } else if (module) {  // a library that failed to load leaves its entry points null
      StoreEntry(item, GetProcAddress(module, item.name));
    }
  }
  t.wide = 0;
  if (t.GetCurrentDirectoryWFunc) {
    WCHAR probe[1024];
    probe[0] = 0xFFFF;
    t.GetCurrentDirectoryWFunc(1024, probe);
    t.wide = probe[0] != 0xFFFF;
  }
  t.loaded = 1;
  return 0;
}

int WinAPI_FreeFunctions() {
  if (!WinAPI_FunctionTable.loaded) return 0;
  for (const TableItem& item : kItems)
    if (item.library && ModuleSlot(item)) FreeLibrary(ModuleSlot(item));
  WinAPI_FunctionTable = WinAPIFunctions{};
  return 0;
}

void WinAPI_Prepare() {
  WinAPIFunctions& t = WinAPI_FunctionTable;
  if (t.loaded) return;
  WinAPI_LoadFunctions();
  if (t.SetProcessDpiAwarenessFunc) t.SetProcessDpiAwarenessFunc(PROCESS_SYSTEM_DPI_AWARE);
}

int WinAPI_GetEntryPoint(int index, const char** library, const char** name) {
  const char* currentLibrary = nullptr;
  for (const TableItem& item : kItems) {
    if (item.library) {
      currentLibrary = item.name;
    } else if (index-- == 0) {
      if (library) *library = currentLibrary;
      if (name) *name = item.name;
      return EntryLoaded(item) ? 1 : 0;
    }
  }
  return -1;
}

// ---- Wide-text wrappers -----------------------------------------------------

HDC WinAPI_CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* mode) {
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.CreateDCWFunc(driver, device, port, mode);
  NarrowText narrowDriver(driver), narrowDevice(device), narrowPort(port);
  if (!Converted(narrowDriver, narrowDevice, narrowPort)) return nullptr;
  DEVMODEA narrowMode{};
  if (mode) {
    WideToNarrow(kDevMode, mode, &narrowMode);
    narrowMode.dmSize = sizeof narrowMode;
  }
  return t.CreateDCAFunc(narrowDriver.get(), narrowDevice.get(), narrowPort.get(), mode ? &narrowMode : nullptr);
}

HANDLE WinAPI_CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                          DWORD creation, DWORD flags, HANDLE templateFile) {
  return ChooseConverting(&WinAPIFunctions::CreateFileWFunc, &WinAPIFunctions::CreateFileAFunc, INVALID_HANDLE_VALUE,
                          fileName, access, shareMode, security, creation, flags, templateFile);
}

HFONT WinAPI_CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                         DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName) {
  return ChooseConverting(&WinAPIFunctions::CreateFontWFunc, &WinAPIFunctions::CreateFontAFunc, nullptr, height, width,
                          escapement, orientation, weight, italic, underline, strikeOut, charSet, outPrecision,
                          clipPrecision, quality, pitchAndFamily, faceName);
}

HWND WinAPI_CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return ChooseConverting(&WinAPIFunctions::CreateWindowExWFunc, &WinAPIFunctions::CreateWindowExAFunc, nullptr,
                          exStyle, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}

BOOL WinAPI_DeleteFileW(LPCWSTR fileName) {
  return ChooseConverting(&WinAPIFunctions::DeleteFileWFunc, &WinAPIFunctions::DeleteFileAFunc, FALSE, fileName);
}

UINT WinAPI_DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT length) {
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.DragQueryFileWFunc(drop, index, file, length);
  if (!file || length == 0) return t.DragQueryFileAFunc(drop, index, nullptr, 0);
  Scratch name(length);
  if (!name.data()) return 0;
  return t.DragQueryFileAFunc(drop, index, name.data(), name.size()) ? ToWide(name.data(), file, length) : 0;
}

BOOL WinAPI_EnumDisplayDevicesW(LPCWSTR device, DWORD deviceIndex, PDISPLAY_DEVICEW displayDevice, DWORD flags) {
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.EnumDisplayDevicesWFunc(device, deviceIndex, displayDevice, flags);
  NarrowText name(device);
  if (!name.ok()) return FALSE;
  DISPLAY_DEVICEA narrow{};
  narrow.cb = sizeof narrow;
  if (!t.EnumDisplayDevicesAFunc(name.get(), deviceIndex, &narrow, flags)) return FALSE;
  NarrowToWide(kDisplayDevice, &narrow, displayDevice, displayDevice->cb);
  return TRUE;
}

BOOL WinAPI_EnumDisplaySettingsW(LPCWSTR deviceName, DWORD modeIndex, DEVMODEW* mode) {
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.EnumDisplaySettingsWFunc(deviceName, modeIndex, mode);
  NarrowText name(deviceName);
  if (!name.ok()) return FALSE;
  DEVMODEA narrow{};
  narrow.dmSize = sizeof narrow;
  if (!t.EnumDisplaySettingsAFunc(name.get(), modeIndex, &narrow)) return FALSE;
  NarrowToWide(kDevMode, &narrow, mode, mode->dmSize);
  // The system reports the size of the fields it filled; the wide form of
  // those is larger by its two names.
  mode->dmSize = narrow.dmSize + (CCHDEVICENAME + CCHFORMNAME) * (sizeof(WCHAR) - sizeof(char));
  return TRUE;
}

HANDLE WinAPI_FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW findData) {
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.FindFirstFileWFunc(pattern, findData);
  NarrowText narrowPattern(pattern);
  if (!narrowPattern.ok()) return INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA narrow;
  HANDLE find = t.FindFirstFileAFunc(narrowPattern.get(), &narrow);
  if (find != INVALID_HANDLE_VALUE) NarrowToWide(kFindData, &narrow, findData, sizeof *findData);
  return find;
}

BOOL WinAPI_FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW findData) {
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.FindNextFileWFunc(find, findData);
  WIN32_FIND_DATAA narrow;
  if (!t.FindNextFileAFunc(find, &narrow)) return FALSE;
  NarrowToWide(kFindData, &narrow, findData, sizeof *findData);
  return TRUE;
}

HWND WinAPI_FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  return ChooseConverting(&WinAPIFunctions::FindWindowWFunc, &WinAPIFunctions::FindWindowAFunc, nullptr, className,
                          windowName);
}

DWORD WinAPI_GetCurrentDirectoryW(DWORD length, LPWSTR buffer) {
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.GetCurrentDirectoryWFunc(length, buffer);
  return ReadPath(t.GetCurrentDirectoryAFunc, length, buffer);
}

DWORD WinAPI_GetGlyphOutlineW(HDC dc, UINT character, UINT format, LPGLYPHMETRICS metrics, DWORD bufferSize,
                              LPVOID buffer, const MAT2* matrix) {
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.GetGlyphOutlineWFunc(dc, character, format, metrics, bufferSize, buffer, matrix);
  UINT narrow = CharCode_ConvertChar(character, kWideText, CharCode_GetNarrowFormat());
  return t.GetGlyphOutlineAFunc(dc, narrow, format, metrics, bufferSize, buffer, matrix);
}

BOOL WinAPI_GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info) {
  static_assert(sizeof(MENUITEMINFOA) == sizeof(MENUITEMINFOW));
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.GetMenuItemInfoWFunc(menu, item, byPosition, info);
  bool wantsText = (info->fMask & (MIIM_STRING | MIIM_TYPE)) && info->dwTypeData && info->cch > 0;
  Scratch text(wantsText ? info->cch : 0);
  if (!text.data()) return FALSE;
  MENUITEMINFOA narrow;
  std::memcpy(&narrow, info, sizeof narrow);
  if (wantsText) {
    narrow.dwTypeData = text.data();
    narrow.cch = text.size();
  }
  if (!t.GetMenuItemInfoAFunc(menu, item, byPosition, &narrow)) return FALSE;
  LPWSTR wideText = info->dwTypeData;
  UINT wideUnits = info->cch;
  std::memcpy(info, &narrow, sizeof narrow);
  info->dwTypeData = wideText;
  if (wantsText) info->cch = ToWide(text.data(), wideText, wideUnits);
  return TRUE;
}

HMODULE WinAPI_GetModuleHandleW(LPCWSTR moduleName) {
  return ChooseConverting(&WinAPIFunctions::GetModuleHandleWFunc, &WinAPIFunctions::GetModuleHandleAFunc, nullptr,
                          moduleName);
}

BOOL WinAPI_GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.GetMonitorInfoWFunc(monitor, info);
  if (info->cbSize < sizeof(MONITORINFOEXW)) return t.GetMonitorInfoAFunc(monitor, info);
  MONITORINFOEXA narrow{};
  narrow.cbSize = sizeof narrow;
  if (!t.GetMonitorInfoAFunc(monitor, &narrow)) return FALSE;
  NarrowToWide(kMonitorInfo, &narrow, info, sizeof(MONITORINFOEXW));
  return TRUE;
}

UINT WinAPI_GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR tempFileName) {
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.GetTempFileNameWFunc(path, prefix, unique, tempFileName);
  NarrowText narrowPath(path), narrowPrefix(prefix);
  if (!Converted(narrowPath, narrowPrefix)) return 0;
  char name[MAX_PATH];
  UINT result = t.GetTempFileNameAFunc(narrowPath.get(), narrowPrefix.get(), unique, name);
  if (result) ToWide(name, tempFileName, MAX_PATH);
  return result;
}

DWORD WinAPI_GetTempPathW(DWORD length, LPWSTR buffer) {
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.GetTempPathWFunc(length, buffer);
  return ReadPath(t.GetTempPathAFunc, length, buffer);
}

BOOL WinAPI_GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, LPSIZE size) {
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.GetTextExtentPoint32WFunc(dc, text, length, size);
  NarrowText narrow(text, length < 0 ? 0 : length);
  return narrow.ok() ? t.GetTextExtentPoint32AFunc(dc, narrow.get(), narrow.length(), size) : FALSE;
}

BOOL WinAPI_GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics) {
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.GetTextMetricsWFunc(dc, metrics);
  TEXTMETRICA narrow;
  if (!t.GetTextMetricsAFunc(dc, &narrow)) return FALSE;
  NarrowToWide(kTextMetric, &narrow, metrics, sizeof *metrics);
  return TRUE;
}

BOOL WinAPI_GetVersionExW(LPOSVERSIONINFOW info) {
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.GetVersionExWFunc(info);
  OSVERSIONINFOEXA narrow{};
  narrow.dwOSVersionInfoSize =
      info->dwOSVersionInfoSize >= sizeof(OSVERSIONINFOEXW) ? sizeof(OSVERSIONINFOEXA) : sizeof(OSVERSIONINFOA);
  if (!t.GetVersionExAFunc(reinterpret_cast<LPOSVERSIONINFOA>(&narrow))) return FALSE;
  NarrowToWide(kVersionInfo, &narrow, info, info->dwOSVersionInfoSize);
  return TRUE;
}

int WinAPI_MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return ChooseConverting(&WinAPIFunctions::MessageBoxWFunc, &WinAPIFunctions::MessageBoxAFunc, 0, owner, text, caption,
                          type);
}

void WinAPI_OutputDebugStringW(LPCWSTR text) {
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.OutputDebugStringWFunc(text);
  NarrowText narrow(text);
  if (narrow.ok()) t.OutputDebugStringAFunc(narrow.get());
}

// The registry reports failures as error codes, so a failed conversion is
// reported as lack of memory rather than 0, which would read as success.
LONG WinAPI_RegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD length) {
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.RegEnumKeyWFunc(key, index, name, length);
  Scratch narrow(length);
  if (!narrow.data()) return ERROR_NOT_ENOUGH_MEMORY;
  LONG result = t.RegEnumKeyAFunc(key, index, narrow.data(), narrow.size());
  if (result == ERROR_SUCCESS) ToWide(narrow.data(), name, length);
  return result;
}

LONG WinAPI_RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result) {
  return ChooseConverting(&WinAPIFunctions::RegOpenKeyExWFunc, &WinAPIFunctions::RegOpenKeyExAFunc,
                          ERROR_NOT_ENOUGH_MEMORY, key, subKey, options, access, result);
}

LONG WinAPI_RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result) {
  return ChooseConverting(&WinAPIFunctions::RegOpenKeyWFunc, &WinAPIFunctions::RegOpenKeyAFunc, ERROR_NOT_ENOUGH_MEMORY,
                          key, subKey, result);
}

LONG WinAPI_RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                             LPDWORD dataSize) {
  return ChooseConverting(&WinAPIFunctions::RegQueryValueExWFunc, &WinAPIFunctions::RegQueryValueExAFunc,
                          ERROR_NOT_ENOUGH_MEMORY, key, valueName, reserved, type, data, dataSize);
}

ATOM WinAPI_RegisterClassExW(const WNDCLASSEXW* windowClass) {
  static_assert(sizeof(WNDCLASSEXA) == sizeof(WNDCLASSEXW));
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.RegisterClassExWFunc(windowClass);
  NarrowText menuName(windowClass->lpszMenuName), className(windowClass->lpszClassName);
  if (!Converted(menuName, className)) return 0;
  WNDCLASSEXA narrow;
  std::memcpy(&narrow, windowClass, sizeof narrow);
  narrow.lpszMenuName = menuName.get();
  narrow.lpszClassName = className.get();
  return t.RegisterClassExAFunc(&narrow);
}

BOOL WinAPI_UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  return ChooseConverting(&WinAPIFunctions::UnregisterClassWFunc, &WinAPIFunctions::UnregisterClassAFunc, FALSE,
                          className, instance);
}

BOOL WinAPI_SetCurrentDirectoryW(LPCWSTR path) {
  return ChooseConverting(&WinAPIFunctions::SetCurrentDirectoryWFunc, &WinAPIFunctions::SetCurrentDirectoryAFunc, FALSE,
                          path);
}

BOOL WinAPI_SetWindowTextW(HWND window, LPCWSTR text) {
  return ChooseConverting(&WinAPIFunctions::SetWindowTextWFunc, &WinAPIFunctions::SetWindowTextAFunc, FALSE, window,
                          text);
}

BOOL WinAPI_TextOutW(HDC dc, int x, int y, LPCWSTR text, int length) {
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.TextOutWFunc(dc, x, y, text, length);
  NarrowText narrow(text, length < 0 ? 0 : length);
  return narrow.ok() ? t.TextOutAFunc(dc, x, y, narrow.get(), narrow.length()) : FALSE;
}

BOOL WinAPI_VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, DWORDLONG conditionMask) {
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.VerifyVersionInfoWFunc(info, typeMask, conditionMask);
  OSVERSIONINFOEXA narrow{};
  WideToNarrow(kVersionInfo, info, &narrow);
  narrow.dwOSVersionInfoSize = sizeof narrow;
  return t.VerifyVersionInfoAFunc(&narrow, typeMask, conditionMask);
}

// ---- Calls without text -----------------------------------------------------

LRESULT WinAPI_DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Choose(&WinAPIFunctions::DefWindowProcWFunc, &WinAPIFunctions::DefWindowProcAFunc, window, message, wParam,
                lParam);
}

LRESULT WinAPI_DispatchMessage(const MSG* message) {
  return Choose(&WinAPIFunctions::DispatchMessageWFunc, &WinAPIFunctions::DispatchMessageAFunc, message);
}

LONG WinAPI_GetWindowLong(HWND window, int index) {
  return Choose(&WinAPIFunctions::GetWindowLongWFunc, &WinAPIFunctions::GetWindowLongAFunc, window, index);
}

BOOL WinAPI_IsDialogMessage(HWND dialog, LPMSG message) {
  return Choose(&WinAPIFunctions::IsDialogMessageWFunc, &WinAPIFunctions::IsDialogMessageAFunc, dialog, message);
}

// Only resource numbers are passed here, never names.
HCURSOR WinAPI_LoadCursor(HINSTANCE instance, LPCWSTR resource) {
  WinAPIFunctions& t = WinAPI_Table();
  return t.wide ? t.LoadCursorWFunc(instance, resource)
                : t.LoadCursorAFunc(instance, reinterpret_cast<LPCSTR>(resource));
}

HICON WinAPI_LoadIcon(HINSTANCE instance, LPCWSTR resource) {
  WinAPIFunctions& t = WinAPI_Table();
  return t.wide ? t.LoadIconWFunc(instance, resource) : t.LoadIconAFunc(instance, reinterpret_cast<LPCSTR>(resource));
}

BOOL WinAPI_PeekMessage(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
  return Choose(&WinAPIFunctions::PeekMessageWFunc, &WinAPIFunctions::PeekMessageAFunc, message, window, filterMin,
                filterMax, remove);
}

BOOL WinAPI_PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Choose(&WinAPIFunctions::PostMessageWFunc, &WinAPIFunctions::PostMessageAFunc, window, message, wParam,
                lParam);
}

LRESULT WinAPI_SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Choose(&WinAPIFunctions::SendMessageWFunc, &WinAPIFunctions::SendMessageAFunc, window, message, wParam,
                lParam);
}

DWORD WinAPI_SetClassLong(HWND window, int index, LONG value) {
  return Choose(&WinAPIFunctions::SetClassLongWFunc, &WinAPIFunctions::SetClassLongAFunc, window, index, value);
}

LONG WinAPI_SetWindowLong(HWND window, int index, LONG value) {
  return Choose(&WinAPIFunctions::SetWindowLongWFunc, &WinAPIFunctions::SetWindowLongAFunc, window, index, value);
}

BOOL WinAPI_SystemParametersInfo(UINT action, UINT param, PVOID value, UINT winIni) {
  return Choose(&WinAPIFunctions::SystemParametersInfoWFunc, &WinAPIFunctions::SystemParametersInfoAFunc, action,
                param, value, winIni);
}

int WinAPI_TranslateAccelerator(HWND window, HACCEL table, LPMSG message) {
  return Choose(&WinAPIFunctions::TranslateAcceleratorWFunc, &WinAPIFunctions::TranslateAcceleratorAFunc, window,
                table, message);
}

int WinAPI_EnumFontFamiliesExW(HDC dc, LPLOGFONTW font, FONTENUMPROCW callback, LPARAM lParam, DWORD flags) {
  WinAPIFunctions& t = WinAPI_Table();
  return t.wide ? t.EnumFontFamiliesExWFunc(dc, font, callback, lParam, flags) : -1;
}

DWORD WinAPI_GetCharacterPlacementW(HDC dc, LPCWSTR text, int count, int maxExtent, LPGCP_RESULTSW results,
                                    DWORD flags) {
  WinAPIFunctions& t = WinAPI_Table();
  return t.wide ? t.GetCharacterPlacementWFunc(dc, text, count, maxExtent, results, flags) : 0;
}

// ---- String replacements ----------------------------------------------------

int WinAPI_lstrlenW(LPCWSTR text) {
  WinAPIFunctions& t = WinAPI_Table();
  return t.wide ? t.lstrlenWFunc(text) : CharCode_StrLen(kWideText, text);
}

int WinAPI_lstrcmpW(LPCWSTR a, LPCWSTR b) {
  WinAPIFunctions& t = WinAPI_Table();
  return t.wide ? t.lstrcmpWFunc(a, b) : CharCode_StrCompare(kWideText, a, b);
}

LPWSTR WinAPI_lstrcpyW(LPWSTR destination, LPCWSTR source) {
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.lstrcpyWFunc(destination, source);
  CharCode_StrCopy(kWideText, destination, source);
  return destination;
}

// As the system call: at most length - 1 units and always the terminator.
LPWSTR WinAPI_lstrcpynW(LPWSTR destination, LPCWSTR source, int length) {
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.lstrcpynWFunc(destination, source, length);
  if (length <= 0) return destination;
  CharCode_StrNCopy(kWideText, destination, source, length - 1);
  destination[length - 1] = 0;
  return destination;
}

DWORD WinAPI_CharLowerBuffW(LPWSTR text, DWORD length) {
  WinAPIFunctions& t = WinAPI_Table();
  if (t.wide) return t.CharLowerBuffWFunc(text, length);
  CharCode_StrToLower(kWideText, text);
  return length;
}

namespace {

// Copies, so that the request does not depend on the caller's references.
struct CoCreateArguments {
  CLSID classId;
  LPUNKNOWN outer;
  DWORD context;
  IID interfaceId;
  LPVOID* out;
};

int32_t CoCreateOnMainThread(MainThreadRequest* request) {
  auto* arguments = static_cast<CoCreateArguments*>(request->arguments);
  return WinAPI_FunctionTable.CoCreateInstanceFunc(arguments->classId, arguments->outer, arguments->context,
                                                   arguments->interfaceId, arguments->out);
}

}  // namespace

HRESULT WinAPI_CoCreateInstance_ViaMainThread(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID interfaceId,
                                              LPVOID* out, int viaMainThread) {
  WinAPIFunctions& t = WinAPI_Table();
  if (!t.CoCreateInstanceFunc) return E_NOTIMPL;
  if (!viaMainThread) return t.CoCreateInstanceFunc(classId, outer, context, interfaceId, out);
  CoCreateArguments arguments{classId, outer, context, interfaceId, out};
  MainThreadRequest request{CoCreateOnMainThread, 0, 0, &arguments};
  return ASyncLoad_RequestMainThreadCall(&request);
}
