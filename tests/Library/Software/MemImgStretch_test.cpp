/*
 * Checks MemImgBlitStretch against fixed expected pixels and against a slow model built here,
 * which computes a destination pixel's source position by division instead of stepping. A test
 * sets the shared draw state, then runs the model on the untouched destination, then the real
 * draw, and compares the buffers; the model must come first because it starts from a copy of the
 * destination's current bytes. Both sides read the same blend mode, parameter, brightness and draw
 * area, so nothing may change that state between them. The remaining tests need no model: they
 * compare with literal pixels, with MemImgBlit, or with the bytes from before a draw that must be
 * refused.
 */
#include "Software/MemImgStretch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "Software/MemImg.h"
#include "Software/MemImgBlit.h"
#include "Library/Software/MemImgBlitReference.h"
#include "Library/Software/MemImgRandomDraws.h"

namespace {

using namespace MemImgBlitReference;

// The draw state lives outside the images and outlasts a test, so it is reset before a test runs;
// otherwise a mode or draw area left by one test would leak into the next.
class MemImgStretchTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetDrawState(); }
};

// ---- The per-pixel model of the transforming draws. ----

// The plain blit's pixel with the two rules in which the transforming draws
// differ: alpha 0 is skipped in every mode with transparency, and without it
// an alpha source always blends by its alpha.
std::optional<uint32_t> PathPixel(const RefState& st, bool is565, Kind kind, uint32_t C, int64_t a, bool graph, int g,
                                  uint32_t D, bool trans, uint32_t key, uint32_t transColor) {
  // An empty result means that the pixel is not drawn. Modes outside this list, such as 5, 9, 12
  // and -1, leave the destination as it was, which the "mode 5" to "mode -1" examples below pin
  // down.
  const bool known = st.mode == 0 || st.mode == 1 || st.mode == 2 || st.mode == 3 || st.mode == 4 ||
                     st.mode == 10 || st.mode == 11;
  // Mode 3 is deliberately absent from the parameter 0 test: the examples expect a palette source
  // to be drawn there, turning 0xFF102030 into 0x00112130, while a direct source leaves the
  // destination alone. That difference is left to AlphaBlendingPixel.
  if (!known || ((st.mode == 1 || st.mode == 2) && st.p == 0)) return {};
  // This has to come before the shared pixel rule, since a mode can change the destination even at
  // alpha 0: the examples have mode 4 turn 0x80FFFFFF into 0x80000000 without transparency, but
  // keep it with transparency.
  if (kind == Kind::DirectAlpha && trans && a == 0) return {};
  return AlphaBlendingPixel(st, is565, kind, C, a, graph, g, D, trans, key, transColor);
}

// Expected destination after MemImgBlitStretch: every visible pixel takes
// its source pixel by the closed form k * 65536 / step.
std::vector<uint8_t> RefStretch(const Image& dest, const MEMIMG& src, GraphicsRect rect, int trans,
                                const MEMIMG* graph) {
  // Mirroring is expressed by the order of the rectangle's edges: left greater than right flips
  // columns, top greater than bottom flips rows, and the two are independent.
  const int dirX = rect.left > rect.right ? -1 : 1, dirY = rect.top > rect.bottom ? -1 : 1;
  // The edges are widened to 64 bits before they are subtracted, because a rectangle from
  // INT32_MIN to INT32_MAX is 4294967295 wide, which does not fit in 32 bits.
  const int64_t L = std::min(rect.left, rect.right), R = std::max(rect.left, rect.right);
  const int64_t T = std::min(rect.top, rect.bottom), B = std::max(rect.top, rect.bottom);
  const int64_t w = R - L, h = B - T;
  std::vector<uint8_t> out = dest.Buffer();
  if (w == 0 || h == 0) return out;
  // An unmirrored draw at the source's own size follows the plain blit's rules, not PathPixel's.
  // The test must stand before the size limit below, and it must look at the direction too: a
  // mirrored draw of the same size still goes through the sampling loop.
  if (w == src.Width && h == src.Height && dirX > 0 && dirY > 0)
    return RefBlit(dest, src, static_cast<int>(L), static_cast<int>(T), trans, graph);
  // The largest size drawn is 32767, for which size * 65536 is 2147418112 and still fits a signed
  // 32-bit integer. Larger rectangles are refused whole, not clipped, even when part of them lies
  // in the draw area. The source size is checked here because it divides in the step below.
  if (w >= 32768 || h >= 32768 || src.Width <= 0 || src.Height <= 0) return out;
  const MemImgBase* sb = src.Base;
  if (sb->PixelFormat != 0 && sb->PixelFormat != 1) return out;
  // Transparency takes both the caller's argument and the flag on the source's base; with either
  // one off, key pixels are drawn like the others.
  const bool on = trans != 0 && sb->UseTransColor;
  // The step is the destination size per source pixel in 16.16 fixed point, rounded down.
  // Stretching 3 columns over 4 gives 262144 / 3 = 87381, so destination columns 0 to 3 read 0,
  // 65536 / 87381 = 0, 131072 / 87381 = 1 and 196608 / 87381 = 2.
  const int64_t stepX = (w << 16) / src.Width, stepY = (h << 16) / src.Height;
  const GraphicsRect area = MemImgDrawState.DrawArea;
  const RefState st = CurrentRefState();
  // Clipping moves the start of the loop but not the origin of the division: the offset is still
  // counted from T and L, so a pixel shows the same source pixel however much of the rectangle is
  // cut away.
  for (int64_t y = std::max<int64_t>(T, area.top); y < std::min<int64_t>(B, area.bottom); ++y) {
    int64_t row = (y - T) * 65536 / stepY;
    if (dirY < 0) row = src.Height - 1 - row;
    for (int64_t x = std::max<int64_t>(L, area.left); x < std::min<int64_t>(R, area.right); ++x) {
      int64_t col = (x - L) * 65536 / stepX;
      // The flip is applied after the division, so a mirrored draw rounds from the left edge as an
      // unmirrored one does. With 3 columns over 6, offset 2 gives column 1 and then 3 - 1 - 1 =
      // 1, while offset 5 gives 2 and then 0.
      if (dirX < 0) col = src.Width - 1 - col;
      // Rounding the step down makes the quotient slightly larger, so the model checks its own
      // result and reports a failure instead of reading beyond the source.
      if (col < 0 || col >= src.Width || row < 0 || row >= src.Height) {
        ADD_FAILURE() << "model left the source";
        return out;
      }
      RefSample(out, dest.m, x, y, src, col, row, graph, st, on, PathPixel);
    }
  }
  return out;
}

