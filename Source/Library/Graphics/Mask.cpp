/*
 * Loads byte masks from image files into handles, merges them into one screen-sized buffer, and
 * uses that buffer to decide which drawn pixels survive. In software, switching the mask on points
 * the render target at the work image; the save step fills that image from the screen and the
 * apply step copies the open pixels back. With hardware running, the same steps go to the platform
 * calls instead. All of this shares g_mask: Mask_Initialize has to come first, and a mask screen
 * must exist before its use can be switched.
 */
#include "Graphics/Mask.h"

#include <algorithm>
#include <cstring>

#include "Core/ASyncLoad.h"
#include "Core/Handle.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Image/BaseImage.h"
#include "Image/BaseImageBlocks.h"
#include "Image/ImageLoad.h"
#include "Files/File.h"
#include "Software/MemImg.h"
#include "Windows/GraphicsDispatchWin.h"
#include "Windows/LibraryWin.h"

namespace {

// The header has to stay the first member, because the handle manager's HandleHeader pointers are
// cast straight to this type. The entry owns bytes, which Mask_AllocData replaces and
// ReleaseHandleData frees.
struct MaskHandleEntry {
  HandleHeader header;
  uint8_t* bytes;
  int32_t pitch;
  int32_t width, height;
  int32_t made;
};

// A null buffer means there is no mask screen, whatever the flags say. The flags are kept apart
// from the buffers so that they outlast a device re-creation.
struct MaskScreenState {
  int32_t initialised;
  int32_t width, height;
  uint8_t* buffer;
  int32_t pitch;
  // 1 while a deferred bracket is open; that bracket also accounts for one level of nesting.
  int32_t pending;
  // Set once SetupMaskScreen has succeeded and kept when only the buffers are freed, so
  // Mask_RecreateScreen knows whether to build them again.
  int32_t created;
  // The caller's wish, which may be 1 with no mask screen; inEffect is the wish combined with
  // created.
  int32_t use = 1;
  int32_t inEffect;
  int32_t nesting;
  // Set only when the software path created workImage, so FreeBuffers knows whether there is one
  // to release.
  int32_t workImageMade;
  MEMIMG workImage;
};
MaskScreenState g_mask;


int ReleaseHandleData(HandleHeader* header) {
  auto* entry = reinterpret_cast<MaskHandleEntry*>(header);
  if (entry->bytes) Memory_Free(entry->bytes);
  entry->bytes = nullptr;
  return 0;
}
int InitHandleData(HandleHeader*) { return 0; }

// Loader threads look handles up without waiting: the load they run is the pending one.
MaskHandleEntry* Entry(int handle, int noWait = 0) {
  // The kind bits are compared before the cast below, so a handle of another kind yields null
  // instead of being read as a mask entry.
  if (!g_mask.initialised || handle < 0 || (handle & Handle_TypeMask) != HandleType_Mask << Handle_TypeShift)
    return nullptr;
  return reinterpret_cast<MaskHandleEntry*>(noWait ? Handle_GetHeader(handle) : Graphics_GetHeaderCompletingLoad(handle));
}

// The draw screen's own image, which the mask's work image stands in for.
MEMIMG* DrawScreenImage() { return Graphics_DrawSetting_DrawScreenMemImg(); }

GraphicsRect ClippedToDrawArea(GraphicsRect rect) {
  Graphics_ClipRect(&rect, &Graphics_DrawState.drawArea);
  return rect;
}

// Leaves width, height and pitch alone; callers that drop the mask screen for good or for a while
// set them to 0 themselves.
void FreeBuffers() {
  if (g_mask.buffer) Memory_Free(g_mask.buffer);
  g_mask.buffer = nullptr;
  if (g_mask.workImageMade) MemImgRelease(&g_mask.workImage);
  g_mask.workImageMade = 0;
  Graphics_Hardware_MaskReleaseSurfaces_Platform();
}

// Copies back the work image's pixels whose mask byte is 0.
template <typename Pixel>
void CopyOpenPixels(const GraphicsRect& r, MEMIMG* screen) {
  // Row addresses are taken at column 0, so the same x indexes mask, work image and screen. The
  // rectangle must already lie inside all three, which Mask_ApplyAfterDraw ensures by clipping.
  for (int y = r.top; y < r.bottom; ++y) {
    const uint8_t* mask = g_mask.buffer + static_cast<size_t>(y) * g_mask.pitch;
    const auto* from = reinterpret_cast<const Pixel*>(MemImgPixelAddress(&g_mask.workImage, 0, y));
    auto* to = reinterpret_cast<Pixel*>(MemImgPixelAddress(screen, 0, y));
    for (int x = r.left; x < r.right; ++x)
      if (mask[x] == 0) to[x] = from[x];
  }
}

}  // namespace

