#include "Sound/Sound.h"

namespace {

struct SoundState {
  int initialised;
  int movieKindRegistered;
};
SoundState g_sound;

}  // namespace

int Sound_Initialize() {
  if (g_sound.initialised) return -1;
  g_sound.initialised = 1;
  return 0;
}

int Sound_Terminate() {
  g_sound.initialised = 0;
  return 0;
}

int Sound_StopMusicFile() { return 0; }

// Without an output device there is nothing to serve.
int Sound_ProcessStreams() { return -1; }
int SoftSound_ProcessPlayers() { return -1; }
int Sound_ProcessBufferCycles() { return -1; }
int Sound_ProcessPlayFinish() { return -1; }
int Sound_DeleteFinishedAutoDelete() { return -1; }
int Music_UpdatePlayStates() { return -1; }
int Sound_ProcessDeviceChange() { return -1; }

// Nothing can play yet, so nothing is paused or resumed.
int Sound_PauseAll(int) { return 0; }
int SoftSound_PauseAllPlayers(int) { return 0; }
int Movie_PauseAll() { return 0; }
int Movie_ResumeAll() { return 0; }
int Music_OnMciNotify() { return -1; }

int Movie_RegisterHandleKind() {
  g_sound.movieKindRegistered = 1;
  return 0;
}

int Movie_TerminateHandleKind() {
  if (!g_sound.movieKindRegistered) return -1;
  g_sound.movieKindRegistered = 0;
  return 0;
}
