/*
 * Holds the three game databases, each a list of types with items (columns) and records (rows),
 * and gives checked access to their cells by number. Loading goes in two steps: the project file
 * gives the types and items, and the values file then fills the records, whose layout it takes
 * from those items. The records of a loaded type don't own their cells but point into blocks the
 * type owns, so copying a type has to redirect them. Reads and writes outside the tables report an
 * error and otherwise do nothing or give an empty value.
 */
#include "data/Database.h"

#include <cstring>
#include <deque>

#include "base/TextCodeUpgrade.h"
#include "data/DataErrors.h"
#include "data/DataFiles.h"
#include "data/GameFileSource.h"

Game_Database SystemDatabase(Game_SystemDatabase);
Game_Database UserDatabase(Game_UserDatabase);
Game_Database VariableDatabase(Game_VariableDatabase);

namespace {

// Ends a chain of name sources that leads back to itself.
constexpr int kNameSourceDepthLimit = 50;
// The least bytes of one stored type, item and record, for the count checks.
constexpr size_t kTypeBytes = 12;
// Four bytes for an empty name and one for the value kind.
constexpr size_t kItemBytes = 5;
constexpr size_t kDataBytes = 4;

bool ValidIndex(int index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }

}  // namespace

Game_DatabaseData Game_DatabaseType::NewData() const {
  // Each record has a number cell and a text cell for every item, whatever its kind, so one item
  // number serves both lists.
  Game_DatabaseData record;
  record.values.assign(items.size(), 0);
  record.texts.assign(items.size(), Game_TextCell());
  return record;
}

Game_DatabaseType::Game_DatabaseType(const Game_DatabaseType& other)
    : name(other.name),
      nameSource(other.nameSource),
      items(other.items),
      dataNames(other.dataNames),
      itemNames(other.itemNames),
      valueBlock(other.valueBlock),
      textBytes(other.textBytes) {
  // A plain member copy would leave the cells viewing the other type's bytes and the records
  // pointing into its blocks. The text block is finished before the records are made, since they
  // are tied to its cells; reserving first keeps those cells from moving.
  textBlock.reserve(other.textBlock.size());
  for (const Game_TextCell& cell : other.textBlock)
    textBlock.push_back(Game_TextCell::Rebased(cell, other.textBytes, textBytes));
  data.reserve(other.data.size());
  for (const Game_DatabaseData& record : other.data)
    data.push_back({record.name, {record.values, other.valueBlock, valueBlock}, {record.texts, other.textBlock, textBlock}});
}

Game_DatabaseType& Game_DatabaseType::operator=(const Game_DatabaseType& other) {
  // The copy is made first and then moved in. Moving a vector keeps its buffer, so the pointers
  // set up by the copy constructor stay good.
  if (this != &other) *this = Game_DatabaseType(other);
  return *this;
}

void Game_DatabaseType::AssignRecords(const Game_DatabaseType& other) {
  // The new bytes are gathered beside the old ones, because cells of this type may view the old
  // bytes until they are overwritten. Name, items and name indexes are not touched, so both types
  // should have the same items.
  std::vector<char> bytes = other.textBytes;
  auto rebase = [&](const Game_TextCell& cell) { return Game_TextCell::Rebased(cell, other.textBytes, bytes); };
  data.resize(other.data.size());
  for (size_t d = 0; d < data.size(); ++d) {
    data[d].name = other.data[d].name;
    data[d].values = other.data[d].values;
    data[d].texts.AssignInSlot(other.data[d].texts, rebase);
  }
  // Slot cells that no record holds now may still view the old bytes.
  for (Game_TextCell& cell : textBlock)
    if (cell.Views(textBytes)) cell.clear();
  // Last, when no cell views the old bytes any more. The move keeps the buffer's address, which
  // the new cells already view.
  textBytes = std::move(bytes);
}

Game_Database::Game_Database(int kind)
    : kind(kind), databases{&UserDatabase, &VariableDatabase, &SystemDatabase} {}

