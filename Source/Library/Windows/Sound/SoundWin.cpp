/*
 * Chooses one sound output, starts it, and from then on hands the sound buffer calls to that
 * output's functions. The choice runs over flags in one shared state: a failed output flips its
 * flag and the choice repeats, so the flags left behind also steer the buffer calls and the
 * shutdown. Buffer calls split two ways, to XAudio2 or to the DirectSound functions, which also
 * serve the outputs mixed by the library. A separate thread feeds streams and the software
 * players. The order is setters, SoundWin_Initialize, SoundWin_StartThread once sound is marked
 * initialised, and at the end SoundWin_StopThread before SoundWin_Terminate.
 */
#include "Windows/Sound/SoundWin.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "Windows/WinAPI.h"

#include "Core/Log.h"
#include "Sound/SoftSound.h"
#include "Sound/Sound.h"
#include "Sound/Sound3D.h"
#include "Sound/SoundBuffer.h"
#include "Windows/LibraryWin.h"
#include "Windows/MemoryWin.h"
#include "Windows/Sound/SoundAsioWin.h"
#include "Windows/Sound/SoundDirectSoundWin.h"
#include "Windows/Sound/SoundMidiWin.h"
#include "Windows/Sound/SoundOutputWin.h"
#include "Windows/Sound/SoundXAudio2Win.h"
#include "Windows/SystemWin.h"
#include "Windows/Window.h"

namespace {

// One zero-filled instance serves the whole module. With every flag at 0 the first output tried is
// WASAPI, since its flag is the one that disables.
struct SoundWinState {
  int32_t deviceOpen;
  // The setters write these before the start, and SoundWin_Initialize changes them when an output
  // fails.
  int32_t useXAudio2, disableWASAPI, useASIO, useMMEWaveOut;
  HANDLE soundThread;
  HANDLE soundThreadWake;  // set to end the thread's pause at once
  DWORD soundThreadId;
  std::atomic<int32_t> soundThreadState;  // 0 running, 1 stop asked, 2 ended
};
SoundWinState W;

// True also means that WASAPI is disabled, because the one setter that turns XAudio2 on disables
// it and nothing enables it again.
bool XAudio2() { return W.useXAudio2 != 0; }

// The listener starts at the origin, looking along +z with +x to its right. The first two cone
// values are 150 and 330 degrees in radians.
void SetListenerDefaults() {
  SoundSystemState& s = Sound_State;
  const float position[3] = {0, 0, 0}, front[3] = {0, 0, 1}, right[3] = {1, 0, 0};
  const float cone[4] = {2.6179941f, 5.7595868f, 1.0f, 0.75f};
  std::memcpy(s.listenerPosition, position, sizeof position);
  std::memcpy(s.listenerFront, front, sizeof front);
  std::memcpy(s.listenerRight, right, sizeof right);
  std::memcpy(s.listenerCone, cone, sizeof cone);
}

// Each round takes the two locks one after the other, so this thread does not hold both at once.
DWORD WINAPI SoundThread(LPVOID) {
  MemoryWin_ResetStackBelowCaller();
  WinAPI_Prepare();
  // The loop ends on either condition, so a thread started before Sound_State.initialised is set
  // ends at once.
  while (W.soundThreadState != 1 && Sound_State.initialised) {
    {
      const CriticalSectionGuard guard(Sound_Lock());
      Sound_ProcessStreams();
      Sound_ProcessBufferCycles();
      Sound_ProcessPlayFinish();
    }
    {
      const CriticalSectionGuard guard(SoftSound_Lock());
      SoftSound_ProcessPlayers();
    }
    // The pause ends early when the thread is asked to stop.
    if (!W.soundThreadWake || WaitForSingleObject(W.soundThreadWake, 10) == WAIT_FAILED) Sleep(10);
  }
  // Tells SoundWin_StopThread that the steps are over; the thread handle is signalled a moment
  // later, when the function has returned.
  W.soundThreadState = 2;
  return 0;
}

}  // namespace

