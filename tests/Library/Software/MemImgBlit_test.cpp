/*
 * Checks MemImgBlit in two ways: against pixel values worked out by hand, and against RefBlit,
 * which computes the expected destination buffer one pixel at a time. The hand-worked table is
 * also run through RefPixel, so the model is tied to fixed numbers before the random comparisons
 * lean on it. Blend mode, parameter, brightness, draw area and ramp live in the global
 * MemImgDrawState, so a test sets them with SetState before it draws. Where a draw depends on the
 * old destination, the expected buffer is computed before MemImgBlit runs, because the blit
 * changes the destination in place. The tests go from single pixels through clipping, refusals,
 * transparency, line pitch and overlap to sweeps over widths, vector levels and random states.
 */
#include "Software/MemImgBlit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "Software/MemImg.h"
#include "Software/MemImgBlitBody.h"
#include "Library/Software/MemImgBlitReference.h"

namespace {

using namespace MemImgBlitReference;

// Gives the tests below a common starting draw state.
class MemImgBlitTest : public ::testing::Test {
 protected:
  // The draw state outlives a test, and several tests overwrite the ramp, so it is rebuilt here
  // before the next one. It leaves the draw area empty: a test that skips SetState draws no pixel.
  void SetUp() override { ResetDrawState(); }
};

// ---- Worked examples: one source pixel over one destination pixel. ----

struct PixelCase {
  // Goes into SCOPED_TRACE, so a failing row of the table can be told from its neighbours.
  const char* what;
  // 0 means 16-bit 5-6-5 pixels, 1 means 32-bit pixels; source and destination share it.
  int format;
  Kind kind;
  // The parameter matters to modes 1, 2, 3, 10 and 11; modes 0 and 4 ignore it.
  int mode, param;
  // One factor out of 255 per channel, red in bits 16 to 23. Brightness counts as off when the low
  // 24 bits are all set, whatever the top byte holds, so 0x12FFFFFF is off.
  uint32_t bright;
  int ramp;  // the blend-graph weight, or -1 for no blend graph
  // Nonzero turns on the key test for palette and direct sources, and the alpha 0 and 255
  // shortcuts for alpha sources.
  int trans;
  uint32_t source;  // palette entry for palette sources; alpha in its byte for alpha sources
  // Rows that draw nothing repeat this value in expected.
  uint32_t destination;
  uint32_t expected;
};

// Two rows traced. Mode 3 at p 0 with a palette source still subtracts a zero term: 0x56 stays,
// green 0x34 is halved, doubled and given the no-borrow bit as 0x35, red 0x12 becomes 0x13 the
// same way, and the fourth byte is cleared. The 16-bit mode 11 row with source 0x0020 has green 1
// over 44: multiplying first and shifting down early would give a target of 0 and a result of 0,
// but keeping the product's low bits gives 2150038 / 2097152, which floors to 1, hence 0x0020.
const PixelCase kPixelCases[] = {
    // 32-bit pixels.
    {"mode 1 at p 255 copies all four bytes", 1, Kind::Direct, 1, 255, 0xFFFFFF, -1, 0, 0xAB123456, 0x11111111, 0xAB123456},
    {"mode 1 at p 0 draws nothing", 1, Kind::Direct, 1, 0, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0x11223344, 0x11223344},
    {"mode 2 at p 0 draws nothing", 1, Kind::Direct, 2, 0, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0x11223344, 0x11223344},
    {"mode 3 at p 0, direct: nothing", 1, Kind::Direct, 3, 0, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0xFF123456, 0xFF123456},
    {"mode 3 at p 0, palette: zero term", 1, Kind::Palette, 3, 0, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0xFF123456, 0x00133556},
    {"mode 10 at p 0 leaves it", 1, Kind::Direct, 10, 0, 0xFFFFFF, -1, 0, 0x00000000, 0x00405060, 0x00405060},
    {"mode 10 at p 255: one short of the complement", 1, Kind::Direct, 10, 255, 0xFFFFFF, -1, 0, 0x00000000, 0x00000000, 0x00FEFEFE},
    {"mode 1 at p 128 takes the floor, up", 1, Kind::Direct, 1, 128, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0x00000000, 0x007F7F7F},
    {"mode 1 at p 128 takes the floor, down", 1, Kind::Direct, 1, 128, 0xFFFFFF, -1, 0, 0x00000000, 0x00FFFFFF, 0x007F7F7F},
    {"mode 0, ramp 255 falls short", 1, Kind::Direct, 0, 0, 0xFFFFFF, 255, 0, 0x00FFFFFF, 0x00000000, 0x00FEFEFE},
    {"mode 0, ramp 0 leaves it", 1, Kind::Direct, 0, 0, 0xFFFFFF, 0, 0, 0x00FFFFFF, 0x00123456, 0x00123456},
    {"mode 2, x = p = 255 without weights", 1, Kind::Direct, 2, 255, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0, 0x00FFFFFF},
    {"mode 2, x = p = 255 with ramp 255", 1, Kind::Direct, 2, 255, 0xFFFFFF, 255, 0, 0x00FFFFFF, 0, 0x00FDFDFD},
    {"mode 2, x = p = 255 with alpha 255", 1, Kind::DirectAlpha, 2, 255, 0xFFFFFF, -1, 0, 0xFFFFFFFF, 0, 0x00FDFDFD},
    {"key with another fourth byte is drawn", 1, Kind::Direct, 0, 0, 0xFFFFFF, -1, 1, 0x01FF00FF, 0, 0x01FF00FF},
    {"key itself is skipped", 1, Kind::Direct, 0, 0, 0xFFFFFF, -1, 1, 0x00FF00FF, 7, 7},
    {"alpha copy, flag off, a = 0 copied whole", 1, Kind::DirectAlpha, 0, 0, 0xFFFFFF, -1, 0, 0x00123456, 0x77FFFFFF, 0x00123456},
    {"alpha copy, flag on, a = 0 skipped", 1, Kind::DirectAlpha, 0, 0, 0xFFFFFF, -1, 1, 0x00123456, 0x77FFFFFF, 0x77FFFFFF},
    {"alpha copy, flag on, a = 255 whole", 1, Kind::DirectAlpha, 0, 0, 0xFFFFFF, -1, 1, 0xFF123456, 0x77FFFFFF, 0xFF123456},
    {"mode 4, flag on, a = 0 draws black", 1, Kind::DirectAlpha, 4, 0, 0xFFFFFF, -1, 1, 0x00FFFFFF, 0x77FFFFFF, 0x77000000},
    {"mode 11, flag on, a = 0 leaves it", 1, Kind::DirectAlpha, 11, 200, 0xFFFFFF, -1, 1, 0x00000000, 0x77FFFFFF, 0x77FFFFFF},
    {"mode 1, flag on, a = 0 skipped", 1, Kind::DirectAlpha, 1, 200, 0xFFFFFF, -1, 1, 0x00000000, 0x77FFFFFF, 0x77FFFFFF},
    {"mode 10, flag on, a = 0 skipped", 1, Kind::DirectAlpha, 10, 200, 0xFFFFFF, -1, 1, 0x00000000, 0x77000000, 0x77000000},
    {"brightness 0xFEFFFF writes three bytes", 1, Kind::Direct, 0, 0, 0xFEFFFF, -1, 0, 0x00FF8040, 0xAA000000, 0xAAFE8040},
    {"brightness 0: mode 0 black", 1, Kind::Direct, 0, 0, 0x000000, -1, 0, 0x00FFFFFF, 0xAA123456, 0xAA000000},
    {"brightness 0: mode 2 clears the fourth byte", 1, Kind::Direct, 2, 255, 0x000000, -1, 0, 0x00FFFFFF, 0xAA123456, 0x00123456},
    {"brightness 0: mode 4 black", 1, Kind::Direct, 4, 0, 0x000000, -1, 0, 0x00FFFFFF, 0xAA123456, 0xAA000000},
    {"mode 2: red saturates, fourth byte 1", 1, Kind::Direct, 2, 255, 0xFFFFFF, -1, 0, 0x00200000, 0x00F00000, 0x01FF0000},
    {"mode 3 with u = 0 sets low bits", 1, Kind::Direct, 3, 255, 0xFFFFFF, -1, 0, 0x00000000, 0x00000000, 0x00010100},
    {"add saturates all channels", 1, Kind::Direct, 2, 255, 0xFFFFFF, -1, 0, 0x00202020, 0x00F0F0F0, 0x01FFFFFF},
    {"add keeps low bits", 1, Kind::Direct, 2, 255, 0xFFFFFF, -1, 0, 0x00010101, 0x00010101, 0x00010102},
    {"subtract equal greys", 1, Kind::Direct, 3, 255, 0xFFFFFF, -1, 0, 0x00808080, 0x00808080, 0x00010100},
    {"subtract zero at p 200", 1, Kind::Direct, 3, 200, 0xFFFFFF, -1, 0, 0x00000000, 0x00FFFFFF, 0x00FFFFFF},
    {"multiply 255 by 255", 1, Kind::Direct, 4, 0, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0x00FFFFFF, 0x00FEFEFE},
    {"mode 11 grey over white at 255", 1, Kind::Direct, 11, 255, 0xFFFFFF, -1, 0, 0x00808080, 0x00FFFFFF, 0x007F7F7F},
    {"mode 11 grey over white at 128", 1, Kind::Direct, 11, 128, 0xFFFFFF, -1, 0, 0x00808080, 0x00FFFFFF, 0x00BFBFBF},
    {"mode 5 draws nothing", 1, Kind::Direct, 5, 128, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0x00123456, 0x00123456},
    {"mode 12 draws nothing", 1, Kind::Direct, 12, 128, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0x00123456, 0x00123456},
    {"mode -1 draws nothing", 1, Kind::Direct, -1, 128, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0x00123456, 0x00123456},
    // 16-bit pixels.
    {"16: mode 1 at p 255 copies", 0, Kind::Direct, 1, 255, 0xFFFFFF, -1, 0, 0x1234, 0xFFFF, 0x1234},
    {"16: mode 3 at p 0, palette", 0, Kind::Palette, 3, 0, 0xFFFFFF, -1, 0, 0xFFFF, 0x0000, 0x0800},
    {"16: mode 3 at p 0, direct", 0, Kind::Direct, 3, 0, 0xFFFFFF, -1, 0, 0xFFFF, 0x0000, 0x0000},
    {"16: mode 10 at p 255 complements", 0, Kind::Direct, 10, 255, 0xFFFFFF, -1, 0, 0x1234, 0x5555, 0xEDCB},
    {"16: mode 10 at p 0 leaves it", 0, Kind::Direct, 10, 0, 0xFFFFFF, -1, 0, 0x1234, 0x5555, 0x5555},
    {"16: mode 1 at p 128, up", 0, Kind::Direct, 1, 128, 0xFFFFFF, -1, 0, 0xF800, 0x0000, 0x7800},
    {"16: mode 1 at p 128, toward d", 0, Kind::Direct, 1, 128, 0xFFFFFF, -1, 0, 0x0000, 0xF800, 0x8000},
    {"16: mode 0, ramp 255 falls short", 0, Kind::Direct, 0, 0, 0xFFFFFF, 255, 0, 0xF800, 0x0000, 0xF000},
    {"16: mode 0, ramp 0 leaves it", 0, Kind::Direct, 0, 0, 0xFFFFFF, 0, 0, 0xF800, 0x1234, 0x1234},
    {"16: mode 1 with ramp 128, p 128", 0, Kind::Direct, 1, 128, 0xFFFFFF, 128, 0, 0x0000, 0xF800, 0xB800},
    {"16: alpha copy, flag off, a = 0", 0, Kind::DirectAlpha, 0, 0, 0xFFFFFF, -1, 0, 0x00001234, 0xFFFF, 0x1234},
    {"16: alpha copy, flag on, a = 0", 0, Kind::DirectAlpha, 0, 0, 0xFFFFFF, -1, 1, 0x00001234, 0xFFFF, 0xFFFF},
    {"16: alpha copy, flag on, a = 255", 0, Kind::DirectAlpha, 0, 0, 0xFFFFFF, -1, 1, 0x00FF1234, 0xFFFF, 0x1234},
    {"16: mode 4, flag on, a = 0 black", 0, Kind::DirectAlpha, 4, 0, 0xFFFFFF, -1, 1, 0x0000FFFF, 0xFFFF, 0x0000},
    {"16: mode 11, flag on, a = 0 leaves", 0, Kind::DirectAlpha, 11, 255, 0xFFFFFF, -1, 1, 0x0000FFFF, 0x5555, 0x5555},
    {"16: mode 2, flag on, a = 0 skipped", 0, Kind::DirectAlpha, 2, 255, 0xFFFFFF, -1, 1, 0x0000FFFF, 0x0000, 0x0000},
    {"16: a = 255, flag on, brightness: x", 0, Kind::DirectAlpha, 0, 0, 0x808080, -1, 1, 0x00FFFFFF, 0x0000, 0x7BEF},
    {"16: a = 255, flag off, brightness: L8", 0, Kind::DirectAlpha, 0, 0, 0x808080, -1, 0, 0x00FFFFFF, 0x0000, 0x73CE},
    {"16: mode 11 keeps green's bits", 0, Kind::DirectAlpha, 11, 255, 0xFFFFFF, -1, 0, 0x00FF0020, 0x0580, 0x0020},
    {"16: mode 2 with z = 0 leaves it", 0, Kind::Direct, 2, 255, 0xFFFFFF, -1, 0, 0x0000, 0x1234, 0x1234},
    {"16: mode 3 with y = 0", 0, Kind::Direct, 3, 255, 0xFFFFFF, -1, 0, 0x0000, 0x0000, 0x0800},
    {"16: brightness 0, mode 0 black", 0, Kind::Direct, 0, 0, 0x000000, -1, 0, 0xFFFF, 0x1234, 0x0000},
    {"16: brightness 0, mode 2 adds nothing", 0, Kind::Direct, 2, 255, 0x000000, -1, 0, 0xFFFF, 0x1234, 0x1234},
    {"16: brightness 0, mode 4 black", 0, Kind::Direct, 4, 0, 0x000000, -1, 0, 0xFFFF, 0x1234, 0x0000},
    {"16: subtract 0 from white", 0, Kind::Direct, 3, 255, 0xFFFFFF, -1, 0, 0x0000, 0xFFFF, 0xFFDF},
    {"16: add white to white", 0, Kind::Direct, 2, 255, 0xFFFFFF, -1, 0, 0xFFFF, 0xFFFF, 0xFFFF},
    {"16: multiply white by white", 0, Kind::Direct, 4, 0, 0xFFFFFF, -1, 0, 0xFFFF, 0xFFFF, 0xF7DE},
    {"16: mode 11 white over white", 0, Kind::Direct, 11, 255, 0xFFFFFF, -1, 0, 0xFFFF, 0xFFFF, 0xF7DE},
    {"16: brightness off with top byte", 0, Kind::Direct, 0, 0, 0x12FFFFFF, -1, 0, 0x1234, 0x0000, 0x1234},
    {"16: mode 7 draws nothing", 0, Kind::Direct, 7, 128, 0xFFFFFF, -1, 0, 0xFFFF, 0x1234, 0x1234},
};

// Runs the table through the real blit, with fresh one-pixel images per row so that no result
// carries over.
TEST_F(MemImgBlitTest, WorkedExamples) {
  for (const PixelCase& c : kPixelCases) {
    SCOPED_TRACE(c.what);
    // Palette sources store index 3, so a key of 5 keeps them from being skipped. The others use
    // 0x00FF00FF, which the two key rows match or miss by the fourth byte.
    Image src(1, 1, c.format, c.kind, c.kind == Kind::Palette ? 5 : 0x00FF00FF);
    Image dest(1, 1, c.format);
    Image graph(1, 1, 2);
    SetOnePixelSource(src, c.format, c.kind, c.source);
    dest.Set(0, 0, c.destination);
    graph.Set(0, 0, 0);
    // The graph's only byte is 0, so ramp entry 0 alone decides the weight. The ramp, not the
    // graph byte, carries the row's value.
    MemImgDrawState.BlendGraphRamp[0] = static_cast<uint8_t>(c.ramp < 0 ? 0 : c.ramp);
    SetState(c.mode, c.param, c.bright, {0, 0, 1, 1});
    // A null graph is different from a weight of 0: without one the weighting step drops out,
    // while ramp 0 leaves the destination as it was in mode 0.
    MemImgBlit(&dest.m, &src.m, 0, 0, c.trans, c.ramp < 0 ? nullptr : &graph.m);
    EXPECT_EQ(dest.Get(0, 0), c.expected) << std::hex << dest.Get(0, 0);
  }
}

// The reference must agree with the worked examples too, or it proves nothing.
TEST_F(MemImgBlitTest, ReferenceAgreesWithWorkedExamples) {
  // No image is drawn here: the row is decoded by hand into the arguments RefPixel takes,
  // bypassing ReadTexel and RefSample.
  for (const PixelCase& c : kPixelCases) {
    SCOPED_TRACE(c.what);
    // The state holds a pointer to the ramp, not a copy, so the entry written on the next line is
    // still the one RefPixel reads.
    const RefState st{c.mode, c.param, c.bright, MemImgDrawState.BlendGraphRamp};
    MemImgDrawState.BlendGraphRamp[0] = static_cast<uint8_t>(c.ramp < 0 ? 0 : c.ramp);
    const bool is565 = c.format == 0;
    // A 16-bit alpha source keeps its colour in the low half and its alpha in bits 16 to 23:
    // 0x00FF1234 splits into colour 0x1234 and alpha 255. In 32-bit pixels the alpha may stay in
    // the word, as the colour split ignores the fourth byte.
    const uint32_t colour = c.kind == Kind::DirectAlpha && is565 ? c.source & 0xFFFF : c.source;
    const int64_t a = c.kind == Kind::DirectAlpha ? c.source >> (is565 ? 16 : 24) & 0xFF : 0;
    // The key test compares stored words, so a palette row passes its index 3 against key 5, not
    // its colour, matching what WorkedExamples sets up.
    const auto r = RefPixel(st, is565, c.kind, colour, a, c.ramp >= 0, 0, c.destination, c.trans != 0,
                            c.kind == Kind::Palette ? 3 : c.source, c.kind == Kind::Palette ? 5 : 0x00FF00FF);
    // An empty result means the pixel is left alone, so the old destination stands in for it.
    EXPECT_EQ(r.value_or(c.destination), c.expected);
  }
}

// ---- Entry: refusals, clipping and addressing. ----

TEST_F(MemImgBlitTest, ClipsAtTheTopLeftAndWeighsBySourceCoordinates) {
  // The graph has the source's size, and its bytes run up to 39 * 5 + 29 = 224, so they fit in a
  // byte without wrapping.
  Image src(40, 30, 1), dest(64, 48, 1), graph(40, 30, 2);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      src.Set(x, y, 0x00FFFFFF);
      graph.Set(x, y, x * 5 + y);
    }
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) dest.Set(x, y, 0x00000000);
  SetState(0, 0, 0xFFFFFF, {0, 0, 64, 48});
  MemImgBlit(&dest.m, &src.m, -3, -2, 0, &graph.m);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      // Drawn at (-3, -2), destination (x, y) shows source (x + 3, y + 2), which leaves 37 columns
      // and 28 rows visible. The weight must move with the source: a blit that skipped clipped
      // source pixels but not graph bytes would fail here.
      const uint32_t g = x < 37 && y < 28 ? (x + 3) * 5 + y + 2 : 0;
      // At (0, 0) the graph byte is 3 * 5 + 2 = 17, and 17 * 255 >> 8 is 16, so the pixel is
      // 0x101010.
      const uint32_t expected = g * 255 >> 8;  // L8(t) from 0 toward 255
      ASSERT_EQ(dest.Get(x, y), expected * 0x010101) << x << "," << y;
    }
  // Unclipped at (10, 5): source (0, 0) is weighed by graph byte (0, 0).
  MemImgClear(&dest.m, nullptr, 0);
  // The first draw left 71 per channel at (10, 5). Source (0, 0) has weight 0 and changes nothing,
  // so the 0 expected there depends on the clear. Its right neighbour has weight 5 and gets 5 *
  // 255 >> 8 = 4.
  MemImgBlit(&dest.m, &src.m, 10, 5, 0, &graph.m);
  EXPECT_EQ(dest.Get(10, 5), 0u);
  EXPECT_EQ(dest.Get(11, 5), (5u * 255 >> 8) * 0x010101);
}

