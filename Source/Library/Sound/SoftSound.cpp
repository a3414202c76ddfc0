/*
 * Holds PCM in plain memory for software to work on, and runs players that copy queued PCM into a
 * ring-shaped output buffer. Creation goes through CreateWith, which makes a handle and either
 * fills it at once or queues a record for a load thread; both routes reach AddSoftSoundData, which
 * allocates the samples or sets up the player. SoftSound_ProcessPlayers then tops up the started
 * players. The kind's lock guards the player list, shared by insertion, removal, feeding and
 * pausing. The stretch, resampling, conversion and copy functions check a pair of data sounds
 * before touching their samples.
 */
#include "Sound/SoftSound.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Core/ASyncLoad.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Files/File.h"
#include "Sound/SoundStretch.h"
#include "Windows/LibraryWin.h"
#include "Windows/Sound/SoundWin.h"
#include "Windows/SystemWin.h"

namespace {

SoftSoundEntry* EntryOf(int handle) {
  // Negative handles and handles of another kind are turned away before the lookup, so the -1 of a
  // failed creation can be passed on without harm.
  if (handle < 0 || ((handle & Handle_TypeMask) >> Handle_TypeShift) != HandleType_SoftSound) return nullptr;
  return reinterpret_cast<SoftSoundEntry*>(Sound_HeaderCompletingLoad(handle));
}

// Whole frames, rounding bytes upward.
int32_t WholeFrames(int64_t bytes, int blockAlign) {
  // With a block of 4, 10 bytes become (10 + 3) / 4 * 4 = 12. A block of 0 gives 0 instead of a
  // division by zero.
  return blockAlign ? static_cast<int32_t>((bytes + blockAlign - 1) / blockAlign * blockAlign) : 0;
}

void SetFormat(SoftSoundEntry* e, int channels, int bits, int rate, int isFloat) {
  SoundWaveFormat& f = e->format;
  f.formatTag = isFloat ? 3 : 1;
  f.channels = static_cast<uint16_t>(channels);
  // Float samples are always 32 bits wide, whatever width the caller passed.
  f.bitsPerSample = static_cast<uint16_t>(isFloat ? 32 : bits);
  f.samplesPerSec = static_cast<uint32_t>(rate);
  // Sizes follow from the fields just set: 2 channels of 16 bits give a block of 4 bytes, and at
  // 44100 frames a second that makes 176400 bytes a second.
  f.blockAlign = static_cast<uint16_t>(f.channels * f.bitsPerSample / 8);
  f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
  f.extraSize = 0;
}

int WaitUntilActive() {
  if (Window_MustWaitWhileInactive()) Window_WaitWhileInactive();
  return 0;
}

// A new handle set up by `fill` now, or by `queue` on a load thread; deleted
// again when that fails.
template <typename Fill, typename Queue>
int CreateWith(int asynchronous, Fill fill, Queue queue) {
  WaitUntilActive();
  const int handle = Handle_Create(HandleType_SoftSound, 0, -1);
  if (handle == -1) return -1;
  // Either callable returns 0 for success. Anything else deletes the handle here, so a callable
  // must release only what it allocated outside the entry.
  if ((Sound_ShouldQueueLoad(asynchronous) ? queue(handle) : fill(handle)) != 0) {
    Handle_Delete(handle);
    return -1;
  }
  return handle;
}

// Copied byte by byte into the queue's parameter area and out again, so it must stay free of
// members that need a constructor or destructor. The image is null when the load reads from a
// path.
struct QueuedLoad {
  SoundLoadParam param;
  int32_t handle;
  void* image;  // a copy of the caller's, freed by the load
  int64_t size;
};

void LoadQueued(ASyncLoadItem* item) {
  int offset = 0;
  QueuedLoad load;
  // The block comes first and the string second, in the order QueueRecord wrote them; both calls
  // advance the same offset.
  std::memcpy(&load, ASyncLoad_GetBlock(item->parameters, &offset, nullptr), sizeof load);
  const wchar_t* path = ASyncLoad_GetString(item->parameters, &offset);
  int result;
  {
    // The braces end the scope before Sound_FinishQueuedLoad is called with the result.
    SoundLoadingScope scope(load.handle);
    result = SoftSound_LoadCore(&load.param, load.handle, path, load.image, load.size);
  }
  Memory_Free(load.image);
  Sound_FinishQueuedLoad(load.handle, 1, result);
}

struct QueuedMake {
  int32_t handle, isPlayer, channels, bits, rate, isFloat;
  int64_t frames;
};

int MakeCore(const QueuedMake& m) {
  // The 64-bit frame count travels as two 32-bit halves, which AddSoftSoundData joins again.
  return AddSoftSoundData(m.handle, m.isPlayer, m.channels, m.bits, m.rate, m.isFloat, static_cast<int32_t>(m.frames),
                          static_cast<int32_t>(m.frames >> 32));
}

void MakeQueued(ASyncLoadItem* item) {
  int offset = 0;
  QueuedMake make;
  std::memcpy(&make, ASyncLoad_GetBlock(item->parameters, &offset, nullptr), sizeof make);
  int result;
  {
    SoundLoadingScope scope(make.handle);
    result = MakeCore(make);
  }
  Sound_FinishQueuedLoad(make.handle, 1, result);
}

template <typename Record>
int QueueRecord(int handle, ASyncLoadFunction work, const Record& record, const wchar_t* path = nullptr) {
  // The callback gets the area and the offset from the queue and captures by reference, so it
  // reads the record and path from the caller's stack. What it puts here, and in which order, must
  // match what the work function takes out.
  return ASyncLoad_QueueHandleLoad(handle, work, [&](void* area, int* offset) {
    ASyncLoad_PutBlock(area, offset, &record, sizeof record);
    ASyncLoad_PutString(area, offset, path);
  });
}

// 8-bit silence is written as 127, the other integer widths and float as 0.
void FillSilence(unsigned char* to, uint32_t bytes, int bits) { std::memset(to, bits == 8 ? 127 : 0, bytes); }

// One feed step of a started player (under the kind-4 lock).
void FeedPlayer(SoftSoundEntry* e) {
  // Keeps between one and two leads of sound ahead of the play cursor. Once the ring runs low it
  // writes queued frames, or silence when the queue is empty, and it remembers where that silence
  // began so that the moment the cursor passes the end of the real data can be noticed.
  SoundBuf* b = &e->buffer;
  const int32_t size = e->bufferBytes, block = e->format.blockAlign;
  if (!b->valid || size <= 0 || block == 0) return;
  uint32_t position = 0;
  if (SoundBuf_GetCurrentPosition(b, &position, nullptr) != 0) return;
  // Distance forward around the ring. With a size of 100, going from 90 to 10 gives ((10 - 90) %
  // 100 + 100) % 100 = 20.
  const auto ahead = [size](int32_t from, int32_t to) { return ((to - from) % size + size) % size; };
  const int32_t p = static_cast<int32_t>(position) % size, w = e->writeCursor;
  if (e->endPoint >= 0 && !e->endPassed) {
    // Passed when the end lies in (last cursor, P] in ring order.
    const int32_t moved = ahead(e->lastCursor, p), toEnd = ahead(e->lastCursor, e->endPoint);
    // With a size of 100, a last cursor of 90, an end at 95 and a play position of 10, moved is 20
    // and toEnd is 5, so the end has been passed. Comparing distances instead of positions keeps
    // this right across the wrap.
    if (moved > 0 && toEnd > 0 && toEnd <= moved) {
      e->endPassed = 1;
    } else {
      e->lastCursor = p;
    }
  }
  const int32_t left = ahead(p, w);  // queued sound still ahead of the cursor
  if (left > e->leadBytes) return;
  // Fills up to twice the lead: with a lead of 5512 bytes, 1512 left and a block of 4, (11024 -
  // 1512) / 4 = 2378 frames.
  int32_t frames = (2 * e->leadBytes - left) / block;
  if (frames <= 0) return;
  int32_t fromQueue = std::min(frames, e->queuedFrames);
  if (fromQueue > 0) {
    // A step that has queued data writes only that data, even if it is less than wanted. Silence
    // is therefore never added behind data in the same step, and an end point can simply be the
    // write cursor of the first silent step.
    frames = fromQueue;
    // Data that comes after an end point makes it no end.
    e->endPassed = 0;
    e->lastCursor = 0;
    e->endPoint = -1;
  } else if (e->endPoint < 0) {
    // Only the first silent step sets the end; later ones find endPoint at 0 or above and leave it
    // alone while they go on writing silence.
    e->endPoint = w;
    e->lastCursor = p;
    e->endPassed = 0;
  }
  void *first, *second;
  uint32_t firstBytes, secondBytes;
  const uint32_t bytes = static_cast<uint32_t>(frames) * block;
  if (SoundBuf_Lock(b, static_cast<uint32_t>(w), bytes, &first, &firstBytes, &second, &secondBytes) != 0) return;
  uint32_t queued = static_cast<uint32_t>(fromQueue) * block;
  // A range that runs over the end of the ring comes back as two parts. The count of queued bytes
  // carries over from the first to the second, and whatever the queue does not cover becomes
  // silence.
  for (auto [to, n] : {std::pair{static_cast<unsigned char*>(first), firstBytes},
                       std::pair{static_cast<unsigned char*>(second), secondBytes}}) {
    if (!to) continue;
    const uint32_t copy = std::min(queued, n);
    if (copy) RingBuffer_Read(&e->queue, to, static_cast<int>(copy), 0);
    FillSilence(to + copy, n - copy, e->format.bitsPerSample);
    queued -= copy;
  }
  SoundBuf_Unlock(b, first, firstBytes, second, secondBytes);
  // The queue count and the cursor move only after a successful lock, so a failed one leaves the
  // player unchanged for the next step.
  e->queuedFrames -= fromQueue;
  e->writeCursor = static_cast<int32_t>((static_cast<int64_t>(w) + firstBytes + secondBytes) % size);
}

// A soft sound that holds data (no player) as a PCM block.
bool DataBlock(int handle, SoundPcmBlock* block) {
  // The block points at the entry's own samples rather than at a copy, so writing through a
  // destination block changes that sound directly.
  SoftSoundEntry* e = SoftSound_GetDataEntry(handle);
  if (!e) return false;
  *block = {e->format.formatTag, e->format.channels, e->format.bitsPerSample, static_cast<int>(e->format.samplesPerSec),
            e->sampleCount, e->samples};
  return true;
}

bool SameFormat(const SoundPcmBlock& a, const SoundPcmBlock& b) {
  return a.formatTag == b.formatTag && a.channels == b.channels && a.samplesPerSec == b.samplesPerSec &&
         a.bitsPerSample == b.bitsPerSample;
}

// Two data sounds of one format and different lengths, both with frames.
bool StretchPair(int source, int destination, SoundPcmBlock* from, SoundPcmBlock* to) {
  return DataBlock(source, from) && DataBlock(destination, to) && from->frames != to->frames &&
         SameFormat(*from, *to) && from->frames > 0 && to->frames > 0;
}

// Two data sounds of equal length and channels, the destination of the
// format tag `to` and the source of the other one.
bool ConversionPair(int source, int destination, int to, SoundPcmBlock* from, SoundPcmBlock* into) {
  // The rate is not compared, and neither is the sample width: the tag and the equal frame and
  // channel counts decide.
  return DataBlock(source, from) && DataBlock(destination, into) && from->frames == into->frames &&
         from->channels == into->channels && from->formatTag != to && into->formatTag == to;
}

// A float sound of the channels, rate and length given, made at once.
int MakeFloatSound(int channels, int rate, int64_t frames) {
  return SoftSound_Make(0, channels, 32, rate, frames, 1, -1, 0);
}

}  // namespace

