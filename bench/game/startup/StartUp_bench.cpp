// Start-up of the demo game: from starting Zuzi.exe until its first frame is
// drawn (the game's caption replaces the start-up gauge at the first draw),
// and its shut-down, from the close message until the process has ended,
// once for a close at the running title and once for a close during the
// start-up (as soon as the start-up gauge shows), beside a bare Win32 program
// that opens a window and draws into it; a program that only starts the
// library and sets its caption is a row too.
// The still title's share of a core and its resident memory, in software
// mode and under Direct3D 11, are measured beside the bare program showing a
// picture at the same rate.
#include <windows.h>
#include <psapi.h>
#include <timeapi.h>
#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/BaseFunc.h"
#include "Graphics/Graphics.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"

namespace {

// The game's window carries its caption from before the library starts; the
// start-up gauge replaces it, and the caption's return marks the first frame.
constexpr wchar_t kGameCaption[] = L"F4:Change Display";
constexpr wchar_t kGauge[] = L"Starting up, initializing...";

struct Search {
  DWORD process;
  const wchar_t* caption;
  const wchar_t* gauge;  // seen first, unless null
  bool sawGauge;
  HWND found;
};

BOOL CALLBACK MatchCaption(HWND window, LPARAM data) {
  Search* search = reinterpret_cast<Search*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != search->process) return TRUE;
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  const std::wstring caption(text);
  if (search->gauge && caption.find(search->gauge) != std::wstring::npos) search->sawGauge = true;
  if (caption.find(search->caption) == std::wstring::npos || (search->gauge && !search->sawGauge)) return TRUE;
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

// When the bench posts the close: as soon as the start-up gauge shows, or at
// the title once it runs (past its fade-in).
enum class CloseAt { StartUp, Title };

struct Run {
  bool shown = false;
  double start = 0;  // from starting the process to its caption, in seconds
  double exit = 0;   // from the window's close message to the process's end
  double cpuShare = 0;
  double residentMB = 0;  // at the end of the CPU measurement
};

// Starts the command in the folder and waits until one of its windows shows
// the caption; then, with `measureCpu`, measures the share of a core the
// process takes over the next 3 s and its resident memory, and closes the
// window (a stopped game would leave its start guard set). The game's title
// is closed once it runs; with `closeAt` StartUp the game's window is closed
// as soon as it shows its gauge, and the first frame is not timed. Not shown
// when it never did within 60 s.
Run StartUntilCaption(std::wstring command, const wchar_t* folder, const wchar_t* caption, bool measureCpu = false,
                      CloseAt closeAt = CloseAt::Title) {
  Run run;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  LARGE_INTEGER frequency, started, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&started);
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &startup, &child))
    return run;
  const auto since = [&](const LARGE_INTEGER& from) {
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - from.QuadPart) / frequency.QuadPart;
  };
  const bool game = caption == kGameCaption;
  const bool duringStartUp = game && closeAt == CloseAt::StartUp;
  Search search{child.dwProcessId, duringStartUp ? kGauge : caption, game && !duringStartUp ? kGauge : nullptr, false,
                nullptr};
  for (const DWORD start = GetTickCount(); !search.found && GetTickCount() - start < 60000;) {
    EnumWindows(MatchCaption, reinterpret_cast<LPARAM>(&search));
    if (!search.found) Sleep(1);
  }
  run.shown = search.found != nullptr;
  run.start = since(started);
  if (run.shown && game && closeAt == CloseAt::Title && !measureCpu) Sleep(2000);  // past the title's fade-in
  if (run.shown && measureCpu) {
    Sleep(2000);  // past the title's fade-in
    const double before = ProcessCpuSeconds(child.dwProcessId);
    Sleep(3000);
    run.cpuShare = (ProcessCpuSeconds(child.dwProcessId) - before) / 3.0;
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (K32GetProcessMemoryInfo(child.hProcess, &memory, sizeof memory))
      run.residentMB = static_cast<double>(memory.WorkingSetSize) / (1 << 20);
  }
  LARGE_INTEGER closed;
  QueryPerformanceCounter(&closed);
  if (run.shown) PostMessageW(search.found, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(child.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 0);
  run.exit = since(closed);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  Sleep(200);  // the library's double-start check sees the ended window otherwise
  return run;
}

