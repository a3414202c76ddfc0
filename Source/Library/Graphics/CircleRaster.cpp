/*
 * Walks the outline or the rows of a circle or ellipse with integers and passes the pixels to a
 * CircleRasterOutput. CircleRaster_Draw picks one of four walks; each sends its positions through
 * an Emitter, which cuts them to the area and, for filled shapes, marks finished rows in rowDrawn.
 * The order of the spans therefore matters, since a row keeps the first one that reaches it.
 */
#include "Graphics/CircleRaster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Graphics/EllipseWalk.h"

namespace {

// Positions in 64 bits, so that centres and radii near the 32-bit limits
// cannot wrap; only positions inside the area reach the output.
class Emitter {
 public:
  Emitter(const GraphicsRect& area, uint8_t* rowDrawn, CircleRasterOutput& output)
      : area_(area), rowDrawn_(rowDrawn), output_(output) {}

  void Point(int64_t x, int64_t y) const {
    if (x < area_.left || x >= area_.right || y < area_.top || y >= area_.bottom) return;
    output_.Point(static_cast<int>(x), static_cast<int>(y));
  }

  // The first span of a row is drawn, later ones of the same row are not.
  void Span(int64_t row, int64_t left, int64_t right) const {
    // row < 0 is tested besides the area's top because row indexes rowDrawn, and a negative top
    // would let such a row through. A span rejected here does not use up its row.
    if (right < area_.left || left >= area_.right || row < area_.top || row < 0 || row >= area_.bottom) return;
    if (rowDrawn_[row]) return;
    rowDrawn_[row] = 1;
    output_.Span(static_cast<int>(row), static_cast<int>(std::max<int64_t>(left, area_.left)),
                 static_cast<int>(std::min<int64_t>(right, area_.right - 1)));
  }

