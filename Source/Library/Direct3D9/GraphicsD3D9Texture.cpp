/*
 * Carries image pixels into Direct3D 9 textures and render targets, and also keeps the depth
 * buffer, clears the draw screen and maps D3D formats to colour formats. An upload starts in
 * Graphics_D3D9_BltImageToGraph, which flushes queued drawing, clips the rectangle against the
 * graph's pieces and picks a route for each: a borrowed system-memory texture, the texture's own
 * lock, or pool surfaces. The two upload functions then copy stored blocks or convert pixels
 * through LevelWriter, which hides the difference between locking the texture and going through a
 * pool surface. Draw targets take a separate path with their own staging surfaces. Borrowed pool
 * slots have to go back on failure as well as on success, since only 16 of one shape can be lent
 * at a time.
 */
#include "Direct3D9/GraphicsD3D9Texture.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "Core/ASyncLoad.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Direct3D9/GraphicsD3D9Batch.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9HandleObjects.h"
#include "Direct3D9/GraphicsD3D9Present.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/GraphicsD3D9SysMem.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Image/BaseImage.h"
#include "Image/BaseImageBlocks.h"
#include "Image/ColorFormatTable.h"
#include "Model/Model.h"
#include "Windows/LibraryWin.h"
#include "Windows/SystemWin.h"

// Graphics_D3D9_TextureSet reaches this record by casting a texture's backendTexture pointer, so a
// record that outgrew the room would run into whatever lies behind it.
static_assert(sizeof(D3D9TextureSet) <= GraphBackendTextureBytes, "the record must fit the room kept for it");

D3D9TextureState Graphics_D3D9_Texture;

namespace {

bool HasDevice() { return Graphics_D3D9_Objects.device != nullptr; }

// The smallest power of two not below the value: 640 gives 1024, 256 stays 256, and zero or a
// negative value gives 1. The value has to stay at or below 2^30, the largest power of two an int
// holds.
int NextPowerOfTwo(int value) {
  int p = 1;
  while (p < value) p <<= 1;
  return p;
}

// The block kind (1-5) a DXT format holds, else 0.
int BlockKindOf(D3DFORMAT format) {
  // These numbers are compared directly with an image's Format.Kind, so they must stay equal to
  // the image side's DXT kinds; 0 means that the format holds no blocks.
  switch (format) {
    case D3DFMT_DXT1: return 1;
    case D3DFMT_DXT2: return 2;
    case D3DFMT_DXT3: return 3;
    case D3DFMT_DXT4: return 4;
    case D3DFMT_DXT5: return 5;
    default: return 0;
  }
}

// A kind outside the table becomes D3DFMT_UNKNOWN rather than a read past its end. That format has
// no entry in the colour format table below, so the upload paths that look it up stop there.
D3DFORMAT FormatOfKind(int kind) {
  return kind >= 0 && kind < D3D9TextureFormatKindCount ? Graphics_D3D9_TextureFormatTable[kind] : D3DFMT_UNKNOWN;
}

int FacesOf(const GraphSourceImage* source) { return source->format.cubeMap ? 6 : 1; }
// A count of 0 in the image is read as 1, so an image with unset counts still has one face and one
// level.
int ImageFaces(const BASEIMAGE* image) { return std::max(1, static_cast<int>(image->ImageCount)); }
int ImageLevels(const BASEIMAGE* image) { return std::max(1, static_cast<int>(image->MipCount)); }

// The image's rectangle converted into memory at (0, 0) in the texture's format.
int Convert(uint8_t* to, int pitch, const ColorFormat* format, const D3D9TextureUpload& u, int face, int level,
            const GraphicsRect& rect) {
  // The transparent colour is turned into alpha only when the texture has alpha bits to hold it
  // and no separate alpha image supplies them. In the other cases the request is dropped and the
  // pixels are converted plainly.
  const bool transparent = u.useTransparentColor && format->AlphaWidth && !u.alphaImage;
  return BaseImage_ConvertBlt(to, pitch, format, BaseImage_LevelPixels(u.image, face, level),
                              BaseImage_LevelPitch(u.image, level), &u.image->Format,
                              BaseImage_LevelPixels(u.alphaImage, face, level), BaseImage_LevelPitch(u.alphaImage, level),
                              u.alphaImage ? &u.alphaImage->Format : nullptr, 0, 0, &rect, transparent ? 1 : 0,
                              u.source->transColor, 0, u.alphaFromRed, 0);
}

void LogBlockRefusal() { Log_AddUTF16(L"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n"); }

// One level of one face open for writing: the texture's own level locked,
// or a pool surface that goes to the level when closed.
class LevelWriter {
 public:
  // The writer keeps a reference to the upload, not a copy, so the upload has to outlive it and
  // must not change its texture or throughSurfaces between Open and Close.
  LevelWriter(const D3D9TextureUpload& u, int face, int level, const RECT& rect) : u_(u), face_(face), level_(level),
                                                                                    rect_(rect) {}
  // Covers early returns, so that no lock or pool slot outlives the writer. It drops Close's
  // result, which is why the upload loops call Close themselves and test it.
  ~LevelWriter() { Close(); }
  // A copy would unlock the same level and give back the same slot a second time.
  LevelWriter(const LevelWriter&) = delete;
  LevelWriter& operator=(const LevelWriter&) = delete;

