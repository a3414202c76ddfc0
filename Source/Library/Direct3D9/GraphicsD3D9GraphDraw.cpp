/*
 * Draws graph handles upright, stretched, rotated or on free quads, plus quad lists, vertex lists
 * and indexed grids, through the Direct3D 9 device. For a graph, the entry point checks device and
 * handle, Begin opens the scene and prepares textures and state, and Write appends a piece's four
 * corners to the shared vertex batch as two triangles. Vertex lists and grids go to the device
 * from their own arrays, so batched vertices are flushed ahead of them. The shared draw settings,
 * draw state and batch carry state between these steps, so Begin has to run before Write. Direct3D
 * 9 puts pixel centres on whole coordinates, hence the half-pixel shifts throughout.
 */
#include "Direct3D9/GraphicsD3D9GraphDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Core/BaseFunc.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsTiledFill.h"
#include "Graphics/HardwareGraphDraw.h"
#include "Model/Model.h"
#include "Direct3D9/GraphicsD3D9Blend.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/GraphicsD3D9Texture.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"

namespace {

D3D9DrawSettings& settings = Graphics_D3D9_DrawSettings;

using Corners = HardwareGraphCorners;
using BlendWalk = HardwareBlendWalk;
// Both tables hold six indices into the four corners, in the order Write emits them. The quad
// functions choose between them by the way the corners wind on screen.
const int* const kForward = HardwareGraphDraw_Forward;
const int* const kMirrored = HardwareGraphDraw_Mirrored;

bool HasDevice() { return Graphics_D3D9_Objects.device != nullptr; }

// Null both for a piece without a texture and for a texture without a Direct3D set, so callers
// need a single test.
IDirect3DBaseTexture9* TextureOf(const GraphTexturePiece& piece) {
  const D3D9TextureSet* set = piece.texture ? Graphics_D3D9_TextureSet(piece.texture) : nullptr;
  return set ? set->texture : nullptr;
}
// A piece without a texture counts as one texel wide, which keeps divisions by the width finite.
float TextureWidth(const GraphTexturePiece& p) { return static_cast<float>(p.texture ? p.texture->textureWidth : 1); }
float TextureHeight(const GraphTexturePiece& p) { return static_cast<float>(p.texture ? p.texture->textureHeight : 1); }

int DrawFlags(const GraphHandleEntry* graph, int transparent, bool integerBit) {
  const GraphFormatDesc& f = graph->source->format;
  return (transparent ? D3D9DrawFlag::Transparent : 0) | D3D9DrawFlag::Texture |
         (f.alpha ? D3D9DrawFlag::TextureAlpha : 0) | (f.alphaTest ? D3D9DrawFlag::TextureTransparentColor : 0) |
         (integerBit ? D3D9DrawFlag::IntegerPosition : 0);
}

// The piece count is part of the test because Begin reads the first piece without checking.
bool ValidGraph(const GraphHandleEntry* graph) {
  return graph && graph->source && graph->source->format.usesTextures && graph->pieceCount > 0;
}

void SetBlendPiece(const GraphTexturePiece& piece) {
  Graphics_D3D9_DrawInput_SetBlendTexture(TextureOf(piece), static_cast<int>(TextureWidth(piece)),
                                          static_cast<int>(TextureHeight(piece)));
}

// The common start: a scene, the first piece's texture, the preparation.
BlendWalk Begin(const GraphHandleEntry* graph, const GraphHandleEntry* blendGraph, int flags) {
  Graphics_D3D9_BeginScene();
  IDirect3DBaseTexture9* first = TextureOf(graph->pieces[0]);
  // Rebinding the texture that is already set is skipped, so consecutive draws of one graph leave
  // the texture setting alone.
  if (settings.texture != first) Graphics_D3D9_DrawInput_SetTexture(first);
  // A walk whose graph is null means that this draw has no blend graph; the later steps test that
  // rather than the blendGraph argument.
  const BlendWalk walk = HardwareGraphDraw_StartBlendWalk(graph, blendGraph);
  if (walk.graph) {
    SetBlendPiece(blendGraph->pieces[0]);
  } else if (settings.blendTexture) {
    // A blend texture left by an earlier draw has to go before the preparation, or this draw would
    // be set up with it.
    Graphics_D3D9_DrawInput_SetBlendTexture(nullptr, 0, 0);
  }
  // Comes last because the preparation works on the textures chosen above.
  Graphics_D3D9_PrepareDrawIfNeeded(flags);
  return walk;
}

void ApplyBlendIfChanged() {
  if (settings.textureChanged || settings.blendChanged) Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 1);
}

