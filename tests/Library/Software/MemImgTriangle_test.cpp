/*
 * Tests which pixels a triangle covers, where each span samples its source, and how flat colours
 * are blended. ReferenceSpans works out each row by multiplication from the start of its edge, and
 * WalkSpans collects what the real setup and walk deliver, so both lists can be compared directly.
 * Drawn counts writes per pixel through an additive blend, which also exposes pixels written
 * twice. The worked examples fix the edge rules by hand, and the random tests then compare spans
 * and finished buffers with the model.
 */
#include "Software/MemImgTriangle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "Library/Software/MemImgShapeCanvas.h"

namespace {

using namespace shape_test;

class MemImgTriangleTest : public ::testing::Test {
 protected:
  void SetUp() override { MemImgInitTables(); }
};

using Vertex = MemImgTriangleVertex;
using Coverage = std::map<std::pair<int, int>, uint32_t>;

// --- Slow model of the scan conversion: every row's edge positions from the
// start of its segment by multiplication, not by accumulation. ---

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
// Truncates toward zero, so the centres of rows and columns just below zero fall on 0: -0.5 gives
// 0. Several tests below depend on this.
int32_t IntPart(int64_t fixed) { return Wrap(fixed) / 262144; }

struct RefSegment {
  // startX and step have 18 fraction bits; startRow and rows are whole rows.
  int64_t startX, step;
  int startRow, rows;
};
struct RefSpan {
  int y, x0, x1;  // inclusive
  int32_t u, v;   // at x0
  // Lets ASSERT_EQ compare whole lists of spans.
  bool operator==(const RefSpan& o) const {
    return std::tie(y, x0, x1, u, v) == std::tie(o.y, o.x0, o.x1, o.u, o.v);
  }
};

RefSegment RefEdge(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  // The height must not be zero, as it divides the next line. Callers ensure this by returning
  // early when the area is zero and by giving flat edges their own cases.
  const int rows = static_cast<int>((static_cast<uint32_t>(Wrap(y1 - y0))) >> 18);
  // The step is truncated toward zero once and then multiplied, so its error grows with the row.
  // From x = 110 to 10 in 50 rows it is exactly -2 pixels.
  return {Wrap(x0), Wrap(x1 - x0) / rows, IntPart(y0), rows};
}

int32_t RefDoubleToInt(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// The visible spans with the source position of their first pixel.
std::vector<RefSpan> ReferenceSpans(const Vertex* vs, const GraphicsRect& area) {
  int64_t X[3], Y[3], U[3], V[3];
  for (int i = 0; i < 3; ++i) {
    // Half a pixel moves each vertex to its pixel centre. Coordinates too large for 32 bits wrap
    // here on purpose, which the random tests exercise.
    X[i] = Wrap(int64_t{vs[i].X} * 262144 + 131072);
    Y[i] = Wrap(int64_t{vs[i].Y} * 262144 + 131072);
    U[i] = Wrap(int64_t{vs[i].U} * 262144);
    V[i] = Wrap(int64_t{vs[i].V} * 262144);
  }
  const auto sorted = [](const int64_t* key) {
    std::vector<int> o = {0, 1, 2};
    // The order among equal keys follows from this exchange sequence and selects the origin
    // vertex, so replacing it with a stable sort could change the gradients' starting point.
    for (int i = 0; i < 2; ++i)
      for (int j = i + 1; j < 3; ++j)
        if (key[o[i]] > key[o[j]]) std::swap(o[i], o[j]);
    return o;
  };
  // Two orders are needed: by x for the gradients and their origin, by y for the edges.
  const std::vector<int> bx = sorted(X), by = sorted(Y);
  const int a = bx[0], b = bx[1], c = bx[2];
  const auto d = [](const int64_t* k, int to, int from) { return int64_t{IntPart(k[to] - k[from])}; };
  const int32_t D = Wrap(d(X, c, a) * d(Y, b, a) - d(X, b, a) * d(Y, c, a));
  // Covers vertices that coincide or lie on a line. It also protects the divisions by D and by an
  // edge's height.
  if (D == 0) return {};
  // The numerator wraps to 32 bits before it is scaled, and the quotient is then cut to an
  // integer, so the order of these conversions is part of the result.
  const auto g = [&](int64_t num) { return RefDoubleToInt(static_cast<double>(Wrap(num)) * 262144.0 / D); };
  const int32_t gux = g(d(U, c, a) * d(Y, b, a) - d(U, b, a) * d(Y, c, a));
  const int32_t guy = g(d(U, b, a) * d(X, c, a) - d(U, c, a) * d(X, b, a));
  const int32_t gvx = g(d(V, c, a) * d(Y, b, a) - d(V, b, a) * d(Y, c, a));
  const int32_t gvy = g(d(V, b, a) * d(X, c, a) - d(V, c, a) * d(X, b, a));
  const int ox = IntPart(X[a]), oy = IntPart(Y[a]);

  const int p = by[0], q = by[1], r = by[2];
  using Edge = std::vector<RefSegment>;
  Edge left, right;
  // Flat top: both edges run down to the lowest vertex, and the two top ones only have to be told
  // apart by x.
  if (Y[p] == Y[q]) {
    const int lt = X[p] > X[q] ? q : p, rt = lt == q ? p : q;
    left = Edge{RefEdge(X[lt], Y[lt], X[r], Y[r])};
    right = Edge{RefEdge(X[rt], Y[rt], X[r], Y[r])};
  } else if (Y[q] == Y[r]) {
    // Flat bottom: both edges leave the top vertex, one toward each bottom corner.
    const int lb = X[q] > X[r] ? r : q, rb = lb == r ? q : r;
    left = Edge{RefEdge(X[p], Y[p], X[lb], Y[lb])};
    right = Edge{RefEdge(X[p], Y[p], X[rb], Y[rb])};
  } else {
    // Pixels moved in x per row, with the numerator left in fixed point; only the comparison
    // matters, so the common scale does no harm.
    const auto slope = [&](int to) {
      return static_cast<double>(Wrap(X[to] - X[p])) /
             (static_cast<double>(static_cast<uint32_t>(Wrap(Y[to] - Y[p]))) / 262144.0);
    };
    // If the long edge leans further right than the one to the middle vertex, the middle vertex is
    // on the left side, and the left edge gets two segments.
    if (slope(r) > slope(q)) {
      left = Edge{RefEdge(X[p], Y[p], X[q], Y[q]), RefEdge(X[q], Y[q], X[r], Y[r])};
      right = Edge{RefEdge(X[p], Y[p], X[r], Y[r])};
    } else {
      left = Edge{RefEdge(X[p], Y[p], X[r], Y[r])};
      // The + 1 is one 262144th of a pixel, not a whole pixel, and applies only to the lower right
      // segment.
      right = Edge{RefEdge(X[p], Y[p], X[q], Y[q]), RefEdge(X[q] + 1, Y[q], X[r], Y[r])};
    }
  }
  // Where on its edge a row lies: segment and row within it.
  const auto locate = [](const std::vector<RefSegment>& edge, int k, int* j) {
    // The middle vertex's row belongs to the second segment, since row numbers within the first
    // stop at rows - 1.
    if (k < edge[0].rows || edge.size() == 1) {
      *j = k;
      return edge[0];
    }
    *j = k - edge[0].rows;
    return edge[1];
  };
  int total = 0;
  // Either edge gives the same total, because all vertices lie a whole number of rows apart.
  for (const RefSegment& s : left) total += s.rows;
  std::vector<RefSpan> spans;
  for (int k = 0; k < total; ++k) {
    int jl = 0, jr = 0;
    const RefSegment l = locate(left, k, &jl), rr = locate(right, k, &jr);
    // The row is counted from the start of the left segment. If that start is negative it was
    // truncated, so the segment's rows sit one lower: a vertex at y = -5 has its centre at -4.5
    // and starts in row -4.
    const int y = l.startRow + jl;
    const int xs = IntPart(l.startX + jl * l.step), xe = IntPart(rr.startX + jr * rr.step);
    // right is exclusive in the area but x1 is inclusive, hence the - 1.
    const int x0 = std::max(xs, static_cast<int>(area.left)), x1 = std::min(xe, static_cast<int>(area.right) - 1);
    if (y < area.top || y >= area.bottom || x0 > x1) continue;
    // Measured from the origin vertex to the clipped start, so clipping on the left does not shift
    // the texture.
    const int64_t dx = x0 - ox, dy = y - oy;
    spans.push_back({y, x0, x1, Wrap(dx * gux + dy * guy + U[a]), Wrap(dx * gvx + dy * gvy + V[a])});
  }
  return spans;
}

std::vector<RefSpan> WalkSpans(const Vertex* vs, const GraphicsRect& area, bool textured) {
  std::vector<RefSpan> spans;
  MemImgTriangleSetup setup;
  if (!MemImgTriangleSetUp(vs, textured, &setup)) return spans;
  MemImgTriangleWalk(setup, area, [&](int32_t y, int32_t x, int32_t n, uint32_t u, uint32_t v) {
    // The walk reports a start and a length, and the model stores inclusive ends.
    spans.push_back({y, x, x + n - 1, static_cast<int32_t>(u), static_cast<int32_t>(v)});
  });
  return spans;
}

// Which pixels a flat triangle writes and how often (additive blue 1 on black).
Coverage Drawn(const std::vector<Vertex>& vs, int width = 130, int height = 80, int pixelFormat = 1) {
  Canvas canvas(pixelFormat, width, height);
  // Mode 2 at parameter 255 with full brightness adds the colour 1 unchanged, so a pixel's value
  // is the number of times it was written.
  SetState({0, 0, width, height}, 2, 255, 0xFFFFFF);
  MemImgTriangle(canvas.Image(), nullptr, vs.data(), 0, nullptr, 1);
  return canvas.NonZero();
}

Coverage Row(int y, int from, int to, uint32_t count = 1) {
  Coverage c;
  // Both ends are included; from greater than to gives no pixels.
  for (int x = from; x <= to; ++x) c[{x, y}] = count;
  return c;
}
Coverage& operator+=(Coverage& c, const Coverage& more) {
  // A pixel missing on the left starts at 0, so the counts simply add up.
  for (const auto& [at, n] : more) c[at] += n;
  return c;
}

// --- Worked examples ---

TEST_F(MemImgTriangleTest, RightTriangleCoversItsRowsDownToTheBottomOne) {
  const Coverage drawn = Drawn({{10, 10, 0, 0}, {110, 10, 100, 0}, {10, 60, 0, 50}});
  Coverage expected;
  // 50 rows from y = 10 to 59. Each ends two columns earlier than the last: row 59 has k = 49 and
  // ends at 110 - 98 = 12.
  for (int k = 0; k < 50; ++k) expected += Row(10 + k, 10, 110 - 2 * k);
  EXPECT_EQ(drawn, expected);
  EXPECT_EQ(drawn.count({10, 60}), 0u);
  EXPECT_EQ(drawn.at({12, 59}), 1u);
}

TEST_F(MemImgTriangleTest, TexturePositionsFollowTheSource) {
  const Vertex vs[] = {{10, 10, 0, 0}, {110, 10, 100, 0}, {10, 60, 0, 50}};
  MemImgTriangleSetup s;
  ASSERT_TRUE(MemImgTriangleSetUp(vs, true, &s));
  // 0x40000 is 262144, one whole source pixel per step.
  EXPECT_EQ(s.Gux, 0x40000);
  EXPECT_EQ(s.Gvy, 0x40000);
  EXPECT_EQ(s.Guy, 0);
  EXPECT_EQ(s.Gvx, 0);
  for (const RefSpan& span : WalkSpans(vs, {0, 0, 200, 200}, true)) {
    EXPECT_EQ(span.u, (span.x0 - 10) * 0x40000);
    EXPECT_EQ(span.v, (span.y - 10) * 0x40000);
  }
  // Column 110 of row 10 samples u = 100, outside a 100-pixel source.
  const RefSpan first = WalkSpans(vs, {0, 0, 200, 200}, true).front();
  EXPECT_EQ(first.x1, 110);
  EXPECT_EQ(first.u + (first.x1 - first.x0) * s.Gux, 100 * 0x40000);
}

TEST_F(MemImgTriangleTest, QuadrangleSplitDrawsTheDiagonalTwice) {
  Coverage drawn = Drawn({{10, 10, 0, 0}, {110, 10, 100, 0}, {10, 60, 0, 50}});
  drawn += Drawn({{110, 10, 100, 0}, {10, 60, 0, 50}, {110, 60, 100, 50}});
  // Spans include both ends, so two triangles sharing an edge each write it, once in every row.
  for (int k = 0; k < 50; ++k) EXPECT_EQ(drawn.at({110 - 2 * k, 10 + k}), 2u) << k;
  for (int y = 10; y < 60; ++y)
    for (int x = 10; x <= 110; ++x)
      if (x != 110 - 2 * (y - 10)) {
        EXPECT_EQ(drawn.at({x, y}), 1u) << x << ", " << y;
      }
  EXPECT_EQ(drawn.size(), 50u * 101u);
  // The corner the two share samples u = 100 in the second triangle as well.
  const Vertex second[] = {{110, 10, 100, 0}, {10, 60, 0, 50}, {110, 60, 100, 50}};
  const RefSpan top = WalkSpans(second, {0, 0, 200, 200}, true).front();
  EXPECT_EQ(top.y, 10);
  EXPECT_EQ(top.x0, 110);
  EXPECT_EQ(top.u, 100 * 0x40000);
}

TEST_F(MemImgTriangleTest, NoAreaDrawsNothing) {
  // Each triangle has D = 0: here 20 * 10 - 10 * 20.
  EXPECT_TRUE(Drawn({{0, 0, 0, 0}, {10, 10, 0, 0}, {20, 20, 0, 0}}).empty());
  EXPECT_TRUE(Drawn({{5, 5, 0, 0}, {5, 5, 0, 0}, {20, 30, 0, 0}}).empty());
  EXPECT_TRUE(Drawn({{5, 5, 0, 0}, {9, 5, 0, 0}, {20, 5, 0, 0}}).empty());
  EXPECT_TRUE(Drawn({{5, 5, 0, 0}, {5, 9, 0, 0}, {5, 20, 0, 0}}).empty());
}

TEST_F(MemImgTriangleTest, OneRowHighDrawsTheTopRowOnly) {
  // The height is 6 - 5 = 1, so a single row is walked, at full width from 2 to 8 inclusive.
  const Coverage drawn = Drawn({{2, 5, 0, 0}, {8, 5, 0, 0}, {4, 6, 0, 0}});
  EXPECT_EQ(drawn, Row(5, 2, 8));
}

TEST_F(MemImgTriangleTest, WindingAndOrderDoNotChangeCoverage) {
  const std::vector<Vertex> vs = {{3, 2, 0, 0}, {40, 17, 0, 0}, {11, 33, 0, 0}};
  const Coverage base = Drawn(vs);
  EXPECT_FALSE(base.empty());
  // next_permutation visits all six orders only when it starts from the sorted one.
  std::vector<int> o = {0, 1, 2};
  do {
    EXPECT_EQ(Drawn({vs[o[0]], vs[o[1]], vs[o[2]]}), base);
  } while (std::next_permutation(o.begin(), o.end()));
}

TEST_F(MemImgTriangleTest, RowsAboveZeroShiftByTruncation) {
  // Left edge changes segment at row 0, which is walked twice.
  const Coverage twice = Drawn({{5, -5, 0, 0}, {0, 0, 0, 0}, {10, 10, 0, 0}});
  Coverage row0;
  for (const auto& [at, n] : twice)
    if (at.second == 0) row0[at] = n;
  // The upper left segment covers rows -4 to 0 and the lower one starts at 0 again. Its last row
  // runs from 5.5 - 4 = 1.5 to 5.5 + 4/3 = 6.83, so columns 1 to 6; the next begins at 0.5 and
  // ends at 7.17, so 0 to 7.
  Coverage expected = Row(0, 1, 6);
  expected += Row(0, 0, 7);
  EXPECT_EQ(row0, expected);
  EXPECT_EQ(twice.count({5, 10}), 0u);
  // Without a reset the shift lasts: the bottom vertex's row is drawn.
  const Coverage shifted = Drawn({{0, -5, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}});
  Coverage row10;
  for (const auto& [at, n] : shifted)
    if (at.second == 10) row10[at] = n;
  EXPECT_EQ(row10, Row(10, 0, 1));
}

TEST_F(MemImgTriangleTest, RightEndJustLeftOfZeroEndsInColumnZero) {
  // The top right corner's centre is at x = -0.5, whose integer part is 0.
  EXPECT_EQ(Drawn({{-10, 0, 0, 0}, {-1, 0, 0, 0}, {-10, 10, 0, 0}}), Row(0, 0, 0));
}

TEST_F(MemImgTriangleTest, DrawAreaClipsAllFourSides) {
  Canvas canvas(1, 30, 30);
  SetState({5, 6, 20, 18}, 2, 255, 0xFFFFFF);
  const Vertex vs[] = {{-10, -10, 0, 0}, {40, 0, 0, 0}, {0, 40, 0, 0}};
  MemImgTriangle(canvas.Image(), nullptr, vs, 0, nullptr, 1);
  Coverage expected;
  // The area is half open, so rows 6 to 17 and columns 5 to 19 remain.
  for (int y = 6; y < 18; ++y) expected += Row(y, 5, 19);
  EXPECT_EQ(canvas.NonZero(), expected);
  // The first visible column of a clipped span samples its own position,
  // counted from the origin vertex's centre truncated toward zero: -9.5 is -9.
  const Vertex textured[] = {{-10, -10, 0, 0}, {40, -10, 50, 0}, {-10, 40, 0, 50}};
  for (const RefSpan& span : WalkSpans(textured, {5, 6, 20, 18}, true)) {
    EXPECT_EQ(span.x0, 5);
    EXPECT_EQ(span.u, 14 * 0x40000);
    EXPECT_EQ(span.v, (span.y + 9) * 0x40000);
  }
}

// --- Flat colour ---

uint32_t FlatPixel(int pixelFormat, int mode, int param, uint32_t bright, uint32_t colour, uint32_t before) {
  Canvas canvas(pixelFormat, 8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) canvas.Set(x, y, before);
  SetState({0, 0, 8, 8}, mode, param, bright);
  const Vertex vs[] = {{0, 0, 0, 0}, {7, 0, 0, 0}, {0, 7, 0, 0}};
  MemImgTriangle(canvas.Image(), nullptr, vs, 0, nullptr, colour);
  // (7, 7) is beyond the slanted edge and must keep its value.
  EXPECT_EQ(canvas.Get(7, 7), before);
  return canvas.Get(1, 1);
}

TEST_F(MemImgTriangleTest, FlatColourBrightnessDividesBy255) {
  // 0xFF * 128 / 255 = 0x80, 0x80 * 128 / 255 = 0x40 and 0x40 * 128 / 255 = 0x20. The top byte
  // comes from the colour, not from the destination.
  EXPECT_EQ(FlatPixel(1, 0, 0, 0x808080, 0x00FF8040, 0x11223344), 0x00804020u);
  // 16-bit: each channel in its own range; red 31 * 128 / 255 = 15.
  EXPECT_EQ(FlatPixel(0, 0, 0, 0x808080, 0xFFFF, 0), (15u << 11) | (31u << 5) | 15u);
}

TEST_F(MemImgTriangleTest, FlatColourShortCuts) {
  EXPECT_EQ(FlatPixel(1, 1, 255, 0xFFFFFF, 0xAB123456, 0x11223344), 0xAB123456u);
  EXPECT_EQ(FlatPixel(1, 1, 0, 0xFFFFFF, 0xAB123456, 0x11223344), 0x11223344u);
  EXPECT_EQ(FlatPixel(1, 3, 0, 0xFFFFFF, 0xAB123456, 0x11223344), 0x11223344u);
  EXPECT_EQ(FlatPixel(0, 3, 0, 0xFFFFFF, 0x1234, 0x5678), 0x5678u);
  // These modes write nothing.
  for (int mode : {5, 9, 12, -1}) EXPECT_EQ(FlatPixel(1, mode, 128, 0xFFFFFF, 0x123456, 0x11223344), 0x11223344u);
}

TEST_F(MemImgTriangleTest, SixteenBitColourAboveBit15IsIgnored) {
  // The test uses a partial blend and a coloured brightness, so stray high bits would disturb the
  // channels if they were not dropped first.
  EXPECT_EQ(FlatPixel(0, 1, 77, 0x405060, 0xFFFF1234, 0x5678), FlatPixel(0, 1, 77, 0x405060, 0x1234, 0x5678));
}

TEST_F(MemImgTriangleTest, FlatAddSaturates) {
  EXPECT_EQ(FlatPixel(1, 2, 200, 0xFFFFFF, 0x00808080, 0x00FFFFFF) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(MemImgTriangleTest, FlatInverseInvertsTheBrightenedColour) {
  const uint32_t d = 0x00204060;
  const int p = 100;
  uint32_t expected = 0;
  for (int shift : {0, 8, 16}) {
    const uint32_t dc = (d >> shift) & 0xFF;
    // Brightness 0 turns white into black, and the inversion then makes 255 of it. For 0x60 = 96
    // this gives (96 * 256 + 159 * 100) >> 8 = 158. Inverting before the brightness would leave 0
    // to blend.
    expected |= ((dc * 256 + (255 - dc) * p) >> 8) << shift;
  }
  EXPECT_EQ(FlatPixel(1, 10, p, 0x000000, 0x00FFFFFF, d), expected);
}

TEST_F(MemImgTriangleTest, RefusedImagesStayUnchanged) {
  const Vertex vs[] = {{0, 0, 0, 0}, {7, 0, 0, 0}, {0, 7, 0, 0}};
  SetState({0, 0, 8, 8}, 0, 255, 0xFFFFFF);
  // An image created with either of the last two arguments set must be refused as a destination.
  for (int flags : {1, 2}) {
    MEMIMG image{};
    ASSERT_EQ(MemImgCreate(&image, 8, 8, 0, 1, flags == 1, flags == 2), 0);
    const size_t size = static_cast<size_t>(image.Base->Pitch) * 8;
    // Clearing the buffer first means any byte written from the all-ones colour is noticed.
    std::memset(image.Base->PixelBuffer, 0, size);
    MemImgTriangle(&image, nullptr, vs, 0, nullptr, 0xFFFFFFFF);
    EXPECT_TRUE(std::all_of(image.Base->PixelBuffer, image.Base->PixelBuffer + size, [](uint8_t b) { return b == 0; }));
    MemImgRelease(&image);
  }
  Canvas canvas(1, 8, 8);
  MEMIMG source{};
  ASSERT_EQ(MemImgCreate(&source, 4, 4, 0, 0, 0, 0), 0);
  MemImgTriangle(canvas.Image(), &source, vs, 0, nullptr, 0xFFFFFFFF);
  EXPECT_TRUE(canvas.NonZero().empty());
  MemImgRelease(&source);
}

// --- Random comparison with the model ---

Vertex RandomVertex(std::mt19937& random, int kind, int width, int height) {
  // Both lo and hi can occur.
  const auto in = [&](int lo, int hi) { return lo + static_cast<int>(random() % static_cast<uint32_t>(hi - lo + 1)); };
  switch (kind) {
    case 0: return {in(-5, width + 5), in(-5, height + 5), in(-50, 50), in(-50, 50)};
    // The largest range that still fits: 8192 * 262144 is 2^31, so -8192 to 8191 never wraps. The
    // default case goes far beyond it to test the wrapping.
    case 1: return {in(-8192, 8191), in(-8192, 8191), in(-8192, 8191), in(-8192, 8191)};
    case 2: return {in(-300, 300), in(-300, 300), in(-20, 20), in(-20, 20)};
    default: return {static_cast<int32_t>(random()), static_cast<int32_t>(random()), static_cast<int32_t>(random()),
                     static_cast<int32_t>(random())};
  }
}

std::vector<Vertex> RandomTriangle(std::mt19937& random, int width, int height) {
  const int kind = static_cast<int>(random() % 5);
  std::vector<Vertex> vs(3);
  // Kind 4 counts as 0, so two in five triangles lie near the canvas and enough of them are
  // visible.
  for (Vertex& v : vs) v = RandomVertex(random, kind == 4 ? 0 : kind, width, height);
  // Four of the six values force special shapes that random vertices rarely form; the other two
  // leave the triangle alone.
  switch (random() % 6) {
    case 0: vs[2] = vs[static_cast<int>(random() % 2)]; break;  // two equal
    case 1: vs[2] = {vs[0].X + 2 * (vs[1].X - vs[0].X), vs[0].Y + 2 * (vs[1].Y - vs[0].Y), 0, 0}; break;
    case 2: vs[1].Y = vs[0].Y; break;  // a flat edge
    case 3: vs[2].X = vs[0].X; break;  // a tie in x
    default: break;
  }
  return vs;
}

TEST_F(MemImgTriangleTest, WalkMatchesTheModel) {
  std::mt19937 random(11);
  int visible = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::vector<Vertex> vs = RandomTriangle(random, 40, 30);
    const GraphicsRect area = MakeRandomState(random, 1, 40, 30).area;
    // The walk and the model clip to the area alone, so it is first cut to the 40 x 30 canvas.
    const GraphicsRect clipped = {std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, 40),
                                  std::min(area.bottom, 30)};
    ASSERT_EQ(WalkSpans(vs.data(), clipped, true), ReferenceSpans(vs.data(), clipped))
        << i << ": (" << vs[0].X << ", " << vs[0].Y << ") (" << vs[1].X << ", " << vs[1].Y << ") (" << vs[2].X << ", "
        << vs[2].Y << ")";
    visible += !ReferenceSpans(vs.data(), clipped).empty();
  }
  // Without this, lists that are empty on both sides could make the test pass.
  EXPECT_GT(visible, 4000);
}

uint32_t ModelPrepared(int pixelFormat, uint32_t colour, uint32_t bright) {
  // Integer division by 255 keeps a channel unchanged at full brightness, and bytes 2, 1 and 0 of
  // bright scale red, green and blue.
  const auto scale = [&](uint32_t c, int shift) { return c * ((bright >> shift) & 0xFF) / 255; };
  if (pixelFormat == 0) {
    colour &= 0xFFFF;
    return scale(colour >> 11, 16) << 11 | scale((colour >> 5) & 63, 8) << 5 | scale(colour & 31, 0);
  }
  return (colour & 0xFF000000) | scale((colour >> 16) & 255, 16) << 16 | scale((colour >> 8) & 255, 8) << 8 |
         scale(colour & 255, 0);
}

TEST_F(MemImgTriangleTest, FlatTrianglesMatchTheModel) {
  std::mt19937 random(5);
  for (int pixelFormat : {0, 1}) {
    for (int i = 0; i < 3000; ++i) {
      const int width = 1 + static_cast<int>(random() % 40), height = 1 + static_cast<int>(random() % 30);
      Canvas canvas(pixelFormat, width, height);
      canvas.Randomise(random);
      // Taken after the canvas is filled and before the draw, so both start from the same bytes.
      std::vector<uint8_t> model = canvas.Bytes();
      const RandomState s = MakeRandomState(random, pixelFormat, width, height);
      SetState(s.area, s.mode, s.param, s.bright);
      const std::vector<Vertex> vs = RandomTriangle(random, width, height);
      MemImgTriangle(canvas.Image(), nullptr, vs.data(), 1, nullptr, s.colour);

      // The draw gets the area uncut through the state, so the model has to intersect it with the
      // canvas itself.
      const GraphicsRect clipped = {std::max(s.area.left, 0), std::max(s.area.top, 0),
                                    std::min(s.area.right, width), std::min(s.area.bottom, height)};
      // The colour is brightened once, before any blending.
      const uint32_t c = ModelPrepared(pixelFormat, s.colour, s.bright);
      const int bytes = pixelFormat == 0 ? 2 : 4;
      if (clipped.left < clipped.right && clipped.top < clipped.bottom)
        for (const RefSpan& span : ReferenceSpans(vs.data(), clipped))
          for (int x = span.x0; x <= span.x1; ++x) {
            // The buffer includes Guard pixels on each side, so both coordinates are shifted by
            // it.
            uint8_t* at = model.data() + static_cast<size_t>(span.y + Guard) * canvas.Image()->Base->Pitch +
                          static_cast<size_t>(x + Guard) * bytes;
            uint32_t d = 0;
            std::memcpy(&d, at, bytes);
            // Blends with the model's current pixel, so a row that is walked twice is blended
            // twice, as in the real draw.
            d = ref::Blend(pixelFormat, s.mode, s.param, c, d);
            std::memcpy(at, &d, bytes);
          }
      ASSERT_TRUE(canvas.Matches(model)) << "format " << pixelFormat << ", case " << i << ", mode " << s.mode;
    }
  }
}

}  // namespace
