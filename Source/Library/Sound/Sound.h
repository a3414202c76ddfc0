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

// Window activation: 1 pauses what plays, 0 resumes what was paused.
int Sound_PauseAll(int flag);
int SoftSound_PauseAllPlayers(int flag);
int Movie_PauseAll();
int Movie_ResumeAll();
// The music player's MCI notification.
int Music_OnMciNotify();

int Movie_RegisterHandleKind();
// -1 when the kind is not registered.
int Movie_TerminateHandleKind();
