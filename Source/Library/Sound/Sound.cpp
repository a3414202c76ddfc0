/*
 * Sets up and takes down the sound system and runs its periodic steps over one shared state,
 * Sound_State. Sound_Initialize builds the handle managers, locks, lists and tables before it
 * starts the device and the sound thread, and a failure from the device start onward is undone
 * through Sound_Terminate. The periodic functions refill streams and tones, advance buffer cycles,
 * drop or delete finished sounds and follow a change of output device. They do nothing until both
 * the device and the state are initialised, except the device step, which checks the device alone.
 */
#include "Sound/Sound.h"

#include <cmath>
#include <utility>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Sound/Music.h"
#include "Sound/SoftSound.h"
#include "Sound/SoundHandle.h"
#include "Sound/SoundStream.h"
#include "Windows/Sound/SoundOutputWin.h"
#include "Windows/Sound/SoundWin.h"

SoundSystemState Sound_State;

namespace {

SoundSystemState& S = Sound_State;
// Half a second at the tone format's 44100 samples a second. A refill writes a quarter of that,
// rounded down from 5512.5.
constexpr int kToneFrames = 22050;
constexpr int kToneRefillSamples = 5512;

// ---- tone buffers ----

const SoundWaveFormat kToneFormat = {1, 1, 44100, 88200, 2, 16, 0};

int CreateToneBuffers() {
  for (SoundToneBuffer& t : S.tones) {
    // A buffer that is still valid counts as a failure too. Buffers made before the failing one
    // stay, and the caller's Sound_Terminate releases them.
    if (t.buffer.valid || SoundBuf_Initialize(&t.buffer, kToneFrames * 2, &kToneFormat, nullptr, 0) != 0) {
      Log_AddUTF16(L"BEEP音用のサウンドバッファの作成に失敗しました\n");
      return -1;
    }
    t.writePosition = t.waveIndex = 0;
  }
  return 0;
}

void ReleaseToneBuffers() {
  for (SoundToneBuffer& t : S.tones) {
    if (t.buffer.valid) SoundBuf_Terminate(&t.buffer);
    Memory_Free(t.waveTable);
    t.waveTable = nullptr;
    t.volumeDelay = t.volumeDelayTime = t.stopDelay = t.stopDelayTime = 0;
  }
  S.toneActive = S.toneIndex = S.toneValue = 0;
}

int RefillToneBuffer(int i) {
  // Writes the next 5512 samples of the tone at writePosition. Position and wave index live in the
  // tone buffer and carry on across both locked parts and from call to call, so the wave continues
  // without a jump: with a 100-sample wave starting at index 0, one refill ends at index 12.
  SoundToneBuffer& t = S.tones[i];
  void *a, *b;
  uint32_t na, nb;
  // Positions count 16-bit samples while the lock takes bytes, hence the factor of 2.
  if (SoundBuf_Lock(&t.buffer, static_cast<uint32_t>(t.writePosition) * 2, kToneRefillSamples * 2, &a, &na, &b, &nb) != 0) {
    Log_AddUTF16(L"BEEP音用のサウンドバッファのロックに失敗しました\n");
    return -1;
  }
  for (auto [part, bytes] : {std::pair<void*, uint32_t>{a, na}, {b, nb}}) {
    auto* out = static_cast<int16_t*>(part);
    for (uint32_t k = 0; out && k < bytes / 2; ++k) {
      out[k] = t.waveTable && t.waveLength > 0 ? t.waveTable[t.waveIndex] : 0;
      if (++t.writePosition >= kToneFrames) t.writePosition = 0;
      if (t.waveLength > 0 && ++t.waveIndex >= t.waveLength) t.waveIndex = 0;
    }
  }
  SoundBuf_Unlock(&t.buffer, a, na, b, nb);
  return 0;
}

int EndCapture() { return S.captureActive ? 0 : -1; }

}  // namespace

// Both locks belong to the handle managers, so they are usable only after HandleManager_Initialize
// has run for the kind.
CriticalSection* Sound_Lock() { return &Handle_State.managers[HandleType_Sound].lock; }
CriticalSection* SoftSound_Lock() { return &Handle_State.managers[HandleType_SoftSound].lock; }

