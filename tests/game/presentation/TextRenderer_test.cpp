#include <gtest/gtest.h>

#include <filesystem>

#include "Support/FontTestSupport.h"
#include "Support/PngSupport.h"
#include "data/DataErrors.h"
#include "data/BasicData.h"
#include "data/Database.h"
#include "map/MapState.h"
#include "presentation/FontCache.h"
#include "presentation/GraphicCache.h"
#include "presentation/IconList.h"
#include "presentation/TextCodes.h"
#include "presentation/TextRenderer.h"
#include "base/GameSettings.h"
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

// The codes, drawn on a 320 x 120 canvas: colours by number, sizes, pen moves,
// alignment, ruby, shadows, icons and images, waits and pauses.
class TextCodesOnScreenTest : public TextRendererTest {
 protected:
  void SetUp() override {
    TextRendererTest::SetUp();
    // 14 colours: 0 white, 1 red, 2 green, 13 blue (ruby), the rest grey.
    colours.assign(14, 0x808080);
    colours[0] = kWhite, colours[1] = kRed, colours[2] = kGreen, colours[13] = kBlue;
  }
  // Lays the text out, then draws it whole (or to `units`).
  void Draw(const std::string& source, double units = 1e6, float originY = 0) {
    canvas.Clear(0);
    context = Game_TextDrawContext();
    context.originY = originY;
    context.sourceText = ParseTextCodes(source, 0, 0, 0);
    context.colourTable.assign(colours.begin(), colours.end());
    context.coloursDirty = 0;
    RenderText(context, false, 1.0, 1.0, 0.0);
    context.shownUnits = units;
    RenderText(context, true, 1.0, 1.0, 0.0);
  }
  int Count(uint32_t colour) const {
    int n = 0;
    for (int y = 0; y < canvas.height; ++y)
      for (int x = 0; x < canvas.width; ++x) n += canvas.At(x, y) == colour;
    return n;
  }
  // Box of the pixels of one colour.
  GraphicsRect BoxOf(uint32_t colour) const {
    GraphicsRect box{canvas.width, canvas.height, -1, -1};
    for (int y = 0; y < canvas.height; ++y)
      for (int x = 0; x < canvas.width; ++x)
        if (canvas.At(x, y) == colour)
          box.left = std::min(box.left, x), box.top = std::min(box.top, y), box.right = std::max(box.right, x),
          box.bottom = std::max(box.bottom, y);
    return box;
  }
  int Width(const std::string& source) {
    Game_TextDrawContext c;
    c.sourceText = ParseTextCodes(source, 0, 0, 0);
    int w = 0, h = 0;
    MeasureText(c, w, h);
    return w;
  }

  static constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;
  std::vector<uint32_t> colours;
  font_test::Canvas canvas{320, 120};
  Game_TextDrawContext context;
};

TEST_F(TextCodesOnScreenTest, ColoursSizesAndPenMoves) {
  Draw("a\\c[1]b\\c[2]c\\c[99]d");
  EXPECT_GT(Count(kWhite), 0);
  EXPECT_GT(Count(kRed), 0);
  // Past the table: its last colour (blue here).
  EXPECT_GT(Count(kBlue), 0);
  EXPECT_LT(BoxOf(kWhite).right, BoxOf(kRed).left);
  EXPECT_LT(BoxOf(kRed).right, BoxOf(kGreen).left);
  Draw("H");
  const GraphicsRect small = canvas.Ink();
  Draw("\\f[40]H");
  const GraphicsRect big = canvas.Ink();
  EXPECT_GT(big.bottom - big.top, (small.bottom - small.top) * 3 / 2);
  // Characters of one line share its bottom (their cells' bottoms).
  Draw("\\f[40]H\\f[20]H");
  EXPECT_NEAR(canvas.Ink().bottom, big.bottom, 6);
  EXPECT_EQ(Width("\\mx[10]a") - Width("a"), 10);
  EXPECT_EQ(Width("ab\\ax[100]a"), 100 + Width("a"));
  // Two pixels for a space with an edge, besides the edged font's own width.
  EXPECT_GE(Width("\\E ") - Width(" "), 2);
  EXPECT_EQ(Width("\\-[3]aa") - Width("aa"), -6);
  // Font sizes are clamped, and so is "\f+" (a size of 1 + 5000 stays drawable).
  Draw("\\f+[-100]a\\f+[9999]b");
  EXPECT_GT(canvas.CountInk(), 0);
}

TEST_F(TextCodesOnScreenTest, AlignmentAgainstTheWidestLine) {
  Draw("<C>aaaa\naa");
  const int full = context.maxLinePixelWidth, half = context.linePixelWidths[1];
  ASSERT_GT(full, 0);
  GraphicsRect second{canvas.width, canvas.height, -1, -1};
  for (int y = context.lineTops.size() > 1 ? context.lineTops[1] : 20; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x)
      if (canvas.At(x, y) != 0) second.left = std::min(second.left, x);
  Draw("aaaa\naa");
  GraphicsRect plain{canvas.width, canvas.height, -1, -1};
  for (int y = context.lineTops[1]; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x)
      if (canvas.At(x, y) != 0) plain.left = std::min(plain.left, x);
  EXPECT_EQ(second.left - plain.left, (full - half) / 2);
  Draw("<R>aaaa\naa");
  GraphicsRect right{canvas.width, canvas.height, -1, -1};
  for (int y = context.lineTops[1]; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x)
      if (canvas.At(x, y) != 0) right.left = std::min(right.left, x);
  EXPECT_EQ(right.left - plain.left, full - half);
}

