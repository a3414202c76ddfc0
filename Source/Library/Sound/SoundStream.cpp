/*
 * Plays sound through a ring buffer that is decoded a little ahead of the play cursor.
 * Sound_OpenStreamData sets up a decoder in a data slot, Sound_AttachStreamData joins the slot to
 * the entry and gets it a buffer, and Sound_PrepareStream makes the first fill. The buffer then
 * loops on the device while repeated calls of Sound_RefillStream write new data, and
 * NextStreamData decides what follows when a piece ends. Since decoding runs ahead of what is
 * heard, decodePosition and playPosition are kept apart, and a jump back is noted as a turn that
 * takes effect when the cursor reaches it. Sound_Lock guards this shared state.
 */
#include "Sound/SoundStream.h"

#include <algorithm>
#include <cstring>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Sound/Sound.h"
#include "Sound/SoundHandle.h"
#include "Windows/Sound/SoundWin.h"

namespace {
SoundSystemState& S = Sound_State;

// Fits 32 bits because Sound_AttachStreamData refuses formats above kMostBytesPerSecond before a
// ring is sized.
int32_t BytesPerSecond(const SoundWaveFormat& f) { return static_cast<int32_t>(f.samplesPerSec * f.blockAlign); }

// The most a second of any real file holds (8 channels of 32 bits at
// 768 kHz): a header naming more would size a stream's ring by the gigabyte.
constexpr int64_t kMostBytesPerSecond = 768000 * 8 * 4;

// The ring geometry, in whole frames.
struct Ring {
  // size is the whole ring, fill the first filling, step the usual refill, and window how far
  // behind the write cursor the data still counts as valid, all in bytes. threshold512 is the
  // wanted lead over the play cursor in 1/512 seconds.
  int32_t size, fill, window, threshold512, step;
};
// Streaming from a file gets a ring of 13 seconds with a wanted lead of 12; other streams get 1
// second and 0.375. At 44100 Hz with 4-byte frames the short ring has 176400 bytes, a first fill
// of 132300 and a step of 22048, which is 22050 rounded down to whole frames.
Ring RingOf(const SoundEntry& e) {
  const int64_t r = BytesPerSecond(e.format), b = e.format.blockAlign ? e.format.blockAlign : 1;
  auto down = [&](int64_t x) { return static_cast<int32_t>(x / b * b); };
  auto up = [&](int64_t x) { return static_cast<int32_t>((x + b - 1) / b * b); };
  if (e.fileStreaming) return {up(r * 3328 / 256), down(r * 3264 / 256), up(r * 3264 / 256), 6144, down(r / 8)};
  return {up(r), down(r * 192 / 256), up(r * 192 / 256), 192, down(r / 8)};
}

// Seeks to the end to learn the length, then reads from the start. An empty stream still gets one
// byte, so a null pointer can only mean failure. On success the caller owns the image, and size is
// what was really read.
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

}  // namespace

// Taken down from the top: the decoder reads from the memory stream, which reads from the image. A
// stream given by the caller is closed only if ownsFile was set.
void Sound_CloseStreamData(SoundStreamData& d) {
  SoundConv_Terminate(&d.decoder);
  if (d.memoryStream) File_FreeMemoryStream(d.memoryStream);
  d.memoryStream = nullptr;
  Memory_Free(d.fileImage);
  d.fileImage = nullptr;
  if (d.ownsFile && d.stream) FileStream_Close(d.stream);
  d.ownsFile = 0;
  d.stream = 0;
}