// Before piece `index` past the first: its texture (and the blend piece's).
void SwitchToPiece(const GraphHandleEntry* graph, int index, BlendWalk* walk) {
  // Begin has already set up piece 0, so the loops call this from piece 1 on. The preparation is
  // not repeated here, which is why a changed texture or blend has to be applied at the end. Graph
  // and blend graph advance together: piece 3 of one is drawn with piece 3 of the other.
  Graphics_D3D9_DrawInput_SetTexture(TextureOf(graph->pieces[index]));
  if (walk->graph) {
    walk->index = index;
    SetBlendPiece(*walk->Current());
  }
  ApplyBlendIfChanged();
}

// Six vertices: top-left, top-right, bottom-left, bottom-right, bottom-left,
// top-right, each with the colour (flat shading would read the first).
void Write(const Corners& c, const int order[6]) {
  uint8_t* at = Graphics_D3D9_Batch_Reserve(6, D3DPT_TRIANGLELIST);
  const uint32_t colour = settings.batchColor;
  const float z = Graphics_DrawState.drawZ;
  // The batch kind, settled before this call, fixes the vertex layout. Writing the other layout
  // would give the vertices the wrong size and shift every field after the colour.
  if (Graphics_D3D9_Batch.kind == 2) {
    auto* out = reinterpret_cast<D3D9BlendVertex*>(at);
    for (int i = 0; i < 6; ++i) {
      const int k = order[i];
      // In this layout the blend coordinates come before the graph's own, in the place where the
      // single-texture layout has u and v.
      out[i] = {c.x[k], c.y[k], z, 1.0f, colour, 0xFFFFFFFFu, c.blendU[k], c.blendV[k], c.u[k], c.v[k]};
    }
  } else if (Graphics_D3D9_Batch.kind == 1) {
    auto* out = reinterpret_cast<D3D9TexturedVertex*>(at);
    for (int i = 0; i < 6; ++i) {
      const int k = order[i];
      out[i] = {c.x[k], c.y[k], z, 1.0f, colour, c.u[k], c.v[k]};
    }
  } else {
    // Any other kind has no layout here: the reserved room is left uncommitted and nothing is
    // drawn.
    return;
  }
  Graphics_D3D9_Batch_Commit(6);
}

