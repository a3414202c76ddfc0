#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/ByteStreams.h"

// The deepest indent a command may have (its branch slot).
constexpr int Game_MaxCommandIndent = 49;

struct Game_MoveCommand {
  // 2/4/6/8 move down/left/right/up, 12/14/16/18 turn, 20 wait args[0] frames.
  uint8_t op = 0;
  std::vector<int32_t> args;
};

struct Game_MoveRoute {
  enum : uint8_t { Repeat = 1, SkipIfBlocked = 2, Wait = 4 };
  uint8_t flags = 0;
  std::vector<Game_MoveCommand> commands;
};

struct Game_EventCommand {
  // ints[0] is the command code.
  std::vector<int32_t> ints;
  uint8_t indent = 0;
  std::vector<std::string> strings;
  std::unique_ptr<Game_MoveRoute> route;
  // Filled by the common-event preprocessor.
  std::vector<int32_t> jumps;
  std::vector<int32_t*> pointers;

  Game_EventCommand() = default;
  Game_EventCommand(const Game_EventCommand& other);
  Game_EventCommand& operator=(const Game_EventCommand& other);
  Game_EventCommand(Game_EventCommand&&) = default;
  Game_EventCommand& operator=(Game_EventCommand&&) = default;

  int32_t Code() const { return ints.empty() ? 0 : ints[0]; }
};

// A start condition: always when variableId is 0, else variable op value
// with the comparison operators of the branch command.
struct Game_EventCondition {
  int32_t variableId = 0;
  uint8_t op = 0;
  int32_t value = 0;
};

struct Game_CommonEvent {
  enum : uint8_t { CallOnly = 0, AutoStart = 1, Parallel = 2 };
  int32_t number = 0;
  std::string name;
  uint8_t startKind = CallOnly;
  Game_EventCondition condition;
  uint8_t intArgumentCount = 0;
  uint8_t stringArgumentCount = 0;
  // -1 none; else the self variable whose value a call returns.
  int32_t returnSelf = -1;
  std::vector<Game_EventCommand> commands;
};

// The global list: one default common event numbered 0 after construction.
extern std::vector<Game_CommonEvent> CommonEvents;
// Common-event number by name (non-empty names only).
extern std::map<std::string, int32_t> CommonEventNames;
void BuildCommonEventNameIndex();

void WriteCommandList(Game_ByteWriter& out, const std::vector<Game_EventCommand>& commands);
bool ReadCommandList(Game_SaveReader& reader, std::vector<Game_EventCommand>& commands);
void WriteCondition(Game_ByteWriter& out, const Game_EventCondition& condition);
Game_EventCondition ReadCondition(Game_SaveReader& reader);
void WriteCommonEventPayload(Game_ByteWriter& out, const std::vector<Game_CommonEvent>& events);
bool ReadCommonEventPayload(Game_SaveReader& reader, std::vector<Game_CommonEvent>& events);

// Loads "BasicData/CommonEvent.dat" (or path) into the list; false on
// failure, after reporting it. The file's version must match the basic data's.
bool LoadCommonEventFile(const std::string& path, std::vector<Game_CommonEvent>& events);
