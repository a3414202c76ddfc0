/*
 * Builds, copies and tears down the records behind sound handles, which hold either a set of
 * decoded buffers or a stream's single ring. Sound_CreateHandle makes the record, a load fills it
 * through Sound_CreateBuffers and Sound_FillBuffersFromPcm, and Sound_TerminateEntry takes it
 * apart in a fixed order. Copies share one block of wave data under a count, and a stream may play
 * from another stream's ring, so each record has to drop its share when it ends.
 */
#include "Sound/SoundHandle.h"

#include <algorithm>
#include <cstring>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Sound/Sound.h"
#include "Sound/SoundStream.h"
#include "Windows/Sound/SoundWin.h"

namespace {
SoundSystemState& S = Sound_State;
int KeepFilter(HandleHeader* header) { return reinterpret_cast<SoundEntry*>(header)->keep; }
}  // namespace

// This can block: a load still queued for the handle is finished first. Without the platform sound
// set up the answer is null even for a good handle.
SoundEntry* Sound_EntryOf(int handle) {
  if (handle < 0 || ((handle & Handle_TypeMask) >> Handle_TypeShift) != HandleType_Sound) return nullptr;
  if (!SoundWin_IsInitialized()) return nullptr;
  return reinterpret_cast<SoundEntry*>(Sound_HeaderCompletingLoad(handle));
}

// The owner is looked up by handle on each call, so a ring whose owner no longer resolves comes
// back as null and callers must test for it.
SoundBuf* Sound_StreamBuffer(SoundEntry* e) {
  if (e->bufferOwner < 0) return &e->buffers[0];
  SoundEntry* owner = Handle_GetEntry<SoundEntry>(e->bufferOwner);
  return owner ? &owner->buffers[0] : nullptr;
}

// The flag is tested inside the lock, so a repeated insert does nothing and the node cannot be
// linked twice.
void Sound_ListInsert(HandleListNode* list, HandleListNode* node, int32_t* flag, int handle, void* owner, CriticalSection* lock) {
  CriticalSectionGuard g(lock);
  if (*flag) return;
  HandleList_Insert(&list[0], node, handle, owner);
  *flag = 1;
}
void Sound_ListRemove(HandleListNode* node, int32_t* flag, CriticalSection* lock) {
  CriticalSectionGuard g(lock);
  if (!*flag) return;
  HandleList_Remove(node);
  *flag = 0;
}

int Sound_InitEntry(HandleHeader* header) {
  auto* e = reinterpret_cast<SoundEntry*>(header);
  for (int i = 0; i < 8; ++i) {
    e->volume[i] = 0;
    e->volume255[i] = 255;
  }
  e->radius3D = 14.0f;
  // A negative owner means the stream plays from its own ring; Sound_StreamBuffer would take 0 as
  // a handle to borrow from.
  e->bufferOwner = -1;
  e->currentUser = -1;
  e->writeCursor = kNotFilled;
  e->validEnd = -1;
  if (SoundWin_IsInitialized()) SoundWin_GetPresetReverbParam(e->reverbParams, 0);
  return 0;
}

void Sound_ReleaseBuffersAndWaveData(SoundEntry* e) {
  for (SoundBuf& b : e->buffers) {
    if (b.valid) SoundBuf_Terminate(&b);
  }
  // With two sharers the count drops from 2 to 1 and the block stays; the last one takes it to 0
  // and frees both the block and the counter.
  if (e->waveDataRefs && --*e->waveDataRefs == 0) {
    Memory_Free(e->waveData);
    Memory_Free(e->waveDataRefs);
  }
  e->waveData = nullptr;
  e->waveDataRefs = nullptr;
  e->waveDataSize = 0;
}

// Playback stops first, then the record leaves its lists, and the buffers and files go last.
// Returns 1 when a stream must stay because others still borrow its ring, 0 when everything is
// released.
int Sound_TerminateEntry(HandleHeader* header) {
  auto* e = reinterpret_cast<SoundEntry*>(header);
  const int handle = header->handle;
  Memory_Free(e->queuedImage);  // a queued load that never ran
  e->queuedImage = nullptr;
  if (e->isStream) {
    Sound_StopStream(handle, 0);
  } else if (e->buffers[0].valid) {
    Sound_Stop(handle, 0);
  }
  // is3D doubles as the membership flag of the 3D list, so leaving the list also clears it.
  if (e->is3D) Sound_ListRemove(&e->node3D, &e->is3D, &S.lock3D);
  Sound_ListRemove(&e->cycleNode, &e->inCycleList, &S.cycleLock);
  Sound_ListRemove(&e->playNode, &e->inPlayList, &S.playLock);
  if (e->inAutoDeleteList) {
    HandleList_Remove(&e->autoDeleteNode);
    e->inAutoDeleteList = 0;
  }
  if (!e->isStream) {
    Sound_ReleaseBuffersAndWaveData(e);
    return 0;
  }
  if (e->bufferOwner >= 0) {
    const int ownerHandle = e->bufferOwner;
    // Cleared before the owner is touched, so a second pass through here cannot lower the owner's
    // count again.
    e->bufferOwner = -1;
    if (SoundEntry* owner = Handle_GetEntry<SoundEntry>(ownerHandle)) {
      --owner->borrowerCount;
      // The last borrower finishes a delete the owner had to put off. The handle comparison keeps
      // a stream that names itself from deleting itself in the middle of its own end.
      if (owner->deletePending && ownerHandle != handle && owner->borrowerCount <= 0) Handle_Delete(ownerHandle);
    }
  }
  if (e->borrowerCount > 0) {
    // The ring and the decoders stay alive for the borrowers; the last of them sees this mark and
    // deletes the handle again.
    e->deletePending = 1;
    return 1;
  }
  {
    // The module lock is taken before the stream lock. The stream leaves the list before its files
    // and ring are closed, so a walk under these locks cannot meet a half-closed one.
    CriticalSectionGuard k(Sound_Lock());
    CriticalSectionGuard g(&S.streamLock);
    if (e->inStreamList) {
      HandleList_Remove(&e->streamNode);
      e->inStreamList = 0;
    }
  }
  for (int i = 0; i < e->dataCount; ++i) Sound_CloseStreamData(e->data[i]);
  e->dataCount = 0;
  if (e->buffers[0].valid) SoundBuf_Terminate(&e->buffers[0]);
  return 0;
}