int Mask_Initialize() {
  if (g_mask.initialised) return -1;
  if (HandleManager_Initialize(HandleType_Mask, sizeof(MaskHandleEntry), 0x8000, InitHandleData, ReleaseHandleData,
                               nullptr, L"Mask") < 0)
    return -1;
  g_mask.initialised = 1;
  return 0;
}

// The order matters: releasing the screen and deleting the handles both refuse once initialised is
// 0, and the handles must go before their manager does.
int Mask_Terminate() {
  if (!g_mask.initialised) return -1;
  ReleaseMaskScreen();
  DeleteAllMaskHandles();
  g_mask.initialised = 0;
  HandleManager_Terminate(HandleType_Mask);
  return 0;
}

// Each dimension grows separately: with 640x480 in place, a request for 800x300 gives 800x480. A
// request that fits returns at once with the mask bytes untouched.
int Mask_CreateScreen(int create, int width, int height) {
  if (!create) return 0;
  uint8_t* oldBuffer = nullptr;
  int32_t oldPitch = 0, oldWidth = 0, oldHeight = 0;
  MEMIMG oldWork{};
  int32_t oldWorkMade = 0;
  bool grew = false;
  if (g_mask.buffer) {
    width = std::max(width, g_mask.width);
    height = std::max(height, g_mask.height);
    if (width == g_mask.width && height == g_mask.height) return 0;
    grew = true;
    oldBuffer = g_mask.buffer;
    oldPitch = g_mask.pitch;
    oldWidth = g_mask.width;
    oldHeight = g_mask.height;
    // The plain struct copy hands the work image over to oldWork. The member is then emptied, so
    // that FreeBuffers on a failure cannot release the same image a second time.
    oldWork = g_mask.workImage;
    oldWorkMade = g_mask.workImageMade;
    g_mask.buffer = nullptr;
    g_mask.workImage = MEMIMG{};
    g_mask.workImageMade = 0;
    Graphics_Hardware_MaskKeepOldSurfaces_Platform();
  }
  const auto dropOld = [&] {
    if (oldBuffer) Memory_Free(oldBuffer);
    if (oldWorkMade) MemImgRelease(&oldWork);
  };
  // A failure leaves no mask screen at all, so that none comes into effect
  // without its work image or surfaces.
  const auto fail = [&] {
    dropOld();
    FreeBuffers();
    g_mask.width = g_mask.height = g_mask.pitch = 0;
    return -1;
  };
  if (width <= 0 || height <= 0) return fail();
  g_mask.width = width;
  g_mask.height = height;
  // Rows are rounded up to a multiple of 4 bytes: width 641 gives (641 + 3) / 4 * 4 = 644.
  g_mask.pitch = (width + 3) / 4 * 4;
  // The product is taken in 64 bits: 50000 x 50000 is 2,500,000,000, above INT32_MAX, so the
  // buffer stays null and the call fails instead of allocating a wrapped size.
  const int64_t bytes = int64_t{g_mask.pitch} * height;
  g_mask.buffer = bytes <= INT32_MAX ? static_cast<uint8_t*>(Memory_AllocZero(static_cast<size_t>(bytes), __FILE__, __LINE__))
                                     : nullptr;
  if (!g_mask.buffer) return fail();
  if (!Graphics_IsHardwareRunning()) {
    if (!MemImgIsValid(&g_mask.workImage)) {
      if (MemImgCreateSimple(&g_mask.workImage, width, height, -1) != 0) {
        Log_AddUTF16(L"マスク用 MEMIMG の作成に失敗しました");
        return fail();
      }
      g_mask.workImageMade = 1;
    }
  } else if (Graphics_Hardware_MaskCreateSurfaces_Platform(width, height) < 0) {
    return fail();
  }
  if (grew) {
    // Copied row by row because the two pitches can differ. The added columns and rows keep the 0
    // from the allocation, so drawing passes there.
    for (int y = 0; y < oldHeight; ++y)
      std::memcpy(g_mask.buffer + static_cast<size_t>(y) * g_mask.pitch, oldBuffer + static_cast<size_t>(y) * oldPitch,
                  static_cast<size_t>(oldWidth));
    if (!Graphics_IsHardwareRunning()) {
      if (oldWorkMade) MemImgCopyRect(&g_mask.workImage, &oldWork, nullptr, 0, 0);
    } else if (Graphics_Hardware_MaskCopyOldSurfaces_Platform(oldWidth, oldHeight) < 0) {
      return fail();
    }
    dropOld();
  }
  return 0;
}

