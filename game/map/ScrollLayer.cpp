/*
 * Loads, scrolls and tiles the panorama and fog images. SetUp takes names, speeds and fog opacity
 * from Map.data, the two update methods advance the offsets by one step a call, and the draw
 * methods turn offset plus map scroll into the origin of the tiling. A graph of -1 marks an absent
 * image, whose width and height are then 0, so graph has to be tested before anything divides by
 * the size.
 */
#include "map/ScrollLayer.h"

#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "base/GameSettings.h"
#include "data/DataErrors.h"
#include "data/GameFileSource.h"
#include "map/Map.h"
#include "presentation/GraphicCache.h"

namespace {

constexpr int kSubPixels = 16;

struct LayerTexts {
  const wchar_t* missing;
  const wchar_t* tooSmall;
};
constexpr LayerTexts kPanoramaTexts = {L"遠景画像が変更されましたが、以下の画像はありません！",
                                       L"変更された遠景画像が、１画面以上のサイズになっていません！ > 横%d 縦%d (必須 %dx%d以上)"};
constexpr LayerTexts kFogTexts = {L"フォグ画像が変更されましたが、以下の画像はありません！",
                                  L"変更されたフォグ画像が、１画面以上のサイズになっていません！ > 横%d 縦%d (必須 %dx%d以上)"};

// Leaves name and offsets alone, so a later Load of the same name tries again and keeps the
// scroll. RefreshImages also passes image.name itself as the name, which must survive this call.
void Forget(Game_ScrollImage& image) {
  image.graph = -1;
  image.width = image.height = 0;
}

// The same name keeps its scroll; its image is taken again when the cache's
// handle ended (a clear, a screen-mode change) or the last load failed.
void Load(Game_ScrollImage& image, const std::string& name, const LayerTexts& texts) {
  const bool same = name == image.name;
  if (same && (name.empty() || Graphics_Image_GetGraphEntry(image.graph, 0))) return;
  Forget(image);
  image.name = name;
  if (!same) image.offsetX = image.offsetY = 0;
  if (name.empty()) return;
  image.graph = CachedWholeGraphic(name);
  if (image.graph < 0 || GetGraphSizeInfo(image.graph, &image.width, &image.height) != 0 || image.width <= 0 ||
      image.height <= 0) {
    Forget(image);
    ShowDataError(FormatMessageText(texts.missing), name);
    return;
  }
  int screenWidth, screenHeight;
  Game_ScreenSize(screenWidth, screenHeight);
  // An image that is too small is only reported; it stays loaded and is still tiled.
  if (image.width < screenWidth || image.height < screenHeight)
    ShowDataError(FormatMessageText(texts.tooSmall, image.width, image.height, screenWidth, screenHeight),
                  FormatMessageText(L"このままでは正常に表示されません、画像のサイズを１画面分に増やしてください"));
}

void Step(Game_ScrollImage& image) {
  // Without an image the width and height are 0, and the remainders below would divide by zero.
  if (image.graph < 0) return;
  // Kept within one image so that the sum never overflows.
  image.offsetX = (image.offsetX + image.speedX) % (image.width * kSubPixels);
  image.offsetY = (image.offsetY + image.speedY) % (image.height * kSubPixels);
}

// The % of a negative value is negative or zero in C++, so the size is added and the remainder
// taken again: Wrap(-5, 640) is 635.
int Wrap(int value, int size) { return ((value % size) + size) % size; }

// Tiles the image over the screen with the point (originX, originY) of the
// screen showing the image's top-left corner.
void Tile(const Game_ScrollImage& image, int originX, int originY) {
  int screenWidth, screenHeight;
  Game_ScreenSize(screenWidth, screenHeight);
  // Starts at or left of the screen edge so that no gap is left: origin -5 with width 640 wraps to
  // 635 and starts at -5, while origin 0 starts at 0.
  const int startX = Wrap(originX, image.width) - (Wrap(originX, image.width) ? image.width : 0);
  const int startY = Wrap(originY, image.height) - (Wrap(originY, image.height) ? image.height : 0);
  for (int y = startY; y < screenHeight; y += image.height)
    for (int x = startX; x < screenWidth; x += image.width) DrawGraphAt(x, y, image.graph, 1);
}

}  // namespace

void Game_ScrollLayer::SetUp() {
  Load(panorama, Map.data.panorama, kPanoramaTexts);
  panorama.speedX = Map.data.panoramaSpeedX;
  panorama.speedY = Map.data.panoramaSpeedY;
  Load(fog, Map.data.fog, kFogTexts);
  fog.speedX = Map.data.fogSpeedX;
  fog.speedY = Map.data.fogSpeedY;
  fog.opacity = Map.data.fogOpacity;
}

void Game_ScrollLayer::RefreshImages() {
  Load(panorama, panorama.name, kPanoramaTexts);
  Load(fog, fog.name, kFogTexts);
}

void Game_ScrollLayer::UpdatePanoramaScroll() { Step(panorama); }

void Game_ScrollLayer::UpdateFogScroll() { Step(fog); }

void Game_ScrollLayer::DrawPanorama(int scrollX, int scrollY) const {
  if (panorama.graph < 0) return;
  // Scroll 101 and offset 40 give -(50 + 2) = -52: a growing scroll moves the image left.
  Tile(panorama, -(scrollX / 2 + panorama.offsetX / kSubPixels), -(scrollY / 2 + panorama.offsetY / kSubPixels));
}

void Game_ScrollLayer::DrawFog(int scrollX, int scrollY) const {
  if (fog.graph < 0 || fog.opacity <= 0) return;
  int mode, parameter;
  // The caller's blend mode is saved here and put back after the tiling, so the fog's alpha does
  // not reach later drawing.
  GetDrawBlendModeAndParam(&mode, &parameter);
  SetBlendModeAndParam(GraphicsBlend_Alpha, fog.opacity);
  Tile(fog, -(scrollX + fog.offsetX / kSubPixels), -(scrollY + fog.offsetY / kSubPixels));
  SetBlendModeAndParam(mode, parameter);
}
