#pragma once
// The platform half of sound: the choice of output (ASIO, waveOut and WASAPI
// mixed by the library, XAudio2, DirectSound; each in its own file), the
// platform object of every sound buffer, handed to the output that runs,
// and the sound thread. Free of Win32 types, so the portable sound core
// includes it.
#include <cstdint>

struct MusicEntry;
struct SoundBuf;
struct SoundWaveFormat;

// Device.
int SoundWin_Initialize();
int SoundWin_Terminate();
int SoundWin_IsInitialized();
int SoundWin_StartThread();
// 0 once the sound thread is gone; -1 while it still runs after the waits.
int SoundWin_StopThread();
// 0 or -1 once sound is running; 1 selects XAudio2 and leaves WASAPI, ASIO and waveOut.
int SoundWin_SetUseXAudio2(int flag);
int SoundWin_IsXAudio2();
// 0 or -1 once sound is running; 1 selects MME waveOut before the others
// (and leaves XAudio2).
// Nothing in the player does: a hook for tests and programs of their own.
int SoundWin_SetUseMMEWaveOut(int flag);
// The same for ASIO, which comes before waveOut.
int SoundWin_SetUseASIO(int flag);
// Copies 52 bytes of the converted preset; -1 without XAudio2.
int SoundWin_GetPresetReverbParam(void* record, int preset);
float SoundWin_AmplitudeToDecibels(float amplitude);
// The log line of a failed device call.
void SoundWin_LogErrorCode(long result);
// 1 while the sound thread runs.
int SoundWin_HasSoundThread();
// 1 while sound runs with no sound thread (its start failed, or it was
// stopped): the message pump then runs the thread's steps.
int SoundWin_RunsWithoutThread();

// Platform part of a buffer. 2 means: the caller answers from its own record.
int SoundBufWin_Create(SoundBuf* buffer, uint32_t bytes, const SoundWaveFormat* format, SoundBuf* source, int is3D);
int SoundBufWin_Terminate(SoundBuf* buffer);
int SoundBufWin_HasPlatformBuffer(SoundBuf* buffer);
int SoundBufWin_Play(SoundBuf* buffer, int loop);
int SoundBufWin_Stop(SoundBuf* buffer, int reverbOff);
int SoundBufWin_CheckPlaying(SoundBuf* buffer);
int SoundBufWin_Lock(SoundBuf* buffer, uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                     uint32_t* secondBytes);
int SoundBufWin_Unlock(SoundBuf* buffer, void* first, uint32_t firstBytes, void* second, uint32_t secondBytes);
int SoundBufWin_SetCurrentPosition(SoundBuf* buffer, uint32_t bytes);
int SoundBufWin_GetCurrentPosition(SoundBuf* buffer, uint32_t* playOut, uint32_t* writeOut);
int SoundBufWin_SetFrequency(SoundBuf* buffer, uint32_t hertz);
int SoundBufWin_GetFrequency(SoundBuf* buffer, int32_t* hertzOut);
int SoundBufWin_RefreshVolume(SoundBuf* buffer);
// 3D: the emitter's start values (from source when given), its position,
// velocity and radius, and the placement recomputed from them.
int SoundBufWin_Initialize3D(SoundBuf* buffer, SoundBuf* source, int is3D);
int SoundBufWin_Set3DPosition(SoundBuf* buffer, const float* position);
int SoundBufWin_Set3DVelocity(SoundBuf* buffer, const float* velocity);
int SoundBufWin_Set3DRadius(SoundBuf* buffer, const float* radius);
int SoundBufWin_Refresh3DParams(SoundBuf* buffer);
int SoundBufWin_ProcessCycle(SoundBuf* buffer);
