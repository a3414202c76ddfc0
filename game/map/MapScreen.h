#pragma once

#include <array>
#include <string>
#include <vector>

#include "map/Character.h"
#include "map/ScrollLayer.h"

// Draws the tile layers from the base tile set (eight tiles a row) and the
// autotiles. An autotile image is one tile wide and five high: an isolated
// cell, a vertical run, a horizontal run, inner corners and the interior.
// Each autotile cell is drawn as four quarters; a quarter comes from the
// block that its side, its top or bottom neighbour and the corner between
// them call for (a neighbour joins when it holds the same tile, or lies
// beyond the map's edge). The images are the graphics cache's.
class Game_TileMapRenderer {
 public:

  // Loads the current map's tile-set graphics.
  void SetUp();
  // The base tile set, checked to be eight tiles wide; the autotiles, checked
  // to be at least one tile by five. False when the base tile set is unusable.
  bool LoadTileSetGraphics();
  void DrawLayer(int layer, int scrollX, int scrollY) const;

  int baseGraph = -1;
  // One per autotile of the tile set; -1 when missing or too small.
  std::vector<int> autotileGraphs;
  int tileSize = 32;
  mutable bool reportedBadTile = false;

 private:
  void DrawAutotile(int layer, int x, int y, int graph, int screenX, int screenY) const;
};

// A character's sheet: three patterns by four directions, from the graphics
// cache.
class Game_CharacterSprite {
 public:
  explicit Game_CharacterSprite(const Game_Character* character = nullptr) : character(character) {}

  // Takes the image when the character's graphic name changed, or the
  // cache's handle ended (a clear, a screen-mode change).
  void LoadImage();
  void Draw(int scrollX, int scrollY, int tileSize) const;
  // The screen row of its feet, which orders characters of one level.
  int FeetY(int tileSize) const;

  const Game_Character* character;
  std::string loadedName;
  int graph = -1;
};

// The map scene: panorama, tiles, characters and fog in their drawing order.
class Game_MapScreen {
 public:
  // Rebuilds the sprites, the tile renderer and the panorama and fog for the
  // current map.
  void Reset();
  // The panorama and the pictures below -99,999; tile layers 0 and 1 and the
  // pictures -99,999 to -1; the characters below and beside; layer 2; the
  // characters above; the fog.
  void Draw();

  Game_CharacterSprite playerSprite{&Player};
  std::vector<Game_CharacterSprite> followerSprites;
  Game_TileMapRenderer tileMap;
  std::vector<Game_CharacterSprite> eventSprites;
  Game_ScrollLayer scrollLayers;
  // Pixels.
  int scrollX = 0;
  int scrollY = 0;
};
