#pragma once

#include <string>

// Builds the game data files of a game from its readable sources:
//   game.txt            "key = value" lines of the basic data
//   db/system.txt, db/user.txt, db/variable.txt   the three databases
//   tilesets.txt        the tile sets
//   maps/*.txt          the maps, listed by System database type 0
// into dataFolder (ending with "/"). Throws std::runtime_error with the
// source file and line on bad input.
void BuildGameData(const std::string& sourceFolder, const std::string& dataFolder);
