/*
 * Loads picture files into graphs, cuts them into parts and shares the result between pictures
 * through PictureImageCache. An entry is one index across parallel columns, found by file name and
 * requested divisions, and LoadPictureImage copies its handles and sizes into the picture. The
 * cache owns those handles, except capture graphs, which belong to the map state; images from
 * LoadPictureFilterImage belong to the picture alone. When entries are replaced, after a graphics
 * reset or for a single file, the pictures must be loaded again and then have their filters
 * redrawn, in that order.
 */
#include "presentation/PictureImages.h"

#include <algorithm>

#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Image/BaseImage.h"
#include "Image/ImageLoad.h"
#include "base/GameFiles.h"
#include "base/GameText.h"
#include "data/DataErrors.h"
#include "data/DataFiles.h"
#include "data/GameFileSource.h"
#include "data/MapState.h"
#include "messages/MessageTable.h"
#include "presentation/PictureEffects.h"
#include "presentation/PictureMovie.h"
#include "presentation/ScreenMask.h"
#include "presentation/TextCodes.h"

Game_PictureImageCache PictureImageCache;

namespace {

// Bits of the cache's movieFlags column, so that a picture served from the cache learns both facts
// without opening the file.
constexpr int32_t kMovieFlag = 1;
constexpr int32_t kLoopFlag = 2;

void ReportLoadError(const std::string& detail) {
  ShowDataError(GetMessageText(L"【ピクチャ表示】ファイル読み込みエラー"), detail);
}

void DeleteHandles(const std::vector<int32_t>& handles) {
  for (int32_t handle : handles)
    if (handle > 0) DeleteGraphHandle(handle);
}

// Changes only a to z; the bytes of multi-byte UTF-8 characters lie outside that range and pass
// through untouched.
std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A movie loads from its path: only Ogg Theora plays from memory, the
// system's players need a file (an archived one gets a temporary copy).
int CreateGraphFromFileImage(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (IsMovieFileName(path)) return LoadImageToGraphWithOptionsW(Utf8ToWide(path.c_str()), 1, 0, 0);
  return CreateGraphFromMemImage(bytes.data(), bytes.size(), nullptr, 0, 1, 0);
}

// Loads into an existing handle, so the pictures, parts and cache columns that refer to it need no
// update.
int RecreateGraphFromFileImage(const std::string& path, const std::vector<uint8_t>& bytes, int32_t graph) {
  if (IsMovieFileName(path)) return ReloadGraphFromFileW(Utf8ToWide(path.c_str()), graph, 0);
  return RecreateGraphFromMemImage(bytes.data(), bytes.size(), graph, nullptr, 0, 1, 0);
}

// Opens and decodes the file (a movie becomes a movie graph); -1 after reporting.
int LoadGraphFromDataFile(const std::string& name) {
  const std::string path = DataFolderPath(name);
  std::vector<uint8_t> bytes;
  bool inArchive = false;
  Game_FileReadResult why;
  if (!ReadGameFile(path, bytes, inArchive, &why)) {
    // An empty name and the error marker fail without a message; other names report why the file
    // could not be read.
    if (!name.empty() && name != "<<ERROR>>")
      ReportLoadError(UnreadFileText(why, path, inArchive, FormatMessageText(L"%s が見つかりません", path.c_str())));
    return -1;
  }
  const int graph = CreateGraphFromFileImage(path, bytes);
  // The bytes were read but gave no graph, so UnreadableImageText works out which step failed.
  if (graph < 0) ReportLoadError(UnreadableImageText(path));
  return graph;
}

// The division check: too many divisions fall back to one part (the caller
// keeps the requested divisions as the key).
void CheckDivisions(int& divisionsX, int& divisionsY, int width, int height) {
  // One axis that does not fit resets both: 10 x 2 divisions on an image 8 wide become 1 x 1.
  // Equality passes and gives parts of one pixel.
  if (divisionsX <= width && divisionsY <= height) return;
  ShowDataError(FormatMessageText(L"分割数が画像サイズより大きすぎます！ 横%d分割 縦%d分割  サイズX=%d Y=%d", divisionsX,
                                  divisionsY, width, height));
  divisionsX = divisionsY = 1;
}

// Other names in angle brackets yield -1, which LoadPictureImage treats as a failed load without a
// message.
int32_t CaptureGraph(const std::string& name) {
  if (name == "<SCREENSHOT>") return MapState.screenCaptureGraph;
  if (name == "<MAP_SCREENSHOT>") return MapState.mapCaptureGraph;
  return -1;
}

}  // namespace

