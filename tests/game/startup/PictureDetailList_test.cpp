// The test-play picture detail list: each kind of picture's three lines
// (placed, linked to the map, string, window, four corners), and the pages
// of a 640 x 480 window with their footers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/Map.h"
#include "messages/MessageTable.h"
#include "startup/PictureDetailList.h"

namespace {

// Keeps the page's order: the title, three lines for each entry, then the footer. Entry k, counted
// from 0, therefore starts at index 1 + 3k.
std::vector<std::string> Lines(const Game_PictureListPage& page) {
  std::vector<std::string> lines;
  for (const Game_ScreenText& text : page.texts) lines.push_back(text.text);
  return lines;
}

// The layout reads the global Map for the scroll of linked pictures and UiLanguage for its
// wording. Both are set before each test, and Map is reset afterwards so no scroll reaches other
// tests.
class PictureDetailList : public ::testing::Test {
 protected:
  void SetUp() override {
    UiLanguage = 0;
    Map = Game_Map();
  }
  void TearDown() override { Map = Game_Map(); }
};

TEST_F(PictureDetailList, LinesOfEachKindOfPicture) {
  std::vector<Game_Picture> pictures(5);
  Game_Picture& placed = pictures[0];
  placed.pictureNumber = 1, placed.fileName = "Picture/title.png", placed.anchor = 1;
  // Each pair is target, then start. With 10 of 20 frames left the list shows the halfway value: X
  // (320 + 300) / 2 = 310, Y (180 + 100) / 2 = 140, and likewise opacity 155, angle 450 and
  // horizontal zoom 75.
  placed.positionX = {320, 300}, placed.positionY = {180, 100};
  placed.moveFramesLeft = 10, placed.moveFramesTotal = 20;
  placed.partWidth = 160, placed.partHeight = 80;
  placed.opacity = {255, 55}, placed.angle = {900, 0};
  placed.zoomX = {100, 50}, placed.zoomY = {200, 200};
  // The delay shown is the first number of the first entry, 12; the second entry does not appear.
  placed.queuedArgs = {{12, 1}, {3, 2}};
  placed.shownOnMap = 2, placed.shownByMapEvent = 3, placed.shownAtLine = 4;
  placed.movedByCommonEvent = 7, placed.movedAtLine = 1;

  // Linked to the map scroll (quarter pixels), with a text longer than 150 bytes.
  Map.scrollX = 40, Map.scrollY = 8;
  Game_Picture& text = pictures[1];
  text.pictureNumber = 5, text.isStringPicture = true, text.isMapLinked = true, text.anchor = 9;
  // X is 100 + 3 - 40 / 4 = 93 and Y is 50 - 8 / 4 = 48: the wrap offset is added and the scroll,
  // turned into pixels, is taken off.
  text.positionX.target = 100, text.positionY.target = 50, text.wrapOffsetX = 3;
  // The four leading bytes do not appear in the list, and the 150 bytes that do are counted after
  // them.
  text.textContext.sourceText = "\x01\x03\x03\x32" + std::string(200, 'a');
  // A negative count is listed as 0 frames left, and the position is then simply the target.
  text.moveFramesLeft = -4;

  Game_Picture& window = pictures[2];
  window.pictureNumber = 7, window.isWindowPicture = true, window.fileName = "SystemFile/window.png";
  // A window's size comes from its divisions and zoom, 100 at 200% = 200 and 50 at 50% = 25, not
  // from the part size of 16. The placed picture above lists its part size without zoom.
  window.divisionsX = 100, window.divisionsY = 50, window.zoomX.target = 200, window.zoomY.target = 50;
  window.anchor = 6, window.partWidth = 16, window.partHeight = 16;

  // Four-corner pictures list their corners in place of position, anchor and size. With 1 of 2
  // frames left, the upper Y is (0 + 10) / 2 = 5 and the lower (50 + 60) / 2 = 55; X starts at its
  // target and stays.
  Game_Picture& corners = pictures[3];
  corners.pictureNumber = 9, corners.isFourCorner = true, corners.fileName = "a.png";
  const double cornerX[4] = {0, 100, 0, 100}, targetY[4] = {0, 0, 50, 50}, startY[4] = {10, 10, 60, 60};
  for (int i = 0; i < 4; ++i)
    corners.cornerX[i] = {cornerX[i], cornerX[i]}, corners.cornerY[i] = {targetY[i], startY[i]};
  corners.moveFramesLeft = 1, corners.moveFramesTotal = 2;

  // Drops the unused fifth picture, so the footer counts 4. Shrinking does not move the elements,
  // so the references above stay valid; the pointers are collected only afterwards.
  pictures.resize(4);
  std::vector<const Game_Picture*> list;
  for (const Game_Picture& p : pictures) list.push_back(&p);
  const Game_PictureListPage page = LayoutPictureList(list, 0, 640, 480, 1, 32);
  const std::vector<std::string> expected = {
      "■ピクチャ詳細一覧 (上下キー・ホイールでページ切り替え / キャンセル･Ctrlで抜ける）",
      "■ID: 1 / X:310 Y:140 [中心] サイズ=X:160 Y:80 / ファイル:Picture/title.png",
      "　不透明度:155 / 角度:450 / 拡大率 横75％ 縦200％ /動作フレーム:残10(ディレイ:12)",
      "　最後に[表示]したEv 【 Map2 Ev3 / 4行 】 /  最後に[移動]したEv 【 コモン7 / 1行 】",
      "■ID: 5 / X:93 Y:48 [] サイズ=X:0 Y:0 / 文字列:" + std::string(150, 'a'),
      "　不透明度:0 / 角度:0 / 拡大率 横100％ 縦100％ /動作フレーム:残0(ディレイ:0)",
      "　最後に[表示]したEv 【】 /  最後に[移動]したEv 【】",
      "■ID: 7 / X:0 Y:0 [中央下] サイズ=X:200 Y:25 / ウィンドウ:SystemFile/window.png",
      "　不透明度:0 / 角度:0 / 拡大率 横200％ 縦50％ /動作フレーム:残0(ディレイ:0)",
      "　最後に[表示]したEv 【】 /  最後に[移動]したEv 【】",
      "■ID: 9 / 左上[0,5] 右上[100,5] 左下[0,55] 右下[100,55] / 自由変形:a.png",
      "　不透明度:0 / 角度:0 / 拡大率 横100％ 縦100％ /動作フレーム:残1(ディレイ:0)",
      "　最後に[表示]したEv 【】 /  最後に[移動]したEv 【】",
      "■■■■  4 / 4 ■■■■",
  };
  EXPECT_EQ(Lines(page), expected);
  EXPECT_EQ(page.texts[1].y, 20);
  EXPECT_EQ(page.texts[2].y, 30);
  EXPECT_EQ(page.texts[4].y, 60);
  // Entries start at y 20 and take 40 pixels each, three lines of 10 and a gap of 10, so four of
  // them end at 20 + 4 * 40 = 180.
  EXPECT_EQ(page.footerY, 180);

  // The language is read during layout, so the same pictures are laid out again rather than the
  // finished page being translated.
  UiLanguage = 1;
  const std::vector<std::string> english = Lines(LayoutPictureList(list, 0, 640, 480, 1, 32));
  EXPECT_EQ(english[1], "* ID: 1 / X:310 Y:140 [Center] Size=X:160 Y:80 / File:Picture/title.png");
  EXPECT_EQ(english[10], "* ID: 9 / LU[0,5] RU[100,5] LB[0,55] RB[100,55] / Free Transform:a.png");
}

TEST_F(PictureDetailList, PagesOfAWindow) {
  std::vector<Game_Picture> pictures(25);
  std::vector<const Game_Picture*> list;
  for (int i = 0; i < 25; ++i) {
    pictures[i].pictureNumber = 100 + i;
    list.push_back(&pictures[i]);
  }
  // Ten entries a page, yet eleven fit: the eleventh ends at y 460.
  const Game_PictureListPage first = LayoutPictureList(list, 0, 640, 480, 1, 32);
  EXPECT_EQ(first.perPage, 10);
  ASSERT_EQ(first.entries.size(), 11u);
  // The eleventh entry starts at 20 + 10 * 40 = 420.
  EXPECT_EQ(first.entries.back().second, 420);
  EXPECT_EQ(first.end, 11);
  // The footer counts by the page size, so it says 10 although eleven entries are shown.
  EXPECT_EQ(first.texts.back().text, "■■■■  10 / 25 ■■■■");
  EXPECT_EQ(first.texts.back().y, 460);
  // The next page starts with the eleventh again; a page past the end shows the last.
  const Game_PictureListPage second = LayoutPictureList(list, 1, 640, 480, 1, 32);
  // Pages advance by perPage, not by the number of entries shown: page 1 starts at index 1 * 10.
  EXPECT_EQ(second.entries.front().first, &pictures[10]);
  const Game_PictureListPage last = LayoutPictureList(list, 7, 640, 480, 1, 32);
  // 25 entries at ten a page fill pages 0 to 2, so page 7 is brought back to 2, which starts at
  // index 20 and has five left.
  EXPECT_EQ(last.page, 2);
  EXPECT_EQ(last.entries.size(), 5u);
  // Three full pages would be 30; the footer stops at the number of pictures.
  EXPECT_EQ(last.texts.back().text, "■■■■  25 / 25 ■■■■");
  // A 16-pixel tile at zoom 1 gives lines of 9 pixels and twelve a page.
  EXPECT_EQ(LayoutPictureList(list, 0, 640, 480, 1, 16).perPage, 12);
  // Nothing to list: the title and "0 / 0"; a low window still pages by one.
  const Game_PictureListPage empty = LayoutPictureList({}, 3, 640, 480, 1, 32);
  EXPECT_EQ(Lines(empty).size(), 2u);
  EXPECT_EQ(empty.texts.back().text, "■■■■  0 / 0 ■■■■");
  EXPECT_EQ(LayoutPictureList(list, 0, 640, 60, 1, 32).perPage, 1);
}

}  // namespace
