/*
 * Checks the product tables, the blend graph ramp and the setters of the shared draw state. The
 * table tests compare entries with hand-worked products and then sweep the whole index range for
 * the rounding rule. The state tests call a setter and read the global MemImgDrawState back, so
 * each sets what it checks and needs no earlier test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Software/MemImg.h"

namespace {

// x runs from -255 to 255, so the row pointer has to point at the middle of its row for negative
// indexes to stay inside.
int Signed(int a, int x) { return MemImgSignedMulRow(a)[x]; }

TEST(MemImgTables, ProductEntries) {
  MemImgInitTables();
  struct {
    int a, c, expected;
  } cases[] = {{255, 255, 255}, {255, 128, 128}, {128, 255, 128}, {1, 254, 0}, {2, 128, 1}, {255, 31, 31}, {0, 255, 0}};
  for (const auto& c : cases) EXPECT_EQ(MemImgMulTable[c.a][c.c], c.expected) << c.a << " " << c.c;
  // Pins every entry to a * c / 255 rounded down, without dividing: 2 * 128 = 256 lies between 1 *
  // 255 and 2 * 255, so that entry must be 1.
  for (int a = 0; a < 256; ++a)
    for (int c = 0; c < 256; ++c) ASSERT_EQ(MemImgMulTable[a][c] * 255 <= a * c && a * c < (MemImgMulTable[a][c] + 1) * 255, true);
}

TEST(MemImgTables, SignedEntriesTruncateTowardZero) {
  MemImgInitTables();
  // 200 * -63 / 255 is -49.4 and must give -49; rounding down would give -50.
  struct {
    int a, x, expected;
  } cases[] = {{255, -255, -255}, {255, 255, 255}, {128, -1, 0}, {128, -2, -1}, {1, -254, 0}, {200, -63, -49}, {0, -255, 0}};
  for (const auto& c : cases) EXPECT_EQ(Signed(c.a, c.x), c.expected) << c.a << " " << c.x;
  for (int a = 0; a < 256; ++a)
    for (int x = -255; x <= 255; ++x) ASSERT_EQ(Signed(a, x), -Signed(a, -x));
}

TEST(MemImgTables, RebuildingGivesTheSameContents) {
  MemImgInitTables();
  // Spoils one entry in each table, so an init that did nothing on its second call would fail.
  MemImgMulTable[3][4] = 99;
  MemImgSignedMulTable[3][4] = 99;
  MemImgInitTables();
  EXPECT_EQ(MemImgMulTable[3][4], 0);
  // Raw column 4 belongs to x = 4 - 255 = -251, and 3 * -251 / 255 = -2.95 truncates to -2.
  EXPECT_EQ(Signed(3, 4 - 255), -2);
}

std::vector<int> Ramp(int p, int r) {
  MemImgSetBlendGraphRamp(p, r);
  return std::vector<int>(MemImgDrawState.BlendGraphRamp, MemImgDrawState.BlendGraphRamp + 256);
}

TEST(MemImgDrawState, BlendGraphRamp) {
  struct {
    int p, r;
    int (*expected)(int g, int p);
  } cases[] = {
      {0, 0, [](int, int) { return 255; }},
      {0, 255, [](int, int) { return 255; }},
      {255, 255, [](int g, int) { return g == 255 ? 1 : 0; }},
      {128, 255, [](int g, int) { return g; }},
      {64, 127, [](int g, int) { return std::min(64 + 2 * g, 255); }},
      // Range 0 is a hard threshold.
      {100, 0, [](int g, int p) { return g >= p ? 255 : 0; }},
      {1, 0, [](int g, int p) { return g >= p ? 255 : 0; }},
      {254, 0, [](int g, int p) { return g >= p ? 255 : 0; }},
      {255, 0, [](int g, int) { return g == 255 ? 1 : 0; }},
  };
  for (const auto& c : cases) {
    const std::vector<int> ramp = Ramp(c.p, c.r);
    for (int g = 0; g < 256; ++g) ASSERT_EQ(ramp[g], c.expected(g, c.p)) << c.p << " " << c.r << " g " << g;
  }
}

TEST(MemImgDrawState, SettersStoreTheirValues) {
  const GraphicsRect area = {1, 2, 30, 40};
  EXPECT_EQ(MemImgSetDrawArea(&area), 0);
  EXPECT_EQ(MemImgDrawState.DrawArea.left, 1);
  EXPECT_EQ(MemImgDrawState.DrawArea.bottom, 40);
  EXPECT_EQ(MemImgSetDrawBright(0x12345678), 0);
  EXPECT_EQ(MemImgDrawState.Bright, 0x12345678u);
  EXPECT_EQ(MemImgSetDefaultPixelFormat(1), 0);
  EXPECT_EQ(MemImgDrawState.DefaultPixelFormat, 1);
  EXPECT_EQ(MemImgSetBlendMode(7, 100), 0);
  EXPECT_EQ(MemImgDrawState.BlendMode, 7);
  EXPECT_EQ(MemImgDrawState.BlendParam, 100);
}

TEST(MemImgDrawState, ParameterIsClampedSoTableRowsStayInside) {
  MemImgSetBlendMode(7, 300);
  EXPECT_EQ(MemImgDrawState.BlendMode, 7);
  EXPECT_EQ(MemImgDrawState.BlendParam, 255);
  MemImgSetBlendMode(1, -4);
  EXPECT_EQ(MemImgDrawState.BlendParam, 0);
}

}  // namespace