namespace {

// Indexes the non-empty names of a list, in one go.
template <typename List, typename NameOf>
void IndexNames(Game_NameIndex& index, const List& list, NameOf nameOf) {
  index.Clear();
  // The total is taken first so that the index can reserve its room once.
  size_t bytes = 0;
  for (const auto& entry : list) bytes += nameOf(entry).size();
  index.Reserve(list.size(), bytes);
  int number = 0;
  for (const auto& entry : list) {
    const std::string& name = nameOf(entry);
    if (!name.empty()) index.Add(name, number);
    // Empty names are counted as well, so the number stays the position in the list: "a", "", "b"
    // gives a = 0 and b = 2.
    ++number;
  }
}

}  // namespace

void Game_Database::BuildNameIndex() {
  // The return type is spelled out because a lambda would otherwise return each name as a copy.
  auto nameOf = [](const auto& entry) -> const std::string& { return entry.name; };
  IndexNames(typeNames, types, nameOf);
  for (Game_DatabaseType& type : types) {
    IndexNames(type.dataNames, type.data, nameOf);
    IndexNames(type.itemNames, type.items, nameOf);
  }
}

const Game_DatabaseType* Game_Database::FindType(int type) const {
  return ValidIndex(type, types.size()) ? &types[type] : nullptr;
}

Game_DatabaseType* Game_Database::FindType(int type) {
  return ValidIndex(type, types.size()) ? &types[type] : nullptr;
}

int32_t* Game_Database::FindInt(int type, int data, int item) {
  Game_DatabaseType* found = FindType(type);
  // The item is checked against the type's items, which relies on every record having a cell for
  // each of them. The item's kind is not looked at: a text item has a number cell too, which is 0
  // after loading.
  if (!found || !ValidIndex(data, found->data.size()) || !ValidIndex(item, found->items.size())) return nullptr;
  return &found->data[data].values[item];
}

Game_TextCell* Game_Database::FindText(int type, int data, int item) {
  Game_DatabaseType* found = FindType(type);
  if (!found || !ValidIndex(data, found->data.size()) || !ValidIndex(item, found->items.size())) return nullptr;
  return &found->data[data].texts[item];
}

std::string Game_Database::DisplayName() const {
  static const wchar_t* const names[] = {L"ユーザDB", L"可変DB", L"システムDB"};
  return FormatMessageText(names[kind]);
}

bool Game_Database::ReportMissing(int type, int data, int item) const {
  const Game_DatabaseType* found = FindType(type);
  std::string name = DisplayName();
  // The tests go from type to record to item, so only the outermost missing part is named, and the
  // later tests can count on a valid type.
  if (!found) {
    ShowDataError(FormatMessageText(L"【%s】エラー：存在しないタイプ番号 %d を読みに行っています", name.c_str(), type));
  } else if (!ValidIndex(data, found->data.size())) {
    ShowDataError(
        FormatMessageText(L"【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています", name.c_str(), type, data));
  } else if (!ValidIndex(item, found->items.size())) {
    ShowDataError(FormatMessageText(L"エラー：存在しない内容番号を読みに行っています"),
                  FormatMessageText(L"【%s】タイプ %d データ番号%d 項目%d(Max%d種)", name.c_str(), type, data, item,
                                    static_cast<int>(found->items.size())));
  } else {
    // Everything exists, so nothing was shown; true means that an error was reported.
    return false;
  }
  return true;
}

int32_t Game_Database::ReadInt(int type, int data, int item) {
  int32_t* cell = FindInt(type, data, item);
  if (!cell) {
    ReportMissing(type, data, item);
    return 0;
  }
  return *cell;
}

std::string Game_Database::ReadString(int type, int data, int item) {
  const Game_TextCell* cell = FindText(type, data, item);
  if (!cell) {
    ReportMissing(type, data, item);
    return {};
  }
  // A number item reads as its decimal text.
  if (types[type].items[item].valueKind == 0) return std::to_string(types[type].data[data].values[item]);
  return cell->str();
}

void Game_Database::WriteInt(int type, int data, int item, int32_t value) {
  // A missing cell is reported and not created; EnsureDataCount is the way to add records.
  if (int32_t* cell = FindInt(type, data, item))
    *cell = value;
  else
    ReportMissing(type, data, item);
}

void Game_Database::WriteString(int type, int data, int item, const std::string& text) {
  if (Game_TextCell* cell = FindText(type, data, item))
    *cell = text;
  else
    ReportMissing(type, data, item);
}

