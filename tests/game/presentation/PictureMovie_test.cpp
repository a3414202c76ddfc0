// Movie pictures: an Ogg Theora file shown as a picture starts playing, is
// polled every frame, loops when its name asks, answers the effect command
// and the movie-time queries, and comes back after a save was loaded. An
// H.264 file, which only the system's players open, loads from its path and
// comes back after either graphics restore.
#include <gtest/gtest.h>

#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsMovie.h"
#include "Movie/Movie.h"
#include "PictureTestSupport.h"
#include "Support/FontTestSupport.h"
#include "Support/TestSupport.h"
#include "Support/OggMovieFixture.h"
#include "Windows/LibraryWin.h"
#include "Windows/SystemWin.h"
#include "presentation/PictureEffects.h"
#include "presentation/PictureImages.h"
#include "presentation/PictureMove.h"
#include "presentation/PictureMovie.h"
#include "presentation/PictureQuery.h"

namespace {

using namespace picture_test;

::testing::Environment* const g_library = ::testing::AddGlobalTestEnvironment(
    new font_test::LibraryEnvironment([] { return Library_Initialize(); }));

class PictureMovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGame();
    std::filesystem::remove_all("Data");
    std::filesystem::create_directories("Data");
    const auto movie = test_support::MakeTheoraMovie({{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {170, 100, 150}});
    for (const wchar_t* name : {L"Data/m.ogv", L"Data/m_loop.ogv", L"Data/m_Loop.ogv"})
      test_support::PutFile(name, movie);
  }
  void TearDown() override { PictureList.Clear(true); }

  Game_Picture& Show(int number, const std::string& name) {
    ShowPictureRange(number, number, name, At(0, 0), false);
    return Picture(number);
  }
  // The movie's clock as though `ms` had been played just now; the time set.
  static int64_t PlayedFor(const Game_Picture& p, int ms) {
    MovieHandleEntry* e = Movie_GetEntry(Graphics_Image_GetGraphEntry(p.graphHandle, 0)->source->movieHandle);
    EXPECT_NE(e, nullptr);
    const int64_t now = static_cast<int64_t>(Time_GetNowMicroSeconds());
    if (!e) return now;
    e->theoraPlayTime = int64_t{ms} * 1000;
    e->theoraLastTime = now;
    return now;
  }
  // The clock runs on between setting it and reading the frame: on a loaded
  // machine that may pass a frame's start. The shown frame (100 ms each) is the
  // one at `ms`, or one reached in the time since `set`.
  static void ExpectFrameAt(int shown, int ms, int64_t set) {
    const int late = static_cast<int>((static_cast<int64_t>(Time_GetNowMicroSeconds()) - set) / 1000) + 1;
    EXPECT_GE(shown, ms / 100 * 100);
    EXPECT_LE(shown, (ms + late) / 100 * 100);
  }
};

TEST_F(PictureMovieTest, AMovieFileLoadsPlayingAndLoopsOnlyByItsName) {
  struct Case {
    const char* name;
    int loops;
  } cases[] = {{"m.ogv", 0}, {"m_loop.ogv", 1}, {"m_Loop.ogv", 0}};
  int number = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game_Picture& p = Show(number++, c.name);
    EXPECT_TRUE(DataErrorTexts.empty()) << (DataErrorTexts.empty() ? "" : DataErrorTexts[0]);
    EXPECT_EQ(p.isMovie, 1);
    EXPECT_EQ(p.movieLoops, c.loops);
    EXPECT_EQ(p.moviePlaying, 1);
    EXPECT_EQ(p.moviePosition, 0);
    EXPECT_EQ(p.movieVolume, 100);
    EXPECT_EQ(p.movieSpeed, 100);
    EXPECT_EQ(p.imageWidth, 64);
    EXPECT_EQ(p.imageHeight, 48);
    EXPECT_EQ(GetGraphMovieState(p.graphHandle), 1);
  }
  // An image picture is no movie.
  WriteSolid("a.png", 8, 8, 0xFF0000);
  Game_Picture& image = Show(9, "a.png");
  EXPECT_EQ(image.isMovie, 0);
  EXPECT_EQ(image.movieLoops, 0);
  EXPECT_EQ(image.moviePlaying, -1);
}

TEST_F(PictureMovieTest, TheStepPollsAndLoopingMoviesPlayOnPastTheirEnd) {
  Show(1, "m.ogv");
  Show(2, "m_loop.ogv");
  const int64_t set = PlayedFor(Picture(1), 250);
  PlayedFor(Picture(2), 250);
  UpdatePictures();
  ExpectFrameAt(Picture(1).moviePosition, 250, set);
  EXPECT_EQ(Picture(1).moviePlaying, 1);
  // Both past their end: the once-played one stops, the looping one plays
  // on in its pass (5000 ms into a 400 ms movie), never stopped on the way.
  int64_t passed = 0;
  for (int n : {1, 2}) {
    PlayedFor(Picture(n), 399);
    GetGraphMovieTimeMs(Picture(n).graphHandle);
    passed = PlayedFor(Picture(n), 5000);
  }
  UpdatePictures();
  EXPECT_EQ(Picture(1).moviePlaying, 0);
  EXPECT_EQ(Picture(1).moviePosition, 300);
  EXPECT_EQ(Picture(2).moviePlaying, 1);
  // The frame at 5000 ms (200 ms into the pass), or one the clock reached since.
  ExpectFrameAt(Picture(2).moviePosition + 4800, 5000, passed);
  EXPECT_EQ(GetGraphMovieState(Picture(2).graphHandle), 1);
}