// Type 0 decodes everything now and streams from the resulting wave image, type 2 keeps the file
// image and decodes it while playing, and any other type reads the caller's stream directly, which
// must then stay open as long as d is in use.
int Sound_OpenStreamData(SoundStreamData& d, const SoundLoadParam& param, const StreamFunctionSet* fs, FileStreamId stream,
                   int createType) {
  // Overwrites the slot without freeing it, so d must not hold open data.
  std::memset(static_cast<void*>(&d), 0, sizeof d);
  d.createType = createType;
  // Zero would be a real loop end at the first sample, so -1 stands for none.
  d.loopEnd = -1;
  fs->Seek(stream, 0, 0);
  // Takes over the image even when it fails, because Sound_CloseStreamData then frees it. The
  // callers must not free it again.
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
    Sound_CloseStreamData(d);
    return false;
  };
  if (createType == 0) {
    void* image = nullptr;
    int64_t size = 0;
    if (ReadWholeStream(fs, stream, &image, &size) != 0) {
      Log_AddUTF16(L"音声データの読み込みに失敗しました");
      return -1;
    }
    // Zeroed because SoundConv_Terminate below also runs when the setup was never reached.
    SoundConvContext c{};
    MemoryStream* m = File_CreateMemoryStream(image, static_cast<uint32_t>(size));
    SoundWaveFormat f;
    void* pcm = nullptr;
    uint32_t pcmSize = 0;
    const bool ok = m && SoundConv_Setup(&c, File_GetMemoryStreamFunctions(), reinterpret_cast<FileStreamId>(m),
                                         param.disableFlags, param.oggBytesPerSample, param.oggVariant) == 0 &&
                    SoundConv_ConvertAll(&c, &f, &pcm, &pcmSize) == 0;
    // The decoder, its memory stream and the image go in this order, as each reads from the next.
    // The decoded samples are in pcm by now.
    SoundConv_Terminate(&c);
    if (m) File_FreeMemoryStream(m);
    Memory_Free(image);
    void* wave = nullptr;
    int64_t waveSize = 0;
    if (!ok || Sound_MakeWaveImage(&wave, &waveSize, f, pcm, pcmSize) != 0) {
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
    // The stream still belongs to the caller, so the slot lets go of it.
    d.stream = 0;
    Log_AddUTF16(L"音声データのオープンに失敗しました");
    return -1;
  }
  return 0;
}

// The slot at dataCount must already be opened. The first data fixes the entry's format and gets
// the buffer; later data must match that format exactly, since it goes into the same ring.
// dataCount rises only on success, so after a failure the caller can close the slot and use it
// again.
int Sound_AttachStreamData(SoundEntry* e, int handle, int createType, int loopCount, int sourceHandle) {
  SoundStreamData& d = e->data[e->dataCount];
  SoundWaveFormat f;
  SoundConv_GetFormat(&d.decoder, &f);
  if (e->dataCount > 0) {
    if (std::memcmp(&f, &e->format, sizeof f) != 0) {
      Log_AddUTF16(L"フォーマットの違う音声データは同時に使うことは出来ません");
      return -1;
    }
  } else {
    // Both values are divisors later, in the frame rounding and in the refill timing.
    if (f.blockAlign == 0 || f.samplesPerSec == 0) return -1;
    if (static_cast<int64_t>(f.samplesPerSec) * f.blockAlign > kMostBytesPerSecond) {
      Log_AddUTF16(L"ストリーム再生するサウンドの１秒あたりのデータサイズが大きすぎます\n");
      return -1;
    }
    e->format = f;
    SoundEntry* source = sourceHandle >= 0 ? Sound_EntryOf(sourceHandle) : nullptr;
    // A buffer is borrowed only from a stream that owns its own, so borrowing never forms a chain
    // and one lookup of bufferOwner finds the real buffer.
    if (source && source->isStream && source->bufferOwner < 0 && std::memcmp(&source->format, &f, sizeof f) == 0) {
      e->isStream = 1;
      e->bufferCount = 1;
      Sound_ListInsert(S.streamList, &e->streamNode, &e->inStreamList, handle, e, &S.streamLock);
      e->bufferOwner = sourceHandle;
      ++source->borrowerCount;
    } else {
      // Must be set before RingOf, which chooses the long or the short ring by it.
      e->fileStreaming = createType == 3;
      const Ring ring = RingOf(*e);
      if (Sound_CreateBuffers(f, static_cast<uint32_t>(ring.size), 1, 1, e, nullptr) != 0) return -1;
      e->bufferOwner = -1;
      e->ringSize = ring.size;
      e->frequency = static_cast<int32_t>(f.samplesPerSec);
    }
    e->borrowerCount = 0;
    e->currentUser = -1;
    e->deletePending = 0;
  }
  CriticalSectionGuard k(Sound_Lock());
  CriticalSectionGuard g(&S.streamLock);
  d.loopCount = loopCount;
  ++e->dataCount;
  // Summed anew over all data after dataCount was raised, so the new piece is included. The
  // decoders report bytes, which are turned into frames.
  e->totalSamples = 0;
  for (int i = 0; i < e->dataCount; ++i) {
    e->totalSamples += SoundConv_GetDestSize(&e->data[i].decoder) / e->format.blockAlign;
  }
  return 0;
}

