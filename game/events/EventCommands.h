#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "events/Interpreter.h"

// Runs the command at the interpreter's line: the line moves past it first.
Game_CommandResult ExecuteEventCommand(Game_Interpreter& interpreter);

// Operands and targets as the commands see them: ids below 1,000,000 are
// literals when read and refused when written.
int32_t GetEventIntVariable(Game_Interpreter& interpreter, int32_t id);
void SetEventIntVariable(Game_Interpreter& interpreter, int32_t id, int32_t value);
// The comparison operators of the condition command (0 >, 1 >=, 2 ==, 3 <=, 4 <, 5 !=).
bool CompareValues(int op, int32_t left, int32_t right);
// The calculation (0 +, 1 -, 2 *, 3 /, 4 %) and assignment (0 =, 1 +=, 2 -=,
// 3 *=, 4 /=, 5 %=) of the variable operation, wrapping at 32 bits; a
// division by 0 gives 0.
int32_t CalculateValues(int kind, int32_t left, int32_t right);
int32_t AssignValue(int kind, int32_t current, int32_t value);
// Jumps into the body of the chosen case of a condition (-1: none held, so
// the else body or the branch end).
void EnterConditionCase(Game_Interpreter& interpreter, const Game_EventCommand& command, int chosen);

// The text codes of a command's text turned into values (all codes, or only
// the variable codes), and a converted text back in its plain form for use as
// a file name or file content. mapId -1 means the interpreter's map.
enum class Game_TextCodes { All, VariablesOnly };
std::string ConvertCommandText(const Game_Interpreter& interpreter, const std::string& text, Game_TextCodes codes,
                               int32_t mapId = -1);
std::string RestoreCommandText(const std::string& text);

// Set by the restart command: the shutdown then starts the executable again
// with the same command line.
extern bool Game_RestartRequested;

// Test-play tools the debug-text command feeds.
extern std::set<int32_t> Game_WatchedPictures;
extern std::set<int32_t> Game_WatchedVariables;
