/*
 * Checks the rotating, scaling blit against hand-worked placements and against a second
 * implementation written in closed form. RefRotate copies the destination bytes, finds each
 * pixel's source position and hands it to RefSample, with RotatePixel as the rule that blends or
 * skips it. The blit's draw area, mode, parameter and brightness are global state, so a test sets
 * them before it draws, and the model reads the same state. Random draws compare whole buffers
 * byte for byte, while the extreme and oversized cases check only that nothing is written outside
 * the image.
 */
#include "Software/MemImgRotate.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "Software/MemImg.h"
#include "Library/Software/MemImgBlitReference.h"
#include "Library/Software/MemImgRandomDraws.h"

namespace {

using namespace MemImgBlitReference;

// As a float this is not exactly half of pi, so its cosine is about -4e-8 instead of 0. Scaled by
// 262144 that is about -0.01, which truncates to 0, so the quarter turn still comes out exact.
const float kQuarterTurn = static_cast<float>(std::acos(-1.0) / 2);

// The draw state is global and outlives a test, so it is reset before each one; otherwise a mode
// or draw area left by one test would change the next.
class MemImgRotateTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetDrawState(); }
};

// ---- The per-pixel model. ----

// The transforming draws' pixel: without transparency an alpha source always
// blends by its alpha; with it, alpha 0 is skipped except by multiply,
// multiply-opacity and (32-bit) inverse, which blend it by alpha 0.
std::optional<uint32_t> RotatePixel(const RefState& st, bool is565, Kind kind, uint32_t C, int64_t a, bool graph,
                                    int g, uint32_t D, bool trans, uint32_t key, uint32_t transColor) {
  const bool known = st.mode == 0 || st.mode == 1 || st.mode == 2 || st.mode == 3 || st.mode == 4 ||
                     st.mode == 10 || st.mode == 11;
  // Subtract with parameter 0 is deliberately absent here: it goes on to the blend, because it can
  // still change pixels, as the palette case in ShortCutsDrawNothing shows.
  if (!known || ((st.mode == 1 || st.mode == 2) && st.p == 0)) return {};
  if (kind == Kind::DirectAlpha && trans && a == 0) {
    const bool blended = st.mode == 4 || st.mode == 11 || (st.mode == 10 && !is565);
    if (!blended) return {};
    // From here the pixel counts as drawn without transparency, the case in which an alpha source
    // blends by its alpha, here 0.
    trans = false;
  }
  return AlphaBlendingPixel(st, is565, kind, C, a, graph, g, D, trans, key, transColor);
}

// The range is tested before the cast because converting an out-of-range float is undefined in
// C++. NaN fails both comparisons, so it gives INT32_MIN too.
int32_t Trunc(float f) { return f >= -2147483648.0f && f < 2147483648.0f ? static_cast<int32_t>(f) : INT32_MIN; }
// Keeps the low 32 bits, as overflowing 32-bit arithmetic would; going through unsigned types
// avoids signed overflow.
int32_t Wrap(int64_t x) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x))); }

