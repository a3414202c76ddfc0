#pragma once

#include <cstdint>
#include <string>

#include "data/VariableStore.h"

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