int SoftSound_InitEntry(HandleHeader* header) {
  auto* e = reinterpret_cast<SoftSoundEntry*>(header);
  // 0 is a valid ring position, so -1 stands for no end point.
  e->endPoint = -1;
  return 0;
}

int SoftSound_TerminateEntry(HandleHeader* header) {
  auto* e = reinterpret_cast<SoftSoundEntry*>(header);
  if (e->isPlayer) {
    // SoftSound_ProcessPlayers and SoftSound_PauseAllPlayers walk the list under this same lock,
    // so the node, queue and buffer cannot go away in the middle of a walk.
    CriticalSectionGuard guard(SoftSound_Lock());
    if (e->listed) HandleList_Remove(&e->playerNode);
    e->listed = 0;
    RingBuffer_Terminate(&e->queue);
    SoundBuf_Terminate(&e->buffer);
  } else if (e->samples) {
    Memory_Free(e->samples);
    e->samples = nullptr;
  }
  return 0;
}

int AddSoftSoundData(int handle, int isPlayer, int channels, int bits, int rate, int isFloat, int32_t framesLow,
                     int32_t framesHigh) {
  SoftSoundEntry* e = EntryOf(handle);
  // The width is checked for integer PCM only, since SetFormat replaces it for float.
  if (!e || channels <= 0 || rate <= 0 || (!isFloat && bits != 8 && bits != 16 && bits != 24 && bits != 32)) return -1;
  e->isPlayer = isPlayer;
  SetFormat(e, channels, bits, rate, isFloat);
  if (!isPlayer) {
    // The low half goes through uint32_t because sign extension would otherwise overwrite the high
    // half whenever its top bit is set.
    const int64_t frames = (static_cast<int64_t>(framesHigh) << 32) | static_cast<uint32_t>(framesLow);
    const int64_t bytes = frames * e->format.blockAlign;
    // Frames below 0, or more bytes than a 32-bit process can hold, are refused.
    e->samples = frames >= 0 && bytes < INT32_MAX ? Memory_AllocZero(static_cast<size_t>(bytes) + 1, __FILE__, __LINE__)
                                                 : nullptr;
    if (!e->samples) {
      Log_AddUTF16(L"ソフトハンドルの波形を格納するメモリ領域の確保に失敗しました in AddSoftSoundData\n");
      return -1;
    }
    e->sampleCount = frames;
    return 0;
  }
  RingBuffer_Initialize(&e->queue);
  e->queuedFrames = 0;
  // About one second of sound for rates that fit in the mask. 16-bit stereo at 44100 gives 176400
  // bytes, already a whole number of 4-byte frames.
  e->bufferBytes = WholeFrames(e->format.avgBytesPerSec & 0xFFFFFF, e->format.blockAlign);
  if (SoundBuf_Initialize(&e->buffer, static_cast<uint32_t>(e->bufferBytes), &e->format, nullptr, 0) != 0) {
    Log_AddUTF16(L"ソフトサウンドプレイヤー用サウンドバッファの作成に失敗しました\n");
    RingBuffer_Terminate(&e->queue);
    // Sends SoftSound_TerminateEntry past its player branch, since the queue is already terminated
    // and the buffer was never set up.
    e->isPlayer = 0;
    return -1;
  }
  e->writeCursor = 0;
  e->endPoint = -1;
  e->lastCursor = 0;
  e->endPassed = 0;
  e->started = 0;
  e->spareBytes = WholeFrames(int64_t{e->format.avgBytesPerSec} * 51 / 256, e->format.blockAlign);
  // A 32nd of a second: 176400 * 8 / 256 is 5512 bytes, or 1378 frames of 4 bytes. FeedPlayer
  // refills when no more than this is left.
  e->leadBytes = WholeFrames(int64_t{e->format.avgBytesPerSec} * 8 / 256, e->format.blockAlign);
  // The player joins the list last, when its fields are set, so a walk on another thread cannot
  // meet it half built.
  CriticalSectionGuard guard(SoftSound_Lock());
  HandleList_Insert(&Sound_State.softPlayerList[0], &e->playerNode, handle, e);
  e->listed = 1;
  return 0;
}

