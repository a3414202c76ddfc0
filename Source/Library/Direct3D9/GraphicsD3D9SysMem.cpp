/*
 * Keeps system-memory surfaces and textures in two fixed pools and lends them out by slot index,
 * so that an object once made can serve later requests of the same shape. A get request looks for
 * an idle match, else makes a new object in a free or evicted slot; a return only marks the slot
 * idle and stamps the time. Objects go when they have been idle too long, when a creation fails
 * and room is needed, or on an explicit release. Around a device change the objects are released
 * and made again while the slots keep their state, so ReleaseObjects must come before
 * RecreateObjects.
 */
#include "Direct3D9/GraphicsD3D9SysMem.h"

#include "Core/ASyncLoad.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"
#include "Graphics/GraphicsHandle.h"
#include "Windows/SystemWin.h"

D3D9SysMemState Graphics_D3D9_SysMem;

namespace {

D3D9SysMemState& g = Graphics_D3D9_SysMem;

// The two overload pairs hide which pointer a slot holds, so the pool templates below serve both
// kinds.
IUnknown* ObjectOf(const D3D9SysMemSurfaceSlot& slot) { return slot.surface; }
IUnknown* ObjectOf(const D3D9SysMemTextureSlot& slot) { return slot.texture; }
void ForgetObject(D3D9SysMemSurfaceSlot& slot) { slot.surface = nullptr; }
void ForgetObject(D3D9SysMemTextureSlot& slot) { slot.texture = nullptr; }

template <typename Slot>
void ReleaseObject(Slot& slot) {
  if (IUnknown* object = ObjectOf(slot)) IUnknown_Release(object);
  ForgetObject(slot);
}

// Lowers usedCount only for a slot that was in use. GetSlot ends its scan by that count, so it
// must equal the number of slots with used set.
template <typename Slot>
void ClearSlot(D3D9SysMemPool<Slot>& pool, Slot& slot) {
  ReleaseObject(slot);
  if (slot.used) --pool.usedCount;
  slot.used = slot.lent = 0;
  slot.useCount = 0;
}

// Age of a return stamp on the 31-bit millisecond clock, across its wrap.
int AgeOf(int now, int stamp) { return static_cast<int>(static_cast<uint32_t>(now - stamp) & 0x7FFFFFFFu); }

template <typename Slot>
int ReleaseSlots(D3D9SysMemPool<Slot>& pool, bool idleOnly) {
  for (Slot& slot : pool.slots) {
    // Without idleOnly even lent slots are cleared, and indexes still held by borrowers then refer
    // to free slots.
    if (slot.used && !(idleOnly && slot.lent)) ClearSlot(pool, slot);
  }
  return 0;
}

template <typename Slot>
int ReleaseIdleSlots(D3D9SysMemPool<Slot>& pool, int now) {
  for (Slot& slot : pool.slots) {
    // AgeOf drops the top bit of the difference: a return at 0x7FFFFFFE seen at 5 gives
    // 0x80000007, masked to an age of 7.
    if (slot.used && !slot.lent && AgeOf(now, slot.lastReturnTime) >= D3D9SysMemIdleMilliSeconds)
      ClearSlot(pool, slot);
  }
  return 0;
}

// The object stays in its slot for the next request of that shape. A bad index or a second return
// changes nothing, not even the time stamp, and still gives 0.
template <typename Slot>
int ReturnSlot(D3D9SysMemPool<Slot>& pool, int index) {
  if (index < 0 || index >= D3D9SysMemSlotCount) return 0;
  Slot& slot = pool.slots[index];
  if (slot.used && slot.lent) {
    slot.lent = 0;
    slot.lastReturnTime = Time_GetNowMilliSeconds();
  }
  return 0;
}

// Gives the index of a slot now lent to the caller, or -1. After -1, creationFailed tells the
// cases apart: 1 when the object could not be made, 0 when too many of the shape or all slots are
// lent.
template <typename Slot>
int GetSlot(D3D9SysMemPool<Slot>& pool, const Slot& shape, int (*create)(int), int (*releaseAll)(int)) {
  g.creationFailed = 0;
  int firstFree = -1, seen = 0, matching = 0, scanned = -1;
  // Stops once every used slot has been seen. With slots 0 and 2 used, it ends after slot 2 and
  // has noted slot 1 as free.
  for (int i = 0; i < D3D9SysMemSlotCount && seen < pool.usedCount; ++i) {
    scanned = i;
    Slot& slot = pool.slots[i];
    if (!slot.used) {
      if (firstFree < 0) firstFree = i;
      continue;
    }
    ++seen;
    if (!slot.SameShape(shape)) continue;
    ++matching;
    if (!slot.lent) {
      slot.lent = 1;
      ++slot.useCount;
      return i;
    }
    // Every match up to here was lent, so the limit for one shape is reached and no further object
    // is made.
    if (matching == D3D9SysMemMaxLentPerShape) return -1;
  }
  int index;
  if (pool.usedCount >= D3D9SysMemSlotCount) {
    // Full: the idle slot used least makes room; among equals the last one.
    index = -1;
    for (int i = 0; i < D3D9SysMemSlotCount; ++i) {
      const Slot& slot = pool.slots[i];
      // Lent slots are passed over. Idle use counts of 3, 1 and 1 in slots 0 to 2 pick slot 2.
      if (!slot.lent && (index < 0 || slot.useCount <= pool.slots[index].useCount)) index = i;
    }
    if (index < 0) return -1;
    ClearSlot(pool, pool.slots[index]);
  } else {
    // No gap among the scanned slots means they are all used, so the next one is free: slots 0 and
    // 1 used give 2, an empty pool gives 0.
    index = firstFree >= 0 ? firstFree : scanned + 1;
  }
  Slot& slot = pool.slots[index];
  // The shape is written first because create takes its sizes and format from the slot. The slot
  // holds no object here, so overwriting the pointer leaks nothing.
  slot = shape;
  // Unused until create succeeds, so releaseAll below leaves this slot and its shape alone and
  // usedCount is not lowered for it.
  slot.used = slot.lent = 0;
  slot.useCount = 1;
  ForgetObject(slot);
  if (create(index) < 0) {
    // Freeing what is idle may leave room for it.
    releaseAll(1);
    if (create(index) < 0) {
      slot.useCount = 0;
      g.creationFailed = 1;
      return -1;
    }
  }
  slot.used = slot.lent = 1;
  ++pool.usedCount;
  return index;
}

int GetSurfaceNow(int width, int height, D3DFORMAT format) {
  // The sizes are stored in 16 bits; 65536 would become 0 without this check.
  if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) return -1;
  D3D9SysMemSurfaceSlot shape{};
  shape.width = static_cast<uint16_t>(width);
  shape.height = static_cast<uint16_t>(height);
  shape.format = format;
  return GetSlot(g.surfaces, shape, Graphics_D3D9_SysMem_CreateSurface, Graphics_D3D9_SysMem_ReleaseSurfaces);
}

