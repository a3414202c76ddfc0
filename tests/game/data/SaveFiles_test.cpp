/*
 * Takes a save through the whole round trip: the live game is captured in a snapshot, packed into
 * a file, read back, then compared or loaded over the live game. The fixture's tests share global
 * state (the variable store and database, the map, the player, the save manager, the error texts)
 * and a "Save" folder under the current directory, so setup resets them before each test. Other
 * cases spoil, cut or age the data and check what the reader refuses, renames and reports. The
 * last test needs no fixture and parses a replay block built by hand.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Support/GameDataSupport.h"
#include "base/GameRandom.h"
#include "base/SceneControl.h"
#include "base/WholeFile.h"
#include "data/DataErrors.h"
#include "data/DataFiles.h"
#include "data/SaveFiles.h"
#include "map/Map.h"
#include "messages/MessageTable.h"

namespace fs = std::filesystem;

namespace {

class SaveFiles : public ::testing::Test {
 protected:
  // The order matters: the store is built from SystemDatabase, so the sample databases go in
  // first, and FillLiveGame comes last because the assignments above it would wipe its values.
  void SetUp() override {
    fs::remove_all("Save");
    BasicData = test_support::InstallSampleDatabases().basic;
    VariableStore = Game_VariableStore(SystemDatabase);
    MapState = Game_MapState();
    Player = Game_Player();
    SaveManager = Game_SaveManager();
    Game_ReplayMode = 0;
    UiLanguage = 0;
    DataErrorTexts.clear();
    FillLiveGame();
  }

  // Gives the saved parts recognisable values, so that a block lost or read out of step shows up
  // as a wrong number or text. The tests check these literals by value; change them together.
  static void FillLiveGame() {
    VariableStore.normalSets[0][7] = 77;
    VariableStore.normalSets[0][99] = -3;
    VariableStore.stringVariables[4] = "名前";
    VariableStore.systemVariables[9] = 900;
    VariableStore.systemStrings[26] = "prefix";
    VariableStore.systemStrings[55] = "trace";
    VariableStore.mapSelfVariables[{2, 5}][9] = 59;
    VariableStore.commonSelfVariables[4].ints[99] = 499;
    VariableStore.commonSelfVariables[4].texts[2] = "cself7";
    VariableDatabase.WriteInt(0, 2, 0, 1500);
    // One record beyond the sample's own: the round trip expects four in this type, three from the
    // sample and this one.
    VariableDatabase.types[0].data.push_back(VariableDatabase.types[0].NewData());
    MapState.toneRed = -120;
    MapState.masterBgmVolume = 40;
    MapState.bgmFile = "BGM/town.ogg";
    MapState.messageX = 12;
    // Differs from the live UiLanguage of 0, so a load that applies the saved language can be
    // seen.
    MapState.savedUiLanguage = 1;
    MapState.savedFontFaces = {"IPAGothic", "", "Serif"};
    // This and the key repeat below are player settings: the save holds 2 and 30, and a load into
    // the live game must take over neither.
    MapState.frameSkipMode = 2;
    MapState.input.keyRepeatStart = 30;
    Player.x = 14;
    Player.graphicName = "Chara/hero.png";
    Player.followers[2].graphicName = "Chara/cat.png";
    Player.followerShown[2] = 1;
  }

  // The save's blocks without the container round them. Comparing two bodies compares everything
  // WriteSaveBlocks puts out, but a field it leaves out goes unnoticed here.
  static std::vector<uint8_t> BodyOf(const Game_Snapshot& snapshot) {
    return WriteTwoPass([&](Game_ByteWriter& out) { WriteSaveBlocks(out, snapshot); });
  }
};

TEST_F(SaveFiles, ASavedGameReadsBackWhole) {
  ASSERT_TRUE(SaveGame(3));
  const std::string name = SaveFileName(3);
  EXPECT_EQ(name, "Save/SaveData03.sav");
  ASSERT_TRUE(fs::exists(name));
  EXPECT_FALSE(fs::exists(name + ".tmp"));
  // Saving leaves its snapshot in the manager under the file name. The bytes are taken now because
  // the reset below drops that snapshot.
  std::vector<uint8_t> written = BodyOf(*SaveManager.snapshots.at(name));

  // With the manager empty, the snapshot found after the read can only have come from the file.
  SaveManager = Game_SaveManager();
  // With false as the second argument the result is looked up in the manager; with true the live
  // globals take the loaded values. The third argument asks for a replay.
  ASSERT_TRUE(ReadSaveFile(3, false, false));
  const Game_Snapshot& read = *SaveManager.snapshots.at(name);
  EXPECT_EQ(BodyOf(read), written);
  EXPECT_EQ(read.variables.normalSets[0][7], 77);
  EXPECT_EQ(read.variables.commonSelfVariables.at(4).texts[2], "cself7");
  EXPECT_EQ(read.variableDatabase.types[0].data.size(), 4u);
  EXPECT_EQ(read.placement.player.x, 14);
  EXPECT_EQ(read.title.gameTitle, "Sample Game");
  EXPECT_TRUE(DataErrorTexts.empty());
}

TEST_F(SaveFiles, ACapturedGameWritesTheBytesOfItsRecords) {
  // The capture keeps the variable database as its block; the same snapshot
  // holding the records writes the same body.
  std::unique_ptr<Game_Snapshot> captured = CaptureLiveGame();
  ASSERT_FALSE(captured->variableDatabaseBlock.empty());
  Game_Snapshot records = *captured;
  // With the block emptied, the body has to be written from the records set on the next line.
  records.variableDatabaseBlock.clear();
  records.variableDatabase = VariableDatabase;
  EXPECT_EQ(BodyOf(*captured), BodyOf(records));
  // What the live game does after the capture is not in it.
  VariableDatabase.WriteInt(0, 2, 0, 1);
  // The copy now holds 1 in that cell while the captured block still holds 1500, so the two bodies
  // must differ.
  records.variableDatabase = VariableDatabase;
  EXPECT_NE(BodyOf(*captured), BodyOf(records));
}

TEST_F(SaveFiles, LoadingIntoTheLiveGameKeepsBoundSlotsAndPlayerSettings) {
  // Mode 2 sets the random state and mode 1 gives it back: 4242 is saved, 1 replaces it before the
  // load, and 4242 must return.
  NextRandom(2, 4242);
  ASSERT_TRUE(SaveGame(1));
  // Addresses of live slots, held across the load. Loading has to write into the existing
  // elements; replacing or resizing their storage would leave these pointers dangling.
  int32_t* bound = &VariableStore.normalSets[0][7];
  int32_t* boundSelf = &VariableStore.commonSelfVariables[4].ints[99];
  VariableStore.normalSets[0][7] = 0;
  VariableStore.commonSelfVariables[4].ints[99] = 0;
  VariableStore.systemStrings[55] = "live trace";
  VariableStore.mapSelfVariables.clear();
  MapState = Game_MapState();
  MapState.frameSkipMode = 1;
  Player = Game_Player();
  NextRandom(2, 1);
  UiLanguage = 0;

  ASSERT_TRUE(ReadSaveFile(1, true, false));
  EXPECT_EQ(*bound, 77);
  EXPECT_EQ(*boundSelf, 499);
  EXPECT_EQ(VariableStore.systemStrings[55], "live trace");  // read-only
  // The map's entry was cleared, so the load has to create it again. Indexing would itself add a
  // missing entry, hence the check on 59. The outer parentheses keep the comma in the key from
  // splitting the macro's arguments.
  EXPECT_EQ((VariableStore.mapSelfVariables[{2, 5}][9]), 59);
  EXPECT_EQ(VariableDatabase.ReadInt(0, 2, 0), 1500);
  EXPECT_EQ(MapState.toneRed, -120);
  EXPECT_EQ(MapState.bgmFile, "BGM/town.ogg");
  EXPECT_EQ(MapState.savedFontFaces.size(), 3u);
  // The live value set before the load, not the saved 2; the 16 below is likewise the fresh
  // state's value, not the saved 30.
  EXPECT_EQ(MapState.frameSkipMode, 1);
  EXPECT_EQ(MapState.input.keyRepeatStart, 16);
  EXPECT_EQ(Player.followers[2].graphicName, "Chara/cat.png");
  EXPECT_EQ(Player.x, 14);
  EXPECT_EQ(SceneControl.firstFrame, 1);
  EXPECT_EQ(UiLanguage, 1);
  EXPECT_EQ(NextRandom(1), 4242u);
  EXPECT_EQ(Game_ReplayMode, 0);
}

TEST_F(SaveFiles, ReplayLoadsStartPlaybackAndReplaysNeverSave) {
  // The play since the title, its last run still open: the save carries it whole.
  ReplayLog = Game_ReplayLog();
  // A new log already holds one entry, code 250 with the seed. The six inputs then form runs of 2,
  // 3 and 1, giving codes 250, 2, 3, 1 with the seed, 0, 0x10 and 0x02 as values.
  for (uint8_t input : {0, 0, 0x10, 0x10, 0x10, 0x02}) ReplayLog.Record(input);
  const int32_t seed = ReplayLog.values[0];
  ASSERT_TRUE(SaveGame(2));
  ReplayLog = Game_ReplayLog();
  // Set away from 0 so that the return to scene 0 is visible.
  SceneControl.sceneIndex = 1;
  ASSERT_TRUE(ReadSaveFile(2, true, true));
  EXPECT_EQ(Game_ReplayMode, 1);
  EXPECT_EQ(Game_ReplayFinished, 0);
  EXPECT_EQ(SceneControl.sceneIndex, 0);
  EXPECT_EQ(ReplayLog.codes, (std::vector<uint8_t>{250, 2, 3, 1}));
  EXPECT_EQ(ReplayLog.values, (std::vector<int32_t>{seed, 0, 0x10, 0x02}));
  EXPECT_EQ(ReplayLog.playbackEntry, 0);
  // The load has switched replay mode on. With the file gone, a save that wrote anything would
  // bring it back; SaveGame still reports success.
  fs::remove(SaveFileName(2));
  EXPECT_TRUE(SaveGame(2));
  EXPECT_FALSE(fs::exists(SaveFileName(2)));
}

TEST_F(SaveFiles, EveryTruncatedBodyIsDamaged) {
  std::unique_ptr<Game_Snapshot> snapshot = CaptureLiveGame();
  std::vector<uint8_t> body = BodyOf(*snapshot);
  for (size_t size = 0; size < body.size(); ++size) {
    std::vector<uint8_t> cut(body.begin(), body.begin() + size);
    Game_SaveReader reader(cut);
    // A fresh snapshot for each length, given the live game's layout, so nothing from a shorter
    // cut carries over.
    Game_Snapshot into;
    into.variables = VariableStore;
    into.variableDatabase = VariableDatabase;
    ASSERT_EQ(ReadSaveBlocks(reader, into, into.replayLog), Game_SaveReadResult::Damaged) << size;
    // The damage must be noticed because the input ran out, not through some other check. ASSERT
    // stops at the first failing length instead of reporting thousands.
    ASSERT_TRUE(reader.overflow) << size;
  }
}

// The empty braces make the end-of-stream iterator, so the whole file is read as raw bytes.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file's contents. The temporary stream closes at the end of the statement, so the
// bytes are on file before the next read.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST_F(SaveFiles, UnusableSavesAreRenamedAndReported) {
  const std::string name = SaveFileName(5);
  const struct {
    const char* what;
    std::function<void()> spoil;
    const char* suffix;
    std::string text;
  } cases[] = {
      {"flipped byte", [&] {
         std::vector<uint8_t> bytes = ReadFile(name);
         // Flipping the lowest bit always changes the byte and keeps the file's length.
         bytes[bytes.size() / 2] ^= 1;
         WriteFile(name, bytes);
       },
       ".broken", "【セーブエラー】\nセーブデータが破損しています、.brokenファイルに置き換えました"},
      {"another game", [] { BasicData.gameIdentity = 99; }, ".anotherGame",
       "異なるゲーム「Sample Game」のセーブデータをロードしようとしました。セーブファイル名を変更します"},
      {"newer version", [&] {
         std::vector<uint8_t> body;
         uint16_t version;
         std::vector<uint8_t> bytes = ReadFile(name);
         ASSERT_TRUE(UnpackDataFile(bytes.data(), bytes.size(), Game_DataKind::Save, body, version));
         // The body is packed again unchanged, so the version number alone is the reason for
         // refusal.
         WriteFile(name, PackDataFile(Game_DataKind::Save, Game_CurrentSaveVersion + 1, body, nullptr));
       },
       ".broken",
       "【セーブエラー】\n新しい実行ファイルで生成されたセーブデータをロードしようとしました。\n読み込めないためセーブファイル名を変更します。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before saving so that the file carries 1234. This also undoes the 99 of the "another
    // game" case, which changes the running game and leaves the file alone.
    BasicData.gameIdentity = 1234;
    fs::remove_all("Save");
    ASSERT_TRUE(SaveGame(5));
    c.spoil();
    DataErrorTexts.clear();
    EXPECT_FALSE(ReadSaveFile(5, true, false));
    EXPECT_FALSE(fs::exists(name));
    EXPECT_TRUE(fs::exists(name + c.suffix));
    ASSERT_EQ(DataErrorTexts.size(), 1u);
    EXPECT_EQ(DataErrorTexts[0], c.text);
  }
  EXPECT_FALSE(ReadSaveFile(6, true, false));  // no such save: nothing to say
  EXPECT_EQ(DataErrorTexts.size(), 1u);
}

TEST_F(SaveFiles, ASaveWithoutTheVariableDatabaseEndsTheLoad) {
  std::unique_ptr<Game_Snapshot> snapshot = CaptureLiveGame();
  snapshot->hasVariableDatabase = false;
  ASSERT_TRUE(WriteSaveFile(SaveFileName(7), *snapshot));
  // Reading into the manager accepts such a save without a message; loading it into the live game
  // is what fails and reports, so one text is expected after both calls.
  EXPECT_TRUE(ReadSaveFile(7, false, false));
  EXPECT_FALSE(ReadSaveFile(7, true, false));
  ASSERT_EQ(DataErrorTexts.size(), 1u);
  EXPECT_EQ(DataErrorTexts[0], "マップならびに可変DB情報が保存されていないセーブデータをロードしました、ゲームを終了します");
}

// Saves written by older versions are read; below 125 their stored texts get
// the three-byte code heads. Older than the first picture layout is damaged.
TEST_F(SaveFiles, OlderSavesAreReadWithTheirTextCodesUpgraded) {
  const std::string& old = test_support::kTwoByteCodeHeads;
  const std::string& upgraded = test_support::kThreeByteCodeHeads;
  // One old text in each kind of place that stores them: a string variable, a system string, a
  // common event's own text, a map state file name and a database cell.
  VariableStore.stringVariables[4] = old;
  VariableStore.systemStrings[26] = old;
  VariableStore.commonSelfVariables[4].texts[2] = old;
  MapState.bgsFile = old;
  VariableDatabase.WriteString(0, 1, 1, old);
  const std::string name = SaveFileName(2);
  const struct {
    uint16_t version;
    const std::string& expected;
  } cases[] = {{104, upgraded}, {124, upgraded}, {125, old}, {Game_CurrentSaveVersion, old}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    ASSERT_TRUE(WriteSaveFile(name, *CaptureLiveGame(), c.version));
    SaveManager = Game_SaveManager();
    ASSERT_TRUE(ReadSaveFile(2, false, false));
    Game_Snapshot& read = *SaveManager.snapshots.at(name);
    EXPECT_EQ(read.variables.stringVariables[4], c.expected);
    EXPECT_EQ(read.variables.systemStrings[26], c.expected);
    EXPECT_EQ(read.variables.commonSelfVariables[4].texts[2], c.expected);
    EXPECT_EQ(read.mapState.bgsFile, c.expected);
    EXPECT_EQ(read.variableDatabase.ReadString(0, 1, 1), c.expected);
    EXPECT_EQ(read.variables.normalSets[0][7], 77);
    EXPECT_EQ(read.mapState.bgmFile, "BGM/town.ogg");
  }
  EXPECT_TRUE(DataErrorTexts.empty());
  ASSERT_TRUE(WriteSaveFile(name, *CaptureLiveGame(), Game_OldestSaveVersion - 1));
  EXPECT_FALSE(ReadSaveFile(2, false, false));
  EXPECT_TRUE(fs::exists(name + ".broken"));
}

TEST_F(SaveFiles, DirtyCachedSavesAreWrittenByTheFlush) {
  // Put straight into the manager, without SaveGame, so no file exists yet. Setup removed the
  // folder, so the flush has to create that too.
  SaveManager.snapshots["Save/SaveData09.sav"] = CaptureLiveGame();
  SaveManager.dirty["Save/SaveData09.sav"] = true;
  FlushCachedSaves();
  EXPECT_TRUE(fs::exists("Save/SaveData09.sav"));
  EXPECT_FALSE(SaveManager.dirty["Save/SaveData09.sav"]);
}

TEST_F(SaveFiles, AnInterruptedSaveLeavesThePreviousOne) {
  ASSERT_TRUE(SaveGame(4));
  // The interrupted save would carry 12345, so reading 77 afterwards proves that the earlier file
  // survived. EXPECT_EXIT runs its block in a child process: the hook set there does not reach
  // this one, but the files it leaves do.
  VariableStore.normalSets[0][7] = 12345;
  // The process ends between writing the new file and putting it in place.
  EXPECT_EXIT(
      {
        Game_BeforeFileReplace = [](const fs::path&) { std::_Exit(3); };
        SaveGame(4);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_TRUE(fs::exists(SaveFileName(4) + ".tmp"));
  VariableStore.normalSets[0][7] = 0;
  ASSERT_TRUE(ReadSaveFile(4, true, false));
  EXPECT_EQ(VariableStore.normalSets[0][7], 77);
  // The next save replaces both.
  ASSERT_TRUE(SaveGame(4));
  EXPECT_FALSE(fs::exists(SaveFileName(4) + ".tmp"));
}

// The block is a presence byte, a count, then a code and value per entry. Codes 240 and 60 carry
// one byte, 250 and 255 four, so this block is 1 + 4 + 2 + 5 + 2 + 5 = 19 bytes and lengths 0 to
// 18 must fail.
TEST(ReplayLogBlock, ReadsEntriesAndFlagsACutBlock) {
  std::vector<uint8_t> block = WriteTwoPass([](Game_ByteWriter& out) {
    out.WriteU8(1);
    out.WriteU32(4);
    out.WriteU8(240);
    out.WriteU8(0x10);
    out.WriteU8(250);
    out.WriteI32(123456);
    out.WriteU8(60);
    out.WriteU8(0x10);
    out.WriteU8(255);  // codes from 250 carry four bytes
    out.WriteI32(-1);
  });
  Game_ReplayLog log;
  Game_SaveReader reader(block);
  ASSERT_TRUE(ReadReplayLog(reader, log));
  // Exactly four entries: reading replaces the one a new log starts with.
  EXPECT_EQ(log.codes, (std::vector<uint8_t>{240, 250, 60, 255}));
  EXPECT_EQ(log.values, (std::vector<int32_t>{0x10, 123456, 0x10, -1}));
  EXPECT_EQ(reader.Left(), 0u);

  for (size_t size = 0; size < block.size(); ++size) {
    std::vector<uint8_t> cut(block.begin(), block.begin() + size);
    Game_SaveReader shortReader(cut);
    Game_ReplayLog into;
    EXPECT_FALSE(ReadReplayLog(shortReader, into)) << size;
    EXPECT_TRUE(shortReader.overflow);
  }
  // A zero presence byte means no log. That is a success which consumes one byte, leaves the two
  // nines unread and keeps the log's starting entry.
  const uint8_t absent[] = {0, 9, 9};
  Game_SaveReader none(absent, 3);
  Game_ReplayLog unchanged;
  EXPECT_TRUE(ReadReplayLog(none, unchanged));
  EXPECT_EQ(unchanged.codes.size(), 1u);
  EXPECT_EQ(none.position, 1u);
}

}  // namespace
