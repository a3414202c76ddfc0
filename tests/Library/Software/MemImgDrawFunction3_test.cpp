/*
 * Tests MemImgEllipse, which draws outlined and filled ellipses into 16-bit and 32-bit images.
 * Small figures are checked against tables of pixels by counting how often each pixel is drawn.
 * Random, flat and extreme ones are compared with a reference walk, whose points are replayed on a
 * copy of the bytes taken before the drawing. Draw area, blend mode, parameter and brightness are
 * state outside the image, so SetState has to come before MemImgEllipse. Further tests cover input
 * that must draw nothing and the time the flattest figures take.
 */
#include "Software/MemImgDrawFunction3.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>

#include "Library/Software/MemImgShapeCanvas.h"
#include "Core/Memory.h"

namespace {

using namespace shape_test;

class MemImgEllipseTest : public ::testing::Test {
 protected:
  // Prepares the tables but sets no draw state, so a new test that draws has to call SetState
  // itself.
  void SetUp() override { MemImgInitTables(); }
};

using Counts = std::map<std::pair<int, int>, uint32_t>;

// How often each pixel is drawn, relative to the centre (additive blue 1 on
// black counts the draws), for a figure well inside a 64 x 64 image.
Counts DrawCounts(int rx, int ry, int fill) {
  // The centre at 32 leaves room for radii up to 31; with a longer one the clipped pixels would be
  // missing from the counts.
  Canvas canvas(1, 64, 64);
  SetState({0, 0, 64, 64}, 2, 255, 0xFFFFFF);
  MemImgEllipse(canvas.Image(), 32, 32, rx, ry, 1, fill);
  Counts counts;
  // Undrawn pixels get no entry, so comparing two maps catches surplus pixels as well as missing
  // ones.
  for (const auto& [at, count] : canvas.NonZero()) counts[{at.first - 32, at.second - 32}] = count;
  return counts;
}

// The count moves with its pixel: (-1, 0) drawn twice becomes (0, -1) drawn twice.
Counts Transposed(const Counts& counts) {
  Counts t;
  for (const auto& [at, count] : counts) t[{at.second, at.first}] = count;
  return t;
}

struct OutlineRow {
  int y;  // the row offset, drawn above and below the centre
  std::vector<int> x;
};
struct OutlineCase {
  int rx, ry;
  std::vector<OutlineRow> rows;
  std::vector<std::pair<int, int>> twice;  // positions drawn a second time
};

// In {2, 1}, row 0 lists x = -2, -1, 1, 2 and the last list repeats -1 and 1, so those two pixels
// are expected with count 2 and the centre not at all. Keep rx >= ry here; the test derives the
// tall figures by exchanging the axes.
const OutlineCase outlineCases[] = {
    {1, 1, {{0, {-1, 1}}, {1, {0}}}, {}},
    {2, 1, {{0, {-2, -1, 1, 2}}, {1, {0}}}, {{-1, 0}, {1, 0}}},
    {2, 2, {{0, {-2, 2}}, {1, {-2, 2}}, {2, {-1, 0, 1}}}, {}},
    {3, 2, {{0, {-3, 3}}, {1, {-3, -2, 2, 3}}, {2, {-1, 0, 1}}}, {}},
    {6, 4, {{0, {-6, 6}}, {1, {-6, -5, 5, 6}}, {2, {-5, 5}}, {3, {-4, -3, 3, 4}}, {4, {-2, -1, 0, 1, 2}}}, {}},
    {10, 3,
     {{0, {-10, -9, 9, 10}}, {1, {-9, -8, 8, 9}}, {2, {-7, -6, -5, -4, -3, -2, 2, 3, 4, 5, 6, 7}}, {3, {-1, 0, 1}}},
     {{-9, 0}, {9, 0}}},
    {4, 1, {{0, {-4, -3, -2, -1, 1, 2, 3, 4}}, {1, {0}}}, {{-3, 0}, {-2, 0}, {-1, 0}, {1, 0}, {2, 0}, {3, 0}}},
};

Counts Expected(const OutlineCase& c) {
  Counts counts;
  for (const OutlineRow& row : c.rows)
    for (int x : row.x) {
      // Assigned, not incremented: in row 0 both lines name the same pixel, and ++ would expect
      // two draws there.
      counts[{x, row.y}] = 1;
      counts[{x, -row.y}] = 1;
    }
  // Has to follow the loop above, whose assignments would reset a count of 2 to 1.
  for (const auto& at : c.twice) ++counts[at];
  return counts;
}

TEST_F(MemImgEllipseTest, OutlineWorkedExamples) {
  for (const OutlineCase& c : outlineCases) {
    SCOPED_TRACE(::testing::Message() << "rx " << c.rx << " ry " << c.ry);
    const Counts expected = Expected(c);
    EXPECT_EQ(DrawCounts(c.rx, c.ry, 0), expected);
    // A negative radius must give the same figure as its absolute value.
    EXPECT_EQ(DrawCounts(-c.rx, c.ry, 0), expected);
    EXPECT_EQ(DrawCounts(c.rx, -c.ry, 0), expected);
    // A tall ellipse is the wide one with x and y exchanged.
    EXPECT_EQ(DrawCounts(c.ry, c.rx, 0), Transposed(expected));
  }
}

// Half width w at offset k stands for x from -w to w in rows k and -k. The list needs ry + 1
// entries, as rows past its end are expected to be empty.
struct FilledCase {
  int rx, ry;
  std::vector<int> halfWidths;  // by row offset 0, 1, 2, ...
};

// Unequal radii mostly come in pairs that are transposes of each other, such as {6, 4} and {4, 6}:
// the row widths 6, 6, 5, 4, 2 of the first give the column heights 4, 4, 4, 3, 3, 2, 1, which are
// the row widths of the second. A change to one entry of a pair needs the matching change to the
// other.
const FilledCase filledCases[] = {
    {1, 1, {1, 0}},
    {2, 1, {2, 0}},
    {3, 1, {3, 0}},
    {1, 2, {1, 0, 0}},
    {1, 3, {1, 0, 0, 0}},
    {2, 2, {2, 2, 1}},
    {3, 3, {3, 3, 2, 1}},
    {4, 4, {4, 4, 3, 3, 1}},
    {5, 5, {5, 5, 5, 4, 3, 2}},
    {10, 10, {10, 10, 10, 10, 9, 9, 8, 7, 6, 5, 3}},
    {7, 2, {7, 6, 1}},
    {8, 3, {8, 8, 6, 1}},
    {12, 5, {12, 12, 11, 10, 7, 3}},
    {2, 7, {2, 2, 1, 1, 1, 1, 1, 0}},
    {3, 8, {3, 3, 2, 2, 2, 2, 2, 1, 1}},
    {5, 12, {5, 5, 5, 5, 4, 4, 4, 4, 3, 3, 3, 2, 1}},
    {6, 4, {6, 6, 5, 4, 2}},
    {4, 6, {4, 4, 4, 3, 3, 2, 1}},
};

TEST_F(MemImgEllipseTest, FilledHalfWidthsEachPixelOnce) {
  for (const FilledCase& c : filledCases) {
    SCOPED_TRACE(::testing::Message() << "rx " << c.rx << " ry " << c.ry);
    Counts expected;
    for (int k = 0; k < static_cast<int>(c.halfWidths.size()); ++k)
      for (int x = -c.halfWidths[k]; x <= c.halfWidths[k]; ++x) expected[{x, k}] = expected[{x, -k}] = 1;
    // The counts of exactly 1 matter as much as the shape, because overlapping rows would blend
    // twice in a mode that mixes with the image.
    EXPECT_EQ(DrawCounts(c.rx, c.ry, 1), expected);
    EXPECT_EQ(DrawCounts(-c.rx, -c.ry, 1), expected);
  }
}

// Checks the reference itself, not MemImgEllipse. A wide figure is listed from the centre row
// outwards, the row below before the one above; a tall one from the outermost rows inwards, ending
// at the centre row 20.
TEST_F(MemImgEllipseTest, FilledRowOrder) {
  std::vector<int64_t> rows;
  ReferenceFilled({0, 0, 64, 64}, 20, 20, 6, 4, &rows);
  EXPECT_EQ(rows, (std::vector<int64_t>{20, 21, 19, 22, 18, 23, 17, 24, 16}));
  rows.clear();
  ReferenceFilled({0, 0, 64, 64}, 20, 20, 4, 6, &rows);
  EXPECT_EQ(rows, (std::vector<int64_t>{14, 26, 15, 25, 16, 24, 17, 23, 18, 22, 19, 21, 20}));
}

TEST_F(MemImgEllipseTest, FilledInANarrowArea) {
  Canvas canvas(1, 64, 64);
  // Right and bottom are exclusive, so the area holds x 16 to 21 and y 18 to 22. The narrowest row
  // in it, offset 2, has half width 5 and spans 15 to 25, so the whole area must be filled.
  SetState({16, 18, 22, 23}, 0, 0, 0xFFFFFF);
  MemImgEllipse(canvas.Image(), 20, 20, 6, 4, 0x00ABCDEF, 1);
  Counts expected;
  for (int y = 18; y <= 22; ++y)
    for (int x = 16; x <= 21; ++x) expected[{x, y}] = 0x00ABCDEF;
  EXPECT_EQ(canvas.NonZero(), expected);
}

// Draws and replays the reference on a random image; compares every byte.
void ExpectLikeReference(Canvas& canvas, const RandomState& s, int width, int height, int cx, int cy, int rx,
                         int ry, int fill) {
  // Must be taken before the drawing: the replay blends with the old pixels.
  std::vector<uint8_t> model = canvas.Bytes();
  SetState(s.area, s.mode, s.param, s.bright);
  MemImgEllipse(canvas.Image(), cx, cy, rx, ry, s.colour, fill);
  const GraphicsRect area = Inside(s.area, width, height);
  bool within32Bits = true;
  // With an empty area nothing is replayed, so the image has to keep its bytes.
  const bool empty = area.left >= area.right || area.top >= area.bottom;
  if (!empty) {
    const std::vector<Point> points = fill ? ReferenceFilled(area, cx, cy, rx, ry)
                                           : ReferenceOutline(area, cx, cy, rx, ry, &within32Bits);
    canvas.Replay(&model, points, s.mode, s.param, s.bright, s.colour);
  }
  // Only the outline reference can clear this flag; for fills and empty areas it stays true.
  EXPECT_TRUE(within32Bits);
  EXPECT_TRUE(canvas.Matches(model)) << "centre (" << cx << ", " << cy << ") radii " << rx << ", " << ry
                                     << " fill " << fill << " mode " << s.mode << " param " << s.param
                                     << " bright " << std::hex << s.bright << " colour " << s.colour;
}

TEST_F(MemImgEllipseTest, MatchesTheReferenceOverRandomFiguresAndStates) {
  std::mt19937 random(777);
  // Both ends are included: pick(0, 12) has 13 possible results.
  const auto pick = [&](int from, int to) {
    return from + static_cast<int>(random() % static_cast<uint32_t>(to - from + 1));
  };
  // Three in four radii are at most 12 and the rest at most 60; about one in five is made
  // negative. Zero is included.
  const auto radius = [&] {
    const int r = random() % 4 ? pick(0, 12) : pick(0, 60);
    return random() % 5 ? r : -r;
  };
  for (int format : {0, 1})
    for (int round = 0; round < 10000; ++round) {
      const int width = pick(1, 48), height = pick(1, 48);
      Canvas canvas(format, width, height);
      canvas.Randomise(random);
      const RandomState s = MakeRandomState(random, format, width, height);
      const int cx = pick(-30, width + 30), cy = pick(-30, height + 30);
      int rx = radius(), ry = radius();
      // Every 50th round stretches one radius to between 200 and 400, far past the largest image
      // of 48 pixels.
      if (round % 50 == 0) (random() % 2 ? rx : ry) = pick(200, 400) * (random() % 2 ? 1 : -1);
      SCOPED_TRACE(::testing::Message() << "format " << format << " round " << round);
      ExpectLikeReference(canvas, s, width, height, cx, cy, rx, ry, static_cast<int>(random() % 2));
      // Stops at the first mismatch, so that one error isn't reported thousands of times.
      if (HasFailure()) return;
    }
}

// Flat figures take millions of walk steps in the reference; the routine
// must give the same pixels.
TEST_F(MemImgEllipseTest, FlatFiguresLikeTheReference) {
  std::mt19937 random(31);
  const int radii[][2] = {{2000, 1}, {1, 2000}, {3000, 2}, {1500, 7}, {3, 2500}, {1000, 999}};
  for (int format : {0, 1})
    for (const auto& r : radii)
      for (int fill : {0, 1}) {
        Canvas canvas(format, 40, 30);
        canvas.Randomise(random);
        RandomState s = MakeRandomState(random, format, 40, 30);
        s.area = {0, 0, 40, 30};
        // Additive blending lets the number of draws at a pixel show in the result, which a plain
        // copy would hide.
        s.mode = 2;
        s.param = 200;
        const bool wide = r[0] >= r[1];
        // Puts the image near one tip. For {2000, 1} the centre is at x = 1980 and the left tip at
        // -20, so columns 0 to 39 show the part 20 to 59 pixels in from the tip.
        const int cx = wide ? r[0] - 20 : 20, cy = wide ? 15 : r[1] - 15;
        ExpectLikeReference(canvas, s, 40, 30, cx, cy, r[0], r[1], fill);
      }
}

TEST_F(MemImgEllipseTest, EdgeFiguresWriteNothingOutsideTheImage) {
  std::mt19937 random(99);
  struct Figure {
    const char* what;
    int cx, cy, rx, ry;
  };
  // The huge centre would overflow an int if a radius were simply added to it or subtracted from
  // it. 32767 is the largest radius that still draws; the next test starts one above it.
  const Figure figures[] = {
      {"radius 1 at a corner", 0, 0, 1, 1},
      {"radius 1 beyond a corner", -1, -1, 1, 1},
      {"radius 0", 5, 5, 0, 7},
      {"radius 0 the other way", 5, 5, 7, 0},
      {"wider than the image", 10, 6, 30, 3},
      {"taller than the image", 10, 6, 2, 30},
      {"centre far left", -25, 6, 30, 8},
      {"centre far below", 10, 40, 9, 35},
      {"wholly outside", -50, -50, 10, 10},
      {"wholly outside right", 70, 5, 40, 4},
      {"around the whole image", 10, 6, 100, 100},
      {"huge centre", INT_MAX, INT_MIN, 5, 5},
      {"largest radius", 10, 6, 32767, 300},
      {"largest radii", 10, 6, 32767, 32767},
      {"tallest", 10, 6, 300, 32767},
  };
  for (int format : {0, 1})
    for (const Figure& f : figures)
      for (int fill : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << f.what << " format " << format << " fill " << fill);
        Canvas canvas(format, 21, 13);
        canvas.Randomise(random);
        // The second area reaches past the image on all sides. It is drawn over the result of the
        // first, which works because ExpectLikeReference takes a fresh copy on each call.
        for (const GraphicsRect& area : {GraphicsRect{0, 0, 21, 13}, GraphicsRect{-4, -4, 40, 40}}) {
          RandomState s = MakeRandomState(random, format, 21, 13);
          s.area = area;
          ExpectLikeReference(canvas, s, 21, 13, f.cx, f.cy, f.rx, f.ry, fill);
        }
      }
}

