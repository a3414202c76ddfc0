// Shows, moves, erases, delayed commands and the per-frame step, followed
// field by field over frames; the picture image cache and its purge.
#include <gtest/gtest.h>

#include "PictureTestSupport.h"
#include "Support/FontTestSupport.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsHandle.h"
#include "Support/GameDataSupport.h"
#include "data/VariableStore.h"
#include "events/EventCommands.h"
#include "events/VariableSources.h"
#include "presentation/GameFonts.h"
#include "presentation/PictureEffects.h"
#include "presentation/PictureMove.h"
#include "presentation/PictureQuery.h"
#include "presentation/TextCodes.h"
#include "presentation/TextRenderer.h"
#include "Windows/LibraryWin.h"

namespace {

using namespace picture_test;

::testing::Environment* const g_library = ::testing::AddGlobalTestEnvironment(
    new font_test::LibraryEnvironment([] { return Library_Initialize(); }));

// Fixture for the picture commands. The picture list is global, so each test starts from a reset
// game and three fresh solid images, and leaves an empty list behind. Checks read the fields of
// the listed pictures directly, and UpdatePictures stands for one frame.
class PictureCommandsTest : public ::testing::Test {
 protected:
  // The old Data folder goes before the images are written; the other order would delete them.
  // a.png and b.png share the size 32 x 16, so swapping them changes the name and not the
  // measurements, while wide.png at 100 x 40 serves the cut and division checks.
  void SetUp() override {
    ResetGame();
    std::filesystem::remove_all("Data");
    WriteSolid("a.png", 32, 16, 0xFF0000);
    WriteSolid("b.png", 32, 16, 0x00FF00);
    WriteSolid("wide.png", 100, 40, 0x0000FF);
  }
  void TearDown() override { PictureList.Clear(true); }

  // Shows a single picture by giving the same number as both ends of the range. The last argument
  // is false for a file name; the sized shapes pass true and call ShowPictureRange themselves.
  void Show(int number, const std::string& name, const Game_PictureArgs& a) {
    ShowPictureRange(number, number, name, a, false);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) UpdatePictures();
  }
};

// A first show has no earlier look to start from, so the position starts at its own target, 10,
// and the opacity alone rises, from 0 to 200 over the 8 frames.
TEST_F(PictureCommandsTest, FirstShowFadesInFromNothing) {
  Game_PictureArgs a = At(10, 20, 8);
  a.opacity = 200;
  Show(1, "a.png", a);
  Game_Picture& p = Picture(1);
  EXPECT_FALSE(p.isHidden);
  EXPECT_EQ(p.opacity.start, 0);
  EXPECT_EQ(p.opacity.target, 200);
  EXPECT_EQ(p.positionX.start, 10);
  EXPECT_EQ(p.positionX.target, 10);
  EXPECT_EQ(p.moveFramesLeft, 8);
  EXPECT_EQ(p.partWidth, 32);
  EXPECT_EQ(p.partHandles.size(), 1u);
  EXPECT_NE(p.graphHandle, 0);
  // A re-show over the visible picture starts from its current look.
  Frames(4);
  // Four of the eight frames have been used up.
  EXPECT_EQ(Picture(1).moveFramesLeft, 4);
  a.x = 30;
  Show(1, "a.png", a);
  EXPECT_EQ(Picture(1).opacity.start, 0);
  EXPECT_EQ(Picture(1).positionX.start, 10);
  // The earlier show had 10 at both ends, so the picture stands at 10 half-way through as well,
  // and the new show leads from there to 30.
  EXPECT_EQ(Picture(1).positionX.target, 30);
}

// Each delayed show carries its index in its x, 100 + i, so a change of the position target tells
// which command has just run. With a frame step of 1, delay d runs in update d + 1: delays {2, 1}
// run in updates 3 and 2, the later command first. With a step of 2, delay 3 is used up after two
// updates and runs in the third.
TEST_F(PictureCommandsTest, DelayedCommandsRunInDelayOrder) {
  struct Case {
    int frameStep;
    std::vector<int> delays;
    // Update (1-based) after which each command has run.
    std::vector<int> ranAfter;
  };
  const Case cases[] = {{1, {3}, {4}}, {1, {2, 1}, {3, 2}}, {2, {3}, {3}}, {1, {0}, {0}}};
  for (const Case& c : cases) {
    ResetGame();
    RunSettings.FrameFactor = c.frameStep;
    // The base picture stands at x 0, which no delayed command uses, so the first one to run
    // always shows as a change of target.
    Show(1, "a.png", At(0, 0));
    // -1 means not run. It also stays if two commands run in the same update, since then just the
    // last target is seen, and the comparison fails.
    std::vector<int> ran(c.delays.size(), -1);
    for (size_t i = 0; i < c.delays.size(); ++i) {
      Game_PictureArgs a = At(100 + static_cast<int>(i), 0);
      a.delay = c.delays[i];
      Show(1, "a.png", a);
      // A delay of 0 runs inside the show call itself, before any update, and is noted as update
      // 0.
      if (Picture(1).positionX.target == 100 + static_cast<int>(i)) ran[i] = 0;
    }
    for (int update = 1; update <= 6; ++update) {
      const double before = Picture(1).positionX.target;
      UpdatePictures();
      const double after = Picture(1).positionX.target;
      if (after != before) ran[static_cast<size_t>(after - 100)] = update;
    }
    EXPECT_EQ(ran, c.ranAfter) << c.frameStep << " " << c.delays.size();
    // A command that has run must also have left the queue, or it would run again.
    EXPECT_TRUE(Picture(1).queuedArgs.empty());
  }
}

