/*
 * Fills the call table with the library's functions, in the order of the struct's fields, and
 * starts the game's working copy from it.
 */
#include "sound/SoundApi.h"

#include "Graphics/GraphicsHandle.h"
#include "Sound/Sound.h"

const Game_SoundApi LibrarySoundApi = {
    Sound_SetCreateDataType,
    Sound_SetIgnoreFileLoopInfo,
    Sound_LoadFromMemoryImage,
    Sound_Duplicate,
    Sound_Play,
    [](int handle) { return Sound_Stop(handle); },
    Sound_CheckPlaying,
    Sound_SetVolume255,
    Sound_GetFrequency,
    Sound_SetFrequency,
    Sound_SetCurrentTime,
    Sound_GetCurrentTime,
    Sound_GetTotalTime,
    Sound_SetLoopPosTime,
    Sound_SetLoopPosSamples,
    Sound_SetLoopStartSamples,
    DeleteGraphHandle,
    Sound_DeleteAllHandles,
};

// Copied from the table above, so it stays below it.
Game_SoundApi SoundApi = LibrarySoundApi;
