/*
 * Draws lines into small canvases and checks them in two ways: against pixel sets written out by
 * hand, and against a byte model on which Replay repeats the pixels listed by ReferenceLine. The
 * hand-written sets are also compared with ReferenceLine itself, so the random comparisons rest on
 * a reference with known answers. Draw area, blend mode, parameter and brightness reach the line
 * code through SetState and not as arguments, so each test sets them before drawing. A line
 * includes its start pixel and leaves out its end pixel, a rule many expected values depend on.
 */
#include "Software/MemImgLine.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "Library/Software/MemImgShapeCanvas.h"

namespace {

using namespace shape_test;

// The tables are built before each test, so no test relies on another one having run first.
class MemImgLineTest : public ::testing::Test {
 protected:
  void SetUp() override { MemImgInitTables(); }
};

using PointSet = std::set<std::pair<int, int>>;

// Which pixels a line writes on a black image, each exactly once (additive
// blue 1 counts the draws).
PointSet Drawn(int pixelFormat, const GraphicsRect& area, int width, int height, int x1, int y1, int x2,
               int y2) {
  Canvas canvas(pixelFormat, width, height);
  // Mode 2 with parameter 255 and full brightness adds the colour 1 as it is, so a pixel drawn
  // twice would read 2 and fail the count check below.
  SetState(area, 2, 255, 0xFFFFFF);
  MemImgLine(canvas.Image(), x1, y1, x2, y2, 1);
  PointSet drawn;
  for (const auto& [at, count] : canvas.NonZero()) {
    EXPECT_EQ(count, 1u) << "pixel (" << at.first << ", " << at.second << ")";
    drawn.insert(at);
  }
  return drawn;
}

// Both ends are included and may come in either order: Row(5, 9, 0) equals Row(5, 0, 9). The order
// only shows the reader which way the line runs.
PointSet Row(int y, int from, int to) {
  PointSet s;
  for (int x = std::min(from, to); x <= std::max(from, to); ++x) s.insert({x, y});
  return s;
}
PointSet Column(int x, int from, int to) {
  PointSet s;
  for (int y = std::min(from, to); y <= std::max(from, to); ++y) s.insert({x, y});
  return s;
}

// One line with the exact set of pixels it must write. As a set, expected says nothing about
// drawing order.
struct LineCase {
  const char* what;
  GraphicsRect area;
  int width, height;  // of the image
  int x1, y1, x2, y2;
  PointSet expected;
};

// Right and bottom are exclusive, so this area covers 0 to 19 both ways.
const GraphicsRect Area20{0, 0, 20, 20};
const GraphicsRect Area10{0, 0, 10, 10};

// The minor coordinate is the start plus the rounded offset, with halves rounded away from the
// start. From (0, 0) to (10, 3), x = 5 has offset 1.5 and lands on y = 2; the reverse line reaches
// x = 5 with the same offset from y = 3 and lands on y = 1. The same rounding ends the tail cases:
// from (0, 9) to (20, 11) the offset at x = 5 is 0.5, which would give row 10.
const LineCase lineCases[] = {
    {"x-major, minor steps counted from the start", Area20, 20, 20, 0, 0, 10, 3,
     {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 3}}},
    {"the reverse line steps elsewhere", Area20, 20, 20, 10, 3, 0, 0,
     {{10, 3}, {9, 3}, {8, 2}, {7, 2}, {6, 2}, {5, 1}, {4, 1}, {3, 1}, {2, 1}, {1, 0}}},
    {"shallow", Area20, 20, 20, 0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
    {"two pixels", Area20, 20, 20, 0, 0, 2, 1, {{0, 0}, {1, 1}}},
    {"y-major", Area20, 20, 20, 0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}}},
    {"45 degrees counts as x-major", Area20, 20, 20, 2, 2, 5, 5, {{2, 2}, {3, 3}, {4, 4}}},
    {"a point to itself", Area20, 20, 20, 3, 3, 3, 3, {}},
    {"one step draws the start only", Area20, 20, 20, 3, 3, 4, 3, {{3, 3}}},
    {"through the area left to right", Area10, 10, 10, -5, 5, 15, 5, Row(5, 0, 9)},
    {"through the area right to left", Area10, 10, 10, 12, 5, -3, 5, Row(5, 9, 0)},
    {"down a column to beyond the bottom", Area10, 10, 10, 2, 0, 2, 20, Column(2, 0, 9)},
    {"up a column from beyond the bottom", Area10, 10, 10, 2, 20, 2, -20, Column(2, 9, 0)},
    {"misses, but passes the box test", Area10, 10, 10, -10, 5, 5, -10, {{0, 0}}},
    {"wholly left", Area10, 10, 10, -8, 0, -1, 9, {}},
    {"wholly below", Area10, 10, 10, 0, 10, 9, 15, {}},
    // The walk's tail would reach the row below the image: it stops at x = 4.
    {"the tail never leaves the image", Area10, 10, 10, 0, 9, 20, 11, Row(9, 0, 4)},
    {"nor the column right of it", Area10, 10, 10, 9, 0, 11, 20, Column(9, 0, 4)},
    {"nor the row above it", Area10, 10, 10, 0, 0, 20, -2, Row(0, 0, 4)},
    {"nor the column left of it", Area10, 10, 10, 0, 0, -2, 20, Column(0, 0, 4)},
    {"a narrowed area", {3, 2, 7, 8}, 10, 10, 0, 5, 10, 5, Row(5, 3, 6)},
    {"a draw area past the image is kept inside it", {-5, -5, 30, 30}, 10, 10, -20, 3, 40, 3, Row(3, 0, 9)},
    {"an empty area", {4, 4, 4, 9}, 10, 10, 0, 5, 9, 5, {}},
    {"huge coordinates across", Area10, 10, 10, INT_MIN, 5, INT_MAX, 5, Row(5, 0, 9)},
    {"huge coordinates down", Area10, 10, 10, 4, INT_MAX, 4, INT_MIN, Column(4, 9, 0)},
};

