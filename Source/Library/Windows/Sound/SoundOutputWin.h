#pragma once
// The outputs the library mixes itself: WASAPI in shared mode on the default
// render endpoint (opened again after the default changes) and MME waveOut.
// Both call Sound_Mix for every block they hand to the system. Free of Win32
// types, so the portable sound core includes it.
#include <cstdint>

// 0, or -1 after releasing what the start opened; the caller chooses the
// next output.
int SoundWin_InitializeWASAPI();
int SoundWin_TerminateWASAPI();
// 1 once for each change of the default render endpoint (console role).
int SoundWin_TakeDefaultDeviceChange();
// Test hook: the endpoint notification as the system would send it (flow 0
// render, 1 capture; role 0 console, 2 communications); -1 without one.
int SoundWin_NotifyDefaultDeviceChange(int flow, int role);
// 0 with the WASAPI stream's clock, -1 without it.
int SoundWin_GetDeviceClock(uint64_t* position, uint64_t* frequency);

int SoundWin_StartWaveOut();
int SoundWin_CloseWaveOut();
