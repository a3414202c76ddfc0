#pragma once
// One playable PCM buffer over two back ends: a platform object (XAudio2
// voice or DirectSound buffer), or a block of samples the library's own mixer
// sums into a self-mixed output.
#include <atomic>
#include <cstdint>

#include "Core/Handle.h"
#include "Sound/Sound3D.h"
#include "Sound/SoundConvert.h"

// The samples shared by a buffer and its duplicates: data at the first
// 16-byte boundary after the header, the stereo copy of mono data (XAudio2)
// after the data.
struct SoundWaveData {
  unsigned char* data;
  unsigned char* stereoData;
  uint32_t byteCount;
  std::atomic<int32_t> refCount;
};

struct SoundBuf {
  int32_t valid;
  int32_t pan;
  int32_t volume[8];
  int32_t frequency;  // -1: the data's own rate
  int32_t frequencyChanged;
  int32_t sampleCount;
  SoundWaveFormat format;
  SoundWaveData* waveData;
  // Bookkeeping shared with the mixer or XAudio2's callback thread.
  std::atomic<int32_t> playing;
  std::atomic<int32_t> playPosition;    // frames
  std::atomic<int32_t> submitPosition;  // frames: where the mixer or the voice reads next
  std::atomic<int32_t> loop;
  std::atomic<int32_t> seekRequest;     // XAudio2: a restart the callback takes over, -1 none
  double fractionalPosition;
  int32_t resampling;
  float panFactor;
  float volumeFactor;
  int32_t clockValid;
  int64_t clockOrigin;
  int32_t inMixList;
  PointerListNode mixNode;
  // Numbered afresh on each entry into the mix list and on each change of
  // the mixer's own fields (position, frequency), so that what a call mixed
  // while the buffers were busy goes back only where nothing changed.
  uint32_t mixSerial;
  uint32_t positionSerial;
  int32_t voiceSlot;  // in the mixer's voices, or -1
  int32_t is3D;
  float position3D[3];
  float velocity3D[3];
  float radius3D;
  int32_t dirty3D;
  // The 3D results of the library's own placement (DirectSound): 0..1 and -0.8..0.8.
  float volume3D;
  float pan3D;
  // Inner angle, outer angle, inner volume, outer volume.
  float cone3D[4];
  Sound3DEmitterRecord emitter3D;
  // The platform's part.
  void* platformBuffer;
  void* submixVoice;
  void* reverbEffect;
  void* voiceCallback;
  unsigned char reverbParams[56];
  uint32_t voiceChannels;
  uint32_t reverbState;
  uint32_t reverbStopTime;
};

SoundWaveData* SoundBuf_AllocSampleMemory(uint32_t bytes, int withStereoCopy);
SoundWaveData* SoundBuf_RetainSampleMemory(SoundWaveData* data);
void SoundBuf_ReleaseSampleMemory(SoundWaveData* data);

// source: null, or the buffer whose samples the new one shares.
int SoundBuf_Initialize(SoundBuf* buffer, uint32_t bytes, const SoundWaveFormat* format, SoundBuf* source, int is3D);
int SoundBuf_Duplicate(SoundBuf* buffer, SoundBuf* source, int is3D);
int SoundBuf_Terminate(SoundBuf* buffer);
int SoundBuf_CheckPlaying(SoundBuf* buffer);
int SoundBuf_Play(SoundBuf* buffer, int loop);
int SoundBuf_Stop(SoundBuf* buffer, int reverbOff);
int SoundBuf_GetCurrentPosition(SoundBuf* buffer, uint32_t* playOut, uint32_t* writeOut);
int SoundBuf_SetCurrentPosition(SoundBuf* buffer, uint32_t bytes);
int SoundBuf_GetFrequency(SoundBuf* buffer, int32_t* hertzOut);
int SoundBuf_SetFrequency(SoundBuf* buffer, int32_t hertz);
int SoundBuf_GetPan(SoundBuf* buffer, int32_t* panOut);
int SoundBuf_SetPan(SoundBuf* buffer, int32_t pan);
int SoundBuf_GetVolume(SoundBuf* buffer, int channel, int32_t* volumeOut);
int SoundBuf_SetVolume(SoundBuf* buffer, int channel, int32_t volume);
int SoundBuf_SetVolumeAll(SoundBuf* buffer, int32_t volume);
int SoundBuf_RefreshVolume(SoundBuf* buffer);
int SoundBuf_SetLoop(SoundBuf* buffer, int loop);
// 3D buffers only (-1 otherwise); changes below 0.001 are ignored.
int SoundBuf_Set3DPosition(SoundBuf* buffer, const float position[3]);
int SoundBuf_Set3DVelocity(SoundBuf* buffer, const float velocity[3]);
int SoundBuf_Set3DRadius(SoundBuf* buffer, float radius);
// Recomputes the 3D placement when it changed (or always with `force`).
int SoundBuf_Refresh3DSoundParam(SoundBuf* buffer, int force);
int SoundBuf_Lock(SoundBuf* buffer, uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                  uint32_t* secondBytes);
int SoundBuf_Unlock(SoundBuf* buffer, void* first, uint32_t firstBytes, void* second, uint32_t secondBytes);

// The self-mixed output's work buffer: floats when the output is float.
int Sound_AllocSelfMixBuffer(int floatOutput, int frames);
void Sound_FreeSelfMixBuffer();
// Mixes every listed buffer into frames output frames: channel 0 at
// first + k * stepBytes, channel 1 at second + k * stepBytes. -1 without a
// self-mixed output. The feeding thread calls it and never waits: when a
// setting change holds the buffers, it mixes the voices as the previous
// call left them, and the next call takes the change.
int Sound_Mix(void* first, void* second, int stepBytes, unsigned frames);