  // On success Bits() points at the rectangle's top left corner on both routes, so callers address
  // pixels from (0, 0) whatever the position in the level. On -1 nothing is left locked or lent,
  // and the later Close does nothing.
  int Open(const wchar_t* lockFailure) {
    const int async = u_.fromLoaderThread;
    if (u_.throughSurfaces) {
      // The surface has the size of the rectangle, not of the level; Close places it at the
      // rectangle's corner. A negative slot can simply mean that 16 surfaces of this shape are
      // lent already, and this route does not wait for one.
      slot_ = Graphics_D3D9_GetSysMemSurface(rect_.right - rect_.left, rect_.bottom - rect_.top, u_.format, async);
      if (slot_ < 0) {
        Log_AddUTF16(L"ミップマップテクスチャ用のメモリサーフェスの取得に失敗しました\n");
        return -1;
      }
      staging_ = Graphics_D3D9_SysMem.surfaces.slots[slot_].surface;
      if (IDirect3DSurface9_LockRect_AsyncSafe(staging_, &locked_, nullptr, D3DLOCK_NOSYSLOCK, async) != D3D_OK) {
        Log_AddUTF16(lockFailure);
        // The slot has to go back here: open_ is still false, so Close would return early and
        // leave it lent.
        Graphics_D3D9_SysMem_ReturnSurface(slot_, async);
        slot_ = -1;
        return -1;
      }
    } else {
      // Locking just the rectangle makes pBits start at its corner, which matches the pool
      // surface's layout.
      const HRESULT result =
          u_.source->format.cubeMap
              ? IDirect3DCubeTexture9_LockRect_AsyncSafe(static_cast<IDirect3DCubeTexture9*>(u_.texture),
                                                         static_cast<D3DCUBEMAP_FACES>(face_), level_, &locked_,
                                                         &rect_, 0, async)
              : IDirect3DTexture9_LockRect_AsyncSafe(static_cast<IDirect3DTexture9*>(u_.texture), level_, &locked_,
                                                     &rect_, 0, async);
      if (result != D3D_OK) {
        Log_AddUTF16(lockFailure);
        return -1;
      }
    }
    open_ = true;
    return 0;
  }

  uint8_t* Bits() const { return static_cast<uint8_t*>(locked_.pBits); }
  int Pitch() const { return locked_.Pitch; }

  // 0, or -1 when a pool surface could not reach the level.
  int Close() {
    // Makes a second call harmless, as when the destructor runs after an explicit Close.
    if (!open_) return 0;
    open_ = false;
    const int async = u_.fromLoaderThread;
    if (!u_.throughSurfaces) {
      if (u_.source->format.cubeMap)
        IDirect3DCubeTexture9_UnlockRect_AsyncSafe(static_cast<IDirect3DCubeTexture9*>(u_.texture),
                                                   static_cast<D3DCUBEMAP_FACES>(face_), level_, async);
      else
        IDirect3DTexture9_UnlockRect_AsyncSafe(static_cast<IDirect3DTexture9*>(u_.texture), level_, async);
      return 0;
    }
    // The unlock has to come before the copy, because UpdateSurface does not accept a surface that
    // is still locked.
    IDirect3DSurface9_UnlockRect_AsyncSafe(staging_, async);
    // Fetching the level's surface adds a reference, which is released below once the copy has
    // been issued, whether it succeeded or not.
    IDirect3DSurface9* level = nullptr;
    HRESULT result =
        u_.source->format.cubeMap
            ? IDirect3DCubeTexture9_GetCubeMapSurface_AsyncSafe(static_cast<IDirect3DCubeTexture9*>(u_.texture),
                                                                static_cast<D3DCUBEMAP_FACES>(face_), level_, &level,
                                                                async)
            : IDirect3DTexture9_GetSurfaceLevel_AsyncSafe(static_cast<IDirect3DTexture9*>(u_.texture), level_, &level,
                                                          async);
    if (result == D3D_OK) {
      // The whole staging surface is copied, so the rectangle's corner is the only position
      // needed. A rectangle from (64, 32) to (128, 96) arrives as a 64x64 surface placed at (64,
      // 32).
      const POINT at = {rect_.left, rect_.top};
      result = IDirect3DDevice9_UpdateSurface_AsyncSafe(staging_, nullptr, level, &at, async);
      IUnknown_Release_AsyncSafe(level, async);
    }
    // Reached after a failed copy too, so the slot comes free on both outcomes.
    Graphics_D3D9_SysMem_ReturnSurface(slot_, async);
    slot_ = -1;
    return result == D3D_OK ? 0 : -1;
  }

