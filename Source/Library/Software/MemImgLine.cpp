#include "Software/MemImgLine.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "Software/MemImgBlend.h"
#include "Software/MemImgShape.h"

namespace {

struct LineEnds {
  int32_t x1, y1, x2, y2;
};

// Toward zero; a value outside the 32-bit range becomes INT32_MIN, as the
// processor's conversion gives it, and the final clamp catches it.
int32_t Truncate(double value) {
  return value > -2147483649.0 && value < 2147483648.0 ? static_cast<int32_t>(value) : INT32_MIN;
}

// A 32-bit difference that wraps instead of overflowing.
int32_t Difference(int32_t to, int32_t from) {
  return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

// Moves both ends into the area (the end may stay on the row or column just
// outside it); false when the bounding box misses the area. Every
// intersection is taken on the caller's unclipped line, in double precision.
bool ClipLine(const GraphicsRect& area, LineEnds* line) {
  int32_t& x1 = line->x1;
  int32_t& y1 = line->y1;
  int32_t& x2 = line->x2;
  int32_t& y2 = line->y2;
  if (std::max(x1, x2) < area.left || std::min(x1, x2) >= area.right ||
      std::max(y1, y2) < area.top || std::min(y1, y2) >= area.bottom)
    return false;

  const double dx = Difference(x2, x1);
  const double dy = Difference(y2, y1);
  const double kx = y1 == y2 ? 0.0 : dx / dy;
  const double ky = x1 == x2 ? 0.0 : dy / dx;
  const double bx = x1 - y1 * kx;
  const double by = y1 - x1 * ky;
  const auto yAt = [&](int32_t x) { return Truncate(x * ky + by); };
  const auto xAt = [&](int32_t y) { return Truncate(y * kx + bx); };

  // An end outside [low, high) on one axis moves along the line to the edge
  // it crossed: the start (past 0) just inside, the end (past 1) just outside.
  const auto clipEnd = [](int32_t& along, int32_t& across, int32_t low, int32_t high, int32_t past, const auto& at) {
    if (along < low) {
      along = low - past;
    } else if (along >= high) {
      along = high - 1 + past;
    } else {
      return;
    }
    across = at(along);
  };
  clipEnd(x1, y1, area.left, area.right, 0, yAt);
  clipEnd(x2, y2, area.left, area.right, 1, yAt);
  clipEnd(y1, x1, area.top, area.bottom, 0, xAt);
  clipEnd(y2, x2, area.top, area.bottom, 1, xAt);
  x1 = std::clamp(x1, area.left, area.right - 1);
  y1 = std::clamp(y1, area.top, area.bottom - 1);
  x2 = std::clamp(x2, area.left - 1, area.right);
  y2 = std::clamp(y2, area.top - 1, area.bottom);
  return true;
}

// The Bresenham walk along one axis, as byte offsets from the first pixel.
struct LineWalk {
  int32_t count;  // pixels to draw
  int32_t major, minor;
  ptrdiff_t majorStep, minorStep;
};

template <typename Kernel>
void DrawWalk(const Kernel& kernel, uint8_t* first, const LineWalk& walk) {
  using Pixel = typename Kernel::Pixel;
  ptrdiff_t at = 0;
  int32_t error = walk.major / 2;
  for (int32_t i = 0; i < walk.count; ++i) {
    Pixel* pixel = reinterpret_cast<Pixel*>(first + at);
    *pixel = kernel.Apply(*pixel);
    error += walk.minor;
    at += walk.majorStep;
    if (error >= walk.major) {
      at += walk.minorStep;
      error -= walk.major;
    }
  }
}

}  // namespace

void MemImgLine(MEMIMG* image, int x1, int y1, int x2, int y2, uint32_t colour) {
  GraphicsRect area;
  if (MemImgShapeArea(image, &area) != 0) return;
  LineEnds line{x1, y1, x2, y2};
  if (!ClipLine(area, &line)) return;
  const int32_t dx = line.x2 - line.x1;
  const int32_t dy = line.y2 - line.y1;
  if (dx == 0 && dy == 0) return;

  const ptrdiff_t pitch = image->Base->Pitch;
  const ptrdiff_t bytesPerPixel = MemImgBytesPerPixel(image);
  const ptrdiff_t stepX = dx < 0 ? -bytesPerPixel : bytesPerPixel;
  const ptrdiff_t stepY = dy < 0 ? -pitch : pitch;
  const bool xMajor = std::abs(dx) >= std::abs(dy);
  LineWalk walk = xMajor ? LineWalk{std::abs(dx), std::abs(dx), std::abs(dy), stepX, stepY}
                         : LineWalk{std::abs(dy), std::abs(dy), std::abs(dx), stepY, stepX};
  // The walk never leaves the area along its major axis, but its tail can
  // reach the row or column just outside it that the clipped end lies on
  // (past the image when the area spans it): stop before the first such pixel.
  const bool minorEndOutside = xMajor ? line.y2 < area.top || line.y2 >= area.bottom
                                      : line.x2 < area.left || line.x2 >= area.right;
  if (minorEndOutside) {
    const int64_t reach = int64_t{walk.major} * walk.minor - walk.major / 2;
    walk.count = static_cast<int32_t>(std::min<int64_t>(walk.count, (reach + walk.minor - 1) / walk.minor));
  }

  uint8_t* first = MemImgPixelAddress(image, line.x1, line.y1);
  MemImgBlendWithColorKernel(image->Base->PixelFormat, colour,
                             [&](const auto& kernel) { DrawWalk(kernel, first, walk); });
}

void MemImgLineList(MEMIMG* image, const MemImgLineRecord* lines, int count) {
  for (int i = 0; i < count; ++i)
    MemImgLine(image, lines[i].X1, lines[i].Y1, lines[i].X2, lines[i].Y2, lines[i].Color);
}
