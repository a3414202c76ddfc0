// Font handles, system faces, the glyph cache, layout and the draw and width
// entry points, in software mode under Wine with IPAGothic standing in for
// the Japanese faces.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Core/ASyncLoad.h"
#include "Core/Log.h"
#include "Font/Font.h"
#include "Font/FontDraw.h"
#include "Font/FontGlyphCache.h"
#include "Font/FontLayout.h"
#include "Graphics/Mask.h"
#include "Support/FontTestSupport.h"
#include "Support/TestSupport.h"
#include "Windows/FontWin.h"

namespace {

// Drives the font library from handle creation down to single cache cells, mostly by comparing two
// ways to reach the same result: two pictures, or a width and the sum of its advances. The local
// Font type owns one handle for a test's length, Extent and Advance measure through the library's
// core, and canvases collect the ink. Library state is shared by the tests, so those that change
// the default font, blend mode, draw area, mask or cache size put it back before they end. The
// picture tests at the end compare whole images with stored ones.
const test_support::Watchdog g_watchdog;
::testing::Environment* const g_library = ::testing::AddGlobalTestEnvironment(
    new font_test::LibraryEnvironment([] { return Library_Initialize(); }));

constexpr char kGothic[] = u8"ＭＳ ゴシック";
// The char set also settles how narrow text is decoded: 7 gives code format 65001, while 1 gives
// 932.
constexpr int kUtf8 = 7;
const uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000;

// Owns a font handle for the length of a scope. Pass it by reference, since a copy would delete
// the same handle a second time in its destructor.
struct Font {
  int handle;
  Font(int size, int type, int edge = 1, const char* name = kGothic, int charSet = kUtf8)
      : handle(CreateFontToHandle(name, size, 6, type, charSet, edge, 0, -1)) {
    // A constructor can't hold a fatal ASSERT, because that returns from a void function. A failed
    // creation is therefore reported here and the test runs on with a negative handle.
    EXPECT_GE(handle, 0);
  }
  ~Font() { Handle_Delete(handle); }
  // Looks the entry up on each use instead of keeping the pointer, so it still finds the right one
  // after Font_RecreateAll.
  FontHandleEntry* operator->() const { return Font_GetEntry(handle); }
  int Width(const char* text) const { return Font_GetStringWidthWithHandle(text, -1, handle, 0); }
};

// Size of a text laid out by the core.
std::pair<int, int> Extent(const Font& font, const wchar_t* text, int vertical = 0) {
  FontDrawRequest q;
  q.text = text;
  q.font = Font_GetEntry(font.handle);
  q.vertical = vertical;
  // Starting at 0 makes a call that fills in nothing show up as an extent of 0, 0.
  int w = 0, h = 0;
  Font_DrawStringCore(q, &w, &h);
  return {w, h};
}

int Advance(const Font& font, uint32_t code) {
  FontHandleEntry* holder;
  int x, y;
  // Goes past the string layout, so the result is the glyph's own advance without the font's
  // spacing. A glyph that can't be had gives -1, which makes the sums built on it fail.
  const FontCachedGlyph* glyph = Font_GetGlyph(Font_GetEntry(font.handle), code, 0, &holder, &x, &y, 1, 0);
  return glyph ? glyph->advance : -1;
}

// ---- Manager and handles ------------------------------------------------------

TEST(FontManager, StartLogsAndDefaultFontExists) {
  EXPECT_GE(font_test::CountInLog(u8"フォントの初期化を行います"), 1);
  EXPECT_GE(font_test::CountInLog(u8"\tフォントの初期化は正常に終了しました"), 1);
  EXPECT_EQ(Font_CheckHandle(Font_DefaultHandle), 1);
  wchar_t name[256];
  ASSERT_EQ(Font_GetState(name, nullptr, nullptr, Font_DefaultHandle, nullptr, nullptr, nullptr, nullptr), 0);
  // No face name asked: the system's stand-in for the default face, under its own name.
  EXPECT_EQ(std::wstring(name), L"ＭＳ ゴシック");
}

// The rows run in order and lean on each other: each setter first moves one value away from its
// default and then sends -1 to bring it back. The defaults are size 16, thickness 6 and type 0.
TEST(FontManager, DefaultSettersMapMinusOneAndRebuildOnChange) {
  struct Case {
    int (*set)(int);
    int value;
    int size, thickness, type;
  };
  // Puts the type at its default first, since the size and thickness rows expect type 0.
  Font_SetDefaultType(-1);
  const Case cases[] = {{Font_SetDefaultSize, 20, 20, 6, 0},    {Font_SetDefaultSize, -1, 16, 6, 0},
                        {Font_SetDefaultThickness, 3, 16, 3, 0}, {Font_SetDefaultThickness, -1, 16, 6, 0},
                        {Font_SetDefaultType, 1, 16, 6, 1},      {Font_SetDefaultType, -1, 16, 6, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.set(c.value), 0);
    int size, thickness, type;
    Font_GetState(nullptr, &size, &thickness, Font_DefaultHandle, &type, nullptr, nullptr, nullptr);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(thickness, c.thickness);
    EXPECT_EQ(type, c.type);
  }
  // The same char set keeps the font; another one rebuilds it even with face, size and type unchanged.
  int charSet;
  Font_GetState(nullptr, nullptr, nullptr, Font_DefaultHandle, nullptr, &charSet, nullptr, nullptr);
  // This is the real handle behind the default font, so comparing it before and after tells a kept
  // font from a rebuilt one. The constant Font_DefaultHandle stays the same through both.
  const int before = Font_GetDefaultHandle();
  Font_SetDefaultNameW(L"", charSet);
  EXPECT_EQ(Font_GetDefaultHandle(), before);
  // Counts on the starting char set not being 1; otherwise nothing would change and the handle
  // would be kept.
  Font_SetDefaultNameW(L"", 1);
  EXPECT_NE(Font_GetDefaultHandle(), before);
  Font_SetDefaultNameW(L"", kUtf8);
  // An edge size above 1 adds the edge bit.
  Font_SetDefaultState(L"", 16, 6, FONTTYPE_ANTIALIASING_8X8, kUtf8, 2, 0);
  int type, edge;
  Font_GetState(nullptr, nullptr, nullptr, Font_DefaultHandle, &type, nullptr, &edge, nullptr);
  EXPECT_EQ(type, FONTTYPE_ANTIALIASING_EDGE_8X8);
  EXPECT_EQ(edge, 2);
  // Returns every value to its default, so that later tests which draw with the default font start
  // from the same one.
  Font_SetDefaultState(L"", -1, -1, -1, kUtf8, -1, 0);
  Font_GetState(nullptr, nullptr, nullptr, Font_DefaultHandle, &type, nullptr, &edge, nullptr);
  EXPECT_EQ(type, FONTTYPE_NORMAL);
}

TEST(FontManager, AccessorsRefuseBadHandles) {
  const int bad = 0x20000000 | 5;  // kind 8, never issued
  // A negative value, a font handle whose number was never given out, and a small number without
  // any kind bits. The check answers 0 for them, the other accessors -1.
  for (int handle : {-1, bad, 12345}) {
    EXPECT_EQ(Font_CheckHandle(handle), 0);
    EXPECT_EQ(Font_GetSize(handle), -1);
    EXPECT_EQ(Font_GetSpace(handle), -1);
    EXPECT_EQ(Font_SetSpace(1, handle), -1);
    EXPECT_EQ(Font_IsTextureCached(handle), -1);
    EXPECT_EQ(Font_GetCharCodeFormat(handle), -1);
  }
}

TEST(FontManager, CharSetSelectsTheCodeFormatOfNarrowText) {
  Font sjis(16, FONTTYPE_NORMAL, 1, kGothic, 1), utf8(16, FONTTYPE_NORMAL);
  EXPECT_EQ(Font_GetCharCodeFormat(sjis.handle), 932);
  EXPECT_EQ(Font_GetCharCodeFormat(utf8.handle), 65001);
  // The four bytes are the same two characters in Shift_JIS, which a font with char set 1 expects.
  EXPECT_EQ(sjis.Width("\x93\xfa\x96\x7b"), utf8.Width(u8"日本"));
  // Changes how an existing font reads narrow text, without making the font anew; the next line
  // gives the same handle UTF-8.
  Font_SetCharCodeFormat(65001, sjis.handle);
  EXPECT_EQ(Font_GetCharCodeFormat(sjis.handle), 65001);
  EXPECT_EQ(sjis.Width(u8"日本"), utf8.Width(u8"日本"));
}

TEST(FontManager, ImageCharactersAreLimitedAndReplaced) {
  Font font(16, FONTTYPE_NORMAL);
  const int graph = CreateDrawableGraph(8, 8, 0);
  wchar_t character[2] = {0, 0};
  // Fills the table with distinct codes from 0x100 up. The second element of `character` stays 0
  // and ends the string.
  for (int i = 0; i < Font_ImageCharMax; ++i) {
    character[0] = static_cast<wchar_t>(0x100 + i);
    ASSERT_EQ(Font_AddImageCharW(font.handle, character, graph, 0, 0, 9), 0);
  }
  // A code not yet in the table, so it needs a free place and is refused.
  character[0] = 0x400;
  EXPECT_EQ(Font_AddImageCharW(font.handle, character, graph, 0, 0, 9), -1);
  // This code is already in the table. Its entry is replaced in place, which works even when the
  // table is full and leaves the count alone.
  character[0] = 0x100;
  EXPECT_EQ(Font_AddImageCharW(font.handle, character, graph, 1, 2, 11), 0);
  EXPECT_EQ(font->imageCharCount, Font_ImageCharMax);
  EXPECT_EQ(font->imageChars[0].advance, 11);
  EXPECT_EQ(font->imageChars[0].width, 8);
  // 11 for the replaced character and 9 for its neighbour. The width of 8 comes from the graph and
  // plays no part in the sum.
  EXPECT_EQ(Font_GetNStringWidthW(L"\x100\x101", 0, -1, font.handle, 0), 20);
  DeleteGraphHandle(graph);
}

TEST(FontManager, AsynchronousCreationCompletesOnFirstUse) {
  // The flag is on for this one creation only, so the calls after it run as usual. The handle is
  // valid at once, and the first question about the font must wait for the load to end.
  ASyncLoad_SetUseFlag(1);
  const int handle = CreateFontToHandle(kGothic, 20, 6, FONTTYPE_ANTIALIASING_8X8, kUtf8, 1, 0, -1);
  ASyncLoad_SetUseFlag(0);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(Font_GetSize(handle), 20);
  EXPECT_GT(Font_GetStringWidthWithHandle("AB", -1, handle, 0), 0);
  Handle_Delete(handle);
}

TEST(FontManager, RecreationKeepsHandlesAndSettingsButNotImageCharacters) {
  Font font(18, FONTTYPE_EDGE, 2);
  Font_SetSpace(3, font.handle);
  Font_SetLineSpace(30, font.handle);
  const int graph = CreateDrawableGraph(8, 8, 0);
  Font_AddImageCharW(font.handle, L"\x263A", graph, 0, 0, 8);
  int32_t lost = -1;
  // Begins at -1 so that the 0 checked next can only have come from Font_SetLostFlag. Recreation
  // then sets it to 1.
  Font_SetLostFlag(font.handle, &lost);
  EXPECT_EQ(lost, 0);
  // Taken with the spacing of 3 in force, so the same width afterwards shows that both glyphs and
  // spacing came back.
  const int width = font.Width("AB");
  ASSERT_EQ(Font_RecreateAll(), 0);
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(Font_CheckHandle(font.handle), 1);
  EXPECT_EQ(Font_GetSize(font.handle), 18);
  EXPECT_EQ(Font_GetSpace(font.handle), 3);
  EXPECT_EQ(font->lineSpacing, 30);
  // Image characters are dropped by a recreation, so whoever added them has to add them again.
  EXPECT_EQ(font->imageCharCount, 0);
  EXPECT_EQ(font.Width("AB"), width);
  EXPECT_EQ(Font_CheckHandle(Font_DefaultHandle), 1);
  DeleteGraphHandle(graph);
}

TEST(FontManager, DumpNamesTypeAndMetrics) {
  Font font(16, FONTTYPE_ANTIALIASING_EDGE_8X8, 2);
  Font_DumpAll();
  char expected[160];
  std::snprintf(expected, sizeof expected,
                "Handle:0x%08x IsFontFile:false FontName:%s FontType:FONTTYPE_ANTIALIASING_EDGE_8X8 Size:16 "
                "Thickness:6 Height:%d",
                font.handle, kGothic, font->height);
  // The line holds the handle's value, which makes it unlike the lines of other fonts, so exactly
  // one match is expected.
  EXPECT_EQ(font_test::CountInLog(expected), 1);
}

// ---- System faces --------------------------------------------------------------

TEST(FontSystem, InstalledFacesAreCountedByName) {
  EXPECT_EQ(Font_CountInstalledByName("IPAGothic", -1), 1);
  EXPECT_EQ(Font_CountInstalledByName("IPAGothic", 1), 1);
  EXPECT_EQ(Font_CountInstalledByName("No Such Face Here", -1), 0);
  // Room for eight names of 64 bytes each; the first name starts at the beginning of the buffer.
  char names[64 * 8];
  EXPECT_GE(Font_EnumFontNames(names, 8, 0, 1, -1, "IPAGothic", 0), 1);
  EXPECT_STREQ(names, "IPAGothic");
}

TEST(FontSystem, MetricsFollowTheFaceAndItsLeading) {
  for (int type : {FONTTYPE_NORMAL, FONTTYPE_ANTIALIASING_8X8}) {
    Font font(16, type);
    // The second pass makes glyphs without leading as high as asked.
    EXPECT_GE(font->leading, 0);
    // Allows 15 to 19 for a size of 16, because the face and its rounding decide the exact height.
    EXPECT_NEAR(font->height - font->leading, 17, 2) << type;
    EXPECT_GT(font->baseLine, 10);
    EXPECT_LT(font->baseLine, font->height);
    // A width in multiples of 8 lets a row of one-bit pixels fill whole bytes.
    EXPECT_EQ(font->cellWidth % 8, 0);
    EXPECT_EQ(font->textureCache, 0);
  }
}

TEST(FontSystem, KerningPairsAreSorted) {
  Font font(24, FONTTYPE_NORMAL, 1, "IPAPGothic");
  // Starts at 1 because each pair is compared with the one before; with no pair or a single one
  // there is nothing to check. The sort key is the first code in the high half and the second in
  // the low half, so A then B is 0x00410042. Equal keys are allowed.
  for (uint32_t i = 1; i < font->kerningCount; ++i) {
    const FontKerningPair &a = font->kerning[i - 1], &b = font->kerning[i];
    EXPECT_LE(static_cast<uint32_t>(a.first) * 65536u + a.second, static_cast<uint32_t>(b.first) * 65536u + b.second);
  }
}

// Wine offers no face without outlines here: a font is switched to text output as such a face would be.
TEST(FontSystem, TextOutputModeDrawsThroughTheDibWithoutAntialiasing) {
  Font font(16, FONTTYPE_ANTIALIASING_EDGE, 1);
  FontHandleEntry* entry = Font_GetEntry(font.handle);
  entry->system.textOutMode = 1;
  FontLoadParams params{};
  ASSERT_EQ(Font_CreateTextOutDib_Platform(&params, entry, 0), 0);
  // Making the text output bitmap takes the antialiasing out of the type but keeps the edge.
  EXPECT_EQ(entry->type, FONTTYPE_EDGE);
  // The cache was set up for the antialiased type. It has to be set up again after the type
  // changes and before the first draw.
  Font_ResetCache(entry);
  font_test::Canvas canvas(80, 30);
  Font_DrawStringWithHandle(2, 2, u8"A日", kWhite, font.handle, kRed, 0);
  const GraphicsRect ink = canvas.Ink();
  EXPECT_GT(canvas.CountInk(), 60);
  EXPECT_GT(ink.right - ink.left, 20);
  EXPECT_EQ(font.Width(u8"A日"), Advance(font, 'A') + Advance(font, 0x65E5));
}

// ---- Glyph cache ------------------------------------------------------------------

TEST(FontGlyphCache, SlotCountsFollowTheCellSize) {
  Font automatic(16, FONTTYPE_NORMAL);
  const int c = automatic->cellSize;
  // A fixed number of pixels is shared out among square cells, with at least 20 slots. A cell of
  // 32 gives 327680 / 1024 = 320; a cell of 128 comes to just 20, and larger ones stay there.
  EXPECT_EQ(automatic->slotCount, std::max(20, 0x50000 / (c * c)));
  // A global setting that is read when a font is created, so it is set just before the constructor
  // and put back to 0, the automatic count, right after it.
  Font_SetCacheCharCount(170);
  Font counted(16, FONTTYPE_ANTIALIASING_EDGE_8X8, 2);
  Font_SetCacheCharCount(0);
  EXPECT_EQ(counted->slotCount, 170);
  // Edge fonts lay out with the taller, even height.
  EXPECT_EQ(counted->height % 2, 0);
  EXPECT_EQ(counted->softBits, 8);
  EXPECT_EQ(automatic->softBits, 1);
}

// A one-pixel glyph rasterised into an edge font's cell: the brush's stamp
// around it. Past 4 the brush is a filled midpoint circle: rows of 11, 11,
// 11, 9, 7 and 5 pixels for 5.
TEST(FontGlyphCache, EdgeBrushesStampTheirShapes) {
  struct Case {
    int edge, stamped;
  };
  // For edge 5 the middle row has 11 pixels and each side has 11 + 11 + 9 + 7 + 5 = 43, so the
  // stamp is 11 + 2 * 43 = 97. The glyph's own pixel keeps its value, which leaves 96.
  for (const Case& c : {Case{1, 4}, Case{2, 20}, Case{3, 28}, Case{4, 68}, Case{5, 96}}) {
    Font font(16, FONTTYPE_EDGE, c.edge);
    FontCachedGlyph* slot = &font->slots[0];
    const uint8_t bit = 0x80;
    ASSERT_EQ(Font_RenderGlyphToCache(Font_GetEntry(font.handle), slot, 0x41, 0, 0, FontSource_Bits, &bit, 1, 1, 1,
                                      0, 0, 1, 1), 0);
    const uint8_t* cell = Font_SoftCell(Font_GetEntry(font.handle), slot);
    int glyph = 0, edge = 0;
    // An edge font without antialiasing uses one byte per pixel: 1 for the glyph, 2 for the edge.
    // Counting over the whole cell also finds pixels stamped outside the brush.
    for (int i = 0; i < font->softPitch * font->cellSize; ++i) glyph += cell[i] == 1, edge += cell[i] == 2;
    EXPECT_EQ(glyph, 1) << c.edge;
    EXPECT_EQ(edge, c.stamped) << c.edge;
    // The glyph is moved right and down by the edge size so that the stamp has room on all sides.
    // Width and advance grow by twice the edge: 1 becomes 11 for edge 5.
    EXPECT_EQ(cell[c.edge * font->softPitch + c.edge], 1);
    EXPECT_EQ(slot->width, 1 + 2 * c.edge);
    EXPECT_EQ(slot->advance, 1 + 2 * c.edge);
    if (c.edge == 1) {
      // A cross on the software path: the diagonals stay empty.
      EXPECT_EQ(cell[0], 0);
      EXPECT_EQ(cell[1], 2);
    }
  }
}

TEST(FontGlyphCache, SupersampledCountsBecomeLevels) {
  Font font(16, FONTTYPE_ANTIALIASING_4X4);
  // 4 x 4 source pixels, the left half set: one output pixel at level 8 (stored 7).
  const uint8_t bits[4] = {0xC0, 0xC0, 0xC0, 0xC0};
  FontCachedGlyph* slot = &font->slots[0];
  // The samples shrink by 4 each way, so 4 x 4 become one pixel and the advance of 16 becomes 4.
  // Eight of the 16 samples are set, and the cell holds the level less 1.
  ASSERT_EQ(Font_RenderGlyphToCache(Font_GetEntry(font.handle), slot, 0x42, 0, 0, FontSource_Bits4x, bits, 4, 4, 1,
                                    0, 0, 16, 1), 0);
  EXPECT_EQ(Font_SoftCell(Font_GetEntry(font.handle), slot)[0], 7);
  EXPECT_EQ(slot->width, 1);
  EXPECT_EQ(slot->advance, 4);
  // A two-level source is refused by an antialiased cache.
  EXPECT_EQ(Font_RenderGlyphToCache(Font_GetEntry(font.handle), slot, 0x42, 0, 0, FontSource_Bits, bits, 1, 1, 1, 0,
                                    0, 1, 1), -1);
}

// In the software cache 16 x 16 samples give the same 16 levels as 8 x 8: the same glyphs and edges, finer sampled.
TEST(FontGlyphCache, SixteenBySixteenLooksLikeEightByEight) {
  Font eight(16, FONTTYPE_ANTIALIASING_EDGE_8X8, 2), sixteen(16, FONTTYPE_ANTIALIASING_EDGE_16X16, 2);
  font_test::Canvas a(120, 30), b(120, 30);
  SetActiveDrawScreen(a.graph);
  Font_DrawStringWithHandle(2, 2, u8"Aあ", kWhite, eight.handle, kRed, 0);
  SetActiveDrawScreen(b.graph);
  Font_DrawStringWithHandle(2, 2, u8"Aあ", kWhite, sixteen.handle, kRed, 0);
  const GraphicsRect ia = a.Ink(), ib = b.Ink();
  EXPECT_NEAR(ia.left, ib.left, 1);
  EXPECT_NEAR(ia.right, ib.right, 1);
  EXPECT_NEAR(ia.top, ib.top, 1);
  EXPECT_NEAR(ia.bottom, ib.bottom, 1);
  // Finer samples may push a pixel on the rim over or under the lowest level, so the ink may
  // differ by a tenth and the bounds by one pixel.
  EXPECT_NEAR(a.CountInk(), b.CountInk(), a.CountInk() / 10);
  EXPECT_EQ(eight.Width(u8"Aあ"), sixteen.Width(u8"Aあ"));
}

TEST(FontGlyphCache, OtherIndexEvictsItsOldestEntry) {
  // Asks for the most slots, so that the other index, not the slots, is what runs out first. The
  // ASSERT below makes sure of it.
  Font_SetCacheCharCount(Font_SlotMax);
  Font font(8, FONTTYPE_NORMAL);
  Font_SetCacheCharCount(0);
  FontHandleEntry* entry = Font_GetEntry(font.handle);
  ASSERT_GT(entry->slotCount, Font_OtherIndexMax);
  // Codes from 0x20000 up lie beyond codeIndex and go into the other index. The loop runs one past
  // its limit, and the glyphs have no pixels because only the bookkeeping matters.
  for (int i = 0; i <= Font_OtherIndexMax; ++i)
    Font_RenderGlyphToCache(entry, &entry->slots[i], 0x20000 + i, 0, 1, FontSource_Bits, nullptr, 0, 0, 0, 0, 0, 8, 1);
  EXPECT_EQ(entry->otherCount, Font_OtherIndexMax);
  // The last insertion pushes out the first entry: its slot is marked free and the rest move down,
  // so slots[1] now leads.
  EXPECT_EQ(entry->slots[0].valid, 0);
  EXPECT_EQ(entry->otherIndex[0], &entry->slots[1]);
}

TEST(FontGlyphCache, MoreDistinctCharactersThanSlotsStillDraw) {
  // Eight slots for a text of 22 different characters, 15 kana and 7 letters. Slots are reused
  // within one draw, and a glyph must reach the screen before its slot is taken, or the two
  // pictures would differ.
  Font_SetCacheCharCount(8);
  Font small(16, FONTTYPE_ANTIALIASING_8X8);
  Font_SetCacheCharCount(0);
  Font large(16, FONTTYPE_ANTIALIASING_8X8);
  const char* text = u8"あいうえおかきくけこさしすせそABCDEFG";
  font_test::Canvas a(400, 24), b(400, 24);
  SetActiveDrawScreen(a.graph);
  Font_DrawStringWithHandle(0, 0, text, kWhite, small.handle, 0, 0);
  SetActiveDrawScreen(b.graph);
  Font_DrawStringWithHandle(0, 0, text, kWhite, large.handle, 0, 0);
  EXPECT_GT(a.CountInk(), 500);
  EXPECT_TRUE(a.Rgb() == b.Rgb());
}

TEST(FontGlyphCache, VariationSelectorJoinsItsBaseCharacter) {
  Font font(16, FONTTYPE_NORMAL);
  // The last two units are the surrogate pair of U+E0100: 0x10000 + 0x340 * 0x400 + 0x100.
  const wchar_t plain[] = L"\x845B", selected[] = L"\x845B\xDB40\xDD00";
  EXPECT_EQ(Extent(font, selected).first, Extent(font, plain).first);
  int count = 0;
  uint32_t codes[4], selectors[4];
  ASSERT_EQ(Font_CacheString(Font_GetEntry(font.handle), selected, -1, codes, selectors, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(selectors[0], 0xE0100u);
  // The base character alone would fit codeIndex, but together with a selector it is kept in the
  // other index, apart from the plain form.
  EXPECT_EQ(font->otherCount, 1);
}

// ---- Layout --------------------------------------------------------------------------

TEST(FontLayout, WidthsAreTheSumOfAdvancesAndSpacing) {
  Font font(16, FONTTYPE_ANTIALIASING_8X8);
  const int sum = Advance(font, 'H') + Advance(font, 'i') + Advance(font, 0x65E5);
  EXPECT_EQ(font.Width(u8"Hi日"), sum);
  std::printf("width of \"Hi日\": %d = %d + %d + %d\n", sum, Advance(font, 'H'), Advance(font, 'i'),
              Advance(font, 0x65E5));
  Font_SetSpace(5, font.handle);
  // Spacing follows each character, the last one too: three characters add 15, not 10.
  EXPECT_EQ(font.Width(u8"Hi日"), sum + 3 * 5);
  Font_SetSpace(0, font.handle);
  // Two lines: the longer line's width; one line height plus one line spacing.
  const auto two = Extent(font, L"A\nBB");
  EXPECT_EQ(two.first, Extent(font, L"BB").first);
  // Until a line spacing is set, a line steps by the height less the leading.
  EXPECT_EQ(two.second, 2 * (font->height - font->leading));
  Font_SetLineSpace(40, font.handle);
  // The first line now steps by 40, while the last line still counts with its own height.
  EXPECT_EQ(Extent(font, L"A\nBB").second, font->height - font->leading + 40);
  // Spaces advance and draw nothing.
  font_test::Canvas canvas(100, 30);
  EXPECT_GT(Font_GetNStringWidthW(L" \x3000", 0, -1, font.handle, 0), 0);
  Font_DrawNStringWithHandleW(0, 0, L" \x3000", -1, kWhite, font.handle, 0, 0);
  EXPECT_EQ(canvas.CountInk(), 0);
  // Measuring caches the glyphs.
  EXPECT_TRUE(font->codeIndex[0x65E5].cached);
}

TEST(FontLayout, VerticalLinesGoRightToLeft) {
  Font font(16, FONTTYPE_NORMAL);
  font_test::Canvas first(80, 80), second(80, 80);
  SetActiveDrawScreen(first.graph);
  Font_DrawNStringWithHandleW(40, 0, L"\x3042", -1, kWhite, font.handle, 0, 1);
  SetActiveDrawScreen(second.graph);
  Font_DrawNStringWithHandleW(40, 0, L"\x3042\n\x3044", -1, kWhite, font.handle, 0, 1);
  const GraphicsRect a = first.Ink(), both = second.Ink();
  // The second column lies to the left of the first, and the first keeps its place, as the equal
  // right edges show.
  EXPECT_LT(both.left, a.left - 8);
  EXPECT_EQ(both.right, a.right);
  // Through the scratch image (blend mode add) the lines land where the direct draw puts them.
  font_test::Canvas added(80, 80);
  // Adding at full strength to a black canvas gives the text's own colour, so the picture can be
  // compared pixel by pixel with the direct draw. The blend mode is global and is reset after the
  // draw.
  SetBlendModeAndParam(GraphicsBlend_Add, 255);
  Font_DrawNStringWithHandleW(40, 0, L"\x3042\n\x3044", -1, kWhite, font.handle, 0, 1);
  SetBlendModeAndParam(GraphicsBlend_None, 255);
  EXPECT_TRUE(added.Rgb() == second.Rgb());
  const auto size = Extent(font, L"\x3042\n\x3044", 1);
  // In vertical text the lines stack along the width, so the width is two line heights and the
  // height is the advance of a single character.
  EXPECT_EQ(size.first, 2 * (font->height - font->leading));
  EXPECT_EQ(size.second, Advance(font, 0x3042));
}

TEST(FontLayout, CrLfEndsALineLikeLf) {
  for (const int type : {FONTTYPE_NORMAL, FONTTYPE_ANTIALIASING_8X8}) {
    Font font(16, type);
    font_test::Canvas lf(80, 50), crlf(80, 50);
    SetActiveDrawScreen(lf.graph);
    Font_DrawNStringWithHandleW(0, 0, L"ab\ncd", -1, kWhite, font.handle, 0, 0);
    SetActiveDrawScreen(crlf.graph);
    Font_DrawNStringWithHandleW(0, 0, L"ab\r\ncd", -1, kWhite, font.handle, 0, 0);
    EXPECT_TRUE(crlf.Rgb() == lf.Rgb()) << "type " << type;
    // The carriage return must not add width either, which the pictures alone wouldn't show at the
    // end of a line.
    EXPECT_EQ(Extent(font, L"ab\r\ncd"), Extent(font, L"ab\ncd"));
  }
}

// A small plain face's "_" is thinner than a pixel: it still shows, as one row
// at the foot of the line.
TEST(FontLayout, ThinUnderscoreDraws) {
  Font font(12, FONTTYPE_NORMAL);
  font_test::Canvas canvas(60, 20);
  Font_DrawStringWithHandle(0, 0, "_", kWhite, font.handle, 0, 0);
  const GraphicsRect ink = canvas.Ink();
  ASSERT_GT(canvas.CountInk(), 0);
  // Bounds are inclusive, hence the + 1. The line may fall short of the full advance by two
  // pixels.
  EXPECT_GE(ink.right - ink.left + 1, Advance(font, '_') - 2);
  EXPECT_GE(ink.top, font->height / 2);
  EXPECT_LT(ink.bottom, font->height);
}

// ---- Draw and width entry points ------------------------------------------------------

TEST(FontDraw, EmptyAreaAndBadHandles) {
  Font font(16, FONTTYPE_NORMAL);
  font_test::Canvas canvas(64, 32, 0x123456);
  // Left equals right, so the area has no width. Drawing into it is a success that changes no
  // pixel, not an error.
  SetDrawAreaRect(10, 10, 10, 20);
  EXPECT_EQ(Font_DrawStringWithHandle(0, 0, "AB", kWhite, font.handle, 0, 0), 0);
  EXPECT_EQ(canvas.CountInk(0x123456), 0);
  SetDrawAreaRect(0, 0, 64, 32);
  // The log is shared by the whole run, so the test compares counts before and after. The bad draw
  // must add exactly one line.
  const int before = font_test::CountInLog(u8"フォントハンドル値が異常です");
  EXPECT_EQ(Font_DrawStringWithHandle(0, 0, "AB", kWhite, 0x20000123, 0, 0), -1);
  EXPECT_EQ(font_test::CountInLog(u8"フォントハンドル値が異常です"), before + 1);
  EXPECT_EQ(Font_GetStringWidthWithHandle("AB", -1, 0x20000123, 0), -1);
  EXPECT_EQ(canvas.CountInk(0x123456), 0);
}

TEST(FontDraw, TheMaskScreenKeepsMaskedPixels) {
  Font font(16, FONTTYPE_ANTIALIASING_8X8);
  font_test::Canvas canvas(64, 32, 0x101010);
  ASSERT_EQ(SetupMaskScreen(), 0);
  // A mask of 1 everywhere holds back every pixel although the call still returns 0; a mask of 0
  // lets the text through.
  ClearMaskScreenTo(1);
  EXPECT_EQ(Font_DrawStringWithHandle(0, 0, "AB", kWhite, font.handle, 0, 0), 0);
  EXPECT_EQ(canvas.CountInk(0x101010), 0);
  ClearMaskScreenTo(0);
  Font_DrawStringWithHandle(0, 0, "AB", kWhite, font.handle, 0, 0);
  EXPECT_GT(canvas.CountInk(0x101010), 20);
  // The mask belongs to the library, not to the canvas, and would otherwise go on masking the
  // draws of later tests.
  ReleaseMaskScreen();
}

TEST(FontDraw, BlendModesChooseDirectOrScratchDrawing) {
  Font font(16, FONTTYPE_NORMAL);
  font_test::Canvas canvas(64, 32, 0x202020);
  Font_DrawStringWithHandle(0, 0, "I", 0x808080, font.handle, 0, 0);
  int x = -1, y = 0;
  // Finds the first inked pixel in row order. It stays the probe point for the blended draws
  // below, which put the same letter in the same place.
  for (int i = 0; i < 64 * 32 && x < 0; ++i)
    if (canvas.At(i % 64, i / 64) != 0x202020u) x = i % 64, y = i / 64;
  ASSERT_GE(x, 0);
  EXPECT_EQ(canvas.At(x, y), 0x808080u);
  canvas.Clear(0x202020);
  SetBlendModeAndParam(GraphicsBlend_Add, 128);
  Font_DrawStringWithHandle(0, 0, "I", 0x808080, font.handle, 0, 0);
  SetBlendModeAndParam(GraphicsBlend_None, 255);
  EXPECT_EQ(canvas.At(x, y), 0x606060u);  // 0x20 + 0x80 * 128 / 255
  // A corner far from the letter: the scratch image's own background must not be blended in along
  // with the glyph.
  EXPECT_EQ(canvas.At(0, 31), 0x202020u);
  // A glyph colour equal to the scratch's key colour still shows.
  canvas.Clear(0xFFFFFF);
  SetBlendModeAndParam(GraphicsBlend_Alpha, 128);
  Font_DrawStringWithHandle(0, 0, "I", 0x000000, font.handle, 0x000001, 0);
  SetBlendModeAndParam(GraphicsBlend_None, 255);
  // Black text at half strength must darken the white probe point, while the corner stays white.
  EXPECT_NE(canvas.At(x, y), 0xFFFFFFu);
  EXPECT_EQ(canvas.At(0, 31), 0xFFFFFFu);
}

// Glyphs sit half the leading above the measured box: a draw through the
// scratch image (blend add) or the scaled path keeps the descender rows and
// the top rows that the direct draw gives.
TEST(FontDraw, ScratchDrawingKeepsEveryRowOfTheDirectDraw) {
  const struct {
    const char* face;
    int size;
  } cases[] = {{"DejaVu Sans", 30}, {"DejaVu Sans", 17}, {"IPAGothic", 30}, {kGothic, 24}};
  for (const auto& c : cases) {
    Font font(c.size, FONTTYPE_NORMAL, 1, c.face);
    font_test::Canvas direct(160, 80), added(160, 80), scaled(160, 80);
    SetActiveDrawScreen(direct.graph);
    // The accent reaches the top rows, and g, j and the underscore reach below the base line, so a
    // scratch image placed or sized wrongly would cut one of them.
    Font_DrawStringWithHandle(10, 20, "gjÉ_", kWhite, font.handle, 0, 0);
    SetActiveDrawScreen(added.graph);
    SetBlendModeAndParam(GraphicsBlend_Add, 255);
    Font_DrawStringWithHandle(10, 20, "gjÉ_", kWhite, font.handle, 0, 0);
    SetBlendModeAndParam(GraphicsBlend_None, 255);
    SetActiveDrawScreen(scaled.graph);
    // A scale of 1 takes the scaled path without changing the size, so the result can be compared
    // exactly.
    Font_DrawExtendStringFWithHandle(10, 20, 1.0, 1.0, "gjÉ_", kWhite, font.handle, 0, 0);
    const GraphicsRect ink = direct.Ink();
    // On a blank canvas the three pictures would agree for no good reason.
    ASSERT_LE(ink.left, ink.right) << c.face << " " << c.size;
    EXPECT_TRUE(direct.Rgb() == added.Rgb()) << c.face << " " << c.size << ": ink " << ink.top << "-" << ink.bottom
                                             << ", scratch " << added.Ink().top << "-" << added.Ink().bottom;
    EXPECT_TRUE(direct.Rgb() == scaled.Rgb()) << c.face << " " << c.size << ": scaled " << scaled.Ink().top << "-"
                                              << scaled.Ink().bottom;
  }
}

TEST(FontDraw, RotationWithoutTurnOrScalePlacesTheTopLeft) {
  Font font(16, FONTTYPE_ANTIALIASING_8X8);
  font_test::Canvas plain(120, 60), rotated(120, 60);
  SetActiveDrawScreen(plain.graph);
  Font_DrawStringWithHandle(30, 20, "Abc", kWhite, font.handle, 0, 0);
  SetActiveDrawScreen(rotated.graph);
  // The point 10, 5 inside the text is placed at 40, 25, so its top left comes to 30, 20, where
  // the plain draw starts.
  Font_DrawRotaStringWithHandle(40, 25, 1.0, 1.0, 10.0, 5.0, 0.0, kWhite, font.handle, 0, 0, "Abc");
  EXPECT_TRUE(plain.Rgb() == rotated.Rgb());
  // Scaled by 2: twice as wide.
  font_test::Canvas scaled(240, 80);
  Font_DrawExtendStringFWithHandle(0, 0, 2.0, 2.0, "Abc", kWhite, font.handle, 0, 0);
  const GraphicsRect a = plain.Ink(), b = scaled.Ink();
  EXPECT_NEAR(b.right - b.left + 1, 2 * (a.right - a.left + 1), 2);
}

TEST(FontDraw, WidthFunctionsCutAndFormat) {
  Font font(16, FONTTYPE_NORMAL);
  // The third argument cuts the text: 3 leaves ABC, and -1 takes all of it.
  EXPECT_EQ(Font_GetNStringWidthW(L"ABCDEF", 0, 3, font.handle, 0), Font_GetNStringWidthW(L"ABC", 0, -1, font.handle, 0));
  EXPECT_EQ(Font_GetStringWidthWithHandle("ABCDEF", 2, font.handle, 0), font.Width("AB"));
  EXPECT_EQ(Font_GetExtendNStringWidthW(2.0, L"AB", 0, -1, font.handle, 0), 2 * font.Width("AB"));
  // A narrow text cut inside a character keeps only whole characters.
  EXPECT_EQ(Font_GetStringWidthWithHandle(u8"日本", 4, font.handle, 0), font.Width(u8"日"));
  font_test::Canvas formatted(100, 30), plain(100, 30);
  SetActiveDrawScreen(formatted.graph);
  // The inserted "%s" must not be expanded again, so the result is the text 42%s. The plain call
  // draws percent signs as they are.
  Font_DrawFormatString(0, 0, kWhite, "%d%s", 42, "%s");
  SetActiveDrawScreen(plain.graph);
  Font_DrawString(0, 0, "42%s", kWhite, 0);
  EXPECT_GT(plain.CountInk(), 0);
  EXPECT_TRUE(formatted.Rgb() == plain.Rgb());
}

// Texts longer than the fixed work buffers take allocated ones; a narrow text is never cut inside a character.
TEST(FontDraw, LongTextsAreMeasuredWhole) {
  Font font(16, FONTTYPE_NORMAL);
  std::string narrow;
  std::wstring wide;
  for (int i = 0; i < 1500; ++i) narrow += u8"日", wide += L'\x65E5';
  const int advance = Advance(font, 0x65E5);
  EXPECT_EQ(font.Width(narrow.c_str()), 1500 * advance);
  EXPECT_EQ(Font_GetNStringWidthW(wide.c_str(), 0, -1, font.handle, 0), 1500 * advance);
  // 3602 bytes are 1200 whole characters and 2 bytes of the next, so 1200 advances count.
  EXPECT_EQ(Font_GetStringWidthWithHandle(narrow.c_str(), 3 * 1200 + 2, font.handle, 0), 1200 * advance);
  font_test::Canvas canvas(200, 30);
  EXPECT_EQ(Font_DrawStringWithHandle(0, 0, narrow.c_str(), kWhite, font.handle, 0, 0), 0);
  EXPECT_GT(canvas.CountInk(), 100);
}

// A length whose work buffers would pass the largest request is refused
// before any text is read, also where the byte count would wrap 32 bits.
TEST(FontDraw, LengthsPastTheLargestWorkBufferAreRefused) {
  Font font(16, FONTTYPE_NORMAL);
  for (int length : {0x10000000, 0x20000000, 0x20000001, 0x7FFFFFFF}) {
    SCOPED_TRACE(length);
    // The text has just two characters, so reading anywhere near that length would run past its
    // end. As an example of the wrap, 0x20000000 items of 8 bytes need 2^32 bytes, which is 0 in
    // 32 bits.
    EXPECT_EQ(Font_GetNStringWidthW(L"AB", length, -1, font.handle, 0), -1);
  }
}

// "Hello, 日本語" horizontal, vertical, edged, scaled by 2 and turned 30 degrees.
TEST(FontPicture, HelloInEveryForm) {
  Font plain(16, FONTTYPE_ANTIALIASING_8X8), edged(16, FONTTYPE_ANTIALIASING_EDGE_8X8, 2);
  font_test::Canvas canvas(font_test::kHelloWidth, font_test::kHelloHeight, font_test::kHelloBackground);
  font_test::DrawHello(plain.handle, edged.handle);
  // The window test compares with the same stored picture, so a change to DrawHello or to these
  // two fonts has to be matched there.
  font_test::ExpectPicture("hello.png", canvas.width, canvas.height, canvas.Rgb());
}

// The cells of "あいうABC" in the glyph cache of every font type, one row per type.
TEST(FontPicture, GlyphCacheCells) {
  const int types[] = {FONTTYPE_NORMAL,
                       FONTTYPE_EDGE,
                       FONTTYPE_ANTIALIASING,
                       FONTTYPE_ANTIALIASING_EDGE,
                       FONTTYPE_ANTIALIASING_4X4,
                       FONTTYPE_ANTIALIASING_EDGE_4X4,
                       FONTTYPE_ANTIALIASING_8X8,
                       FONTTYPE_ANTIALIASING_EDGE_8X8,
                       FONTTYPE_ANTIALIASING_16X16,
                       FONTTYPE_ANTIALIASING_EDGE_16X16};
  const int cell = 32, width = 6 * cell, height = 10 * cell;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
  for (int row = 0; row < 10; ++row) {
    Font font(16, types[row], 2);
    FontHandleEntry* entry = Font_GetEntry(font.handle);
    // A larger cell would spill into its neighbours and, in the last row, past the end of the
    // picture. Smaller ones leave a black margin.
    ASSERT_LE(entry->cellSize, cell);
    // With null outputs the call only fills the cache. The literal is split because A, B and C
    // would be read as more hex digits of the escape.
    Font_CacheString(entry, L"\x3042\x3044\x3046" L"ABC", -1, nullptr, nullptr, nullptr);
    const uint32_t codes[] = {0x3042, 0x3044, 0x3046, 'A', 'B', 'C'};
    for (int column = 0; column < 6; ++column) {
      // codeIndex is indexed by the code itself, which works here because none of the six is above
      // U+FFFF.
      const FontCachedGlyph* glyph = entry->codeIndex[codes[column]].slot;
      ASSERT_NE(glyph, nullptr);
      const uint8_t* bytes = Font_SoftCell(entry, glyph);
      for (int y = 0; y < entry->cellSize; ++y)
        for (int x = 0; x < entry->cellSize; ++x) {
          // Reads one pixel in whichever form the cell has. One-bit cells are unpacked from the
          // highest bit, edge cells without antialiasing hold 1 or 2 and become 120 or 240, and
          // antialiased ones keep the glyph's level in the low four bits, where 15 * 17 gives 255.
          int value;
          if (entry->softBits == 1)
            value = (bytes[y * entry->softPitch + x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
          else if (!(entry->type & FontType_AntialiasBit))
            value = bytes[y * entry->softPitch + x] * 120;
          else
            value = (bytes[y * entry->softPitch + x] & 15) * 17;
          // In antialiased cells the high four bits hold the edge's level, so both can share a
          // pixel.
          const int edge = entry->type & FontType_AntialiasBit ? (bytes[y * entry->softPitch + x] >> 4) * 17 : 0;
          uint8_t* p = &rgb[((row * cell + y) * width + column * cell + x) * 3];
          // The glyph shows in red and green, thus yellow, and the edge in red alone: a byte of
          // 0x0F becomes yellow and 0xF0 red.
          p[0] = static_cast<uint8_t>(std::max(value, edge)), p[1] = static_cast<uint8_t>(value), p[2] = 0;
        }
    }
  }
  font_test::ExpectPicture("cache-cells.png", width, height, rgb);
}

}  // namespace
