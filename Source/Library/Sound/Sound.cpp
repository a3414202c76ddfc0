#include "Sound/Sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

#include "Core/ASyncLoad.h"
#include "Core/BaseFunc.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Files/File.h"
#include "Sound/Music.h"
#include "Sound/SoftSound.h"
#include "Sound/SoundLoopText.h"
#include "Text/Char.h"
#include "Windows/LibraryWin.h"
#include "Windows/SoundOutputWin.h"
#include "Windows/SoundWin.h"

SoundSystemState Sound_State;

namespace {

SoundSystemState& S = Sound_State;
constexpr int kMaxBuffers = 10;
constexpr int kMaxStreamData = 3;
constexpr int kToneFrames = 22050;
constexpr int kToneRefillSamples = 5512;

struct SoundStreamData {
  int32_t loopCount;  // low byte 255: repeat forever from the loop-back point
  int32_t createType;
  void* fileImage;
  int64_t imageSize;
  const StreamFunctionSet* functions;
  FileStreamId stream;
  MemoryStream* memoryStream;
  int64_t loopBackPoint;
  int64_t loopEnd;  // -1 none
  SoundConvContext decoder;
  int32_t ownsFile;  // the file stream was opened for this handle
};

struct SoundEntry {
  HandleHeader header;
  HandleListNode node3D;
  int32_t is3D;
  int32_t inCycleList;
  HandleListNode cycleNode;
  int32_t inPlayList;
  HandleListNode playNode;
  int32_t inAutoDeleteList;
  HandleListNode autoDeleteNode;
  int32_t keep;
  int32_t bufferCount;
  int32_t pauseSeen[kMaxBuffers];
  int32_t pausedPlaying[kMaxBuffers];
  SoundBuf buffers[kMaxBuffers];
  SoundWaveFormat format;
  int32_t isStream;
  int32_t streamPlayType;
  // Stream fields.
  int32_t bufferOwner;
  int32_t borrowerCount;
  int32_t currentUser;
  int32_t deletePending;
  int32_t ringSize;
  int32_t writeCursor;  // -800: not yet filled
  int32_t validEnd;
  SoundStreamData data[kMaxStreamData];
  int32_t dataCount;
  int32_t currentData;
  int32_t repeatCounter;
  int64_t decodePosition;
  int32_t fileStreaming;
  int64_t totalSamples;
  int64_t playPosition;
  int32_t lastCursor;
  uint8_t active, endOfData, turnPending, lastFileEnded;
  int64_t positionAfterTurn;
  int32_t stopAtEnd;
  int32_t endOffset, endCursor;
  int32_t turnOffset;
  HandleListNode streamNode;
  int32_t inStreamList;
  // Decoded sounds.
  int32_t waveDataSize;
  void* waveData;
  int32_t* waveDataRefs;
  int32_t lastPlayed;
  int32_t reverbFlag;
  unsigned char reverbParams[56];
  int32_t volume[8];
  int32_t volume255[8];
  int32_t pan;
  int32_t frequency;
  float position3D[3];
  float radius3D;
  float velocity3D[3];
  int32_t rateScaleFlag;
  float rateScale;
  void* queuedImage;  // the caller's file image, copied for a queued load
};

constexpr int32_t kNotFilled = -800;


using Guard = SoundLockGuard;

SoundEntry* EntryOf(int handle) {
  if (handle < 0 || ((handle & Handle_TypeMask) >> Handle_TypeShift) != HandleType_Sound) return nullptr;
  if (!SoundWin_IsInitialized()) return nullptr;
  return reinterpret_cast<SoundEntry*>(Sound_HeaderCompletingLoad(handle));
}

int32_t BytesPerSecond(const SoundWaveFormat& f) { return static_cast<int32_t>(f.samplesPerSec * f.blockAlign); }

// The most a second of any real file holds (8 channels of 32 bits at
// 768 kHz): a header naming more would size a stream's ring by the gigabyte.
constexpr int64_t kMostBytesPerSecond = 768000 * 8 * 4;

// The ring geometry, in whole frames.
struct Ring {
  int32_t size, fill, window, threshold512, step;
};
Ring RingOf(const SoundEntry& e) {
  const int64_t r = BytesPerSecond(e.format), b = e.format.blockAlign ? e.format.blockAlign : 1;
  auto down = [&](int64_t x) { return static_cast<int32_t>(x / b * b); };
  auto up = [&](int64_t x) { return static_cast<int32_t>((x + b - 1) / b * b); };
  if (e.fileStreaming) return {up(r * 3328 / 256), down(r * 3264 / 256), up(r * 3264 / 256), 6144, down(r / 8)};
  return {up(r), down(r * 192 / 256), up(r * 192 / 256), 192, down(r / 8)};
}

SoundBuf* StreamBuffer(SoundEntry* e) {
  if (e->bufferOwner < 0) return &e->buffers[0];
  SoundEntry* owner = Handle_GetEntry<SoundEntry>(e->bufferOwner);
  return owner ? &owner->buffers[0] : nullptr;
}

void ListInsert(HandleListNode* list, HandleListNode* node, int32_t* flag, int handle, void* owner, CriticalSection* lock) {
  Guard g(lock);
  if (*flag) return;
  HandleList_Insert(&list[0], node, handle, owner);
  *flag = 1;
}
void ListRemove(HandleListNode* node, int32_t* flag, CriticalSection* lock) {
  Guard g(lock);
  if (!*flag) return;
  HandleList_Remove(node);
  *flag = 0;
}

// ---- handles ----

int InitEntry(HandleHeader* header) {
  auto* e = reinterpret_cast<SoundEntry*>(header);
  for (int i = 0; i < 8; ++i) {
    e->volume[i] = 0;
    e->volume255[i] = 255;
  }
  e->radius3D = 14.0f;
  e->bufferOwner = -1;
  e->currentUser = -1;
  e->writeCursor = kNotFilled;
  e->validEnd = -1;
  if (SoundWin_IsInitialized()) SoundWin_GetPresetReverbParam(e->reverbParams, 0);
  return 0;
}

void CloseStreamData(SoundStreamData& d) {
  SoundConv_Terminate(&d.decoder);
  if (d.memoryStream) File_FreeMemoryStream(d.memoryStream);
  d.memoryStream = nullptr;
  Memory_Free(d.fileImage);
  d.fileImage = nullptr;
  if (d.ownsFile && d.stream) FileStream_Close(d.stream);
  d.ownsFile = 0;
  d.stream = 0;
}

// Ends the sound's buffers and lets go of its wave data, which is freed with
// its last sharer.
void ReleaseBuffersAndWaveData(SoundEntry* e) {
  for (SoundBuf& b : e->buffers) {
    if (b.valid) SoundBuf_Terminate(&b);
  }
  if (e->waveDataRefs && --*e->waveDataRefs == 0) {
    Memory_Free(e->waveData);
    Memory_Free(e->waveDataRefs);
  }
  e->waveData = nullptr;
  e->waveDataRefs = nullptr;
  e->waveDataSize = 0;
}

int TerminateEntry(HandleHeader* header) {
  auto* e = reinterpret_cast<SoundEntry*>(header);
  const int handle = header->handle;
  Memory_Free(e->queuedImage);  // a queued load that never ran
  e->queuedImage = nullptr;
  if (e->isStream) {
    Sound_StopStream(handle, 0);
  } else if (e->buffers[0].valid) {
    Sound_Stop(handle, 0);
  }
  if (e->is3D) ListRemove(&e->node3D, &e->is3D, &S.lock3D);
  ListRemove(&e->cycleNode, &e->inCycleList, &S.cycleLock);
  ListRemove(&e->playNode, &e->inPlayList, &S.playLock);
  if (e->inAutoDeleteList) {
    HandleList_Remove(&e->autoDeleteNode);
    e->inAutoDeleteList = 0;
  }
  if (!e->isStream) {
    ReleaseBuffersAndWaveData(e);
    return 0;
  }
  if (e->bufferOwner >= 0) {
    const int ownerHandle = e->bufferOwner;
    e->bufferOwner = -1;
    if (SoundEntry* owner = Handle_GetEntry<SoundEntry>(ownerHandle)) {
      --owner->borrowerCount;
      if (owner->deletePending && ownerHandle != handle && owner->borrowerCount <= 0) Handle_Delete(ownerHandle);
    }
  }
  if (e->borrowerCount > 0) {
    e->deletePending = 1;
    return 1;
  }
  {
    Guard k(Sound_Lock());
    Guard g(&S.streamLock);
    if (e->inStreamList) {
      HandleList_Remove(&e->streamNode);
      e->inStreamList = 0;
    }
  }
  for (int i = 0; i < e->dataCount; ++i) CloseStreamData(e->data[i]);
  e->dataCount = 0;
  if (e->buffers[0].valid) SoundBuf_Terminate(&e->buffers[0]);
  return 0;
}

void DumpEntry(HandleHeader* header) {
  auto* e = reinterpret_cast<SoundEntry*>(header);
  if (e->isStream) {
    Log_FormatUTF16(L"Handle:0x%08x Type:Stream SamplePerSec:%d BitsPerSample:%d Channels:%d", header->handle,
                    e->format.samplesPerSec, e->format.bitsPerSample, e->format.channels);
  } else {
    Log_FormatUTF16(L"Handle:0x%08x Type:Normal SamplePerSec:%d BitsPerSample:%d Channels:%d Samples:%d", header->handle,
                    e->format.samplesPerSec, e->format.bitsPerSample, e->format.channels,
                    e->format.blockAlign ? e->waveDataSize / e->format.blockAlign : 0);
  }
}

int KeepFilter(HandleHeader* header) { return reinterpret_cast<SoundEntry*>(header)->keep; }

void ResetSettings() {
  S.createType = 0;
  S.pitchFlag = 0;
  S.pitchRate = 1.0f;
  S.timeStretchFlag = 0;
  S.timeStretchRate = 1.0f;
  S.oggBytesPerSample = 2;
}

// ---- tone buffers ----

const SoundWaveFormat kToneFormat = {1, 1, 44100, 88200, 2, 16, 0};

int CreateToneBuffers() {
  for (SoundToneBuffer& t : S.tones) {
    if (t.buffer.valid || SoundBuf_Initialize(&t.buffer, kToneFrames * 2, &kToneFormat, nullptr, 0) != 0) {
      Log_AddUTF16(L"BEEP音用のサウンドバッファの作成に失敗しました\n");
      return -1;
    }
    t.writePosition = t.waveIndex = 0;
  }
  return 0;
}

void ReleaseToneBuffers() {
  for (SoundToneBuffer& t : S.tones) {
    if (t.buffer.valid) SoundBuf_Terminate(&t.buffer);
    Memory_Free(t.waveTable);
    t.waveTable = nullptr;
    t.volumeDelay = t.volumeDelayTime = t.stopDelay = t.stopDelayTime = 0;
  }
  S.toneActive = S.toneIndex = S.toneValue = 0;
}

int RefillToneBuffer(int i) {
  SoundToneBuffer& t = S.tones[i];
  void *a, *b;
  uint32_t na, nb;
  if (SoundBuf_Lock(&t.buffer, static_cast<uint32_t>(t.writePosition) * 2, kToneRefillSamples * 2, &a, &na, &b, &nb) != 0) {
    Log_AddUTF16(L"BEEP音用のサウンドバッファのロックに失敗しました\n");
    return -1;
  }
  for (auto [part, bytes] : {std::pair<void*, uint32_t>{a, na}, {b, nb}}) {
    auto* out = static_cast<int16_t*>(part);
    for (uint32_t k = 0; out && k < bytes / 2; ++k) {
      out[k] = t.waveTable && t.waveLength > 0 ? t.waveTable[t.waveIndex] : 0;
      if (++t.writePosition >= kToneFrames) t.writePosition = 0;
      if (t.waveLength > 0 && ++t.waveIndex >= t.waveLength) t.waveIndex = 0;
    }
  }
  SoundBuf_Unlock(&t.buffer, a, na, b, nb);
  return 0;
}

int EndCapture() { return S.captureActive ? 0 : -1; }

// ---- loading helpers ----

int LoadWholeFile(const wchar_t* path, void** image, int64_t* size, bool log) {
  const FileStreamId f = FileStream_Open(path, 0, 1, 0);
  if (!f) {
    if (log) Log_FormatUTF16(L"File Open Error : %s", path);
    return -1;
  }
  FileStream_Seek(f, 0, 2);
  const int64_t n = FileStream_Tell(f);
  FileStream_Seek(f, 0, 0);
  void* p = n >= 0 && n < 0x7FFF0000 ? Memory_Alloc(static_cast<size_t>(n ? n : 1), __FILE__, __LINE__) : nullptr;
  if (!p) {
    Log_FormatUTF16(L"File Load : Memory Alloc Error : %s", path);
    FileStream_Close(f);
    return -1;
  }
  const size_t got = n ? FileStream_Read(p, 1, static_cast<size_t>(n), f) : 0;
  FileStream_Close(f);
  *image = p;
  *size = static_cast<int64_t>(got);
  return 0;
}

int ReadWholeStream(const StreamFunctionSet* fs, FileStreamId stream, void** image, int64_t* size) {
  fs->Seek(stream, 0, 2);
  const int64_t n = fs->Tell(stream);
  fs->Seek(stream, 0, 0);
  void* p = n >= 0 && n < 0x7FFF0000 ? Memory_Alloc(static_cast<size_t>(n ? n : 1), __FILE__, __LINE__) : nullptr;
  if (!p) {
    Log_AddUTF16(L"ストリームの読み込みに必要なメモリの確保に失敗しました");
    return -1;
  }
  *size = static_cast<int64_t>(n ? fs->Read(p, 1, static_cast<size_t>(n), stream) : 0);
  *image = p;
  return 0;
}

int MakeWaveImage(void** image, int64_t* size, const SoundWaveFormat& format, const void* pcm, uint32_t pcmSize) {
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

bool HasTimeLoop(const SoundLoadParam& p) { return p.loopStartTime != p.loopEndTime; }
bool HasSampleLoop(const SoundLoadParam& p) { return p.loopStartSamples != p.loopEndSamples; }

// A loop end the setters refuse (one at the very end of the data) leaves the
// loop-back point, and the sound still loops at its end.
int ApplyLoopArea(const SoundLoadParam& p, int handle) {
  if (p.ignoreFileLoop) return 0;
  if (HasTimeLoop(p)) {
    Sound_SetLoopTimes(p.loopStartTime, p.loopEndTime, handle);
  } else if (HasSampleLoop(p)) {
    Sound_SetLoopSamples(p.loopStartSamples, p.loopEndSamples, handle);
  }
  return 0;
}

// The sound built from a decoded soft sound with its pitch or speed
// changed; the soft sound goes afterwards. 0, or the changer's code.
int LoadChangedPitchSpeed(int handle, const SoundLoadParam& param, int softSound, int bufferCount) {
  const int result = Sound_LoadWithPitchSpeed(handle, &param, softSound, bufferCount);
  SoftSound_Delete(softSound);
  return result;
}

int CreateBuffers(const SoundWaveFormat& format, uint32_t size, int stream, int count, SoundEntry* e, SoundEntry* source) {
  if (source && stream) return -1;
  const SoundWaveFormat& f = source ? source->format : format;
  if (source) size = static_cast<uint32_t>(source->waveDataSize);
  if (!stream) {
    int made = 0;
    for (int i = 0; i < count; ++i) {
      SoundBuf* from = source ? &source->buffers[0] : i > 0 ? &e->buffers[0] : nullptr;
      if (from && from->valid && SoundBuf_Duplicate(&e->buffers[i], from, e->is3D) == 0) {
        ++made;
        continue;
      }
      if (i > 0 || source) break;
      if (SoundBuf_Initialize(&e->buffers[0], size, &f, nullptr, e->is3D) != 0) {
        for (SoundBuf& b : e->buffers) {
          if (b.valid) SoundBuf_Terminate(&b);
        }
        Log_AddUTF16(L"DirectSoundBuffer の作成に失敗しました\n");
        return -1;
      }
      ++made;
    }
    if (made == 0) return -1;
    e->bufferCount = made;
  } else {
    if (SoundBuf_Initialize(&e->buffers[0], size, &f, nullptr, e->is3D) != 0) {
      Log_AddUTF16(L"ストリーム風サウンドバッファの作成に失敗しました\n");
      return -1;
    }
    e->bufferCount = 1;
  }
  e->isStream = stream;
  if (stream) ListInsert(S.streamList, &e->streamNode, &e->inStreamList, e->header.handle, e, &S.streamLock);
  return 0;
}

int FillBuffersFromPcm(SoundEntry* e) {
  for (int i = 0; i < e->bufferCount; ++i) {
    void *a, *b;
    uint32_t na, nb;
    if (SoundBuf_Lock(&e->buffers[i], 0, static_cast<uint32_t>(e->waveDataSize), &a, &na, &b, &nb) != 0) {
      Log_AddUTF16(L"サウンドデータの転送に失敗しました_1");
      return -1;
    }
    std::memcpy(a, e->waveData, na);
    if (b) std::memcpy(b, static_cast<unsigned char*>(e->waveData) + na, nb);
    if (SoundBuf_Unlock(&e->buffers[i], a, na, b, nb) != 0) {
      Log_AddUTF16(L"サウンドデータの転送に失敗しました_2");
      return -1;
    }
  }
  return 0;
}

// ---- streams ----

// Opens the decoder of a new file in place (the Ogg readers keep pointers
// into their context, so a context never moves).
int OpenStreamData(SoundStreamData& d, const SoundLoadParam& param, const StreamFunctionSet* fs, FileStreamId stream,
                   int createType) {
  std::memset(static_cast<void*>(&d), 0, sizeof d);
  d.createType = createType;
  d.loopEnd = -1;
  fs->Seek(stream, 0, 0);
  auto openImage = [&](void* image, int64_t size) {
    d.fileImage = image;
    d.imageSize = size;
    d.memoryStream = File_CreateMemoryStream(image, static_cast<uint32_t>(size));
    d.functions = File_GetMemoryStreamFunctions();
    d.stream = reinterpret_cast<FileStreamId>(d.memoryStream);
    if (d.memoryStream && SoundConv_Setup(&d.decoder, d.functions, d.stream, param.disableFlags, param.oggBytesPerSample,
                                          param.oggVariant) == 0) {
      return true;
    }
    CloseStreamData(d);
    return false;
  };
  if (createType == 0) {
    void* image = nullptr;
    int64_t size = 0;
    if (ReadWholeStream(fs, stream, &image, &size) != 0) {
      Log_AddUTF16(L"音声データの読み込みに失敗しました");
      return -1;
    }
    SoundConvContext c{};
    MemoryStream* m = File_CreateMemoryStream(image, static_cast<uint32_t>(size));
    SoundWaveFormat f;
    void* pcm = nullptr;
    uint32_t pcmSize = 0;
    const bool ok = m && SoundConv_Setup(&c, File_GetMemoryStreamFunctions(), reinterpret_cast<FileStreamId>(m),
                                         param.disableFlags, param.oggBytesPerSample, param.oggVariant) == 0 &&
                    SoundConv_ConvertAll(&c, &f, &pcm, &pcmSize) == 0;
    SoundConv_Terminate(&c);
    if (m) File_FreeMemoryStream(m);
    Memory_Free(image);
    void* wave = nullptr;
    int64_t waveSize = 0;
    if (!ok || MakeWaveImage(&wave, &waveSize, f, pcm, pcmSize) != 0) {
      Memory_Free(pcm);
      Log_AddUTF16(L"音声データの変換に失敗しました");
      return -1;
    }
    Memory_Free(pcm);
    if (!openImage(wave, waveSize)) {
      Log_AddUTF16(L"音声データのオープンに失敗しました");
      return -1;
    }
    return 0;
  }
  if (createType == 2) {
    void* image = nullptr;
    int64_t size = 0;
    if (ReadWholeStream(fs, stream, &image, &size) != 0 || !openImage(image, size)) {
      Log_AddUTF16(L"音声データのオープンに失敗しました");
      return -1;
    }
    return 0;
  }
  d.functions = fs;
  d.stream = stream;
  if (SoundConv_Setup(&d.decoder, fs, stream, param.disableFlags, param.oggBytesPerSample, param.oggVariant) != 0) {
    d.stream = 0;
    Log_AddUTF16(L"音声データのオープンに失敗しました");
    return -1;
  }
  return 0;
}

// Counts the opened file into the stream: the first one sets the format and
// the ring buffer, later ones must match it.
int AttachStreamData(SoundEntry* e, int handle, int createType, int loopCount, int sourceHandle) {
  SoundStreamData& d = e->data[e->dataCount];
  SoundWaveFormat f;
  SoundConv_GetFormat(&d.decoder, &f);
  if (e->dataCount > 0) {
    if (std::memcmp(&f, &e->format, sizeof f) != 0) {
      Log_AddUTF16(L"フォーマットの違う音声データは同時に使うことは出来ません");
      return -1;
    }
  } else {
    if (f.blockAlign == 0 || f.samplesPerSec == 0) return -1;
    if (static_cast<int64_t>(f.samplesPerSec) * f.blockAlign > kMostBytesPerSecond) {
      Log_AddUTF16(L"ストリーム再生するサウンドの１秒あたりのデータサイズが大きすぎます\n");
      return -1;
    }
    e->format = f;
    SoundEntry* source = sourceHandle >= 0 ? EntryOf(sourceHandle) : nullptr;
    if (source && source->isStream && source->bufferOwner < 0 && std::memcmp(&source->format, &f, sizeof f) == 0) {
      e->isStream = 1;
      e->bufferCount = 1;
      ListInsert(S.streamList, &e->streamNode, &e->inStreamList, handle, e, &S.streamLock);
      e->bufferOwner = sourceHandle;
      ++source->borrowerCount;
    } else {
      e->fileStreaming = createType == 3;
      const Ring ring = RingOf(*e);
      if (CreateBuffers(f, static_cast<uint32_t>(ring.size), 1, 1, e, nullptr) != 0) return -1;
      e->bufferOwner = -1;
      e->ringSize = ring.size;
      e->frequency = static_cast<int32_t>(f.samplesPerSec);
    }
    e->borrowerCount = 0;
    e->currentUser = -1;
    e->deletePending = 0;
  }
  Guard k(Sound_Lock());
  Guard g(&S.streamLock);
  d.loopCount = loopCount;
  ++e->dataCount;
  e->totalSamples = 0;
  for (int i = 0; i < e->dataCount; ++i) {
    e->totalSamples += SoundConv_GetDestSize(&e->data[i].decoder) / e->format.blockAlign;
  }
  return 0;
}

int AddStreamSound(const SoundLoadParam& param, const StreamFunctionSet* fs, FileStreamId stream, int loopCount,
                   int handle, int createType, int sourceHandle, SoundLoadParam* loopOut) {
  SoundEntry* e = EntryOf(handle);
  if (!e) return -1;
  if (e->dataCount > 0) {
    if (!e->isStream) {
      Log_AddUTF16(L"ストリーム風サウンドではないサウンドデータが渡されました in AddSreamSound\n");
      return -1;
    }
    if (SoundBuf* b = StreamBuffer(e); b && SoundBuf_CheckPlaying(b) == 1) {
      Log_AddUTF16(L"既に再生中のストリームサウンドデータにデータを追加しようとしました\n");
      return -1;
    }
    if (e->dataCount >= kMaxStreamData) {
      Log_AddUTF16(L"ストリーム風サウンドの制御データ領域がいっぱいです\n");
      return -1;
    }
  }
  SoundStreamData& d = e->data[e->dataCount];
  if (OpenStreamData(d, param, fs, stream, createType) != 0) return -1;
  if (createType != 0 && loopOut && !HasTimeLoop(*loopOut) && !HasSampleLoop(*loopOut) && !loopOut->ignoreFileLoop) {
    int64_t start, end;
    if (SoundConv_GetLoopAreaInfo(&d.decoder, &start, &end) == 0) {
      loopOut->loopStartSamples = start;
      loopOut->loopEndSamples = end;
    }
  }
  if (AttachStreamData(e, handle, createType, loopCount, sourceHandle) != 0) {
    if (createType == 3) d.stream = 0;  // the caller closes its own file
    CloseStreamData(d);
    return -1;
  }
  if (createType == 3) e->fileStreaming = 1;
  return 0;
}

int AddStreamFromMemory(const SoundLoadParam& param, const void* image, int64_t size, int handle, int createType,
                        int sourceHandle, SoundLoadParam* loopOut) {
  if (size < 0 || size > 0xFFFFFFFFll) return -1;
  MemoryStream* m = File_CreateMemoryStream(image, static_cast<uint32_t>(size));
  if (!m) {
    Log_AddUTF16(L"ＷＡＶファイルのストリームイメージハンドルの作成に失敗しました \n");
    return -1;
  }
  // Types 0 and 2 keep their own copy of the image.
  const int result = AddStreamSound(param, File_GetMemoryStreamFunctions(), reinterpret_cast<FileStreamId>(m), 0, handle,
                                    createType == 3 ? 2 : createType, sourceHandle, loopOut);
  File_FreeMemoryStream(m);
  if (result != 0) Log_AddUTF16(L"ＷＡＶファイルのストリームイメージのセットアップに失敗しました \n");
  return result;
}

int AddStreamFromFile(const SoundLoadParam& param, const wchar_t* path, int handle, int createType, SoundLoadParam* loopOut) {
  const FileStreamId f = FileStream_Open(path, 0, 1, 0);
  if (!f) {
    Log_FormatUTF16(L"Sound File Open Error : %s", path);
    return -1;
  }
  static const StreamFunctionSet* files = File_GetFileStreamFunctions();
  const int result = AddStreamSound(param, files, f, 0, handle, createType, -1, loopOut);
  if (result != 0) {
    FileStream_Close(f);
    Log_FormatUTF16(L"Sound File Setup Error : %s", path);
    return -1;
  }
  SoundEntry* e = EntryOf(handle);
  if (createType == 3) {
    e->data[e->dataCount - 1].ownsFile = 1;
  } else {
    FileStream_Close(f);
  }
  return 0;
}

void UpdateStreamPosition(SoundEntry* e, int32_t cursor) {
  SoundBuf* b = StreamBuffer(e);
  if (!e->active || !b || !b->valid) return;
  if (cursor < 0) {
    uint32_t play = 0;
    if (SoundBuf_GetCurrentPosition(b, &play, nullptr) != 0) return;
    cursor = static_cast<int32_t>(play);
  }
  const int32_t last = e->lastCursor, ring = e->ringSize;
  if (cursor == last || ring <= 0) return;
  const int32_t moved = ((cursor - last) % ring + ring) % ring;
  const int32_t toTurn = ((e->turnOffset - last) % ring + ring) % ring;
  if (e->turnPending && toTurn <= moved && (toTurn > 0 || moved == ring)) {
    e->playPosition = e->positionAfterTurn + (moved - toTurn);
    e->turnPending = 0;
  } else {
    e->playPosition += moved;
  }
  e->lastCursor = cursor;
}

struct LockRecord {
  unsigned char* part[2];
  uint32_t size[2];
  uint32_t written[2];
  uint32_t total() const { return written[0] + written[1]; }
  uint32_t left() const { return size[0] - written[0] + size[1] - written[1]; }
};

uint32_t CopyDecoded(LockRecord& lock, SoundConvContext* decoder, uint32_t bytes) {
  uint32_t done = 0;
  for (int i = 0; i < 2 && bytes > 0; ++i) {
    const uint32_t room = std::min(lock.size[i] - lock.written[i], bytes);
    if (room == 0) continue;
    const uint32_t n = SoundConv_Run(decoder, lock.part[i] + lock.written[i], room);
    lock.written[i] += n;
    done += n;
    bytes -= n;
    if (n < room) break;
  }
  return done;
}

// 8-bit silence is written as 127, as the data has always had it.
void FillSilence(const SoundEntry* e, LockRecord& lock, uint32_t bytes) {
  const int value = e->format.bitsPerSample == 8 ? 127 : 0;
  for (int i = 0; i < 2 && bytes > 0; ++i) {
    const uint32_t n = std::min(lock.size[i] - lock.written[i], bytes);
    std::memset(lock.part[i] + lock.written[i], value, n);
    lock.written[i] += n;
    bytes -= n;
  }
}

void SeekCurrentData(SoundEntry* e) {
  SoundStreamData& d = e->data[e->currentData];
  SoundConv_SetSampleTime(&d.decoder, e->decodePosition / e->format.blockAlign);
}

int32_t RingOffsetReached(const SoundEntry* e, const LockRecord& lock) {
  return static_cast<int32_t>((static_cast<int64_t>(e->writeCursor < 0 ? 0 : e->writeCursor) + lock.total()) % e->ringSize);
}

int NextStreamData(SoundEntry* e, LockRecord& lock, int32_t cursor) {
  ++e->repeatCounter;
  SoundStreamData& d = e->data[e->currentData];
  const int64_t block = e->format.blockAlign;
  if (!e->stopAtEnd && (d.loopCount & 0xFF) == 255) {
    if (e->turnPending) return -1;
    e->decodePosition = e->positionAfterTurn = block * d.loopBackPoint;
    e->turnPending = 1;
    e->turnOffset = RingOffsetReached(e, lock);
    SeekCurrentData(e);
    return 0;
  }
  if (e->stopAtEnd || e->repeatCounter > d.loopCount) {
    const bool last = e->currentData + 1 >= e->dataCount;
    if (last && e->streamPlayType == 3 && e->turnPending) return -1;
    e->repeatCounter = 0;
    if (last) {
      e->lastFileEnded = 1;
      if (e->streamPlayType != 3 || e->stopAtEnd) {
        e->endOfData = 1;
        e->endOffset = RingOffsetReached(e, lock);
        e->endCursor = cursor;
        FillSilence(e, lock, std::min<uint32_t>(lock.left(), static_cast<uint32_t>(RingOf(*e).step)));
        return 0;
      }
      e->currentData = 0;
      e->positionAfterTurn = 0;
      e->turnPending = 1;
      e->turnOffset = RingOffsetReached(e, lock);
    } else {
      ++e->currentData;
    }
  }
  e->decodePosition = 0;
  SeekCurrentData(e);
  return 0;
}

void ResetStreamToStart(SoundEntry* e) {
  e->turnPending = e->lastFileEnded = 0;
  e->decodePosition = e->playPosition = 0;
  e->repeatCounter = e->currentData = 0;
  e->active = 0;
}

int RefillStream(SoundEntry* e) {
  SoundBuf* b = StreamBuffer(e);
  if (!b || !b->valid || e->ringSize <= 0 || e->dataCount == 0) return -1;
  UpdateStreamPosition(e, -1);
  const Ring ring = RingOf(*e);
  const bool playing = SoundBuf_CheckPlaying(b) == 1;
  uint32_t play = 0;
  if (playing) SoundBuf_GetCurrentPosition(b, &play, nullptr);
  const int32_t cursor = static_cast<int32_t>(play);
  auto inside = [&](int32_t p, int32_t from, int32_t to) {
    // Strictly inside the ring interval (from, to).
    const int32_t span = ((to - from) % e->ringSize + e->ringSize) % e->ringSize;
    const int32_t at = ((p - from) % e->ringSize + e->ringSize) % e->ringSize;
    return at > 0 && at < span;
  };
  if (e->endOfData) {
    if (!playing) return 0;
    if (cursor != e->endCursor && !inside(cursor, e->endCursor, e->endOffset)) {
      // The sound has played past its last byte.
      SoundBuf_Stop(b, 0);
      e->active = e->endOfData = e->turnPending = 0;
      e->decodePosition = e->playPosition = 0;
      e->repeatCounter = e->currentData = 0;
      return 0;
    }
  }
  int32_t amount;
  int32_t offset;
  if (playing) {
    if (e->writeCursor < 0) return 0;
    if (e->validEnd >= 0 && inside(cursor, e->writeCursor, e->validEnd)) return -1;
    const int32_t lead = ((e->writeCursor - cursor) % e->ringSize + e->ringSize) % e->ringSize;
    const int64_t r = BytesPerSecond(e->format);
    if (static_cast<int64_t>(lead) * 512 / r < ring.threshold512) {
      amount = static_cast<int32_t>((ring.threshold512 * r / 512 - lead) / e->format.blockAlign * e->format.blockAlign);
      if (amount < ring.step) amount = ring.step;
    } else {
      amount = ring.step;
    }
    offset = e->writeCursor;
  } else {
    if (e->writeCursor != kNotFilled) return 0;
    amount = ring.fill;
    offset = 0;
  }
  if (amount <= 0) return 0;
  LockRecord lock{};
  void *p0, *p1;
  if (SoundBuf_Lock(b, static_cast<uint32_t>(offset), static_cast<uint32_t>(amount), &p0, &lock.size[0], &p1, &lock.size[1]) !=
      0) {
    return -1;
  }
  lock.part[0] = static_cast<unsigned char*>(p0);
  lock.part[1] = static_cast<unsigned char*>(p1);
  if (e->endOfData) {
    FillSilence(e, lock, lock.left());
  }
  while (!e->endOfData && lock.left() > 0) {
    SoundStreamData& d = e->data[e->currentData];
    const int current = e->currentData;
    uint32_t chunk = lock.left();
    bool loopEndHit = false;
    if (d.loopEnd >= 0) {
      const int64_t end = d.loopEnd * e->format.blockAlign;
      if (e->decodePosition + chunk >= end) {
        chunk = static_cast<uint32_t>(std::max<int64_t>(0, end - e->decodePosition));
        loopEndHit = true;
      }
    }
    const uint32_t copied = chunk ? CopyDecoded(lock, &d.decoder, chunk) : 0;
    e->decodePosition += copied;
    bool failed = false;
    // A decoder that gives nothing counts as ended, so the loop cannot spin.
    if (copied == 0 || (loopEndHit && copied == chunk)) failed = NextStreamData(e, lock, cursor) != 0;
    if (failed) break;
    if (current == e->currentData && loopEndHit && copied < chunk && copied != 0) continue;
  }
  SoundBuf_Unlock(b, lock.part[0], lock.size[0], lock.part[1], lock.size[1]);
  if (!playing && e->writeCursor == kNotFilled) {
    e->writeCursor = static_cast<int32_t>(lock.total()) % e->ringSize;
    e->validEnd = 0;
    return 0;
  }
  e->writeCursor = static_cast<int32_t>((static_cast<int64_t>(e->writeCursor) + lock.total()) % e->ringSize);
  e->validEnd = ((e->writeCursor - ring.window) % e->ringSize + e->ringSize) % e->ringSize;
  return 0;
}

int PrepareStream(SoundEntry* e) {
  SoundBuf* b = StreamBuffer(e);
  if (!e->isStream || !b || !b->valid || e->active || SoundBuf_CheckPlaying(b) == 1 || e->dataCount == 0) return 0;
  Guard k(Sound_Lock());
  b->playPosition = 0;
  SoundBuf_SetCurrentPosition(b, 0);
  e->writeCursor = kNotFilled;
  e->validEnd = -1;
  e->lastCursor = 0;
  e->endOfData = 0;
  SeekCurrentData(e);
  e->active = 1;
  RefillStream(e);
  return 0;
}

int GetStreamBuffer(SoundEntry* e, int handle, SoundBuf** out, bool takeOver) {
  if (!e->isStream) {
    *out = &e->buffers[0];
    return 0;
  }
  SoundEntry* owner = e->bufferOwner >= 0 ? Handle_GetEntry<SoundEntry>(e->bufferOwner) : e;
  if (!owner) return -1;
  if (owner->currentUser != -1 && owner->currentUser != handle) {
    if (!takeOver) return -1;
    Sound_StopStream(owner->currentUser, 0);
  }
  owner->currentUser = handle;
  *out = &owner->buffers[0];
  return 0;
}

void ApplyHandleSettings(SoundEntry* e, SoundBuf* b) {
  for (int c = 0; c < 8; ++c) b->volume[c] = e->volume[c];
  SoundBuf_SetPan(b, e->pan);
  const int32_t f = e->rateScaleFlag ? static_cast<int32_t>(e->frequency * e->rateScale) : e->frequency;
  SoundBuf_SetFrequency(b, f == static_cast<int32_t>(b->format.samplesPerSec) ? 0 : f);
}

int PlayStream(SoundEntry* e, int handle, int playType, int restart) {
  SoundBuf* b = nullptr;
  {
    Guard k(Sound_Lock());
    if (GetStreamBuffer(e, handle, &b, true) != 0) return -1;
    if (!restart && SoundBuf_CheckPlaying(b) == 1) return 0;
    Sound_StopStream(handle, 0);
    if (e->lastFileEnded && ((playType ^ e->streamPlayType) & 2)) ResetStreamToStart(e);
    if (restart) {
      e->lastFileEnded = 0;
      if (e->playPosition != 0) ResetStreamToStart(e);
    }
    e->streamPlayType = playType;
    e->stopAtEnd = 0;
    PrepareStream(e);
    ApplyHandleSettings(e, b);
    if (SoundBuf_Play(b, 1) != 0) return -1;
  }
  ListInsert(S.playList, &e->playNode, &e->inPlayList, handle, e, &S.playLock);
  return 0;
}

int SetStreamPosition(SoundEntry* e, int handle, int64_t bytes) {
  SoundBuf* b = StreamBuffer(e);
  const bool wasPlaying = b && SoundBuf_CheckPlaying(b) == 1;
  Sound_StopStream(handle, 0);
  int result = -1;
  {
    Guard k(Sound_Lock());
    if (bytes >= 0 && bytes / e->format.blockAlign <= e->totalSamples && e->dataCount <= 1) {
      e->repeatCounter = e->turnPending = e->currentData = 0;
      e->playPosition = e->decodePosition = bytes / e->format.blockAlign * e->format.blockAlign;
      e->active = 0;
      result = 0;
    }
  }
  if (wasPlaying) PlayStream(e, handle, e->streamPlayType, 0);
  return result;
}

// The loop points of a stream. Returns the entry (converted to a stream when
// it was decoded), or null.
SoundEntry* LoopTarget(int handle, int64_t sample, bool end) {
  SoundEntry* e = EntryOf(handle);
  if (!e) return nullptr;
  if (sample >= Sound_GetTotalSamples(handle)) return nullptr;
  if (!e->isStream && (Sound_ConvertToStream(handle) != 0 || !(e = EntryOf(handle)))) return nullptr;
  if (e->dataCount >= 2) {
    Log_AddUTF16(end ? L"二つ以上の音声ファイルから作成されたサウンドハンドルにループ開始位置を指定する事は出来ません\n"
                     : L"二つ以上の音声ファイルから作成されたサウンドハンドルにループポイントを指定する事は出来ません\n");
    return nullptr;
  }
  return e->dataCount == 1 ? e : nullptr;
}

int SetLoopPointSamples(int64_t sample, int handle) {
  SoundEntry* e = LoopTarget(handle, sample, false);
  if (!e) return -1;
  Guard k(Sound_Lock());
  SoundStreamData& d = e->data[0];
  if (sample < 0) {
    d.loopBackPoint = 0;
    d.loopCount = 0;
    return 0;
  }
  // A loop-back point at or past the loop end would replay stale audio.
  if (d.loopEnd >= 0 && sample >= d.loopEnd) d.loopEnd = -1;
  d.loopBackPoint = sample;
  SoundConv_SetLoopStartPos(&d.decoder, sample);
  d.loopCount = 255;
  return 0;
}

int SetLoopEndSamples(int64_t sample, int handle) {
  SoundEntry* e = LoopTarget(handle, sample, true);
  if (!e) return -1;
  bool reseek = false;
  {
    Guard k(Sound_Lock());
    SoundStreamData& d = e->data[0];
    if (sample < 0) {
      d.loopEnd = -1;
      return 0;
    }
    if (sample <= d.loopBackPoint && (d.loopCount & 0xFF) == 255) return -1;
    d.loopEnd = sample;
    reseek = e->active && sample * e->format.blockAlign < e->decodePosition;
    if (reseek) UpdateStreamPosition(e, -1);
  }
  if (reseek) SetStreamPosition(e, handle, e->playPosition);
  return 0;
}

int LoadFromMemoryCore(SoundLoadParam param, int handle, const void* image, int64_t size, int bufferCount, int sourceHandle) {
  if (bufferCount > kMaxBuffers) return -1;
  if (bufferCount < 1) bufferCount = 1;
  SoundEntry* e = EntryOf(handle);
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
  int createType = param.createType == 3 ? 2 : param.createType;
  if (createType == 0) {
    if (size < 0 || size > 0xFFFFFFFFll) return -1;
    MemoryStream* m = File_CreateMemoryStream(image, static_cast<uint32_t>(size));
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
    if (!HasTimeLoop(param) && !HasSampleLoop(param) && !param.ignoreFileLoop) SoundConv_GetLoopAreaInfo(&c, &start, &end);
    SoundConv_Terminate(&c);
    File_FreeMemoryStream(m);
    const int64_t perSecond = static_cast<int64_t>(f.samplesPerSec) * f.blockAlign;
    if (perSecond == 0) {
      Memory_Free(pcm);
      return -1;
    }
    createType = 2;
    if (start >= 0 && end >= 0) {
      param.loopStartSamples = start;
      param.loopEndSamples = end;
    } else if (pcmSize / perSecond <= 180) {
      e->format = f;
      if (CreateBuffers(f, pcmSize, 0, bufferCount, e, nullptr) == 0) {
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
        pcm = nullptr;
        if (FillBuffersFromPcm(e) != 0) return -1;
      }
    }
    Memory_Free(pcm);
  }
  if (createType == 2) {
    if (AddStreamFromMemory(param, image, size, handle, 2, sourceHandle, &param) != 0) return -1;
    PrepareStream(EntryOf(handle));
  }
  return ApplyLoopArea(param, handle);
}

// The extension starts at the last "." after the last separator.
const wchar_t* ExtensionOf(const wchar_t* path) {
  const wchar_t* dot = nullptr;
  for (const wchar_t* p = path; *p; ++p) {
    if (*p == L'\\' || *p == L'/') dot = nullptr;
    if (*p == L'.') dot = p;
  }
  return dot ? dot : path + std::wcslen(path);
}

int LoadFileCore(SoundLoadParam param, int handle, const wchar_t* path, int bufferCount) {
  if (!SoundWin_IsInitialized()) return -1;
  bufferCount = std::min(std::max(bufferCount, 1), kMaxBuffers);
  if (!HasTimeLoop(param) && !HasSampleLoop(param) && !param.ignoreFileLoop) {
    int64_t start, end;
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
    const int result = LoadFromMemoryCore(param, handle, image, size, bufferCount, -1);
    Memory_Free(image);
    if (result != 0) Log_FormatUTF16(L"Sound File Setup Error : %s", path);
    return result;
  }
  if (AddStreamFromFile(param, path, handle, param.createType == 3 ? 3 : 2, &param) != 0) return -1;
  PrepareStream(EntryOf(handle));
  return ApplyLoopArea(param, handle);
}

// ---- queued loads ----

void PutParam(void* area, int* offset, const SoundLoadParam& param) {
  ASyncLoad_PutBlock(area, offset, &param, sizeof param);
}
SoundLoadParam GetParam(const void* area, int* offset) {
  SoundLoadParam param;
  std::memcpy(&param, ASyncLoad_GetBlock(area, offset, nullptr), sizeof param);
  return param;
}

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
    e->queuedImage = nullptr;
    {
      SoundLoadingScope scope(handle);
      result = LoadFromMemoryCore(param, handle, image, size, count, source);
    }
    Memory_Free(image);
  }
  Sound_FinishQueuedLoad(handle, created, result);
}

