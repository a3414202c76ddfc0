#pragma once

#include <string>
#include <vector>

#include "events/Interpreter.h"

class Game_Database;

// A database type as CSV: a header line (the data name column, then the item
// names), then one line per data record: its name and its cells, texts quoted
// when they hold a comma, a quote or a line break.
std::string WriteDatabaseCsv(const Game_Database& database, int type, int first, int last);
// Fills records first, first + 1, ... from the lines after the header (at
// most up to last when it is not -1), growing the type as needed; a missing
// field leaves its cell as it was. The number of records read.
int ReadDatabaseCsv(Game_Database& database, int type, int first, int last, const std::string& csv);
// The fields of each line.
std::vector<std::vector<std::string>> SplitCsv(const std::string& csv);

// The database CSV command (251).
Game_CommandResult RunDatabaseCsv(Game_Interpreter& interpreter, const Game_EventCommand& command);
