#pragma once
// Slow, plain models of the line and ellipse routines: which pixels each
// draws, in drawing order. Shared by the shape tests and the test sheet.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Software/MemImg.h"

namespace shape_test {

struct Point {
  int64_t x, y;
};

// The area the shapes draw into: DrawArea, kept inside the image.
inline GraphicsRect Inside(const GraphicsRect& area, int width, int height) {
  return {std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, width),
          std::min(area.bottom, height)};
}
inline bool Contains(const GraphicsRect& area, int64_t x, int64_t y) {
  return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
}

// Toward zero; outside the 32-bit range the processor's conversion gives INT_MIN.
inline int32_t TruncateToInt(double v) {
  const double t = std::trunc(v);
  return t >= -2147483648.0 && t <= 2147483647.0 ? static_cast<int32_t>(t) : INT32_MIN;
}
inline int32_t WrappingDifference(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The pixels a line covers, in drawing order: the clipping of the unclipped
// line in double precision, then pixel k of the walk in closed form; pixels
// of the walk outside the area are dropped.
inline std::vector<Point> ReferenceLine(const GraphicsRect& area, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  std::vector<Point> points;
  if (area.left >= area.right || area.top >= area.bottom) return points;
  if (std::max(x1, x2) < area.left || std::min(x1, x2) >= area.right || std::max(y1, y2) < area.top ||
      std::min(y1, y2) >= area.bottom)
    return points;
  const double kx = y1 == y2 ? 0.0 : double(WrappingDifference(x2, x1)) / double(WrappingDifference(y2, y1));
  const double ky = x1 == x2 ? 0.0 : double(WrappingDifference(y2, y1)) / double(WrappingDifference(x2, x1));
  const double bx = double(x1) - double(y1) * kx;
  const double by = double(y1) - double(x1) * ky;
  const auto yAt = [&](int32_t x) { return TruncateToInt(double(x) * ky + by); };
  const auto xAt = [&](int32_t y) { return TruncateToInt(double(y) * kx + bx); };
  if (x1 < area.left) x1 = area.left, y1 = yAt(x1);
  else if (x1 >= area.right) x1 = area.right - 1, y1 = yAt(x1);
  if (x2 < area.left) x2 = area.left - 1, y2 = yAt(x2);
  else if (x2 >= area.right) x2 = area.right, y2 = yAt(x2);
  if (y1 < area.top) y1 = area.top, x1 = xAt(y1);
  else if (y1 >= area.bottom) y1 = area.bottom - 1, x1 = xAt(y1);
  if (y2 < area.top) y2 = area.top - 1, x2 = xAt(y2);
  else if (y2 >= area.bottom) y2 = area.bottom, x2 = xAt(y2);
  x1 = std::min(std::max(x1, area.left), area.right - 1);
  y1 = std::min(std::max(y1, area.top), area.bottom - 1);
  x2 = std::min(std::max(x2, area.left - 1), area.right);
  y2 = std::min(std::max(y2, area.top - 1), area.bottom);

  const int64_t dx = std::abs(int64_t{x2} - x1), dy = std::abs(int64_t{y2} - y1);
  const int64_t sx = x2 < x1 ? -1 : 1, sy = y2 < y1 ? -1 : 1;
  for (int64_t k = 0; k < std::max(dx, dy); ++k) {
    const Point p = dx >= dy ? Point{x1 + k * sx, y1 + sy * ((dx / 2 + k * dy) / dx)}
                             : Point{x1 + sx * ((dy / 2 + k * dx) / dy), y1 + k * sy};
    if (Contains(area, p.x, p.y)) points.push_back(p);
  }
  return points;
}

// The walk taken one step at a time, in 64 bits, noting whether any value
// ever leaves the 32-bit range the routine works in.
struct ReferenceWalk {
  ReferenceWalk(int64_t major, int64_t minor)
      : m(minor), T(major * major / minor), A(3 - 2 * major), B(3 - 4 * major), a(major) {}

  // Whether a or b changed, and whether b did.
  std::pair<bool, bool> Step() {
    bool moved = false, raised = false;
    if (A < 0) {
      acc += m;
      if (acc >= T) acc -= T, ++b, moved = raised = true;
      A += 4 * b + 2;
      B += 4 * b;
    } else if (B >= 0) {
      --a, moved = true;
      A -= 4 * a;
      B += 2 - 4 * a;
    } else {
      --a, moved = true;
      acc += m;
      if (acc >= T) acc -= T, ++b, raised = true;
      A += 4 * (b - a) + 2;
      B += 4 * (b - a) + 2;
    }
    for (int64_t v : {A, B, acc, T})
      if (v < INT32_MIN || v > INT32_MAX) within32Bits = false;
    return {moved, raised};
  }

  int64_t m, T, A, B, acc = 0, a, b = 0;
  bool within32Bits = true;
};

struct Figure {
  int64_t cx, cy;
  bool wide;
  int64_t major, minor;
};
inline Figure MakeFigure(int cx, int cy, int rx, int ry) {
  const int64_t w = std::abs(int64_t{rx}), h = std::abs(int64_t{ry});
  return w >= h ? Figure{cx, cy, true, w, h} : Figure{cx, cy, false, h, w};
}

// Every position the outline draws, in order, those outside the area dropped.
inline std::vector<Point> ReferenceOutline(const GraphicsRect& area, int cx, int cy, int rx, int ry,
                                    bool* within32Bits = nullptr) {
  std::vector<Point> points;
  if (rx == 0 || ry == 0) return points;
  const Figure f = MakeFigure(cx, cy, rx, ry);
  const auto emit = [&](int64_t x, int64_t y) {
    if (Contains(area, x, y)) points.push_back({x, y});
  };
  ReferenceWalk walk(f.major, f.minor);
  if (f.wide) emit(cx - f.major, cy), emit(cx + f.major, cy);
  else emit(cx, cy - f.major), emit(cx, cy + f.major);
  bool moved = walk.Step().first;
  while (walk.a > 0) {
    if (moved) {
      if (f.wide) {  // left bottom, right bottom, left top, right top
        emit(cx - walk.a, cy + walk.b), emit(cx + walk.a, cy + walk.b);
        emit(cx - walk.a, cy - walk.b), emit(cx + walk.a, cy - walk.b);
      } else {  // right top, right bottom, left top, left bottom
        emit(cx + walk.b, cy - walk.a), emit(cx + walk.b, cy + walk.a);
        emit(cx - walk.b, cy - walk.a), emit(cx - walk.b, cy + walk.a);
      }
    }
    moved = walk.Step().first;
  }
  if (f.wide) emit(cx, cy - walk.b), emit(cx, cy + walk.b);
  else emit(cx - walk.b, cy), emit(cx + walk.b, cy);
  if (within32Bits) *within32Bits = walk.within32Bits;
  return points;
}

// Every pixel the filled form draws, span by span in order, each row once.
inline std::vector<Point> ReferenceFilled(const GraphicsRect& area, int cx, int cy, int rx, int ry,
                                   std::vector<int64_t>* spanRows = nullptr) {
  std::vector<Point> points;
  if (rx == 0 || ry == 0) return points;
  const Figure f = MakeFigure(cx, cy, rx, ry);
  std::vector<bool> rowDone(std::max(area.bottom, 0));
  const auto span = [&](int64_t y, int64_t xl, int64_t xr) {
    if (y < area.top || y > area.bottom - 1 || xr < area.left || xl > area.right - 1 || rowDone[y]) return;
    rowDone[y] = true;
    if (spanRows) spanRows->push_back(y);
    for (int64_t x = std::max<int64_t>(xl, area.left); x <= std::min<int64_t>(xr, area.right - 1); ++x)
      points.push_back({x, y});
  };
  ReferenceWalk walk(f.major, f.minor);
  if (f.wide) {
    span(cy, cx - f.major, cx + f.major);
    for (;;) {
      const bool raised = walk.Step().second;
      if (walk.a < 0) break;
      if (raised) span(cy + walk.b, cx - walk.a, cx + walk.a), span(cy - walk.b, cx - walk.a, cx + walk.a);
    }
  } else {
    while (walk.a >= 0) {
      if (walk.A >= 0) span(cy - walk.a, cx - walk.b, cx + walk.b), span(cy + walk.a, cx - walk.b, cx + walk.b);
      walk.Step();
    }
  }
  return points;
}

}  // namespace shape_test
