/*
 * Draws flat-colour shapes by working out a bounding rectangle and passing it to RunShape with two
 * callables, one for the hardware back end and one for the software renderer. RunShape decides
 * whether anything is drawn and which callable runs inside the draw bracket. Software rings take a
 * longer way: both outlines are traced into a table of extents per scanline, held in shared work
 * buffer 1, and the table is then painted as horizontal spans. FillGraphRect stands apart and
 * picks one of several ways to fill, by the kind of graph.
 */
#include "Graphics/GraphicsShape.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Core/Memory.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsBracket.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Image/BaseImage.h"
#include "Graphics/Mask.h"
#include "Software/MemImgDrawFunction3.h"
#include "Software/MemImgFill.h"
#include "Software/MemImgLine.h"
#include "Software/MemImgTriangle.h"
#include "Windows/GraphicsDispatchWin.h"

namespace {

// Capacities are in bytes; a buffer never reserved is null with capacity 0.
struct ShapeState {
  void* workBuffers[3];
  int32_t workCapacity[3];
};
ShapeState g_shape;

GraphicsDrawState& ds = Graphics_DrawState;

MEMIMG* SoftwareTarget() { return ds.softwareRenderTarget; }

// The shape pipeline: bounds is the rectangle the shape may touch; draw
// runs the hardware or the software form.
template <typename Hardware, typename Software>
int RunShape(GraphicsRect bounds, bool refused, const Hardware& hardware, const Software& software) {
  // An empty draw area counts as success and returns before the wait and before any back end call.
  if (Graphics_CameraTarget.drawAreaEmpty) return 0;
  const bool onHardware = Graphics_IsHardwareRunning();
  Graphics_WaitWhileInactiveOutsidePump();
  // A refused shape still goes through the wait above, then returns 0 without opening the bracket.
  if (refused) return 0;
  if (!Graphics_CameraTarget.mode2D && onHardware) Graphics_DrawSetting_Begin2D();
  return Graphics_DrawBracketed(bounds, onHardware, [&] {
    if (onHardware) return hardware();
    // Without a software target there is nothing to draw on, which is not an error.
    return SoftwareTarget() ? software(SoftwareTarget()) : 0;
  });
}

// Bounds are summed in 64 bits and cut to the int32 range here. A centre at 2147483647 with 11
// added ends at 2147483647 instead of wrapping to a negative edge.
int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
GraphicsRect Box(int64_t l, int64_t t, int64_t r, int64_t b) { return {Saturate(l), Saturate(t), Saturate(r), Saturate(b)}; }

// The current blend parameter is stored in the record, so the record must be built while the
// wanted blend state is set.
MemImgLineRecord Line(int x1, int y1, int x2, int y2, uint32_t colour) {
  return {x1, y1, x2, y2, colour, ds.blendParam};
}

void FlatTriangle(MEMIMG* target, int x1, int y1, int x2, int y2, int x3, int y3, uint32_t colour) {
  const MemImgTriangleVertex v[3] = {{x1, y1, 0, 0}, {x2, y2, 0, 0}, {x3, y3, 0, 0}};
  MemImgTriangle(target, nullptr, v, 0, nullptr, colour);
}

// ---- Software rings: one row of outer and inner extents per scanline. ----

struct SpanTable {
  // Indexed by absolute screen y, not by distance from the area's top.
  ShapeSpanRow* rows;
  GraphicsRect area;
  int32_t cx, cy;
  // Chooses which pair of extents Point updates; it is switched between the two outlines.
  bool inner;
  // Values are held inside the draw area widened by one, so that far
  // centres and radii cannot wrap the 16-bit fields; what shows is the same.
  int16_t Clamp(int64_t x) const {
    // The right edge is exclusive, so area.right already lies one pixel outside. With an area from
    // 0 to 640, -100000 becomes -1 and 70000 becomes 640.
    return static_cast<int16_t>(std::clamp<int64_t>(x, int64_t{area.left} - 1, area.right));
  }
  void Point(int64_t dx, int64_t dy) {
    const int64_t y = int64_t{cy} + dy;
    // Rows outside the draw area are dropped before the table is indexed, because it ends at the
    // area's bottom.
    if (y < area.top || y >= area.bottom) return;
    ShapeSpanRow& row = rows[y];
    const int16_t x = Clamp(int64_t{cx} + dx);
    // A point straight above or below the centre has dx 0 and sets both sides, so a row that holds
    // only this point still has a left and a right extent.
    if (dx <= 0) Update(row, inner ? 2 : 0, x);
    if (dx >= 0) Update(row, inner ? 3 : 1, x);
  }
  static void Update(ShapeSpanRow& row, int field, int16_t x) {
    // The order matches the flag bits: field 0 is bit 0, outer left, and so on up to inner right.
    int16_t* values[] = {&row.outerLeft, &row.outerRight, &row.innerLeft, &row.innerRight};
    const uint16_t bit = static_cast<uint16_t>(1u << field);
    // Outer left keeps the minimum, outer right the maximum, inner left the
    // maximum, inner right the minimum.
    const bool smaller = field == 0 || field == 3;
    // The first value is stored whatever it is. Compared with the zeroed row instead, an outer
    // left of 50 would lose to 0 and the span would start at the screen's edge.
    if (!(row.flags & bit) || (smaller ? x < *values[field] : x > *values[field])) {
      *values[field] = x;
      row.flags |= bit;
    }
  }
};

void MidpointCircle(SpanTable& table, int64_t radius) {
  // Integer midpoint circle: u steps up by one, v steps down when d is not negative, and each pair
  // is mirrored into all eight octants. Radius 3 starts with d = -3 and visits (0,3), (1,3) and
  // (2,2). A negative radius visits nothing, so a circle ring thicker than its diameter has no
  // inner extents and is painted solid.
  int64_t u = 0, v = radius, d = 3 - 2 * radius;
  while (u <= v) {
    for (const auto& [px, py] : {std::pair{u, v}, std::pair{v, u}}) {
      table.Point(px, py);
      table.Point(-px, py);
      table.Point(px, -py);
      table.Point(-px, -py);
    }
    if (d < 0) {
      d += 4 * u + 6;
    } else {
      // Both updates of d use u and v from before their steps, so the changes to v and u must stay
      // after them.
      d += 4 * (u - v) + 10;
      --v;
    }
    ++u;
  }
}

void EllipsePoints(SpanTable& table, int rx, int ry) {
  // The outline routine takes a plain function pointer, so the table travels through the context
  // argument.
  MemImgEllipseOutlinePoints(
      rx, ry, [](void* context, int dx, int dy) { static_cast<SpanTable*>(context)->Point(dx, dy); }, &table);
}

// The ring's two radii, h = t / 2 either side of r, the inner one a pixel
// further out for an even thickness.
struct RingRadii {
  int64_t outerX, outerY, innerX, innerY;
};
RingRadii Ring(int rx, int ry, int t) {
  // Radius 10 with thickness 4 gives h = 2 and e = 1, so radii 12 and 9, which is four pixels from
  // 9 to 12. Thickness 5 gives e = 0 and radii 12 and 8, five pixels.
  const int h = t / 2, e = t % 2 == 0 ? 1 : 0;
  return {int64_t{rx} + h, int64_t{ry} + h, int64_t{rx} + e - h, int64_t{ry} + e - h};
}

// Reserves and zeroes the table, lets fill trace both outlines and draws the
// rows as at most two spans each.
template <typename Fill>
int DrawRing(MEMIMG* target, uint32_t colour, const Fill& fill) {
  const GraphicsRect area = ds.drawArea;
  // No row of the screen lies inside the draw area, and the table would have no size.
  if (area.bottom <= 0) return 0;
  if (Graphics_ReserveWorkBuffer(1, area.bottom * static_cast<int>(sizeof(ShapeSpanRow))) != 0) return -1;
  auto* rows = static_cast<ShapeSpanRow*>(g_shape.workBuffers[1]);
  // The buffer is kept from ring to ring, so flags left by the last one must be cleared before
  // tracing.
  std::memset(rows, 0, static_cast<size_t>(area.bottom) * sizeof(ShapeSpanRow));
  if (fill(rows) != 0) return -1;
  for (int row = std::max(area.top, 0); row < area.bottom; ++row) {
    const ShapeSpanRow& r = rows[row];
    if (!r.flags) continue;
    // Two spans need a real hole. Where the inner sides meet on one pixel, both spans would
    // contain it and a blended colour would be applied twice, so the row is drawn as one. The ends
    // are exclusive, hence the + 1.
    if ((r.flags & 0xC) && r.innerLeft < r.innerRight) {
      MemImgLine(target, r.outerLeft, row, r.innerLeft + 1, row, colour);
      MemImgLine(target, r.innerRight, row, r.outerRight + 1, row, colour);
    } else {
      MemImgLine(target, r.outerLeft, row, r.outerRight + 1, row, colour);
    }
  }
  return 0;
}

int SoftwareCircleThick(MEMIMG* target, int x, int y, int r, uint32_t colour, int t) {
  return DrawRing(target, colour,
                  [&](ShapeSpanRow* rows) { return Graphics_Draw_CircleThicknessSpans(x, y, r, t, rows); });
}

int SoftwareEllipseThick(MEMIMG* target, int x, int y, int rx, int ry, uint32_t colour, int t) {
  return DrawRing(target, colour,
                  [&](ShapeSpanRow* rows) { return Graphics_Draw_OvalThicknessSpans(x, y, rx, ry, t, rows); });
}

// Thickness 0 or below draws as one pixel wide.
int OnePixelAtLeast(int thickness) { return thickness < 1 ? 1 : thickness; }

}  // namespace