TEST_F(MemImgEllipseTest, RadiiBeyondTheWalkRangeDrawNothing) {
  for (int fill : {0, 1}) {
    Canvas canvas(1, 16, 16);
    SetState({0, 0, 16, 16}, 0, 0, 0xFFFFFF);
    MemImgEllipse(canvas.Image(), 8, 8, 32768, 4, 0xFFFFFFFF, fill);
    MemImgEllipse(canvas.Image(), 8, 8, 4, -32768, 0xFFFFFFFF, fill);
    // INT_MIN has no positive counterpart in an int, so a range check made after negating it could
    // not be relied on.
    MemImgEllipse(canvas.Image(), 8, 8, INT_MIN, INT_MIN, 0xFFFFFFFF, fill);
    EXPECT_TRUE(canvas.NonZero().empty());
  }
}

// The flattest figure the routine accepts takes about a billion walk steps
// taken one at a time; it must not stall a frame. The bound leaves a busy
// machine fifty times the usual tens of milliseconds, and stays below what
// four billion single steps take.
TEST_F(MemImgEllipseTest, FlattestFigureIsQuick) {
  Canvas canvas(1, 64, 64);
  SetState({0, 0, 64, 64}, 0, 0, 0xFFFFFF);
  const auto start = std::chrono::steady_clock::now();
  // The four figures share one canvas without clearing, so the pixel checks below see their union:
  // the wide ones supply row 32 and the tall ones column 32.
  for (int fill : {0, 1}) {
    MemImgEllipse(canvas.Image(), 32, 32, 32767, 1, 0x00FFFFFF, fill);
    MemImgEllipse(canvas.Image(), 32, 32, 1, 32767, 0x00FFFFFF, fill);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Within the image the figures are the axes' rows and columns.
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(canvas.Get(i, 32), 0x00FFFFFFu) << i;
    EXPECT_EQ(canvas.Get(32, i), 0x00FFFFFFu) << i;
  }
}