TEST_F(MemImgBlitTest, ClipsAtTheBottomRight) {
  // Ten of the 16 columns and ten of the 16 rows fit, and each source pixel spells out its own row
  // and column, so the last corner must hold 0x0909, source (9, 9).
  Image src(16, 16, 1), dest(640, 480, 1);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) src.Set(x, y, static_cast<uint32_t>(y << 8 | x));
  SetState(0, 0, 0xFFFFFF, {0, 0, 640, 480});
  MemImgBlit(&dest.m, &src.m, 630, 470, 0, nullptr);
  EXPECT_EQ(dest.Get(630, 470), 0u);
  EXPECT_EQ(dest.Get(639, 479), 0x0909u);
  // The reference may run after the blit here because a mode 0 copy does not read the destination:
  // repeating it gives the same pixels.
  EXPECT_EQ(RefBlit(dest, src.m, 630, 470, 0, nullptr), dest.Buffer());
}

// One draw that must leave an 8 x 8 destination untouched.
struct RefusalCase {
  const char* what;
  // Format 2 means 8-bit images, which are refused even when both sides agree.
  int sourceFormat, destFormat;
  Kind sourceKind, destKind;
  // Position and size of the source. The four edge rows sit exactly one step outside: x = -4 with
  // width 4 ends at column -1, and x = 8 starts just past column 7.
  int x, y, width, height;
};

