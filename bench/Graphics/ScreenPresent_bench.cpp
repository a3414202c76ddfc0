// The software present of a 640x480 frame into the window, 1:1 and scaled
// by 2, against a plain memcpy of the frame's bytes, in one run. Each frame
// changes its first and last rows, so the 1:1 present copies it whole; the
// still frame, which it copies not at all, has a row of its own.
#include <cstdio>
#include <cstring>
#include <vector>

#include "Bench.h"
#include "Core/BaseFunc.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/ScreenScale.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"

namespace {

constexpr int Runs = 40;

// A frame that differs from the last one in its first and last rows.
void PresentChangedFrame() {
  static uint32_t colour = 0;
  colour ^= 0x00FFFFFF;
  DrawFilledRectangleShape(0, 0, 640, 1, colour);
  DrawFilledRectangleShape(0, 479, 640, 480, colour);
  FlipScreen();
}

}  // namespace

int main() {
  BaseFunc_SetCharCodeFormat(65001);
  ChangeWindowMode(1);
  SetHardwareRenderingAllowed(0);
  SetAllowDirect3D11(0);
  SetMainScreenMode(640, 480, 32, 0);
  // The present alone, without the blank wait; the switch takes only before the start.
  SetVSyncWaitEnabled(0);
  if (Library_Initialize() != 0) return 1;
  const size_t bytes = 640 * 480 * 4;
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  const double copy = Bench_BestSeconds(Runs, [&] { std::memcpy(to.data(), from.data(), bytes); });
  std::vector<uint8_t> enlarged(bytes * 4);
  const double enlarge = Bench_BestSeconds(Runs, [&] {
    ScreenScale_Enlarge(from.data(), 640 * 4, 640, 480, 4, 2, enlarged.data(), 1280 * 4);
  });
  const double plain = Bench_BestSeconds(Runs, PresentChangedFrame);
  for (int i = 0; i < 120; ++i) FlipScreen();
  const double still = Bench_BestSeconds(Runs, [] { FlipScreen(); });
  Window_SetDisplayScale(2.0, 2.0);
  Library_PumpMessages();
  const double scaled = Bench_BestSeconds(Runs, PresentChangedFrame);
  std::printf("%-18s %10s %10s\n", "present", "us", "vs memcpy");
  std::printf("%-18s %10.1f %9.2fx\n", "memcpy 640x480x4", copy * 1e6, 1.0);
  std::printf("%-18s %10.1f %9.2fx\n", "1:1", plain * 1e6, plain / copy);
  std::printf("%-18s %10.1f %9.2fx\n", "1:1, still frame", still * 1e6, still / copy);
  std::printf("%-18s %10.1f %9.2fx\n", "scaled x2", scaled * 1e6, scaled / copy);
  std::printf("%-18s %10.1f %9.2fx\n", "enlarging x2 alone", enlarge * 1e6, enlarge / copy);
  std::printf("scaled x2 / 1:1: %.2f\n", scaled / plain);
  Library_Terminate();
  return 0;
}
