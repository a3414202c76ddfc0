/*
 * Reads pixels back from the current draw screen or from a graph, and delivers them as a temporary
 * view, a copy in another image or graph, or a picture file. Copying into an image and saving to a
 * file both lock a rectangle with Graphics_Screen_LockForRead, use the BASEIMAGE view while it
 * lasts, then unlock. The flag g_readLocked records that one lock, so two views cannot be held at
 * once. Save functions taking a narrow file name convert it and pass on to their wide forms, which
 * check the rectangle before the saver is picked by kind.
 */
#include "Graphics/GraphicsCapture.h"

#include <algorithm>

#include "Core/Log.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/Mask.h"
#include "Image/BaseImage.h"
#include "Image/ImageBmp.h"
#include "Image/ImageDds.h"
#include "Image/ImageJpeg.h"
#include "Image/ImageLibPng.h"
#include "Text/Char.h"

namespace {

// 1 while the selected screen holds a read lock. One flag serves all callers, so a nested lock
// ends the outer view, and once the inner one has unlocked, the outer unlock does nothing.
int32_t g_readLocked;

GraphicsDrawState& ds = Graphics_DrawState;

// Right and bottom are exclusive and may equal the size, as in 0, 0, 640, 480 on a 640 by 480
// target. An empty or reversed rectangle fails.
bool Inside(int x1, int y1, int x2, int y2, int width, int height) {
  return x1 >= 0 && x1 < x2 && x2 <= width && y1 >= 0 && y1 < y2 && y2 <= height;
}

// Copies the view into image at (x, y), converting the format.
void CopyView(const BASEIMAGE& view, BASEIMAGE* image, int x, int y) {
  // The source rectangle counts from the view's own corner, not the screen's, so it starts at 0,
  // 0. The size of image is not passed on, so the caller must have checked that the view fits at
  // (x, y).
  const GraphicsRect whole{0, 0, view.Width, view.Height};
  BaseImage_ConvertBlt(image->Pixels, image->Pitch, &image->Format, view.Pixels, view.Pitch, &view.Format, nullptr, 0,
                       nullptr, x, y, &whole, 0, 0, 0, 0, 0);
}

// Quality and sampling reach only the JPEG saver and level only the PNG saver, so callers may pass
// fillers for settings their kind does not use.
int SaveView(const wchar_t* fileName, BASEIMAGE* view, int kind, int quality, int sampling, int level) {
  switch (kind) {
    case 0: return SaveBaseImageToBmp(fileName, view);
    case 1: return SaveBaseImageToJpeg(fileName, view, quality, sampling);
    case 2: return SaveBaseImageToPng(fileName, view, level);
    case 3: return SaveBaseImageToDds(fileName, view, 0, 1);
    default: return 0;  // no file of another kind, and no failure
  }
}

// Locks, saves and unlocks; the saver's result is the result.
int SaveRect(int handle, int x1, int y1, int x2, int y2, const wchar_t* fileName, int kind, int quality, int sampling,
             int level) {
  const GraphicsRect rect{x1, y1, x2, y2};
  BASEIMAGE view;
  // A graph is read at surface 0, mip level 0. For the draw screen the lock replaces the -1 values
  // with the current target's own surface and level.
  if (Graphics_Screen_LockForRead(&rect, &view, handle, handle == -1 ? -1 : 0, handle == -1 ? -1 : 0, 1, 0) != 0)
    return -1;
  // Kept in a variable so that a failed save still reaches the unlock.
  const int result = SaveView(fileName, &view, kind, quality, sampling, level);
  Graphics_Screen_UnlockForRead();
  return result;
}

// Every face and mip level of a graph with textures, read back level by
// level into one DDS file; the saver's result is the result.
int SaveWholeTextureDds(int handle, const GraphHandleEntry* entry, const wchar_t* fileName) {
  const GraphSourceImage* source = entry->source;
  const int faces = source->format.cubeMap ? 6 : 1;
  const int levels = std::max(source->mipLevels, 1);
  // A cube map with 3 levels needs 6 * 3 = 18 images, stored face by face with the levels of one
  // face together.
  const size_t count = static_cast<size_t>(faces) * levels;
  MemoryBuffer block = Memory_AllocBuffer(count * sizeof(BASEIMAGE), __FILE__, __LINE__);
  if (!block) {
    Log_AddUTF16(L"描画対象にできるグラフィックハンドル保存処理で使用する BASEIMAGE 構造体配列を保存するためのメモリの確保に失敗しました\n");
    return -1;
  }
  auto* images = reinterpret_cast<BASEIMAGE*>(block.get());
  std::fill(images, images + count, BASEIMAGE{});
  // Counts the images created so far, so an early exit releases those and no others.
  size_t made = 0;
  const auto releaseMade = [&] {
    for (size_t i = 0; i < made; ++i) BaseImage_Release(&images[i]);
  };
  for (int face = 0; face < faces; ++face) {
    for (int level = 0; level < levels; ++level) {
      GraphicsRect rect{0, 0, 0, 0};
      // Each level is read whole: level 1 of a 256 by 64 graph uses the rectangle 0, 0, 128, 32.
      Graphics_Image_GetMipLevelSize(entry->width, entry->height, level, &rect.right, &rect.bottom);
      BASEIMAGE view;
      if (Graphics_Screen_LockForRead(&rect, &view, handle, face, level, 1, 0) != 0) {
        releaseMade();
        return -1;
      }
      // Each level needs its own copy, because its view ends at the unlock while the DDS saver
      // takes all images together.
      if (BaseImage_CreateWithFormat(view.Width, view.Height, &view.Format, &images[made]) != 0) {
        Graphics_Screen_UnlockForRead();
        releaseMade();
        Log_AddUTF16(L"描画対象にできるグラフィックハンドル保存処理で使用するメモリの確保に失敗しました\n");
        return -1;
      }
      CopyView(view, &images[made++], 0, 0);
      Graphics_Screen_UnlockForRead();
    }
  }
  const int result = SaveBaseImageToDds(fileName, images, faces == 6, levels);
  releaseMade();
  return result;
}

}  // namespace

