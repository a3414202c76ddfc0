#pragma once
// Sound handles: loading into decoded buffers or stream sounds, play control,
// the steps the sound thread or the message pump runs, and the module state
// the buffer layer, the mixer and the platform half share.
#include <cstdint>

#include "Core/Handle.h"
#include "Sound/SoundBuffer.h"
#include "Sound/SoundConvert.h"
#include "Windows/SystemWin.h"

struct SoundLoadParam {
  int32_t keep;
  int32_t is3D;
  int32_t createType;  // 0 decode all, 2 stream from the file image in memory, 3 stream from the file
  int32_t pitchFlag;
  float pitchRate;
  int32_t timeStretchFlag;
  float timeStretchRate;
  int32_t alignment;
  int64_t loopStartTime;
  int64_t loopStartSamples;
  int64_t loopEndTime;
  int64_t loopEndSamples;
  int32_t ignoreFileLoop;
  int32_t disableFlags;
  int32_t oggBytesPerSample;
  int32_t oggVariant;
};

struct SoundToneBuffer {
  SoundBuf buffer;
  int32_t writePosition;
  int32_t waveIndex;
  int32_t waveLength;
  int16_t* waveTable;
  int32_t volumeDelay, volumeDelayTime;
  int32_t stopDelay, stopDelayTime;
};

struct SoundSystemState {
  int32_t initialised;
  int32_t outputFrequency;
  int32_t outputChannels;
  int32_t selfMixing;
  int32_t xaudio2Active;
  SoundWaveFormat mixFormat;
  int32_t mixValidBits;
  int32_t mixIsFloat;
  // Load settings.
  int32_t createType;
  int32_t ignoreFileLoop;
  int32_t volumeCalcMode;
  int32_t oggBytesPerSample;
  int32_t disableFlags;
  int32_t oggVariant;
  int32_t is3D;
  int32_t pitchFlag;
  float pitchRate;
  int32_t timeStretchFlag;
  float timeStretchRate;
  // Lists, each between two sentinels.
  HandleListNode list3D[2], cycleList[2], playList[2], streamList[2], autoDeleteList[2], softPlayerList[2];
  PointerListNode mixList[2];
  CriticalSection lock3D, cycleLock, mixLock, playLock, streamLock;
  int16_t sineTable[65536];
  int16_t table8[256];
  SoundToneBuffer tones[3];
  int32_t toneActive, toneIndex, toneValue;
  // The self-mixed output's work buffer and limiter.
  void* mixWork;
  int32_t mixWorkFrames;
  int32_t mixAccumulateFloat;
  int32_t limiterActive;
  float limiterGain;
  int32_t limiterCount;
  int32_t limiterLength;
  uint64_t mixedTotal;
  int32_t captureActive;
  // The music-file handle a music-file player holds (0 none), a Sound handle
  // when the flag is set, else a Music handle; its play position.
  int32_t musicFileHandle, musicFileIsSound;
  int64_t musicFilePosition;
  // MIDI: 0 MCI, 1 and 2 DirectMusic; the loop play and temporary-file flags
  // and the open sequencer.
  int32_t midiMode, midiLoopPlay, midiTempFileWritten;
  uint32_t mciDeviceId;
  // The library's own listener.
  float listenerPosition[3], listenerFront[3], listenerRight[3];
  float listenerCone[4];
};
extern SoundSystemState Sound_State;

// The Sound kind's lock, which the stream and position operations and the
// sound thread share.
CriticalSection* Sound_Lock();
CriticalSection* SoftSound_Lock();
// Holds one of the sound locks for a scope.
struct SoundLockGuard {
  explicit SoundLockGuard(CriticalSection* lock) : lock_(lock) { CriticalSection_Enter(lock_, __FILE__, __LINE__); }
  ~SoundLockGuard() { CriticalSection_Leave(lock_); }
  SoundLockGuard(const SoundLockGuard&) = delete;
  SoundLockGuard& operator=(const SoundLockGuard&) = delete;
  CriticalSection* lock_;
};

// Queued loads of sound and soft-sound handles. Only the main thread queues.
bool Sound_ShouldQueueLoad(int async);
// The handle's header once its queued loads are done, or null (a failed load
// deletes its handle); the thread loading the handle gets it at once.
HandleHeader* Sound_HeaderCompletingLoad(int handle);
// Stores the result in the header and lowers the pending count; a failure
// deletes a handle the load created.
void Sound_FinishQueuedLoad(int handle, int created, int result);
// The handle this thread loads; returns the one before.
int Sound_SwapLoadingHandle(int handle);
struct SoundLoadingScope {
  explicit SoundLoadingScope(int handle) : kept_(Sound_SwapLoadingHandle(handle)) {}
  ~SoundLoadingScope() { Sound_SwapLoadingHandle(kept_); }
  SoundLoadingScope(const SoundLoadingScope&) = delete;
  SoundLoadingScope& operator=(const SoundLoadingScope&) = delete;
  int kept_;
};

