/*
 * Collects test-play debug output in one growing byte string and derives the forms shown in a
 * window or written to a log. Appends convert UTF-8 to the data locale and raise the refresh
 * request. Backslash escapes are not decoded on the way in, only when a tail or log text is made
 * from the string.
 */
#include "data/DebugText.h"

#include "base/GameText.h"
#include "data/BasicData.h"

std::string Game_DebugText;
int32_t Game_DebugWindowOpen = 0;
int32_t Game_DebugRefreshRequest = 0;
void (*Game_CloseDebugWindow)() = [] { Game_DebugWindowOpen = 0; };
std::set<int32_t> Game_WatchedPictures;
std::set<int32_t> Game_WatchedVariables;

const char* const DataLocaleNames[7] = {"jpn_jpn.932",  "jpn_jpn.932",  "KOR_KOR.949", "cht_hkg.950",
                                        "chs_chn.936",  "ENU_USA.1252", "DEU_DEU.1252"};

// A setting of 7 or more lies past the table and falls back to entry 0.
const char* DataTextLocale() { return DataLocaleNames[BasicData.codePageIndex < 7 ? BasicData.codePageIndex : 0]; }

void AppendDebugPiece(const std::string& text) {
  Game_DebugText += Utf8ToDataText(text.c_str(), DataTextLocale());
  Game_DebugRefreshRequest = 1;
}

// The line end is plain ASCII, so it is added without conversion.
void AppendDebugLine(const std::string& line) {
  AppendDebugPiece(line);
  Game_DebugText += "\r\n";
}

void AppendDebugLineIfOpen(const std::string& line) {
  if (Game_DebugWindowOpen == 1) AppendDebugLine(line);
}

// Scans left to right and skips a whole match, so bytes 1 2 1 2 1 become "\" followed by bytes 2
// 1.
std::string DecodeBackslashEscapes(const std::string& text) {
  static const std::string kEscape = "\x01\x02\x01";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, kEscape.size(), kEscape) == 0) {
      out += '\\';
      i += kEscape.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// The cut comes before decoding, so the limit counts stored bytes: a 2000-byte tail holding one
// escape comes out 1998 bytes long.
std::string DebugTextTail(const std::string& text, size_t limit) {
  return DecodeBackslashEscapes(text.size() > limit ? text.substr(text.size() - limit) : text);
}

// Replacing CR LF until none is left turns any run of CRs before an LF into
// the LF alone; one pass does the same.
std::string DebugLogFileText(const std::string& text) {
  std::string lines;
  lines.reserve(text.size());
  for (char c : text) {
    // CRs are copied first and taken back once an LF arrives, so a CR with no LF after it stays.
    if (c == '\n')
      while (!lines.empty() && lines.back() == '\r') lines.pop_back();
    lines += c;
  }
  return DecodeBackslashEscapes(lines);
}
