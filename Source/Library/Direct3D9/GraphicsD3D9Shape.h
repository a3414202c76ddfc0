#pragma once
// Untextured 2D shapes on Direct3D 9: boxes and lines through the vertex
// batch, quadrangles, circles and ellipses (points and filled rows from the
// shared circle walk, rings from the core's span tables) drawn at once.
#include <cstdint>

int Graphics_D3D9_DrawFilledBoxShape(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D9_DrawLineShape(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D9_DrawLineBoxShape(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D9_DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill);
// Corners in perimeter order.
int Graphics_D3D9_DrawQuadShape(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                uint32_t color, int fill);
int Graphics_D3D9_DrawCircleShape(int x, int y, int r, uint32_t color, int fill, int rightOneLess, int bottomOneLess);
int Graphics_D3D9_DrawEllipseShape(int x, int y, int rx, int ry, uint32_t color, int fill, int rightOneLess,
                                   int bottomOneLess);
// Thickness 2 or more, else -1.
int Graphics_D3D9_DrawThickCircleShape(int x, int y, int r, uint32_t color, int thickness);
int Graphics_D3D9_DrawThickEllipseShape(int x, int y, int rx, int ry, uint32_t color, int thickness);
// The vertex colour of a shape: the batch colour's channels scaled by the
// screen colour's, the batch colour's alpha.
uint32_t Graphics_D3D9_ShapeColor(uint32_t screenColor);