// ---- Worked examples: one source pixel stretched over two destination pixels. ----

struct PixelCase {
  // In the names, the number before the slash is the blend mode; after it, A is an alpha source, G
  // a blend graph, B brightness, T transparency, and a dash none of these. A leading "16" marks
  // the 16-bit format and "pal" a palette source.
  const char* what;
  int format;
  Kind kind;
  int mode, param;
  uint32_t bright;
  int ramp;  // the blend-graph weight, or -1 for no blend graph
  int trans;
  uint32_t source;  // palette entry for palette sources (index 3); alpha in its byte for alpha sources
  // Both destination pixels start with this value, and the comparison covers the whole word, so
  // the top byte left by a 32-bit draw is part of the expectation.
  uint32_t destination;
  uint32_t expected;
  // For a palette source the key is compared with the index, not the colour. Key 3 skips index 3,
  // while 259, whose low byte is also 3, must not match, so the key may not be cut to a byte.
  uint32_t transColor = 0x00FF00FF;
};

// The values show truncating division by 256, not by 255: white at parameter 254 over black gives
// 255 * 254 / 256 = 253, or 0xFD, and alpha 255 gives 254, or 0xFE. In 16 bits, white multiplied
// by white gives 31 * 31 / 32 = 30 and 63 * 63 / 64 = 62, hence 0xF7DE. A kernel that rounds
// differently fails here even if it looks the same.
const PixelCase kPixelCases[] = {
    // 32-bit.
    {"1/- at p 255 copies the whole word", 1, Kind::Direct, 1, 255, 0xFFFFFF, -1, 0, 0xAB123456, 0x11111111, 0xAB123456},
    {"1/A at p 255 mixes as mode 0", 1, Kind::DirectAlpha, 1, 255, 0xFFFFFF, -1, 0, 0xFFFFFFFF, 0, 0x00FEFEFE},
    {"1/A at p 254", 1, Kind::DirectAlpha, 1, 254, 0xFFFFFF, -1, 0, 0xFFFFFFFF, 0, 0x00FCFCFC},
    {"1/- at p 254", 1, Kind::Direct, 1, 254, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0, 0x00FDFDFD},
    {"1/- at p 0 draws nothing", 1, Kind::Direct, 1, 0, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0x11223344, 0x11223344},
    {"2/G at p 0 draws nothing", 1, Kind::Direct, 2, 0, 0xFFFFFF, 255, 0, 0x00FFFFFF, 0x11223344, 0x11223344},
    {"3/- at p 0 draws nothing", 1, Kind::Direct, 3, 0, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0xFF123456, 0xFF123456},
    {"0/A at a 255 without transparency", 1, Kind::DirectAlpha, 0, 0, 0xFFFFFF, -1, 0, 0xFFFFFFFF, 0, 0x00FEFEFE},
    {"0/AT at a 255 copies whole", 1, Kind::DirectAlpha, 0, 0, 0xFFFFFF, -1, 1, 0xFFFFFFFF, 0, 0xFFFFFFFF},
    {"0/AT at a 0 skips", 1, Kind::DirectAlpha, 0, 0, 0xFFFFFF, -1, 1, 0x00FFFFFF, 0x12345678, 0x12345678},
    {"4/A at a 0 writes black", 1, Kind::DirectAlpha, 4, 0, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0x80FFFFFF, 0x80000000},
    {"4/AT at a 0 skips", 1, Kind::DirectAlpha, 4, 0, 0xFFFFFF, -1, 1, 0x00FFFFFF, 0x80FFFFFF, 0x80FFFFFF},
    {"11/AT at a 0 skips", 1, Kind::DirectAlpha, 11, 200, 0xFFFFFF, -1, 1, 0x00000000, 0x77FFFFFF, 0x77FFFFFF},
    {"4/G at t 0 writes black", 1, Kind::Direct, 4, 0, 0xFFFFFF, 0, 0, 0x00FFFFFF, 0x80FFFFFF, 0x80000000},
    {"2/-: blue carry sets green's low bit", 1, Kind::Direct, 2, 255, 0xFFFFFF, -1, 0, 0x00000001, 0x000000FF, 0x000001FF},
    {"2/-: red saturates, top byte 1", 1, Kind::Direct, 2, 255, 0xFFFFFF, -1, 0, 0x00020000, 0x00FE0000, 0x01FF0000},
    {"3/A at a 0 on black", 1, Kind::DirectAlpha, 3, 255, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0xFF000000, 0x00010100},
    {"T: another top byte is drawn", 1, Kind::Direct, 0, 0, 0xFFFFFF, -1, 1, 0x01FF00FF, 0, 0x01FF00FF},
    {"T: the key is skipped", 1, Kind::Direct, 0, 0, 0xFFFFFF, -1, 1, 0x00FF00FF, 7, 7},
    {"11/- at p 128", 1, Kind::Direct, 11, 128, 0xFFFFFF, -1, 0, 0x00646464, 0x00C8C8C8, 0x008B8B8B},
    {"0/G at t 255", 1, Kind::Direct, 0, 0, 0xFFFFFF, 255, 0, 0x00FFFFFF, 0, 0x00FEFEFE},
    {"1/G at t 0 leaves it", 1, Kind::Direct, 1, 100, 0xFFFFFF, 0, 0, 0x00FFFFFF, 0x00123456, 0x00123456},
    {"10/B inverts before brightness", 1, Kind::Direct, 10, 255, 0x7F7F7F, -1, 0, 0, 0, 0x007E7E7E},
    {"mode 5", 1, Kind::Direct, 5, 128, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0x00123456, 0x00123456},
    {"mode 9", 1, Kind::Direct, 9, 128, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0x00123456, 0x00123456},
    {"mode 12", 1, Kind::Direct, 12, 128, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0x00123456, 0x00123456},
    {"mode -1", 1, Kind::Direct, -1, 128, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0x00123456, 0x00123456},
    // 16-bit.
    {"16: 0/A at a 255", 0, Kind::DirectAlpha, 0, 0, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0, 0xF7DE},
    {"16: 0/AT at a 255", 0, Kind::DirectAlpha, 0, 0, 0xFFFFFF, -1, 1, 0x00FFFFFF, 0, 0xFFFF},
    {"16: 1/- at p 128", 0, Kind::Direct, 1, 128, 0xFFFFFF, -1, 0, 0xFFFF, 0, 0x7BEF},
    {"16: 1/AT opaque kernel", 0, Kind::DirectAlpha, 1, 200, 0xFFFFFF, -1, 1, 0x00FF0000, 0xFFFF, 0x39C7},
    {"16: 1/A alpha kernel", 0, Kind::DirectAlpha, 1, 200, 0xFFFFFF, -1, 0, 0x00FF0000, 0xFFFF, 0x31A6},
    {"16: 3 black over black", 0, Kind::Direct, 3, 100, 0xFFFFFF, -1, 0, 0x0000, 0x0000, 0x0800},
    {"16: 3 black over white", 0, Kind::Direct, 3, 100, 0xFFFFFF, -1, 0, 0x0000, 0xFFFF, 0xFFDF},
    {"16: 3 blue 1 from blue 31", 0, Kind::Direct, 3, 255, 0xFFFFFF, -1, 0, 0x0001, 0x001F, 0x081E},
    {"16: 2 grey plus grey", 0, Kind::Direct, 2, 255, 0xFFFFFF, -1, 0, 0x7BEF, 0x7BEF, 0xEFBE},
    {"16: 2 blue saturates", 0, Kind::Direct, 2, 255, 0xFFFFFF, -1, 0, 0x0001, 0x001F, 0x003F},
    {"16: 2 white stays white", 0, Kind::Direct, 2, 255, 0xFFFFFF, -1, 0, 0x1234, 0xFFFF, 0xFFFF},
    {"16: 4 white by white", 0, Kind::Direct, 4, 0, 0xFFFFFF, -1, 0, 0xFFFF, 0xFFFF, 0xF7DE},
    {"16: 4/A at a 0 black", 0, Kind::DirectAlpha, 4, 0, 0xFFFFFF, -1, 0, 0x0000FFFF, 0xFFFF, 0x0000},
    {"16: 4/AT at a 0 skips", 0, Kind::DirectAlpha, 4, 0, 0xFFFFFF, -1, 1, 0x0000FFFF, 0xFFFF, 0xFFFF},
    {"16: 10 at p 255 inverts", 0, Kind::Direct, 10, 255, 0xFFFFFF, -1, 0, 0xFFFF, 0x1234, 0x0000},
    {"16: 11 at p 0 leaves it", 0, Kind::Direct, 11, 0, 0xFFFFFF, -1, 0, 0xFFFF, 0x1234, 0x1234},
    {"16: key above bit 15 never matches", 0, Kind::Direct, 0, 0, 0xFFFFFF, -1, 1, 0xFFFF, 0x1234, 0xFFFF, 0x1FFFF},
    {"16: AT ignores the key", 0, Kind::DirectAlpha, 0, 0, 0xFFFFFF, -1, 1, 0x00FFFFFF, 0x1234, 0xFFFF, 0xFFFF},
    {"16: brightness 0x808080", 0, Kind::Direct, 0, 0, 0x808080, -1, 0, 0xFFFF, 0, 0x7BEF},
    // Palette sources.
    {"pal: key index 3 skipped", 1, Kind::Palette, 0, 0, 0xFFFFFF, -1, 1, 0x00FFFFFF, 9, 9, 3},
    {"pal: key 259 never matches", 1, Kind::Palette, 0, 0, 0xFFFFFF, -1, 1, 0x00FFFFFF, 9, 0x00FFFFFF, 259},
    {"pal: 0/- writes the word whole", 1, Kind::Palette, 0, 0, 0xFFFFFF, -1, 0, 0x00102030, 0xFF000000, 0x00102030},
    {"pal: 1/- at p 255", 1, Kind::Palette, 1, 255, 0xFFFFFF, -1, 0, 0x00102030, 0xFF000000, 0x00102030},
    {"pal: 1/- at p 0", 1, Kind::Palette, 1, 0, 0xFFFFFF, -1, 0, 0x00102030, 0xFF000000, 0xFF000000},
    {"pal: 3/- at p 0 is drawn", 1, Kind::Palette, 3, 0, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0xFF102030, 0x00112130},
    {"pal 16: 3/- at p 0 on black", 0, Kind::Palette, 3, 0, 0xFFFFFF, -1, 0, 0xFFFF, 0x0000, 0x0800},
    {"pal 16: 3/- at p 0 on white", 0, Kind::Palette, 3, 0, 0xFFFFFF, -1, 0, 0xFFFF, 0xFFFF, 0xFFDF},
    {"pal 16: 2/G at t 128", 0, Kind::Palette, 2, 255, 0xFFFFFF, 128, 0, 0xF800, 0x0000, 0x7800},
    {"pal: 10/B at brightness 0", 1, Kind::Palette, 10, 255, 0x000000, -1, 0, 0x00FFFFFF, 0x00FFFFFF, 0x00000000},
    {"pal 16: 1/- at p 128", 0, Kind::Palette, 1, 128, 0xFFFFFF, -1, 0, 0x001F, 0x0000, 0x000F},
};

