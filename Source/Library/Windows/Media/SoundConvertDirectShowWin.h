#pragma once
// Sound decoder kind 4: a whole MP3 stream decoded to PCM at once by a
// DirectShow graph of the library's memory reader and sample grabber around
// the system's MPEG audio filters; later steps hand the PCM out.
#include <cstdint>

struct SoundConvContext;

// 0 when the graph decoded the stream (kind 4, format, buffer size set),
// -1 after logging why not.
int SoundConvWin_SetupDirectShowMP3(SoundConvContext* context);
// 0 with bufferValid bytes at the start of the buffer; -1 at the end.
int SoundConvWin_RunDirectShowMp3(SoundConvContext* context);
int SoundConvWin_SetSampleTimeDirectShowMp3(SoundConvContext* context, int64_t sample);
int64_t SoundConvWin_GetDestSizeDirectShowMp3(SoundConvContext* context);
int SoundConvWin_TerminateDirectShowMp3(SoundConvContext* context);