// Calling it again with a mask screen in place keeps the existing bytes, as Mask_CreateScreen only
// enlarges, and switches the mask back on.
int SetupMaskScreen() {
  if (!g_mask.initialised) return -1;
  Graphics_WaitWhileInactiveOutsidePump();
  int width, height;
  GetMainScreenSizeSetting(&width, &height);
  // A larger draw screen chosen before needs the mask to cover it: the work
  // image stands in for it, and drawing past the mask's edge would be lost.
  width = std::max(width, Graphics_CameraTarget.width);
  height = std::max(height, Graphics_CameraTarget.height);
  // A screen that could not be made is reported, and the mask stays off.
  if (Mask_CreateScreen(1, width, height) != 0) return -1;
  // Must precede SetMaskScreenUse, which puts the mask into effect only when created is set.
  g_mask.created = 1;
  SetMaskScreenUse(1);
  return 0;
}

int ReleaseMaskScreen() {
  if (!g_mask.initialised) return -1;
  // Done while the buffers still exist: the use change closes an open deferred bracket, which
  // needs the mask bytes and the work image to bring its drawing back to the screen.
  if (g_mask.use && g_mask.buffer) SetMaskScreenUse(0);
  FreeBuffers();
  g_mask.created = 0;
  g_mask.inEffect = 0;
  g_mask.pending = 0;
  g_mask.nesting = 0;
  g_mask.width = g_mask.height = g_mask.pitch = 0;
  // The use change above is skipped when the buffer was already gone, and the target could then
  // still point at the released work image.
  if (!Graphics_IsHardwareRunning()) Graphics_DrawState.softwareRenderTarget = DrawScreenImage();
  return 0;
}

int Mask_HasScreen() { return g_mask.buffer ? 1 : 0; }

MaskScreenBytes Mask_GetScreenBytes() { return {g_mask.buffer, g_mask.pitch, g_mask.width, g_mask.height}; }

int Mask_FreeScreenBuffers() {
  FreeBuffers();
  g_mask.width = g_mask.height = g_mask.pitch = 0;
  return 0;
}

int Mask_RecreateScreen() {
  // With created 0 this succeeds without making anything. Otherwise the screen is new and its
  // bytes are all 0; the earlier mask contents are not restored.
  if (Mask_CreateScreen(g_mask.created, Graphics_CameraTarget.width, Graphics_CameraTarget.height) != 0) return -1;
  if (g_mask.use && g_mask.buffer) SetMaskScreenUse(1);
  return 0;
}

// A missing mask screen or a handle without bytes counts as nothing to draw and returns 0; only a
// bad handle or an uninitialised module gives -1.
int DrawMaskAt(int x, int y, int maskHandle, int mode) {
  if (!g_mask.initialised) return -1;
  const MaskHandleEntry* entry = Entry(maskHandle);
  if (!entry) return -1;
  if (!g_mask.buffer || !entry->bytes) return 0;
  // Added in 64 bits and capped: x = 2147483600 with width 100 would pass INT32_MAX, so right
  // becomes 2147483647 instead of wrapping to a negative edge.
  const int64_t right = std::min<int64_t>(int64_t{x} + entry->width, INT32_MAX);
  const int64_t bottom = std::min<int64_t>(int64_t{y} + entry->height, INT32_MAX);
  GraphicsRect r = ClippedToDrawArea({x, y, static_cast<int32_t>(right), static_cast<int32_t>(bottom)});
  // The draw area may be that of a draw screen larger than the mask screen.
  const GraphicsRect screen{0, 0, g_mask.width, g_mask.height};
  Graphics_ClipRect(&r, &screen);
  if (r.left == r.right || r.top == r.bottom) return 0;
  const int w = r.right - r.left;
  for (int row = r.top; row < r.bottom; ++row) {
    uint8_t* to = g_mask.buffer + static_cast<size_t>(row) * g_mask.pitch + r.left;
    // The source start follows the clipping: with x = -10 and r.left = 0 the row is read from
    // column 10 of the handle's image.
    const uint8_t* from = entry->bytes + static_cast<size_t>(row - y) * entry->pitch + (r.left - x);
    // The modes work on bits, not on open or closed: 0xF0 AND 0x0F gives 0 and opens the pixel
    // though both bytes were closed, while OR gives 0xFF. An unknown mode changes nothing.
    switch (mode) {
      case 0:
        for (int i = 0; i < w; ++i) to[i] &= from[i];
        break;
      case 1:
        for (int i = 0; i < w; ++i) to[i] |= from[i];
        break;
      case 2: std::memcpy(to, from, static_cast<size_t>(w)); break;
      default: break;
    }
  }
  if (Graphics_IsHardwareRunning()) Graphics_Hardware_MaskUpdateTexture_Platform(&r);
  return 0;
}

