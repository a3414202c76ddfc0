#pragma once
// Runs a piece of work on an asynchronous-load thread while the main thread
// serves its requests, as a loading game does, and waits for it with a
// generous deadline.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>

#include "Core/ASyncLoad.h"

namespace load_thread_test {

struct Work {
  std::function<void()> run;
  std::atomic<int> done{0};
};

inline void RunWork(ASyncLoadItem* item) {
  int offset = 0;
  auto* work = reinterpret_cast<Work*>(static_cast<intptr_t>(ASyncLoad_GetInt(item->parameters, &offset)));
  work->run();
  work->done = 1;
}

// True once the work has run to its end on a load thread.
inline bool Run(std::function<void()> run) {
  Work work;
  work.run = std::move(run);
  int size = 0;
  ASyncLoad_PutInt(nullptr, &size, 0);
  ASyncLoadItem* item = ASyncLoad_AllocItem(size);
  if (!item) return false;
  int offset = 0;
  ASyncLoad_PutInt(item->parameters, &offset, static_cast<int32_t>(reinterpret_cast<intptr_t>(&work)));
  item->function = RunWork;
  if (ASyncLoad_AddItem(item) != 0) return false;
  for (int i = 0; i < 60000 && !work.done; ++i) {
    ASyncLoad_ProcessMainThreadRequests();
    Sleep(1);
  }
  return work.done != 0;
}

}  // namespace load_thread_test
