/*
 * Tests the in-memory databases: access to cells by type, record and item, the lookup of names,
 * and above all who owns the memory of cells. Records read from a payload sit in blocks shared by
 * their table, and their texts point into the table's text bytes until they are written or copied.
 * The later tests therefore keep pointers to cells, then grow, copy, overwrite or destroy tables
 * and check that the pointers and the copies still hold the right values. Failed accesses leave a
 * message in DataErrorTexts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "Support/GameDataSupport.h"
#include "data/DataErrors.h"
#include "base/ByteStreams.h"
#include "data/Database.h"
#include "messages/MessageTable.h"

namespace {

// The databases are globals that the tests change freely, so the samples are installed again
// before each test. The error list is cleared last, so that a test sees only its own messages.
class Database : public ::testing::Test {
 protected:
  void SetUp() override {
    UiLanguage = 0;
    test_support::InstallSampleDatabases();
    DataErrorTexts.clear();
  }
};

// Calls without a database argument work on SystemDatabase; the others name theirs.
TEST_F(Database, ReadsAndWritesCellsOfEveryDatabase) {
  EXPECT_EQ(ReadDatabaseString(0, 0, 0), "MapData/Map000.mps");
  EXPECT_EQ(ReadDatabaseInt(1, 2, 1), 21);
  EXPECT_EQ(ReadDatabaseInt(UserDatabase, 0, 3, 1), 31);
  // A number item reads as its decimal text.
  EXPECT_EQ(ReadDatabaseString(UserDatabase, 0, 3, 1), "31");
  WriteDatabaseInt(VariableDatabase, 0, 1, 0, -7);
  WriteDatabaseString(VariableDatabase, 0, 1, 1, "note");
  EXPECT_EQ(ReadDatabaseInt(VariableDatabase, 0, 1, 0), -7);
  EXPECT_EQ(ReadDatabaseString(VariableDatabase, 0, 1, 1), "note");
  EXPECT_TRUE(DataErrorTexts.empty());
  EXPECT_EQ(GetDatabaseDataCount(1), 3);
  EXPECT_EQ(GetDatabaseDataCount(8), -1);   // no records
  EXPECT_EQ(GetDatabaseDataCount(99), -1);  // no type
  EXPECT_EQ(SystemDatabase.typeNames.at("文字色"), 12);
  EXPECT_EQ(UserDatabase.types[0].itemNames.at("HP"), 1);
  EXPECT_EQ(UserDatabase.types[0].dataNames.at("主人公2"), 2);
  EXPECT_EQ(UserDatabase.types[0].items[2].kindNumber, 1001);
  EXPECT_EQ(UserDatabase.types[0].items[0].kindNumber, 2000);
}

// The type is checked first, then the record, then the item, so the message names the first number
// that does not exist. A negative number is reported in the same way as one that is too large.
TEST_F(Database, ReportsEachKindOfMissingCell) {
  const struct {
    int type, data, item;
    const char* text;
  } cases[] = {
      {40, 0, 0, "【ユーザDB】エラー：存在しないタイプ番号 40 を読みに行っています"},
      {0, 9, 0, "【ユーザDB】エラー：タイプ 0 に存在しないデータ番号 9 を読みに行っています"},
      {0, 1, 5, "エラー：存在しない内容番号を読みに行っています\n【ユーザDB】タイプ 0 データ番号1 項目5(Max3種)"},
      {0, -1, 0, "【ユーザDB】エラー：タイプ 0 に存在しないデータ番号 -1 を読みに行っています"},
  };
  for (const auto& c : cases) {
    DataErrorTexts.clear();
    // A failed read still returns a usable value, 0, and adds exactly one message.
    EXPECT_EQ(ReadDatabaseInt(UserDatabase, c.type, c.data, c.item), 0);
    ASSERT_EQ(DataErrorTexts.size(), 1u);
    EXPECT_EQ(DataErrorTexts[0], c.text);
  }
  DataErrorTexts.clear();
  // Writing to a missing cell is reported with the same text as reading one, and the value is
  // dropped.
  WriteDatabaseString(SystemDatabase, 99, 0, 0, "x");
  ASSERT_EQ(DataErrorTexts.size(), 1u);
  EXPECT_EQ(DataErrorTexts[0], "【システムDB】エラー：存在しないタイプ番号 99 を読みに行っています");
}

TEST_F(Database, DataNamesFollowTheirSourceUpToFiftyLevels) {
  EXPECT_EQ(GetDatabaseDataName(UserDatabase, 0, 1, 0), "主人公1");
  // Type 1 takes its record names from type 0, so record 3 here gets the name of record 3 there.
  EXPECT_EQ(GetDatabaseDataName(UserDatabase, 1, 3, 0), "主人公3");  // through type 1's source
  EXPECT_EQ(GetDatabaseDataName(UserDatabase, 0, 9, 0), "×NoData");
  EXPECT_EQ(GetDatabaseDataName(UserDatabase, 7, 0, 0), "×NoData");
  EXPECT_EQ(GetDatabaseDataName(12, 3, 0), "文字色3");
  EXPECT_EQ(GetDatabaseTypeName(VariableDatabase, 0), "所持");
  EXPECT_EQ(GetDatabaseTypeName(VariableDatabase, 1), "×NoData");
  // Two types naming each other loop until the limit.
  UserDatabase.types[0].nameSource = (Game_UserDatabase << 16) | 1;
  // The source holds the database number in its upper 16 bits and the type number in the lower
  // ones. Type 0 now points to type 1, which points back to type 0, so only the limit on levels
  // ends the search.
  EXPECT_EQ(GetDatabaseDataName(UserDatabase, 0, 0, 0), "×LoopError");
  UiLanguage = 1;
  EXPECT_EQ(GetDatabaseDataName(UserDatabase, 0, 0, 0), "X LoopError");
}

// Code that has bound a cell keeps its address, so growing a type must add records without moving
// the existing ones.
TEST_F(Database, GrowingATypeKeepsEveryCellInPlace) {
  int32_t* cell = SystemDatabase.FindInt(3, 2, 1);
  ASSERT_NE(cell, nullptr);
  EnsureDatabaseDataCount(3, 500);
  EXPECT_EQ(GetDatabaseDataCount(3), 500);
  EXPECT_EQ(SystemDatabase.FindInt(3, 2, 1), cell);
  // Added records can be read at once, and their numbers start at 0.
  EXPECT_EQ(ReadDatabaseInt(3, 499, 1), 0);
  // Asking for fewer records than there are changes nothing: the call sets a minimum and never
  // shrinks the type.
  EnsureDatabaseDataCount(3, 10);
  EXPECT_EQ(GetDatabaseDataCount(3), 500);
  EXPECT_TRUE(DataErrorTexts.empty());
}

// The index against a map filled the plain way: empty names skipped, the
// first of equal names kept, a later rename unseen until the next build.
TEST_F(Database, TheNameIndexFindsWhatAMapOfTheNamesFinds) {
  Game_DatabaseType& type = UserDatabase.types[0];
  type.data.clear();
  for (int d = 0; d < 3000; ++d) {
    Game_DatabaseData record = type.NewData();
    // Every seventh empty, every fifth a repeat of an earlier name.
    record.name = d % 7 == 0 ? "" : "名前" + std::to_string(d % 5 == 0 ? d / 5 : d);
    // For example, record 5 is named 名前1 like record 1, which wins as the earlier one. 名前5 comes
    // only from record 25, and 名前7 does not exist because records 7 and 35 are both empty.
    type.data.push_back(record);
  }
  BuildDatabaseNameIndex();
  // emplace leaves an existing entry alone, which gives the same rule of keeping the first.
  std::map<std::string, int> expected;
  for (size_t d = 0; d < type.data.size(); ++d)
    if (!type.data[d].name.empty()) expected.emplace(type.data[d].name, static_cast<int>(d));
  // Goes past the 3000 records so that names which never existed are looked up too.
  for (int probe = 0; probe < 3100; ++probe) {
    const std::string name = "名前" + std::to_string(probe);
    auto found = expected.find(name);
    EXPECT_EQ(type.dataNames.Find(name), found == expected.end() ? -1 : found->second) << name;
  }
  EXPECT_EQ(type.dataNames.Find(""), -1);
  // Find answers -1 for an unknown name, while at throws. This name is only the common beginning
  // of the others, so a partial match must not count.
  EXPECT_THROW(type.dataNames.at("名前"), std::out_of_range);
  type.data[1].name = "改名";
  EXPECT_EQ(type.dataNames.Find("改名"), -1);
  // Until the next build the index still leads to record 1 under its former name.
  EXPECT_EQ(type.dataNames.at("名前1"), 1);
  BuildDatabaseNameIndex();
  EXPECT_EQ(type.dataNames.at("改名"), 1);
  // Now the later record of that name.
  EXPECT_EQ(type.dataNames.Find("名前1"), 5);
}

// Read records sit in their table's blocks: writing one past its slot, or
// writing a copy of the table, loses nothing and touches no other record.
TEST_F(Database, ReadRecordsKeepWhatIsWrittenPastTheirSlots) {
  auto payload = [] { return WriteTwoPass([](Game_ByteWriter& out) { WriteDatabaseValuesPayload(out, UserDatabase); }); };
  const std::vector<uint8_t> written = payload();
  Game_SaveReader reader(written);
  // Reading the payload back into the same database is what moves the records into their table's
  // blocks; the sample as installed need not be laid out so.
  ASSERT_TRUE(ReadDatabaseValuesPayload(reader, UserDatabase));
  EXPECT_EQ(payload(), written);
  Game_DatabaseType& type = UserDatabase.types[0];
  ASSERT_GE(type.data.size(), 3u);
  // These copies are taken before anything is written and serve as the expected values at the end.
  const Game_DatabaseData first = type.data[1];
  const Game_DatabaseData before = type.data[2];
  const Game_DatabaseType copy = type;
  const size_t items = type.items.size();
  Game_DatabaseData& record = type.data[1];
  ASSERT_TRUE(record.values.InSlot());
  record.values[0] = 77;
  // The slot has room for one value per item, so one more makes the record move its values to a
  // list of its own.
  record.values.push_back(78);
  // resize fills only the new places: the pushed 78 stays at index items, and the two after it
  // become 5.
  record.values.resize(items + 3, 5);
  record.texts.push_back(std::string(40, 'x'));
  record.texts[0] = "first";
  EXPECT_FALSE(record.values.InSlot());
  ASSERT_EQ(record.values.size(), items + 3);
  EXPECT_EQ(record.values[0], 77);
  EXPECT_EQ(record.values[items], 78);
  EXPECT_EQ(record.values[items + 2], 5);
  EXPECT_EQ(record.texts[0], "first");
  EXPECT_EQ(record.texts[items], std::string(40, 'x'));
  // A record that has left its slot can also take a shorter list, with no remains of the longer
  // one.
  record.values = {1, 2};
  EXPECT_EQ(std::vector<int32_t>(record.values.begin(), record.values.end()), (std::vector<int32_t>{1, 2}));
  // The next record in the block and the earlier copy of the table must both be untouched by the
  // writes above.
  for (size_t i = 0; i < items; ++i) {
    EXPECT_EQ(type.data[2].values[i], before.values[i]) << i;
    EXPECT_EQ(type.data[2].texts[i], before.texts[i]) << i;
    EXPECT_EQ(copy.data[1].values[i], first.values[i]) << i;
    EXPECT_EQ(copy.data[1].texts[i], first.texts[i]) << i;
  }
  // A copy of a copy must be independent too, including records that are still in their slots.
  Game_DatabaseType second = copy;
  second.data[2].values[0] = -1;
  second.data[2].texts[0] = "second";
  EXPECT_EQ(copy.data[2].values[0], before.values[0]);
  EXPECT_EQ(copy.data[2].texts[0], before.texts[0]);
  EXPECT_EQ(second.data[2].values[1], before.values[1]);
}

// Read texts view their table's text block. A written cell, a copied record
// and a copied table keep their texts after that table is gone, and a cell
// bound before a write that fits still holds it.
TEST_F(Database, ReadTextsOutliveTheTableTheyWereReadFrom) {
  const std::vector<uint8_t> written =
      WriteTwoPass([](Game_ByteWriter& out) { WriteDatabaseValuesPayload(out, SystemDatabase); });
  // Held by a pointer so that the test can destroy the database while the copies live on.
  auto loaded = std::make_unique<Game_Database>(SystemDatabase);
  Game_SaveReader reader(written);
  ASSERT_TRUE(ReadDatabaseValuesPayload(reader, *loaded));
  Game_DatabaseType& maps = loaded->types[0];
  ASSERT_EQ(maps.data.size(), 2u);
  const Game_TextCell* file = loaded->FindText(0, 1, 0);
  ASSERT_NE(file, nullptr);
  // std::less gives a defined order for pointers into different blocks, which the plain operator
  // does not promise.
  const std::less<const char*> before;
  EXPECT_FALSE(file->Owned());
  EXPECT_FALSE(before(file->data(), maps.textBytes.data()));
  EXPECT_TRUE(before(file->data(), maps.textBytes.data() + maps.textBytes.size()));
  const Game_DatabaseData record = maps.data[1];
  const Game_DatabaseType table = maps;
  // A record copied alone has no table to point into, so its texts take their own bytes. A copied
  // table brings its text bytes along, and its cells point into that copy.
  EXPECT_TRUE(record.texts[0].Owned());
  EXPECT_FALSE(table.data[1].texts[0].Owned());
  EXPECT_FALSE(before(table.data[1].texts[0].data(), table.textBytes.data()));
  loaded->WriteString(0, 0, 1, "野原");
  Game_TextCell* bound = loaded->FindText(0, 0, 1);
  EXPECT_TRUE(bound->Owned());
  EXPECT_EQ(loaded->ReadString(0, 0, 1), "野原");
  loaded->WriteString(0, 0, 1, std::string(300, 'y'));
  // A longer text may move the bytes but not the cell, so a pointer to the cell stays valid where
  // a pointer to its characters might not.
  EXPECT_EQ(loaded->FindText(0, 0, 1), bound);
  const Game_DatabaseData written0 = maps.data[0];
  // From here on maps, file and bound point into freed memory; only the copies made above may be
  // used.
  loaded.reset();
  for (const auto& [cell, text] : std::initializer_list<std::pair<const Game_TextCell&, std::string>>{
           {record.texts[0], "マップ/1/0"},
           {record.texts[1], "マップ/1/1"},
           {table.data[0].texts[0], "MapData/Map000.mps"},
           {table.data[1].texts[1], "マップ/1/1"},
           {written0.texts[1], std::string(300, 'y')}})
    EXPECT_EQ(cell, text);
  // The table was copied before the two writes, so putting it in place of type 0 must give the
  // original payload byte for byte.
  EXPECT_EQ(WriteTwoPass([&](Game_ByteWriter& out) {
              Game_Database copy(Game_SystemDatabase);
              copy.types = SystemDatabase.types;
              copy.types[0] = table;
              WriteDatabaseValuesPayload(out, copy);
            }),
            written);
}

// A save read into the live game: its records are copied into the live slots,
// so bound cells stay, and their texts view the live table's own copy of the
// save's bytes, which outlives the save.
TEST_F(Database, TakenRecordsKeepBoundCellsAndOutliveWhereTheyCameFrom) {
  // Writes a database out and reads it back, so the result has records in slots and texts in its
  // own block, as after a real load. The check inside is an EXPECT because an ASSERT cannot be
  // used in a function that returns a value.
  auto read = [](const Game_Database& from) {
    const std::vector<uint8_t> payload =
        WriteTwoPass([&](Game_ByteWriter& out) { WriteDatabaseValuesPayload(out, from); });
    auto database = std::make_unique<Game_Database>(from);
    Game_SaveReader reader(payload);
    EXPECT_TRUE(ReadDatabaseValuesPayload(reader, *database));
    return database;
  };
  std::unique_ptr<Game_Database> live = read(SystemDatabase);
  Game_DatabaseType& maps = live->types[0];
  Game_TextCell* bound = live->FindText(0, 1, 0);
  int32_t* boundNumber = live->FindInt(1, 2, 1);
  // Record 0 is made irregular on purpose, with a text of its own and a list longer than its slot,
  // before the save is taken over.
  live->WriteString(0, 0, 1, "spilled");
  maps.data[0].texts.push_back("past the slot");
  Game_Database changed = SystemDatabase;
  changed.WriteString(0, 1, 0, "MapData/Map777.mps");
  changed.WriteInt(1, 2, 1, 99);
  std::unique_ptr<Game_Database> saved = read(changed);
  // This text lies outside the save's text block, so taking over the block alone would lose it.
  saved->WriteString(0, 1, 1, "own bytes");
  // Both databases come from the same sample, so the type numbers match one to one.
  for (size_t t = 0; t < live->types.size(); ++t) live->types[t].AssignRecords(saved->types[t]);
  const Game_Database expected = *saved;
  // The save is destroyed before the checks, so a cell that still pointed into it would be reading
  // freed memory.
  saved.reset();
  EXPECT_EQ(live->FindText(0, 1, 0), bound);
  EXPECT_EQ(live->FindInt(1, 2, 1), boundNumber);
  EXPECT_EQ(*bound, "MapData/Map777.mps");
  // The cell keeps its address but now points into the live table's own bytes.
  EXPECT_TRUE(bound->Views(maps.textBytes));
  EXPECT_EQ(*boundNumber, 99);
  EXPECT_EQ(live->ReadString(0, 1, 1), "own bytes");
  EXPECT_EQ(maps.data[0].texts.size(), maps.items.size());
  // The spilled record keeps a list of its own, of texts of their own.
  EXPECT_FALSE(maps.data[0].texts.InSlot());
  // Texts in such a list are full copies, unlike those in slots, which may point into the table's
  // block.
  EXPECT_TRUE(maps.data[0].texts[0].Owned());
  auto payload = [](const Game_Database& database) {
    return WriteTwoPass([&](Game_ByteWriter& out) { WriteDatabaseValuesPayload(out, database); });
  };
  // Compares the remaining cells as well, the irregular record among them, through the written
  // form.
  EXPECT_EQ(payload(*live), payload(expected));
}

}  // namespace