// The caller may free its image once the call returns, so the load works on
// a copy the handle holds until the load takes it.
int QueueMemoryLoad(const SoundLoadParam& param, int created, int handle, const void* image, int64_t size, int count,
                    int source) {
  SoundEntry* e = EntryOf(handle);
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

int QueueFileLoad(const SoundLoadParam& param, int created, int handle, const wchar_t* path, int count) {
  return ASyncLoad_QueueHandleLoad(handle, LoadFileQueued, [&](void* area, int* offset) {
    PutParam(area, offset, param);
    ASyncLoad_PutInt(area, offset, created);
    ASyncLoad_PutInt(area, offset, handle);
    ASyncLoad_PutString(area, offset, path);
    ASyncLoad_PutInt(area, offset, count);
  });
}

// The decoded sound's play target: the last-played buffer.
SoundBuf* LastPlayed(SoundEntry* e) {
  SoundBuf* b = e->isStream ? StreamBuffer(e) : &e->buffers[e->lastPlayed];
  return b && b->valid ? b : nullptr;
}

bool BufferCountsAsPlaying(SoundEntry* e, int i) {
  SoundBuf& b = e->buffers[i];
  if (e->pauseSeen[i]) return e->pausedPlaying[i] != 0;
  return b.valid && SoundBuf_CheckPlaying(&b) == 1;
}

int CheckStreamPlaying(SoundEntry* e) {
  SoundBuf* b = StreamBuffer(e);
  if (!b || !b->valid) return 0;
  if (e->pauseSeen[0]) return e->pausedPlaying[0] ? 1 : 0;
  return SoundBuf_CheckPlaying(b) == 1 ? 1 : 0;
}

// 1 finished, 0 not, -1 undecided.
int Finished(SoundEntry* e) {
  if (e->isStream) return CheckStreamPlaying(e) ? 0 : 1;
  for (int i = 0; i < e->bufferCount; ++i) {
    if (e->pauseSeen[i]) {
      if (e->pausedPlaying[i]) return 0;
      continue;
    }
    if (!e->buffers[i].valid) return -1;
    if (SoundBuf_CheckPlaying(&e->buffers[i]) == 1) return 0;
  }
  return 1;
}

int ApplyToBuffers(SoundEntry* e, int (*apply)(SoundBuf*, int32_t), int32_t value) {
  if (e->isStream) {
    if (SoundBuf* b = StreamBuffer(e)) apply(b, value);
    return 0;
  }
  for (int i = 0; i < e->bufferCount; ++i) {
    if (e->buffers[i].valid) apply(&e->buffers[i], value);
  }
  return 0;
}

int SetAllVolumes(SoundEntry* e, int32_t d, int32_t v255) {
  ApplyToBuffers(e, SoundBuf_SetVolumeAll, d);
  for (int c = 0; c < 8; ++c) {
    e->volume[c] = d;
    e->volume255[c] = v255;
  }
  return 0;
}

double CurveFactor() { return S.volumeCalcMode ? 10.0 : 50.0; }

}  // namespace

