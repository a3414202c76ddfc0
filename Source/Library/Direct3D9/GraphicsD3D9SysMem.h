#pragma once
// The Direct3D 9 back end's pools of system-memory staging objects: plain
// surfaces and textures (plain or cube) that uploads and read-backs borrow
// by shape and give back. A slot keeps its object for reuse until it has
// been idle for two seconds, the pool is full and it is evicted, or the
// pool is emptied. Only the main thread touches the pools; every entry with
// a load-thread flag runs itself on the main thread when the flag is set.
#include "Direct3D9/D3D9Api.h"

#include <cstdint>

struct GraphSourceImage;
struct GraphSourceTexture;

constexpr int D3D9SysMemSlotCount = 2048;
// Slots of one shape that may be lent at the same time.
constexpr int D3D9SysMemMaxLentPerShape = 16;
// A slot given back this long ago (ms) or longer goes at the next trimming.
constexpr int D3D9SysMemIdleMilliSeconds = 2000;

struct D3D9SysMemSurfaceSlot {
  uint8_t used;
  uint8_t lent;
  uint16_t width, height;
  D3DFORMAT format;
  int32_t useCount;  // 1 at creation, +1 each time it is lent again
  int32_t lastReturnTime;
  IDirect3DSurface9* surface;

  bool SameShape(const D3D9SysMemSurfaceSlot& other) const {
    return width == other.width && height == other.height && format == other.format;
  }
};

struct D3D9SysMemTextureSlot {
  uint8_t used;
  uint8_t lent;
  uint8_t cube;
  uint8_t mipCount;
  uint16_t width, height;
  D3DFORMAT format;
  int32_t useCount;
  int32_t lastReturnTime;
  IDirect3DBaseTexture9* texture;  // an IDirect3DCubeTexture9 when cube, else an IDirect3DTexture9

  bool SameShape(const D3D9SysMemTextureSlot& other) const {
    return cube == other.cube && width == other.width && height == other.height && mipCount == other.mipCount &&
           format == other.format;
  }
  IDirect3DTexture9* Plain() const { return cube ? nullptr : static_cast<IDirect3DTexture9*>(texture); }
  IDirect3DCubeTexture9* Cube() const { return cube ? static_cast<IDirect3DCubeTexture9*>(texture) : nullptr; }
};

template <typename Slot>
struct D3D9SysMemPool {
  int32_t usedCount;  // slots with the used flag
  Slot slots[D3D9SysMemSlotCount];
};
using D3D9SysMemSurfaceCache = D3D9SysMemPool<D3D9SysMemSurfaceSlot>;
using D3D9SysMemTextureCache = D3D9SysMemPool<D3D9SysMemTextureSlot>;

struct D3D9SysMemState {
  D3D9SysMemSurfaceCache surfaces;
  D3D9SysMemTextureCache textures;
  // The first creation failure of each pool also lists the pool's slots.
  int32_t surfaceFailureListed, textureFailureListed;
  // The last refused get could not make its object (rather than finding
  // every slot of its shape lent).
  int32_t creationFailed;
};
extern D3D9SysMemState Graphics_D3D9_SysMem;

// A lent slot's index, or -1: every slot of the shape lent (16 at most), the
// pool full of lent slots, or the object cannot be made even after the idle
// slots were freed. Sizes outside 1-65535 are refused.
int Graphics_D3D9_GetSysMemSurface(int width, int height, D3DFORMAT format, int fromLoaderThread);
int Graphics_D3D9_GetSysMemTexture(int cube, int width, int height, int mipCount, D3DFORMAT format,
                                   int fromLoaderThread);
// A texture of the shape of one of the image's textures, in the device
// format of the image's format kind.
int Graphics_D3D9_GetSysMemTextureForGraph(const GraphSourceImage* source, const GraphSourceTexture* texture,
                                           int fromLoaderThread);

// A used, lent slot becomes idle and is stamped with the time; any other
// index changes nothing. 0.
int Graphics_D3D9_SysMem_ReturnSurface(int slot, int fromLoaderThread);
int Graphics_D3D9_SysMem_ReturnTexture(int slot, int fromLoaderThread);

// Frees the objects of the used slots (with idleOnly, of those not lent)
// and clears those slots. 0.
int Graphics_D3D9_SysMem_ReleaseSurfaces(int idleOnly);
int Graphics_D3D9_SysMem_ReleaseTextures(int idleOnly);
// The trimming, once a frame on the main thread (-1 on any other thread):
// idle slots given back two seconds ago or longer are freed.
int Graphics_D3D9_SysMem_ReleaseIdleSurfaces();
int Graphics_D3D9_SysMem_ReleaseIdleTextures();
// The trimming of both pools as at the time `now` (Time_GetNowMilliSeconds).
int Graphics_D3D9_SysMem_ReleaseIdleAt(int now);

// The object of one slot from its shape, in system memory; negative on
// failure, which is logged with the pool's slot list.
int Graphics_D3D9_SysMem_CreateSurface(int slot);
int Graphics_D3D9_SysMem_CreateTexture(int slot);

// Around a device re-creation: every slot's object goes but the slots stay
// (lent or not), and each used slot gets a new object of its shape. The
// re-creation returns -1 when one could not be made (its slot is cleared).
int Graphics_D3D9_SysMem_ReleaseObjects();
int Graphics_D3D9_SysMem_RecreateObjects();
