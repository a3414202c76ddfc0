/*
 * Turns 2D shape calls, caller vertices and textured quad lists into Direct3D 11 draws. Boxes,
 * lines, triangles and quadrangles pass through Begin, which unbinds the texture, prepares the
 * draw when state or flags changed and works out the colour, and then through Emit, which copies
 * vertices into the shared batch. Circles, ellipses and rings go to templates that call back into
 * ShapeBackend and draw outside the batch. Textured draws bind their textures first, then prepare,
 * then write vertices. Whatever bypasses the batch or clears the screen directly in this code has
 * to respect vertices still waiting there.
 */
#include "Direct3D11/GraphicsD3D11Shape.h"

#include <d3d11.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Core/Log.h"
#include "Direct3D11/GraphicsD3D11Batch.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11DrawPrepare.h"
#include "Direct3D11/GraphicsD3D11DrawState.h"
#include "Direct3D11/GraphicsD3D11Formats.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11StretchBlt.h"
#include "Direct3D11/GraphicsD3D11Texture.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Graphics/CircleRaster.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsRect.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/HardwareShapes.h"
#include "Graphics/GraphicsTiledFill.h"
#include "Image/BaseImage.h"
#include "Model/Model.h"

namespace {

// Copied byte for byte into the batch, so field order and size are part of the vertex format: four
// floats and one colour word make 20 bytes.
struct ShapeVertex {
  float x, y, z, rhw;
  uint32_t color;
};
static_assert(sizeof(ShapeVertex) == 20, "the untextured 2D vertex");

// Also compared with lastDrawFlags, so a run of shapes under unchanged state is prepared only
// once.
constexpr int kShapeFlags = 0x20;

// The shapes' common start: no texture, the draw preparation, the colour.
bool Begin(uint32_t screenColor, uint32_t* color) {
  // Without a context nothing is touched, and the callers turn false into -1.
  if (!Graphics_D3D11_Objects.context) return false;
  // Done before the test below, so that a state change raised by the unbinding is still prepared
  // in this call.
  Graphics_D3D11_DrawState_SetTexture(nullptr, nullptr);
  if (Graphics_DrawState.stateChanged || Graphics_D3D11_StateCache.stateChanged ||
      Graphics_D3D11_DrawSettings.lastDrawFlags != kShapeFlags)
    Graphics_D3D11_PrepareDraw(kShapeFlags);
  *color = Graphics_D3D11_ShapeColor(screenColor);
  return true;
}

// Writes the points as batch vertices of `topology`.
void Emit(D3D11_PRIMITIVE_TOPOLOGY topology, const float (*points)[2], int count, uint32_t color) {
  // Reserves room for the whole shape in one step; with no room given, nothing is written.
  uint8_t* at = Graphics_D3D11_Batch_Append(count, topology, 0);
  if (!at) return;
  const float z = Graphics_DrawState.drawZ;
  for (int i = 0; i < count; ++i) {
    const ShapeVertex v = {points[i][0], points[i][1], z, 1.0f, color};
    // The stride is the 20-byte vertex, so the third point starts at byte 40.
    std::memcpy(at + i * sizeof v, &v, sizeof v);
  }
}

// A quad as two triangles: top-left, top-right, bottom-left, bottom-right,
// bottom-left, top-right.
void EmitBar(float left, float top, float right, float bottom, uint32_t color) {
  // Both triangles run the same way round on screen, so a cull mode keeps or drops the two halves
  // together.
  const float points[6][2] = {{left, top},     {right, top},    {left, bottom},
                              {right, bottom}, {left, bottom}, {right, top}};
  Emit(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, points, 6, color);
}

// Circles, ellipses and rings: outline pixels become points a tenth inside
// their pixel; rows become lines from the first pixel's left edge to past
// the last one, which the line rule lights from the first pixel to the last.
struct ShapeBackend {
  using Vertex = ShapeVertex;
  using Primitive = D3D11_PRIMITIVE_TOPOLOGY;
  static constexpr Primitive kPoints = D3D11_PRIMITIVE_TOPOLOGY_POINTLIST, kLines = D3D11_PRIMITIVE_TOPOLOGY_LINELIST;
  static bool HasDevice() { return Graphics_D3D11_Objects.context != nullptr; }
  // The leading :: picks the free function above; without it this member would call itself without
  // end.
  static bool Begin(uint32_t screenColor, uint32_t* color) { return ::Begin(screenColor, color); }
  // These vertices skip the batch and go out as a draw of their own, with vertex type 0, where
  // Vertex2D data uses type 1.
  static void Draw(Primitive topology, Vertex* vertices, int count) {
    Graphics_D3D11_DrawUserPrimitive(0, topology, vertices, count, 1);
  }
  static HardwareShapePlacement Placement(bool fill) { return {0.1f, 0.1f, 0.1f, 0.1f, fill ? 0.2f : 0.1f, false}; }
};

}  // namespace

