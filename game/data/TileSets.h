#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/DataReader.h"

struct Game_TileSet {
  enum : uint8_t { Blocked = 1, Above = 2 };
  std::string name;
  // Eight tiles wide at the game's tile size.
  std::string baseImage;
  std::vector<std::string> autotiles;
  std::vector<uint8_t> tileFlags;
};

extern std::vector<Game_TileSet> TileSets;

void WriteTileSetPayload(const std::vector<Game_TileSet>& tileSets);
bool ReadTileSetPayload(Game_SaveReader& reader, std::vector<Game_TileSet>& tileSets);
// Loads "BasicData/TileSetData.dat" into TileSets; 0 on failure, after reporting it.
int LoadTileSetFile();
