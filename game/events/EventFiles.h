#pragma once

#include <string>

// Files the event commands read and write, named relative to the game's
// executable folder. Every name passes the game-folder test first; a refused
// name is reported in test play and silently skipped otherwise.

// The title of a refused name of the string and CSV commands.
constexpr const wchar_t* Game_FileRefusalTitle = L"[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。";

// refusalTitle names the refusing command (a message table key).
bool AllowEventPath(const std::string& path, const wchar_t* refusalTitle);
// The absolute UTF-8 path of a game-relative name.
std::string EventFilePath(const std::string& path);
// The file's text with LF line ends and no byte-order mark; false, after
// reporting it, when the name is refused or the text is not UTF-8.
bool ReadEventTextFile(const std::string& path, std::string& text, const wchar_t* refusalTitle);
// Creates the folders of the path, then writes the text (LF becomes CR LF).
// Refuses an empty name and database files inside a folder called "Basicdata".
bool WriteEventTextFile(const std::string& path, const std::string& text, const wchar_t* refusalTitle);
// The names in a folder, sorted, one a line; subfolders end with "/".
bool ListEventFolder(const std::string& path, std::string& names);