 private:
  const D3D9TextureUpload& u_;
  int face_, level_;
  RECT rect_;
  D3DLOCKED_RECT locked_{};
  int slot_ = -1;
  IDirect3DSurface9* staging_ = nullptr;
  bool open_ = false;
};

RECT ToRect(const GraphicsRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// An exact match is required, since CopyBlocks ignores both rectangles and writes entire levels
// from the image's first block on.
bool WholeTexture(const D3D9TextureUpload& u) {
  return u.destRect.left == 0 && u.destRect.top == 0 && u.destRect.right == u.width && u.destRect.bottom == u.height;
}

// The part of the texture the image covers, whole: a staging texture then
// carries it (what lies beyond is never drawn).
bool WholePiece(const D3D9TextureUpload& u) {
  // With an image 200 wide on a texture 256 wide, usedWidth is 200 and a destRect from 0 to 200 is
  // enough here, while WholeTexture would ask for 256.
  const int width = u.piece ? u.piece->usedWidth : u.width, height = u.piece ? u.piece->usedHeight : u.height;
  return u.destRect.left == 0 && u.destRect.top == 0 && u.destRect.right >= width && u.destRect.bottom >= height;
}

// Block data as stored, every face with `levels` levels.
int CopyBlocks(const D3D9TextureUpload& u, int levels, const wchar_t* lockFailure) {
  // The image must have the texture's size and at least `levels` levels, as the block rows are
  // read straight through without clipping. The callers check both before coming here.
  const int bits = u.image->Format.BitDepth;
  for (int face = 0; face < FacesOf(u.source); ++face) {
    for (int level = 0; level < levels; ++level) {
      const int w = BaseImage_LevelSize(u.width, level), h = BaseImage_LevelSize(u.height, level);
      const RECT rect = {0, 0, w, h};
      LevelWriter writer(u, face, level, rect);
      if (writer.Open(lockFailure) != 0) return -1;
      const uint8_t* from = BaseImage_LevelPixels(u.image, face, level);
      // A block covers 4x4 pixels, so it takes bits * 16 / 8 = bits * 2 bytes. At 4 bits a pixel a
      // level 256 wide has 64 blocks and 512 bytes a row. Rounding up keeps one whole block for
      // levels 2 or 1 pixels wide.
      const size_t rowBytes = static_cast<size_t>(bits) * 2 * static_cast<size_t>((w + 3) / 4);
      // The image's block rows lie directly one after another, while the locked memory has a pitch
      // of its own, so the rows are copied one by one.
      for (int row = 0; row < (h + 3) / 4; ++row)
        std::memcpy(writer.Bits() + static_cast<size_t>(row) * writer.Pitch(), from + rowBytes * row, rowBytes);
      if (writer.Close() != 0) return -1;
    }
  }
  return 0;
}

// What a texture of a block format cannot take; 1 when the upload is over.
int BlockTextureGate(const D3D9TextureUpload& u, int* result) {
  // Called once the copy of matching blocks has been ruled out. On 1 the caller returns *result at
  // once; on 0 *result has not been set and must not be read. A block texture takes no converted
  // pixels, so the refusal is logged and the upload ends with 0, not as an error.
  if (BlockKindOf(u.format) != 0) {
    LogBlockRefusal();
    *result = 0;
    return 1;
  }
  // A block image must have been made plain before it reaches a plain texture.
  if (BaseImage_IsBlockKind(u.image->Format.Kind)) {
    *result = -1;
    return 1;
  }
  return 0;
}

}  // namespace

// Gives null for a null texture. The pointer refers to the texture's own room, so it is valid just
// as long as the texture record is.
D3D9TextureSet* Graphics_D3D9_TextureSet(const GraphSourceTexture* texture) {
  return texture ? static_cast<D3D9TextureSet*>(texture->backendTexture) : nullptr;
}

// Fills level 0 of each face. Blocks of the texture's own kind that cover it entirely are copied
// as stored; other images are converted straight into the open level, so no buffer of its own is
// needed. A failure part way leaves the faces already written as they are.
int Graphics_D3D9_Texture_UploadNoMipMap(const D3D9TextureUpload* upload) {
  const D3D9TextureUpload& u = *upload;
  const bool matchingBlocks = BlockKindOf(u.format) != 0 && BlockKindOf(u.format) == u.image->Format.Kind;
  if (matchingBlocks && WholeTexture(u)) return CopyBlocks(u, 1, L"テクスチャのロックに失敗しました\n");
  int result;
  if (BlockTextureGate(u, &result)) return result;
  const ColorFormat* format = Graphics_D3D9_GetColorFormatOfD3DFormat(u.format);
  if (!format) return -1;
  // At the image's right or bottom edge inside the texture, one more column
  // or row repeats the last, so that filtering at the edge reads the image.
  const int edgeX = u.piece ? u.piece->usedWidth : u.width, edgeY = u.piece ? u.piece->usedHeight : u.height;
  // Needs both an upload that reaches the image's edge and a free column beyond it. For an image
  // 200 wide on a texture 256 wide, a destRect ending at 200 locks up to 201 and column 200
  // repeats column 199. An image that fills the texture has no room for this and needs none.
  const bool widen = u.destRect.right == edgeX && edgeX < u.width;
  const bool deepen = u.destRect.bottom == edgeY && edgeY < u.height;
  RECT rect = ToRect(u.destRect);
  // The rectangle has to grow before the writer is opened: the lock, or the size of the pool
  // surface, is taken from it, and the extra column and row are written inside it.
  if (widen) ++rect.right;
  if (deepen) ++rect.bottom;
  // Taken from destRect, not from the grown rect, so w and h are also the indexes of the extra
  // column and row.
  const int w = u.destRect.right - u.destRect.left, h = u.destRect.bottom - u.destRect.top;
  const size_t bpp = format->BytesPerPixel;
  for (int face = 0; face < FacesOf(u.source); ++face) {
    LevelWriter writer(u, face, 0, rect);
    if (writer.Open(L"テクスチャのロックに失敗しました\n") != 0) return -1;
    uint8_t* bits = writer.Bits();
    const size_t pitch = static_cast<size_t>(writer.Pitch());
    Convert(bits, writer.Pitch(), format, u, face, 0, u.sourceRect);
    if (widen) {
      for (int y = 0; y < h; ++y) std::memcpy(bits + y * pitch + w * bpp, bits + y * pitch + (w - 1) * bpp, bpp);
    }
    // Runs after the column, and copies w + 1 pixels when that was added, so that the corner pixel
    // at (w, h) is filled as well.
    if (deepen) std::memcpy(bits + h * pitch, bits + (h - 1) * pitch, (w + (widen ? 1 : 0)) * bpp);
    if (writer.Close() != 0) return -1;
  }
  return 0;
}

// Writes the levels of each face in one of three ways: stored blocks, the image's own levels
// converted one by one, or level 0 converted into a buffer and halved step by step. The buffer is
// shared by all faces, so level 0 is converted anew for each.
int Graphics_D3D9_Texture_UploadMipMaps(const D3D9TextureUpload* upload) {
  const D3D9TextureUpload& u = *upload;
  const int levels = std::max(1, static_cast<int>(u.source->mipLevels));
  const bool cube = u.source->format.cubeMap != 0;
  const wchar_t* lockFailure =
      cube ? L"キューブマップミップマップテクスチャのロックに失敗しました\n" : L"ミップマップテクスチャのロックに失敗しました\n";
  const bool matchingBlocks = BlockKindOf(u.format) != 0 && BlockKindOf(u.format) == u.image->Format.Kind;
  // Stored blocks cannot be halved here, so the image has to bring as many levels as the texture
  // has.
  if (matchingBlocks && WholeTexture(u) && ImageLevels(u.image) >= levels) return CopyBlocks(u, levels, lockFailure);
  int result;
  if (BlockTextureGate(u, &result)) return result;
  const ColorFormat* format = Graphics_D3D9_GetColorFormatOfD3DFormat(u.format);
  if (!format) return -1;
  const size_t bpp = format->BytesPerPixel;
  const int width = u.destRect.right - u.destRect.left, height = u.destRect.bottom - u.destRect.top;
  // Levels of the image's own when it has them all, else each halved from the one before.
  const bool ownLevels = ImageLevels(u.image) >= levels;
  // The buffer has two halves, each large enough for level 0. For 200x100 pixels of 4 bytes, 800
  // bytes round up to a pitch of 1024 and 100 rows to 128, so half is 131072 bytes and the
  // allocation 262144.
  const int pitch = NextPowerOfTwo(width * static_cast<int>(bpp));
  const size_t half = static_cast<size_t>(pitch) * NextPowerOfTwo(height);
  uint8_t* buffer = nullptr;
  if (!ownLevels) {
    buffer = static_cast<uint8_t*>(Memory_Alloc(half * 2, __FILE__, __LINE__));
    if (!buffer) {
      Log_AddUTF16(L"テクスチャへ転送する画像を一時的に格納するメモリ領域の確保に失敗しました\n");
      return -1;
    }
  }
  result = 0;
  for (int face = 0; face < FacesOf(u.source) && result == 0; ++face) {
    // Halved at the powers of two, so that every level has a box to halve.
    int w = NextPowerOfTwo(width), h = NextPowerOfTwo(height);
    for (int level = 0; level < levels && result == 0; ++level) {
      // Shifting the corners gives the rectangle's place in this level, and the next two lines
      // keep it at least one pixel wide and high but inside the level. A rectangle from 0 to 5
      // ends at 2 in level 1, at 1 in level 2, and at 0 in level 3, where it is raised to 1.
      RECT rect = {u.destRect.left >> level, u.destRect.top >> level, u.destRect.right >> level,
                   u.destRect.bottom >> level};
      rect.right = std::min<LONG>(std::max(rect.right, rect.left + 1), BaseImage_LevelSize(u.width, level));
      rect.bottom = std::min<LONG>(std::max(rect.bottom, rect.top + 1), BaseImage_LevelSize(u.height, level));
      // Nothing of the rectangle is left in this level, so the face ends here without an error.
      if (rect.left >= rect.right || rect.top >= rect.bottom) break;
      // Even levels use the first half of the buffer and odd levels the second, so each level is
      // halved from the one before without overwriting its source.
      uint8_t* current = ownLevels ? nullptr : buffer + half * (level & 1);
      if (!ownLevels && level > 0) {
        // A format the halving does not take keeps the levels the texture has.
        if (BaseImage_HalveBlt(format, current, pitch, buffer + half * ((level - 1) & 1), pitch, 0, 0, 0, 0, w, h) != 0)
          break;
        // Done after the halving, which needs the size of the level it reads from. From here on w
        // and h are the size of the current level: 256x128 becomes 128x64, and neither drops below
        // 1.
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
      }
      LevelWriter writer(u, face, level, rect);
      if (writer.Open(lockFailure) != 0) {
        // Leaves by break rather than return, so that the buffer is still freed at the end; the
        // non-zero result stops both loops.
        result = -1;
        break;
      }
      if (ownLevels) {
        // Rounding may make the level's rectangle reach past the image's level: cut it there.
        const int left = u.sourceRect.left >> level, top = u.sourceRect.top >> level;
        const GraphicsRect from = {left, top,
                                   std::min<int>(left + (rect.right - rect.left),
                                                 BaseImage_LevelSize(u.image->Width, level)),
                                   std::min<int>(top + (rect.bottom - rect.top),
                                                 BaseImage_LevelSize(u.image->Height, level))};
        if (from.left < from.right && from.top < from.bottom)
          Convert(writer.Bits(), writer.Pitch(), format, u, face, level, from);
      } else {
        // Level 0 goes through the buffer instead of straight into the texture because level 1 is
        // halved from it.
        if (level == 0) {
          // The boxes past the image's edge reach into the power-of-two pad:
          // zero, as a new texture's, not what the buffer held before.
          std::memset(current, 0, half);
          Convert(current, pitch, format, u, face, 0, u.sourceRect);
        }
        // The padded buffer level is usually wider than the rectangle, so the smaller of the two
        // sizes is copied. For an image 200 wide, level 1 has w = 128 and a rectangle of 100
        // pixels, and 100 are copied; the padding stays behind.
        const size_t rowBytes = std::min<size_t>(rect.right - rect.left, w) * bpp;
        const int rows = std::min<int>(rect.bottom - rect.top, h);
        for (int y = 0; y < rows; ++y)
          std::memcpy(writer.Bits() + static_cast<size_t>(y) * writer.Pitch(), current + static_cast<size_t>(y) * pitch,
                      rowBytes);
      }
      if (writer.Close() != 0) result = -1;
    }
  }
  Memory_Free(buffer);
  return result;
}

namespace {

// The pool texture of the piece's shape, waited for while all of that shape
// are lent; -1 when it cannot be made or the program is ending.
int WaitForStagingTexture(const GraphSourceImage* source, const GraphSourceTexture* piece, int async) {
  for (;;) {
    const int slot = Graphics_D3D9_GetSysMemTextureForGraph(source, piece, async);
    if (slot >= 0) return slot;
    // A refusal has two sorts of cause. Slots that are lent will come back and are worth waiting
    // for, but an object that could not be made would keep this loop running without end, so the
    // pool's flag is tested right after the refused get.
    if (Graphics_D3D9_SysMem.creationFailed || System_GetEndRequest()) return -1;
    // Slots lent to load threads come back through main-thread requests.
    if (!async) ASyncLoad_ProcessMainThreadRequests();
    Thread_Sleep(1);
  }
}

// Render-target textures cannot be locked: each face of the image goes
// into a system-memory surface of the rectangle's size first.
struct RenderTargetStaging {
  // Owns the surfaces and releases them on whichever return ends the transfer. The count is set
  // before the surfaces are created, so entries after a failure are still null and are passed
  // over.
  IDirect3DSurface9* surfaces[6] = {};
  int count = 0;
  int async = 0;
  ~RenderTargetStaging() {
    for (int i = 0; i < count; ++i)
      if (surfaces[i]) IUnknown_Release_AsyncSafe(surfaces[i], async);
  }
};

// The surface has exactly the source rectangle's size, so the whole of it is locked and the
// conversion starts at its corner.
int FillSurface(IDirect3DSurface9* surface, const ColorFormat* format, const D3D9TextureUpload& u, int face) {
  D3DLOCKED_RECT locked{};
  if (IDirect3DSurface9_LockRect_AsyncSafe(surface, &locked, nullptr, 0, u.fromLoaderThread) != D3D_OK) return -1;
  Convert(static_cast<uint8_t*>(locked.pBits), locked.Pitch, format, u, face, 0, u.sourceRect);
  IDirect3DSurface9_UnlockRect_AsyncSafe(surface, u.fromLoaderThread);
  return 0;
}

// Works in two passes: first each face of the image is converted into its own surface, then parts
// of those surfaces are copied to the pieces. Nothing reaches the target before all faces are
// ready, unless the fallback through a texture is taken.
int BltToRenderTarget(GraphHandleEntry* entry, const D3D9TextureUpload& whole, bool ownPieces, int destX, int destY,
                      const ColorFormat* format) {
  const GraphSourceImage* source = entry->source;
  const int async = whole.fromLoaderThread;
  const GraphicsRect& r = whole.sourceRect;
  const int width = r.right - r.left, height = r.bottom - r.top;
  RenderTargetStaging staging;
  staging.async = async;
  // The image decides the number of faces, limited to the six entries of the array; a face that
  // the target does not have is null there and is skipped in the copy.
  staging.count = std::min(ImageFaces(whole.image), 6);
  for (int face = 0; face < staging.count; ++face) {
    if (IDirect3DDevice9_CreateOffscreenPlainSurface_AsyncSafe(width, height, whole.format, D3DPOOL_SYSTEMMEM,
                                                               &staging.surfaces[face], nullptr, async) == D3D_OK &&
        FillSurface(staging.surfaces[face], format, whole, face) == 0)
      continue;
    // One image on one texture can still go through a texture of its size.
    if (staging.count == 1 && source->textureCount == 1) {
      const GraphSourceTexture& piece = source->textures[0];
      D3D9TextureSet* set = Graphics_D3D9_TextureSet(&piece);
      IDirect3DTexture9* texture = nullptr;
      if (IDirect3DDevice9_CreateTexture_AsyncSafe(piece.textureWidth, piece.textureHeight, 1, 0, whole.format,
                                                   D3DPOOL_SYSTEMMEM, &texture, nullptr, async) == D3D_OK) {
        D3D9TextureUpload u = whole;
        u.piece = &piece;
        u.texture = texture;
        u.throughSurfaces = 0;
        u.width = piece.textureWidth;
        u.height = piece.textureHeight;
        const int clipped =
            ownPieces ? Graphics_Image_ClipRectToSourceTexture(&piece, r.left, r.top, width, height, destX, destY,
                                                               &u.destRect, &u.sourceRect, 0)
                      : Graphics_Image_ClipRectToDrawPiece(&entry->pieces[0], r.left, r.top, width, height, destX,
                                                           destY, &u.destRect, &u.sourceRect, 0);
        int result = 0;
        // A negative clip result means that the rectangle misses the piece: nothing is uploaded
        // and the result stays 0, but the texture below still has to be released.
        if (clipped >= 0) {
          result = Graphics_D3D9_Texture_UploadNoMipMap(&u);
          if (result == 0 && IDirect3DDevice9_UpdateTexture_AsyncSafe(texture, set->texture, async) != D3D_OK)
            result = -1;
        }
        IUnknown_Release_AsyncSafe(texture, async);
        return result;
      }
    }
    Log_AddUTF16(L"画像転送用のシステムメモリテクスチャの作成に失敗しました\n");
    return -1;
  }
  // With ownPieces the positions refer to the source image's textures; otherwise they refer to the
  // pieces of this handle. The count, the clipping and the texture all have to come from the same
  // list.
  const int pieces = ownPieces ? source->textureCount : entry->pieceCount;
  for (int i = 0; i < pieces; ++i) {
    const GraphSourceTexture* piece = ownPieces ? &source->textures[i] : entry->pieces[i].texture;
    GraphicsRect destRect, from;
    const int clipped =
        ownPieces ? Graphics_Image_ClipRectToSourceTexture(piece, r.left, r.top, width, height, destX, destY,
                                                           &destRect, &from, 0)
                  : Graphics_Image_ClipRectToDrawPiece(&entry->pieces[i], r.left, r.top, width, height, destX, destY,
                                                       &destRect, &from, 0);
    if (clipped < 0) continue;
    D3D9TextureSet* set = Graphics_D3D9_TextureSet(piece);
    // The clipped rectangle is in the image's coordinates, but the staging surface begins at r's
    // corner. With r.left at 32 and from.left at 96, the part begins at column 64 of the surface.
    const RECT part = {from.left - r.left, from.top - r.top, from.right - r.left, from.bottom - r.top};
    const POINT at = {destRect.left, destRect.top};
    for (int face = 0; face < staging.count; ++face) {
      IDirect3DSurface9* targets[2] = {set->faces[face], face == 0 ? set->multiSample : nullptr};
      for (IDirect3DSurface9* target : targets) {
        if (target &&
            IDirect3DDevice9_UpdateSurface_AsyncSafe(staging.surfaces[face], &part, target, &at, async) != D3D_OK) {
          Log_AddUTF16(L"描画可能テクスチャへの画像の転送に失敗しました\n");
          return -1;
        }
      }
    }
  }
  return 0;
}

}  // namespace

// Returns 0 when the image was transferred or nothing had to be, and -1 on the first failure;
// pieces uploaded before that keep their new pixels. When the graph has several pieces, each gets
// its own clipping, route and upload.
int Graphics_D3D9_BltImageToGraph(const GraphicsRect* sourceRect, int destX, int destY, int graph,
                                  const BASEIMAGE* image, const BASEIMAGE* alphaImage, int blendImage,
                                  int useTransparentColor, int ownPieces, int fromLoaderThread) {
  if (!HasDevice()) return -1;
  // Vertices and meshes queued earlier may use this graph and must be drawn with its old pixels,
  // so they go out before anything is changed.
  Graphics_Hardware_FlushVertices_Platform(fromLoaderThread);
  MV1_FlushPendingMeshDraw();
  const int width = sourceRect->right - sourceRect->left, height = sourceRect->bottom - sourceRect->top;
  if (width <= 0 || height <= 0) return 0;
  // A load thread does not wait for loads: the main thread completes them.
  GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(graph, fromLoaderThread ? 1 : 0);
  if (!entry || !entry->source || !entry->source->format.usesTextures) return -1;
  GraphSourceImage* source = entry->source;
  // Holds what the pieces have in common. Zeroing leaves piece, texture, sizes and throughSurfaces
  // clear until they are set on the copy made for each piece.
  D3D9TextureUpload whole{};
  whole.source = source;
  whole.image = image;
  whole.alphaImage = alphaImage;
  whole.sourceRect = *sourceRect;
  whole.format = FormatOfKind(source->colorFormatIndex);
  whole.useTransparentColor = useTransparentColor;
  whole.alphaFromRed = blendImage != 0;
  whole.fromLoaderThread = fromLoaderThread;
  const int block = BaseImage_IsBlockKind(image->Format.Kind) ? 1 : 0;
  if (source->format.drawTarget) {
    const ColorFormat* format = Graphics_D3D9_GetColorFormatOfD3DFormat(whole.format);
    // Converting into a target's surfaces needs a plain pixel format on both sides, so block
    // images are turned away before any surface is made.
    if (!format || block) return -1;
    return BltToRenderTarget(entry, whole, ownPieces != 0, destX, destY, format);
  }
  const int pieces = ownPieces ? source->textureCount : entry->pieceCount;
  for (int i = 0; i < pieces; ++i) {
    D3D9TextureUpload u = whole;
    u.piece = ownPieces ? &source->textures[i] : entry->pieces[i].texture;
    const int clipped =
        ownPieces ? Graphics_Image_ClipRectToSourceTexture(u.piece, sourceRect->left, sourceRect->top, width, height,
                                                           destX, destY, &u.destRect, &u.sourceRect, block)
                  : Graphics_Image_ClipRectToDrawPiece(&entry->pieces[i], sourceRect->left, sourceRect->top, width,
                                                       height, destX, destY, &u.destRect, &u.sourceRect, block);
    if (clipped < 0) continue;
    D3D9TextureSet* set = Graphics_D3D9_TextureSet(u.piece);
    // Stops when the piece has no texture to receive the pixels.
    if (!set || !set->texture) return -1;
    u.width = u.piece->textureWidth;
    u.height = u.piece->textureHeight;
    // A Direct3D 9Ex device has no managed pool, so the flag counts only without one. A managed
    // texture can be locked directly.
    const bool managed = source->format.managed != 0 && !Graphics_D3D9_Objects.direct3DEx;
    int slot = -1;
    // A pool texture still holds what its last borrower wrote, so it is used only when the upload
    // covers the whole used part; a smaller upload would carry the old pixels along. Partial
    // uploads to textures that are not managed go level by level through pool surfaces of just the
    // rectangle's size.
    if (WholePiece(u) && !managed) {
      slot = WaitForStagingTexture(source, u.piece, fromLoaderThread);
      if (slot < 0) return -1;
      u.texture = Graphics_D3D9_SysMem.textures.slots[slot].texture;
    } else {
      u.texture = set->texture;
      u.throughSurfaces = managed ? 0 : 1;
    }
    int result = source->mipLevels < 2 ? Graphics_D3D9_Texture_UploadNoMipMap(&u)
                                       : Graphics_D3D9_Texture_UploadMipMaps(&u);
    // The staging texture is passed on only after a complete upload, but its slot goes back either
    // way. A slot kept after a failure would count against the 16 of its shape and could leave
    // later uploads waiting.
    if (slot >= 0) {
      if (result == 0 && IDirect3DDevice9_UpdateTexture_AsyncSafe(u.texture, set->texture, fromLoaderThread) != D3D_OK)
        result = -1;
      Graphics_D3D9_SysMem_ReturnTexture(slot, fromLoaderThread);
    }
    if (result < 0) return -1;
  }
  return 0;
}

// Reports through the two pointers and returns 0. Either pointer may be null, and with a negative
// alphaKind *convertAlpha keeps the value the caller gave it.
int Graphics_D3D9_Texture_NeedsConversion(GraphSourceImage* source, int kind, int* convertImage, int alphaKind,
                                          int* convertAlpha) {
  // Without a texture every block kind is decoded; on a texture DXT1-DXT5
  // are, unless the texture holds that very kind. BC7 has no decoder here.
  const bool textured = HasDevice() && source->format.usesTextures;
  // A texture of a plain format gives 0, which equals none of the DXT kinds, so a DXT1 image needs
  // decoding there. On a DXT1 texture it does not, while a DXT5 image does.
  const int textureKind = textured ? BlockKindOf(FormatOfKind(source->colorFormatIndex)) : 0;
  const auto needed = [&](int k) {
    if (!textured) return BaseImage_IsBlockKind(k);
    return k >= ColorFormatKindDXT1 && k <= ColorFormatKindDXT5 && k != textureKind ? 1 : 0;
  };
  if (convertImage) *convertImage = needed(kind);
  if (convertAlpha && alphaKind >= 0) *convertAlpha = needed(alphaKind);
  return 0;
}

// Rebuilds the pool objects and then the textures of all graph handles that use them. A failure is
// remembered in the result but does not stop the walk, so the remaining graphs still get their
// textures.
int Graphics_D3D9_RecreateDeviceObjects() {
  int result = Graphics_D3D9_SysMem_RecreateObjects();
  Graphics_ForEachHandle(HandleType_Graph, [&](HandleHeader* header) {
    GraphHandleEntry* graph = reinterpret_cast<GraphHandleEntry*>(header);
    if (graph->source && graph->source->format.usesTextures &&
        Graphics_Hardware_CreateSourceTexture_Platform(graph->source, 0) < 0)
      result = -1;
  });
  return result;
}

void Graphics_D3D9_ReleaseDepthBuffer() {
  ReleaseCom(Graphics_D3D9_Texture.depthBuffer);
}

// The old buffer is released first, so a failure leaves no depth buffer at all rather than one of
// the former size. On success the new one is bound to the device and cleared before the return.
int Graphics_D3D9_CreateDepthBuffer() {
  Graphics_D3D9_ReleaseDepthBuffer();
  if (!HasDevice()) return -1;
  D3D9TextureState& t = Graphics_D3D9_Texture;
  Log_AddUTF16(L"Ｚバッファを作成します.... ");
  // Both sizes have to be positive for the user's choice to count. Otherwise the screen size is
  // rounded up: 640x480 gives a buffer of 1024x512.
  if (t.userDepthWidth > 0 && t.userDepthHeight > 0) {
    t.depthWidth = t.userDepthWidth;
    t.depthHeight = t.userDepthHeight;
  } else {
    int width = 0, height = 0;
    GetMainScreenSizeSetting(&width, &height);
    t.depthWidth = NextPowerOfTwo(width);
    t.depthHeight = NextPowerOfTwo(height);
  }
  // Indexes into the texture format table: 24 bits picks 52, 32 bits picks 53, and any other
  // setting falls back to 51. Changing the order of that table would change the depth format.
  const int kind = t.userDepthBits == 24 ? 52 : t.userDepthBits == 32 ? 53 : 51;
  // A depth buffer must have the same multisampling as the target it is used with, so the type and
  // quality are read from the back buffer. Without a back buffer the zeroed description stands for
  // no multisampling.
  D3DSURFACE_DESC back{};
  if (Graphics_D3D9_Objects.backBuffer) IDirect3DSurface9_GetDesc(Graphics_D3D9_Objects.backBuffer, &back);
  if (IDirect3DDevice9_CreateDepthStencilSurface(t.depthWidth, t.depthHeight, FormatOfKind(kind), back.MultiSampleType,
                                                 back.MultiSampleQuality, TRUE, &t.depthBuffer, nullptr) != D3D_OK) {
    t.depthBuffer = nullptr;
    Log_AddUTF16(L"Ｚバッファの作成に失敗しました\n");
    return -1;
  }
  IDirect3DDevice9_SetDepthStencilSurface(t.depthBuffer);
  // A new buffer's contents are undefined; 1.0 is the farthest depth, so the first drawing passes
  // a usual nearer-than test.
  IDirect3DDevice9_Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  Log_AddUTF16(L"成功\n");
  return 0;
}

const ColorFormat* Graphics_D3D9_GetColorFormatOfD3DFormat(D3DFORMAT format) {
  // Formats packed into one value are described by their total bits and the masks for red, green,
  // blue and alpha. The others have zeros there and give the number of channels, the bits of each
  // and a float flag instead, as 4, 16, 1 for D3DFMT_A16B16G16R16F. Block formats are not listed,
  // so uploads have to deal with them before they look up a format.
  static constexpr ColorFormatTableEntry<D3DFORMAT> kEntries[] = {
      {D3DFMT_R8G8B8, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0, 0, 0, 0},
      {D3DFMT_A8R8G8B8, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, 0, 0, 0},
      {D3DFMT_X8R8G8B8, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, 0, 0, 0},
      {D3DFMT_R5G6B5, 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0},
      {D3DFMT_X1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0, 0, 0, 0},
      {D3DFMT_A1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0, 0, 0},
      {D3DFMT_A4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0, 0, 0},
      {D3DFMT_R3G3B2, 8, 0xE0, 0x1C, 0x03, 0, 0, 0, 0},
      {D3DFMT_A8R3G3B2, 16, 0x00E0, 0x001C, 0x0003, 0xFF00, 0, 0, 0},
      {D3DFMT_X4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0, 0, 0, 0},
      {D3DFMT_A2B10G10R10, 32, 0x000003FF, 0x000FFC00, 0x3FF00000, 0xC0000000, 0, 0, 0},
      {D3DFMT_A8B8G8R8, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, 0, 0, 0},
      {D3DFMT_X8B8G8R8, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0, 0, 0, 0},
      {D3DFMT_G16R16, 0, 0, 0, 0, 0, 2, 16, 0},
      {D3DFMT_A2R10G10B10, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000, 0, 0, 0},
      {D3DFMT_A16B16G16R16, 0, 0, 0, 0, 0, 4, 16, 0},
      {D3DFMT_L8, 0, 0, 0, 0, 0, 1, 8, 0},
      {D3DFMT_A8L8, 0, 0, 0, 0, 0, 2, 8, 0},
      {D3DFMT_V8U8, 0, 0, 0, 0, 0, 2, 8, 0},
      {D3DFMT_L16, 0, 0, 0, 0, 0, 1, 16, 0},
      {D3DFMT_R16F, 0, 0, 0, 0, 0, 1, 16, 1},
      {D3DFMT_G16R16F, 0, 0, 0, 0, 0, 2, 16, 1},
      {D3DFMT_A16B16G16R16F, 0, 0, 0, 0, 0, 4, 16, 1},
      {D3DFMT_R32F, 0, 0, 0, 0, 0, 1, 32, 1},
      {D3DFMT_G32R32F, 0, 0, 0, 0, 0, 2, 32, 1},
      {D3DFMT_A32B32G32R32F, 0, 0, 0, 0, 0, 4, 32, 1},
  };
  // Built on the first call and kept for the process.
  static const ColorFormatTable kTable(kEntries);
  return kTable.Find(format);
}

// Fills the current draw target with the background colour and sets the depth buffer to the
// farthest value; a null rect means the whole area. The target and viewport are changed on the way
// and put back at the end.
int Graphics_D3D9_ClearDrawScreen(const GraphicsRect* rect) {
  if (!HasDevice()) return -1;
  const GraphicsDrawState& core = Graphics_DrawState;
  // A graph still loading is completed first.
  GraphHandleEntry* graph = core.renderTargets[0] >= 0 ? Graphics_Image_GetGraphEntry(core.renderTargets[0], 0) : nullptr;
  // Drawing queued before the clear has to reach the target first, or it would appear on top of
  // the cleared area.
  Graphics_Hardware_FlushVertices_Platform(0);
  MV1_FlushPendingMeshDraw();
  Graphics_D3D9_EndScene();
  IDirect3DSurface9* targets[2] = {};
  if (ShadowMapHandleEntry* map = Graphics_ShadowMap_GetEntry(core.renderTargets[0], 0)) {
    targets[0] = Graphics_D3D9_ShadowMapObjects(map)->surface;
  } else if (graph && graph->source && graph->source->format.usesTextures && graph->source->textureCount > 0) {
    const D3D9TextureSet* set = Graphics_D3D9_TextureSet(&graph->source->textures[0]);
    // The index is held to 0-5 for a cube map and to 0 for a plain texture, so it cannot leave the
    // faces the texture has.
    const int face = std::clamp(static_cast<int>(core.renderTargetSurfaces[0]), 0, graph->source->format.cubeMap ? 5 : 0);
    targets[0] = set->faces[face];
    // Drawing goes into the multisample surface, which the texture takes over later.
    targets[1] = set->multiSample;
  } else {
    targets[0] = Graphics_D3D9_SubBackBuffer.surface ? Graphics_D3D9_SubBackBuffer.surface
                                                     : Graphics_D3D9_Objects.backBuffer;
  }
  if (!targets[0]) return -1;
  const int32_t* c = core.backgroundColor;
  // The background colour is stored as red, green, blue, alpha, while D3DCOLOR wants alpha in the
  // top byte. {255, 128, 0, 255} becomes 0xFFFF8000; the masks keep a larger value from spilling
  // into its neighbour.
  const D3DCOLOR colour = static_cast<D3DCOLOR>((c[3] & 0xFF) << 24 | (c[0] & 0xFF) << 16 | (c[1] & 0xFF) << 8 |
                                                (c[2] & 0xFF));
  const D3DRECT part = rect ? D3DRECT{rect->left, rect->top, rect->right, rect->bottom} : D3DRECT{};
  // Remembered before the loop, which replaces the cache's render target with the surfaces it
  // clears.
  IDirect3DSurface9* bound = Graphics_D3D9_StateCache.renderTargets[0];
  int result = 0;
  for (IDirect3DSurface9* target : targets) {
    if (!target) continue;
    Graphics_D3D9_StateCache_SetRenderTarget(target, 0);
    D3DSURFACE_DESC desc{};
    IDirect3DSurface9_GetDesc(target, &desc);
    // Clear does not write outside the viewport, so the viewport is opened to the full surface; a
    // smaller draw area would otherwise leave a border untouched.
    Graphics_D3D9_StateCache_SetViewportRect(0, 0, static_cast<int>(desc.Width), static_cast<int>(desc.Height));
    if (IDirect3DDevice9_Clear(rect ? 1 : 0, rect ? &part : nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0) != D3D_OK)
      result = -1;
  }
  // The device hands out the bound depth surface with a reference added, which is released after
  // use. Having no depth buffer is no error, and a failed depth clear does not alter the result.
  IDirect3DSurface9* depth = nullptr;
  if (IDirect3DDevice9_GetDepthStencilSurface(&depth) == D3D_OK && depth) {
    IDirect3DDevice9_Clear(rect ? 1 : 0, rect ? &part : nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    IUnknown_Release(depth);
  }
  if (bound) Graphics_D3D9_StateCache_SetRenderTarget(bound, 0);
  // The viewport goes back to the draw area and not to the full target. This comes after the
  // target is restored, because binding a render target resets the device's viewport.
  Graphics_D3D9_StateCache_SetViewportRect(core.drawArea.left, core.drawArea.top, core.drawArea.right,
                                           core.drawArea.bottom);
  return result;
}

// Copies the whole multisample surface onto one face, merging its samples into single pixels. Both
// have the same extent, so no filter is needed. A texture without a multisample surface also gives
// -1, so that result does not by itself mean that a copy failed.
int Graphics_D3D9_Texture_ResolveMultiSample(D3D9TextureSet* set, int face) {
  if (!HasDevice() || !set || !set->multiSample || face < 0 || face > 5 || !set->faces[face]) return -1;
  return IDirect3DDevice9_StretchRect(set->multiSample, nullptr, set->faces[face], nullptr, D3DTEXF_NONE) == D3D_OK
             ? 0
             : -1;
}
