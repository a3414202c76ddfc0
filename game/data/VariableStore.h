#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/ByteStreams.h"

class Game_Database;
struct Game_MapState;

// Variable ids. Below VariableIdFirst an operand is a literal.
enum : int32_t {
  Game_VariableIdFirst = 1000000,
  Game_MapSelfBase = 1000000,
  Game_MapSelfEnd = 1100000,
  Game_OldCommonSelfFirst = 1500000,
  Game_OldCommonSelfLast = 1600000,
  Game_NormalBase = 2000000,
  Game_SetSpan = 100000,
  Game_NormalEnd = 3000000,
  Game_StringBase = 3000000,
  Game_StringEnd = 4000000,
  Game_SystemBase = 9000000,
  Game_SystemStringBase = 9900000,
  Game_SystemStringEnd = 10000000,
  Game_CommonSelfBase = 15000000,
  Game_CommonSelfEnd = 16000000,
  // Database cells: (base + type) * 1,000,000 + data * 100 + item.
  Game_UserDatabaseBase = 1000,
  Game_VariableDatabaseBase = 1100,
  Game_SystemDatabaseBase = 1300,
};

// Self variables of a common event: numbers 0-4 and 10-99, texts 5-9.
struct Game_CommonSelfVariables {
  std::array<int32_t, 100> ints{};
  std::array<std::string, 5> texts;
};

// Every variable of a game. The arrays are sized once, at construction, so
// pointers into them stay valid for the store's life.
struct Game_VariableStore {
  static constexpr int SetCount = 10;
  static constexpr int SetLimit = 100000;
  static constexpr int MapSelfCount = 10;

  // Set 0 the normal variables, 1-9 the spare sets.
  std::vector<std::vector<int32_t>> normalSets;
  std::vector<std::string> stringVariables;
  std::vector<int32_t> systemVariables;
  std::vector<std::string> systemStrings;
  // By (map, event).
  std::map<std::pair<int32_t, int32_t>, std::array<int32_t, MapSelfCount>> mapSelfVariables;
  // By common-event number.
  std::map<int32_t, Game_CommonSelfVariables> commonSelfVariables;
  Game_MapState* mapState = nullptr;
  // The map whose event self variables the next access uses; -1 the current map.
  int32_t mapSelector = -1;

  // Default sizes.
  Game_VariableStore();
  // Sizes from the System database's name lists, at least the defaults.
  explicit Game_VariableStore(const Game_Database& names);

 private:
  explicit Game_VariableStore(const Game_Database* names);
};

extern Game_VariableStore VariableStore;

void WriteVariableStoreToSave(Game_ByteWriter& out, const Game_VariableStore& store);
// Fills the store's existing arrays (never resizing them); values past their
// sizes are dropped.
bool ReadVariableStoreFromSave(Game_SaveReader& reader, Game_VariableStore& store);
