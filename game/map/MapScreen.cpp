/*
 * Draws one frame of the map from the global Map and Player, which it reads and never changes. A
 * reset builds a sprite for each character and has the tile renderer look up its tile-set
 * graphics; both steps must come before the first frame drawn. Sprites hold plain pointers to
 * characters owned elsewhere, so each frame first compares the event sprites with Map.events and
 * makes them again if they differ. It then loads changed images, sorts the characters and draws
 * them between the tile layers.
 */
#include "map/MapScreen.h"

#include <algorithm>

#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "base/GameSettings.h"
#include "data/DataErrors.h"
#include "data/GameFileSource.h"
#include "data/TileSets.h"
#include "map/Map.h"
#include "presentation/GraphicCache.h"
#include "presentation/Picture.h"
#include "presentation/PictureImages.h"
#include "presentation/PictureRender.h"

// The sprite's own LoadImage, not the Windows macro.
#undef LoadImage

namespace {

constexpr int kTilesPerRow = 8;
// The blocks of an autotile image, top to bottom.
enum { kIsolated, kVerticalRun, kHorizontalRun, kInnerCorner, kInterior, kAutotileBlocks };

// Directions 2, 4, 6 and 8 take sheet rows 0 to 3 in that order; another value falls to row 0, so
// the source rectangle stays inside the sheet.
int DirectionRow(int direction) { return direction == 4 ? 1 : direction == 6 ? 2 : direction == 8 ? 3 : 0; }

// Each sprite keeps the address of an element of Map.events, so it is valid only until that vector
// is replaced or reallocated.
void MakeEventSprites(std::vector<Game_CharacterSprite>& sprites) {
  sprites.clear();
  for (const Game_Event& event : Map.events) sprites.emplace_back(&event);
}

}  // namespace

void Game_TileMapRenderer::SetUp() {
  tileSize = RunSettings.TileSize;
  reportedBadTile = false;
  LoadTileSetGraphics();
}

// Old handles are dropped first: with a tile-set number out of range nothing is left to draw. An
// unusable base image does not stop the autotiles from loading.
bool Game_TileMapRenderer::LoadTileSetGraphics() {
  baseGraph = -1;
  autotileGraphs.clear();
  if (Map.data.tileSet < 0 || static_cast<size_t>(Map.data.tileSet) >= TileSets.size()) return false;
  const Game_TileSet& tileSet = TileSets[Map.data.tileSet];
  bool usable = true;
  const std::string basePath = DataFolderPath(tileSet.baseImage);
  baseGraph = CachedWholeGraphic(tileSet.baseImage);
  int width = 0, height = 0;
  if (baseGraph < 0 || GetGraphSizeInfo(baseGraph, &width, &height) != 0) {
    // A picture that is there but does not decode would leave the map black
    // without a word.
    std::vector<uint8_t> bytes;
    bool inArchive = false;
    if (!tileSet.baseImage.empty() && ReadGameFile(basePath, bytes, inArchive))
      ShowDataError(UnreadableImageText(basePath));
    baseGraph = -1;
    usable = false;
  } else if (width != kTilesPerRow * tileSize) {
    // DrawLayer finds a tile by counting eight to a row, so with 32-pixel tiles only a width of
    // 256 fits. Dropping the graph makes it skip base tiles instead of cutting them from wrong
    // places.
    ShowDataError(FormatMessageText(L"基本タイルセットの横サイズが%dピクセルになっていません！ => 横%dピクセル",
                                    kTilesPerRow * tileSize, width), FormatMessageText(L"「タイルセット設定」で適切なタイル用ファイルを選択してください"));
    baseGraph = -1;
    usable = false;
  }
  for (const std::string& name : tileSet.autotiles) {
    int graph = CachedWholeGraphic(name);
    if (graph >= 0 && (GetGraphSizeInfo(graph, &width, &height) != 0 || width < tileSize ||
                       height < kAutotileBlocks * tileSize)) {
      ShowDataError(FormatMessageText(L"オートタイル「%s」が既定値より小さいサイズです！ => 横%d x 縦%dピクセル(既定 %d x %d)",
                                      name.c_str(), width, height, tileSize, kAutotileBlocks * tileSize));
      graph = -1;
    }
    // A failed image is added as -1 too, because the position in this list must match the tile id
    // minus Game_AutotileFirst.
    autotileGraphs.push_back(graph);
  }
  return usable;
}

