#pragma once
// Graphs into the Direct3D 11 vertex batch: at their own size, stretched,
// rotated about a centre that keeps whole-pixel edges whole, or fast, and
// deformed into free quadrangles. Each texture piece becomes two triangles
// (a grid for a quadrangle that is no parallelogram).
struct GraphHandleEntry;
struct GraphTexturePiece;

int Graphics_D3D11_DrawGraphAt(int x, int y, float xf, float yf, GraphHandleEntry* graph, GraphHandleEntry* blendGraph,
                               int transparent, int integerPosition);
// x2 < x1 or y2 < y1 mirrors; -1 for an empty rectangle.
int Graphics_D3D11_DrawGraphStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                      GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent,
                                      int integerPosition);
// Mirrors only for reverseX / reverseY exactly 1; -1 for scale 0.
int Graphics_D3D11_DrawGraphRotated(int x, int y, float xf, float yf, double scale, double angle,
                                    GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent,
                                    int reverseX, int reverseY, int integerPosition);
int Graphics_D3D11_DrawGraphRotatedFast(int x, int y, float xf, float yf, float scale, float angle,
                                        GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent,
                                        int reverseX, int reverseY, int unused);
// Corners top-left, top-right, bottom-left, bottom-right.
int Graphics_D3D11_DrawGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                  GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent, int unused);
int Graphics_D3D11_DrawGraphQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                                 GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent, int unused);
// One piece into four corners; the draw is already prepared.
void Graphics_D3D11_DrawQuadTexturePiece(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                         const GraphTexturePiece* piece);
