#pragma once
// The byte side of the platform codec's (ACM's) set-ups: the WAVE chunk
// walk that finds a coded file's format block and data, and the MPEG
// Layer-3 format record made from the MP3 frame walk. The Windows decoder
// hands both to the codec.
#include <cstdint>

#include "Sound/SoundConvert.h"
#include "Sound/SoundMp3.h"

#pragma pack(push, 1)
struct SoundMp3Format {
  SoundWaveFormat format;
  uint16_t id;
  uint32_t flags;
  uint16_t blockSize, framesPerBlock, codecDelay;
};
#pragma pack(pop)
static_assert(sizeof(SoundMp3Format) == 30, "the MPEG Layer-3 format record is 30 bytes");

// A RIFF WAVE file at the stream's position: its "fmt " chunk (after an
// optional "bext" chunk) into a block of its own (the caller's, Memory_Free;
// the chunk's size, never shorter than the record), and the "data" chunk's place and stated
// size into the context; the stream is left at the data. 0, or -1 with
// nothing kept.
int SoundAcm_ReadWave(SoundConvContext* context, SoundWaveFormat** formatOut);
// The MP3 frames of the stream, their Layer-3 format record and the data
// they lie in (the context's data place; the stream is left at the data).
// 0, or -1 when the walk finds no frames.
int SoundAcm_ReadMp3(SoundConvContext* context, SoundMp3Format* format, Mp3FrameWalk* walk);
// A stated data size past the end of the stream is cut to what is there;
// -1 when nothing or more than 2 GiB is left. The stream is left at the data.
int SoundAcm_MeasureData(SoundConvContext* context);
