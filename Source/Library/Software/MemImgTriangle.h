#pragma once
// The triangle rasteriser of the software renderer: 14.18 fixed-point set-up,
// edge walking and spans clipped to the draw area, shared by the flat-colour
// and the textured paths.
#include <algorithm>
#include <cstdint>

#include "Software/MemImg.h"

struct MemImgTriangleVertex {
  int32_t X, Y;  // destination pixel
  int32_t U, V;  // source pixel; flat triangles ignore it
};

// Fills one triangle (vertices in any order and winding). Without a source,
// with the colour, a pixel value of the destination's format, through the
// blend mode of the draw state; the flag and the blend graph serve textured
// triangles only.
void MemImgTriangle(MEMIMG* destination, const MEMIMG* source, const MemImgTriangleVertex* vertices,
                    int32_t transparent, const MEMIMG* blendGraph, uint32_t colour);

// 14.18 values wrap as 32-bit words; their integer part truncates toward zero.
constexpr int32_t MemImgTriangleOne = 0x40000;
inline int32_t MemImgTriangleInt(uint32_t fixed) { return static_cast<int32_t>(fixed) / MemImgTriangleOne; }

struct MemImgTriangleSegment {
  uint32_t StartX;   // 14.18
  int32_t StartRow;  // integer part of the start y
  uint32_t Step;     // x change per row, 14.18
  uint32_t Rows;
};

struct MemImgTriangleSetup {
  MemImgTriangleSegment Left[2], Right[2];
  int LeftSegments, RightSegments;
  // Source position per pixel to the right and per row down, and at the
  // interpolation origin (vertex of smallest x).
  int32_t Gux, Gvx, Guy, Gvy;
  int32_t OriginX, OriginY;
  uint32_t OriginU, OriginV;
};

// False when the triangle has no area. The gradients are computed only for
// textured triangles.
bool MemImgTriangleSetUp(const MemImgTriangleVertex* vertices, bool textured, MemImgTriangleSetup* setup);

// Calls span(y, x, count, u, v) for every row part inside the area, left to
// right from column x, with the source position (14.18) of its first pixel;
// the area must not reach outside the image. Every row of the triangle is
// stepped through, visible or not.
template <typename Span>
void MemImgTriangleWalk(const MemImgTriangleSetup& s, const GraphicsRect& area, Span&& span) {
  const MemImgTriangleSegment* left = s.Left;
  const MemImgTriangleSegment* right = s.Right;
  const MemImgTriangleSegment* const leftLast = s.Left + s.LeftSegments - 1;
  const MemImgTriangleSegment* const rightLast = s.Right + s.RightSegments - 1;
  uint32_t leftX = left->StartX, rightX = right->StartX;
  uint32_t leftRows = left->Rows, rightRows = right->Rows;
  int32_t y = left->StartRow;
  int32_t xs = MemImgTriangleInt(leftX);
  int32_t n = MemImgTriangleInt(rightX) - xs;
  for (;;) {
    if (xs < area.left) {
      n -= area.left - xs;
      xs = area.left;
    }
    ++n;
    if (y >= area.top && y < area.bottom && xs < area.right && n > 0) {
      const uint32_t dx = static_cast<uint32_t>(xs - s.OriginX), dy = static_cast<uint32_t>(y - s.OriginY);
      const uint32_t u = dx * static_cast<uint32_t>(s.Gux) + dy * static_cast<uint32_t>(s.Guy) + s.OriginU;
      const uint32_t v = dx * static_cast<uint32_t>(s.Gvx) + dy * static_cast<uint32_t>(s.Gvy) + s.OriginV;
      span(y, xs, std::min(n, area.right - xs), u, v);
    }
    rightX += right->Step;
    leftX += left->Step;
    xs = MemImgTriangleInt(leftX);
    n = MemImgTriangleInt(rightX) - xs;
    ++y;
    --leftRows;
    --rightRows;
    if (leftRows == 0) {
      if (left == leftLast) return;
      ++left;
      leftX = left->StartX;
      leftRows = left->Rows;
      xs = MemImgTriangleInt(leftX);
      y = left->StartRow;
      n = MemImgTriangleInt(rightX) - xs;
    }
    if (rightRows == 0) {
      if (right == rightLast) return;
      ++right;
      rightX = right->StartX;
      rightRows = right->Rows;
      n = MemImgTriangleInt(rightX) - xs;
    }
  }
}
