#pragma once
// The sound module: its state, which the buffer layer, the mixer and the
// platform half share, its locks, its start and end, and the steps the
// sound thread or the message pump runs. The handles' own operations are in
// SoundHandle, SoundLoad, SoundStream and SoundPlay, included here.
#include <atomic>
#include <cstdint>

#include "Core/Handle.h"
#include "Sound/SoundBuffer.h"
#include "Sound/SoundConvert.h"
#include "Sound/SoundHandle.h"
#include "Sound/SoundLoad.h"
#include "Sound/SoundPlay.h"
#include "Sound/SoundStream.h"
#include "Windows/SystemWin.h"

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
  std::atomic<uint64_t> mixedTotal;  // the feeding thread counts it without a lock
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

int Sound_Initialize();
int Sound_Terminate();
int Sound_StopMusicFile();

// The sound-thread steps; the pump runs them itself on a one-processor machine.
int Sound_ProcessStreams();
int Sound_ProcessBufferCycles();
int Sound_ProcessPlayFinish();
int Sound_DeleteFinishedAutoDelete();
int Sound_ProcessDeviceChange();
