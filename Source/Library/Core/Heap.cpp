/*
 * Allocates memory by two-level segregated fit, cutting large regions into blocks that each carry
 * a tag, two guard areas and a user area. Free blocks hang in lists by size class, with bitmaps
 * showing which lists are filled, so allocation finds a block without walking lists. Freeing
 * merges a block with its free neighbours and returns an emptied region to the page source it came
 * from. The block list, used list, free lists and counters must change together, under the heap's
 * lock or the owner's. Damage found on the way ends the process through Stop.
 */
#include "Core/Heap.h"

#include <cstdarg>
#include <cstring>
#include <emmintrin.h>

#include "Text/Char.h"
#include "Core/Log.h"
#include "Windows/MemoryWin.h"

// The front guard of a free block starts 72 bytes into it, directly behind the tag, so the tag's
// size is part of the block layout.
static_assert(sizeof(HeapTag) == 72, "block tag layout");
static_assert(sizeof(HeapRegion) == 76, "region descriptor layout");

namespace {

constexpr char kMagic[4] = {'D', 'M', 'E', 'M'};
constexpr uint32_t kTagSize = 72;
// With alignment 16 a tag at 0x1000 gets its user area at 0x1060. The front guard fills 0x1048 to
// 0x1057, and the word at 0x105C holds the distance 0x60 back to the tag.
constexpr uint32_t kUserOffset = 92;  // least distance from tag to user area
constexpr uint32_t kGuardSize = 16;
constexpr uint8_t kGuardByte = 0xAA;
constexpr uint32_t kFrontGuardBack = 24;  // front guard ends 8 bytes before the user area
// A remainder of 144 bytes can still serve a request: 96 bytes up to the user area, 32 for the
// user and 16 for the end guard. Anything smaller stays with the block in front.
constexpr uint32_t kSplitMinimum = 144;
constexpr uint32_t kSearchExtra = 143;
constexpr uint32_t kMinimumRegion = 0x100000;
constexpr uint32_t kIdMask = 0xFFFFFF;
// Bounds the distance word, so a foreign pointer is refused before its
// supposed tag is read.
constexpr uint32_t kMaxAlignment = 0x10000;
constexpr int kBlockLineSize = 320;

const char kLineFormat[] =
    "\tsize:%10d(%10.3fkb)  user size:%10d(%10.3fkb)  time:%05d  file:%-26s  line:%-6d  ID:%-5d  addr:%08x";

// These messages reach Stop as printf formats, so a percent sign in one would be taken for a
// conversion.
const char kFreeMagic[] =
    "FreeMemory Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています";
const char kFreeGuard[] =
    "FreeMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます";
const char kFreeTwice[] = "FreeMemory Error : 解放済みのメモリに対して再度解放しようとしました";
const char kReallocMagic[] =
    "ReallocMemory Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています";
const char kReallocGuard[] =
    "ReallocMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます";
const char kReallocFreed[] = "ReallocMemory Error : 解放済みのメモリに対して再確保をしようとしました";
const char kSizeMagic[] =
    "GetAllocSize Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています";
const char kSizeFreed[] = "GetAllocSize Error : 解放済みのメモリに対して確保メモリサイズの取得を行おうとしました";

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }
uint8_t* Bytes(const void* p) { return reinterpret_cast<uint8_t*>(const_cast<void*>(p)); }
// Units are multiples of 16; nearly always powers of two, which need no division.
uintptr_t RoundDown(uintptr_t value, uintptr_t unit) {
  // The unit must not be zero. A unit of 48 is no power of two and takes the division: 100 becomes
  // 100 / 48 * 48 = 96.
  return (unit & (unit - 1)) == 0 ? value & ~(unit - 1) : value / unit * unit;
}
uintptr_t RoundUp(uintptr_t value, uintptr_t unit) { return RoundDown(value + unit - 1, unit); }
uint8_t* End(const HeapTag* tag) { return Bytes(tag) + tag->size; }
int HighestBit(uint32_t value) { return 31 - __builtin_clz(value); }
int LowestBit(uint32_t value) { return __builtin_ctz(value); }
bool InUse(const HeapTag* tag) { return tag->flags & HeapTag_InUse; }
// The block list runs across regions, so prev alone does not mean adjacent memory. The flag is set
// only where the previous block touches this one in the same region.
HeapTag* Predecessor(const HeapTag* tag) { return tag->flags & HeapTag_Precedes ? tag->prev : nullptr; }
HeapTag* Successor(const HeapTag* tag) { return tag->flags & HeapTag_Follows ? tag->next : nullptr; }
// The tag has 16 bits for the line; the bits above them share the flags byte.
int LineOf(const HeapTag* tag) { return tag->line | (tag->flags & HeapTag_LineHighBits) << 16; }
int IdOf(const HeapTag* tag) { return tag->idLow | tag->idHigh << 16; }
// The bytes from the user area to the end guard, rounded down: a block of 224 bytes with its user
// area at 96 has room for 224 - 16 - 96 = 112.
uint32_t RoomOf(const HeapTag* tag, uint32_t alignment) {
  return RoundDown(End(tag) - kGuardSize - tag->user, alignment);
}

struct SizeClass {
  int first;
  int second;
};

// The second level needs five bits below the highest one: sizes of at least
// kLeastClassSize. Blocks and searches always are; a growth for a smaller
// request asks with this size, which leads to the same region size.
constexpr uint32_t kLeastClassSize = 32;
// The five bits below the highest one (the highest lands on bit 5 and is masked off).
[[gnu::always_inline]] inline SizeClass ClassOf(uint32_t size) {
  // Size 272 has its highest bit at 8, and (272 >> 3) & 31 is 2, so class {8, 2} holds sizes 272
  // to 279.
  int first = HighestBit(size);
  return {first, static_cast<int>((size >> (first - 5)) & 31)};
}
// The class after {8, 31} is {9, 0}.
SizeClass NextClass(SizeClass c) { return c.second == 31 ? SizeClass{c.first + 1, 0} : SizeClass{c.first, c.second + 1}; }
bool AtOrAbove(SizeClass a, SizeClass b) { return a.first > b.first || (a.first == b.first && a.second >= b.second); }