// Repeats the load in stages to find the cause. A failed read or a failed decode gets its own
// text; if both succeed now, only making the graph can have failed, hence the hint at memory.
std::string UnreadableImageText(const std::string& path) {
  std::vector<uint8_t> bytes;
  bool inArchive = false;
  Game_FileReadResult why;
  if (!ReadGameFile(path, bytes, inArchive, &why))
    return UnreadFileText(why, path, inArchive, FormatMessageText(L"%s が見つかりません", path.c_str()));
  BASEIMAGE image{};
  if (BaseImage_LoadWithDefaultParam(nullptr, bytes.data(), bytes.size(), 1, 0, 0, 0, &image, nullptr, nullptr) != 0)
    return FormatMessageText(L"%s は画像として読み込めませんでした。ファイルが破損しているか、読めない形式です。", path.c_str());
  // The decoded image served only as a test and would leak if it were not released.
  BaseImage_Release(&image);
  return FormatMessageText(L"%s を読み込みましたが画像データにできませんでした。メモリ不足の疑いがあります。", path.c_str());
}

void LoadPictureImageAgain(Game_Picture& picture) {
  // A window frame loads in 3 x 3 parts and keeps its size in the divisions.
  const int keptX = picture.divisionsX, keptY = picture.divisionsY, keptShape = picture.shapeKind;
  if (!picture.isWindowPicture) {
    LoadPictureImage(picture, picture.fileName, keptX, keptY);
    return;
  }
  LoadPictureImage(picture, picture.fileName, 3, 3);
  // LoadPictureImage has just written 3 x 3 and shape -1 into these fields, so the window's own
  // size and shape are put back.
  picture.divisionsX = keptX, picture.divisionsY = keptY;
  picture.shapeKind = keptShape;
}

// Parts come row by row, so column c of row r has index r * columns + c. Fewer than one column or
// row gives an empty list.
std::vector<int32_t> DerivePictureParts(int32_t graph, int columns, int rows, int width, int height) {
  std::vector<int32_t> parts;
  if (columns < 1 || rows < 1) return parts;
  // Part sizes round down, while the offsets multiply before dividing and so spread the remainder.
  // A width of 11 in 3 columns gives parts 3 wide at 0, 3 and 7.
  const int partWidth = width / columns, partHeight = height / rows;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      parts.push_back(DeriveGraphFromRect(c * width / columns, r * height / rows, partWidth, partHeight, graph));
  return parts;
}

// Pictures still holding these handles are not informed, so a caller has to drop or reload such
// pictures.
void Game_PictureImageCache::Remove(size_t entry) {
  DeleteHandles(partHandleLists[entry]);
  // Capture graphs belong to the map state.
  if (names[entry].empty() || names[entry][0] != '<') DeleteHandles({graphHandles[entry]});
  // The columns are matched by index alone: each of them must lose the same position, and a column
  // added to the cache has to be erased here as well.
  const auto at = [entry](auto& column) { column.erase(column.begin() + static_cast<std::ptrdiff_t>(entry)); };
  at(names), at(requestedDivisionsX), at(requestedDivisionsY), at(graphHandles), at(partHandleLists);
  at(partWidths), at(partHeights), at(imageWidths), at(imageHeights), at(movieFlags);
}

// Going from the back means no remaining entry has to move.
void Game_PictureImageCache::DropAll() {
  while (Count() > 0) Remove(Count() - 1);
}

void Game_PictureList::Clear(bool dropImages) {
  // The pictures go first, so none is left in the list with a handle that DropAll deletes.
  pictures.clear();
  indexedCount = 0;
  numberIndex.fill(0);
  if (dropImages) PictureImageCache.DropAll();
}