int Graphics_Draw_CircleThicknessSpans(int x, int y, int r, int thickness, ShapeSpanRow* table) {
  const RingRadii ring = Ring(r, r, thickness);
  // The outer outline is traced first with inner false, then the same table takes the inner
  // outline.
  SpanTable spans{table, ds.drawArea, x, y, false};
  MidpointCircle(spans, ring.outerX);
  spans.inner = true;
  MidpointCircle(spans, ring.innerX);
  return 0;
}

int Graphics_Draw_OvalThicknessSpans(int x, int y, int rx, int ry, int thickness, ShapeSpanRow* table) {
  const RingRadii ring = Ring(rx, ry, thickness);
  // Checked while still 64 bits wide, before the casts to int. Radii 10 and 3 with thickness 8
  // give an inner vertical radius of 3 + 1 - 4 = 0, so the ring is refused and DrawRing paints
  // nothing.
  if (ring.innerX <= 0 || ring.innerY <= 0 || ring.outerX <= 0 || ring.outerY <= 0 || ring.outerX > INT32_MAX ||
      ring.outerY > INT32_MAX)
    return -1;
  SpanTable spans{table, ds.drawArea, x, y, false};
  EllipsePoints(spans, static_cast<int>(ring.outerX), static_cast<int>(ring.outerY));
  spans.inner = true;
  EllipsePoints(spans, static_cast<int>(ring.innerX), static_cast<int>(ring.innerY));
  return 0;
}

