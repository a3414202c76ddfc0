// Memory_Alloc/Memory_Free against the C runtime's malloc/free and mimalloc
// (when tools/build-mimalloc.sh has built it) on the same request sequences,
// measured side by side in one run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <random>
#include <vector>

#include "Core/Memory.h"

#ifdef ZUZI_HAVE_MIMALLOC
#include <mimalloc.h>
#endif

namespace {

struct Mix {
  const char* name;
  size_t minimum;
  size_t maximum;
  int liveBlocks;
};

struct Request {
  uint32_t slot;
  uint32_t size;
};

std::vector<Request> MakeRequests(const Mix& mix, int count) {
  std::mt19937 random(7);
  std::vector<Request> requests(count);
  for (Request& r : requests) {
    r.slot = random() % mix.liveBlocks;
    r.size = static_cast<uint32_t>(mix.minimum + random() % (mix.maximum - mix.minimum + 1));
  }
  return requests;
}

// Each request frees what its slot holds and allocates anew; returns seconds.
template <typename Alloc, typename Free>
double Run(const std::vector<Request>& requests, int liveBlocks, Alloc alloc, Free release) {
  std::vector<void*> slots(liveBlocks, nullptr);
  auto start = std::chrono::steady_clock::now();
  for (const Request& r : requests) {
    release(slots[r.slot]);
    slots[r.slot] = alloc(r.size);
    *static_cast<volatile char*>(slots[r.slot]) = 1;
  }
  for (void* p : slots) release(p);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const Mix mixes[] = {
      {"16-64 B", 16, 64, 1000},
      {"16 B-1 KiB", 16, 1024, 1000},
      {"1-16 KiB", 1024, 16384, 500},
      {"16 B-64 KiB", 16, 65536, 500},
  };
  const int kRequests = 400000;
  std::printf("%-12s %12s %12s %8s %12s %8s\n", "sizes", "Memory ns", "malloc ns", "ratio", "mimalloc ns", "ratio");
  for (const Mix& mix : mixes) {
    std::vector<Request> requests = MakeRequests(mix, kRequests);
    double best[3] = {1e9, 1e9, 1e9};
    for (int round = 0; round < 3; ++round) {
      const double runs[3] = {
          Run(requests, mix.liveBlocks, [](size_t size) { return Memory_Alloc(size, __FILE__, __LINE__); },
              [](void* p) { Memory_Free(p); }),
          Run(requests, mix.liveBlocks, [](size_t size) { return std::malloc(size); }, [](void* p) { std::free(p); }),
#ifdef ZUZI_HAVE_MIMALLOC
          Run(requests, mix.liveBlocks, [](size_t size) { return mi_malloc(size); }, [](void* p) { mi_free(p); }),
#else
          0,
#endif
      };
      for (int i = 0; i < 3; ++i) best[i] = runs[i] < best[i] ? runs[i] : best[i];
    }
    std::printf("%-12s %12.1f %12.1f %8.2f", mix.name, best[0] * 1e9 / kRequests, best[1] * 1e9 / kRequests,
                best[0] / best[1]);
#ifdef ZUZI_HAVE_MIMALLOC
    std::printf(" %12.1f %8.2f\n", best[2] * 1e9 / kRequests, best[0] / best[2]);
#else
    std::printf(" %12s %8s\n", "not built", "-");
#endif
  }
  return 0;
}
