#pragma once
// Flat-colour shapes on the draw screen: rectangles, lines, circles,
// ellipses, rings and triangles, through the hardware back end or the
// software renderer, with the mask bracket and the subtract emulation the
// graph draws have. Colours are screen colour codes.
#include <cstdint>

int DrawRectangleShape(int x1, int y1, int x2, int y2, uint32_t colour, int fill);
// Right and bottom exclusive.
int DrawFilledRectangleShape(int x1, int y1, int x2, int y2, uint32_t colour);
int DrawRectangleOutlineShape(int x1, int y1, int x2, int y2, uint32_t colour);
int DrawLineShape(int x1, int y1, int x2, int y2, uint32_t colour, int thickness);
int DrawThickLineShape(int x1, int y1, int x2, int y2, uint32_t colour, int thickness);
int DrawCircleShape(int x, int y, int radius, uint32_t colour, int fill, int thickness);
int DrawEllipseShape(int x, int y, int radiusX, int radiusY, uint32_t colour, int fill, int thickness);
int DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t colour, int fill);
// A rectangle of a graph in (r, g, b): 0, or -1 for an invalid graph or a
// rectangle not inside it. The draw state is the same afterwards.
int FillGraphRect(int graph, int x, int y, int width, int height, int red, int green, int blue, int alpha);

// One row of a ring's span table, one per scanline from 0 to the draw
// area's bottom - 1: its outer and inner extents.
struct ShapeSpanRow {
  int16_t outerLeft, outerRight, innerLeft, innerRight;
  uint16_t flags;  // bits 0-3: outer left, outer right, inner left, inner right set
};
static_assert(sizeof(ShapeSpanRow) == 10, "ten bytes a row");

// Fill a zeroed span table with a ring of that thickness around the circle
// or ellipse, on the rows inside the draw area: 0, or -1 (ellipse) when a
// radius of the ring is not above 0.
int Graphics_Draw_CircleThicknessSpans(int x, int y, int r, int thickness, ShapeSpanRow* table);
int Graphics_Draw_OvalThicknessSpans(int x, int y, int rx, int ry, int thickness, ShapeSpanRow* table);

// The three shared work buffers (index 0-2), grown to at least size bytes
// and never shrunk; buffer 1 holds the software rings' span table.
int Graphics_ReserveWorkBuffer(int index, int size);
void* Graphics_WorkBuffer(int index);
// At graphics shutdown.
void Graphics_FreeWorkBuffers();