// Expected destination after an unmirrored MemImgBlitRotate, each pixel's
// source position in closed form from the box's corner.
std::vector<uint8_t> RefRotate(const Image& dest, const MEMIMG& src, int cx, int cy, float angle, float sx, float sy,
                               int trans, const MEMIMG* graph) {
  // The result starts as a copy of the current destination bytes, so the model must run before the
  // real draw. The early returns below hand this copy back unchanged.
  std::vector<uint8_t> out = dest.Buffer();
  const MemImgBase* sb = src.Base;
  const MemImgBase* db = dest.m.Base;
  if (sb->PixelFormat != db->PixelFormat || db->UsePalette || db->UseAlpha) return out;
  if (sb->PixelFormat != 0 && sb->PixelFormat != 1) return out;
  // The negated angle serves the mapping from destination back to source, the plain angle the
  // corners of the box. Both are computed in double, rounded to float and then truncated to steps
  // of 1/262144, and the order of these roundings affects the last bits of a position.
  const float sn = static_cast<float>(std::sin(-static_cast<double>(angle)));
  const float cn = static_cast<float>(std::cos(-static_cast<double>(angle)));
  const float s1 = static_cast<float>(std::sin(static_cast<double>(angle)));
  const float c1 = static_cast<float>(std::cos(static_cast<double>(angle)));
  const int64_t Sn = Trunc(sn * 262144.0f), Cn = Trunc(cn * 262144.0f);
  const float S = static_cast<float>(Trunc(s1 * 262144.0f)), C = static_cast<float>(Trunc(c1 * 262144.0f));
  const float hw = static_cast<float>(src.Width) * sx * 0.5f, hh = static_cast<float>(src.Height) * sy * 0.5f;
  const int64_t fx = int64_t{cx} * 262144, fy = int64_t{cy} * 262144;
  // The corners run top left, bottom left, bottom right, top right, in units of 1/262144 pixel.
  // They use the exact half size, so a 5-pixel width reaches 2.5 pixels either way.
  const int64_t xs[4] = {fx - Trunc(C * hw - S * hh), fx - Trunc(S * hh + C * hw), fx + Trunc(C * hw - S * hh),
                         fx + Trunc(C * hw + S * hh)};
  const int64_t ys[4] = {fy - Trunc(C * hh + S * hw), fy + Trunc(C * hh - S * hw), fy + Trunc(C * hh + S * hw),
                         fy + Trunc(S * hw - C * hh)};
  const GraphicsRect area = MemImgDrawState.DrawArea;
  // The box is widened by 2 pixels before and 4 after, then cut to the draw area. For a width of
  // 100 about x = 200 the corners lie at 150 and 250, giving 148 to 254. The surplus pixels fall
  // outside the source and are dropped in the loop, but L and T also fix where the rounding of the
  // steps starts.
  const int64_t L = std::max<int64_t>(*std::min_element(xs, xs + 4) / 262144 - 2, area.left);
  const int64_t T = std::max<int64_t>(*std::min_element(ys, ys + 4) / 262144 - 2, area.top);
  const int64_t R = std::min<int64_t>(*std::max_element(xs, xs + 4) / 262144 + 4, area.right);
  const int64_t B = std::min<int64_t>(*std::max_element(ys, ys + 4) / 262144 + 4, area.bottom);
  if (L >= R || T >= B) return out;
  // The source centre is a whole pixel, the half size rounded down: width 5 gives column 2, so
  // about x = 10 column 0 lands on 8.
  const int64_t hwc = (src.Width >> 1) * 262144, hhc = (src.Height >> 1) * 262144;
  // Turns a destination pixel back into a source position. For the 4 x 2 quarter turn about (10,
  // 10), Cn is 0 and Sn is -262144, so pixel (11, 8) gives u = -2 + 2 = 0 and v = -1 + 1 = 0, the
  // source's first pixel.
  const auto at = [&](int64_t x, int64_t y, int64_t& u, int64_t& v) {
    u = Trunc(static_cast<float>(Wrap((x - cx) * Cn - (y - cy) * Sn)) / sx) + hwc;
    v = Trunc(static_cast<float>(Wrap((y - cy) * Cn + (x - cx) * Sn)) / sy) + hhc;
  };
  int64_t uT, vT, uB, vB;
  at(L, T, uT, vT);
  at(L, B, uB, vB);
  // The step per row is the whole box's change divided by its height, truncated, so it can differ
  // slightly from a step computed from the angle. The empty-box return above keeps the divisor
  // from being 0.
  const int64_t duRow = (uB - uT) / (B - T), dvRow = (vB - vT) / (B - T);
  const int64_t du = Trunc(C / sx), dv = Trunc(static_cast<float>(Sn) / sy);
  const bool on = trans != 0 && sb->UseTransColor;
  const RefState st = CurrentRefState();
  for (int64_t y = T; y < B; ++y)
    for (int64_t x = L; x < R; ++x) {
      // Multiplying the steps out in 64 bits and wrapping once gives the same value as adding them
      // one by one in 32 bits, since both agree modulo 2^32.
      const int64_t u = Wrap(uT + (y - T) * duRow + (x - L) * du), v = Wrap(vT + (y - T) * dvRow + (x - L) * dv);
      // Negative positions must be rejected before the division below, which truncates toward zero
      // and would turn -1 / 262144 into column 0.
      if (u < 0 || v < 0 || u >= int64_t{src.Width} * 262144 || v >= int64_t{src.Height} * 262144) continue;
      const int64_t col = u / 262144, row = v / 262144;
      RefSample(out, dest.m, x, y, src, col, row, graph, st, on, RotatePixel);
    }
  return out;
}

