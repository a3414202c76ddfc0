/*
 * Draws clipped ellipses, outlined or filled, and can also report the outline's offsets without
 * touching an image. The larger radius becomes the major one, so one EllipseWalk serves wide and
 * tall shapes, and its offsets are turned back into x and y only when a position is used. Both
 * outline entry points go through WalkOutline and so visit the same positions in the same order.
 * The filled path paints whole row spans and keeps one flag byte per row, so that a row reached
 * more than once is blended once.
 */
#include "Software/MemImgDrawFunction3.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>

#include "Graphics/EllipseWalk.h"
#include "Software/MemImgBlend.h"
#include "Software/MemImgShape.h"
#include "Core/Memory.h"

namespace {

// Allocation dumps list the row flags under this fixed tag.
constexpr char RowFlagsTagFile[] = "MemImgDrawFunction3";
constexpr int RowFlagsTagLine = 2022;

// Beyond this the walk values leave 32 bits and the walk grows too long.
constexpr int64_t MaxRadius = 32767;

// Where the walk offsets land: wide ellipses walk along x, tall ones along y.
struct EllipseFrame {
  int64_t cx, cy;
  bool wide;
  int64_t X(int64_t major, int64_t minor) const { return cx + (wide ? major : minor); }
  int64_t Y(int64_t major, int64_t minor) const { return cy + (wide ? minor : major); }
};

struct Target {
  uint8_t* pixels;
  ptrdiff_t pitch;
  GraphicsRect area;
};

template <typename Kernel>
class OutlinePlotter {
 public:
  using Pixel = typename Kernel::Pixel;
  OutlinePlotter(const Kernel& kernel, const Target& target, const EllipseFrame& frame)
      : kernel_(kernel), target_(target), frame_(frame) {}

  // Each position is clipped on its own; coinciding positions blend again.
  void Plot(int64_t major, int64_t minor) const {
    const int64_t x = frame_.X(major, minor);
    const int64_t y = frame_.Y(major, minor);
    const GraphicsRect& area = target_.area;
    // The sums are 64-bit, so a centre near the ends of the int range cannot wrap back into the
    // area once an offset is added.
    if (x < area.left || x >= area.right || y < area.top || y >= area.bottom) return;
    // The pitch counts bytes, so the row offset is added before the cast to Pixel and the column
    // after it.
    Pixel* pixel = reinterpret_cast<Pixel*>(target_.pixels + static_cast<ptrdiff_t>(y) * target_.pitch) +
                   static_cast<ptrdiff_t>(x);
    *pixel = kernel_.Apply(*pixel);
  }

 private:
  // References only: the kernel, target and frame must outlive the plotter, as they do for the
  // length of one DrawOutline call.
  const Kernel& kernel_;
  const Target& target_;
  const EllipseFrame& frame_;
};

// Every position of the outline, mirrored into the four quadrants, as
// (major, minor) offsets; coinciding positions come more than once.
template <typename Plot>
void WalkOutline(EllipseWalk walk, const Plot& plot) {
  // The ends of the major axis have no mirror image across it, so they are plotted as a pair
  // rather than as four.
  plot(-walk.a, 0);
  plot(walk.a, 0);
  EllipseWalk::Move move = walk.Step();
  // Stops once the major offset is used up; the two ends of the minor axis then follow below the
  // loop, outside the four-way mirroring.
  while (walk.a > 0) {
    if (move.moved) {
      plot(-walk.a, walk.b);
      plot(walk.a, walk.b);
      plot(-walk.a, -walk.b);
      plot(walk.a, -walk.b);
    }
    move = walk.Step();
  }
  plot(0, -walk.b);
  plot(0, walk.b);
}

template <typename Kernel>
void DrawOutline(const Kernel& kernel, const Target& target, const EllipseFrame& frame, EllipseWalk walk) {
  const OutlinePlotter<Kernel> plotter(kernel, target, frame);
  WalkOutline(walk, [&plotter](int64_t major, int64_t minor) { plotter.Plot(major, minor); });
}

template <typename Kernel>
class SpanPainter {
 public:
  using Pixel = typename Kernel::Pixel;
  SpanPainter(const Kernel& kernel, const Target& target, uint8_t* rowDrawn)
      : kernel_(kernel), target_(target), rowDrawn_(rowDrawn) {}

