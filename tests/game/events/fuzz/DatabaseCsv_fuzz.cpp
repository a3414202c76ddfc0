// libFuzzer driver of the database CSV import: the first three bytes choose
// the type of the sample database and the first and last record; the rest
// is the CSV text. It is split, read into the type (growing it), and the
// type is written back out as CSV.
#include <cstdint>
#include <string>

#include "Support/GameDataSupport.h"
#include "base/GameText.h"
#include "data/DataErrors.h"
#include "events/DatabaseCsv.h"
#include "events/EventCommands.h"
#include "events/EventFiles.h"
#include "presentation/StoredTextCodes.h"

// What the import reaches of the interpreter's modules; the command's own
// entry (files, variables) is not reached from it.
std::string RestoreCommandText(const std::string& text) { return RestoreTextCodes(text); }
int32_t GetEventIntVariable(Game_Interpreter&, int32_t) { abort(); }
std::string ConvertCommandText(const Game_Interpreter&, const std::string&, Game_TextCodes, int) { abort(); }
bool ReadEventTextFile(const std::string&, std::string&, const wchar_t*) { abort(); }
bool WriteEventTextFile(const std::string&, const std::string&, const wchar_t*) { abort(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // The native error sink keeps every report: one input's only.
  DataErrorTexts.clear();
  static const test_support::SampleGame sample = test_support::MakeSampleGame();
  Game_Database database = sample.user;
  const int type = data[0] % 4;
  // Records up to 63: enough to grow a type past its end.
  const int first = data[1] % 64, last = data[2] & 0x80 ? -1 : first + data[2] % 64;
  const std::string csv(reinterpret_cast<const char*>(data) + 3, size - 3);
  SplitCsv(csv);
  const int read = ReadDatabaseCsv(database, type, first, last, csv);
  if (read < 0 || (last >= 0 && read > last - first + 1)) abort();
  WriteDatabaseCsv(database, type, 0, -1);
  return 0;
}
