/*
 * Turns files and memory images into playable sound handles, at once or through the asynchronous
 * load queue. Both routes meet in LoadFileCore and Sound_LoadFromMemoryCore, which choose between
 * decoding the whole sound into buffers and streaming it. Settings in Sound_State are copied into
 * a SoundLoadParam when a load starts, so a queued load is not touched by later changes to them. A
 * pitch or speed change goes through a soft sound, is written out as a WAVE image and comes back
 * into the memory loader with the change switched off. Queued loads mark their handle as loading
 * on their thread, so that their own lookups do not wait for themselves.
 */
#include "Sound/SoundLoad.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

#include "Core/ASyncLoad.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Files/File.h"
#include "Sound/SoftSound.h"
#include "Sound/Sound.h"
#include "Sound/SoundHandle.h"
#include "Sound/SoundLoopText.h"
#include "Sound/SoundStream.h"
#include "Text/Char.h"
#include "Windows/LibraryWin.h"
#include "Windows/Sound/SoundWin.h"

namespace {
SoundSystemState& S = Sound_State;

// On success the caller frees the image. The log flag silences only a failed open, for files that
// may well be absent; a size that is refused or cannot be allocated is logged either way.
int LoadWholeFile(const wchar_t* path, void** image, int64_t* size, bool log) {
  const FileStreamId f = FileStream_Open(path, 0, 1, 0);
  if (!f) {
    if (log) Log_FormatUTF16(L"File Open Error : %s", path);
    return -1;
  }
  FileStream_Seek(f, 0, 2);
  const int64_t n = FileStream_Tell(f);
  FileStream_Seek(f, 0, 0);
  // An empty file still gets a one-byte block, so it succeeds with size 0 and a pointer that can
  // be freed. A failed tell or a file of 0x7FFF0000 bytes or more ends as an allocation error.
  void* p = n >= 0 && n < 0x7FFF0000 ? Memory_Alloc(static_cast<size_t>(n ? n : 1), __FILE__, __LINE__) : nullptr;
  if (!p) {
    Log_FormatUTF16(L"File Load : Memory Alloc Error : %s", path);
    FileStream_Close(f);
    return -1;
  }
  const size_t got = n ? FileStream_Read(p, 1, static_cast<size_t>(n), f) : 0;
  // The size reported below is what was really read, so a short read gives a shorter image and no
  // error.
  FileStream_Close(f);
  *image = p;
  *size = static_cast<int64_t>(got);
  return 0;
}

}  // namespace

int Sound_MakeWaveImage(void** image, int64_t* size, const SoundWaveFormat& format, const void* pcm, uint32_t pcmSize) {
  // The 46 header bytes are 12 for RIFF and WAVE, 8 + 18 for the format chunk and 8 for the data
  // chunk's head. The RIFF size leaves out its own first 8 bytes, so 1000 bytes of PCM give 1046
  // in total and 1038 in that field.
  const size_t total = size_t{pcmSize} + 46;
  auto* p = static_cast<unsigned char*>(Memory_Alloc(total, __FILE__, __LINE__));
  if (!p) {
    Log_AddUTF16(L"仮WAVEファイルイメージ用のメモリ確保に失敗しました\n");
    return -1;
  }
  auto u32 = [&](size_t at, uint32_t v) { std::memcpy(p + at, &v, 4); };
  std::memcpy(p, "RIFF", 4);
  u32(4, static_cast<uint32_t>(total - 8));
  std::memcpy(p + 8, "WAVEfmt ", 8);
  u32(16, 18);
  std::memcpy(p + 20, &format, 18);
  std::memcpy(p + 38, "data", 4);
  u32(42, pcmSize);
  std::memcpy(p + 46, pcm, pcmSize);
  *image = p;
  *size = static_cast<int64_t>(total);
  return 0;
}

