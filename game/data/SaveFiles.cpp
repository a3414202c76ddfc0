/*
 * Moves the running game into save files and back by way of a snapshot. Saving captures the live
 * state, writes it as blocks, packs them behind a header and stores the file; loading unpacks,
 * checks and parses into a fresh snapshot before the live game is touched. SaveManager keeps the
 * snapshots by file name, with a dirty mark on those whose write failed, so FlushCachedSaves can
 * try them again. Placement, pictures, events and fonts are reached through the LiveGameParts
 * hooks, so this code does not depend on how they work.
 */
#include "data/SaveFiles.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/GameRandom.h"
#include "base/SceneControl.h"
#include "base/WholeFile.h"
#include "data/BasicData.h"
#include "data/DataContainer.h"
#include "data/DataErrors.h"
#include "data/DataFiles.h"
#include "messages/MessageTable.h"

Game_SaveManager SaveManager;
uint8_t Game_ReloadTilesAfterLoad = 0;

namespace {

namespace fs = std::filesystem;

// Room kept free beyond the file itself.
constexpr uintmax_t kSpareDiskBytes = 1u << 20;

void MakeSaveKey(uint8_t key[3]) {
  auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  // The clock is cut to its low 32 bits as the seed, and each key byte is the low byte of one
  // draw.
  Game_ScrambleGenerator generator(static_cast<uint32_t>(ticks.count()));
  for (int i = 0; i < 3; ++i) key[i] = static_cast<uint8_t>(generator.Next() & 0xFF);
}

bool ReadWholeFile(const fs::path& path, std::vector<uint8_t>& bytes) {
  // Opened at the end, so tellg gives the size before the one read from the start.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  // One read of the whole file; a file that changes size meanwhile fails.
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  bytes.resize(static_cast<size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  // A short read means the file shrank, a byte still waiting means it grew; both fail.
  return in.gcount() == size && in.peek() == std::char_traits<char>::eof();
}

Game_SaveTitle CaptureTitle() {
  Game_SaveTitle title;
  title.gameTitle = BasicData.strings[0];
  title.gameIdentity = BasicData.gameIdentity;
  std::time_t now = std::time(nullptr);
  if (const std::tm* local = std::localtime(&now)) {
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1. Without a local
    // time the date keeps its default.
    title.date = {static_cast<uint16_t>(local->tm_year + 1900), static_cast<uint16_t>(local->tm_mon + 1),
                  static_cast<uint16_t>(local->tm_mday),        static_cast<uint16_t>(local->tm_hour),
                  static_cast<uint16_t>(local->tm_min),         static_cast<uint16_t>(local->tm_sec)};
  }
  title.playSeconds = MapState.playSeconds;
  // ApplyToLiveGame hands this value back through NextRandom(2, ...), so the random state travels
  // with the save.
  title.randomState = NextRandom(1);
  return title;
}

// A snapshot shaped like the live game, for a save to be read into. The
// variable database's records come with the save, so only its types are copied.
std::unique_ptr<Game_Snapshot> NewSnapshotForReading() {
  auto snapshot = std::make_unique<Game_Snapshot>();
  snapshot->variables = VariableStore;
  std::vector<Game_DatabaseType>& types = snapshot->variableDatabase.types;
  types.resize(VariableDatabase.types.size());
  for (size_t t = 0; t < types.size(); ++t) {
    const Game_DatabaseType& live = VariableDatabase.types[t];
    types[t].name = live.name;
    types[t].nameSource = live.nameSource;
    types[t].items = live.items;
  }
  return snapshot;
}

template <typename Value>
void CopyInPlace(std::vector<Value>& live, const std::vector<Value>& saved) {
  // Copies the shorter of the two lengths and never resizes the live list, so its cells stay at
  // their addresses. With 5 live and 3 saved values, the first 3 are replaced and the last 2 keep
  // what they had.
  std::copy(saved.begin(), saved.begin() + std::min(saved.size(), live.size()), live.begin());
}

// Copies a snapshot into the running game, keeping what pointers are bound to.
void ApplyToLiveGame(const Game_Snapshot& snapshot) {
  Game_MapState kept = MapState;
  MapState = snapshot.mapState;
  MapState.frameSkipStep = kept.frameSkipStep;
  MapState.frameSkipMode = kept.frameSkipMode;
  MapState.input.keyRepeatStart = kept.input.keyRepeatStart;
  MapState.input.keyRepeatInterval = kept.input.keyRepeatInterval;
  // Capture handles are not among the saved fields, so a snapshot read from a file holds -1 in
  // them. Keeping the live ones stops the running game from losing track of its graphs.
  MapState.screenCaptureGraph = kept.screenCaptureGraph;
  MapState.screenCaptureImage = kept.screenCaptureImage;
  MapState.mapCaptureGraph = kept.mapCaptureGraph;
  MapState.mapCaptureImage = kept.mapCaptureImage;
  // -1 leaves the language alone; any other value is brought to 0 or 1, so 5 becomes 1 and -3
  // becomes 0.
  if (snapshot.mapState.savedUiLanguage != -1) UiLanguage = snapshot.mapState.savedUiLanguage <= 0 ? 0 : 1;

  const Game_VariableStore& saved = snapshot.variables;
  for (size_t t = 0; t < VariableStore.normalSets.size() && t < saved.normalSets.size(); ++t)
    CopyInPlace(VariableStore.normalSets[t], saved.normalSets[t]);
  CopyInPlace(VariableStore.stringVariables, saved.stringVariables);
  CopyInPlace(VariableStore.systemVariables, saved.systemVariables);
  CopyInPlace(VariableStore.systemStrings, saved.systemStrings);
  VariableStore.mapSelfVariables = saved.mapSelfVariables;
  // Entries are reset, not erased, before the saved ones go over them, so a number the save lacks
  // ends at its defaults instead of its old values.
  for (auto& entry : VariableStore.commonSelfVariables) entry.second = Game_CommonSelfVariables{};
  for (const auto& [number, self] : saved.commonSelfVariables) VariableStore.commonSelfVariables[number] = self;

  for (size_t t = 0; t < VariableDatabase.types.size() && t < snapshot.variableDatabase.types.size(); ++t)
    VariableDatabase.types[t].AssignRecords(snapshot.variableDatabase.types[t]);
  // The index does not follow renamed records, so it is built again once all the types have
  // theirs.
  VariableDatabase.BuildNameIndex();
  NextRandom(2, snapshot.title.randomState);
  // The interpreters that ran go with the old map; the next frame starts afresh.
  LiveGameParts.forgetRunningEvents();
  LiveGameParts.restorePlacement(snapshot.placement);
  LiveGameParts.applyPictures(snapshot.pictures.get());
  LiveGameParts.restoreFontFaces();
  SceneControl.firstFrame = 1;
  Game_ReloadTilesAfterLoad = 1;
}

void ReportBrokenSave(const std::string& path, const wchar_t* key) {
  RenameDamagedFile(path, ".broken");
  ShowDataError(FormatMessageText(L"【セーブエラー】"), FormatMessageText(key));
}

// Default hooks that do nothing or return an empty result, so a call through LiveGameParts is
// valid before others are put in.
Game_SavedPlacement NoPlacement() { return Game_SavedPlacement{}; }
void KeepPlacement(const Game_SavedPlacement&) {}
std::shared_ptr<Game_PictureList> NoPictures() { return nullptr; }
void KeepPictures(const Game_PictureList*) {}
void NoEvents() {}
void KeepFontFaces() {}

}  // namespace

Game_LiveGameParts LiveGameParts = {NoPlacement, KeepPlacement, nullptr, NoPictures, KeepPictures, NoEvents,
                                    KeepFontFaces};

std::string SaveFileName(int slot) {
  char name[64];
  // Slot 3 gives Save/SaveData03.sav and slot 100 Save/SaveData100.sav. The same string is the key
  // in SaveManager's maps, so names must come from here.
  std::snprintf(name, sizeof name, "%s%.2i.sav", "Save/SaveData", slot);
  return name;
}

std::unique_ptr<Game_Snapshot> CaptureLiveGame() {
  auto snapshot = std::make_unique<Game_Snapshot>();
  snapshot->title = CaptureTitle();
  snapshot->mapState = MapState;
  snapshot->placement = LiveGameParts.capturePlacement();
  snapshot->variables = VariableStore;
  // The database is stored as finished bytes instead of copied records, so later changes in the
  // game cannot reach the snapshot.
  snapshot->variableDatabaseBlock =
      WriteTwoPass([](Game_ByteWriter& out) { WriteDatabaseValuesPayload(out, VariableDatabase); });
  snapshot->hasVariableDatabase = true;
  snapshot->pictures = LiveGameParts.capturePictures();
  // The play since the title goes with the save, so that it can be replayed.
  snapshot->replayLog = ReplayLog;
  return snapshot;
}

bool WriteSaveFile(const std::string& path, const Game_Snapshot& snapshot, uint16_t version, bool textIsUtf8) {
  bool picturesFit = true;
  std::vector<uint8_t> file = WriteTwoPass(
      [&](Game_ByteWriter& out) {
        out.version = version;
        out.textIsUtf8 = textIsUtf8;
        // The lambda has no other way to report, so the result goes out through the captured flag,
        // which is looked at before anything touches the disk.
        picturesFit = WriteSaveBlocks(out, snapshot, LiveGameParts.pictureCodec);
      },
      Game_DataHeaderBytes);
  if (!picturesFit) return false;
  uint8_t key[3];
  MakeSaveKey(key);
  PackDataFileInPlace(Game_DataKind::Save, version, file, key, textIsUtf8);

  fs::path target = fs::u8path(path);
  std::error_code error;
  // A bare file name has no parent, and the folder calls need a real path.
  fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::create_directories(folder, error);
  fs::space_info space = fs::space(folder, error);
  // When the free space cannot be read, the check is skipped and the write itself decides. A file
  // of 3 MiB needs 4 MiB free. A folder that could not be made also shows up there, since the
  // second call overwrites the first error.
  if (!error && space.available < file.size() + kSpareDiskBytes) {
    ShowDataError(FormatMessageText(L"セーブ処理エラー：ハードディスク容量が足りませんでした"),
                  FormatMessageText(L"不要なデータを削除して、ファイル容量を増やしてください"));
    return false;
  }
  if (!WriteWholeFile(target, file.data(), file.size())) {
    ShowDataError(FormatMessageText(L"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"));
    return false;
  }
  return true;
}

bool SaveGame(int slot) {
  // A replay reports success but leaves both the files and the cached snapshots alone.
  if (Game_ReplayMode) return true;
  std::string name = SaveFileName(slot);
  std::unique_ptr<Game_Snapshot> snapshot = CaptureLiveGame();
  const bool written = WriteSaveFile(name, *snapshot);
  // Cached even when the write failed, so the state at the moment of saving is not lost. The move
  // has to follow WriteSaveFile, which still reads the snapshot.
  SaveManager.snapshots[name] = std::move(snapshot);
  SaveManager.loaded[name] = true;
  SaveManager.dirty[name] = !written;
  return written;
}

void FlushCachedSaves() {
  // isDirty refers to the map's own entry, so a successful write clears the mark and a failed one
  // leaves it for the next call.
  for (auto& [name, isDirty] : SaveManager.dirty) {
    auto found = SaveManager.snapshots.find(name);
    if (isDirty && found != SaveManager.snapshots.end() && found->second)
      isDirty = !WriteSaveFile(name, *found->second);
  }
}

bool ReadSaveFile(int slot, bool intoLive, bool replay) {
  std::string path = SaveFileName(slot);
  std::vector<uint8_t> bytes;
  // A file that cannot be read gives a plain false with no message or rename, as an unused slot is
  // an ordinary case.
  if (!ReadWholeFile(fs::u8path(path), bytes)) return false;
  uint16_t version = 0;
  bool textIsUtf8 = true;
  if (!UnpackDataFileInPlace(bytes, Game_DataKind::Save, version, &textIsUtf8) ||
      version < Game_OldestSaveVersion) {
    ReportBrokenSave(path, L"セーブデータが破損しています、.brokenファイルに置き換えました");
    return false;
  }
  // Too new a version is told apart from damage by its message, but the file gets the same .broken
  // ending.
  if (version > Game_CurrentSaveVersion) {
    ReportBrokenSave(path, L"新しい実行ファイルで生成されたセーブデータをロードしようとしました。\n読み込めないためセーブファイル名を変更します。");
    return false;
  }
  std::unique_ptr<Game_Snapshot> snapshot = NewSnapshotForReading();
  // The reader works directly on bytes, past the header, so that buffer must stay unchanged until
  // the blocks are read. Version and text encoding are set first because they come from the
  // header, not from the blocks.
  Game_SaveReader reader(bytes.data() + Game_DataHeaderBytes, bytes.size() - Game_DataHeaderBytes);
  reader.version = version;
  reader.textIsUtf8 = textIsUtf8;
  Game_SaveReadResult result = ReadSaveBlocks(reader, *snapshot, snapshot->replayLog, LiveGameParts.pictureCodec);
  if (result == Game_SaveReadResult::Damaged) {
    ReportBrokenSave(path, L"セーブデータが破損しています、.brokenファイルに置き換えました");
    return false;
  }
  // Both identity and title must match the running game; a mismatch in either one renames the file
  // to .anotherGame.
  if (snapshot->title.gameIdentity != BasicData.gameIdentity || snapshot->title.gameTitle != BasicData.strings[0]) {
    RenameDamagedFile(path, ".anotherGame");
    ShowDataError(FormatMessageText(L"異なるゲーム「%s」のセーブデータをロードしようとしました。セーブファイル名を変更します",
                                    snapshot->title.gameTitle.c_str()));
    return false;
  }
  // A save without them keeps the live records beside it, as its shape was.
  if (result == Game_SaveReadResult::NoVariableDatabase) snapshot->variableDatabase = VariableDatabase;
  // Such a save can still be read into the cache, but it is turned away here before any live state
  // changes.
  if (result == Game_SaveReadResult::NoVariableDatabase && intoLive) {
    ShowDataError(FormatMessageText(L"マップならびに可変DB情報が保存されていないセーブデータをロードしました、ゲームを終了します"));
    return false;
  }
  if (intoLive) {
    // The checks that can refuse the save are all behind this point, so a failed load leaves the
    // running game as it was.
    ApplyToLiveGame(*snapshot);
    if (replay) {
      // Set after ApplyToLiveGame: the replay starts from the title with the loaded log, and from
      // then on SaveGame writes nothing.
      SceneControl.sceneIndex = Game_SceneTitle;
      Game_ReplayMode = 1;
      Game_ReplayFinished = 0;
      ReplayLog = snapshot->replayLog;
    }
  }
  // Moved last, since the steps above still read the snapshot. It replaces any cached one for this
  // slot, and clearing the dirty mark keeps a flush from writing it back.
  SaveManager.snapshots[path] = std::move(snapshot);
  SaveManager.loaded[path] = true;
  SaveManager.dirty[path] = false;
  return true;
}
