#pragma once

#include "events/Interpreter.h"

// The string condition (112) and the string operation (122).
Game_CommandResult RunStringCondition(Game_Interpreter& interpreter, const Game_EventCommand& command);
Game_CommandResult RunStringOperation(Game_Interpreter& interpreter, const Game_EventCommand& command);