TEST_F(MemImgLineTest, WorkedExamplesAndClipping) {
  for (const LineCase& c : lineCases) {
    SCOPED_TRACE(c.what);
    // The reference gets the area cut to the image, while Drawn passes the raw area to SetState,
    // so the cut made by the drawing code is tested too.
    std::vector<Point> reference = ReferenceLine(Inside(c.area, c.width, c.height), c.x1, c.y1, c.x2, c.y2);
    PointSet fromReference;
    for (const Point& p : reference) fromReference.insert({int(p.x), int(p.y)});
    EXPECT_EQ(fromReference, c.expected) << "reference";
    // Format 0 has 16-bit pixels and format 1 has 32-bit pixels; both must give the same shape.
    for (int format : {0, 1}) {
      SCOPED_TRACE(format);
      EXPECT_EQ(Drawn(format, c.area, c.width, c.height, c.x1, c.y1, c.x2, c.y2), c.expected);
    }
  }
}

TEST_F(MemImgLineTest, LeavesTheImageInEveryDirectionWithoutWritingOutside) {
  // Apart from (9, 9), these points lie outside the 10 x 10 image. The INT_MIN and INT_MAX pairs
  // have coordinate differences that do not fit in 32 bits.
  const int targets[][2] = {{-1, -1}, {20, -30}, {-30, 20}, {9, 9},   {4, -1000}, {4, 1000},
                            {-1000, 4}, {1000, 4}, {1000, 1003}, {-7, 11}, {INT_MAX, INT_MIN},
                            {INT_MIN, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}};
  for (int format : {0, 1})
    for (const auto& to : targets)
      for (int reverse : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << "format " << format << " to (" << to[0] << ", " << to[1]
                                          << ") reverse " << reverse);
        // This end is inside the image. Both directions are run because rounding is counted from
        // the start, so the reverse line is not the same set of pixels.
        const int from[2] = {4, 5};
        const int* a = reverse ? to : from;
        const int* b = reverse ? from : to;
        Canvas canvas(format, 10, 10);
        // The model is copied before drawing and then changed only by Replay, so a missing pixel
        // and an extra one both show as a difference.
        std::vector<uint8_t> model = canvas.Bytes();
        SetState(Area10, 0, 0, 0xFFFFFF);
        MemImgLine(canvas.Image(), a[0], a[1], b[0], b[1], 0xFFFFFFFF);
        canvas.Replay(&model, ReferenceLine(Area10, a[0], a[1], b[0], b[1]), 0, 0, 0xFFFFFF, 0xFFFFFFFF);
        EXPECT_TRUE(canvas.Matches(model));
      }
}