void Game_TileMapRenderer::DrawAutotile(int layer, int x, int y, int graph, int screenX, int screenY) const {
  const int32_t tile = Map.data.Tile(layer, x, y);
  // The remainder of a negative number is negative in C++, hence the added width: x = -1 on a
  // looping map 20 wide gives 19. Without looping, the bounds tests come before Tile, so no cell
  // outside the map is read.
  auto joins = [&](int dx, int dy) {
    const int width = Map.GetWidth(), height = Map.GetHeight();
    int nx = x + dx, ny = y + dy;
    if (Map.loopX) nx = (nx % width + width) % width;
    if (Map.loopY) ny = (ny % height + height) % height;
    return nx < 0 || ny < 0 || nx >= width || ny >= height || Map.data.Tile(layer, nx, ny) == tile;
  };
  const int half = tileSize / 2;
  for (int qy = 0; qy < 2; ++qy) {
    for (int qx = 0; qx < 2; ++qx) {
      const int dx = qx ? 1 : -1, dy = qy ? 1 : -1;
      // The left quarters look left and the right ones right; likewise the top quarters look up
      // and the bottom ones down.
      const bool side = joins(dx, 0), upDown = joins(0, dy);
      const int block = side && upDown ? (joins(dx, dy) ? kInterior : kInnerCorner)
                        : side         ? kHorizontalRun
                        : upDown       ? kVerticalRun
                                       : kIsolated;
      // A quarter keeps its place within the block. With 32-pixel tiles, the lower right quarter
      // of a horizontal run (block 2) is read from (16, 2 * 32 + 16) = (16, 80).
      DrawGraphRect(screenX + qx * half, screenY + qy * half, qx * half, block * tileSize + qy * half, half, half,
                    graph, 1, 0, 0);
    }
  }
}

void Game_TileMapRenderer::DrawLayer(int layer, int scrollX, int scrollY) const {
  int width = 0, height = 0;
  if (baseGraph >= 0) GetGraphSizeInfo(baseGraph, &width, &height);
  // A partial row at the bottom does not count: a height of 100 with 32-pixel tiles gives 3 rows,
  // so ids 1 to 24.
  const int tileCount = baseGraph >= 0 ? kTilesPerRow * (height / tileSize) : 0;
  for (int y = 0; y < Map.GetHeight(); ++y) {
    for (int x = 0; x < Map.GetWidth(); ++x) {
      const int32_t tile = Map.data.Tile(layer, x, y);
      const int screenX = x * tileSize - scrollX, screenY = y * tileSize - scrollY;
      // An autotile id past the end of the list is not caught here and goes on to the base tile
      // checks below.
      if (tile >= Game_AutotileFirst && tile - Game_AutotileFirst < static_cast<int64_t>(autotileGraphs.size())) {
        // A missing or too small image was reported when it was loaded.
        const int graph = autotileGraphs[tile - Game_AutotileFirst];
        if (graph >= 0) DrawAutotile(layer, x, y, graph, screenX, screenY);
        continue;
      }
      if (tile <= 0 || baseGraph < 0) continue;
      if (tile > tileCount) {
        // One report is enough until the next SetUp; otherwise the same cell would raise it again
        // on every frame.
        if (!reportedBadTile)
          ShowDataError(
              FormatMessageText(L"存在しないタイル番号でマップを表示しています、指定箇所を今使用中のチップで上書きしてください"), FormatMessageText(L"　=>　タイルID %d 　座標(レイヤー%d X:%d Y:%d)", tile, layer, x, y));
        reportedBadTile = true;
        continue;
      }
      // Id 0 means an empty cell, so the image starts at id 1: id 10 is index 9, column 1 of row
      // 1, read from (32, 32) with 32-pixel tiles.
      const int index = tile - 1;
      DrawGraphRect(screenX, screenY, index % kTilesPerRow * tileSize, index / kTilesPerRow * tileSize, tileSize,
                    tileSize, baseGraph, 1, 0, 0);
    }
  }
}

void Game_CharacterSprite::LoadImage() {
  if (!character) return;
  // A name that failed is not read again every frame.
  if (character->graphicName == loadedName && (graph < 0 || Graphics_Image_GetGraphEntry(graph, 0))) return;
  // The name is kept before the result is known, so a failed load also counts as done until the
  // name changes.
  loadedName = character->graphicName;
  graph = CachedWholeGraphic(loadedName);
}