int SoftSound_LoadCore(const SoundLoadParam* param, int handle, const wchar_t* path, const void* image, int64_t size) {
  FileStreamId stream = 0;
  MemoryStream* memory = nullptr;
  const StreamFunctionSet* functions;
  // A path takes precedence over an image. Both become a stream with a matching function set, so
  // the conversion below need not know where the bytes come from.
  if (path) {
    stream = FileStream_Open(path, 0, 1, 0);
    functions = File_GetFileStreamFunctions();
  } else {
    memory = image && size > 0 && size < INT32_MAX ? File_CreateMemoryStream(image, static_cast<uint32_t>(size)) : nullptr;
    stream = reinterpret_cast<FileStreamId>(memory);
    functions = File_GetMemoryStreamFunctions();
  }
  if (!stream) return -1;
  SoundConvContext context{};
  SoundWaveFormat format{};
  void* pcm = nullptr;
  uint32_t bytes = 0;
  int result = -1;
  if (SoundConv_Setup(&context, functions, stream, param->disableFlags, param->oggBytesPerSample, param->oggVariant) != 0) {
    Log_AddUTF16(L"ソフトサウンド用の音声ファイルのＰＣＭへの変換に失敗しました\n");
  } else {
    if (SoundConv_ConvertAll(&context, &format, &pcm, &bytes) != 0) {
      Log_AddUTF16(L"ソフトサウンド用の音声ファイルを格納するメモリ領域の確保に失敗しました\n");
    } else if (format.blockAlign != 0) {
      // Integer division drops a trailing partial frame: 10 bytes with a block of 4 give 2 frames,
      // and only 8 bytes are copied.
      const int64_t frames = bytes / format.blockAlign;
      result = AddSoftSoundData(handle, 0, format.channels, format.bitsPerSample, static_cast<int>(format.samplesPerSec),
                                format.formatTag == 3 ? 1 : 0, static_cast<int32_t>(frames),
                                static_cast<int32_t>(frames >> 32));
      SoftSoundEntry* e = EntryOf(handle);
      // The decoded buffer is copied into the entry's own allocation and freed below, so the entry
      // never owns memory from the converter.
      if (result == 0 && e) std::memcpy(e->samples, pcm, static_cast<size_t>(frames) * format.blockAlign);
    }
    SoundConv_Terminate(&context);
  }
  // Shared way out for success and failure once the stream is open: the PCM, if there is any, and
  // then the stream of whichever kind was opened.
  if (pcm) Memory_Free(pcm);
  if (memory) File_FreeMemoryStream(memory);
  else FileStream_Close(stream);
  return result;
}

