#include "Movie/Movie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsMovie.h"
#include "Graphics/GraphicsTiledFill.h"
#include "Movie/MovieOggDecoder.h"
#include "Support/SoftwareScreen.h"
#include "Support/TestSupport.h"
#include "Support/OggMovieFixture.h"
#include "Windows/LibraryWin.h"
#include "Windows/SystemWin.h"

namespace {

using test_support::Yuv;

// Studio-range BT.601, as a player would show the colour.
uint32_t Rgb(Yuv c) {
  const double l = 1.164 * (c.y - 16);
  auto clamp = [](double v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); };
  const uint32_t r = clamp(l + 1.596 * (c.v - 128));
  const uint32_t g = clamp(l - 0.391 * (c.u - 128) - 0.813 * (c.v - 128));
  const uint32_t b = clamp(l + 2.018 * (c.u - 128));
  return r << 16 | g << 8 | b;
}

bool Near(uint32_t a, uint32_t b, int tolerance = 6) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > tolerance)
      return false;
  return true;
}

const std::vector<Yuv> kFourColours = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {170, 100, 150}};
Yuv InSlot(const std::vector<Yuv>& pictures, int slot) { return pictures[slot]; }

class Movie : public SoftwareScreen {
 protected:
  void SetUp() override {
    // As the library's start-up does: files the Theora decoder refuses go
    // on to the platform's players.
    Com_Initialize();
    Time_InitializeCounter();
    BaseImage_InitializeManager();
    SoftwareScreen::SetUp();
    ASSERT_EQ(Movie_RegisterHandleKind(), 0);
  }
  void TearDown() override {
    SoftwareScreen::TearDown();
    EXPECT_EQ(Movie_Terminate(), 0);
    BaseImage_TerminateManager();
  }
  int Open(const std::vector<unsigned char>& bytes, const wchar_t* name = L"movie.ogv") {
    test_support::PutFile(name, bytes);
    return LoadImageToGraphWithOptionsW(name, 0, 0, 0);
  }
  uint32_t Shown(int graph) {
    Clear(0);
    EXPECT_EQ(DrawGraphAt(0, 0, graph, 0), 0);
    return Pixel(kWidth / 2, kHeight / 2);
  }
  static MovieHandleEntry* MovieOfGraph(int graph) {
    return Movie_GetEntry(Graphics_Image_GetGraphEntry(graph, 0)->source->movieHandle);
  }
  // The clock as though `ms` of the movie had been played just now.
  static void PlayedFor(int graph, int ms) {
    MovieHandleEntry* e = MovieOfGraph(graph);
    e->theoraPlayTime = int64_t{ms} * 1000;
    e->theoraLastTime = static_cast<int64_t>(Time_GetNowMicroSeconds());
  }
  // What the graph shows with `ms` of the movie played. The clock runs on
  // while it draws: a draw that a busy machine held back into the next
  // 100 ms frame is made again.
  uint32_t ShownAt(int graph, int ms) {
    uint32_t shown = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
      PlayedFor(graph, ms);
      shown = Shown(graph);
      if (MovieOfGraph(graph)->theoraPlayTime / 100000 == ms / 100) break;
    }
    return shown;
  }
};

TEST(TheoraConvert, FixedAndFloatPathsGiveTheStatedLevels) {
  ASSERT_EQ(BaseImage_InitializeManager(), 0);
  struct Case {
    Yuv in;
    uint32_t out;
  } cases[] = {{{16, 128, 128}, 0x000000}, {{235, 128, 128}, 0xFEFEFE}, {{255, 128, 128}, 0xFFFFFF},
               {{81, 90, 240}, 0xFE0000}};
  for (const Case& c : cases)
    for (bool subsampled : {true, false}) {
      SCOPED_TRACE(::testing::Message() << int(c.in.y) << " " << int(c.in.u) << " " << int(c.in.v) << " 4:2:0 "
                                        << subsampled);
      const int cw = subsampled ? 2 : 4, ch = subsampled ? 2 : 4;
      std::vector<uint8_t> y(16, c.in.y), uv(static_cast<size_t>(2 * cw * ch));
      for (size_t i = 0; i < uv.size(); i += 2) uv[i] = c.in.u, uv[i + 1] = c.in.v;
      BASEIMAGE image;
      ASSERT_EQ(BaseImage_CreateXRGB8(4, 4, &image), 0);
      Theora_ConvertToRGB({y.data(), uv.data(), 4, 4, 4, cw, ch, 2 * cw}, &image);
      for (int i = 0; i < 16; ++i) {
        const uint32_t p = static_cast<uint32_t*>(image.Pixels)[i];
        EXPECT_EQ(p, 0xFF000000u | c.out) << i;
      }
      BaseImage_Release(&image);
    }
  BaseImage_TerminateManager();
}

