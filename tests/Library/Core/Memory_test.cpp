/*
 * Exercises the allocator through its running block count and byte total, and through the dump it
 * writes to the log. Tests compare against figures taken at their start, so blocks already live do
 * not disturb them, while the last test shuts the allocator down and can compare with plain zero.
 * The dump tests delete the log first, so that what they find comes from the new dump.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Support/TestSupport.h"
#include "Core/Heap.h"
#include "Core/Memory.h"

using namespace test_support;

namespace {

// Reads the owning heap from the header that starts 96 bytes before the user pointer, so the block
// must still be live.
Heap* HeapOf(void* user) { return reinterpret_cast<HeapTag*>(static_cast<uint8_t*>(user) - 96)->heap; }

// Rebuilds the dump's closing line from the current figures; call it before anything is allocated
// or freed after the dump.
std::string TotalLine() {
  char line[128];
  std::snprintf(line, sizeof line, "\tTotal size:%d(%.3fkb)  Alloc num:%d", static_cast<int>(Memory_GetAllocTotalSize()),
                static_cast<double>(Memory_GetAllocTotalSize() / 1024.0f), Memory_GetAllocCount());
  return line;
}

TEST(Memory, CountsLiveBlocksAndAligns) {
  int count = Memory_GetAllocCount();
  size_t total = Memory_GetAllocTotalSize();
  void* a = Memory_Alloc(0, __FILE__, __LINE__);
  void* b = Memory_Alloc(100, __FILE__, __LINE__);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a, b);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
  EXPECT_EQ(Memory_GetAllocCount(), count + 2);
  // A request for 0 bytes is counted as 1, hence 1 + 100.
  EXPECT_EQ(Memory_GetAllocTotalSize(), total + 101);
  b = Memory_Realloc(b, 300, __FILE__, __LINE__);
  EXPECT_EQ(Memory_GetAllocTotalSize(), total + 301);
  Memory_Free(a);
  Memory_Free(b);
  Memory_Free(nullptr);
  EXPECT_EQ(Memory_GetAllocCount(), count);
  EXPECT_EQ(Memory_GetAllocTotalSize(), total);
}

TEST(Memory, SplitsSmallAndLargeRequestsAndBlocksStayInTheirHeap) {
  size_t total = Memory_GetAllocTotalSize();
  // Stays live to the end as the reference for the small heap; its 1 byte is part of the total
  // checked below.
  void* small = Memory_Alloc(1, __FILE__, __LINE__);
  struct Case {
    size_t size;
    bool large;
  } cases[] = {{16, false}, {65536, false}, {65537, true}, {1 << 20, true}};
  // The limit is inclusive: 65536 bytes still share the heap of the 1-byte block, 65537 do not.
  for (const Case& c : cases) {
    void* p = Memory_Alloc(c.size, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(HeapOf(p) != HeapOf(small), c.large) << c.size;
    Memory_Free(p);
  }
  void* p = Memory_Alloc(100, __FILE__, __LINE__);
  void* grown = Memory_Realloc(p, 1 << 20, __FILE__, __LINE__);
  ASSERT_NE(grown, nullptr);
  // Growing does not move a block between heaps: a fresh request for 1 MiB goes to the other heap,
  // but this one began at 100 bytes and stays with the small ones.
  EXPECT_EQ(HeapOf(grown), HeapOf(small));
  EXPECT_EQ(Memory_GetAllocTotalSize(), total + 1 + (1 << 20));
  Memory_Free(grown);
  Memory_Free(small);
  EXPECT_EQ(Memory_GetAllocTotalSize(), total);
  EXPECT_EQ(Memory_CheckAll(), 0);
}

TEST(Memory, HugeRequestsFailWithoutWrapping) {
  int count = Memory_GetAllocCount();
  size_t total = Memory_GetAllocTotalSize();
  void* kept = Memory_Alloc(8, __FILE__, __LINE__);
  // Adding the 96-byte header to 0xFFFFFFF8 in 32 bits would wrap to 88, a size that could be
  // granted, so the request has to be refused before the sum is used.
  for (size_t size : {size_t{0x7FFFFFF0}, size_t{0xFFFFFFF8}, ~size_t{0}}) {
    EXPECT_EQ(Memory_Alloc(size, __FILE__, __LINE__), nullptr) << size;
    EXPECT_EQ(Memory_AllocZero(size, __FILE__, __LINE__), nullptr) << size;
    EXPECT_EQ(Memory_Realloc(kept, size, __FILE__, __LINE__), nullptr) << size;
  }
  // The extra one is the kept block: a failed realloc leaves it allocated and owned by the caller.
  EXPECT_EQ(Memory_GetAllocCount(), count + 1);
  Memory_Free(kept);
  EXPECT_EQ(Memory_GetAllocTotalSize(), total);
}

TEST(Memory, ReallocToZeroDumpsAndKeepsTheBlock) {
  char* p = static_cast<char*>(Memory_Alloc(40, "C:/src/ZeroRealloc.cpp", 321));
  std::memcpy(p, "keep", 5);
  size_t total = Memory_GetAllocTotalSize();
  DeleteFileA("Log.txt");
  // Null here does not mean freed. The block, its contents and its share of the total remain, and
  // the caller still has to free it.
  EXPECT_EQ(Memory_Realloc(p, 0, __FILE__, __LINE__), nullptr);
  EXPECT_STREQ(p, "keep");
  EXPECT_EQ(Memory_GetAllocTotalSize(), total);
  std::string log = ReadLog();
  EXPECT_NE(log.find("Alloc memory dump"), std::string::npos);
  // Long paths are cut from the front: the last 17 of the name's 22 characters remain.
  EXPECT_NE(log.find("file:c/ZeroRealloc.cpp           line:321"), std::string::npos) << log;
  EXPECT_NE(log.find("data:[6b 65 65 70 00 "), std::string::npos);
  EXPECT_NE(log.find(TotalLine()), std::string::npos) << log;
  Memory_Free(p);
}

TEST(Memory, AllocZeroClears) {
  // 70000 lies above the 65536 limit, so blocks from both heaps are covered.
  for (size_t size : {size_t{1}, size_t{4000}, size_t{70000}}) {
    std::vector<void*> dirty;
    for (int i = 0; i < 4; ++i) {
      dirty.push_back(Memory_Alloc(size, __FILE__, __LINE__));
      // Leaves non-zero bytes in memory that the zeroed request may get back; fresh pages could be
      // zero by themselves.
      std::memset(dirty.back(), 0xEE, size);
    }
    for (void* p : dirty) Memory_Free(p);
    uint8_t* p = static_cast<uint8_t*>(Memory_AllocZero(size, __FILE__, __LINE__));
    bool zero = true;
    for (size_t i = 0; i < size; ++i) zero &= p[i] == 0;
    EXPECT_TRUE(zero) << size;
    Memory_Free(p);
  }
}

TEST(Memory, ThreadsShareTheAllocator) {
  int count = Memory_GetAllocCount();
  size_t total = Memory_GetAllocTotalSize();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      std::vector<void*> live;
      for (int i = 0; i < 20000; ++i) {
        // Two steps in three allocate until 64 blocks are live. Thread 0 skips i = 0, takes 37 and
        // 74 bytes at i = 1 and 2, then frees the newer at i = 3. Sizes run up to 89999, so the
        // threads compete for both heaps.
        if (live.size() < 64 && (i * 7 + t) % 3 != 0) {
          live.push_back(Memory_Alloc((i * 37 + t * 1000) % 90000, __FILE__, __LINE__));
        } else if (!live.empty()) {
          Memory_Free(live.back());
          live.pop_back();
        }
      }
      for (void* p : live) Memory_Free(p);
    });
  // The figures are final only once the threads have joined.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(Memory_GetAllocCount(), count);
  EXPECT_EQ(Memory_GetAllocTotalSize(), total);
  EXPECT_EQ(Memory_CheckAll(), 0);
}

// Runs last in this file: it ends the heaps.
TEST(Memory, EmptyDumpAndRestartAfterShutdown) {
  Memory_Shutdown();
  EXPECT_EQ(Memory_GetAllocCount(), 0);
  // No explicit restart is needed: the first allocation after a shutdown works again.
  void* p = Memory_Alloc(10, __FILE__, __LINE__);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Memory_GetAllocTotalSize(), 10u);
  Memory_Free(p);
  DeleteFileA("Log.txt");
  Memory_DumpAll();
  std::string log = ReadLog();
  size_t head = log.find("Alloc memory dump");
  ASSERT_NE(head, std::string::npos);
  // No block line may follow the heading when nothing is live.
  EXPECT_EQ(log.find("\tsize:", head), std::string::npos) << log;
  EXPECT_NE(log.find("\tTotal size:0(0.000kb)  Alloc num:0", head), std::string::npos) << log;
  Memory_Shutdown();
}

}  // namespace
