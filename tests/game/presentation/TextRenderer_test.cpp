#include <gtest/gtest.h>

#include "Support/FontTestSupport.h"
#include "data/BasicData.h"
#include "data/Database.h"
#include "map/MapState.h"
#include "presentation/FontCache.h"
#include "presentation/TextRenderer.h"
#include "startup/GameSettings.h"
#include "Windows/LibraryWin.h"

namespace {

::testing::Environment* const g_library = ::testing::AddGlobalTestEnvironment(
    new font_test::LibraryEnvironment([] { return Library_Initialize(); }));

class TextRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunSettings = Game_RunSettings();
    MapState = Game_MapState();
    MapState.defaultFontSize = 20;
    BasicData = Game_BasicData();
    BasicData.byteSettings[14] = 1;
    BasicData.byteSettings[11] = 0;
    Game_DataVersion = 230;
    SystemDatabase = Game_Database(Game_SystemDatabase);
    SelectFontFaces();
  }
  // Ink drawn by the text typed out to `units`.
  int InkAt(const std::string& text, double units) {
    font_test::Canvas canvas(200, 100);
    Game_TextDrawContext c;
    c.sourceText = text;
    c.colourTable = {static_cast<int32_t>(0xFFFFFF)};
    c.coloursDirty = 0;
    RenderText(c, false, 1.0, 1.0, 0.0);
    c.shownUnits = units;
    RenderText(c, true, 1.0, 1.0, 0.0);
    return canvas.CountInk();
  }
};

TEST_F(TextRendererTest, TypesHalfWidthUnits) {
  EXPECT_EQ(InkAt("abc", 0), 0);
  EXPECT_EQ(InkAt("abc", 3), InkAt("abc", 100));
  EXPECT_LT(InkAt("abc", 2), InkAt("abc", 3));
  EXPECT_EQ(InkAt(u8"日本語", 3), InkAt(u8"日本語", 2));
  EXPECT_LT(InkAt(u8"日本語", 3), InkAt(u8"日本語", 4));
  // Escape sequences cost nothing.
  const std::string colour{1, 6, 2, 14, 14, 14, 1};
  EXPECT_EQ(InkAt("a" + colour + "bc", 3), InkAt("abc", 3));
  // A sequence cut by the text's end is never read past.
  EXPECT_EQ(InkAt(std::string("ab") + "\x01\x06\x02", 100), InkAt("ab", 100));
}

TEST_F(TextRendererTest, MeasuresLinesInLayoutUnits) {
  Game_TextDrawContext fresh;
  int w = -1, h = -1;
  MeasureText(fresh, w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  Game_TextDrawContext c;
  c.sourceText = "ab\nabcd";
  MeasureText(c, w, h);
  ASSERT_EQ(c.lineWidths.size(), 2u);
  EXPECT_GT(c.lineWidths[1], c.lineWidths[0]);
  EXPECT_EQ(w, c.lineWidths[1]);
  EXPECT_EQ(c.lineTops[1], 20);
  EXPECT_EQ(h, 40);
  // A leading line feed takes a line of the font size, except for old data.
  c.sourceText = "\nab";
  MeasureText(c, w, h);
  EXPECT_EQ(c.lineTops.back(), 20);
  Game_DataVersion = 202;
  c.sourceText = "\nabc";
  MeasureText(c, w, h);
  EXPECT_EQ(c.lineTops.back(), 0);
}

}  // namespace