// A timed erase keeps the picture in the list while it fades and drops it in the update that uses
// up the last frame. Over 30 frames the count is seen as 29 down to 1, which makes 29 entries;
// after the thirtieth update there is no picture left to read.
TEST_F(PictureCommandsTest, EraseOverThirtyFrames) {
  Show(1, "a.png", At(0, 0));
  Show(2, "a.png", At(0, 0));
  ErasePicture(Picture(1), 30, 0, Game_PictureKeepColour);
  std::vector<int> left;
  for (int update = 1; update <= 30; ++update) {
    ASSERT_NE(PictureList.Find(1), nullptr) << update;
    EXPECT_TRUE(Picture(1).eraseWhenMoved);
    UpdatePictures();
    if (PictureList.Find(1)) left.push_back(Picture(1).moveFramesLeft);
  }
  EXPECT_EQ(PictureList.Find(1), nullptr);
  ASSERT_EQ(left.size(), 29u);
  for (int i = 0; i < 29; ++i) EXPECT_EQ(left[i], 29 - i);
  // At once: gone after the next update; a second erase of a fading picture changes nothing.
  ErasePicture(Picture(2), 10, 0, Game_PictureKeepColour);
  // An accepted erase over 0 frames would set isErased at once. The flag stays clear and the 10
  // frames stay untouched, so the fade already running wins.
  ErasePicture(Picture(2), 0, 0, Game_PictureKeepColour);
  EXPECT_FALSE(Picture(2).isErased);
  EXPECT_EQ(Picture(2).moveFramesLeft, 10);
  Show(3, "a.png", At(0, 0));
  ErasePicture(Picture(3), 0, 0, Game_PictureKeepColour);
  // The flag is set by the call, but the record stays in the list until the next update removes
  // it.
  EXPECT_TRUE(Picture(3).isErased);
  UpdatePictures();
  EXPECT_EQ(PictureList.Find(3), nullptr);
}

// Pictures 2, 3 and 4 are neighbours in the list, so their removal in one update checks that none
// is skipped. Picture 6 is erased too, but a show still waits in its queue, and that keeps its
// record.
TEST_F(PictureCommandsTest, ErasedRunsLeaveTogetherAndQueuesKeepRecords) {
  for (int n = 1; n <= 6; ++n) Show(n, "a.png", At(n, 0));
  for (int n : {2, 3, 4}) ErasePicture(Picture(n), 0, 0, Game_PictureKeepColour);
  Game_PictureArgs later = At(0, 0);
  later.delay = 2;
  ErasePicture(Picture(6), 0, 0, Game_PictureKeepColour);
  Show(6, "a.png", later);
  UpdatePictures();
  std::vector<int> numbers;
  for (const Game_Picture& p : PictureList.pictures) numbers.push_back(p.pictureNumber);
  // The numbers are compared in list order, so the survivors must also still be sorted.
  EXPECT_EQ(numbers, (std::vector<int>{1, 5, 6}));
  // The delayed show brings the erased picture back.
  Frames(2);
  EXPECT_FALSE(Picture(6).isErased);
  EXPECT_FALSE(Picture(6).isHidden);
}

// Effect kinds 8, 9 and 10 step through the pattern cells, here one cell per update. Kind 8 runs
// once and holds the last cell, kind 9 jumps from the last back to the first, and kind 10 turns
// round at both ends. With 1 to 3, kind 9 gives 2, 3, 1 and kind 10 gives 2, 3, 2, 1.
TEST_F(PictureCommandsTest, PatternAnimationModes) {
  WriteSolid("strip.png", 40, 10, 0xFFFFFF);
  struct Case {
    int kind, first, last;
    std::vector<int> currents;
  };
  const Case cases[] = {
      {8, 1, 4, {2, 3, 4, 4, 4}},
      {10, 1, 3, {2, 3, 2, 1, 2, 3, 2}},
      {9, 1, 3, {2, 3, 1, 2, 3}},
      {8, 4, 2, {3, 2, 2}},
  };
  for (const Case& c : cases) {
    PictureList.Clear(true);
    Game_PictureArgs a = At(0, 0);
    // Four columns give the strip cells 1 to 4, the highest number the cases use.
    a.divisionsX = 4;
    Show(1, "strip.png", a);
    SetPictureEffect(Picture(1), {c.kind, c.first, c.last, 0, 1});
    std::vector<int> currents;
    for (size_t i = 0; i < c.currents.size(); ++i) {
      UpdatePictures();
      currents.push_back(Picture(1).patternCurrent);
    }
    EXPECT_EQ(currents, c.currents) << c.kind;
    // A finished single run, forwards or backwards, leaves its last cell as the picture's own
    // pattern and sets the step length to 0, so later updates no longer move it.
    if (c.kind == 8) {
      EXPECT_EQ(Picture(1).pattern, c.last);
      EXPECT_EQ(Picture(1).patternFramesPerStep, 0);
    }
  }
}