namespace {
// The handle a load thread is filling: its own operations must not wait for
// the load they are part of.
thread_local int t_loadingHandle = -1;
}  // namespace

int Sound_SwapLoadingHandle(int handle) {
  const int kept = t_loadingHandle;
  t_loadingHandle = handle;
  return kept;
}

// Only the main thread queues: a load thread needs its sound now.
bool Sound_ShouldQueueLoad(int async) { return async && ASyncLoad_IsMainThread(); }

HandleHeader* Sound_HeaderCompletingLoad(int handle) {
  if (handle != t_loadingHandle && Handle_IsASyncLoading(handle) == 1) {
    const int item = Handle_GetPendingLoadItem(handle);
    if (item >= 0) ASyncLoad_CompleteItemNow(item);
    // Also covers an item this thread cannot complete itself.
    Handle_WaitASyncLoad(handle);
  }
  return Handle_GetHeader(handle);
}

void Sound_FinishQueuedLoad(int handle, int created, int result) {
  if (HandleHeader* header = Handle_GetHeader(handle)) header->loadResult = result;
  if (result != 0 && created) {
    Handle_DecASyncLoadCountAndDelete(handle);
  } else {
    Handle_DecASyncLoadCount(handle);
  }
}

CriticalSection* Sound_Lock() { return &Handle_State.managers[HandleType_Sound].lock; }
CriticalSection* SoftSound_Lock() { return &Handle_State.managers[HandleType_SoftSound].lock; }