// Zero selects the heap's own alignment. Other values are raised to a multiple of 16, so 4 becomes
// 16 and 24 becomes 32.
uint32_t ResolveAlignment(const Heap* heap, uint32_t alignment) {
  return alignment == 0 ? heap->alignment : static_cast<uint32_t>(RoundUp(alignment, 16));
}

// With ownerSerializes set, the heap's own lock is not used and the owner must keep calls apart.
// The lock has to be recursive, as Heap_Dump holds it while Heap_AddDumpLines enters again.
void Enter(Heap* heap) {
  if (!heap->ownerSerializes) CriticalSection_Enter(&heap->lock, __FILE__, __LINE__);
}
void Leave(Heap* heap) {
  if (!heap->ownerSerializes) CriticalSection_Leave(&heap->lock);
}

int FormatTagLine(const HeapTag* tag, char* buffer, int bufferSize) {
  static const char kHex[] = "0123456789abcdef";
  CharCode_FormatString(CharCode_Utf8, 0, CharCode_Utf8, CharCode_Utf16LE, buffer, bufferSize, kLineFormat,
                        static_cast<int>(tag->size), static_cast<double>(tag->size / 1024.0f),
                        static_cast<int>(tag->requestedSize), static_cast<double>(tag->requestedSize / 1024.0f),
                        static_cast<int>(tag->time), tag->file, LineOf(tag), IdOf(tag),
                        static_cast<unsigned>(Address(tag->user)));
  int length = static_cast<int>(std::strlen(buffer));
  // A block never handed out has requestedSize 0 and a null user pointer, so no data byte is read
  // for it.
  uint32_t count = tag->requestedSize < 16 ? tag->requestedSize : 16;
  const char kOpen[] = "  data:[";
  // The worst case adds 8 characters of heading, 48 of hex, a newline and the terminator: 58
  // bytes, exactly what the test demands. With less room the line ends without its data part.
  if (length + static_cast<int>(sizeof kOpen) + 3 * 16 + 1 > bufferSize) return length;
  std::memcpy(buffer + length, kOpen, sizeof kOpen - 1);
  length += sizeof kOpen - 1;
  for (uint32_t i = 0; i < count; ++i) {
    buffer[length++] = kHex[tag->user[i] >> 4];
    buffer[length++] = kHex[tag->user[i] & 15];
    buffer[length++] = ' ';
  }
  if (count == 0) buffer[length++] = ' ';
  // The separator after the last byte turns into the closing bracket. For an empty block the
  // single space added above takes that part and gives "[]".
  buffer[length - 1] = ']';
  buffer[length++] = '\n';
  buffer[length] = 0;
  return length;
}

// Heap failures: the message (formatted like printf) and the block's line go
// straight to the log file, never through the allocating log, then the
// process ends.
[[noreturn]] void Stop(const HeapTag* block, const char* format, ...) {
  // A static buffer, so reporting a failure needs neither heap memory nor much stack. The message
  // is cut at 1024 bytes, which leaves the rest for the block's line.
  static char text[1024 + kBlockLineSize];
  va_list arguments;
  va_start(arguments, format);
  CharCode_FormatStringV(CharCode_Utf8, 0, CharCode_Utf8, CharCode_Utf16LE, text, 1024, format, arguments);
  va_end(arguments);
  size_t length = std::strlen(text);
  text[length++] = '\n';
  text[length] = 0;
  if (block) FormatTagLine(block, text + length, kBlockLineSize);
  MemoryWin_WriteLogDirect(text);
  MemoryWin_StopProcess();
}

// Gets from a user address to its tag through the distance word in the four bytes before it. Null,
// a misaligned address, an impossible distance or a wrong magic all end in Stop, so callers need
// no null check of the result.
[[gnu::always_inline]] inline HeapTag* FindTag(const void* user, const char* magicMessage) {
  if (user && Address(user) % 16 == 0) {
    uint32_t distance;
    std::memcpy(&distance, Bytes(user) - 4, 4);
    // The user area is the first aligned address at least 92 bytes past the tag, so the distance
    // stays below 92 plus the largest alignment. Tags and user areas both lie on multiples of 16,
    // and so does their distance.
    if (distance >= kUserOffset && distance < kUserOffset + kMaxAlignment && distance % 16 == 0) {
      HeapTag* tag = reinterpret_cast<HeapTag*>(Bytes(user) - distance);
      if (std::memcmp(tag->magic, kMagic, 4) == 0) return tag;
    }
  }
  Stop(nullptr, magicMessage);
}

// In a used block the guard moves with the user area, which a large alignment can push far from
// the tag. The place therefore depends on the InUse flag and user, and both must be final before
// guards are written or checked.
[[gnu::always_inline]] inline uint8_t* FrontGuard(const HeapTag* tag) {
  return InUse(tag) ? tag->user - kFrontGuardBack : Bytes(tag) + kTagSize;
}

[[gnu::always_inline]] inline void WriteGuards(HeapTag* tag) {
  std::memset(FrontGuard(tag), kGuardByte, kGuardSize);
  // The end guard is placed by tag->size, so a change of size calls for writing the guards again.
  std::memset(End(tag) - kGuardSize, kGuardByte, kGuardSize);
}

// Compares 16 bytes at once; the mask is 0xFFFF only if each of them still holds the guard value.
[[gnu::always_inline]] inline bool GuardIntact(const uint8_t* guard) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(guard));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(kGuardByte)))) == 0xFFFF;
}
[[gnu::always_inline]] inline bool GuardsIntact(const HeapTag* tag) { return GuardIntact(FrontGuard(tag)) && GuardIntact(End(tag) - kGuardSize); }

// The tag's file field: the last 17 characters of longer paths.
[[gnu::noinline]] void MakeFileField(const char* file, char field[18]) {
  std::memset(field, 0, 18);
  const char* name = file ? file : "NoName";
  size_t length = std::strlen(name);
  // A path of 30 characters skips 13 and keeps its last 17. The eighteenth byte stays zero as the
  // terminator.
  if (length > 16) name += length - 17;
  std::strncpy(field, name, 17);
}