 private:
  const GraphicsRect& area_;
  uint8_t* rowDrawn_;
  CircleRasterOutput& output_;
};

void CircleOutline(int64_t x, int64_t y, int64_t r, int64_t lessX, int64_t lessY, const Emitter& e) {
  int64_t d = 3 - 2 * r;
  if (!lessY) {
    e.Point(x - r, y);
    e.Point(x + r - lessX, y);
  }
  // With lessX the loop's first pass already reaches column x (x + 1 - 1), so the axis points are
  // left out here; lessY does the same for row y.
  if (!lessX) {
    e.Point(x, y + r - lessY);
    e.Point(x, y - r);
  }
  if (d >= 0) {
    --r;
    d -= 4 * r;
  }
  d += 6;
  // For r = 3 the loop starts with d = 3 and emits (3, 1) mirrored into the eight octants; then r
  // drops to 2 and d becomes 5, the second pass emits (2, 2), and the walk ends.
  for (int64_t i = 1; i <= r; ++i) {
    e.Point(x - r, y + i - lessY);
    e.Point(x + r - lessX, y + i - lessY);
    e.Point(x + i - lessX, y + r - lessY);
    e.Point(x - i, y + r - lessY);
    e.Point(x + r - lessX, y - i);
    e.Point(x - r, y - i);
    e.Point(x + i - lessX, y - r);
    e.Point(x - i, y - r);
    if (d >= 0) {
      --r;
      d -= 4 * r;
    }
    d += 4 * i + 6;
  }
}

void CircleFilled(int64_t x, int64_t y, int64_t r, int64_t lessX, int64_t lessY, const Emitter& e) {
  int64_t d = 3 - 2 * r;
  if (!lessY) e.Span(y, x - r, x + r - lessX);
  if (d >= 0) {
    e.Span(y + r - lessY, x, x - lessX);
    e.Span(y - r, x, x - lessX);
    --r;
    d -= 4 * r;
  }
  d += 6;
  for (int64_t i = 1; i <= r; ++i) {
    e.Span(y + i - lessY, x - r, x + r - lessX);
    e.Span(y - i, x - r, x + r - lessX);
    // Rows at distance r go out as r is about to shrink, when i is the largest half-width they
    // get; sent earlier, a narrower span would take the row.
    if (d >= 0) {
      e.Span(y + r - lessY, x - i, x + i - lessX);
      e.Span(y - r, x - i, x + i - lessX);
      --r;
      d -= 4 * r;
    }
    d += 4 * i + 6;
  }
}

void EllipseOutline(int64_t x, int64_t y, int64_t A, int64_t B, int64_t lessX, int64_t lessY, const Emitter& e) {
  // The walk follows the longer axis, so here w.a is the vertical offset and w.b the horizontal
  // one; below they change places.
  if (B > A) {
    EllipseWalk w(B, A);
    if (!lessY) {
      e.Point(x, y - B);
      e.Point(x, y + B);
    }
    EllipseWalk::Move move = w.Step();
    while (w.a > 0) {
      if (move.moved) {
        e.Point(x + w.b - lessX, y - w.a);
        e.Point(x + w.b - lessX, y + w.a - lessY);
        e.Point(x - w.b, y - w.a);
        e.Point(x - w.b, y + w.a - lessY);
      }
      move = w.Step();
    }
    if (!lessX) {
      e.Point(x - w.b, y + w.a);
      e.Point(x + w.b, y - w.a);
    }
    return;
  }
  EllipseWalk w(A, B);
  if (!lessY) {
    e.Point(x - A, y);
    e.Point(x + A - lessX, y);
  }
  EllipseWalk::Move move = w.Step();
  while (w.a > 0) {
    if (move.moved) {
      e.Point(x - w.a, y + w.b - lessY);
      e.Point(x + w.a - lessX, y + w.b - lessY);
      e.Point(x - w.a, y - w.b);
      e.Point(x + w.a - lessX, y - w.b);
    }
    move = w.Step();
  }
  if (!lessX) {
    e.Point(x + w.a, y - w.b);
    e.Point(x - w.a, y + w.b - lessY);
  }
}

void EllipseFilled(int64_t x, int64_t y, int64_t A, int64_t B, int64_t lessX, int64_t lessY, const Emitter& e) {
  if (B > A) {
    // Each row takes the half-width reached before the step that leaves it.
    EllipseWalk w(B, A);
    w.Step();
    while (w.a >= 0) {
      if (w.A >= 0) {
        e.Span(y - w.a, x - w.b, x + w.b - lessX);
        e.Span(y + w.a - lessY, x - w.b, x + w.b - lessX);
      }
      w.Step();
    }
    return;
  }
  EllipseWalk w(A, B);
  if (!lessY) e.Span(y, x - A, x + A - lessX);
  EllipseWalk::Move move = w.Step();
  // A new row begins when b rises. a does not grow, so the half-width on arrival is the widest for
  // that row.
  bool changed = move.moved;
  while (w.a >= 0) {
    if (changed) {
      e.Span(y + w.b - lessY, x - w.a, x + w.a - lessX);
      e.Span(y - w.b, x - w.a, x + w.a - lessX);
    }
    changed = w.Step().minorRaised;
  }
  // The closing row, lessX being -1 here.
  e.Span(y - w.b, x - w.a, x + w.a - lessX);
}

}  // namespace

void CircleRaster_Draw(const CircleRasterShape& shape, const GraphicsRect& area, uint8_t* rowDrawn,
                       CircleRasterOutput& output) {
  // A negative bottom cast to size_t would be a huge length, hence the test.
  if (shape.fill && area.bottom > 0) std::memset(rowDrawn, 0, static_cast<size_t>(area.bottom));
  const Emitter emitter(area, rowDrawn, output);
  const int64_t x = shape.x, y = shape.y;
  const int64_t lessX = shape.rightOneLess ? 1 : 0, lessY = shape.bottomOneLess ? 1 : 0;
  if (shape.circle) {
    const int64_t r = shape.radiusX;
    if (shape.fill) {
      CircleFilled(x, y, r, lessX, lessY, emitter);
    } else {
      CircleOutline(x, y, r, lessX, lessY, emitter);
    }
    return;
  }
  const int64_t A = std::llabs(shape.radiusX), B = std::llabs(shape.radiusY);
  // EllipseWalk divides by the smaller radius, so 0 has to stop here.
  if (A == 0 || B == 0) return;
  if (shape.fill) {
    EllipseFilled(x, y, A, B, lessX, lessY, emitter);
  } else {
    EllipseOutline(x, y, A, B, lessX, lessY, emitter);
  }
}
