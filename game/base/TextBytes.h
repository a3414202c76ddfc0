#pragma once

#include <string>

// The text functions that work on the bytes alone (no code page, no system
// call), which the native fuzzing build also links.

// Replaced text is not searched again; an empty search text changes nothing.
std::string ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement);
// Checks lead and continuation bytes only; null is false.
bool IsValidUtf8(const char* text);
// Width in half-width units: half-width katakana and forms count 1, every
// other multi-byte character 2, control bytes nothing.
int CountTextWidth(const char* text);

// Byte position of needle at or after start, or -1. Needles of 1 to 3 bytes
// are not matched inside control sequences; longer ones are.
int FindInCodedText(const std::string& text, const std::string& needle, int start);
// The visible text of internal-form text.
std::string StripTextCodes(const std::string& text);
// A UTF-8 text file's bytes as the game takes them: false unless valid
// UTF-8; a byte-order mark dropped, CR LF made LF.
bool DecodeUtf8TextFile(std::string& text);
