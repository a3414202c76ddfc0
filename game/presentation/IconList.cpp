/*
 * Fills a table of icon images indexed by icon number. The names come from the list file or, when
 * that cannot be read, from a scan of the folder; both give pairs of path and number, so
 * LoadIconList handles them in one loop. Reloading first deletes the handles of the previous load.
 */
#include "presentation/IconList.h"

#include <filesystem>
#include <string>
#include <utility>

#include "Graphics/GraphicsHandle.h"
#include "data/GameFileSource.h"
#include "presentation/GameFonts.h"
#include "presentation/GraphicCache.h"
#include "presentation/IconListFile.h"

Game_IconList IconList;

namespace {

constexpr int kIconCount = 10000;
// With the error code given, a folder that cannot be opened yields an empty result instead of an
// exception.
std::vector<std::pair<std::string, int>> FolderIcons() {
  std::vector<std::pair<std::string, int>> three, four;
  std::error_code error;
  for (const auto& file : std::filesystem::directory_iterator(DataFolderPath(kIconFolder), error)) {
    const std::string name = file.path().filename().u8string();
    if (MatchesIconName(name, 3)) three.emplace_back(kIconFolder + name, IconNumberAt(name, 3));
    // Four digits only past 999, so icon012.png wins over icon0012.png.
    if (MatchesIconName(name, 4) && IconNumberAt(name, 4) > 999) four.emplace_back(kIconFolder + name, IconNumberAt(name, 4));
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
  // The sizes get all 10000 slots at once, unlike the handles, so an index valid here can lie past
  // the end of iconHandles.
  icons.iconWidths.assign(kIconCount, 0);
  icons.iconHeights.assign(kIconCount, 0);
  std::vector<uint8_t> list;
  bool inArchive = false;
  const auto entries = ReadGameFile(DataFolderPath(std::string(kIconFolder) + "EncodedIconList.xxxxx"), list, inArchive)
                           ? ListedIcons(std::string(list.begin(), list.end()))
                           : FolderIcons();
  for (const auto& [name, number] : entries) {
    if (number < 0 || number >= kIconCount) continue;
    const int handle = LoadDividedGraphic(1, 1, nullptr, true, name);
    // The load was quiet, so a listed file that is missing is skipped without a message.
    if (handle == -1) continue;
    // Number 57 on an empty table makes 58 slots, the gaps holding 0.
    if (icons.iconHandles.size() <= static_cast<size_t>(number)) icons.iconHandles.resize(number + 1, 0);
    // A later file of the same number replaces the earlier one.
    if (icons.iconHandles[number] > 0) DeleteGraphHandle(icons.iconHandles[number]);
    icons.iconHandles[number] = handle;
    GetGraphSizeInfo(handle, &icons.iconWidths[number], &icons.iconHeights[number]);
  }
}
