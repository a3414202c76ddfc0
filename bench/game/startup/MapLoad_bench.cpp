// The images of the demo's field map taken as a map move takes them (the
// graphics cache emptied; the tile set, the panorama and fog and every
// character's sheet asked for again), beside reading and decoding each
// distinct image the map names once, the same way: the least any load of
// them costs. Software mode.
// First, so that the sprite's LoadImage is declared before the Windows macro.
#include "map/MapScreen.h"

#include <windows.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "Bench.h"
#include "game/startup/FieldMapScene.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Windows/LibraryWin.h"
#include "data/GameFileSource.h"
#include "presentation/GraphicCache.h"

#undef LoadImage

namespace {

constexpr int kFieldMap = 1;

void TakeMapImages() {
  ClearGraphicCache();
  MapScreen.Reset();
  MapScreen.playerSprite.LoadImage();
  for (auto* sprites : {&MapScreen.eventSprites, &MapScreen.followerSprites})
    for (Game_CharacterSprite& sprite : *sprites) sprite.LoadImage();
}

}  // namespace

int main() {
  if (!FieldMapScene_StartSoftware(kFieldMap)) return 1;

  const Game_TileSet& tileSet = TileSets[Map.data.tileSet];
  std::set<std::string> names(tileSet.autotiles.begin(), tileSet.autotiles.end());
  names.insert({tileSet.baseImage, Map.data.panorama, Map.data.fog, Player.graphicName});
  size_t sheets = 1;
  for (const Game_Event& event : Map.events) {
    names.insert(event.graphicName);
    ++sheets;
  }
  names.erase("");
  const auto [load, peer] = Bench_BestSecondsInTurns(10, TakeMapImages, [&] {
    for (const std::string& name : names) {
      std::vector<uint8_t> bytes;
      bool inArchive = false;
      ReadGameFile(DataFolderPath(name), bytes, inArchive);
      DeleteGraphHandle(CreateGraphFromMemImage(bytes.data(), bytes.size(), nullptr, 0, 1, 0));
    }
  });
  std::printf("%-52s %10s %14s %8s\n", "work", "project", "decode once", "ratio");
  std::printf("%-52s %7.3f ms %11.3f ms %8.2f\n",
              ("field map images (" + std::to_string(sheets) + " character sheets, " + std::to_string(names.size()) +
               " files)").c_str(),
              load * 1e3, peer * 1e3, load / peer);
  Library_Terminate();
  return 0;
}
