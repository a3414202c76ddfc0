#pragma once
// Rectangles shared with the software renderer.
#include <cstdint>

// Layout of the Windows RECT: right and bottom exclusive.
struct GraphicsRect {
  int32_t left, top, right, bottom;
};

// Clips rect to clip in place; an outside rectangle comes back empty. 0.
int Graphics_ClipRect(GraphicsRect* rect, const GraphicsRect* clip);
