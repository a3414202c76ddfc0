#include "presentation/IconList.h"

#include <cctype>
#include <filesystem>
#include <string>
#include <utility>

#include "Graphics/GraphicsHandle.h"
#include "data/GameFileSource.h"
#include "presentation/GameFonts.h"
#include "presentation/GraphicCache.h"

Game_IconList IconList;

namespace {

constexpr int kIconCount = 10000;
const std::string kFolder = "BasicData/";

// The number of "iconNNNN...": the digits from the fifth character on.
int NumberAt(const std::string& name, size_t count) {
  int number = 0;
  for (size_t i = 4; i < name.size() && i < 4 + count && std::isdigit(static_cast<unsigned char>(name[i])); ++i)
    number = number * 10 + (name[i] - '0');
  return number;
}

// "icon" + count characters + ".png", letters in any case.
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
    if (!line.empty()) icons.emplace_back(kFolder + line, NumberAt(line, 4));
    line.clear();
  };
  for (char c : list) {
    if (c == '\r') continue;
    if (c == '\n')
      take();
    else
      line += c;
  }
  take();
  return icons;
}

std::vector<std::pair<std::string, int>> FolderIcons() {
  std::vector<std::pair<std::string, int>> three, four;
  std::error_code error;
  for (const auto& file : std::filesystem::directory_iterator(DataFolderPath(kFolder), error)) {
    const std::string name = file.path().filename().u8string();
    if (MatchesIconName(name, 3)) three.emplace_back(kFolder + name, NumberAt(name, 3));
    // Four digits only past 999, so icon012.png wins over icon0012.png.
    if (MatchesIconName(name, 4) && NumberAt(name, 4) > 999) four.emplace_back(kFolder + name, NumberAt(name, 4));
  }
  three.insert(three.end(), four.begin(), four.end());
  return three;
}

}  // namespace

void LoadIconList() {
  Game_IconList& icons = IconList;
  ResetFontCache();
  for (int32_t handle : icons.iconHandles)
    if (handle > 0) DeleteGraphHandle(handle);
  icons.iconHandles.clear();
  icons.iconWidths.assign(kIconCount, 0);
  icons.iconHeights.assign(kIconCount, 0);
  std::vector<uint8_t> list;
  bool inArchive = false;
  const auto entries = ReadGameFile(DataFolderPath(kFolder + "EncodedIconList.xxxxx"), list, inArchive)
                           ? ListedIcons(std::string(list.begin(), list.end()))
                           : FolderIcons();
  for (const auto& [name, number] : entries) {
    if (number < 0 || number >= kIconCount) continue;
    const int handle = LoadDividedGraphic(1, 1, nullptr, true, name);
    if (handle == -1) continue;
    if (icons.iconHandles.size() <= static_cast<size_t>(number)) icons.iconHandles.resize(number + 1, 0);
    // A later file of the same number replaces the earlier one.
    if (icons.iconHandles[number] > 0) DeleteGraphHandle(icons.iconHandles[number]);
    icons.iconHandles[number] = handle;
    GetGraphSizeInfo(handle, &icons.iconWidths[number], &icons.iconHeights[number]);
  }
}