// A source whose pixel at column x, row y is x + 256 * y + 1.
struct Numbered {
  // The added 1 keeps the first pixel from being 0, the value expected where nothing is drawn.
  // Values stay distinct for widths up to 256.
  Image src;
  Image dest;
  Numbered(int w, int h, int dw, int dh, int format = 1) : src(w, h, format), dest(dw, dh, format) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) src.Set(x, y, static_cast<uint32_t>(x + 256 * y + 1));
  }
};

// ---- Worked examples: where the source lands. ----

struct Placement {
  const char* what;
  int w, h, cx, cy;
  float angle, sx, sy;
  // Destination (x, y) of source pixel (i, j).
  int (*x)(int i, int j);
  int (*y)(int i, int j);
};

// The offsets follow from the half sizes rounded down: 200 - 50 = 150 and 100 - 25 = 75 for the
// upright box, 10 - 2 = 8 and 10 - 1 = 9 for the 5 x 3 one. In the quarter turn source rows become
// columns, running right to left.
const Placement kPlacements[] = {
    {"upright 100 x 50 about (200, 100)", 100, 50, 200, 100, 0.0f, 1.0f, 1.0f, [](int i, int) { return 150 + i; },
     [](int, int j) { return 75 + j; }},
    {"a quarter turn", 4, 2, 10, 10, kQuarterTurn, 1.0f, 1.0f, [](int, int j) { return 11 - j; },
     [](int i, int) { return 8 + i; }},
    {"5 x 3 about (10, 10)", 5, 3, 10, 10, 0.0f, 1.0f, 1.0f, [](int i, int) { return 8 + i; },
     [](int, int j) { return 9 + j; }},
};

TEST_F(MemImgRotateTest, WorkedPlacements) {
  for (const Placement& p : kPlacements) {
    SCOPED_TRACE(p.what);
    Numbered n(p.w, p.h, 300, 200);
    SetState(0, 0, 0xFFFFFF, {0, 0, 300, 200});
    MemImgBlitRotate(&n.dest.m, &n.src.m, p.cx, p.cy, p.angle, p.sx, p.sy, 0, 0, 0, nullptr);
    std::vector<uint32_t> expected(300 * 200, 0);
    for (int j = 0; j < p.h; ++j)
      for (int i = 0; i < p.w; ++i) expected[p.y(i, j) * 300 + p.x(i, j)] = n.src.Get(i, j);
    // The whole destination is compared, so a stray pixel fails as well as a missing or misplaced
    // one.
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x) ASSERT_EQ(n.dest.Get(x, y), expected[y * 300 + x]) << x << "," << y;
  }
}

TEST_F(MemImgRotateTest, TheUprightBoxAndTheQuarterTurnSetUp) {
  Image src(100, 50, 1);
  const MemImgRotateSetup s = MemImgRotateSetUp(&src.m, 200, 100, 0.0f, 1.0f, 1.0f);
  // The same margins as in RefRotate: the left corners are at 150, less 2 is 148, and the lowest
  // at 125, plus 4 is 129.
  EXPECT_EQ(*std::min_element(s.X, s.X + 4) / 0x40000 - 2, 148);
  EXPECT_EQ(*std::min_element(s.Y, s.Y + 4) / 0x40000 - 2, 73);
  EXPECT_EQ(*std::max_element(s.X, s.X + 4) / 0x40000 + 4, 254);
  EXPECT_EQ(*std::max_element(s.Y, s.Y + 4) / 0x40000 + 4, 129);
  Image small(4, 2, 1);
  const MemImgRotateSetup q = MemImgRotateSetUp(&small.m, 10, 10, kQuarterTurn, 1.0f, 1.0f);
  EXPECT_EQ(q.C, 0);
  EXPECT_EQ(q.S, 0x40000);
}

