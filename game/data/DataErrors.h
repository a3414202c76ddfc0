#pragma once

#include <string>
#include <vector>

// How the data layer shows what went wrong. The start-up points these at its
// message box and at the in-game error window; until then the texts are kept
// in DataErrorTexts, so the loaders work (and are tested) without a window.
using Game_MessageBoxSink = void (*)(const std::string& text, const std::string& caption);
// The error window gets the message and its detail; it adds the location.
using Game_ErrorWindowSink = void (*)(const std::string& text, const std::string& detail);
extern Game_MessageBoxSink ShowDataMessageBox;
extern Game_ErrorWindowSink ShowDataErrorSink;
void ShowDataError(const std::string& text, const std::string& detail = "");

// Every text the default sinks received, oldest first (a detail on a line
// of its own).
extern std::vector<std::string> DataErrorTexts;

// The texts of the last error the error window showed (text 1, 2 and 3
// joined by "\n"); a system string of the events reads it.
extern std::string LastErrorText;

// A path as a message shows it, with the system's one separator: the game's
// own paths mix backslashes and slashes.
std::string PathInMessage(std::string path);

// The UI text of key, filled printf-style (UTF-8).
std::string FormatMessageText(const wchar_t* key, ...);
// first, then second and third on lines of their own when not empty.
std::string JoinErrorTexts(const std::string& first, const std::string& second, const std::string& third);
