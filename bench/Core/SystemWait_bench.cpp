// How soon a message posted from another thread during the library's pumped
// wait is handled: the post to the window procedure's call, over rounds of
// a 40 ms wait with the post 10 ms in (the best, the median, the worst).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "Core/BaseFunc.h"
#include "Windows/LibraryWin.h"
#include "Windows/SystemWin.h"

namespace {

constexpr int Rounds = 40;

int64_t Counter() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

int64_t g_handledAt = 0;
LRESULT CALLBACK NoteArrival(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) g_handledAt = Counter();
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main() {
  BaseFunc_SetCharCodeFormat(65001);
  if (Library_Initialize() != 0) return 1;
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = NoteArrival;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"WaitArrival";
  if (!RegisterClassW(&windowClass)) return 1;
  HWND window = CreateWindowW(L"WaitArrival", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
  if (!window) return 1;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> latencies;
  for (int round = 0; round < Rounds; ++round) {
    g_handledAt = 0;
    int64_t postedAt = 0;
    std::thread poster([&] {
      Sleep(10);
      postedAt = Counter();
      PostMessageW(window, WM_APP, 0, 0);
    });
    System_WaitMilliSeconds(40);
    poster.join();
    if (g_handledAt) latencies.push_back((g_handledAt - postedAt) * 1000.0 / frequency.QuadPart);
  }
  std::sort(latencies.begin(), latencies.end());
  std::printf("%-34s %8s %8s %8s %8s\n", "message during a 40 ms wait", "handled", "best ms", "median", "worst");
  if (latencies.empty()) return 1;
  std::printf("%-34s %5zu/%-2d %8.3f %8.3f %8.3f\n", "post to handling", latencies.size(), Rounds, latencies.front(),
              latencies[latencies.size() / 2], latencies.back());
  DestroyWindow(window);
  Library_Terminate();
  return 0;
}
