#include "Windows/Media/MovieWin.h"

#include <gtest/gtest.h>
#include <mferror.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "Files/ArchiveTable.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsMovie.h"
#include "Movie/Movie.h"
#include "Sound/Sound.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/SoftwareScreen.h"
#include "Support/TestSupport.h"
#include "Windows/Media/MovieMediaFoundationWin.h"
#include "Windows/Media/MovieRendererWin.h"
#include "Windows/Media/MovieWinEntry.h"
#include "Windows/LibraryWin.h"
#include "Windows/SystemWin.h"

namespace {

// A hang in the system's graphs shows as a failure, not a stalled run.
const test_support::Watchdog g_watchdog;

std::vector<unsigned char> Fixture(const std::string& name) {
  std::ifstream in(ZUZI_MOVIE_FIXTURES "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ffmpeg's decode of frame 0 or 30 of a fixture, BGRA: studio range, or
// with the device filter's full-range rule.
std::vector<uint32_t> Reference(const std::string& movie, int which, bool fullRange = false) {
  const auto bytes = Fixture(movie + (fullRange ? ".full.bgra" : ".bgra"));
  const size_t frame = 64 * 48;  // the fixtures' size, the screen's
  std::vector<uint32_t> out(frame);
  if (bytes.size() >= (which + 1) * frame * 4) std::memcpy(out.data(), bytes.data() + which * frame * 4, frame * 4);
  return out;
}

// Peak signal to noise ratio over the three colour channels, in dB.
double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    for (int shift : {0, 8, 16}) {
      const double d = double((a[i] >> shift) & 255) - double((b[i] >> shift) & 255);
      sum += d * d;
      ++n;
    }
  if (n == 0) return 0;
  return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * n / sum);
}

// ffmpeg's conversion and ours differ only in rounding (about 52 dB here);
// the neighbouring second of the pattern scores about 15 dB, and a wrong
// plane order or pitch lower still.
constexpr double kFramePsnr = 40;

// The test's own temporary folder, so that other programs' files never
// show among its own.
std::wstring UsePrivateTempFolder() {
  const std::wstring folder = test_support::CurrentDirectory() + L"\\temp\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  SetEnvironmentVariableW(L"TMP", folder.c_str());
  SetEnvironmentVariableW(L"TEMP", folder.c_str());
  return folder;
}

std::vector<std::wstring> TempFiles() {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((std::wstring(folder) + L"tmp*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.push_back(data.cFileName);
  while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

// Files no platform path plays, each refused with `message` in the log and
// no movie left behind.
void ExpectRefused(const std::vector<unsigned char>& good, const char* message) {
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    const wchar_t* name;
  };
  const std::vector<Case> cases = {
      {"noise named mp4", test_support::RandomBytes(5000, 1), L"noise.mp4"},
      {"empty", {}, L"empty.mp4"},
      {"first kilobyte", std::vector<unsigned char>(good.begin(), good.begin() + 1024), L"cut.mp4"},
      {"noise named mpg", test_support::RandomBytes(5000, 2), L"noise.mpg"},
      {"noise named wmv", test_support::RandomBytes(5000, 3), L"noise.wmv"},
  };
  // A reader let go may still hold its file a while: each call writes names
  // of its own, so the next suite's call is not refused the write.
  static int calls = 0;
  const std::wstring prefix = std::to_wstring(++calls) + L"-";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring name = prefix + c.name;
    test_support::PutFile(name, c.bytes);
    EXPECT_EQ(LoadImageToGraphWithOptionsW(name.c_str(), 0, 0, 0), -1);
    EXPECT_NE(test_support::ReadLog().find(message), std::string::npos);
    EXPECT_EQ(Handle_State.managers[HandleType_Movie].count, 0);
  }
}

class MovieWin : public SoftwareScreen {
 protected:
  void SetUp() override {
    Com_Initialize();
    Time_InitializeCounter();
    BaseImage_InitializeManager();
    SoftwareScreen::SetUp();
    ASSERT_EQ(Movie_RegisterHandleKind(), 0);
    UsePrivateTempFolder();
    tempBefore = TempFiles();
  }
  void TearDown() override {
    SoftwareScreen::TearDown();
    EXPECT_EQ(Movie_Terminate(), 0);
    BaseImage_TerminateManager();
    // Nothing a movie copied stays behind.
    EXPECT_EQ(TempFiles(), tempBefore);
  }
  int Open(const std::string& fixture, const wchar_t* name) {
    test_support::PutFile(name, Fixture(fixture));
    return LoadImageToGraphWithOptionsW(name, 0, 0, 0);
  }
  static MovieHandleEntry* MovieOf(int graph) {
    return Movie_GetEntry(Graphics_Image_GetGraphEntry(graph, 0)->source->movieHandle);
  }
  static MovieWinEntry* PlatformOf(int graph) { return MovieOf(graph)->platform; }
  std::vector<uint32_t> Shown(int graph) {
    Clear(0);
    EXPECT_EQ(DrawGraphAt(0, 0, graph, 0), 0);
    return Pixels();
  }
  // The clock as though `ms` of the movie had been played just now.
  static void PlayedFor(int graph, int ms) {
    MovieWinEntry* p = PlatformOf(graph);
    p->mfPlayTime = int64_t{ms} * 1000;
    p->mfLastTime = static_cast<int64_t>(Time_GetNowMicroSeconds());
  }
  // Each seek (ms) shows the picture of ffmpeg's reference `reference` and
  // reports its frame.
  struct Seek {
    int ms, frame, reference;
  };
  void ExpectSeeksLand(int graph, const std::string& movie, std::initializer_list<Seek> seeks) {
    for (const Seek& s : seeks) {
      SCOPED_TRACE(s.ms);
      EXPECT_EQ(SeekGraphMovie(graph, s.ms), 0);
      EXPECT_GT(Psnr(Shown(graph), Reference(movie, s.reference)), kFramePsnr);
      EXPECT_EQ(GetGraphMovieFrame(graph), s.frame);
    }
  }
  // Played once from its start past its end, it stops on its last picture.
  void ExpectPlaysToItsLastPicture(int graph, const std::string& movie) {
    ASSERT_EQ(SeekGraphMovie(graph, 0), 0);
    ASSERT_EQ(PlayGraphMovie(graph, -1, 0), 0);
    PlayedFor(graph, 5000);
    // The sound plays on past the picture's end: wait for it.
    EXPECT_TRUE(test_support::PollUntil([&] { return GetGraphMovieState(graph) == 0; }, [&] { Shown(graph); }, 10));
    EXPECT_EQ(PlatformOf(graph)->targetFrame, Movie_GetTotalFrames(MovieOf(graph)->header.handle) - 1);
    EXPECT_GT(Psnr(Shown(graph), Reference(movie, 3)), kFramePsnr);
  }
  std::vector<std::wstring> tempBefore;
};

TEST(MovieMFClock, FramesOfStampsTimesAndDurations) {
  struct Sample {
    int64_t stamp;
    int32_t frame;
  } samples[] = {{0, 0}, {250000, 0}, {250001, 1}, {333333, 1}, {10000000, 30}};
  for (const Sample& s : samples) EXPECT_EQ(MovieMF_FrameOfSample(s.stamp, 333333, 30, 1), s.frame) << s.stamp;
  EXPECT_EQ(MovieMF_FrameOfTime(1000000, 30, 1), 30);
  EXPECT_EQ(MovieMF_FrameOfTime(1500000, 30, 1), 45);
  EXPECT_EQ(MovieMF_FrameOfTime(999999, 30, 1), 29);
  EXPECT_EQ(MovieMF_FrameCount(100000000, 30, 1), 300);
  EXPECT_EQ(MovieMF_FrameCount(100000000, 30000, 1001), 299);
  // Hours of play keep their precision.
  EXPECT_EQ(MovieMF_FrameOfTime(int64_t{36000} * 1000000, 60, 1), 2160000);
  EXPECT_EQ(MovieMF_FrameCount(0, 30, 1), 0);
  EXPECT_EQ(MovieMF_FrameCount(100000000, 30, 0), 0);
}

TEST(MovieWinClock, RatesTheSamplesKeep) {
  struct Case {
    const char* what;
    std::vector<int64_t> stamps;
    uint32_t statedNumerator, statedDenominator, numerator, denominator;
  } cases[] = {
      // ASF stamps in whole milliseconds, 30 a second, stated at 25 (the
      // platform's, of the WMV fixture).
      {"ASF at 30",
       {460000, 790000, 1130000, 1460000, 1790000, 2130000, 2460000, 2790000, 3130000, 3460000, 3790000, 4130000,
        4460000, 4790000, 5130000, 5460000},
       25, 1, 30, 1},
      {"NTSC, stated at 25", {0, 333667, 667333, 1001000, 1334667, 1668333}, 25, 1, 30000, 1001},
      {"as stated", {0, 333333, 666667, 1000000, 1333333, 1666667}, 30, 1, 30, 1},
      {"within 2 % of the stated", {0, 333333, 666667, 1000000}, 2997, 100, 2997, 100},
      {"too few to tell", {0, 400000}, 30, 1, 30, 1},
      // The platform's DirectShow decoders drop frames from the run.
      {"frames missing", {0, 333333, 666666, 1000000, 2000000, 3333333, 3666666, 4000000}, 25, 1, 30, 1},
      {"MPEG-1 stated at 15", {0, 333333, 666666, 1000000, 1333333, 4333333, 9666666, 10000000}, 15, 1, 30, 1},
      {"12.5 a second", {0, 800000, 1600000, 2400000}, 25, 1, 12500, 1000},
      // 6.7 million a second, nearest an NTSC rate whose numerator no 32 bits hold.
      {"stamps units apart", {0, 1, 3}, 25, 1, 25, 1},
      // A thousandth of a frame a second rounds to none.
      {"stamps hours apart", {0, 30000000000, 60000000000, 90000000000}, 25, 1, 25, 1},
  };
  for (const Case& c : cases) {
    uint32_t numerator = c.statedNumerator, denominator = c.statedDenominator;
    MovieWin_RateOfStamps(c.stamps.data(), static_cast<int>(c.stamps.size()), &numerator, &denominator);
    EXPECT_EQ(numerator, c.numerator) << c.what;
    EXPECT_EQ(denominator, c.denominator) << c.what;
  }
}

TEST_F(MovieWin, H264PlaysThroughMediaFoundation) {
  const int graph = Open("h264.mp4", L"movie.mp4");
  ASSERT_GE(graph, 0) << test_support::ReadLog();
  ASSERT_NE(PlatformOf(graph), nullptr);
  EXPECT_NE(PlatformOf(graph)->sourceReader, nullptr);
  int w = 0, h = 0;
  GetGraphSizeInfo(graph, &w, &h);
  EXPECT_EQ(w, kWidth);
  EXPECT_EQ(h, kHeight);
  EXPECT_EQ(GetGraphMovieState(graph), 0);
  EXPECT_EQ(Movie_GetTotalFrames(MovieOf(graph)->header.handle), 60);
  EXPECT_EQ(GetGraphMovieFrame(graph), 0);
  EXPECT_EQ(GetGraphMovieFrameTime(graph), 33333);
  EXPECT_EQ(GetGraphMovieTimeMs(graph), 0);
  EXPECT_GT(Psnr(Shown(graph), Reference("h264.mp4", 0)), kFramePsnr);

  // Seeks land on the frame asked for and leave the movie stopped.
  EXPECT_EQ(SeekGraphMovie(graph, 1000), 0);
  EXPECT_EQ(GetGraphMovieFrame(graph), 30);
  EXPECT_GT(Psnr(Shown(graph), Reference("h264.mp4", 1)), kFramePsnr);
  EXPECT_EQ(GetGraphMovieTimeMs(graph), 1000);
  EXPECT_EQ(GetGraphMovieState(graph), 0);
  EXPECT_EQ(SeekGraphMovie(graph, 2000), -1);
  EXPECT_EQ(SeekGraphMovie(graph, -1), -1);
  EXPECT_EQ(SeekGraphMovie(graph, 1999), 0);
  EXPECT_EQ(PlatformOf(graph)->targetFrame, 59);
  EXPECT_EQ(SeekGraphMovie(graph, 0), 0);
  EXPECT_GT(Psnr(Shown(graph), Reference("h264.mp4", 0)), kFramePsnr);

  // Played: the clock moves the frame forward, reading on from the reader.
  ASSERT_EQ(PlayGraphMovie(graph, -1, 0), 0);
  EXPECT_EQ(GetGraphMovieState(graph), 1);
  PlayedFor(graph, 1010);
  EXPECT_GT(Psnr(Shown(graph), Reference("h264.mp4", 1)), kFramePsnr);
  EXPECT_EQ(PlatformOf(graph)->targetFrame, 30);
  // Paused, it holds its frame; played again, it goes on from it.
  ASSERT_EQ(PauseGraphMovie(graph, 0), 0);
  EXPECT_EQ(GetGraphMovieState(graph), 0);
  PlatformOf(graph)->mfLastTime -= 500000;
  Shown(graph);
  EXPECT_EQ(PlatformOf(graph)->targetFrame, 30);
  ASSERT_EQ(PlayGraphMovie(graph, -1, 0), 0);
  EXPECT_EQ(PlatformOf(graph)->mfPlayTime, 1000000);
  // Past the end a movie played once holds its last frame and stops.
  PlayedFor(graph, 5000);
  Shown(graph);
  EXPECT_EQ(PlatformOf(graph)->targetFrame, 59);
  EXPECT_GT(Psnr(Shown(graph), Reference("h264.mp4", 3)), kFramePsnr);
  EXPECT_EQ(GetGraphMovieState(graph), 0);
  EXPECT_EQ(DeleteGraphHandle(graph), 0);
  EXPECT_EQ(Handle_State.managers[HandleType_Movie].count, 0);
}

// With GStreamer's MPEG-PS demuxer (plugins-bad) MPEG-1 plays through Media
// Foundation too. Its first frame is stamped 0.53 s: frames count from there.
// The system states 1.9 s for the 2 s stream: the frames run to the last
// sample's. Its seeks land on a later key frame, or at the end at once:
// each lands on the frame asked for, up to the last.
TEST_F(MovieWin, Mpeg1PlaysThroughMediaFoundation) {
  const int graph = Open("mpeg1.mpg", L"movie.mpg");
  ASSERT_GE(graph, 0) << test_support::ReadLog();
  EXPECT_NE(PlatformOf(graph)->sourceReader, nullptr);
  EXPECT_EQ(Movie_GetTotalFrames(MovieOf(graph)->header.handle), 60);
  EXPECT_GT(Psnr(Shown(graph), Reference("mpeg1.mpg", 0)), kFramePsnr);
  ASSERT_EQ(PlayGraphMovie(graph, -1, 0), 0);
  PlayedFor(graph, 1010);
  EXPECT_GT(Psnr(Shown(graph), Reference("mpeg1.mpg", 1)), kFramePsnr);
  ASSERT_EQ(PauseGraphMovie(graph, 0), 0);
  ExpectSeeksLand(graph, "mpeg1.mpg",
                  {{1500, 45, 2}, {1000, 30, 1}, {0, 0, 0}, {1500, 45, 2}, {1967, 59, 3}, {1980, 59, 3}});
  ExpectPlaysToItsLastPicture(graph, "mpeg1.mpg");
  EXPECT_EQ(DeleteGraphHandle(graph), 0);
}

// The platform states 25 frames a second for this 30 a second ASF file:
// frames count at the samples' own rate, and seeks land on the frame asked.
TEST_F(MovieWin, WmvPlaysThroughMediaFoundationAtItsOwnRate) {
  const int graph = Open("wmv.wmv", L"movie.wmv");
  ASSERT_GE(graph, 0) << test_support::ReadLog();
  ASSERT_NE(PlatformOf(graph)->sourceReader, nullptr);
  EXPECT_EQ(Movie_GetFrameTime(MovieOf(graph)->header.handle), 33333);
  EXPECT_GT(Psnr(Shown(graph), Reference("wmv.wmv", 0)), kFramePsnr);
  ExpectSeeksLand(graph, "wmv.wmv", {{1500, 45, 2}, {1000, 30, 1}, {0, 0, 0}, {1980, 59, 3}});
  // Played, every picture comes in its turn.
  EXPECT_EQ(SeekGraphMovie(graph, 0), 0);
  ASSERT_EQ(PlayGraphMovie(graph, -1, 0), 0);
  PlayedFor(graph, 1010);
  EXPECT_GT(Psnr(Shown(graph), Reference("wmv.wmv", 1)), kFramePsnr);
  EXPECT_EQ(PlatformOf(graph)->targetFrame, 30);
  EXPECT_EQ(Movie_GetTotalFrames(MovieOf(graph)->header.handle), 60);
  ExpectPlaysToItsLastPicture(graph, "wmv.wmv");
  EXPECT_EQ(DeleteGraphHandle(graph), 0);
}

TEST_F(MovieWin, LoopsPlayRatesAndSystemStops) {
  const int graph = Open("h264.mp4", L"loop.mp4");
  ASSERT_GE(graph, 0) << test_support::ReadLog();
  ASSERT_EQ(PlayGraphMovie(graph, 3, 0), 0);
  // 2.0 s + 1.0 s of a 2 s loop: back at frame 30, through a seek.
  PlayedFor(graph, 3010);
  EXPECT_GT(Psnr(Shown(graph), Reference("h264.mp4", 1)), kFramePsnr);
  EXPECT_EQ(PlatformOf(graph)->targetFrame, 30);
  PlayedFor(graph, 2005);
  EXPECT_GT(Psnr(Shown(graph), Reference("h264.mp4", 0)), kFramePsnr);
  EXPECT_EQ(GetGraphMovieState(graph), 1);

  // Half speed: a second of the clock plays half a second of the movie.
  ASSERT_EQ(SetGraphMoviePlayRate(graph, 0.5), 0);
  MovieWinEntry* p = PlatformOf(graph);
  const int64_t anchor = static_cast<int64_t>(Time_GetNowMicroSeconds()) - 1000000;
  p->mfPlayTime = 0;
  p->mfLastTime = anchor;
  Shown(graph);
  const int64_t elapsed = static_cast<int64_t>(Time_GetNowMicroSeconds()) - anchor;
  EXPECT_GE(p->mfPlayTime, 500000);
  EXPECT_LE(p->mfPlayTime, elapsed / 2 + 1);
  EXPECT_EQ(SetGraphMoviePlayRate(graph, 0), -1);
  ASSERT_EQ(SetGraphMoviePlayRate(graph, 1.0000000001), 0);

  // Losing the foreground stops it; regaining it plays on from its frame.
  ASSERT_EQ(Movie_SystemStopAll(), 0);
  EXPECT_EQ(MovieOf(graph)->pausedFlag, 1);
  EXPECT_EQ(GetGraphMovieState(graph), 1);
  const int frame = p->targetFrame;
  ASSERT_EQ(Movie_ResumeAll(), 0);
  EXPECT_EQ(MovieOf(graph)->pausedFlag, 0);
  EXPECT_EQ(p->mfPlayTime, int64_t{frame} * 1000000 / 30);
  // A movie without a soundtrack takes a volume harmlessly.
  EXPECT_EQ(SetGraphMovieVolume(5000, graph), 0);
}

// On Direct3D 11 and 9 the frame goes up as Y and UV plane graphs and the
// device's filter converts it; the software renderer converts on the CPU
// (DirectShow's renderer by the device's full-range rule).
TEST(MovieWinRoutes, FramesOnTheDevicesAndInSoftware) {
  for (bool mediaFoundation : {true, false})
  for (int selector : {2, 1, 0}) {
    SCOPED_TRACE(selector == 2 ? "Direct3D 11" : selector == 1 ? "Direct3D 9" : "software");
    SCOPED_TRACE(mediaFoundation ? "Media Foundation" : "DirectShow");
    MovieWin_EnableMediaFoundation(mediaFoundation);
    // A name of its own each time: a graph let go may still hold its file.
    const std::wstring name = L"route" + std::to_wstring(mediaFoundation * 3 + selector) + L".mp4";
    test_support::PutFile(name, Fixture("h264.mp4"));
    d3d11_library_test::PrepareLibrary(selector == 2);
    SetHardwareRenderingAllowed(selector != 0 ? 1 : 0);
    ASSERT_EQ(Library_Initialize(), 0);
    ASSERT_EQ(Graphics_GetBackendSelector(), selector);
    const int graph = LoadImageToGraphWithOptionsW(name.c_str(), 0, 0, 0);
    const int target = CreateDrawableGraph(64, 48, 0);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(SetActiveDrawScreen(target), 0);
    const MovieHandleEntry* movie = Movie_GetEntry(Graphics_Image_GetGraphEntry(graph, 0)->source->movieHandle);
    const bool fullRange = selector != 0 || !mediaFoundation;
    for (int which : {0, 1}) {
      EXPECT_EQ(SeekGraphMovie(graph, which * 1000), 0);
      // DirectShow's picture comes from the graph's own thread.
      double score = 0;
      test_support::PollUntil([&] { return score > kFramePsnr; }, [&] {
        EXPECT_EQ(DrawGraphAt(0, 0, graph, 0), 0);
        score = Psnr(d3d11_library_test::ReadDrawScreen(64, 48), Reference("h264.mp4", which, fullRange));
      }, 10);
      EXPECT_GT(score, kFramePsnr) << which;
    }
    EXPECT_EQ(movie->yPlaneGraph >= 0, selector != 0);
    SetActiveDrawScreen(-2);
    Library_Terminate();
  }
  MovieWin_EnableMediaFoundation(true);
}

// The soundtrack is a Sound handle of the same file through the sound
// layer's Media Foundation decoder: it starts and stops with the picture,
// follows a seek and the play rate, and takes the volume.
TEST(MovieWinSoundtrack, FollowsThePicture) {
  test_support::PutFile(L"sound.mp4", Fixture("h264.mp4"));
  d3d11_library_test::PrepareLibrary(false);
  ASSERT_EQ(Library_Initialize(), 0);
  const int graph = LoadImageToGraphWithOptionsW(L"sound.mp4", 0, 0, 0);
  ASSERT_GE(graph, 0);
  MovieWinEntry* p = Movie_GetEntry(Graphics_Image_GetGraphEntry(graph, 0)->source->movieHandle)->platform;
  const int sound = p->mfSoundHandle;
  ASSERT_GE(sound, 0) << test_support::ReadLog();
  EXPECT_EQ(p->mfSoundFrequency, 44100);
  EXPECT_EQ(Sound_CheckPlaying(sound), 0);
  ASSERT_EQ(PlayGraphMovie(graph, -1, 0), 0);
  EXPECT_EQ(Sound_CheckPlaying(sound), 1);
  EXPECT_EQ(SetGraphMoviePlayRate(graph, 0.5), 0);
  EXPECT_EQ(Sound_GetFrequency(sound), 22050);
  ASSERT_EQ(PauseGraphMovie(graph, 0), 0);
  EXPECT_EQ(Sound_CheckPlaying(sound), 0);
  // A seek moves the soundtrack to the frame's time.
  EXPECT_EQ(SeekGraphMovie(graph, 1500), 0);
  EXPECT_NEAR(Sound_GetCurrentTime(sound), 1500, 40);
  EXPECT_EQ(SetGraphMovieVolume(5000, graph), 0);
  // Deleting the graph deletes the movie and its soundtrack.
  EXPECT_EQ(DeleteGraphHandle(graph), 0);
  EXPECT_EQ(Sound_CheckPlaying(sound), -1);
  Library_Terminate();
}

TEST_F(MovieWin, HundredMoviesAtMost) {
  // Theora movies fill the table cheaply; the platform movie is the last.
  const auto theora = Fixture("theora.ogv");
  std::vector<int> graphs;
  for (int i = 0; i < 99; ++i) {
    graphs.push_back(CreateGraphFromMemImage(theora.data(), theora.size(), nullptr, 0, 0, 0));
    ASSERT_GE(graphs.back(), 0) << i;
  }
  const int last = Open("h264.mp4", L"last.mp4");
  ASSERT_GE(last, 0);
  EXPECT_EQ(Open("h264.mp4", L"over.mp4"), -1);
  EXPECT_NE(test_support::ReadLog().find("Movie"), std::string::npos);
  EXPECT_EQ(Handle_State.managers[HandleType_Movie].count, 100);
  EXPECT_EQ(DeleteGraphHandle(graphs.back()), 0);
  const int again = Open("h264.mp4", L"over.mp4");
  EXPECT_GE(again, 0);
  EXPECT_EQ(Movie_GetTotalFrames(MovieOf(again)->header.handle), 60);
}

TEST_F(MovieWin, DamagedFilesAreRefusedCleanly) {
  const auto good = Fixture("h264.mp4");
  ASSERT_GT(good.size(), 4000u);
  ExpectRefused(good, "Image File Load Error");
  EXPECT_EQ(LoadImageToGraphWithOptionsW(L"no such movie.mp4", 0, 0, 0), -1);
  // Cut short or scrambled inside: opened or refused, never a crash; what
  // opens plays to its end.
  std::vector<std::vector<unsigned char>> damaged = {
      std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2)};
  for (unsigned seed = 1; seed <= 3; ++seed) {
    auto bytes = good;
    const auto noise = test_support::RandomBytes(2000, seed);
    std::copy(noise.begin(), noise.end(), bytes.begin() + 1500 + 4000 * seed);
    damaged.push_back(bytes);
  }
  for (size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(i);
    // A name of its own each time: a graph let go may still hold its file.
    const std::wstring name = L"damaged" + std::to_wstring(i) + L".mp4";
    test_support::PutFile(name, damaged[i]);
    const int graph = LoadImageToGraphWithOptionsW(name.c_str(), 0, 0, 0);
    if (graph < 0) continue;
    for (int ms : {0, 500, 1000, 1900}) {
      SeekGraphMovie(graph, ms);
      Shown(graph);
    }
    PlayGraphMovie(graph, -1, 0);
    PlayedFor(graph, 60000);
    Shown(graph);
    DeleteGraphHandle(graph);
  }
  EXPECT_EQ(Handle_State.managers[HandleType_Movie].count, 0);
}

// An archived movie plays from a private temporary copy (named with the
// movie's extension for DirectShow, which goes by it), deleted with the movie.
TEST_F(MovieWin, ArchivedMoviesPlayFromATemporaryCopy) {
  test_support::PutFile(L"Movies.quov", Fixture("Movies.quov"));
  ASSERT_EQ(Archive_SetExtension("quov"), 0);
  for (bool mediaFoundation : {true, false}) {
    SCOPED_TRACE(mediaFoundation ? "Media Foundation" : "DirectShow");
    MovieWin_EnableMediaFoundation(mediaFoundation);
    const int graph = LoadImageToGraphWithOptionsW(L"Movies/h264.mp4", 0, 0, 0);
    ASSERT_GE(graph, 0) << test_support::ReadLog();
    MovieWinEntry* p = PlatformOf(graph);
    EXPECT_EQ(p->sourceReader != nullptr, mediaFoundation);
    EXPECT_EQ(p->tempFileFlag, 1);
    const std::vector<std::wstring> during = TempFiles();
    ASSERT_EQ(during.size(), tempBefore.size() + 1);
    const std::wstring copy = p->filePath;
    EXPECT_EQ(copy.size() > 4 && copy.compare(copy.size() - 4, 4, L".mp4") == 0, !mediaFoundation) << copy.c_str();
    const bool yuv = mediaFoundation || p->renderer->Connected().needsConversion;
    EXPECT_GT(Psnr(Shown(graph), Reference("h264.mp4", 0, !mediaFoundation && yuv)), kFramePsnr);
    EXPECT_EQ(DeleteGraphHandle(graph), 0);
    EXPECT_EQ(TempFiles(), tempBefore);
  }
  MovieWin_EnableMediaFoundation(true);
}

// A plain file Media Foundation refuses (Wine's takes no name without an
// extension) plays from a temporary copy, which goes with the movie.
TEST_F(MovieWin, APlainFileRefusedPlaysFromACopy) {
  test_support::PutFile(L"plainmovie", Fixture("h264.mp4"));
  const int graph = LoadImageToGraphWithOptionsW(L"plainmovie", 0, 0, 0);
  ASSERT_GE(graph, 0) << test_support::ReadLog();
  MovieWinEntry* p = PlatformOf(graph);
  EXPECT_NE(p->sourceReader, nullptr);
  EXPECT_EQ(p->tempFileFlag, 1);
  EXPECT_EQ(TempFiles().size(), tempBefore.size() + 1);
  EXPECT_GT(Psnr(Shown(graph), Reference("h264.mp4", 0)), kFramePsnr);
  EXPECT_EQ(SeekGraphMovie(graph, 1500), 0);
  EXPECT_GT(Psnr(Shown(graph), Reference("h264.mp4", 2)), kFramePsnr);
  EXPECT_EQ(DeleteGraphHandle(graph), 0);
  EXPECT_EQ(TempFiles(), tempBefore);
}

// The platform's reader, as it answers the library's opens: the names asked
// for, a refusal by name or by content, and a reader that hangs on the
// temporary copy (holding it) until let go.
struct ReaderStandIn {
  static std::vector<std::wstring> asked;
  static HRESULT refusal;
  static HANDLE release;
  static HRESULT WINAPI Create(LPCWSTR path, IMFAttributes*, IMFSourceReader** reader) {
    asked.push_back(path);
    *reader = nullptr;
    if (asked.size() == 1 || !release) return refusal;
    HANDLE held = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    WaitForSingleObject(release, INFINITE);
    CloseHandle(held);
    return E_FAIL;
  }
};
std::vector<std::wstring> ReaderStandIn::asked;
HRESULT ReaderStandIn::refusal;
HANDLE ReaderStandIn::release;

// A plain file refused for its content is not tried again from a copy (the
// platform may hang on the copy of a damaged file); one refused by its name
// is, and a copy whose reader was given up goes once the reader lets it go.
TEST_F(MovieWin, ACopyIsTriedOnlyForANameAndNeverLeftBehind) {
  test_support::PutFile(L"refused.mp4", Fixture("h264.mp4"));
  WinAPIFunctions& t = WinAPI_FunctionTable;
  const auto kept = t.MFCreateSourceReaderFromURLFunc;
  t.MFCreateSourceReaderFromURLFunc = ReaderStandIn::Create;
  MovieWinEntry content{}, name{};
  ReaderStandIn::refusal = E_FAIL;
  EXPECT_EQ(MovieMF_Open(&content, L"refused.mp4", nullptr, nullptr, 0), -1);
  EXPECT_EQ(ReaderStandIn::asked.size(), 1u);
  ReaderStandIn::asked.clear();
  ReaderStandIn::refusal = MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
  ReaderStandIn::release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The copy's reader is given up after its wait.
  EXPECT_EQ(MovieMF_Open(&name, L"refused.mp4", nullptr, nullptr, 0), -1);
  ASSERT_EQ(ReaderStandIn::asked.size(), 2u);
  EXPECT_EQ(TempFiles().size(), tempBefore.size() + 1);
  SetEvent(ReaderStandIn::release);
  EXPECT_TRUE(test_support::PollUntil([&] { return TempFiles() == tempBefore; }, [] {}, 10));
  CloseHandle(ReaderStandIn::release);
  ReaderStandIn::release = nullptr;
  t.MFCreateSourceReaderFromURLFunc = kept;
}

// The DirectShow half, as it plays what Media Foundation does not: the
// graph keeps the clock, so the tests wait for it.
class MovieWinDirectShow : public MovieWin {
 protected:
  void SetUp() override {
    MovieWin::SetUp();
    MovieWin_EnableMediaFoundation(false);
  }
  void TearDown() override {
    MovieWin_EnableMediaFoundation(true);
    MovieWin::TearDown();
  }
  // ffmpeg's frame in the form the renderer keeps: a YUV frame converted by
  // our full-range rule, or the system's own RGB conversion.
  std::vector<uint32_t> ReferenceFor(int graph, const std::string& movie, int which) {
    return Reference(movie, which, PlatformOf(graph)->renderer->Connected().needsConversion != 0);
  }
  // Draws until the frame shown scores above `bound`; the best score.
  double ShownWhenMatching(int graph, const std::string& movie, int which, double bound) {
    const std::vector<uint32_t> reference = ReferenceFor(graph, movie, which);
    double best = 0;
    test_support::PollUntil([&] { return best > bound; },
                            [&] { best = std::max(best, Psnr(Shown(graph), reference)); }, 10);
    return best;
  }
  // Draws (each draw updates the movie) until the condition holds.
  template <class Condition>
  bool DrawUntil(int graph, Condition condition, int seconds = 10) {
    return test_support::PollUntil(condition, [&] { Shown(graph); }, seconds);
  }
};

TEST_F(MovieWinDirectShow, MoviesOpenSeekPauseLoopAndPlayToTheirEnd) {
  // The system states 25 frames a second for the 30 a second WMV file,
  // whose pictures start 46 ms in: frames count at the samples' own rate
  // from the first picture, and a seek lands on the frame asked for. Its
  // MPEG-1 stream ends short of its last frames, and its MPEG-1 decoder
  // finds no frame after a seek ("No valid frames decoded"), so the
  // picture stays.
  struct Case {
    const char* fixture;
    const wchar_t* name;
    int frames;
    int64_t frameTime;
    double seekPsnr;
  } cases[] = {{"h264.mp4", L"ds.mp4", 60, 33333, kFramePsnr},
               {"wmv.wmv", L"ds.wmv", 60, 33333, kFramePsnr},
               {"mpeg1.mpg", L"ds.mpg", 57, 33333, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const int graph = Open(c.fixture, c.name);
    ASSERT_GE(graph, 0) << test_support::ReadLog();
    MovieWinEntry* p = PlatformOf(graph);
    ASSERT_NE(p->graphBuilder, nullptr);
    EXPECT_EQ(p->sourceReader, nullptr);
    int w = 0, h = 0;
    GetGraphSizeInfo(graph, &w, &h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    EXPECT_EQ(GetGraphMovieState(graph), 0);
    EXPECT_EQ(Movie_GetTotalFrames(MovieOf(graph)->header.handle), c.frames);
    EXPECT_EQ(GetGraphMovieFrameTime(graph), c.frameTime);
    // Opened on its first picture.
    EXPECT_GT(Psnr(Shown(graph), ReferenceFor(graph, c.fixture, 0)), kFramePsnr);

    // A seek while stopped shows the picture there.
    EXPECT_EQ(SeekGraphMovie(graph, 1000), 0);
    EXPECT_GT(ShownWhenMatching(graph, c.fixture, 1, c.seekPsnr), c.seekPsnr);
    EXPECT_EQ(GetGraphMovieTimeMs(graph), 1000);
    EXPECT_EQ(GetGraphMovieFrame(graph), static_cast<int>(10000000 / (c.frameTime * 10)));
    EXPECT_EQ(GetGraphMovieState(graph), 0);
    EXPECT_EQ(SeekGraphMovie(graph, 1500), 0);
    EXPECT_GT(ShownWhenMatching(graph, c.fixture, 2, c.seekPsnr), c.seekPsnr);
    EXPECT_EQ(GetGraphMovieFrame(graph), static_cast<int>(15000000 / (c.frameTime * 10)));
    EXPECT_EQ(SeekGraphMovie(graph, 3000), -1);
    EXPECT_EQ(SeekGraphMovie(graph, -1), -1);

    // The volume reaches the graph's sound.
    EXPECT_EQ(SetGraphMovieVolume(5000, graph), 0);
    long volume = 0;
    ASSERT_EQ(p->basicAudio->get_Volume(&volume), S_OK);
    EXPECT_EQ(volume, -5000);
    SetGraphMovieVolume(0, graph);

    // Played, the clock moves on; paused, it holds.
    ASSERT_EQ(SeekGraphMovie(graph, 0), 0);
    ASSERT_EQ(PlayGraphMovie(graph, -1, 0), 0);
    EXPECT_EQ(GetGraphMovieState(graph), 1);
    EXPECT_TRUE(DrawUntil(graph, [&] { return GetGraphMovieTimeMs(graph) >= 300; }));
    ASSERT_EQ(PauseGraphMovie(graph, 0), 0);
    const int pausedAt = GetGraphMovieTimeMs(graph);
    Sleep(300);
    Shown(graph);
    EXPECT_NEAR(GetGraphMovieTimeMs(graph), pausedAt, 40);
    EXPECT_EQ(GetGraphMovieState(graph), 0);

    // Played once from 1.5 s, it ends on its last picture, stopped.
    ASSERT_EQ(SeekGraphMovie(graph, 1500), 0);
    const DWORD start = GetTickCount();
    ASSERT_EQ(PlayGraphMovie(graph, -1, 0), 0);
    EXPECT_TRUE(DrawUntil(graph, [&] { return GetGraphMovieState(graph) == 0; }));
    EXPECT_GE(GetTickCount() - start, 300u);
    EXPECT_EQ(MovieOf(graph)->pausedFlag, 1);
    EXPECT_GE(GetGraphMovieTimeMs(graph), c.frames * c.frameTime / 1000 - 40);

    // Looping, it starts again at its end and plays on.
    ASSERT_EQ(SeekGraphMovie(graph, 1500), 0);
    ASSERT_EQ(PlayGraphMovie(graph, 3, 0), 0);
    EXPECT_TRUE(DrawUntil(graph, [&] {
      const int ms = GetGraphMovieTimeMs(graph);
      return ms >= 0 && ms < 1000;
    }));
    EXPECT_EQ(GetGraphMovieState(graph), 1);
    EXPECT_TRUE(DrawUntil(graph, [&] { return GetGraphMovieTimeMs(graph) >= 300; }));

    // The graph takes a rate (Wine's then plays on at 1: its GetRate stays 1).
    EXPECT_EQ(SetGraphMoviePlayRate(graph, 2.0), 0);
    EXPECT_EQ(DeleteGraphHandle(graph), 0);
  }
  EXPECT_EQ(Handle_State.managers[HandleType_Movie].count, 0);
}

// Played once from its start, a movie ends showing its last picture: the
// graph presents it after its position has reached the stop. (The system's
// MPEG-1 decoder delivers no picture past about frame 47 of this stream.)
TEST_F(MovieWinDirectShow, PlayedToItsEndItShowsItsLastPicture) {
  for (const char* fixture : {"h264.mp4", "wmv.wmv"}) {
    SCOPED_TRACE(fixture);
    const std::string name = std::string("end") + std::strrchr(fixture, '.');
    const int graph = Open(fixture, std::wstring(name.begin(), name.end()).c_str());
    ASSERT_GE(graph, 0) << test_support::ReadLog();
    ASSERT_EQ(PlayGraphMovie(graph, -1, 0), 0);
    EXPECT_TRUE(DrawUntil(graph, [&] { return GetGraphMovieState(graph) == 0; }));
    EXPECT_GT(Psnr(Shown(graph), ReferenceFor(graph, fixture, 3)), kFramePsnr);
    EXPECT_EQ(DeleteGraphHandle(graph), 0);
  }
}

TEST_F(MovieWinDirectShow, DamagedFilesAreRefusedCleanly) {
  ExpectRefused(Fixture("h264.mp4"), "Movie File Open Error");
}

}  // namespace
