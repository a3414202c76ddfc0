#pragma once
// The XAudio2 output (2.8 from XAudio2_8.dll, else the 2.7 COM class with
// X3DAudio1_7.dll): the engine and its mastering voice, the reverb presets,
// and the source voice of every sound buffer, fed from the buffer's samples
// by the voice callback.
#include <cstdint>

struct SoundBuf;
struct SoundWaveFormat;

// True when XAudio2 opened; otherwise the engine is gone.
bool SoundXAudio2Win_Start();
// Logs the device and reads its channel layout for the 3D placement.
void SoundXAudio2Win_FinishStart();
void SoundXAudio2Win_Terminate();
// Copies 52 bytes of the converted preset.
int SoundXAudio2Win_GetPresetReverbParam(void* record, int preset);

// A buffer's voice (and a 3D buffer's reverb submix) over its own samples or
// those of source.
int SoundXAudio2Win_CreateVoice(SoundBuf* b, uint32_t bytes, const SoundWaveFormat& f, SoundBuf* source, int is3D);
void SoundXAudio2Win_ReleaseVoice(SoundBuf* b);
void SoundXAudio2Win_Play(SoundBuf* b);
void SoundXAudio2Win_Stop(SoundBuf* b, int reverbOff);
// A mono buffer's written bytes into its stereo copy.
void SoundXAudio2Win_Unlock(SoundBuf* b, void* first, uint32_t firstBytes, void* second, uint32_t secondBytes);
void SoundXAudio2Win_SetCurrentPosition(SoundBuf* b, uint32_t bytes);
void SoundXAudio2Win_SetFrequency(SoundBuf* b, uint32_t hertz);
int SoundXAudio2Win_RefreshVolume(SoundBuf* b);
int SoundXAudio2Win_Refresh3DParams(SoundBuf* b);
// 0 while a stopped 3D buffer's reverb tail still sounds, -1 once it is off.
int SoundXAudio2Win_ProcessCycle(SoundBuf* b);