int FillGraphRect(int graph, int x, int y, int width, int height, int red, int green, int blue, int alpha) {
  GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(graph, 0);
  // An empty rectangle fills nothing.
  if (!entry || x < 0 || y < 0 || width <= 0 || height <= 0 || int64_t{x} + width > entry->width ||
      int64_t{y} + height > entry->height)
    return -1;
  red = std::clamp(red, 0, 255);
  green = std::clamp(green, 0, 255);
  blue = std::clamp(blue, 0, 255);
  alpha = std::clamp(alpha, 0, 255);
  const GraphSourceImage* source = entry->source;
  // False when the graph is only a part of a larger source image.
  const bool wholeImage = entry->width == source->width && entry->height == source->height;
  if (x == 0 && y == 0 && width == entry->width && height == entry->height && wholeImage)
    return FillGraph(graph, red, green, blue, alpha);
  if (!source->format.usesTextures) {
    const GraphicsRect rect{x, y, x + width, y + height};
    MemImgFillRect(&entry->memImg, &rect, MakeColorCodeForFormat(entry->memImg.Base->ColorFormatDesc, red, green, blue, 255));
    return 0;
  }
  // A draw target is filled by drawing on it. This changes the active screen, draw area and blend
  // mode, so the snapshot must be taken first and restored last.
  if (source->format.drawTarget && wholeImage) {
    DrawStateSnapshot snapshot;
    Graphics_DrawSetting_SaveSnapshot(&snapshot);
    SetActiveDrawScreen(graph);
    SetDrawAreaRect(0, 0, entry->width, entry->height);
    SetBlendModeAndParam(GraphicsBlend_Write, alpha);
    DrawFilledRectangleShape(x, y, x + width, y + height, GetScreenColorCode(red, green, blue));
    Graphics_DrawSetting_RestoreSnapshot(&snapshot);
    return 0;
  }
  // Other textures are filled through a temporary image of the rectangle's size, copied to (x, y)
  // and then released.
  BASEIMAGE image{};
  if (BaseImage_CreateARGB8(width, height, &image) != 0) return -1;
  BaseImage_Fill(&image, red, green, blue, alpha);
  const GraphicsRect whole{0, 0, width, height};
  Graphics_Image_BltBaseImageRectToGraph(&image, nullptr, &whole, x, y, graph, 0, 0);
  BaseImage_Release(&image);
  return 0;
}

