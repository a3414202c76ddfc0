/*
 * Chooses the font faces and keeps created font handles in tables by slot, edge, style and size.
 * GetCachedFont creates a font if its entry is 0, and CachedFontHandle only looks it up, so the
 * first must run before the second. Changing a face or creating many fonts goes through
 * ResetFontCache, which empties all the tables; handles should therefore be looked up again rather
 * than kept. After a load, RestoreSavedFontFaces selects the basic faces and then applies the
 * saved ones.
 */
#include "presentation/GameFonts.h"

#include <algorithm>

#include "Font/Font.h"
#include "Windows/FontWin.h"
#include "base/GameSettings.h"
#include "data/BasicData.h"
#include "data/DataErrors.h"
#include "data/MapState.h"
#include "data/SaveFiles.h"
#include "presentation/IconList.h"

Game_FontCache FontCache;
int32_t Game_FontZoom = 100;
int32_t Game_TextCodePage = 65001;
// Per slot: 1 when the requested face is installed, -1 when it is not, 0 when no name was given.
std::array<int32_t, 5> Game_FontSlotStates{};
int32_t Game_FontSizeSnap = 0;
int32_t Game_FontThickness = 5;

namespace {

// Ten edges times two styles. Slot 2, edge 3 and style 1 use table 2 * 20 + 3 * 2 + 1 = 47, and
// the highest index is 99.
constexpr int kTablesPerSlot = 20;
constexpr int kSlots = 5;
constexpr int kEdges = 10;
constexpr size_t kFreshTableSize = 500;
constexpr int kCreationsBeforeReset = 100;

struct LanguageFaces {
  std::vector<const char*> candidates;
  const char* fallback;
};

// By language setting 1 (or below) to 7.
const LanguageFaces kLanguageFaces[] = {
    {{"Meiryo"}, "MS UI Gothic"},
    {{"Malgun Gothic", "Batang", "Gulim"}, "Malgun Gothic"},
    {{"Microsoft JhengHei", "微軟正黑體", "PMingLiu", "新細明體"}, "Microsoft JhengHei"},
    {{"Microsoft YaHei", "黑体", "SimHei", "KaiTi", "楷体", "SimSun", "宋体", "SimSun-ExtB", "中易宋体"},
     "Microsoft YaHei"},
    {{"Arial", "Segoe UI", "Times New Roman", "MS Serif", "System"}, "Arial"},
    {{"Segoe UI", "Times New Roman", "MS Serif"}, "Arial"},
    {{"Segoe UI", "Times New Roman", "MS Serif"}, "Arial"},
};

// Slot 4 has its own field. The others share a vector that is filled from the basic data, and it
// is grown here if it holds fewer than four.
std::string& SlotFace(int slot) {
  Game_FontCache& cache = FontCache;
  if (slot == 4) return cache.slot4Face;
  if (cache.slotFaces.size() < 4) cache.slotFaces.resize(4);
  return cache.slotFaces[slot];
}

int Create(int slot, int size, int thickness, int type, int edge) {
  const int charSet = slot < 4 ? FontCache.slotCharSets[slot] : 7;
  return CreateFontToHandle(SlotFace(slot).c_str(), size, thickness, type, charSet, edge, 0, -1);
}

}  // namespace

// The library's fonts and the tables have to be reset together: a handle left in a table would
// still count as a created font.
void ResetFontCache() {
  Font_Reinitialize();
  for (std::vector<int32_t>& table : FontCache.sizeTables) table.assign(kFreshTableSize, 0);
  FontCache.createdCount = 0;
}

void SelectFontFaces() {
  Game_FontCache& cache = FontCache;
  cache.slotFaces.assign(BasicData.fontNames.begin(), BasicData.fontNames.end());
  Font_SetDefaultSize(10);
  Font_SetDefaultThickness(5);
  const int language = BasicData.byteSettings[Game_ByteFontLanguage] % 100;
  if (language <= 7) {
    // Settings of 1 or below take the first row, and 3 takes index 2. Above 7 the default face
    // stays as it was.
    const LanguageFaces& faces = kLanguageFaces[std::max(language, 1) - 1];
    auto installed = std::find_if(faces.candidates.begin(), faces.candidates.end(),
                                  [](const char* face) { return Font_CountInstalledByName(face, -1) != 0; });
    cache.defaultFace = installed != faces.candidates.end() ? *installed : faces.fallback;
  }
  Game_TextCodePage = 65001;
  cache.slot4Face = cache.defaultFace;
  Font_SetDefaultName(cache.defaultFace.c_str(), 7);
  // Empty slots get the default face, so this has to follow its choice above.
  for (std::string& face : cache.slotFaces)
    if (face.empty()) face = cache.defaultFace;
  cache.slotCharSets.fill(7);
  ResetFontCache();
  Game_FontZoom = 100;
  switch (BasicData.byteSettings[Game_ByteFontStyle]) {
    case 0: cache.normalFontType = 34, cache.edgeFontType = 35, cache.defaultStyle = 1; break;
    case 1: cache.normalFontType = 0, cache.edgeFontType = 1, cache.defaultStyle = 0; break;
    // Leaves defaultStyle unchanged, unlike the two cases above.
    case 2: Game_FontZoom = 200, cache.normalFontType = 0, cache.edgeFontType = 1; break;
    default: break;
  }
}

