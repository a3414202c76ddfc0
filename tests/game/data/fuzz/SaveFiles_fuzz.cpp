// libFuzzer driver of the save-file layer around the payload: the input is
// a save file in slot 1 of a working folder; it is read into the cache as
// the title's "Load" reads it (the container and its version, the blocks,
// the game it belongs to, the pictures' records, their texts in the data's
// code page in older saves), and a damaged file is renamed beside it. With
// ZUZI_FUZZ_SEED=folder it writes saves of the sample game there and stops.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Support/GameDataSupport.h"
#include "data/DataErrors.h"
#include "data/SaveFiles.h"
#include "game/fuzz/SamplePictures.h"
#include "presentation/PictureSaveRecords.h"

namespace fs = std::filesystem;

namespace {

// The picture block through the records' own reader.
const Game_PictureBlockCodec kPictureCodec = {
    WritePictureList, [](Game_SaveReader& reader, std::shared_ptr<Game_PictureList>& list) {
      list = std::make_shared<Game_PictureList>();
      return ReadPictureListFromSave(reader, *list, fuzz_support::MarkPictureErased);
    }};

const test_support::SampleGame& Sample() {
  static const test_support::SampleGame game = test_support::MakeSampleGame();
  return game;
}

void UseSampleGame() {
  LiveGameParts.pictureCodec = &kPictureCodec;
  BasicData = Sample().basic;
  SystemDatabase = Sample().system;
  VariableDatabase = Sample().variable;
}

void WriteSeeds(const std::string& folder) {
  UseSampleGame();
  fs::create_directories(folder);
  std::unique_ptr<Game_Snapshot> snapshot = CaptureLiveGame();
  snapshot->variables.normalSets[0][3] = 9;
  WriteSaveFile(folder + "/sample.sav", *snapshot);
  snapshot->pictures = fuzz_support::SamplePictures();
  WriteSaveFile(folder + "/pictures.sav", *snapshot);
  // The oldest layout, and the last one before the three-byte code heads.
  snapshot->variables.stringVariables[1] = test_support::kTwoByteCodeHeads;
  for (uint16_t version : {Game_OldestSaveVersion, uint16_t{124}})
    WriteSaveFile(folder + "/sample_" + std::to_string(version) + ".sav", *snapshot, version);
  WriteSaveFile(folder + "/sample_codepage.sav", *snapshot, 124, false);
  snapshot->title.gameIdentity += 1;
  WriteSaveFile(folder + "/another_game.sav", *snapshot);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("ZUZI_FUZZ_SEED")) {
    WriteSeeds(folder);
    std::exit(0);
  }
  // Saves are read from the working folder: a folder of this run's own.
  static const fs::path work = fs::temp_directory_path() / ("zuzi-fuzz-save-" + std::to_string(getpid()));
  fs::create_directories(work / "Save");
  fs::current_path(work);
  std::atexit([] { fs::remove_all(work); });
  UseSampleGame();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const auto& entry : fs::directory_iterator("Save")) fs::remove(entry.path());
  std::ofstream(SaveFileName(1), std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  SaveManager = Game_SaveManager();
  // The native error sink keeps every report: one input's only.
  DataErrorTexts.clear();
  ReadSaveFile(1, false, false);
  return 0;
}