// A movie shown again plays from its start: the picture's own, stopped at its
// end, and another picture's taking the cached movie.
TEST_F(PictureMovieTest, AMovieShownAgainStartsOver) {
  Show(1, "m.ogv");
  PlayedFor(Picture(1), 399);
  GetGraphMovieTimeMs(Picture(1).graphHandle);
  PlayedFor(Picture(1), 5000);
  UpdatePictures();
  ASSERT_EQ(Picture(1).moviePlaying, 0);
  for (int number : {1, 2}) {
    SCOPED_TRACE(number);
    Game_Picture& p = Show(number, "m.ogv");
    EXPECT_EQ(p.graphHandle, Picture(1).graphHandle);
    EXPECT_EQ(GetGraphMovieState(p.graphHandle), 1);
    EXPECT_LT(GetGraphMovieTimeMs(p.graphHandle), 300);  // its last frame starts at 300
    EXPECT_EQ(p.moviePlaying, 1);
    EXPECT_EQ(p.moviePosition, 0);
    PlayedFor(p, 5000);
    UpdatePictures();
  }
}

TEST_F(PictureMovieTest, EffectsControlTheMovieAndInfoGivesItsTimes) {
  Game_Picture& p = Show(1, "m.ogv");
  EXPECT_EQ(GetPictureInfo(p, 22), 0);  // the first of four frames of 100 ms
  const int64_t set = PlayedFor(p, 150);
  ExpectFrameAt(GetPictureInfo(p, 21), 150, set);
  SetPictureEffect(p, {18, 0, 0, 0, 0});  // speed 0 pauses
  EXPECT_EQ(p.moviePlaying, 0);
  EXPECT_EQ(p.movieSpeed, 0);
  EXPECT_EQ(GetGraphMovieState(p.graphHandle), 0);
  SetPictureEffect(p, {19, 390, 0, 0, 0});
  EXPECT_EQ(p.moviePosition, 390);
  // Paused, the time is the start of the frame shown.
  EXPECT_EQ(GetGraphMovieTimeMs(p.graphHandle), 300);
  EXPECT_EQ(GetPictureInfo(p, 21), 300);
  EXPECT_EQ(GetPictureInfo(p, 22), 300);  // the start of the frame shown
  SetPictureEffect(p, {18, 50, 0, 0, 0});
  EXPECT_EQ(p.moviePlaying, 1);
  EXPECT_EQ(p.movieSpeed, 50);
  EXPECT_EQ(Movie_GetEntry(Graphics_Image_GetGraphEntry(p.graphHandle, 0)->source->movieHandle)->theoraPlayRate, 0.5);
  SetPictureEffect(p, {20, 50, 0, 0, 0});
  EXPECT_EQ(p.movieVolume, 50);
  struct Level {
    int percent, setting, level;
  } levels[] = {{100, 100, 10000}, {0, 100, 0}, {50, 100, 8750}, {100, 50, 8750}, {100, 200, 10000}};
  for (const Level& l : levels) {
    PictureState.volumeSetting = l.setting;
    EXPECT_EQ(PictureMovieVolumeLevel(l.percent), l.level) << l.percent << " " << l.setting;
  }
}

TEST_F(PictureMovieTest, ARestoreAfterALoadSeeksAndKeepsThePlayState) {
  Game_Picture& p = Show(1, "m.ogv");
  p.moviePosition = 200;
  p.moviePlaying = 0;
  p.movieSpeed = 100;
  p.movieVolume = 100;
  p.movieRestorePending = 1;
  UpdatePictures();
  EXPECT_EQ(p.movieRestorePending, 0);
  EXPECT_EQ(GetGraphMovieState(p.graphHandle), 0);
  EXPECT_EQ(GetGraphMovieTimeMs(p.graphHandle), 200);
  EXPECT_EQ(p.moviePosition, 200);
  EXPECT_EQ(p.moviePlaying, 0);
}

TEST_F(PictureMovieTest, AnH264MovieLoadsFromItsPathAndComesBackAfterEitherRestore) {
  std::filesystem::copy_file(ZUZI_MOVIE_FIXTURES "/h264.mp4", "Data/s.mp4");
  const auto playing = [](const Game_Picture& p) {
    const GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(p.graphHandle, 0);
    return entry && entry->source && entry->source->movieHandle >= 0 && GetGraphMovieState(p.graphHandle) == 1;
  };
  Game_Picture& p = Show(2, "s.mp4");
  EXPECT_EQ(p.isMovie, 1);
  EXPECT_TRUE(playing(p));
  for (const Game_GraphicsRestoreMode mode : {Game_RestoreSameHandles, Game_RestoreNewHandles}) {
    SCOPED_TRACE(mode);
    ReloadPictureImages(mode);
    UpdatePictures();
    EXPECT_TRUE(playing(Picture(2)));
    EXPECT_EQ(Picture(2).imageWidth, 64);
  }
}

}  // namespace
