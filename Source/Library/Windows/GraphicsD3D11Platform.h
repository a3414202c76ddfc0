#pragma once
// The graphics core's draw state on the Direct3D 11 device: the draw area
// as viewport and screen matrix, the projection, the vertex colour, the
// colour offset, fog, and pixel reads of the draw screen.
#include <cstdint>

// The core's draw area: the viewport, and the matrix from pixels to clip
// space over it.
int Graphics_D3D11_SetDrawArea(int left, int top, int right, int bottom);
int Graphics_D3D11_ApplyProjection(const void* unused);
int Graphics_D3D11_ApplyDrawColor(int unused);
int Graphics_D3D11_SetDrawMode(int drawMode);
int Graphics_D3D11_SetDrawAddColor(int red, int green, int blue);
int Graphics_D3D11_SetFogEnable(int flag);
int Graphics_D3D11_SetFogMode(int mode);
int Graphics_D3D11_SetFogColor(int color);
int Graphics_D3D11_SetFogStartEnd(float start, float end);
// 0xFFRRGGBB of the draw screen's pixel; -1 outside it or when it cannot be read.
int Graphics_D3D11_GetScreenPixel(int x, int y);
