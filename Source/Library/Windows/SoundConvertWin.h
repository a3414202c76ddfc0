#pragma once
// The platform sound decoders behind the library's own ones.
#include "Files/File.h"

struct SoundConvContext;

int SoundConvWin_InitializePlatform();
int SoundConvWin_TerminatePlatform();
// 0 when a platform decoder took the stream, else -1.
int SoundConvWin_Setup(SoundConvContext* context, const StreamFunctionSet* functions, FileStreamId stream,
                       int disableFlags);
