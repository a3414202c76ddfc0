#pragma once
// Graph draws: one pipeline (handle check with the pending load completed,
// draw area, inactive window, blend graph, 2D mode, subtract emulation) and
// then the hardware back end for texture graphs or the software renderer.
// 0 drawn (or nothing to draw), -1 failure. trans: use the graph's
// transparency; flips are 0 or 1.

int DrawGraphAt(int x, int y, int handle, int trans);
int DrawGraphAtF(float x, float y, int handle, int trans);
int DrawGraphStretched(int x1, int y1, int x2, int y2, int handle, int trans);
int DrawGraphStretchedF(float x1, float y1, float x2, float y2, int handle, int trans);
// Corners clockwise from the top-left.
int DrawGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int handle,
                   int trans);
int DrawGraphRotated(float x, float y, double scale, double angle, int handle, int trans, int flipX, int flipY);
int DrawGraphRotatedFast(float x, float y, float scale, float angle, int handle, int trans, int flipX, int flipY);
int DrawGraphRotatedPivot(int x, int y, int cx, int cy, double scaleX, double scaleY, double angle, int handle,
                          int trans, int flipX, int flipY);
int DrawGraphRotatedPivotFast(int x, int y, int cx, int cy, float scaleX, float scaleY, float angle, int handle,
                              int trans, int flipX, int flipY);
int DrawGraphFlipped(int x, int y, int handle, int trans, int flipX, int flipY);
int DrawGraphFlippedF(float x, float y, int handle, int trans, int flipX, int flipY);
int DrawGraphRect(int x, int y, int sourceX, int sourceY, int width, int height, int handle, int trans, int flipX,
                  int flipY);
int DrawGraphRectF(float x, float y, int sourceX, int sourceY, int width, int height, int handle, int trans,
                   int flipX, int flipY);
int DrawGraphRectStretchedF(float x1, float y1, float x2, float y2, int sourceX, int sourceY, int width, int height,
                            int handle, int trans);

// The steps every draw shares before its own: the draw area, the inactive
// window, the graph (its pending load completed), the blend graph, the
// graph's movie frame and the 2D mode. 1 to draw, with the graph and the
// blend graph (null without one) filled in; 0 for nothing to draw; -1 for a
// refusal.
struct GraphHandleEntry;
struct GraphDrawTarget {
  GraphHandleEntry* graph;
  GraphHandleEntry* blend;
};
int Graphics_Draw_Prepare(int handle, GraphDrawTarget* target);

// Four-corner core: eight floats clockwise; cornerFlag 1 for the corners of a
// rotated rectangle, 0 for a free quadrangle.
int Graphics_Draw_GraphQuadBase(const float* corners, int handle, int trans, int cornerFlag);
// With a hardware back end 0; otherwise -1 unless the blend graph resolves
// and is at least as large as the graph of `handle`.
int Graphics_DrawSetting_CheckBlendGraphSoftware(int handle);
