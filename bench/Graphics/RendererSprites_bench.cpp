// 10,000 alpha-blended 16 x 16 sprites per 640 x 480 frame through the
// library's public draw call, on each renderer in one run: Direct3D 11 and
// Direct3D 9 (Mesa's CPU rasteriser under Wine) and the software renderer.
// The CPU's share is the submission up to the batch's last draw; the whole
// frame adds a one-pixel read, so that the device's rendering counts.
#include <cstdio>

#include "Bench.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Image/BaseImage.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"

namespace {

constexpr int kWidth = 640, kHeight = 480, kSprites = 10000, kSize = 16;

// Alpha rising along the rows, over an orange.
int MakeSprite() {
  BASEIMAGE image{};
  if (BaseImage_CreateARGB8(kSize, kSize, &image) != 0) return -1;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + y * image.Pitch)[x] =
          static_cast<uint32_t>((y * kSize + x) % 256) << 24 | 0x00C08040u;
  const int graph = Graphics_Image_CreateGraphFromBaseImage(&image, nullptr, 1, 0);
  BaseImage_Release(&image);
  return graph;
}

struct Times {
  double submitted, rendered;
};

// Milliseconds per frame on the renderer of back-end selector 0, 1 or 2;
// negative when it did not start.
Times RunSprites(int selector) {
  ChangeWindowMode(1);
  SetHardwareRenderingAllowed(selector != 0 ? 1 : 0);
  SetAllowDirect3D11(selector == 2 ? 1 : 0);
  SetMainScreenMode(kWidth, kHeight, 32, 0);
  if (Library_Initialize() != 0 || Graphics_GetBackendSelector() != selector) {
    Library_Terminate();
    return {-1, -1};
  }
  const int sprite = MakeSprite();
  const int target = CreateDrawableGraph(kWidth, kHeight, 0);
  SetActiveDrawScreen(target);
  SetBlendModeAndParam(1, 255);
  const auto submit = [&] {
    for (int i = 0; i < kSprites; ++i) DrawGraphAt((i * 37) % (kWidth - kSize), (i * 53) % (kHeight - kSize), sprite, 1);
    if (selector != 0) Graphics_Hardware_FlushVertices_Platform(0);
  };
  BASEIMAGE pixel{};
  BaseImage_CreateXRGB8(1, 1, &pixel);
  const Times times = {Bench_BestSeconds(10, submit) * 1e3, Bench_BestSeconds(5, [&] {
                         submit();
                         GetDrawScreenBaseImage(0, 0, 1, 1, &pixel);
                       }) * 1e3};
  BaseImage_Release(&pixel);
  DeleteGraphHandle(sprite);
  DeleteGraphHandle(target);
  Library_Terminate();
  return times;
}

}  // namespace

int main() {
  const char* const names[3] = {"software", "Direct3D 9", "Direct3D 11"};
  Times times[3];
  for (int selector = 0; selector < 3; ++selector) {
    times[selector] = RunSprites(selector);
    if (times[selector].submitted < 0) {
      std::printf("RendererSprites: the library did not start on %s\n", names[selector]);
      return 1;
    }
  }
  std::printf("RendererSprites: 10000 sprites 16x16 a 640x480 frame, submitted / rendered: Direct3D 11 %.3f / %.3f ms, "
              "Direct3D 9 %.3f / %.3f ms, software %.3f ms; submitted/software Direct3D 11 %.2f, Direct3D 9 %.2f\n",
              times[2].submitted, times[2].rendered, times[1].submitted, times[1].rendered, times[0].rendered,
              times[2].submitted / times[0].rendered, times[1].submitted / times[0].rendered);
  return 0;
}