// Given the field's full width because StampTagField copies the whole field, not just the text.
const char kFreeField[18] = "Free";

[[gnu::always_inline]] inline const char* FileFieldOf(Heap* heap, const char* file) {
  // Compares the pointer, not the text, which spares the string work for repeated calls from one
  // source file. Paths should thus be lasting constants such as __FILE__. The test for an empty
  // field covers a first call with a null path, which equals the zeroed stampedPath.
  if (file != heap->stampedPath || !heap->stampedFile[0]) {
    MakeFileField(file, heap->stampedFile);
    heap->stampedPath = file;
  }
  return heap->stampedFile;
}

[[gnu::always_inline]] inline void StampTagField(Heap* heap, HeapTag* tag, const char* field, int line) {
  std::memcpy(tag->magic, kMagic, 4);
  std::memcpy(tag->file, field, sizeof tag->file);
  // Negative line numbers are stored as 0.
  uint32_t storedLine = line < 0 ? 0 : static_cast<uint32_t>(line);
  tag->line = static_cast<uint16_t>(storedLine);
  // Replaces only the line bits, so the InUse and neighbour flags survive a new stamp.
  tag->flags = static_cast<uint8_t>((tag->flags & ~HeapTag_LineHighBits) | ((storedLine >> 16) & HeapTag_LineHighBits));
  tag->idLow = static_cast<uint16_t>(heap->idCounter);
  tag->idHigh = static_cast<uint8_t>(heap->idCounter >> 16);
  // Free tags are stamped too, so the IDs of successive allocations can have gaps. After 0xFFFFFF
  // the counter returns to 0.
  heap->idCounter = (heap->idCounter + 1) & kIdMask;
  tag->time = static_cast<uint16_t>(heap->timeStamp);
}

[[gnu::always_inline]] inline void StampTag(Heap* heap, HeapTag* tag, const char* file, int line) {
  StampTagField(heap, tag, FileFieldOf(heap, file), line);
}

[[gnu::always_inline]] inline void InitFreeTag(Heap* heap, HeapTag* tag, HeapRegion* region, uint32_t size, uint8_t flags) {
  // The tag may lie on raw memory, and StampTagField keeps existing flag bits, so the flags are
  // set before it runs.
  tag->flags = flags;
  StampTagField(heap, tag, kFreeField, 0);
  tag->size = size;
  tag->reserved = 0;
  tag->user = nullptr;
  tag->requestedSize = 0;
  tag->heap = heap;
  tag->region = region;
  // Has to follow the assignment of size, which locates the end guard.
  WriteGuards(tag);
}

[[gnu::always_inline]] inline void InsertFree(Heap* heap, HeapTag* tag) {
  SizeClass c = ClassOf(tag->size);
  // The class is stored with the block so that UnlinkFree can find the list head without computing
  // it again.
  tag->firstClass = static_cast<uint8_t>(c.first);
  tag->secondClass = static_cast<uint8_t>(c.second);
  HeapTag*& head = heap->freeLists[c.first][c.second];
  tag->listPrev = nullptr;
  tag->listNext = head;
  if (head) head->listPrev = tag;
  head = tag;
  // FindFree relies on these bits alone: a bit must be set exactly while its list has a block.
  heap->secondBitmaps[c.first] |= 1u << c.second;
  heap->firstBitmap |= 1u << c.first;
}

// Leaves the block's own list links as they were.
[[gnu::always_inline]] inline void UnlinkFree(Heap* heap, HeapTag* tag) {
  int f = tag->firstClass, g = tag->secondClass;
  if (tag->listPrev) tag->listPrev->listNext = tag->listNext;
  else heap->freeLists[f][g] = tag->listNext;
  if (tag->listNext) tag->listNext->listPrev = tag->listPrev;
  // An emptied list clears its second-level bit, and a level without any list left clears its
  // first-level bit too.
  if (!heap->freeLists[f][g]) {
    heap->secondBitmaps[f] &= ~(1u << g);
    if (!heap->secondBitmaps[f]) heap->firstBitmap &= ~(1u << f);
  }
}

[[gnu::always_inline]] inline void RemoveFree(Heap* heap, HeapTag* tag) {
  UnlinkFree(heap, tag);
  // The same two links serve the free lists and the used list. A block is in one or the other, so
  // it must leave the first before it enters the second.
  tag->listPrev = tag->listNext = nullptr;
}

// Used blocks stay in block-list order; the walk back passes at most the
// free neighbours of one region boundary, as emptied regions are released.
[[gnu::always_inline]] inline void LinkUsed(Heap* heap, HeapTag* tag) {
  HeapTag* before = tag->prev;
  while (before && !InUse(before)) before = before->prev;
  // The nearest used block before this one becomes its list predecessor; with none, the block
  // becomes the new head.
  tag->listPrev = before;
  tag->listNext = before ? before->listNext : heap->usedHead;
  if (tag->listNext) tag->listNext->listPrev = tag;
  else heap->usedTail = tag;
  if (before) before->listNext = tag;
  else heap->usedHead = tag;
}

[[gnu::always_inline]] inline void UnlinkUsed(Heap* heap, HeapTag* tag) {
  if (tag->listPrev) tag->listPrev->listNext = tag->listNext;
  else heap->usedHead = tag->listNext;
  if (tag->listNext) tag->listNext->listPrev = tag->listPrev;
  else heap->usedTail = tag->listPrev;
  tag->listPrev = tag->listNext = nullptr;
}

// A null `after` puts the block at the head of the list, as AddRegion does with the first block of
// a new region.
[[gnu::always_inline]] inline void LinkBlockAfter(Heap* heap, HeapTag* after, HeapTag* tag) {
  tag->prev = after;
  tag->next = after ? after->next : heap->blockHead;
  if (tag->next) tag->next->prev = tag;
  else heap->blockTail = tag;
  if (after) after->next = tag;
  else heap->blockHead = tag;
}

[[gnu::always_inline]] inline void UnlinkBlock(Heap* heap, HeapTag* tag) {
  if (tag->prev) tag->prev->next = tag->next;
  else heap->blockHead = tag->next;
  if (tag->next) tag->next->prev = tag->prev;
  else heap->blockTail = tag->prev;
}