TEST_F(MemImgStretchTest, WorkedExamples) {
  for (const PixelCase& c : kPixelCases) {
    SCOPED_TRACE(c.what);
    Image src(1, 1, c.format, c.kind, c.transColor);
    // Two pixels wide, so that the draw is a real stretch; a single pixel would be the source's
    // own size and go to the plain blit. The step is 131072, and both offsets, 0 and 65536, divide
    // to column 0.
    Image dest(2, 1, c.format);
    Image graph(1, 1, 2);
    SetOnePixelSource(src, c.format, c.kind, c.source);
    dest.Set(0, 0, c.destination);
    dest.Set(1, 0, c.destination);
    // A case without a blend graph has -1 here, which is stored as 0 merely to keep the value in
    // range; the graph is then not passed to the draw at all.
    graph.Set(0, 0, static_cast<uint32_t>(c.ramp < 0 ? 0 : c.ramp));
    SetState(c.mode, c.param, c.bright, {0, 0, 2, 1});
    const GraphicsRect rect{0, 0, 2, 1};
    MemImgBlitStretch(&dest.m, &src.m, &rect, c.trans, c.ramp < 0 ? nullptr : &graph.m);
    EXPECT_EQ(dest.Get(0, 0), c.expected) << std::hex << dest.Get(0, 0);
    EXPECT_EQ(dest.Get(1, 0), c.expected) << std::hex << dest.Get(1, 0);
  }
}

