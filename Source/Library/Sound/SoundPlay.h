#pragma once
// Playing Sound handles: play, stop and pause, volume, pan, frequency,
// position and time, and the loop points in milliseconds.
#include <cstdint>

struct SoundEntry;

// 1 finished, 0 not, -1 undecided.
int Sound_CheckFinished(SoundEntry* e);
int Sound_SetVolumeCalcMode(int mode);

// Play control. Play types: 0 wait, 1 background, 3 loop.
int Sound_Play(int handle, int playType, int restart);
int Sound_Stop(int handle, int mode = 0);
int Sound_CheckPlaying(int handle);
int Sound_SetVolume255(int volume, int handle);
int Sound_SetVolume(int volume, int handle);
int Sound_GetChannelVolume(int channel, int handle);
int Sound_SetPan(int pan, int handle);
int Sound_GetPan(int handle);
int Sound_SetFrequency(int hertz, int handle);
int Sound_GetFrequency(int handle);
int64_t Sound_GetCurrentPosition(int handle);
int Sound_SetCurrentPosition(int64_t bytes, int handle);
int64_t Sound_GetCurrentTime(int handle);
int Sound_SetCurrentTime(int64_t milliseconds, int handle);
int64_t Sound_GetTotalTime(int handle);
int64_t Sound_GetTotalSamples(int handle);
int Sound_SetLoopPosTime(int64_t milliseconds, int handle);
// The same as Sound_SetLoopPosTime.
int Sound_SetLoopPointTime(int64_t milliseconds, int handle);
int Sound_SetLoopEndTime(int64_t milliseconds, int handle);
int Sound_SetLoopSamples(int64_t start, int64_t end, int handle);
int Sound_SetLoopTimes(int64_t start, int64_t end, int handle);
int64_t Sound_TimeToSamples(int rate, int64_t milliseconds);
int64_t Sound_SamplesToTime(int rate, int64_t samples);

// Window activation: 1 pauses what plays, 0 resumes what was paused.
int Sound_PauseAll(int flag);