// A swing count of 99999 still runs out, while 100000 counts as endless. The two pictures differ
// in this number alone, so the boundary is checked from both sides.
TEST_F(PictureCommandsTest, ShakeSwingsEndUnlessEndless) {
  Show(1, "a.png", At(0, 0));
  Show(2, "a.png", At(0, 0));
  SetPictureEffect(Picture(1), {3, 10, 0, 99999, 1});
  SetPictureEffect(Picture(2), {3, 10, 0, 100000, 1});
  // 200000 updates are more than either count. The endless shake must still have at least 100000
  // swings left, so it cannot have been counting down.
  for (int i = 0; i < 2 * 99999 + 2; ++i) UpdatePictures();
  EXPECT_EQ(Picture(1).shakeSwingsLeft, 0);
  EXPECT_GT(Picture(2).shakeSwingsLeft, 99999);
}

// The name in angle brackets picks the shape, a FRAME suffix clears the fill, and gradients join
// their two three-digit groups into one number: 911-119 becomes 911119. An unknown shape leaves
// the picture erased and reports an error.
TEST_F(PictureCommandsTest, SizedShowsReadTheirShapes) {
  struct Case {
    std::string name;
    int kind, parameter, filled;
    bool erased;
  };
  const Case cases[] = {
      {"<SQUARE>", 0, -1, 1, false},      {"<SQUARE>FRAME", 0, -1, 0, false},  {"<LINE>", 1, -1, 1, false},
      {"<CIRCLE>FRAME", 2, -1, 0, false}, {"<TRI-UP>", 3, 4, 1, false},        {"<TRI-DOWN>", 3, 1, 1, false},
      {"<GRADY-911-119>", 5, 911119, 1, false}, {"<GRADX-999-000>", 4, 999000, 1, false}, {"<STAR>", -1, -1, 1, true},
  };
  int number = 1;
  for (const Case& c : cases) {
    DataErrorTexts.clear();
    Game_PictureArgs a = At(0, 0);
    // For a sized show the divisions carry the width and height, 50 x 30, and no image is split.
    a.divisionsX = 50, a.divisionsY = 30;
    ShowPictureRange(number, number, c.name, a, true);
    const Game_Picture& p = Picture(number++);
    EXPECT_EQ(p.isErased, c.erased) << c.name;
    EXPECT_EQ(p.shapeKind, c.kind) << c.name;
    EXPECT_EQ(p.shapeParameter, c.parameter) << c.name;
    EXPECT_EQ(p.shapeFilled, c.filled) << c.name;
    if (!c.erased) {
      EXPECT_TRUE(p.isWindowPicture);
      EXPECT_EQ(p.divisionsX, 50);
      EXPECT_EQ(p.divisionsY, 30);
    }
    // The report must appear for the unknown shape and for no other case; the list is emptied
    // before each show so that earlier messages cannot count.
    EXPECT_EQ(ErrorContains("対応する図形モードがありません"), c.erased) << c.name;
  }
}

// Covers the cut prefix of file names and the shows that are refused: a broken prefix, too many
// parts, too long a range and a missing file. A refused picture still gets a record, marked
// erased.
TEST_F(PictureCommandsTest, CutsAndRefusals) {
  struct Case {
    std::string name;
    int cutX, cutWidth, cutY, cutHeight;
  };
  // The prefix gives start and end, stored as start and size: X10-60 is 10 and 50. The size comes
  // from the ends as written, before clamping: X-5-10 spans 15 and its start then moves to 0.
  // X200-300 moves to the last column, 99, where 1 pixel remains of the 100.
  const Case cases[] = {
      {"<CUT/X10-60/Y0-40>wide.png", 10, 50, 0, 40},
      // Cuts stay inside the image.
      {"<CUT/X-5-10/Y0-400>wide.png", 0, 15, 0, 40},
      {"<CUT/X200-300/Y30-31>wide.png", 99, 1, 30, 1},
  };
  int number = 1;
  for (const Case& c : cases) {
    Show(number, c.name, At(0, 0));
    const Game_Picture& p = Picture(number++);
    EXPECT_FALSE(p.isErased) << c.name;
    EXPECT_EQ(p.hasCut, 1);
    EXPECT_EQ(p.fileName, "wide.png");
    EXPECT_EQ(std::vector<int>({p.cutX, p.cutWidth, p.cutY, p.cutHeight}),
              std::vector<int>({c.cutX, c.cutWidth, c.cutY, c.cutHeight}))
        << c.name;
    EXPECT_EQ(p.partWidth, c.cutWidth);
    EXPECT_EQ(p.partHeight, c.cutHeight);
  }
  // Without the closing bracket the prefix cannot be read, and the picture is erased instead of
  // showing the whole image.
  Show(10, "<CUT/X10-60/Y0-40wide.png", At(0, 0));
  EXPECT_TRUE(Picture(10).isErased);

  Game_PictureArgs many = At(0, 0);
  // 100 x 100 makes exactly 10000 parts, so the limit itself is already refused.
  many.divisionsX = many.divisionsY = 100;
  DataErrorTexts.clear();
  Show(11, "wide.png", many);
  EXPECT_TRUE(Picture(11).isErased);
  EXPECT_TRUE(ErrorContains("ﾋﾟｸﾁｬ 11 の分割数が10000個以上です！ > 横100 縦100"));
  // A product past 32 bits is still too many.
  many.divisionsX = many.divisionsY = 65536;
  // 65536 x 65536 is 2 to the power of 32, which would wrap to 0 in 32 bits and pass as a small
  // count.
  Show(12, "wide.png", many);
  EXPECT_TRUE(Picture(12).isErased);

  DataErrorTexts.clear();
  // Both ends count, so 1000 to 11000 is 10001 numbers, one more than allowed. The error is
  // reported and the range is cut to its first 10000 pictures, ending at 10999.
  ShowPictureRange(1000, 1000 + 10000, "a.png", At(0, 0), false);
  EXPECT_TRUE(ErrorContains("10000枚以上のピクチャを同時表示しようとしています"));
  EXPECT_TRUE(ErrorContains("1000 - 11000"));
  EXPECT_NE(PictureList.Find(10999), nullptr);
  EXPECT_EQ(PictureList.Find(11000), nullptr);

  DataErrorTexts.clear();
  Show(20, "missing.png", At(0, 0));
  EXPECT_TRUE(Picture(20).isErased);
  EXPECT_TRUE(ErrorContains("【ピクチャ表示】ファイル読み込みエラー"));
  EXPECT_TRUE(ErrorContains("Data/missing.png が見つかりません"));
  DataErrorTexts.clear();
  Show(21, "", At(0, 0));
  EXPECT_TRUE(DataErrorTexts.empty());
}

