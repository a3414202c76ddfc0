/*
 * Plays MIDI through one of two back ends, picked by Sound_State.midiMode: MCI sequencer commands
 * in mode 0, a DirectMusic performance in modes 1 and 2. Starting DirectMusic builds the loader
 * and performance, then passes the DirectSound device they produce to the DirectSound output. In
 * those modes a piece's flags change only when the update call polls the performance, and the
 * playing query returns what the last poll stored. Segments need the performance and loader for
 * their release, so they go before the terminate call.
 */
#include "Windows/Sound/SoundMidiWin.h"

#include "Windows/WinAPI.h"

#include <dmusici.h>

#include "Core/Log.h"
#include "Sound/Music.h"
#include "Sound/Sound.h"
#include "Windows/DeviceWrappers.h"
#include "Windows/LibraryWin.h"
#include "Windows/Sound/SoundDirectSoundWin.h"
#include "Windows/Window.h"

namespace {

const GUID kClsidMusicLoader = {0xD2AC2892, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
const GUID kIidMusicLoader8 = {0x19E7C08C, 0x0A44, 0x4E6A, {0xA1, 0x16, 0x59, 0x5A, 0x7C, 0xD5, 0xDE, 0x8C}};
const GUID kClsidMusicPerformance = {0xD2AC2881, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
const GUID kIidMusicPerformance8 = {0x679C4137, 0xC62E, 0x4147, {0xB2, 0xB4, 0x9D, 0x56, 0x9A, 0xCB, 0x25, 0x4C}};
const GUID kClsidDirectMusic = {0x636B9F10, 0x0C7D, 0x11D1, {0x95, 0xB2, 0x00, 0x20, 0xAF, 0xDC, 0x74, 0x21}};
const GUID kIidDirectMusic = {0x6536115A, 0x7B2D, 0x11D2, {0xBA, 0x18, 0x00, 0x00, 0xF8, 0x75, 0xAC, 0x12}};
const GUID kIidDirectMusic8 = {0x2D3629F7, 0x813D, 0x4939, {0x85, 0x08, 0xF0, 0x5C, 0x6B, 0x75, 0xFD, 0x97}};

// Both records carry their own size in dwSize, so a packing setting that changed their layout has
// to stop the build here.
static_assert(sizeof(DMUS_PORTCAPS) == 308 && sizeof(DMUS_AUDIOPARAMS) == 40, "the records DirectMusic is handed");

// The MCI sequencer's play flag and temporary file, the DirectMusic objects.
struct MidiState {
  int32_t mciPlaying;
  // Stop deletes this file but keeps the path, so Terminate tries again whenever the path is not
  // empty.
  wchar_t tempFilePath[MAX_PATH];
  IDirectMusicPerformance8* performance;
  IDirectMusicLoader8* loader;
};
MidiState g_midi;

}  // namespace

// A missing loader or performance sets midiMode to 0 and returns 0. Later failures return -1 with
// the mode unchanged, which lets Terminate release the objects already made.
int SoundMidiWin_StartDirectMusic() {
  WinAPIFunctions& api = WinAPI_FunctionTable;
  Log_AddUTF16(L"DirectSound8 の初期化を行います\n");
  if (FAILED(api.CoCreateInstanceFunc(kClsidMusicLoader, nullptr, CLSCTX_INPROC, kIidMusicLoader8,
                                      reinterpret_cast<void**>(&g_midi.loader)))) {
    g_midi.loader = nullptr;
    Log_AddUTF16(L"DirectMusicLoader8 オブジェクトの作成に失敗しました\n");
    Log_AddUTF16(L"前バージョンでの初期化処理に移ります\n");
    Sound_State.midiMode = 0;
    return 0;
  }
  if (FAILED(api.CoCreateInstanceFunc(kClsidMusicPerformance, nullptr, CLSCTX_INPROC, kIidMusicPerformance8,
                                      reinterpret_cast<void**>(&g_midi.performance)))) {
    g_midi.performance = nullptr;
    // Terminate returns early in mode 0, so the loader has to be released here.
    ReleaseCom(g_midi.loader);
    Log_AddUTF16(L"DirectMusicPerformance オブジェクトの作成に失敗しました\n");
    Sound_State.midiMode = 0;
    return 0;
  }
  // These two interfaces serve only to list the ports in the log, yet failing to get them still
  // fails the start.
  IDirectMusic* music = nullptr;
  IDirectMusic8* music8 = nullptr;
  if (FAILED(api.CoCreateInstanceFunc(kClsidDirectMusic, nullptr, CLSCTX_INPROC_SERVER, kIidDirectMusic,
                                      reinterpret_cast<void**>(&music))) ||
      !music) {
    Log_AddUTF16(L"DirectMusic オブジェクトの取得に失敗しました\n");
    return -1;
  }
  if (FAILED(music->QueryInterface(kIidDirectMusic8, reinterpret_cast<void**>(&music8))) || !music8) {
    music->Release();
    Log_AddUTF16(L"DirectMusic8 オブジェクトの取得に失敗しました\n");
    return -1;
  }
  for (DWORD i = 0;; ++i) {
    DMUS_PORTCAPS caps{};
    caps.dwSize = sizeof caps;
    // EnumPort answers S_FALSE past the last port, so anything but S_OK ends the list.
    if (music8->EnumPort(i, &caps) != S_OK) break;
    caps.wszDescription[DMUS_MAX_DESCRIPTION - 1] = 0;
    Log_FormatWide(L"%s  Device%d:%s ", caps.dwClass == DMUS_PC_OUTPUTCLASS ? L"Output port" : L"Input port",
                   static_cast<int>(i), caps.wszDescription);
  }
  music8->Release();
  music->Release();
  DMUS_AUDIOPARAMS params{};
  params.dwSize = sizeof params;
  params.fInitNow = TRUE;
  // Only the fields flagged here are read from the record.
  params.dwValidData = DMUS_AUDIOPARAMS_FEATURES | DMUS_AUDIOPARAMS_SAMPLERATE;
  params.dwFeatures = DMUS_AUDIOF_ALL;
  params.dwSampleRate = 44100;
  // Passing a null device asks InitAudio to create one and return it.
  IDirectSound* sound = nullptr;
  const DWORD path = Sound_State.midiMode == 2 ? DMUS_APATH_DYNAMIC_STEREO : DMUS_APATH_SHARED_STEREOPLUSREVERB;
  if (FAILED(g_midi.performance->InitAudio(nullptr, &sound, nullptr, path, 64, DMUS_AUDIOF_ALL, &params)) || !sound) {
    Log_AddUTF16(L"DirectMusicPerformanceオブジェクトの初期化に失敗しました\n");
    return -1;
  }
  SoundDirectSoundWin_Adopt(sound);
  return 1;
}

int SoundMidiWin_CheckPlaying(MusicEntry* entry) {
  switch (Sound_State.midiMode) {
    case 0: return g_midi.mciPlaying;
    case 1:
    case 2: return entry->playing;
    default: return -1;
  }
}

// Loop play wins over closing. Without it, a first call closes the device and clears the flag, and
// a second finds the flag 0 and does nothing.
int SoundMidiWin_ProcessNotify() {
  WinAPIFunctions& api = WinAPI_Table();
  if (!api.mciSendCommandWFunc) return 0;
  if (Sound_State.midiLoopPlay == 1) {
    MCI_PLAY_PARMS play{};
    // MCI_NOTIFY posts the end of this play to the main window, which gives the next loop its
    // trigger.
    play.dwCallback = reinterpret_cast<DWORD_PTR>(Window_GetMainWindowHandle());
    play.dwFrom = 0;
    api.mciSendCommandWFunc(Sound_State.mciDeviceId, MCI_PLAY, MCI_NOTIFY | MCI_FROM, reinterpret_cast<DWORD_PTR>(&play));
    g_midi.mciPlaying = 1;
  } else if (g_midi.mciPlaying == 1) {
    api.mciSendCommandWFunc(Sound_State.mciDeviceId, MCI_CLOSE, 0, 0);
    g_midi.mciPlaying = 0;
  }
  return 0;
}

int SoundMidiWin_UpdatePlayState(MusicEntry* entry) {
  if (Sound_State.midiMode != 1 && Sound_State.midiMode != 2) return 0;
  auto* segment = static_cast<IDirectMusicSegment8*>(entry->segment);
  // Errors count as playing.
  const int playing = g_midi.performance && g_midi.performance->IsPlaying(segment, nullptr) == S_FALSE ? 0 : 1;
  // A segment just queued may not sound yet, so playing stays untouched until one poll has seen it
  // run. Polls of no, yes, yes, no set started on the second, playing to 1 on the third and to 0
  // on the fourth.
  if (entry->started) {
    entry->playing = playing;
  } else if (playing) {
    entry->started = 1;
  }
  return 0;
}

int SoundMidiWin_Stop(MusicEntry* entry) {
  if (Sound_State.midiMode == 0) {
    // midiLoopPlay must no longer be 1 here, or this call restarts the piece instead of closing
    // it. The close comes before the temporary file is deleted below.
    SoundMidiWin_ProcessNotify();
    for (int i = 0; i < 5; ++i) Library_PumpMessagesCore();
  } else if (g_midi.performance) {
    g_midi.performance->StopEx(static_cast<IDirectMusicSegment8*>(entry->segment), 0, 0);
  }
  if (Sound_State.midiTempFileWritten == 1) {
    WinAPI_DeleteFileW(g_midi.tempFilePath);
    Sound_State.midiTempFileWritten = 0;
  }
  return 0;
}

int SoundMidiWin_ReleaseSegment(MusicEntry* entry) {
  auto* segment = static_cast<IDirectMusicSegment8*>(entry->segment);
  if (!segment) return 0;
  // Unloading takes the instruments out of the performance, then the loader drops its cached
  // reference, and the entry's own reference goes last. A null segment returns early, so a second
  // call does nothing.
  if (g_midi.performance) segment->Unload(g_midi.performance);
  if (g_midi.loader) g_midi.loader->ReleaseObjectByUnknown(segment);
  segment->Release();
  entry->segment = nullptr;
  return 0;
}

void SoundMidiWin_Terminate() {
  if (g_midi.tempFilePath[0]) WinAPI_DeleteFileW(g_midi.tempFilePath);
  if (Sound_State.midiMode != 1 && Sound_State.midiMode != 2) return;
  if (g_midi.performance) {
    // Null stops every segment. CloseDown has to come before the performance's last release.
    g_midi.performance->Stop(nullptr, nullptr, 0, 0);
    g_midi.performance->CloseDown();
  }
  ReleaseCom(g_midi.performance);
  ReleaseCom(g_midi.loader);
}