// ---- Geometry: which source column each destination pixel shows. ----

// A 32-bit source whose pixel at column x, row y is x + 16 * y + 1.
struct Numbered {
  // The numbers start at 1 so that 0 in a result means an untouched destination pixel. Rows are 16
  // apart, so a value names one pixel as long as a source of several rows has at most 16 columns;
  // the 20-column example has a single row.
  Image src;
  Image dest;
  Numbered(int w, int h, int dw, int dh) : src(w, h, 1), dest(dw, dh, 1) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) src.Set(x, y, static_cast<uint32_t>(x + 16 * y + 1));
  }
  std::vector<uint32_t> Row(int y) const {
    std::vector<uint32_t> r;
    for (int x = 0; x < dest.m.Width; ++x) r.push_back(dest.Get(x, y));
    return r;
  }
};

TEST_F(MemImgStretchTest, SamplingExamples) {
  using V = std::vector<uint32_t>;
  {
    Numbered n(3, 1, 4, 1);
    SetState(0, 0, 0xFFFFFF, {0, 0, 4, 1});
    const GraphicsRect r{0, 0, 4, 1};
    MemImgBlitStretch(&n.dest.m, &n.src.m, &r, 0, nullptr);
    EXPECT_EQ(n.Row(0), (V{1, 1, 2, 3}));
  }
  {
    Numbered n(3, 1, 4, 1);
    SetState(0, 0, 0xFFFFFF, {1, 0, 4, 1});
    const GraphicsRect r{0, 0, 4, 1};
    MemImgBlitStretch(&n.dest.m, &n.src.m, &r, 0, nullptr);
    EXPECT_EQ(n.Row(0), (V{0, 1, 2, 3}));  // clipping keeps each pixel's source
  }
  {
    // Shrinking by half gives the step 10 * 65536 / 20 = 32768, so offset k reads column 2k and
    // the odd numbers remain.
    Numbered n(20, 1, 10, 1);
    SetState(0, 0, 0xFFFFFF, {0, 0, 10, 1});
    const GraphicsRect r{0, 0, 10, 1};
    MemImgBlitStretch(&n.dest.m, &n.src.m, &r, 0, nullptr);
    EXPECT_EQ(n.Row(0), (V{1, 3, 5, 7, 9, 11, 13, 15, 17, 19}));
  }
  {
    // The rectangle is 8 wide, as the source is, but runs from 10 down to 2. Destination column 2
    // therefore shows source column 7, whose number is 8, and the columns outside 2 to 9 stay 0.
    Numbered n(8, 5, 12, 5);
    SetState(0, 0, 0xFFFFFF, {0, 0, 12, 5});
    const GraphicsRect r{10, 0, 2, 5};
    MemImgBlitStretch(&n.dest.m, &n.src.m, &r, 0, nullptr);
    EXPECT_EQ(n.Row(0), (V{0, 0, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0}));
  }
  {
    // Mirrored at the source's own size: every column once, right to left.
    Numbered n(4, 2, 4, 2);
    SetState(0, 0, 0xFFFFFF, {0, 0, 4, 2});
    // Both axes are flipped, so the top left pixel shows column 3 of row 1, which is 3 + 16 + 1 =
    // 20.
    const GraphicsRect r{4, 2, 0, 0};
    MemImgBlitStretch(&n.dest.m, &n.src.m, &r, 0, nullptr);
    EXPECT_EQ(n.Row(0), (V{20, 19, 18, 17}));
    EXPECT_EQ(n.Row(1), (V{4, 3, 2, 1}));
  }
  {
    // Mirrored and clipped on the left: starts at width - 1 - s0.
    Numbered n(3, 1, 6, 1);
    SetState(0, 0, 0xFFFFFF, {2, 0, 6, 1});
    const GraphicsRect r{6, 0, 0, 1};
    MemImgBlitStretch(&n.dest.m, &n.src.m, &r, 0, nullptr);
    EXPECT_EQ(n.Row(0), (V{0, 0, 2, 2, 1, 1}));
  }
}