// Multiplies channel by channel with truncating division and passes the top byte through
// unchanged. With the word 0x80FF8040 and a screen colour of red 255, green 128, blue 0, a BGRA
// device gets 0x80FF4000 and an RGBA device 0x80004040.
uint32_t Graphics_D3D11_ShapeColor(uint32_t screenColor) {
  int r = 0, g = 0, b = 0;
  SplitScreenColorCode(screenColor, &r, &g, &b);
  const uint32_t word = Graphics_D3D11_GetVertexColorWord();
  const uint32_t c0 = word & 0xFF, c1 = (word >> 8) & 0xFF, c2 = (word >> 16) & 0xFF;
  // The word is taken to be in the device's order already; only the screen colour's red and blue
  // trade places to meet the matching byte.
  const bool bgra = Graphics_D3D11_Caps.bgraVertexColor != 0;
  const uint32_t high = c2 * static_cast<uint32_t>(bgra ? r : b) / 255;
  const uint32_t middle = c1 * static_cast<uint32_t>(g) / 255;
  const uint32_t low = c0 * static_cast<uint32_t>(bgra ? b : r) / 255;
  return (word & 0xFF000000u) | high << 16 | middle << 8 | low;
}

int Graphics_D3D11_DrawFilledBoxShape(int x1, int y1, int x2, int y2, uint32_t screenColor) {
  uint32_t color;
  if (!Begin(screenColor, &color)) return -1;
  // Corners may come in any order, and right and bottom are exclusive: (20, 8) and (10, 5) become
  // left 10, top 5, right 20, bottom 8, which is 10 by 3 pixels.
  GraphicsRect box = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  Graphics_ClipRect(&box, &Graphics_DrawState.drawArea);
  // A box that is empty or lies wholly outside the draw area counts as success and adds no
  // vertices.
  if (box.right <= box.left || box.bottom <= box.top) return 0;
  EmitBar(static_cast<float>(box.left), static_cast<float>(box.top), static_cast<float>(box.right),
          static_cast<float>(box.bottom), color);
  return 0;
}

// Pixel centres, nudged along the line so that its first pixel is drawn
// and its last is not.
int Graphics_D3D11_DrawLineShape(int x1, int y1, int x2, int y2, uint32_t screenColor) {
  // Tested ahead of the zero-length case, so that a call without a context reports -1 even for an
  // empty line.
  if (!Graphics_D3D11_Objects.context) return -1;
  // The last pixel is excluded, so a line that ends where it starts has nothing to draw.
  if (x1 == x2 && y1 == y2) return 0;
  uint32_t color;
  if (!Begin(screenColor, &color)) return -1;
  // From (10, 5) to (20, 5) the ends become 10.4 and 20.4 at height 5.5, which lights pixels 10 to
  // 19. Drawn the other way the shift is +0.1. Slanted lines take neither branch and keep the
  // plain pixel centres.
  float points[2][2] = {{x1 + 0.5f, y1 + 0.5f}, {x2 + 0.5f, y2 + 0.5f}};
  if (x1 == x2) {
    const float shift = y1 < y2 ? -0.1f : 0.1f;
    points[0][1] += shift;
    points[1][1] += shift;
  } else if (y1 == y2) {
    const float shift = x1 < x2 ? -0.1f : 0.1f;
    points[0][0] += shift;
    points[1][0] += shift;
  }
  Emit(D3D11_PRIMITIVE_TOPOLOGY_LINELIST, points, 2, color);
  return 0;
}