// Converts in two passes: the first has no destination and only yields the size, the second fills
// a buffer of that many bytes. A null name, a failed sizing or a failed allocation gives an empty
// buffer.
MemoryBuffer Graphics_WideFileName(const char* fileName) {
  if (!fileName) return {};
  const CharCodeFormat narrow = CharCode_GetNarrowFormat(), wide = CharCode_GetWideFormat();
  const int needed = CharCode_ConvertString(fileName, -1, narrow, nullptr, 0, wide);
  if (needed <= 0) return {};
  MemoryBuffer buffer = Memory_AllocBuffer(static_cast<uint64_t>(needed), __FILE__, __LINE__);
  if (buffer) CharCode_ConvertString(fileName, -1, narrow, buffer.get(), static_cast<size_t>(needed), wide);
  return buffer;
}

int ClearDrawScreenRect(const GraphicsRect* rect) {
  Mask_CloseDeferredBracket();
  if (rect && (rect->left < 0 || rect->top < 0)) rect = nullptr;
  Graphics_SelectedScreen().ClearDrawScreen(rect);
  return 0;
}

int ClearDrawScreenWhole() { return ClearDrawScreenRect(nullptr); }

int GetDrawScreenPixel(int x, int y) {
  if (x < 0 || y < 0 || x >= Graphics_CameraTarget.width || y >= Graphics_CameraTarget.height) return -1;
  return Graphics_SelectedScreen().GetDrawScreenPixel(x, y);
}

int Graphics_Screen_LockForRead(const GraphicsRect* rect, BASEIMAGE* view, int handle, int surface, int mipLevel,
                                int option1, int option2) {
  // Handle -1 takes render target slot 0 and overrides whatever surface and mipLevel were passed.
  // For a graph, -1 in either of them means 0.
  if (handle == -1) {
    handle = ds.renderTargets[0];
    surface = ds.renderTargetSurfaces[0];
    mipLevel = ds.renderTargetMipLevels[0];
  } else {
    if (surface == -1) surface = 0;
    if (mipLevel == -1) mipLevel = 0;
  }
  // With no graph behind the handle the limits are those of Graphics_CameraTarget. For a graph
  // they are those of the mip level, so level 1 of a 256 by 256 graph accepts at most 128 by 128.
  GraphHandleEntry* graph = handle >= 0 ? Graphics_Image_GetGraphEntry(handle, 0) : nullptr;
  int width = Graphics_CameraTarget.width, height = Graphics_CameraTarget.height;
  if (graph) Graphics_Image_GetMipLevelSize(graph->width, graph->height, mipLevel, &width, &height);
  // Checked before an older lock is given up, so a refused rectangle leaves an earlier view valid.
  if (!Inside(rect->left, rect->top, rect->right, rect->bottom, width, height)) return -1;
  // A second lock releases the first.
  if (g_readLocked) Graphics_Screen_UnlockForRead();
  if (Graphics_SelectedScreen().LockDrawScreenForRead(rect, view, handle, graph, surface, mipLevel, option1, option2) <
      0)
    return -1;
  // Set only on success: after a failed lock the flag is 0 and an unlock does nothing.
  g_readLocked = 1;
  return 0;
}

int Graphics_Screen_UnlockForRead() {
  if (g_readLocked) Graphics_SelectedScreen().UnlockDrawScreenForRead();
  g_readLocked = 0;
  return 0;
}

int Graphics_Screen_BltThroughReadLock(const GraphicsRect* rect, int handle, int surface, int mipLevel, int destX,
                                       int destY, int destination) {
  BASEIMAGE view{};
  if (Graphics_Screen_LockForRead(rect, &view, handle, surface, mipLevel, 1, 0) < 0) return -1;
  const GraphicsRect whole = {0, 0, view.Width, view.Height};
  // Held until the lock is released, then reduced to -1 for a negative result and 0 for any other.
  const int result =
      Graphics_Image_BltBaseImageToGraphBase(&whole, destX, destY, destination, &view, nullptr, 0, 0, 0, 0);
  Graphics_Screen_UnlockForRead();
  return result < 0 ? -1 : 0;
}