int SoftSound_LoadWithParam(const SoundLoadParam* param, const wchar_t* path, const void* image, int64_t size,
                            int asynchronous) {
  return CreateWith(
      asynchronous, [&](int handle) { return SoftSound_LoadCore(param, handle, path, image, size); },
      [&](int handle) {
        QueuedLoad load{*param, handle, nullptr, size};
        if (!path) {
          // The caller may free its image once the call returns.
          if (!image || size <= 0 || size >= INT32_MAX) return -1;
          load.image = Memory_Alloc(static_cast<size_t>(size), __FILE__, __LINE__);
          if (!load.image) return -1;
          std::memcpy(load.image, image, static_cast<size_t>(size));
        }
        const int result = QueueRecord(handle, LoadQueued, load, path);
        // When queueing fails, LoadQueued will not run to free the copy, so it is freed here;
        // CreateWith then deletes the handle.
        if (result != 0) Memory_Free(load.image);
        return result;
      });
}

int SoftSound_Make(int isPlayer, int channels, int bits, int rate, int64_t frames, int isFloat, int reference,
                   int asynchronous) {
  if (reference != -1) {
    // The reference is resolved now, before any queueing, so a load thread works from plain values
    // and does not need the reference sound. Its format overrides the arguments, but not isPlayer
    // or frames.
    SoftSoundEntry* source = EntryOf(reference);
    if (!source) return -1;
    channels = source->format.channels;
    bits = source->format.bitsPerSample;
    rate = static_cast<int>(source->format.samplesPerSec);
    isFloat = source->format.formatTag == 3;
  }
  QueuedMake make{-1, isPlayer, channels, bits, rate, isFloat, frames};
  return CreateWith(
      asynchronous,
      [&](int handle) {
        // The record starts with handle -1 because the handle exists only once CreateWith has made
        // it.
        make.handle = handle;
        return MakeCore(make);
      },
      [&](int handle) {
        make.handle = handle;
        return QueueRecord(handle, MakeQueued, make);
      });
}