TEST_F(MemImgRotateTest, DoubleWidthRow) {
  Numbered n(4, 1, 20, 20);
  SetState(0, 0, 0xFFFFFF, {0, 0, 20, 20});
  MemImgBlitRotate(&n.dest.m, &n.src.m, 10, 10, 0.0f, 2.0f, 1.0f, 0, 0, 0, nullptr);
  // Four pixels at double width cover 8 columns from 10 - 4 = 6 to 13. Column 7 maps to source
  // position 0.5 and so repeats pixel 0; column 13 maps to 3.5, pixel 3.
  const uint32_t expected[] = {1, 1, 2, 2, 3, 3, 4, 4};
  for (int x = 0; x < 20; ++x) EXPECT_EQ(n.dest.Get(x, 10), x >= 6 && x <= 13 ? expected[x - 6] : 0u) << x;
  for (int y = 0; y < 20; ++y)
    if (y != 10) {
      for (int x = 0; x < 20; ++x) EXPECT_EQ(n.dest.Get(x, y), 0u) << x << "," << y;
    }
}

// ---- Worked examples: mirrored draws hand corners to the four-corner blit. ----

TEST_F(MemImgRotateTest, MirrorCornerOrders) {
  MemImgRotateSetup s{};
  for (int i = 0; i < 4; ++i) {
    s.X[i] = (10 * (i + 1)) * 0x40000;  // TL 10, BL 20, BR 30, TR 40
    // The extra -5 separates truncation from flooring, which would give -(i + 2).
    s.Y[i] = -(i + 1) * 0x40000 - 5;     // truncated toward zero: -(i + 1)
  }
  struct Case {
    int mirrorX, mirrorY;
    int x[4];
  };
  // In corner names the expected orders are TR TL BR BL for mirrorX, BL BR TL TR for mirrorY and
  // BR BL TR TL for both. Mirroring in x swaps within each pair, in y it swaps the pairs.
  const Case kCases[] = {{1, 0, {40, 10, 30, 20}}, {0, 1, {20, 30, 10, 40}}, {1, 1, {30, 20, 40, 10}}};
  for (const Case& c : kCases) {
    MemImgQuadCorner corners[4];
    MemImgRotateMirrorCorners(s, c.mirrorX, c.mirrorY, corners);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(corners[i].X, c.x[i]) << c.mirrorX << c.mirrorY << " corner " << i;
      // Each Y was set to minus a tenth of its X, so this shows that a corner's two coordinates
      // stay together.
      EXPECT_EQ(corners[i].Y, -(c.x[i] / 10)) << c.mirrorX << c.mirrorY << " corner " << i;
    }
  }
}

// ---- Worked examples: blend short-cuts, refusals and alpha 0. ----