int GetTextureNow(int cube, int width, int height, int mipCount, D3DFORMAT format) {
  // A mipCount of 0 is allowed and asks Direct3D for the full mip chain; 255 is the most its 8-bit
  // field holds.
  if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF || mipCount < 0 || mipCount > 0xFF) return -1;
  D3D9SysMemTextureSlot shape{};
  shape.cube = cube ? 1 : 0;
  shape.width = static_cast<uint16_t>(width);
  shape.height = static_cast<uint16_t>(height);
  shape.mipCount = static_cast<uint8_t>(mipCount);
  shape.format = format;
  return GetSlot(g.textures, shape, Graphics_D3D9_SysMem_CreateTexture, Graphics_D3D9_SysMem_ReleaseTextures);
}

int ReturnSurfaceNow(int slot) { return ReturnSlot(g.surfaces, slot); }
int ReturnTextureNow(int slot) { return ReturnSlot(g.textures, slot); }

struct MemoryTotals {
  int count, bytes, kiloBytes;
};
MemoryTotals Totals() {
  const int bytes = static_cast<int>(Memory_GetAllocTotalSize());
  return {Memory_GetAllocCount(), bytes, bytes / 1024};
}

void LogSurfaceFailure(HRESULT result, const D3D9SysMemSurfaceSlot& slot) {
  const MemoryTotals t = Totals();
  // Both messages share this argument order, so their format specifiers must stay in step with it.
  const auto line = [&](const wchar_t* format) {
    Log_FormatUTF16(format, static_cast<unsigned>(result), slot.width, slot.height, static_cast<int>(slot.format),
                    t.count, t.bytes, t.kiloBytes);
  };
  line(L"メモリサーフェスの作成に失敗しました PosNo.1  エラーコード:0x%08x SizeX:%d SizeY:%d Format:%d "
       L"総メモリ確保数:%d 総確保メモリサイズ:%dByte(%dKByte)");
  // The slot list is written for the first failure only. In GetSlot that comes before the idle
  // slots are freed, so the list still shows them.
  if (g.surfaceFailureListed) return;
  g.surfaceFailureListed = 1;
  line(L"メモリサーフェスの作成に失敗しました PosNo.2  エラーコード:0x%08x SizeX:%d SizeY:%d Format:%d "
       L"総メモリ確保数:%d 総確保メモリサイズ:%dByte(%dKByte)");
  Log_FormatUTF16(L"非管理テクスチャへのデータ転送用システムメモリ配置サーフェスの数：%d", g.surfaces.usedCount);
  for (int i = 0; i < D3D9SysMemSlotCount; ++i) {
    const D3D9SysMemSurfaceSlot& s = g.surfaces.slots[i];
    if (s.used)
      Log_FormatUTF16(L"No%d. UseFlag:%d UseCount:%d SizeX:%d SizeY:%d Format:%d", i, s.lent, s.useCount, s.width,
                      s.height, static_cast<int>(s.format));
  }
}

