#pragma once
#include <cstdint>

#include "Software/MemImg.h"

// One element of MemImgLineList; 24 bytes, no padding.
struct MemImgLineRecord {
  int32_t X1, Y1;  // start, drawn
  int32_t X2, Y2;  // end, never drawn
  uint32_t Color;  // raw pixel value of the destination's format
  int32_t Param;   // blend parameter of the caller's state; not read
};

// Draws from (x1, y1) up to, not including, (x2, y2), clipped to DrawArea,
// through the blend kernel of the draw state. The end point is left out so
// that lines joined end to start blend every shared corner once.
void MemImgLine(MEMIMG* image, int x1, int y1, int x2, int y2, uint32_t colour);
// The lines in array order, each blending onto the ones before.
void MemImgLineList(MEMIMG* image, const MemImgLineRecord* lines, int count);