  // A row takes the first span that reaches it and no other.
  void Span(int64_t y, int64_t left, int64_t right) const {
    const GraphicsRect& area = target_.area;
    if (y < area.top || y >= area.bottom || right < area.left || left >= area.right) return;
    // With a tall ellipse at major offset 0, cy - 0 and cy + 0 name the same row; the second call
    // ends here. The row test above must come first, since y indexes the flags and they end at
    // area.bottom.
    if (rowDrawn_[y]) return;
    rowDrawn_[y] = 1;
    Pixel* pixel = reinterpret_cast<Pixel*>(target_.pixels + static_cast<ptrdiff_t>(y) * target_.pitch);
    // Here right is inclusive and area.right is not. A span from -3 to 5 in an area from 0 to 4
    // gives first 0, last 3 and a count of 4.
    const int64_t first = std::max<int64_t>(left, area.left);
    const int64_t last = std::min<int64_t>(right, area.right - 1);
    kernel_.ApplyRow(pixel + first, static_cast<int>(last - first + 1));
  }

 private:
  const Kernel& kernel_;
  const Target& target_;
  uint8_t* rowDrawn_;
};

template <typename Kernel>
void DrawFilled(const Kernel& kernel, const Target& target, const EllipseFrame& frame, EllipseWalk walk,
                uint8_t* rowDrawn) {
  const SpanPainter<Kernel> paint(kernel, target, rowDrawn);
  const int64_t cx = frame.cx;
  const int64_t cy = frame.cy;
  if (frame.wide) {
    // Each row offset takes the half-width of the step that first reaches it.
    paint.Span(cy, cx - walk.a, cx + walk.a);
    for (;;) {
      const EllipseWalk::Move move = walk.Step();
      // Must precede the painting: a negative half-width would put the left end of the span beyond
      // its right end.
      if (walk.a < 0) return;
      if (!move.minorRaised) continue;
      paint.Span(cy + walk.b, cx - walk.a, cx + walk.a);
      paint.Span(cy - walk.b, cx - walk.a, cx + walk.a);
    }
  }
  // Each row offset takes the half-width reached before the main step leaving it.
  while (walk.a >= 0) {
    if (walk.A >= 0) {
      paint.Span(cy - walk.a, cx - walk.b, cx + walk.b);
      paint.Span(cy + walk.a, cx - walk.b, cx + walk.b);
    }
    walk.Step();
  }
}

// Pairs Memory_AllocZero with Memory_Free, so the flags are released however the filled draw ends.
struct RowFlagsFree {
  void operator()(uint8_t* flags) const { Memory_Free(flags); }
};

}  // namespace

void MemImgEllipse(MEMIMG* image, int x, int y, int rx, int ry, uint32_t colour, int fill) {
  if (rx == 0 || ry == 0) return;
  // Widened before abs because the magnitude of the lowest int does not fit an int; as 2147483648
  // it is simply turned away by the radius limit.
  const int64_t width = std::abs(int64_t{rx});
  const int64_t height = std::abs(int64_t{ry});
  if (width > MaxRadius || height > MaxRadius) return;
  Target target{image->Pixels, image->Base->Pitch, {}};
  if (MemImgShapeArea(image, &target.area) != 0) return;

  const EllipseFrame frame{x, y, width >= height};
  // The larger radius goes first, equal radii counting as wide. Radii 3 and 10 give
  // EllipseWalk(10, 3) with wide false, so the offset (10, 0) lands at (cx, cy + 10).
  const EllipseWalk walk = frame.wide ? EllipseWalk(width, height) : EllipseWalk(height, width);
  const int32_t pixelFormat = image->Base->PixelFormat;
  if (!fill) {
    MemImgBlendWithColorKernel(pixelFormat, colour,
                               [&](const auto& kernel) { DrawOutline(kernel, target, frame, walk); });
    return;
  }
  // Rows are flagged by their image y, not from the top of the area, so an area of rows 100 to 199
  // takes 200 bytes. Nothing is drawn when the allocation fails.
  const std::unique_ptr<uint8_t, RowFlagsFree> rowDrawn(static_cast<uint8_t*>(
      Memory_AllocZero(static_cast<size_t>(target.area.bottom), RowFlagsTagFile, RowFlagsTagLine)));
  if (!rowDrawn) return;
  MemImgBlendWithColorKernel(pixelFormat, colour, [&](const auto& kernel) {
    DrawFilled(kernel, target, frame, walk, rowDrawn.get());
  });
}

// The radius checks and the choice of axes must stay the same as in MemImgEllipse, or the reported
// offsets would part from the drawn outline. Nothing is clipped here.
void MemImgEllipseOutlinePoints(int rx, int ry, void (*point)(void* context, int dx, int dy), void* context) {
  if (rx == 0 || ry == 0) return;
  const int64_t width = std::abs(int64_t{rx});
  const int64_t height = std::abs(int64_t{ry});
  if (width > MaxRadius || height > MaxRadius) return;
  const bool wide = width >= height;
  const EllipseWalk walk = wide ? EllipseWalk(width, height) : EllipseWalk(height, width);
  WalkOutline(walk, [&](int64_t major, int64_t minor) {
    point(context, static_cast<int>(wide ? major : minor), static_cast<int>(wide ? minor : major));
  });
}