// An alpha source is used with transparency off and on, because that is where the blit's pixel
// rules and the stretch's differ; equal buffers show that the draw went by the blit's rules.
TEST_F(MemImgStretchTest, OwnSizeHandsOverToTheBlit) {
  for (int trans : {0, 1}) {
    Image src(5, 4, 1, Kind::DirectAlpha, 0x00FF00FF);
    Image a(12, 9, 1), b(12, 9, 1);
    std::mt19937 rng(7);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) src.Set(x, y, rng());
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 12; ++x) a.Set(x, y, 0x55443322u * (x + 1));
    // The whole buffer is copied, including any padding at the row ends, because the final
    // comparison covers all bytes.
    std::memcpy(b.m.Base->PixelBuffer, a.m.Base->PixelBuffer, static_cast<size_t>(a.m.Base->Pitch) * 9);
    SetState(1, 100, 0xFFFFFF, {1, 1, 11, 8});
    const GraphicsRect r{3, 2, 8, 6};
    MemImgBlitStretch(&a.m, &src.m, &r, trans, nullptr);
    MemImgBlit(&b.m, &src.m, 3, 2, trans, nullptr);
    EXPECT_EQ(a.Buffer(), b.Buffer());
  }
}

// ---- Random draws against the model. ----

// At every vector level: the plain kernels draw each row's gathered source
// pixels through the blit's loops.
TEST_F(MemImgStretchTest, RandomDrawsMatchTheModel) {
  AtEveryVectorLevel([](int level) {
    SCOPED_TRACE(testing::Message() << "vector level " << level);
    // The generator is created anew inside the callback, so the vector levels start from the same
    // seed and a failure can be reproduced at its level.
    std::mt19937 rng(2024);
    RunRandomDraws(rng, 12000, 9, [&](int round, const RandomDrawState& draw, int sw, int sh,
                                         PixelPathCoverage& coverage) {
      const int format = draw.format;
      const Kind kind = draw.kind;
      // The source, graph, ramp, destination, area and rectangle all draw from one generator in
      // this order. Adding, removing or moving a call changes the cases of all later rounds.
      const RandomSource source(rng, format, kind, sw, sh);
      const MEMIMG& src = source.Src();
      const RandomBlendGraph graph(rng, src);
      const bool useGraph = draw.graph;
      draw.SetRamp(rng);

      constexpr int kDest = 40;
      Image dest(kDest, kDest, format);
      for (int y = 0; y < kDest; ++y)
        for (int x = 0; x < kDest; ++x) dest.Set(x, y, RandomImagePixel(rng, format, Kind::Direct));
      const GraphicsRect area = RandomDrawArea(rng, kDest, 0, 20, 21);
      const int mode = draw.mode, param = draw.param;
      const uint32_t bright = draw.bright;
      // This must precede RefStretch, which reads the draw area and blend state from the shared
      // draw state and not from its arguments.
      draw.Apply(area);
      // Coordinates run from -5 to 44 around a 40-pixel image, so rectangles can cross its
      // borders, be empty, or have their edges swapped and mirror the draw. The cast comes before
      // the subtraction, which would otherwise wrap in unsigned arithmetic.
      const auto coord = [&rng] { return static_cast<int32_t>(rng() % 50) - 5; };
      GraphicsRect rect{coord(), coord(), coord(), coord()};
      // Random corners would seldom hit the source's own size, so about one round in six is given
      // it to reach the handover to the blit. The next line gives about one in eight the same size
      // mirrored horizontally, which must not be handed over.
      if (rng() % 6 == 0) rect = {rect.left, rect.top, rect.left + sw, rect.top + sh};
      if (rng() % 8 == 0) rect = {rect.left + sw, rect.top, rect.left, rect.top + sh};
      const int trans = draw.trans;
      const MEMIMG* g = useGraph ? &graph.image.m : nullptr;

      const std::vector<uint8_t> before = dest.Buffer();
      const std::vector<uint8_t> expected = RefStretch(dest, src, rect, trans, g);
      // Coverage records whether the model changed any byte, so a path whose draws were all
      // clipped away or refused can be told from one that was really exercised.
      coverage.Note(PixelPathOf(src, g != nullptr, trans), expected != before);
      MemImgBlitStretch(&dest.m, &src, &rect, trans, g);
      ASSERT_EQ(dest.Buffer(), expected) << "round " << round << " format " << format << " kind "
                                         << static_cast<int>(kind) << " mode " << mode << " p " << param
                                         << " bright " << std::hex << bright << std::dec << " rect " << rect.left
                                         << "," << rect.top << "," << rect.right << "," << rect.bottom;
    });
  });
}