int Sound_Initialize() {
  if (S.initialised) return -1;
  if (S.outputFrequency == 0) S.outputFrequency = 44100;
  HandleManager_Initialize(HandleType_Sound, sizeof(SoundEntry), 0x8000, Sound_InitEntry, Sound_TerminateEntry, Sound_DumpEntry, L"Sound");
  HandleManager_Initialize(HandleType_SoftSound, sizeof(SoftSoundEntry), 8192, SoftSound_InitEntry, SoftSound_TerminateEntry,
                           nullptr, L"SoftSound");
  HandleManager_Initialize(HandleType_Music, sizeof(MusicEntry), 256, Music_InitEntry, Music_TerminateEntry, nullptr, L"Music");
  for (CriticalSection* lock : {&S.lock3D, &S.cycleLock, &S.mixLock, &S.playLock, &S.streamLock}) {
    CriticalSection_Initialize(lock);
  }
  for (HandleListNode* list : {S.list3D, S.cycleList, S.playList, S.streamList, S.autoDeleteList, S.softPlayerList}) {
    HandleList_Initialize(&list[0], &list[1]);
  }
  PointerList_Initialize(&S.mixList[0], &S.mixList[1]);
  // One full turn over 65536 steps, scaled so that 16384 stands for 1.0: entry 0 is 0 and entry
  // 16384, a quarter turn, is 16384.
  for (int i = 0; i < 65536; ++i) {
    S.sineTable[i] = static_cast<int16_t>(std::sin(2.0f * 3.14159265358979f * i / 65536.0f) * 16384.0f);
  }
  // Spreads unsigned 8-bit samples over the whole 16-bit range: 0 gives -32768, 128 gives 128 and
  // 255 gives 32767.
  for (int i = 0; i < 256; ++i) S.table8[i] = static_cast<int16_t>(i * 257 - 32768);
  S.mixedTotal = 0;
  S.initialised = 1;  // the device start reads it; cleared again on failure
  if (SoundWin_Initialize() != 0) {
    Sound_Terminate();
    return -1;
  }
  Sound_ResetLoadSettings();
  Sound_DeleteAllHandles();
  if (SoundWin_StartThread() != 0) {
    Sound_Terminate();
    return -1;
  }
  // Half a second of the mix format, for example 24000 at a rate of 48000.
  if (S.selfMixing) S.limiterLength = static_cast<int32_t>(S.mixFormat.samplesPerSec / 2);
  if (CreateToneBuffers() != 0) {
    Sound_Terminate();
    return -1;
  }
  return 0;
}

int Sound_Terminate() {
  Log_AddUTF16(L"サウンド関連の終了処理... ");
  if (SoundWin_StopThread() != 0) {
    // The stuck thread may still take the locks and walk the handles and
    // buffers: they stay, with the device, rather than go under it.
    Log_AddUTF16(L"サウンドスレッドが終了しないため、サウンドの終了処理を行いませんでした\n");
    return -1;
  }
  // Buffers and handles go first and the device last, since their release still works on sound
  // buffers.
  ReleaseToneBuffers();
  EndCapture();
  if (S.initialised) Sound_DeleteAllHandles();
  if (Handle_State.managers[HandleType_Sound].initialised) Handle_DeleteAllOfType(HandleType_Sound, nullptr);
  Handle_DeleteAllOfType(HandleType_Music, nullptr);
  HandleManager_Terminate(HandleType_Sound);
  HandleManager_Terminate(HandleType_SoftSound);
  HandleManager_Terminate(HandleType_Music);
  SoundWin_Terminate();
  // The locks exist only after Sound_Initialize has set them up. The flag is cleared after this
  // test, and until then a new Sound_Initialize is refused.
  if (S.initialised) {
    for (CriticalSection* lock : {&S.lock3D, &S.cycleLock, &S.mixLock, &S.playLock, &S.streamLock}) {
      CriticalSection_Delete(lock);
    }
  }
  Sound_FreeSelfMixBuffer();
  S.initialised = 0;
  Log_AddUTF16(L"完了\n");
  return 0;
}

int Sound_StopMusicFile() {
  const int handle = S.musicFileHandle;
  if (handle == 0) return 0;
  if (S.musicFileIsSound) {
    // The two branches clear the field at different points: before the stop for a Sound handle,
    // after it for a Music handle. In both it is 0 before Handle_Delete, so ending a Music entry
    // no longer finds this file as the current one.
    S.musicFileHandle = 0;
    Sound_Stop(handle, 0);
  } else {
    Music_Stop(handle);
    S.musicFileHandle = 0;
  }
  Handle_Delete(handle);
  return 0;
}

// ---- the periodic steps ----