// `into` takes over its successor `absorbed`; the free one of the two has
// already left its free list.
[[gnu::always_inline]] inline void Absorb(Heap* heap, HeapTag* into, HeapTag* absorbed) {
  into->size += absorbed->size;
  // The merged block ends where the absorbed one ended, so it takes over whether another block
  // follows there.
  into->flags = static_cast<uint8_t>((into->flags & ~HeapTag_Follows) | (absorbed->flags & HeapTag_Follows));
  UnlinkBlock(heap, absorbed);
  // Two free blocks have become one. ReleaseBlock has already counted the block being freed, so
  // each merge takes one off again.
  heap->freeCount--;
}

// Takes the free block `tag` for a user area at `user` of `alignedSize`
// bytes, splitting off a tail of at least 144 bytes.
[[gnu::always_inline]] inline uint8_t* TakeBlock(Heap* heap, HeapTag* tag, uint8_t* user, uint32_t alignedSize,
                                                 uint32_t requested, const char* file, int line) {
  heap->usedCount++;
  tag->region->usedBlocks++;
  // Must happen while the list links still belong to the free list, as LinkUsed overwrites them.
  UnlinkFree(heap, tag);  // LinkUsed sets the list links
  tag->flags |= HeapTag_InUse;
  StampTag(heap, tag, file, line);
  tag->user = user;
  tag->requestedSize = requested;
  uint32_t distance = static_cast<uint32_t>(user - Bytes(tag));
  // FindTag reads this word to get back from the user address to the tag.
  std::memcpy(user - 4, &distance, 4);
  LinkUsed(heap, tag);
  uint8_t* end = End(tag);
  // For 100 bytes at alignment 16 and a tag at 0x1000, the user area starts at 0x1060 and takes
  // 112 bytes. With the end guard the block stops at 0x10E0, making it 224 bytes long.
  uint8_t* next = Bytes(reinterpret_cast<void*>(RoundUp(Address(user) + alignedSize + kGuardSize, 16)));
  if (end - next >= static_cast<ptrdiff_t>(kSplitMinimum)) {
    HeapTag* rest = reinterpret_cast<HeapTag*>(next);
    // The remainder always has this block in front of it, and is followed by whatever followed the
    // undivided block.
    InitFreeTag(heap, rest, tag->region, static_cast<uint32_t>(end - next),
                static_cast<uint8_t>(HeapTag_Precedes | (tag->flags & HeapTag_Follows)));
    LinkBlockAfter(heap, tag, rest);
    InsertFree(heap, rest);
    tag->size = static_cast<uint32_t>(next - Bytes(tag));
    tag->flags |= HeapTag_Follows;
  } else {
    // Without a split one free block is gone. With a split the remainder replaces it and the count
    // stays as it is.
    heap->freeCount--;
  }
  // Waits until the split has settled the size, on which the end guard's place depends.
  WriteGuards(tag);
  // Only the part kept is moved between the totals; the bytes of a split remainder stay counted as
  // free.
  heap->freeBytes -= tag->size;
  heap->usedBytes += tag->size;
  return user;
}

// Starts one class above that of the wanted size, so that whichever block heads the list is large
// enough. A search for 272 bytes has class {8, 2} and starts at {8, 3}, whose blocks have at least
// 280.
[[gnu::always_inline]] inline HeapTag* FindFree(const Heap* heap, uint32_t searchSize) {
  SizeClass c = ClassOf(searchSize);
  // The class above: one up in the classes' linear order.
  uint32_t above = (static_cast<uint32_t>(c.first) << 5 | static_cast<uint32_t>(c.second)) + 1;
  int first = static_cast<int>(above >> 5);
  if (first >= 32) return nullptr;
  // Masks off the classes below the wanted one. If nothing remains at this level, the next filled
  // first level is taken, where the smallest class will do.
  uint32_t second = heap->secondBitmaps[first] & (~0u << (above & 31));
  if (!second) {
    // A shift by 32 would be undefined, so the top level ends the search here.
    if (first + 1 >= 32) return nullptr;
    uint32_t firsts = heap->firstBitmap & (~0u << (first + 1));
    if (!firsts) return nullptr;
    first = LowestBit(firsts);
    second = heap->secondBitmaps[first];
  }
  return heap->freeLists[first][LowestBit(second)];
}

// Places the region's descriptor at the start of the memory and makes the rest a single free
// block. With memory at 0x10000 the 76-byte descriptor is rounded to 80, so blocks start at
// 0x10050. Memory too small for that gives -1 and leaves the heap as it was.
int AddRegion(Heap* heap, void* memory, size_t memorySize, uint32_t flags, const HeapPageRecord* page) {
  uint8_t* end = Bytes(memory) + memorySize;
  uint8_t* aligned = Bytes(reinterpret_cast<void*>(RoundUp(Address(memory), 16)));
  uint8_t* blockArea = Bytes(reinterpret_cast<void*>(RoundUp(Address(aligned) + sizeof(HeapRegion), 16)));
  if (end < blockArea + kSplitMinimum) return -1;
  HeapRegion* region = reinterpret_cast<HeapRegion*>(aligned);
  region->memoryAddress = memory;
  region->memorySize = static_cast<uint32_t>(memorySize);
  region->alignedStart = aligned;
  region->alignedSize = static_cast<uint32_t>(RoundDown(end - aligned, 16));
  region->blockArea = blockArea;
  region->blockAreaSize = static_cast<uint32_t>(RoundDown(end - blockArea, 16));
  region->usedBlocks = 0;
  region->flags = flags;
  region->page = *page;
  HeapTag* block = reinterpret_cast<HeapTag*>(blockArea);
  region->firstBlock = block;
  // Zero flags mark a block with no neighbours on either side, which keeps later merges from
  // reaching into another region.
  InitFreeTag(heap, block, region, region->blockAreaSize, 0);
  region->prev = nullptr;
  region->next = heap->regions;
  if (heap->regions) heap->regions->prev = region;
  heap->regions = region;
  LinkBlockAfter(heap, nullptr, block);
  heap->freeCount++;
  heap->freeBytes += block->size;
  InsertFree(heap, block);
  return 0;
}