int Sound_Initialize() {
  if (S.initialised) return -1;
  if (S.outputFrequency == 0) S.outputFrequency = 44100;
  HandleManager_Initialize(HandleType_Sound, sizeof(SoundEntry), 0x8000, InitEntry, TerminateEntry, DumpEntry, L"Sound");
  HandleManager_Initialize(HandleType_SoftSound, sizeof(SoftSoundEntry), 8192, SoftSound_InitEntry, SoftSound_TerminateEntry,
                           nullptr, L"SoftSound");
  HandleManager_Initialize(HandleType_Music, sizeof(MusicEntry), 256, Music_InitEntry, Music_TerminateEntry, nullptr, L"Music");
  for (CriticalSection* lock : {&S.lock3D, &S.cycleLock, &S.mixLock, &S.playLock, &S.streamLock}) {
    CriticalSection_Initialize(lock);
  }
  for (HandleListNode* list : {S.list3D, S.cycleList, S.playList, S.streamList, S.autoDeleteList, S.softPlayerList}) {
    HandleList_Initialize(&list[0], &list[1]);
  }
  PointerList_Initialize(&S.mixList[0], &S.mixList[1]);
  for (int i = 0; i < 65536; ++i) {
    S.sineTable[i] = static_cast<int16_t>(std::sin(2.0f * 3.14159265358979f * i / 65536.0f) * 16384.0f);
  }
  for (int i = 0; i < 256; ++i) S.table8[i] = static_cast<int16_t>(i * 257 - 32768);
  S.mixedTotal = 0;
  S.initialised = 1;  // the device start reads it; cleared again on failure
  if (SoundWin_Initialize() != 0) {
    Sound_Terminate();
    return -1;
  }
  ResetSettings();
  Sound_DeleteAllHandles();
  if (SoundWin_StartThread() != 0) {
    Sound_Terminate();
    return -1;
  }
  if (S.selfMixing) S.limiterLength = static_cast<int32_t>(S.mixFormat.samplesPerSec / 2);
  if (CreateToneBuffers() != 0) {
    Sound_Terminate();
    return -1;
  }
  return 0;
}