// ---- Edge cases: nothing outside the draw area changes. ----

TEST_F(MemImgStretchTest, EdgeCasesStayInsideTheDrawArea) {
  const GraphicsRect kArea{8, 8, 40, 40};
  // These include empty, outside, mirrored and oversized rectangles. The one from 39 to 32000 is
  // 31961 wide, under the limit, and meets the draw area in the single pixel (39, 39); the one
  // from -32000 to 9 meets it in (8, 9), near the end of its row, where it reads the last source
  // column. Those of size 40000 are refused.
  const GraphicsRect kRects[] = {
      {10, 10, 10, 30},      {10, 10, 30, 10},           {50, 50, 60, 60},           {-30, -30, -10, -10},
      {0, 0, 48, 48},        {48, 48, 0, 0},             {-20000, -20000, 20000, 20000},
      {39, 39, 32000, 32000}, {-32000, 9, 9, 10},        {INT32_MIN, 0, INT32_MAX, 10},
      {0, 0, 40000, 20},     {20, 20, 21, 21},           {40, 40, 8, 8}};
  for (int format : {0, 1}) {
    for (const GraphicsRect& rect : kRects) {
      SCOPED_TRACE(::testing::Message() << format << ": " << rect.left << "," << rect.top << "," << rect.right << ","
                                        << rect.bottom);
      Image src(7, 5, format, Kind::Direct, 1);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) src.Set(x, y, 0xFFFFFFFFu - x - y);
      Image graph(7, 5, 2);
      Image dest(48, 48, format);
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) dest.Set(x, y, 0x12345678u + x + y);
      SetState(1, 100, 0xFFFFFF, kArea);
      const std::vector<uint8_t> expected = RefStretch(dest, src.m, rect, 1, &graph.m);
      const std::vector<uint8_t> before = dest.Buffer();
      MemImgBlitStretch(&dest.m, &src.m, &rect, 1, &graph.m);
      EXPECT_EQ(dest.Buffer(), expected);
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
          if (x < kArea.left || x >= kArea.right || y < kArea.top || y >= kArea.bottom) {
            // The pixels outside the area are compared with the earlier bytes and not with the
            // model, so the check holds even if the model had the same clipping mistake. Rows are
            // Pitch bytes apart, which need not be the width times the pixel size.
            const size_t at = static_cast<size_t>(y) * dest.m.Base->Pitch + x * dest.Bytes();
            ASSERT_EQ(std::memcmp(dest.Buffer().data() + at, before.data() + at, dest.Bytes()), 0) << x << "," << y;
          }
    }
  }
}