int Graphics_ReserveWorkBuffer(int index, int size) {
  if (index < 0 || index > 2 || size < 0) return -1;
  // Size 0 on an unused index succeeds here and leaves the buffer null.
  if (g_shape.workCapacity[index] >= size) return 0;
  // Growing may move the buffer, so a pointer fetched earlier from Graphics_WorkBuffer must be
  // fetched again. On failure the old buffer and its capacity stay recorded.
  void* grown = Memory_Realloc(g_shape.workBuffers[index], static_cast<size_t>(size), __FILE__, __LINE__);
  if (!grown) return -1;
  g_shape.workBuffers[index] = grown;
  g_shape.workCapacity[index] = size;
  return 0;
}

void* Graphics_WorkBuffer(int index) { return index >= 0 && index <= 2 ? g_shape.workBuffers[index] : nullptr; }

void Graphics_FreeWorkBuffers() {
  for (int i = 0; i < 3; ++i) {
    if (g_shape.workBuffers[i]) Memory_Free(g_shape.workBuffers[i]);
    g_shape.workBuffers[i] = nullptr;
    // Cleared with the pointer; otherwise a later reserve would report success with no buffer
    // behind it.
    g_shape.workCapacity[i] = 0;
  }
}

int DrawRectangleShape(int x1, int y1, int x2, int y2, uint32_t colour, int fill) {
  return fill ? DrawFilledRectangleShape(x1, y1, x2, y2, colour) : DrawRectangleOutlineShape(x1, y1, x2, y2, colour);
}

int DrawFilledRectangleShape(int x1, int y1, int x2, int y2, uint32_t colour) {
  return RunShape(
      {x1, y1, x2, y2}, false, [&] { return Graphics_Hardware_DrawFilledBox_Platform(x1, y1, x2, y2, colour); },
      [&](MEMIMG* target) {
        const GraphicsRect rect{x1, y1, x2, y2};
        MemImgFillRect(target, &rect, colour);
        return 0;
      });
}

