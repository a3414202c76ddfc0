#pragma once
// Stream sounds: up to three files decoded in turn into a ring buffer that
// the sound thread refills, their loop points, the play position counted
// across ring turns, and the conversion of a decoded sound into a stream.
#include <cstdint>

#include "Files/File.h"
#include "Sound/SoundLoad.h"

struct SoundBuf;
struct SoundEntry;
struct SoundStreamData;

void Sound_CloseStreamData(SoundStreamData& d);
// Opens the decoder of a new file in place (the Ogg readers keep pointers
// into their context, so a context never moves). createType 0 decodes the
// whole file first, 2 keeps its image in memory, 3 reads from the stream.
int Sound_OpenStreamData(SoundStreamData& d, const SoundLoadParam& param, const StreamFunctionSet* fs, FileStreamId stream,
                         int createType);
// Counts the opened file into the stream: the first one sets the format and
// the ring buffer (or borrows sourceHandle's), later ones must match it.
int Sound_AttachStreamData(SoundEntry* e, int handle, int createType, int loopCount, int sourceHandle);
// A file image or a file added to the stream; the file's own loop goes to
// loopOut when it names none.
int Sound_AddStreamFromMemory(const SoundLoadParam& param, const void* image, int64_t size, int handle, int createType,
                              int sourceHandle, SoundLoadParam* loopOut);
int Sound_AddStreamFromFile(const SoundLoadParam& param, const wchar_t* path, int handle, int createType,
                            SoundLoadParam* loopOut);
// Moves the play position by what the ring cursor went; -1 reads the cursor.
void Sound_UpdateStreamPosition(SoundEntry* e, int32_t cursor);
// Decodes ahead of the play cursor (or the first fill of a stopped ring).
int Sound_RefillStream(SoundEntry* e);
// Fills a stopped stream's ring from its decode position.
int Sound_PrepareStream(SoundEntry* e);
int Sound_PlayStream(SoundEntry* e, int handle, int playType, int restart);
int Sound_SetStreamPosition(SoundEntry* e, int handle, int64_t bytes);
int Sound_CheckStreamPlaying(SoundEntry* e);

// The loop-back point and the loop end, in samples; a decoded sound becomes
// a stream first. -1 clears.
int Sound_SetLoopPosSamples(int64_t samples, int handle);
int Sound_SetLoopStartSamples(int64_t samples, int handle);
int Sound_ConvertToStream(int handle);
int Sound_StopStream(int handle, int mode);
