// The picture record's defaults, the sampled index lookup and the watch line.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/GameSettings.h"
#include "data/DebugText.h"
#include "events/EventCommands.h"
#include "events/Interpreter.h"
#include "messages/MessageTable.h"
#include "presentation/Picture.h"

namespace {

// Checks the picture list's number lookup against std::lower_bound, along with a fresh record's
// defaults, record copies and the debug watch line. ListOf builds a list from plain numbers and
// rebuilds its index once, while LowerBound gives the expected position for the same numbers. Both
// rely on ascending input, since neither sorts.
Game_PictureList ListOf(const std::vector<int32_t>& numbers) {
  Game_PictureList list;
  for (int32_t n : numbers) {
    list.pictures.emplace_back();
    list.pictures.back().pictureNumber = n;
  }
  list.RebuildIndex();
  return list;
}

int32_t LowerBound(const std::vector<int32_t>& numbers, int32_t key) {
  return static_cast<int32_t>(std::lower_bound(numbers.begin(), numbers.end(), key) - numbers.begin());
}

TEST(PictureList, NewRecordDefaults) {
  const Game_Picture p;
  EXPECT_TRUE(p.isHidden);
  EXPECT_FALSE(p.isErased);
  EXPECT_EQ(p.pictureNumber, -1);
  EXPECT_EQ(p.zoomX.target, 100.0);
  EXPECT_EQ(p.zoomY.start, 100.0);
  // 0x64 is 100, so the neutral tint holds 100 in each of its three channels.
  EXPECT_EQ(p.tint.target, 0x646464);
  EXPECT_EQ(p.tint.start, 0x646464);
  EXPECT_EQ(p.drawnLeft, -100.0);
  EXPECT_EQ(p.drawnBottom, -100.0);
  EXPECT_EQ(p.drawnOpacity, -1);
  EXPECT_EQ(p.shapeKind, -1);
  EXPECT_EQ(p.filterImage, -1);
  EXPECT_EQ(p.pattern, 1);
  EXPECT_EQ(p.divisionsX, 1);
  EXPECT_EQ(p.zoomPointScale.target, 100);
  EXPECT_EQ(p.effectZoomY.target, 100);
  // Fields a move may interpolate from before anything set them.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.cornerX[i].start, 0.0);
    EXPECT_EQ(p.drawnCornerY[i], 0.0);
  }
  EXPECT_EQ(p.movieVolume, 0);
  EXPECT_EQ(p.movieSpeed, 0);
}

TEST(PictureList, FindIndexIsTheLowerBound) {
  // An empty list that never had its index built still answers 0.
  EXPECT_EQ(Game_PictureList().FindIndex(5), 0);
  struct Case {
    std::vector<int32_t> numbers;
    std::vector<int32_t> keys;
  };
  std::vector<int32_t> many;
  // Runs from -1000 to 1093 in steps of 7, so keys 0 and 1 both land on position 143, which holds
  // 1.
  for (int i = 0; i < 300; ++i) many.push_back(i * 7 - 1000);
  const Case cases[] = {
      {{1, 2, 3}, {0, 1, 2, 3, 4, 100}},
      {{-100000, -5, -1, 0, 99999, 100000}, {-200000, -100000, -6, -5, -1, 0, 1, 100000, 100001}},
      {{10}, {9, 10, 11}},
      {many, {-2000, -1000, -993, -994, 0, 1, 1093, 5000}},
  };
  for (const Case& c : cases) {
    const Game_PictureList list = ListOf(c.numbers);
    for (int32_t key : c.keys) EXPECT_EQ(list.FindIndex(key), LowerBound(c.numbers, key)) << key;
  }
  // Every number smaller than the key: the count.
  EXPECT_EQ(ListOf(many).FindIndex(1000000), 300);
}

// The index is built for the first 100 numbers only; the list then grows under it, and each lookup
// must still match a plain vector kept in step.
TEST(PictureList, LookupStaysExactAfterInsertionsWithoutRebuild) {
  std::vector<int32_t> numbers;
  for (int i = 0; i < 100; ++i) numbers.push_back(i * 10);
  Game_PictureList list = ListOf(numbers);
  std::mt19937 random(7);
  for (int step = 0; step < 200; ++step) {
    // The cast comes before the subtraction so that keys can go negative: -100 to 1099, reaching
    // past both ends of the initial 0 to 990.
    const int32_t n = static_cast<int32_t>(random() % 1200) - 100;
    const int32_t at = list.FindIndex(n);
    ASSERT_EQ(at, LowerBound(numbers, n)) << n;
    list.EnsureAt(static_cast<size_t>(at), n);
    // The end test comes first, as numbers[at] would otherwise read past the vector. A number
    // already present is not added again, and the size check below holds EnsureAt to the same
    // rule.
    if (at == static_cast<int32_t>(numbers.size()) || numbers[at] != n) numbers.insert(numbers.begin() + at, n);
    ASSERT_EQ(list.pictures.size(), numbers.size());
  }
  for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(list.pictures[i].pictureNumber, numbers[i]);
}

TEST(PictureList, IndexSamplesThirtyOneSlots) {
  std::vector<int32_t> numbers;
  for (int i = 0; i < 64; ++i) numbers.push_back(i * 2);
  const Game_PictureList list = ListOf(numbers);
  EXPECT_EQ(list.indexedCount, 64);
  // With 64 numbers, slot i samples position 2 * (i + 1): slot 0 holds 4 and slot 30 holds 124.
  for (int i = 0; i < 31; ++i) EXPECT_EQ(list.numberIndex[i], numbers[64 * (i + 1) / 32]) << i;
  // A 32nd sample would be position 64, one past the last number, so this slot stays 0.
  EXPECT_EQ(list.numberIndex[31], 0);
}

TEST(PictureList, CopiesShareHandles) {
  Game_Picture a;
  a.graphHandle = 123;
  a.partHandles = {124, 125};
  a.fileName = "a.png";
  Game_Picture b = a;
  EXPECT_EQ(b.graphHandle, 123);
  EXPECT_EQ(b.partHandles, a.partHandles);
  Game_Picture c = std::move(b);
  EXPECT_EQ(c.partHandles.size(), 2u);
  EXPECT_EQ(c.fileName, "a.png");
}

TEST(PictureList, WatchLine) {
  UiLanguage = 0;
  RunSettings.TestPlayFlag = 1;
  Game_Picture p;
  p.pictureNumber = 5;
  Game_WatchedPictures = {5};
  Game_DebugWindowOpen = true;
  Game_RunningEventLocation = {3, -1, 12};
  EXPECT_EQ(LogPictureWatch(p, 1), "# PictureWatch=> 5 <Move/D>\r\n     -->[MapEv3/12行]");
  // Kind 7 has no name, so only the /D part remains.
  EXPECT_EQ(LogPictureWatch(p, 7), "# PictureWatch=> 5 </D>\r\n     -->[MapEv3/12行]");
  // With -1 first, the second value names the source, so the line shows 8 instead of a map event.
  Game_RunningEventLocation = {-1, 8, 2};
  EXPECT_EQ(LogPictureWatch(p, 0), "# PictureWatch=> 5 <New/D>\r\n     -->[ｺﾓﾝ8/2行]");
  // Number 6 is not watched, which gives an empty line.
  p.pictureNumber = 6;
  EXPECT_EQ(LogPictureWatch(p, 1), "");
  p.pictureNumber = 5;
  Game_DebugWindowOpen = false;
  EXPECT_EQ(LogPictureWatch(p, 1), "");
}

}  // namespace