void SoundWin_LogErrorCode(long result) { Log_FormatShiftJIS("\x83\x47\x83\x89\x81\x5b\x83\x52\x81\x5b\x83\x68 %x", result); }

// Repeats the choice until one output has started. For example, with useASIO set and both ASIO and
// WASAPI failing, pass one clears useASIO, pass two sets disableWASAPI, and pass three reaches
// DirectSound. Returns -1 when the device is already open or the last resort fails.
int SoundWin_Initialize() {
  WinAPI_Prepare();
  if (W.deviceOpen) return -1;
  // The outputs the library mixes itself, in the order of the choice: each
  // is tried while its setting has the value given, and a failed one flips it.
  const struct {
    int32_t* setting;
    int32_t tryWhen;
    int (*start)();
  } selfMixed[] = {{&W.useASIO, 1, SoundWin_StartASIO},
                   {&W.useMMEWaveOut, 1, SoundWin_StartWaveOut},
                   {&W.disableWASAPI, 0, SoundWin_InitializeWASAPI}};
  // A failed output clears its setting, and the choice runs again.
  for (;;) {
    if (Sound_State.midiMode == 1 || Sound_State.midiMode == 2) {
      // Sends the buffer calls to the DirectSound functions while DirectMusic is in use.
      W.useXAudio2 = 0;
      const int started = SoundMidiWin_StartDirectMusic();
      if (started < 0) return -1;
      if (started > 0) break;
      // A result of 0 runs the choice again; this branch is left only if midiMode has changed by
      // then.
      continue;
    }
    bool opened = false, tried = false;
    for (const auto& output : selfMixed) {
      if (*output.setting != output.tryWhen) continue;
      tried = true;
      opened = output.start() == 0;
      if (!opened) {
        *output.setting = !output.tryWhen;
        Sound_State.selfMixing = 0;
      }
      // One output is tried per pass, so a failure starts again from the top of the table with its
      // flag flipped.
      break;
    }
    if (opened) break;
    if (tried) continue;
    // Reached when the table has no candidate left: ASIO and waveOut are off and WASAPI is
    // disabled.
    if (W.useXAudio2) {
      if (SoundXAudio2Win_Start()) break;
      W.useXAudio2 = 0;
      continue;
    }
    if (SoundDirectSoundWin_Start() != 0) return -1;
    break;
  }
  // The outputs mixed by the library have no second step; XAudio2 and DirectSound finish their
  // setup here.
  if (!W.useMMEWaveOut && !W.useASIO && W.disableWASAPI) {
    if (W.useXAudio2) {
      SoundXAudio2Win_FinishStart();
    } else {
      SoundDirectSoundWin_FinishStart();
    }
  }
  W.deviceOpen = 1;
  SetListenerDefaults();
  return 0;
}

// Asks the thread to end, waits up to 5 seconds while messages are still pumped, then up to 1
// second on the handle. Calling it with no thread returns 0.
int SoundWin_StopThread() {
  if (!W.soundThread) return 0;
  // A thread that ended after an earlier stop gave up on it keeps its 2.
  int32_t running = 0;
  W.soundThreadState.compare_exchange_strong(running, 1);
  if (W.soundThreadWake) SetEvent(W.soundThreadWake);
  // The thread must be gone before handles and the device go, whatever the
  // pump reports; a bounded wait keeps a stuck thread from hanging the exit.
  const int start = Time_GetNowMilliSeconds();
  while (W.soundThreadState == 1 && Time_GetNowMilliSeconds() - start < 5000) {
    Library_PumpMessagesCore();
    // Returns as soon as the thread ends, so the 2 ms only set the pace of the pump.
    WaitForSingleObject(W.soundThread, 2);
  }
  if (W.soundThreadState == 1) Log_AddUTF16(L"サウンドスレッドの終了待ちがタイムアウトしました\n");
  // A thread still running keeps its handle: a later stop waits for it again.
  if (WaitForSingleObject(W.soundThread, 1000) != WAIT_OBJECT_0) return -1;
  // The thread is gone here; the wait above also covers the gap between state 2 and the real end
  // of the thread.
  CloseHandle(W.soundThread);
  W.soundThread = nullptr;
  // Closed after the thread has ended, because the thread waits on this event between its rounds.
  if (W.soundThreadWake) CloseHandle(W.soundThreadWake);
  W.soundThreadWake = nullptr;
  return 0;
}