TEST_F(MemImgLineTest, MatchesTheReferenceOverRandomLinesAndStates) {
  // The fixed seed makes a failing round repeat on the next run.
  std::mt19937 random(20240611);
  // One value in eight is any 32-bit number, one in eight lies in -1000 to 1000, and the rest fall
  // in -6 to size + 5, close enough to the image to cross its edges often.
  const auto coordinate = [&](int size) {
    switch (random() % 8) {
      case 0: return static_cast<int>(random());  // anywhere in 32 bits
      case 1: return static_cast<int>(random() % 2001) - 1000;
      default: return static_cast<int>(random() % static_cast<uint32_t>(size + 12)) - 6;
    }
  };
  for (int format : {0, 1})
    for (int round = 0; round < 5000; ++round) {
      // Sizes start at 1, so images of a single row or column occur as well.
      const int width = 1 + static_cast<int>(random() % 40), height = 1 + static_cast<int>(random() % 30);
      Canvas canvas(format, width, height);
      canvas.Randomise(random);
      // The copy has to follow Randomise, or the model would start from different pixels.
      std::vector<uint8_t> model = canvas.Bytes();
      const RandomState s = MakeRandomState(random, format, width, height);
      SetState(s.area, s.mode, s.param, s.bright);
      // The four lines share one canvas and one model without a reset, so later lines blend over
      // earlier ones.
      for (int line = 0; line < 4; ++line) {
        // Separate initialisers fix the order of the random calls; as function arguments their
        // order would be up to the compiler, and the same seed could give other lines.
        const int x1 = coordinate(width), y1 = coordinate(height);
        const int x2 = coordinate(width), y2 = coordinate(height);
        MemImgLine(canvas.Image(), x1, y1, x2, y2, s.colour);
        canvas.Replay(&model, ReferenceLine(Inside(s.area, width, height), x1, y1, x2, y2), s.mode, s.param,
                      s.bright, s.colour);
        // Stops at the first mismatch, since every later line on this canvas would inherit it.
        ASSERT_TRUE(canvas.Matches(model))
            << "format " << format << " round " << round << " line (" << x1 << ", " << y1 << ") to (" << x2
            << ", " << y2 << ") mode " << s.mode << " param " << s.param << " bright " << std::hex
            << s.bright << " colour " << s.colour;
      }
    }
}

// Each record starts on the corner where the one before it ends. As end pixels are left out, the
// four sides of 6 pixels cover the 24 outline pixels without drawing a corner twice.
TEST_F(MemImgLineTest, OutlineOfFourRecordsBlendsEveryPixelOnce) {
  for (int format : {0, 1}) {
    SCOPED_TRACE(format);
    Canvas canvas(format, 12, 10);
    // A dark grey under half-strength white makes a second blend visible; on white, one blend and
    // two would look the same.
    const uint32_t background = format == 0 ? 0x4208 : 0x00404040;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) canvas.Set(x, y, background);
    const GraphicsRect whole{0, 0, 12, 10};
    const uint32_t colour = format == 0 ? 0xFFFF : 0x00FFFFFF;
    const int x1 = 2, y1 = 1, x2 = 9, y2 = 8;  // right and bottom exclusive
    const MemImgLineRecord outline[] = {{x1, y1, x2 - 1, y1, colour, 128},
                                        {x2 - 1, y1, x2 - 1, y2 - 1, colour, 128},
                                        {x2 - 1, y2 - 1, x1, y2 - 1, colour, 128},
                                        {x1, y2 - 1, x1, y1, colour, 128}};
    SetState(whole, 1, 128, 0xFFFFFF);
    MemImgLineList(canvas.Image(), outline, 4);
    const uint32_t once = ref::Blend(format, 1, 128, colour, background);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) {
        const bool onOutline = (x >= x1 && x < x2 && (y == y1 || y == y2 - 1)) ||
                               (y >= y1 && y < y2 && (x == x1 || x == x2 - 1));
        EXPECT_EQ(canvas.Get(x, y), onOutline ? once : background) << "(" << x << ", " << y << ")";
      }
  }
}

TEST_F(MemImgLineTest, LineListDrawsInOrderAndBlendsSharedPixelsAgain) {
  Canvas canvas(1, 10, 10);
  SetState(Area10, 2, 255, 0xFFFFFF);
  // The first line covers x = 0 to 4 on row 0, the second y = 0 to 3 in column 3. They share (3,
  // 0), so 5 + 4 - 1 = 8 pixels are set and the shared one reads 2. The last field is 0, yet the
  // lines draw, so it does not replace the parameter 255 from SetState.
  const MemImgLineRecord lines[] = {{0, 0, 5, 0, 1, 0}, {3, 0, 3, 4, 1, 0}};
  // A count of zero or less draws nothing.
  MemImgLineList(canvas.Image(), lines, 0);
  MemImgLineList(canvas.Image(), lines, -1);
  EXPECT_TRUE(canvas.NonZero().empty());
  MemImgLineList(canvas.Image(), lines, 2);
  EXPECT_EQ(canvas.Get(3, 0), 2u);
  EXPECT_EQ(canvas.Get(2, 0), 1u);
  EXPECT_EQ(canvas.Get(3, 3), 1u);
  EXPECT_EQ(canvas.NonZero().size(), 8u);
}