bool LoadPictureImage(Game_Picture& picture, const std::string& name, int divisionsX, int divisionsY) {
  Game_PictureImageCache& cache = PictureImageCache;
  size_t entry = 0;
  // The key holds the requested divisions, so the same file cut differently gets its own entry and
  // its own graph.
  while (entry < cache.Count() && !(cache.names[entry] == name && cache.requestedDivisionsX[entry] == divisionsX &&
                                    cache.requestedDivisionsY[entry] == divisionsY))
    ++entry;
  int usedX = divisionsX, usedY = divisionsY;
  if (entry == cache.Count()) {
    const bool capture = !name.empty() && name[0] == '<';
    const int32_t graph = capture ? CaptureGraph(name) : LoadGraphFromDataFile(name);
    // Leaves before the picture or the cache is changed, so a failed load keeps the previous
    // image.
    if (graph < 0) return false;
    int width = 0, height = 0;
    GetGraphSizeInfo(graph, &width, &height);
    // Must come before the movieFlags column is filled below, which reads isMovie and movieLoops
    // from the picture.
    StartPictureMovie(picture, graph, name);
    CheckDivisions(usedX, usedY, width, height);
    // Divisions of 0 count as 1 for the size, while the part list stays empty.
    const int partWidth = width / std::max(1, usedX), partHeight = height / std::max(1, usedY);
    cache.names.push_back(name);
    // Stored as requested, not as corrected by CheckDivisions. The next request with the same
    // oversized divisions then finds this entry instead of loading the file and reporting again.
    cache.requestedDivisionsX.push_back(divisionsX);
    cache.requestedDivisionsY.push_back(divisionsY);
    cache.graphHandles.push_back(graph);
    cache.partHandleLists.push_back(
        usedX > 0 && usedY > 0 ? DerivePictureParts(graph, usedX, usedY, width, height) : std::vector<int32_t>());
    cache.partWidths.push_back(partWidth);
    cache.partHeights.push_back(partHeight);
    cache.imageWidths.push_back(width);
    cache.imageHeights.push_back(height);
    cache.movieFlags.push_back((picture.isMovie == 1 ? kMovieFlag : 0) | (picture.movieLoops == 1 ? kLoopFlag : 0));
  } else if (divisionsX > cache.imageWidths[entry] || divisionsY > cache.imageHeights[entry]) {
    // The entry fell back to one part when it was made.
    usedX = usedY = 1;
  }
  picture.graphHandle = cache.graphHandles[entry];
  // The old parts and part size are saved before the new ones overwrite them, so these assignments
  // cannot change places.
  picture.previousPartHandles = picture.partHandles;
  picture.partHandles = cache.partHandleLists[entry];
  picture.previousPartWidth = picture.partWidth;
  picture.previousPartHeight = picture.partHeight;
  picture.imageWidth = cache.imageWidths[entry];
  picture.imageHeight = cache.imageHeights[entry];
  picture.partWidth = cache.partWidths[entry];
  picture.partHeight = cache.partHeights[entry];
  picture.isMovie = cache.movieFlags[entry] & kMovieFlag;
  picture.movieLoops = (cache.movieFlags[entry] & kLoopFlag) ? 1 : 0;
  // Marks the picture as an image instead of a shape; ApplyPictureFilter refuses values of 0 and
  // above.
  picture.shapeKind = -1;
  picture.shapeFilled = 1;
  picture.divisionsX = usedX;
  picture.divisionsY = usedY;
  return true;
}

// Goes past the cache: the graph and parts are new handles that the picture has to delete itself.
// On failure the picture is unchanged.
bool LoadPictureFilterImage(Game_Picture& picture, const std::string& name, int divisionsX, int divisionsY) {
  if (!name.empty() && name[0] == '<') return false;
  // Filters write colours that a palette image cannot keep.
  const int keptPalettes = Graphics_Image_CreateSettings.noPaletteTextures;
  SetGraphCreateSwitchC(0);
  const int32_t graph = LoadGraphFromDataFile(name);
  // The switch has the opposite sense of the saved setting, hence the inversion. It is set back
  // before the result is tested, so a failed load does not leave it changed.
  SetGraphCreateSwitchC(keptPalettes ? 0 : 1);
  if (graph < 0) return false;
  int width = 0, height = 0;
  GetGraphSizeInfo(graph, &width, &height);
  CheckDivisions(divisionsX, divisionsY, width, height);
  picture.graphHandle = graph;
  picture.imageWidth = width;
  picture.imageHeight = height;
  picture.partWidth = width / std::max(1, divisionsX);
  picture.partHeight = height / std::max(1, divisionsY);
  picture.partHandles = divisionsX > 0 && divisionsY > 0
                            ? DerivePictureParts(graph, divisionsX, divisionsY, width, height)
                            : std::vector<int32_t>();
  picture.isMovie = IsMovieFileName(name) ? 1 : 0;
  return true;
}

