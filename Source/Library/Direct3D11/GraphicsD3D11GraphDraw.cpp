/*
 * Turns a graph, which may consist of several texture pieces, into pre-transformed vertices in the
 * Direct3D 11 batch. The drawing entries check the device and the graph, work out the draw flags
 * and call Begin, which binds the first piece's texture and prepares the pipeline. A loop then
 * visits the pieces: it switches textures, places four corners, fills both sets of texture
 * coordinates and hands the result to Write. Upright drawings share DrawRectangles, rotated ones
 * DrawRotatedCore, and free quadrangles take their own paths. The bound textures and last flags
 * live in Graphics_D3D11_DrawSettings, so a piece's texture must be switched before its vertices
 * are written.
 */
#include "Direct3D11/GraphicsD3D11GraphDraw.h"

#include <d3d11.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Core/BaseFunc.h"
#include "Direct3D11/GraphicsD3D11Batch.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11DrawPrepare.h"
#include "Direct3D11/GraphicsD3D11DrawState.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11Texture.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/HardwareGraphDraw.h"

namespace {

struct Vertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
struct BlendVertex {
  float x, y, z, rhw;
  uint32_t color, color2;
  float blendU, blendV;
  float u, v;
};
// Only the sizes are checked here: 4 floats, a colour and 2 floats make 28 bytes; 4 floats, 2
// colours and 4 floats make 40. Swapping blendU/blendV with u/v would still compile, so keep the
// field order as it is.
static_assert(sizeof(Vertex) == 28 && sizeof(BlendVertex) == 40, "the batch's vertex kinds");

using Corners = HardwareGraphCorners;
using BlendWalk = HardwareBlendWalk;
const int* const kForward = HardwareGraphDraw_Forward;
const int* const kMirrored = HardwareGraphDraw_Mirrored;

bool HasDevice() { return Graphics_D3D11_Objects.context != nullptr; }

D3D11GraphTexture* TextureOf(const GraphTexturePiece& piece) { return Graphics_D3D11_GraphTexture(piece.texture); }

// Any non-zero `transparent` counts. Begin compares the result with the flags of the last draw, so
// two graphs with the same format bits can share one preparation.
int DrawFlags(const GraphHandleEntry* graph, int transparent, bool integerBit) {
  const GraphFormatDesc& f = graph->source->format;
  return (transparent ? D3D11DrawFlag::Transparent : 0) | D3D11DrawFlag::Texture |
         (f.alpha ? D3D11DrawFlag::TextureAlpha : 0) | (f.alphaTest ? D3D11DrawFlag::TextureTransparentColor : 0) |
         (integerBit ? D3D11DrawFlag::IntegerCoordinates : 0);
}

// The shared start: the first piece's texture and the draw preparation.
BlendWalk Begin(const GraphHandleEntry* graph, const GraphHandleEntry* blendGraph, int flags) {
  D3D11DrawSettings& settings = Graphics_D3D11_DrawSettings;
  const D3D11GraphTexture* first = TextureOf(graph->pieces[0]);
  // Skipped when this texture is already bound, so drawing the same graph repeatedly leaves the
  // texture state alone.
  if (first && settings.texture != first->texture) Graphics_D3D11_DrawState_SetTexture(first->texture, first->view);
  const BlendWalk walk = HardwareGraphDraw_StartBlendWalk(graph, blendGraph);
  // A walk without a graph means that no blend graph takes part in this draw.
  if (walk.graph) {
    const D3D11GraphTexture* b = TextureOf(blendGraph->pieces[0]);
    if (b) Graphics_D3D11_DrawState_SetBlendTexture(b->texture, b->view, b->width, b->height);
  } else if (settings.blendTexture) {
    // A blend texture left by an earlier draw would otherwise stay bound for this one.
    Graphics_D3D11_DrawState_SetBlendTexture(nullptr, nullptr, 0, 0);
  }
  // Comes after both texture calls so that the preparation sees the final bindings. It is skipped
  // when neither state flag is raised and the flags match the last draw.
  if (Graphics_DrawState.stateChanged || Graphics_D3D11_StateCache.stateChanged || settings.lastDrawFlags != flags)
    Graphics_D3D11_PrepareDraw(flags);
  return walk;
}

// Before piece `index` past the first: its texture (and the blend piece's).
void SwitchToPiece(const GraphHandleEntry* graph, int index, BlendWalk* walk) {
  D3D11DrawSettings& settings = Graphics_D3D11_DrawSettings;
  const D3D11GraphTexture* t = TextureOf(graph->pieces[index]);
  if (t) Graphics_D3D11_DrawState_SetTexture(t->texture, t->view);
  // Without a blend graph the shader and blend settings are applied for each further piece; with
  // one, only when textureChanged is set after both bindings.
  if (!walk->graph) {
    Graphics_D3D11_DrawSetting_ApplyShaderAndBlend();
    return;
  }
  // The index moves first, so that Current() is asked for the blend piece belonging to this graph
  // piece.
  walk->index = index;
  if (const D3D11GraphTexture* b = TextureOf(*walk->Current()))
    Graphics_D3D11_DrawState_SetBlendTexture(b->texture, b->view, b->width, b->height);
  if (settings.textureChanged) Graphics_D3D11_DrawSetting_ApplyShaderAndBlend();
}

// Six vertices: top-left, top-right, bottom-left, bottom-right, bottom-left, top-right.
void Write(const Corners& c, const int order[6]) {
  uint8_t* at = Graphics_D3D11_Batch_Append(6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, 0);
  // When the batch gives no room the piece is dropped silently; callers still return 0.
  if (!at) return;
  const uint32_t colour = Graphics_D3D11_GetVertexColorWord();
  const float z = Graphics_DrawState.drawZ;
  // Kind 2 is the 40-byte layout with blend coordinates; any other kind is written as the 28-byte
  // one. The kind has to agree with the vertex size for which Append reserved the room.
  if (Graphics_D3D11_Batch.kind == 2) {
    auto* out = reinterpret_cast<BlendVertex*>(at);
    for (int i = 0; i < 6; ++i) {
      const int k = order[i];
      // The second colour is not read by the shaders; written, so that frames stay the same.
      out[i] = {c.x[k], c.y[k], z, 1.0f, colour, 0, c.blendU[k], c.blendV[k], c.u[k], c.v[k]};
    }
    return;
  }
  auto* out = reinterpret_cast<Vertex*>(at);
  for (int i = 0; i < 6; ++i) {
    const int k = order[i];
    out[i] = {c.x[k], c.y[k], z, 1.0f, colour, c.u[k], c.v[k]};
  }
}

// The pieces as rectangles: corner (px, py) of a piece goes to
// (px * sx + x0, py * sy + y0).
int DrawRectangles(int x1, int y1, int x2, int y2, float x0, float y0, float sx, float sy, GraphHandleEntry* graph,
                   GraphHandleEntry* blendGraph, int flags) {
  // A mirrored stretch arrives with x2 < x1, but the area tests need ordered edges: x1 = 100, x2 =
  // 20 becomes left 20, right 100. The mirroring itself survives in the negative sx.
  const GraphicsRect ordered = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  // Nothing visible counts as success, and leaving before Begin keeps textures and state
  // untouched.
  if (HardwareGraphDraw_OutsideDrawArea(ordered)) return 0;
  const bool clip = !HardwareGraphDraw_InsideDrawArea(ordered);
  const float* blendInverse = Graphics_D3D11_DrawSettings.blendTextureInverseSize;
  BlendWalk walk = Begin(graph, blendGraph, flags);
  for (int i = 0; i < graph->pieceCount; ++i) {
    if (i > 0) SwitchToPiece(graph, i, &walk);
    const GraphTexturePiece& p = graph->pieces[i];
    const D3D11GraphTexture* t = TextureOf(p);
    // The skip comes after SwitchToPiece, so the blend walk has already advanced and the next
    // piece still gets its own blend piece.
    if (!t) continue;
    Corners c{};
    for (int k = 0; k < 4; ++k) {
      c.x[k] = p.vertices[k].x * sx + x0;
      c.y[k] = p.vertices[k].y * sy + y0;
    }
    HardwareGraphDraw_RectangleUV(p, &c);
    HardwareGraphDraw_BlendUV(p, walk, Graphics_D3D11_DrawSettings.blendTextureInverseSize, &c);
    // Clipping comes after both UV calls because it works on finished corners and coordinates. It
    // receives the size the whole texture has on screen: 256 texels at sx = 2 are 512 pixels, and
    // a mirrored axis gives a negative size.
    if (clip)
      HardwareGraphDraw_ClipRectangle(&c, Graphics_CameraTarget.drawArea, static_cast<float>(t->width) * sx,
                                      static_cast<float>(t->height) * sy, blendInverse);
    Write(c, kForward);
  }
  return 0;
}

// (cx, cy) is the centre on screen and (hw, hh) the point of the graph placed on it, in graph
// pixels. `shortcut` says that this point is the exact middle, so opposite corners mirror each
// other through the centre.
struct RotatedFrame {
  float cx, cy, hw, hh;
  bool shortcut;
};

// The centre and half size by the graph's size and position. Upright
// edges that this puts on whole pixels stay there: the device samples
// pixel centres half a pixel inside them, so moving such edges by half a
// pixel (as a device sampling at whole coordinates needs) would put the
// centres on texel borders and show one row and one column twice.
RotatedFrame ChooseFrame(int x, int y, float xf, float yf, float scale, const GraphHandleEntry* graph,
                         int integerPosition) {
  const int w = graph->width, h = graph->height;
  const int oddW = w % 2, oddH = h % 2;
  const float halfW = static_cast<float>(w) * 0.5f, halfH = static_cast<float>(h) * 0.5f;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  // The one case that takes the fractional position as given, with no snapping.
  if (integerPosition == 0 && Graphics_DrawState.drawMode != 0)
    return {xf, yf, graph->widthF * 0.5f, graph->heightF * 0.5f, true};
  // If either axis has a fraction, both centres move to the middle of their integer pixel: x = 10
  // with xf = 10.3 gives 10.5.
  if (std::fabs(xf - fx) >= 0.00001f || std::fabs(yf - fy) >= 0.00001f) return {fx + 0.5f, fy + 0.5f, halfW, halfH, false};
  if (scale != 1.0f) return {fx, fy, halfW, halfH, true};
  // Even sizes already meet whole pixels: width 64 at x = 100 spans 68 to 132.
  if (oddW == 0 && oddH == 0) return {fx, fy, static_cast<float>(w >> 1), static_cast<float>(h >> 1), false};
  // Two odd sizes need the centre moved by half a pixel: width 33 at x = 100 gives centre 99.5 and
  // half size 16.5, so the edges are 83 and 116.
  if (oddW != 0 && oddH != 0) return {fx - 0.5f, fy - 0.5f, halfW, halfH, true};
  // With one odd size the pivot moves instead of the centre. Width 33 at x = 100 gives hw = 16 and
  // edges 84 and 117. The pivot is then off the middle, and mirroring the left edge would give
  // 116, hence no shortcut.
  return {fx, fy, halfW - (oddW ? 0.5f : 0.0f), halfH - (oddH ? 0.5f : 0.0f), false};
}

int DrawRotatedCore(float scale, float angle, float sine, float cosine, GraphHandleEntry* graph,
                    GraphHandleEntry* blendGraph, int transparent, int reverseX, int reverseY,
                    const RotatedFrame& frame) {
  const int flags = DrawFlags(graph, transparent, false);
  BlendWalk walk = Begin(graph, blendGraph, flags);
  // Mirroring negates the scale, which flips the corners about the pivot and leaves the texture
  // coordinates alone.
  const float sx = reverseX == 1 ? -scale : scale, sy = reverseY == 1 ? -scale : scale;
  // Takes a point in graph pixels to the screen: offset from the pivot, scale, rotation, then the
  // centre. With sine 1 and cosine 0 an offset of (10, 0) becomes (0, 10), so positive angles turn
  // clockwise with y pointing down.
  const auto place = [&](float px, float py, float* outX, float* outY) {
    const float ox = (px - frame.hw) * sx, oy = (py - frame.hh) * sy;
    if (angle == 0) {
      *outX = ox + frame.cx;
      *outY = oy + frame.cy;
      return;
    }
    *outX = ox * cosine - oy * sine + frame.cx;
    *outY = oy * cosine + ox * sine + frame.cy;
  };
  // With several pieces the frame's centre is not the middle of each piece, so mirroring corners
  // through it would misplace them.
  const bool shortcut = frame.shortcut && graph->pieceCount == 1;
  for (int i = 0; i < graph->pieceCount; ++i) {
    if (i > 0) SwitchToPiece(graph, i, &walk);
    const GraphTexturePiece& p = graph->pieces[i];
    Corners c{};
    if (shortcut) {
      place(p.vertices[0].x, p.vertices[0].y, &c.x[0], &c.y[0]);
      place(p.vertices[1].x, p.vertices[1].y, &c.x[1], &c.y[1]);
      // Corner 3 lies opposite corner 0, and corner 2 opposite corner 1. With the centre at 100,
      // corner 0 at 84 puts corner 3 at 116, which saves two rotations.
      c.x[3] = frame.cx - (c.x[0] - frame.cx), c.y[3] = frame.cy - (c.y[0] - frame.cy);
      c.x[2] = frame.cx - (c.x[1] - frame.cx), c.y[2] = frame.cy - (c.y[1] - frame.cy);
    } else {
      for (int k = 0; k < 4; ++k) place(p.vertices[k].x, p.vertices[k].y, &c.x[k], &c.y[k]);
    }
    HardwareGraphDraw_RectangleUV(p, &c);
    HardwareGraphDraw_BlendUV(p, walk, Graphics_D3D11_DrawSettings.blendTextureInverseSize, &c);
    Write(c, kForward);
  }
  return 0;
}

// At least one piece is required because Begin reads pieces[0] unconditionally.
bool ValidGraph(const GraphHandleEntry* graph) {
  return graph && graph->source && graph->source->format.usesTextures && graph->pieceCount > 0;
}

}  // namespace