// The best start and exit of three runs, each on its own.
Run BestOfThree(const std::wstring& command, const wchar_t* folder, const wchar_t* caption,
                CloseAt closeAt = CloseAt::Title) {
  Run best;
  best.shown = true;
  best.start = best.exit = 1e300;
  for (int i = 0; i < 3; ++i) {
    const Run run = StartUntilCaption(command, folder, caption, false, closeAt);
    best.shown &= run.shown;
    best.start = std::min(best.start, run.start);
    best.exit = std::min(best.exit, run.exit);
  }
  return best;
}

// A copy of the demo with its own Game.ini (none: the defaults).
void CopyDemo(const char* folder, const char* settings) {
  std::filesystem::remove_all(folder);
  std::filesystem::copy("out/demo", folder, std::filesystem::copy_options::recursive);
  std::filesystem::remove(std::string(folder) + "/Game.ini");
  if (!settings) return;
  if (FILE* ini = std::fopen((std::string(folder) + "/Game.ini").c_str(), "wb")) {
    std::fputs(settings, ini);
    std::fclose(ini);
  }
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
  CopyDemo("bench_demo", nullptr);
  CopyDemo("bench_demo_soft", "SoftModeFlag=1\n");
  wchar_t self[1024] = {};
  GetModuleFileNameW(nullptr, self, 1024);
  const std::wstring me = L"\"" + std::wstring(self) + L"\"";
  const Run demo = BestOfThree(L"bench_demo\\Zuzi.exe", L"bench_demo", kGameCaption);
  const Run soft = BestOfThree(L"bench_demo_soft\\Zuzi.exe", L"bench_demo_soft", kGameCaption);
  const Run demoEarly = BestOfThree(L"bench_demo\\Zuzi.exe", L"bench_demo", kGameCaption, CloseAt::StartUp);
  const Run softEarly = BestOfThree(L"bench_demo_soft\\Zuzi.exe", L"bench_demo_soft", kGameCaption, CloseAt::StartUp);
  const Run library = BestOfThree(me + L" --bare", nullptr, L"bare library");
  const Run bare = BestOfThree(me + L" --bare-frames", nullptr, L"bare frames");
  // The title standing still in software mode, beside the bare program
  // showing a picture at the same rate.
  const Run title = StartUntilCaption(L"bench_demo_soft\\Zuzi.exe", L"bench_demo_soft", kGameCaption, true);
  const Run hardwareTitle = StartUntilCaption(L"bench_demo\\Zuzi.exe", L"bench_demo", kGameCaption, true);
  const Run bareTitle = StartUntilCaption(me + L" --bare-frames", nullptr, L"bare frames", true);
  if (!demo.shown || !soft.shown || !demoEarly.shown || !softEarly.shown || !library.shown || !bare.shown ||
      !title.shown || !hardwareTitle.shown || !bareTitle.shown) {
    std::printf("start-up: a window never showed its caption\n");
    return 1;
  }
  std::printf("%-44s %10s %12s %8s\n", "work", "project", "bare window", "ratio");
  const struct {
    const char* what;
    double project, peer;
  } rows[] = {
      {"demo start to its first frame (D3D11)", demo.start, bare.start},
      {"demo start to its first frame (soft)", soft.start, bare.start},
      {"library only, start to its window (soft)", library.start, bare.start},
      {"close at the running title to exit (D3D11)", demo.exit, bare.exit},
      {"close at the running title to exit (soft)", soft.exit, bare.exit},
      {"close during the start-up to exit (D3D11)", demoEarly.exit, bare.exit},
      {"close during the start-up to exit (soft)", softEarly.exit, bare.exit},
  };
  for (const auto& row : rows)
    std::printf("%-44s %7.0f ms %9.0f ms %8.2f\n", row.what, row.project * 1e3, row.peer * 1e3, row.project / row.peer);
  const struct {
    const char* what;
    const Run& run;
  } cpuRows[] = {{"CPU of a core, still title (soft)", title}, {"CPU of a core, still title (D3D11)", hardwareTitle}},
    memoryRows[] = {{"resident memory, still title (soft)", title}, {"resident memory, still title (D3D11)", hardwareTitle}};
  for (const auto& row : cpuRows)
    std::printf("%-44s %8.1f %% %10.1f %% %8.2f\n", row.what, row.run.cpuShare * 100, bareTitle.cpuShare * 100,
                bareTitle.cpuShare > 0 ? row.run.cpuShare / bareTitle.cpuShare : 0.0);
  for (const auto& row : memoryRows)
    std::printf("%-44s %7.0f MB %9.0f MB %8.2f\n", row.what, row.run.residentMB, bareTitle.residentMB,
                bareTitle.residentMB > 0 ? row.run.residentMB / bareTitle.residentMB : 0.0);
  return 0;
}
