/*
 * Draws image graphs at a point, stretched, as a free quadrangle, rotated, mirrored or cut to a
 * source rectangle, through the hardware back end or the software renderer. The basic draws first
 * have the handle resolved into a GraphDrawTarget, then pass bounds and two draw callables to a
 * shared bracket, where the graph's own format picks the renderer. The mirrored, pivoted and
 * rectangle draws work out new coordinates and mostly end in those basic draws. The draw area and
 * the blend graph are global state, so a draw that narrows the area has to put it back before
 * returning.
 */
#include "Graphics/GraphicsDraw.h"

#include <algorithm>
#include <cmath>

#include "Core/BaseFunc.h"
#include "Core/Handle.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsBracket.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Windows/GraphicsDispatchWin.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsTiledFill.h"
#include "Graphics/Mask.h"
#include "Movie/Movie.h"
#include "Software/MemImgBlit.h"
#include "Software/MemImgFourCorner.h"
#include "Software/MemImgRotate.h"
#include "Software/MemImgStretch.h"

namespace {

// Reads through source without a test, so callers must know it is set: the preparation step
// refuses a graph without one, and DrawGraphRectF tests it itself.
bool IsTextureGraph(const GraphHandleEntry* graph) { return graph->source->format.usesTextures != 0; }

// The draw inside the mask bracket and the subtract emulation when they are
// needed: texture graphs go to the back end, others to the software renderer.
template <class Bounds, class Hardware, class Software>
int Run(const GraphDrawTarget& t, Bounds bounds, Hardware hardware, Software software,
        GraphicsBoundsClamp clamp = GraphicsBoundsClamp::ToDrawArea) {
  // The choice follows the graph's format, not whether hardware is running. The bracket is given
  // the same flag, so its own work matches the renderer that draws. Bounds go in as a callable,
  // not as a finished rectangle.
  const bool texture = IsTextureGraph(t.graph);
  return Graphics_DrawBracketed(bounds, texture, [&] { return texture ? hardware() : software(); }, clamp);
}

// Null while no software target is set; each software helper below turns that into -1 before it
// touches a pixel.
MEMIMG* SoftwareTarget() { return Graphics_DrawState.softwareRenderTarget; }
// The address of the blend graph's memory image, or null when no blend graph is set. It points
// into the handle entry, so it is only good for the draw at hand.
const MEMIMG* SoftwareBlend(const GraphDrawTarget& t) { return t.blend ? &t.blend->memImg : nullptr; }

int SoftwareDrawGraph(int x, int y, const GraphDrawTarget& t, int trans) {
  if (!SoftwareTarget()) return -1;
  MemImgBlit(SoftwareTarget(), &t.graph->memImg, x, y, trans, SoftwareBlend(t));
  return 0;
}

// The corners are passed on unsorted. x1 greater than x2, or y1 greater than y2, is how the
// mirrored draws ask for a flip, so sorting them here would lose it.
int SoftwareDrawStretched(int x1, int y1, int x2, int y2, const GraphDrawTarget& t, int trans) {
  if (!SoftwareTarget()) return -1;
  const GraphicsRect rect = {x1, y1, x2, y2};
  MemImgBlitStretch(SoftwareTarget(), &t.graph->memImg, &rect, trans, SoftwareBlend(t));
  return 0;
}

// The position loses its fraction here, and the one scale serves both axes. Unlike the other
// software helpers this one returns the blit's own result.
int SoftwareDrawRotated(float x, float y, float scale, float angle, const GraphDrawTarget& t, int trans, int flipX,
                        int flipY) {
  if (!SoftwareTarget()) return -1;
  return MemImgBlitRotate(SoftwareTarget(), &t.graph->memImg, static_cast<int32_t>(x), static_cast<int32_t>(y), angle,
                          scale, scale, trans, flipX, flipY, SoftwareBlend(t));
}

// Corners top-left, top-right, bottom-left, bottom-right.
int SoftwareDrawQuad(const float* c, const GraphDrawTarget& t, int trans) {
  if (!SoftwareTarget()) return -1;
  MemImgQuadCorner corners[4];
  // Casting cuts towards zero, so a corner at 10.9 lands on 10 and one at -0.5 on 0.
  for (int i = 0; i < 4; ++i)
    corners[i] = {static_cast<int32_t>(c[2 * i]), static_cast<int32_t>(c[2 * i + 1])};
  MemImgBlitQuad(SoftwareTarget(), &t.graph->memImg, corners, trans, SoftwareBlend(t));
  return 0;
}

// Bounds need left <= right and top <= bottom, while stretched draws may come with swapped
// corners: (30, 5, 10, 25) gives {10, 5, 30, 25}.
GraphicsRect Ordered(int x1, int y1, int x2, int y2) {
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// The bounding box of a rotated graph widened by 5 pixels.
template <typename Real>
GraphicsRect RotatedBounds(const GraphHandleEntry* g, int ix, int iy, Real scale, Real s, Real c) {
  // Integer halves put the odd pixel on the right and bottom: a width of 5 gives corners at -2 and
  // 3 around the centre, which still span 5.
  const int hw = g->width / 2, hh = g->height / 2;
  const Real us[2] = {static_cast<Real>(-hw), static_cast<Real>(g->width - hw)};
  const Real vs[2] = {static_cast<Real>(-hh), static_cast<Real>(g->height - hh)};
  Real minX = 0, minY = 0, maxX = 0, maxY = 0;
  // Bit 0 of i picks left or right and bit 1 top or bottom, so the four passes visit each corner
  // once. The first pass sets all four limits; without the i == 0 tests the zeros they start from
  // would count as a point of the graph.
  for (int i = 0; i < 4; ++i) {
    const Real u = us[i & 1], v = vs[i >> 1];
    const Real px = ix + (u * c - v * s) * scale, py = iy + (v * c + u * s) * scale;
    if (i == 0 || px < minX) minX = px;
    if (i == 0 || px > maxX) maxX = px;
    if (i == 0 || py < minY) minY = py;
    if (i == 0 || py > maxY) maxY = py;
  }
  return {static_cast<int>(minX - 5), static_cast<int>(minY - 5), static_cast<int>(maxX + 5),
          static_cast<int>(maxY + 5)};
}

// Sets the draw area straight, without the setter's other effects.
void PutDrawArea(const GraphicsRect& r) {
  // The area is held as integers here and as floats in the camera target, and the software
  // renderer is told as well when no hardware runs. All of them have to change together, or
  // clipping and drawing would disagree.
  Graphics_DrawState.drawArea = r;
  float* f = Graphics_CameraTarget.drawArea;
  f[0] = static_cast<float>(r.left), f[1] = static_cast<float>(r.top);
  f[2] = static_cast<float>(r.right), f[3] = static_cast<float>(r.bottom);
  // A rectangle turned inside out counts as empty too: left 50 with right 40 sets the flag.
  // Graphics_Draw_Prepare reads it and ends the draw with 0, which is how a clipped-away
  // DrawGraphRect draws nothing.
  Graphics_CameraTarget.drawAreaEmpty = r.left >= r.right || r.top >= r.bottom;
  if (!Graphics_IsHardwareRunning()) MemImgSetDrawArea(&r);
}

// The source rectangle cut to the graph: outside it lie other graphs'
// pixels of a shared image. False when nothing is left.
bool CutToGraph(const GraphHandleEntry* g, int sourceX, int sourceY, int width, int height, GraphicsRect* rect) {
  *rect = {sourceX, sourceY, sourceX + width, sourceY + height};
  const GraphicsRect whole = {0, 0, g->width, g->height};
  // A source of -4 with width 20 on a graph 100 wide becomes 0 to 16. Callers compare rect->left
  // with the sourceX they asked for to learn how far the visible part has moved.
  Graphics_ClipRect(rect, &whole);
  return rect->right > rect->left && rect->bottom > rect->top;
}

// A graph of the source rectangle cut to the graph, drawn and deleted.
template <class Draw>
int DrawDerived(int sourceX, int sourceY, int width, int height, int handle, Draw draw) {
  // Returns -1 for a bad handle or a failed derivation, 0 when the rectangle misses the graph,
  // otherwise the draw's result. The callable receives the derived handle and the pixels cut from
  // the left and top, both 0 when nothing was cut there.
  const GraphHandleEntry* g = Graphics_Image_GetGraphEntry(handle, 0);
  if (!g) return -1;
  GraphicsRect rect;
  if (!CutToGraph(g, sourceX, sourceY, width, height, &rect)) return 0;
  const int derived = DeriveGraphFromRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, handle);
  if (derived < 0) return -1;
  const int result = draw(derived, static_cast<float>(rect.left - sourceX), static_cast<float>(rect.top - sourceY));
  // The derived graph lives for this one draw. The result is kept first so that the deletion runs
  // whether the draw succeeded or not.
  Handle_Delete(derived);
  return result;
}

// Angles beyond 10 radians either way take the BaseFunc routine, the rest the fast one. Exactly 10
// still goes the fast way.
void SinCosFast(float angle, float* s, float* c) {
  if (std::fabs(angle) > 10.0f) BaseFunc_SinCosF(angle, s, c);
  else FastSinCos(angle, s, c);
}

// The pivot draws, double or single precision.
template <typename Real, bool Fast>
int RotatedPivotCore(float x, float y, float cx, float cy, Real kx, Real ky, Real angle, int handle, int trans,
                     int flipX, int flipY) {
  // Picks the cheapest draw that can show the request: a quadrangle for rotation with scaling, a
  // centred rotation for rotation alone, a stretch for scaling alone, and a plain or mirrored draw
  // for neither. (cx, cy) is the point inside the unscaled graph that lands on (x, y).
  const GraphHandleEntry* g = Graphics_Image_GetGraphEntry(handle, 0);
  if (!g) return -1;
  const float w = g->widthF, h = g->heightF;
  float s = 0, c = 1;
  if (angle != 0) {
    if constexpr (Fast) SinCosFast(static_cast<float>(angle), &s, &c);
    else BaseFunc_SinCosF(static_cast<float>(angle), &s, &c);
  }
  // The corners are scaled around the pivot first and rotated afterwards. With unequal scales the
  // order matters, since rotating first would shear the picture. A scale of 1 on both axes skips
  // this branch.
  if (angle != 0 && (kx != 1 || ky != 1)) {
    const float l = static_cast<float>(-cx * kx), r = static_cast<float>((w - cx) * kx);
    const float t = static_cast<float>(-cy * ky), b = static_cast<float>((h - cy) * ky);
    const float us[4] = {l, r, l, r}, vs[4] = {t, t, b, b};  // TL, TR, BL, BR
    float quad[8];
    for (int i = 0; i < 4; ++i) {
      // The outline stays put and only the slot changes, as the slot decides which corner of the
      // picture is shown there. With flipX alone the left top position (i = 0) goes to slot 1,
      // top-right; with both flips it goes to slot 3, bottom-right.
      const int j = (flipX ? i ^ 1 : i) ^ (flipY ? 2 : 0);
      quad[2 * j] = us[i] * c - vs[i] * s + x;
      quad[2 * j + 1] = vs[i] * c + us[i] * s + y;
    }
    // Direct3D 9 places integer draws half a pixel up-left.
    if (Graphics_DrawState.deviceCapsFlag == 0 && Graphics_IsHardwareRunning())
      for (float& v : quad) v -= 0.5f;
    // Clockwise for the base: TL, TR, BR, BL.
    const float clockwise[8] = {quad[0], quad[1], quad[2], quad[3], quad[6], quad[7], quad[4], quad[5]};
    return Graphics_Draw_GraphQuadBase(clockwise, handle, trans, 1);
  }
  if (angle != 0) {
    // The rotated draw turns a graph around its centre, so the centre's offset from the pivot is
    // rotated to find where it goes. For a 100 by 50 graph with pivot (0, 0) and a quarter turn (s
    // = 1, c = 0) the offset (50, 25) becomes (-25, 50). The scale is 1 on this path, so the
    // offset needs no scaling.
    const float rx = w * 0.5f - cx, ry = h * 0.5f - cy;
    const float px = rx * c - ry * s + x, py = ry * c + rx * s + y;
    if constexpr (Fast) return DrawGraphRotatedFast(px, py, 1.0f, static_cast<float>(angle), handle, trans, flipX, flipY);
    else return DrawGraphRotated(px, py, 1.0, angle, handle, trans, flipX, flipY);
  }
  if (kx != 1 || ky != 1) {
    // The pivot stays fixed while the edges move away from it: x = 100, cx = 10, kx = 2 and a
    // width of 50 give left 80 and right 180. Swapping the edges in the call below mirrors the
    // picture inside the same outline.
    const float left = static_cast<float>(x - kx * cx), right = static_cast<float>(left + w * kx);
    const float top = static_cast<float>(y - ky * cy), bottom = static_cast<float>(top + h * ky);
    return DrawGraphStretchedF(flipX ? right : left, flipY ? bottom : top, flipX ? left : right, flipY ? top : bottom,
                               handle, trans);
  }
  return DrawGraphFlippedF(x - cx, y - cy, handle, trans, flipX, flipY);
}

}  // namespace

