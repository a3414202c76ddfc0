#pragma once

#include <map>
#include <memory>
#include <string>

#include "data/DataContainer.h"
#include "data/Snapshot.h"

// The cache of snapshots by save file name.
class Game_SaveManager {
 public:
  std::map<std::string, std::unique_ptr<Game_Snapshot>> snapshots;
  std::map<std::string, bool> dirty;
  std::map<std::string, bool> loaded;
  std::unique_ptr<Game_Snapshot> working;

  Game_SaveManager() = default;
  Game_SaveManager(Game_SaveManager&&) = default;
  Game_SaveManager& operator=(Game_SaveManager&&) = default;
};

extern Game_SaveManager SaveManager;

// The parts of the running game above this area that a save holds or a load
// resets; each registers its own, and a part not in the program is left out.
struct Game_LiveGameParts {
  // The map's: where the party and the events stand.
  Game_SavedPlacement (*capturePlacement)();
  void (*restorePlacement)(const Game_SavedPlacement& placement);
  // The pictures': the block's records (none without a codec), a copy of the
  // live list for a save, and a loaded save's list made the live one.
  const Game_PictureBlockCodec* pictureCodec;
  std::shared_ptr<Game_PictureList> (*capturePictures)();
  void (*applyPictures)(const Game_PictureList* saved);
  // The events': the interpreters that ran go with the old map.
  void (*forgetRunningEvents)();
  // The fonts': the faces chosen again, with the ones the save names.
  void (*restoreFontFaces)();
};
extern Game_LiveGameParts LiveGameParts;
// Set by a load into the running game: its first frame reads the tiles again.
extern uint8_t Game_ReloadTilesAfterLoad;

// "Save/SaveData%.2i.sav".
std::string SaveFileName(int slot);

// A snapshot of the live game, with the replay log recorded since the title.
std::unique_ptr<Game_Snapshot> CaptureLiveGame();
// Saves the live game into the slot: false after reporting the failure.
// Nothing happens (true) while a replay plays.
bool SaveGame(int slot);
// Writes a snapshot to its file, whole or not at all (WriteWholeFile); false
// after reporting the failure. An older version writes that version's layout;
// textIsUtf8 clear marks the texts as being in the basic data's code page.
bool WriteSaveFile(const std::string& path, const Game_Snapshot& snapshot,
                   uint16_t version = Game_CurrentSaveVersion, bool textIsUtf8 = true);
// Writes every cached snapshot flagged dirty.
void FlushCachedSaves();
// Reads a save into the cache and, intoLive, into the running game (with
// replay, to play its log back from the title). False when the file is
// missing or unusable (damaged saves are renamed and reported).
bool ReadSaveFile(int slot, bool intoLive, bool replay);