TEST_F(MemImgRotateTest, ShortCutsDrawNothing) {
  struct Case {
    int mode, param;
    Kind kind;
    bool draws;
  };
  // Subtract by 0 appears twice because the outcome depends on the source: a direct one leaves the
  // destination alone, a palette one changes it.
  const Case kCases[] = {{1, 0, Kind::Direct, false}, {2, 0, Kind::Direct, false}, {7, 128, Kind::Direct, false},
                         {3, 0, Kind::Direct, false}, {3, 0, Kind::Palette, true},  {1, 255, Kind::Direct, true}};
  for (const Case& c : kCases) {
    Image src(3, 3, 1, c.kind, 0x12345);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) src.Set(x, y, c.kind == Kind::Palette ? 7 : 0x00FFFFFF);
    if (c.kind == Kind::Palette) src.Palette32()[7] = 0x00FFFFFF;
    Image dest(10, 10, 1);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) dest.Set(x, y, 0xFF102030);
    SetState(c.mode, c.param, 0xFFFFFF, {0, 0, 10, 10});
    const std::vector<uint8_t> before = dest.Buffer();
    MemImgBlitRotate(&dest.m, &src.m, 5, 5, 0.0f, 1.0f, 1.0f, 0, 0, 0, nullptr);
    EXPECT_EQ(dest.Buffer() != before, c.draws) << c.mode << " " << c.param;
  }
}

TEST_F(MemImgRotateTest, RefusedPairsDrawNothingMirroredOrNot) {
  // A mirrored draw goes through the four-corner blit, so the refusal has to hold on both routes.
  for (int mirror : {0, 1}) {
    Image src32(3, 3, 1), src16(3, 3, 0);
    src32.Set(1, 1, 0xFFFFFF);
    src16.Set(1, 1, 0xFFFF);
    Image palette(10, 10, 1, Kind::Palette), alpha(10, 10, 1, Kind::DirectAlpha), other(10, 10, 0);
    SetState(0, 0, 0xFFFFFF, {0, 0, 10, 10});
    for (Image* dest : {&palette, &alpha, &other}) {
      const std::vector<uint8_t> before = dest->Buffer();
      MemImgBlitRotate(&dest->m, &src32.m, 5, 5, 0.3f, 1.0f, 1.0f, 0, mirror, 0, nullptr);
      EXPECT_EQ(dest->Buffer(), before);
    }
    Image dest32(10, 10, 1);
    const std::vector<uint8_t> before = dest32.Buffer();
    MemImgBlitRotate(&dest32.m, &src16.m, 5, 5, 0.3f, 1.0f, 1.0f, 0, mirror, 0, nullptr);
    EXPECT_EQ(dest32.Buffer(), before);
  }
}

TEST_F(MemImgRotateTest, AlphaZeroWithTransparency) {
  // Mode 4 paints black; the others leave the pixel.
  for (int format : {0, 1}) {
    for (int mode : {0, 1, 2, 3, 4, 10, 11}) {
      SCOPED_TRACE(::testing::Message() << format << " mode " << mode);
      Image src(1, 1, format, Kind::DirectAlpha, 0);
      src.Set(0, 0, format == 0 ? 0x0000FFFF : 0x00FFFFFF);
      Image dest(6, 6, format);
      const uint32_t d = format == 0 ? 0x7BEF : 0x80A0B0C0;
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) dest.Set(x, y, d);
      // A parameter of 200 avoids the short-cuts for 0 in modes 1 and 2, so an unchanged pixel
      // there comes from the alpha rule.
      SetState(mode, 200, 0xFFFFFF, {0, 0, 6, 6});
      MemImgBlitRotate(&dest.m, &src.m, 2, 2, 0.0f, 1.0f, 1.0f, 1, 0, 0, nullptr);
      // Multiply in 32 bits clears the three colour channels but keeps the destination's top byte,
      // hence 0x80000000.
      const uint32_t expected = mode == 4 ? (format == 0 ? 0 : 0x80000000) : d;
      EXPECT_EQ(dest.Get(2, 2), expected) << std::hex << dest.Get(2, 2);
    }
  }
}

// ---- Random draws against the model, inside guard borders. ----

