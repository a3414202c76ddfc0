#pragma once
// Graph draws with a twist of their own: a rectangle filled with a graph as
// scrolled, scaled and rotated tiles, a caller's list of 2D vertices, and the
// blend graph whose pixel values decide per pixel how much of each drawn
// graph shows.
#include <cstdint>

// 28 bytes, as the back ends take it.
struct Vertex2D {
  float x, y, z, rhw;
  uint8_t b, g, r, a;
  float u, v;
};
static_assert(sizeof(Vertex2D) == 28, "the back ends' vertex layout");

// 0, or -1 for an invalid graph; the draw area is the same afterwards.
int FillRectWithTiledGraph(int x1, int y1, int x2, int y2, int scrollX, int scrollY, double scale, double angle,
                           int graph, int transparent);
// Handle -5: no texture. The back end's result; 0 in software mode, which
// draws nothing.
int DrawVertexList2D(const Vertex2D* vertices, int count, int primitiveType, int graph, int transparent);
// The colour copy of the vertex lists, kept between draws, freed at the end
// of the graphics.
void Graphics_FreeVertexListBuffer();

// Per quad top-left, top-right, bottom-left, bottom-right; 16 bytes a vertex.
struct TexturedQuadVertex {
  float x, y, u, v;
};
struct TexturedQuadList {
  int32_t count;
  const TexturedQuadVertex* vertices;  // 4 x count
  int32_t graph;
  int32_t transparent;
};
// Hardware graphs only: the software renderer draws nothing and gives 0.
int DrawTexturedQuadList(const TexturedQuadList* list);
// Through a temporary graph of the image; 0 whatever the draw did.
struct BASEIMAGE;
int DrawBaseImageAt(int x, int y, const BASEIMAGE* image);

// Blend graph handle 0 or below: none. Kind 0: one parameter for the back
// end; kind 1: border parameter and range; kind 2: nothing.
int SetBlendGraphImage(int blendGraph, int kind, int parameter1 = 0, int parameter2 = 0);
int SetBlendGraphWipe(int blendGraph, int borderParam, int borderRange);
int Graphics_DrawSetting_SetBlendGraphParam(int blendGraph, int kind, const int* parameters);
// One draw through a wipe; the blend graph settings are the same afterwards.
int DrawGraphThroughBlendGraph(int x, int y, int graph, int transparent, int blendGraph, int borderParam,
                               int borderRange);
// A graph of the file's pixel values, made to serve as a blend graph.
int LoadBlendImageGraph(const char* fileName);

// The tiled fill's grid: n x n tiles of a W x H graph at scale k over the
// rectangle, centred on it, so that it covers it at any angle.
int Graphics_TiledFillCount(int x1, int y1, int x2, int y2, int width, int height, double scale);
