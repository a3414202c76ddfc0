#pragma once
// Graphs into the Direct3D 9 vertex batch: at their own size, stretched,
// rotated about a centre that keeps whole-pixel edges whole, or fast,
// deformed into free quadrangles, and the caller's 2D vertex lists. The
// device samples pixel centres at whole coordinates, so every edge of a
// screen rectangle lies half a pixel up-left of the pixel border.
#include "Direct3D9/GraphicsD3D9Batch.h"

struct GraphHandleEntry;
struct GraphTexturePiece;
struct TexturedQuadList;
struct Vertex2D;

int Graphics_D3D9_DrawGraphAt(int x, int y, float xf, float yf, GraphHandleEntry* graph, GraphHandleEntry* blendGraph,
                              int transparent, int integerPosition);
// x2 < x1 or y2 < y1 mirrors; -1 for an empty rectangle.
int Graphics_D3D9_DrawGraphStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                     GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent,
                                     int integerPosition);
// Mirrors only for reverseX / reverseY exactly 1; -1 for scale 0.
int Graphics_D3D9_DrawGraphRotated(int x, int y, float xf, float yf, double scale, double angle,
                                   GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent, int reverseX,
                                   int reverseY, int integerPosition);
int Graphics_D3D9_DrawGraphRotatedFast(int x, int y, float xf, float yf, float scale, float angle,
                                       GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent,
                                       int reverseX, int reverseY, int unused);
// Corners top-left, top-right, bottom-left, bottom-right; mode 1 is the
// tile fill, whose corners lie on pixel borders.
int Graphics_D3D9_DrawGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent, int mode);
int Graphics_D3D9_DrawGraphQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                                GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent, int unused);
// One piece into four corners; the draw is already prepared. `simple` forbids the grid.
void Graphics_D3D9_DrawQuadTexturePiece(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                        const GraphTexturePiece* piece, int simple);
// The caller's vertices (in VERTEX2D layout) of a primitive type with the
// graph's piece or no texture, Gouraud-shaded.
int Graphics_D3D9_DrawVertexList2D(const Vertex2D* vertices, int count, int primitiveType, GraphHandleEntry* graph,
                                   int transparent, int mode, int, int, int piece);
// The same with the vertices placed as given, on the device's pixel centres
// (the filter layer's copies of a graph's pieces).
int Graphics_D3D9_DrawVertexList2DEx(const Vertex2D* vertices, int count, int primitiveType, GraphHandleEntry* graph,
                                     int transparent, int mode, int piece);
// Every quadrangle of the list as the graph's single piece.
int Graphics_D3D9_Batch_AddGraphQuads(const TexturedQuadList* list, GraphHandleEntry* graph,
                                      GraphHandleEntry* blendGraph);
// The 8 × 8 (at most 499 columns) grid of 2D textured vertices as indexed
// triangle strips; -1 for fewer than two rows or columns.
int Graphics_D3D9_DrawIndexedGrid(const D3D9TexturedVertex* vertices, int columns, int rows);