// Returns 1 when the draw may go on, 0 when the draw area is empty and -1 on failure; callers hand
// back anything not above 0 unchanged. The empty area is tested first, so the handle is not looked
// at in that case. After a 1, t->graph and its source are set, while t->blend may be null.
int Graphics_Draw_Prepare(int handle, GraphDrawTarget* t) {
  if (Graphics_CameraTarget.drawAreaEmpty) return 0;
  // Comes before the lookup, so no entry pointer is held across the wait.
  Graphics_WaitWhileInactiveOutsidePump();
  t->graph = Graphics_Image_GetGraphEntry(handle, 0);
  if (!t->graph || !t->graph->source) return -1;
  t->blend = nullptr;
  if (Graphics_DrawState.blendGraph > 0) {
    t->blend = Graphics_Image_GetGraphEntry(Graphics_DrawState.blendGraph, 0);
    if (Graphics_DrawSetting_CheckBlendGraphSoftware(handle) != 0) return -1;
  }
  // A refused draw leaves the movie where it was.
  if (t->graph->source->movieHandle >= 0) Movie_UpdateFrame(t->graph->source->movieHandle, 0);
  // Hardware draws here need the 2D state; it is only entered when not already in effect. Standing
  // last, it is not reached by a refused draw.
  if (!Graphics_CameraTarget.mode2D && Graphics_IsHardwareRunning()) Graphics_DrawSetting_Begin2D();
  return 1;
}