// The state is a plain mode 0 copy over the whole destination, so a refusal or the clipping, not
// the blend, has to stop the draw. The far-away row puts x + width beyond the range of a 32-bit
// int, so the clipping has to cope with sums that do not fit.
TEST_F(MemImgBlitTest, DrawsNothingWhenRefusedOrOutside) {
  const RefusalCase cases[] = {
      {"16 into 32", 0, 1, Kind::Direct, Kind::Direct, 0, 0, 4, 4},
      {"32 into 16", 1, 0, Kind::Direct, Kind::Direct, 0, 0, 4, 4},
      {"palette destination", 1, 1, Kind::Direct, Kind::Palette, 0, 0, 4, 4},
      {"alpha destination", 0, 0, Kind::Direct, Kind::DirectAlpha, 0, 0, 4, 4},
      {"8-bit images", 2, 2, Kind::Direct, Kind::Direct, 0, 0, 4, 4},
      {"left of the area", 1, 1, Kind::Direct, Kind::Direct, -4, 2, 4, 4},
      {"above the area", 1, 1, Kind::Direct, Kind::Direct, 2, -4, 4, 4},
      {"right of the area", 0, 0, Kind::Direct, Kind::Direct, 8, 2, 4, 4},
      {"below the area", 0, 0, Kind::Direct, Kind::Direct, 2, 8, 4, 4},
      {"far away", 1, 1, Kind::Direct, Kind::Direct, INT32_MAX - 2, INT32_MIN, 4, 4},
      {"width 0", 1, 1, Kind::Direct, Kind::Direct, 0, 0, 0, 4},
      {"height 0", 0, 0, Kind::Direct, Kind::Direct, 0, 0, 4, 0},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    Image src(c.width, c.height, c.sourceFormat, c.sourceKind), dest(8, 8, c.destFormat, c.destKind);
    // Nonzero bytes throughout the source, so that pixels drawn by mistake would show.
    std::vector<uint8_t> fill(static_cast<size_t>(src.m.Base->Pitch) * src.m.Base->Height, 0x5A);
    // With height 0 the vector is empty and its data pointer may be null, which memcpy must not be
    // given.
    if (!fill.empty()) std::memcpy(src.m.Base->PixelBuffer, fill.data(), fill.size());
    SetState(0, 0, 0xFFFFFF, {0, 0, 8, 8});
    const std::vector<uint8_t> before = dest.Buffer();
    MemImgBlit(&dest.m, &src.m, c.x, c.y, 0, nullptr);
    EXPECT_EQ(dest.Buffer(), before);
  }
}

