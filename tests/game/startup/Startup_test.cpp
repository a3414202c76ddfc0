// Zuzi.exe itself, started on prepared game folders: the boxes of a start
// that cannot go on, found through the window list. Zuzi.exe calls
// Library_Initialize(), so this test takes turns with the other window tests.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "Support/ChildProcess.h"
#include "Support/TestSupport.h"

namespace {

const std::wstring kBuild = L"" ZUZI_BUILD_DIR;

std::wstring Slashes(std::wstring path) {
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

struct Found {
  DWORD process;
  HWND window;
  const wchar_t* className;
};

BOOL CALLBACK FindWindowOfProcess(HWND window, LPARAM data) {
  Found* found = reinterpret_cast<Found*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (process == found->process && std::wstring(name) == found->className && IsWindowVisible(window)) {
    found->window = window;
    return FALSE;
  }
  return TRUE;
}

// The first visible top-level window of that class the process shows within
// 20 seconds, or null.
HWND WaitForWindow(test_support::ChildProcess& child, const wchar_t* className) {
  for (int i = 0; i < 2000; ++i) {
    Found found = {child.Id(), nullptr, className};
    EnumWindows(FindWindowOfProcess, reinterpret_cast<LPARAM>(&found));
    if (found.window) return found.window;
    if (child.Wait(10)) return nullptr;
  }
  return nullptr;
}

std::wstring TextOf(HWND window) {
  wchar_t text[2048] = {};
  GetWindowTextW(window, text, 2048);
  return text;
}

// A fresh game folder with a copy of Zuzi.exe.
std::wstring MakeGameFolder(const std::wstring& name) {
  const std::wstring folder = test_support::CurrentDirectory() + L"\\" + name + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  EXPECT_TRUE(CopyFileW(Slashes(kBuild + L"/game/Zuzi.exe").c_str(), (folder + L"\\Zuzi.exe").c_str(), FALSE));
  return folder;
}

std::vector<unsigned char> Header(int magic, int version, int type) {
  std::vector<unsigned char> bytes(64);
  bytes[0] = magic & 0xFF, bytes[1] = magic >> 8;
  bytes[2] = version & 0xFF, bytes[3] = version >> 8;
  bytes[46] = type & 0xFF, bytes[47] = type >> 8;
  return bytes;
}

}  // namespace

TEST(Startup, LayoutsThatCannotStartShowTheirBoxAndLeaveSettingsAlone) {
  struct Layout {
    const wchar_t* name;
    std::vector<std::pair<std::wstring, std::vector<unsigned char>>> files;
    bool dataFolder;
    const wchar_t* words;  // in the English box
  } layouts[] = {
      {L"nodata", {}, false, L"could not be found"},
      {L"badmagic", {{L"Data.quov", Header(0x1234, 8, 0)}}, false, L"Data.quov"},
      {L"twotypes", {{L"Data\\a.quov", Header(0x5844, 8, 0)}, {L"Data\\b.quov", Header(0x5844, 8, 300)}}, true,
       L"b.quov"},
  };
  for (const Layout& layout : layouts) {
    const std::wstring folder = MakeGameFolder(layout.name);
    if (layout.dataFolder) CreateDirectoryW((folder + L"\\Data").c_str(), nullptr);
    for (const auto& [name, bytes] : layout.files) test_support::PutFile(folder + L"\\" + name, bytes);
    test_support::ChildProcess child(L"\"" + folder + L"\\Zuzi.exe\"", folder);
    HWND box = WaitForWindow(child, L"#32770");
    ASSERT_NE(box, nullptr) << layout.name;
    EXPECT_EQ(TextOf(box), L"Error!") << layout.name;
    const std::wstring text = TextOf(GetDlgItem(box, 0xFFFF));
    EXPECT_NE(text.find(layout.words), std::wstring::npos) << layout.name << ": " << text;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(child.Finish(20000), 0u) << layout.name;
    // The start ended before Game.ini was read: the player's file is not written.
    EXPECT_EQ(GetFileAttributesW((folder + L"\\Game.ini").c_str()), INVALID_FILE_ATTRIBUTES) << layout.name;
  }
}