int Graphics_DrawSetting_CheckBlendGraphSoftware(int handle) {
  // The size rule binds the software renderer only. There the blend graph must cover the drawn
  // graph on both axes: equal sizes pass, but a 64 by 32 blend graph for a 64 by 64 graph gives
  // -1. A handle that does not resolve gives -1 too.
  if (Graphics_IsHardwareRunning()) return 0;
  const GraphHandleEntry* blend = Graphics_Image_GetGraphEntry(Graphics_DrawState.blendGraph, 0);
  const GraphHandleEntry* graph = Graphics_Image_GetGraphEntry(handle, 0);
  if (!blend || !graph) return -1;
  return blend->width < graph->width || blend->height < graph->height ? -1 : 0;
}

int DrawGraphAt(int x, int y, int handle, int trans) {
  if (!Graphics_DrawState.graphicsInitialised) return -1;
  GraphDrawTarget t;
  const int ready = Graphics_Draw_Prepare(handle, &t);
  if (ready <= 0) return ready;
  return Run(
      t, [&] { return GraphicsRect{x, y, x + t.graph->width, y + t.graph->height}; },
      [&] {
        return Graphics_Hardware_DrawGraph_Platform(x, y, static_cast<float>(x), static_cast<float>(y), t.graph,
                                                    t.blend, trans, 1);
      },
      [&] { return SoftwareDrawGraph(x, y, t, trans); });
}