int SoftSound_Create(int channels, int bits, int rate, int64_t frames, int isFloat) {
  return SoftSound_Make(0, channels, bits, rate, frames, isFloat, -1, 0);
}

int SoftSound_GetFormat(int handle, int* channels, int* bits, int* rate, int* isFloat) {
  SoftSoundEntry* e = EntryOf(handle);
  if (!e || e->isPlayer) return -1;
  if (channels) *channels = e->format.channels;
  if (bits) *bits = e->format.bitsPerSample;
  if (rate) *rate = static_cast<int>(e->format.samplesPerSec);
  if (isFloat) *isFloat = e->format.formatTag == 3 ? 1 : 0;
  return 0;
}

int64_t SoftSound_GetSampleCount(int handle) {
  SoftSoundEntry* e = EntryOf(handle);
  return !e || e->isPlayer ? -1 : e->sampleCount;
}

SoftSoundEntry* SoftSound_GetDataEntry(int handle) {
  SoftSoundEntry* e = EntryOf(handle);
  return e && !e->isPlayer ? e : nullptr;
}

int SoftSound_Delete(int handle) {
  SoftSoundEntry* e = EntryOf(handle);
  if (!e || e->isPlayer) return -1;
  return Handle_Delete(handle);
}

int SoftSound_ProcessPlayers() {
  if (!SoundWin_IsInitialized() || !Sound_State.initialised) return -1;
  CriticalSectionGuard guard(SoftSound_Lock());
  HandleListNode* end = &Sound_State.softPlayerList[1];
  for (HandleListNode* n = Sound_State.softPlayerList[0].next; n != end;) {
    HandleListNode* next = n->next;  // taken first: a player may leave during its step
    auto* e = static_cast<SoftSoundEntry*>(n->owner);
    // A player that has not started stays listed but is not fed, so its queue is kept until then.
    if (e->started) FeedPlayer(e);
    n = next;
  }
  return 0;
}

