#pragma once

#include <cstdint>
#include <vector>

// The icons of the text codes "\i[" and "\iS[", by number 0-9,999.
struct Game_IconList {
  // 0 = no icon; grows to the highest loaded number + 1.
  std::vector<int32_t> iconHandles;
  std::vector<int32_t> iconWidths;
  std::vector<int32_t> iconHeights;
};

extern Game_IconList IconList;

// Frees every icon, then loads those "BasicData/EncodedIconList.xxxxx" names,
// or, without that file, "icon???.png" and "icon????.png" (above 999) of the
// BasicData folder.
void LoadIconList();