// The pieces as rectangles: corner (px, py) of a piece goes to (px * sx +
// x0, py * sy + y0); a clipped one is cut at the draw area moved by `inset`.
int DrawRectangles(const GraphicsRect& rect, float x0, float y0, float sx, float sy, float inset,
                   GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int flags) {
  // A mirrored stretch arrives with its ends swapped. The area tests need left <= right and top <=
  // bottom, so 300..100 is tested as 100..300, while the mirroring itself stays in the sign of sx
  // and sy.
  const GraphicsRect ordered = {std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                                std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
  // Being wholly outside the draw area counts as success, and returning before Begin leaves scene
  // and textures untouched.
  if (HardwareGraphDraw_OutsideDrawArea(ordered)) return 0;
  const bool clip = !HardwareGraphDraw_InsideDrawArea(ordered);
  const float* area = Graphics_CameraTarget.drawArea;
  // The inset has to match the shift the caller gave the vertices for the cut to fall where
  // intended: the stretched draw passes -0.5, the plain one 0.
  const float bounds[4] = {area[0] + inset, area[1] + inset, area[2] + inset, area[3] + inset};
  BlendWalk walk = Begin(graph, blendGraph, flags);
  for (int i = 0; i < graph->pieceCount; ++i) {
    if (i > 0) SwitchToPiece(graph, i, &walk);
    const GraphTexturePiece& p = graph->pieces[i];
    // A piece without a texture is left out and the others are still drawn. The test follows the
    // switch, so the blend walk keeps in step.
    if (!TextureOf(p)) continue;
    Corners c{};
    for (int k = 0; k < 4; ++k) {
      // For a 64-wide graph stretched from 100 to 228, sx is 2 and x0 is 99.5, so a piece edge at
      // 64 lands on 227.5.
      c.x[k] = p.vertices[k].x * sx + x0;
      c.y[k] = p.vertices[k].y * sy + y0;
    }
    HardwareGraphDraw_RectangleUV(p, &c);
    HardwareGraphDraw_BlendUV(p, walk, settings.blendTextureInverseSize, &c);
    if (clip)
      HardwareGraphDraw_ClipRectangle(&c, bounds, TextureWidth(p) * sx, TextureHeight(p) * sy,
                                      settings.blendTextureInverseSize);
    Write(c, kForward);
  }
  return 0;
}

struct RotatedFrame {
  // The centre on screen, and the point of the graph that is placed on it, in graph pixels.
  float cx, cy, hw, hh;
  bool perPiece;  // every corner of every piece placed
  bool snap;      // pieces on whole coordinates moved half a pixel
};

// Chooses the centre so that unscaled, unrotated edges at a whole position end in .5, between two
// pixel centres. The cases are ordered: free positioning first, then a fractional position, then
// scaling, and last the parity of width and height, which matters at scale 1.
RotatedFrame ChooseFrame(int x, int y, float xf, float yf, float scale, const GraphHandleEntry* graph,
                         int integerPosition) {
  const int w = graph->width, h = graph->height;
  const float halfW = static_cast<float>(w) / 2, halfH = static_cast<float>(h) / 2;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  if (integerPosition != 1 && Graphics_DrawState.drawMode != 0)
    return {xf - 0.5f, yf - 0.5f, graph->widthF / 2, graph->heightF / 2, false, false};
  if (std::fabs(xf - fx) >= 0.00001f || std::fabs(yf - fy) >= 0.00001f) return {fx, fy, halfW, halfH, true, true};
  if (scale != 1.0f) return {fx - 0.5f, fy - 0.5f, halfW, halfH, false, false};
  const bool oddW = w % 2 != 0, oddH = h % 2 != 0;
  // Half of an odd size already ends in .5: width 5 at x 10 spans 7.5 to 12.5 and covers pixels 8
  // to 12.
  if (oddW && oddH) return {fx, fy, halfW, halfH, false, false};
  // With even sizes the centre itself moves: width 4 at x 10 gives centre 9.5 and half width 2, so
  // 7.5 to 11.5, pixels 8 to 11.
  if (!oddW && !oddH) return {fx - 0.5f, fy - 0.5f, static_cast<float>(w / 2), static_cast<float>(h / 2), true, false};
  // With one odd side the even one is shifted through its half size: height 4 at y 10 gives 1.5,
  // so 8.5 to 12.5. That point is no longer the middle of the graph, so perPiece must be set;
  // mirroring the top edge through the centre would put the bottom at 11.5.
  return {fx, fy, halfW - (oddW ? 0.0f : 0.5f), halfH - (oddH ? 0.0f : 0.5f), true, false};
}

bool Close(float a, float b) {
  return a == b || (b - 0.01f <= a && a < b + 0.01f) || (a - 0.01f <= b && b < a + 0.01f);
}
// The upper bound catches values that rounding left just below a whole number, such as 2.9995.
// Taking the absolute value makes negative coordinates behave alike.
bool OnWhole(float v) {
  const float f = std::fabs(v - std::trunc(v));
  return f < 0.001f || f > 0.999f;
}

// A piece whose upright edges the rotation left on whole coordinates goes
// half a pixel up-left, where the device samples pixel centres.
void SnapPiece(Corners* c) {
  // Corner 0 shares its x with corner 2 when the piece is unturned or turned by half, and with
  // corner 1 after a quarter turn. Either way an edge is upright, and the whole piece moves so
  // that its shape is kept.
  if ((Close(c->x[0], c->x[2]) || Close(c->x[0], c->x[1])) && OnWhole(c->x[0]))
    for (float& x : c->x) x -= 0.5f;
  if ((Close(c->y[0], c->y[2]) || Close(c->y[0], c->y[1])) && OnWhole(c->y[0]))
    for (float& y : c->y) y -= 0.5f;
}

int DrawRotatedCore(float scale, float angle, float sine, float cosine, GraphHandleEntry* graph,
                    GraphHandleEntry* blendGraph, int transparent, int reverseX, int reverseY,
                    const RotatedFrame& frame) {
  BlendWalk walk = Begin(graph, blendGraph, DrawFlags(graph, transparent, false));
  // Reversing negates the scale about the centre, so the picture is mirrored by its positions
  // while the texture coordinates stay as they are.
  const float sx = reverseX == 1 ? -scale : scale, sy = reverseY == 1 ? -scale : scale;
  // Moves a graph point relative to the frame's centre, scales it, then turns it. With y pointing
  // down a positive angle turns clockwise: at a quarter turn the offset (2, 0) becomes (0, 2),
  // below the centre.
  const auto place = [&](float px, float py, float* outX, float* outY) {
    const float dx = (px - frame.hw) * sx, dy = (py - frame.hh) * sy;
    if (angle == 0) {
      *outX = frame.cx + dx;
      *outY = frame.cy + dy;
      return;
    }
    *outX = frame.cx + dx * cosine - dy * sine;
    *outY = frame.cy + dx * sine + dy * cosine;
  };
  // One piece covering the graph is symmetric about the centre, so two corners are enough. This
  // holds while hw and hh are the true middle, which perPiece rules out.
  const bool single = !frame.perPiece && graph->pieceCount == 1;
  for (int i = 0; i < graph->pieceCount; ++i) {
    if (i > 0) SwitchToPiece(graph, i, &walk);
    const GraphTexturePiece& p = graph->pieces[i];
    Corners c{};
    if (single) {
      place(p.vertices[0].x, p.vertices[0].y, &c.x[0], &c.y[0]);
      place(p.vertices[1].x, p.vertices[1].y, &c.x[1], &c.y[1]);
      // Corners 2 and 3 are corners 1 and 0 mirrored through the centre: with cx 100 and corner 1
      // at 130, corner 2 lies at 70.
      c.x[2] = 2 * frame.cx - c.x[1], c.y[2] = 2 * frame.cy - c.y[1];
      c.x[3] = 2 * frame.cx - c.x[0], c.y[3] = 2 * frame.cy - c.y[0];
    } else {
      for (int k = 0; k < 4; ++k) place(p.vertices[k].x, p.vertices[k].y, &c.x[k], &c.y[k]);
      // With a blend graph the corners stay where the rotation put them.
      if (frame.snap && angle != 0 && !walk.graph) SnapPiece(&c);
    }
    HardwareGraphDraw_RectangleUV(p, &c);
    HardwareGraphDraw_BlendUV(p, walk, settings.blendTextureInverseSize, &c);
    Write(c, kForward);
  }
  return 0;
}

// For draws that should come after what is already queued: pending batch vertices go out first,
// then pending model meshes. Left queued, they would be drawn later and land on top.
void FlushBeforeOwnVertices() {
  Graphics_Hardware_FlushVertices_Platform(0);
  MV1_FlushPendingMeshDraw();
}

}  // namespace