namespace {

int AddStreamSound(const SoundLoadParam& param, const StreamFunctionSet* fs, FileStreamId stream, int loopCount,
                   int handle, int createType, int sourceHandle, SoundLoadParam* loopOut) {
  SoundEntry* e = Sound_EntryOf(handle);
  if (!e) return -1;
  if (e->dataCount > 0) {
    if (!e->isStream) {
      Log_AddUTF16(L"ストリーム風サウンドではないサウンドデータが渡されました in AddSreamSound\n");
      return -1;
    }
    // Data can be added only while the stream is stopped.
    if (SoundBuf* b = Sound_StreamBuffer(e); b && SoundBuf_CheckPlaying(b) == 1) {
      Log_AddUTF16(L"既に再生中のストリームサウンドデータにデータを追加しようとしました\n");
      return -1;
    }
    if (e->dataCount >= kMaxStreamData) {
      Log_AddUTF16(L"ストリーム風サウンドの制御データ領域がいっぱいです\n");
      return -1;
    }
  }
  SoundStreamData& d = e->data[e->dataCount];
  if (Sound_OpenStreamData(d, param, fs, stream, createType) != 0) return -1;
  // Loop points in the file count only if the caller gave none and did not ask to ignore them.
  // Type 0 is left out because its decoder reads the rebuilt wave image, not the original file.
  if (createType != 0 && loopOut && !Sound_HasTimeLoop(*loopOut) && !Sound_HasSampleLoop(*loopOut) && !loopOut->ignoreFileLoop) {
    int64_t start, end;
    if (SoundConv_GetLoopAreaInfo(&d.decoder, &start, &end) == 0) {
      loopOut->loopStartSamples = start;
      loopOut->loopEndSamples = end;
    }
  }
  if (Sound_AttachStreamData(e, handle, createType, loopCount, sourceHandle) != 0) {
    if (createType == 3) d.stream = 0;  // the caller closes its own file
    Sound_CloseStreamData(d);
    return -1;
  }
  if (createType == 3) e->fileStreaming = 1;
  return 0;
}

}  // namespace

int Sound_AddStreamFromMemory(const SoundLoadParam& param, const void* image, int64_t size, int handle, int createType,
                        int sourceHandle, SoundLoadParam* loopOut) {
  // The memory stream takes a 32-bit size, so anything longer would be cut by the cast.
  if (size < 0 || size > 0xFFFFFFFFll) return -1;
  MemoryStream* m = File_CreateMemoryStream(image, static_cast<uint32_t>(size));
  if (!m) {
    Log_AddUTF16(L"ＷＡＶファイルのストリームイメージハンドルの作成に失敗しました \n");
    return -1;
  }
  // Types 0 and 2 keep their own copy of the image.
  const int result = AddStreamSound(param, File_GetMemoryStreamFunctions(), reinterpret_cast<FileStreamId>(m), 0, handle,
                                    createType == 3 ? 2 : createType, sourceHandle, loopOut);
  // Freed on success too, which is why type 3 is turned into 2 above: reading directly would leave
  // the decoder with a stream that is gone.
  File_FreeMemoryStream(m);
  if (result != 0) Log_AddUTF16(L"ＷＡＶファイルのストリームイメージのセットアップに失敗しました \n");
  return result;
}