// Four bars that do not overlap, so a blended outline blends each pixel
// once. The corners are ordered on each axis by itself, as the filled box
// orders them: a box mirrored on one axis only is the same box.
int Graphics_D3D11_DrawLineBoxShape(int x1, int y1, int x2, int y2, uint32_t screenColor) {
  uint32_t color;
  if (!Begin(screenColor, &color)) return -1;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  const auto f = [](int v) { return static_cast<float>(v); };
  // For corners (10, 10) and (20, 15) the top bar covers 10 pixels, the right and left bars 4 each
  // below it, and the bottom bar the 8 between them: 26 pixels, each covered once.
  EmitBar(f(x1), f(y1), f(x2), f(y1 + 1), color);
  EmitBar(f(x2 - 1), f(y1 + 1), f(x2), f(y2), color);
  EmitBar(f(x1), f(y1 + 1), f(x1 + 1), f(y2), color);
  EmitBar(f(x1 + 1), f(y2 - 1), f(x2 - 1), f(y2), color);
  return 0;
}

int Graphics_D3D11_DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t screenColor,
                                     int fill) {
  uint32_t color;
  if (!Begin(screenColor, &color)) return -1;
  const float p1[2] = {static_cast<float>(x1), static_cast<float>(y1)};
  const float p2[2] = {static_cast<float>(x2), static_cast<float>(y2)};
  const float p3[2] = {static_cast<float>(x3), static_cast<float>(y3)};
  if (!fill) {
    // Three separate segments in one append, so each corner appears twice.
    const float lines[6][2] = {{p1[0], p1[1]}, {p2[0], p2[1]}, {p2[0], p2[1]},
                               {p3[0], p3[1]}, {p3[0], p3[1]}, {p1[0], p1[1]}};
    Emit(D3D11_PRIMITIVE_TOPOLOGY_LINELIST, lines, 6, color);
    return 0;
  }
  // Twice the signed area, positive when the corners run clockwise on a screen whose y grows
  // downwards. The cast comes before the multiplication so that the products are formed in 64
  // bits.
  const int64_t c = static_cast<int64_t>(x2 - x1) * (y3 - y1) - static_cast<int64_t>(x3 - x1) * (y2 - y1);
  const int cull = Graphics_DrawState.cullMode;
  // Reorders the corners so that the triangle survives the current cull mode whichever way the
  // caller wound it. For (0, 0), (0, 10), (10, 0) the value is -100, so mode 1, which culls back
  // faces, swaps the last two corners.
  const bool swap = (cull == 1 && c <= 0) || (cull == 2 && c >= 0);
  const float points[3][2] = {{p1[0], p1[1]},
                              {swap ? p3[0] : p2[0], swap ? p3[1] : p2[1]},
                              {swap ? p2[0] : p3[0], swap ? p2[1] : p3[1]}};
  Emit(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, points, 3, color);
  return 0;
}

int Graphics_D3D11_DrawQuadShape(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 uint32_t screenColor, int fill) {
  uint32_t color;
  if (!Begin(screenColor, &color)) return -1;
  const float p[4][2] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  if (!fill) {
    // The remainder closes the outline: the fourth line runs from corner 4 back to corner 1.
    for (int i = 0; i < 4; ++i) {
      const float line[2][2] = {{p[i][0], p[i][1]}, {p[(i + 1) % 4][0], p[(i + 1) % 4][1]}};
      Emit(D3D11_PRIMITIVE_TOPOLOGY_LINELIST, line, 2, color);
    }
    return 0;
  }
  // Corners are expected in order around the edge, unlike the row order of EmitBar. The triangles
  // 1-2-4 and 3-4-2 share the diagonal from 2 to 4 and wind the same way for a convex shape.
  const float points[6][2] = {{x1, y1}, {x2, y2}, {x4, y4}, {x3, y3}, {x4, y4}, {x2, y2}};
  Emit(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, points, 6, color);
  return 0;
}

