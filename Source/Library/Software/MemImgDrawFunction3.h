#pragma once
#include <cstdint>

#include "Software/MemImg.h"

// Draws the axis-aligned ellipse with centre (x, y) and radii rx, ry (only
// their magnitudes count; 0 draws nothing), clipped to DrawArea, through the
// blend kernel of the draw state: its one-pixel outline when fill is 0, else
// the filled figure, each pixel of which is blended once. Radii above 32,767
// draw nothing.
void MemImgEllipse(MEMIMG* image, int x, int y, int rx, int ry, uint32_t colour, int fill);
