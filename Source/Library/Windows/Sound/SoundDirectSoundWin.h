#pragma once
// The DirectSound output: the device (made here, or by the DirectMusic
// performance that MIDI plays through), its primary and looping silent
// buffers, and a secondary buffer for every sound buffer.
#include <cstdint>

struct IDirectSound;
struct SoundBuf;
struct SoundWaveFormat;

// 0 with the device open, else -1 with nothing left open.
int SoundDirectSoundWin_Start();
// The device a DirectMusic performance made, released with the output.
void SoundDirectSoundWin_Adopt(IDirectSound* device);
// The silent buffer that keeps the device running, and the device log.
void SoundDirectSoundWin_FinishStart();
void SoundDirectSoundWin_Terminate();

// A buffer's secondary buffer; a duplicate of source's where it has one.
int SoundDirectSoundWin_CreateBuffer(SoundBuf* b, uint32_t bytes, const SoundWaveFormat& f, SoundBuf* source);
void SoundDirectSoundWin_ReleaseBuffer(SoundBuf* b);
int SoundDirectSoundWin_Play(SoundBuf* b, int loop);
void SoundDirectSoundWin_Stop(SoundBuf* b);
int SoundDirectSoundWin_CheckPlaying(SoundBuf* b);
int SoundDirectSoundWin_Lock(SoundBuf* b, uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                             uint32_t* secondBytes);
int SoundDirectSoundWin_Unlock(SoundBuf* b, void* first, uint32_t firstBytes, void* second, uint32_t secondBytes);
void SoundDirectSoundWin_SetCurrentPosition(SoundBuf* b, uint32_t bytes);
void SoundDirectSoundWin_GetCurrentPosition(SoundBuf* b, uint32_t* playOut, uint32_t* writeOut);
void SoundDirectSoundWin_SetFrequency(SoundBuf* b, uint32_t hertz);
int SoundDirectSoundWin_GetFrequency(SoundBuf* b, int32_t* hertzOut);
// Volume and pan from the buffer's channel volumes, its pan and its 3D placement.
int SoundDirectSoundWin_RefreshVolume(SoundBuf* b);
