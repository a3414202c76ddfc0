#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "base/ByteStreams.h"
#include "data/NameIndex.h"
#include "data/RecordList.h"
#include "data/TextCell.h"

// Database kinds, in the order of their variable-id bases 1,000, 1,100 and 1,300.
enum Game_DatabaseKind : int { Game_UserDatabase = 0, Game_VariableDatabase = 1, Game_SystemDatabase = 2 };

struct Game_DatabaseItem {
  std::string name;
  // 0 number, 1 text.
  uint8_t valueKind = 0;
  // 1000 + k for the k-th number item, 2000 + k for the k-th text item.
  int32_t kindNumber = 1000;
};

// One data record: a number and a text slot per item (the unused one stays empty).
struct Game_DatabaseData {
  std::string name;
  Game_RecordList<int32_t> values;
  Game_RecordList<Game_TextCell> texts;
};

static_assert(std::is_nothrow_move_constructible_v<Game_DatabaseData>, "a growing table moves its records");

struct Game_DatabaseType {
  Game_DatabaseType() = default;
  // A copy's records take the same slots in its copy of the blocks.
  Game_DatabaseType(const Game_DatabaseType& other);
  Game_DatabaseType(Game_DatabaseType&&) = default;
  Game_DatabaseType& operator=(const Game_DatabaseType& other);
  Game_DatabaseType& operator=(Game_DatabaseType&&) = default;

  std::string name;
  // -1: the records' own names; else (database kind << 16) | type, whose
  // record names these records take.
  int32_t nameSource = -1;
  std::vector<Game_DatabaseItem> items;
  // Growing it moves the records but none of their cells, which are in the
  // blocks or in lists of their own, so a bound cell stays where it is.
  std::vector<Game_DatabaseData> data;
  Game_NameIndex dataNames;
  Game_NameIndex itemNames;
  // The loaded records' cells, items-long slots one after another, and the
  // bytes their texts view; moving the type keeps them where they are.
  std::vector<int32_t> valueBlock;
  std::vector<Game_TextCell> textBlock;
  std::vector<char> textBytes;

  Game_DatabaseData NewData() const;
  // Copies the other's records over these, into their slots where they fit so
  // that a bound cell stays where it is; those texts view a copy of the
  // other's text bytes rather than each taking bytes of its own.
  void AssignRecords(const Game_DatabaseType& other);
};

class Game_Database {
 public:
  explicit Game_Database(int kind = Game_UserDatabase);

  int kind;
  std::vector<Game_DatabaseType> types;
  Game_NameIndex typeNames;
  // The three databases by kind, for name sources that point elsewhere.
  std::array<Game_Database*, 3> databases;

  // Loads base name + ".project" and ".dat"; false on failure, after reporting it.
  bool LoadDatabase(const std::string& baseName);
  void BuildNameIndex();

  const Game_DatabaseType* FindType(int type) const;
  Game_DatabaseType* FindType(int type);
  // Null when the cell does not exist; the text cell of a number item and the
  // number cell of a text item exist but are unused.
  int32_t* FindInt(int type, int data, int item);
  Game_TextCell* FindText(int type, int data, int item);

  // Reading or writing a missing cell reports the error and gives 0 / "".
  int32_t ReadInt(int type, int data, int item);
  std::string ReadString(int type, int data, int item);
  void WriteInt(int type, int data, int item, int32_t value);
  void WriteString(int type, int data, int item, const std::string& text);

  // -1 when the type is missing or has no records.
  int GetDataCount(int type) const;
  std::string GetTypeName(int type) const;
  std::string GetDataName(int type, int data) const;
  void EnsureDataCount(int type, int count);
  // The database's UI name ("ユーザDB", "可変DB", "システムDB").
  std::string DisplayName() const;

 private:
  bool ReportMissing(int type, int data, int item) const;
};

extern Game_Database SystemDatabase;
extern Game_Database UserDatabase;
extern Game_Database VariableDatabase;

// The payloads of the ".project" (types and items) and ".dat" (records) files.
void WriteDatabaseProjectPayload(Game_ByteWriter& out, const Game_Database& database);
bool ReadDatabaseProjectPayload(Game_SaveReader& reader, Game_Database& database);
void WriteDatabaseValuesPayload(Game_ByteWriter& out, const Game_Database& database);
// Reads the records of every type into a database that holds its types.
bool ReadDatabaseValuesPayload(Game_SaveReader& reader, Game_Database& database);

// Loads the three databases; with the flag set the variable database is kept.
// False when one failed (already reported).
bool LoadAllDatabases(bool keepVariableDatabase);
void BuildDatabaseNameIndex();

// The callers' forms: the database first, or the System database by default.
int32_t ReadDatabaseInt(Game_Database& database, int type, int data, int item);
int32_t ReadDatabaseInt(int type, int data, int item);
std::string ReadDatabaseString(Game_Database& database, int type, int data, int item);
std::string ReadDatabaseString(int type, int data, int item);
void WriteDatabaseInt(Game_Database& database, int type, int data, int item, int32_t value);
void WriteDatabaseInt(int type, int data, int item, int32_t value);
void WriteDatabaseString(Game_Database& database, int type, int data, int item, const std::string& text);
void WriteDatabaseString(int type, int data, int item, const std::string& text);
int GetDatabaseDataCount(int type);
std::string GetDatabaseDataName(const Game_Database& database, int type, int data, int depth);
std::string GetDatabaseDataName(int type, int data, int depth);
std::string GetDatabaseTypeName(const Game_Database& database, int type);
void EnsureDatabaseDataCount(int type, int count);
