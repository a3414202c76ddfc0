#pragma once
// The Media Foundation half of the platform movies: a synchronous source
// reader decodes the video as IYUV on the calling thread, the library keeps
// the clock, and the soundtrack is a Sound handle of the same file through
// the sound layer's Media Foundation decoder.
#include <cstdint>

struct MovieWinEntry;

// The end of the library: shuts Media Foundation down when a movie or a
// sound started it.
void MovieMF_Shutdown();

int MovieMF_Open(MovieWinEntry* p, const wchar_t* path, int* width, int* height, int asyncContext);
void MovieMF_Release(MovieWinEntry* p);

int MovieMF_UpdateFrame(MovieWinEntry* p);
int MovieMF_GetState(MovieWinEntry* p);
int MovieMF_GetTotalFrames(MovieWinEntry* p);
int MovieMF_GetFrame(MovieWinEntry* p);
int MovieMF_Pause(MovieWinEntry* p);
int MovieMF_Play(MovieWinEntry* p);
int MovieMF_SeekTime(MovieWinEntry* p, int milliSeconds);
int MovieMF_SetVolume(MovieWinEntry* p, int volume);
int MovieMF_SetPlayRate(MovieWinEntry* p, double rate);
int MovieMF_GetTimeMs(MovieWinEntry* p);

// The clock's arithmetic. The frame a sample stamped `time` (100 ns) shows:
// stamps up to a quarter frame early count as that frame.
int32_t MovieMF_FrameOfSample(int64_t time, int64_t frameTime, uint32_t rateNumerator, uint32_t rateDenominator);
// The frame due at `microSeconds` of movie time.
int32_t MovieMF_FrameOfTime(int64_t microSeconds, uint32_t rateNumerator, uint32_t rateDenominator);
// Frames in `duration` (100 ns).
int32_t MovieMF_FrameCount(int64_t duration, uint32_t rateNumerator, uint32_t rateDenominator);
