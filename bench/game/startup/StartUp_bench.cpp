// Start-up of the demo game: from starting Zuzi.exe until its first frame is
// drawn (the game's caption replaces the start-up gauge at the first draw),
// beside a program that only starts the library and sets its caption.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Bench.h"
#include "Core/BaseFunc.h"
#include "Graphics/Graphics.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"

namespace {

struct Search {
  DWORD process;
  const wchar_t* caption;
  HWND found;
};

BOOL CALLBACK MatchCaption(HWND window, LPARAM data) {
  Search* search = reinterpret_cast<Search*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  if (process != search->process || std::wstring(text).find(search->caption) == std::wstring::npos) return TRUE;
  search->found = window;
  return FALSE;
}

// Starts the command in the folder and waits until one of its windows shows
// the caption; then closes the window (a stopped game would leave its start
// guard set). False when it never did within 60 s.
bool StartUntilCaption(std::wstring command, const wchar_t* folder, const wchar_t* caption) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &startup, &child))
    return false;
  Search search{child.dwProcessId, caption, nullptr};
  for (const DWORD start = GetTickCount(); !search.found && GetTickCount() - start < 60000;) {
    EnumWindows(MatchCaption, reinterpret_cast<LPARAM>(&search));
    if (!search.found) Sleep(1);
  }
  if (search.found) PostMessageW(search.found, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(child.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 0);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  Sleep(200);  // the library's double-start check sees the ended window otherwise
  return search.found != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--bare") {
    BaseFunc_SetCharCodeFormat(65001);
    SetHardwareRenderingAllowed(0);
    if (Library_Initialize() != 0) return 1;
    Window_SetTitle("bare library");
    while (Library_PumpMessages() == 0) {
    }
    Library_Terminate();
    return 0;
  }
  // A copy of the demo, so that its own Game.ini stays as it is.
  std::filesystem::remove_all("bench_demo");
  std::filesystem::copy("out/demo", "bench_demo", std::filesystem::copy_options::recursive);
  std::filesystem::remove("bench_demo/Game.ini");
  wchar_t self[1024] = {};
  GetModuleFileNameW(nullptr, self, 1024);
  bool ok = true;
  const double demo = Bench_BestSeconds(3, [&] {
    ok &= StartUntilCaption(L"bench_demo\\Zuzi.exe", L"bench_demo", L"F4:Change Display");
  });
  const double bare = Bench_BestSeconds(3, [&] {
    ok &= StartUntilCaption(L"\"" + std::wstring(self) + L"\" --bare", nullptr, L"bare library");
  });
  if (!ok) {
    std::printf("start-up: a window never showed its caption\n");
    return 1;
  }
  std::printf("%-34s %10s %14s %8s\n", "work", "project", "library only", "ratio");
  std::printf("%-34s %7.0f ms %11.0f ms %8.2f\n", "demo start to its first frame", demo * 1e3, bare * 1e3, demo / bare);
  return 0;
}