int Graphics_D3D11_ClearDrawScreen(const GraphicsRect* rect) {
  if (!Graphics_D3D11_Objects.context) return -1;
  // Vertices still in the batch belong to drawing issued before the clear; left there, they would
  // appear on top of it.
  Graphics_D3D11_FlushVertexBatch(-1, 0);
  const D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;
  ID3D11RenderTargetView* target = cache.targetViews[0];
  if (!target) return -1;
  const int32_t* c = Graphics_DrawState.backgroundColor;
  const float colour[4] = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
  if (!rect) {
    // Every render target bound, the draw screen and the further ones.
    for (ID3D11RenderTargetView* view : cache.targetViews)
      if (view) ID3D11DeviceContext_ClearRenderTargetView(view, colour);
    // Depth goes back to 1.0, the far end, so that the next depth-tested draw is not hidden by the
    // previous picture. The rectangle path below issues no depth clear.
    if (cache.depthView) ID3D11DeviceContext_ClearDepthStencilView(cache.depthView, D3D11_CLEAR_DEPTH, 1.0f, 0);
    return 0;
  }
  // A part: a box of the background colour, unblended.
  GraphicsDrawState& core = Graphics_DrawState;
  // The whole core state is copied because the box goes through the ordinary drawing path, which
  // reads blend mode, brightness and draw area from it.
  const GraphicsDrawState saved = core;
  core.blendMode = 0;
  core.brightness = 0xFFFFFF;
  // Widened to the full target, so the caller's draw area does not cut the cleared rectangle.
  core.drawArea = {0, 0, static_cast<int32_t>(cache.targetDescs[0].Width),
                   static_cast<int32_t>(cache.targetDescs[0].Height)};
  const uint32_t code = static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | static_cast<uint32_t>(c[2]);
  const int result = Graphics_D3D11_DrawFilledBoxShape(rect->left, rect->top, rect->right, rect->bottom, code);
  // The box so far exists only as batch vertices; it must be drawn before the saved settings
  // return.
  Graphics_D3D11_FlushVertexBatch(-1, 0);
  core = saved;
  // Must follow the restore, which would overwrite it with the saved value. The last preparation
  // may have used the temporary settings, so the next draw has to prepare again.
  core.stateChanged = 1;
  return result;
}

int Graphics_D3D11_DrawCircleShape(int x, int y, int r, uint32_t color, int fill, int rightOneLess,
                                   int bottomOneLess) {
  // A circle is passed as an ellipse with equal radii; the flag after them is what tells the two
  // apart.
  return HardwareShapes_DrawOnePixelWide<ShapeBackend>({x, y, r, r, true, fill != 0, rightOneLess != 0, bottomOneLess != 0}, color);
}

int Graphics_D3D11_DrawEllipseShape(int x, int y, int rx, int ry, uint32_t color, int fill, int rightOneLess,
                                    int bottomOneLess) {
  return HardwareShapes_DrawOnePixelWide<ShapeBackend>({x, y, rx, ry, false, fill != 0, rightOneLess != 0, bottomOneLess != 0}, color);
}

int Graphics_D3D11_DrawThickCircleShape(int x, int y, int r, uint32_t color, int thickness) {
  // The callback fills in the pixel rows from the geometry, while colour and thickness go to the
  // template directly. Capturing by reference relies on the callback being used only during this
  // call.
  return HardwareShapes_DrawRing<ShapeBackend>(color, thickness,
                  [&](ShapeSpanRow* rows) { return Graphics_Draw_CircleThicknessSpans(x, y, r, thickness, rows); });
}