int Game_Database::GetDataCount(int type) const {
  const Game_DatabaseType* found = FindType(type);
  // A missing type and a type without records both give -1, so 0 is not a possible result.
  if (!found || found->data.empty()) return -1;
  return static_cast<int>(found->data.size());
}

std::string Game_Database::GetTypeName(int type) const {
  const Game_DatabaseType* found = FindType(type);
  return found ? found->name : FormatMessageText(L"×NoData");
}

std::string Game_Database::GetDataName(int type, int data) const { return GetDatabaseDataName(*this, type, data, 0); }

// Only ever adds records, with zeros and empty texts. A negative count is taken as 0, since
// converted to size_t it would become a huge number.
void Game_Database::EnsureDataCount(int type, int count) {
  Game_DatabaseType* found = FindType(type);
  if (!found) return;
  while (found->data.size() < static_cast<size_t>(count < 0 ? 0 : count)) found->data.push_back(found->NewData());
}

void WriteDatabaseProjectPayload(Game_ByteWriter& out, const Game_Database& database) {
  out.WriteCount(database.types.size());
  for (const Game_DatabaseType& type : database.types) {
    out.WriteText(type.name);
    out.WriteI32(type.nameSource);
    out.WriteCount(type.items.size());
    for (const Game_DatabaseItem& item : type.items) {
      // The item's kindNumber is not stored, as the reader works it out again from the order of
      // the items.
      out.WriteText(item.name);
      out.WriteU8(item.valueKind);
    }
  }
}

bool ReadDatabaseProjectPayload(Game_SaveReader& reader, Game_Database& database) {
  std::vector<Game_DatabaseType> types(reader.ReadCount(kTypeBytes));
  for (Game_DatabaseType& type : types) {
    type.name = reader.ReadText();
    type.nameSource = reader.ReadI32();
    type.items.resize(reader.ReadCount(kItemBytes));
    // Numbers and texts are counted apart, starting anew for each type: the kinds number, text,
    // number get 1000, 2000 and 1001.
    int numbers = 0;
    int texts = 0;
    for (Game_DatabaseItem& item : type.items) {
      item.name = reader.ReadText();
      item.valueKind = reader.ReadU8();
      // Only 0 (number) and 1 (text) exist. Another kind makes the whole payload fail at the check
      // after the loop.
      if (item.valueKind > 1) reader.Fail();
      item.kindNumber = item.valueKind == 0 ? 1000 + numbers++ : 2000 + texts++;
    }
  }
  if (reader.overflow || reader.Left() != 0) return false;
  // The new types have no records yet; those come from the values payload.
  database.types = std::move(types);
  return true;
}

void WriteDatabaseValuesPayload(Game_ByteWriter& out, const Game_Database& database) {
  out.WriteCount(database.types.size());
  for (const Game_DatabaseType& type : database.types) {
    out.WriteCount(type.data.size());
    for (const Game_DatabaseData& record : type.data) {
      // No kinds or item counts are stored here, so the reader needs the same items in the same
      // order.
      out.WriteText(record.name);
      for (size_t i = 0; i < type.items.size(); ++i) {
        if (type.items[i].valueKind == 0)
          out.WriteI32(record.values[i]);
        else
          out.WriteText(record.texts[i]);
      }
    }
  }
}