// Cache entries depend on the file and on its divisions. 4 x 1 and 2 x 2 both make four parts but
// need different cells, so they are two entries; a second 4 x 1 show shares the handles of the
// first.
TEST_F(PictureCommandsTest, ImageCacheEntriesAndParts) {
  Game_PictureArgs a = At(0, 0);
  a.divisionsX = 4, a.divisionsY = 1;
  Show(1, "wide.png", a);
  a.divisionsX = 2, a.divisionsY = 2;
  Show(2, "wide.png", a);
  EXPECT_EQ(PictureImageCache.Count(), 2u);
  a.divisionsX = 4, a.divisionsY = 1;
  Show(3, "wide.png", a);
  EXPECT_EQ(PictureImageCache.Count(), 2u);
  EXPECT_EQ(Picture(3).partHandles, Picture(1).partHandles);

  a.divisionsX = 3, a.divisionsY = 2;
  Show(4, "wide.png", a);
  const Game_Picture& split = Picture(4);
  // Part sizes round down: 100 / 3 gives 33, and 40 / 2 gives 20.
  EXPECT_EQ(split.partWidth, 33);
  EXPECT_EQ(split.partHeight, 20);
  ASSERT_EQ(split.partHandles.size(), 6u);
  int w = 0, h = 0;
  GetGraphSizeInfo(split.partHandles[2], &w, &h);
  EXPECT_EQ(w, 33);
  EXPECT_EQ(h, 20);

  DataErrorTexts.clear();
  // 200 columns do not fit into 100 pixels, so the image is used whole, as 1 x 1. The same request
  // again gets the same whole image without a second message.
  a.divisionsX = 200, a.divisionsY = 1;
  Show(5, "wide.png", a);
  EXPECT_EQ(DataErrorTexts.size(), 1u);
  EXPECT_TRUE(ErrorContains("分割数が画像サイズより大きすぎます！ 横200分割 縦1分割  サイズX=100 Y=40"));
  EXPECT_EQ(Picture(5).partHandles.size(), 1u);
  EXPECT_EQ(Picture(5).divisionsX, 1);
  Show(6, "wide.png", a);
  EXPECT_EQ(DataErrorTexts.size(), 1u);
  EXPECT_EQ(Picture(6).divisionsX, 1);
  EXPECT_EQ(Picture(6).partWidth, 100);

  // 101 columns of red x in 3: the cells start at x = c x 101 / 3.
  WriteImage("odd.png", 101, 4, [](int x, int) { return static_cast<uint32_t>(x) << 16; });
  a.divisionsX = 3, a.divisionsY = 1;
  Show(7, "odd.png", a);
  const Game_Picture& odd = Picture(7);
  ASSERT_EQ(odd.partHandles.size(), 3u);
  EXPECT_EQ(odd.partWidth, 33);
  // The expected starts are 0, 33 and 67. Stepping by the part width of 33 would put the third
  // cell at 66, so this tells the two ways apart. Red holds the source column, so the first drawn
  // pixel names the column its cell began at.
  for (int c = 0; c < 3; ++c) {
    font_test::Canvas canvas(8, 8);
    DrawGraphAt(0, 0, odd.partHandles[c], 0);
    EXPECT_EQ(canvas.At(0, 0) >> 16, static_cast<uint32_t>(c * 101 / 3)) << c;
  }
}