// At every vector level: the plain kernels draw each row's gathered source
// pixels through the blit's loops.
TEST_F(MemImgRotateTest, RandomDrawsMatchTheModel) {
  AtEveryVectorLevel([](int level) {
    SCOPED_TRACE(testing::Message() << "vector level " << level);
    // Seeding inside the callback restarts the sequence, so each vector level sees the same draws.
    // Adding, removing or reordering a use of rng changes all the draws after it.
    std::mt19937 rng(105);
    // The angles go a little past a full turn either way.
    std::uniform_real_distribution<float> angles(-7.0f, 7.0f), scales(0.25f, 3.0f);
    RunRandomDraws(rng, 8000, 12, [&](int round, const RandomDrawState& draw, int sw, int sh,
                                         PixelPathCoverage& coverage) {
      const int format = draw.format;
      const Kind kind = draw.kind;
      const RandomSource source(rng, format, kind, sw, sh);
      const MEMIMG& src = source.Src();
      const RandomBlendGraph graph(rng, src);
      const MEMIMG* g = draw.graph ? &graph.image.m : nullptr;
      draw.SetRamp(rng);
      // The destination is a window with a 5-pixel guard border all round.
      constexpr int kDest = 40, kGuard = 5;
      Image whole(kDest + 2 * kGuard, kDest + 2 * kGuard, format);
      for (int y = 0; y < whole.m.Height; ++y)
        for (int x = 0; x < whole.m.Width; ++x) whole.Set(x, y, RandomImagePixel(rng, format, Kind::Direct));
      Image dest(1, 1, format);
      // The 1 x 1 image only supplies a handle; its own pixels are released before the handle
      // becomes a view into whole.
      MemImgRelease(&dest.m);
      MemImgMakeView(&dest.m, &whole.m, kGuard, kGuard, kDest, kDest);
      const GraphicsRect area = RandomDrawArea(rng, kDest, 4, 20, 21);
      const int mode = draw.mode, param = draw.param;
      const uint32_t bright = draw.bright;
      draw.Apply(area);
      // Centres run from -10 to 49 on a 40-pixel window, so some draws are cut off at an edge or
      // miss it altogether.
      const int cx = static_cast<int>(rng() % 60) - 10, cy = static_cast<int>(rng() % 60) - 10;
      // Exact 0 and 1 would hardly ever come out of the continuous ranges, so they are forced in
      // about a fifth of the draws.
      const float angle = rng() % 5 == 0 ? 0.0f : angles(rng);
      const float sx = rng() % 5 == 0 ? 1.0f : scales(rng);
      const float sy = rng() % 3 == 0 ? sx : scales(rng);
      const int trans = draw.trans;

      const std::vector<uint8_t> before = whole.Buffer();
      const std::vector<uint8_t> expected = RefRotate(dest, src, cx, cy, angle, sx, sy, trans, g);
      // The path counts only if the model changed something; a draw that was clipped away or
      // skipped proves nothing about it.
      coverage.Note(PixelPathOf(src, g != nullptr, trans), expected != before);
      MemImgBlitRotate(&dest.m, &src, cx, cy, angle, sx, sy, trans, 0, 0, g);
      const std::vector<uint8_t> after = whole.Buffer();
      // When the buffers match, first equals their size and would be no valid index. The message
      // below reads bytes at it, but is evaluated only if the assertion fails.
      const size_t first = static_cast<size_t>(
          std::mismatch(after.begin(), after.end(), expected.begin()).first - after.begin());
      ASSERT_EQ(after, expected) << "first difference at byte " << first << " of rows " << whole.m.Base->Pitch << std::hex << " before "
                                 << int{before[first]} << " after " << int{after[first]} << " expected "
                                 << int{expected[first]} << std::dec
                                 << " round " << round << " format " << format << " kind " << static_cast<int>(kind)
                                 << " mode " << mode << " p " << param << " angle " << angle << " scales " << sx
                                 << "," << sy << " centre " << cx << "," << cy << " trans " << trans << " graph " << (g != nullptr) << " bright " << std::hex
                                 << bright << std::dec << " area " << area.left << "," << area.top << ","
                                 << area.right << "," << area.bottom;
      const int bytes = whole.Bytes();
      for (int y = 0; y < whole.m.Height; ++y)
        for (int x = 0; x < whole.m.Width; ++x) {
          // This check does not rely on the model, so it would also catch a write outside the draw
          // area that the model made too. The area is in window coordinates, hence the added
          // guard.
          const bool inside = x >= kGuard + area.left && x < kGuard + area.right && y >= kGuard + area.top &&
                              y < kGuard + area.bottom;
          const size_t at = static_cast<size_t>(y) * whole.m.Base->Pitch + x * bytes;
          if (!inside) {
            ASSERT_EQ(std::memcmp(&after[at], &before[at], bytes), 0) << x << "," << y;
          }
        }
    });
  });
}

