// Zuzi.exe itself, started on prepared game folders: the boxes of a start
// that cannot go on, found through the window list. Zuzi.exe calls
// Library_Initialize(), so this test takes turns with the other window tests.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Support/ChildProcess.h"
#include "Support/PngSupport.h"
#include "Support/TestSupport.h"
#include "Support/XDoTool.h"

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
  const bool classMatches =
      found->className ? std::wstring(name) == found->className : std::wstring(name) != L"#32770";
  if (process == found->process && classMatches && IsWindowVisible(window)) {
    found->window = window;
    return FALSE;
  }
  return TRUE;
}

// The first visible top-level window of that class (null: any but a box) the
// process shows within the time, or null.
HWND WaitForWindow(test_support::ChildProcess& child, const wchar_t* className, int seconds = 20) {
  for (int i = 0; i < seconds * 100; ++i) {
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

// A fresh game folder with a copy of Zuzi.exe; the one of an earlier run goes
// first, so that runs do not pile up copies of the program.
std::wstring MakeGameFolder(const std::wstring& name) {
  const std::wstring folder = test_support::CurrentDirectory() + L"\\" + name;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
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

namespace {

// Waits up to the time for the condition, polling every 50 ms.
template <typename Condition>
bool WaitFor(Condition condition, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (condition()) return true;
    Sleep(50);
  }
  return condition();
}

std::wstring FirstScreenshot(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\ScreenShot_*.png").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return L"";
  FindClose(find);
  return folder + L"\\" + found.cFileName;
}

std::string Narrow(const std::wstring& text) {
  std::string out(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.pop_back();
  return out;
}

}  // namespace

// A fresh copy of the demo game in its own folder.
std::wstring MakeDemoFolder(const wchar_t* name) {
  const std::wstring folder = MakeGameFolder(name);
  const std::wstring demo = Slashes(kBuild + L"/out/demo");
  EXPECT_TRUE(CopyFileW((demo + L"\\DejaVuSans.ttf").c_str(), (folder + L"\\DejaVuSans.ttf").c_str(), FALSE));
  std::filesystem::remove_all(folder + L"\\Data");
  std::filesystem::copy(demo + L"\\Data", folder + L"\\Data", std::filesystem::copy_options::recursive);
  for (const wchar_t* file : {L"Game.ini", L"Log.txt"}) DeleteFileW((folder + L"\\" + file).c_str());
  for (std::wstring old; !(old = FirstScreenshot(folder)).empty();) EXPECT_TRUE(DeleteFileW(old.c_str()));
  return folder;
}

TEST(Startup, DemoPlaysTakesAScreenshotAndEndsCleanly) {
  const std::wstring folder = MakeDemoFolder(L"demo");
  test_support::ChildProcess child(L"\"" + folder + L"\\Zuzi.exe\"", folder);
  HWND window = WaitForWindow(child, nullptr, 90);
  ASSERT_NE(window, nullptr);
  // The caption of a started game (English: the demo's code page is Western).
  const std::wstring caption = L"ZaZuz Demo      F4:Change Display / F8:Change Info";
  EXPECT_TRUE(WaitFor([&] { return TextOf(window) == caption; }, 90)) << Narrow(TextOf(window));

  // Scroll Lock is a print key; the shot waits for a key before the game goes on.
  SetForegroundWindow(window);
  test_support::XDo(L"keydown Scroll_Lock");
  std::wstring shot;
  EXPECT_TRUE(WaitFor([&] { return !(shot = FirstScreenshot(folder)).empty(); }, 30));
  test_support::XDo(L"keyup Scroll_Lock");
  if (!shot.empty()) {
    Sleep(500);
    EXPECT_EQ(test_support::ReadPng(Narrow(shot), 640, 480).size(), 640u * 480u * 3u) << Narrow(shot);
  }
  test_support::XDo(L"key space");

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(child.Finish(60000), 0u);
  const std::string ini = test_support::GetFile(folder + L"\\Game.ini");
  EXPECT_NE(ini.find("Start=0\r\n"), std::string::npos) << ini;
  size_t lines = 0;
  for (size_t at = ini.find("\r\n"); at != std::string::npos; at = ini.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 14u) << ini;
}

TEST(Startup, DemoInTestPlayLogsItsStartAndLeavesNoMemoryBehind) {
  const std::wstring folder = MakeDemoFolder(L"testplay");
  test_support::ChildProcess child(L"\"" + folder + L"\\Zuzi.exe\" Test_Of_Main", folder);
  HWND window = WaitForWindow(child, nullptr, 90);
  ASSERT_NE(window, nullptr);
  const std::wstring log = folder + L"\\Log.txt";
  EXPECT_TRUE(WaitFor([&] { return test_support::GetFile(log).find("Title Process Started") != std::string::npos; }, 90))
      << test_support::GetFile(log);
  Sleep(500);
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(child.Finish(60000), 0u);
  const std::string text = test_support::GetFile(log);
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_NE(text.find("Main Initializing System"), std::string::npos) << text;
  // The memory dump at the end lists no block.
  const size_t dump = text.rfind("Alloc memory dump");
  ASSERT_NE(dump, std::string::npos) << text;
  EXPECT_NE(text.find("Alloc num:0", dump), std::string::npos) << text.substr(dump);
}