TEST_F(MemImgBlitTest, OnePixelDrawAreaDrawsOnePixel) {
  Image src(8, 8, 0), dest(8, 8, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) src.Set(x, y, 0xFFFF);
  // Right and bottom are exclusive: {3, 4, 4, 5} holds just the pixel (3, 4).
  SetState(0, 0, 0xFFFFFF, {3, 4, 4, 5});
  MemImgBlit(&dest.m, &src.m, 0, 0, 0, nullptr);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dest.Get(x, y), x == 3 && y == 4 ? 0xFFFFu : 0u);
}

// A flag of 2 counts as on, like 1: the key pixel 0x1234 is skipped and its neighbour drawn.
TEST_F(MemImgBlitTest, TransparencyFlagValuesAndUseTransColor) {
  Image src(2, 1, 0, Kind::Direct, 0x1234), dest(2, 1, 0);
  src.Set(0, 0, 0x1234);
  src.Set(1, 0, 0x4321);
  SetState(0, 0, 0xFFFFFF, {0, 0, 2, 1});
  MemImgBlit(&dest.m, &src.m, 0, 0, 2, nullptr);
  EXPECT_EQ(dest.Get(0, 0), 0u);
  EXPECT_EQ(dest.Get(1, 0), 0x4321u);
  // The image's own switch overrides the caller's flag. Pixel (0, 0) was still 0, so 0x1234 can
  // only come from the second draw.
  src.m.Base->UseTransColor = 0;
  MemImgBlit(&dest.m, &src.m, 0, 0, 1, nullptr);
  EXPECT_EQ(dest.Get(0, 0), 0x1234u);
}