int DrawRectangleOutlineShape(int x1, int y1, int x2, int y2, uint32_t colour) {
  return RunShape(
      {x1, y1, x2, y2}, false, [&] { return Graphics_Hardware_DrawBoxOutline_Platform(x1, y1, x2, y2, colour); },
      [&](MEMIMG* target) {
        // Joined end to start, so that every corner is drawn once.
        const int r = x2 - 1, b = y2 - 1;
        // For a box from (10,10) to (20,20), r and b are 19 and each side covers 9 pixels, 36 in
        // all, with its end pixel left to the next side.
        const MemImgLineRecord lines[4] = {Line(x1, y1, r, y1, colour), Line(r, y1, r, b, colour),
                                           Line(r, b, x1, b, colour), Line(x1, b, x1, y1, colour)};
        MemImgLineList(target, lines, 4);
        return 0;
      });
}

int DrawLineShape(int x1, int y1, int x2, int y2, uint32_t colour, int thickness) {
  if (thickness > 1) return DrawThickLineShape(x1, y1, x2, y2, colour, thickness);
  const int64_t t = thickness;
  // The right and bottom edges are exclusive, hence the extra 1. With thickness 1, a line from x
  // 10 to 20 gets bounds from 9 to 22.
  const GraphicsRect bounds = Box(int64_t{std::min(x1, x2)} - t, int64_t{std::min(y1, y2)} - t,
                                  int64_t{std::max(x1, x2)} + t + 1, int64_t{std::max(y1, y2)} + t + 1);
  return RunShape(
      bounds, false, [&] { return Graphics_Hardware_DrawLine_Platform(x1, y1, x2, y2, colour); },
      [&](MEMIMG* target) {
        MemImgLine(target, x1, y1, x2, y2, colour);
        return 0;
      });
}

int DrawThickLineShape(int x1, int y1, int x2, int y2, uint32_t colour, int thickness) {
  // The two line functions call each other; passing 1 ends it, since DrawLineShape hands over only
  // thicknesses above 1.
  if (thickness <= 1) return DrawLineShape(x1, y1, x2, y2, colour, 1);
  const int h = thickness / 2;
  // An odd width centres exactly on the pixel column, so a plain rectangle will do. At x 10 with
  // thickness 3 it runs from 9 to 12 exclusive, columns 9 to 11.
  if (thickness % 2 == 1 && x1 == x2) return DrawFilledRectangleShape(x1 - h, y1, x1 + thickness - h, y2, colour);
  if (thickness % 2 == 1 && y1 == y2) return DrawFilledRectangleShape(x1, y1 - h, x2, y1 + thickness - h, colour);
  // dx is taken backwards on purpose: (dy, dx) is then perpendicular to the line. From (0,0) to
  // (30,40) with thickness 10, the length is 50, k is 0.1 and the offset is (4, -3), which is 5
  // long, half the thickness.
  const float dx = static_cast<float>(x1 - x2), dy = static_cast<float>(y2 - y1);
  const float length = std::sqrt(dx * dx + dy * dy);
  // A line of no length has no direction to widen it across.
  if (!(length > 0.0f)) return 0;
  const float k = thickness * 0.5f / length;
  const float ox = k * dy, oy = k * dx;
  // The corners run round the outline, in the order that the quadrangle call and the triangle
  // split below rely on.
  const float px[4] = {x1 + ox, x2 + ox, x2 - ox, x1 - ox}, py[4] = {y1 + oy, y2 + oy, y2 - oy, y1 - oy};
  const float minX = *std::min_element(px, px + 4), maxX = *std::max_element(px, px + 4);
  const float minY = *std::min_element(py, py + 4), maxY = *std::max_element(py, py + 4);
  // Through the shape pipeline, so that the mask and an empty area count here too.
  const GraphicsRect bounds = Box(static_cast<int64_t>(std::floor(minX)) - 1, static_cast<int64_t>(std::floor(minY)) - 1,
                                  static_cast<int64_t>(std::ceil(maxX)) + 2, static_cast<int64_t>(std::ceil(maxY)) + 2);
  return RunShape(
      bounds, false,
      [&] {
        Graphics_Hardware_DrawQuadrangle_Platform(px[0], py[0], px[1], py[1], px[2], py[2], px[3], py[3], colour, 1);
        return 0;
      },
      [&](MEMIMG* target) {
        int ix[4], iy[4];
        for (int i = 0; i < 4; ++i) {
          ix[i] = static_cast<int>(px[i]);
          iy[i] = static_cast<int>(py[i]);
        }
        // Corners 1 and 3 form the diagonal that both triangles share.
        FlatTriangle(target, ix[0], iy[0], ix[1], iy[1], ix[3], iy[3], colour);
        FlatTriangle(target, ix[2], iy[2], ix[1], iy[1], ix[3], iy[3], colour);
        return 0;
      });
}

