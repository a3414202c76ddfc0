/*
 * Splits the list text into icon paths and reads the number out of each name.
 */
#include "presentation/IconListFile.h"

#include <cctype>

// "icon0123.png" gives 123 for a count of 4 and 12 for 3; without a digit at the fifth character
// the result is 0.
int IconNumberAt(const std::string& name, size_t count) {
  int number = 0;
  for (size_t i = 4; i < name.size() && i < 4 + count && std::isdigit(static_cast<unsigned char>(name[i])); ++i)
    number = number * 10 + (name[i] - '0');
  return number;
}

// The characters between are not checked for digits.
bool MatchesIconName(const std::string& name, size_t count) {
  if (name.size() != 8 + count) return false;
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.compare(0, 4, "icon") == 0 && lower.compare(4 + count, 4, ".png") == 0;
}

std::vector<std::pair<std::string, int>> ListedIcons(const std::string& list) {
  std::vector<std::pair<std::string, int>> icons;
  std::string line;
  auto take = [&] {
    if (!line.empty()) icons.emplace_back(kIconFolder + line, IconNumberAt(line, 4));
    line.clear();
  };
  for (char c : list) {
    if (c == '\r') continue;
    if (c == '\n')
      take();
    else
      line += c;
  }
  // The last line may end without a line break.
  take();
  return icons;
}
