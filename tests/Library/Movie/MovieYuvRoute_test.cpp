// A movie's frames on their two routes, each against ffmpeg's decode of the
// same frame: on Direct3D 11 and 9 the Y and UV planes go up as graphs and
// the device's YUV filter converts them (full-range BT.601, the filter's
// rule); the software renderer converts on the CPU (studio range).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsMovie.h"
#include "Movie/Movie.h"
#include "Movie/MovieOggDecoder.h"
#include "Support/D3D11LibrarySupport.h"

using namespace d3d11_library_test;

namespace {

constexpr int kWidth = 96, kHeight = 64, kFrames = 6;
// Each route against ffmpeg with the same matrix: only rounding differs
// (measured here: above 70 dB on the device, about 51 dB on the CPU, whose
// chroma factors are rounded to 14 bits).
constexpr double kMinimumPsnr = 45.0;

std::vector<uint8_t> ReadFile(const std::string& name) {
  std::ifstream in(std::string(ZUZI_MOVIE_FIXTURES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Over the frame's pixels, of 0x00RRGGBB words against RGB24 bytes.
double Psnr(const std::vector<uint32_t>& shown, const uint8_t* reference) {
  double squares = 0;
  for (int i = 0; i < kWidth * kHeight; ++i)
    for (int c = 0; c < 3; ++c) {
      const double d = static_cast<double>((shown[static_cast<size_t>(i)] >> (16 - 8 * c)) & 255) - reference[3 * i + c];
      squares += d * d;
    }
  const double mean = squares / (3.0 * kWidth * kHeight);
  return mean == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

struct Played {
  std::vector<std::vector<uint32_t>> frames;
  int yGraph = -1, uvGraph = -1;
  // After the graphics core deleted the plane graphs: the handles then, and
  // after the next frame was drawn.
  int yGraphDeleted = 0, yGraphRemade = -1, uvGraphRemade = -1;
};

// Every frame sought to and drawn into a drawable graph, read back, on the
// back end of `selector` (0 software, 1 Direct3D 9, 2 Direct3D 11).
Played PlayFrames(int selector) {
  Played played;
  PrepareLibrary(selector == 2);
  SetHardwareRenderingAllowed(selector != 0 ? 1 : 0);
  EXPECT_EQ(Library_Initialize(), 0);
  EXPECT_EQ(Graphics_GetBackendSelector(), selector);
  const int movie = LoadImageToGraph((std::string(ZUZI_MOVIE_FIXTURES) + "/route.ogv").c_str(), 0);
  const int target = CreateDrawableGraph(kWidth, kHeight, 0);
  EXPECT_GE(movie, 0);
  EXPECT_EQ(SetActiveDrawScreen(target), 0);
  const MovieHandleEntry* entry =
      movie >= 0 ? Movie_GetEntry(Graphics_Image_GetGraphEntry(movie, 0)->source->movieHandle) : nullptr;
  for (int k = 0; k < kFrames && entry; ++k) {
    if (k == kFrames - 1 && Theora_GetYGraph(entry->decoder) >= 0) {
      played.yGraph = Theora_GetYGraph(entry->decoder);
      played.uvGraph = Theora_GetUVGraph(entry->decoder);
      DeleteGraphHandle(played.yGraph);
      DeleteGraphHandle(played.uvGraph);
      played.yGraphDeleted = Theora_GetYGraph(entry->decoder);
    }
    EXPECT_EQ(SeekGraphMovie(movie, k * 100 + 50), 0);
    EXPECT_EQ(DrawGraphAt(0, 0, movie, 0), 0);
    played.frames.push_back(ReadDrawScreen(kWidth, kHeight));
  }
  if (entry) {
    played.yGraphRemade = Theora_GetYGraph(entry->decoder);
    played.uvGraphRemade = Theora_GetUVGraph(entry->decoder);
  }
  SetActiveDrawScreen(-2);
  Library_Terminate();
  return played;
}

void ExpectFramesNear(const Played& played, const std::vector<uint8_t>& reference) {
  ASSERT_EQ(reference.size(), static_cast<size_t>(kFrames) * kWidth * kHeight * 3);
  ASSERT_EQ(played.frames.size(), static_cast<size_t>(kFrames));
  for (int k = 0; k < kFrames; ++k) {
    ASSERT_EQ(played.frames[k].size(), static_cast<size_t>(kWidth * kHeight));
    EXPECT_GE(Psnr(played.frames[k], reference.data() + static_cast<size_t>(k) * kWidth * kHeight * 3), kMinimumPsnr)
        << "frame " << k;
  }
}

// The frames went up as an 8-bit Y graph and a half-size UV graph; when
// the graphics core deleted them, the decoder's handles read -1 and the
// last frame made new ones.
void ExpectPlanesConvertedOnTheDevice(int selector) {
  const Played played = PlayFrames(selector);
  EXPECT_GE(played.yGraph, 0);
  EXPECT_GE(played.uvGraph, 0);
  EXPECT_EQ(played.yGraphDeleted, -1);
  EXPECT_GE(played.yGraphRemade, 0);
  EXPECT_GE(played.uvGraphRemade, 0);
  ExpectFramesNear(played, ReadFile("route_full.rgb"));
}

TEST(MovieYuvRoute, Direct3D11ConvertsThePlanesOnTheDevice) { ExpectPlanesConvertedOnTheDevice(2); }

// Its one- and two-channel plane graphs are colour textures there.
TEST(MovieYuvRoute, Direct3D9ConvertsThePlanesOnTheDevice) { ExpectPlanesConvertedOnTheDevice(1); }

TEST(MovieYuvRoute, SoftwareRendererConvertsOnTheProcessor) {
  const Played played = PlayFrames(0);
  EXPECT_EQ(played.yGraphRemade, -1);
  ExpectFramesNear(played, ReadFile("route_studio.rgb"));
}

}  // namespace
