#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ByteStreams.h"

struct Game_TileSet {
  enum : uint8_t { Blocked = 1, Above = 2 };
  std::string name;
  // Eight tiles wide at the game's tile size.
  std::string baseImage;
  std::vector<std::string> autotiles;
  std::vector<uint8_t> tileFlags;
  // One per autotile; a missing entry is 0.
  std::vector<uint8_t> autotileFlags;
};

// A map cell holds 0 (empty), t >= 1 (base tile t - 1) or
// Game_AutotileFirst + k (autotile k).
constexpr int32_t Game_AutotileFirst = 100000;

// The flags of a cell's tile; 0 for an empty or unknown one.
uint8_t TileFlags(const Game_TileSet& tileSet, int32_t tile);

extern std::vector<Game_TileSet> TileSets;

void WriteTileSetPayload(Game_ByteWriter& out, const std::vector<Game_TileSet>& tileSets);
bool ReadTileSetPayload(Game_SaveReader& reader, std::vector<Game_TileSet>& tileSets);
// Loads "BasicData/TileSetData.dat" into TileSets; false on failure, after reporting it.
bool LoadTileSetFile();
