#pragma once

#include <cstdint>
#include <string>

// The outside MIDI player "GuruGuruSMF4.dll", loaded from the executable's
// folder. Its entry points are taken as __stdcall functions exported under
// their plain names, with these arguments (every result an int32 status, 0
// for success, and none of them read by the game):
//   GGS4OpenDevice(int32 device, HWND window)
//   GGS4AddListFromMemory(const void* image, int32 bytes, int32 option, int32 id)
//   GGS4DeleteListItem(int32 id)
//   GGS4Play(int32 option, int32 id, int32 startMs, int32 fadeInMs, int32 keyShift)
//   GGS4Stop(int32 fadeOutMs), GGS4Pause(), GGS4Restart()
//   GGS4SetMasterTempo(float tempo), GGS4SetMasterVolume(int32 volume)
//   GGS4GetPlayerStatus(void* record, int32 bytes): int32 #2 the position in ms
//   GGS4GetSmfInformation(void* record, int32 bytes, int32 id): int32 #1 the length in ms
//   GGS4ClearList()
#define GAME_MIDI_ENTRY_POINTS(X)                                                   \
  X(GGS4OpenDevice, (int32_t device, void* window), (device, window))              \
  X(GGS4AddListFromMemory, (const void* image, int32_t bytes, int32_t option, int32_t id), \
    (image, bytes, option, id))                                                     \
  X(GGS4DeleteListItem, (int32_t id), (id))                                         \
  X(GGS4Play, (int32_t option, int32_t id, int32_t startMs, int32_t fadeInMs, int32_t keyShift), \
    (option, id, startMs, fadeInMs, keyShift))                                      \
  X(GGS4Stop, (int32_t fadeOutMs), (fadeOutMs))                                     \
  X(GGS4Pause, (), ())                                                              \
  X(GGS4Restart, (), ())                                                            \
  X(GGS4SetMasterTempo, (float tempo), (tempo))                                     \
  X(GGS4SetMasterVolume, (int32_t volume), (volume))                                \
  X(GGS4GetPlayerStatus, (void* record, int32_t bytes), (record, bytes))            \
  X(GGS4GetSmfInformation, (void* record, int32_t bytes, int32_t id), (record, bytes, id)) \
  X(GGS4ClearList, (), ())

// The kept entry points; each null while the player is not loaded.
struct Game_MidiPlayer {
#define GAME_MIDI_POINTER(name, parameters, arguments) int32_t(__stdcall* name) parameters = nullptr;
  GAME_MIDI_ENTRY_POINTS(GAME_MIDI_POINTER)
#undef GAME_MIDI_POINTER
};

// The loaded player's entry points.
Game_MidiPlayer& GetMidiPlayer();
// False only after loading the player failed; every call is then left out.
extern bool MidiPlayerAvailable;

// Calls an entry point when it exists; 0 when it does not.
#define GAME_MIDI_CALL(name, parameters, arguments) int Midi_##name parameters;
GAME_MIDI_ENTRY_POINTS(GAME_MIDI_CALL)
#undef GAME_MIDI_CALL

// Loads the player from `folder` (ending with a separator) unless it is
// loaded; false (and MidiPlayerAvailable cleared) when it cannot be.
bool LoadMidiPlayer(const std::wstring& folder);
// Opens the device with -1, or -1100 when `otherDevice` is set.
void OpenMidiDevice(bool otherDevice);
