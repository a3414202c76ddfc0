/*
 * Checks the state a text drawing context carries between calls: its defaults, the colour table
 * loaded from the system database, the restart when the source text changes, and the size records
 * of each line. No text is drawn; the tests set the fields by hand and read them back after one
 * call.
 */
#include <gtest/gtest.h>

#include "Support/FontTestSupport.h"
#include "Image/BaseImage.h"
#include "data/Database.h"
#include "presentation/TextDrawContext.h"
#include "Windows/LibraryWin.h"

namespace {

::testing::Environment* const g_library = ::testing::AddGlobalTestEnvironment(
    new font_test::LibraryEnvironment([] { return Library_Initialize(); }));

TEST(TextDrawContextTest, StartsWithItsDefaults) {
  const Game_TextDrawContext c;
  EXPECT_EQ(c.fontSize, 24);
  EXPECT_EQ(c.speed, 240.0);
  EXPECT_EQ(c.scale, 1);
  EXPECT_EQ(c.coloursDirty, 1);
  EXPECT_EQ(c.edgeColour, -1);
  EXPECT_EQ(c.shadowColour, -1);
  EXPECT_TRUE(c.text.empty() && c.lineWidths.empty() && c.colourTable.empty());
}

TEST(TextDrawContextTest, ColoursComeFromTheDatabaseOrAreBlack) {
  SystemDatabase = Game_Database(Game_SystemDatabase);
  Game_TextDrawContext c;
  c.LoadColourTable();
  EXPECT_TRUE(c.colourTable.empty());
  SystemDatabase.types.resize(13);
  Game_DatabaseType& colours = SystemDatabase.types[12];
  colours.items.resize(3);
  // Three records for three edge cases: plain values, a negative one that counts as 0 beside a 300
  // passed on unchanged, and a record too short, whose missing blue counts as 0.
  for (std::vector<int32_t> rgb : {std::vector<int32_t>{255, 0, 16}, {-5, 300, 7}, {1, 2}}) {
    Game_DatabaseData record;
    record.values = rgb;
    colours.data.push_back(record);
  }
  c.LoadColourTable();
  ASSERT_EQ(c.colourTable.size(), 3u);
  EXPECT_EQ(GetTextColor(c, 0), GetScreenColorCode(255, 0, 16));
  EXPECT_EQ(GetTextColor(c, 1), GetScreenColorCode(0, 300, 7));
  EXPECT_EQ(GetTextColor(c, 2), GetScreenColorCode(1, 2, 0));
  for (int outside : {3, -1, 100000}) EXPECT_EQ(GetTextColor(c, outside), GetScreenColorCode(0, 0, 0));
}

TEST(TextDrawContextTest, RestartsOnlyOnNewText) {
  Game_TextDrawContext c;
  c.sourceText = "abc";
  EXPECT_TRUE(c.RestartIfChanged());
  EXPECT_EQ(c.text, "abc");
  // Progress is made non-zero first, so that a wrong reset on unchanged text would show.
  c.shownUnits = c.previousShownUnits = 2;
  c.paused = 1;
  c.lineWidths = {5};
  EXPECT_FALSE(c.RestartIfChanged());
  EXPECT_EQ(c.shownUnits, 2);
  EXPECT_EQ(c.paused, 1);
  c.sourceText = "abd";
  EXPECT_TRUE(c.RestartIfChanged());
  EXPECT_EQ(c.shownUnits, 0);
  EXPECT_EQ(c.previousShownUnits, 0);
  EXPECT_EQ(c.paused, 0);
  EXPECT_TRUE(c.lineWidths.empty());
  // With this set, a restart jumps to 1000000 units instead of 0 and leaves previousShownUnits at
  // 7.
  c.showAllAtOnce = 1;
  c.previousShownUnits = 7;
  c.sourceText = "xyz";
  EXPECT_TRUE(c.RestartIfChanged());
  EXPECT_EQ(c.shownUnits, 1000000.0);
  EXPECT_EQ(c.previousShownUnits, 7);
}

TEST(TextDrawContextTest, LineMetricsKeepTheWidestPoint) {
  Game_TextDrawContext c;
  c.scale = 4;
  c.penX = 40, c.penY = 10;
  c.UpdateLineMetrics(24);
  c.penX = 20, c.penY = 12;
  c.UpdateLineMetrics(18);
  // The width keeps the larger pen position, 40 pixels or 20 units at scale 4, while the height is
  // that of the later call, 18, and the top is 12 / 2 = 6.
  ASSERT_EQ(c.lineWidths.size(), 1u);
  EXPECT_EQ(c.lineWidths[0], 20);
  EXPECT_EQ(c.linePixelWidths[0], 40);
  EXPECT_EQ(c.lineTops[0], 6);
  EXPECT_EQ(c.lineHeights[0], 18);
  c.lineIndex = 2;
  c.penX = 60;
  c.UpdateLineMetrics(30);
  ASSERT_EQ(c.lineWidths.size(), 3u);
  EXPECT_EQ(c.lineWidths[1], 0);
  EXPECT_EQ(c.maxLineWidth, 30);
  EXPECT_EQ(c.maxLinePixelWidth, 60);
}

}  // namespace
