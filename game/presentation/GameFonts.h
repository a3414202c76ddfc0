#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Library font handles of the game text by slot, edge width, style and size.
struct Game_FontCache {
  // Table slot * 20 + edge * 2 + style; entry = handle for that size, 0 = none.
  std::array<std::vector<int32_t>, 100> sizeTables;
  int32_t normalFontType = 34;
  int32_t edgeFontType = 35;
  int32_t createdCount = 0;
  std::array<int32_t, 4> slotCharSets{};
  // 1 antialiased, 0 not.
  int32_t defaultStyle = 1;
  std::string defaultFace;
  std::vector<std::string> slotFaces;
  std::string slot4Face;
};

extern Game_FontCache FontCache;
// 100 or 200 (percent); 200 draws half-size fonts magnified.
extern int32_t Game_FontZoom;
extern int32_t Game_TextCodePage;
// Per slot: 1 the set face is installed, -1 it is not, 0 none given.
extern std::array<int32_t, 5> Game_FontSlotStates;
// Size snapping of ClampFontSize is on while this is below 2.
extern int32_t Game_FontSizeSnap;
// The thickness every game font is made with.
extern int32_t Game_FontThickness;

void SelectFontFaces();
// Makes sure the handle exists in its table; the caller reads the table.
void GetCachedFont(int slot, int size, int thickness, int edge, int style);
// The table entry GetCachedFont filled (after calling it).
int32_t CachedFontHandle(int slot, int size, int edge, int style);
void ResetFontCache();
// Sets a slot's face (kept in the map state, so saved with the game).
void SetFontSlotFace(int slot, const std::string& name);
int ClampFontSize(int size);