int Sound_Terminate() {
  Log_AddUTF16(L"サウンド関連の終了処理... ");
  SoundWin_StopThread();
  ReleaseToneBuffers();
  EndCapture();
  if (S.initialised) Sound_DeleteAllHandles();
  if (Handle_State.managers[HandleType_Sound].initialised) Handle_DeleteAllOfType(HandleType_Sound, nullptr);
  Handle_DeleteAllOfType(HandleType_Music, nullptr);
  HandleManager_Terminate(HandleType_Sound);
  HandleManager_Terminate(HandleType_SoftSound);
  HandleManager_Terminate(HandleType_Music);
  SoundWin_Terminate();
  if (S.initialised) {
    for (CriticalSection* lock : {&S.lock3D, &S.cycleLock, &S.mixLock, &S.playLock, &S.streamLock}) {
      CriticalSection_Delete(lock);
    }
  }
  Sound_FreeSelfMixBuffer();
  S.initialised = 0;
  Log_AddUTF16(L"完了\n");
  return 0;
}

int Sound_StopMusicFile() {
  const int handle = S.musicFileHandle;
  if (handle == 0) return 0;
  if (S.musicFileIsSound) {
    S.musicFileHandle = 0;
    Sound_Stop(handle, 0);
  } else {
    Music_Stop(handle);
    S.musicFileHandle = 0;
  }
  Handle_Delete(handle);
  return 0;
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
  p->oggBytesPerSample = S.oggBytesPerSample ? S.oggBytesPerSample : 2;
  p->oggVariant = S.oggVariant;
}

