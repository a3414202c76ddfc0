/*
 * Loads images from the game data, cuts them into equal parts and keeps their handles in one
 * shared cache. LoadGraphic and CachedWholeGraphic both add entries through AddEntry, and
 * indexByName leads from a name to its place in entries, partsAcross and partsDown, which
 * therefore grow together. ReLoadGraphic reads the cached names again and rebuilds their images
 * with the stored part counts, while ClearGraphicCache deletes the handles and forgets the names.
 * LoadDividedGraphic bypasses the cache and leaves its handles to the caller.
 */
#include "presentation/GraphicCache.h"

#include <algorithm>

#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "base/EventLocation.h"
#include "base/GameFiles.h"
#include "base/GameSettings.h"
#include "data/DataErrors.h"
#include "data/DataFiles.h"
#include "data/GameFileSource.h"
#include "messages/MessageTable.h"

Game_GraphicCache GraphicCache;

namespace {

// Multiplying before dividing spreads a remainder over the starts: a width of 100 cut in 3 starts
// parts at 0, 33 and 66, each 33 wide. A count of 0 or less runs no inner step, so nothing is
// divided by it.
void AppendParts(std::vector<int32_t>& handles, int whole, int across, int down) {
  int width = 0, height = 0;
  GetGraphSizeInfo(whole, &width, &height);
  for (int r = 0; r < down; ++r)
    for (int c = 0; c < across; ++c)
      handles.push_back(DeriveGraphFromRect(c * width / across, r * height / down, width / across, height / down, whole));
}

int CreateFromFile(const std::vector<uint8_t>& bytes) {
  return CreateGraphFromMemImage(bytes.data(), bytes.size(), nullptr, 0, 1, 0);
}

// NoFile and Damaged come from the read; NoImage means the bytes were read but gave no image, or
// the part size was unusable.
enum class Added { Yes, NoFile, Damaged, NoImage };

// Reads `name` and appends its entry, cut as LoadGraphic says.
Added AddEntry(int acrossOrWidth, int downOrHeight, int sizeMode, const std::string& name, bool& inArchive) {
  Game_GraphicCache& cache = GraphicCache;
  std::vector<uint8_t> bytes;
  Game_FileReadResult why;
  if (!ReadGameFile(DataFolderPath(name), bytes, inArchive, &why))
    return why == Game_FileReadResult::Damaged ? Added::Damaged : Added::NoFile;
  const int whole = CreateFromFile(bytes);
  int width = 0, height = 0;
  if (whole >= 0) GetGraphSizeInfo(whole, &width, &height);
  // A part size below 1 would divide by zero.
  if (whole < 0 || (sizeMode == 1 && (acrossOrWidth < 1 || downOrHeight < 1))) {
    // The image may exist even though the part size is refused; no entry holds its handle yet, so
    // it has to be deleted here.
    if (whole >= 0) DeleteGraphHandle(whole);
    return Added::NoImage;
  }
  // With sizeMode 1, a 320 x 240 image and parts of 32 x 48 give 10 across and 5 down; otherwise
  // the values already are the counts.
  const int across = sizeMode == 1 ? width / acrossOrWidth : acrossOrWidth;
  const int down = sizeMode == 1 ? height / downOrHeight : downOrHeight;
  // Taken before the push_back calls below, so the size equals the position the new entry will
  // get.
  cache.indexByName[name] = static_cast<int32_t>(cache.entries.size());
  cache.partsAcross.push_back(across);
  cache.partsDown.push_back(down);
  // Slot 0 is the whole image and the parts start at 1, so 10 x 5 parts make 51 handles.
  std::vector<int32_t> handles{whole};
  AppendParts(handles, whole, across, down);
  cache.entries.push_back(std::move(handles));
  return Added::Yes;
}

}  // namespace

// The first load of a name fixes its cut: a later call with other counts returns true and leaves
// the entry as it is. An empty name also returns true but gets no entry.
bool LoadGraphic(int acrossOrWidth, int downOrHeight, int sizeMode, const std::string& name) {
  Game_GraphicCache& cache = GraphicCache;
  if (cache.indexByName.count(name) || name.empty()) return true;
  // The text renderer asks again every frame; one report per name is enough.
  if (cache.failedNames.count(name)) return false;
  bool inArchive = false;
  const Added added = AddEntry(acrossOrWidth, downOrHeight, sizeMode, name, inArchive);
  if (added == Added::Yes) return true;
  // Stays set until ClearGraphicCache, although a later success of CachedWholeGraphic makes the
  // name count as cached, because indexByName is checked first.
  cache.failedNames.insert(name);
  if (added == Added::NoFile || added == Added::Damaged) {
    const std::string path = DataFolderPath(name);
    ShowDataError(JoinErrorTexts(GetMessageText(L"■LoadGraphic error:以下のファイルが見つかりません"),
                         added == Added::Damaged ? DamagedFileText(path, inArchive)
                                                 : FormatMessageText(L"■エラー:「%s」が見つかりません\n", path.c_str()),
                         GetMessageText(L"ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります")));
  } else if (IsMovieFileName(name)) {
    ShowDataError(JoinErrorTexts(GetMessageText(L"■LoadGraphic error:動画ファイルは読み込めません"), name, ""));
  } else {
    ShowDataError(JoinErrorTexts(GetMessageText(L"【アクセスエラー】ファイルにアクセスできませんでした。 "),
                         GetMessageText(L"WindowsVistaの場合「管理者として実行」でゲームを起動することで問題が解消されます。"),
                         name));
  }
  return false;
}

