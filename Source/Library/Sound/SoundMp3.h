#pragma once
// MPEG audio frames: the header parser and the walk that finds where a
// file's frames start and end, ahead of the platform's MP3 codec.
#include <cstdint>

#include "Files/File.h"

struct Mp3FrameInfo {
  uint8_t layer;    // 0 Layer I, 1 Layer II, 2 Layer III
  uint8_t version;  // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
  uint8_t bitRateIndex;
  uint8_t sampleRateIndex;
  uint8_t padding;
  uint8_t channels;
  uint32_t sampleRate;  // Hz
  uint32_t bitRate;     // kbit/s
  uint32_t frameSize;   // bytes, header included
  uint32_t samplesPerFrame;
};

// Where a file's frames lie: the data starts at the first frame of the
// highest sample rate (after the encoder's information frame) and ends with
// the last whole or cut frame. With the encoder's delay and padding stated,
// the sound is `totalSamples` long and starts `leadIn` samples into what a
// decoder makes of the data.
struct Mp3FrameWalk {
  int64_t firstOffset;
  int64_t dataEnd;
  int64_t totalSamples;
  int64_t leadIn;
  Mp3FrameInfo first;
};

// 0 valid, -2 no frame sync, -1 a reserved or invalid field.
int SoundMp3_ParseFrameHeader(const unsigned char header[4], Mp3FrameInfo* info);
// Walks the frames between an ID3v2 tag and an ID3v1 tail: 0, or -1 when
// no frame is found, a header is invalid or the channels or rate change.
int SoundMp3_WalkFrames(const StreamFunctionSet* functions, FileStreamId stream, Mp3FrameWalk* walk);
// Whether bytes in memory hold MPEG audio: after an ID3v2 tag, a frame
// header within the first 64 KiB and three more chained after it (or at
// least one more, running to the end or the ID3v1 tag). Containers that
// merely hold MPEG audio (or other codecs) fail.
bool SoundMp3_LooksLikeMpegAudio(const unsigned char* data, int64_t size);
