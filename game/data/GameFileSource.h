#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads a whole game file through the library's archive-aware file layer
// (UTF-8 path). True with the bytes, false when it cannot be opened or read.
bool ReadGameFile(const std::string& path, std::vector<uint8_t>& bytes, bool& inArchive);
// The path of a file in the game's data folder (the run settings' folder + relative).
std::string DataFolderPath(const std::string& relative);