// Letting go of an image registers its name as a purge candidate; the next update drops the
// candidates that no remaining picture shows. Splitting it in two steps lets a file come back
// within the same frame without being lost.
TEST_F(PictureCommandsTest, PurgeKeepsImagesOthersShow) {
  Show(1, "a.png", At(0, 0));
  Show(2, "a.png", At(0, 0));
  ErasePicture(Picture(1), 0, 0, Game_PictureKeepColour);
  UpdatePictures();
  // Picture 1 has gone, but picture 2 still shows a.png.
  EXPECT_EQ(PictureImageCache.Count(), 1u);
  // A to B and back to A within a frame keeps A (and lets B go).
  Show(2, "b.png", At(0, 0));
  Show(2, "a.png", At(0, 0));
  UpdatePictures();
  EXPECT_EQ(PictureImageCache.names, (std::vector<std::string>{"a.png"}));
  // The same file again registers nothing; another file lets the old one go.
  Show(2, "a.png", At(0, 0));
  EXPECT_TRUE(PictureState.purgeCandidates.empty());
  Show(2, "b.png", At(0, 0));
  EXPECT_EQ(PictureState.purgeCandidates.count("a.png"), 1u);
  UpdatePictures();
  EXPECT_EQ(PictureImageCache.names, (std::vector<std::string>{"b.png"}));
  EXPECT_EQ(GetPictureFileName(2), "b.png");
  EXPECT_EQ(GetPictureFileName(3), "<<NotFound>>");
  // The releasing picture, kept alive by its queue, does not hold the image.
  Game_PictureArgs later = At(0, 0);
  later.delay = 5;
  Show(3, "a.png", At(0, 0));
  ErasePicture(Picture(3), 0, 0, Game_PictureKeepColour);
  Show(3, "b.png", later);
  UpdatePictures();
  // b.png stays because picture 2 shows it; picture 3 has it waiting in its queue and still sits
  // in the list as erased.
  EXPECT_EQ(PictureImageCache.names, (std::vector<std::string>{"b.png"}));
}

// A new move takes the place the picture has reached as its start, so chained moves do not jump.
// Values marked as kept leave their targets alone.
TEST_F(PictureCommandsTest, MovesSettleAtTheCurrentLook) {
  Game_PictureArgs a = At(0, 0);
  Show(1, "a.png", a);
  UpdatePictures();
  // Over 0 frames: the targets at once.
  Game_PictureArgs m = At(50, 60);
  m.mode = Game_PictureKeepBlend;
  MovePicture(Picture(1), m);
  EXPECT_EQ(Picture(1).positionX.start, 0);
  EXPECT_EQ(Picture(1).positionX.target, 50);
  EXPECT_EQ(Picture(1).moveFramesLeft, 0);
  // Half-way through a move the next one starts from the interpolated place.
  m = At(150, 60, 10);
  m.mode = Game_PictureKeepBlend;
  MovePicture(Picture(1), m);
  Frames(4);
  m = At(0, 0, 10);
  m.mode = Game_PictureKeepBlend;
  MovePicture(Picture(1), m);
  // Six frames were left; this frame's step makes five: 150 + (50 - 150) * 5 / 10.
  EXPECT_EQ(Picture(1).positionX.start, 100);
  EXPECT_EQ(Picture(1).positionX.target, 0);
  // One zoom given: both keep their targets.
  m.zoomX = 200, m.zoomY = Game_PictureKeepValue;
  MovePicture(Picture(1), m);
  EXPECT_EQ(Picture(1).zoomX.target, 100);
  EXPECT_EQ(Picture(1).zoomY.target, 100);
  m.zoomY = 50;
  MovePicture(Picture(1), m);
  EXPECT_EQ(Picture(1).zoomX.target, 200);
  EXPECT_EQ(Picture(1).zoomY.target, 50);
  // A pattern past the parts reports and starts no move.
  DataErrorTexts.clear();
  m.pattern = 3;
  // The length of 20 is used by no earlier move, so finding any other total proves that the
  // refused move did not start.
  m.frames = 20;
  MovePicture(Picture(1), m);
  EXPECT_TRUE(ErrorContains("パターン番号が大きすぎます！ >ID1 パターン3(Max1)"));
  EXPECT_NE(Picture(1).moveFramesTotal, 20);
}

