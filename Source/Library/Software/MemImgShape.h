#pragma once
// The area every draw may write into.
#include <algorithm>

#include "Software/MemImg.h"

// DrawArea, kept inside the image as well, so that a draw area reaching past
// the image can never make a shape write outside its pixels. -1 when nothing
// can be drawn: an empty area, or a palette image, whose one-byte pixels the
// shape loops, which write whole pixel words, cannot address.
inline int MemImgShapeArea(const MEMIMG* image, GraphicsRect* area) {
  const GraphicsRect& drawArea = MemImgDrawState.DrawArea;
  area->left = std::max(drawArea.left, 0);
  area->top = std::max(drawArea.top, 0);
  area->right = std::min(drawArea.right, image->Width);
  area->bottom = std::min(drawArea.bottom, image->Height);
  if (image->Base->UsePalette || area->left >= area->right || area->top >= area->bottom) return -1;
  return 0;
}
