#pragma once
// Four-corner blit: the whole source drawn into a four-cornered shape as two
// textured triangles.
#include <cstdint>

#include "Software/MemImg.h"
#include "Software/MemImgTriangle.h"

struct MemImgQuadCorner {
  int32_t X, Y;  // destination pixel
};

// Corners receive the source's top-left, top-right, bottom-left and
// bottom-right corners, in that order. Fills the four triangle vertices, the
// texture running from (0, 0) to the source's width and height, and tells
// whether the shape's box (2 pixels before, 4 after its extremes) meets the
// draw area.
bool MemImgBlitQuadVertices(const MEMIMG* source, const MemImgQuadCorner* corners, MemImgTriangleVertex* vertices);

// Draws vertices 0-2 and then 1-3 through MemImgTriangle, so the diagonal from
// corner 1 to corner 2 may be drawn twice; the triangles check the images.
// Draws nothing when the box misses the draw area.
void MemImgBlitQuad(MEMIMG* destination, const MEMIMG* source, const MemImgQuadCorner* corners, int32_t transparency,
                    const MEMIMG* blendGraph);