namespace {

// A loop end the setters refuse (one at the very end of the data) leaves the
// loop-back point, and the sound still loops at its end.
int ApplyLoopArea(const SoundLoadParam& p, int handle) {
  // A time loop wins over a sample loop when both are given, and the setters' results are dropped
  // on purpose, so a refused loop does not fail the load.
  if (p.ignoreFileLoop) return 0;
  if (Sound_HasTimeLoop(p)) {
    Sound_SetLoopTimes(p.loopStartTime, p.loopEndTime, handle);
  } else if (Sound_HasSampleLoop(p)) {
    Sound_SetLoopSamples(p.loopStartSamples, p.loopEndSamples, handle);
  }
  return 0;
}

// The sound built from a decoded soft sound with its pitch or speed
// changed; the soft sound goes afterwards. 0, or the changer's code.
int LoadChangedPitchSpeed(int handle, const SoundLoadParam& param, int softSound, int bufferCount) {
  // Takes over the soft sound: it is deleted on success and on failure, so callers must not use it
  // again.
  const int result = Sound_LoadWithPitchSpeed(handle, &param, softSound, bufferCount);
  SoftSound_Delete(softSound);
  return result;
}

}  // namespace

// Takes param by value because a loop found in the file is written into it. Returns 0 or -1 and
// leaves the handle itself to the caller, also on failure.
int Sound_LoadFromMemoryCore(SoundLoadParam param, int handle, const void* image, int64_t size, int bufferCount, int sourceHandle) {
  if (bufferCount > kMaxBuffers) return -1;
  if (bufferCount < 1) bufferCount = 1;
  SoundEntry* e = Sound_EntryOf(handle);
  if (!e) return -1;
  if (param.pitchFlag || param.timeStretchFlag) {
    const int softSound = SoftSound_LoadWithParam(&param, nullptr, image, size, 0);
    if (softSound < 0) {
      Log_AddUTF16(L"LoadSoundMemByMemImageBase Error 1");
      return -1;
    }
    const int result = LoadChangedPitchSpeed(handle, param, softSound, bufferCount);
    if (result < 0) Log_FormatUTF16(L"LoadSoundMemByMemImageBase Error %d", -result);
    return result < 0 ? -1 : 0;
  }
  // Type 3 is for files; from memory it becomes the ordinary stream type.
  int createType = param.createType == 3 ? 2 : param.createType;
  if (createType == 0) {
    if (size < 0 || size > 0xFFFFFFFFll) return -1;
    MemoryStream* m = File_CreateMemoryStream(image, static_cast<uint32_t>(size));
    // The zeroed context meets the decoder's demand that initialized be 0 before the first set-up.
    SoundConvContext c{};
    if (!m || SoundConv_Setup(&c, File_GetMemoryStreamFunctions(), reinterpret_cast<FileStreamId>(m), param.disableFlags,
                              param.oggBytesPerSample, param.oggVariant) != 0) {
      if (m) File_FreeMemoryStream(m);
      Log_AddUTF16(L"音声ファイルのＰＣＭへの変換に失敗しました");
      return -1;
    }
    SoundWaveFormat f;
    void* pcm = nullptr;
    uint32_t pcmSize = 0;
    if (SoundConv_ConvertAll(&c, &f, &pcm, &pcmSize) != 0) {
      SoundConv_Terminate(&c);
      File_FreeMemoryStream(m);
      Log_AddUTF16(L"音声ファイルを格納するメモリ領域の確保に失敗しました");
      return -1;
    }
    int64_t start = -1, end = -1;
    // The file's own loop counts only when the caller gave none and did not ask to ignore it. It
    // has to be read before the decoder is ended below.
    if (!Sound_HasTimeLoop(param) && !Sound_HasSampleLoop(param) && !param.ignoreFileLoop) SoundConv_GetLoopAreaInfo(&c, &start, &end);
    SoundConv_Terminate(&c);
    File_FreeMemoryStream(m);
    const int64_t perSecond = static_cast<int64_t>(f.samplesPerSec) * f.blockAlign;
    // Guards the division that follows against a format with no rate or no block size.
    if (perSecond == 0) {
      Memory_Free(pcm);
      return -1;
    }
    // Streaming is the fallback: it stands for a sound with a loop, for one that is too long, and
    // when the buffers cannot be created. Only a finished buffer set puts the type back to 0.
    createType = 2;
    if (start >= 0 && end >= 0) {
      param.loopStartSamples = start;
      param.loopEndSamples = end;
    } else if (pcmSize / perSecond <= 180) {
      e->format = f;
      if (Sound_CreateBuffers(f, pcmSize, 0, bufferCount, e, nullptr) == 0) {
        createType = 0;
        e->frequency = static_cast<int32_t>(f.samplesPerSec);
        e->waveDataRefs = static_cast<int32_t*>(Memory_Alloc(sizeof(int32_t), __FILE__, __LINE__));
        if (!e->waveDataRefs) {
          Memory_Free(pcm);
          Log_AddUTF16(L"サウンドデータの参照数を保存するメモリ領域の確保に失敗しました");
          return -1;
        }
        *e->waveDataRefs = 1;
        e->waveData = pcm;
        e->waveDataSize = static_cast<int32_t>(pcmSize);
        // The handle owns the PCM from here on; clearing the pointer keeps the shared free below
        // from releasing it.
        pcm = nullptr;
        if (Sound_FillBuffersFromPcm(e) != 0) return -1;
      }
    }
    Memory_Free(pcm);
  }
  if (createType == 2) {
    // The stream starts again from the original image, as the decoded PCM is already gone by now.
    if (Sound_AddStreamFromMemory(param, image, size, handle, 2, sourceHandle, &param) != 0) return -1;
    Sound_PrepareStream(Sound_EntryOf(handle));
  }
  return ApplyLoopArea(param, handle);
}