int ClearMaskScreenTo(int flag) {
  if (!g_mask.initialised || !g_mask.buffer) return -1;
  Graphics_WaitWhileInactiveOutsidePump();
  // Only rows that the current draw target also has are filled in the buffer; mask rows below it
  // keep their bytes.
  const int rows = std::min(Graphics_CameraTarget.height, g_mask.height);
  if (rows > 0) std::memset(g_mask.buffer, flag ? 0xFF : 0, static_cast<size_t>(rows) * g_mask.pitch);
  if (Graphics_IsHardwareRunning()) Graphics_Hardware_MaskFill_Platform(flag);
  return 0;
}

int SetMaskScreenUse(int flag) {
  if (!g_mask.buffer) return -1;
  // Comes before the flags change, because closing consults inEffect: were that already 0, the
  // drawing waiting in the work image would be discarded instead of copied back.
  Mask_CloseDeferredBracket();
  g_mask.use = flag;
  g_mask.inEffect = flag != 0 && g_mask.created;
  if (Graphics_IsHardwareRunning()) Graphics_Hardware_MaskSetRenderTarget_Platform();
  else Graphics_DrawState.softwareRenderTarget = g_mask.inEffect ? &g_mask.workImage : DrawScreenImage();
  return 0;
}

int GetMaskScreenUseSetting() { return g_mask.use; }

int Mask_ResetUse() {
  g_mask.use = 1;
  g_mask.inEffect = 0;
  return 0;
}

int Mask_IsInEffect() { return g_mask.inEffect; }

// The work image first receives the current screen, so pixels the draw leaves alone are copied
// back unchanged. Only the outermost call's rect counts, so it has to cover what the nested draws
// touch.
int Mask_SaveBeforeDraw(GraphicsRect rect) {
  // An open deferred bracket holds nesting at 1; left open, it would make this call look nested
  // and its save would be skipped.
  Mask_CloseDeferredBracket();
  if (++g_mask.nesting != 1) return 0;
  const GraphicsRect r = ClippedToDrawArea(rect);
  if (Graphics_IsHardwareRunning()) {
    Graphics_Hardware_MaskSaveBeforeDraw_Platform(&r);
  } else if (g_mask.inEffect) {
    // Only what the work image holds.
    GraphicsRect inside = r;
    const GraphicsRect work{0, 0, g_mask.workImage.Width, g_mask.workImage.Height};
    Graphics_ClipRect(&inside, &work);
    if (MEMIMG* screen = DrawScreenImage(); screen && inside.left < inside.right && inside.top < inside.bottom)
      MemImgCopyRect(&g_mask.workImage, screen, &inside, inside.left, inside.top);
  }
  return 0;
}

int Mask_ApplyAfterDraw(GraphicsRect rect) {
  // With two nested pairs the first call takes the depth from 2 to 1 and returns, and the second
  // takes it from 1 to 0 and does the copy. Every call therefore needs its matching save.
  if (g_mask.nesting-- != 1) return 0;
  GraphicsRect r = ClippedToDrawArea(rect);
  if (r.left == r.right || r.top == r.bottom) return 0;
  if (Graphics_IsHardwareRunning()) {
    Graphics_Hardware_MaskApplyAfterDraw_Platform(&r);
    return 0;
  }
  MEMIMG* screen = DrawScreenImage();
  if (!g_mask.inEffect || !screen || !g_mask.buffer) return 0;
  // Only where the screen, the work image and the mask all have pixels.
  const GraphicsRect inside{0, 0, std::min({screen->Width, g_mask.workImage.Width, g_mask.width}),
                            std::min({screen->Height, g_mask.workImage.Height, g_mask.height})};
  Graphics_ClipRect(&r, &inside);
  // The pixel type only sets the copy width, as no colour is interpreted; pixel sizes other than 2
  // and 4 bytes copy nothing.
  switch (MemImgBytesPerPixel(screen)) {
    case 2: CopyOpenPixels<uint16_t>(r, screen); break;
    case 4: CopyOpenPixels<uint32_t>(r, screen); break;
    default: break;
  }
  return 0;
}