int AddPageRegion(Heap* heap, uint64_t size) {
  // The extra 16 bytes make up for what aligning the start may cost.
  uint64_t request = size < kMinimumRegion ? kMinimumRegion + 16 : RoundUp(size + 16, 16);
  HeapPageRecord page = {};
  if (request > 0xFFFFFFF0u || heap->pages.obtain(heap->pages.data, &page, static_cast<size_t>(request)) != 0) {
    // Out of memory under the locks: the direct path needs nothing.
    MemoryWin_WriteLogDirect("ヒープ用メモリの確保に失敗しました\n");
    return -1;
  }
  // The region is laid out from the address and size the page source reports, not from the size
  // requested.
  if (AddRegion(heap, heap->pages.address(heap->pages.data, &page), heap->pages.size(heap->pages.data, &page),
                HeapRegion_FromPageSource, &page) == 0)
    return 0;
  // Pages that could not be made into a region go straight back, as no descriptor records them.
  heap->pages.release(heap->pages.data, &page);
  return -1;
}

// Picks a region size whose one free block lies in a class above the request's, since FindFree
// does not look lower. For 112 bytes the target is {6, 25}, and the first step of 1 MB already
// reaches {20, 0}.
int Grow(Heap* heap, uint32_t alignedSize) {
  SizeClass target = NextClass(ClassOf(alignedSize < kLeastClassSize ? kLeastClassSize : alignedSize));
  uint64_t extent = alignedSize;
  do {
    // Each step adds one percent or 1 MB, whichever is larger.
    extent += extent / 100 > kMinimumRegion ? extent / 100 : kMinimumRegion;
    if (extent > 0xFFFFFFFFu) return -1;
  } while (!AtOrAbove(ClassOf(static_cast<uint32_t>(extent)), target));
  // Tries again with half the extra each time the page source refuses. A growth unit of 8 MB is
  // tried as 8, 4, 2 and 1 MB before giving up; a unit of 0 gets a single try.
  for (uint32_t unit = heap->growthUnit;; unit /= 2) {
    if (AddPageRegion(heap, extent + unit) == 0) return 0;
    if (unit / 2 < kMinimumRegion) return -1;
  }
}

void RemoveRegion(Heap* heap, HeapRegion* region) {
  // An empty region must have merged back into one free block at its start. The tests below
  // confirm this from the count, the tag and its flags before the memory is given up.
  HeapTag* block = region->firstBlock;
  if (region->usedBlocks != 0)
    Stop(block,
         "SubHeapMemory Error : 使用しているメモリタグがある状態でヒープメモリを外そうとしました  "
         "HeapMemInfo->UseMemTagCount:%d",
         region->usedBlocks);
  if (InUse(block)) Stop(block, "SubHeapMemory Error : ヒープメモリを使用している先頭タグが使用メモリタグでした");
  if (block->region != region)
    Stop(block,
         "SubHeapMemory Error : ヒープメモリを使用している先頭タグが使用しているヒープメモリ情報と一致しません "
         "MemTag->UseHeapMem:0x%ll016x  HeapMemInfo:0x%ll016x",
         static_cast<unsigned long long>(Address(block->region)), static_cast<unsigned long long>(Address(region)));
  // Either flag means a second block exists, so the region has not merged completely.
  if (block->flags & (HeapTag_Follows | HeapTag_Precedes))
    Stop(block, "SubHeapMemory Error : ヒープメモリを使用している使用メモリタグが二つ以上あります");
  heap->freeBytes -= block->size;
  heap->freeCount--;
  UnlinkBlock(heap, block);
  RemoveFree(heap, block);
  if (region->prev) region->prev->next = region->next;
  else heap->regions = region->next;
  if (region->next) region->next->prev = region->prev;
  HeapPageRecord page = region->page;  // the record lies in the range being released
  heap->pages.release(heap->pages.data, &page);
}

// Frees `tag`; the in-place reallocation keeps its start and its region.
[[gnu::always_inline]] inline HeapTag* ReleaseBlock(Heap* heap, HeapTag* tag, bool mergeBefore, bool giveBackRegion) {
  HeapRegion* region = tag->region;
  heap->usedCount--;
  region->usedBlocks--;
  heap->freeCount++;
  heap->usedBytes -= tag->size;
  heap->freeBytes += tag->size;
  tag->flags &= ~HeapTag_InUse;
  // Has to run while the links still belong to the used list; InsertFree reuses them further down.
  UnlinkUsed(heap, tag);
  HeapTag* before = Predecessor(tag);
  // The reallocation passes false here because merging backwards would move the tag and with it
  // the user area.
  if (mergeBefore && before && !InUse(before)) {
    // The neighbour leaves its list before it grows, since its new size may belong to another
    // class.
    RemoveFree(heap, before);
    Absorb(heap, before, tag);
    tag = before;
  }
  HeapTag* after = Successor(tag);
  if (after && !InUse(after)) {
    RemoveFree(heap, after);
    Absorb(heap, tag, after);
  }
  WriteGuards(tag);
  InsertFree(heap, tag);
  // Regions made from memory the caller supplied do not carry this flag and stay in the heap when
  // empty.
  if (giveBackRegion && region->usedBlocks == 0 && (region->flags & HeapRegion_FromPageSource))
    RemoveRegion(heap, region);
  // After RemoveRegion this pointer is stale. Only the in-place reallocation uses the result, and
  // it keeps the region.
  return tag;
}

void CheckLiveBlock(const HeapTag* tag, const char* guardMessage, const char* freedMessage) {
  // FrontGuard follows the InUse flag, so a freed block that is otherwise intact passes this test
  // and gets the more exact message below.
  if (!GuardsIntact(tag)) Stop(tag, guardMessage);
  if (!InUse(tag)) Stop(tag, freedMessage);
}

