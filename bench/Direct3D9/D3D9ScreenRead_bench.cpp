// Reading the draw screen back on Direct3D 9 at 640x480: one pixel
// (GetDrawScreenPixel) and a 64x64 rectangle (GetDrawScreenBaseImage), from
// the back screen and from a draw-target graph, against a plain copy of
// the whole screen's bytes, in one run.
#include <cstdio>
#include <cstring>
#include <vector>

#include "Bench.h"
#include "Core/BaseFunc.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsShape.h"
#include "Image/BaseImage.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"

namespace {

constexpr int Runs = 40;

// Both in seconds.
struct Reads {
  double pixel, block;
};

// Times both reads on whichever draw screen is active, so the caller selects it first. The block
// must be 64 x 64, the size of the rectangle from 120 to 184.
Reads TimeReads(BASEIMAGE* block) {
  // Drawn once, outside the timed calls. Both reads fall inside this rectangle.
  DrawFilledRectangleShape(100, 100, 300, 200, GetScreenColorCode(200, 120, 40));
  // Volatile, so the compiler must keep each result and cannot drop the reads as unused.
  volatile int sink = 0;
  Reads r{};
  r.pixel = Bench_BestSeconds(Runs, [&] { sink = sink + GetDrawScreenPixel(150, 150); });
  r.block = Bench_BestSeconds(Runs, [&] { sink = sink + GetDrawScreenBaseImage(120, 120, 184, 184, block); });
  return r;
}

}  // namespace

int main() {
  BaseFunc_SetCharCodeFormat(65001);
  ChangeWindowMode(1);
  SetHardwareRenderingAllowed(1);
  SetAllowDirect3D11(0);
  SetMainScreenMode(640, 480, 32, 0);
  SetVSyncWaitEnabled(0);
  // Selector 1 is Direct3D 9. On another back end the program stops, as its times would stand
  // under the wrong name.
  if (Library_Initialize() != 0 || Graphics_GetBackendSelector() != 1) return 1;
  BASEIMAGE block{};
  if (BaseImage_CreateXRGB8(64, 64, &block) != 0) return 1;
  // 1,228,800 bytes, the screen at 4 bytes a pixel.
  const size_t bytes = 640 * 480 * 4;
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  const double copy = Bench_BestSeconds(Runs, [&] { std::memcpy(to.data(), from.data(), bytes); });
  SetActiveDrawScreen(-2);
  FlipScreen();
  const Reads back = TimeReads(&block);
  // The same size as the screen, so TimeReads can use the same coordinates.
  const int graph = CreateDrawableGraph(640, 480, 0);
  SetActiveDrawScreen(graph);
  const Reads target = TimeReads(&block);
  std::printf("%-28s %10s %10s\n", "read", "us", "vs memcpy");
  std::printf("%-28s %10.1f %9.2fx\n", "memcpy 640x480x4", copy * 1e6, 1.0);
  const struct {
    const char* name;
    double seconds;
  } rows[] = {{"back screen, 1 pixel", back.pixel},
              {"back screen, 64x64", back.block},
              {"draw-target graph, 1 pixel", target.pixel},
              {"draw-target graph, 64x64", target.block}};
  // The ratio is the read's time over the copy's: 50 us against 100 us prints 0.50x, so lower is
  // faster.
  for (const auto& row : rows) std::printf("%-28s %10.1f %9.2fx\n", row.name, row.seconds * 1e6, row.seconds / copy);
  BaseImage_Release(&block);
  Library_Terminate();
  return 0;
}
