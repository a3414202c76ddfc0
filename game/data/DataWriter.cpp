/*
 * Turns game data in memory into finished files on the disk. Each writer has its payload made by
 * the matching payload function and passes it to WriteGameDataFile, which packs it, makes the
 * folders and replaces the old file as a whole.
 */
#include "data/DataWriter.h"

#include <filesystem>
#include <system_error>

#include "base/WholeFile.h"

namespace {

namespace fs = std::filesystem;

}  // namespace

bool WriteGameDataFile(const std::string& folder, const std::string& relativePath, Game_DataKind kind,
                       const std::vector<uint8_t>& payload, uint16_t version) {
  uint8_t key[3];
  // The key depends on the relative path alone, so the same data gives the same bytes in whatever
  // folder it is written.
  MakeDataFileKey(relativePath, key);
  std::vector<uint8_t> file = PackDataFile(kind, version, payload, key);
  fs::path path = fs::u8path(folder + relativePath);
  std::error_code error;
  // The error is not looked at here: where the folder could not be made, the write below fails and
  // gives the false.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), error);
  return WriteWholeFile(path, file.data(), file.size());
}

bool WriteBasicDataFile(const std::string& folder, const Game_BasicData& data) {
  // The container gets the version from word 15, because ReadBasicDataPayload refuses a file whose
  // header and version word differ.
  return WriteGameDataFile(folder, "BasicData/Game.dat", Game_DataKind::BasicData,
                           WriteTwoPass([&](Game_ByteWriter& out) { WriteBasicDataPayload(out, data); }),
                           static_cast<uint16_t>(data.wordSettings[15]));
}

bool WriteDatabaseFiles(const std::string& folder, const std::string& baseName, const Game_Database& database,
                        uint16_t version) {
  // The values file does not say which items are numbers and which are texts, so it can be read
  // only with the project file of the same database. When this write fails, the values file is not
  // touched.
  if (!WriteGameDataFile(folder, baseName + ".project", Game_DataKind::DatabaseProject,
                         WriteTwoPass([&](Game_ByteWriter& out) { WriteDatabaseProjectPayload(out, database); }), version))
    return false;
  return WriteGameDataFile(folder, baseName + ".dat", Game_DataKind::DatabaseValues,
                           WriteTwoPass([&](Game_ByteWriter& out) { WriteDatabaseValuesPayload(out, database); }),
                           version);
}

bool WriteCommonEventFile(const std::string& folder, const std::vector<Game_CommonEvent>& events) {
  return WriteGameDataFile(folder, "BasicData/CommonEvent.dat", Game_DataKind::CommonEvents,
                           WriteTwoPass([&](Game_ByteWriter& out) { WriteCommonEventPayload(out, events); }));
}

bool WriteTileSetFile(const std::string& folder, const std::vector<Game_TileSet>& tileSets) {
  return WriteGameDataFile(folder, "BasicData/TileSetData.dat", Game_DataKind::TileSets,
                           WriteTwoPass([&](Game_ByteWriter& out) { WriteTileSetPayload(out, tileSets); }));
}

bool WriteMapFile(const std::string& folder, const std::string& relativePath, const Game_MapData& map) {
  // The relative path also makes the key, so it should be spelled the same way each time if the
  // bytes are to stay the same.
  return WriteGameDataFile(folder, relativePath, Game_DataKind::Map,
                           WriteTwoPass([&](Game_ByteWriter& out) { WriteMapPayload(out, map); }));
}