namespace {

// The extension starts at the last "." after the last separator.
const wchar_t* ExtensionOf(const wchar_t* path) {
  const wchar_t* dot = nullptr;
  for (const wchar_t* p = path; *p; ++p) {
    // A separator drops a dot seen earlier, so "a.b/c" has no extension and the result points at
    // the terminator, never null.
    if (*p == L'\\' || *p == L'/') dot = nullptr;
    if (*p == L'.') dot = p;
  }
  return dot ? dot : path + std::wcslen(path);
}

int LoadFileCore(SoundLoadParam param, int handle, const wchar_t* path, int bufferCount) {
  if (!SoundWin_IsInitialized()) return -1;
  // A file load clamps the count to 1 to 10, where the memory loader refuses more than 10.
  bufferCount = std::min(std::max(bufferCount, 1), kMaxBuffers);
  if (!Sound_HasTimeLoop(param) && !Sound_HasSampleLoop(param) && !param.ignoreFileLoop) {
    int64_t start, end;
    // A loop text beside the sound is consulted only when param holds no loop. Finding one also
    // turns a decoded load into a stream.
    if (Sound_ReadLoopText(path, &start, &end) == 0) {
      param.loopStartSamples = start;
      param.loopEndSamples = end;
      if (param.createType == 0) param.createType = 2;
    }
  }
  if (param.pitchFlag || param.timeStretchFlag) {
    SoundLoadParam fresh;
    Sound_InitLoadParam(&fresh);
    const int softSound = SoftSound_LoadWithParam(&fresh, path, nullptr, 0, 0);
    if (softSound < 0) {
      Log_FormatUTF16(L"Sound File Load Error 2 : %s", path);
      return -1;
    }
    const int result = LoadChangedPitchSpeed(handle, param, softSound, bufferCount);
    if (result < 0) Log_FormatUTF16(L"Sound File Setup Error %d : %s", -result, path);
    return result < 0 ? -1 : 0;
  }
  if (param.createType == 0) {
    void* image = nullptr;
    int64_t size = 0;
    if (LoadWholeFile(path, &image, &size, true) != 0) {
      Log_FormatUTF16(L"Sound File Load Error : %s", path);
      return -1;
    }
    const int result = Sound_LoadFromMemoryCore(param, handle, image, size, bufferCount, -1);
    // The image goes as soon as the core returns, whichever way it went, so nothing in the handle
    // may keep pointing into it.
    Memory_Free(image);
    if (result != 0) Log_FormatUTF16(L"Sound File Setup Error : %s", path);
    return result;
  }
  if (Sound_AddStreamFromFile(param, path, handle, param.createType == 3 ? 3 : 2, &param) != 0) return -1;
  Sound_PrepareStream(Sound_EntryOf(handle));
  return ApplyLoopArea(param, handle);
}

// ---- queued loads ----

void PutParam(void* area, int* offset, const SoundLoadParam& param) {
  // The struct travels as raw bytes, so SoundLoadParam must stay trivially copyable.
  ASyncLoad_PutBlock(area, offset, &param, sizeof param);
}
SoundLoadParam GetParam(const void* area, int* offset) {
  SoundLoadParam param;
  std::memcpy(&param, ASyncLoad_GetBlock(area, offset, nullptr), sizeof param);
  return param;
}

// The reads must follow the order of the writes in QueueMemoryLoad exactly, as each one moves the
// shared offset along.
void LoadFromMemoryQueued(ASyncLoadItem* item) {
  int offset = 0;
  const SoundLoadParam param = GetParam(item->parameters, &offset);
  const int created = ASyncLoad_GetInt(item->parameters, &offset);
  const int handle = ASyncLoad_GetInt(item->parameters, &offset);
  const int64_t size = ASyncLoad_GetInt64(item->parameters, &offset);
  const int count = ASyncLoad_GetInt(item->parameters, &offset);
  const int source = ASyncLoad_GetInt(item->parameters, &offset);
  int result = -1;
  if (auto* e = Handle_GetEntry<SoundEntry>(handle)) {
    void* image = e->queuedImage;
    // Taking the copy out of the handle makes this function its owner; left in place,
    // Sound_TerminateEntry would free it a second time.
    e->queuedImage = nullptr;
    {
      // The scope ends before the load is reported finished. Within it the core looks up this same
      // handle, which would otherwise wait for the load now running.
      SoundLoadingScope scope(handle);
      result = Sound_LoadFromMemoryCore(param, handle, image, size, count, source);
    }
    Memory_Free(image);
  }
  Sound_FinishQueuedLoad(handle, created, result);
}

// The caller may free its image once the call returns, so the load works on
// a copy the handle holds until the load takes it.
int QueueMemoryLoad(const SoundLoadParam& param, int created, int handle, const void* image, int64_t size, int count,
                    int source) {
  SoundEntry* e = Sound_EntryOf(handle);
  // Bad images are turned away here, while the caller can still be told; the size limit is the one
  // the memory stream's 32-bit length sets.
  if (!e || !image || size <= 0 || size > 0xFFFFFFFFll) return -1;
  void* copy = Memory_Alloc(static_cast<size_t>(size), __FILE__, __LINE__);
  if (!copy) return -1;
  std::memcpy(copy, image, static_cast<size_t>(size));
  e->queuedImage = copy;
  const int result = ASyncLoad_QueueHandleLoad(handle, LoadFromMemoryQueued, [&](void* area, int* offset) {
    PutParam(area, offset, param);
    ASyncLoad_PutInt(area, offset, created);
    ASyncLoad_PutInt(area, offset, handle);
    ASyncLoad_PutInt64(area, offset, size);
    ASyncLoad_PutInt(area, offset, count);
    ASyncLoad_PutInt(area, offset, source);
  });
  if (result != 0) {
    // Nothing was queued, so no load will come to collect the copy.
    Memory_Free(e->queuedImage);
    e->queuedImage = nullptr;
  }
  return result;
}

void LoadFileQueued(ASyncLoadItem* item) {
  int offset = 0;
  const SoundLoadParam param = GetParam(item->parameters, &offset);
  const int created = ASyncLoad_GetInt(item->parameters, &offset);
  const int handle = ASyncLoad_GetInt(item->parameters, &offset);
  const wchar_t* path = ASyncLoad_GetString(item->parameters, &offset);
  const int count = ASyncLoad_GetInt(item->parameters, &offset);
  int result;
  {
    SoundLoadingScope scope(handle);
    result = LoadFileCore(param, handle, path, count);
  }
  Sound_FinishQueuedLoad(handle, created, result);
}

// The write order here is the read order in LoadFileQueued.
int QueueFileLoad(const SoundLoadParam& param, int created, int handle, const wchar_t* path, int count) {
  return ASyncLoad_QueueHandleLoad(handle, LoadFileQueued, [&](void* area, int* offset) {
    PutParam(area, offset, param);
    ASyncLoad_PutInt(area, offset, created);
    ASyncLoad_PutInt(area, offset, handle);
    ASyncLoad_PutString(area, offset, path);
    ASyncLoad_PutInt(area, offset, count);
  });
}

}  // namespace