int Sound_AddStreamFromFile(const SoundLoadParam& param, const wchar_t* path, int handle, int createType, SoundLoadParam* loopOut) {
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
  SoundEntry* e = Sound_EntryOf(handle);
  // Type 3 goes on reading the file during play, so the slot just added takes it over and
  // Sound_CloseStreamData closes it. Types 0 and 2 have their own image by now.
  if (createType == 3) {
    e->data[e->dataCount - 1].ownsFile = 1;
  } else {
    FileStream_Close(f);
  }
  return 0;
}

// Adds the distance the cursor has moved in the ring since the last call. It has to run at least
// once per trip round the ring, because a full trip looks like no movement. A negative cursor
// means to ask the buffer.
void Sound_UpdateStreamPosition(SoundEntry* e, int32_t cursor) {
  SoundBuf* b = Sound_StreamBuffer(e);
  if (!e->active || !b || !b->valid) return;
  if (cursor < 0) {
    uint32_t play = 0;
    if (SoundBuf_GetCurrentPosition(b, &play, nullptr) != 0) return;
    cursor = static_cast<int32_t>(play);
  }
  const int32_t last = e->lastCursor, ring = e->ringSize;
  if (cursor == last || ring <= 0) return;
  // The double remainder keeps the distance positive across the wrap: in a ring of 1000, going
  // from 900 to 100 is 200.
  const int32_t moved = ((cursor - last) % ring + ring) % ring;
  const int32_t toTurn = ((e->turnOffset - last) % ring + ring) % ring;
  // The cursor has passed the noted turn, so the position goes on from there. With the last cursor
  // at 900, the turn at 950 and the cursor at 100, it becomes positionAfterTurn + 150. A turn
  // exactly at the last cursor is still a whole ring away.
  if (e->turnPending && toTurn <= moved && (toTurn > 0 || moved == ring)) {
    e->playPosition = e->positionAfterTurn + (moved - toTurn);
    e->turnPending = 0;
  } else {
    e->playPosition += moved;
  }
  e->lastCursor = cursor;
}