[[gnu::always_inline]] inline uint8_t* AllocLocked(Heap* heap, size_t size, uint32_t alignment, const char* file,
                                                   int line) {
  uint32_t alignedSize = static_cast<uint32_t>(RoundUp(size, alignment));
  // In the worst case a block needs 107 bytes plus the alignment beyond alignedSize, and this
  // leaves at least 144 plus the alignment even after rounding down. For 100 bytes at alignment 16
  // it is 112 + 143 + 32 = 287, rounded down to 272, where 224 are needed.
  uint32_t searchSize = static_cast<uint32_t>(RoundDown(alignedSize + kSearchExtra + 2 * alignment, alignment));
  HeapTag* tag = FindFree(heap, searchSize);
  // Growth is tried once, and the second search must use the same size to find the new region's
  // block.
  if (!tag && heap->autoGrow && Grow(heap, alignedSize) == 0) tag = FindFree(heap, searchSize);
  if (!tag) return nullptr;
  uint8_t* user = Bytes(reinterpret_cast<void*>(RoundUp(Address(tag) + kUserOffset, alignment)));
  // The search size already leaves enough room, so this fails only if a free block's recorded size
  // or class is wrong.
  if (tag->size - static_cast<uint32_t>(user - Bytes(tag)) < alignedSize + kGuardSize)
    Stop(nullptr, "TLSF カテゴリ構造エラー 2  MemTag->Size %d", static_cast<int>(tag->size));
  return TakeBlock(heap, tag, user, alignedSize, static_cast<uint32_t>(size), file, line);
}

}  // namespace

int Heap_Create(Heap* heap, const HeapSettings* settings) {
  if (settings->mode != Heap_ModeTlsf || settings->alignment > kMaxAlignment) return -1;
  std::memset(heap, 0, sizeof *heap);
  CriticalSection_Initialize(&heap->lock);
  heap->mode = settings->mode;
  heap->alignment = settings->alignment == 0 ? 16 : static_cast<uint32_t>(RoundUp(settings->alignment, 16));
  heap->autoGrow = settings->autoGrow;
  heap->growthUnit = settings->growthUnit;
  heap->pages = settings->pages;
  heap->ownerSerializes = settings->ownerSerializes;
  HeapPageRecord none = {};
  // Starting memory is optional; without it the heap holds nothing until growth adds a region.
  // Flags of 0 mark the memory as the caller's, so it is not handed to the page source.
  if (settings->initialMemory && AddRegion(heap, settings->initialMemory, settings->initialSize, 0, &none) != 0)
    return -1;
  return 0;
}

int Heap_Destroy(Heap* heap) {
  for (HeapRegion* region = heap->regions; region;) {
    // The descriptor lies inside the memory being released, so the next pointer and the page
    // record are read first. Blocks still in use disappear with their region.
    HeapRegion* next = region->next;
    if (region->flags & HeapRegion_FromPageSource) {
      HeapPageRecord page = region->page;
      heap->pages.release(heap->pages.data, &page);
    }
    region = next;
  }
  CriticalSection_Delete(&heap->lock);
  std::memset(heap, 0, sizeof *heap);
  return 0;
}

// Returns null for a size of zero, a size or alignment over the limit, or when no block is found
// and growth fails.
void* Heap_Alloc(Heap* heap, size_t size, uint32_t alignment, const char* file, int line) {
  if (size == 0 || size > Heap_MaxRequest || alignment > kMaxAlignment) return nullptr;
  Enter(heap);
  uint32_t align = ResolveAlignment(heap, alignment);
  // The library's heaps align by 16: as a constant, the rounding folds away.
  uint8_t* user = align == 16 ? AllocLocked(heap, size, 16, file, line) : AllocLocked(heap, size, align, file, line);
  Leave(heap);
  return user;
}

// The owning heap is read from the tag, so the address alone is enough. Null is not accepted and
// ends the process in FindTag.
int Heap_Free(void* user) {
  HeapTag* tag = FindTag(user, kFreeMagic);
  Heap* heap = tag->heap;
  Enter(heap);
  CheckLiveBlock(tag, kFreeGuard, kFreeTwice);
  ReleaseBlock(heap, tag, true, true);
  Leave(heap);
  return 0;
}

size_t Heap_FreeSized(void* user) {
  HeapTag* tag = FindTag(user, kSizeMagic);
  if (!InUse(tag)) Stop(tag, kSizeFreed);
  // Read before the release, after which the tag's memory may already have gone back to the page
  // source.
  uint32_t requested = tag->requestedSize;
  Heap* heap = tag->heap;
  Enter(heap);
  if (!GuardsIntact(tag)) Stop(tag, kFreeGuard);
  ReleaseBlock(heap, tag, true, true);
  Leave(heap);
  return requested;
}

void* Heap_Realloc(void* userAddress, size_t size, uint32_t alignment, const char* file, int line) {
  HeapTag* tag = FindTag(userAddress, kReallocMagic);
  Heap* heap = tag->heap;
  // Refused requests leave the old block allocated and unchanged, so the caller still owns it.
  if (size == 0 || size > Heap_MaxRequest || alignment > kMaxAlignment) return nullptr;
  Enter(heap);
  // Checked before the same-size shortcut too, so a freed block is never re-marked.
  CheckLiveBlock(tag, kReallocGuard, kReallocFreed);
  uint8_t* user = tag->user;
  // For an unchanged size only the tag's stamp is renewed; the user area stays as it is.
  if (size == tag->requestedSize) {
    StampTag(heap, tag, file, line);
    Leave(heap);
    return user;
  }
  uint32_t align = ResolveAlignment(heap, alignment);
  uint32_t need = static_cast<uint32_t>(RoundUp(size, align));
  uint32_t room = RoomOf(tag, align);
  HeapTag* after = Successor(tag);
  // A free successor counts with its whole size, because its tag and guards vanish in the merge.
  // With room for 112, a need of 256 and a free block of 160 behind it, 272 bytes are available
  // and the data stays in place.
  bool fits = room >= need || (after && !InUse(after) && room + RoundDown(after->size, align) >= need);
  if (fits && Address(user) % align == 0) {
    // Frees and takes again at the same address. The contents survive because the free block's
    // front guard ends before the user area and a split remainder starts behind the new one.
    tag = ReleaseBlock(heap, tag, false, false);
    TakeBlock(heap, tag, user, need, static_cast<uint32_t>(size), file, line);
    Leave(heap);
    return user;
  }
  uint8_t* moved = AllocLocked(heap, size, align, file, line);
  // If no new block is found, the old one stays valid and null is returned.
  if (moved) {
    HeapTag* movedTag = reinterpret_cast<HeapTag*>(moved - *reinterpret_cast<uint32_t*>(moved - 4));
    uint32_t oldRoom = static_cast<uint32_t>(End(tag) - kGuardSize - user);
    uint32_t newRoom = static_cast<uint32_t>(End(movedTag) - kGuardSize - moved);
    // Copies up to the smaller room, not the requested size, so neither end guard is read or
    // overwritten.
    std::memcpy(moved, user, oldRoom < newRoom ? oldRoom : newRoom);
    // The old block may only go after the copy, as merging writes new guards into it and may
    // release its region.
    ReleaseBlock(heap, tag, true, true);
  }
  Leave(heap);
  return moved;
}

