#include "data/TileSets.h"

#include "data/DataErrors.h"
#include "data/DataFiles.h"
#include "data/GameFileSource.h"

std::vector<Game_TileSet> TileSets;

namespace {

constexpr size_t kTileSetBytes = 16;

}  // namespace

void WriteTileSetPayload(const std::vector<Game_TileSet>& tileSets) {
  DataReader.WriteCount(tileSets.size());
  for (const Game_TileSet& tileSet : tileSets) {
    DataReader.WriteText(tileSet.name);
    DataReader.WriteText(tileSet.baseImage);
    DataReader.WriteCount(tileSet.autotiles.size());
    for (const std::string& name : tileSet.autotiles) DataReader.WriteText(name);
    DataReader.WriteCount(tileSet.tileFlags.size());
    DataReader.WriteBytes(tileSet.tileFlags.data(), tileSet.tileFlags.size());
  }
}

bool ReadTileSetPayload(Game_SaveReader& reader, std::vector<Game_TileSet>& tileSets) {
  std::vector<Game_TileSet> read(reader.ReadCount(kTileSetBytes));
  for (Game_TileSet& tileSet : read) {
    tileSet.name = reader.ReadText();
    tileSet.baseImage = reader.ReadText();
    tileSet.autotiles.resize(reader.ReadCount(4));
    for (std::string& name : tileSet.autotiles) name = reader.ReadText();
    tileSet.tileFlags.resize(reader.ReadCount(1));
    reader.ReadBytes(tileSet.tileFlags.data(), tileSet.tileFlags.size());
  }
  if (reader.overflow || reader.Left() != 0) return false;
  tileSets = std::move(read);
  return true;
}

int LoadTileSetFile() {
  const std::string path = DataFolderPath("BasicData/TileSetData.dat");
  Game_DataFile file;
  Game_FileReadResult result = ReadGameDataFile(path, Game_DataKind::TileSets, file);
  if (result == Game_FileReadResult::Ok) {
    Game_SaveReader reader(file.payload);
    if (ReadTileSetPayload(reader, TileSets)) return 1;
    HandleDamagedDataFile(path, file.inArchive);
    ShowDataError(FormatMessageText(L"タイルセットのロードに失敗しました、ファイル破損の可能性があります"));
    return 0;
  }
  ShowDataError(FormatMessageText(L"タイルセットデータの読み込みに失敗しました"));
  return 0;
}
