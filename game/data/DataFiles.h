#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ByteStreams.h"
#include "data/DataContainer.h"
#include "data/GameFileSource.h"

struct Game_DataFile {
  // The whole file, its payload left plain after the header.
  std::vector<uint8_t> bytes;
  uint16_t version = 0;
  bool inArchive = false;

  Game_SaveReader PayloadReader() const {
    Game_SaveReader reader(bytes.data() + Game_DataHeaderBytes, bytes.size() - Game_DataHeaderBytes);
    reader.version = version;
    return reader;
  }
};

// Reads and unpacks one data file and sets the reader file version. A damaged
// file has been handled by HandleDamagedDataFile.
Game_FileReadResult ReadGameDataFile(const std::string& path, Game_DataKind kind, Game_DataFile& file);
// Reports a damaged file, saying whether it lies inside the archive; the
// file itself is left as it is.
void HandleDamagedDataFile(const std::string& path, bool inArchive);
// The text of a file that is there but damaged, inside the archive or not.
std::string DamagedFileText(const std::string& path, bool inArchive);
// The text for a file ReadGameFile could not read: `missingText` unless it
// said the file is damaged.
std::string UnreadFileText(Game_FileReadResult why, const std::string& path, bool inArchive,
                           const std::string& missingText);
// Moves path to path + suffix, or to a free "path_N" + suffix when that is
// taken (a damaged save). The new name, or empty when the rename failed.
std::string RenameDamagedFile(const std::string& path, const std::string& suffix);

// Loads the basic data into BasicData and sets Game_DataVersion and the UI
// language. False when the file is missing (reported with reportErrors) or
// damaged (always reported).
bool LoadBasicData(const std::string& path, bool reportErrors);
// The archive set-up: the key text of the game's archives (mode -1) or
// nothing (mode 0). Our archives use the library's default key and extension.
std::string SetUpArchive(int mode, std::string& archiveExtension);