// The integer position only decides visibility and clipping; the vertices are placed from xf and
// yf.
int Graphics_D3D11_DrawGraphAt(int x, int y, float xf, float yf, GraphHandleEntry* graph, GraphHandleEntry* blendGraph,
                               int transparent, int integerPosition) {
  if (!HasDevice() || !ValidGraph(graph)) return -1;
  const int flags = DrawFlags(graph, transparent, integerPosition == 1);
  return DrawRectangles(x, y, x + graph->width, y + graph->height, xf, yf, 1.0f, 1.0f, graph, blendGraph, flags);
}

int Graphics_D3D11_DrawGraphStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                      GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent,
                                      int integerPosition) {
  if (!HasDevice() || !ValidGraph(graph)) return -1;
  if (x1 == x2 || y1 == y2) return -1;
  // A negative scale mirrors. A graph 512 wide drawn from 10 to 1034 gets sx = 2, so a piece edge
  // at 256 lands on 256 * 2 + 10 = 522.
  const float sx = (x2f - x1f) / graph->widthF, sy = (y2f - y1f) / graph->heightF;
  // Any non-zero integerPosition counts here unless drawMode is 1, whereas
  // Graphics_D3D11_DrawGraphAt accepts exactly 1 in every mode.
  const int flags = DrawFlags(graph, transparent, integerPosition != 0 && Graphics_DrawState.drawMode != 1);
  return DrawRectangles(x1, y1, x2, y2, x1f, y1f, sx, sy, graph, blendGraph, flags);
}

