#pragma once
// The platform sound decoders behind the library's own ones, tried in turn:
// the Audio Compression Manager for WAVE files in any format an installed
// codec turns into PCM, and for MP3 frames found by the portable frame walk
// (Sound/SoundMp3); a DirectShow graph for MP3 streams the walk refuses;
// last, a Media Foundation source reader for whatever it plays.
#include <cstdint>

#include "Files/File.h"

struct SoundConvContext;

// Loads the ACM entry points once; -1 when the module or one is missing.
int SoundConvWin_InitializePlatform();
int SoundConvWin_TerminatePlatform();
// 0 when a platform decoder took the stream (kind, format and buffer size
// set), else -1. disableFlags bit 3 skips the WAVE-container ACM decoder,
// bit 4 the ACM MP3 one, bit 5 the DirectShow MP3 one, bit 6 Media Foundation.
int SoundConvWin_Setup(SoundConvContext* context, const StreamFunctionSet* functions, FileStreamId stream,
                       int disableFlags);
// One decode step into the start of the context's buffer: 0, or -1 at the end.
int SoundConvWin_Run(SoundConvContext* context);
int SoundConvWin_SetSampleTime(SoundConvContext* context, int64_t sample);
int64_t SoundConvWin_GetDestSize(SoundConvContext* context);
int SoundConvWin_Terminate(SoundConvContext* context);