int Mask_OpenDeferredBracket() {
  if (!g_mask.inEffect || g_mask.pending) return 0;
  Mask_SaveBeforeDraw(Graphics_DrawState.drawArea);
  // Set after the save, which itself closes any pending bracket and would otherwise close this one
  // before it had begun.
  g_mask.pending = 1;
  return 0;
}

int Mask_CloseDeferredBracket() {
  if (!g_mask.pending) return 0;
  g_mask.pending = 0;
  // The area is read again here, so it must still be the one the bracket was opened with. If the
  // mask went out of effect meanwhile, nothing is copied and only the depth is reset.
  if (g_mask.inEffect) Mask_ApplyAfterDraw(Graphics_DrawState.drawArea);
  else g_mask.nesting = 0;
  return 0;
}

int Mask_CreateHandle() {
  if (!g_mask.initialised) return -1;
  return Handle_Create(HandleType_Mask, 0, -1);
}

int Mask_AllocData(int maskHandle, int width, int height, int asyncContext) {
  MaskHandleEntry* entry = Entry(maskHandle, asyncContext);
  if (!entry || width <= 0 || height <= 0) return -1;
  const int32_t pitch = (width + 3) / 4 * 4;
  const int64_t bytes = int64_t{pitch} * height;
  if (pitch <= 0 || bytes > INT32_MAX) return -1;
  // The new block is obtained before the old one is freed, so a failed allocation leaves the
  // handle's previous image intact.
  auto* data = static_cast<uint8_t*>(Memory_AllocZero(static_cast<size_t>(bytes), __FILE__, __LINE__));
  if (!data) return -1;
  if (entry->bytes) Memory_Free(entry->bytes);
  entry->bytes = data;
  entry->pitch = pitch;
  entry->width = width;
  entry->height = height;
  entry->made = 1;
  return 0;
}

int Mask_SetDataFromBaseImage(const BASEIMAGE* image, int x, int y, int maskHandle, int asyncContext) {
  MaskHandleEntry* entry = Entry(maskHandle, asyncContext);
  if (!entry || !entry->bytes || x < 0 || y < 0) return -1;
  const ColorFormat& f = image->Format;
  // Direct means that byte 0 of each pixel is already blue: 3 or 4 bytes per pixel with the blue
  // mask in the lowest byte. Any other layout goes through a temporary RGB24 copy.
  const bool direct = (f.BytesPerPixel == 3 || f.BytesPerPixel == 4) && f.Kind == ColorFormatKindPlain &&
                      f.ChannelCount == 0 && !f.IsFloat && f.RedMask == 0xFF0000 && f.GreenMask == 0xFF00 &&
                      f.BlueMask == 0xFF;
  BASEIMAGE converted{};
  const BASEIMAGE* from = image;
  if (!direct) {
    if (BaseImage_CreateRGB24(image->Width, image->Height, &converted) != 0) return -1;
    const GraphicsRect whole{0, 0, image->Width, image->Height};
    if (BaseImage_ConvertBlt(converted.Pixels, converted.Pitch, &converted.Format, image->Pixels, image->Pitch, &f,
                             nullptr, 0, nullptr, 0, 0, &whole, 0, 0, 0, 0, 0) < 0) {
      BaseImage_Release(&converted);
      return -1;
    }
    from = &converted;
  }
  const int bytesPerPixel = from->Format.BytesPerPixel;
  // The image is cut at the handle's edges: a 10-wide image at x = 60 in a 64-wide mask writes 4
  // columns. With x past the edge w is negative and the loop does not run.
  const int w = std::min(from->Width, entry->width - x), h = std::min(from->Height, entry->height - y);
  for (int row = 0; row < h; ++row) {
    const auto* pixel = static_cast<const uint8_t*>(from->Pixels) + static_cast<size_t>(row) * from->Pitch;
    uint8_t* to = entry->bytes + static_cast<size_t>(row + y) * entry->pitch + x;
    for (int i = 0; i < w; ++i) to[i] = pixel[i * bytesPerPixel];
  }
  if (from == &converted) BaseImage_Release(&converted);
  return 0;
}