namespace {
// The handle a load thread is filling: its own operations must not wait for
// the load they are part of.
thread_local int t_loadingHandle = -1;
}  // namespace

// Returns the previous handle so that the caller can put it back, which lets one load run inside
// another on the same thread.
int Sound_SwapLoadingHandle(int handle) {
  const int kept = t_loadingHandle;
  t_loadingHandle = handle;
  return kept;
}

// Only the main thread queues: a load thread needs its sound now.
bool Sound_ShouldQueueLoad(int async) { return async && ASyncLoad_IsMainThread(); }

// Blocks until a pending load of the handle is over, except on the thread that is doing that load,
// where waiting would never end.
HandleHeader* Sound_HeaderCompletingLoad(int handle) {
  if (handle != t_loadingHandle && Handle_IsASyncLoading(handle) == 1) {
    const int item = Handle_GetPendingLoadItem(handle);
    if (item >= 0) ASyncLoad_CompleteItemNow(item);
    // Also covers an item this thread cannot complete itself.
    Handle_WaitASyncLoad(handle);
  }
  return Handle_GetHeader(handle);
}

// The result is stored before the count drops, so whoever waits on the count finds it in place. A
// failed load deletes the handle only if that load created it; a handle the caller brought along
// survives.
void Sound_FinishQueuedLoad(int handle, int created, int result) {
  if (HandleHeader* header = Handle_GetHeader(handle)) header->loadResult = result;
  if (result != 0 && created) {
    Handle_DecASyncLoadCountAndDelete(handle);
  } else {
    Handle_DecASyncLoadCount(handle);
  }
}

