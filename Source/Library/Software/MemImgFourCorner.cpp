/*
 * Maps a whole source image onto four destination corners and draws it as two triangles. The
 * vertices are ordered as a strip, so both triangles come from one array of four.
 */
#include "Software/MemImgFourCorner.h"

#include <algorithm>

bool MemImgBlitQuadVertices(const MEMIMG* source, const MemImgQuadCorner* corners, MemImgTriangleVertex* vertices) {
  int32_t minX = corners[0].X, maxX = corners[0].X, minY = corners[0].Y, maxY = corners[0].Y;
  for (int i = 1; i < 4; ++i) {
    minX = std::min(minX, corners[i].X);
    maxX = std::max(maxX, corners[i].X);
    minY = std::min(minY, corners[i].Y);
    maxY = std::max(maxY, corners[i].Y);
  }
  // The margins wrap rather than overflow at the ends of the 32-bit range.
  const auto offset = [](int32_t value, uint32_t by) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) + by);
  };
  // Corners with x from 10 to 20 give a box from 8 to 24. The box only decides whether to draw;
  // the vertices keep their unclipped positions.
  GraphicsRect box{offset(minX, static_cast<uint32_t>(-2)), offset(minY, static_cast<uint32_t>(-2)),
                   offset(maxX, 4), offset(maxY, 4)};
  Graphics_ClipRect(&box, &MemImgDrawState.DrawArea);

  const int32_t w = source->Width, h = source->Height;
  const int32_t texture[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
  for (int i = 0; i < 4; ++i) vertices[i] = {corners[i].X, corners[i].Y, texture[i][0], texture[i][1]};
  return box.left != box.right && box.top != box.bottom;
}

void MemImgBlitQuad(MEMIMG* destination, const MEMIMG* source, const MemImgQuadCorner* corners, int32_t transparency,
                    const MEMIMG* blendGraph) {
  MemImgTriangleVertex vertices[4];
  if (!MemImgBlitQuadVertices(source, corners, vertices)) return;
  MemImgTriangle(destination, source, vertices, transparency, blendGraph, 0);
  // Starting one vertex later reuses corners 1 and 2 as the shared edge and adds corner 3.
  MemImgTriangle(destination, source, vertices + 1, transparency, blendGraph, 0);
}
