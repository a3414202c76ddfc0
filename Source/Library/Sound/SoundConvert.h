#pragma once
// The sound decoder front end: WAVE, Ogg Vorbis and Opus here, the platform's
// decoders behind them. A context reads its file through a stream set and
// hands out PCM block by block or whole.
#include <cstdint>

#include "Files/File.h"

#pragma pack(push, 1)
// The 18-byte wave format record every buffer and decoder shares.
struct SoundWaveFormat {
  uint16_t formatTag;
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
  uint16_t extraSize;
};
#pragma pack(pop)
static_assert(sizeof(SoundWaveFormat) == 18, "the wave format record is 18 bytes");

enum SoundConvKind : int32_t {
  SoundConvKind_Wave = 0,
  SoundConvKind_Vorbis = 1,
  SoundConvKind_Opus = 2,
  SoundConvKind_Acm = 3,
  SoundConvKind_DirectShowMp3 = 4,
  SoundConvKind_MediaFoundation = 5,
};

struct SoundConvContext {
  int32_t initialized;  // the caller sets 0 before the first set-up
  int32_t endOfData;
  int32_t kind;
  StreamFunctionSet streamFunctions;
  FileStreamId stream;
  int64_t formatChunkPos;
  int64_t formatChunkSize;
  int64_t dataPos;
  int64_t dataSize;
  SoundWaveFormat format;
  alignas(8) unsigned char decoderState[1024];
  unsigned char* buffer;
  int64_t bufferSize;
  int64_t bufferValid;
  int64_t bufferPos;
  int64_t outputPos;
  int64_t loopStartPos;
  int32_t vorbisBytesPerSample;
  int32_t useOldVorbisfile;
};

// disableFlags: 1 skips WAVE, 2 Ogg Vorbis, 4 Opus, 8-0x40 the platform decoders.
int SoundConv_Setup(SoundConvContext* context, const StreamFunctionSet* functions, FileStreamId stream,
                    int disableFlags, int vorbisBytesPerSample, int useOldVorbisfile);
// Bytes written; fewer than asked only at the end of the data.
uint32_t SoundConv_Run(SoundConvContext* context, void* destination, uint32_t bytes);
// The PCM block is the caller's (Memory_Free).
int SoundConv_ConvertAll(SoundConvContext* context, SoundWaveFormat* formatOut, void** pcmOut, uint32_t* sizeOut);
int SoundConv_SetSampleTime(SoundConvContext* context, int64_t sample);
int SoundConv_SetLoopStartPos(SoundConvContext* context, int64_t sample);
// 0 when the file carries a loop; -1 with both outputs -1 otherwise.
int SoundConv_GetLoopAreaInfo(SoundConvContext* context, int64_t* loopStart, int64_t* loopEnd);
int64_t SoundConv_GetDestSize(SoundConvContext* context);
int SoundConv_GetFormat(SoundConvContext* context, SoundWaveFormat* formatOut);
int SoundConv_IsEnd(SoundConvContext* context);
int SoundConv_Terminate(SoundConvContext* context);

int SoundConv_InitializePlatform();
int SoundConv_TerminatePlatform();
