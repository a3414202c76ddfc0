#pragma once

#include <cstdint>
#include <string>

// Turns a source text into the internal form: value codes ("\v[", "\s[",
// "\self[", "\cself[", "\sys[", "\sysS[", database codes, "\pic[") become
// their values, display codes ("\c[2]", "\f[24]", "<C>", "\E", "\\" ...)
// escape sequences, carriage returns are dropped. With variablesOnly only the
// value codes but "\pic[" are converted. messageMode frames the text with
// prefix and suffix; atLine takes a first line "@n" into system variable 0.
// Malformed codes are reported and converted as far as they go.
std::string ParseTextCodes(std::string text, int eventId, int commonEventId, int mapId, bool variablesOnly = false,
                           bool messageMode = false, const std::string* prefix = nullptr,
                           const std::string* suffix = nullptr, bool atLine = false);

// The file name picture number shows; set by the pictures. Unset, or when
// there is no such picture: "<<NotFound>>".
extern std::string (*Game_PictureFileNameLookup)(int number);

// The variables the value codes read and the "@n" line writes. The variables
// live above this area and register them; without them values read as 0 or
// empty.
struct Game_TextCodeVariables {
  int32_t (*getInteger)(int32_t id, int32_t eventId, int32_t mapId);
  std::string (*getString)(int32_t id);
  void (*setInteger)(int32_t id, int32_t value);
};
extern Game_TextCodeVariables TextCodeVariables;
