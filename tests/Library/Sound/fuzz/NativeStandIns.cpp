// The platform decoders behind the sound front end, for its native fuzzing
// build: none takes a stream.
#include "Windows/Media/SoundConvertWin.h"

int SoundConvWin_InitializePlatform() { return -1; }
int SoundConvWin_TerminatePlatform() { return 0; }
int SoundConvWin_Setup(SoundConvContext*, const StreamFunctionSet*, FileStreamId, int) { return -1; }
int SoundConvWin_Run(SoundConvContext*) { return -1; }
int SoundConvWin_SetSampleTime(SoundConvContext*, int64_t) { return -1; }
int64_t SoundConvWin_GetDestSize(SoundConvContext*) { return 0; }
int SoundConvWin_Terminate(SoundConvContext*) { return 0; }