// The key must be compared at full width. Key 263 has the low byte 7 and 0x12222 has the low half
// 0x2222, so a key cut down to the pixel's size would match and hide the pixel.
TEST_F(MemImgBlitTest, TransparentColourOutOfRangeHidesNothing) {
  for (int format : {0, 1}) {
    Image pal(1, 1, format, Kind::Palette, 256 + 7), dest(1, 1, format);
    pal.Set(0, 0, 7);
    if (format == 0) pal.Palette16()[7] = 0x1111;
    else pal.Palette32()[7] = 0x1111;
    Image direct(1, 1, 0, Kind::Direct, 0x10000 + 0x2222);
    direct.Set(0, 0, 0x2222);
    SetState(0, 0, 0xFFFFFF, {0, 0, 1, 1});
    MemImgBlit(&dest.m, &pal.m, 0, 0, 1, nullptr);
    EXPECT_EQ(dest.Get(0, 0), 0x1111u);
    // The direct source is 16-bit and would be refused by a 32-bit destination, so it takes part
    // in the 16-bit round alone.
    if (format == 0) {
      MemImgBlit(&dest.m, &direct.m, 0, 0, 1, nullptr);
      EXPECT_EQ(dest.Get(0, 0), 0x2222u);
    }
  }
}

// Source and destination lines advance by different amounts, so the blit needs a separate skip for
// each. A line of the alpha view uses 100 * 4 = 400 of 512 bytes and skips 112; the destination
// line uses 200 of 1280 and skips 1080.
TEST_F(MemImgBlitTest, LineSkipsOfNarrowerPixelsAndViews) {
  // A 4-byte 16-bit alpha source and a 1-byte palette source into 2-byte pixels,
  // both as views inside larger bases.
  Image alphaBase(128, 20, 0, Kind::DirectAlpha), palBase(300, 20, 0, Kind::Palette), dest(640, 20, 0);
  EXPECT_EQ(alphaBase.m.Base->Pitch, 512);
  EXPECT_EQ(dest.m.Base->Pitch, 1280);
  std::mt19937 random(3);
  for (uint8_t* p = alphaBase.m.Base->PixelBuffer; p < alphaBase.m.Base->PixelBuffer + 512 * 20; ++p) *p = random();
  for (uint8_t* p = palBase.m.Base->PixelBuffer; p < palBase.m.Base->PixelBuffer + 304 * 20; ++p) *p = random();
  FillPalette(palBase, 0, random);
  MEMIMG alphaView{}, palView{};
  // The view starts 2 * 512 + 5 * 4 = 1044 bytes into the base, so the first pixel is neither at
  // the start of a line nor at the start of the buffer.
  MemImgMakeView(&alphaView, &alphaBase.m, 5, 2, 100, 10);
  MemImgMakeView(&palView, &palBase.m, 17, 3, 100, 10);
  SetState(1, 100, 0xFFFFFF, {0, 0, 640, 20});
  for (const MEMIMG* src : {&alphaView, &palView}) {
    // Mode 1 mixes with what is already there, and the palette view is drawn over the alpha view's
    // result, so the expected buffer is worked out afresh before each draw.
    const std::vector<uint8_t> expected = RefBlit(dest, *src, 7, 4, 1, nullptr);
    MemImgBlit(&dest.m, src, 7, 4, 1, nullptr);
    EXPECT_EQ(dest.Buffer(), expected);
  }
  // The views are plain MEMIMG values and are released by hand, while the images they look into
  // still exist.
  MemImgRelease(&alphaView);
  MemImgRelease(&palView);
}