// Goes by the flags as the start left them, so after WASAPI has failed one of the last two
// branches runs. It does not stop the sound thread itself.
int SoundWin_Terminate() {
  SoundMidiWin_Terminate();
  if (W.useMMEWaveOut) {
    SoundWin_CloseWaveOut();
  } else if (W.useASIO) {
    SoundWin_CloseASIO();
  } else if (W.disableWASAPI == 0) {
    SoundWin_TerminateWASAPI();
  } else if (W.useXAudio2) {
    SoundXAudio2Win_Terminate();
  } else {
    SoundDirectSoundWin_Terminate();
    Log_AddUTF16(L"DirectSound の終了処理は正常に終了しました\n");
  }
  W.deviceOpen = 0;
  return 0;
}

int SoundWin_IsInitialized() { return W.deviceOpen; }

// Makes the thread only with more than one logical processor. Otherwise, or when creation fails,
// soundThread stays null, the result is still 0, and SoundWin_RunsWithoutThread reports 1 while
// sound runs.
int SoundWin_StartThread() {
  WinAPI_Prepare();
  W.soundThread = nullptr;
  W.soundThreadState = 0;
  if (WindowState.system.logicalProcessorCount > 1) {
    // Manual reset keeps the event set, so a stop asked while the thread is busy still ends its
    // next pause. Without the event the thread sleeps 10 ms instead.
    W.soundThreadWake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Created suspended so that the priority is in place before its first round.
    W.soundThread = CreateThread(nullptr, 0, SoundThread, nullptr, CREATE_SUSPENDED, &W.soundThreadId);
    if (W.soundThread) {
      SetThreadPriority(W.soundThread, THREAD_PRIORITY_TIME_CRITICAL);
      ResumeThread(W.soundThread);
    } else if (W.soundThreadWake) {
      CloseHandle(W.soundThreadWake);
      W.soundThreadWake = nullptr;
    }
  }
  if (!W.useMMEWaveOut && !W.useASIO && W.disableWASAPI) {
    if (W.useXAudio2) {
      // Closes the log level that SoundXAudio2Win_Start leaves open when it succeeds.
      Log_Unindent();
      Log_AddUTF16(L"XAudio2 の初期化は正常に終了しました\n");
    } else {
      Log_AddUTF16(L"DirectSound の初期化は正常に終了しました\n");
    }
  }
  return 0;
}

int SoundWin_SetUseXAudio2(int flag) {
  if (Sound_State.initialised) return -1;
  if (flag) {
    W.useXAudio2 = 1;
    // WASAPI is tried before XAudio2 and would win if it stayed enabled. Clearing the flag later
    // does not enable it again, so 1 followed by 0 leads to DirectSound.
    W.disableWASAPI = 1;
    W.useASIO = 0;
    W.useMMEWaveOut = 0;
  } else {
    W.useXAudio2 = 0;
  }
  return 0;
}

int SoundWin_IsXAudio2() { return W.useXAudio2 && W.deviceOpen ? 1 : 0; }

int SoundWin_SetUseASIO(int flag) {
  if (Sound_State.initialised) return -1;
  W.useASIO = flag ? 1 : 0;
  if (flag) W.useXAudio2 = 0;
  return 0;
}

int SoundWin_SetUseMMEWaveOut(int flag) {
  if (Sound_State.initialised) return -1;
  W.useMMEWaveOut = flag ? 1 : 0;
  // The buffers then live on the library's mixer, not on XAudio2 voices.
  if (flag) W.useXAudio2 = 0;
  return 0;
}