namespace {

// One table's records as read, in one allocation each: the records, their
// number and text cells, and the bytes the texts view.
struct TableRead {
  std::vector<Game_DatabaseData> data;
  std::vector<int32_t> values;
  std::vector<Game_TextCell> texts;
  std::vector<char> textBytes;
  // The upgraded texts of an older file, until they are kept; a deque, so
  // the cells' views stay put while it grows.
  std::deque<std::string> upgraded;
};

// Reads `count` records of the type into the table's blocks, their texts
// viewing the reader's bytes; gives the sum of the texts' bytes, at most the
// bytes present, each length having been checked against them.
uint64_t ReadTableRecords(Game_SaveReader& reader, const Game_DatabaseType& type, uint32_t count, TableRead& table) {
  const size_t items = type.items.size();
  uint64_t textBytes = 0;
  for (uint32_t d = 0; d < count && !reader.overflow; ++d) {
    // Record d starts at cell d * items: with 3 items, item 1 of record 2 is cell 7. The blocks
    // need their full size before this runs, because the records keep these pointers.
    int32_t* values = table.values.data() + static_cast<size_t>(d) * items;
    Game_TextCell* texts = table.texts.data() + static_cast<size_t>(d) * items;
    table.data.push_back({std::string(reader.ReadTextView()), {values, items}, {texts, items}});
    for (size_t i = 0; i < items; ++i) {
      if (type.items[i].valueKind == 0) {
        values[i] = reader.ReadI32();
        continue;
      }
      std::string_view text = reader.ReadTextView();
      // An upgrade grows a text by at most half: the sum stays within 1.5 times the bytes present.
      if (reader.version < Game_ThreeByteCodeHeadsVersion && text.find('\1') != std::string_view::npos)
        text = table.upgraded.emplace_back(UpgradeStoredTextCodes(std::string(text)));
      // The cell only views the text, in the reader's bytes or in `upgraded`, and both must
      // outlive it until KeepTexts has run.
      texts[i] = Game_TextCell::View(text.data(), text.size());
      textBytes += text.size();
    }
  }
  return textBytes;
}

// Copies the texts into the table's own block and points their cells there.
void KeepTexts(TableRead& table, uint64_t textBytes) {
  // Sized once to the exact sum, since growing later would move the bytes from under the cells
  // already set.
  table.textBytes.resize(static_cast<size_t>(textBytes));
  char* kept = table.textBytes.data();
  for (Game_TextCell& cell : table.texts) {
    // Number items have empty text cells and are passed over here.
    if (cell.empty()) continue;
    std::memcpy(kept, cell.data(), cell.size());
    cell = Game_TextCell::View(kept, cell.size());
    kept += cell.size();
  }
  // No cell views the upgraded texts any longer, so they can go.
  table.upgraded.clear();
}

}  // namespace

bool ReadDatabaseValuesPayload(Game_SaveReader& reader, Game_Database& database) {
  // The values belong to the project read before, so the number of types has to agree with it.
  if (reader.ReadU32() != database.types.size()) reader.Fail();
  std::vector<TableRead> records(database.types.size());
  for (size_t t = 0; t < records.size() && !reader.overflow; ++t) {
    const Game_DatabaseType& type = database.types[t];
    const size_t items = type.items.size();
    // A record takes at least 4 bytes for its name and 4 for each item, be it a number or an empty
    // text. With 3 items that is 16 bytes, so 160 bytes left allow no more than 10 records.
    const uint32_t count = reader.ReadCount(kDataBytes + 4 * items);
    if (reader.overflow) break;
    // The count was checked against the bytes left, so the blocks are bounded by them.
    TableRead& table = records[t];
    table.data.reserve(count);
    table.values.resize(static_cast<size_t>(count) * items);
    table.texts.resize(static_cast<size_t>(count) * items);
    const uint64_t textBytes = ReadTableRecords(reader, type, count, table);
    if (!reader.overflow) KeepTexts(table, textBytes);
  }
  if (reader.overflow) return false;
  // Nothing in the database changes until every table has been read. Moving the vectors keeps
  // their buffers, so records and cells go on pointing to the right places.
  for (size_t t = 0; t < records.size(); ++t) {
    Game_DatabaseType& type = database.types[t];
    type.data = std::move(records[t].data);
    type.valueBlock = std::move(records[t].values);
    type.textBlock = std::move(records[t].texts);
    type.textBytes = std::move(records[t].textBytes);
  }
  return true;
}