// Pixel x of the view lands on pixel x + 1 of the same image. Going left to right one pixel at a
// time, the first pixel of each line spreads along the whole line. Reading several pixels ahead,
// or copying as memmove does, would give 0x100, 0x100, 0x101 and so on instead.
TEST_F(MemImgBlitTest, OverlapReadsWhatWasJustWritten) {
  Image img(8, 2, 1);
  for (int x = 0; x < 8; ++x) img.Set(x, 0, 0x100 + x), img.Set(x, 1, 0x200 + x);
  SetState(0, 0, 0xFFFFFF, {0, 0, 8, 2});
  MEMIMG view{};
  MemImgMakeView(&view, &img.m, 0, 0, 7, 2);
  MemImgBlit(&img.m, &view, 1, 0, 0, nullptr);
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(img.Get(x, 0), 0x100u);
    EXPECT_EQ(img.Get(x, 1), 0x200u);
  }
  MemImgRelease(&view);
}

// The same overlap with a blend that reads the destination, where each result becomes the source
// of the next pixel.
TEST_F(MemImgBlitTest, OverlapReadsWhatWasJustWrittenWhenAdding) {
  Image img(9, 1, 1);
  uint32_t expected[9];
  for (int x = 0; x < 9; ++x) img.Set(x, 0, 0x00102030u * (x + 1) & 0x00FFFFFF);
  expected[0] = img.Get(0, 0);
  // Each step adds the result just computed, not the original neighbour: 0x204060 plus 0x102030
  // gives 0x306090, which is then added to pixel 2. At p 255 the source term is unscaled, so it
  // goes into RefPackedAdd as it is.
  for (int x = 1; x < 9; ++x) expected[x] = RefPackedAdd(img.Get(x, 0), Split(expected[x - 1], false), false);
  SetState(2, 255, 0xFFFFFF, {0, 0, 9, 1});
  MEMIMG view{};
  MemImgMakeView(&view, &img.m, 0, 0, 8, 1);
  MemImgBlit(&img.m, &view, 1, 0, 0, nullptr);
  for (int x = 0; x < 9; ++x) EXPECT_EQ(img.Get(x, 0), expected[x]) << x;
  MemImgRelease(&view);
}

