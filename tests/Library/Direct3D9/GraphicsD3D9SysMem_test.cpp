// The system-memory staging pools on a real Direct3D 9 device under Wine:
// lending by shape with at most 16 of a shape out, reuse of a given-back
// slot, eviction from a full pool, the two-second trimming (across the
// clock's wrap), creation failures with their log lines, the objects
// re-made after a reset, and a load thread's requests run on the main thread.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Direct3D9/GraphicsD3D9SysMem.h"
#include "Graphics/GraphicsDispatch.h"
#include "Support/D3D9Device.h"
#include "Support/LoadThread.h"
#include "Support/TestSupport.h"
#include "Windows/LibraryWin.h"

using test_support::ReadLog;

namespace {

// The tests call the staging-pool functions directly and check the results in this shared state,
// reading slots, use counts and failure flags through the reference. Some also write to it,
// setting return times or clearing the "already listed" flags, to reach cases that would otherwise
// need waiting or depend on earlier tests. Because the state is global and outlives a test, the
// fixture has to empty both pools after each one, or slot numbers and counts would carry over.
D3D9SysMemState& pools = Graphics_D3D9_SysMem;

// The library is started once for the suite, while the device is a fixture member and so is made
// anew for each test. TearDown runs before that member is destroyed, so the pooled objects are
// released while their device still exists.
class D3D9SysMem : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    d3d9_test::PrepareLibrary();
    ASSERT_EQ(Library_Initialize(), 0) << ReadLog();
    ASSERT_EQ(Graphics_GetBackendSelector(), 0);
  }
  static void TearDownTestSuite() { Library_Terminate(); }
  void SetUp() override { ASSERT_EQ(device_.result(), 0) << ReadLog(); }
  void TearDown() override {
    // The argument 0 releases lent slots too, which matters because several tests end with slots
    // still out. With 1 the lent ones would stay and the counts below would not be 0.
    Graphics_D3D9_SysMem_ReleaseSurfaces(0);
    Graphics_D3D9_SysMem_ReleaseTextures(0);
    EXPECT_EQ(pools.surfaces.usedCount, 0);
    EXPECT_EQ(pools.textures.usedCount, 0);
  }
  d3d9_test::Device device_;
};

// A four-character code no device knows.
constexpr D3DFORMAT kNoFormat = static_cast<D3DFORMAT>(MAKEFOURCC('N', 'O', 'N', 'E'));

// Counts by walking the slots, independently of usedCount, so that a test can catch the kept
// counter drifting from the flags it sums up.
int UsedSlots(const D3D9SysMemSurfaceCache& pool) {
  int used = 0;
  for (const D3D9SysMemSurfaceSlot& slot : pool.slots) used += slot.used;
  return used;
}

}  // namespace

