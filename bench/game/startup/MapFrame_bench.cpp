// One frame of the demo's field map in software mode at 640 x 480 (the
// map's update and the whole draw, without the present), beside the least
// any frame costs: clearing the screen and copying a full-screen picture.
#include <windows.h>

#include <cstdio>
#include <string>

#include "Bench.h"
#include "game/startup/FieldMapScene.h"
#include "Core/BaseFunc.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsScreen.h"
#include "Windows/LibraryWin.h"
#include "base/GameInput.h"

namespace {

constexpr int kFrames = 600;
constexpr int kFieldMap = 1;

}  // namespace

int main() {
  if (!FieldMapScene_StartSoftware(kFieldMap)) return 1;

  const double frame = Bench_BestSeconds(3, [] {
    for (int i = 0; i < kFrames; ++i) {
      GameInput.direction4 = (i / 60) % 2 ? 6 : 4;  // the player walks to and fro
      UpdateAndDrawFrame();
    }
  });
  const int picture = CreateDrawableGraph(640, 480, 0);
  const double plain = Bench_BestSeconds(3, [&] {
    for (int i = 0; i < kFrames; ++i) {
      ClearDrawScreenWhole();
      DrawGraphAt(0, 0, picture, 0);
    }
  });
  std::printf("%-34s %10s %14s %8s\n", "work (per frame)", "project", "clear + blit", "ratio");
  std::printf("%-34s %7.3f ms %11.3f ms %8.2f\n", "field map frame, software 640x480", frame * 1e3 / kFrames,
              plain * 1e3 / kFrames, frame / plain);
  Library_Terminate();
  return 0;
}