int SoundWin_GetPresetReverbParam(void* record, int preset) {
  return W.useXAudio2 ? SoundXAudio2Win_GetPresetReverbParam(record, preset) : -1;
}

// Expects an amplitude of 0 or more: 1 gives 0, 0.5 about -6.02, and 0 the lowest finite float
// instead of minus infinity.
float SoundWin_AmplitudeToDecibels(float amplitude) {
  if (amplitude == 0.0f) return -3.4028235e38f;
  return 20.0f * static_cast<float>(std::log10(static_cast<double>(amplitude)));
}

// Not the opposite of SoundWin_RunsWithoutThread: while a thread is stopping, both give 0.
int SoundWin_HasSoundThread() { return W.soundThread && W.soundThreadState == 0 ? 1 : 0; }
// A thread that is stopping may still be inside its steps: only a thread
// closed, or never made, leaves them to the main thread.
int SoundWin_RunsWithoutThread() { return W.deviceOpen && Sound_State.initialised && !W.soundThread ? 1 : 0; }

// ---- platform buffers: the output's own, or the library's mixer (2) ----

int SoundBufWin_Create(SoundBuf* b, uint32_t bytes, const SoundWaveFormat* format, SoundBuf* source, int is3D) {
  // Cleared first, so a failed creation leaves no stale pointer for the tests on platformBuffer.
  b->platformBuffer = b->submixVoice = b->reverbEffect = b->voiceCallback = nullptr;
  const SoundWaveFormat f = source ? source->format : *format;
  // A copy takes its size from the source: 44100 frames of 16-bit stereo, 4 bytes each, make
  // 176400 bytes.
  if (source) bytes = static_cast<uint32_t>(source->sampleCount) * source->format.blockAlign;
  return XAudio2() ? SoundXAudio2Win_CreateVoice(b, bytes, f, source, is3D) : SoundDirectSoundWin_CreateBuffer(b, bytes, f, source);
}

int SoundBufWin_Terminate(SoundBuf* b) {
  if (XAudio2()) {
    SoundXAudio2Win_ReleaseVoice(b);
  } else if (b->platformBuffer) {
    SoundDirectSoundWin_ReleaseBuffer(b);
  }
  b->platformBuffer = b->submixVoice = b->reverbEffect = b->voiceCallback = nullptr;
  return 0;
}

int SoundBufWin_HasPlatformBuffer(SoundBuf* b) { return b->platformBuffer ? 1 : 0; }

int SoundBufWin_Play(SoundBuf* b, int loop) {
  if (!b->platformBuffer) return -1;
  if (!XAudio2()) return SoundDirectSoundWin_Play(b, loop);
  // The loop flag is not passed on, as the voice callback reads b->loop itself.
  SoundXAudio2Win_Play(b);
  return 0;
}

int SoundBufWin_Stop(SoundBuf* b, int reverbOff) {
  if (!b->platformBuffer) return -1;
  if (XAudio2()) {
    SoundXAudio2Win_Stop(b, reverbOff);
  } else {
    SoundDirectSoundWin_Stop(b);
  }
  return 0;
}

int SoundBufWin_CheckPlaying(SoundBuf* b) {
  if (!b->platformBuffer) return -1;
  if (XAudio2()) return b->playing ? 1 : 0;
  return SoundDirectSoundWin_CheckPlaying(b);
}

int SoundBufWin_Lock(SoundBuf* b, uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                     uint32_t* secondBytes) {
  // The caller writes to its own sample memory, and SoundBufWin_Unlock then brings the stereo copy
  // up to date.
  if (XAudio2()) return 2;
  if (!b->platformBuffer) return -1;
  return SoundDirectSoundWin_Lock(b, offset, bytes, first, firstBytes, second, secondBytes);
}

