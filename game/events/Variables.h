#pragma once

#include <cstdint>
#include <string>

#include "data/VariableStore.h"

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

// The value of an integer variable; a bad id is reported and reads 0.
// mapId names the map whose event self variables are meant when the store's
// map selector is not set.
int32_t GetIntegerVariable(Game_VariableStore& store, int32_t id, int32_t eventId = 0, int32_t mapId = 0);
// Writes a variable; database cells go to the database, system values apply
// their side effects (live store only).
void SetIntegerVariable(Game_VariableStore& store, int32_t id, int32_t value, int32_t mapId = 0);
// "<<ERROR>>" when the id names no text.
std::string GetStringVariable(Game_VariableStore& store, int32_t id);
bool SetStringVariable(Game_VariableStore& store, int32_t id, const std::string& text);
// On the live store.
bool SetStringVariable(int32_t id, const std::string& text);

// The int32 slot of database cells, normal and spare variables and common
// self variables of the live store; null for anything else.
int32_t* GetVariablePointer(int32_t id);
// False for the text slots: text items of the databases, string variables,
// system strings and common self texts.
bool IsIntegerVariableId(int32_t id);
// Side effects of writing system value number.
void ApplySystemVariable(int number, int32_t value);
