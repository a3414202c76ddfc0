#pragma once
// The platform half of the movie handles: every movie the library's Theora
// decoder does not take plays through Media Foundation, or through
// DirectShow when Media Foundation does not play it. Files only.
#include <cstdint>

struct MovieHandleEntry;

// 0 with the entry's platform record made and the first frame in its frame
// image; -1 when neither path plays the file (nothing is left open).
int MovieWin_Open(MovieHandleEntry* movie, const wchar_t* path, int* width, int* height, int asyncContext);
// Releases whatever the open made, the temporary copy and the soundtrack too.
int MovieWin_Release(MovieHandleEntry* movie);
// Shuts Media Foundation down when a movie or a sound started it.
int MovieWin_Terminate();
// The per-draw step: the frame due, the end or the loop, the update callback.
int MovieWin_UpdateFrame(MovieHandleEntry* movie, int argument);

int MovieWin_GetState(MovieHandleEntry* movie);
int MovieWin_GetTotalFrames(MovieHandleEntry* movie);
// The frame shown now.
int MovieWin_GetFrame(MovieHandleEntry* movie);
// Microseconds.
int64_t MovieWin_GetFrameTime(MovieHandleEntry* movie);
int MovieWin_Pause(MovieHandleEntry* movie, int systemPause);
int MovieWin_Play(MovieHandleEntry* movie, int playType, int systemPlay);
// -1 at or past the end, or when the platform refuses the position.
int MovieWin_SeekTime(MovieHandleEntry* movie, int milliSeconds);
// 0 (silent) to 10000 (full).
int MovieWin_SetVolume(MovieHandleEntry* movie, int volume);
int MovieWin_SetPlayRate(MovieHandleEntry* movie, double rate);
int MovieWin_GetTimeMs(MovieHandleEntry* movie);

// For the tests of the DirectShow half: with false, movies skip Media
// Foundation.
void MovieWin_EnableMediaFoundation(bool enabled);
