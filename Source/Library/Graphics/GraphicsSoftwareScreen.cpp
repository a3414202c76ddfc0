/*
 * Gives the software renderer its screen operations, gathered in one table of functions at the
 * end. Clearing and reading a pixel work on the current draw screen's memory image, while a read
 * lock gives a view into a graph or the back screen.
 */
#include "Graphics/GraphicsSoftwareScreen.h"

#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Image/BaseImage.h"
#include "Software/MemImg.h"
#include "Windows/GraphicsScreenWin.h"

namespace {

GraphicsDrawState& ds = Graphics_DrawState;

int Clear(const GraphicsRect* rect) {
  MEMIMG* target = Graphics_DrawSetting_DrawScreenMemImg();
  if (!target || !MemImgIsValid(target)) return 0;
  // The colour code is built for the target's own format.
  const uint32_t colour = MakeColorCodeForFormat(target->Base->ColorFormatDesc, ds.backgroundColor[0],
                                                 ds.backgroundColor[1], ds.backgroundColor[2], ds.backgroundColor[3]);
  MemImgClear(target, rect, colour);
  return 0;
}

int GetPixel(int x, int y) {
  const MEMIMG* target = Graphics_DrawSetting_DrawScreenMemImg();
  // The target may be smaller than the size the draw state knows.
  if (!target || x >= target->Width || y >= target->Height) return -1;
  const uint8_t* pixel = MemImgPixelAddress(target, x, y);
  switch (GetScreenColorBitDepth()) {
    // The screen depth and the target's pixel size must agree, or the read would have the wrong
    // width.
    case 16: return MemImgBytesPerPixel(target) == 2 ? *reinterpret_cast<const uint16_t*>(pixel) : -1;
    case 32: return MemImgBytesPerPixel(target) == 4 ? static_cast<int>(*reinterpret_cast<const uint32_t*>(pixel)) : -1;
    default: return -1;
  }
}

// The view is the image's own rows: nothing to copy, nothing to release.
int LockForRead(const GraphicsRect* rect, BASEIMAGE* view, int, GraphHandleEntry* graph, int, int, int, int) {
  // No graph means the back screen.
  const MEMIMG* image = graph ? &graph->memImg : ds.softwareBackScreen;
  if (!image || rect->right > image->Width || rect->bottom > image->Height) return -1;
  *view = BASEIMAGE{};
  view->Format = *image->Base->ColorFormatDesc;
  view->Width = rect->right - rect->left;
  view->Height = rect->bottom - rect->top;
  // The pitch stays that of the whole base image, so stepping down a row works for a partial
  // rectangle. The view is usable only while that image exists.
  view->Pitch = image->Base->Pitch;
  view->Pixels = MemImgPixelAddress(image, rect->left, rect->top);
  return 0;
}

int Unlock() { return 0; }

}  // namespace

// Filled by position, so the order must match the fields of GraphicsScreenBackend.
const GraphicsScreenBackend Graphics_Software_Screen = {
    Graphics_Software_Present_Platform, Clear, GetPixel, LockForRead, Unlock,
};