struct NothingCase {
  const char* what;
  int format, palette, mode, param;
};

// The first three cases use plain copying, which draws on an ordinary image, so the image kind
// alone must stop them. The others use drawable images and are stopped by the mode, or by
// parameter 0 in modes 1 to 3.
const NothingCase nothingCases[] = {
    {"8-bit image", 2, 0, 0, 0},        {"16-bit palette image", 0, 1, 0, 0},
    {"32-bit palette image", 1, 1, 0, 0}, {"mode 5", 1, 0, 5, 128},
    {"mode 9", 0, 0, 9, 128},           {"mode 12", 1, 0, 12, 128},
    {"mode -1", 0, 0, -1, 128},         {"alpha at 0", 1, 0, 1, 0},
    {"additive at 0", 0, 0, 2, 0},      {"subtractive at 0", 1, 0, 3, 0},
};

TEST_F(MemImgEllipseTest, NothingDrawnAndNothingKept) {
  std::mt19937 random(3);
  for (const NothingCase& c : nothingCases) {
    SCOPED_TRACE(c.what);
    MEMIMG image{};
    ASSERT_EQ(MemImgCreate(&image, 16, 16, 0, c.format, c.palette, 0), 0);
    // Pitch times height takes in any padding at the row ends, so stray writes there are noticed
    // too.
    const size_t size = static_cast<size_t>(image.Base->Pitch) * image.Base->Height;
    std::generate(image.Pixels, image.Pixels + size, [&] { return static_cast<uint8_t>(random()); });
    const std::vector<uint8_t> before(image.Pixels, image.Pixels + size);
    SetState({0, 0, 16, 16}, c.mode, c.param, 0xFFFFFF);
    // Read after the image is created, so that a difference can only come from blocks the two
    // drawing calls leave allocated.
    const int blocks = Memory_GetAllocCount();
    for (int fill : {0, 1}) MemImgEllipse(&image, 8, 8, 6, 4, 0xFFFFFFFF, fill);
    EXPECT_EQ(Memory_GetAllocCount(), blocks);
    EXPECT_EQ(std::vector<uint8_t>(image.Pixels, image.Pixels + size), before);
    // Reached even when a check fails, because the checks since the creation are EXPECTs; an
    // ASSERT among them would return early and leak the image.
    MemImgRelease(&image);
  }
}