void LogTextureFailure(HRESULT result, const D3D9SysMemTextureSlot& slot) {
  const MemoryTotals t = Totals();
  const wchar_t* format = slot.cube
                              ? L"メモリキューブマップテクスチャの作成に失敗しました  エラーコード:0x%08x SizeX:%d SizeY:%d "
                                L"Format:%d 総メモリ確保数:%d 総確保メモリサイズ:%dByte(%dKByte)"
                              : L"メモリテクスチャの作成に失敗しました  エラーコード:0x%08x SizeX:%d SizeY:%d Format:%d "
                                L"総メモリ確保数:%d 総確保メモリサイズ:%dByte(%dKByte)";
  // The first failure writes the message twice and then the slot list; later ones write it once.
  const int repeats = g.textureFailureListed ? 1 : 2;
  for (int i = 0; i < repeats; ++i)
    Log_FormatUTF16(format, static_cast<unsigned>(result), slot.width, slot.height, static_cast<int>(slot.format),
                    t.count, t.bytes, t.kiloBytes);
  if (g.textureFailureListed) return;
  g.textureFailureListed = 1;
  Log_FormatUTF16(L"非管理テクスチャへのデータ転送用システムメモリ配置テクスチャの数：%d", g.textures.usedCount);
  for (int i = 0; i < D3D9SysMemSlotCount; ++i) {
    const D3D9SysMemTextureSlot& s = g.textures.slots[i];
    if (s.used)
      Log_FormatUTF16(L"No%d. UseFlag:%d UseCount:%d CubeMap:%d SizeX:%d SizeY:%d MipMapCount:%d Format:%d", i, s.lent,
                      s.useCount, s.cube, s.width, s.height, s.mipCount, static_cast<int>(s.format));
  }
}

// Remakes objects in place from the stored shape, so lent indexes stay valid, though the old
// pixels are not brought back. A slot that fails is cleared, and the rest are still tried.
template <typename Slot>
int RecreateSlots(D3D9SysMemPool<Slot>& pool, int (*create)(int)) {
  int result = 0;
  for (int i = 0; i < D3D9SysMemSlotCount; ++i) {
    Slot& slot = pool.slots[i];
    if (!slot.used || ObjectOf(slot)) continue;
    if (create(i) < 0) {
      ClearSlot(pool, slot);
      result = -1;
    }
  }
  return result;
}

}  // namespace

int Graphics_D3D9_GetSysMemSurface(int width, int height, D3DFORMAT format, int fromLoaderThread) {
  return MainThreadCall<&GetSurfaceNow>::AsyncSafe(width, height, format, fromLoaderThread);
}

int Graphics_D3D9_GetSysMemTexture(int cube, int width, int height, int mipCount, D3DFORMAT format,
                                   int fromLoaderThread) {
  return MainThreadCall<&GetTextureNow>::AsyncSafe(cube, width, height, mipCount, format, fromLoaderThread);
}

int Graphics_D3D9_GetSysMemTextureForGraph(const GraphSourceImage* source, const GraphSourceTexture* texture,
                                           int fromLoaderThread) {
  const int kind = source->colorFormatIndex;
  // The kind indexes the format table, so one outside it is refused before the lookup.
  if (kind < 0 || kind >= D3D9TextureFormatKindCount) return -1;
  return Graphics_D3D9_GetSysMemTexture(source->format.cubeMap, texture->textureWidth, texture->textureHeight,
                                        source->mipLevels, Graphics_D3D9_TextureFormatTable[kind], fromLoaderThread);
}