// Leaves is3D, ignoreFileLoop, disableFlags and oggVariant as they are.
void Sound_ResetLoadSettings() {
  S.createType = 0;
  S.pitchFlag = 0;
  S.pitchRate = 1.0f;
  S.timeStretchFlag = 0;
  S.timeStretchRate = 1.0f;
  S.oggBytesPerSample = 2;
}

void Sound_InitLoadParam(SoundLoadParam* p) {
  *p = SoundLoadParam{};
  p->is3D = S.is3D;
  p->createType = S.createType;
  p->pitchFlag = S.pitchFlag;
  p->pitchRate = S.pitchRate;
  p->timeStretchFlag = S.timeStretchFlag;
  p->timeStretchRate = S.timeStretchRate;
  p->ignoreFileLoop = S.ignoreFileLoop;
  p->disableFlags = S.disableFlags;
  // A setting of 0 counts as unset and gives 2 bytes per sample.
  p->oggBytesPerSample = S.oggBytesPerSample ? S.oggBytesPerSample : 2;
  p->oggVariant = S.oggVariant;
}

int Sound_SetCreateDataType(int type) {
  // The unsigned cast refuses negative types along with those above 3. Type 1 is stored as 0, so
  // both mean a decoded sound.
  if (static_cast<unsigned>(type) > 3) return -1;
  S.createType = type == 1 ? 0 : type;
  return 0;
}

int Sound_SetIgnoreFileLoopInfo(int flag) {
  S.ignoreFileLoop = flag;
  return 0;
}

// Returns the new handle when createHandle is set, otherwise 0. When the load is queued, success
// means only that it was accepted; Sound_FinishQueuedLoad records the real outcome later.
int Sound_LoadFromMemoryImageWithParam(const SoundLoadParam* param, int createHandle, int handle, const void* image,
                                       int64_t size, int bufferCount, int sourceHandle, int async) {
  if (!SoundWin_IsInitialized()) return -1;
  if (createHandle) {
    handle = Sound_CreateHandle(param->is3D, param->keep);
    if (handle < 0) return -1;
  }
  const int result = Sound_ShouldQueueLoad(async)
                         ? QueueMemoryLoad(*param, createHandle, handle, image, size, bufferCount, sourceHandle)
                         : Sound_LoadFromMemoryCore(*param, handle, image, size, bufferCount, sourceHandle);
  if (result != 0) {
    // A handle passed in by the caller is left for the caller to delete.
    if (createHandle) Handle_Delete(handle);
    return -1;
  }
  return createHandle ? handle : 0;
}

