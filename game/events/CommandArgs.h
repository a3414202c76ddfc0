#pragma once

#include <string>

#include "data/EventData.h"
#include "events/EventCommands.h"
#include "events/Interpreter.h"
#include "events/Variables.h"

// Reading a command's fields: missing ones read as 0 or as an empty text.
inline int32_t CommandInt(const Game_EventCommand& command, size_t index) {
  return index < command.ints.size() ? command.ints[index] : 0;
}

inline const std::string& CommandText(const Game_EventCommand& command, size_t index) {
  static const std::string empty;
  return index < command.strings.size() ? command.strings[index] : empty;
}

// A field read as a variable operand: below 1,000,000 a literal.
inline int32_t CommandOperand(Game_Interpreter& interpreter, const Game_EventCommand& command, size_t index) {
  int32_t value = CommandInt(command, index);
  return value < Game_VariableIdFirst ? value : GetEventIntVariable(interpreter, value);
}