// Makes sure the font exists but returns nothing. Thickness is not part of the key, so it counts
// only when the font is created.
void GetCachedFont(int slot, int size, int thickness, int edge, int style) {
  Game_FontCache& cache = FontCache;
  Font_SetCacheCharCount(170);
  // Keys outside the tables would index past them.
  slot = std::clamp(slot, 0, kSlots - 1);
  edge = std::clamp(edge, 0, kEdges - 1);
  size = std::max(size, 1);
  int normal = cache.normalFontType, edged = cache.edgeFontType;
  if (style == 0) normal = 0, edged = 1;
  else if (style == 1) normal = 34, edged = 35;
  else style = cache.defaultStyle;
  // Done before the entry is read, because a reset clears it.
  if (cache.createdCount > kCreationsBeforeReset) ResetFontCache();
  std::vector<int32_t>& table = cache.sizeTables[slot * kTablesPerSlot + edge * 2 + style];
  if (table.size() <= static_cast<size_t>(size)) table.resize(size + 1, 0);
  if (table[size] != 0) return;
  const int type = edge == 0 ? normal : edged;
  int handle = Create(slot, size, thickness, type, edge);
  // A failed creation is tried again after a full reset, and then once more with the default face,
  // which the slot keeps from then on.
  if (handle <= 0) {
    ResetFontCache();
    handle = Create(slot, size, thickness, type, edge);
  }
  if (handle <= 0) {
    ShowDataError(SlotFace(slot) + "\nThis font was not generable.");
    SlotFace(slot) = cache.defaultFace;
    handle = Create(slot, size, thickness, type, edge);
  }
  // A reset above refilled the table with fresh entries.
  if (table.size() <= static_cast<size_t>(size)) table.resize(size + 1, 0);
  table[size] = handle;
  ++cache.createdCount;
}

// Clamps its arguments exactly as GetCachedFont does, so equal arguments reach the same entry.
// Gives 0 for a font not created since the last reset.
int32_t CachedFontHandle(int slot, int size, int edge, int style) {
  slot = std::clamp(slot, 0, kSlots - 1);
  edge = std::clamp(edge, 0, kEdges - 1);
  size = std::max(size, 1);
  if (style != 0 && style != 1) style = FontCache.defaultStyle;
  const std::vector<int32_t>& table = FontCache.sizeTables[slot * kTablesPerSlot + edge * 2 + style];
  return static_cast<size_t>(size) < table.size() ? table[size] : 0;
}

void SetFontSlotFace(int slot, const std::string& name) {
  if (slot < 0) return;
  if (slot < kSlots) {
    std::vector<std::string>& saved = MapState.savedFontFaces;
    if (saved.size() <= static_cast<size_t>(slot)) saved.resize(slot + 1);
    // The name is stored even if the face is not installed here, so the saved state keeps the
    // request.
    saved[slot] = name;
    if (!name.empty() && Font_CountInstalledByName(name.c_str(), 7) != 0) {
      Game_FontSlotStates[slot] = 1;
      SlotFace(slot) = name;
    } else {
      Game_FontSlotStates[slot] = -1;
      // The conditional yields a temporary string, which the const reference keeps alive to the
      // end of the block.
      const std::string& basic = slot < 4 ? BasicData.fontNames[slot] : std::string();
      SlotFace(slot) = basic.empty() ? FontCache.defaultFace : basic;
      if (name.empty()) Game_FontSlotStates[slot] = 0;
    }
  }
  // Fonts already created for the slot still have the old face.
  ResetFontCache();
}

int ClampFontSize(int size) {
  const int zoom = RunSettings.Zoom;
  const bool old = Game_DataVersion < 220;
  const bool snap = Game_FontSizeSnap < 2;
  struct Snap {
    int from, to;
  };
  static const Snap kZoomedSnaps[] = {{4, 3}, {5, 6}, {9, 8}, {11, 10}, {13, 12}};
  static const Snap kPlainSnaps[] = {{8, 7}, {10, 9}, {11, 9}, {13, 12}, {18, 17}, {22, 21}, {26, 25}};
  auto snapped = [snap](int s, const auto& table) {
    if (snap)
      for (const Snap& entry : table)
        if (entry.from == s) return entry.to;
    return s;
  };
  if (zoom >= 2) {
    // Limits come first, then the snap, then the upper bound: at zoom 2, size 5 becomes 6 and size
    // 100 ends at 128 / 2 = 64. Before data version 220 the size is also capped at 80.
    const int s = snapped(std::max(old ? std::min(size, 80) : size, 2), kZoomedSnaps);
    return std::min(128 / zoom, s);
  }
  // One table entry at most is applied: 11 becomes 9 directly. Before version 220 the smallest
  // size is 7, otherwise 4.
  const int s = snapped(std::max(old ? std::min(size, 128) : size, old ? 7 : 4), kPlainSnaps);
  return std::min(s, 128);
}

namespace {

// After a load: the faces chosen afresh, then each one the save names.
void RestoreSavedFontFaces() {
  SelectFontFaces();
  ResetFontCache();
  LoadIconList();
  // A copy, because SetFontSlotFace writes to MapState.savedFontFaces during the loop.
  const std::vector<std::string> faces = MapState.savedFontFaces;
  for (size_t slot = 0; slot < faces.size(); ++slot) SetFontSlotFace(static_cast<int>(slot), faces[slot]);
}

// Initialising this constant registers the restore function; the comma operator then supplies the
// value true.
const bool kFacesRestored = (LiveGameParts.restoreFontFaces = RestoreSavedFontFaces, true);

}  // namespace
