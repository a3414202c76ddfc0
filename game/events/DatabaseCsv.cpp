/*
 * Turns one database type into CSV text and back, and runs the event command that does either with
 * a file. Writing goes record by record through CsvField; reading cuts the whole text with
 * SplitCsv first and then fills records in order. The command checks the database and type before
 * it touches a file, and both directions use the same first and last record numbers.
 */
#include "events/DatabaseCsv.h"

#include <cstdlib>

#include "base/GameText.h"
#include "data/DataErrors.h"
#include "data/Database.h"
#include "events/CommandArgs.h"
#include "events/EventFiles.h"

namespace {

// Records a file may add to a type.
constexpr int kMaxCsvRecords = 100000;

// Quotes inside are doubled, so a"b becomes "a""b"; a text with no special character goes out
// bare.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  return "\"" + ReplaceAll(text, "\"", "\"\"") + "\"";
}

void ReportBadDatabase() { ShowDataError(FormatMessageText(L"DB操作：CSV読み書き　データベース指定がおかしいです")); }

}  // namespace

std::vector<std::vector<std::string>> SplitCsv(const std::string& csv) {
  std::vector<std::vector<std::string>> lines;
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false, any = false;
  for (size_t i = 0; i < csv.size(); ++i) {
    char c = csv[i];
    if (quoted) {
      if (c != '"') field += c;
      else if (i + 1 < csv.size() && csv[i + 1] == '"') field += '"', ++i;
      else quoted = false;
      continue;
    }
    // Tells a last line without a line break from the end of the text: "a,b" still yields a line,
    // while "a,b\n" yields just one. A blank line counts as a line with one empty field.
    any = true;
    if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(std::move(field));
      field.clear();
    } else if (c == '\n' || c == '\r') {
      // A CR LF pair is one line break; without the skip it would add a blank line.
      if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') ++i;
      fields.push_back(std::move(field));
      field.clear();
      lines.push_back(std::move(fields));
      fields.clear();
      any = false;
    } else {
      field += c;
    }
  }
  if (any || quoted) {
    fields.push_back(std::move(field));
    lines.push_back(std::move(fields));
  }
  return lines;
}

std::string WriteDatabaseCsv(const Game_Database& database, int type, int first, int last) {
  const Game_DatabaseType* found = database.FindType(type);
  if (!found) return std::string();
  std::string csv = CsvField(found->name);
  for (const Game_DatabaseItem& item : found->items) csv += "," + CsvField(item.name);
  csv += "\n";
  // A negative last means up to the final record. For a type without records end is -1, and only
  // the header is written.
  const int end = last < 0 ? static_cast<int>(found->data.size()) - 1 : std::min<int>(last, found->data.size() - 1);
  for (int d = std::max(first, 0); d <= end; ++d) {
    const Game_DatabaseData& record = found->data[d];
    csv += CsvField(RestoreCommandText(record.name));
    for (size_t i = 0; i < found->items.size(); ++i)
      csv += "," + (found->items[i].valueKind == 1 ? CsvField(RestoreCommandText(record.texts[i].str()))
                                                   : std::to_string(record.values[i]));
    csv += "\n";
  }
  return csv;
}

int ReadDatabaseCsv(Game_Database& database, int type, int first, int last, const std::string& csv) {
  Game_DatabaseType* found = database.FindType(type);
  if (!found || first < 0) return 0;
  std::vector<std::vector<std::string>> lines = SplitCsv(csv);
  int read = 0;
  for (size_t l = 1; l < lines.size(); ++l) {
    const int d = first + static_cast<int>(l) - 1;
    if ((last >= 0 && d > last) || d >= kMaxCsvRecords) break;
    // Comes before the reference is taken, because growing the type may move its records.
    database.EnsureDataCount(type, d + 1);
    Game_DatabaseData& record = found->data[d];
    const std::vector<std::string>& fields = lines[l];
    if (!fields.empty()) record.name = fields[0];
    for (size_t i = 0; i < found->items.size() && i + 1 < fields.size(); ++i) {
      // A field that does not start with a number becomes 0 in a number cell.
      if (found->items[i].valueKind == 1)
        record.texts[i] = fields[i + 1];
      else
        record.values[i] = static_cast<int32_t>(std::strtol(fields[i + 1].c_str(), nullptr, 10));
    }
    ++read;
  }
  // Record names have changed, so lookups by name need a fresh index.
  database.BuildNameIndex();
  return read;
}

Game_CommandResult RunDatabaseCsv(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  const int32_t kind = CommandInt(command, 1);
  const int32_t type = CommandOperand(interpreter, command, 2);
  // The range test comes before the array access, as the kind is taken straight from the command.
  Game_Database* database = kind >= Game_UserDatabase && kind <= Game_SystemDatabase ? UserDatabase.databases[kind] : nullptr;
  if (!database || !database->FindType(type)) {
    ReportBadDatabase();
    return Game_CommandResult::Continue;
  }
  const int32_t first = CommandOperand(interpreter, command, 4);
  const int32_t last = CommandOperand(interpreter, command, 5);
  const std::string name = RestoreCommandText(ConvertCommandText(interpreter, CommandText(command, 0), Game_TextCodes::All));
  if (CommandInt(command, 3) == 0) {
    WriteEventTextFile(name, WriteDatabaseCsv(*database, type, first, last), Game_FileRefusalTitle);
    return Game_CommandResult::Continue;
  }
  std::string csv;
  if (ReadEventTextFile(name, csv, Game_FileRefusalTitle)) ReadDatabaseCsv(*database, type, first, last, csv);
  return Game_CommandResult::Continue;
}