int Graphics_D3D9_DrawGraphAt(int x, int y, float xf, float yf, GraphHandleEntry* graph, GraphHandleEntry* blendGraph,
                              int transparent, int integerPosition) {
  if (!HasDevice() || !ValidGraph(graph)) return -1;
  const int flags = DrawFlags(graph, transparent, integerPosition != 0);
  // The whole-number rectangle serves the draw-area tests, while the float position places the
  // vertices.
  return DrawRectangles({x, y, x + graph->width, y + graph->height}, xf - 0.5f, yf - 0.5f, 1.0f, 1.0f, 0.0f, graph,
                        blendGraph, flags);
}

int Graphics_D3D9_DrawGraphStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                     GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent,
                                     int integerPosition) {
  if (!HasDevice() || !ValidGraph(graph)) return -1;
  // A stretch without width or height is refused; the whole-number ends decide, although the scale
  // below comes from the float ones.
  if (x1 == x2 || y1 == y2) return -1;
  // The scale turns negative when the ends are swapped: a 50-wide graph from 200 to 100 gives -2
  // and is drawn mirrored.
  const float sx = (x2f - x1f) / graph->widthF, sy = (y2f - y1f) / graph->heightF;
  const int flags = DrawFlags(graph, transparent, integerPosition == 1 && Graphics_DrawState.drawMode != 1);
  return DrawRectangles({x1, y1, x2, y2}, x1f - 0.5f, y1f - 0.5f, sx, sy, -0.5f, graph, blendGraph, flags);
}

