#pragma once
// The platform sound decoders behind the library's own ones: the Audio
// Compression Manager for WAVE files in any format an installed codec turns
// into PCM, and for MP3 frames found by the library's own frame walk.
#include <cstdint>

#include "Files/File.h"

struct SoundConvContext;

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

// Loads the ACM entry points once; -1 when the module or one is missing.
int SoundConvWin_InitializePlatform();
int SoundConvWin_TerminatePlatform();
// 0 when a platform decoder took the stream (kind, format and buffer size
// set), else -1. disableFlags bit 3 skips the WAVE-container ACM decoder,
// bit 4 the MP3 one.
int SoundConvWin_Setup(SoundConvContext* context, const StreamFunctionSet* functions, FileStreamId stream,
                       int disableFlags);
// One decode step into the start of the context's buffer: 0, or -1 at the end.
int SoundConvWin_Run(SoundConvContext* context);
int SoundConvWin_SetSampleTime(SoundConvContext* context, int64_t sample);
int64_t SoundConvWin_GetDestSize(SoundConvContext* context);
int SoundConvWin_Terminate(SoundConvContext* context);

// 0 valid, -2 no frame sync, -1 a reserved or invalid field.
int SoundConvWin_ParseMp3FrameHeader(const unsigned char header[4], Mp3FrameInfo* info);