int Sound_ProcessStreams() {
  if (!SoundWin_IsInitialized() || !S.initialised) return -1;
  // The sound lock is taken before the stream lock; code that needs both must keep this order to
  // avoid a deadlock. It also covers the tone work below, after the stream lock is released.
  CriticalSectionGuard k(Sound_Lock());
  {
    CriticalSectionGuard g(&S.streamLock);
    for (HandleListNode* n = S.streamList[0].next; n != &S.streamList[1]; n = n->next) {
      auto* e = static_cast<SoundEntry*>(n->owner);
      if (e->active) Sound_RefillStream(e);
    }
  }
  const int now = Time_GetNowMilliSeconds();
  for (int i = 0; i < 3; ++i) {
    SoundToneBuffer& t = S.tones[i];
    if (t.buffer.valid && SoundBuf_CheckPlaying(&t.buffer) == 1) {
      uint32_t play = 0;
      SoundBuf_GetCurrentPosition(&t.buffer, &play, nullptr);
      // Samples still to be played, around the ring. A write position of 1000 and a play position
      // of 44000 bytes, or 22000 samples, give -21000 + 22050 = 1050, which is low enough for a
      // refill.
      const int ahead = ((t.writePosition - static_cast<int>(play / 2)) % kToneFrames + kToneFrames) % kToneFrames;
      if (ahead <= kToneRefillSamples) RefillToneBuffer(i);
    }
    // A delayed action runs once 16 ms have passed. A clock that reads earlier than the stored
    // time also triggers it, so a wrapped clock cannot leave it waiting.
    if (t.volumeDelay && (now - t.volumeDelayTime >= 16 || now < t.volumeDelayTime)) {
      if (t.buffer.valid) SoundBuf_SetVolume(&t.buffer, 0, 0);
      t.volumeDelay = t.volumeDelayTime = 0;
    }
    if (t.stopDelay && (now - t.stopDelayTime >= 16 || now < t.stopDelayTime)) {
      SoundBuf_Stop(&t.buffer, 0);
      t.stopDelay = t.stopDelayTime = 0;
    }
  }
  return 0;
}

int Sound_ProcessBufferCycles() {
  if (!SoundWin_IsInitialized() || !S.initialised) return -1;
  CriticalSectionGuard g(&S.cycleLock);
  for (HandleListNode* n = S.cycleList[0].next; n != &S.cycleList[1];) {
    auto* e = static_cast<SoundEntry*>(n->owner);
    bool pending = false;
    if (!S.selfMixing) {
      for (int i = 0; i < e->bufferCount; ++i) {
        // The loop does not stop at the first pending buffer, because each valid one needs its own
        // step. With the library's own mixer nothing is pending, and every entry leaves the list.
        if (e->buffers[i].valid && SoundBufWin_ProcessCycle(&e->buffers[i]) == 0) pending = true;
      }
    }
    if (!pending) {
      HandleList_Remove(n);
      e->inCycleList = 0;
      // The removed node's links can no longer be followed, so the walk starts again at the head.
      n = S.cycleList[0].next;
      continue;
    }
    n = n->next;
  }
  return 0;
}

namespace {
// Walks a list from its start; a finished sound is handed to `done`, and the
// walk starts again, since `done` changes the list.
template <typename Done>
void ForEachFinished(HandleListNode* list, Done done) {
  for (HandleListNode* n = list[0].next; n != &list[1];) {
    auto* e = static_cast<SoundEntry*>(n->owner);
    // `done` must take the node off the list; otherwise the restarted walk would find the same
    // finished sound forever.
    if (Handle_GetHeader(n->handle) && Sound_CheckFinished(e) == 1) {
      done(n, e);
      n = list[0].next;
      continue;
    }
    n = n->next;
  }
}
}  // namespace

int Sound_ProcessPlayFinish() {
  if (!SoundWin_IsInitialized() || !S.initialised) return -1;
  CriticalSectionGuard g(&S.playLock);
  // Only unlinks the sound; the handle stays valid and can be played again.
  ForEachFinished(S.playList, [](HandleListNode* n, SoundEntry* e) {
    HandleList_Remove(n);
    e->inPlayList = 0;
  });
  return 0;
}

int Sound_DeleteFinishedAutoDelete() {
  if (!SoundWin_IsInitialized() || !S.initialised) return -1;
  ForEachFinished(S.autoDeleteList, [](HandleListNode* n, SoundEntry*) { Handle_Delete(n->handle); });
  return 0;
}

// WASAPI follows the default render endpoint. A failed re-open leaves no
// output, but the buffers stay on the library's own mixer: they are silent
// instead of reaching for a device object that does not exist.
int Sound_ProcessDeviceChange() {
  if (!SoundWin_IsInitialized()) return -1;
  // Without a reported change it returns 0 and leaves the output alone, so frequent calls cause no
  // re-open.
  if (SoundWin_TakeDefaultDeviceChange()) {
    SoundWin_TerminateWASAPI();
    if (SoundWin_InitializeWASAPI() != 0) S.selfMixing = 1;
  }
  return 0;
}
