/*
 * Computes the corner positions and the texture and blend coordinates of a graph's pieces, ready
 * for a back end to copy into its vertices. A rectangle takes its coordinates from the piece, adds
 * blend coordinates and is then clipped, which must come last because it shifts all of them
 * together. A free quadrangle is placed by HardwareGraphDraw_PlaceInQuad, which also picks the
 * vertex order. The only shared state read is the current draw area.
 */
#include "Graphics/HardwareGraphDraw.h"

#include <initializer_list>

#include "Graphics/GraphicsDrawState.h"

// The two triangles share the edge between corners 1 and 2. The second table swaps two corners in
// each triangle, which reverses its turning direction.
const int HardwareGraphDraw_Forward[6] = {0, 1, 2, 3, 2, 1};
const int HardwareGraphDraw_Mirrored[6] = {0, 2, 1, 3, 1, 2};

// Without a usable blend graph the walk stays empty, and its Current() gives null.
HardwareBlendWalk HardwareGraphDraw_StartBlendWalk(const GraphHandleEntry* graph, const GraphHandleEntry* blendGraph) {
  HardwareBlendWalk walk;
  if (blendGraph && blendGraph->source && blendGraph->pieceCount > 0) {
    walk.graph = blendGraph;
    walk.advances = blendGraph->pieceCount == graph->pieceCount;
  }
  return walk;
}

void HardwareGraphDraw_RectangleUV(const GraphTexturePiece& p, HardwareGraphCorners* c) {
  const float u0 = p.vertices[0].u, u1 = p.vertices[1].u, v0 = p.vertices[0].v, v1 = p.vertices[2].v;
  const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
  for (int k = 0; k < 4; ++k) {
    c->u[k] = us[k];
    c->v[k] = vs[k];
  }
}

void HardwareGraphDraw_BlendUV(const GraphTexturePiece& p, const HardwareBlendWalk& walk, const float inverseSize[2],
                               HardwareGraphCorners* c) {
  const GraphTexturePiece* b = walk.Current();
  if (!b) return;
  for (int k = 0; k < 4; ++k) {
    // Measured from the blend piece's top-left corner: a piece corner at x = 64 with the blend
    // corner at 0 and a blend texture 256 wide gives 0.25.
    c->blendU[k] = (p.vertices[k].x - b->vertices[0].x) * inverseSize[0];
    c->blendV[k] = (p.vertices[k].y - b->vertices[0].y) * inverseSize[1];
  }
}

void HardwareGraphDraw_ClipRectangle(HardwareGraphCorners* c, const float bounds[4], float texelsPerPixelU,
                                     float texelsPerPixelV, const float blendInverseSize[2]) {
  const auto clip = [&](float* pos, float* tex, float* blend, float low, float high, float perPixel, float blendStep,
                        int a, int b) {
    for (int k : {a, b}) {
      float moved = 0;
      // A corner at 90 with a lower bound of 100 moves by 10; with perPixel at 256 its texture
      // coordinate grows by 10 / 256. Beyond the upper bound the movement is negative. A rectangle
      // wholly outside collapses onto the bound.
      if (pos[k] < low) moved = low - pos[k];
      else if (pos[k] > high) moved = high - pos[k];
      if (moved == 0) continue;
      pos[k] += moved;
      tex[k] += moved / perPixel;
      blend[k] += moved * blendStep;
    }
  };
  // Columns: corners 0 and 2 share x, 1 and 3; rows: 0 and 1, 2 and 3.
  for (int side : {0, 1}) {
    clip(c->x, c->u, c->blendU, bounds[0], bounds[2], texelsPerPixelU, blendInverseSize[0], side, side + 2);
    clip(c->y, c->v, c->blendV, bounds[1], bounds[3], texelsPerPixelV, blendInverseSize[1], side * 2, side * 2 + 1);
  }
}

bool HardwareGraphDraw_InsideDrawArea(const GraphicsRect& r) {
  const GraphicsRect& a = Graphics_DrawState.drawArea;
  return r.left >= a.left && r.top >= a.top && r.right <= a.right && r.bottom <= a.bottom;
}

// Touching edges count as outside here, while they still count as inside in
// HardwareGraphDraw_InsideDrawArea. A rectangle for which both give false crosses the border and
// needs clipping.
bool HardwareGraphDraw_OutsideDrawArea(const GraphicsRect& r) {
  const GraphicsRect& a = Graphics_DrawState.drawArea;
  return r.right <= a.left || r.bottom <= a.top || r.left >= a.right || r.top >= a.bottom;
}

const int* HardwareGraphDraw_PlaceInQuad(const GraphHandleEntry* graph, const GraphTexturePiece& p, const int q[8],
                                         float offset, HardwareGraphCorners* c) {
  const int x1 = q[0], y1 = q[1], x2 = q[2], y2 = q[3], x3 = q[4], y3 = q[5], x4 = q[6], y4 = q[7];
  const float w = graph->widthF, h = graph->heightF;
  // Corners on or above the anti-diagonal hang from the top-left corner, the
  // others from the bottom-right one.
  const auto frameA = [&](float px, float py, float* X, float* Y) {
    *X = x1 + offset + px * static_cast<float>(x2 - x1) / w + py * static_cast<float>(x3 - x1) / h;
    *Y = y1 + offset + px * static_cast<float>(y2 - y1) / w + py * static_cast<float>(y3 - y1) / h;
  };
  // On the anti-diagonal both frames give the same point between the top-right and bottom-left
  // corners, so the two halves join there.
  const auto frameB = [&](float px, float py, float* X, float* Y) {
    *X = x4 + offset + (px - w) * static_cast<float>(x4 - x3) / w + (py - h) * static_cast<float>(x4 - x2) / h;
    *Y = y4 + offset + (px - w) * static_cast<float>(y4 - y3) / w + (py - h) * static_cast<float>(y4 - y2) / h;
  };
  for (int k = 0; k < 4; ++k) {
    if (p.onOrAboveAntiDiagonal[k]) frameA(p.vertices[k].x, p.vertices[k].y, &c->x[k], &c->y[k]);
    else frameB(p.vertices[k].x, p.vertices[k].y, &c->x[k], &c->y[k]);
    c->u[k] = p.vertices[k].u;
    c->v[k] = p.vertices[k].v;
  }
  // The sign tells the turning direction of corners 0, 1 and 2: (0,0), (10,0), (0,10) gives 100,
  // so forward. With left and right exchanged it is -100, so mirrored; zero also takes the
  // mirrored order.
  const float cross = (c->x[1] - c->x[0]) * (c->y[2] - c->y[0]) - (c->y[1] - c->y[0]) * (c->x[2] - c->x[0]);
  return cross > 0 ? HardwareGraphDraw_Forward : HardwareGraphDraw_Mirrored;
}

HardwareGridRange HardwareGraphDraw_InsetRange(float start, float end, float pixels) {
  // A range from 0.25 to 0.75 over 500 pixels moves by 0.000001 at each end. A size of 0 moves
  // nothing and avoids the division.
  const float step = pixels != 0 ? (end - start) / pixels * 0.001f : 0.0f;
  return {start < 0.000001f ? start : start + step, end > 0.99999f ? end : end - step};
}
