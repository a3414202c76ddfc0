#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/BasicData.h"
#include "data/DataContainer.h"
#include "data/Database.h"
#include "data/EventData.h"
#include "data/MapData.h"
#include "data/TileSets.h"

// Writers of game data files, for the data builder and the tests. Each file is
// scrambled with the key of its relative path and written below folder
// (UTF-8, ending with "/"), making the folders it needs. False on failure.
bool WriteGameDataFile(const std::string& folder, const std::string& relativePath, Game_DataKind kind,
                       const std::vector<uint8_t>& payload, uint16_t version = Game_CurrentDataVersion);

// The standard files under their standard names ("BasicData/...").
bool WriteBasicDataFile(const std::string& folder, const Game_BasicData& data);
// baseName + ".project" and ".dat", e.g. "BasicData/SysDataBase".
bool WriteDatabaseFiles(const std::string& folder, const std::string& baseName, const Game_Database& database,
                        uint16_t version = Game_CurrentDataVersion);
bool WriteCommonEventFile(const std::string& folder, const std::vector<Game_CommonEvent>& events);
bool WriteTileSetFile(const std::string& folder, const std::vector<Game_TileSet>& tileSets);
bool WriteMapFile(const std::string& folder, const std::string& relativePath, const Game_MapData& map);
