#pragma once
// MIDI output: through the MCI sequencer (mode 0), or a DirectMusic
// performance (modes 1 and 2) whose DirectSound device the library's sound
// buffers then share. Free of Win32 types, so the portable sound core
// includes it.

struct MusicEntry;

// The DirectSound device made through a DirectMusic performance, so that
// MIDI plays on it too. 1 open, 0 back to MCI (the choice runs again), -1
// the start fails.
int SoundMidiWin_StartDirectMusic();
void SoundMidiWin_Terminate();
// The sequencer's flag with MCI, the piece's own in the DirectMusic modes,
// else -1.
int SoundMidiWin_CheckPlaying(MusicEntry* entry);
// MCI's end of a play: loop play replays from the start, otherwise the
// playing sequencer is closed.
int SoundMidiWin_ProcessNotify();
int SoundMidiWin_UpdatePlayState(MusicEntry* entry);
int SoundMidiWin_Stop(MusicEntry* entry);
int SoundMidiWin_ReleaseSegment(MusicEntry* entry);