// A move of a four-corner picture places its centre and keeps the corner offsets. The box from
// (10, 20) to (110, 70) is 100 x 50, so moving it to (200, 100) makes it 150 to 250 across and 75
// to 125 down.
TEST_F(PictureCommandsTest, FourCornerMovesKeepTheirShape) {
  Game_PictureArgs a = At(10, 20);
  // The first corner is the position itself, (10, 20); the list holds the other three as x, y
  // pairs.
  a.corners = {110, 20, 10, 70, 110, 70};
  a.zoomX = a.zoomY = a.angle = Game_PictureKeepValue;
  ShowPictureRangeFourCorners(1, 1, "a.png", a);
  Game_Picture& p = Picture(1);
  ASSERT_TRUE(p.isFourCorner);
  EXPECT_EQ(p.cornerX[1].target, 110);
  EXPECT_EQ(p.cornerY[3].target, 70);
  EXPECT_EQ(p.cornerX[3].start, 110);
  Game_PictureArgs m = At(200, 100);
  m.mode = Game_PictureKeepBlend;
  MovePicture(p, m);
  double x = 0, y = 0;
  for (int i = 0; i < 4; ++i) x += p.cornerX[i].target, y += p.cornerY[i].target;
  EXPECT_EQ(x / 4, 200);
  EXPECT_EQ(y / 4, 100);
  EXPECT_EQ(p.cornerX[1].target - p.cornerX[0].target, 100);
  EXPECT_EQ(p.cornerY[2].target - p.cornerY[0].target, 50);
  // A position picture converts from the box it covers.
  Game_PictureArgs b = At(5, 6);
  b.anchor = 0;
  ShowPictureRange(2, 2, "a.png", b, false);
  UpdatePictures();
  Game_PictureArgs c = At(0, 0);
  c.corners = {40, 0, 0, 40, 40, 40};
  c.mode = Game_PictureKeepBlend;
  c.zoomX = c.zoomY = c.angle = Game_PictureKeepValue;
  MovePictureFourCorners(Picture(2), c);
  EXPECT_TRUE(Picture(2).isFourCorner);
  EXPECT_EQ(Picture(2).drawnLeft, 5);
  // Anchor 0 puts the left edge at x, so the covered box runs from 5 to 5 + 32 = 37.
  EXPECT_EQ(Picture(2).drawnRight, 37);
  EXPECT_EQ(Picture(2).cornerX[3].target, 40);
}

// The old show had its top left corner at (100, 100). The new one centres the 32 x 16 image, so
// the same place on screen is 100 + 16 and 100 + 8; without the shift the picture would jump up
// and left.
TEST_F(PictureCommandsTest, ReShowWithAnotherAnchorStaysInPlace) {
  Show(1, "a.png", At(100, 100));
  UpdatePictures();
  Game_PictureArgs a = At(100, 100, 10);
  a.anchor = 1;
  Show(1, "a.png", a);
  // The centre anchor's offset (16, 8) moves the start so the picture starts where it stood.
  EXPECT_EQ(Picture(1).positionX.start, 116);
  EXPECT_EQ(Picture(1).positionY.start, 108);
  EXPECT_EQ(Picture(1).previousAnchor, 1);
}

TEST_F(PictureCommandsTest, EffectsCountDownByFramesAndPackColours) {
  Show(1, "a.png", At(0, 0));
  RunSettings.FrameFactor = 2;
  // At a frame step of 2 the 60 frames become 30 updates. The colour parts are given around 0 and
  // packed around 100: 200 stays 200, -200 becomes 0 and 0 becomes 100.
  SetPictureEffect(Picture(1), {0, 200, -200, 0, 60});
  EXPECT_EQ(Picture(1).flashFramesTotal, 30);
  EXPECT_EQ(Picture(1).flashColour, 200 << 16 | 0 << 8 | 100);
  Frames(30);
  EXPECT_EQ(Picture(1).flashFramesLeft, 0);
  SetPictureEffect(Picture(1), {0, 0, 0, 0, 1});
  // 1 / 2 would round to 0, so a given length is kept at 1 or more.
  EXPECT_EQ(Picture(1).flashFramesTotal, 1);
  // Copies: 3 onto 10..12 when 11 exists; the old 11 stays erased behind its copy.
  RunSettings.FrameFactor = 1;
  Show(3, "b.png", At(7, 0));
  Show(11, "a.png", At(0, 0));
  RunPictureEffectCommand(10, 12, {15, 3, 0, 0, 0});
  std::vector<std::pair<int, bool>> seen;
  for (const Game_Picture& p : PictureList.pictures) seen.emplace_back(p.pictureNumber, p.isErased);
  // Picture 11 is there twice until the next update. The copy has to stand before the erased
  // original, because the lookup by number below must find the copy.
  EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{1, false}, {3, false}, {10, false}, {11, false}, {11, true},
                                                      {12, false}}));
  EXPECT_EQ(Picture(11).fileName, "b.png");
  EXPECT_EQ(Picture(11).positionX.target, 7);
  UpdatePictures();
  EXPECT_EQ(PictureList.pictures.size(), 5u);
  // Effect 16 copies like 15 but also erases its source.
  RunPictureEffectCommand(20, 20, {16, 3, 0, 0, 0});
  EXPECT_TRUE(Picture(3).isErased);
  EXPECT_EQ(Picture(20).fileName, "b.png");
  // The range 0 to 100 is mostly empty; the effect reaches the pictures that exist, here checked
  // on 12.
  RunPictureEffectCommand(0, 100, {1001, 0, 0, 0, 0});
  EXPECT_EQ(Picture(12).maskMode, 1);
}

// The code gives the file name of an image picture, the text of a string picture and a fixed
// marker where no picture has the number.
TEST_F(PictureCommandsTest, TextCodesReadPictureNames) {
  Show(4, "a.png", At(0, 0));
  ShowStringPictureRange(6, 6, "Hello", At(0, 0));
  EXPECT_EQ(ParseTextCodes("[\\pic[4]|\\pic[5]|\\pic[6]]", 0, -1, -1), "[a.png|<<NotFound>>|Hello]");
  // Texts converted for their variables only keep it.
  EXPECT_EQ(ParseTextCodes("\\pic[4]", 0, -1, -1, true), "\\pic[4]");
}

