#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ByteStreams.h"
#include "base/ReplayLog.h"
#include "data/Database.h"
#include "data/MapState.h"
#include "data/VariableStore.h"

struct Game_SaveTitle {
  std::string gameTitle;
  int16_t gameIdentity = 0;
  // Local time of the save.
  std::array<uint16_t, 6> date{};
  int32_t playSeconds = 0;
  std::string mapName;
  // The game generator's state.
  uint32_t randomState = 1;
};

struct Game_SavedCharacter {
  // Half cells.
  int32_t x = 0;
  int32_t y = 0;
  uint8_t direction = 2;
  std::string graphic;
  int16_t speed = 0;
  int16_t baseSpeed = 0;
  uint8_t flagA = 0;
  int16_t modeWord = 1;
};

struct Game_SavedFollower {
  std::string graphic;
  uint8_t shown = 0;
};

struct Game_SavedEventPlace {
  int32_t id = 0;
  int16_t x = 0;
  int16_t y = 0;
  uint8_t direction = 2;
  uint8_t erased = 0;
};

// Where the party and the map's events stood.
struct Game_SavedPlacement {
  static constexpr int FollowerCount = 5;
  int32_t mapId = -1;
  Game_SavedCharacter player;
  std::array<Game_SavedFollower, FollowerCount> followers;
  std::vector<Game_SavedEventPlace> events;
};

struct Game_PictureList;

// The picture block's records. The pictures module gives the live game's
// saves its codec; without one the block holds no records.
struct Game_PictureBlockCodec {
  // False when the list cannot be saved (too many records for the count).
  bool (*write)(Game_ByteWriter& out, const Game_PictureList& list);
  // False when the block is damaged.
  bool (*read)(Game_SaveReader& reader, std::shared_ptr<Game_PictureList>& list);
};

// The whole saveable game state.
struct Game_Snapshot {
  Game_SaveTitle title;
  Game_MapState mapState;
  Game_SavedPlacement placement;
  Game_VariableStore variables;
  Game_Database variableDatabase{Game_VariableDatabase};
  // Taken of the live game, the variable database is kept as its save block,
  // a copy of one buffer rather than of every record; then the records above
  // stay empty. Read from a save, it is held as records and this is empty.
  std::vector<uint8_t> variableDatabaseBlock;
  bool hasVariableDatabase = false;
  // The inputs recorded since the title, when the snapshot was taken of the
  // live game; else what the save brought (its seed entry only when none).
  Game_ReplayLog replayLog;
  // Shared by copies of the snapshot and never changed once made; null: none.
  std::shared_ptr<Game_PictureList> pictures;
};

enum class Game_SaveReadResult { Ok, Damaged, NoVariableDatabase };

constexpr uint8_t Game_SaveClosingByte = 25;

// The save body, in block order: title, map state, placement, variables,
// pictures, variable database, replay log, closing byte.
// False when the pictures cannot be saved.
bool WriteSaveBlocks(Game_ByteWriter& out, const Game_Snapshot& snapshot,
                     const Game_PictureBlockCodec* pictures = nullptr);
// Reads a body into a snapshot whose variable store and variable database
// already have the game's shapes. The replay block goes into replayTarget.
Game_SaveReadResult ReadSaveBlocks(Game_SaveReader& reader, Game_Snapshot& snapshot, Game_ReplayLog& replayTarget,
                                   const Game_PictureBlockCodec* pictures = nullptr);
