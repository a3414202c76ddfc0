#pragma once
// Timing for the benchmarks: the best of several runs, on the performance counter.
#include <windows.h>

#include <algorithm>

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
