#pragma once
// The DirectShow half of the platform movies, tried when Media Foundation
// does not play a file: a filter graph built by the system for the file,
// whose video ends in the library's renderer filter; the graph keeps the
// clock and plays the sound itself, and each update takes the latest frame
// off the renderer.
#include <cstdint>

struct MovieWinEntry;

int MovieDS_Open(MovieWinEntry* p, const wchar_t* path, int* width, int* height, int asyncContext);
void MovieDS_Release(MovieWinEntry* p);

int MovieDS_UpdateFrame(MovieWinEntry* p);
int MovieDS_GetState(MovieWinEntry* p);
int MovieDS_GetTotalFrames(MovieWinEntry* p);
int MovieDS_GetFrame(MovieWinEntry* p);
int MovieDS_Pause(MovieWinEntry* p);
int MovieDS_Play(MovieWinEntry* p);
int MovieDS_SeekTime(MovieWinEntry* p, int milliSeconds);
int MovieDS_SetVolume(MovieWinEntry* p, int volume);
int MovieDS_SetPlayRate(MovieWinEntry* p, double rate);
int MovieDS_GetTimeMs(MovieWinEntry* p);

// The frame time (100 ns) and frame count from what the graph reported:
// its stop position, its frame count (framesKnown false when it counts no
// frames), its duration, the video's frame time (0 unknown) and the media
// time of its first picture.
struct MovieDSTiming {
  int64_t frameTime;
  int64_t totalFrames;
};
MovieDSTiming MovieDS_Timing(int64_t stopTime, bool framesKnown, int64_t frames, int64_t duration,
                             int64_t averageFrameTime, int64_t startTime);
// The graph's volume (hundredths of a decibel, -10000 silent) of 0 to 10000.
long MovieDS_GraphVolume(int volume);
