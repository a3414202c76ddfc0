#pragma once
// Loading sound handles: files and file images into decoded buffers or
// stream sounds, at once or queued to the load threads; the load settings,
// pitch and speed changes, and loop texts beside a file.
#include <cstddef>
#include <cstdint>

#include "Core/Handle.h"
#include "Sound/SoundConvert.h"

struct SoundLoadParam {
  int32_t keep;
  int32_t is3D;
  int32_t createType;  // 0 decode all, 2 stream from the file image in memory, 3 stream from the file
  int32_t pitchFlag;
  float pitchRate;
  int32_t timeStretchFlag;
  float timeStretchRate;
  int32_t alignment;
  int64_t loopStartTime;
  int64_t loopStartSamples;
  int64_t loopEndTime;
  int64_t loopEndSamples;
  int32_t ignoreFileLoop;
  int32_t disableFlags;
  int32_t oggBytesPerSample;
  int32_t oggVariant;
};

inline bool Sound_HasTimeLoop(const SoundLoadParam& p) { return p.loopStartTime != p.loopEndTime; }
inline bool Sound_HasSampleLoop(const SoundLoadParam& p) { return p.loopStartSamples != p.loopEndSamples; }

// Queued loads of sound and soft-sound handles. Only the main thread queues.
bool Sound_ShouldQueueLoad(int async);
// The handle's header once its queued loads are done, or null (a failed load
// deletes its handle); the thread loading the handle gets it at once.
HandleHeader* Sound_HeaderCompletingLoad(int handle);
// Stores the result in the header and lowers the pending count; a failure
// deletes a handle the load created.
void Sound_FinishQueuedLoad(int handle, int created, int result);
// The handle this thread loads; returns the one before.
int Sound_SwapLoadingHandle(int handle);
struct SoundLoadingScope {
  explicit SoundLoadingScope(int handle) : kept_(Sound_SwapLoadingHandle(handle)) {}
  ~SoundLoadingScope() { Sound_SwapLoadingHandle(kept_); }
  SoundLoadingScope(const SoundLoadingScope&) = delete;
  SoundLoadingScope& operator=(const SoundLoadingScope&) = delete;
  int kept_;
};

// The load settings the library starts with.
void Sound_ResetLoadSettings();
void Sound_InitLoadParam(SoundLoadParam* param);
int Sound_SetCreateDataType(int type);
int Sound_SetIgnoreFileLoopInfo(int flag);

// Loading. With async set (and on the main thread) the load is queued to the
// load threads: the handle is returned at once and every other operation on
// it first completes the load; a failed queued load deletes a handle the
// call created.
int Sound_LoadFromMemoryImage(const void* image, int64_t size, int bufferCount, int sourceHandle);
int Sound_LoadFromMemoryImageWithParam(const SoundLoadParam* param, int createHandle, int handle, const void* image,
                                       int64_t size, int bufferCount, int sourceHandle, int async);
int Sound_LoadFileWithParam(const SoundLoadParam* param, const wchar_t* path, int bufferCount, int async);
int Sound_LoadFile(const wchar_t* path, int bufferCount);
// One buffer; a ".wav" name streams from the file, another from memory.
// The narrow name is in the library's narrow character code.
int Sound_LoadBackgroundMusic(const char* path);
int Sound_LoadBackgroundMusicW(const wchar_t* path);
// Into `handle`: the decoded soft sound `input` with the pitch and speed of
// `param` changed, loaded as 16-bit PCM with the rest of `param`. 0, or -1
// to -7 for the step that failed (working copy, doubling pass, final pitch
// pass, speed step, result, wave image, load).
int Sound_LoadWithPitchSpeed(int handle, const SoundLoadParam* param, int input, int bufferCount);
// 0 when the loop text beside `path` gives a loop.
int Sound_ReadLoopText(const wchar_t* path, int64_t* loopStart, int64_t* loopEnd);
// path with its extension replaced by "_loop.txt"; -1 when it does not fit.
int Sound_MakeLoopTextName(const wchar_t* path, wchar_t* out, size_t outChars);
// Into `handle`, which must be empty: a file image decoded whole (up to 180
// seconds without a loop) or as a stream from a copy of the image.
int Sound_LoadFromMemoryCore(SoundLoadParam param, int handle, const void* image, int64_t size, int bufferCount,
                             int sourceHandle);
// A RIFF WAVE image around the PCM bytes.
int Sound_MakeWaveImage(void** image, int64_t* size, const SoundWaveFormat& format, const void* pcm, uint32_t pcmSize);