int Graphics_D3D11_DrawGraphRotated(int x, int y, float xf, float yf, double scale, double angle,
                                    GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent,
                                    int reverseX, int reverseY, int integerPosition) {
  if (!HasDevice() || !ValidGraph(graph)) return -1;
  if (scale == 0) return -1;
  const float a = static_cast<float>(angle), s = static_cast<float>(scale);
  float sine = 0, cosine = 1;
  if (a != 0) BaseFunc_SinCosF(a, &sine, &cosine);
  const RotatedFrame frame = ChooseFrame(x, y, xf, yf, s, graph, integerPosition);
  return DrawRotatedCore(s, a, sine, cosine, graph, blendGraph, transparent, reverseX, reverseY, frame);
}

// Skips ChooseFrame: the centre is the fractional position unchanged and the pivot the exact
// middle, so upright edges may fall between pixels. The integer position is ignored.
int Graphics_D3D11_DrawGraphRotatedFast(int, int, float xf, float yf, float scale, float angle,
                                        GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent,
                                        int reverseX, int reverseY, int) {
  if (!HasDevice() || !ValidGraph(graph)) return -1;
  if (scale == 0) return -1;
  float sine = 0, cosine = 1;
  if (angle != 0) FastSinCos(angle, &sine, &cosine);
  const RotatedFrame frame = {xf, yf, graph->widthF * 0.5f, graph->heightF * 0.5f, true};
  return DrawRotatedCore(scale, angle, sine, cosine, graph, blendGraph, transparent, reverseX, reverseY, frame);
}

