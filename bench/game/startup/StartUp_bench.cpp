// Start-up of the demo game: from starting Zuzi.exe until its first frame is
// drawn (the game's caption replaces the start-up gauge at the first draw),
// beside a program that only starts the library and sets its caption.
#include <windows.h>
#include <timeapi.h>
#include <winternl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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

// The process's user and kernel time, from the system's process list (Wine
// answers GetProcessTimes for the calling process only).
double ProcessCpuSeconds(DWORD processId) {
  std::vector<char> buffer(1 << 20);
  ULONG length = 0;
  if (NtQuerySystemInformation(SystemProcessInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &length) != 0)
    return 0;
  for (size_t at = 0;;) {
    const auto* entry = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(buffer.data() + at);
    if (reinterpret_cast<DWORD_PTR>(entry->UniqueProcessId) == processId) {
      // Creation, user and kernel time follow the first two fields and 24 bytes.
      LARGE_INTEGER times[3];
      std::memcpy(times, reinterpret_cast<const char*>(entry) + 0x20, sizeof times);
      return static_cast<double>(times[1].QuadPart + times[2].QuadPart) * 1e-7;
    }
    if (!entry->NextEntryOffset) return 0;
    at += entry->NextEntryOffset;
  }
}

// Starts the command in the folder and waits until one of its windows shows
// the caption; then, with `cpuShare`, measures the share of a core the
// process takes over the next 3 s, and closes the window (a stopped game
// would leave its start guard set). False when it never did within 60 s.
bool StartUntilCaption(std::wstring command, const wchar_t* folder, const wchar_t* caption,
                       double* cpuShare = nullptr) {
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
  if (search.found && cpuShare) {
    Sleep(2000);  // past the title's fade-in
    const double before = ProcessCpuSeconds(child.dwProcessId);
    Sleep(3000);
    *cpuShare = (ProcessCpuSeconds(child.dwProcessId) - before) / 3.0;
  }
  if (search.found) PostMessageW(search.found, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(child.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 0);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  Sleep(200);  // the library's double-start check sees the ended window otherwise
  return search.found != nullptr;
}

// A bare Win32 program that shows a 640 x 480 picture at 60 frames a second:
// one blit of a DIB per frame, paced by 1 ms sleeps.
int RunBareFrames() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"BareFrames";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowW(L"BareFrames", L"bare frames", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 656, 519,
                              nullptr, nullptr, windowClass.hInstance, nullptr);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 640, -480, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  static uint32_t pixels[640 * 480];
  LARGE_INTEGER frequency, next, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&next);
  timeBeginPeriod(1);
  for (uint32_t frame = 0;; ++frame) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT || (message.message == WM_CLOSE && message.hwnd == window)) return 0;
      DispatchMessageW(&message);
    }
    if (!IsWindow(window)) return 0;
    pixels[frame % (640 * 480)] = frame;
    HDC dc = GetDC(window);
    SetDIBitsToDevice(dc, 0, 0, 640, 480, 0, 0, 0, 480, pixels, &info, DIB_RGB_COLORS);
    ReleaseDC(window, dc);
    next.QuadPart += frequency.QuadPart / 60;
    while (QueryPerformanceCounter(&now), now.QuadPart < next.QuadPart) Sleep(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--bare-frames") return RunBareFrames();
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
  // The title standing still in software mode, beside a bare program that
  // shows a picture at the same rate.
  std::filesystem::remove_all("bench_demo_soft");
  std::filesystem::copy("out/demo", "bench_demo_soft", std::filesystem::copy_options::recursive);
  if (FILE* ini = std::fopen("bench_demo_soft/Game.ini", "wb")) {
    std::fputs("SoftModeFlag=1\n", ini);
    std::fclose(ini);
  }
  double titleCpu = 0, bareCpu = 0;
  ok &= StartUntilCaption(L"bench_demo_soft\\Zuzi.exe", L"bench_demo_soft", L"F4:Change Display", &titleCpu);
  ok &= StartUntilCaption(L"\"" + std::wstring(self) + L"\" --bare-frames", nullptr, L"bare frames", &bareCpu);
  if (!ok) {
    std::printf("start-up: a window never showed its caption\n");
    return 1;
  }
  std::printf("%-34s %10s %14s %8s\n", "work", "project", "library only", "ratio");
  std::printf("%-34s %7.0f ms %11.0f ms %8.2f\n", "demo start to its first frame", demo * 1e3, bare * 1e3, demo / bare);
  std::printf("%-34s %10s %14s %8s\n", "", "project", "bare frames", "ratio");
  std::printf("%-34s %8.1f %% %12.1f %% %8.2f\n", "CPU of a core, still title (soft)", titleCpu * 100, bareCpu * 100,
              bareCpu > 0 ? titleCpu / bareCpu : 0.0);
  return 0;
}