bool Game_Database::LoadDatabase(const std::string& baseName) {
  // Both files are read into a separate database, so a failure in either leaves the current types
  // and records as they were.
  Game_Database loaded(kind);
  const struct {
    const char* extension;
    Game_DataKind fileKind;
    bool (*read)(Game_SaveReader&, Game_Database&);
  } parts[] = {{".project", Game_DataKind::DatabaseProject, ReadDatabaseProjectPayload},
               {".dat", Game_DataKind::DatabaseValues, ReadDatabaseValuesPayload}};
  for (const auto& part : parts) {
    std::string path = baseName + part.extension;
    // The file's bytes go away at the end of each round, which is why the values reader copies its
    // texts into the tables.
    Game_DataFile file;
    Game_FileReadResult result = ReadGameDataFile(path, part.fileKind, file);
    if (result == Game_FileReadResult::Ok) {
      Game_SaveReader reader = file.PayloadReader();
      // The values reader does not look for left-over bytes itself, so this check refuses them.
      if (part.read(reader, loaded) && reader.Left() == 0) continue;
      HandleDamagedDataFile(path, file.inArchive);
    }
    if (result == Game_FileReadResult::Missing)
      ShowDataError(FormatMessageText(L"データベースファイル読み込みに失敗、強制終了します。\n\r\n\r%s\r\nのファイルがあるか確認してください",
                                      path.c_str()));
    else
      ShowDataError(FormatMessageText(L"データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。",
                                      path.c_str()));
    return false;
  }
  types = std::move(loaded.types);
  // Loading fills no name index, so it is built once the new types are in place.
  BuildNameIndex();
  return true;
}

bool LoadAllDatabases(bool keepVariableDatabase) {
  bool loaded = SystemDatabase.LoadDatabase(DataFolderPath("BasicData/SysDataBase"));
  // `&=` rather than `&&`, so the remaining databases are still loaded after a failure and each
  // one's errors are shown.
  loaded &= UserDatabase.LoadDatabase(DataFolderPath("BasicData/DataBase"));
  if (!keepVariableDatabase) loaded &= VariableDatabase.LoadDatabase(DataFolderPath("BasicData/CDataBase"));
  return loaded;
}

void BuildDatabaseNameIndex() {
  for (Game_Database* database : {&SystemDatabase, &UserDatabase, &VariableDatabase}) database->BuildNameIndex();
}

int32_t ReadDatabaseInt(Game_Database& database, int type, int data, int item) {
  return database.ReadInt(type, data, item);
}
// The overloads without a database work on the system database.
int32_t ReadDatabaseInt(int type, int data, int item) { return SystemDatabase.ReadInt(type, data, item); }
std::string ReadDatabaseString(Game_Database& database, int type, int data, int item) {
  return database.ReadString(type, data, item);
}
std::string ReadDatabaseString(int type, int data, int item) { return SystemDatabase.ReadString(type, data, item); }
void WriteDatabaseInt(Game_Database& database, int type, int data, int item, int32_t value) {
  database.WriteInt(type, data, item, value);
}
void WriteDatabaseInt(int type, int data, int item, int32_t value) { SystemDatabase.WriteInt(type, data, item, value); }
void WriteDatabaseString(Game_Database& database, int type, int data, int item, const std::string& text) {
  database.WriteString(type, data, item, text);
}
void WriteDatabaseString(int type, int data, int item, const std::string& text) {
  SystemDatabase.WriteString(type, data, item, text);
}
int GetDatabaseDataCount(int type) { return SystemDatabase.GetDataCount(type); }

std::string GetDatabaseDataName(const Game_Database& database, int type, int data, int depth) {
  if (depth >= kNameSourceDepthLimit) return FormatMessageText(L"×LoopError");
  const Game_DatabaseType* found = database.FindType(type);
  if (!found) return FormatMessageText(L"×NoData");
  // A source of 0 or more takes the names from another type: the high half is the database and the
  // low half the type, so 0x00020005 means type 5 of database 2, the system database. The record
  // number is carried over unchanged, and a negative source means the type's own names.
  if (found->nameSource >= 0) {
    int sourceKind = found->nameSource >> 16;
    if (sourceKind > Game_SystemDatabase) return FormatMessageText(L"×NoData");
    // The depth grows with each hop, so a type that names itself as its source ends with the loop
    // text at depth 50.
    return GetDatabaseDataName(*database.databases[sourceKind], found->nameSource & 0xFFFF, data, depth + 1);
  }
  if (!ValidIndex(data, found->data.size())) return FormatMessageText(L"×NoData");
  return found->data[data].name;
}

std::string GetDatabaseDataName(int type, int data, int depth) {
  return GetDatabaseDataName(SystemDatabase, type, data, depth);
}
std::string GetDatabaseTypeName(const Game_Database& database, int type) { return database.GetTypeName(type); }
void EnsureDatabaseDataCount(int type, int count) { SystemDatabase.EnsureDataCount(type, count); }