// Binds its own texture, so callers need no SwitchToPiece. A near-parallelogram goes through Write
// as two triangles; any other shape becomes a grid, since two triangles would bend the picture
// visibly along their shared diagonal.
void Graphics_D3D11_DrawQuadTexturePiece(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                         const GraphTexturePiece* piece) {
  const D3D11GraphTexture* t = TextureOf(*piece);
  if (!t) return;
  Graphics_D3D11_DrawState_SetTexture(t->texture, t->view);
  if (Graphics_D3D11_DrawSettings.textureChanged) Graphics_D3D11_DrawSetting_ApplyShaderAndBlend();
  const uint32_t colour = Graphics_D3D11_GetVertexColorWord();
  const float z = Graphics_DrawState.drawZ;
  const GraphPieceVertex* pv = piece->vertices;
  // Cross products of the edges meeting at corners 1 and 4; their signs tell the winding. An
  // upright 10 by 10 square gives 100 for both, its mirror image -100 for both, which selects
  // kMirrored.
  const float c1 = (x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1);
  const float c2 = (x3 - x4) * (y2 - y4) - (y3 - y4) * (x2 - x4);
  // Opposite sides may differ by less than one pixel on each axis and still count as parallel.
  const bool parallelogram = std::fabs((x2 - x1) - (x4 - x3)) < 1.0f && std::fabs((y2 - y1) - (y4 - y3)) < 1.0f &&
                             std::fabs((x3 - x1) - (x4 - x2)) < 1.0f && std::fabs((y3 - y1) - (y4 - y2)) < 1.0f;
  if (parallelogram) {
    // A sixteenth of a texel inwards, so that neighbours' texels never bleed in.
    const float du = 0.0625f / static_cast<float>(t->width), dv = 0.0625f / static_cast<float>(t->height);
    const float u0 = pv[0].u + du, u1 = pv[1].u - du, v0 = pv[0].v + dv, v1 = pv[2].v - dv;
    Corners c{{x1, x2, x3, x4}, {y1, y2, y3, y4}, {u0, u1, u0, u1}, {v0, v0, v1, v1}, {}, {}};
    Write(c, c1 > 0 || c2 > 0 ? kForward : kMirrored);
    return;
  }
  // Corners 0 and 3 are diagonal, so these two pairs span the whole piece in u and v.
  const HardwareGridRange us = HardwareGraphDraw_InsetRange(pv[0].u, pv[3].u, pv[3].x - pv[0].x);
  const HardwareGridRange vs = HardwareGraphDraw_InsetRange(pv[0].v, pv[3].v, pv[3].y - pv[0].y);
  // One scratch grid serves all calls and is overwritten each time, so calls must not overlap.
  static Vertex grid[64];
  // Eight points along an edge make seven steps.
  const float leftStepX = (x3 - x1) / 7, leftStepY = (y3 - y1) / 7;
  const float rightStepX = (x4 - x2) / 7, rightStepY = (y4 - y2) / 7;
  float leftX = x1, leftY = y1, rightX = x2, rightY = y2;
  for (int r = 0; r < 8; ++r) {
    // The step is recomputed for each row because the distance between the left and right edges
    // changes on the way down.
    const float stepX = (rightX - leftX) / 7, stepY = (rightY - leftY) / 7;
    float px = leftX, py = leftY;
    for (int col = 0; col < 8; ++col) {
      grid[r * 8 + col] = {px, py, z, 1.0f, colour, us.start + col * (us.end - us.start) / 7,
                           vs.start + r * (vs.end - vs.start) / 7};
      px += stepX;
      py += stepY;
    }
    leftX += leftStepX, leftY += leftStepY;
    rightX += rightStepX, rightY += rightStepY;
  }
  Graphics_D3D11_DrawIndexedGridStrip(grid, 8, 8);
}