TEST_F(MemImgStretchTest, RefusedDrawsLeaveTheDestination) {
  Image dest(16, 16, 1);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) dest.Set(x, y, 0xA5A5A5A5u ^ (x * 16 + y));
  const std::vector<uint8_t> before = dest.Buffer();
  SetState(0, 0, 0xFFFFFF, {0, 0, 16, 16});
  const GraphicsRect rect{0, 0, 16, 16};
  {
    Image eight(4, 4, 2);  // 8-bit single channel
    MemImgBlitStretch(&dest.m, &eight.m, &rect, 0, nullptr);
  }
  {
    Image src(4, 4, 1);
    // The copy shares the base and its pixels with src and changes just its own width, so src must
    // outlive it and stays usable for the mode loop below.
    MEMIMG empty = src.m;  // a view of no columns
    empty.Width = 0;
    MemImgBlitStretch(&dest.m, &empty, &rect, 0, nullptr);
    empty.Width = -3;
    MemImgBlitStretch(&dest.m, &empty, &rect, 0, nullptr);
    for (int mode : {5, 9, 12, -1}) {
      SetState(mode, 128, 0xFFFFFF, {0, 0, 16, 16});
      MemImgBlitStretch(&dest.m, &src.m, &rect, 0, nullptr);
    }
  }
  {
    // A source of another pixel size, and a blend graph smaller than the
    // source, scaled and at the source's own size.
    SetState(0, 0, 0xFFFFFF, {0, 0, 16, 16});
    Image src16(4, 4, 0), src(4, 4, 1), narrow(3, 4, 2), low(4, 3, 2);
    // The 4 x 4 rectangle equals the source's size and takes the handover to the blit, so the
    // refusals are tested on both routes. RefStretch makes no check of its own for these
    // mismatches, which is why the destination is compared directly.
    const GraphicsRect own{0, 0, 4, 4};
    for (const GraphicsRect* r : {&rect, &own}) {
      MemImgBlitStretch(&dest.m, &src16.m, r, 0, nullptr);
      MemImgBlitStretch(&dest.m, &src.m, r, 0, &narrow.m);
      MemImgBlitStretch(&dest.m, &src.m, r, 0, &low.m);
    }
  }
  // One comparison serves all the draws above, so a failure here does not say which of them wrote.
  EXPECT_EQ(dest.Buffer(), before);
  // Destinations with a palette or alpha.
  for (Kind kind : {Kind::Palette, Kind::DirectAlpha}) {
    Image src(4, 4, 1), other(16, 16, 1, kind);
    const std::vector<uint8_t> was = other.Buffer();
    // A white pixel makes a wrongly accepted draw visible: stretched from 4 to 16 it would cover
    // the top left 4 x 4 pixels.
    src.Set(0, 0, 0xFFFFFFFF);
    MemImgBlitStretch(&other.m, &src.m, &rect, 0, nullptr);
    EXPECT_EQ(other.Buffer(), was);
  }
}