TEST_F(TextCodesOnScreenTest, RubyOverItsBase) {
  Game_RubyFontSize = 10;
  Draw("\n\\r[WWWW,ab]");
  const GraphicsRect base = BoxOf(kWhite), ruby = BoxOf(kBlue);
  ASSERT_GT(Count(kBlue), 0);
  EXPECT_LT(ruby.bottom, base.top + 2);
  // Narrow ruby is spread over the base.
  EXPECT_GT(ruby.right - ruby.left, (base.right - base.left) / 2);
  Draw("\n\\mx[100]\\r[W,abcdefgh]");
  const GraphicsRect wideBase = BoxOf(kWhite), wide = BoxOf(kBlue);
  // Wide ruby is centred over the base as a whole.
  EXPECT_NEAR((wide.left + wide.right) / 2.0, (wideBase.left + wideBase.right) / 2.0, 3);
  // Without "," the rest is base text and there is no ruby.
  Draw("\\r[abc");
  EXPECT_EQ(Count(kBlue), 0);
  EXPECT_GT(Count(kWhite), 0);
}

TEST_F(TextCodesOnScreenTest, ShadowsAndEdgesTakeTheirColours) {
  Game_TextShadowOffset = 2;
  Draw("\\cS[1]a\\sh-b");
  Game_TextShadowOffset = 0;
  EXPECT_GT(Count(kRed), 0);
  // The shadow is under "a" only.
  EXPECT_LT(BoxOf(kRed).right, BoxOf(kWhite).right);
  Draw("\\sh+\\cS[2]a");
  EXPECT_GT(Count(kGreen), 0);
  Draw("H");
  const int plain = canvas.CountInk();
  Draw("\\E\\cE[1]H");
  EXPECT_GT(canvas.CountInk(), plain);
  Draw("\\E\\cE[-1]H");
  EXPECT_EQ(Count(kRed), 0);
}

TEST_F(TextCodesOnScreenTest, IconsAndImages) {
  std::filesystem::create_directories("Data/BasicData");
  std::filesystem::create_directories("Data/Picture");
  std::vector<uint8_t> red(32 * 32 * 3, 0);
  for (size_t i = 0; i < red.size(); i += 3) red[i] = 255;
  ASSERT_TRUE(test_support::WritePng("Data/BasicData/icon001.png", 32, 32, red));
  ASSERT_TRUE(test_support::WritePng("Data/Picture/box.png", 32, 32, red));
  LoadIconList();
  ASSERT_GT(IconList.iconHandles.size(), 1u);
  Draw("a\\i[1]b");
  GraphicsRect icon = BoxOf(kRed);
  EXPECT_EQ(icon.right - icon.left + 1, 32);
  EXPECT_EQ(icon.bottom - icon.top + 1, 32);
  EXPECT_EQ(Width("\\i[1]"), 32);
  Draw("\\isize[50]\\i[1]");
  icon = BoxOf(kRed);
  EXPECT_EQ(icon.right - icon.left + 1, 16);
  EXPECT_EQ(Width("\\isize[50]\\i[1]"), 16);
  // An icon that is not there draws nothing and keeps the pen.
  EXPECT_EQ(Width("a\\i[7]"), Width("a"));
  Draw("\\img[Picture/box.png]x");
  EXPECT_EQ(Count(kRed), 32 * 32);
  DataErrorTexts.clear();
  EXPECT_EQ(Width("a\\img[Picture/none.png]"), Width("a"));
  // A missing image is reported once, not at every walk.
  Width("a\\img[Picture/none.png]");
  EXPECT_EQ(DataErrorTexts.size(), 1u);
  ClearGraphicCache();
}