// Gives the size the caller asked for, without rounding, so 100 bytes report 100 although the area
// holds at least 112.
size_t Heap_GetRequestedSize(const void* user) {
  HeapTag* tag = FindTag(user, kSizeMagic);
  if (!InUse(tag)) Stop(tag, kSizeFreed);
  return tag->requestedSize;
}

// Affects tags stamped from now on, and these keep only the low 16 bits.
void Heap_SetTimeStamp(Heap* heap, uint32_t timeStamp) { heap->timeStamp = timeStamp; }

// Compares the heap's lists with one another and with its counters. The first mismatch ends the
// process, so a return means that none was found. The heap stays locked for the whole run.
int Heap_Check(Heap* heap) {
  Enter(heap);
  uint64_t total = 0;
  for (const HeapTag* tag = heap->blockHead; tag; tag = tag->next) {
    // Tested first because the other tests trust the tag's fields. The block is not passed to Stop
    // here, since its line would be formatted from those same fields.
    if (std::memcmp(tag->magic, kMagic, 4) != 0)
      Stop(nullptr,
           "HeapErrorCheck Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています");
    const HeapRegion* region = tag->region;
    if (Bytes(tag) < region->blockArea || End(tag) > region->blockArea + region->blockAreaSize)
      Stop(tag, "HeapErrorCheck Error : メモリタグが確保したヒープメモリの範囲にありません  Heap->UseSeparateInfo = FALSE");
    if (!GuardsIntact(tag))
      Stop(tag,
           "HeapErrorCheck Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます");
    if (Address(tag) % 16 != 0)
      Stop(tag, "HeapErrorCheck Error : メモリタグのアラインが不正です  Heap->UseSeparateInfo = FALSE");
    total += tag->size;
  }
  uint64_t accounted = static_cast<uint64_t>(heap->usedBytes) + heap->freeBytes;
  if (total != accounted)
    Stop(nullptr, "HeapErrorCheck Error : 総メモリサイズが一致しません  TotalSize:%lld   ( Heap->TotalUseSize + Heap->TotalFreeSize ):%lld",
         static_cast<long long>(total), static_cast<long long>(accounted));
  uint64_t areas = 0;
  for (const HeapRegion* region = heap->regions; region; region = region->next) areas += region->blockAreaSize;
  // Blocks must fill their regions without gaps, so their sizes add up to the regions' block
  // areas.
  if (total != areas)
    Stop(nullptr, "HeapErrorCheck Error : 総メモリサイズが一致しません  TotalSize:%lld   TotalSize2:%lld",
         static_cast<long long>(total), static_cast<long long>(areas));
  for (const HeapTag* tag = heap->blockHead; tag; tag = tag->next) {
    const HeapTag* before = Predecessor(tag);
    const HeapTag* after = Successor(tag);
    // Addresses are compared only where the flags claim contact; list neighbours from different
    // regions need not touch.
    if (before && End(before) != Bytes(tag))
      Stop(tag, "HeapErrorCheck Error : メモリタグの連結情報が不正です  ( MemTag->Prev + MemTag->Prev->Size ):0x%ll016x  MemTag:0x%ll016x",
           static_cast<unsigned long long>(Address(End(before))), static_cast<unsigned long long>(Address(tag)));
    if (after && End(tag) != Bytes(after))
      Stop(tag, "HeapErrorCheck Error : メモリタグの連結情報が不正です  MemTag->Next:0x%ll016x  ( MemTag + MemTag->Size ):0x%ll016x",
           static_cast<unsigned long long>(Address(after)), static_cast<unsigned long long>(Address(End(tag))));
    // Freeing merges neighbours, so two free blocks side by side mean that a merge was missed.
    if (!InUse(tag) && before && !InUse(before))
      Stop(tag, "HeapErrorCheck Error : 空きメモリタグが下位メモリアドレス方向に連続しています");
    if (!InUse(tag) && after && !InUse(after))
      Stop(tag, "HeapErrorCheck Error : 空きメモリタグが上位メモリアドレス方向に連続しています");
  }
  int32_t usedCount = 0;
  uint64_t usedBytes = 0;
  for (const HeapTag* tag = heap->usedHead; tag; tag = tag->listNext) {
    if (!InUse(tag)) Stop(tag, "HeapErrorCheck Error : 使用メモリタグのリストの中に空きメモリタグがありました");
    usedCount++;
    usedBytes += tag->size;
  }
  if (usedCount != heap->usedCount)
    Stop(nullptr, "HeapErrorCheck Error : 使用メモリタグの数が一致しません  UseNum:%d  Heap->UseTagNum:%d", usedCount,
         heap->usedCount);
  if (usedBytes != heap->usedBytes)
    Stop(nullptr, "HeapErrorCheck Error : 使用メモリのサイズが一致しません  TotalUseSize:%lld  Heap->TotalUseSize:%lld",
         static_cast<long long>(usedBytes), static_cast<long long>(heap->usedBytes));
  int32_t freeCount = 0;
  uint64_t freeBytes = 0;
  for (int i = 0; i < 32; ++i) {
    // Blocks in a list whose bit is clear are not visited here; they show up as a difference in
    // the free count below.
    if (!(heap->firstBitmap & (1u << i))) continue;
    for (int j = 0; j < 32; ++j) {
      if (!(heap->secondBitmaps[i] & (1u << j))) continue;
      if (!heap->freeLists[i][j]) Stop(nullptr, "HeapErrorCheck Error : TLSFエラー　　カテゴリ２テーブルエラー");
      for (const HeapTag* tag = heap->freeLists[i][j]; tag; tag = tag->listNext) {
        SizeClass c = ClassOf(tag->size);
        if (c.first != i || c.second != j)
          Stop(nullptr, "HeapErrorCheck Error : TLSFエラー　　空きメモリタグサイズエラー  MSB:%d  i:%d  SLI:%d  j:%d",
               c.first, i, c.second, j);
        if (tag->firstClass != c.first || tag->secondClass != c.second)
          Stop(nullptr,
               "HeapErrorCheck Error : TLSFエラー　　空きメモリタグカテゴリ情報エラー  MemTag->FLI:%d  MSB:%d  "
               "MemTag->SLI:%d  SLI:%d",
               tag->firstClass, c.first, tag->secondClass, c.second);
        if (InUse(tag))
          Stop(tag, "HeapErrorCheck Error : TLSFエラー　　空きメモリタグリストに使用メモリタグが含まれていました");
        freeCount++;
        freeBytes += tag->size;
      }
    }
    // A first-level bit promises at least one filled list below it, and FindFree depends on that.
    if (!heap->secondBitmaps[i]) Stop(nullptr, "HeapErrorCheck Error : TLSFエラー　　カテゴリ１テーブルエラー");
  }
  if (freeCount != heap->freeCount)
    Stop(nullptr, "HeapErrorCheck Error : 空きメモリタグの数が一致しません  FreeNum:%d  Heap->FreeTagNum:%d", freeCount,
         heap->freeCount);
  if (freeBytes != heap->freeBytes)
    Stop(nullptr, "HeapErrorCheck Error : 空きメモリのサイズが一致しません  TotalFreeSize:%lld  Heap->TotalFreeSize:%lld",
         static_cast<long long>(freeBytes), static_cast<long long>(heap->freeBytes));
  for (const HeapTag* tag = heap->usedHead; tag; tag = tag->listNext) {
    if (Address(tag->user) % heap->alignment != 0)
      Stop(tag,
           "HeapErrorCheck Error : ユーザーメモリのアラインが指定されたアラインと異なります  "
           "MemTag->UserAddress:0x%ll016x  Heap->Aligned:0x%08x",
           static_cast<unsigned long long>(Address(tag->user)), heap->alignment);
    uint32_t distance;
    std::memcpy(&distance, tag->user - 4, 4);
    // The distance word must lead back to this tag, or freeing by the user address would miss it.
    if (tag->user - distance != Bytes(tag))
      Stop(tag, "HeapErrorCheck Error : ユーザーメモリが確保したヒープメモリの範囲にありません  Heap->UseSeparateInfo = FALSE");
  }
  Leave(heap);
  return 0;
}

