// 200 pictures, turned, zoomed and half transparent, drawn per frame at
// 640 x 480 in software mode, against the same draws issued straight to the
// library with their placement worked out beforehand.
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "Bench.h"
#include "Core/BaseFunc.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Windows/LibraryWin.h"
#include "presentation/Picture.h"
#include "presentation/PictureImages.h"
#include "presentation/PictureRender.h"
#include "presentation/PictureShow.h"

int main() {
  BaseFunc_SetCharCodeFormat(65001);
  SetMainScreenMode(640, 480, 32, 60);
  SetHardwareRenderingAllowed(0);
  if (Library_Initialize() != 0) return 1;
  std::filesystem::create_directories("Data");
  std::vector<uint8_t> rgb;
  // Red rises with x and green with y; the largest value, 63 * 4 = 252, still fits a byte.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) rgb.insert(rgb.end(), {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), 128});
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = png.height = 64;
  png.format = PNG_FORMAT_RGB;
  // A row stride of 0 tells libpng that the rows are packed; it returns 0 on failure.
  if (!png_image_write_to_file(&png, "Data/bench_sprite.png", 0, rgb.data(), 0, nullptr)) return 1;

  constexpr int kPictures = 200;
  struct Draw {
    int x, y;
    float scale, angle;
    int opacity;
  };
  std::vector<Draw> direct;
  // The multipliers scatter the pictures without random numbers, so each run draws the same scene.
  // Zoom runs from 50 to 199 percent and opacity from 96 to 223, so no picture is opaque. Picture
  // 10 gets x 370, y 90, zoom 60, angle 970 and opacity 106.
  for (int i = 0; i < kPictures; ++i) {
    Game_PictureArgs a;
    a.x = i * 37 % 600, a.y = i * 53 % 440;
    a.zoomX = a.zoomY = 50 + i % 150;
    a.angle = i * 97 % 3600;
    a.opacity = 96 + i % 128;
    a.anchor = 1;
    ShowPictureRange(i, i, "bench_sprite.png", a, false);
    // The placement is read back here, outside the timing, so the direct side pays for its draws
    // alone.
    const Game_PicturePlacement q = PlacePicture(*PictureList.Find(i));
    // Zoom is in percent and the angle in tenths of a degree: 1800 becomes pi radians.
    direct.push_back({static_cast<int>(q.cx), static_cast<int>(q.cy), static_cast<float>(a.zoomX / 100.0),
                      static_cast<float>(a.angle * 3.1415926535 / 1800), a.opacity});
  }
  // Every picture shows the same file, so one handle serves all the direct draws.
  const int graph = PictureList.Find(0)->partHandles[0];
  // restore: the state put back after every draw, as each picture does.
  const auto directly = [&](bool restore) {
    for (const Draw& d : direct) {
      SetBlendModeAndParam(1, d.opacity);
      // The pivot 32, 32 is the centre of the 64 x 64 image.
      DrawGraphRotatedPivotFast(d.x, d.y, 32, 32, d.scale, d.scale, d.angle, graph, 1, 0, 0);
      if (restore) SetBlendModeAndParam(0, 255);
    }
    // Without restore the last picture's opacity would still be set when the other side takes its
    // turn.
    SetBlendModeAndParam(0, 255);
  };
  const auto [pictures, peer] = Bench_BestSecondsInTurns(10, [] { DrawPictureLayer(0); }, [&] { directly(false); });
  const double restoring = Bench_BestSeconds(10, [&] { directly(true); });
  std::printf("200 turned, zoomed, translucent pictures per frame: %.2f ms; the same draws made directly %.2f ms: "
              "ratio %.2f (%.2f beside direct draws that also put the blend mode back after each)\n",
              pictures * 1e3, peer * 1e3, pictures / peer, pictures / restoring);
  // The pictures are dropped while the library that owns their graphs is still running.
  PictureList.Clear(true);
  Library_Terminate();
  return 0;
}
