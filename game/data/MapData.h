#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ByteStreams.h"
#include "data/EventData.h"

struct Game_EventPage {
  enum : uint8_t { Confirm = 0, AutoStart = 1, Parallel = 2, Touch = 3 };
  enum : uint8_t { Below = 0, Same = 1, Above = 2 };
  std::string graphic;
  uint8_t direction = 2;
  uint8_t pattern = 1;
  uint8_t trigger = Confirm;
  uint8_t priority = Same;
  uint8_t through = 0;
  // At most four, all must hold.
  std::vector<Game_EventCondition> conditions;
  std::vector<Game_EventCommand> commands;
};

struct Game_MapEvent {
  int32_t id = 0;
  std::string name;
  // In cells.
  int16_t x = 0;
  int16_t y = 0;
  std::vector<Game_EventPage> pages;
};

constexpr int Game_MapLayerCount = 3;

struct Game_MapData {
  enum : uint8_t { LoopX = 1, LoopY = 2 };
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t loopFlags = 0;
  int32_t tileSet = 0;
  // -1 none, -3 the file name, 0 or more a sound record.
  int32_t bgm = -1;
  std::string bgmFile;
  int32_t bgs = -1;
  std::string bgsFile;
  std::string panorama;
  int16_t panoramaSpeedX = 0;
  int16_t panoramaSpeedY = 0;
  std::string fog;
  uint8_t fogOpacity = 0;
  int16_t fogSpeedX = 0;
  int16_t fogSpeedY = 0;
  // [layer][y][x] flattened; the tile numbers of data/TileSets.h.
  std::vector<int32_t> tiles;
  std::vector<Game_MapEvent> events;

  int32_t Tile(int layer, int x, int y) const { return tiles[(static_cast<size_t>(layer) * height + y) * width + x]; }
};

void WriteMapPayload(Game_ByteWriter& out, const Game_MapData& map);
bool ReadMapPayload(Game_SaveReader& reader, Game_MapData& map);
// Loads a map file (a path inside the data folder); false on failure, after reporting it.
bool LoadMapFile(const std::string& path, Game_MapData& map);
