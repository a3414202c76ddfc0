#pragma once
#include <cstdint>

#include "Software/MemImg.h"

// Fills the rectangle (corners in any order; null = the whole image), clipped
// to DrawArea only, with a pixel value of the image's format through the
// blend kernel of the draw state. Palette, alpha and 8-bit images are skipped.
void MemImgFillRect(MEMIMG* image, const GraphicsRect* rect, uint32_t colour);
