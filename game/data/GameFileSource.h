#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class Game_FileReadResult { Ok, Missing, Damaged };

// Reads a whole game file through the library's archive-aware file layer
// (UTF-8 path). True with the bytes, false when it cannot be opened or read;
// `why` then says whether the file is there but damaged (an archive entry
// that does not unpack, a read that stops short) or missing.
bool ReadGameFile(const std::string& path, std::vector<uint8_t>& bytes, bool& inArchive,
                  Game_FileReadResult* why = nullptr);
// The path of a file in the game's data folder (the run settings' folder + relative).
std::string DataFolderPath(const std::string& relative);