int Heap_FormatBlockLine(const void* user, char* buffer, int bufferSize) {
  return FormatTagLine(FindTag(user, kSizeMagic), buffer, bufferSize);
}

int Heap_PrintBlock(const void* user) {
  HeapTag* tag = FindTag(user, kSizeMagic);
  char line[kBlockLineSize];
  Enter(tag->heap);
  FormatTagLine(tag, line, sizeof line);
  // Released before logging, since the log may itself allocate memory.
  Leave(tag->heap);
  return Log_AddText(line);
}

// Collects the lines under the lock and logs them after leaving it, so allocations made by the log
// cannot disturb the walk over the used list.
int Heap_Dump(Heap* heap) {
  HeapText text;
  Enter(heap);
  HeapText_Open(&text, static_cast<uint32_t>(heap->usedCount));
  Heap_AddDumpLines(heap, &text);
  Leave(heap);
  HeapText_WriteToLog(&text);
  HeapText_Close(&text);
  return 0;
}

void HeapText_Open(HeapText* text, uint32_t lineCount) {
  size_t committed = 0;
  // One spare line is added to the count: 100 blocks ask for 101 * 320 = 32320 bytes.
  uint64_t wanted = (static_cast<uint64_t>(lineCount) + 1) * kBlockLineSize;
  // Pages are committed directly rather than taken from a heap being dumped. Small dumps, requests
  // of 1 GB or more and failed commits use the buffer inside the structure.
  void* pages = wanted > sizeof text->fallback && wanted < 0x40000000 ? MemoryWin_CommitPages(wanted, &committed) : nullptr;
  text->ownsPages = pages != nullptr;
  text->text = pages ? static_cast<char*>(pages) : text->fallback;
  text->capacity = pages ? static_cast<uint32_t>(committed) : sizeof text->fallback;
  text->used = 0;
}

void HeapText_Add(HeapText* text, const char* line) {
  size_t length = std::strlen(line) + 1;
  // A line that does not fit is dropped whole, so a dump may be incomplete but its lines are not
  // cut.
  if (text->used + length > text->capacity) return;
  // The terminator is copied along and separates the lines for HeapText_WriteToLog.
  std::memcpy(text->text + text->used, line, length);
  text->used += static_cast<uint32_t>(length);
}

// Takes the lock itself, so it can also be called without Heap_Dump. Lines come in the order of
// the used list.
void Heap_AddDumpLines(Heap* heap, HeapText* text) {
  char line[kBlockLineSize];
  Enter(heap);
  for (const HeapTag* tag = heap->usedHead; tag; tag = tag->listNext) {
    FormatTagLine(tag, line, sizeof line);
    HeapText_Add(text, line);
  }
  Leave(heap);
}

void HeapText_WriteToLog(const HeapText* text) {
  // Steps from one terminated line to the next: a line of 200 characters moves the position on by
  // 201.
  for (uint32_t at = 0; at < text->used; at += static_cast<uint32_t>(std::strlen(text->text + at)) + 1)
    Log_AddText(text->text + at);
}

// Only committed pages are released. Clearing ownsPages makes a second close harmless, and the
// zero capacity makes later additions drop their lines.
void HeapText_Close(HeapText* text) {
  if (text->ownsPages) MemoryWin_ReleasePages(text->text);
  text->text = nullptr;
  text->used = text->capacity = 0;
  text->ownsPages = 0;
}