struct ModeCase {
  const char* what;
  int format, mode, param;
  uint32_t colour, expected;  // on a destination of 0x11223344 (0x3344 in 16 bits)
};

// The parameter shortcuts belong to single modes: 0 draws nothing in modes 1 to 3, but copy and
// multiply ignore it. Multiplying by 0x80 halves each colour channel, rounding down, so 0x33 (51)
// becomes 0x19 (25), while the top byte 0x11 of the destination stays. The modes outside 0 to 4
// listed here leave the destination alone.
const ModeCase modeCases[] = {
    {"alpha at 255 copies the whole word", 1, 1, 255, 0xAB123456, 0xAB123456},
    {"copy writes the whole word", 1, 0, 17, 0xAB123456, 0xAB123456},
    {"alpha at 0 draws nothing", 1, 1, 0, 0xAB123456, 0x11223344},
    {"additive at 0 draws nothing", 1, 2, 0, 0x00FFFFFF, 0x11223344},
    {"subtractive at 0 draws nothing", 0, 3, 0, 0xFFFF, 0x3344},
    {"multiply at 0 still multiplies", 1, 4, 0, 0x00808080, 0x11111922},
    {"mode 5", 1, 5, 128, 0x00FFFFFF, 0x11223344},
    {"mode 7", 0, 7, 128, 0xFFFF, 0x3344},
    {"mode 9", 1, 9, 128, 0x00FFFFFF, 0x11223344},
    {"mode 12", 0, 12, 128, 0xFFFF, 0x3344},
    {"mode -1", 1, -1, 128, 0x00FFFFFF, 0x11223344},
};

TEST_F(MemImgLineTest, ModesAndParameterShortCuts) {
  for (const ModeCase& c : modeCases) {
    SCOPED_TRACE(c.what);
    Canvas canvas(c.format, 4, 4);
    const uint32_t before = c.format == 0 ? 0x3344 : 0x11223344;
    for (int x = 0; x < 4; ++x) canvas.Set(x, 1, before);
    SetState({0, 0, 4, 4}, c.mode, c.param, 0xFFFFFF);
    // The end x = 4 is left out, so the line covers exactly the four pixels set above.
    MemImgLine(canvas.Image(), 0, 1, 4, 1, c.colour);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(canvas.Get(x, 1), c.expected) << x;
  }
}

TEST_F(MemImgLineTest, ImagesWithoutADrawingLoopStayUnchanged) {
  std::mt19937 random(5);
  struct Kind {
    const char* what;
    int format, palette;
  };
  for (const Kind& kind : {Kind{"8-bit", 2, 0}, Kind{"16-bit palette", 0, 1}, Kind{"32-bit palette", 1, 1}}) {
    SCOPED_TRACE(kind.what);
    MEMIMG image{};
    ASSERT_EQ(MemImgCreate(&image, 16, 8, 0, kind.format, kind.palette, 0), 0);
    // Pitch times height takes in any padding at the row ends, so stray writes there are caught
    // too.
    const size_t size = static_cast<size_t>(image.Base->Pitch) * image.Base->Height;
    std::generate(image.Pixels, image.Pixels + size, [&] { return static_cast<uint8_t>(random()); });
    const std::vector<uint8_t> before(image.Pixels, image.Pixels + size);
    SetState({0, 0, 16, 8}, 0, 0, 0xFFFFFF);
    MemImgLine(&image, 0, 0, 16, 8, 0xFFFFFFFF);
    // Runs up the last column from row 7 to row 0, so the vertical walk is covered besides the
    // slanted one.
    MemImgLine(&image, 15, 7, 15, -1, 0xFFFFFFFF);
    // EXPECT and not ASSERT, so that a failure still reaches the release below.
    EXPECT_EQ(std::vector<uint8_t>(image.Pixels, image.Pixels + size), before);
    MemImgRelease(&image);
  }
}

}  // namespace
