// 200 pictures a frame through the library's graph draws (at size,
// stretched, rotated and zoomed, translucent) into a 640 x 480 drawable
// graph: Direct3D 11 (the draws' CPU work and the batch, then with Mesa's
// CPU rasteriser finishing the frame) beside the software renderer, both
// started in turn in the same run.
#include <cstdio>
#include <cstring>

#include "Bench.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsLoad.h"
#include "Image/BaseImage.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"

namespace {

constexpr int kWidth = 640, kHeight = 480, kPictures = 200, kSize = 64;

struct Timing {
  double draws, finished;
};

// Seconds per frame, or negative when the library would not start as asked.
Timing Run(bool direct3D11) {
  ChangeWindowMode(1);
  SetHardwareRenderingAllowed(direct3D11 ? 1 : 0);
  SetAllowDirect3D11(direct3D11 ? 1 : 0);
  SetMainScreenMode(kWidth, kHeight, 32, 0);
  if (Library_Initialize() != 0 || Graphics_GetBackendSelector() != (direct3D11 ? 2 : 0)) {
    Library_Terminate();
    return {-1, -1};
  }
  BASEIMAGE image{};
  BaseImage_CreateARGB8(kSize, kSize, &image);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + y * image.Pitch)[x] =
          static_cast<uint32_t>((x + y) * 2) << 24 | static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y * 4)
                                                                                       << 8 | 0x40u;
  const int picture = Graphics_Image_CreateGraphFromBaseImage(&image, nullptr, 1, 0);
  BaseImage_Release(&image);
  const int target = CreateDrawableGraph(kWidth, kHeight, 0);
  SetActiveDrawScreen(target);
  const auto frame = [&] {
    ClearDrawScreenWhole();
    for (int i = 0; i < kPictures; ++i) {
      const float x = static_cast<float>((i * 37) % kWidth), y = static_cast<float>((i * 53) % kHeight);
      SetBlendModeAndParam(1, 96 + i % 160);
      switch (i % 3) {
        case 0: DrawGraphAt(static_cast<int>(x) - kSize / 2, static_cast<int>(y) - kSize / 2, picture, 1); break;
        case 1: DrawGraphStretched(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x) + 96,
                                   static_cast<int>(y) + 48, picture, 1); break;
        default: DrawGraphRotated(x, y, 1.5, i * 0.05, picture, 1, 0, 0); break;
      }
    }
    Graphics_FlushPending();
  };
  BASEIMAGE readBack{};
  BaseImage_CreateXRGB8(1, 1, &readBack);
  Timing t{};
  t.draws = Bench_BestSeconds(10, frame);
  // A one-pixel read waits for the device to finish the frame.
  t.finished = Bench_BestSeconds(5, [&] {
    frame();
    GetDrawScreenBaseImage(0, 0, 1, 1, &readBack);
  });
  BaseImage_Release(&readBack);
  Library_Terminate();
  return t;
}

}  // namespace

int main() {
  const Timing software = Run(false);
  const Timing hardware = Run(true);
  if (software.draws < 0 || hardware.draws < 0) {
    std::printf("D3D11GraphDraw: the library did not start in both modes\n");
    return 1;
  }
  std::printf("D3D11GraphDraw: %d pictures per frame: Direct3D 11 %.2f ms (CPU), %.2f ms with Mesa's rendering; "
              "software renderer %.2f ms; Direct3D 11 CPU/software %.3f, finished/software %.2f\n",
              kPictures, hardware.draws * 1e3, hardware.finished * 1e3, software.finished * 1e3,
              hardware.draws / software.finished, hardware.finished / software.finished);
  return 0;
}