// Lines of every width up to a few vector groups, for the loops that also
// run four or eight pixels at a time, at each vector level the processor
// has (the scalar loops too). The middle line has runs of clear and opaque
// pixels, for the groups that skip or store whole. Modes 2 and 3 cover the
// packed add and subtract with their carries and borrows; palette sources,
// the blend graph (its ramp with 0, 255 and values between) and brightness
// run with each mode, at one parameter per width.
TEST_F(MemImgBlitTest, EveryWidthMatchesTheReferenceAtEveryVectorLevel) {
  {
    // A draw comes before MemImgBlitVectorLevel is read below. The draw area is still empty from
    // SetUp, so it writes no pixel.
    Image probe(1, 1, 1), target(1, 1, 1);
    MemImgBlit(&target.m, &probe.m, 0, 0, 0, nullptr);
  }
  const int detected = MemImgBlitVectorLevel;
  // Guarantees that the loop over levels reaches a vector level and not just the scalar one.
  ASSERT_GE(detected, MemImgBlitSse2);
  std::mt19937 random(99);
  // Bytes 0, 1, 2, 3, 4, 5 map to 0, 255, 2, 0, 255, 5: about a third of the weights are 0 and a
  // third 255.
  for (int g = 0; g < 256; ++g) MemImgDrawState.BlendGraphRamp[g] = g % 3 == 0 ? 0 : g % 3 == 1 ? 255 : g;
  // Parameter 0 is left out because modes 1 and 2, and mode 3 for direct and alpha sources, draw
  // nothing with it.
  const int params[] = {1, 77, 128, 254, 255};
  for (int level = MemImgBlitScalar; level <= detected; ++level) {
    // Overrides the level for the draws that follow; the reference does not use it.
    MemImgBlitVectorLevel = level;
    for (int format : {0, 1})
      for (Kind kind : {Kind::Direct, Kind::DirectAlpha, Kind::Palette})
        for (int mode : {0, 1, 2, 3, 4, 10, 11})
          for (int modifiers = 0; modifiers < 4; ++modifiers)
            for (int trans : {0, 1, 2})
              for (int width = 1; width <= 40; ++width)
                for (int param : params) {
                  // Bit 0 of modifiers switches the blend graph on and bit 1 the brightness, so 0
                  // to 3 cover the four combinations.
                  const bool graphOn = modifiers & 1, brightOn = modifiers & 2;
                  // Keeps the run short: width 7 runs with params[2] = 128 alone. The 40 widths
                  // still give each of the five parameters eight turns.
                  if ((kind == Kind::Palette || modifiers != 0) && param != params[width % 5]) continue;
                  SCOPED_TRACE(testing::Message() << "level " << level << " format " << format << " kind "
                                                  << static_cast<int>(kind) << " mode " << mode << " graph " << graphOn
                                                  << " bright " << brightOn << " p " << param << " trans " << trans
                                                  << " width " << width);
                  // Drawn at x = 1 into a destination two pixels wider, which leaves an untouched
                  // column on either side. Comparing whole buffers therefore also catches a vector
                  // store that runs past the line's ends.
                  Image src(width, 3, format, kind), dest(width + 2, 3, format), graph(width, 3, 2);
                  for (uint8_t* p = src.m.Base->PixelBuffer; p < src.m.Base->PixelBuffer + src.m.Base->Pitch * 3; ++p)
                    *p = random() % 5 == 0 ? 0 : random() % 5 == 0 ? 255 : random();
                  // Alpha is 0 for pixels 0 to 15, 255 for 16 to 31 and 0 again after that, long
                  // enough for whole groups of four or eight to be uniform.
                  if (kind == Kind::DirectAlpha)
                    for (int x = 0; x < width; ++x) src.At(x, 1)[format == 0 ? 2 : 3] = (x / 16) % 2 ? 255 : 0;
                  if (kind == Kind::Palette) FillPalette(src, format, random);
                  for (uint8_t* p = dest.m.Base->PixelBuffer; p < dest.m.Base->PixelBuffer + dest.m.Base->Pitch * 3; ++p)
                    *p = random();
                  for (uint8_t* p = graph.m.Base->PixelBuffer; p < graph.m.Base->PixelBuffer + graph.m.Base->Pitch * 3; ++p)
                    *p = random();
                  // Transparency 2: a key with a bit above the 16-bit pixel's (a palette index: 259).
                  src.m.Base->TransColor = src.Get(random() % width, random() % 3) | (trans == 2 ? 0x10000 : 0);
                  // A one-byte index cannot reach 259, so no pixel may be skipped, while a key cut
                  // to its low byte would hide index 3.
                  if (kind == Kind::Palette && trans == 2) src.m.Base->TransColor = 259;
                  // The factors change with the width, and for widths 1 to 40 none gives 0xFFFFFF,
                  // which would turn brightness off.
                  SetState(mode, param, brightOn ? 0x80FF30 ^ (width * 0x010203) : 0xFFFFFF, {0, 0, width + 2, 3});
                  const MEMIMG* blendGraph = graphOn ? &graph.m : nullptr;
                  const std::vector<uint8_t> expected = RefBlit(dest, src.m, 1, 0, trans != 0, blendGraph);
                  MemImgBlit(&dest.m, &src.m, 1, 0, trans != 0, blendGraph);
                  ASSERT_EQ(dest.Buffer(), expected);
                }
  }
  MemImgBlitVectorLevel = detected;
}

// ---- Every variant against the reference over random images and states. ----

uint32_t RandomWord(std::mt19937& random, int bytes) {
  // Returns a random word that fits a pixel of the given size; one byte gives 0 to 255.
  const uint32_t v = random();
  // Four bytes are handled apart because shifting a 32-bit value by 32 is undefined.
  return bytes == 4 ? v : v & ((1u << (8 * bytes)) - 1);
}

