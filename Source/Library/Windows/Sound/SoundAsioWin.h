#pragma once
// ASIO output, mixed by the library: the drivers listed in the registry, the
// selected one loaded as a COM object, two planar channels filled by
// Sound_Mix in the driver's buffer switch. Free of Win32 types.

// 0 with the output open, or -1 after releasing what the start opened.
int SoundWin_StartASIO();
int SoundWin_CloseASIO();
