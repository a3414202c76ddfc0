#include "Windows/SoundConvertWin.h"

// No platform decoder is built yet: every stream the library's own decoders
// refuse stays refused.
int SoundConvWin_InitializePlatform() { return 0; }
int SoundConvWin_TerminatePlatform() { return 0; }
int SoundConvWin_Setup(SoundConvContext*, const StreamFunctionSet*, FileStreamId, int) { return -1; }