int Sound_Initialize();
int Sound_Terminate();
int Sound_StopMusicFile();
void Sound_InitLoadParam(SoundLoadParam* param);
int Sound_SetCreateDataType(int type);
int Sound_SetIgnoreFileLoopInfo(int flag);
int Sound_SetVolumeCalcMode(int mode);
int Sound_DeleteAllHandles();
int Sound_CreateHandle(int is3D, int keep);

// Loading. With async set (and on the main thread) the load is queued to the
// load threads: the handle is returned at once and every other operation on
// it first completes the load; a failed queued load deletes a handle the
// call created.
int Sound_LoadFromMemoryImage(const void* image, int64_t size, int bufferCount, int sourceHandle);
int Sound_LoadFromMemoryImageWithParam(const SoundLoadParam* param, int createHandle, int handle, const void* image,
                                       int64_t size, int bufferCount, int sourceHandle, int async);
int Sound_LoadFileWithParam(const SoundLoadParam* param, const wchar_t* path, int bufferCount, int async);
int Sound_LoadFile(const wchar_t* path, int bufferCount);
// One buffer; a ".wav" name streams from the file, another from memory.
// The narrow name is in the library's narrow character code.
int Sound_LoadBackgroundMusic(const char* path);
int Sound_LoadBackgroundMusicW(const wchar_t* path);
// Into `handle`: the decoded soft sound `input` with the pitch and speed of
// `param` changed, loaded as 16-bit PCM with the rest of `param`. 0, or -1
// to -7 for the step that failed (working copy, doubling pass, final pitch
// pass, speed step, result, wave image, load).
int Sound_LoadWithPitchSpeed(int handle, const SoundLoadParam* param, int input, int bufferCount);
int Sound_Duplicate(int handle, int bufferCount);
int Sound_ConvertToStream(int handle);
// 0 when the loop text beside `path` gives a loop.
int Sound_ReadLoopText(const wchar_t* path, int64_t* loopStart, int64_t* loopEnd);
// path with its extension replaced by "_loop.txt"; -1 when it does not fit.
int Sound_MakeLoopTextName(const wchar_t* path, wchar_t* out, size_t outChars);

// Play control. Play types: 0 wait, 1 background, 3 loop.
int Sound_Play(int handle, int playType, int restart);
int Sound_Stop(int handle, int mode = 0);
int Sound_CheckPlaying(int handle);
int Sound_SetVolume255(int volume, int handle);
int Sound_SetVolume(int volume, int handle);
int Sound_GetChannelVolume(int channel, int handle);
int Sound_SetPan(int pan, int handle);
int Sound_GetPan(int handle);
int Sound_SetFrequency(int hertz, int handle);
int Sound_GetFrequency(int handle);
int64_t Sound_GetCurrentPosition(int handle);
int Sound_SetCurrentPosition(int64_t bytes, int handle);
int64_t Sound_GetCurrentTime(int handle);
int Sound_SetCurrentTime(int64_t milliseconds, int handle);
int64_t Sound_GetTotalTime(int handle);
int64_t Sound_GetTotalSamples(int handle);
int Sound_SetLoopPosSamples(int64_t samples, int handle);
int Sound_SetLoopStartSamples(int64_t samples, int handle);
int Sound_SetLoopPosTime(int64_t milliseconds, int handle);
// The same as Sound_SetLoopPosTime.
int Sound_SetLoopPointTime(int64_t milliseconds, int handle);
int Sound_SetLoopEndTime(int64_t milliseconds, int handle);
int Sound_SetLoopSamples(int64_t start, int64_t end, int handle);
int Sound_SetLoopTimes(int64_t start, int64_t end, int handle);
int64_t Sound_TimeToSamples(int rate, int64_t milliseconds);
int64_t Sound_SamplesToTime(int rate, int64_t samples);
int Sound_StopStream(int handle, int mode);

// The sound-thread steps; the pump runs them itself on a one-processor machine.
int Sound_ProcessStreams();
int Sound_ProcessBufferCycles();
int Sound_ProcessPlayFinish();
int Sound_DeleteFinishedAutoDelete();
int Sound_ProcessDeviceChange();

// Window activation: 1 pauses what plays, 0 resumes what was paused.
int Sound_PauseAll(int flag);