int Sound_SetCreateDataType(int type) {
  if (static_cast<unsigned>(type) > 3) return -1;
  S.createType = type == 1 ? 0 : type;
  return 0;
}

int Sound_SetIgnoreFileLoopInfo(int flag) {
  S.ignoreFileLoop = flag;
  return 0;
}

int Sound_SetVolumeCalcMode(int mode) {
  S.volumeCalcMode = mode;
  return 0;
}

int Sound_DeleteAllHandles() {
  if (!S.initialised) return -1;
  Handle_DeleteAllOfType(HandleType_Sound, KeepFilter);
  return 0;
}

int Sound_CreateHandle(int is3D, int keep) {
  const int handle = Handle_Create(HandleType_Sound, 0, -1);
  if (handle < 0) return -1;
  SoundEntry* e = Handle_GetEntry<SoundEntry>(handle);
  e->keep = keep;
  if (is3D) ListInsert(S.list3D, &e->node3D, &e->is3D, handle, e, &S.lock3D);
  return handle;
}

int Sound_LoadFromMemoryImageWithParam(const SoundLoadParam* param, int createHandle, int handle, const void* image,
                                       int64_t size, int bufferCount, int sourceHandle, int async) {
  if (!SoundWin_IsInitialized()) return -1;
  if (createHandle) {
    handle = Sound_CreateHandle(param->is3D, param->keep);
    if (handle < 0) return -1;
  }
  const int result = Sound_ShouldQueueLoad(async)
                         ? QueueMemoryLoad(*param, createHandle, handle, image, size, bufferCount, sourceHandle)
                         : LoadFromMemoryCore(*param, handle, image, size, bufferCount, sourceHandle);
  if (result != 0) {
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

int Sound_LoadBackgroundMusicW(const wchar_t* path) {
  const int kept = S.createType;
  const size_t n = std::wcslen(path);
  auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; };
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
    const float product = by * static_cast<float>(count);
    return product >= 1.0f && product < 9.0e18f ? static_cast<int64_t>(product) : int64_t{0};
  };
  work.sound = make(frames);
  if (work.sound < 0) return -1;
  if (isFloat) SoftSound_CopyData(input, work.sound);
  else SoftSound_ConvertPCMToFloat(input, work.sound);
  if (param->pitchFlag) {
    float x = param->pitchRate;
    if (!std::isfinite(x)) return -2;
    if (x > 2.0f) {
      work.twice = make(static_cast<int64_t>(static_cast<double>(frames) * 2.0));
      if (work.twice < 0) return -2;
      for (; x > 2.0f; x *= 0.5f) {
        Sound_Stretch(work.sound, work.twice);
        SoftSound_Resample(work.twice, work.sound);
      }
      SoftSound_Delete(work.twice);
      work.twice = -1;
    }
    work.next = make(scaled(x, frames));
    if (work.next < 0) return -3;
    Sound_Stretch(work.sound, work.next);
    SoftSound_Resample(work.next, work.sound);
    SoftSound_Delete(work.next);
    work.next = -1;
  }
  if (param->timeStretchFlag) {
    const int64_t now = SoftSound_GetSampleCount(work.sound);
    const int64_t length = scaled(param->timeStretchRate, now);
    // An unchanged length keeps the sound as it is.
    if (length != now) {
      work.next = make(length);
      if (work.next < 0) return -4;
      Sound_Stretch(work.sound, work.next);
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
  if (bytes > 0xFFFFFFFFull - 46 ||
      MakeWaveImage(&image, &size, result->format, result->samples, static_cast<uint32_t>(bytes)) != 0)
    return -6;
  SoundLoadParam plain = *param;
  plain.createType = 0;
  plain.pitchFlag = plain.timeStretchFlag = 0;
  plain.pitchRate = plain.timeStretchRate = 1.0f;
  const int loaded = LoadFromMemoryCore(plain, handle, image, size, bufferCount, -1);
  Memory_Free(image);
  return loaded == 0 ? 0 : -7;
}

int Sound_Duplicate(int handle, int bufferCount) {
  SoundEntry* source = EntryOf(handle);
  if (!source || source->isStream) return -1;
  const int copy = Sound_CreateHandle(source->is3D, source->keep);
  if (copy < 0) return -1;
  SoundEntry* e = Handle_GetEntry<SoundEntry>(copy);
  source = Handle_GetEntry<SoundEntry>(handle);
  e->format = source->format;
  e->waveData = source->waveData;
  e->waveDataSize = source->waveDataSize;
  e->waveDataRefs = source->waveDataRefs;
  if (e->waveDataRefs) ++*e->waveDataRefs;
  const int count = e->is3D ? 1 : std::min(std::max(bufferCount, 1), kMaxBuffers);
  if (CreateBuffers(e->format, 0, 0, count, e, source) != 0) {
    Log_AddUTF16(L"複製サウンドの DirectSoundBuffer の作成に失敗しました\n");
    Handle_Delete(copy);
    return -1;
  }
  e->frequency = static_cast<int32_t>(e->format.samplesPerSec);
  e->rateScaleFlag = source->rateScaleFlag;
  e->rateScale = source->rateScale;
  if (FillBuffersFromPcm(e) != 0) {
    Handle_Delete(copy);
    return -1;
  }
  return copy;
}

int Sound_ConvertToStream(int handle) {
  SoundEntry* e = EntryOf(handle);
  if (!e) return -1;
  if (e->isStream) return 0;
  void* wave = nullptr;
  int64_t waveSize = 0;
  if (MakeWaveImage(&wave, &waveSize, e->format, e->waveData, static_cast<uint32_t>(e->waveDataSize)) != 0) return -1;
  const int32_t volume = e->volume[0], pan = e->pan, frequency = e->frequency;
  uint32_t position = 0;
  if (SoundBuf* b = LastPlayed(e)) SoundBuf_GetCurrentPosition(b, &position, nullptr);
  SoundLoadParam p;
  Sound_InitLoadParam(&p);
  // The decoder over the new image is opened first, so a failure leaves the
  // decoded sound as it was.
  MemoryStream* m = File_CreateMemoryStream(wave, static_cast<uint32_t>(waveSize));
  const int opened = m ? OpenStreamData(e->data[0], p, File_GetMemoryStreamFunctions(), reinterpret_cast<FileStreamId>(m), 0) : -1;
  if (m) File_FreeMemoryStream(m);
  Memory_Free(wave);
  if (opened != 0) {
    Log_AddUTF16(L"ストリームサウンドハンドルの作成に失敗しました\n");
    return -1;
  }
  Sound_Stop(handle, 0);
  ReleaseBuffersAndWaveData(e);
  e->bufferCount = 0;
  e->lastPlayed = 0;
  std::memset(e->pauseSeen, 0, sizeof e->pauseSeen);
  std::memset(e->pausedPlaying, 0, sizeof e->pausedPlaying);
  if (AttachStreamData(e, handle, 0, 0, -1) != 0) {
    CloseStreamData(e->data[0]);
    Log_AddUTF16(L"ストリームサウンドハンドルの作成に失敗しました\n");
    return -1;
  }
  PrepareStream(e);
  if (SoundBuf* b = StreamBuffer(e)) SoundBuf_SetVolumeAll(b, volume);
  e->volume[0] = volume;
  Sound_SetPan(pan, handle);
  e->frequency = frequency;
  if (position) Sound_SetCurrentPosition(position, handle);
  return 0;
}

int Sound_MakeLoopTextName(const wchar_t* path, wchar_t* out, size_t outChars) {
  const size_t base = static_cast<size_t>(ExtensionOf(path) - path);
  const wchar_t suffix[] = L"_loop.txt";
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
  if (LoadWholeFile(name, &image, &size, false) != 0) return -1;
  const int result = SoundLoopText_Parse(image, size, loopStart, loopEnd);
  Memory_Free(image);
  return result;
}

// ---- play control ----

int Sound_Play(int handle, int playType, int restart) {
  if (!SoundWin_IsInitialized()) return -1;
  if (Window_MustWaitWhileInactive()) Window_WaitWhileInactive();
  SoundEntry* e = EntryOf(handle);
  if (!e) return -1;
  if (playType != 0 && playType != 3) playType = playType == 1 ? 1 : 1;
  if (e->isStream) {
    if (PlayStream(e, handle, playType, restart) != 0) return -1;
  } else {
    if (e->bufferCount <= 0) return -1;
    uint32_t position = 0;
    SoundBuf_GetCurrentPosition(&e->buffers[e->lastPlayed], &position, nullptr);
    e->lastPlayed = (e->lastPlayed + 1) % e->bufferCount;
    SoundBuf* b = &e->buffers[e->lastPlayed];
    if (!b->valid) return -1;
    if (SoundBuf_CheckPlaying(b) == 1) {
      if (!restart) return 0;
      SoundBuf_Stop(b, 1);
    }
    SoundBuf_SetCurrentPosition(b, restart ? 0 : position);
    ApplyHandleSettings(e, b);
    if (SoundBuf_Play(b, playType == 3) != 0) return -1;
    if (e->is3D) ListInsert(S.cycleList, &e->cycleNode, &e->inCycleList, handle, e, &S.cycleLock);
    ListInsert(S.playList, &e->playNode, &e->inPlayList, handle, e, &S.playLock);
  }
  if (playType == 0) {
    while (Sound_CheckPlaying(handle) == 1) {
      if (Library_PumpMessagesCore() != 0) break;
      Thread_Sleep(1);
    }
  }
  return 0;
}

int Sound_Stop(int handle, int mode) {
  SoundEntry* e = EntryOf(handle);
  if (!e) return -1;
  if (e->isStream) return Sound_StopStream(handle, mode);
  for (int i = 0; i < e->bufferCount; ++i) {
    SoundBuf& b = e->buffers[i];
    if (!b.valid) continue;
    const int playing = SoundBuf_CheckPlaying(&b);
    if (playing < 0) return -1;
    if (mode == 0) {
      e->pauseSeen[i] = e->pausedPlaying[i] = 0;
      if (playing) SoundBuf_Stop(&b, 1);
    } else if (playing) {
      if (S.selfMixing || S.xaudio2Active) {
        SoundBuf_SetLoop(&b, 0);
      } else {
        SoundBuf_Stop(&b, 0);
        SoundBuf_Play(&b, 0);
      }
    }
  }
  return 0;
}

int Sound_StopStream(int handle, int mode) {
  SoundEntry* e = Handle_GetEntry<SoundEntry>(handle);
  if (!e || !SoundWin_IsInitialized()) return -1;
  CriticalSection_Enter(Sound_Lock(), __FILE__, __LINE__);
  UpdateStreamPosition(e, -1);
  if (mode == 1) {
    e->stopAtEnd = 1;
    if (e->streamPlayType == 3) e->streamPlayType = 1;
    CriticalSection_Leave(Sound_Lock());
    return 0;
  }
  if (e->bufferOwner >= 0) {
    if (SoundEntry* owner = Handle_GetEntry<SoundEntry>(e->bufferOwner)) owner->currentUser = -1;
  }
  SoundBuf* b = StreamBuffer(e);
  const int playing = b ? SoundBuf_CheckPlaying(b) : -1;
  if (playing < 0) {
    CriticalSection_Leave(Sound_Lock());
    return b && !b->valid ? 0 : -1;
  }
  if (playing) {
    SoundBuf_Stop(b, 1);
  }
  e->pauseSeen[0] = e->pausedPlaying[0] = 0;
  CriticalSection_Leave(Sound_Lock());
  return 0;
}

int Sound_CheckPlaying(int handle) {
  SoundEntry* e = EntryOf(handle);
  if (!e) return -1;
  if (e->isStream) return CheckStreamPlaying(e);
  for (int i = 0; i < e->bufferCount; ++i) {
    if (BufferCountsAsPlaying(e, i)) return 1;
  }
  return 0;
}

int Sound_PauseAll(int flag) {
  if (!S.initialised || !SoundWin_IsInitialized()) return -1;
  Guard k(Sound_Lock());
  for (HandleListNode* n = S.playList[0].next; n != &S.playList[1]; n = n->next) {
    auto* e = static_cast<SoundEntry*>(n->owner);
    for (int i = 0; i < kMaxBuffers; ++i) {
      SoundBuf* b = e->isStream ? (i == 0 ? StreamBuffer(e) : nullptr) : &e->buffers[i];
      if (!b || !b->valid || (!S.selfMixing && !SoundBufWin_HasPlatformBuffer(b))) continue;
      if (flag) {
        if (e->pauseSeen[i]) continue;
        const int playing = SoundBuf_CheckPlaying(b);
        if (playing < 0) continue;
        e->pauseSeen[i] = 1;
        e->pausedPlaying[i] = playing;
        if (playing) SoundBuf_Stop(b, 1);
      } else {
        if (e->pauseSeen[i] && e->pausedPlaying[i]) SoundBuf_Play(b, b->loop);
        e->pauseSeen[i] = e->pausedPlaying[i] = 0;
      }
    }
  }
  return 0;
}

int Sound_SetVolume255(int volume, int handle) {
  SoundEntry* e = EntryOf(handle);
  if (!e) return -1;
  if (volume < 0) volume = 0;
  int32_t d = -10000;
  if (volume > 0) d = static_cast<int32_t>(BaseFunc_Log10D(volume / 255.0) * CurveFactor() * 100.0);
  // Above 255 would amplify past full scale.
  d = std::min(0, std::max(-10000, d));
  return SetAllVolumes(e, d, volume);
}

int Sound_SetVolume(int volume, int handle) {
  SoundEntry* e = EntryOf(handle);
  if (!e) return -1;
  int32_t d = volume < 0 ? -10000 : volume - 10000;
  d = std::min(0, std::max(-10000, d));
  const float k = static_cast<float>(CurveFactor());
  const int32_t v255 =
      static_cast<int32_t>(BaseFunc_PowF(10.0f, (static_cast<float>(d) / k) / 100.0f) / 0.9999999999 * 256.0);
  return SetAllVolumes(e, d, v255);
}

int Sound_GetChannelVolume(int channel, int handle) {
  SoundEntry* e = EntryOf(handle);
  if (!e) return -1;
  SoundBuf* b = LastPlayed(e);
  int32_t v;
  if (!b || SoundBuf_GetVolume(b, channel, &v) != 0) return -1;
  return v + 10000;
}

// A value of the buffer that played last; -1 without one.
static int ReadLastPlayed(int handle, int (*read)(SoundBuf*, int32_t*)) {
  SoundEntry* e = EntryOf(handle);
  SoundBuf* b = e ? LastPlayed(e) : nullptr;
  int32_t value;
  return b && read(b, &value) == 0 ? value : -1;
}

int Sound_SetPan(int pan, int handle) {
  SoundEntry* e = EntryOf(handle);
  if (!e) return -1;
  pan = pan >= 10001 ? 10000 : pan < -10000 ? -10000 : pan;
  ApplyToBuffers(e, SoundBuf_SetPan, pan);
  e->pan = pan;
  return 0;
}

int Sound_GetPan(int handle) { return ReadLastPlayed(handle, SoundBuf_GetPan); }

int Sound_SetFrequency(int hertz, int handle) {
  SoundEntry* e = EntryOf(handle);
  if (!e) return -1;
  if (hertz == -1) hertz = 0;
  const int32_t applied = e->rateScaleFlag ? static_cast<int32_t>(hertz * e->rateScale) : hertz;
  ApplyToBuffers(e, SoundBuf_SetFrequency, applied);
  e->frequency = hertz;
  return 0;
}

int Sound_GetFrequency(int handle) { return ReadLastPlayed(handle, SoundBuf_GetFrequency); }

int64_t Sound_GetCurrentPosition(int handle) {
  SoundEntry* e = EntryOf(handle);
  if (!e) return -1;
  if (e->isStream) {
    Guard k(Sound_Lock());
    UpdateStreamPosition(e, -1);
    return e->playPosition;
  }
  uint32_t play = 0;
  SoundBuf* b = LastPlayed(e);
  if (!b || SoundBuf_GetCurrentPosition(b, &play, nullptr) != 0) return -1;
  return play;
}

int Sound_SetCurrentPosition(int64_t bytes, int handle) {
  SoundEntry* e = EntryOf(handle);
  if (!e) return -1;
  if (e->isStream) return SetStreamPosition(e, handle, bytes);
  SoundBuf* b = LastPlayed(e);
  return b ? SoundBuf_SetCurrentPosition(b, static_cast<uint32_t>(bytes)) : -1;
}

int64_t Sound_GetCurrentTime(int handle) {
  SoundEntry* e = EntryOf(handle);
  if (!e || e->format.blockAlign == 0) return -1;
  const int64_t bytes = Sound_GetCurrentPosition(handle);
  if (bytes < 0) return -1;
  const int64_t ms = Sound_SamplesToTime(static_cast<int>(e->format.samplesPerSec), bytes / e->format.blockAlign);
  if (!e->isStream) return ms;
  return std::min(ms, Sound_GetTotalTime(handle));
}

int Sound_SetCurrentTime(int64_t milliseconds, int handle) {
  SoundEntry* e = EntryOf(handle);
  if (!e) return -1;
  const int64_t samples = Sound_TimeToSamples(static_cast<int>(e->format.samplesPerSec), milliseconds);
  return Sound_SetCurrentPosition(samples * e->format.blockAlign, handle);
}

int64_t Sound_GetTotalSamples(int handle) {
  SoundEntry* e = EntryOf(handle);
  if (!e) return -1;
  if (e->isStream) return e->totalSamples;
  if (e->format.blockAlign && e->waveDataSize) return e->waveDataSize / e->format.blockAlign;
  return -1;
}

int64_t Sound_GetTotalTime(int handle) {
  SoundEntry* e = EntryOf(handle);
  if (!e) return -1;
  const int64_t samples = Sound_GetTotalSamples(handle);
  return samples < 0 ? -1 : Sound_SamplesToTime(static_cast<int>(e->format.samplesPerSec), samples);
}

int64_t Sound_TimeToSamples(int rate, int64_t milliseconds) {
  uint32_t a[4] = {static_cast<uint32_t>(milliseconds), static_cast<uint32_t>(static_cast<uint64_t>(milliseconds) >> 32),
                   0, 0};
  uint32_t b[4] = {static_cast<uint32_t>(rate), 0, 0, 0}, product[4], quotient[4];
  const uint32_t thousand[4] = {1000, 0, 0, 0};
  if (milliseconds < 0 || rate <= 0) return milliseconds < 0 ? -1 : 0;
  BaseFunc_Mul128(a, b, product);
  BaseFunc_Div128(product, thousand, quotient);
  return static_cast<int64_t>(quotient[0] | static_cast<uint64_t>(quotient[1]) << 32);
}

int64_t Sound_SamplesToTime(int rate, int64_t samples) {
  if (samples < 0 || rate <= 0) return samples < 0 ? -1 : 0;
  uint32_t a[4] = {static_cast<uint32_t>(samples), static_cast<uint32_t>(static_cast<uint64_t>(samples) >> 32), 0, 0};
  const uint32_t thousand[4] = {1000, 0, 0, 0};
  const uint32_t divisor[4] = {static_cast<uint32_t>(rate), 0, 0, 0};
  uint32_t product[4], quotient[4];
  BaseFunc_Mul128(a, thousand, product);
  BaseFunc_Div128(product, divisor, quotient);
  return static_cast<int64_t>(quotient[0] | static_cast<uint64_t>(quotient[1]) << 32);
}

int Sound_SetLoopPosSamples(int64_t samples, int handle) { return SetLoopPointSamples(samples, handle); }
int Sound_SetLoopStartSamples(int64_t samples, int handle) { return SetLoopEndSamples(samples, handle); }

int Sound_SetLoopPosTime(int64_t milliseconds, int handle) {
  SoundEntry* e = EntryOf(handle);
  if (!e) return -1;
  const int rate = static_cast<int>(e->format.samplesPerSec);
  return SetLoopPointSamples(milliseconds == -1 ? -1 : Sound_TimeToSamples(rate, milliseconds), handle);
}

int Sound_SetLoopPointTime(int64_t milliseconds, int handle) { return Sound_SetLoopPosTime(milliseconds, handle); }

int Sound_SetLoopEndTime(int64_t milliseconds, int handle) {
  SoundEntry* e = EntryOf(handle);
  if (!e) return -1;
  const int rate = static_cast<int>(e->format.samplesPerSec);
  return SetLoopEndSamples(milliseconds == -1 ? -1 : Sound_TimeToSamples(rate, milliseconds), handle);
}

int Sound_SetLoopSamples(int64_t start, int64_t end, int handle) {
  if (!(start < end)) return -1;
  if (SetLoopPointSamples(start, handle) != 0) return -1;
  return SetLoopEndSamples(end, handle);
}

int Sound_SetLoopTimes(int64_t start, int64_t end, int handle) {
  SoundEntry* e = EntryOf(handle);
  if (!e || !(start < end)) return -1;
  const int rate = static_cast<int>(e->format.samplesPerSec);
  return Sound_SetLoopSamples(Sound_TimeToSamples(rate, start), Sound_TimeToSamples(rate, end), handle);
}

// ---- the periodic steps ----

int Sound_ProcessStreams() {
  if (!SoundWin_IsInitialized() || !S.initialised) return -1;
  Guard k(Sound_Lock());
  {
    Guard g(&S.streamLock);
    for (HandleListNode* n = S.streamList[0].next; n != &S.streamList[1]; n = n->next) {
      auto* e = static_cast<SoundEntry*>(n->owner);
      if (e->active) RefillStream(e);
    }
  }
  const int now = Time_GetNowMilliSeconds();
  for (int i = 0; i < 3; ++i) {
    SoundToneBuffer& t = S.tones[i];
    if (t.buffer.valid && SoundBuf_CheckPlaying(&t.buffer) == 1) {
      uint32_t play = 0;
      SoundBuf_GetCurrentPosition(&t.buffer, &play, nullptr);
      const int ahead = ((t.writePosition - static_cast<int>(play / 2)) % kToneFrames + kToneFrames) % kToneFrames;
      if (ahead <= kToneRefillSamples) RefillToneBuffer(i);
    }
    if (t.volumeDelay && (now - t.volumeDelayTime >= 16 || now < t.volumeDelayTime)) {
      if (t.buffer.valid) SoundBuf_SetVolume(&t.buffer, 0, 0);
      t.volumeDelay = t.volumeDelayTime = 0;
    }
    if (t.stopDelay && (now - t.stopDelayTime >= 16 || now < t.stopDelayTime)) {
      SoundBuf_Stop(&t.buffer, 0);
      t.stopDelay = t.stopDelayTime = 0;
    }
  }
  return 0;
}


int Sound_ProcessBufferCycles() {
  if (!SoundWin_IsInitialized() || !S.initialised) return -1;
  Guard g(&S.cycleLock);
  for (HandleListNode* n = S.cycleList[0].next; n != &S.cycleList[1];) {
    auto* e = static_cast<SoundEntry*>(n->owner);
    bool pending = false;
    if (!S.selfMixing) {
      for (int i = 0; i < e->bufferCount; ++i) {
        if (e->buffers[i].valid && SoundBufWin_ProcessCycle(&e->buffers[i]) == 0) pending = true;
      }
    }
    if (!pending) {
      HandleList_Remove(n);
      e->inCycleList = 0;
      n = S.cycleList[0].next;
      continue;
    }
    n = n->next;
  }
  return 0;
}

namespace {
// Walks a list from its start; a finished sound is handed to `done`, and the
// walk starts again, since `done` changes the list.
template <typename Done>
void ForEachFinished(HandleListNode* list, Done done) {
  for (HandleListNode* n = list[0].next; n != &list[1];) {
    auto* e = static_cast<SoundEntry*>(n->owner);
    if (Handle_GetHeader(n->handle) && Finished(e) == 1) {
      done(n, e);
      n = list[0].next;
      continue;
    }
    n = n->next;
  }
}
}  // namespace

int Sound_ProcessPlayFinish() {
  if (!SoundWin_IsInitialized() || !S.initialised) return -1;
  Guard g(&S.playLock);
  ForEachFinished(S.playList, [](HandleListNode* n, SoundEntry* e) {
    HandleList_Remove(n);
    e->inPlayList = 0;
  });
  return 0;
}

int Sound_DeleteFinishedAutoDelete() {
  if (!SoundWin_IsInitialized() || !S.initialised) return -1;
  ForEachFinished(S.autoDeleteList, [](HandleListNode* n, SoundEntry*) { Handle_Delete(n->handle); });
  return 0;
}

// WASAPI follows the default render endpoint. A failed re-open leaves no
// output, but the buffers stay on the library's own mixer: they are silent
// instead of reaching for a device object that does not exist.
int Sound_ProcessDeviceChange() {
  if (!SoundWin_IsInitialized()) return -1;
  if (SoundWin_TakeDefaultDeviceChange()) {
    SoundWin_TerminateWASAPI();
    if (SoundWin_InitializeWASAPI() != 0) S.selfMixing = 1;
  }
  return 0;
}
