/*
 * Exercises the debug heap through its block tags, merging, free list search, resizing in place
 * and error stops. The HeapTest fixture builds a fresh heap over TestPages, whose callbacks fetch
 * regions with VirtualAlloc and count them, so a test can see when the heap asks for memory or
 * gives it back. Errors that end the process cannot be checked in place. For those, HeapFatal
 * starts this executable again for each entry of kFatalCases; the child finds its case by a name
 * in the environment, and the parent inspects the exit code and Log.txt.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Heap.h"
#include "Core/Memory.h"
#include "Support/ChildProcess.h"

namespace {

// Counts regions and can refuse them.
struct TestPages {
  int obtained = 0;
  int released = 0;
  bool refuse = false;
};

// Fills the record with the address in the first word and the size in the second, which the other
// callbacks read back. A refusal or a failed VirtualAlloc returns -1 and leaves the counter alone.
int Obtain(void* data, HeapPageRecord* page, size_t size) {
  auto* pages = static_cast<TestPages*>(data);
  if (pages->refuse) return -1;
  // With a null address, MEM_COMMIT also reserves the range.
  void* address = VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE);
  if (!address) return -1;
  page->words[0] = reinterpret_cast<uintptr_t>(address);
  // Rounds up to whole 4096-byte pages, so a request of 5000 bytes is reported as 8192.
  page->words[1] = (size + 4095) / 4096 * 4096;
  pages->obtained++;
  return 0;
}
void* Address(void*, const HeapPageRecord* page) { return reinterpret_cast<void*>(page->words[0]); }
size_t Size(void*, const HeapPageRecord* page) { return page->words[1]; }
int Release(void* data, HeapPageRecord* page) {
  static_cast<TestPages*>(data)->released++;
  // MEM_RELEASE requires the base address and a size of 0; it gives back the whole range.
  return VirtualFree(reinterpret_cast<void*>(page->words[0]), 0, MEM_RELEASE) ? 0 : -1;
}

// A growing heap of 16-byte alignment over the test's pages, with its own lock.
int CreateTestHeap(Heap* heap, TestPages* pages) {
  // The pages pointer is handed to the callbacks on each call, so it must outlive the heap.
  const HeapSettings settings = {Heap_ModeTlsf, 16, 1, 0, {pages, Obtain, Address, Size, Release}, nullptr, 0, 0};
  return Heap_Create(heap, &settings);
}

uint8_t* Bytes(void* p) { return static_cast<uint8_t*>(p); }
// The tag begins 96 bytes before the user address at the default alignment. Blocks with a larger
// alignment may lie further from their tag, so this is not for them.
HeapTag* TagOf(void* user) { return reinterpret_cast<HeapTag*>(Bytes(user) - 96); }
// The ID has 24 bits, split into a low part of 16 and a high part above it.
uint32_t IdOf(void* user) { return TagOf(user)->idLow | TagOf(user)->idHigh << 16; }
bool AllAA(const uint8_t* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i] != 0xAA) return false;
  return true;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateTestHeap(&heap, &pages), 0);
  }
  void TearDown() override { Heap_Destroy(&heap); }
  void* Alloc(size_t size, const char* file = "test.cpp", int line = 1) {
    return Heap_Alloc(&heap, size, 0, file, line);
  }
  TestPages pages;
  Heap heap;
};

// One byte is rounded up to 16. With 96 bytes in front and a 16-byte guard behind, the block takes
// 128 bytes, and the free rest of the region starts right after it.
TEST_F(HeapTest, OneByteBlockLayout) {
  uint8_t* user = Bytes(Alloc(1, "layout.cpp", 7));
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(user) % 16, 0u);
  uint8_t* tag = user - 96;
  EXPECT_EQ(std::memcmp(tag, "DMEM", 4), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(tag + 4), "layout.cpp");
  // The front guard covers 16 bytes and ends 8 before the user address; the last 4 bytes hold the
  // distance back to the tag.
  EXPECT_TRUE(AllAA(user - 24, 16));
  uint32_t distance, blockSize;
  std::memcpy(&distance, user - 4, 4);
  std::memcpy(&blockSize, tag + 32, 4);
  EXPECT_EQ(distance, 96u);
  EXPECT_EQ(blockSize, 128u);
  EXPECT_TRUE(AllAA(tag + 112, 16));
  // As the first block of its region it has a follower but nothing before it.
  EXPECT_EQ(tag[22] & (HeapTag_InUse | HeapTag_Follows | HeapTag_Precedes), HeapTag_InUse | HeapTag_Follows);
  uint8_t* next = tag + 128;
  EXPECT_EQ(std::memcmp(next, "DMEM", 4), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(next + 4), "Free");
  EXPECT_EQ(next[22] & HeapTag_Precedes, HeapTag_Precedes);
  EXPECT_EQ(Heap_GetRequestedSize(user), 1u);
  // Used bytes count the whole block with its overhead, not the single byte requested.
  EXPECT_EQ(heap.usedBytes, 128u);
  EXPECT_EQ(pages.obtained, 1);
  EXPECT_EQ(Heap_Check(&heap), 0);
}

TEST_F(HeapTest, TagKeepsFileTailAndEighteenBitLine) {
  // The file field keeps the last 17 characters, so a long path loses its beginning. A null name
  // is stored as NoName and a negative line as 0.
  struct Case {
    const char* file;
    int line;
    const char* storedFile;
    int storedLine;
  } cases[] = {
      {nullptr, 5, "NoName", 5},
      {"a.cpp", 0, "a.cpp", 0},
      {"0123456789abcdef", 65536, "0123456789abcdef", 65536},
      {"0123456789abcdefg", 262143, "0123456789abcdefg", 262143},
      {"C:/work/zuzi/Source/Library/Main/Thing.cpp", -4, "ry/Main/Thing.cpp", 0},
  };
  for (const Case& c : cases) {
    void* user = Alloc(16, c.file, c.line);
    HeapTag* tag = TagOf(user);
    EXPECT_STREQ(tag->file, c.storedFile);
    // The low 16 bits are in the line field and the upper two in the flags: 262143 is 0xFFFF | 3
    // << 16.
    EXPECT_EQ(tag->line | (tag->flags & HeapTag_LineHighBits) << 16, c.storedLine) << c.storedFile;
  }
}

TEST_F(HeapTest, BlockLineFormat) {
  void* keep = Alloc(1);
  Heap_SetTimeStamp(&heap, 7);
  // The first size is the whole block: 1500 rounds up to 1504, and 112 of overhead makes 1616. The
  // data list shows at most 16 bytes, and fewer when the request was smaller.
  struct Case {
    const char* file;
    int line;
    uint32_t id;
    const char* data;
    size_t size;
    const char* head;
    const char* tail;
  } cases[] = {
      {"C:/work/zuzi/Source/Library/Main/Thing.cpp", 123, 42, "ABC", 3,
       "\tsize:       128(     0.125kb)  user size:         3(     0.003kb)  time:00007  "
       "file:ry/Main/Thing.cpp           line:123     ID:42     addr:",
       "  data:[41 42 43]\n"},
      {nullptr, 262143, 0xFFFFFF, "0123456789ABCDEFXYZ", 1500,
       "\tsize:      1616(     1.578kb)  user size:      1500(     1.465kb)  time:00007  "
       "file:NoName                      line:262143  ID:16777215  addr:",
       "  data:[30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46]\n"},
  };
  for (const Case& c : cases) {
    // The next block takes its ID from this counter, which makes the printed number predictable.
    heap.idCounter = c.id;
    void* user = Alloc(c.size, c.file, c.line);
    std::memcpy(user, c.data, std::strlen(c.data));
    char address[16];
    std::snprintf(address, sizeof address, "%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(user)));
    char line[400];
    int length = Heap_FormatBlockLine(user, line, sizeof line);
    EXPECT_EQ(std::string(line), std::string(c.head) + address + c.tail);
    // The returned length leaves out the terminator.
    EXPECT_EQ(length, static_cast<int>(std::strlen(line)));
  }
  Heap_Free(keep);
}

TEST_F(HeapTest, IdCounterWrapsToZero) {
  void* keep = Alloc(1);
  heap.idCounter = 0xFFFFFE;
  void* a = Alloc(1);  // the split-off rest takes 0xFFFFFF
  void* b = Alloc(1);
  EXPECT_EQ(IdOf(a), 0xFFFFFEu);
  EXPECT_EQ(IdOf(b), 0u);
  // The rest split off behind b took ID 1, so the counter stands at 2.
  EXPECT_EQ(heap.idCounter, 2u);
  for (void* p : {keep, a, b}) Heap_Free(p);
}

TEST_F(HeapTest, RefusesHugeAndZeroRequestsWithoutAskingForPages) {
  // Adding the overhead to the largest sizes would wrap in 32 bits: 0xFFFFFFF8 + 112 becomes 104,
  // a size that looks harmless. They must be refused before that sum is used.
  for (size_t size : {size_t{0}, size_t{0x7FFF0001}, size_t{0x7FFFFFF0}, size_t{0xFFFFFFF8}, ~size_t{0}})
    EXPECT_EQ(Alloc(size), nullptr) << size;
  EXPECT_EQ(pages.obtained, 0);
}

TEST_F(HeapTest, HonoursLargerAlignment) {
  // 48 is not a power of two, so rounding with a bit mask would not be enough.
  for (uint32_t alignment : {32u, 64u, 4096u, 48u}) {
    void* user = Heap_Alloc(&heap, 10, alignment, "a.cpp", 1);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(user) % alignment, 0u) << alignment;
    EXPECT_EQ(Heap_GetRequestedSize(user), 10u);
  }
  EXPECT_EQ(Heap_Check(&heap), 0);
}

TEST_F(HeapTest, NeighboursMergeAndTheEmptyRegionIsReleased) {
  void* a = Alloc(100);
  void* b = Alloc(100);
  void* c = Alloc(100);
  // The single free block is the rest of the region behind c.
  EXPECT_EQ(heap.freeCount, 1);
  // Both neighbours are in use, so b becomes a free block of its own.
  Heap_Free(b);
  EXPECT_EQ(heap.freeCount, 2);
  Heap_Free(a);
  EXPECT_EQ(heap.freeCount, 2);  // a absorbed b
  EXPECT_EQ(Heap_Check(&heap), 0);
  EXPECT_EQ(pages.released, 0);
  // Freeing c joins it with the free blocks on both sides. The result spans the whole region,
  // which is then given back.
  Heap_Free(c);
  EXPECT_EQ(pages.released, 1);
  EXPECT_EQ(heap.regions, nullptr);
  EXPECT_EQ(heap.freeCount, 0);
  EXPECT_EQ(heap.freeBytes, 0u);
  EXPECT_EQ(heap.usedBytes, 0u);
  // No region is left, so this allocation has to obtain a second one.
  void* d = Alloc(100);
  EXPECT_EQ(pages.obtained, 2);
  Heap_Free(d);
  EXPECT_EQ(pages.released, 2);
}

// An allocation takes the head of the first non-empty list from the class
// above its search size (aligned size + 160): never a block of the search's
// own class, even one large enough; after class (f, 31) comes (f + 1, 0).
TEST_F(HeapTest, TakesTheHeadOfTheFirstListAboveTheSearchClass) {
  // Free blocks between used fences, freed in this order: (7,12), (7,16)
  // twice, (9,31), (10,0).
  const uint32_t blockSizes[] = {176, 192, 192, 1008, 1024};
  // A size class is a power of two divided into 32 equal steps: 176 is 128 + 12 * 4, so (7,12),
  // and 1008 is 512 + 31 * 16, so (9,31).
  void* blocks[5];
  for (int i = 0; i < 5; ++i) {
    // Subtracting the overhead of 96 + 16 makes the whole block exactly the listed size.
    blocks[i] = Alloc(blockSizes[i] - 112);
    // A small used block after each one keeps the freed blocks from merging.
    Alloc(16);
  }
  // A freed block goes to the head of its list, so of the two blocks of 192 the later one is taken
  // first.
  for (void* block : blocks) Heap_Free(block);
  struct Case {
    size_t request;
    int taken;
  } cases[] = {
      {848, 4},  // search 1008 is class (9,31): the search starts at (10,0)
      {16, 2},   // search 176, class (7,12): (7,16) holds the block freed last first
      {16, 1},
      {1, 3},    // nothing above (7,12) in first-level class 7: the lowest list of class 9
  };
  for (const Case& c : cases) EXPECT_EQ(Alloc(c.request), blocks[c.taken]) << c.request;
  // Large enough for the requests of 16 and 1, yet passed over because it lies in the search's own
  // class.
  EXPECT_EQ(TagOf(blocks[0])->flags & HeapTag_InUse, 0);
  // The request needs 848 + 112 = 960 bytes, which leaves 64.
  EXPECT_EQ(TagOf(blocks[4])->size, 1024u);  // no tail of 144 bytes to split off
  EXPECT_EQ(TagOf(blocks[3])->size, 128u);
  EXPECT_EQ(Heap_Check(&heap), 0);
}

TEST_F(HeapTest, GrowsForLargeRequestsAndRefusedPagesFail) {
  void* big = Alloc(5 << 20);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(pages.obtained, 1);
  // A large request gets a region sized to hold it in one piece.
  EXPECT_GE(TagOf(big)->region->blockAreaSize, 5u << 20);
  pages.refuse = true;
  // Removes earlier output so that the file holds just the message of this failure.
  DeleteFileA("Log.txt");
  EXPECT_EQ(Alloc(64 << 20), nullptr);
  EXPECT_EQ(ReadFile("Log.txt"), "\xEF\xBB\xBFヒープ用メモリの確保に失敗しました\r\n");
  pages.refuse = false;
  Heap_Free(big);
  EXPECT_EQ(pages.released, 1);
}

TEST_F(HeapTest, ReallocInPlace) {
  // Shrinking splits off the tail in front of a used neighbour.
  uint8_t* a = Bytes(Alloc(1000));
  void* fence = Alloc(16);
  std::memset(a, 0x5C, 1000);
  EXPECT_EQ(Heap_Realloc(a, 100, 0, "shrink.cpp", 2), a);
  // 100 rounds up to 112, and 112 of overhead makes 224.
  EXPECT_EQ(TagOf(a)->size, 224u);
  HeapTag* tail = TagOf(a)->next;
  EXPECT_EQ(tail->flags & HeapTag_InUse, 0);
  EXPECT_GE(tail->size, 144u);
  EXPECT_EQ(tail->next, TagOf(fence));
  EXPECT_EQ(a[99], 0x5C);
  EXPECT_EQ(Heap_Check(&heap), 0);
  // Growing takes in the free follower.
  EXPECT_EQ(Heap_Realloc(a, 800, 0, "grow.cpp", 3), a);
  // 800 is already a multiple of 16, so the block is 800 + 112 = 912.
  EXPECT_EQ(TagOf(a)->size, 912u);
  EXPECT_EQ(a[0], 0x5C);
  EXPECT_EQ(Heap_GetRequestedSize(a), 800u);
  EXPECT_EQ(Heap_Check(&heap), 0);
  // The same size only renews the tag.
  heap.idCounter = 500;
  EXPECT_EQ(Heap_Realloc(a, 800, 0, "same.cpp", 4), a);
  // Renewing the tag also takes a new ID, even though size and address stay the same.
  EXPECT_EQ(IdOf(a), 500u);
  EXPECT_STREQ(TagOf(a)->file, "same.cpp");
  EXPECT_EQ(TagOf(a)->line, 4);
  // No room: the block moves with its contents.
  uint8_t* moved = Bytes(Heap_Realloc(a, 5000, 0, "move.cpp", 5));
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, a);
  // This byte dates from the fill before the shrink, so the check also expects that it survived
  // while it was part of the free tail.
  EXPECT_EQ(moved[799], 0x5C);
  // The moved block and the fence remain; the old place has been freed.
  EXPECT_EQ(heap.usedCount, 2);
  // Size 0 fails and keeps the block.
  EXPECT_EQ(Heap_Realloc(moved, 0, 0, "zero.cpp", 6), nullptr);
  // The block must still be usable after the failed call.
  EXPECT_EQ(Heap_GetRequestedSize(moved), 5000u);
  EXPECT_EQ(Heap_Check(&heap), 0);
  Heap_Free(moved);
  Heap_Free(fence);
  EXPECT_EQ(pages.released, pages.obtained);
}

TEST_F(HeapTest, RandomSoakEndsWithEveryRegionReleased) {
  struct Live {
    uint8_t* user;
    size_t size;
    uint8_t fill;
  };
  std::vector<Live> live;
  std::mt19937 random(12345);
  auto verify = [](const Live& block) {
    // Probes the first, middle and last byte. Sizes in the list are at least 1, because requests
    // of 0 are refused, so size - 1 cannot wrap.
    size_t probe[] = {0, block.size / 2, block.size - 1};
    for (size_t at : probe)
      if (block.user[at] != block.fill) return false;
    return true;
  };
  for (int step = 1; step <= 100000; ++step) {
    size_t size = random() % (300 * 1024 + 1);
    // Makes about a quarter of the requests smaller than 256 bytes, which also makes size 0 more
    // frequent.
    if (random() % 4 == 0) size %= 256;
    unsigned action = random() % 3;
    // At 400 live blocks action 0 no longer allocates but falls through to the free below, which
    // caps the list.
    if (live.empty() || (action == 0 && live.size() < 400)) {
      uint8_t* user = Bytes(Alloc(size));
      if (size == 0) {
        ASSERT_EQ(user, nullptr);
        continue;
      }
      ASSERT_NE(user, nullptr);
      uint8_t fill = static_cast<uint8_t>(step);
      std::memset(user, fill, size);
      live.push_back({user, size, fill});
    } else {
      size_t index = random() % live.size();
      Live& block = live[index];
      ASSERT_TRUE(verify(block)) << step;
      if (action == 1) {
        uint8_t* user = Bytes(Heap_Realloc(block.user, size, 0, "soak.cpp", step));
        if (size == 0) {
          // A refused resize keeps the old block, so its entry in the list stays as it is.
          ASSERT_EQ(user, nullptr);
          continue;
        }
        ASSERT_NE(user, nullptr);
        // Contents are kept up to the smaller of the two sizes, so the last byte of that range is
        // the one to check.
        size_t kept = size < block.size ? size : block.size;
        ASSERT_EQ(user[kept - 1], block.fill);
        // Refills the whole block so that a part gained by growing also matches the recorded fill.
        std::memset(user, block.fill, size);
        block.user = user;
        block.size = size;
      } else {
        Heap_Free(block.user);
        // Overwrites the entry with the last one and drops the last, which avoids shifting the
        // list. The reference `block` must not be used after this.
        live[index] = live.back();
        live.pop_back();
      }
    }
    if (step % 1000 == 0) {
      ASSERT_EQ(Heap_Check(&heap), 0);
    }
  }
  for (const Live& block : live) Heap_Free(block.user);
  EXPECT_EQ(Heap_Check(&heap), 0);
  EXPECT_EQ(heap.regions, nullptr);
  EXPECT_EQ(pages.released, pages.obtained);
  EXPECT_EQ(heap.usedCount, 0);
  EXPECT_EQ(heap.freeCount, 0);
}

// Fatal cases run in a child process (this executable re-run with a gtest
// filter and the case name in the environment), each in its own folder.
struct FatalCase {
  // Serves as the environment value, the folder suffix and the key by which the child finds its
  // case.
  const char* name;
  void (*run)(Heap* heap);
  const char* message;
  // True when the log must show the block's description after the message.
  bool blockLine;
};

const FatalCase kFatalCases[] = {
    {"FreeTwice",
     [](Heap* heap) {
       void* a = Heap_Alloc(heap, 1, 0, "twice.cpp", 1);
       Heap_Alloc(heap, 1, 0, "keep.cpp", 2);  // keeps the region
       Heap_Free(a);
       // The second call must still be able to read the tag. Without the block kept above, the
       // first free would have released the region and its memory with it.
       Heap_Free(a);
     },
     "FreeMemory Error : 解放済みのメモリに対して再度解放しようとしました", true},
    {"BackGuard",
     [](Heap* heap) {
       uint8_t* a = Bytes(Heap_Alloc(heap, 1, 0, "guard.cpp", 1));
       // One byte is rounded up to 16, so index 16 is the first byte of the back guard.
       a[16] = 0;
       Heap_Free(a);
     },
     "FreeMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます", true},
    {"StackAddress",
     [](Heap*) {
       // The array is large enough for the 96 bytes in front of the address to lie inside it, and
       // being zeroed it contains no DMEM mark.
       alignas(16) uint8_t local[256] = {};
       Heap_Free(local + 128);
     },
     "FreeMemory Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています",
     false},
    {"ReallocFreed",
     [](Heap* heap) {
       void* a = Heap_Alloc(heap, 1, 0, "twice.cpp", 1);
       Heap_Alloc(heap, 1, 0, "keep.cpp", 2);
       Heap_Free(a);
       Heap_Realloc(a, 50, 0, "again.cpp", 3);
     },
     "ReallocMemory Error : 解放済みのメモリに対して再確保をしようとしました", true},
    {"MemoryFreeTwice",
     [](Heap*) {
       void* a = Memory_Alloc(10, "twice.cpp", 1);
       Memory_Alloc(10, "keep.cpp", 2);
       Memory_Free(a);
       // Memory_Free asks for the block's size first, so the expected message comes from the size
       // query and not from the free itself.
       Memory_Free(a);
     },
     "GetAllocSize Error : 解放済みのメモリに対して確保メモリサイズの取得を行おうとしました", true},
};

// gtest skips names that begin with DISABLED_ unless told otherwise, so a normal run does not
// enter the fatal cases.
TEST(DISABLED_HeapChild, Run) {
  const char* name = std::getenv("HEAP_TEST_CHILD");
  ASSERT_NE(name, nullptr);
  TestPages pages;
  Heap heap;
  CreateTestHeap(&heap, &pages);
  for (const FatalCase& c : kFatalCases)
    if (std::strcmp(c.name, name) == 0) c.run(&heap);
  // Reached when a case returns or no name matches. The child then ends with an ordinary test
  // failure instead of the -1 the parent expects.
  FAIL() << "the case did not stop the process";
}

TEST(HeapFatal, StopsWithTheMessageInLogTxt) {
  for (const FatalCase& c : kFatalCases) {
    std::string folder = std::string("child_") + c.name;
    CreateDirectoryA(folder.c_str(), nullptr);
    // A log left by an earlier run would otherwise be taken for this one's output.
    DeleteFileA((folder + "/Log.txt").c_str());
    // Declared before the child so that the variable is set when the process starts. Widening
    // character by character is enough because the case names are plain ASCII.
    test_support::ChildEnvironment which(L"HEAP_TEST_CHILD", std::wstring(c.name, c.name + std::strlen(c.name)));
    test_support::ChildProcess child(test_support::SelfCommand(L"DISABLED_HeapChild.Run"),
                                     std::wstring(folder.begin(), folder.end()));
    ASSERT_TRUE(child.Wait(60000)) << c.name;
    // The process ends with -1, which reads as 0xFFFFFFFF in an unsigned exit code.
    EXPECT_EQ(child.Finish(0), static_cast<DWORD>(-1)) << c.name;
    std::string log = ReadFile(folder + "/Log.txt");
    std::string head = std::string("\xEF\xBB\xBF") + c.message + "\r\n";
    EXPECT_EQ(log.substr(0, head.size()), head) << c.name;
    // Limits the start to the log's length, since substr throws when it begins past the end; a
    // short or empty log then fails the checks instead.
    std::string rest = log.substr(head.size() < log.size() ? head.size() : log.size());
    if (c.blockLine) {
      // Searching backwards from position 0 matches only at the very start, so this tests for a
      // prefix.
      EXPECT_EQ(rest.rfind("\tsize:", 0), 0u) << c.name << rest;
      EXPECT_EQ(rest.size() > 3 ? rest.substr(rest.size() - 3) : rest, "]\r\n") << c.name;
    } else {
      // An address without a valid tag has no block to describe, so the message stands alone.
      EXPECT_EQ(rest, "") << c.name;
    }
  }
}

}  // namespace
