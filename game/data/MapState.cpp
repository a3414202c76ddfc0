/*
 * Keeps the global map and screen state, its defaults and its form in a save. The tagged field
 * list in the header is expanded once to count, once to write and once to read, so a field added
 * there reaches all three. The sound file names and font faces follow without tags, so their order
 * must match on both sides.
 */
#include "data/MapState.h"

Game_MapState MapState;

namespace {

constexpr size_t kTaggedFieldBytes = 6;
constexpr int kDefaultTileSize = 32;

}  // namespace

Game_MapState::Game_MapState() { ApplySizeDefaults(kDefaultTileSize); }

void Game_MapState::ApplySizeDefaults(int tileSize) {
  // A tile size of 32 gives 320 here and 137 below (1376 / 10, cut down).
  waitCursorCentreX = static_cast<int16_t>(10 * tileSize);
  waitCursorOffsetY = static_cast<int16_t>(tileSize * 43 / 10);
}

// The capture handles fall back to -1 without being deleted, so ReleaseCaptures has to run first.
void Game_MapState::Reset(int tileSize) {
  // Frame skip belongs to the player's settings, not to the game.
  float step = frameSkipStep;
  int32_t mode = frameSkipMode;
  *this = Game_MapState();
  frameSkipStep = step;
  frameSkipMode = mode;
  // The constructor has just applied 32, so the real tile size must come after it.
  ApplySizeDefaults(tileSize);
}

void WriteMapStateToSave(Game_ByteWriter& out, const Game_MapState& state) {
  uint16_t count = 0;
#define GAME_COUNT_FIELD(tag, field) ++count;
  GAME_MAP_STATE_SAVED_FIELDS(GAME_COUNT_FIELD)
#undef GAME_COUNT_FIELD
  out.WriteU16(count);
#define GAME_WRITE_FIELD(tag, field) \
  out.WriteU16(tag);                 \
  out.WriteI32(static_cast<int32_t>(state.field));
  GAME_MAP_STATE_SAVED_FIELDS(GAME_WRITE_FIELD)
#undef GAME_WRITE_FIELD
  out.WriteText(state.bgmFile);
  out.WriteText(state.bgsFile);
  out.WriteCount(state.savedFontFaces.size());
  for (const std::string& face : state.savedFontFaces) out.WriteText(face);
}

bool ReadMapStateFromSave(Game_SaveReader& reader, Game_MapState& state) {
  uint32_t count = reader.CheckCount(reader.ReadU16(), kTaggedFieldBytes);
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t tag = reader.ReadU16();
    int32_t value = reader.ReadI32();
    // A tag the save lacks leaves its field as the caller passed it in.
    switch (tag) {
#define GAME_READ_FIELD(number, field)                              \
  case number:                                                      \
    state.field = static_cast<decltype(state.field)>(value);       \
    break;
      GAME_MAP_STATE_SAVED_FIELDS(GAME_READ_FIELD)
#undef GAME_READ_FIELD
      default:
        // A field of another version: skipped.
        break;
    }
  }
  state.bgmFile = reader.ReadStoredText();
  state.bgsFile = reader.ReadStoredText();
  state.savedFontFaces.resize(reader.ReadCount(4));
  for (std::string& face : state.savedFontFaces) face = reader.ReadStoredText();
  return !reader.overflow;
}