// A draw area reaching past the destination (a caller's mistake) writes
// nothing outside the destination's own pixels.
TEST_F(MemImgStretchTest, DrawAreaLargerThanTheImage) {
  for (int format : {0, 1}) {
    SetState(0, 0, 0xFFFFFF, {0, 0, 0, 0});
    ViewInLarger dest(format);
    Image src(5, 5, format);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) src.Set(x, y, 0xFFFFFFFF);
    // The first two rectangles are 24 pixels wide and stretch, plain and mirrored. The last is 5 x
    // 5, the source's own size, so it checks the same bounds through the plain blit.
    const GraphicsRect rects[] = {{-4, -4, 20, 20}, {20, 20, -4, -4}, {-4, -4, 1, 1}};
    for (const GraphicsRect& r : rects) MemImgBlitStretch(&dest.view.m, &src.m, &r, 0, nullptr);
    EXPECT_EQ(dest.Wrong(), "") << format;
  }
}

// Rows wider than the column table's stack room, plain and mirrored, clipped
// on the left, and transparent and blended draws beside them (which gather
// their rows for the blit), of plain and alpha sources.
TEST_F(MemImgStretchTest, WideRowsMatchTheModel) {
  std::mt19937 random(5);
  for (int format : {0, 1})
    for (Kind kind : {Kind::Direct, Kind::DirectAlpha})
      for (int mode : {0, 1, 2})
        for (int trans : {0, 1})
          for (const GraphicsRect& rect : {GraphicsRect{-7, 0, 1700, 3}, GraphicsRect{1700, 3, -7, 0}}) {
            // The rectangles are 1707 wide, so 7 columns are cut off on the left and 100 on the
            // right, and the first visible pixel is at offset 7 and not at the start of the source
            // pattern.
            Image src(37, 2, format, kind), dest(1600, 3, format);
            for (int y = 0; y < 2; ++y)
              for (int x = 0; x < 37; ++x) src.Set(x, y, random());
            // The key is taken from a pixel of the random source, so that a direct source has
            // something to skip. Its row 1 does appear: 2 rows over 3 give the step 98304, and the
            // offsets 0, 1 and 2 read rows 0, 0 and 1.
            src.m.Base->TransColor = src.Get(5, 1);
            src.m.Base->UseTransColor = 1;
            SetState(mode, 160, 0xFFFFFF, {0, 0, 1600, 3});
            const std::vector<uint8_t> expected = RefStretch(dest, src.m, rect, trans, nullptr);
            MemImgBlitStretch(&dest.m, &src.m, &rect, trans, nullptr);
            ASSERT_EQ(dest.Buffer(), expected) << format << " " << static_cast<int>(kind) << " " << mode << " "
                                               << trans << " " << rect.left;
          }
}

TEST_F(MemImgStretchTest, TransparencyNeedsTheBaseFlag) {
  // The two sizes take the two routes: 2 x 2 is handed to the blit, 4 x 4 is stretched. All source
  // pixels have the key colour, so a route that ignored the cleared flag would skip them all;
  // pixel (1, 1) lies in both rectangles.
  for (const bool own : {false, true}) {
    Image src(2, 2, 1, Kind::Direct, 0x00FF00FF);
    src.m.Base->UseTransColor = 0;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) src.Set(x, y, 0x00FF00FF);
    Image dest(4, 4, 1);
    SetState(0, 0, 0xFFFFFF, {0, 0, 4, 4});
    const GraphicsRect rect = own ? GraphicsRect{0, 0, 2, 2} : GraphicsRect{0, 0, 4, 4};
    MemImgBlitStretch(&dest.m, &src.m, &rect, 1, nullptr);
    EXPECT_EQ(dest.Get(1, 1), 0x00FF00FFu);
  }
}

}  // namespace