int Sound_LoadFromMemoryImage(const void* image, int64_t size, int bufferCount, int sourceHandle) {
  SoundLoadParam p;
  Sound_InitLoadParam(&p);
  return Sound_LoadFromMemoryImageWithParam(&p, 1, -1, image, size, bufferCount, sourceHandle, ASyncLoad_GetUseFlag());
}

int Sound_LoadFileWithParam(const SoundLoadParam* param, const wchar_t* path, int bufferCount, int async) {
  if (!SoundWin_IsInitialized()) return -1;
  const int handle = Sound_CreateHandle(param->is3D, param->keep);
  if (handle < 0) return -1;
  wchar_t full[2048];
  // The path is made absolute before queuing, so a change of the current directory cannot redirect
  // a load that runs later.
  if (File_ConvertFullPath(path, full, sizeof full, nullptr) != 0 ||
      (Sound_ShouldQueueLoad(async) ? QueueFileLoad(*param, 1, handle, full, bufferCount)
                         : LoadFileCore(*param, handle, full, bufferCount)) != 0) {
    Handle_Delete(handle);
    return -1;
  }
  return handle;
}

int Sound_LoadFile(const wchar_t* path, int bufferCount) {
  SoundLoadParam p;
  Sound_InitLoadParam(&p);
  return Sound_LoadFileWithParam(&p, path, bufferCount, ASyncLoad_GetUseFlag());
}

// Lends its own create type to the shared settings for one call. Putting the old one back at once
// is fine even for a queued load, because Sound_LoadFile has copied the settings by then.
int Sound_LoadBackgroundMusicW(const wchar_t* path) {
  const int kept = S.createType;
  const size_t n = std::wcslen(path);
  auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; };
  // Looks at the last three letters only, in either case, and does not ask for a dot.
  const bool wav = n >= 3 && lower(path[n - 3]) == L'w' && lower(path[n - 2]) == L'a' && lower(path[n - 1]) == L'v';
  S.createType = wav ? 3 : 2;
  const int handle = Sound_LoadFile(path, 1);
  S.createType = kept;
  return handle;
}

int Sound_LoadBackgroundMusic(const char* path) {
  wchar_t wide[2048];
  if (!path || !CharCode_ConvertWhole(path, CharCode_GetNarrowFormat(), wide, sizeof wide, CharCode_GetWideFormat()))
    return -1;
  return Sound_LoadBackgroundMusicW(wide);
}

