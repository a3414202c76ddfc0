#pragma once
// The hardware back ends' circles, ellipses and rings: the CPU walk's points
// and rows become untextured vertices of the back end, drawn by it in
// chunks of at most 2000 from work buffer 0. A back end describes itself
// with a record of types and static functions:
//   Vertex, Primitive          its untextured vertex {x, y, z, rhw, colour}
//                              and primitive type
//   kPoints, kLines            the point-list and line-list primitives
//   HasDevice()                whether it can draw
//   Begin(screenColour, &vertexColour)   the shapes' common start
//   Draw(primitive, vertices, count)     one draw of its own vertices
//   Placement(fill)            where its rule wants the vertices of one
//                              pixel and one row (fill false: a ring's rows)
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Core/Log.h"
#include "Graphics/CircleRaster.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsShape.h"
#include "Model/Model.h"

// Offsets from a pixel's top-left corner: an outline pixel's point, a row's
// start at its first pixel and its end past its last.
struct HardwareShapePlacement {
  float pointX, pointY;
  float spanStart, spanEnd, spanY;
  // A row that ends before it starts (the closing row of a wide ellipse) is left out.
  bool dropReversedSpans;
};

constexpr int kHardwareShapeChunkVertices = 2000;

template <typename Backend>
class HardwareShapeChunks final : public CircleRasterOutput {
 public:
  using Vertex = typename Backend::Vertex;
  using Primitive = typename Backend::Primitive;

  HardwareShapeChunks(Vertex* vertices, Primitive primitive, uint32_t color, const HardwareShapePlacement& placement)
      : vertices_(vertices), primitive_(primitive), color_(color), placement_(placement) {}
  ~HardwareShapeChunks() { Draw(); }

  void Point(int x, int y) override {
    Add(static_cast<float>(x) + placement_.pointX, static_cast<float>(y) + placement_.pointY);
  }
  void Span(int row, int left, int right) override {
    if (right < left && placement_.dropReversedSpans) return;
    const float y = static_cast<float>(row) + placement_.spanY;
    Add(static_cast<float>(left) + placement_.spanStart, y);
    Add(static_cast<float>(right) + 1 + placement_.spanEnd, y);
  }

 private:
  void Add(float x, float y) {
    vertices_[count_++] = {x, y, Graphics_DrawState.drawZ, 1.0f, color_};
    if (count_ == kHardwareShapeChunkVertices) Draw();
  }
  // The draw's own result is not the shape's.
  void Draw() {
    if (count_ > 0) Backend::Draw(primitive_, vertices_, count_);
    count_ = 0;
  }

  Vertex* vertices_;
  Primitive primitive_;
  uint32_t color_;
  HardwareShapePlacement placement_;
  int count_ = 0;
};

// Draws the batch and a pending model draw; false without a device.
template <typename Backend>
bool HardwareShapes_FlushBeforeOwnVertices() {
  Graphics_Hardware_FlushVertices_Platform(0);
  MV1_FlushPendingMeshDraw();
  return Backend::HasDevice();
}

// Room for one chunk and the shapes' common start; null without memory.
template <typename Backend>
typename Backend::Vertex* HardwareShapes_BeginOwnVertices(uint32_t screenColor, uint32_t* color) {
  using Vertex = typename Backend::Vertex;
  if (Graphics_ReserveWorkBuffer(0, kHardwareShapeChunkVertices * static_cast<int>(sizeof(Vertex))) != 0)
    return nullptr;
  if (!Backend::Begin(screenColor, color)) return nullptr;
  return static_cast<Vertex*>(Graphics_WorkBuffer(0));
}

// A one-pixel-wide circle or ellipse, outline or filled.
template <typename Backend>
int HardwareShapes_DrawOnePixelWide(const CircleRasterShape& shape, uint32_t screenColor) {
  if (!HardwareShapes_FlushBeforeOwnVertices<Backend>()) return -1;
  if (!shape.circle && (shape.radiusX == 0 || shape.radiusY == 0)) return -1;
  uint32_t color;
  auto* vertices = HardwareShapes_BeginOwnVertices<Backend>(screenColor, &color);
  if (!vertices) return -1;
  const GraphicsRect area = Graphics_DrawState.drawArea;
  uint8_t* rowDrawn = nullptr;
  if (shape.fill) {
    // A shape that cannot draw reports it rather than succeeding.
    if (Graphics_ReserveWorkBuffer(1, std::max(area.bottom, 0)) != 0) {
      Log_AddUTF16(L"メモリの確保に失敗しました in G_D3D_DrawCircle\n");
      return -1;
    }
    rowDrawn = static_cast<uint8_t*>(Graphics_WorkBuffer(1));
  }
  HardwareShapeChunks<Backend> output(vertices, shape.fill ? Backend::kLines : Backend::kPoints, color,
                                      Backend::Placement(true));
  CircleRaster_Draw(shape, area, rowDrawn, output);
  return 0;
}

// A ring from the graphics core's span table, at most two spans a row.
template <typename Backend, typename FillSpans>
int HardwareShapes_DrawRing(uint32_t screenColor, int thickness, const FillSpans& fillSpans) {
  if (thickness < 2) return -1;
  if (!HardwareShapes_FlushBeforeOwnVertices<Backend>()) return -1;
  uint32_t color;
  auto* vertices = HardwareShapes_BeginOwnVertices<Backend>(screenColor, &color);
  if (!vertices) return -1;
  const GraphicsRect area = Graphics_DrawState.drawArea;
  if (area.bottom <= 0) return 0;
  if (Graphics_ReserveWorkBuffer(1, area.bottom * static_cast<int>(sizeof(ShapeSpanRow))) != 0) return -1;
  auto* rows = static_cast<ShapeSpanRow*>(Graphics_WorkBuffer(1));
  std::memset(rows, 0, static_cast<size_t>(area.bottom) * sizeof(ShapeSpanRow));
  if (fillSpans(rows) != 0) return -1;
  HardwareShapeChunks<Backend> output(vertices, Backend::kLines, color, Backend::Placement(false));
  const auto span = [&](int row, int a, int b) {
    output.Span(row, std::max(a, area.left), std::min(b, area.right - 1));
  };
  for (int row = std::max(area.top, 0); row < area.bottom; ++row) {
    const ShapeSpanRow& r = rows[row];
    if (!r.flags) continue;
    if ((r.flags & 0xC) && r.innerLeft < r.innerRight) {
      span(row, r.outerLeft, r.innerLeft);
      span(row, r.innerRight, r.outerRight);
    } else {
      span(row, r.outerLeft, r.outerRight);
    }
  }
  return 0;
}
