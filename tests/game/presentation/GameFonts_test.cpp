/*
 * Checks how font sizes are clamped, how faces are chosen for the language and the font slots, and
 * how font handles are cached. SelectFontFaces works from BasicData and fills FontCache,
 * GetCachedFont creates handles that CachedFontHandle reads back, and SetFontSlotFace gives one
 * slot a face of its own with a fallback. All of this is shared global state. The fixture resets
 * the settings but not FontCache or MapState, so tests that read the cache call SelectFontFaces
 * first.
 */
#include <gtest/gtest.h>

#include "Support/FontTestSupport.h"
#include "Font/Font.h"
#include "base/GameSettings.h"
#include "data/BasicData.h"
#include "data/DataErrors.h"
#include "data/MapState.h"
#include "data/SaveFiles.h"
#include "presentation/GameFonts.h"
#include "Windows/FontWin.h"
#include "Windows/LibraryWin.h"

namespace {

::testing::Environment* const g_library = ::testing::AddGlobalTestEnvironment(
    new font_test::LibraryEnvironment([] { return Library_Initialize(); }));

class FontCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunSettings = Game_RunSettings();
    BasicData = Game_BasicData();
    Game_DataVersion = 230;
    Game_FontSizeSnap = 0;
    DataErrorTexts.clear();
  }
};

TEST_F(FontCacheTest, ClampsSizesByZoomAndVersion) {
  // For version 230 the results stay within 4 to 128 at zoom 1 and within 2 to 64 at zoom 2. Sizes
  // between are snapped as well: 10 and 11 both give 9 at zoom 1, while 5 gives 6 at zoom 2.
  // Version 219 raises the smallest result at zoom 1 to 7.
  struct Case {
    int zoom, version, size, expected;
  } cases[] = {
      {1, 230, 9, 9},   {1, 230, 10, 9},  {1, 230, 11, 9},  {1, 230, 200, 128}, {1, 230, 1, 4},  {1, 230, 26, 25},
      {1, 219, 3, 7},   {1, 219, 8, 7},   {2, 230, 100, 64}, {2, 230, 9, 8},    {2, 230, 1, 2},  {2, 219, 90, 64},
      {2, 230, 5, 6},   {1, 230, -50, 4},
  };
  for (const Case& c : cases) {
    RunSettings.Zoom = c.zoom;
    Game_DataVersion = static_cast<int16_t>(c.version);
    EXPECT_EQ(ClampFontSize(c.size), c.expected) << c.zoom << " " << c.version << " " << c.size;
  }
  Game_FontSizeSnap = 2;
  RunSettings.Zoom = 1;
  // With the snap at 2 a size of 10 stays as it is, where the table above has 9.
  EXPECT_EQ(ClampFontSize(10), 10);
}

TEST_F(FontCacheTest, FacesByLanguageAndFontMode) {
  auto defaultFor = [](int language) {
    BasicData.byteSettings[17] = static_cast<int8_t>(language);
    SelectFontFaces();
    return FontCache.defaultFace;
  };
  // The expected face depends on what is installed, so the test asks the system instead of
  // assuming Meiryo.
  const std::string japanese = Font_CountInstalledByName("Meiryo", -1) ? "Meiryo" : "MS UI Gothic";
  EXPECT_EQ(defaultFor(0), japanese);
  EXPECT_EQ(defaultFor(-3), japanese);
  EXPECT_EQ(defaultFor(105), defaultFor(5));
  // The line before leaves the face of 5 or 105 selected, and these are the same, so 9 finds it
  // whichever argument is evaluated first.
  EXPECT_EQ(defaultFor(9), defaultFor(5));  // 8 and above keep the face
  BasicData.byteSettings[17] = 0;
  BasicData.fontNames[1] = "Courier New";
  struct Mode {
    // Option 2 uses the same font types as option 1 but doubles the zoom. The edged type is the
    // normal one plus 1 in each row.
    int option, zoom, normal, edged;
  } modes[] = {{0, 100, 34, 35}, {1, 100, 0, 1}, {2, 200, 0, 1}};
  for (const Mode& m : modes) {
    BasicData.byteSettings[14] = static_cast<int8_t>(m.option);
    SelectFontFaces();
    EXPECT_EQ(Game_FontZoom, m.zoom);
    EXPECT_EQ(FontCache.normalFontType, m.normal);
    EXPECT_EQ(FontCache.edgeFontType, m.edged);
  }
  ASSERT_EQ(FontCache.slotFaces.size(), 4u);
  EXPECT_EQ(FontCache.slotFaces[0], japanese);
  EXPECT_EQ(FontCache.slotFaces[1], "Courier New");
  EXPECT_EQ(FontCache.slot4Face, japanese);
  EXPECT_EQ(Game_TextCodePage, 65001);
}

