#pragma once

#include "data/EventData.h"
#include "events/Interpreter.h"

// The sound command: [140, kind (0 BGM, 1 BGS, 2 SE), number (-1 stop; a
// variable id reads the variable), fade,
// position ms, volume %, tempo %, loop ms, tag] with a file name that, when
// not empty, replaces the number.
Game_CommandResult RunSoundEventCommand(Game_Interpreter& interpreter, const Game_EventCommand& command);