// The slots are left lent as the loop goes on, so no request can be met by reuse: each must open a
// new slot with useCount 1.
TEST_F(D3D9SysMem, SixteenOfOneShapeAreLentAndTheSeventeenthIsRefused) {
  std::set<int> lent;
  for (int i = 0; i < D3D9SysMemMaxLentPerShape; ++i) {
    const int slot = Graphics_D3D9_GetSysMemSurface(8, 6, D3DFMT_X8R8G8B8, 0);
    ASSERT_GE(slot, 0);
    lent.insert(slot);
    const D3D9SysMemSurfaceSlot& s = pools.surfaces.slots[slot];
    EXPECT_EQ(s.used, 1);
    EXPECT_EQ(s.lent, 1);
    EXPECT_EQ(s.useCount, 1);
    ASSERT_NE(s.surface, nullptr);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(s.surface->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Height, 6u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
  }
  // A set drops duplicates, so a size of 16 shows that no slot was lent twice.
  EXPECT_EQ(lent.size(), 16u);
  EXPECT_EQ(Graphics_D3D9_GetSysMemSurface(8, 6, D3DFMT_X8R8G8B8, 0), -1);
  EXPECT_EQ(pools.creationFailed, 0) << "refused for being lent, not for failing";
  // Another shape is not held back by them.
  EXPECT_GE(Graphics_D3D9_GetSysMemSurface(6, 8, D3DFMT_X8R8G8B8, 0), 0);
  // 16 slots of 8 x 6 and one of 6 x 8; the refused request took none.
  EXPECT_EQ(pools.surfaces.usedCount, 17);
  EXPECT_EQ(UsedSlots(pools.surfaces), 17);
}

TEST_F(D3D9SysMem, AGivenBackSlotIsLentAgainForItsShapeOnly) {
  const int first = Graphics_D3D9_GetSysMemSurface(16, 16, D3DFMT_A8R8G8B8, 0);
  ASSERT_GE(first, 0);
  // A borrowed pointer without a reference of its own, kept just to compare identity later.
  IDirect3DSurface9* object = pools.surfaces.slots[first].surface;
  EXPECT_EQ(Graphics_D3D9_SysMem_ReturnSurface(first, 0), 0);
  EXPECT_EQ(pools.surfaces.slots[first].lent, 0);
  EXPECT_EQ(pools.surfaces.slots[first].surface, object) << "kept for reuse";
  // Giving back twice, or a slot never lent, changes nothing.
  EXPECT_EQ(Graphics_D3D9_SysMem_ReturnSurface(first, 0), 0);
  // The last slot was not used in this test and -1 is no slot at all, the value a refused request
  // yields. Returning either gives 0, so a caller may hand back a failed request's result.
  EXPECT_EQ(Graphics_D3D9_SysMem_ReturnSurface(D3D9SysMemSlotCount - 1, 0), 0);
  EXPECT_EQ(Graphics_D3D9_SysMem_ReturnSurface(-1, 0), 0);
  EXPECT_EQ(pools.surfaces.usedCount, 1);

  // Asked for while the 32-bit alpha slot lies idle, so the pool has a same-sized candidate to
  // turn down. In the opposite order that slot would already be lent and the check would prove
  // nothing.
  const int other = Graphics_D3D9_GetSysMemSurface(16, 16, D3DFMT_X8R8G8B8, 0);
  EXPECT_NE(other, first) << "the format is part of the shape";
  const int again = Graphics_D3D9_GetSysMemSurface(16, 16, D3DFMT_A8R8G8B8, 0);
  EXPECT_EQ(again, first);
  // useCount counts lendings and survives the return: one for the first request, one for this.
  EXPECT_EQ(pools.surfaces.slots[first].useCount, 2);
  EXPECT_EQ(pools.surfaces.slots[first].surface, object);

  // Textures: the cube flag and the level count are part of the shape.
  const int plain = Graphics_D3D9_GetSysMemTexture(0, 8, 8, 2, D3DFMT_A8R8G8B8, 0);
  const int cube = Graphics_D3D9_GetSysMemTexture(1, 8, 8, 2, D3DFMT_A8R8G8B8, 0);
  const int single = Graphics_D3D9_GetSysMemTexture(0, 8, 8, 1, D3DFMT_A8R8G8B8, 0);
  ASSERT_GE(plain, 0);
  ASSERT_GE(cube, 0);
  ASSERT_GE(single, 0);
  // Three requests of the same size and format, differing in cube flag or level count, must not
  // share a slot.
  EXPECT_EQ(std::set<int>({plain, cube, single}).size(), 3u);
  const D3D9SysMemTextureSlot& p = pools.textures.slots[plain];
  const D3D9SysMemTextureSlot& c = pools.textures.slots[cube];
  ASSERT_NE(p.Plain(), nullptr);
  ASSERT_NE(c.Cube(), nullptr);
  EXPECT_EQ(p.texture->GetType(), D3DRTYPE_TEXTURE);
  EXPECT_EQ(c.texture->GetType(), D3DRTYPE_CUBETEXTURE);
  EXPECT_EQ(p.texture->GetLevelCount(), 2u);
  EXPECT_EQ(c.texture->GetLevelCount(), 2u);
  D3DSURFACE_DESC desc{};
  // Level 1 of an 8-pixel cube edge is 8 / 2 = 4 pixels wide.
  ASSERT_EQ(c.Cube()->GetLevelDesc(1, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 4u);
  EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
  EXPECT_EQ(desc.Usage & D3DUSAGE_DYNAMIC, static_cast<DWORD>(D3DUSAGE_DYNAMIC));
  // Staging textures are written by the processor.
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(p.Plain()->LockRect(0, &locked, nullptr, 0), D3D_OK);
  static_cast<uint32_t*>(locked.pBits)[0] = 0x12345678;
  EXPECT_EQ(p.Plain()->UnlockRect(0), D3D_OK);
  // The cube and single-level textures are still lent, so the repeated request can be met from the
  // pool only by this slot.
  Graphics_D3D9_SysMem_ReturnTexture(plain, 0);
  EXPECT_EQ(Graphics_D3D9_GetSysMemTexture(0, 8, 8, 2, D3DFMT_A8R8G8B8, 0), plain);
  EXPECT_EQ(pools.textures.slots[plain].useCount, 2);
}

// Releasing all keeps lent slots when asked to; sizes the slot fields cannot
// hold are refused instead of being cut short.
TEST_F(D3D9SysMem, ReleasingIdleSlotsKeepsTheLentAndOddSizesAreRefused) {
  const int lent = Graphics_D3D9_GetSysMemSurface(4, 4, D3DFMT_X8R8G8B8, 0);
  const int idle = Graphics_D3D9_GetSysMemSurface(5, 4, D3DFMT_X8R8G8B8, 0);
  ASSERT_GE(lent, 0);
  ASSERT_GE(idle, 0);
  Graphics_D3D9_SysMem_ReturnSurface(idle, 0);
  // The argument 1 spares lent slots. An idle one loses its object, its used flag and its use
  // count, so the next shape starts counting afresh.
  EXPECT_EQ(Graphics_D3D9_SysMem_ReleaseSurfaces(1), 0);
  EXPECT_EQ(pools.surfaces.slots[idle].used, 0);
  EXPECT_EQ(pools.surfaces.slots[idle].surface, nullptr);
  EXPECT_EQ(pools.surfaces.slots[idle].useCount, 0);
  EXPECT_EQ(pools.surfaces.slots[lent].used, 1);
  EXPECT_NE(pools.surfaces.slots[lent].surface, nullptr);
  EXPECT_EQ(pools.surfaces.usedCount, 1);
  // The freed slot is the first free one met: a new shape takes it.
  EXPECT_EQ(Graphics_D3D9_GetSysMemSurface(7, 7, D3DFMT_X8R8G8B8, 0), idle);

  // The sizes just past the range are chosen for what truncation would make of them: cut to 16
  // bits, 0x10000 becomes 0 and 0x10001 becomes 1, which would pass for a valid size. Likewise 256
  // levels cut to 8 bits would be 0.
  for (const auto& size : {std::pair{0, 4}, std::pair{4, -1}, std::pair{0x10000, 1}, std::pair{1, 0x10001}})
    EXPECT_EQ(Graphics_D3D9_GetSysMemSurface(size.first, size.second, D3DFMT_X8R8G8B8, 0), -1)
        << size.first << " x " << size.second;
  EXPECT_EQ(Graphics_D3D9_GetSysMemTexture(0, 4, 4, 256, D3DFMT_X8R8G8B8, 0), -1);
  // The lent 4 x 4 and the new 7 x 7; the refused sizes claimed no slot.
  EXPECT_EQ(pools.surfaces.usedCount, 2);
}

TEST_F(D3D9SysMem, AFullPoolEvictsTheIdleSlotUsedLeastAndRefusesWhenAllAreLent) {
  // 2048 shapes of their own: 64 widths by 32 heights.
  for (int i = 0; i < D3D9SysMemSlotCount; ++i)
    ASSERT_EQ(Graphics_D3D9_GetSysMemSurface(1 + i % 64, 1 + i / 64, D3DFMT_X8R8G8B8, 0), i);
  ASSERT_EQ(pools.surfaces.usedCount, D3D9SysMemSlotCount);
  EXPECT_EQ(Graphics_D3D9_GetSysMemSurface(100, 100, D3DFMT_X8R8G8B8, 0), -1) << "every slot is lent";

  // Idle: 100 used twice, 700 and 1500 once each; the last of the least used goes.
  for (int slot : {100, 700, 1500}) Graphics_D3D9_SysMem_ReturnSurface(slot, 0);
  // Asking for slot 100's own 37 x 2 shape reuses it and raises its count to 2, before it is
  // returned again.
  ASSERT_EQ(Graphics_D3D9_GetSysMemSurface(1 + 100 % 64, 1 + 100 / 64, D3DFMT_X8R8G8B8, 0), 100);
  Graphics_D3D9_SysMem_ReturnSurface(100, 0);
  // Slots 700 and 1500 tie at one use and the higher index goes. It is then lent, leaving 700 as
  // the least used, and after that 100 is the sole idle slot despite its two uses.
  EXPECT_EQ(Graphics_D3D9_GetSysMemSurface(100, 100, D3DFMT_X8R8G8B8, 0), 1500);
  EXPECT_EQ(Graphics_D3D9_GetSysMemSurface(101, 100, D3DFMT_X8R8G8B8, 0), 700);
  EXPECT_EQ(Graphics_D3D9_GetSysMemSurface(102, 100, D3DFMT_X8R8G8B8, 0), 100);
  const D3D9SysMemSurfaceSlot& taken = pools.surfaces.slots[700];
  EXPECT_EQ(taken.width, 101);
  // Eviction restarts the count; the new shape does not inherit the old one's uses.
  EXPECT_EQ(taken.useCount, 1);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(taken.surface->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Width, 101u);
  // An eviction replaces a slot's content, so the pool stays exactly full, and with the three
  // slots lent again the next request is refused.
  EXPECT_EQ(pools.surfaces.usedCount, D3D9SysMemSlotCount);
  EXPECT_EQ(Graphics_D3D9_GetSysMemSurface(103, 100, D3DFMT_X8R8G8B8, 0), -1);
}

// The trimming frees idle slots given back two seconds ago or longer; the
// clock is 31 bits wide and wraps.
TEST_F(D3D9SysMem, TrimmingFreesSlotsIdleForTwoSecondsAcrossTheClocksWrap) {
  // One return time, one trimming time, and whether an idle slot should outlast the gap between
  // them.
  struct Case {
    int returned, now;
    bool survives;
  };
  // The limit is inclusive: 6999 - 5000 = 1999 ms survives, 2000 does not. Across the wrap,
  // 0x7FFFFF00 is 256 ms short of 2^31, so 1743 is 1999 ms later and 1744 is 2000. A plain signed
  // difference would be negative there.
  const Case cases[] = {
      {5000, 6999, true},         {5000, 7000, false},  {5000, 90000, false},
      {0x7FFFFF00, 0x7FFFFFFF, true}, {0x7FFFFF00, 1743, true}, {0x7FFFFF00, 1744, false},
  };
  for (const Case& c : cases) {
    const int surface = Graphics_D3D9_GetSysMemSurface(3, 3, D3DFMT_X8R8G8B8, 0);
    const int texture = Graphics_D3D9_GetSysMemTexture(0, 4, 4, 1, D3DFMT_X8R8G8B8, 0);
    const int lent = Graphics_D3D9_GetSysMemSurface(2, 2, D3DFMT_X8R8G8B8, 0);
    ASSERT_GE(surface, 0);
    ASSERT_GE(texture, 0);
    ASSERT_GE(lent, 0);
    Graphics_D3D9_SysMem_ReturnSurface(surface, 0);
    Graphics_D3D9_SysMem_ReturnTexture(texture, 0);
    // The times are written after the returns, so nothing the return stores can replace them. The
    // lent slot gets the same old time, which shows that being lent protects it, not its age.
    pools.surfaces.slots[surface].lastReturnTime = c.returned;
    pools.textures.slots[texture].lastReturnTime = c.returned;
    pools.surfaces.slots[lent].lastReturnTime = c.returned;
    EXPECT_EQ(Graphics_D3D9_SysMem_ReleaseIdleAt(c.now), 0);
    EXPECT_EQ(pools.surfaces.slots[surface].used == 1, c.survives) << c.returned << " -> " << c.now;
    EXPECT_EQ(pools.textures.slots[texture].used == 1, c.survives) << c.returned << " -> " << c.now;
    EXPECT_EQ(pools.surfaces.slots[surface].surface != nullptr, c.survives);
    EXPECT_EQ(pools.textures.slots[texture].texture != nullptr, c.survives);
    EXPECT_EQ(pools.surfaces.slots[lent].used, 1) << "a lent slot stays";
    // The lent 2 x 2 surface counts in both outcomes, the 3 x 3 one only if it survives.
    EXPECT_EQ(pools.surfaces.usedCount, c.survives ? 2 : 1);
    Graphics_D3D9_SysMem_ReleaseSurfaces(0);
    Graphics_D3D9_SysMem_ReleaseTextures(0);
  }
  // The per-frame forms read the clock: a slot just given back stays.
  const int slot = Graphics_D3D9_GetSysMemSurface(3, 3, D3DFMT_X8R8G8B8, 0);
  Graphics_D3D9_SysMem_ReturnSurface(slot, 0);
  EXPECT_EQ(Graphics_D3D9_SysMem_ReleaseIdleSurfaces(), 0);
  EXPECT_EQ(Graphics_D3D9_SysMem_ReleaseIdleTextures(), 0);
  EXPECT_EQ(pools.surfaces.slots[slot].used, 1);
}

// A shape the device refuses: one more try after the idle slots were freed,
// logged with the pool's slots the first time only.
TEST_F(D3D9SysMem, ACreationFailureFreesTheIdleSlotsLogsOnceInFullAndFails) {
  // The full slot list is logged once per flag, so an earlier failure in the process would
  // suppress the listing expected below. Surfaces and textures have separate flags.
  pools.surfaceFailureListed = pools.textureFailureListed = 0;
  const int lent = Graphics_D3D9_GetSysMemSurface(4, 4, D3DFMT_X8R8G8B8, 0);
  const int idle = Graphics_D3D9_GetSysMemSurface(9, 4, D3DFMT_X8R8G8B8, 0);
  ASSERT_GE(lent, 0);
  Graphics_D3D9_SysMem_ReturnSurface(idle, 0);
  // Remembers the log's length, so that only text added after this point is counted.
  const size_t from = ReadLog().size();
  EXPECT_EQ(Graphics_D3D9_GetSysMemSurface(8, 8, kNoFormat, 0), -1);
  EXPECT_EQ(pools.creationFailed, 1);
  EXPECT_EQ(pools.surfaces.slots[idle].used, 0) << "freed for the retry";
  EXPECT_EQ(pools.surfaces.slots[lent].used, 1);
  EXPECT_EQ(pools.surfaces.usedCount, 1);
  std::string log = ReadLog().substr(from);
  // Captures log by reference, so the same counter works on the texture messages once log is
  // reassigned.
  const auto count = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  // Three failure lines are expected, two marked PosNo.1 and one PosNo.2. Each carries the
  // requested shape, hence the 3 for the shape text.
  EXPECT_EQ(count("メモリサーフェスの作成に失敗しました PosNo.1  エラーコード:0x"), 2u) << log;
  EXPECT_EQ(count("メモリサーフェスの作成に失敗しました PosNo.2  エラーコード:0x"), 1u) << log;
  EXPECT_EQ(count("SizeX:8 SizeY:8 Format:" + std::to_string(kNoFormat) + " 総メモリ確保数:"), 3u) << log;
  // The listing reports 2 slots although one is left afterwards, so it must be written before the
  // idle slot is freed.
  EXPECT_EQ(count("非管理テクスチャへのデータ転送用システムメモリ配置サーフェスの数：2"), 1u) << log;
  EXPECT_EQ(count("No" + std::to_string(lent) + ". UseFlag:1 UseCount:1 SizeX:4 SizeY:4 Format:22"), 1u) << log;

  const size_t textureFrom = ReadLog().size();
  EXPECT_EQ(Graphics_D3D9_GetSysMemTexture(1, 8, 8, 1, kNoFormat, 0), -1);
  log = ReadLog().substr(textureFrom);
  EXPECT_EQ(count("メモリキューブマップテクスチャの作成に失敗しました  エラーコード:0x"), 3u) << log;
  EXPECT_EQ(count("非管理テクスチャへのデータ転送用システムメモリ配置テクスチャの数：0"), 1u) << log;
  EXPECT_EQ(pools.textures.usedCount, 0);
}

// Calls the release and re-make steps directly, without resetting the device. One slot is lent and
// one idle, since both must keep their flags and shape while their objects are gone: the shape is
// what the new objects are made from.
TEST_F(D3D9SysMem, AResetReleasesTheObjectsAndTheSlotsGetNewOnesOfTheirShapes) {
  const int surface = Graphics_D3D9_GetSysMemSurface(12, 10, D3DFMT_A8R8G8B8, 0);
  const int cube = Graphics_D3D9_GetSysMemTexture(1, 16, 16, 3, D3DFMT_X8R8G8B8, 0);
  ASSERT_GE(surface, 0);
  ASSERT_GE(cube, 0);
  Graphics_D3D9_SysMem_ReturnTexture(cube, 0);
  EXPECT_EQ(Graphics_D3D9_SysMem_ReleaseObjects(), 0);
  EXPECT_EQ(pools.surfaces.slots[surface].surface, nullptr);
  EXPECT_EQ(pools.textures.slots[cube].texture, nullptr);
  EXPECT_EQ(pools.surfaces.slots[surface].used, 1);
  EXPECT_EQ(pools.surfaces.slots[surface].lent, 1);
  EXPECT_EQ(pools.textures.slots[cube].used, 1);
  EXPECT_EQ(Graphics_D3D9_SysMem_RecreateObjects(), 0);
  D3DSURFACE_DESC desc{};
  ASSERT_NE(pools.surfaces.slots[surface].surface, nullptr);
  ASSERT_EQ(pools.surfaces.slots[surface].surface->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Width, 12u);
  EXPECT_EQ(desc.Height, 10u);
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  const D3D9SysMemTextureSlot& c = pools.textures.slots[cube];
  ASSERT_NE(c.Cube(), nullptr);
  EXPECT_EQ(c.texture->GetType(), D3DRTYPE_CUBETEXTURE);
  EXPECT_EQ(c.texture->GetLevelCount(), 3u);
  EXPECT_EQ(Graphics_D3D9_GetSysMemTexture(1, 16, 16, 3, D3DFMT_X8R8G8B8, 0), cube) << "still there for reuse";
}

TEST_F(D3D9SysMem, ALoadThreadsRequestsRunOnTheMainThread) {
  // -2 is a result none of these calls is expected to give, so a value left unset shows up;
  // trimmed starts at 0 because its expected result is -1.
  int first = -2, again = -2, returned = -2, trimmed = 0;
  // The lambda writes to the locals by reference, and they are checked after Run has returned. The
  // final argument 1 marks requests that may come from another thread, where the other tests pass
  // 0.
  ASSERT_TRUE(load_thread_test::Run([&] {
    first = Graphics_D3D9_GetSysMemTexture(0, 32, 16, 1, D3DFMT_A8R8G8B8, 1);
    returned = Graphics_D3D9_SysMem_ReturnTexture(first, 1);
    again = Graphics_D3D9_GetSysMemTexture(0, 32, 16, 1, D3DFMT_A8R8G8B8, 1);
    // The trimming is the main thread's alone.
    trimmed = Graphics_D3D9_SysMem_ReleaseIdleTextures();
  }));
  ASSERT_GE(first, 0);
  EXPECT_EQ(returned, 0);
  EXPECT_EQ(again, first);
  EXPECT_EQ(trimmed, -1);
  const D3D9SysMemTextureSlot& slot = pools.textures.slots[first];
  // The second request left the slot lent, and both lendings were counted.
  EXPECT_EQ(slot.lent, 1);
  EXPECT_EQ(slot.useCount, 2);
  ASSERT_NE(slot.Plain(), nullptr);
}
