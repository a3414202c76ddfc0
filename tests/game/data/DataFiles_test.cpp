/*
 * Writes a small sample game to disk, loads it through the player's file loaders and compares the
 * result with what was written. Other tests damage, cut, remove or re-version those files and
 * check the return value and the texts collected in DataErrorTexts. The loaders fill global
 * objects such as BasicData, UserDatabase and TileSets and also set Game_DataVersion and
 * UiLanguage, so the order of loads matters: Game.dat comes before the common events, whose
 * version is compared with it. The fixture builds the files anew for each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "Files/ArchiveTable.h"
#include "Files/File.h"
#include "Support/ArchiveTestSupport.h"
#include "Support/GameDataSupport.h"
#include "data/DataErrors.h"
#include "data/DataFiles.h"
#include "data/GameFileSource.h"
#include "messages/MessageTable.h"

namespace fs = std::filesystem;
using test_support::SampleGame;

namespace {

// Gives each test a freshly written game in the Data folder under the current directory. That
// folder and the globals are shared by the whole process, so these tests cannot run side by side
// in one directory.
class DataFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests leave damaged, renamed and re-versioned files behind; without this they would reach
    // the next test.
    fs::remove_all("Data");
    game_ = test_support::MakeSampleGame();
    // A failed ASSERT in SetUp keeps the test body from running, so no test works on a
    // half-written game.
    ASSERT_TRUE(test_support::WriteSampleGame(game_));
    // Language 0 selects the Japanese messages that the tests compare word for word.
    UiLanguage = 0;
    DataErrorTexts.clear();
  }
  // The data as it was written, used as the expected side of comparisons. A test may change it and
  // write it out again before loading.
  SampleGame game_;
};

// Turns a structure into its payload bytes so that two structures can be compared through their
// writer. A field the writer leaves out is therefore not compared.
template <typename Write>
std::vector<uint8_t> Bytes(Write write) {
  return WriteTwoPass(write);
}

TEST_F(DataFiles, LoadsEveryKindAsWritten) {
  // Must come first: it sets Game_DataVersion, and the common events further down are refused if
  // their version does not agree with it.
  ASSERT_NE(LoadBasicData("Data/BasicData/Game.dat", true), 0);
  EXPECT_EQ(BasicData.strings[0], "Sample Game");
  EXPECT_EQ(BasicData.gameIdentity, 1234);
  EXPECT_EQ(Game_DataVersion, 320);
  EXPECT_EQ(Bytes([](Game_ByteWriter& out) { WriteBasicDataPayload(out, BasicData); }),
            Bytes([&](Game_ByteWriter& out) { WriteBasicDataPayload(out, game_.basic); }));

  ASSERT_EQ(LoadAllDatabases(false), 1);
  const std::pair<Game_Database*, Game_Database*> databases[] = {
      {&SystemDatabase, &game_.system}, {&UserDatabase, &game_.user}, {&VariableDatabase, &game_.variable}};
  for (auto [loaded, written] : databases) {
    // Types and values are stored as separate payloads, so each database is compared twice, once
    // for its layout and once for its cells.
    EXPECT_EQ(Bytes([&](Game_ByteWriter& out) { WriteDatabaseProjectPayload(out, *loaded); }),
              Bytes([&](Game_ByteWriter& out) { WriteDatabaseProjectPayload(out, *written); }));
    EXPECT_EQ(Bytes([&](Game_ByteWriter& out) { WriteDatabaseValuesPayload(out, *loaded); }),
              Bytes([&](Game_ByteWriter& out) { WriteDatabaseValuesPayload(out, *written); }));
  }
  // The payloads compared above say nothing about the name index; this shows that loading builds
  // it as well.
  EXPECT_EQ(UserDatabase.typeNames.at("別名"), 1);

  std::vector<Game_CommonEvent> events;
  ASSERT_EQ(LoadCommonEventFile("Data/BasicData/CommonEvent.dat", events), 1);
  EXPECT_EQ(Bytes([&](Game_ByteWriter& out) { WriteCommonEventPayload(out, events); }),
            Bytes([&](Game_ByteWriter& out) { WriteCommonEventPayload(out, game_.commonEvents); }));
  // The route is optional for a command, so it is checked before it is followed.
  ASSERT_TRUE(events[1].commands[0].route);
  EXPECT_EQ(events[1].commands[0].route->commands[1].args, std::vector<int32_t>{15});

  ASSERT_EQ(LoadTileSetFile(), 1);
  EXPECT_EQ(Bytes([](Game_ByteWriter& out) { WriteTileSetPayload(out, TileSets); }),
            Bytes([&](Game_ByteWriter& out) { WriteTileSetPayload(out, game_.tileSets); }));

  Game_MapData map;
  ASSERT_EQ(LoadMapFile("Data/MapData/Map000.mps", map), 1);
  EXPECT_EQ(Bytes([&](Game_ByteWriter& out) { WriteMapPayload(out, map); }),
            Bytes([&](Game_ByteWriter& out) { WriteMapPayload(out, game_.map); }));
  EXPECT_EQ(map.Tile(0, 1, 1), 4);
  EXPECT_TRUE(DataErrorTexts.empty());
}

// The whole file, read into room made for it at once, at sizes around the
// read block and of none.
TEST_F(DataFiles, GameFilesReadWhole) {
  // 200001 bytes are three blocks of 65536 and 3393 more, so the reader has to go round several
  // times and end on a partial block.
  for (size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{200001}}) {
    std::vector<uint8_t> written(size);
    // The i / 251 term keeps the pattern from repeating at each block: byte 0 is 0, but byte 65536
    // is 261 cut to 5. A block read twice or put in the wrong place therefore shows.
    for (size_t i = 0; i < size; ++i) written[i] = static_cast<uint8_t>(i * 7 + i / 251);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read.
    std::ofstream("Data/whole.bin", std::ios::binary).write(reinterpret_cast<const char*>(written.data()), size);
    // The old contents must be replaced, not added to, and inArchive must be set to false by the
    // call; both start out wrong on purpose.
    std::vector<uint8_t> read{1, 2, 3};
    bool inArchive = true;
    ASSERT_TRUE(ReadGameFile("Data/whole.bin", read, inArchive)) << size;
    EXPECT_FALSE(inArchive) << size;
    EXPECT_EQ(read, written) << size;
  }
  std::vector<uint8_t> none;
  bool inArchive = false;
  EXPECT_FALSE(ReadGameFile("Data/missing.bin", none, inArchive));
}

// A file of the archive that is there but does not unpack (it claims more
// than the process can hold) is damaged, not missing, and the player's
// text says so; the archive's other files read.
TEST_F(DataFiles, AnArchiveFileThatDoesNotUnpackIsDamagedNotMissing) {
  // MinGW's copy_file does not overwrite: a copy a run before left is removed.
  fs::remove("Packed.quov");
  // The copy gets the name Packed.quov because paths beginning with "Packed/" are looked up in the
  // archive of that name.
  ASSERT_TRUE(fs::copy_file(archive_test::Fixture("claimed.quov"), "Packed.quov"));
  Archive_SetExtension("quov");
  Archive_SetKeyString("secret");
  Archive_SetUseArchive(1);
  // Language 1 gives the English text expected below.
  UiLanguage = 1;
  const struct {
    const char* path;
    Game_FileReadResult why;
  } cases[] = {{"Packed/small.txt", Game_FileReadResult::Ok},
               {"Packed/big.bin", Game_FileReadResult::Damaged},
               {"Packed/none.bin", Game_FileReadResult::Missing}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<uint8_t> bytes;
    bool inArchive = false;
    // Starts as Missing, so the Ok and Damaged cases pass only if the read sets the reason.
    Game_FileReadResult why = Game_FileReadResult::Missing;
    EXPECT_EQ(ReadGameFile(c.path, bytes, inArchive, &why), c.why == Game_FileReadResult::Ok);
    EXPECT_EQ(why, c.why);
    // A damaged file still counts as found in the archive, which is what lets the message name the
    // archive.
    EXPECT_EQ(inArchive, c.why != Game_FileReadResult::Missing);
    // The last argument is the caller's own text, returned for any reason but Damaged.
    const std::string text = UnreadFileText(why, c.path, inArchive, "missing");
    EXPECT_EQ(text, c.why == Game_FileReadResult::Damaged
                        ? "The file Packed/big.bin inside the game data archive is damaged or has been altered."
                        : "missing");
  }
  // The archive setting belongs to the process; left on, it would affect the file reads of later
  // tests. The loop uses only EXPECT checks, so a failure there does not skip this line.
  Archive_SetUseArchive(0);
}

// Runs each payload reader on each possible shorter length. The table pairs a payload with a
// function that reads it into a new object, so nothing carries over from one length to the next.
TEST_F(DataFiles, EveryTruncatedPayloadOverflowsWithoutACrash) {
  const struct {
    const char* name;
    std::vector<uint8_t> payload;
    std::function<bool(Game_SaveReader&)> read;
  } kinds[] = {
      {"basic", Bytes([&](Game_ByteWriter& out) { WriteBasicDataPayload(out, game_.basic); }),
       [](Game_SaveReader& r) {
         Game_BasicData data;
         return ReadBasicDataPayload(r, 320, data);
       }},
      {"project", Bytes([&](Game_ByteWriter& out) { WriteDatabaseProjectPayload(out, game_.user); }),
       [](Game_SaveReader& r) {
         Game_Database database;
         return ReadDatabaseProjectPayload(r, database);
       }},
      {"values", Bytes([&](Game_ByteWriter& out) { WriteDatabaseValuesPayload(out, game_.user); }),
       [&](Game_SaveReader& r) {
         // Values are read into a database that already has its types, while the project reader
         // above starts from an empty one. The copy keeps the sample unchanged between lengths.
         Game_Database database = game_.user;
         return ReadDatabaseValuesPayload(r, database);
       }},
      {"common", Bytes([&](Game_ByteWriter& out) { WriteCommonEventPayload(out, game_.commonEvents); }),
       [](Game_SaveReader& r) {
         std::vector<Game_CommonEvent> events;
         return ReadCommonEventPayload(r, events);
       }},
      {"tiles", Bytes([&](Game_ByteWriter& out) { WriteTileSetPayload(out, game_.tileSets); }),
       [](Game_SaveReader& r) {
         std::vector<Game_TileSet> sets;
         return ReadTileSetPayload(r, sets);
       }},
      {"map", Bytes([&](Game_ByteWriter& out) { WriteMapPayload(out, game_.map); }),
       [](Game_SaveReader& r) {
         Game_MapData map;
         return ReadMapPayload(r, map);
       }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    Game_SaveReader whole(kind.payload);
    // The complete payload has to be accepted, or the refusals below would prove nothing.
    EXPECT_TRUE(kind.read(whole));
    // Even a payload that lacks just its last byte must fail, so each reader has to consume its
    // payload to the end.
    for (size_t size = 0; size < kind.payload.size(); ++size) {
      // A copy of exactly `size` bytes, so a read past it would show.
      std::vector<uint8_t> cut(kind.payload.begin(), kind.payload.begin() + size);
      Game_SaveReader reader(cut);
      ASSERT_FALSE(kind.read(reader)) << size;
      // Being refused is not enough: the reason must be that the bytes ran out, not some other
      // check on the content.
      ASSERT_TRUE(reader.overflow) << size;
    }
  }
}

// Reads in binary mode so that line ends are not converted; a file that cannot be opened gives an
// empty string.
std::string Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Changes one bit of an existing file without altering its length. Opening for both input and
// output keeps the contents, and the seek between the read and the write is needed when a file
// stream changes direction.
void FlipByte(const std::string& path, size_t offset) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(static_cast<std::streamoff>(offset));
  char byte = 0;
  file.read(&byte, 1);
  byte ^= 0x40;
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(&byte, 1);
}

// Files damaged in earlier rounds stay damaged, so each load must report its own file first.
TEST_F(DataFiles, DamagedFilesAreReportedAndLeftAsTheyAre) {
  const struct {
    const char* path;
    std::function<int()> load;
  } files[] = {
      {"Data/BasicData/Game.dat", [] { return LoadBasicData("Data/BasicData/Game.dat", true); }},
      {"Data/BasicData/DataBase.dat", [] { return LoadAllDatabases(false); }},
      {"Data/BasicData/CommonEvent.dat",
       [] {
         std::vector<Game_CommonEvent> events;
         return LoadCommonEventFile("Data/BasicData/CommonEvent.dat", events);
       }},
      {"Data/BasicData/TileSetData.dat", [] { return LoadTileSetFile(); }},
      {"Data/MapData/Map000.mps",
       [] {
         Game_MapData map;
         return LoadMapFile("Data/MapData/Map000.mps", map);
       }},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.path);
    DataErrorTexts.clear();
    // The changed byte lies in the payload, so the header is still intact and the damage has to be
    // found from the contents.
    FlipByte(file.path, Game_DataHeaderBytes + 3);
    // Taken after the change, to show that loading neither repairs nor rewrites the file.
    const std::string damaged = Contents(file.path);
    EXPECT_EQ(file.load(), 0);
    EXPECT_EQ(Contents(file.path), damaged);
    EXPECT_FALSE(fs::exists(std::string(file.path) + ".broken"));
    ASSERT_FALSE(DataErrorTexts.empty());
    EXPECT_EQ(DataErrorTexts[0], std::string("ファイル ") + file.path + " が破損しているか、改竄されています。");
  }
}

// The rename of a damaged save takes a free name when ".broken" is taken.
TEST_F(DataFiles, RenameTakesAFreeName) {
  // The first round takes ".broken". The second finds that name in use and gets "_1" put before
  // the suffix, and the file's content, its expected name, shows which file was moved.
  for (const char* expected : {"Data/Save01.sav.broken", "Data/Save01.sav_1.broken"}) {
    // The temporary stream closes here; Windows would not normally rename a file that is still
    // open for writing.
    std::ofstream("Data/Save01.sav") << expected;
    EXPECT_EQ(RenameDamagedFile("Data/Save01.sav", ".broken"), expected);
    EXPECT_EQ(Contents(expected), expected);
  }
  EXPECT_FALSE(fs::exists("Data/Save01.sav"));
}

TEST_F(DataFiles, ReadableContainerWithBadContentIsDamagedToo) {
  // The game's version, which the common events must match, comes first.
  ASSERT_NE(LoadBasicData("Data/BasicData/Game.dat", true), 0);
  // An indent past the branch slots.
  game_.commonEvents[0].commands[0].indent = 50;
  // The file is packed anew around the bad indent, so the container itself is intact and only the
  // reading of the events can refuse it.
  ASSERT_TRUE(WriteCommonEventFile("Data/", game_.commonEvents));
  std::vector<Game_CommonEvent> events;
  EXPECT_EQ(LoadCommonEventFile("Data/BasicData/CommonEvent.dat", events), 0);
  ASSERT_FALSE(DataErrorTexts.empty());
  EXPECT_EQ(DataErrorTexts[0], "ファイル Data/BasicData/CommonEvent.dat が破損しているか、改竄されています。");
  // Events read before the bad one must not remain in the caller's list.
  EXPECT_TRUE(events.empty());
}

TEST_F(DataFiles, MissingFilesAndVersionMismatches) {
  // With false as the second argument a missing file is reported by the return value alone; with
  // true a message is added too.
  EXPECT_EQ(LoadBasicData("Data/Missing/Game.dat", false), 0);
  EXPECT_TRUE(DataErrorTexts.empty());
  // The start-up's path mixes both separators; the box shows one.
  EXPECT_EQ(LoadBasicData("Data\\Missing/Game.dat", true), 0);
  ASSERT_EQ(DataErrorTexts.size(), 1u);
  // rfind with position 0 can match only at the very start, so this tests how the message begins
  // and leaves its ending free.
  EXPECT_EQ(DataErrorTexts[0].rfind("基本情報データ Data\\Missing\\Game.dat が見つかりません。", 0), 0u) << DataErrorTexts[0];

  ASSERT_NE(LoadBasicData("Data/BasicData/Game.dat", true), 0);
  DataErrorTexts.clear();
  std::vector<uint8_t> payload = Bytes([&](Game_ByteWriter& out) { WriteCommonEventPayload(out, game_.commonEvents); });
  // The file is intact but marked 300, while Game.dat has set the game's version to 320.
  ASSERT_TRUE(WriteGameDataFile("Data/", "BasicData/CommonEvent.dat", Game_DataKind::CommonEvents, payload, 300));
  std::vector<Game_CommonEvent> events;
  EXPECT_EQ(LoadCommonEventFile("Data/BasicData/CommonEvent.dat", events), 0);
  ASSERT_EQ(DataErrorTexts.size(), 1u);
  EXPECT_EQ(DataErrorTexts[0].rfind("ゲーム基本設定とコモンイベントの編集時バージョンの整合性がとれませんでした。", 0), 0u);

  // Files of older versions are read.
  ASSERT_TRUE(WriteGameDataFile("Data/", "BasicData/TileSetData.dat", Game_DataKind::TileSets,
                                Bytes([&](Game_ByteWriter& out) { WriteTileSetPayload(out, game_.tileSets); }), 104));
  // Unlike the common events, tile sets need not match the game's version: 104 loads although the
  // game is at 320.
  EXPECT_EQ(LoadTileSetFile(), 1);
  EXPECT_EQ(TileSets[0].baseImage, "MapChip/base.png");

  DataErrorTexts.clear();
  // Removing one of the databases' files is enough to make the whole load fail.
  fs::remove("Data/BasicData/SysDataBase.project");
  EXPECT_EQ(LoadAllDatabases(true), 0);
  ASSERT_FALSE(DataErrorTexts.empty());
  EXPECT_EQ(DataErrorTexts[0].rfind("データベースファイル読み込みに失敗、強制終了します。", 0), 0u);
}

// Text cells of database files older than the three-byte code heads get
// them; newer files and number cells are taken as they are.
TEST_F(DataFiles, OlderDatabaseTextCellsGetTheirCodesUpgraded) {
  // Two forms of the same text, before and after the upgrade; they are references to shared
  // constants, so they must not be changed here.
  const std::string& old = test_support::kTwoByteCodeHeads;
  const std::string& upgraded = test_support::kThreeByteCodeHeads;
  game_.user.WriteString(0, 1, 0, old);
  game_.user.types[0].data[1].name = old;
  // A number cell in the same record, to show that the upgrade does not touch it.
  game_.user.WriteInt(0, 1, 1, 0x0201);
  const struct {
    uint16_t version;
    const std::string& expected;
  } cases[] = {{104, upgraded}, {124, upgraded}, {125, old}, {Game_CurrentDataVersion, old}};
  // The limit lies between 124 and 125: a file marked 124 has its cells upgraded, one marked 125
  // keeps them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    ASSERT_TRUE(WriteDatabaseFiles("Data/", "BasicData/DataBase", game_.user, c.version));
    ASSERT_EQ(LoadAllDatabases(false), 1);
    EXPECT_EQ(UserDatabase.ReadString(0, 1, 0), c.expected);
    EXPECT_EQ(UserDatabase.ReadString(0, 0, 0), game_.user.ReadString(0, 0, 0));
    // Only cells are upgraded. The record's name holds the same old codes and stays as written in
    // each version.
    EXPECT_EQ(UserDatabase.types[0].data[1].name, old);
    EXPECT_EQ(UserDatabase.ReadInt(0, 1, 1), 0x0201);
  }
  EXPECT_TRUE(DataErrorTexts.empty());
}

// In these cases a language byte other than 0 decides by its sign: 5 gives language 1 and -3 gives
// 0, whatever the code page. With a byte of 0 the code page index decides: 0 gives language 0,
// while 2 and 6 give 1.
TEST_F(DataFiles, BasicDataSetsTheUiLanguageAndRaisesSmallSettings) {
  const struct {
    uint8_t codePage;
    int8_t languageByte;
    int language;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {0, 5, 1}, {1, -3, 0}, {2, 0, 1}, {6, 0, 1}};
  for (const auto& c : cases) {
    game_.basic.codePageIndex = c.codePage;
    game_.basic.languageByte = c.languageByte;
    game_.basic.byteSettings[15] = 1;
    ASSERT_TRUE(WriteBasicDataFile("Data/", game_.basic));
    // A value that no case expects, so the check passes only if the load sets the language.
    UiLanguage = 7;
    ASSERT_NE(LoadBasicData("Data/BasicData/Game.dat", false), 0);
    EXPECT_EQ(UiLanguage, c.language) << int(c.codePage) << " " << int(c.languageByte);
    // The file holds 1 here and the load raises it to 4, so the loaded settings can differ from
    // the stored ones.
    EXPECT_EQ(BasicData.byteSettings[15], 4);
  }
}

}  // namespace
