#include "Windows/SoundConvertWin.h"

// The platform decoders hold nothing yet.
int SoundConv_InitializePlatform() { return 0; }
int SoundConv_TerminatePlatform() { return 0; }