int Graphics_D3D11_DrawGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                  GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent, int unused) {
  if (!HasDevice() || !ValidGraph(graph)) return -1;
  // The blend path works on integers, so fractions are cut towards zero: 10.9 becomes 10 and -0.5
  // becomes 0.
  if (blendGraph)
    return Graphics_D3D11_DrawGraphQuad(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
                                        static_cast<int>(y2), static_cast<int>(x3), static_cast<int>(y3),
                                        static_cast<int>(x4), static_cast<int>(y4), graph, blendGraph, transparent,
                                        unused);
  // The returned walk is not needed: there is no blend graph, and each piece binds its own
  // texture.
  Begin(graph, nullptr, DrawFlags(graph, transparent, false));
  if (graph->pieceCount == 1) {
    Graphics_D3D11_DrawQuadTexturePiece(x1, y1, x2, y2, x3, y3, x4, y4, &graph->pieces[0]);
    return 0;
  }
  const double invW = 1.0 / static_cast<double>(graph->widthF), invH = 1.0 / static_cast<double>(graph->heightF);
  for (int i = 0; i < graph->pieceCount; ++i) {
    const GraphTexturePiece& p = graph->pieces[i];
    float out[8];
    for (int k = 0; k < 4; ++k) {
      // s and t are the vertex's share of the graph's width and height; x = 256 in a graph 512
      // wide gives s = 0.5. The point is found on the left and right edges at t, then between them
      // at s. Pieces sharing a vertex compute the same point and so meet without a gap.
      const double s = p.vertices[k].x * invW, t = p.vertices[k].y * invH;
      const double lx = x1 + t * (x3 - x1), ly = y1 + t * (y3 - y1);
      const double rx = x2 + t * (x4 - x2), ry = y2 + t * (y4 - y2);
      out[2 * k] = static_cast<float>(lx + s * (rx - lx));
      out[2 * k + 1] = static_cast<float>(ly + s * (ry - ly));
    }
    Graphics_D3D11_DrawQuadTexturePiece(out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], &p);
  }
  return 0;
}