int DrawCircleShape(int x, int y, int radius, uint32_t colour, int fill, int thickness) {
  thickness = OnePixelAtLeast(thickness);
  // Widened so that the sums for the bounds are done in 64 bits.
  const int64_t r = radius;
  const GraphicsRect bounds = Box(x - r - 1, y - r - 1, x + r + 1, y + r + 1);
  // Fill matters only at thickness 1; anything thicker is drawn as a ring without looking at it.
  if (thickness == 1)
    return RunShape(
        bounds, radius < 0, [&] { return Graphics_Hardware_DrawCircle_Platform(x, y, radius, colour, fill, 0, 0); },
        [&](MEMIMG* target) {
          MemImgEllipse(target, x, y, radius, radius, colour, fill);
          return 0;
        });
  return RunShape(
      bounds, radius < 0, [&] { return Graphics_Hardware_DrawCircleThick_Platform(x, y, radius, colour, thickness); },
      [&](MEMIMG* target) { return SoftwareCircleThick(target, x, y, radius, colour, thickness); });
}

int DrawEllipseShape(int x, int y, int radiusX, int radiusY, uint32_t colour, int fill, int thickness) {
  thickness = OnePixelAtLeast(thickness);
  const GraphicsRect bounds = Box(int64_t{x} - radiusX - 1, int64_t{y} - radiusY - 1, int64_t{x} + radiusX + 1,
                                  int64_t{y} + radiusY + 1);
  // A zero radius is refused here, while DrawCircleShape refuses only negative ones.
  const bool refused = radiusX <= 0 || radiusY <= 0;
  if (thickness == 1)
    return RunShape(
        bounds, refused,
        [&] { return Graphics_Hardware_DrawEllipse_Platform(x, y, radiusX, radiusY, colour, fill, 0, 0); },
        [&](MEMIMG* target) {
          MemImgEllipse(target, x, y, radiusX, radiusY, colour, fill);
          return 0;
        });
  return RunShape(
      bounds, refused,
      [&] { return Graphics_Hardware_DrawEllipseThick_Platform(x, y, radiusX, radiusY, colour, thickness); },
      [&](MEMIMG* target) { return SoftwareEllipseThick(target, x, y, radiusX, radiusY, colour, thickness); });
}

int DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t colour, int fill) {
  int minX = 0xFFFFFF, minY = 0xFFFFFF, maxX = 0, maxY = 0;
  for (const auto& [x, y] : {std::pair{x1, y1}, std::pair{x2, y2}, std::pair{x3, y3}}) {
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
  }
  return RunShape(
      {minX, minY, maxX, maxY}, false,
      [&] { return Graphics_Hardware_DrawTriangle_Platform(x1, y1, x2, y2, x3, y3, colour, fill); },
      [&](MEMIMG* target) {
        if (fill) {
          FlatTriangle(target, x1, y1, x2, y2, x3, y3, colour);
        } else {
          // Each line starts where the one before ends, and the third returns to the first corner.
          const MemImgLineRecord lines[3] = {Line(x1, y1, x2, y2, colour), Line(x2, y2, x3, y3, colour),
                                             Line(x3, y3, x1, y1, colour)};
          MemImgLineList(target, lines, 3);
        }
        return 0;
      });
}
