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

// The three shared work buffers (index 0-2), grown to at least size bytes
// and never shrunk; buffer 1 holds the software rings' span table.
int Graphics_ReserveWorkBuffer(int index, int size);
void* Graphics_WorkBuffer(int index);
// At graphics shutdown.
void Graphics_FreeWorkBuffers();