TEST_F(MemImgEllipseTest, AlphaAtFullParameterCopiesTheWholeWord) {
  for (int fill : {0, 1}) {
    Canvas canvas(1, 16, 16);
    SetState({0, 0, 16, 16}, 1, 255, 0xFFFFFF);
    MemImgEllipse(canvas.Image(), 8, 8, 3, 2, 0xAB123456, fill);
    // The left tip, 8 - 3 = 5, and below it the top, 8 - 2 = 6. The high byte 0xAB must arrive as
    // well, although it is no part of the visible colour.
    EXPECT_EQ(canvas.Get(5, 8), 0xAB123456u);
    EXPECT_EQ(canvas.Get(8, 6), 0xAB123456u);
  }
}

TEST_F(MemImgEllipseTest, AdditiveFillOnBlackAddsOnce) {
  for (int format : {0, 1})
    for (const auto& r : {std::pair{4, 9}, std::pair{15, 3}, std::pair{7, 7}}) {
      SCOPED_TRACE(::testing::Message() << "format " << format << " radii " << r.first << ", " << r.second);
      // Small enough that a second draw shows instead of saturating: 0x4208 would become 0x8410,
      // and 0x00402010 would become 0x00804020.
      const uint32_t colour = format == 0 ? 0x4208 : 0x00402010;
      Canvas canvas(format, 40, 40);
      SetState({0, 0, 40, 40}, 2, 255, 0xFFFFFF);
      MemImgEllipse(canvas.Image(), 20, 20, r.first, r.second, colour, 1);
      const Counts drawn = canvas.NonZero();
      // The reference list would count a repeated point twice while the map holds each pixel once,
      // so equal sizes also show that the list has no repeats.
      EXPECT_EQ(drawn.size(), ReferenceFilled({0, 0, 40, 40}, 20, 20, r.first, r.second).size());
      for (const auto& [at, value] : drawn) EXPECT_EQ(value, colour) << at.first << ", " << at.second;
    }
}

}  // namespace