void ReloadPictureImages(Game_GraphicsRestoreMode mode) {
  Game_PictureImageCache& cache = PictureImageCache;
  for (size_t entry = 0; entry < cache.Count(); ++entry) {
    const std::string& name = cache.names[entry];
    if (!name.empty() && name[0] == '<') continue;
    std::vector<uint8_t> bytes;
    bool inArchive = false;
    const std::string path = DataFolderPath(name);
    if (!ReadGameFile(path, bytes, inArchive)) continue;
    // The handles survive in this mode, so the pixels are loaded into them and the sizes and parts
    // stay valid.
    if (mode == Game_RestoreSameHandles) {
      RecreateGraphFromFileImage(path, bytes, cache.graphHandles[entry]);
      continue;
    }
    DeleteHandles(cache.partHandleLists[entry]);
    DeleteHandles({cache.graphHandles[entry]});
    const int32_t graph = CreateGraphFromFileImage(path, bytes);
    // A failed load still fills its place with -1, zero sizes and no parts, which keeps the
    // columns aligned.
    cache.graphHandles[entry] = graph;
    int width = 0, height = 0;
    if (graph >= 0) GetGraphSizeInfo(graph, &width, &height);
    int x = cache.requestedDivisionsX[entry], y = cache.requestedDivisionsY[entry];
    // The same fallback as CheckDivisions, but without showing the error again.
    if (x > width || y > height) x = y = 1;
    cache.imageWidths[entry] = width;
    cache.imageHeights[entry] = height;
    cache.partWidths[entry] = width / std::max(1, x);
    cache.partHeights[entry] = height / std::max(1, y);
    cache.partHandleLists[entry] =
        graph >= 0 && x > 0 && y > 0 ? DerivePictureParts(graph, x, y, width, height)
                                     : std::vector<int32_t>();
  }
  // Has to precede the loop over the pictures, which compares and copies the capture handles.
  MapState.RestoreCaptures();
  for (Game_Picture& picture : PictureList.pictures) {
    if (picture.moviePosition >= 0) picture.movieRestorePending = 1;
    if (mode == Game_RestoreNewHandles && !picture.fileName.empty() && picture.fileName[0] != '<') {
      if (picture.filterImage != -1) {
        // The filter image died with the old screen; the shared image comes back below.
        picture.filterImage = -1;
        picture.sharedGraphHandle = -1;
      }
      // Looks up the cache entry refreshed above and gives the picture its new handles.
      LoadPictureImageAgain(picture);
    }
    // Kind 1 is the map capture. The value chosen for a picture without a capture is never used,
    // because the next test demands a kind of 1 or more.
    const int32_t capture = picture.captureKind == 1 ? MapState.mapCaptureGraph : MapState.screenCaptureGraph;
    // A capture whose graph could not be kept has a new one after a reset too.
    if (picture.captureKind >= 1 && (mode == Game_RestoreNewHandles || picture.graphHandle != capture)) {
      picture.graphHandle = capture;
      picture.partHandles = DerivePictureParts(picture.graphHandle, picture.divisionsX, picture.divisionsY,
                                               picture.partWidth * picture.divisionsX,
                                               picture.partHeight * picture.divisionsY);
    }
    // Both modes: a reset loses drawable graphs, so the filters are drawn again.
    ReapplyPictureFilters(picture);
  }
  ReloadScreenMasks();
}

void PurgeUnusedPictureGraphics() {
  Game_PictureState& state = PictureState;
  for (const auto& candidate : state.purgeCandidates) {
    const std::string& name = candidate.first;
    // The picture being released may still be in the list with this name, so it does not count as
    // a user. Any other picture with the name keeps the image.
    const auto releaser = state.releasingPicture.find(name);
    const bool inUse = std::any_of(PictureList.pictures.begin(), PictureList.pictures.end(), [&](const Game_Picture& p) {
      return p.fileName == name && (releaser == state.releasingPicture.end() || p.pictureNumber != releaser->second);
    });
    if (inUse) continue;
    Game_PictureImageCache& cache = PictureImageCache;
    // After a removal the next entry has moved to the same index, so only a kept entry advances.
    // The loop runs to the end because one file may have entries with several divisions.
    for (size_t entry = 0; entry < cache.Count();) {
      if (cache.names[entry] == name)
        cache.Remove(entry);
      else
        ++entry;
    }
  }
  state.purgeCandidates.clear();
  state.releasingPicture.clear();
}

void ReloadPicturesOfFile(std::string name) {
  const std::string upper = UpperAscii(name);
  Game_PictureImageCache& cache = PictureImageCache;
  // Every division variant has to go before the pictures are loaded, otherwise LoadPictureImage
  // would find the old image in the cache. Names match regardless of ASCII case.
  for (size_t entry = 0; entry < cache.Count();) {
    if (UpperAscii(cache.names[entry]) == upper)
      cache.Remove(entry);
    else
      ++entry;
  }
  for (Game_Picture& picture : PictureList.pictures) {
    if (UpperAscii(picture.fileName) != upper) continue;
    // The shared handles were deleted with the cache entries, so the private image is removed here
    // without going back to them. The -1 then keeps ReapplyPictureFilters from restoring them.
    if (picture.filterImage != -1) {
      DeleteHandles(picture.partHandles);
      DeleteHandles({picture.filterImage});
      picture.filterImage = -1;
    }
    LoadPictureImageAgain(picture);
    ReapplyPictureFilters(picture);
  }
}

namespace {

// The text codes' "\pic[" reads picture names through this.
const bool kPictureNameLookupInstalled = (Game_PictureFileNameLookup = GetPictureFileName, true);

}  // namespace

std::string GetPictureFileName(int32_t number) {
  const Game_Picture* picture = PictureList.Find(number);
  if (!picture) return "<<NotFound>>";
  const std::string& text = picture->isStringPicture ? picture->textContext.sourceText : picture->fileName;
  // Cuts at the first zero character and returns the whole text if there is none.
  return text.substr(0, text.find('\0'));
}
