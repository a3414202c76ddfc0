/*
 * Exercises the table of Windows functions that the library looks up at run time: it fills on the
 * first call that needs it, empties when freed and fills again later. The later tests turn the
 * table's wide flag off and check that the calls, now going through 8-bit text, give the same
 * texts, return values and records as the wide calls. The table is global and shared by all the
 * tests, so each one frees or prepares it before relying on its contents. Comparisons take the
 * wide result first, then repeat the same read with the flag off.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Core/Memory.h"
#include "Windows/SystemWin.h"
#include "Windows/WinAPI.h"

namespace {

// Compares raw bytes, so flags, module handles and function pointers are all covered, including
// ones added to the struct later. The static object is zeroed before use, padding included, which
// keeps the byte comparison meaningful.
bool TableIsEmpty() {
  static const WinAPIFunctions empty{};
  return std::memcmp(&WinAPI_FunctionTable, &empty, sizeof empty) == 0;
}

// Runs `body` with the 8-bit paths forced, restoring the probed flag after.
void WithNarrowPaths(const std::function<void()>& body) {
  // The table must be loaded before the flag is saved. On an empty table the saved value would be
  // 0, and a load inside the body would set the flag back to wide.
  WinAPI_Prepare();
  int wide = WinAPI_FunctionTable.wide;
  WinAPI_FunctionTable.wide = 0;
  body();
  // A failed ASSERT inside the body returns only from the lambda, so this line is still reached
  // and later tests get the wide paths back.
  WinAPI_FunctionTable.wide = wide;
}

}  // namespace

TEST(WinAPI, LoadsOnFirstPlatformCallAndAgainAfterFree) {
  // Earlier tests may have loaded the table, so it is emptied first to make the next platform call
  // the one that loads it.
  WinAPI_FreeFunctions();
  EXPECT_TRUE(TableIsEmpty());
  EXPECT_EQ(Thread_GetCurrentId(), GetCurrentThreadId());
  EXPECT_EQ(WinAPI_FunctionTable.loaded, 1);
  EXPECT_EQ(WinAPI_FunctionTable.wide, 1);
  EXPECT_NE(WinAPI_FunctionTable.Kernel32Module, nullptr);

  EXPECT_EQ(WinAPI_FreeFunctions(), 0);
  EXPECT_TRUE(TableIsEmpty());
  // Freeing an already empty table also counts as success.
  EXPECT_EQ(WinAPI_FreeFunctions(), 0);

  Thread_Sleep(0);
  EXPECT_EQ(WinAPI_FunctionTable.loaded, 1);
  EXPECT_NE(WinAPI_FunctionTable.SleepFunc, nullptr);
  // Loading again while the table is filled reports success too.
  EXPECT_EQ(WinAPI_LoadFunctions(), 0);
}

TEST(WinAPI, TableHoldsEveryLibraryInOrderAndLoadsFromTheSystemFolder) {
  WinAPI_Prepare();
  struct Library {
    const char* name;
    int entries;
  };
  // The order and the spelling both matter, because names are compared case-sensitively: ole32.dll
  // and Ole32.dll are separate groups with 7 and 2 entries. The counts add up to the 362 entry
  // points checked below, so an added function changes both places.
  const std::vector<Library> expected = {
      {"ws2_32.dll", 24}, {"Imm32.dll", 11},   {"winmm.dll", 15},   {"kernel32.dll", 90},   {"ole32.dll", 7},
      {"oleaut32.dll", 4}, {"comctl32.dll", 1}, {"Ole32.dll", 2},    {"User32.dll", 138},    {"gdi32.dll", 39},
      {"advapi32.dll", 8}, {"shell32.dll", 4},  {"ntdll.dll", 1},    {"Mfplat.dll", 7},      {"Mfreadwrite.dll", 2},
      {"Propsys.dll", 1},  {"usp10.dll", 3},    {"shcore.dll", 3},   {"dwmapi.dll", 2}};
  std::vector<Library> found;
  std::string missing;
  int index = 0;
  const char* library;
  const char* name;
  // A negative result marks the end of the table, 0 an entry whose function was not found, and
  // other values a loaded one. The index therefore ends as the total number of entries.
  for (int loaded; (loaded = WinAPI_GetEntryPoint(index, &library, &name)) >= 0; index++) {
    // A new group starts whenever the library name differs from the previous entry's. A library
    // whose entries were split by another would show up twice and fail the group count.
    if (found.empty() || std::strcmp(found.back().name, library) != 0) found.push_back({library, 0});
    found.back().entries++;
    // Missing functions are only printed, not failed, since what a system exports varies; the core
    // ones are required separately below.
    if (!loaded) missing += std::string(" ") + library + ":" + name;
  }
  std::printf("Entry points not found:%s\n", missing.empty() ? " none" : missing.c_str());
  EXPECT_EQ(index, 362);
  // Stops here on a different count, because the loop below indexes both lists by the expected
  // size.
  ASSERT_EQ(found.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_STREQ(found[i].name, expected[i].name);
    EXPECT_EQ(found[i].entries, expected[i].entries) << expected[i].name;
  }

  const WinAPIFunctions& t = WinAPI_FunctionTable;
  for (const void* core : {(const void*)t.CreateThreadFunc, (const void*)t.EnterCriticalSectionFunc,
                           (const void*)t.GetCurrentDirectoryWFunc, (const void*)t.CreateFileWFunc,
                           (const void*)t.CreateWindowExWFunc, (const void*)t.SetWindowTextAFunc,
                           (const void*)t.PeekMessageWFunc, (const void*)t.RegisterClassExWFunc})
    EXPECT_NE(core, nullptr);

  char system[MAX_PATH];
  // The returned length leaves out the terminator, so it serves directly as the prefix length when
  // each module's path is compared, ignoring case.
  UINT systemLength = GetSystemDirectoryA(system, MAX_PATH);
  for (HMODULE module : {t.Ws2_32Module, t.Kernel32Module, t.User32Module, t.Gdi32Module, t.ShcoreModule,
                         t.DwmapiModule, t.PropsysModule}) {
    ASSERT_NE(module, nullptr);
    char path[MAX_PATH];
    GetModuleFileNameA(module, path, MAX_PATH);
    EXPECT_EQ(_strnicmp(path, system, systemLength), 0) << path;
  }
}

TEST(WinAPI, ClearedPointersStayNullUntilReload) {
  WinAPI_Prepare();
  WinAPI_FunctionTable.DwmEnableCompositionFunc = nullptr;
  WinAPI_FunctionTable.DwmGetWindowAttributeFunc = nullptr;
  // This call goes through the table too. As the table still counts as loaded, it must not look
  // the cleared entries up again.
  Thread_Sleep(0);
  EXPECT_EQ(WinAPI_FunctionTable.DwmEnableCompositionFunc, nullptr);
  EXPECT_EQ(WinAPI_FunctionTable.DwmGetWindowAttributeFunc, nullptr);
  WinAPI_FreeFunctions();
  WinAPI_Prepare();
  EXPECT_NE(WinAPI_FunctionTable.DwmGetWindowAttributeFunc, nullptr);
}

// The 8-bit window text: converted on the stack up to 82 characters
// (6 x 82 + 16 = 508 bytes), in an allocated buffer from 83 on. The window
// procedure sees the allocation while the conversion buffer is alive.
namespace {
int g_allocCountInSetText;

// Passes the message on after sampling the counter, so the text is really stored and can be read
// back by the test.
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTEXT) g_allocCountInSetText = Memory_GetAllocCount();
  return WinAPI_DefWindowProc(window, message, wParam, lParam);
}
}  // namespace

TEST(WinAPI, NarrowWindowTextUsesTheStackUpTo82Characters) {
  WithNarrowPaths([] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ZuziNarrowTest";
    ASSERT_NE(WinAPI_RegisterClassExW(&windowClass), 0);
    HWND window = WinAPI_CreateWindowExW(0, L"ZuziNarrowTest", L"start", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                                         windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    // A window is 8-bit when its class was registered through the 8-bit call, so this confirms
    // that the forced path was taken.
    EXPECT_FALSE(IsWindowUnicode(window));

    struct Case {
      int length;
      int allocations;
    };
    // 82 and 83 sit on either side of the limit: 83 characters would need 6 x 83 + 16 = 514 bytes.
    // With a count of 10 before the call, the window procedure sees 10 for 82 characters and 11
    // for 83, and the count is 10 again afterwards.
    for (Case c : {Case{82, 0}, Case{83, 1}, Case{400, 1}}) {
      std::wstring title;
      // Plain letters a to z survive the conversion in any Windows code page, so the text read
      // back can be compared exactly.
      for (int i = 0; i < c.length; i++) title += static_cast<wchar_t>(L'a' + i % 26);
      int before = Memory_GetAllocCount();
      // If WM_SETTEXT never arrives, the -1 stays and the difference below matches neither 0 nor
      // 1.
      g_allocCountInSetText = -1;
      EXPECT_TRUE(WinAPI_SetWindowTextW(window, title.c_str()));
      EXPECT_EQ(g_allocCountInSetText - before, c.allocations) << c.length;
      EXPECT_EQ(Memory_GetAllocCount(), before);
      wchar_t back[512] = {};
      GetWindowTextW(window, back, 512);
      EXPECT_EQ(back, title);
    }
    // The window goes first, because a class cannot be unregistered while a window of it exists.
    DestroyWindow(window);
    EXPECT_TRUE(WinAPI_UnregisterClassW(L"ZuziNarrowTest", windowClass.hInstance));
  });
}

// Each text result read through the 8-bit path must equal the wide one.
TEST(WinAPI, NarrowTextResultsMatchTheWideCalls) {
  HMENU menu = CreatePopupMenu();
  MENUITEMINFOW item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_STRING | MIIM_ID;
  item.wID = 7;
  item.dwTypeData = const_cast<LPWSTR>(L"Open file");
  InsertMenuItemW(menu, 0, TRUE, &item);

  // Each read joins the text and the returned numbers with bars into one string, so a single
  // comparison covers both.
  struct Case {
    const char* name;
    std::function<std::wstring()> read;
  };
  const std::vector<Case> cases = {
      {"GetCurrentDirectoryW",
       [] {
         wchar_t path[MAX_PATH] = {};
         DWORD length = WinAPI_GetCurrentDirectoryW(MAX_PATH, path);
         return std::wstring(path) + L"|" + std::to_wstring(length);
       }},
      {"GetTempPathW",
       [] {
         wchar_t path[MAX_PATH] = {};
         DWORD length = WinAPI_GetTempPathW(MAX_PATH, path);
         return std::wstring(path) + L"|" + std::to_wstring(length);
       }},
      {"GetTempFileNameW",
       [] {
         wchar_t path[MAX_PATH] = {};
         // A nonzero number makes the call only build the name, without creating a file, and
         // return that number: the result ends in zz1234.TMP|4660.
         UINT unique = WinAPI_GetTempFileNameW(L"C:\\", L"zz", 0x1234, path);
         return std::wstring(path) + L"|" + std::to_wstring(unique);
       }},
      {"RegEnumKeyW",
       [] {
         wchar_t name[256] = {};
         LONG result = WinAPI_RegEnumKeyW(HKEY_LOCAL_MACHINE, 0, name, 256);
         return std::wstring(name) + L"|" + std::to_wstring(result);
       }},
      {"GetMenuItemInfoW",
       [menu] {
         wchar_t text[64] = {};
         MENUITEMINFOW info{};
         info.cbSize = sizeof info;
         info.fMask = MIIM_STRING | MIIM_ID;
         info.dwTypeData = text;
         // Holds the buffer size going in and the text length coming out, so the expected result
         // is "Open file|1|9|7".
         info.cch = 64;
         BOOL ok = WinAPI_GetMenuItemInfoW(menu, 0, TRUE, &info);
         return std::wstring(text) + L"|" + std::to_wstring(ok) + L"|" + std::to_wstring(info.cch) + L"|" +
                std::to_wstring(info.wID);
       }},
      {"GetModuleHandleW",
       [] { return std::to_wstring(reinterpret_cast<uintptr_t>(WinAPI_GetModuleHandleW(L"kernel32.dll"))); }},
      {"lstrcpynW",
       [] {
         wchar_t copy[6];
         // The filler shows how far the copy writes. A limit of 5 gives four letters and a
         // terminator, leaving the sixth unit as '#'. All six units are compared, then the length
         // 4 and the comparison result 0.
         std::wmemset(copy, L'#', 6);
         WinAPI_lstrcpynW(copy, L"abcdefgh", 5);
         return std::wstring(copy, 6) + L"|" + std::to_wstring(WinAPI_lstrlenW(copy)) + L"|" +
                std::to_wstring(WinAPI_lstrcmpW(copy, L"abcd"));
       }},
      {"CharLowerBuffW",
       [] {
         wchar_t text[] = L"MiXeD";
         DWORD length = WinAPI_CharLowerBuffW(text, 5);
         return std::wstring(text) + L"|" + std::to_wstring(length);
       }},
  };
  for (const Case& c : cases) {
    // Makes sure the table is loaded with its probed flag, so that the first read takes the wide
    // path.
    WinAPI_Prepare();
    std::wstring wide = c.read();
    std::wstring narrow;
    WithNarrowPaths([&] { narrow = c.read(); });
    EXPECT_EQ(narrow, wide) << c.name;
  }
  DestroyMenu(menu);
}

// Records read through the 8-bit path: every field equal to the wide call's,
// texts compared as texts.
namespace {
// The offset is in bytes from the start of the record, the length in wchar_t units.
struct TextField {
  size_t offset;
  size_t units;
  bool compared = true;  // false: each form's own codes, not comparable
};

// Walks the record in pieces: the bytes before each text must match exactly, the text only up to
// its terminator, and the rest of the field is skipped. The fields must be listed in ascending
// offset. For OSVERSIONINFOEXW, bytes 0 to 19 are compared, then the text of 256 bytes, then bytes
// 276 to 283.
void ExpectSameRecord(const char* name, const unsigned char* wide, const unsigned char* narrow, size_t size,
                      std::vector<TextField> texts) {
  size_t at = 0;
  // An empty field at the end of the record makes the loop also compare the bytes after the last
  // text.
  texts.push_back({size, 0});
  for (const TextField& text : texts) {
    auto differs = std::mismatch(wide + at, wide + text.offset, narrow + at).first;
    EXPECT_EQ(differs, wide + text.offset) << name << " differs at byte " << differs - wide;
    if (text.units && text.compared) {
      auto a = reinterpret_cast<const wchar_t*>(wide + text.offset);
      auto b = reinterpret_cast<const wchar_t*>(narrow + text.offset);
      // The length is bounded by the field, since a text may fill it without a terminator.
      EXPECT_EQ(std::wstring(a, wcsnlen(a, text.units)), std::wstring(b, wcsnlen(b, text.units)))
          << name << " text " << text.offset;
    }
    at = text.offset + text.units * sizeof(wchar_t);
  }
}
}  // namespace

TEST(WinAPI, NarrowRecordsMatchTheWideCalls) {
  HANDLE file = CreateFileW(L"record-test-file.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written;
  WriteFile(file, "12345", 5, &written, nullptr);
  CloseHandle(file);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));

  struct Case {
    const char* name;
    size_t size;
    std::vector<TextField> texts;
    std::function<BOOL(void*)> read;
  };
  const std::vector<Case> cases = {
      {"WIN32_FIND_DATA", sizeof(WIN32_FIND_DATAW),
       {{offsetof(WIN32_FIND_DATAW, cFileName), MAX_PATH}, {offsetof(WIN32_FIND_DATAW, cAlternateFileName), 14}},
       [](void* record) {
         HANDLE find = WinAPI_FindFirstFileW(L"record-test-*.txt", static_cast<WIN32_FIND_DATAW*>(record));
         if (find == INVALID_HANDLE_VALUE) return FALSE;
         // Exactly one file may match, so a second match fails the case.
         BOOL more = WinAPI_FindNextFileW(find, static_cast<WIN32_FIND_DATAW*>(record));
         FindClose(find);
         return more ? FALSE : TRUE;
       }},
      {"TEXTMETRIC", sizeof(TEXTMETRICW),
       // The character fields hold each form's own character codes.
       {{offsetof(TEXTMETRICW, tmFirstChar), 4, false}},
       [dc](void* record) { return WinAPI_GetTextMetricsW(dc, static_cast<TEXTMETRICW*>(record)); }},
      {"OSVERSIONINFOEX", sizeof(OSVERSIONINFOEXW),
       {{offsetof(OSVERSIONINFOEXW, szCSDVersion), 128}},
       [](void* record) {
         auto info = static_cast<OSVERSIONINFOW*>(record);
         info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
         return WinAPI_GetVersionExW(info);
       }},
      {"OSVERSIONINFO", sizeof(OSVERSIONINFOEXW),
       {{offsetof(OSVERSIONINFOW, szCSDVersion), 128}},
       [](void* record) {
         auto info = static_cast<OSVERSIONINFOW*>(record);
         // Asks for the short form in a buffer of the long form's size. The 8 bytes past the short
         // record are compared as well, so a write beyond it on one path only shows up.
         info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
         return WinAPI_GetVersionExW(info);
       }},
      {"DISPLAY_DEVICE", sizeof(DISPLAY_DEVICEW),
       {{offsetof(DISPLAY_DEVICEW, DeviceName), 32},
        {offsetof(DISPLAY_DEVICEW, DeviceString), 128},
        {offsetof(DISPLAY_DEVICEW, DeviceID), 128},
        {offsetof(DISPLAY_DEVICEW, DeviceKey), 128}},
       [](void* record) {
         auto device = static_cast<DISPLAY_DEVICEW*>(record);
         device->cb = sizeof *device;
         return WinAPI_EnumDisplayDevicesW(nullptr, 0, device, 0);
       }},
      {"DEVMODE", sizeof(DEVMODEW),
       {{offsetof(DEVMODEW, dmDeviceName), CCHDEVICENAME}, {offsetof(DEVMODEW, dmFormName), CCHFORMNAME}},
       [](void* record) {
         auto mode = static_cast<DEVMODEW*>(record);
         mode->dmSize = sizeof *mode;
         BOOL result = WinAPI_EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, mode);
         // A display mode leaves the printer fields undefined.
         mode->dmColor = mode->dmDuplex = mode->dmYResolution = mode->dmTTOption = mode->dmCollate = 0;
         std::fill(std::begin(mode->dmFormName), std::end(mode->dmFormName), L'\0');
         mode->dmLogPixels = 0;
         return result;
       }},
      {"MONITORINFOEX", sizeof(MONITORINFOEXW),
       {{sizeof(MONITORINFO), CCHDEVICENAME}},
       [](void* record) {
         auto info = static_cast<MONITORINFOEXW*>(record);
         info->cbSize = sizeof *info;
         return WinAPI_GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), info);
       }},
  };
  for (const Case& c : cases) {
    // Both buffers start zeroed, so bytes that neither path writes compare equal.
    std::vector<unsigned char> wide(c.size), narrow(c.size);
    WinAPI_Prepare();
    ASSERT_TRUE(c.read(wide.data())) << c.name;
    WithNarrowPaths([&] { EXPECT_TRUE(c.read(narrow.data())) << c.name; });
    ExpectSameRecord(c.name, wide.data(), narrow.data(), c.size, c.texts);
  }

  // The record given to VerifyVersionInfo is converted the other way.
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version));
  DWORDLONG condition = VerSetConditionMask(0, VER_MAJORVERSION, VER_EQUAL);
  WithNarrowPaths([&] {
    EXPECT_TRUE(WinAPI_VerifyVersionInfoW(&version, VER_MAJORVERSION, condition));
    // The condition asks for an equal major version, so raising it by one must turn the answer to
    // false. This shows that the converted record carries the caller's value.
    version.dwMajorVersion++;
    EXPECT_FALSE(WinAPI_VerifyVersionInfoW(&version, VER_MAJORVERSION, condition));
  });

  DeleteDC(dc);
  WithNarrowPaths([] { EXPECT_TRUE(WinAPI_DeleteFileW(L"record-test-file.txt")); });
  // Asks the system directly rather than through the table, so the deletion is confirmed
  // independently of the path under test.
  EXPECT_EQ(GetFileAttributesW(L"record-test-file.txt"), INVALID_FILE_ATTRIBUTES);
}