void Sound_DumpEntry(HandleHeader* header) {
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

// With a source, its format and data size replace the arguments, which is why Sound_Duplicate can
// pass a size of 0. A stream cannot be built from a source.
int Sound_CreateBuffers(const SoundWaveFormat& format, uint32_t size, int stream, int count, SoundEntry* e, SoundEntry* source) {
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
      // A failed copy only shortens the set: asking for 4 and failing on the third leaves
      // bufferCount at 2 and still succeeds. A source whose first copy fails leaves none made,
      // which is an error.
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
  if (stream) Sound_ListInsert(S.streamList, &e->streamNode, &e->inStreamList, e->header.handle, e, &S.streamLock);
  return 0;
}

int Sound_FillBuffersFromPcm(SoundEntry* e) {
  for (int i = 0; i < e->bufferCount; ++i) {
    void *a, *b;
    uint32_t na, nb;
    if (SoundBuf_Lock(&e->buffers[i], 0, static_cast<uint32_t>(e->waveDataSize), &a, &na, &b, &nb) != 0) {
      Log_AddUTF16(L"サウンドデータの転送に失敗しました_1");
      return -1;
    }
    // The lock may hand back the range in two pieces, so the second one continues na bytes into
    // the wave data.
    std::memcpy(a, e->waveData, na);
    if (b) std::memcpy(b, static_cast<unsigned char*>(e->waveData) + na, nb);
    if (SoundBuf_Unlock(&e->buffers[i], a, na, b, nb) != 0) {
      Log_AddUTF16(L"サウンドデータの転送に失敗しました_2");
      return -1;
    }
  }
  return 0;
}

SoundBuf* Sound_LastPlayed(SoundEntry* e) {
  SoundBuf* b = e->isStream ? Sound_StreamBuffer(e) : &e->buffers[e->lastPlayed];
  return b && b->valid ? b : nullptr;
}

void Sound_ApplyHandleSettings(SoundEntry* e, SoundBuf* b) {
  for (int c = 0; c < 8; ++c) b->volume[c] = e->volume[c];
  SoundBuf_SetPan(b, e->pan);
  const int32_t f = e->rateScaleFlag ? static_cast<int32_t>(e->frequency * e->rateScale) : e->frequency;
  // A rate equal to the buffer's own is passed as 0. For a 44100 Hz buffer at frequency 44100, a
  // scale of 1.5 gives 66150, while no scale gives 0.
  SoundBuf_SetFrequency(b, f == static_cast<int32_t>(b->format.samplesPerSec) ? 0 : f);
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
  // The insert itself sets is3D, so the flag and the list membership cannot disagree.
  if (is3D) Sound_ListInsert(S.list3D, &e->node3D, &e->is3D, handle, e, &S.lock3D);
  return handle;
}

int Sound_Duplicate(int handle, int bufferCount) {
  SoundEntry* source = Sound_EntryOf(handle);
  if (!source || source->isStream) return -1;
  const int copy = Sound_CreateHandle(source->is3D, source->keep);
  if (copy < 0) return -1;
  SoundEntry* e = Handle_GetEntry<SoundEntry>(copy);
  source = Handle_GetEntry<SoundEntry>(handle);
  e->format = source->format;
  e->waveData = source->waveData;
  e->waveDataSize = source->waveDataSize;
  e->waveDataRefs = source->waveDataRefs;
  // Counted before the buffers are made, so deleting the copy on a later failure gives back
  // exactly this share.
  if (e->waveDataRefs) ++*e->waveDataRefs;
  // A request for 0 buffers gives 1 and one for 20 gives 10; a 3D sound gets a single buffer.
  const int count = e->is3D ? 1 : std::min(std::max(bufferCount, 1), kMaxBuffers);
  if (Sound_CreateBuffers(e->format, 0, 0, count, e, source) != 0) {
    Log_AddUTF16(L"複製サウンドの DirectSoundBuffer の作成に失敗しました\n");
    Handle_Delete(copy);
    return -1;
  }
  e->frequency = static_cast<int32_t>(e->format.samplesPerSec);
  e->rateScaleFlag = source->rateScaleFlag;
  e->rateScale = source->rateScale;
  if (Sound_FillBuffersFromPcm(e) != 0) {
    Handle_Delete(copy);
    return -1;
  }
  return copy;
}
