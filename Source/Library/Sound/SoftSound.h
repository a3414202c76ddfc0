#pragma once
// Soft sounds (handle kind 4): PCM held in plain memory for software to work
// on, or a player that plays PCM queued into it through a buffer of its own.
#include <cstdint>

#include "Core/Handle.h"
#include "Core/RingBuffer.h"
#include "Sound/Sound.h"
#include "Sound/SoundBuffer.h"

struct SoftSoundEntry {
  HandleHeader header;
  int32_t isPlayer;
  // Format tag 1 (integer PCM) or 3 (32-bit float).
  SoundWaveFormat format;
  // Data: frames and their bytes.
  int64_t sampleCount;
  void* samples;
  // Player: its place in the player list, the queue and the output buffer.
  HandleListNode playerNode;
  int32_t listed;
  int32_t queuedFrames;
  RingBuffer queue;
  int32_t pauseSeen, wasPlaying;
  SoundBuf buffer;
  int32_t bufferBytes;
  int32_t writeCursor;
  int32_t endPoint;
  int32_t lastCursor;
  int32_t endPassed;
  int32_t spareBytes;
  int32_t leadBytes;
  int32_t started;
};

int SoftSound_InitEntry(HandleHeader* header);
int SoftSound_TerminateEntry(HandleHeader* header);

// A soft sound decoded whole from a file (path) or a file image; -1 on failure.
int SoftSound_LoadWithParam(const SoundLoadParam* param, const wchar_t* path, const void* image, int64_t size,
                            int asynchronous);
int SoftSound_LoadCore(const SoundLoadParam* param, int handle, const wchar_t* path, const void* image, int64_t size);
int SoftSound_Create(int channels, int bits, int rate, int64_t frames, int isFloat);
// reference: -1, or a soft sound whose channels, bits, rate and float flag are taken.
int SoftSound_Make(int isPlayer, int channels, int bits, int rate, int64_t frames, int isFloat, int reference,
                   int asynchronous);
int AddSoftSoundData(int handle, int isPlayer, int channels, int bits, int rate, int isFloat, int32_t framesLow,
                     int32_t framesHigh);
// Outputs may be null; -1 for a player or a bad handle.
int SoftSound_GetFormat(int handle, int* channels, int* bits, int* rate, int* isFloat);
// -1 for a player or a bad handle.
int64_t SoftSound_GetSampleCount(int handle);
// The entry of a soft sound that holds data; null for a player or a bad handle.
SoftSoundEntry* SoftSound_GetDataEntry(int handle);
// -1 for a player or a bad handle.
int SoftSound_Delete(int handle);
// 1 pauses the players' buffers, 0 resumes the ones that played.
int SoftSound_PauseAllPlayers(int flag);
int SoftSound_ProcessPlayers();

// Pitch and speed work between data soft sounds (-1 for a player or a bad
// handle). The stretch and the resampling need two sounds of one format
// and different lengths, with frames; the conversions equal lengths and
// channels, the copy the same format too.
int Sound_Stretch(int source, int destination);
int SoftSound_Resample(int source, int destination);
int SoftSound_ConvertPCMToFloat(int pcm, int floatSound);
int SoftSound_ConvertFloatToPCM(int floatSound, int pcm);
int SoftSound_CopyData(int source, int destination);