TEST_F(PictureCommandsTest, StringPicturesStartAfreshAndMeasureTheirText) {
  Show(1, "a.png", At(0, 0));
  UpdatePictures();
  ASSERT_EQ(Picture(1).opacity.start, 0);
  // Set by hand to an opaque start. The opacity start was 0 already, so without this line the
  // check for a fresh start would pass even if the old value were carried over.
  Picture(1).opacity.start = 255;
  Game_PictureArgs a = At(30, 40, 10);
  ShowStringPictureRange(1, 1, "Hello", a);
  Game_Picture& p = Picture(1);
  EXPECT_TRUE(p.isStringPicture);
  EXPECT_EQ(p.graphHandle, 0);
  EXPECT_TRUE(p.fileName.empty());
  EXPECT_EQ(p.opacity.start, 0);
  EXPECT_EQ(p.positionX.start, 30);
  // The image name is let go without a releasing picture.
  EXPECT_EQ(PictureState.purgeCandidates.count("a.png"), 1u);
  EXPECT_EQ(PictureState.releasingPicture.count("a.png"), 0u);
  int w = 0, h = 0;
  MeasureText(p.textContext, w, h);
  EXPECT_GT(w, 0);
  EXPECT_EQ(p.partWidth, w);
  EXPECT_EQ(p.partHeight, h);
  // Typing runs in the per-frame step at the default text speed (the message
  // speed is the message window's); the same text again starts from nothing.
  MapState.messageSpeed = 0;
  ASSERT_EQ(Game_DefaultTextSpeed, 60);
  ShowStringPictureRange(1, 1, "Hello", a);
  for (int i = 0; i < 5; ++i) UpdatePictures();
  // Five updates at two units each make 10. A speed taken from the message window would be the 0
  // set above.
  EXPECT_EQ(Picture(1).textContext.shownUnits, 10);
  ShowStringPictureRange(1, 1, "Hello", a);
  EXPECT_EQ(Picture(1).textContext.shownUnits, 0);
  // Relative: the start at the offset, the target at offset + the previous start.
  a.relative = true;
  a.x = 5;
  ShowStringPictureRange(1, 1, "Hello", a);
  EXPECT_EQ(Picture(1).positionX.start, 5);
  // The shows before this one started at 30, so the target is 5 + 30.
  EXPECT_EQ(Picture(1).positionX.target, 35);
}

// Each filter entry is turned into a call kind and its values, checked without drawing. An angle
// of 270 becomes -90, while -270 passes unchanged. The level entry is limited to 0 to 255, so -5
// and 300 become 0 and 255, and a fixed 100 is put in after them. An unknown entry gives kind -1
// and no values.
TEST_F(PictureCommandsTest, FilterEntriesMapToTheirCalls) {
  struct Case {
    std::vector<int32_t> entry;
    int kind;
    std::vector<int32_t> values;
  };
  const Case cases[] = {
      {{0, 270, 10, 20, 0}, 5, {0, -90, 10, 20}},   {{0, -90, 0, 0, 0}, 5, {0, -90, 0, 0}},
      {{0, -270, 0, 0, 0}, 5, {0, -270, 0, 0}},     {{1, 40, 50, 60, 0}, 5, {1, 40, 50, 60}},
      {{2, 4, 0, 0, 0}, 1, {8, 200}},               {{2, 10, 0, 0, 0}, 1, {16, 1100}},
      {{2, 20, 0, 0, 0}, 1, {32, 3360}},            {{3, 0, 0, 0, 0}, 6, {}},
      {{5, -5, 300, 10, 128}, 7, {0, 255, 100, 10, 128}}, {{4, 0, 0, 0, 0}, -1, {}},
  };
  for (const Case& c : cases) {
    const Game_PictureFilterCall call = PictureFilterCall(c.entry);
    EXPECT_EQ(call.kind, c.kind) << c.entry[0] << " " << c.entry[1];
    EXPECT_EQ(call.values, c.values) << c.entry[0] << " " << c.entry[1];
  }
}

