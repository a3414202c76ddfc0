#pragma once
// Untextured 2D shapes: filled boxes, one-pixel lines, box outlines,
// triangles and free quadrangles into the vertex batch; circles, ellipses
// and their rings as points and rows of their own; and the draw screen's
// clear.
#include <cstdint>

struct GraphHandleEntry;
struct GraphicsRect;
struct TexturedQuadList;
struct Vertex2D;

int Graphics_D3D11_DrawFilledBoxShape(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D11_DrawLineShape(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D11_DrawLineBoxShape(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D11_DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill);
int Graphics_D3D11_DrawQuadShape(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 uint32_t color, int fill);
// The one-less flags draw the right or bottom half one pixel further in.
int Graphics_D3D11_DrawCircleShape(int x, int y, int r, uint32_t color, int fill, int rightOneLess, int bottomOneLess);
int Graphics_D3D11_DrawEllipseShape(int x, int y, int rx, int ry, uint32_t color, int fill, int rightOneLess,
                                    int bottomOneLess);
// Thickness 2 or more, else -1.
int Graphics_D3D11_DrawThickCircleShape(int x, int y, int r, uint32_t color, int thickness);
int Graphics_D3D11_DrawThickEllipseShape(int x, int y, int rx, int ry, uint32_t color, int thickness);
// The caller's vertices, textured by a piece of the graph or untextured.
int Graphics_D3D11_DrawVertexList2D(const Vertex2D* vertices, int count, int primitiveType, GraphHandleEntry* graph,
                                    int transparent, int settings3D, int piece, int unused1, int unused2);
// Quads of a one-piece graph (-1 for more pieces), with a blend graph or none.
int Graphics_D3D11_DrawGraphQuadList(const TexturedQuadList* list, GraphHandleEntry* graph,
                                     GraphHandleEntry* blendGraph);
// The vertex colour word times the screen colour code, in the device's byte order.
uint32_t Graphics_D3D11_ShapeColor(uint32_t screenColor);
// The draw screen (render target 0) to the background colour, or a part of it.
int Graphics_D3D11_ClearDrawScreen(const GraphicsRect* rect);