int Graphics_D3D11_DrawThickEllipseShape(int x, int y, int rx, int ry, uint32_t color, int thickness) {
  return HardwareShapes_DrawRing<ShapeBackend>(color, thickness, [&](ShapeSpanRow* rows) {
    return Graphics_Draw_OvalThicknessSpans(x, y, rx, ry, thickness, rows);
  });
}

// ---- Caller vertices and quad lists of one-piece graphs

namespace {

// The draw-flag word of a textured draw of the graph.
int GraphFlags(const GraphHandleEntry* graph) {
  const GraphFormatDesc& f = graph->source->format;
  return D3D11DrawFlag::Texture | (f.alpha ? D3D11DrawFlag::TextureAlpha : 0) |
         (f.alphaTest ? D3D11DrawFlag::TextureTransparentColor : 0);
}

// The piece's texture as the draw texture; false when it has none.
bool SetPieceTexture(const GraphTexturePiece& piece) {
  const D3D11GraphTexture* texture = Graphics_D3D11_GraphTexture(piece.texture);
  if (!texture) return false;
  // Repeated draws from the same texture skip the binding.
  if (Graphics_D3D11_DrawSettings.texture != texture->texture)
    Graphics_D3D11_DrawState_SetTexture(texture->texture, texture->view);
  return true;
}

// The same test as in Begin, for any flag word. Callers bind their textures first, so that
// preparation sees the final textures.
void PrepareWhenNeeded(int flags) {
  if (Graphics_DrawState.stateChanged || Graphics_D3D11_StateCache.stateChanged ||
      Graphics_D3D11_DrawSettings.lastDrawFlags != flags)
    Graphics_D3D11_PrepareDraw(flags);
}

// Used when the batch kind is 2. The blend texture's coordinates stand before the graph's own, and
// the order must match the 40-byte vertex format.
struct BlendQuadVertex {
  float x, y, z, rhw;
  uint32_t color, color2;
  float blendU, blendV;
  float u, v;
};
struct QuadVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(BlendQuadVertex) == 40 && sizeof(QuadVertex) == 28, "the batch's textured vertex kinds");

}  // namespace

// Primitive types are the device's topology numbers (1 point list ... 5
// triangle strip). The caller's vertices are never written: a device that
// takes colours as RGBA gets a converted copy.
int Graphics_D3D11_DrawVertexList2D(const Vertex2D* vertices, int count, int primitiveType, GraphHandleEntry* graph,
                                    int transparent, int settings3D, int piece, int, int) {
  if (!Graphics_D3D11_Objects.context) return -1;
  // The draw below bypasses the batch, so queued vertices and a pending model draw go out first to
  // keep the drawing order. This happens even when the arguments are then rejected.
  Graphics_Hardware_FlushVertices_Platform(0);
  MV1_FlushPendingMeshDraw();
  if (!vertices || count <= 0) return -1;
  int flags = (settings3D ? 0x5880 : 0x5000) | (transparent ? D3D11DrawFlag::Transparent : 0);
  if (graph) {
    if (!graph->source || piece < 0 || piece >= graph->pieceCount) return -1;
    flags |= GraphFlags(graph);
    if (!SetPieceTexture(graph->pieces[piece])) return -1;
  } else if (Graphics_D3D11_DrawSettings.texture) {
    // A texture left from an earlier draw would otherwise stay bound for untextured vertices.
    Graphics_D3D11_DrawState_SetTexture(nullptr, nullptr);
  }
  PrepareWhenNeeded(flags);
  const auto topology = static_cast<D3D11_PRIMITIVE_TOPOLOGY>(primitiveType);
  if (Graphics_D3D11_Caps.bgraVertexColor) {
    Graphics_D3D11_DrawUserPrimitive(1, topology, vertices, count, 1);
    return 0;
  }
  // The copy lets red and blue be exchanged while the caller's array, which may be drawn again,
  // stays as it was.
  std::vector<Vertex2D> converted(vertices, vertices + count);
  for (Vertex2D& v : converted) std::swap(v.b, v.r);
  Graphics_D3D11_DrawUserPrimitive(1, topology, converted.data(), count, 1);
  return 0;
}