int Graphics_D3D11_DrawGraphQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                                 GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent, int) {
  // An upright rectangle goes to the stretched path, which also clips and makes the device and
  // graph checks itself. A quadrangle collapsed to zero width or height there returns -1.
  if (x1 == x3 && x2 == x4 && y1 == y2 && y3 == y4)
    return Graphics_D3D11_DrawGraphStretched(x1, y1, x4, y4, static_cast<float>(x1), static_cast<float>(y1),
                                             static_cast<float>(x4), static_cast<float>(y4), graph, blendGraph,
                                             transparent, 1);
  if (!HasDevice() || !ValidGraph(graph)) return -1;
  BlendWalk walk = Begin(graph, blendGraph, DrawFlags(graph, transparent, true));
  const int quad[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
  for (int i = 0; i < graph->pieceCount; ++i) {
    if (i > 0) SwitchToPiece(graph, i, &walk);
    const GraphTexturePiece& p = graph->pieces[i];
    Corners c{};
    // Fills the corners and also picks the vertex order that Write must use; nothing else sets the
    // positions or the main texture coordinates on this path.
    const int* order = HardwareGraphDraw_PlaceInQuad(graph, p, quad, 0.0f, &c);
    HardwareGraphDraw_BlendUV(p, walk, Graphics_D3D11_DrawSettings.blendTextureInverseSize, &c);
    Write(c, order);
  }
  return 0;
}