int Graphics_D3D9_DrawGraphRotated(int x, int y, float xf, float yf, double scale, double angle,
                                   GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent, int reverseX,
                                   int reverseY, int integerPosition) {
  if (!HasDevice() || !ValidGraph(graph)) return -1;
  if (scale == 0) return -1;
  // The angle is narrowed before it is compared with zero, so one too small for a float takes the
  // unrotated path in DrawRotatedCore as well.
  const float a = static_cast<float>(angle), s = static_cast<float>(scale);
  float sine = 0, cosine = 1;
  if (a != 0) BaseFunc_SinCosF(a, &sine, &cosine);
  const RotatedFrame frame = ChooseFrame(x, y, xf, yf, s, graph, integerPosition);
  return DrawRotatedCore(s, a, sine, cosine, graph, blendGraph, transparent, reverseX, reverseY, frame);
}

// Ignores the whole-number position and the integer flag: the frame is centred on the float
// position, without snapping. The sine and cosine come from FastSinCos instead of
// BaseFunc_SinCosF.
int Graphics_D3D9_DrawGraphRotatedFast(int, int, float xf, float yf, float scale, float angle,
                                       GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent,
                                       int reverseX, int reverseY, int) {
  if (!HasDevice() || !ValidGraph(graph)) return -1;
  if (scale == 0) return -1;
  float sine = 0, cosine = 1;
  if (angle != 0) FastSinCos(angle, &sine, &cosine);
  const RotatedFrame frame = {xf - 0.5f, yf - 0.5f, graph->widthF / 2, graph->heightF / 2, false, false};
  return DrawRotatedCore(scale, angle, sine, cosine, graph, blendGraph, transparent, reverseX, reverseY, frame);
}

