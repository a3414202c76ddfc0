#pragma once
// Timing for the benchmarks: the best of several runs, on the performance
// counter, and the processor time spent.
#include <windows.h>

#include <algorithm>
#include <utility>

template <typename Work>
double Bench_BestSeconds(int runs, Work&& work) {
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    QueryPerformanceCounter(&start);
    work();
    QueryPerformanceCounter(&end);
    best = std::min(best, static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart);
  }
  return best;
}

// Two works timed in turns, so that a change of load on a shared machine
// falls on both alike: the best run of each, in seconds.
template <typename Ours, typename Peer>
std::pair<double, double> Bench_BestSecondsInTurns(int runs, Ours&& ours, Peer&& peer) {
  std::pair<double, double> best{1e300, 1e300};
  for (int i = 0; i < runs; ++i) {
    best.first = std::min(best.first, Bench_BestSeconds(1, ours));
    best.second = std::min(best.second, Bench_BestSeconds(1, peer));
  }
  return best;
}

// Whose processor time Bench_CpuSeconds reads.
enum class Bench_CpuOf { Thread, Process };

// The processor time, kernel and user, of the calling thread or of the whole
// process (its other threads included), in seconds.
inline double Bench_CpuSeconds(Bench_CpuOf whose) {
  FILETIME created, ended, kernel, user;
  if (whose == Bench_CpuOf::Thread)
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
  else
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  const auto seconds = [](const FILETIME& t) {
    return static_cast<double>(static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime) * 1e-7;
  };
  return seconds(kernel) + seconds(user);
}
