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

// A looping movie's soundtrack goes on across the loop point even when the
// game's frames stop short of it: nothing is drawn from three quarters into
// the pass (h264.mp4: two seconds of picture and of a 440 Hz tone) until a
// second and a half later, and every 50 ms heard meanwhile holds the tone.
// The next frame finds the picture and the sound together, and a sound
// that drifted is moved back at the wrap.
TEST(MovieWinSoundtrack, LoopsWithoutAGapWhenFramesComeLate) {
  std::ifstream in(ZUZI_MOVIE_FIXTURES "/h264.mp4", std::ios::binary);
  test_support::PutFile(L"loop.mp4", {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  d3d11_library_test::PrepareLibrary(false);
  ASSERT_EQ(Library_Initialize(), 0);
  const int graph = LoadImageToGraphWithOptionsW(L"loop.mp4", 0, 0, 0);
  ASSERT_GE(graph, 0);
  const MovieHandleEntry* movie = Movie_GetEntry(Graphics_Image_GetGraphEntry(graph, 0)->source->movieHandle);
  const int handle = movie->header.handle;
  const int sound = movie->platform->mfSoundHandle;
  ASSERT_GE(sound, 0) << test_support::ReadLog();
  ASSERT_EQ(PlayGraphMovie(graph, 3, 0), 0);
  // The game's frames, until three quarters of the pass.
  while (Movie_GetFrame(handle) < 45) {
    Movie_UpdateFrame(handle, 0);
    Library_PumpMessages();
    Sleep(10);
  }
  {
    sound_test::Capture capture(1500);
    ASSERT_TRUE(capture.ok());
    capture.WaitRunning();
    const std::vector<int16_t>& frames = capture.Wait();
    std::string heard;
    for (size_t at = 0; at + 2 * 2205 <= frames.size(); at += 2 * 2205)
      heard += sound_test::LeftMagnitude(&frames[at], 2205, 440) > 500 ? 't' : '-';
    EXPECT_EQ(heard.find('-'), std::string::npos) << heard;
  }
  EXPECT_EQ(Sound_CheckPlaying(sound), 1);
  EXPECT_LT(Apart(handle, sound), 150);
  // A soundtrack that drifted is moved back to the picture at the wrap.
  ASSERT_EQ(Sound_SetCurrentTime((Sound_GetCurrentTime(sound) + 700) % 2000, sound), 0);
  ASSERT_GT(Apart(handle, sound), 400);
  for (int last = Movie_GetFrame(handle); Movie_GetFrame(handle) >= last;) {
    last = Movie_GetFrame(handle);
    Movie_UpdateFrame(handle, 0);
    Library_PumpMessages();
    Sleep(10);
  }
  EXPECT_LT(Apart(handle, sound), 150);
  EXPECT_EQ(DeleteGraphHandle(graph), 0);
  Library_Terminate();
}

}  // namespace
