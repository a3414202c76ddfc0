#pragma once
// The hardware back ends' one-pixel-wide circles and ellipses, outline or
// filled, walked with integers on the CPU. The walk hands its pixels to the
// back end as single points and as horizontal rows, already cut to the draw
// area; the back end makes vertices of them.
#include <cstdint>

#include "Graphics/GraphicsRect.h"

class CircleRasterOutput {
 public:
  // An outline pixel inside the area; where two octants meet the same pixel
  // may come twice.
  virtual void Point(int x, int y) = 0;
  // A filled row from left to right, both inclusive and cut to the area.
  // The closing row of a wide ellipse may come with right = left - 2.
  virtual void Span(int row, int left, int right) = 0;

 protected:
  ~CircleRasterOutput() = default;
};

struct CircleRasterShape {
  int32_t x, y;
  int32_t radiusX, radiusY;  // the circle walk when both are the same and circle is set
  bool circle;
  bool fill;
  // Even-sized shapes: the right half one pixel further left, the bottom
  // half one pixel further up.
  bool rightOneLess, bottomOneLess;
};

// Each row of a filled shape takes only the first span that reaches it:
// rowDrawn holds one byte per row from 0 to the area's bottom - 1 and is
// cleared here. An ellipse with a radius of 0 draws nothing.
void CircleRaster_Draw(const CircleRasterShape& shape, const GraphicsRect& area, uint8_t* rowDrawn,
                       CircleRasterOutput& output);