namespace {

// A locked stretch that crosses the end of the ring comes in two parts. written counts the bytes
// used in each, and they are filled in order.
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
    // The decoder ran short, so part 1 must wait; starting it before part 0 is full would leave a
    // gap in the sound.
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

// The decoder seeks by sample while decodePosition counts bytes: 4096 with 4-byte frames is sample
// 1024.
void SeekCurrentData(SoundEntry* e) {
  SoundStreamData& d = e->data[e->currentData];
  SoundConv_SetSampleTime(&d.decoder, e->decodePosition / e->format.blockAlign);
}

// The ring offset of the next byte to be written. Before the first fill writeCursor is negative
// and counts as 0, where that fill starts.
int32_t RingOffsetReached(const SoundEntry* e, const LockRecord& lock) {
  return static_cast<int32_t>((static_cast<int64_t>(e->writeCursor < 0 ? 0 : e->writeCursor) + lock.total()) % e->ringSize);
}

// Called when the current data has run out or reached its loop end. It goes back to the loop
// point, repeats the data, moves to the next one, starts over from the first, or marks the end. -1
// means a turn is still waiting for the play cursor; there is room to note one turn only, so
// decoding has to pause until it has passed.
int NextStreamData(SoundEntry* e, LockRecord& lock, int32_t cursor) {
  ++e->repeatCounter;
  SoundStreamData& d = e->data[e->currentData];
  const int64_t block = e->format.blockAlign;
  // A low byte of 255 loops without end, unless a stop at the end was asked for.
  if (!e->stopAtEnd && (d.loopCount & 0xFF) == 255) {
    if (e->turnPending) return -1;
    e->decodePosition = e->positionAfterTurn = block * d.loopBackPoint;
    e->turnPending = 1;
    e->turnOffset = RingOffsetReached(e, lock);
    SeekCurrentData(e);
    return 0;
  }
  // loopCount is the number of extra passes. With 2 the counter reaches 1 and 2 and the data is
  // repeated; at 3 it moves on, after three passes in all.
  if (e->stopAtEnd || e->repeatCounter > d.loopCount) {
    const bool last = e->currentData + 1 >= e->dataCount;
    if (last && e->streamPlayType == 3 && e->turnPending) return -1;
    e->repeatCounter = 0;
    if (last) {
      e->lastFileEnded = 1;
      if (e->streamPlayType != 3 || e->stopAtEnd) {
        // endCursor and endOffset mark the stretch that still has to be heard, which
        // Sound_RefillStream checks before it stops the buffer. The silence covers old ring data
        // in case the cursor runs a little past the end.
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

// Clearing active is what makes the next Sound_PrepareStream fill the ring again from the first
// data.
void ResetStreamToStart(SoundEntry* e) {
  e->turnPending = e->lastFileEnded = 0;
  e->decodePosition = e->playPosition = 0;
  e->repeatCounter = e->currentData = 0;
  e->active = 0;
}

}  // namespace

// Writes the next stretch of the ring and is meant to be called over and over during play. A
// stopped stream gets one fill, asked for by Sound_PrepareStream. It returns -1 if there is
// nothing to fill, the lock fails, or the cursor has run into old data.
int Sound_RefillStream(SoundEntry* e) {
  SoundBuf* b = Sound_StreamBuffer(e);
  if (!b || !b->valid || e->ringSize <= 0 || e->dataCount == 0) return -1;
  Sound_UpdateStreamPosition(e, -1);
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
    // inside is strict, so a cursor still at endCursor is tested separately. With endCursor 100
    // and endOffset 500, cursor 300 plays on and 600 stops the buffer. The stream is then set back
    // to its start for the next play.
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
    // From writeCursor forward to validEnd the ring holds old data. A cursor in there has
    // overtaken the decoder.
    if (e->validEnd >= 0 && inside(cursor, e->writeCursor, e->validEnd)) return -1;
    const int32_t lead = ((e->writeCursor - cursor) % e->ringSize + e->ringSize) % e->ringSize;
    const int64_t r = BytesPerSecond(e->format);
    // A short lead is made up in one go. At 176400 bytes per second and a threshold of 192 the
    // target is 66150 bytes; with a lead of 20000 the refill is 46150, cut to 46148 for whole
    // frames.
    if (static_cast<int64_t>(lead) * 512 / r < ring.threshold512) {
      amount = static_cast<int32_t>((ring.threshold512 * r / 512 - lead) / e->format.blockAlign * e->format.blockAlign);
      if (amount < ring.step) amount = ring.step;
    } else {
      amount = ring.step;
    }
    offset = e->writeCursor;
  } else {
    // Later calls on a stopped stream leave the ring as it is, so the filled data waits for the
    // start.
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
  // After the end each refill writes only silence until the cursor has left the last data.
  if (e->endOfData) {
    FillSilence(e, lock, lock.left());
  }
  while (!e->endOfData && lock.left() > 0) {
    SoundStreamData& d = e->data[e->currentData];
    const int current = e->currentData;
    uint32_t chunk = lock.left();
    bool loopEndHit = false;
    // The chunk is cut so that decoding stops exactly at the loop end. With the end at byte 4000
    // and decodePosition 3000, a chunk of 2000 shrinks to 1000. If the position is already past
    // the end, the chunk is 0 and the data counts as ended.
    if (d.loopEnd >= 0) {
      const int64_t end = d.loopEnd * e->format.blockAlign;
      if (e->decodePosition + chunk >= end) {
        chunk = static_cast<uint32_t>(std::max<int64_t>(0, end - e->decodePosition));
        loopEndHit = true;
      }
    }
    const uint32_t copied = chunk ? CopyDecoded(lock, &d.decoder, chunk) : 0;
    // A short but nonzero copy does not end the data. The next pass asks the decoder again, and
    // only an empty answer or the exact loop end leads to NextStreamData.
    e->decodePosition += copied;
    bool failed = false;
    // A decoder that gives nothing counts as ended, so the loop cannot spin.
    if (copied == 0 || (loopEndHit && copied == chunk)) failed = NextStreamData(e, lock, cursor) != 0;
    // A turn is still pending. What has been written so far is kept, and a later refill continues
    // behind it.
    if (failed) break;
    if (current == e->currentData && loopEndHit && copied < chunk && copied != 0) continue;
  }
  SoundBuf_Unlock(b, lock.part[0], lock.size[0], lock.part[1], lock.size[1]);
  if (!playing && e->writeCursor == kNotFilled) {
    e->writeCursor = static_cast<int32_t>(lock.total()) % e->ringSize;
    e->validEnd = 0;
    return 0;
  }
  // Advances by the bytes written, not by the bytes locked, because the loop above can stop early.
  e->writeCursor = static_cast<int32_t>((static_cast<int64_t>(e->writeCursor) + lock.total()) % e->ringSize);
  e->validEnd = ((e->writeCursor - ring.window) % e->ringSize + e->ringSize) % e->ringSize;
  return 0;
}

// Fills the ring from decodePosition, which a seek or a reset has set before. An active stream is
// left alone, so a sound that was stopped midway goes on with what its ring already holds.
int Sound_PrepareStream(SoundEntry* e) {
  SoundBuf* b = Sound_StreamBuffer(e);
  if (!e->isStream || !b || !b->valid || e->active || SoundBuf_CheckPlaying(b) == 1 || e->dataCount == 0) return 0;
  CriticalSectionGuard k(Sound_Lock());
  // Buffer position and lastCursor go to 0 together; otherwise the next position update would
  // count a movement that was never heard.
  b->playPosition = 0;
  SoundBuf_SetCurrentPosition(b, 0);
  e->writeCursor = kNotFilled;
  e->validEnd = -1;
  e->lastCursor = 0;
  // Must be cleared before the refill, which returns early on a stopped stream that has ended.
  e->endOfData = 0;
  SeekCurrentData(e);
  e->active = 1;
  Sound_RefillStream(e);
  return 0;
}

namespace {

// A borrowed buffer serves one handle at a time, noted in the owner's currentUser, where -1 means
// free. With takeOver the present user is stopped first; without it the call fails.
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

}  // namespace

int Sound_PlayStream(SoundEntry* e, int handle, int playType, int restart) {
  SoundBuf* b = nullptr;
  {
    CriticalSectionGuard k(Sound_Lock());
    if (GetStreamBuffer(e, handle, &b, true) != 0) return -1;
    if (!restart && SoundBuf_CheckPlaying(b) == 1) return 0;
    Sound_StopStream(handle, 0);
    // Bit 2 is set in play type 3 but not in 0 or 1, so this catches a change between looping and
    // not looping. Once the last data was decoded to its end, the ring already holds what followed
    // under the old type, and only a new fill can replace it.
    if (e->lastFileEnded && ((playType ^ e->streamPlayType) & 2)) ResetStreamToStart(e);
    if (restart) {
      e->lastFileEnded = 0;
      // At position 0 the ring made ready by Sound_PrepareStream can be used as it is.
      if (e->playPosition != 0) ResetStreamToStart(e);
    }
    // Set before the fill, because NextStreamData reads both values when a short sound ends within
    // it.
    e->streamPlayType = playType;
    e->stopAtEnd = 0;
    Sound_PrepareStream(e);
    Sound_ApplyHandleSettings(e, b);
    // The ring loops whatever the play type is; a sound that should end is stopped by
    // Sound_RefillStream.
    if (SoundBuf_Play(b, 1) != 0) return -1;
  }
  Sound_ListInsert(S.playList, &e->playNode, &e->inPlayList, handle, e, &S.playLock);
  return 0;
}

// Stops the stream, moves it and starts it again if it was playing. A refused position changes
// nothing, and the sound then resumes where it was. Positions are accepted only with at most one
// piece of data, and are rounded down to a whole frame: 4098 becomes 4096 with 4-byte frames.
int Sound_SetStreamPosition(SoundEntry* e, int handle, int64_t bytes) {
  SoundBuf* b = Sound_StreamBuffer(e);
  const bool wasPlaying = b && SoundBuf_CheckPlaying(b) == 1;
  Sound_StopStream(handle, 0);
  int result = -1;
  {
    CriticalSectionGuard k(Sound_Lock());
    if (bytes >= 0 && bytes / e->format.blockAlign <= e->totalSamples && e->dataCount <= 1) {
      e->repeatCounter = e->turnPending = e->currentData = 0;
      e->playPosition = e->decodePosition = bytes / e->format.blockAlign * e->format.blockAlign;
      // The ring still holds the old place, so the next play has to fill it again.
      e->active = 0;
      result = 0;
    }
  }
  if (wasPlaying) Sound_PlayStream(e, handle, e->streamPlayType, 0);
  return result;
}

namespace {

// The loop points of a stream. Returns the entry (converted to a stream when
// it was decoded), or null.
SoundEntry* LoopTarget(int handle, int64_t sample, bool end) {
  SoundEntry* e = Sound_EntryOf(handle);
  if (!e) return nullptr;
  // Tested before the conversion below, so a sample past the end leaves a decoded sound
  // unconverted. Negative samples get through, as the callers use them to remove a point.
  if (sample >= Sound_GetTotalSamples(handle)) return nullptr;
  // Only stream data has loop points, so a decoded sound is converted first and its entry looked
  // up again.
  if (!e->isStream && (Sound_ConvertToStream(handle) != 0 || !(e = Sound_EntryOf(handle)))) return nullptr;
  if (e->dataCount >= 2) {
    Log_AddUTF16(end ? L"二つ以上の音声ファイルから作成されたサウンドハンドルにループ開始位置を指定する事は出来ません\n"
                     : L"二つ以上の音声ファイルから作成されたサウンドハンドルにループポイントを指定する事は出来ません\n");
    return nullptr;
  }
  return e->dataCount == 1 ? e : nullptr;
}

}  // namespace

int Sound_SetLoopPosSamples(int64_t sample, int handle) {
  SoundEntry* e = LoopTarget(handle, sample, false);
  if (!e) return -1;
  CriticalSectionGuard k(Sound_Lock());
  SoundStreamData& d = e->data[0];
  // Takes away the endless loop but leaves loopEnd, so the data still ends there if one is set.
  if (sample < 0) {
    d.loopBackPoint = 0;
    d.loopCount = 0;
    return 0;
  }
  // A loop-back point at or past the loop end would replay stale audio.
  if (d.loopEnd >= 0 && sample >= d.loopEnd) d.loopEnd = -1;
  d.loopBackPoint = sample;
  SoundConv_SetLoopStartPos(&d.decoder, sample);
  // The value NextStreamData takes as looping without end.
  d.loopCount = 255;
  return 0;
}

int Sound_SetLoopStartSamples(int64_t sample, int handle) {
  SoundEntry* e = LoopTarget(handle, sample, true);
  if (!e) return -1;
  bool reseek = false;
  {
    CriticalSectionGuard k(Sound_Lock());
    SoundStreamData& d = e->data[0];
    if (sample < 0) {
      d.loopEnd = -1;
      return 0;
    }
    // The loop would have no length, or run backwards.
    if (sample <= d.loopBackPoint && (d.loopCount & 0xFF) == 255) return -1;
    d.loopEnd = sample;
    // The decoder is already past the new end, so the ring holds sound that must not be heard.
    // With 4-byte frames and sample 10000 the end is byte 40000; a decodePosition of 60000 calls
    // for a new fill from the place now playing.
    reseek = e->active && sample * e->format.blockAlign < e->decodePosition;
    if (reseek) Sound_UpdateStreamPosition(e, -1);
  }
  if (reseek) Sound_SetStreamPosition(e, handle, e->playPosition);
  return 0;
}

// As with decoded sounds, the pause record comes before the state of the buffer.
int Sound_CheckStreamPlaying(SoundEntry* e) {
  SoundBuf* b = Sound_StreamBuffer(e);
  if (!b || !b->valid) return 0;
  if (e->pauseSeen[0]) return e->pausedPlaying[0] ? 1 : 0;
  return SoundBuf_CheckPlaying(b) == 1 ? 1 : 0;
}

// Rebuilds a decoded sound as a stream over its own samples. Volume, pan, frequency and position
// are carried over, but a sound that was playing is left stopped.
int Sound_ConvertToStream(int handle) {
  SoundEntry* e = Sound_EntryOf(handle);
  if (!e) return -1;
  if (e->isStream) return 0;
  void* wave = nullptr;
  int64_t waveSize = 0;
  if (Sound_MakeWaveImage(&wave, &waveSize, e->format, e->waveData, static_cast<uint32_t>(e->waveDataSize)) != 0) return -1;
  // Saved now, because releasing the buffers and attaching the stream replace them; the attach,
  // for one, sets frequency to the format's rate.
  const int32_t volume = e->volume[0], pan = e->pan, frequency = e->frequency;
  uint32_t position = 0;
  if (SoundBuf* b = Sound_LastPlayed(e)) SoundBuf_GetCurrentPosition(b, &position, nullptr);
  SoundLoadParam p;
  Sound_InitLoadParam(&p);
  // The decoder over the new image is opened first, so a failure leaves the
  // decoded sound as it was.
  MemoryStream* m = File_CreateMemoryStream(wave, static_cast<uint32_t>(waveSize));
  const int opened = m ? Sound_OpenStreamData(e->data[0], p, File_GetMemoryStreamFunctions(), reinterpret_cast<FileStreamId>(m), 0) : -1;
  // Type 0 made its own image, so both the memory stream and the wave can go.
  if (m) File_FreeMemoryStream(m);
  Memory_Free(wave);
  if (opened != 0) {
    Log_AddUTF16(L"ストリームサウンドハンドルの作成に失敗しました\n");
    return -1;
  }
  Sound_Stop(handle, 0);
  Sound_ReleaseBuffersAndWaveData(e);
  e->bufferCount = 0;
  e->lastPlayed = 0;
  // The records belonged to the released buffers. Left in place, slot 0 would make the new stream
  // look paused.
  std::memset(e->pauseSeen, 0, sizeof e->pauseSeen);
  std::memset(e->pausedPlaying, 0, sizeof e->pausedPlaying);
  if (Sound_AttachStreamData(e, handle, 0, 0, -1) != 0) {
    Sound_CloseStreamData(e->data[0]);
    Log_AddUTF16(L"ストリームサウンドハンドルの作成に失敗しました\n");
    return -1;
  }
  Sound_PrepareStream(e);
  if (SoundBuf* b = Sound_StreamBuffer(e)) SoundBuf_SetVolumeAll(b, volume);
  e->volume[0] = volume;
  Sound_SetPan(pan, handle);
  e->frequency = frequency;
  // The samples and their format are unchanged, so the old byte position is valid in the stream
  // too.
  if (position) Sound_SetCurrentPosition(position, handle);
  return 0;
}

// Mode 1 lets the current data play to its end, where NextStreamData sees stopAtEnd and ends the
// sound; any other mode stops now. A stop leaves active set and the ring filled, so a later play
// without restart continues from the same place.
int Sound_StopStream(int handle, int mode) {
  SoundEntry* e = Handle_GetEntry<SoundEntry>(handle);
  if (!e || !SoundWin_IsInitialized()) return -1;
  CriticalSectionGuard guard(Sound_Lock());
  // Counts the last stretch that was heard before the buffer is stopped.
  Sound_UpdateStreamPosition(e, -1);
  if (mode == 1) {
    e->stopAtEnd = 1;
    if (e->streamPlayType == 3) e->streamPlayType = 1;
    return 0;
  }
  // Gives a borrowed buffer back, so that another handle can use it without a takeover.
  if (e->bufferOwner >= 0) {
    if (SoundEntry* owner = Handle_GetEntry<SoundEntry>(e->bufferOwner)) owner->currentUser = -1;
  }
  SoundBuf* b = Sound_StreamBuffer(e);
  const int playing = b ? SoundBuf_CheckPlaying(b) : -1;
  if (playing < 0) {
    return b && !b->valid ? 0 : -1;
  }
  if (playing) {
    SoundBuf_Stop(b, 1);
  }
  // Without this, Sound_PauseAll(0) would start a stream again that was stopped during the pause.
  e->pauseSeen[0] = e->pausedPlaying[0] = 0;
  return 0;
}
