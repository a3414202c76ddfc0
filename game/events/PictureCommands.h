#pragma once

#include "events/Interpreter.h"

// The picture command (150): show, move or erase a range of pictures.
Game_CommandResult ExecutePictureCommand(Game_Interpreter& interpreter, const Game_EventCommand& command);
// The screen-effect command's picture effects (290).
Game_CommandResult ExecutePictureEffectCommand(Game_Interpreter& interpreter, const Game_EventCommand& command);
