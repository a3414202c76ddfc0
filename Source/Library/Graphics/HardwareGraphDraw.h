#pragma once
// What both hardware back ends' graph draws share: a piece's four corners
// on the screen with their texture and blend coordinates, the blend graph's
// piece walk, the clipping of a rectangle and the placement of a piece in a
// free quadrangle. The back ends write the corners into their own vertices.
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsRect.h"

// In the pieces' corner order: top-left, top-right, bottom-left, bottom-right.
struct HardwareGraphCorners {
  float x[4], y[4];
  float u[4], v[4];
  float blendU[4], blendV[4];
};

// The six vertices of two triangles, as corner numbers: facing forward, and
// with the triangles turned for a mirrored quadrangle.
extern const int HardwareGraphDraw_Forward[6];
extern const int HardwareGraphDraw_Mirrored[6];

// The blend graph's piece walk of one draw: the piece of the same index when
// both graphs have as many pieces, else always the first.
struct HardwareBlendWalk {
  const GraphHandleEntry* graph = nullptr;
  bool advances = false;
  int index = 0;
  const GraphTexturePiece* Current() const { return graph ? &graph->pieces[advances ? index : 0] : nullptr; }
};
// The walk over blendGraph for a draw of graph (none without pieces).
HardwareBlendWalk HardwareGraphDraw_StartBlendWalk(const GraphHandleEntry* graph, const GraphHandleEntry* blendGraph);

// A rectangle's texture coordinates: u from the left and right edges, v from
// the top and bottom.
void HardwareGraphDraw_RectangleUV(const GraphTexturePiece& piece, HardwareGraphCorners* corners);
// Blend coordinates follow the drawn image's own corners (the core keeps the
// blend graph at the image's origin); inverseSize is 1 / the blend texture's size.
void HardwareGraphDraw_BlendUV(const GraphTexturePiece& piece, const HardwareBlendWalk& walk,
                               const float inverseSize[2], HardwareGraphCorners* corners);
// A rectangle clipped against bounds (left, top, right, bottom); the texture
// coordinates move with the clipped distance over texels per pixel, the blend
// coordinates with it times the blend texture's inverse size.
void HardwareGraphDraw_ClipRectangle(HardwareGraphCorners* corners, const float bounds[4], float texelsPerPixelU,
                                     float texelsPerPixelV, const float blendInverseSize[2]);
bool HardwareGraphDraw_InsideDrawArea(const GraphicsRect& rect);
bool HardwareGraphDraw_OutsideDrawArea(const GraphicsRect& rect);

// A piece of a graph drawn into the quadrangle of whole-pixel corners
// (top-left, top-right, bottom-left, bottom-right as x, y pairs): each corner
// is placed by the affine frame of its triangle, moved by offset, with the
// piece's texture coordinates. Returns the vertex order that faces forward.
const int* HardwareGraphDraw_PlaceInQuad(const GraphHandleEntry* graph, const GraphTexturePiece& piece,
                                         const int quad[8], float offset, HardwareGraphCorners* corners);

// A free quadrangle's grid range of texture coordinates, moved inwards by
// 0.001 pixel except at the texture's own borders.
struct HardwareGridRange {
  float start, end;
};
HardwareGridRange HardwareGraphDraw_InsetRange(float start, float end, float pixels);
