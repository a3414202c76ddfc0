/*
 * Loads the MIDI player library, looks its entry points up by name into one shared table, and
 * gives the game a null-checked wrapper for each.
 */
#include "sound/MidiPlayer.h"

#include <windows.h>

namespace {

Game_MidiPlayer Player;
HMODULE PlayerModule = nullptr;

}  // namespace

bool MidiPlayerAvailable = true;

Game_MidiPlayer& GetMidiPlayer() { return Player; }

// A call made before loading, or to an export that was not found, does nothing and returns 0.
#define GAME_MIDI_CALL(name, parameters, arguments) \
  int Midi_##name parameters { return Player.name ? Player.name arguments : 0; }
GAME_MIDI_ENTRY_POINTS(GAME_MIDI_CALL)
#undef GAME_MIDI_CALL

bool LoadMidiPlayer(const std::wstring& folder) {
  if (PlayerModule) return true;
  const std::wstring path = folder + L"GuruGuruSMF4.dll";
  // By full path only: the one library the player takes from its own folder.
  PlayerModule = path.size() < MAX_PATH ? LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH) : nullptr;
  if (!PlayerModule) {
    MidiPlayerAvailable = false;
    return false;
  }
// The lookup uses the plain name, and a missing export leaves that pointer null.
#define GAME_MIDI_LOOKUP(name, parameters, arguments) \
  Player.name = reinterpret_cast<decltype(Player.name)>(reinterpret_cast<void*>(GetProcAddress(PlayerModule, #name)));
  GAME_MIDI_ENTRY_POINTS(GAME_MIDI_LOOKUP)
#undef GAME_MIDI_LOOKUP
  return true;
}

void OpenMidiDevice(bool otherDevice) { Midi_GGS4OpenDevice(otherDevice ? -1100 : -1, nullptr); }
