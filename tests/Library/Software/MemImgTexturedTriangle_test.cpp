/*
 * Tests triangles filled from a source image, first on worked pixel values and then on thousands
 * of random draws. Source, destination and blend graph are views inside larger images, so stray
 * reads and writes show up in the comparison. DrawOne puts one texel value over one destination
 * value and returns a covered pixel. RefTriangle builds the expected buffer from a copy of the
 * destination and the current global draw state, so the state must be set before it runs, and it
 * must run before the real draw.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "Software/MemImg.h"
#include "Software/MemImgTriangle.h"
#include "Library/Software/MemImgBlitReference.h"
#include "Library/Software/MemImgRandomDraws.h"

namespace {

using namespace MemImgBlitReference;

// Width in pixels of the border on each side of a guarded image.
constexpr int kGuard = 3;

// The draw state is global, so it is reset before each test; otherwise one test's mode or area
// would carry over into the next.
class MemImgTexturedTriangleTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetDrawState(); }
};

// An image inside a larger one, whose guard pixels all round it show any
// write outside the image, and give any read outside it other values.
struct Guarded {
  Image whole;
  MEMIMG view{};
  Guarded(int width, int height, int format, Kind kind = Kind::Direct, uint32_t trans = 0)
      : whole(width + 2 * kGuard, height + 2 * kGuard, format, kind, trans) {
    MemImgMakeView(&view, &whole.m, kGuard, kGuard, width, height);
  }
  // The destructor body runs before the members are destroyed, so the view is released while the
  // image it was made from still exists.
  ~Guarded() { MemImgRelease(&view); }
  // Coordinates are those of the view, and values from -kGuard up to the size + kGuard - 1 reach
  // the guard pixels.
  void Set(int x, int y, uint32_t v) { whole.Set(x + kGuard, y + kGuard, v); }
  uint32_t Get(int x, int y) const { return whole.Get(x + kGuard, y + kGuard); }
  // Covers the guard pixels as well, because it loops over the whole image.
  void Fill(uint32_t v) {
    for (int y = 0; y < whole.m.Height; ++y)
      for (int x = 0; x < whole.m.Width; ++x) whole.Set(x, y, v);
  }
};

// NaN fails both comparisons and so gives INT32_MIN, as do values too large for 32 bits. The test
// comes first because C++ leaves such a cast undefined.
int32_t RefDoubleToInt(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}
// Keeps the low 32 bits as a signed number, so 2147483648 becomes -2147483648. Going through
// unsigned types avoids signed overflow.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
// Positions carry 18 fraction bits. The division truncates toward zero where a shift would round
// down: -131072, which is -0.5, gives 0 and not -1.
int32_t IntPart(int64_t fixed) { return Wrap(fixed) / 262144; }

// The source position of every pixel from the origin vertex and the four
// gradients, by multiplication.
struct RefMapping {
  // gux and gvx are the change of u and v per column, guy and gvy the change per row. ox and oy
  // are whole pixels; u0 and v0 are fixed point.
  int32_t gux, gvx, guy, gvy, ox, oy, u0, v0;
  // The result is unsigned so that a position left of the source turns into a huge number: -1
  // becomes 0xFFFFFFFF, and one upper-bound test then rejects both sides.
  uint32_t U(int x, int y) const { return static_cast<uint32_t>(Wrap(int64_t{x - ox} * gux + int64_t{y - oy} * guy + u0)); }
  uint32_t V(int x, int y) const { return static_cast<uint32_t>(Wrap(int64_t{x - ox} * gvx + int64_t{y - oy} * gvy + v0)); }
};

RefMapping Mapping(const MemImgTriangleVertex* vs) {
  int64_t X[3], Y[3], U[3], V[3];
  for (int i = 0; i < 3; ++i) {
    // Vertex positions get half a pixel (131072) added to lie on pixel centres; U and V do not, so
    // the origin vertex samples exactly its own U and V.
    X[i] = Wrap(int64_t{vs[i].X} * 262144 + 131072);
    Y[i] = Wrap(int64_t{vs[i].Y} * 262144 + 131072);
    U[i] = Wrap(int64_t{vs[i].U} * 262144);
    V[i] = Wrap(int64_t{vs[i].V} * 262144);
  }
  // This exchange order also decides ties, and with them which vertex is the origin. X values 5,
  // 5, 3 give the order 2, 1, 0, where a stable sort would give 2, 0, 1.
  int o[3] = {0, 1, 2};
  for (int i = 0; i < 2; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (X[o[i]] > X[o[j]]) std::swap(o[i], o[j]);
  const int a = o[0], b = o[1], c = o[2];
  const auto d = [](const int64_t* k, int to, int from) { return int64_t{IntPart(k[to] - k[from])}; };
  // D is twice the signed area in whole pixels and divides all four gradients. For (10, 10), (110,
  // 10), (10, 60) the order is 0, 2, 1 and D = 100 * 50 - 0 * 0 = 5000. With U of 0, 100, 0 the
  // numerator of gux is 5000 as well, which gives 262144, or one source pixel per column.
  const int32_t D = Wrap(d(X, c, a) * d(Y, b, a) - d(X, b, a) * d(Y, c, a));
  const auto g = [&](int64_t num) { return RefDoubleToInt(static_cast<double>(Wrap(num)) * 262144.0 / D); };
  return {g(d(U, c, a) * d(Y, b, a) - d(U, b, a) * d(Y, c, a)), g(d(V, c, a) * d(Y, b, a) - d(V, b, a) * d(Y, c, a)),
          g(d(U, b, a) * d(X, c, a) - d(U, c, a) * d(X, b, a)), g(d(V, b, a) * d(X, c, a) - d(V, c, a) * d(X, b, a)),
          IntPart(X[a]), IntPart(Y[a]), static_cast<int32_t>(U[a]), static_cast<int32_t>(V[a])};
}

// Expected destination base after the draw. Which pixels the triangle covers
// comes from the edge walk (checked against its own model elsewhere); what
// each becomes, from the texel at its own position.
std::vector<uint8_t> RefTriangle(const Guarded& dest, const MEMIMG& src, const MemImgTriangleVertex* vs, int trans,
                                 const MEMIMG* graph) {
  std::vector<uint8_t> out = dest.whole.Buffer();
  const MemImgBase* sb = src.Base;
  const MemImgBase* db = dest.whole.m.Base;
  // Images of different pixel formats leave the destination as it was, and so does a triangle that
  // the setup refuses.
  if (sb->PixelFormat != db->PixelFormat) return out;
  MemImgTriangleSetup setup;
  if (!MemImgTriangleSetUp(vs, true, &setup)) return out;
  const RefMapping map = Mapping(vs);
  // Transparency needs both the caller's flag and a source that has its key switched on.
  const bool on = trans != 0 && sb->UseTransColor;
  const GraphicsRect area = MemImgDrawState.DrawArea;
  const RefState st = CurrentRefState();
  // The u and v handed over by the walk are ignored, so an error in stepping them along a span
  // cannot hide in the expected result.
  MemImgTriangleWalk(setup, area, [&](int32_t y, int32_t x0, int32_t n, uint32_t, uint32_t) {
    for (int x = x0; x < x0 + n; ++x) {
      const uint32_t u = map.U(x, y), v = map.V(x, y);
      // Pixels that map outside the source are skipped one by one, while the rest of the span is
      // still drawn.
      if (u >= static_cast<uint32_t>(src.Width) * 262144u || v >= static_cast<uint32_t>(src.Height) * 262144u) continue;
      const int i = static_cast<int>(u >> 18), j = static_cast<int>(v >> 18);
      // With transparency, alpha 0 is skipped where the plain blit skips it and
      // runs the alpha kernel in modes 4 and 11.
      RefSample(out, dest.view, x, y, src, i, j, graph, st, on, AlphaBlendingPixel);
    }
  });
  return out;
}

// ---- Worked examples: one texel value over one destination value. ----

struct One {
  // In these tests format 0 has 16-bit pixels and format 1 has 32-bit pixels; images of format 2
  // serve as blend graphs.
  int format;
  Kind kind;
  uint32_t texel, before;
  int trans = 0;
  uint32_t transColor = 0;
};

// The pixel (1, 1) of a triangle that maps an 8 x 8 source one to one.
uint32_t DrawOne(const One& c, int mode, int param, uint32_t bright = 0xFFFFFF) {
  Guarded src(8, 8, c.format, c.kind, c.transColor);
  src.Fill(c.texel);
  Guarded dest(8, 8, c.format);
  dest.Fill(c.before);
  SetState(mode, param, bright, {0, 0, 8, 8});
  const MemImgTriangleVertex vs[] = {{0, 0, 0, 0}, {8, 0, 8, 0}, {0, 8, 0, 8}};
  MemImgTriangle(&dest.view, &src.view, vs, c.trans, nullptr, 0);
  // (7, 7) lies beyond the slanted edge, where x + y is at most 8, so it must keep its old value.
  EXPECT_EQ(dest.Get(7, 7), c.before);
  return dest.Get(1, 1);
}

TEST_F(MemImgTexturedTriangleTest, PixelsShowTheirSourcePixels) {
  // Each pixel encodes its own position, y in byte 2 and x in byte 1, so a wrong sample shows
  // which pixel was read instead.
  Guarded src(100, 50, 1);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) src.Set(x, y, static_cast<uint32_t>(y << 16 | x << 8 | 0xA5) | 0x5A000000u);
  // A guard pixel just left of the first row, which would show if sampling slipped by one column.
  src.Set(-1, 0, 0xDEADBEEF);
  Guarded dest(130, 80, 1);
  SetState(0, 0, 0xFFFFFF, {0, 0, 130, 80});
  const MemImgTriangleVertex vs[] = {{10, 10, 0, 0}, {110, 10, 100, 0}, {10, 60, 0, 50}};
  MemImgTriangle(&dest.view, &src.view, vs, 0, nullptr, 0);
  // Row j reaches column 100 - 2 * j inclusive, so i = 100 occurs only in row 0; that pixel is
  // checked on its own below.
  for (int j = 0; j < 50; ++j)
    for (int i = 0; i <= 100 - 2 * j; ++i)
      if (i < 100) {
        EXPECT_EQ(dest.Get(10 + i, 10 + j), src.Get(i, j)) << i << ", " << j;
      }
  // u is 100 there, outside the source: left as it was, neither clamped nor wrapped.
  EXPECT_EQ(dest.Get(110, 10), 0u);
  // The bottom vertex's row is not part of the triangle.
  EXPECT_EQ(dest.Get(10, 60), 0u);
}

TEST_F(MemImgTexturedTriangleTest, ThirtyTwoBitAlphaZero) {
  // 4/AT: black, top byte kept; alpha 255 gives (s * d) >> 8.
  EXPECT_EQ(DrawOne({1, Kind::DirectAlpha, 0x00FFFFFF, 0x7F808080, 1}, 4, 0), 0x7F000000u);
  EXPECT_EQ(DrawOne({1, Kind::DirectAlpha, 0xFF808080, 0x7F808080, 1}, 4, 0), 0x7F404040u);
  // 4/A: alpha 0 is black as well; alpha 255 gives (s * d * 255) >> 16.
  EXPECT_EQ(DrawOne({1, Kind::DirectAlpha, 0x00FFFFFF, 0x7F808080}, 4, 0), 0x7F000000u);
  // 128 * 128 * 255 = 4177920, and >> 16 gives 63 = 0x3F, one less than the 0x40 of the
  // transparent path.
  EXPECT_EQ(DrawOne({1, Kind::DirectAlpha, 0xFF808080, 0x7F808080}, 4, 0), 0x7F3F3F3Fu);
  for (int mode : {0, 1, 2, 3, 10, 11})
    EXPECT_EQ(DrawOne({1, Kind::DirectAlpha, 0x00FFFFFF, 0x7F123456, 1}, mode, 200), 0x7F123456u) << mode;
}

TEST_F(MemImgTexturedTriangleTest, ThirtyTwoBitAlphaExamples) {
  // 255 * 254 >> 8 is 253 with transparency; 255 * 254 * 255 >> 16 is 252 without it.
  EXPECT_EQ(DrawOne({1, Kind::DirectAlpha, 0xFF0000FF, 0, 1}, 1, 254) & 0xFF, 253u);
  EXPECT_EQ(DrawOne({1, Kind::DirectAlpha, 0xFF0000FF, 0}, 1, 254) & 0xFF, 252u);
  // Mode 0, plain: the whole word, top byte included.
  EXPECT_EQ(DrawOne({1, Kind::Direct, 0xAB123456, 0x11223344}, 0, 0), 0xAB123456u);
  // Equal to the transparent colour in bytes 0-2 only: drawn.
  EXPECT_EQ(DrawOne({1, Kind::Direct, 0xAB123456, 0x11223344, 1, 0x00123456}, 0, 0), 0xAB123456u);
  // The key is compared as a whole word, so a match that includes the top byte skips the pixel.
  EXPECT_EQ(DrawOne({1, Kind::Direct, 0xAB123456, 0x11223344, 1, 0xAB123456}, 0, 0), 0x11223344u);
}

TEST_F(MemImgTexturedTriangleTest, SixteenBitExamples) {
  // A 16-bit image with alpha keeps its colour in the low 16 bits and alpha in bits 16 to 23.
  EXPECT_EQ(DrawOne({0, Kind::DirectAlpha, 0x0000FFFF, 0xFFFF, 1}, 4, 0), 0x0000u);
  for (int p : {0, 1, 128, 255}) EXPECT_EQ(DrawOne({0, Kind::DirectAlpha, 0x0000FFFF, 0x1234, 1}, 11, p), 0x1234u);
  EXPECT_EQ(DrawOne({0, Kind::DirectAlpha, 0x0000FFFF, 0x1234, 1}, 10, 100), 0x1234u);
  EXPECT_EQ(DrawOne({0, Kind::DirectAlpha, 0x00FFFFFF, 0, 1}, 0, 0), 0xFFFFu);
  // Without transparency, alpha 255 still loses a step per channel: 31 * 255 >> 8 = 30 and 63 *
  // 255 >> 8 = 62, which pack to 0xF7DE.
  EXPECT_EQ(DrawOne({0, Kind::DirectAlpha, 0x00FFFFFF, 0}, 0, 0), 0xF7DEu);
  // A key with bit 16 set can match no 16-bit pixel, so the texel is drawn even though its low 16
  // bits agree.
  EXPECT_EQ(DrawOne({0, Kind::Direct, 0xF800, 0x1234, 1, 0x1F800}, 0, 0), 0xF800u);
  EXPECT_EQ(DrawOne({0, Kind::Direct, 0xF800, 0x1234, 1, 0xF800}, 0, 0), 0x1234u);
  // Bits 24 to 31 of such a texel must not influence the result.
  for (uint32_t top : {0u, 0x5Au, 0xFFu})
    EXPECT_EQ(DrawOne({0, Kind::DirectAlpha, top << 24 | 0x80ABCD, 0x4321}, 1, 77),
              DrawOne({0, Kind::DirectAlpha, 0x80ABCD, 0x4321}, 1, 77));
}

TEST_F(MemImgTexturedTriangleTest, ParameterShortCuts) {
  for (int format : {0, 1}) {
    const uint32_t texel = format ? 0xAB123456 : 0x1234, before = format ? 0x11223344 : 0x5678;
    EXPECT_EQ(DrawOne({format, Kind::Direct, texel, before}, 1, 255), DrawOne({format, Kind::Direct, texel, before}, 0, 0));
    // Parameter 0 leaves the destination alone in modes 1 to 3, whereas mode 4 further down still
    // draws with it.
    for (int mode : {1, 2, 3}) EXPECT_EQ(DrawOne({format, Kind::Direct, texel, before}, mode, 0), before);
    for (int mode : {5, 9, 12, -1}) EXPECT_EQ(DrawOne({format, Kind::Direct, texel, before}, mode, 128), before);
    EXPECT_NE(DrawOne({format, Kind::Direct, texel, before}, 4, 0), before);
  }
}

// ---- Random draws against the model. ----

uint32_t RandomPixel(std::mt19937& rng, int format, Kind kind) {
  // A third of the pixels come from this short list, so that matches with the transparent key and
  // extreme values turn up often.
  static const uint32_t kFew[] = {0, 0xFFFFFFFF, 0x00FF00FF, 0x12345678};
  const uint32_t v = rng() % 3 == 0 ? kFew[rng() % 4] : rng();
  if (kind == Kind::Palette) return rng() % 2 ? v & 3 : v & 0xFF;
  if (kind == Kind::DirectAlpha) {
    // Alpha is 0, 255 or random in about equal shares, because the two ends take special paths.
    const uint32_t a = rng() % 3 == 0 ? 0 : rng() % 2 ? 255 : rng() & 0xFF;
    return format == 0 ? (v & 0xFF00FFFF) | a << 16 : (v & 0x00FFFFFF) | a << 24;
  }
  return format == 0 ? v & 0xFFFF : v;
}

TEST_F(MemImgTexturedTriangleTest, RandomDrawsMatchTheModel) {
  // The fixed seed and plain remainders give the same draws in each run, so a reported round can
  // be repeated.
  std::mt19937 rng(77);
  int drawn = 0;
  RunRandomDraws(rng, 8000, 12, [&](int round, const RandomDrawState& draw, int sw, int sh,
                                              PixelPathCoverage& coverage) {
    const int format = draw.format;
    const Kind kind = draw.kind;
    // Palette keys stay within 0 to 3, the range half of the random indexes use. Otherwise
    // 0x12345678, cut to 0x5678 for 16 bits, matches a value in kFew.
    const uint32_t key = kind == Kind::Palette ? rng() % 4 : rng() % 2 ? 0x12345678u & (format ? ~0u : 0xFFFF)
                                                                       : (rng() % 2 ? 0 : 0x1F800);
    Guarded src(sw, sh, format, kind, key);
    // Some sources hold a key but have it switched off, which must act like having none.
    if (rng() % 4 == 0) src.whole.m.Base->UseTransColor = 0;
    for (int y = -kGuard; y < sh + kGuard; ++y)
      for (int x = -kGuard; x < sw + kGuard; ++x) src.Set(x, y, RandomPixel(rng, format, kind));
    if (kind == Kind::Palette) FillPalette(src.whole, format, rng);
    // The graph is 0 to 2 pixels larger than the source each way, never smaller; the smaller case
    // has its own test.
    Guarded graph(sw + static_cast<int>(rng() % 3), sh + static_cast<int>(rng() % 3), 2);
    for (int y = -kGuard; y < graph.view.Height + kGuard; ++y)
      for (int x = -kGuard; x < graph.view.Width + kGuard; ++x) graph.Set(x, y, rng() & 0xFF);
    const bool useGraph = draw.graph;
    draw.SetRamp(rng);

    constexpr int kDest = 30;
    Guarded dest(kDest, kDest, format);
    for (int y = -kGuard; y < kDest + kGuard; ++y)
      for (int x = -kGuard; x < kDest + kGuard; ++x) dest.Set(x, y, RandomPixel(rng, format, Kind::Direct));
    const GraphicsRect area = RandomDrawArea(rng, kDest, 3, 15, 16);
    const int mode = draw.mode, param = draw.param;
    const uint32_t bright = draw.bright;
    draw.Apply(area);
    // Gives -5 to range + 4, so vertices fall a little outside the destination and the source too.
    const auto coord = [&rng](int range) { return static_cast<int32_t>(rng() % (range + 10)) - 5; };
    MemImgTriangleVertex vs[3];
    for (MemImgTriangleVertex& v : vs) v = {coord(kDest), coord(kDest), coord(sw), coord(sh)};
    const int trans = draw.trans;
    const MEMIMG* g = useGraph ? &graph.view : nullptr;

    const std::vector<uint8_t> before = dest.whole.Buffer();
    // Must come before the draw, since the model starts from the destination's present bytes.
    const std::vector<uint8_t> expected = RefTriangle(dest, src.view, vs, trans, g);
    MemImgTriangle(&dest.view, &src.view, vs, trans, g, 0);
    // The buffers are compared whole, so a write into the guard pixels fails as well.
    const std::vector<uint8_t> got = dest.whole.Buffer();
    drawn += expected != before;
    coverage.Note(PixelPathOf(src.view, g != nullptr, trans), expected != before);
    ASSERT_EQ(got, expected) << "round " << round << " format " << format << " kind " << static_cast<int>(kind)
                             << " mode " << mode << " p " << param << " bright " << std::hex << bright;
  });
  // Keeps the test from passing on draws that change nothing.
  EXPECT_GT(drawn, 1000);
}

TEST_F(MemImgTexturedTriangleTest, SmallerBlendGraphDrawsNothing) {
  Guarded src(8, 8, 1);
  src.Fill(0xFFFFFFFF);
  // One column narrower than the source: the whole draw is refused, even for pixel (1, 1), which
  // the graph would cover.
  Guarded graph(7, 8, 2);
  Guarded dest(8, 8, 1);
  SetState(1, 128, 0xFFFFFF, {0, 0, 8, 8});
  const MemImgTriangleVertex vs[] = {{0, 0, 0, 0}, {8, 0, 8, 0}, {0, 8, 0, 8}};
  MemImgTriangle(&dest.view, &src.view, vs, 0, &graph.view, 0);
  EXPECT_EQ(dest.Get(1, 1), 0u);
}

}  // namespace
