#pragma once
// Sound decoder kind 5, the last platform decoder: a Media Foundation source
// reader over the library's own stream (through D_SoundConvertMFByteStream),
// asked for PCM; it takes whatever the installed sources and decoders play.
// The reader runs on a thread of its own, and a call that does not come back
// in time ends the decoder as failed.
#include <cstdint>

struct SoundConvContext;

// Set before the process's first MFStartup by whichever of the sound
// decoder and the movie player needs Media Foundation first; it stays set
// when the start fails, so the start is never tried twice. The movie
// player's end calls MFShutdown and clears it.
extern int32_t MediaFoundationStarted;

// 0 with kind 5, format, buffer size and data size set; -1 refused.
int SoundConvWin_SetupMediaFoundation(SoundConvContext* context);
// 0 with bufferValid bytes at the start of the buffer; -1 at the end or on
// a failure.
int SoundConvWin_RunMediaFoundation(SoundConvContext* context);
int SoundConvWin_SetSampleTimeMediaFoundation(SoundConvContext* context, int64_t sample);
int64_t SoundConvWin_GetDestSizeMediaFoundation(SoundConvContext* context);
int SoundConvWin_TerminateMediaFoundation(SoundConvContext* context);
// Test hook: how long a call into the reader may take before the decoder
// gives up on it (10 s unless set).
void SoundConvWin_SetMediaFoundationWait(uint32_t milliseconds);