// Positions are in half cells, and the division drops an odd half: y = 7 is row 3. The scroll is
// left out because it shifts all characters alike and cannot change their order.
int Game_CharacterSprite::FeetY(int tileSize) const {
  int dx, dy;
  character->StepOffset(tileSize, dx, dy);
  return character->y / 2 * tileSize + dy;
}

void Game_CharacterSprite::Draw(int scrollX, int scrollY, int tileSize) const {
  if (!character || graph < 0 || character->opacity <= 0) return;
  int width = 0, height = 0;
  GetGraphSizeInfo(graph, &width, &height);
  const int frameWidth = width / 3;
  const int frameHeight = height / 4;
  int dx, dy;
  character->StepOffset(tileSize, dx, dy);
  // The frame is centred on its cell and stands on the cell's bottom edge. With 32-pixel tiles, a
  // 32 x 48 frame at x = 10, y = 6, no step and no scroll lands at (160, 80), reaching 16 pixels
  // into the cell above.
  const int x = character->x / 2 * tileSize + dx + tileSize / 2 - frameWidth / 2 - scrollX;
  const int y = character->y / 2 * tileSize + dy + tileSize - frameHeight - scrollY;
  const int column = std::clamp(character->WalkPattern(), 0, 2);
  DrawGraphRect(x, y, column * frameWidth, DirectionRow(character->direction) * frameHeight, frameWidth, frameHeight,
                graph, 1, 0, 0);
}

// Follower sprites point into Player.followers, and Draw does not check them as it does the event
// sprites, so a reset is needed if those elements move.
void Game_MapScreen::Reset() {
  followerSprites.clear();
  for (const Game_Character& follower : Player.followers) followerSprites.emplace_back(&follower);
  MakeEventSprites(eventSprites);
  tileMap.SetUp();
  scrollLayers.SetUp();
  playerSprite = Game_CharacterSprite(&Player);
}

void Game_MapScreen::Draw() {
  // A map set up again without a reset of the scene (a load, a test-play
  // reload) has new events: their sprites are made again.
  bool same = eventSprites.size() == Map.events.size();
  // Addresses are compared as well as the count, since a new map may have just as many events as
  // the old one.
  for (size_t i = 0; same && i < eventSprites.size(); ++i) same = eventSprites[i].character == &Map.events[i];
  if (!same) MakeEventSprites(eventSprites);
  scrollX = Map.scrollX / 4;
  scrollY = Map.scrollY / 4;
  const int tile = tileMap.tileSize;
  scrollLayers.DrawPanorama(scrollX, scrollY);
  DrawPictureLayer(-2);
  tileMap.DrawLayer(0, scrollX, scrollY);
  tileMap.DrawLayer(1, scrollX, scrollY);
  SetTextureFilterMode(RunSettings.ScalingFilter);
  DrawPictureLayer(-1);
  // Mode 0 is put back so that the filter touches only this picture layer, not the characters and
  // tiles after it.
  SetTextureFilterMode(0);
  std::vector<Game_CharacterSprite*> sprites;
  for (Game_CharacterSprite& sprite : eventSprites) sprites.push_back(&sprite);
  for (size_t i = 0; i < followerSprites.size() && i < Player.followerShown.size(); ++i)
    if (Player.followerShown[i]) sprites.push_back(&followerSprites[i]);
  sprites.push_back(&playerSprite);
  for (Game_CharacterSprite* sprite : sprites) sprite->LoadImage();
  // Below, then the same level in rows from the top, then above.
  auto level = [](const Game_CharacterSprite* sprite) { return static_cast<int>(sprite->character->priority); };
  // Ties keep the order of gathering, which is events, followers, then the player, so on an equal
  // row the player is drawn last and covers the others.
  std::stable_sort(sprites.begin(), sprites.end(), [&](const Game_CharacterSprite* a, const Game_CharacterSprite* b) {
    return level(a) != level(b) ? level(a) < level(b) : a->FeetY(tile) < b->FeetY(tile);
  });
  for (const Game_CharacterSprite* sprite : sprites)
    if (level(sprite) != Game_EventPage::Above) sprite->Draw(scrollX, scrollY, tile);
  tileMap.DrawLayer(2, scrollX, scrollY);
  for (const Game_CharacterSprite* sprite : sprites)
    if (level(sprite) == Game_EventPage::Above) sprite->Draw(scrollX, scrollY, tile);
  scrollLayers.DrawFog(scrollX, scrollY);
}