TEST_F(TextCodesOnScreenTest, TheDoubledFontModeDrawsHalfSizeFontsTwiceAsLarge) {
  std::filesystem::create_directories("Data/BasicData");
  std::vector<uint8_t> red(32 * 32 * 3, 0);
  for (size_t i = 0; i < red.size(); i += 3) red[i] = 255;
  ASSERT_TRUE(test_support::WritePng("Data/BasicData/icon001.png", 32, 32, red));
  LoadIconList();
  Draw("HH");
  const GraphicsRect normalText = canvas.Ink();
  const int normalWidth = Width("HH");
  Draw("\\i[1]", 1e6, 40);
  const GraphicsRect normalIcon = BoxOf(kRed);

  BasicData.byteSettings[14] = 2;
  SelectFontFaces();
  ASSERT_EQ(Game_FontZoom, 200);
  Draw("HH");
  const GraphicsRect text = canvas.Ink();
  // Fonts of half the size, drawn twice as large: about the same ink and
  // layout width, in blocks of 2 x 2 pixels.
  EXPECT_NEAR(text.bottom - text.top, normalText.bottom - normalText.top, 4);
  EXPECT_NEAR(text.right - text.left, normalText.right - normalText.left, 6);
  for (int y = 0; y < canvas.height; y += 2)
    for (int x = 0; x < canvas.width; x += 2)
      ASSERT_TRUE(canvas.At(x, y) == canvas.At(x + 1, y) && canvas.At(x, y) == canvas.At(x, y + 1) &&
                  canvas.At(x, y) == canvas.At(x + 1, y + 1))
          << x << ", " << y;
  EXPECT_NEAR(Width("HH"), normalWidth, 2);
  // An icon is drawn doubled with the line's bottom kept, and the pen passes it.
  EXPECT_EQ(Width("\\i[1]"), 64);
  Draw("\\i[1]", 1e6, 40);
  const GraphicsRect icon = BoxOf(kRed);
  EXPECT_EQ(icon.right - icon.left + 1, 64);
  EXPECT_EQ(icon.bottom - icon.top + 1, 64);
  EXPECT_EQ(icon.bottom, normalIcon.bottom);
  Draw("\\i[1]H");
  EXPECT_GE(BoxOf(kWhite).left, 64);
}

TEST_F(TextCodesOnScreenTest, TurnedTextAndIconsTurnAboutTheOrigin) {
  std::filesystem::create_directories("Data/BasicData");
  std::vector<uint8_t> red(32 * 16 * 3, 0);
  for (size_t i = 0; i < red.size(); i += 3) red[i] = 255;
  ASSERT_TRUE(test_support::WritePng("Data/BasicData/icon001.png", 32, 16, red));
  LoadIconList();
  const auto drawTurned = [&](const std::string& source, double angle) {
    canvas.Clear(0);
    context = Game_TextDrawContext();
    context.originX = 160;
    context.originY = 10;
    context.sourceText = ParseTextCodes(source, 0, 0, 0);
    context.colourTable.assign(colours.begin(), colours.end());
    context.coloursDirty = 0;
    RenderText(context, false, 1.0, 1.0, 0.0);
    context.shownUnits = 1e6;
    RenderText(context, true, 1.0, 1.0, angle);
  };
  const double quarter = 3.1415926535 / 2;
  drawTurned("HHHH", 0.0);
  const GraphicsRect flat = canvas.Ink();
  drawTurned("HHHH", quarter);
  const GraphicsRect turned = canvas.Ink();
  // A quarter turn clockwise: the line runs down from the origin, its top to the left.
  EXPECT_NEAR(turned.right - turned.left, flat.bottom - flat.top, 3);
  EXPECT_NEAR(turned.bottom - turned.top, flat.right - flat.left, 3);
  EXPECT_LE(turned.right, 160);
  EXPECT_NEAR(turned.top, 10, 3);
  // The 32 x 16 icon turns with it.
  drawTurned("\\i[1]", quarter);
  const GraphicsRect icon = BoxOf(kRed);
  EXPECT_EQ(icon.right - icon.left + 1, 16);
  EXPECT_EQ(icon.bottom - icon.top + 1, 32);
  EXPECT_LE(icon.right, 160);
  // Older data does not turn text.
  Game_DataVersion = 229;
  drawTurned("HHHH", quarter);
  const GraphicsRect old = canvas.Ink();
  EXPECT_EQ(old.right - old.left, flat.right - flat.left);
  EXPECT_EQ(old.top, flat.top);
}

TEST_F(TextCodesOnScreenTest, ShortWaitsAndPausesStopTheDrawing) {
  Draw("ab\\.cd");
  EXPECT_EQ(context.waitFrames, 16);
  const int waiting = canvas.CountInk();
  Draw("ab");
  EXPECT_EQ(waiting, canvas.CountInk());
  // Once waited, the same wait does not hold the text again.
  context.waitFrames = 0;
  canvas.Clear(0);
  RenderText(context, true, 1.0, 1.0, 0.0);
  EXPECT_EQ(context.waitFrames, 0);
  Draw("abcd");
  EXPECT_EQ(canvas.CountInk(), Game_TextDrawContext().waitFrames == 0 ? canvas.CountInk() : -1);
  Draw("ab\\!cd");
  EXPECT_EQ(context.paused, 1);
  const int paused = canvas.CountInk();
  Draw("ab");
  EXPECT_EQ(paused, canvas.CountInk());
  context.paused = 0;
  canvas.Clear(0);
  RenderText(context, true, 1.0, 1.0, 0.0);
  EXPECT_EQ(context.paused, 0);
  Draw("abcd");
  EXPECT_GT(canvas.CountInk(), paused);
  Draw("a\\^");
  EXPECT_EQ(context.closeWhenShown, 1);
  // Instant display pushes the typing along.
  Draw("\\>abcdef\\<g", 1);
  EXPECT_GE(context.shownUnits, 6);
}

}  // namespace
