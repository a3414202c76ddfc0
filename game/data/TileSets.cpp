/*
 * Keeps the tile sets in the global TileSets, converts them to and from the data file's payload,
 * and answers which flags a map cell's tile has. LoadTileSetFile reads the file and hands its
 * payload to ReadTileSetPayload, which replaces the list only when the whole payload fits.
 */
#include "data/TileSets.h"

#include "data/DataErrors.h"
#include "data/DataFiles.h"
#include "data/GameFileSource.h"

std::vector<Game_TileSet> TileSets;

namespace {

constexpr size_t kTileSetBytes = 16;

}  // namespace

void WriteTileSetPayload(Game_ByteWriter& out, const std::vector<Game_TileSet>& tileSets) {
  out.WriteCount(tileSets.size());
  for (const Game_TileSet& tileSet : tileSets) {
    out.WriteText(tileSet.name);
    out.WriteText(tileSet.baseImage);
    out.WriteCount(tileSet.autotiles.size());
    for (const std::string& name : tileSet.autotiles) out.WriteText(name);
    out.WriteCount(tileSet.tileFlags.size());
    out.WriteBytes(tileSet.tileFlags.data(), tileSet.tileFlags.size());
    out.WriteCount(tileSet.autotileFlags.size());
    out.WriteBytes(tileSet.autotileFlags.data(), tileSet.autotileFlags.size());
  }
}

bool ReadTileSetPayload(Game_SaveReader& reader, std::vector<Game_TileSet>& tileSets) {
  // Filled aside and moved over at the end, so a failed read leaves the caller's list as it was.
  std::vector<Game_TileSet> read(reader.ReadCount(kTileSetBytes));
  for (Game_TileSet& tileSet : read) {
    tileSet.name = reader.ReadText();
    tileSet.baseImage = reader.ReadText();
    tileSet.autotiles.resize(reader.ReadCount(4));
    for (std::string& name : tileSet.autotiles) name = reader.ReadText();
    tileSet.tileFlags.resize(reader.ReadCount(1));
    reader.ReadBytes(tileSet.tileFlags.data(), tileSet.tileFlags.size());
    tileSet.autotileFlags.resize(reader.ReadCount(1));
    reader.ReadBytes(tileSet.autotileFlags.data(), tileSet.autotileFlags.size());
  }
  if (reader.overflow || reader.Left() != 0) return false;
  tileSets = std::move(read);
  return true;
}

uint8_t TileFlags(const Game_TileSet& tileSet, int32_t tile) {
  // Tile 5 reads tileFlags[4] and tile 100002 reads autotileFlags[2]. An empty cell, 0, gives
  // index -1 and so no flags. The index is 64 bits wide because the lowest int32_t less 1 would
  // overflow.
  const std::vector<uint8_t>& flags = tile >= Game_AutotileFirst ? tileSet.autotileFlags : tileSet.tileFlags;
  const int64_t index = tile >= Game_AutotileFirst ? int64_t{tile} - Game_AutotileFirst : int64_t{tile} - 1;
  return index >= 0 && index < static_cast<int64_t>(flags.size()) ? flags[static_cast<size_t>(index)] : 0;
}

bool LoadTileSetFile() {
  const std::string path = DataFolderPath("BasicData/TileSetData.dat");
  Game_DataFile file;
  Game_FileReadResult result = ReadGameDataFile(path, Game_DataKind::TileSets, file);
  if (result == Game_FileReadResult::Ok) {
    Game_SaveReader reader = file.PayloadReader();
    if (ReadTileSetPayload(reader, TileSets)) return true;
    // The file itself was read but its payload does not parse, so it is treated as damaged; other
    // read failures are just reported below.
    HandleDamagedDataFile(path, file.inArchive);
    ShowDataError(FormatMessageText(L"タイルセットのロードに失敗しました、ファイル破損の可能性があります"));
    return false;
  }
  ShowDataError(FormatMessageText(L"タイルセットデータの読み込みに失敗しました"));
  return false;
}