int SoftSound_PauseAllPlayers(int flag) {
  if (!Sound_State.initialised || !SoundWin_IsInitialized()) return -1;
  CriticalSectionGuard guard(SoftSound_Lock());
  for (HandleListNode* n = Sound_State.softPlayerList[0].next; n != &Sound_State.softPlayerList[1]; n = n->next) {
    auto* e = static_cast<SoftSoundEntry*>(n->owner);
    SoundBuf* b = &e->buffer;
    if (!b->valid || (!Sound_State.selfMixing && !SoundBufWin_HasPlatformBuffer(b))) continue;
    if (flag) {
      // A second pause must not look at the buffer again: it would find it stopped, record
      // wasPlaying as 0 and lose the resume.
      if (e->pauseSeen) continue;
      const int playing = SoundBuf_CheckPlaying(b);
      if (playing < 0) continue;
      e->pauseSeen = 1;
      e->wasPlaying = playing;
      if (playing) SoundBuf_Stop(b, 1);
    } else {
      // Restarts only what the pause itself stopped. Both marks are cleared afterwards in either
      // case, which readies the player for the next pause.
      if (e->started && e->pauseSeen && e->wasPlaying) SoundBuf_Play(b, 1);
      e->pauseSeen = e->wasPlaying = 0;
    }
  }
  return 0;
}

int Sound_Stretch(int source, int destination) {
  SoundPcmBlock from, to;
  if (!StretchPair(source, destination, &from, &to)) return -1;
  SoundStretch_Run(from, to);
  return 0;
}

int SoftSound_Resample(int source, int destination) {
  SoundPcmBlock from, to;
  if (!StretchPair(source, destination, &from, &to)) return -1;
  // Integer PCM takes a detour through two temporary float sounds, one with the source's length
  // and rate and one with the destination's. The inner call sees tag 3 and goes straight to the
  // resampler, so the recursion is one level deep.
  if (from.formatTag == 1) {
    const int first = MakeFloatSound(from.channels, from.samplesPerSec, from.frames);
    const int second = first < 0 ? -1 : MakeFloatSound(to.channels, to.samplesPerSec, to.frames);
    const bool made = first >= 0 && second >= 0;
    if (made) {
      SoftSound_ConvertPCMToFloat(source, first);
      SoftSound_Resample(first, second);
      SoftSound_ConvertFloatToPCM(second, destination);
    }
    // Each temporary is deleted if it was made, so a failure on the second does not leak the
    // first.
    if (first >= 0) SoftSound_Delete(first);
    if (second >= 0) SoftSound_Delete(second);
    return made ? 0 : -1;
  }
  if (from.formatTag == 3) SoundResample_Run(from, to, Sound_State.sineTable);
  return 0;
}

int SoftSound_ConvertPCMToFloat(int pcm, int floatSound) {
  SoundPcmBlock from, to;
  if (!ConversionPair(pcm, floatSound, 3, &from, &to)) return -1;
  SoundPcm_ToFloat(from, static_cast<float*>(to.data));
  return 0;
}

int SoftSound_ConvertFloatToPCM(int floatSound, int pcm) {
  SoundPcmBlock from, to;
  if (!ConversionPair(floatSound, pcm, 1, &from, &to)) return -1;
  SoundPcm_FromFloat(static_cast<const float*>(from.data), to);
  return 0;
}

int SoftSound_CopyData(int source, int destination) {
  SoundPcmBlock from, to;
  // Equal tag, width and channels make the frames equal in size, so one block size serves both
  // sides. The rate plays no part in the byte count and is not compared.
  if (!DataBlock(source, &from) || !DataBlock(destination, &to) || from.frames != to.frames ||
      from.channels != to.channels || from.bitsPerSample != to.bitsPerSample || from.formatTag != to.formatTag)
    return -1;
  const SoftSoundEntry* e = EntryOf(source);
  std::memcpy(to.data, from.data, static_cast<size_t>(e->format.blockAlign) * static_cast<size_t>(from.frames));
  return 0;
}
