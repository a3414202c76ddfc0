// A 640 x 480 H.264 movie played through to its end and drawn every frame on
// Direct3D 11: the frames as Y and UV planes that the device's YUV filter
// converts, beside the same movie converted to XRGB on the processor. The
// processor time of the whole process (the decoder's and Mesa's threads
// included) per frame shown, both routes taking turns in one run.
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "Bench.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsMovie.h"
#include "Graphics/GraphicsScreen.h"
#include "Movie/Movie.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"

namespace {

constexpr int kRounds = 3;

struct Cost {
  double cpuPerFrame = 1e300, wallPerFrame = 1e300;
};

// Plays the movie once to its end, drawing and flipping every frame.
bool Play(bool planes, Cost* cost) {
  const int movie = LoadImageToGraph(ZUZI_BENCH_MOVIE, 0);
  if (movie < 0) return false;
  MovieHandleEntry* entry = Movie_GetEntry(Graphics_Image_GetGraphEntry(movie, 0)->source->movieHandle);
  // The processor route: what a movie opened without the device's filter takes.
  entry->noYUVFlag = planes ? 0 : 1;
  const double cpu = Bench_CpuSeconds(Bench_CpuOf::Process);
  const DWORD wall = GetTickCount();
  PlayGraphMovie(movie, 1, 0);
  int frames = 0;
  while (GetGraphMovieState(movie) == 1 && GetTickCount() - wall < 20000) {
    ClearDrawScreenWhole();
    DrawGraphAt(0, 0, movie, 0);
    FlipScreen();
    Library_PumpMessages();
    ++frames;
  }
  const int shown = std::max(1, GetGraphMovieFrame(movie));
  cost->cpuPerFrame = std::min(cost->cpuPerFrame, (Bench_CpuSeconds(Bench_CpuOf::Process) - cpu) / shown);
  cost->wallPerFrame = std::min(cost->wallPerFrame, (GetTickCount() - wall) * 1e-3 / shown);
  DeleteGraphHandle(movie);
  return frames > 0;
}

}  // namespace

int main() {
  ChangeWindowMode(1);
  SetAllowDirect3D11(1);
  SetMainScreenMode(640, 480, 32, 0);
  if (Library_Initialize() != 0 || Graphics_GetBackendSelector() != 2) {
    std::printf("MovieH264: Direct3D 11 did not start; nothing measured\n");
    Library_Terminate();
    return 0;
  }
  SetActiveDrawScreen(-2);
  Cost planes, processor;
  for (int round = 0; round < kRounds; ++round) {
    if (!Play(true, &planes) || !Play(false, &processor)) {
      std::printf("MovieH264: the movie did not play; nothing measured\n");
      Library_Terminate();
      return 0;
    }
  }
  std::printf("MovieH264 640x480, Direct3D 11, processor time per frame: YUV planes %.2f ms, "
              "XRGB conversion %.2f ms, ratio %.2f (wall %.1f / %.1f ms)\n",
              planes.cpuPerFrame * 1e3, processor.cpuPerFrame * 1e3, planes.cpuPerFrame / processor.cpuPerFrame,
              planes.wallPerFrame * 1e3, processor.wallPerFrame * 1e3);
  Library_Terminate();
  return 0;
}
