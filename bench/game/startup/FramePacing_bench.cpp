// The map scene's fine frame pacing on a started library (software mode, a
// still screen): the main thread's share of a core and the frame intervals,
// in turns beside a bare loop that paces the same 16,650 us frames as a
// plain Win32 program would, draining its messages and sleeping 1 ms at a
// time, then spinning the last millisecond.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Bench.h"
#include "Core/BaseFunc.h"
#include "Graphics/Graphics.h"
#include "Windows/LibraryWin.h"
#include "startup/FramePacing.h"

namespace {

constexpr int kFramesPerTurn = 120;
constexpr int kTurns = 3;

double NowSeconds() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct Pacing {
  double cpuSeconds = 0;
  double wallSeconds = 0;
  std::vector<double> intervals;  // seconds

  template <typename Frame>
  void Turn(Frame&& frame) {
    const double cpu = Bench_CpuSeconds(Bench_CpuOf::Thread);
    const double start = NowSeconds();
    double previous = start;
    for (int i = 0; i < kFramesPerTurn; ++i) {
      frame();
      const double now = NowSeconds();
      intervals.push_back(now - previous);
      previous = now;
    }
    wallSeconds += previous - start;
    cpuSeconds += Bench_CpuSeconds(Bench_CpuOf::Thread) - cpu;
  }
  double Share() const { return cpuSeconds / wallSeconds; }
  double Quantile(double q) {
    std::sort(intervals.begin(), intervals.end());
    return intervals[static_cast<size_t>(q * static_cast<double>(intervals.size() - 1))];
  }
};

void BareFrame(double& frameStart) {
  const double end = frameStart + 0.016650;
  MSG message;
  while (NowSeconds() < end - 0.001) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(1);
  }
  while (NowSeconds() <= end) {
  }
  frameStart = NowSeconds();
}

}  // namespace

int main() {
  BaseFunc_SetCharCodeFormat(65001);
  SetHardwareRenderingAllowed(0);
  if (Library_Initialize() != 0) {
    std::printf("frame pacing: the library did not start\n");
    return 1;
  }
  Game_FramePacing pacing;
  BeginFramePacing(pacing, 1, LibraryPacingClock);
  MeasuredFrameRate = 60;
  Pacing ours, bare;
  double bareStart = NowSeconds();
  for (int turn = 0; turn < kTurns; ++turn) {
    ours.Turn([&] { PaceFrame(pacing, LibraryPacingClock); });
    bareStart = NowSeconds();
    bare.Turn([&] { BareFrame(bareStart); });
  }
  Library_Terminate();
  std::printf("%-44s %10s %12s %8s\n", "fine frame pacing, still screen (soft)", "project", "bare loop", "ratio");
  std::printf("%-44s %8.1f %% %10.1f %% %8.2f\n", "main thread, share of a core", ours.Share() * 100,
              bare.Share() * 100, bare.Share() > 0 ? ours.Share() / bare.Share() : 0.0);
  const struct {
    const char* what;
    double q;
  } rows[] = {{"frame interval, median", 0.5}, {"frame interval, 99th percentile", 0.99}, {"frame interval, longest", 1.0}};
  for (const auto& row : rows) {
    const double o = ours.Quantile(row.q), b = bare.Quantile(row.q);
    std::printf("%-44s %7.3f ms %9.3f ms %8.2f\n", row.what, o * 1e3, b * 1e3, o / b);
  }
  return 0;
}
