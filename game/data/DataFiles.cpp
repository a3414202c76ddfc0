/*
 * Reads data files through the game's file source, opens their containers and reports what went
 * wrong. ReadGameDataFile reports damage itself but leaves a missing file to its caller, who knows
 * whether that matters. LoadBasicData builds on it and, once the payload has been accepted, sets
 * the global settings, the data version and the UI language.
 */
#include "data/DataFiles.h"

#include <filesystem>
#include <system_error>

#include "base/ByteStreams.h"
#include "data/BasicData.h"
#include "data/DataErrors.h"
#include "data/GameFileSource.h"
#include "messages/MessageTable.h"

namespace {

std::filesystem::path PathOf(const std::string& utf8) {
  // Paths are UTF-8 throughout; a path built straight from the string would be read in the
  // system's code page on Windows.
  return std::filesystem::u8path(utf8);
}

}  // namespace

std::string RenameDamagedFile(const std::string& path, const std::string& suffix) {
  std::error_code error;
  // For "a.sav" and ".bad" the names tried are "a.sav.bad", "a.sav_1.bad" and so on up to
  // "a.sav_999.bad".
  for (int n = 0; n < 1000; ++n) {
    std::string target = n == 0 ? path + suffix : path + "_" + std::to_string(n) + suffix;
    if (std::filesystem::exists(PathOf(target), error)) continue;
    std::filesystem::rename(PathOf(path), PathOf(target), error);
    // Only the first free name is tried; when the rename to it fails, the result is empty.
    return error ? std::string() : target;
  }
  return {};
}

// The game's own file stays as it is (the player did not ask to have it
// moved), so the text names it and says only what is wrong.
void HandleDamagedDataFile(const std::string& path, bool inArchive) { ShowDataError(DamagedFileText(path, inArchive)); }

std::string DamagedFileText(const std::string& path, bool inArchive) {
  return inArchive ? FormatMessageText(L"ゲームデータのアーカイブの中のファイル %s が破損しているか、改竄されています。", path.c_str())
                   : FormatMessageText(L"ファイル %s が破損しているか、改竄されています。", path.c_str());
}

std::string UnreadFileText(Game_FileReadResult why, const std::string& path, bool inArchive,
                           const std::string& missingText) {
  return why == Game_FileReadResult::Damaged ? DamagedFileText(path, inArchive) : missingText;
}

Game_FileReadResult ReadGameDataFile(const std::string& path, Game_DataKind kind, Game_DataFile& file) {
  Game_FileReadResult why = Game_FileReadResult::Ok;
  if (!ReadGameFile(path, file.bytes, file.inArchive, &why)) {
    if (why == Game_FileReadResult::Damaged) HandleDamagedDataFile(path, file.inArchive);
    return why;
  }
  // No textIsUtf8 is passed, so a container whose texts are in the code page counts as damaged
  // here.
  if (!UnpackDataFileInPlace(file.bytes, kind, file.version)) {
    HandleDamagedDataFile(path, file.inArchive);
    return Game_FileReadResult::Damaged;
  }
  return Game_FileReadResult::Ok;
}

// The UI language follows the code page index: for 0 and 1 it is 1 when the language byte is above
// 0 and otherwise 0, and for 2 to 6 it is 1.
bool LoadBasicData(const std::string& path, bool reportErrors) {
  Game_DataFile file;
  Game_FileReadResult result = ReadGameDataFile(path, Game_DataKind::BasicData, file);
  if (result == Game_FileReadResult::Missing) {
    if (reportErrors)
      ShowDataMessageBox(FormatMessageText(L"基本情報データ %s が見つかりません。\r\n\r\n以下のどちらかの理由が考えられます。\r\n\r\n"
                                           L"・ファイルが存在しない。\r\n・暗号化ファイルとZuzi.exeのバージョンが異なる。",
                                           PathInMessage(path).c_str()),
                         FormatMessageText(L"読み込みエラー"));
    return false;
  }
  if (result == Game_FileReadResult::Ok) {
    Game_SaveReader reader = file.PayloadReader();
    if (ReadBasicDataPayload(reader, file.version, BasicData)) {
      Game_DataVersion = BasicData.wordSettings[15];
      // Newer data, say version 330 against 320, brings a warning only; the load goes on and
      // succeeds.
      if (Game_DataVersion > static_cast<int16_t>(Game_CurrentDataVersion))
        ShowDataMessageBox(
            FormatMessageText(L"編集されたゲームデータのバージョンよりZuzi.exeのバージョンの方が\r\n古いため、クラッシュする可能性があります。\r\n"
                              L"その場合は新しいZuzi.exeを使用してください。\r\n\r\nゲームデータのバージョン:%s\r\nZuzi.exeのバージョン:%s",
                              std::to_string(Game_DataVersion).c_str(), std::to_string(Game_CurrentDataVersion).c_str()),
            FormatMessageText(L"読み込みエラー"));
      // UiLanguage only knows 0 and 1.
      UiLanguage = BasicData.codePageIndex <= 1 ? (BasicData.languageByte > 0 ? 1 : 0) : 1;
      return true;
    }
    // Reached when the container was whole but its payload was refused. Damage to the container
    // itself has already been reported by ReadGameDataFile, and both cases go on to the general
    // message below.
    HandleDamagedDataFile(path, file.inArchive);
  }
  ShowDataError(FormatMessageText(L"基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません"));
  return false;
}

std::string SetUpArchive(int mode, std::string& archiveExtension) { return {}; }
