/*
 * Checks that the allocator's block count and byte total follow allocating, resizing and freeing,
 * measured against their starting values.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Main/Memory.h"

TEST(Memory, CountsLiveBlocksAndAligns) {
  int count = Memory_GetAllocCount();
  size_t total = Memory_GetAllocTotalSize();
  void* a = Memory_Alloc(0, __FILE__, __LINE__);
  void* b = Memory_Alloc(100, __FILE__, __LINE__);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a, b);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
  EXPECT_EQ(Memory_GetAllocCount(), count + 2);
  // The request for 0 bytes counts as 1, so the total grows by 1 + 100 = 101.
  EXPECT_EQ(Memory_GetAllocTotalSize(), total + 101);
  b = Memory_Realloc(b, 300, __FILE__, __LINE__);
  EXPECT_EQ(Memory_GetAllocTotalSize(), total + 301);
  Memory_Free(a);
  Memory_Free(b);
  Memory_Free(nullptr);
  EXPECT_EQ(Memory_GetAllocCount(), count);
  EXPECT_EQ(Memory_GetAllocTotalSize(), total);
}
