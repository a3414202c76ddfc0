/*
 * Each test starts from globals that SetUp assigns afresh, with the library's sound calls and the
 * error display redirected to recorders. A test then fills records through Record, runs one step
 * of the manager through Update and checks what the recorder hands back. TearDown restores only
 * the sound calls, so the other globals keep their values until the next SetUp.
 */
#pragma once

// The sound manager over a small System database (three real and ten
// temporary records per sound type) and the recording stand-in of the
// library's sound calls; errors the manager shows are kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Support/GameDataSupport.h"
#include "Support/SoundApiRecorder.h"
#include "base/GameSettings.h"
#include "data/BasicData.h"
#include "data/Database.h"
#include "data/MapState.h"
#include "messages/MessageTable.h"
#include "sound/SoundManager.h"
#include "startup/SceneLoop.h"

namespace test_support {

struct ShownSoundError {
  std::string title, text;
  bool withLocation;
};
inline std::vector<ShownSoundError>& ShownSoundErrors() {
  // One list for the whole program, so the hook set in SetUp reaches it without capturing
  // anything.
  static std::vector<ShownSoundError> shown;
  return shown;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  const std::filesystem::path file(path);
  // A bare file name has no parent folder to create.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

constexpr int kSoundRealRecords = 3;

class SoundManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorded() = SoundRecord();
    SoundApi = RecordingSoundApi;
    ShownSoundErrors().clear();
    ShowSoundError = [](const std::string& title, const std::string& text, bool withLocation) {
      ShownSoundErrors().push_back({title, text, withLocation});
    };
    RunSettings = Game_RunSettings();
    UiLanguage = 0;
    Game_DataVersion = 230;
    SystemDatabase = Game_Database(Game_SystemDatabase);
    auto& types = SystemDatabase.types;
    // Must come first: Record finds sound type t at index t + 1, so SE, type 2, is at index 3.
    types.push_back(MakeType("Maps", {{"file", 1}}, 1));
    for (const char* name : {"BGM", "BGS", "SE"}) {
      types.push_back(MakeType(name, {{"file", 1}, {"volume", 0}, {"tempo", 0}, {"loop", 0}}, kSoundRealRecords + 10));
      for (auto& record : types.back().data) {
        record.texts[0].clear();
        record.values = {0, 0, 0, 0};
      }
    }
    MapState = Game_MapState();
    ResetFrameState();
    SetTemporarySoundSlots();
    SoundManager = Game_SoundManager();
    // Follows the assignment above, which would otherwise replace the tables along with the old
    // manager.
    SoundManager.AllocateSoundTables();
    SoundManager.midiListLoaded = true;
    // Drops calls recorded during the setup, so a test sees just its own.
    Recorded().calls.clear();
  }
  void TearDown() override { SoundApi = LibrarySoundApi; }

  // A record of sound type t with its file written below Data/ (none for empty bytes).
  void Record(int type, int number, const std::string& name, int volume = 0, int tempo = 0, int item3 = 0,
              const std::string& bytes = "OggS sound") {
    auto& record = SystemDatabase.types[type + 1].data[number];
    record.texts[0] = name;
    // Slot 0 belongs to the text field "file", so volume, tempo and loop take slots 1 to 3.
    record.values = {0, volume, tempo, item3};
    if (!bytes.empty()) WriteFile("Data/" + name, bytes);
  }
  std::vector<std::string> Update() {
    SoundManager.UpdateSounds();
    return Recorded().Take();
  }
};

}  // namespace test_support