// Filtered pictures draw from an image of their own, so the cached one that others may show stays
// as it was. The shared handles are noted first, to prove that filtering leaves them and that
// removing the filters brings them back.
TEST_F(PictureCommandsTest, FilterImagesArePrivateAndCopiesMakeTheirOwn) {
  RunSettings.SoftModeFlag = 1;
  // A frame step of 2 would turn the level filter's last value, 255, into 127 if it were treated
  // as a length in frames.
  RunSettings.FrameFactor = 2;
  Show(1, "a.png", At(0, 0));
  const int32_t shared = Picture(1).graphHandle;
  const std::vector<int32_t> sharedParts = Picture(1).partHandles;
  SetPictureEffect(Picture(1), {21, 90, 0, 0, 0});
  SetPictureEffect(Picture(1), {21, 30, 0, 0, 0});
  // The level filter keeps its given value at every frame rate.
  SetPictureEffect(Picture(1), {26, 0, 255, 0, 255});
  Game_Picture& p = Picture(1);
  ASSERT_EQ(p.filterSteps.size(), 3u);
  EXPECT_EQ(p.filterSteps[2][4], 255);
  EXPECT_NE(p.filterImage, -1);
  EXPECT_EQ(p.graphHandle, p.filterImage);
  EXPECT_NE(p.graphHandle, shared);
  EXPECT_EQ(p.sharedGraphHandle, shared);
  EXPECT_NE(p.partHandles, sharedParts);
  // A copy gets a filter image of its own; removing the source's leaves it.
  RunPictureEffectCommand(2, 2, {15, 1, 0, 0, 0});
  EXPECT_NE(Picture(2).filterImage, -1);
  EXPECT_NE(Picture(2).filterImage, Picture(1).filterImage);
  EXPECT_EQ(Picture(2).filterSteps.size(), 3u);
  SetPictureEffect(Picture(1), {27, 0, 0, 0, 0});
  EXPECT_EQ(Picture(1).filterImage, -1);
  EXPECT_EQ(Picture(1).graphHandle, shared);
  EXPECT_EQ(Picture(1).partHandles, sharedParts);
  EXPECT_TRUE(Picture(1).filterSteps.empty());
  int w = 0, h = 0;
  // The source's filter image is gone by now, so a successful size query shows that the copy does
  // not depend on it.
  EXPECT_EQ(GetGraphSizeInfo(Picture(2).partHandles[0], &w, &h), 0);
  EXPECT_EQ(w, 32);
  // Without a filter image nothing changes; strings and shapes take no filters.
  SetPictureEffect(Picture(1), {27, 0, 0, 0, 0});
  EXPECT_EQ(Picture(1).graphHandle, shared);
  Game_PictureArgs s = At(0, 0);
  s.divisionsX = s.divisionsY = 10;
  ShowPictureRange(3, 3, "<SQUARE>", s, true);
  SetPictureEffect(Picture(3), {24, 0, 0, 0, 0});
  EXPECT_TRUE(Picture(3).filterSteps.empty());
  EXPECT_EQ(Picture(3).filterImage, -1);
}

// Runs a whole event in one call with no picture update in between, so the checks see what the
// commands themselves set. Variable 1 holds 40 and variable 2 holds 7: the first command shows
// pictures 5 to 7 at x 40, and the relative move takes 5 on to 50.
TEST_F(PictureCommandsTest, ThePictureCommandThroughTheInterpreter) {
  BasicData = test_support::InstallSampleDatabases().basic;
  // The variable store is built from the system database, so the sample databases are installed
  // first.
  VariableStore = Game_VariableStore(SystemDatabase);
  VariableStore.normalSets[0][1] = 40;
  VariableStore.normalSets[0][2] = 7;
  // Numbers from 2000000 up refer to normal variables, so a command can take its position or the
  // end of its range from one.
  const int32_t var1 = 2000001, var2 = 2000002;
  std::vector<Game_EventCommand> commands;
  const auto add = [&](std::vector<int32_t> ints, std::vector<std::string> strings = {}) {
    Game_EventCommand c;
    c.ints = std::move(ints);
    c.strings = std::move(strings);
    commands.push_back(std::move(c));
  };
  // Show 5..V2 at (V1, 20); move 5 by (10, 0) relatively; erase 6..7; a flash on 5.
  add({150, 0x1000000, 5, 0, 1, 1, 1, 255, var1, 20, 100, 0, 0, 0x646464, 0, var2}, {"a.png"});
  add({150, 1 | 1 << 16, 5, 0, 1, 1, 1, 255, 10, 0, 100, 0, 0, 0x646464, 0, 0});
  // The erase reaches 6 and 7, both made by the first command through the range end in variable 2.
  add({150, 2 | 0x1000000, 6, 0, 0, 0, 7});
  add({290, 0, 5, 5, 200, 0, 0, 60});
  // A string picture's text takes the text codes.
  add({150, 0x20, 9, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, 0x646464, 0, 0}, {"Coins: \\v[1]"});
  add({0});
  Game_Interpreter interpreter;
  StartInterpreter(interpreter, commands, 3, -1);
  RunInterpreter(interpreter);
  ASSERT_NE(PictureList.Find(5), nullptr);
  EXPECT_EQ(Picture(5).positionX.target, 50);
  EXPECT_EQ(Picture(5).positionX.start, 40);
  EXPECT_EQ(Picture(5).movedByMapEvent, 3);
  // The location's line of a running command is its index + 1.
  EXPECT_EQ(Picture(5).movedAtLine, 2);
  EXPECT_EQ(Picture(5).shownAtLine, 1);
  EXPECT_EQ(Picture(5).flashFramesTotal, 60);
  // No update has run, so the erased pictures are still in the list and can be read.
  EXPECT_TRUE(Picture(6).isErased);
  EXPECT_TRUE(Picture(7).isErased);
  EXPECT_TRUE(Picture(9).isStringPicture);
  EXPECT_EQ(Picture(9).textContext.sourceText, "Coins: 40");
  // The special variable command reads pictures through the installed reader.
  EXPECT_EQ(Game_PictureInfoReader(5, 0), 50);
  // A number without a picture reads as 0.
  EXPECT_EQ(Game_PictureInfoReader(8, 9), 0);
}

}  // namespace
