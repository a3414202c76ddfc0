#pragma once

#include <cstdint>
#include <set>
#include <string>

// The test-play debug text the debug window shows: bytes in the game data's
// code page, lines ending in CR LF. Every writer appends through here and
// asks the window for a refresh.
extern std::string Game_DebugText;
// 1 while the debug window exists.
extern int32_t Game_DebugWindowOpen;
// Set by every append; the next drawn frame shows the text and clears it.
extern int32_t Game_DebugRefreshRequest;
// Closes the debug window, so that a restarted game does not find it. The
// window lives above this area and points it at itself when it opens.
extern void (*Game_CloseDebugWindow)();

// The locale names of the basic data's code-page setting, for the data text.
extern const char* const DataLocaleNames[7];
// The locale of the basic data's code-page setting.
const char* DataTextLocale();
// Appends UTF-8 text converted to the data code page, without a line end.
void AppendDebugPiece(const std::string& text);
// Appends a UTF-8 line and CR LF.
void AppendDebugLine(const std::string& line);
// The same, only while the debug window is open (the event writers).
void AppendDebugLineIfOpen(const std::string& line);

// Every internal-form backslash (bytes 1 2 1) becomes one "\"; other bytes stay.
std::string DecodeBackslashEscapes(const std::string& text);
// The last `limit` bytes of the debug text, escapes decoded, for the window.
std::string DebugTextTail(const std::string& text, size_t limit = 2000);
// The text written to "DebugLog.txt" before the text-mode write: CR LF as LF,
// escapes decoded.
std::string DebugLogFileText(const std::string& text);

// Test-play tools the debug-text command feeds.
extern std::set<int32_t> Game_WatchedPictures;
extern std::set<int32_t> Game_WatchedVariables;