int DrawGraphAtF(float x, float y, int handle, int trans) {
  GraphDrawTarget t;
  const int ready = Graphics_Draw_Prepare(handle, &t);
  if (ready <= 0) return ready;
  // The whole-pixel position serves the bounds and the software renderer; the hardware gets the
  // fractional one as well. The last argument to the platform call is 0 here and 1 in the integer
  // version.
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  return Run(
      t, [&] { return GraphicsRect{ix, iy, ix + t.graph->width, iy + t.graph->height}; },
      [&] { return Graphics_Hardware_DrawGraph_Platform(ix, iy, x, y, t.graph, t.blend, trans, 0); },
      [&] { return SoftwareDrawGraph(ix, iy, t, trans); });
}

int DrawGraphStretched(int x1, int y1, int x2, int y2, int handle, int trans) {
  GraphDrawTarget t;
  const int ready = Graphics_Draw_Prepare(handle, &t);
  if (ready <= 0) return ready;
  return Run(
      t, [&] { return Ordered(x1, y1, x2, y2); },
      [&] {
        return Graphics_Hardware_DrawGraphStretched_Platform(x1, y1, x2, y2, static_cast<float>(x1),
                                                             static_cast<float>(y1), static_cast<float>(x2),
                                                             static_cast<float>(y2), t.graph, t.blend, trans, 1);
      },
      [&] { return SoftwareDrawStretched(x1, y1, x2, y2, t, trans); });
}

