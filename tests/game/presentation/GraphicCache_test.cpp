/*
 * Loads small PNG files, written anew for each test, through the graphic cache and checks the
 * handles, the sizes and the pixels drawn. Each cached name leads to a list of handles with the
 * whole image first and its parts after it, row by row. The images are coloured by cell, so one
 * pixel tells which part a handle shows. Failed loads go to DataErrorTexts, and clearing the cache
 * also forgets which names have been reported.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Graphics/GraphicsDraw.h"
#include "Support/PngSupport.h"
#include "Support/SoftwareScreen.h"
#include "base/GameSettings.h"
#include "data/DataErrors.h"
#include "messages/MessageTable.h"
#include "presentation/GraphicCache.h"

namespace {

// Cell (c, r) of 32 x 32 is red 40 (c + 1), green 40 (r + 1).
std::vector<uint8_t> Cells(int width, int height) {
  // The 96 x 128 sheet has 3 x 4 whole cells. In the 100 x 50 image the last four columns begin a
  // fourth cell and the second row is cut short.
  std::vector<uint8_t> rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rgb.insert(rgb.end(), {static_cast<uint8_t>(40 * (x / 32 + 1)), static_cast<uint8_t>(40 * (y / 32 + 1)), 0});
  return rgb;
}

class GraphicCacheTest : public SoftwareScreen {
 protected:
  void SetUp() override {
    SoftwareScreen::SetUp();
    UiLanguage = 0;
    RunSettings.DataFolder = "Data/";
    std::filesystem::remove_all("Data");
    std::filesystem::create_directories("Data/Chara");
    ASSERT_TRUE(test_support::WritePng("Data/Chara/sheet.png", 96, 128, Cells(96, 128)));
    ASSERT_TRUE(test_support::WritePng("Data/Chara/wide.png", 100, 50, Cells(100, 50)));
    DataErrorTexts.clear();
    ClearGraphicCache();
  }
  void TearDown() override {
    // The cache is emptied before the base class takes down the screen, in the reverse order of
    // SetUp.
    ClearGraphicCache();
    SoftwareScreen::TearDown();
  }
  // The pixel a part draws at its own top-left corner.
  uint32_t PartColour(int handle) {
    // Clearing first means that a part which draws nothing reads as 0, not as the colour of the
    // part before it.
    Clear(0);
    DrawGraphAt(0, 0, handle, 0);
    return Pixel(0, 0);
  }
  static const std::vector<int32_t>& Entry(const std::string& name) {
    // The result refers to the cache's own list, so a test that compares before and after a reload
    // must copy it first.
    return GraphicCache.entries[GraphicCache.indexByName.at(name)];
  }
};

TEST_F(GraphicCacheTest, DividesRowByRowInCountAndSizeMode) {
  for (int sizeMode : {0, 1}) {
    ClearGraphicCache();
    // Size mode is given 32 x 32 pixels per part and count mode 3 x 4 parts. Both must cut the
    // sheet into the same twelve.
    ASSERT_TRUE(sizeMode ? LoadGraphic(32, 32, 1, "Chara/sheet.png") : LoadGraphic(3, 4, 0, "Chara/sheet.png"));
    const std::vector<int32_t>& handles = Entry("Chara/sheet.png");
    ASSERT_EQ(handles.size(), 13u);
    EXPECT_EQ(GraphicCache.partsAcross[0], 3);
    EXPECT_EQ(GraphicCache.partsDown[0], 4);
    for (int i = 0; i < 12; ++i) {
      int w = 0, h = 0;
      GetGraphSizeInfo(handles[1 + i], &w, &h);
      EXPECT_EQ(w, 32);
      EXPECT_EQ(h, 32);
      // Part 4, for example, is column 1 of row 1, so red and green are both 80.
      const uint32_t red = 40 * (i % 3 + 1), green = 40 * (i / 3 + 1);
      EXPECT_EQ(PartColour(handles[1 + i]), red << 16 | green << 8) << "part " << i;
    }
  }
}

TEST_F(GraphicCacheTest, LoadsOnceAndKeepsNamesAsGiven) {
  ASSERT_TRUE(LoadGraphic(3, 1, 0, "Chara/wide.png"));
  const int32_t first = Entry("Chara/wide.png")[0];
  // A name already loaded is not divided again, even when other counts are asked for, so the third
  // part is still there below.
  ASSERT_TRUE(LoadGraphic(1, 1, 0, "Chara/wide.png"));
  EXPECT_EQ(Entry("Chara/wide.png")[0], first);
  EXPECT_EQ(GraphicCache.entries.size(), 1u);
  int w = 0, h = 0;
  GetGraphSizeInfo(Entry("Chara/wide.png")[3], &w, &h);
  // 100 pixels divided by 3 gives parts of 33, and the one pixel left over belongs to none of
  // them.
  EXPECT_EQ(w, 33);
  EXPECT_EQ(h, 50);
  // The file system may not care about case; the cache does.
  ASSERT_TRUE(LoadGraphic(1, 1, 0, "Chara/WIDE.png"));
  EXPECT_EQ(GraphicCache.entries.size(), 2u);
  // An empty name counts as success but adds no entry.
  EXPECT_TRUE(LoadGraphic(1, 1, 0, ""));
  EXPECT_EQ(GraphicCache.entries.size(), 2u);
}

TEST_F(GraphicCacheTest, FailuresAreReportedOncePerNameUntilCleared) {
  // The extension is in capitals, so the check for video files must not depend on case.
  std::ofstream("Data/Chara/clip.MP4") << "not an image";
  std::ofstream("Data/Chara/note.txt") << "not an image";
  struct Case {
    const char* name;
    int sizeMode, across;
    const char* firstLine;
  } cases[] = {
      {"Chara/none.png", 0, 1, "■LoadGraphic error:以下のファイルが見つかりません"},
      {"Chara/clip.MP4", 0, 1, "■LoadGraphic error:動画ファイルは読み込めません"},
      {"Chara/note.txt", 0, 1, "【アクセスエラー】ファイルにアクセスできませんでした。 "},
      {"Chara/sheet.png", 1, 0, "【アクセスエラー】ファイルにアクセスできませんでした。 "},
  };
  // The last case names a file that exists, but a part width of 0 in size mode cannot divide it.
  for (const Case& c : cases) {
    DataErrorTexts.clear();
    EXPECT_FALSE(LoadGraphic(c.across, 1, c.sizeMode, c.name));
    // The second try fails like the first but must not add another report.
    EXPECT_FALSE(LoadGraphic(c.across, 1, c.sizeMode, c.name));
    ASSERT_EQ(DataErrorTexts.size(), 1u) << c.name;
    EXPECT_EQ(DataErrorTexts[0].substr(0, DataErrorTexts[0].find('\n')), c.firstLine) << c.name;
    EXPECT_TRUE(GraphicCache.entries.empty());
  }
  EXPECT_NE(DataErrorTexts.size(), 0u);
  DataErrorTexts.clear();
  ClearGraphicCache();
  EXPECT_FALSE(LoadGraphic(1, 1, 0, "Chara/none.png"));
  ASSERT_EQ(DataErrorTexts.size(), 1u);
  EXPECT_NE(DataErrorTexts[0].find("■エラー:「Data/Chara/none.png」が見つかりません"), std::string::npos);
}

TEST_F(GraphicCacheTest, ReloadKeepsOrRenewsHandles) {
  ASSERT_TRUE(LoadGraphic(3, 4, 0, "Chara/sheet.png"));
  const std::vector<int32_t> before = Entry("Chara/sheet.png");
  ASSERT_TRUE(ReLoadGraphic(0));
  EXPECT_EQ(Entry("Chara/sheet.png"), before);
  // Handle 5 is part 4, since the whole image stands at 0. Its colour shows that the reloaded
  // picture is still cut in the right order.
  EXPECT_EQ(PartColour(Entry("Chara/sheet.png")[5]), 80u << 16 | 80u << 8);
  ASSERT_TRUE(ReLoadGraphic(1));
  const std::vector<int32_t> after = Entry("Chara/sheet.png");
  ASSERT_EQ(after.size(), 13u);
  EXPECT_NE(after, before);
  EXPECT_EQ(PartColour(after[5]), 80u << 16 | 80u << 8);
  std::filesystem::remove("Data/Chara/sheet.png");
  DataErrorTexts.clear();
  EXPECT_FALSE(ReLoadGraphic(1));
  EXPECT_TRUE(DataErrorTexts.empty());  // logged only
  // A renewal that fails leaves the old handles in place.
  EXPECT_EQ(Entry("Chara/sheet.png"), after);
}

TEST_F(GraphicCacheTest, DividedGraphicBelongsToTheCaller) {
  // The 99 shows whether the list is replaced. A real division gives the whole image and 3 x 2
  // parts, seven handles in all.
  std::vector<int32_t> parts{99};
  const int whole = LoadDividedGraphic(3, 2, &parts, false, "Chara/wide.png");
  ASSERT_GE(whole, 0);
  ASSERT_EQ(parts.size(), 7u);
  EXPECT_EQ(parts[0], whole);
  // Index 2 is the second part of the top row. It starts at x = 33, inside the second cell, so red
  // is 80 and green 40.
  EXPECT_EQ(PartColour(parts[2]), 80u << 16 | 40u << 8);
  EXPECT_TRUE(GraphicCache.entries.empty());
  std::vector<int32_t> single{99};
  EXPECT_GE(LoadDividedGraphic(1, 1, &single, false, "Chara/wide.png"), 0);
  // With a single part the list is left untouched, and the caller has only the returned handle.
  EXPECT_EQ(single, std::vector<int32_t>{99});
  // The fourth argument turns the report off. The same missing file reports once when it is false.
  EXPECT_EQ(LoadDividedGraphic(1, 1, nullptr, true, "Chara/none.png"), -1);
  EXPECT_TRUE(DataErrorTexts.empty());
  EXPECT_EQ(LoadDividedGraphic(2, 2, nullptr, false, "Chara/none.png"), -1);
  EXPECT_EQ(DataErrorTexts.size(), 1u);
  // Here an empty name gives -1, where LoadGraphic counts it as success, but it is not reported
  // either.
  EXPECT_EQ(LoadDividedGraphic(1, 1, nullptr, false, ""), -1);
  EXPECT_EQ(DataErrorTexts.size(), 1u);
}

}  // namespace
