#pragma once
#include <cstdint>

#include "Software/MemImg.h"

// Draws the axis-aligned ellipse with centre (x, y) and radii rx, ry (only
// their magnitudes count; 0 draws nothing), clipped to DrawArea, through the
// blend kernel of the draw state: its one-pixel outline when fill is 0, else
// the filled figure, each pixel of which is blended once. Radii above 32,767
// draw nothing.
void MemImgEllipse(MEMIMG* image, int x, int y, int rx, int ry, uint32_t colour, int fill);
// The pixels MemImgEllipse's outline of radii rx, ry visits, as offsets
// from the centre, one call each (coinciding pixels more than once).
void MemImgEllipseOutlinePoints(int rx, int ry, void (*point)(void* context, int dx, int dy), void* context);
