#pragma once

#include <cstdint>

#include "events/Interpreter.h"

// Bit 0: test play reports positions off the map (set at start when
// "Game_PosErrorStop.txt" exists).
extern int32_t Game_TestPlayOptions;

// Readers the pictures and the game's sound install. The picture reader
// answers a property of picture number `picture` (kind as the picture list
// numbers them); without pictures every kind reads -1, except kind 9, 0.
using Game_PictureInfoFunction = int32_t (*)(int32_t picture, int32_t kind);
extern Game_PictureInfoFunction Game_PictureInfoReader;
// The sound reader gives the position (what 0) or length (what 1), in ms, of
// the current BGM (kind 0) or BGS (kind 1); false when none is playing.
using Game_SoundInfoFunction = bool (*)(int kind, int what, int32_t* value);
extern Game_SoundInfoFunction Game_SoundInfoReader;

// The variable operation that reads other sources (124): pictures,
// characters, sound positions, text widths, map cells.
Game_CommandResult RunVariableSourceCommand(Game_Interpreter& interpreter, const Game_EventCommand& command);