int LoadMaskFromFile(const char* fileName) {
  if (!g_mask.initialised) return -1;
  const MemoryBuffer name = Graphics_WideFileName(fileName);
  if (!name) return -1;
  return Mask_LoadCore(reinterpret_cast<const wchar_t*>(name.get()), ASyncLoad_GetUseFlag());
}

namespace {

void LoadMaskAsync(ASyncLoadItem* item) {
  int offset = 0;
  // The parameters must be read in the order QueueMaskLoad put them: the handle, then the path.
  const int handle = ASyncLoad_GetInt(item->parameters, &offset);
  const wchar_t* path = ASyncLoad_GetString(item->parameters, &offset);
  const int result = Mask_LoadIntoHandle(handle, path, 1);
  // Stored before the load count drops, so the result is in place by the time the load counts as
  // finished. A failed load then deletes the handle the caller already holds.
  if (HandleHeader* header = Handle_GetHeader(handle)) header->loadResult = result < 0 ? -1 : 0;
  if (result < 0) Handle_DecASyncLoadCountAndDelete(handle);
  else Handle_DecASyncLoadCount(handle);
}

// The handle and the full path as queued work.
int QueueMaskLoad(int handle, const wchar_t* fileName) {
  wchar_t path[1024];
  if (File_ConvertFullPath(fileName, path, sizeof path, nullptr) < 0) return -1;
  // Raised before the work is queued, since a loader thread may run and lower the count before the
  // queue call returns. The failure branch below takes it back.
  Handle_IncASyncLoadCount(handle, -1);
  const int slot =
      Graphics_Image_QueueLoadWork(nullptr, 0, nullptr, 0, LoadMaskAsync, handle, [&](void* area, int* offset, void*, void*) {
        ASyncLoad_PutInt(area, offset, handle);
        ASyncLoad_PutString(area, offset, path);
      });
  if (slot < 0) {
    Handle_DecASyncLoadCount(handle);
    return -1;
  }
  Handle_SetASyncLoadItem(handle, slot);
  return 0;
}

}  // namespace

int Mask_LoadCore(const wchar_t* fileName, int async) {
  if (!g_mask.initialised) return -1;
  Graphics_WaitWhileInactiveOutsidePump();
  const int handle = Mask_CreateHandle();
  if (handle < 0) return -1;
  // With async set, only a failure to queue is reported here; a file that cannot be read shows up
  // later, in LoadMaskAsync. Either failure at this point deletes the new handle, so -1 leaves
  // none behind.
  if ((async ? QueueMaskLoad(handle, fileName) : Mask_LoadIntoHandle(handle, fileName, 0)) != 0) {
    Handle_Delete(handle);
    return -1;
  }
  return handle;
}

int Mask_LoadIntoHandle(int maskHandle, const wchar_t* fileName, int asyncContext) {
  if (!Entry(maskHandle, asyncContext)) return -1;
  BASEIMAGE image{};
  if (BaseImage_LoadWithDefaultParam(fileName, nullptr, 0, 0, 0, 0, 0, &image, nullptr, nullptr) != 0) return -1;
  // Each step runs only if the one before succeeded, and the image is released on every path from
  // here. A file that fails to load or convert leaves the handle's earlier bytes as they were.
  int result = BaseImage_ConvertToPlainFormat(&image, 1);
  if (result == 0) result = Mask_AllocData(maskHandle, image.Width, image.Height, asyncContext);
  if (result == 0) result = Mask_SetDataFromBaseImage(&image, 0, 0, maskHandle, asyncContext);
  BaseImage_Release(&image);
  return result;
}

// Either pointer may be null when only one dimension is wanted.
int GetMaskHandleSize(int* width, int* height, int maskHandle) {
  if (!g_mask.initialised) return -1;
  const MaskHandleEntry* entry = Entry(maskHandle);
  if (!entry) return -1;
  if (width) *width = entry->width;
  if (height) *height = entry->height;
  return 0;
}

int DeleteAllMaskHandles() {
  if (!g_mask.initialised) return -1;
  return Handle_DeleteAllOfType(HandleType_Mask, nullptr);
}