int GetDrawScreenBaseImage(int x1, int y1, int x2, int y2, BASEIMAGE* image) {
  return GetDrawScreenBaseImageAt(x1, y1, x2, y2, image, 0, 0);
}

int GetDrawScreenBaseImageAt(int x1, int y1, int x2, int y2, BASEIMAGE* image, int destX, int destY) {
  // A negative destination would write before the caller's pixels.
  if (x1 < 0 || y1 < 0 || x1 >= x2 || y1 >= y2 || destX < 0 || destY < 0) return -1;
  // Widened to 64 bits so that large values cannot wrap. With x1 10, x2 110 and destX 50 the image
  // must be at least 150 wide. The right and bottom limits on the screen are left to the lock.
  if (int64_t{x2} - x1 + destX > image->Width || int64_t{y2} - y1 + destY > image->Height) return -1;
  const GraphicsRect rect{x1, y1, x2, y2};
  BASEIMAGE view;
  if (Graphics_Screen_LockForRead(&rect, &view, -1, -1, -1, 1, 0) != 0) return -1;
  CopyView(view, image, destX, destY);
  Graphics_Screen_UnlockForRead();
  return 0;
}

int CaptureDrawScreenToGraph(int x1, int y1, int x2, int y2, int graph) {
  const GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(graph, 0);
  // The graph must match the rectangle exactly, since the copy starts at its 0, 0 and is meant to
  // fill it: 0, 0, 320, 240 needs a 320 by 240 graph.
  if (!entry || int64_t{x2} - x1 != entry->width || int64_t{y2} - y1 != entry->height) return -1;
  return Graphics_Image_BltScreenRectToGraph(ds.renderTargets[0], ds.renderTargetSurfaces[0],
                                             ds.renderTargetMipLevels[0], x1, y1, x2, y2, 0, 0, graph);
}

int SaveDrawScreenToJpeg(int x1, int y1, int x2, int y2, const char* fileName, int quality, int sampling) {
  // Kind 1 is JPEG, which does not use level, so -1 is a filler.
  return Graphics_SaveDrawScreen(x1, y1, x2, y2, fileName, 1, quality, sampling, -1);
}

int Graphics_SaveDrawScreen(int x1, int y1, int x2, int y2, const char* fileName, int kind, int quality,
                            int sampling, int level) {
  // Must stay alive until the wide function returns, as the pointer passed below points into this
  // buffer.
  const MemoryBuffer name = Graphics_WideFileName(fileName);
  if (!name) return -1;
  return Graphics_SaveDrawScreenW(x1, y1, x2, y2, reinterpret_cast<const wchar_t*>(name.get()), kind, quality,
                                  sampling, level);
}

int Graphics_SaveDrawScreenW(int x1, int y1, int x2, int y2, const wchar_t* fileName, int kind, int quality,
                             int sampling, int level) {
  if (!Inside(x1, y1, x2, y2, Graphics_CameraTarget.width, Graphics_CameraTarget.height)) return -1;
  return SaveRect(-1, x1, y1, x2, y2, fileName, kind, quality, sampling, level);
}

int SaveGraphToPng(int graph, int x1, int y1, int x2, int y2, const char* fileName, int level) {
  // Kind 2 is PNG; 80 and 1 only fill the JPEG settings.
  return Graphics_SaveGraph(graph, x1, y1, x2, y2, fileName, 2, 80, 1, level);
}

int Graphics_SaveGraph(int graph, int x1, int y1, int x2, int y2, const char* fileName, int kind, int quality,
                       int sampling, int level) {
  const MemoryBuffer name = Graphics_WideFileName(fileName);
  if (!name) return -1;
  return Graphics_SaveGraphW(graph, x1, y1, x2, y2, reinterpret_cast<const wchar_t*>(name.get()), kind, quality,
                             sampling, level);
}

int Graphics_SaveGraphW(int graph, int x1, int y1, int x2, int y2, const wchar_t* fileName, int kind, int quality,
                        int sampling, int level) {
  const GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(graph, 0);
  if (!entry || !Inside(x1, y1, x2, y2, entry->width, entry->height)) return -1;
  // Only the full rectangle of a graph with textures takes this route. A part of it, or a software
  // graph, goes through SaveRect, which stores surface 0, level 0 alone.
  if (kind == 3 && x1 == 0 && y1 == 0 && x2 == entry->width && y2 == entry->height &&
      entry->source->format.usesTextures)
    return SaveWholeTextureDds(graph, entry, fileName);
  return SaveRect(graph, x1, y1, x2, y2, fileName, kind, quality, sampling, level);
}
