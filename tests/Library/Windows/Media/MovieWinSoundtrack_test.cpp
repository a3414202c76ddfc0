// A Media Foundation movie's soundtrack as heard: recorded from the sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsMovie.h"
#include "Movie/Movie.h"
#include "Sound/Sound.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/SoundCapture.h"
#include "Support/TestSupport.h"
#include "Windows/Media/MovieWinEntry.h"
#include "Windows/LibraryWin.h"

namespace {

const test_support::Watchdog g_watchdog;

// How far the soundtrack is from the picture shown, in milliseconds around
// the two-second pass.
int Apart(int movie, int sound) {
  const int shown = Movie_GetTimeMs(movie);
  const int apart = static_cast<int>((Sound_GetCurrentTime(sound) - shown + 4000) % 2000);
  return std::min(apart, 2000 - apart);
}

// h264.mp4 (two seconds of picture and of a 440 Hz tone) played looping.
class MovieWinSoundtrack : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(ZUZI_MOVIE_FIXTURES "/h264.mp4", std::ios::binary);
    test_support::PutFile(L"loop.mp4", {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    d3d11_library_test::PrepareLibrary(false);
    ASSERT_EQ(Library_Initialize(), 0);
    graph_ = LoadImageToGraphWithOptionsW(L"loop.mp4", 0, 0, 0);
    ASSERT_GE(graph_, 0);
    MovieHandleEntry* movie = Movie_GetEntry(Graphics_Image_GetGraphEntry(graph_, 0)->source->movieHandle);
    handle_ = movie->header.handle;
    platform_ = movie->platform;
    sound_ = platform_->mfSoundHandle;
    ASSERT_GE(sound_, 0) << test_support::ReadLog();
    ASSERT_EQ(PlayGraphMovie(graph_, 3, 0), 0);
  }
  void TearDown() override {
    if (graph_ >= 0) {
      EXPECT_EQ(DeleteGraphHandle(graph_), 0);
    }
    Library_Terminate();
  }
  // One of the game's frames.
  void Frame() {
    Movie_UpdateFrame(handle_, 0);
    Library_PumpMessages();
    Sleep(10);
  }
  // The game's frames until the picture wraps.
  void FramesUntilTheWrap() {
    for (int last = Movie_GetFrame(handle_); Movie_GetFrame(handle_) >= last;) {
      last = Movie_GetFrame(handle_);
      Frame();
    }
  }

  int graph_ = -1, handle_ = -1, sound_ = -1;
  MovieWinEntry* platform_ = nullptr;
};

// Each `window` frames recorded from `from` to `to`: 't' where the tone is
// heard, '-' where it is not.
std::string Heard(const std::vector<int16_t>& frames, size_t from, size_t to, size_t window) {
  std::string heard;
  for (size_t at = from; at + window <= to && 2 * (at + window) <= frames.size(); at += window)
    heard += sound_test::LeftMagnitude(&frames[2 * at], window, 440) > 500 ? 't' : '-';
  return heard;
}

// A looping movie's soundtrack goes on across the loop point even when the
// game's frames stop short of it: nothing is drawn from three quarters into
// the pass until a second and a half later, and every 50 ms heard
// meanwhile holds the tone. The next frame finds the picture and the sound
// together, and a sound that drifted brings the picture to it at the wrap.
TEST_F(MovieWinSoundtrack, LoopsWithoutAGapWhenFramesComeLate) {
  // The game's frames, until three quarters of the pass.
  while (Movie_GetFrame(handle_) < 45) Frame();
  {
    sound_test::Capture capture(1500);
    ASSERT_TRUE(capture.ok());
    capture.WaitRunning();
    const std::vector<int16_t>& frames = capture.Wait();
    const std::string heard = Heard(frames, 0, frames.size() / 2, 2205);
    EXPECT_EQ(heard.find('-'), std::string::npos) << heard;
  }
  EXPECT_EQ(Sound_CheckPlaying(sound_), 1);
  EXPECT_LT(Apart(handle_, sound_), 150);
  ASSERT_EQ(Sound_SetCurrentTime((Sound_GetCurrentTime(sound_) + 700) % 2000, sound_), 0);
  ASSERT_GT(Apart(handle_, sound_), 400);
  FramesUntilTheWrap();
  EXPECT_LT(Apart(handle_, sound_), 150);
}

// The picture runs 700 ms ahead of its soundtrack (as when the output is
// starved): the wrap brings the two together without stopping the sound,
// and every 20 ms heard around it holds the tone.
TEST_F(MovieWinSoundtrack, ADriftedSoundtrackPlaysOnThroughTheWrap) {
  while (Movie_GetFrame(handle_) < 10) Frame();
  sound_test::Capture capture(6000);
  ASSERT_TRUE(capture.ok());
  capture.WaitRunning();
  const size_t from = capture.Position();
  // Early in the pass, so that the picture moved ahead is still short of
  // its end.
  for (int64_t at = Sound_GetCurrentTime(sound_); at < 200 || at > 1000; at = Sound_GetCurrentTime(sound_)) Frame();
  platform_->mfPlayTime += 700000;
  ASSERT_GT(Apart(handle_, sound_), 400);
  FramesUntilTheWrap();
  const size_t wrapped = capture.Position();
  EXPECT_LT(Apart(handle_, sound_), 150);
  // From a tenth of a second before the wrap to 0.4 s after it.
  const size_t upTo = wrapped + 17640;
  while (capture.Position() < upTo) Frame();
  EXPECT_EQ(Sound_CheckPlaying(sound_), 1);
  const std::vector<int16_t>& frames = capture.Wait();
  ASSERT_LE(2 * upTo, frames.size()) << "the wrap came after the recording";
  const std::string heard = Heard(frames, std::max(from, wrapped - std::min<size_t>(wrapped, 4410)), upTo, 882);
  EXPECT_EQ(heard.find('-'), std::string::npos) << heard;
}

}  // namespace