TEST_F(FontCacheTest, CachesHandlesAndResetsAfterAHundred) {
  SelectFontFaces();
  GetCachedFont(0, 20, 5, 0, 1);
  const int handle = CachedFontHandle(0, 20, 0, 1);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(Font_GetSize(handle), 20);
  GetCachedFont(0, 20, 5, 0, 1);
  EXPECT_EQ(CachedFontHandle(0, 20, 0, 1), handle);
  EXPECT_EQ(FontCache.createdCount, 1);
  // Keys past the tables are held to them.
  GetCachedFont(9, 30, 5, 30, 1);
  // The first key, 9, is held to 4 and the fourth, 30, to 9, so the handle is found under those.
  EXPECT_GT(CachedFontHandle(4, 30, 9, 1), 0);
  // The count may go past 100 by one. The reset comes with the next font created, which drops all
  // earlier handles and then counts as the first.
  for (int size = 8; FontCache.createdCount <= 100; ++size) GetCachedFont(1, size, 5, 0, 0);
  EXPECT_EQ(FontCache.createdCount, 101);
  GetCachedFont(2, 12, 5, 0, 0);
  EXPECT_EQ(FontCache.createdCount, 1);
  EXPECT_EQ(CachedFontHandle(0, 20, 0, 1), 0);
  EXPECT_EQ(FontCache.sizeTables[0].size(), 500u);
}

TEST_F(FontCacheTest, SlotFacesFallBack) {
  BasicData.fontNames[2] = "Courier New";
  SelectFontFaces();
  SetFontSlotFace(2, "No Such Face Here");
  // The slot states are -1 for a face that is not installed, 0 for no name given and 1 for a face
  // that was found.
  EXPECT_EQ(Game_FontSlotStates[2], -1);
  EXPECT_EQ(FontCache.slotFaces[2], "Courier New");
  SetFontSlotFace(3, "");
  EXPECT_EQ(Game_FontSlotStates[3], 0);
  EXPECT_EQ(FontCache.slotFaces[3], FontCache.defaultFace);
  SetFontSlotFace(7, "Courier New");
  ASSERT_GE(MapState.savedFontFaces.size(), 4u);
  // The saved list keeps the name that was asked for, not the fallback in use.
  EXPECT_EQ(MapState.savedFontFaces[2], "No Such Face Here");
}

// A loaded save's faces come back: the faces are chosen afresh, then each
// face the save names is set on its slot, falling back where it is missing.
TEST_F(FontCacheTest, ALoadedSaveSetsTheFacesItNames) {
  // The first installed face of the list is taken, so the test does not hang on one particular
  // font.
  std::string installed;
  for (const char* face : {u8"ＭＳ ゴシック", "MS UI Gothic", "Tahoma", "Meiryo", "Arial"})
    if (installed.empty() && Font_CountInstalledByName(face, 7) != 0) installed = face;
  ASSERT_FALSE(installed.empty());
  BasicData.fontNames[2] = "Courier New";
  SelectFontFaces();
  MapState.savedFontFaces = {"", installed, "No Such Face Here"};
  LiveGameParts.restoreFontFaces();
  EXPECT_EQ(Game_FontSlotStates[0], 0);
  EXPECT_EQ(FontCache.slotFaces[0], FontCache.defaultFace);
  EXPECT_EQ(Game_FontSlotStates[1], 1);
  EXPECT_EQ(FontCache.slotFaces[1], installed);
  EXPECT_EQ(Game_FontSlotStates[2], -1);
  EXPECT_EQ(FontCache.slotFaces[2], "Courier New");
  EXPECT_EQ(MapState.savedFontFaces, (std::vector<std::string>{"", installed, "No Such Face Here"}));
  // SetUp does not reset MapState, so the saved faces are removed here before another test runs.
  MapState = Game_MapState();
}

}  // namespace