int Graphics_D3D9_SysMem_ReturnSurface(int slot, int fromLoaderThread) {
  return MainThreadCall<&ReturnSurfaceNow>::AsyncSafe(slot, fromLoaderThread);
}

int Graphics_D3D9_SysMem_ReturnTexture(int slot, int fromLoaderThread) {
  return MainThreadCall<&ReturnTextureNow>::AsyncSafe(slot, fromLoaderThread);
}

int Graphics_D3D9_SysMem_ReleaseSurfaces(int idleOnly) { return ReleaseSlots(g.surfaces, idleOnly != 0); }
int Graphics_D3D9_SysMem_ReleaseTextures(int idleOnly) { return ReleaseSlots(g.textures, idleOnly != 0); }

// Off the main thread nothing is released and the result is -1.
int Graphics_D3D9_SysMem_ReleaseIdleSurfaces() {
  if (!ASyncLoad_IsMainThread()) return -1;
  return ReleaseIdleSlots(g.surfaces, Time_GetNowMilliSeconds());
}

int Graphics_D3D9_SysMem_ReleaseIdleTextures() {
  if (!ASyncLoad_IsMainThread()) return -1;
  return ReleaseIdleSlots(g.textures, Time_GetNowMilliSeconds());
}

// Both pools are judged against the caller's one time, which must be on the clock that stamps the
// returns.
int Graphics_D3D9_SysMem_ReleaseIdleAt(int now) {
  if (!ASyncLoad_IsMainThread()) return -1;
  ReleaseIdleSlots(g.surfaces, now);
  return ReleaseIdleSlots(g.textures, now);
}

// The slot's shape must be set and its pointer empty, since the new surface overwrites it. Without
// a device it gives -1 and logs nothing.
int Graphics_D3D9_SysMem_CreateSurface(int index) {
  if (index < 0 || index >= D3D9SysMemSlotCount || !Graphics_D3D9_Objects.device) return -1;
  D3D9SysMemSurfaceSlot& slot = g.surfaces.slots[index];
  const HRESULT result = IDirect3DDevice9_CreateOffscreenPlainSurface(slot.width, slot.height, slot.format,
                                                                      D3DPOOL_SYSTEMMEM, &slot.surface, nullptr);
  if (result == D3D_OK) return 0;
  slot.surface = nullptr;
  LogSurfaceFailure(result, slot);
  return -1;
}

int Graphics_D3D9_SysMem_CreateTexture(int index) {
  if (index < 0 || index >= D3D9SysMemSlotCount || !Graphics_D3D9_Objects.device) return -1;
  D3D9SysMemTextureSlot& slot = g.textures.slots[index];
  HRESULT result;
  if (slot.cube) {
    IDirect3DCubeTexture9* cube = nullptr;
    // A cube has square faces, so width alone is the edge length and the height is not used.
    result = IDirect3DDevice9_CreateCubeTexture(slot.width, slot.mipCount, D3DUSAGE_DYNAMIC, slot.format,
                                                D3DPOOL_SYSTEMMEM, &cube, nullptr);
    slot.texture = cube;
  } else {
    IDirect3DTexture9* texture = nullptr;
    result = IDirect3DDevice9_CreateTexture(slot.width, slot.height, slot.mipCount, D3DUSAGE_DYNAMIC, slot.format,
                                            D3DPOOL_SYSTEMMEM, &texture, nullptr);
    slot.texture = texture;
  }
  if (result == D3D_OK) return 0;
  // Cleared on failure so that a later release does not touch a pointer Direct3D never filled.
  slot.texture = nullptr;
  LogTextureFailure(result, slot);
  return -1;
}

// Only the objects go: used, lent and the shape stay, and a used slot without an object is what
// RecreateSlots looks for.
int Graphics_D3D9_SysMem_ReleaseObjects() {
  for (D3D9SysMemSurfaceSlot& slot : g.surfaces.slots) ReleaseObject(slot);
  for (D3D9SysMemTextureSlot& slot : g.textures.slots) ReleaseObject(slot);
  return 0;
}

// Textures are remade even when a surface failed; -1 means at least one slot was lost.
int Graphics_D3D9_SysMem_RecreateObjects() {
  const int surfaces = RecreateSlots(g.surfaces, Graphics_D3D9_SysMem_CreateSurface);
  const int textures = RecreateSlots(g.textures, Graphics_D3D9_SysMem_CreateTexture);
  return surfaces < 0 || textures < 0 ? -1 : 0;
}