// Expects Begin to have run, since it switches the texture and blend but does not prepare the
// draw. The corners are top-left, top-right, bottom-left, bottom-right, already shifted to pixel
// centres.
void Graphics_D3D9_DrawQuadTexturePiece(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                        const GraphTexturePiece* piece, int simple) {
  IDirect3DBaseTexture9* texture = TextureOf(*piece);
  if (!texture) return;
  Graphics_D3D9_DrawInput_SetTexture(texture);
  ApplyBlendIfChanged();
  const GraphPieceVertex* pv = piece->vertices;
  // When opposite edges agree to within a pixel, two triangles map the texture evenly. A trapezoid
  // with a top edge of 100 and a bottom edge of 60 would show a kink along the diagonal, so it
  // goes to the grid below. A non-zero `simple` forces the two triangles.
  const bool parallelogram =
      simple || (std::fabs((x2 - x1) - (x4 - x3)) < 1.0f && std::fabs((y2 - y1) - (y4 - y3)) < 1.0f &&
                 std::fabs((x3 - x1) - (x4 - x2)) < 1.0f && std::fabs((y3 - y1) - (y4 - y2)) < 1.0f);
  if (parallelogram) {
    // A sixteenth of a texel inwards, so that neighbours' texels never bleed in.
    const float du = 0.0625f / TextureWidth(*piece), dv = 0.0625f / TextureHeight(*piece);
    const float u0 = pv[0].u + du, u1 = pv[1].u - du, v0 = pv[0].v + dv, v1 = pv[2].v - dv;
    const Corners c{{x1, x2, x3, x4}, {y1, y2, y3, y4}, {u0, u1, u0, u1}, {v0, v0, v1, v1}, {}, {}};
    // Cross products of the two triangles, whose signs tell the winding. An upright 100 by 50 quad
    // gives 5000 for both; with left and right swapped both are -5000 and the mirrored order is
    // used. A folded quad with mixed signs keeps the forward order.
    const float a = (y3 - y1) * (x2 - x1) - (y2 - y1) * (x3 - x1);
    const float b = (x3 - x4) * (y2 - y4) - (x2 - x4) * (y3 - y4);
    Write(c, a <= 0 && b <= 0 ? kMirrored : kForward);
    return;
  }
  const HardwareGridRange us = HardwareGraphDraw_InsetRange(pv[0].u, pv[3].u, pv[3].x - pv[0].x);
  const HardwareGridRange vs = HardwareGraphDraw_InsetRange(pv[0].v, pv[3].v, pv[3].y - pv[0].y);
  // Reused by every call; Direct3D has finished reading user-memory vertices when the draw call
  // returns, so the next piece may overwrite it.
  static D3D9TexturedVertex grid[64];
  const uint32_t colour = settings.batchColor;
  const float z = Graphics_DrawState.drawZ;
  // Eight rows and columns divided by 7 run from 0 to 1 inclusive, so the outer vertices fall on
  // the given corners. Each row interpolates between the left and right edges, which spreads the
  // distortion over 49 small cells.
  for (int r = 0; r < 8; ++r) {
    const float t = static_cast<float>(r) / 7;
    const float leftX = x1 + (x3 - x1) * t, leftY = y1 + (y3 - y1) * t;
    const float rightX = x2 + (x4 - x2) * t, rightY = y2 + (y4 - y2) * t;
    for (int col = 0; col < 8; ++col) {
      const float s = static_cast<float>(col) / 7;
      grid[r * 8 + col] = {leftX + (rightX - leftX) * s, leftY + (rightY - leftY) * s, z, 1.0f, colour,
                           us.start + col * (us.end - us.start) / 7, vs.start + r * (vs.end - vs.start) / 7};
    }
  }
  Graphics_D3D9_DrawIndexedGrid(grid, 8, 8);
}

int Graphics_D3D9_DrawGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent, int mode) {
  if (!HasDevice() || !ValidGraph(graph)) return -1;
  // The blended path takes whole coordinates, so fractions are cut off here. The two functions do
  // not call each other endlessly, because DrawGraphQuad comes back here with a null blend graph.
  if (blendGraph)
    return Graphics_D3D9_DrawGraphQuad(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
                                       static_cast<int>(y2), static_cast<int>(x3), static_cast<int>(y3),
                                       static_cast<int>(x4), static_cast<int>(y4), graph, blendGraph, transparent,
                                       mode);
  Begin(graph, nullptr, DrawFlags(graph, transparent, false));
  // The tile fill's corners lie on pixel borders, half a pixel beyond the
  // centres the device samples at: unmoved, every tile would show the
  // neighbouring texel row and column.
  if (mode == 1) {
    for (float* v : {&x1, &y1, &x2, &y2, &x3, &y3, &x4, &y4}) *v -= 0.5f;
  }
  if (graph->pieceCount == 1) {
    Graphics_D3D9_DrawQuadTexturePiece(x1, y1, x2, y2, x3, y3, x4, y4, &graph->pieces[0], 0);
    return 0;
  }
  for (int i = 0; i < graph->pieceCount; ++i) {
    const GraphTexturePiece& p = graph->pieces[i];
    float out[8];
    for (int k = 0; k < 4; ++k) {
      // Each corner's share of the graph's width and height, blended between the quad's left and
      // right edges. In a 300-wide graph a corner at x 150 gives 0.5. Two pieces with the same
      // corner compute the same screen point, so no gap opens between them.
      const double s = p.vertices[k].x / static_cast<double>(graph->widthF);
      const double t = p.vertices[k].y / static_cast<double>(graph->heightF);
      const double lx = x1 + (x3 - x1) * t, ly = y1 + (y3 - y1) * t;
      const double rx = x2 + (x4 - x2) * t, ry = y2 + (y4 - y2) * t;
      out[2 * k] = static_cast<float>(lx + (rx - lx) * s);
      out[2 * k + 1] = static_cast<float>(ly + (ry - ly) * s);
    }
    Graphics_D3D9_DrawQuadTexturePiece(out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], &p, 0);
  }
  return 0;
}