// Far centres, huge scales and angles, zero and non-finite scales stay in the image.
TEST_F(MemImgRotateTest, ExtremesStayInsideTheDrawArea) {
  // A zero scale makes the position divisions infinite or NaN, and large ones leave the 32-bit
  // range. There is no expected picture here; only the guard border is compared.
  const float kScales[] = {0.0f, -1.0f, 1e-6f, 1e6f, INFINITY, NAN};
  const int kCentres[] = {-9000, 0, 20, 9000, INT32_MAX, INT32_MIN};
  for (int format : {0, 1}) {
    for (float scale : kScales)
      for (int centre : kCentres)
        for (float angle : {0.0f, 1.0f, 1e9f}) {
          Image src(7, 5, format);
          for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) src.Set(x, y, 0xFFFFFFFFu - x - y);
          Image whole(50, 50, format);
          Image dest(1, 1, format);
          MemImgRelease(&dest.m);
          MemImgMakeView(&dest.m, &whole.m, 5, 5, 40, 40);
          SetState(1, 100, 0xFFFFFF, {0, 0, 40, 40});
          const std::vector<uint8_t> before = whole.Buffer();
          // The scale and centre under test are applied to x first and then to y, so both axes
          // meet each extreme.
          MemImgBlitRotate(&dest.m, &src.m, centre, 20, angle, scale, 1.0f, 0, 0, 0, nullptr);
          MemImgBlitRotate(&dest.m, &src.m, 20, centre, angle, 1.0f, scale, 0, 0, 0, nullptr);
          const std::vector<uint8_t> after = whole.Buffer();
          const int bytes = whole.Bytes();
          for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x)
              if (x < 5 || x >= 45 || y < 5 || y >= 45) {
                const size_t at = static_cast<size_t>(y) * whole.m.Base->Pitch + x * bytes;
                ASSERT_EQ(std::memcmp(&after[at], &before[at], bytes), 0) << x << "," << y;
              }
        }
  }
}

// A draw area reaching past the destination writes nothing outside it.
TEST_F(MemImgRotateTest, DrawAreaLargerThanTheImage) {
  for (int format : {0, 1}) {
    SetState(0, 0, 0xFFFFFF, {0, 0, 0, 0});
    ViewInLarger dest(format);
    Image src(30, 30, format);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x) src.Set(x, y, 0xFFFFFFFF);
    // Turned by 0.5 about (8, 8), the source's corners reach about 12 pixels past the left and top
    // edges, so the draw has to be clipped to the image itself.
    MemImgBlitRotate(&dest.view.m, &src.m, 8, 8, 0.5f, 1.0f, 1.0f, 0, 0, 0, nullptr);
    EXPECT_EQ(dest.Wrong(), "") << format;
  }
}

// A source taller than 4096 rows grows the row table.
TEST_F(MemImgRotateTest, TallSource) {
  Numbered n(1, 5000, 4, 8);
  SetState(0, 0, 0xFFFFFF, {0, 0, 4, 8});
  MemImgBlitRotate(&n.dest.m, &n.src.m, 1, 4, 0.0f, 1.0f, 1.0f, 0, 0, 0, nullptr);
  // The centre row is 5000 / 2 = 2500 and lands on y = 4, so y = 0 shows row 2496 and y = 7 row
  // 2503.
  EXPECT_EQ(n.dest.Get(1, 0), n.src.Get(0, 2496));
  EXPECT_EQ(n.dest.Get(1, 7), n.src.Get(0, 2503));
}

}  // namespace