int DrawGraphStretchedF(float x1, float y1, float x2, float y2, int handle, int trans) {
  GraphDrawTarget t;
  const int ready = Graphics_Draw_Prepare(handle, &t);
  if (ready <= 0) return ready;
  // Truncated copies for the bounds and the software renderer, so a stretch from 10.2 to 20.8
  // covers 10 to 20 there, while the hardware keeps the fractions.
  const int i1 = static_cast<int>(x1), j1 = static_cast<int>(y1), i2 = static_cast<int>(x2), j2 = static_cast<int>(y2);
  return Run(
      t, [&] { return Ordered(i1, j1, i2, j2); },
      [&] {
        return Graphics_Hardware_DrawGraphStretched_Platform(i1, j1, i2, j2, x1, y1, x2, y2, t.graph, t.blend, trans,
                                                             0);
      },
      [&] { return SoftwareDrawStretched(i1, j1, i2, j2, t, trans); });
}

// Takes the corners clockwise from top-left. cornerFlag reaches only the hardware call: the pivot
// draws pass 1, DrawGraphQuadF passes 0. This is the one draw here that asks the bracket not to
// clamp its bounds.
int Graphics_Draw_GraphQuadBase(const float* c, int handle, int trans, int cornerFlag) {
  GraphDrawTarget t;
  const int ready = Graphics_Draw_Prepare(handle, &t);
  if (ready <= 0) return ready;
  // Clockwise in, top-left, top-right, bottom-left, bottom-right out.
  const float quad[8] = {c[0], c[1], c[2], c[3], c[6], c[7], c[4], c[5]};
  return Run(
      t,
      [&] {
        int minX = 0x0FFFFFFF, minY = 0x0FFFFFFF, maxX = 0, maxY = 0;
        for (int i = 0; i < 4; ++i) {
          const int px = static_cast<int>(quad[2 * i]), py = static_cast<int>(quad[2 * i + 1]);
          minX = std::min(minX, px), maxX = std::max(maxX, px);
          minY = std::min(minY, py), maxY = std::max(maxY, py);
        }
        return GraphicsRect{minX, minY, maxX, maxY};
      },
      [&] {
        return Graphics_Hardware_DrawQuadGraph_Platform(quad[0], quad[1], quad[2], quad[3], quad[4], quad[5], quad[6],
                                                        quad[7], t.graph, t.blend, trans, cornerFlag);
      },
      [&] { return SoftwareDrawQuad(quad, t, trans); }, GraphicsBoundsClamp::None);
}

int DrawGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int handle,
                   int trans) {
  const float corners[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
  return Graphics_Draw_GraphQuadBase(corners, handle, trans, 0);
}

int DrawGraphRotated(float x, float y, double scale, double angle, int handle, int trans, int flipX, int flipY) {
  GraphDrawTarget t;
  const int ready = Graphics_Draw_Prepare(handle, &t);
  if (ready <= 0) return ready;
  // The box is built around the truncated position while the hardware draws at the fractional one;
  // the margin of 5 pixels takes up that difference of less than one.
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  return Run(
      t,
      [&] {
        float s, c;
        BaseFunc_SinCosF(static_cast<float>(angle), &s, &c);
        return RotatedBounds<double>(t.graph, ix, iy, scale, s, c);
      },
      [&] {
        return Graphics_Hardware_DrawGraphRotated_Platform(ix, iy, x, y, scale, angle, t.graph, t.blend, trans, flipX,
                                                           flipY, 0);
      },
      [&] {
        return SoftwareDrawRotated(x, y, static_cast<float>(scale), static_cast<float>(angle), t, trans, flipX, flipY);
      });
}

// The single-precision counterpart of DrawGraphRotated: FastSinCos gives the bounds, and a
// platform call of its own does the drawing. The software path is the same for both.
int DrawGraphRotatedFast(float x, float y, float scale, float angle, int handle, int trans, int flipX, int flipY) {
  GraphDrawTarget t;
  const int ready = Graphics_Draw_Prepare(handle, &t);
  if (ready <= 0) return ready;
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  return Run(
      t,
      [&] {
        float s, c;
        FastSinCos(angle, &s, &c);
        return RotatedBounds<float>(t.graph, ix, iy, scale, s, c);
      },
      [&] {
        return Graphics_Hardware_DrawGraphRotatedFast_Platform(ix, iy, x, y, scale, angle, t.graph, t.blend, trans,
                                                               flipX, flipY, 0);
      },
      [&] { return SoftwareDrawRotated(x, y, scale, angle, t, trans, flipX, flipY); });
}

int DrawGraphFlipped(int x, int y, int handle, int trans, int flipX, int flipY) {
  const GraphHandleEntry* g = Graphics_Image_GetGraphEntry(handle, 0);
  if (!g) return -1;
  const int w = g->width, h = g->height;
  if (!flipX && !flipY) return DrawGraphAt(x, y, handle, trans);
  // Mirroring is a stretch to the graph's own size with the edges swapped. For a height of 20 at y
  // = 5 the call runs from 25 up to 5, so the top row ends at the bottom and the covered area
  // stays the same.
  if (!flipX) return DrawGraphStretched(x, y + h, x + w, y, handle, trans);
  return DrawGraphStretched(x + w, flipY ? y + h : y, x, flipY ? y : y + h, handle, trans);
}

int DrawGraphFlippedF(float x, float y, int handle, int trans, int flipX, int flipY) {
  const GraphHandleEntry* g = Graphics_Image_GetGraphEntry(handle, 0);
  if (!g) return -1;
  const float w = g->widthF, h = g->heightF;
  // With no flip the plain draw is used, so no stretch is involved.
  if (!flipX && !flipY) return DrawGraphAtF(x, y, handle, trans);
  if (!flipX) return DrawGraphStretchedF(x, y + h, x + w, y, handle, trans);
  return DrawGraphStretchedF(x + w, flipY ? y + h : y, x, flipY ? y : y + h, handle, trans);
}

// Draws the whole graph, shifted so that the wanted part falls on (x, y), with the draw area
// narrowed to width by height to hide the rest. No derived graph is needed, but the global area is
// changed meanwhile.
int DrawGraphRect(int x, int y, int sourceX, int sourceY, int width, int height, int handle, int trans, int flipX,
                  int flipY) {
  if (width <= 0 || height <= 0) return -1;
  const GraphHandleEntry* g = Graphics_Image_GetGraphEntry(handle, 0);
  if (!g) return -1;
  // Kept for the restore at the end. Once the area is narrowed, no path may leave before that
  // restore, or later draws would stay clipped to this rectangle.
  const GraphicsRect saved = Graphics_DrawState.drawArea;
  GraphicsRect narrowed = {x, y, x + width, y + height};
  // Intersecting with the saved area keeps the caller's own clipping in force; the narrowed area
  // can only be smaller.
  Graphics_ClipRect(&narrowed, &saved);
  PutDrawArea(narrowed);
  const int gw = g->width, gh = g->height;
  int result;
  if (!flipX && !flipY) {
    result = DrawGraphAt(x - sourceX, y - sourceY, handle, trans);
  } else if (flipX) {
    // A mirrored graph carries the rectangle to its other side, so the shift counts from the far
    // edge. With gw = 100, sourceX = 10, width = 20 and x = 50 the graph starts at -20, and
    // columns 10 to 30, mirrored, fall on 50 to 70.
    result = DrawGraphFlipped(x + sourceX + width - gw, flipY ? y + sourceY + height - gh : y - sourceY, handle, trans,
                              flipX, flipY);
  } else {
    result = DrawGraphFlipped(x - sourceX, y + sourceY + height - gh, handle, trans, 0, 1);
  }
  // With the mask in effect the setter also closes what the mask keeps open.
  if (Mask_IsInEffect()) SetDrawAreaRect(saved.left, saved.top, saved.right, saved.bottom);
  else PutDrawArea(saved);
  return result;
}

int DrawGraphRectF(float x, float y, int sourceX, int sourceY, int width, int height, int handle, int trans,
                   int flipX, int flipY) {
  const GraphHandleEntry* g = Graphics_Image_GetGraphEntry(handle, 0);
  if (!g || !g->source) return -1;
  // A graph in several pieces has no single texture to take coordinates from, so it goes through a
  // derived graph below, as do graphs without textures.
  if (IsTextureGraph(g) && g->pieceCount == 1) {
    // One textured quadrangle of the rectangle's part of the one texture.
    GraphicsRect rect;
    if (!CutToGraph(g, sourceX, sourceY, width, height, &rect)) return 0;
    const GraphTexturePiece& piece = g->pieces[0];
    // What was cut off on the left or top moves the start: sourceX = -4 clipped to 0 begins 4
    // pixels to the right of x, so the visible pixels stay where an uncut rectangle would have put
    // them.
    const float left = x + static_cast<float>(rect.left - sourceX), top = y + static_cast<float>(rect.top - sourceY);
    const float right = left + static_cast<float>(rect.right - rect.left);
    const float bottom = top + static_cast<float>(rect.bottom - rect.top);
    const float tw = static_cast<float>(piece.texture->textureWidth);
    const float th = static_cast<float>(piece.texture->textureHeight);
    // Graph pixels become texture fractions after adding the piece's place in its texture: left 16
    // with sourceXF 32 in a texture 128 wide gives 48 / 128 = 0.375.
    const float u0 = (static_cast<float>(rect.left) + piece.sourceXF) / tw;
    const float u1 = (static_cast<float>(rect.right) + piece.sourceXF) / tw;
    const float v0 = (static_cast<float>(rect.top) + piece.sourceYF) / th;
    const float v1 = (static_cast<float>(rect.bottom) + piece.sourceYF) / th;
    // A flip swaps the positions and leaves u and v alone, so each texture edge is drawn on the
    // opposite side.
    const float x0 = flipX ? right : left, x1 = flipX ? left : right;
    const float y0 = flipY ? bottom : top, y1 = flipY ? top : bottom;
    const TexturedQuadVertex quad[4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x0, y1, u0, v1}, {x1, y1, u1, v1}};
    const TexturedQuadList list = {1, quad, handle, trans};
    return DrawTexturedQuadList(&list);
  }
  return DrawDerived(sourceX, sourceY, width, height, handle, [&](int derived, float dx, float dy) {
    // A cut-off left or top edge moves the part drawn; flips mirror the whole rectangle.
    if (flipX || flipY) return DrawGraphFlippedF(x + dx, y + dy, derived, trans, flipX, flipY);
    return DrawGraphAtF(x + dx, y + dy, derived, trans);
  });
}

int DrawGraphRectStretchedF(float x1, float y1, float x2, float y2, int sourceX, int sourceY, int width, int height,
                            int handle, int trans) {
  if (width <= 0 || height <= 0) return -1;
  // The cut offsets are ignored: whatever part of the source lies inside the graph is stretched
  // over the full target rectangle.
  return DrawDerived(sourceX, sourceY, width, height, handle, [&](int derived, float, float) {
    return DrawGraphStretchedF(x1, y1, x2, y2, derived, trans);
  });
}

int DrawGraphRotatedPivot(int x, int y, int cx, int cy, double scaleX, double scaleY, double angle, int handle,
                          int trans, int flipX, int flipY) {
  // Exact comparisons: only an untouched angle and scale take the whole-pixel route. Everything
  // else goes on in floats, where the position may end up between pixels.
  if (angle == 0 && scaleX == 1 && scaleY == 1) return DrawGraphFlipped(x - cx, y - cy, handle, trans, flipX, flipY);
  return RotatedPivotCore<double, false>(static_cast<float>(x), static_cast<float>(y), static_cast<float>(cx),
                                         static_cast<float>(cy), scaleX, scaleY, angle, handle, trans, flipX, flipY);
}

int DrawGraphRotatedPivotFast(int x, int y, int cx, int cy, float scaleX, float scaleY, float angle, int handle,
                              int trans, int flipX, int flipY) {
  if (angle == 0 && scaleX == 1 && scaleY == 1) return DrawGraphFlipped(x - cx, y - cy, handle, trans, flipX, flipY);
  // Same branches as the double version, but with the fast sine and cosine and, for rotation
  // without scaling, DrawGraphRotatedFast.
  return RotatedPivotCore<float, true>(static_cast<float>(x), static_cast<float>(y), static_cast<float>(cx),
                                       static_cast<float>(cy), scaleX, scaleY, angle, handle, trans, flipX, flipY);
}