// Makes 2880 random draws, four for each combination of format, kind, mode, graph, brightness and
// flag. Sizes, position, draw area, key and parameter differ from round to round.
TEST_F(MemImgBlitTest, EveryVariantMatchesTheReference) {
  std::mt19937 random(20240601);
  // Modes 5, 12 and -1 draw nothing, so there the whole buffer must stay as it was.
  const int modes[] = {0, 1, 2, 3, 4, 10, 11, 5, 12, -1};
  const int params[] = {0, 1, 128, 254, 255};
  // The first two have their low 24 bits set and count as off; the other three are on. The choice
  // of bright below relies on this order.
  const uint32_t brights[] = {0xFFFFFF, 0xFFFFFFFF, 0x000000, 0xFEFFFF, 0x808080};
  for (int format : {0, 1}) {
    for (Kind kind : {Kind::Palette, Kind::Direct, Kind::DirectAlpha}) {
      for (int mode : modes) {
        for (int graphOn = 0; graphOn < 2; ++graphOn) {
          for (int brightOn = 0; brightOn < 2; ++brightOn) {
            for (int trans = 0; trans < 3; ++trans) {
              for (int round = 0; round < 4; ++round) {
                SCOPED_TRACE(testing::Message() << "format " << format << " kind " << static_cast<int>(kind) << " mode "
                                                << mode << " graph " << graphOn << " bright " << brightOn
                                                << " trans " << trans << " round " << round);
                // The first two rounds pick from the edge values, the last two from the full range
                // 0 to 255.
                const int param = round < 2 ? params[random() % 5] : static_cast<int>(random() % 256);
                const uint32_t bright = brightOn ? (round == 0 ? brights[2 + random() % 3] : random() & 0xFFFFFF)
                                                 : brights[random() % 2];
                const int sw = 1 + random() % 18, sh = 1 + random() % 14;
                const int dw = 1 + random() % 30, dh = 1 + random() % 24;
                // The extra three columns and two rows make room for the view's offset of up to 3
                // and 2, so the view stays inside its base.
                Image srcBase(sw + 3, sh + 2, format, kind, 0);
                Image dest(dw, dh, format);
                // One pixel larger each way than the source view: the graph is read at the view's
                // coordinates, with its own pitch.
                Image graph(sw + 1, sh + 1, 2);
                MEMIMG src{};
                MemImgMakeView(&src, &srcBase.m, random() % 4, random() % 3, sw, sh);
                const int sb = srcBase.Bytes();
                // Words already placed in the source. About a third of the pixels repeat one, so
                // the key chosen from this list can turn up at several places.
                std::vector<uint32_t> used;
                for (int y = 0; y < srcBase.m.Height; ++y)
                  for (int x = 0; x < srcBase.m.Width; ++x) {
                    uint32_t v = RandomWord(random, sb);
                    if (kind == Kind::DirectAlpha) {
                      const int alphaByte = format == 0 ? 2 : 3;
                      const uint32_t choice = random() % 4;
                      const uint32_t a = choice == 0 ? 0 : choice == 1 ? 255 : random() & 0xFF;
                      // Replaces just the alpha byte: for a 16-bit source 0x12345678 with alpha
                      // 255 becomes 0x12FF5678. Alpha 0 and 255 each get an extra quarter of the
                      // draws because they take paths of their own.
                      v = (v & ~(0xFFu << (8 * alphaByte))) | a << (8 * alphaByte);
                    }
                    if (!used.empty() && random() % 3 == 0) v = used[random() % used.size()];
                    srcBase.Set(x, y, v);
                    used.push_back(v);
                  }
                if (kind == Kind::Palette) FillPalette(srcBase, format, random);
                const uint32_t key = used[random() % used.size()];
                // One time in eight the key differs in bit 24. Palette indices and plain 16-bit
                // pixels have no such bit, so nothing matches; in a plain 32-bit pixel it is a
                // near miss in the fourth byte.
                srcBase.m.Base->TransColor = random() % 8 == 0 ? key ^ 0x01000000 : key;
                srcBase.m.Base->UseTransColor = random() % 6 != 0;
                for (uint8_t* p = dest.m.Base->PixelBuffer; p < dest.m.Base->PixelBuffer + dest.m.Base->Pitch * dh; ++p)
                  *p = random();
                for (uint8_t* p = graph.m.Base->PixelBuffer; p < graph.m.Base->PixelBuffer + graph.m.Base->Pitch * (sh + 1); ++p)
                  *p = random();
                for (int g = 0; g < 256; ++g) {
                  const uint32_t choice = random() % 4;
                  MemImgDrawState.BlendGraphRamp[g] = choice == 0 ? 0 : choice == 1 ? 255 : random();
                }
                GraphicsRect area;
                area.left = random() % dw;
                // The right edge lies between left and dw, so the area stays inside the
                // destination but may be empty.
                area.right = area.left + random() % (dw - area.left + 1);
                area.top = random() % dh;
                area.bottom = area.top + random() % (dh - area.top + 1);
                // The last round opens the whole destination, so that the source's position alone
                // does the clipping.
                if (round == 3) area = {0, 0, dw, dh};
                SetState(mode, param, bright, area);
                // Gives x from -(sw + 2) to dw + 1, so the source may lie partly or wholly outside
                // on either side; with dw 10 and sw 4 that is -6 to 11. The cast comes before the
                // subtraction because the random value is unsigned and would wrap instead of going
                // negative.
                const int x = static_cast<int>(random() % (dw + sw + 4)) - sw - 2;
                const int y = static_cast<int>(random() % (dh + sh + 4)) - sh - 2;
                const MEMIMG* g = graphOn ? &graph.m : nullptr;
                const std::vector<uint8_t> expected = RefBlit(dest, src, x, y, trans, g);
                MemImgBlit(&dest.m, &src, x, y, trans, g);
                ASSERT_EQ(dest.Buffer(), expected) << "param " << param << " bright " << std::hex << bright;
                // Released at the end of each round, before srcBase goes out of scope.
                MemImgRelease(&src);
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace
