/*
 * Turns the 2D shape calls into Direct3D 9 vertices, all of them untextured and tinted by the
 * current draw colour. Boxes, lines and triangles run Begin for state and colour, then Emit, which
 * appends their vertices to the shared batch as lists. Quads, circles, ellipses and rings hand
 * over vertex arrays of their own with Graphics_D3D9_DrawUserPrimitive, so a quad first goes
 * through FlushBeforeOwnVertices. The round shapes reach the device through ShapeBackend, the
 * adapter that the shared HardwareShapes templates call back into.
 */
#include "Direct3D9/GraphicsD3D9Shape.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Core/Log.h"
#include "Graphics/CircleRaster.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsRect.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/HardwareShapes.h"
#include "Image/BaseImage.h"
#include "Model/Model.h"
#include "Direct3D9/GraphicsD3D9Batch.h"
#include "Direct3D9/GraphicsD3D9Device.h"

namespace {

constexpr int kShapeFlags = D3D9DrawFlag::DiffuseColor;

// The shapes' common start: a scene, no texture, the preparation, the colour.
bool Begin(uint32_t screenColor, uint32_t* color) {
  // On false, *color is left unwritten, so a caller must test the result before it uses the
  // colour.
  if (!Graphics_D3D9_Objects.device) return false;
  Graphics_D3D9_BeginScene();
  // The texture goes before the preparation, so that the state is prepared for an untextured draw.
  if (Graphics_D3D9_DrawSettings.texture) Graphics_D3D9_DrawInput_SetTexture(nullptr);
  Graphics_D3D9_PrepareDrawIfNeeded(kShapeFlags);
  *color = Graphics_D3D9_ShapeColor(screenColor);
  return true;
}

// The points as batch vertices of `primitive`, each with the colour.
void Emit(D3DPRIMITIVETYPE primitive, const float (*points)[2], int count, uint32_t color) {
  // The vertices are written straight into the reserved space, so the reserved and committed
  // counts must match. The count must also make whole primitives: multiples of two for a line
  // list, of three for a triangle list.
  auto* at = reinterpret_cast<D3D9PlainVertex*>(Graphics_D3D9_Batch_Reserve(count, primitive));
  const float z = Graphics_DrawState.drawZ;
  for (int i = 0; i < count; ++i) at[i] = {points[i][0], points[i][1], z, 1.0f, color};
  Graphics_D3D9_Batch_Commit(count);
}

// A bar as two triangles: top-left, top-right, bottom-left, bottom-right,
// bottom-left, top-right.
void EmitBar(int left, int top, int right, int bottom, uint32_t color) {
  // right and bottom are exclusive: left 10 and right 12 cover columns 10 and 11. Both triangles
  // wind the same way, so culling treats the halves alike.
  const auto f = [](int v) { return static_cast<float>(v); };
  const float points[6][2] = {{f(left), f(top)},     {f(right), f(top)},   {f(left), f(bottom)},
                              {f(right), f(bottom)}, {f(left), f(bottom)}, {f(right), f(top)}};
  Emit(D3DPT_TRIANGLELIST, points, 6, color);
}

// Circles, ellipses and rings: outline pixels become points on their
// centres; rows become lines from the first pixel to past the last, moved
// by the calibrated span offsets (not a ring's rows).
struct ShapeBackend {
  using Vertex = D3D9PlainVertex;
  using Primitive = D3DPRIMITIVETYPE;
  static constexpr Primitive kPoints = D3DPT_POINTLIST, kLines = D3DPT_LINELIST;
  static bool HasDevice() { return Graphics_D3D9_Objects.device != nullptr; }
  // The :: is needed: a plain Begin would find this member and call itself without end.
  static bool Begin(uint32_t screenColor, uint32_t* color) { return ::Begin(screenColor, color); }
  static void Draw(Primitive primitive, Vertex* vertices, int count) {
    Graphics_D3D9_DrawUserPrimitive(1, primitive, vertices, count);
  }
  static HardwareShapePlacement Placement(bool fill) {
    const D3D9PixelOffset& offset = Graphics_D3D9_Objects.pixelOffset;
    return {0, 0, fill ? offset.startX : 0, fill ? offset.endX : 0, 0, true};
  }
};

bool FlushBeforeOwnVertices() { return HardwareShapes_FlushBeforeOwnVertices<ShapeBackend>(); }

}  // namespace

// Multiplies each channel of the screen colour by the same channel of the batch colour, over 255
// and rounded down; alpha is the batch colour's alone. With batch colour 0x80FF8000 and a screen
// colour of 200, 100, 50, red is 255 * 200 / 255 = 200, green 128 * 100 / 255 = 50 and blue 0,
// giving 0x80C83200.
uint32_t Graphics_D3D9_ShapeColor(uint32_t screenColor) {
  int r = 0, g = 0, b = 0;
  SplitScreenColorCode(screenColor, &r, &g, &b);
  const uint32_t word = Graphics_D3D9_DrawSettings.batchColor;
  const uint32_t red = ((word >> 16) & 0xFF) * static_cast<uint32_t>(r) / 255;
  const uint32_t green = ((word >> 8) & 0xFF) * static_cast<uint32_t>(g) / 255;
  const uint32_t blue = (word & 0xFF) * static_cast<uint32_t>(b) / 255;
  return (word & 0xFF000000u) | red << 16 | green << 8 | blue;
}

int Graphics_D3D9_DrawFilledBoxShape(int x1, int y1, int x2, int y2, uint32_t screenColor) {
  uint32_t color;
  if (!Begin(screenColor, &color)) return -1;
  GraphicsRect box = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  Graphics_ClipRect(&box, &Graphics_DrawState.drawArea);
  // A box with no area, or wholly outside the draw area, counts as success with nothing drawn.
  if (box.right <= box.left || box.bottom <= box.top) return 0;
  EmitBar(box.left, box.top, box.right, box.bottom, color);
  return 0;
}

// The device lights a line's first pixel and not its last; an upright or
// level line ends a tenth short so that the last pixel stays out.
int Graphics_D3D9_DrawLineShape(int x1, int y1, int x2, int y2, uint32_t screenColor) {
  if (!Graphics_D3D9_Objects.device) return -1;
  // Must come before the shortening below, which would turn a single point into a line a tenth
  // long.
  if (x1 == x2 && y1 == y2) return 0;
  uint32_t color;
  if (!Begin(screenColor, &color)) return -1;
  float points[2][2] = {{static_cast<float>(x1), static_cast<float>(y1)},
                        {static_cast<float>(x2), static_cast<float>(y2)}};
  // The tenth is taken towards the start point: from y 5 to 20 the line ends at 19.9, from 20 to 5
  // at 5.1. Slanted lines keep their exact end.
  if (x1 == x2) points[1][1] += y2 > y1 ? -0.1f : 0.1f;
  else if (y1 == y2) points[1][0] += x2 > x1 ? -0.1f : 0.1f;
  Emit(D3DPT_LINELIST, points, 2, color);
  return 0;
}

// Four bars that do not overlap, so a blended outline blends each pixel
// once. Each axis is ordered by itself, as the filled box orders them: a box
// mirrored on one axis only is the same box.
int Graphics_D3D9_DrawLineBoxShape(int x1, int y1, int x2, int y2, uint32_t screenColor) {
  uint32_t color;
  if (!Begin(screenColor, &color)) return -1;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  // The top bar owns both upper corners, the side bars the lower ones, and the bottom bar fits
  // between them. For x 10 to 14 and y 20 to 23: row 20 has columns 10-13, columns 13 and 10 have
  // rows 21-22, and row 22 has columns 11-12, ten pixels in all.
  EmitBar(x1, y1, x2, y1 + 1, color);
  EmitBar(x2 - 1, y1 + 1, x2, y2, color);
  EmitBar(x1, y1 + 1, x1 + 1, y2, color);
  EmitBar(x1 + 1, y2 - 1, x2 - 1, y2, color);
  return 0;
}

int Graphics_D3D9_DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t screenColor, int fill) {
  uint32_t color;
  if (!Begin(screenColor, &color)) return -1;
  const auto f = [](int v) { return static_cast<float>(v); };
  if (!fill) {
    // Three separate edges, each corner given twice, because a strip in the shared batch would
    // join up with its neighbours.
    const float lines[6][2] = {{f(x1), f(y1)}, {f(x2), f(y2)}, {f(x2), f(y2)},
                               {f(x3), f(y3)}, {f(x3), f(y3)}, {f(x1), f(y1)}};
    Emit(D3DPT_LINELIST, lines, 6, color);
    return 0;
  }
  // Culling modes other than 0 and 2 order the triangle as mode 1 does.
  const int64_t c = static_cast<int64_t>(x2 - x1) * (y3 - y1) - static_cast<int64_t>(x3 - x1) * (y2 - y1);
  const int cull = Graphics_DrawState.cullMode;
  // c is positive when the corners run clockwise on screen, where y grows downwards: (0,0),
  // (10,0), (0,10) gives 100. Mode 2 then exchanges the last two corners, mode 1 keeps them; mode
  // 0 keeps the caller's order whatever c is.
  const bool swap = cull == 0 ? false : cull == 2 ? c >= 0 : c <= 0;
  const float points[3][2] = {{f(x1), f(y1)},
                              {swap ? f(x3) : f(x2), swap ? f(y3) : f(y2)},
                              {swap ? f(x2) : f(x3), swap ? f(y2) : f(y3)}};
  Emit(D3DPT_TRIANGLELIST, points, 3, color);
  return 0;
}

int Graphics_D3D9_DrawQuadShape(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                uint32_t screenColor, int fill) {
  if (!FlushBeforeOwnVertices()) return -1;
  uint32_t color;
  if (!Begin(screenColor, &color)) return -1;
  const float z = Graphics_DrawState.drawZ;
  if (!fill) {
    // The first corner is repeated to close the outline: five vertices make four edges.
    const D3D9PlainVertex strip[5] = {{x1, y1, z, 1, color}, {x2, y2, z, 1, color}, {x3, y3, z, 1, color},
                                      {x4, y4, z, 1, color}, {x1, y1, z, 1, color}};
    Graphics_D3D9_DrawUserPrimitive(1, D3DPT_LINESTRIP, strip, 5);
    return 0;
  }
  // f1 gives the turn at corner 1 and f2 the turn at corner 3, both positive for a clockwise
  // convex quad. f2 decides only when corners 1, 2 and 4 lie on one line and f1 is zero.
  const float f1 = (x2 - x1) * (y4 - y1) - (y2 - y1) * (x4 - x1);
  const float f2 = (y2 - y3) * (x4 - x3) - (x2 - x3) * (y4 - y3);
  const bool exchange = f1 < 0 || (f1 == 0 && f2 <= 0);
  const D3D9PlainVertex q1 = {x2, y2, z, 1, color}, q2 = {x4, y4, z, 1, color};
  // The corners arrive in order around the quad but a strip zigzags, so corner 3 goes last. The
  // square (0,0), (0,10), (10,10), (10,0) has f1 = -100, so corners 2 and 4 change places and it
  // yields the same strip as its clockwise twin.
  const D3D9PlainVertex strip[4] = {{x1, y1, z, 1, color}, exchange ? q2 : q1, exchange ? q1 : q2,
                                    {x3, y3, z, 1, color}};
  Graphics_D3D9_DrawUserPrimitive(1, D3DPT_TRIANGLESTRIP, strip, 4);
  return 0;
}

int Graphics_D3D9_DrawCircleShape(int x, int y, int r, uint32_t color, int fill, int rightOneLess, int bottomOneLess) {
  // A circle is passed as an ellipse with equal radii, told apart by the fifth value. The colour
  // goes in unconverted, since ShapeBackend::Begin converts it.
  return HardwareShapes_DrawOnePixelWide<ShapeBackend>({x, y, r, r, true, fill != 0, rightOneLess != 0, bottomOneLess != 0}, color);
}

int Graphics_D3D9_DrawEllipseShape(int x, int y, int rx, int ry, uint32_t color, int fill, int rightOneLess,
                                   int bottomOneLess) {
  return HardwareShapes_DrawOnePixelWide<ShapeBackend>({x, y, rx, ry, false, fill != 0, rightOneLess != 0, bottomOneLess != 0}, color);
}

int Graphics_D3D9_DrawThickCircleShape(int x, int y, int r, uint32_t color, int thickness) {
  // The row callback refers to this call's parameters, so it must not be kept after the call
  // returns.
  return HardwareShapes_DrawRing<ShapeBackend>(color, thickness,
                  [&](ShapeSpanRow* rows) { return Graphics_Draw_CircleThicknessSpans(x, y, r, thickness, rows); });
}

int Graphics_D3D9_DrawThickEllipseShape(int x, int y, int rx, int ry, uint32_t color, int thickness) {
  return HardwareShapes_DrawRing<ShapeBackend>(color, thickness, [&](ShapeSpanRow* rows) {
    return Graphics_Draw_OvalThicknessSpans(x, y, rx, ry, thickness, rows);
  });
}
