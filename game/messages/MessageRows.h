#pragma once

#include <cstddef>

// One interface text: the Japanese text, which is also its key, and its English text.
struct Game_MessageRow {
  const wchar_t* key;
  const wchar_t* english;
};

extern const Game_MessageRow StartupMessageRows[];
extern const std::size_t StartupMessageRowCount;
extern const Game_MessageRow DataMessageRows[];
extern const std::size_t DataMessageRowCount;