// An entry cut into parts serves as well, since its slot 0 is the whole image. A failure is not
// put in failedNames, so the next call reads the file again.
int CachedWholeGraphic(const std::string& name) {
  Game_GraphicCache& cache = GraphicCache;
  if (name.empty()) return -1;
  auto found = cache.indexByName.find(name);
  if (found == cache.indexByName.end()) {
    bool inArchive = false;
    if (AddEntry(1, 1, 0, name, inArchive) != Added::Yes) return -1;
    // AddEntry has just inserted the name, while `found` still is the end iterator from before.
    found = cache.indexByName.find(name);
  }
  return cache.entries[found->second][0];
}

bool ClearGraphicCache() {
  Game_GraphicCache& cache = GraphicCache;
  for (const std::vector<int32_t>& handles : cache.entries)
    for (int32_t handle : handles)
      if (handle >= 0) DeleteGraphHandle(handle);
  // The fresh object also empties failedNames, so missing files are tried and reported again.
  cache = Game_GraphicCache();
  return true;
}

// Goes through the entries in name order and stops at the first unreadable file, leaving that
// entry and the later ones untouched.
bool ReLoadGraphic(int mode) {
  Game_GraphicCache& cache = GraphicCache;
  for (const auto& [name, index] : cache.indexByName) {
    const std::string path = DataFolderPath(name);
    std::vector<uint8_t> bytes;
    bool inArchive = false;
    Game_FileReadResult why;
    if (!ReadGameFile(path, bytes, inArchive, &why)) {
      // Only logged: this runs inside the device restore, where a window
      // would pump messages and flip.
      if (!name.empty())
        AppendErrorLog(JoinErrorTexts(UnreadFileText(why, path, inArchive,
                                                     FormatMessageText(L"■ReLoadGraphic error:ファイル %s が見つかりません\n%s",
                                                                       path.c_str(), name.c_str())),
                              GetMessageText(L"ファイル読み込みエラー"), "")
                           .c_str());
      return false;
    }
    std::vector<int32_t>& handles = cache.entries[index];
    // The handle values in the entry stay the same here, so copies that callers took keep their
    // numbers.
    if (mode == Game_RestoreSameHandles && !handles.empty()) {
      RecreateGraphFromMemImage(bytes.data(), bytes.size(), handles[0], nullptr, 0, 1, 0);
    } else if (mode == Game_RestoreNewHandles) {
      // The entry keeps its index but gets new handle values, so copies taken earlier must be
      // fetched again.
      for (int32_t handle : handles)
        if (handle >= 0) DeleteGraphHandle(handle);
      handles.clear();
      const int whole = CreateFromFile(bytes);
      handles.push_back(whole);
      AppendParts(handles, whole, cache.partsAcross[index], cache.partsDown[index]);
    }
  }
  return true;
}

// With a 1 x 1 cut, or when the file cannot be read, partsOut is left unchanged. `quiet` silences
// the report of an unreadable file, not that of bytes that give no image.
int LoadDividedGraphic(int across, int down, std::vector<int32_t>* partsOut, bool quiet, const std::string& name) {
  if (name.empty()) return -1;
  const std::string path = DataFolderPath(name);
  std::vector<uint8_t> bytes;
  bool inArchive = false;
  Game_FileReadResult why;
  if (!ReadGameFile(path, bytes, inArchive, &why)) {
    if (!quiet)
      ShowDataError(JoinErrorTexts(UnreadFileText(why, path, inArchive,
                                                  FormatMessageText(L"■ファイル %s (分割 %d,%d)が見つかりません\n", path.c_str(),
                                                                    across, down)),
                           GetMessageText(L"ファイル読み込みエラー"), ""));
    return -1;
  }
  const int whole = CreateFromFile(bytes);
  if (whole < 0)
    ShowDataError(JoinErrorTexts(FormatMessageText(L"【ERROR】 ファイル[ %s ]が正常に読み込めませんでした。", name.c_str()), "",
                         BuildErrorLocationText()));
  if (partsOut && (across > 1 || down > 1)) {
    partsOut->assign(1, whole);
    // Without an image or with a count below 1, the list is padded with -1 to its expected length,
    // so 3 x 2 parts still give 7 slots to index.
    if (whole >= 0 && across > 0 && down > 0)
      AppendParts(*partsOut, whole, across, down);
    else
      partsOut->resize(1 + static_cast<size_t>(std::max(across, 0)) * std::max(down, 0), -1);
  }
  return whole;
}