int Graphics_D3D9_DrawGraphQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                                GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent, int unused) {
  // Corners 1 and 4 describe an axis-aligned rectangle completely, so it takes the stretched path,
  // which can also clip. Swapped sides pass this test too and come out mirrored.
  if (x1 == x3 && x2 == x4 && y1 == y2 && y3 == y4)
    return Graphics_D3D9_DrawGraphStretched(x1, y1, x4, y4, static_cast<float>(x1), static_cast<float>(y1),
                                            static_cast<float>(x4), static_cast<float>(y4), graph, blendGraph,
                                            transparent, 1);
  if (!blendGraph) {
    // The half pixel is taken off here and mode 0 is passed on, since mode 1 would take it off a
    // second time.
    const auto f = [](int v) { return static_cast<float>(v) - 0.5f; };
    return Graphics_D3D9_DrawGraphQuadF(f(x1), f(y1), f(x2), f(y2), f(x3), f(y3), f(x4), f(y4), graph, nullptr,
                                        transparent, 0);
  }
  if (!HasDevice() || !ValidGraph(graph)) return -1;
  // Has to precede Begin, which changes the textures and state that the queued vertices still
  // depend on.
  FlushBeforeOwnVertices();
  BlendWalk walk = Begin(graph, blendGraph, DrawFlags(graph, transparent, true));
  const int quad[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
  for (int i = 0; i < graph->pieceCount; ++i) {
    if (i > 0) SwitchToPiece(graph, i, &walk);
    const GraphTexturePiece& p = graph->pieces[i];
    Corners c{};
    // Fills in the corner positions, shifted by the -0.5, and returns the vertex order that suits
    // the quad.
    const int* order = HardwareGraphDraw_PlaceInQuad(graph, p, quad, -0.5f, &c);
    HardwareGraphDraw_BlendUV(p, walk, settings.blendTextureInverseSize, &c);
    Write(c, order);
  }
  return 0;
}

int Graphics_D3D9_DrawVertexList2D(const Vertex2D* vertices, int count, int primitiveType, GraphHandleEntry* graph,
                                   int transparent, int mode, int, int, int piece) {
  // The core places its vertices on pixel borders, half a pixel beyond the
  // centres the device samples at; its colours are in the device's order.
  std::vector<Vertex2D> moved;
  // The caller's vertices are const, so the shift is made on a copy. A null list or a count of
  // zero or less leaves the copy empty, is passed on as null and ends in -1.
  if (vertices && count > 0) moved.assign(vertices, vertices + count);
  for (Vertex2D& v : moved) v.x -= 0.5f, v.y -= 0.5f;
  return Graphics_D3D9_DrawVertexList2DEx(moved.empty() ? nullptr : moved.data(), count, primitiveType, graph,
                                          transparent, mode, piece);
}

int Graphics_D3D9_DrawVertexList2DEx(const Vertex2D* vertices, int count, int primitiveType, GraphHandleEntry* graph,
                                     int transparent, int mode, int piece) {
  if (!HasDevice()) return -1;
  // Runs before the list is checked, so queued drawing goes out even when the call then fails.
  FlushBeforeOwnVertices();
  if (!vertices || count <= 0) return -1;
  Graphics_D3D9_BeginScene();
  if (settings.blendTexture) Graphics_D3D9_DrawInput_SetBlendTexture(nullptr, 0, 0);
  int flags = (mode ? 0x58F8 : 0x5078) | (transparent ? D3D9DrawFlag::Transparent : 0);
  if (graph) {
    // The piece index must lie in 0 to pieceCount - 1. On failure the scene has already begun and
    // the blend texture is already cleared.
    if (!ValidGraph(graph) || piece < 0 || piece >= graph->pieceCount) return -1;
    const GraphFormatDesc& f = graph->source->format;
    flags |= D3D9DrawFlag::Texture | (f.alpha ? D3D9DrawFlag::TextureAlpha : 0) |
             (f.alphaTest ? D3D9DrawFlag::TextureTransparentColor : 0);
    Graphics_D3D9_DrawInput_SetTexture(TextureOf(graph->pieces[piece]));
  } else {
    Graphics_D3D9_DrawInput_SetTexture(nullptr);
  }
  Graphics_D3D9_PrepareDrawIfNeeded(flags);
  // The core numbers primitives as the device does (1 points ... 6 fan).
  return Graphics_D3D9_DrawUserPrimitive(0, static_cast<D3DPRIMITIVETYPE>(primitiveType), vertices, count);
}

int Graphics_D3D9_Batch_AddGraphQuads(const TexturedQuadList* list, GraphHandleEntry* graph,
                                      GraphHandleEntry* blendGraph) {
  // The list's texture coordinates refer to a single texture, so a graph split into several pieces
  // is refused.
  if (!HasDevice() || !list || !ValidGraph(graph) || graph->pieceCount != 1) return -1;
  BlendWalk walk = Begin(graph, blendGraph, DrawFlags(graph, list->transparent, false));
  if (walk.graph) ApplyBlendIfChanged();
  Corners blend{};
  // Every quad uses the same blend piece, so its coordinates are computed once and copied into
  // each quad's corners.
  HardwareGraphDraw_BlendUV(graph->pieces[0], walk, settings.blendTextureInverseSize, &blend);
  for (int q = 0; q < list->count; ++q) {
    // Four vertices per quad: quad 3 starts at vertex 12.
    const TexturedQuadVertex* corners = list->vertices + 4 * q;
    Corners c = blend;
    // The corners lie on pixel borders, half a pixel beyond the centres the device samples at.
    for (int k = 0; k < 4; ++k) {
      c.x[k] = corners[k].x - 0.5f;
      c.y[k] = corners[k].y - 0.5f;
      c.u[k] = corners[k].u;
      c.v[k] = corners[k].v;
    }
    Write(c, kForward);
  }
  return 0;
}

int Graphics_D3D9_DrawIndexedGrid(const D3D9TexturedVertex* vertices, int columns, int rows) {
  if (!HasDevice()) return 0;
  // A band of 2W + 2 indices must fit the list, and every vertex a 16-bit index.
  if (columns < 2 || rows < 2 || columns > 499 || static_cast<int64_t>(columns) * rows > 65536) return -1;
  // Batched vertices were queued earlier, so they must reach the device before the grid.
  Graphics_D3D9_FlushVertexBatch(0);
  Graphics_D3D9_BeginScene();
  constexpr int kListSize = 1000;
  uint16_t indices[kListSize];
  int count = 0;
  // Sends the strip gathered so far and empties the list. A strip of n indices holds n - 2
  // triangles, so fewer than three indices draw nothing.
  const auto draw = [&] {
    if (count >= 3) {
      Graphics_D3D9_SetVertexInput(2);
      IDirect3DDevice9_DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, static_cast<UINT>(columns * rows),
                                              static_cast<UINT>(count - 2), indices, D3DFMT_INDEX16, vertices,
                                              sizeof(D3D9TexturedVertex));
      ++Graphics_Present.drawCalls;
    }
    count = 0;
  };
  for (int r = 0; r + 1 < rows; ++r) {
    const int base = r * columns;
    // Room is checked for the largest band: one joining index, two per column and one repeated at
    // the end. For 8 columns that is 18. After a draw the strip starts afresh and needs no joining
    // index.
    if (count + 2 * columns + 2 > kListSize) draw();
    else if (count > 0) indices[count++] = static_cast<uint16_t>(base + columns);
    for (int i = 0; i < columns; ++i) {
      // Lower and upper row alternate, so each further column adds two triangles.
      indices[count++] = static_cast<uint16_t>(base + columns + i);
      indices[count++] = static_cast<uint16_t>(base + i);
    }
    if (r + 2 < rows) {
      // Repeating the last index here and the next band's first index above joins the bands
      // through triangles of no area. The two extra indices keep every band starting at an even
      // position, so its triangles keep their facing. For 8 by 8 vertices this makes 124 indices:
      // 98 visible triangles and 24 empty ones.
      indices[count] = indices[count - 1];
      ++count;
    }
  }
  // Sends the last bands, which the loop leaves in the list.
  draw();
  return 0;
}