// Works on a 32-bit float copy, so input stays unchanged and remains the caller's. Failures run
// from -1 to -7 by stage, and the callers log the number without its sign.
int Sound_LoadWithPitchSpeed(int handle, const SoundLoadParam* param, int input, int bufferCount) {
  const int64_t frames = SoftSound_GetSampleCount(input);
  int channels = 0, bits = 0, rate = 0, isFloat = 0;
  if (frames < 1 || SoftSound_GetFormat(input, &channels, &bits, &rate, &isFloat) != 0) return -1;
  // The working sounds, each deleted on every way out.
  struct Working {
    int sound = -1, twice = -1, next = -1;
    ~Working() {
      for (const int h : {sound, twice, next})
        if (h >= 0) SoftSound_Delete(h);
    }
  } work;
  const auto make = [channels, rate](int64_t count) {
    return count >= 1 ? SoftSound_Make(0, channels, 32, rate, count, 1, -1, 0) : -1;
  };
  // rate x frames in single precision, as a frame count; 0 when it is none.
  const auto scaled = [](float by, int64_t count) {
    // Neither comparison holds for a NaN, so it ends as 0 too, which make refuses. The upper bound
    // keeps the conversion inside 64 bits.
    const float product = by * static_cast<float>(count);
    return product >= 1.0f && product < 9.0e18f ? static_cast<int64_t>(product) : int64_t{0};
  };
  work.sound = make(frames);
  if (work.sound < 0) return -1;
  if (isFloat) SoftSound_CopyData(input, work.sound);
  else SoftSound_ConvertPCMToFloat(input, work.sound);
  if (param->pitchFlag) {
    float x = param->pitchRate;
    // An infinite rate would never leave the halving loop below.
    if (!std::isfinite(x)) return -2;
    if (x > 2.0f) {
      work.twice = make(static_cast<int64_t>(static_cast<double>(frames) * 2.0));
      if (work.twice < 0) return -2;
      // Rates above 2 are worked off in doublings, each stretched to twice the length and
      // resampled back to the original frame count. A rate of 5 takes two rounds, 5 to 2.5 to
      // 1.25, and 44100 frames then use a last working sound of 55125.
      for (; x > 2.0f; x *= 0.5f) {
        Sound_Stretch(work.sound, work.twice);
        SoftSound_Resample(work.twice, work.sound);
      }
      SoftSound_Delete(work.twice);
      // Set to -1 after each early delete, or the destructor of Working would delete the same
      // handle again.
      work.twice = -1;
    }
    work.next = make(scaled(x, frames));
    if (work.next < 0) return -3;
    Sound_Stretch(work.sound, work.next);
    // Resampling into the original sound brings the length back to frames, so the pitch step
    // leaves the duration alone.
    SoftSound_Resample(work.next, work.sound);
    SoftSound_Delete(work.next);
    work.next = -1;
  }
  if (param->timeStretchFlag) {
    // Pitch comes first and speed second, so this stretch sets the final length: 44100 frames at a
    // rate of 0.5 become 22050.
    const int64_t now = SoftSound_GetSampleCount(work.sound);
    const int64_t length = scaled(param->timeStretchRate, now);
    // An unchanged length keeps the sound as it is.
    if (length != now) {
      work.next = make(length);
      if (work.next < 0) return -4;
      Sound_Stretch(work.sound, work.next);
      // After the swap the new sound is the one that is kept, and next holds the old one for
      // deletion.
      std::swap(work.sound, work.next);
      SoftSound_Delete(work.next);
      work.next = -1;
    }
  }
  const SoftSoundEntry* result = SoftSound_GetDataEntry(work.sound);
  if (!result) return -5;
  const uint64_t bytes = static_cast<uint64_t>(result->sampleCount) * result->format.blockAlign;
  void* image = nullptr;
  int64_t size = 0;
  // The 46 header bytes must fit as well, since the memory loader takes no image above 0xFFFFFFFF
  // bytes.
  if (bytes > 0xFFFFFFFFull - 46 ||
      Sound_MakeWaveImage(&image, &size, result->format, result->samples, static_cast<uint32_t>(bytes)) != 0)
    return -6;
  SoundLoadParam plain = *param;
  plain.createType = 0;
  // With both flags cleared the loader cannot come back here, so the recursion ends after one
  // level. The loop settings stay in the copy.
  plain.pitchFlag = plain.timeStretchFlag = 0;
  plain.pitchRate = plain.timeStretchRate = 1.0f;
  const int loaded = Sound_LoadFromMemoryCore(plain, handle, image, size, bufferCount, -1);
  Memory_Free(image);
  return loaded == 0 ? 0 : -7;
}

// Puts "_loop.txt" in place of the extension: "bgm/a.ogg" gives "bgm/a_loop.txt", and a name
// without an extension simply gets it added.
int Sound_MakeLoopTextName(const wchar_t* path, wchar_t* out, size_t outChars) {
  const size_t base = static_cast<size_t>(ExtensionOf(path) - path);
  const wchar_t suffix[] = L"_loop.txt";
  // The suffix length counts its terminator, 10 characters in all, so a name that just fits is
  // still closed. Nothing is written when it does not fit.
  if (base + sizeof suffix / sizeof(wchar_t) > outChars) return -1;
  std::wmemcpy(out, path, base);
  std::wmemcpy(out + base, suffix, sizeof suffix / sizeof(wchar_t));
  return 0;
}

int Sound_ReadLoopText(const wchar_t* path, int64_t* loopStart, int64_t* loopEnd) {
  wchar_t name[1536];
  if (Sound_MakeLoopTextName(path, name, 1536) != 0) return -1;
  void* image = nullptr;
  int64_t size = 0;
  // Most sounds need no loop text, so a missing one fails without a log line and the load goes on
  // without it.
  if (LoadWholeFile(name, &image, &size, false) != 0) return -1;
  const int result = SoundLoopText_Parse(image, size, loopStart, loopEnd);
  Memory_Free(image);
  return result;
}
