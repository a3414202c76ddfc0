/*
 * Gives MIDI pieces their handle callbacks and playback calls, leaving the playing itself to the
 * SoundMidiWin functions. The stop and the playing check look at the shared Sound_State first:
 * while the current music file is held as a Sound handle, they act on that sound instead of the
 * piece. Ending an entry stops a playing piece, releases its segment and then frees its file
 * image.
 */
#include "Sound/Music.h"

#include <cstring>

#include "Core/Memory.h"
#include "Sound/Sound.h"
#include "Windows/Sound/SoundMidiWin.h"
#include "Windows/Sound/SoundWin.h"

namespace {

SoundSystemState& S = Sound_State;

MusicEntry* EntryOf(int handle) {
  if (handle < 0 || ((handle & Handle_TypeMask) >> Handle_TypeShift) != HandleType_Music) return nullptr;
  return Handle_GetEntry<MusicEntry>(handle);
}

bool MusicFileIsSound() { return S.musicFileHandle != 0 && S.musicFileIsSound; }

}  // namespace

int Music_InitEntry(HandleHeader* header) {
  reinterpret_cast<MusicEntry*>(header)->volume = 255;
  return 0;
}

int Music_TerminateEntry(HandleHeader* header) {
  auto* e = reinterpret_cast<MusicEntry*>(header);
  if (e->playing) Music_Stop(header->handle);
  const int result = SoundMidiWin_ReleaseSegment(e);
  if (e->image) {
    std::memset(e->image, 0, static_cast<size_t>(e->imageSize));
    Memory_Free(e->image);
    e->image = nullptr;
  }
  return result == 0 ? 0 : -1;
}

int Music_CheckPlaying(int handle) {
  MusicEntry* e = EntryOf(handle);
  if (!e) return -1;
  if (MusicFileIsSound()) return Sound_CheckPlaying(S.musicFileHandle);
  return SoundMidiWin_CheckPlaying(e);
}

int Music_Stop(int handle) {
  MusicEntry* e = EntryOf(handle);
  if (!e) return -1;
  if (MusicFileIsSound()) {
    const int sound = S.musicFileHandle;
    // The shared field is cleared before the sound is stopped and deleted, so the local copy
    // carries the handle through both calls.
    S.musicFileHandle = 0;
    Sound_Stop(sound, 0);
    Handle_Delete(sound);
    return 0;
  }
  S.musicFilePosition = 0;
  S.midiLoopPlay = 0;
  if (SoundMidiWin_Stop(e) != 0) return -1;
  // Reached only when the platform stop succeeded; after a failure both flags keep their values.
  e->playing = e->started = 0;
  return 0;
}

int Music_UpdatePlayStates() {
  if (!SoundWin_IsInitialized()) return -1;
  HandleManager& m = Handle_State.managers[HandleType_Music];
  if (!m.initialised) return 0;
  for (HandleListNode* n = m.listHead.next; n && n != &m.listTail; n = n->next) {
    auto* e = static_cast<MusicEntry*>(n->owner);
    if (e->playing) SoundMidiWin_UpdatePlayState(e);
  }
  return 0;
}

int Music_OnMciNotify() { return SoundMidiWin_ProcessNotify(); }