int SoundBufWin_Unlock(SoundBuf* b, void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) {
  if (XAudio2()) {
    SoundXAudio2Win_Unlock(b, first, firstBytes, second, secondBytes);
    return 0;
  }
  if (!b->platformBuffer) return -1;
  return SoundDirectSoundWin_Unlock(b, first, firstBytes, second, secondBytes);
}

int SoundBufWin_SetCurrentPosition(SoundBuf* b, uint32_t bytes) {
  if (XAudio2()) {
    SoundXAudio2Win_SetCurrentPosition(b, bytes);
    return 0;
  }
  if (!b->platformBuffer) return -1;
  SoundDirectSoundWin_SetCurrentPosition(b, bytes);
  return 0;
}

int SoundBufWin_GetCurrentPosition(SoundBuf* b, uint32_t* playOut, uint32_t* writeOut) {
  // The voice callback keeps the position in the buffer's record.
  if (XAudio2()) return 2;
  if (!b->platformBuffer) return -1;
  SoundDirectSoundWin_GetCurrentPosition(b, playOut, writeOut);
  return 0;
}

int SoundBufWin_SetFrequency(SoundBuf* b, uint32_t hertz) {
  if (XAudio2()) {
    SoundXAudio2Win_SetFrequency(b, hertz);
    return 0;
  }
  if (!b->platformBuffer) return -1;
  SoundDirectSoundWin_SetFrequency(b, hertz);
  return 0;
}

int SoundBufWin_GetFrequency(SoundBuf* b, int32_t* hertzOut) {
  if (XAudio2()) return 2;
  if (!b->platformBuffer) return -1;
  return SoundDirectSoundWin_GetFrequency(b, hertzOut);
}

int SoundBufWin_RefreshVolume(SoundBuf* b) {
  return XAudio2() ? SoundXAudio2Win_RefreshVolume(b) : SoundDirectSoundWin_RefreshVolume(b);
}

// Needs b->format to be set. The cone is copied out in the order inner angle, outer angle, inner
// volume, outer volume.
int SoundBufWin_Initialize3D(SoundBuf* b, SoundBuf* source, int is3D) {
  if (!is3D) return 0;
  Sound3D_InitializeEmitter(&b->emitter3D, source ? &source->emitter3D : nullptr, b->format.channels);
  const Sound3DCone& cone = b->emitter3D.cone;
  const float values[4] = {cone.innerAngle, cone.outerAngle, cone.innerVolume, cone.outerVolume};
  std::memcpy(b->cone3D, values, sizeof values);
  return 0;
}

// Changes the emitter alone; an XAudio2 voice follows at the next SoundBufWin_Refresh3DParams.
int SoundBufWin_Set3DPosition(SoundBuf* b, const float* position) {
  b->emitter3D.emitter.position = {position[0], position[1], position[2]};
  return 0;
}

int SoundBufWin_Set3DVelocity(SoundBuf* b, const float* velocity) {
  b->emitter3D.emitter.velocity = {velocity[0], velocity[1], velocity[2]};
  return 0;
}

int SoundBufWin_Set3DRadius(SoundBuf* b, const float* radius) {
  b->emitter3D.emitter.curveDistanceScaler = *radius;
  return 0;
}

// XAudio2 places the sound from the emitter. The other outputs use position3D and radius3D, and
// the result is a plain volume and pan applied by the volume refresh.
int SoundBufWin_Refresh3DParams(SoundBuf* b) {
  if (XAudio2()) return SoundXAudio2Win_Refresh3DParams(b);
  const SoundSystemState& s = Sound_State;
  Sound3D_Place(s.listenerPosition, s.listenerFront, s.listenerRight, s.listenerCone, b->position3D, b->radius3D,
                &b->volume3D, &b->pan3D);
  return SoundBuf_RefreshVolume(b);
}

// Only 3D buffers have a reverb tail to time.
int SoundBufWin_ProcessCycle(SoundBuf* b) { return XAudio2() ? SoundXAudio2Win_ProcessCycle(b) : -1; }