TEST_F(Movie, OpensStoppedOnItsFirstFrameAndPlaysFramesWhenDue) {
  const int graph = Open(test_support::MakeTheoraMovie(kFourColours));
  ASSERT_GE(graph, 0) << test_support::ReadLog();
  int w = 0, h = 0;
  GetGraphSizeInfo(graph, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  EXPECT_EQ(GetGraphMovieState(graph), 0);
  EXPECT_EQ(GetGraphMovieFrame(graph), 0);
  EXPECT_EQ(Movie_GetTotalFrames(Graphics_Image_GetGraphEntry(graph, 0)->source->movieHandle), 4);
  EXPECT_EQ(GetGraphMovieFrameTime(graph), 100000);
  EXPECT_EQ(GetGraphMovieTimeMs(graph), 0);
  EXPECT_TRUE(Near(Shown(graph), Rgb(kFourColours[0]))) << std::hex << Shown(graph);
  ASSERT_EQ(PlayGraphMovie(graph, -1, 0), 0);
  EXPECT_EQ(GetGraphMovieState(graph), 1);
  for (int slot : {1, 2, 3}) {
    EXPECT_TRUE(Near(ShownAt(graph, slot * 100 + 50), Rgb(InSlot(kFourColours, slot)))) << slot;
    EXPECT_EQ(GetGraphMovieTimeMs(graph), slot * 100);
    EXPECT_EQ(GetGraphMovieFrame(graph), slot);
  }
  // Past the end a movie played once holds its last frame and stops.
  PlayedFor(graph, 5000);
  EXPECT_TRUE(Near(Shown(graph), Rgb(kFourColours[3])));
  EXPECT_EQ(GetGraphMovieState(graph), 0);
  EXPECT_TRUE(Near(Shown(graph), Rgb(kFourColours[3])));
  EXPECT_EQ(DeleteGraphHandle(graph), 0);
  EXPECT_EQ(Handle_State.managers[HandleType_Movie].count, 0);
}

// The graph's own pixel at its centre, as 0x00RRGGBB.
uint32_t GraphCentre(int graph) {
  const MEMIMG& image = Graphics_Image_GetGraphEntry(graph, 0)->memImg;
  uint32_t v;
  std::memcpy(&v, MemImgPixelAddress(&image, image.Width / 2, image.Height / 2), 4);
  return v & 0xFFFFFFu;
}

// A vertex list or a quad list drawn with a movie graph brings the frame in
// first, though the software renderer draws neither; a draw refused for its
// blend graph leaves the movie as it was.
TEST_F(Movie, DrawsBringTheFrameInUnlessRefused) {
  const int graph = Open(test_support::MakeTheoraMovie(kFourColours));
  ASSERT_GE(graph, 0) << test_support::ReadLog();
  EXPECT_EQ(GraphCentre(graph), 0u);
  const int small = CreateBlankGraph(8, 8, 0);
  ASSERT_EQ(SetBlendGraphWipe(small, 128, 0), 0);
  EXPECT_EQ(DrawGraphAt(0, 0, graph, 0), -1);
  EXPECT_EQ(GraphCentre(graph), 0u);
  ASSERT_EQ(SetBlendGraphImage(0, 2), 0);
  const Vertex2D list[3] = {{0, 0, 0, 1, 255, 255, 255, 255, 0, 0},
                            {64, 0, 0, 1, 255, 255, 255, 255, 1, 0},
                            {0, 48, 0, 1, 255, 255, 255, 255, 0, 1}};
  EXPECT_EQ(DrawVertexList2D(list, 3, 4, graph, 0), 0);
  EXPECT_TRUE(Near(GraphCentre(graph), Rgb(kFourColours[0]))) << std::hex << GraphCentre(graph);
  // So does a textured quad list.
  const int other = Open(test_support::MakeTheoraMovie(kFourColours), L"other.ogv");
  ASSERT_GE(other, 0);
  EXPECT_EQ(GraphCentre(other), 0u);
  const TexturedQuadVertex quad[4] = {{0, 0, 0, 0}, {64, 0, 1, 0}, {0, 48, 0, 1}, {64, 48, 1, 1}};
  const TexturedQuadList quads{1, quad, other, 0};
  EXPECT_EQ(DrawTexturedQuadList(&quads), 0);
  EXPECT_TRUE(Near(GraphCentre(other), Rgb(kFourColours[0]))) << std::hex << GraphCentre(other);
}

TEST_F(Movie, LoopsWrapAndRealTimeAdvances) {
  const int graph = Open(test_support::MakeTheoraMovie(kFourColours, {64, 48, 10, 1, true}));
  ASSERT_GE(graph, 0);
  ASSERT_EQ(PlayGraphMovie(graph, 3, 0), 0);
  EXPECT_TRUE(Near(ShownAt(graph, 350), Rgb(kFourColours[3])));
  EXPECT_TRUE(Near(ShownAt(graph, 1250), Rgb(kFourColours[0])));  // slot 12 of a 4-slot loop
  EXPECT_TRUE(Near(ShownAt(graph, 1150), Rgb(kFourColours[3])));
  EXPECT_TRUE(Near(ShownAt(graph, 1200), Rgb(kFourColours[0])));  // wrapped by a step forward
  EXPECT_EQ(GetGraphMovieState(graph), 1);
  // The real clock: a quarter second later it shows a later frame.
  PlayedFor(graph, 0);
  Shown(graph);
  Sleep(250);
  EXPECT_GE(GetGraphMovieTimeMs(graph), 200);
  // A pause stops the clock; the frame stays.
  ASSERT_EQ(PauseGraphMovie(graph, 0), 0);
  const uint32_t paused = Shown(graph);
  Sleep(150);
  EXPECT_EQ(Shown(graph), paused);
  EXPECT_EQ(GetGraphMovieState(graph), 0);
}

TEST_F(Movie, SeeksWithinTheMovieOnly) {
  const int graph = Open(test_support::MakeTheoraMovie(kFourColours));
  ASSERT_GE(graph, 0);
  struct Case {
    int ms, result, frame;
  } cases[] = {{200, 0, 2}, {399, 0, 3}, {400, -1, 3}, {0, 0, 0}, {150, 0, 1}, {-50, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(SeekGraphMovie(graph, c.ms), c.result);
    EXPECT_TRUE(Near(Shown(graph), Rgb(InSlot(kFourColours, c.frame))));
    EXPECT_EQ(GetGraphMovieState(graph), 0);
  }
  // The graph-movie operations on a graph without a movie and on no graph.
  EXPECT_EQ(GetGraphMovieState(screen), 0);
  EXPECT_EQ(SeekGraphMovie(screen, 0), 0);
  EXPECT_EQ(GetGraphMovieState(123456), -1);
}

// Forty grey frames with a key frame every eight: every step forward, every
// wrap and every jump lands on the right picture, whatever the decode thread
// keeps in stock.
TEST_F(Movie, DecodeThreadServesStepsWrapsAndJumps) {
  std::vector<Yuv> greys;
  for (int i = 0; i < 40; ++i) greys.push_back({static_cast<uint8_t>(20 + 5 * i), 128, 128});
  const int graph = Open(test_support::MakeTheoraMovie(greys, {64, 48, 10, 1, false, 8}));
  ASSERT_GE(graph, 0);
  TheoraDecoder* d = MovieOfGraph(graph)->decoder;
  auto grey = [&] { return static_cast<int>(static_cast<uint32_t*>(Theora_GetBaseImage(d)->Pixels)[100] & 255); };
  auto expected = [&](int slot) { return static_cast<int>(Rgb(InSlot(greys, slot)) & 255); };
  for (int step = 0; step < 90; ++step) {
    const int frame = Theora_GetCurrentFrame(d);
    EXPECT_NEAR(grey(), expected(frame), 3) << "step " << step;
    Theora_AdvanceFrames(d, step % 7 == 6 ? 13 : 1);
  }
  for (int frame : {39, 5, 17, 0, 33, 34, 9, 1}) {
    Theora_SeekToFrame(d, frame);
    EXPECT_EQ(Theora_GetCurrentFrame(d), frame);
    EXPECT_NEAR(grey(), expected(frame), 3) << "seek " << frame;
  }
}

// One picture a 64 seconds (exact in the clock's 16.16 rate): a seek past
// 35.8 minutes keeps the asked picture while the movie plays on.
TEST_F(Movie, LateSeeksInALongMovieKeepTheirPicture) {
  std::vector<Yuv> greys;
  for (int i = 0; i < 40; ++i) greys.push_back({static_cast<uint8_t>(20 + 5 * i), 128, 128});
  const int graph = Open(test_support::MakeTheoraMovie(greys, {64, 48, 1, 64}));
  ASSERT_GE(graph, 0);
  ASSERT_EQ(PlayGraphMovie(graph, 1, 0), 0);
  for (int frame : {35, 38, 2}) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(SeekGraphMovie(graph, frame * 64000), 0);
    EXPECT_NEAR(static_cast<int>(Shown(graph) & 255), static_cast<int>(Rgb(greys[frame]) & 255), 3);
    EXPECT_EQ(GetGraphMovieTimeMs(graph), frame * 64000);
  }
}

TEST_F(Movie, MemoryImagesPlayToo) {
  auto bytes = test_support::MakeTheoraMovie(kFourColours);
  const int graph = CreateGraphFromMemImage(bytes.data(), bytes.size(), nullptr, 0, 0, 0);
  ASSERT_GE(graph, 0);
  // The caller's image may go as soon as the graph is made.
  std::fill(bytes.begin(), bytes.end(), 0);
  bytes = {};
  EXPECT_EQ(SeekGraphMovie(graph, 300), 0);
  EXPECT_TRUE(Near(Shown(graph), Rgb(kFourColours[3])));
}

TEST_F(Movie, DamagedFilesAreRefusedCleanly) {
  const auto good = test_support::MakeTheoraMovie(kFourColours);
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  };
  std::vector<Case> cases = {
      {"not ogg", test_support::RandomBytes(3000, 1)},
      {"ogg capture, then noise", [] {
         auto b = test_support::RandomBytes(3000, 2);
         std::memcpy(b.data(), "OggS", 4);
         return b;
       }()},
      {"headers only", std::vector<unsigned char>(good.begin(), good.begin() + 200)},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Open(c.bytes, L"bad.ogv"), -1);
    EXPECT_NE(test_support::ReadLog().find("Image File Load Error"), std::string::npos);
    EXPECT_EQ(Handle_State.managers[HandleType_Movie].count, 0);
  }
  // Flipped bytes anywhere: opened or refused, never a crash; what opens plays.
  std::mt19937 random(7);
  for (int round = 0; round < 60; ++round) {
    auto bytes = good;
    for (int k = 0; k < 4; ++k) bytes[random() % bytes.size()] ^= static_cast<unsigned char>(1 + random() % 255);
    const int graph = Open(bytes, L"fuzz.ogv");
    if (graph < 0) continue;
    for (int ms : {0, 100, 200, 300}) {
      SeekGraphMovie(graph, ms);
      Shown(graph);
    }
    DeleteGraphHandle(graph);
  }
  EXPECT_EQ(Handle_State.managers[HandleType_Movie].count, 0);
}

}  // namespace
