#pragma once
// Sound, music and movie handles: the life cycle and the work the message
// pump drives. No output device exists yet, so the steps that need one report
// failure.

int Sound_Initialize();
int Sound_Terminate();
int Sound_StopMusicFile();

// The sound-thread steps; the pump runs them itself on a one-processor machine.
int Sound_ProcessStreams();
int SoftSound_ProcessPlayers();
int Sound_ProcessBufferCycles();
int Sound_ProcessPlayFinish();
int Sound_DeleteFinishedAutoDelete();
int Music_UpdatePlayStates();
int Sound_ProcessDeviceChange();

int Movie_RegisterHandleKind();
// -1 when the kind is not registered.
int Movie_TerminateHandleKind();
