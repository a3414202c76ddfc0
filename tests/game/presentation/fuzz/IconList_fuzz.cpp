// libFuzzer driver of the icon list file ("BasicData/EncodedIconList.xxxxx"):
// each name it lists is a whole line in the icon folder, with a number the
// icon table holds, and the folder's name rule reads any name.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "presentation/IconListFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string list(reinterpret_cast<const char*>(data), size);
  const std::string folder = kIconFolder;
  for (const auto& [name, number] : ListedIcons(list)) {
    if (name.size() <= folder.size() || name.compare(0, folder.size(), folder) != 0) abort();
    if (name.find_first_of("\r\n") != std::string::npos) abort();
    if (number < 0 || number > 9999) abort();
  }
  for (size_t count : {3, 4}) {
    if (IconNumberAt(list, count) < 0 || (MatchesIconName(list, count) && list.size() != 8 + count)) abort();
  }
  return 0;
}