int Graphics_D3D11_DrawGraphQuadList(const TexturedQuadList* list, GraphHandleEntry* graph,
                                     GraphHandleEntry* blendGraph) {
  if (!Graphics_D3D11_Objects.context || !list || !graph || !graph->source || graph->pieceCount != 1) return -1;
  D3D11DrawSettings& settings = Graphics_D3D11_DrawSettings;
  const GraphTexturePiece& piece = graph->pieces[0];
  if (!SetPieceTexture(piece)) return -1;
  const GraphTexturePiece* blendPiece = nullptr;
  // A blend graph without a source or pieces counts as none, but one whose first piece has no
  // texture fails the call.
  if (blendGraph && blendGraph->source && blendGraph->pieceCount > 0) {
    blendPiece = &blendGraph->pieces[0];
    const D3D11GraphTexture* b = Graphics_D3D11_GraphTexture(blendPiece->texture);
    if (!b) return -1;
    Graphics_D3D11_DrawState_SetBlendTexture(b->texture, b->view, b->width, b->height);
  } else if (settings.blendTexture) {
    Graphics_D3D11_DrawState_SetBlendTexture(nullptr, nullptr, 0, 0);
  }
  PrepareWhenNeeded((list->transparent ? D3D11DrawFlag::Transparent : 0) | GraphFlags(graph));
  // Covers the case where textureChanged is still set after the step above; it must come before
  // the loop, which reads the batch kind for each quad.
  if (blendPiece && settings.textureChanged) Graphics_D3D11_DrawSetting_ApplyShaderAndBlend();
  const uint32_t color = Graphics_D3D11_GetVertexColorWord();
  const float z = Graphics_DrawState.drawZ;
  // The blend texture follows the graph's own corners, the same for every quad.
  float blendU[4] = {}, blendV[4] = {};
  if (blendPiece) {
    for (int k = 0; k < 4; ++k) {
      // Corner distance in pixels times the inverse texture size: a difference of 32 with an
      // inverse size of 1/128 gives 0.25.
      blendU[k] = (piece.vertices[k].x - blendPiece->vertices[k].x) * settings.blendTextureInverseSize[0];
      blendV[k] = (piece.vertices[k].y - blendPiece->vertices[k].y) * settings.blendTextureInverseSize[1];
    }
  }
  // Corners come in row order, and the triangles 0-1-2 and 3-2-1 share the edge between 1 and 2.
  constexpr int kOrder[6] = {0, 1, 2, 3, 2, 1};
  for (int q = 0; q < list->count; ++q) {
    // Four corners per quad without gaps, so quad 2 reads vertices 8 to 11.
    const TexturedQuadVertex* corners = list->vertices + 4 * q;
    uint8_t* at = Graphics_D3D11_Batch_Append(6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, 0);
    if (!at) return -1;
    for (int i = 0; i < 6; ++i) {
      const TexturedQuadVertex& c = corners[kOrder[i]];
      // The kind decides the stride, 40 or 28 bytes. Writing the other layout would shift each
      // vertex after the first.
      if (Graphics_D3D11_Batch.kind == 2) {
        const BlendQuadVertex v = {c.x, c.y, z, 1.0f, color, 0, blendU[kOrder[i]], blendV[kOrder[i]], c.u, c.v};
        std::memcpy(at + i * sizeof v, &v, sizeof v);
      } else {
        const QuadVertex v = {c.x, c.y, z, 1.0f, color, c.u, c.v};
        std::memcpy(at + i * sizeof v, &v, sizeof v);
      }
    }
  }
  return 0;
}
