/*
 * Keeps sound buffers and mixes them in software when self-mixing is on; otherwise most operations
 * go on to the platform half. Play links a buffer into the mix list, Sound_Mix adds the listed
 * buffers into a work buffer, limits the sum and writes it in the device's format, and a buffer
 * that ends is unlinked. Setting changes and mixing share the buffers through a gate. When a
 * mixing call finds it held, it mixes the voices instead, and serial numbers decide whether their
 * progress may return to the buffers.
 */
#include "Sound/SoundBuffer.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Sound/Sound.h"
#include "Windows/Sound/SoundOutputWin.h"
#include "Windows/Sound/SoundWin.h"

namespace {

SoundSystemState& S = Sound_State;
// The feeding thread adds to the mixed count while setting changes read it:
// it must be one untorn access, without a lock, on this 32-bit target too.
static_assert(std::atomic<uint64_t>::is_always_lock_free);

bool SelfMixing() { return S.selfMixing != 0; }

// A playing buffer as the mixer last saw it: what a call that finds the
// buffers busy mixes, touching no buffer.
struct MixVoice {
  SoundBuf* owner;  // compared, never followed while the buffers are busy
  // Copies of the buffer's serials. A start or a position change gives the buffer a new number, so
  // a voice with an old one is recognised as outdated.
  uint32_t mixSerial, positionSerial;
  SoundWaveData* waveData;  // a reference of the voice's own
  SoundWaveFormat format;
  int32_t sampleCount;
  int32_t frequency;
  int32_t loop;
  int32_t playing;
  int32_t resampling;
  double fractionalPosition;
  int32_t submitPosition, playPosition;
  float volumeFactor, panFactor;
};
// Playing buffers past this number get no voice and are left out of a call that finds the gate
// held.
constexpr int kMixVoices = 256;
constexpr int kDeferredFrees = 64;

// The feeding thread never waits on a lock. Setting changes take mixLock
// among themselves and then the gate, which a mixing call holds while it
// reads the buffers (a fraction of a millisecond). A call that finds the
// gate held mixes the voices, copies the last call that held it made of
// the playing buffers, and the next call that holds it hands their progress
// back to the buffers.
struct Mixer {
  // 1 while held, 0 while free; taken by exchange, so the old value tells whether the caller got
  // it.
  std::atomic<int32_t> gate;
  uint32_t serialNext;
  MixVoice voices[kMixVoices];
  int32_t voiceCount;
  // Set when voices were mixed and cleared by SettleVoices, so that one run of progress is handed
  // back once.
  bool voicesAdvanced;
  // Sample memory whose last reference a voice held: freed by the next
  // setting change, not on the feeding thread.
  SoundWaveData* deferredFree[kDeferredFrees];
  int32_t deferredFreeCount;
};
Mixer g_mixer;
// Counts nested MixGate scopes of this thread. Without it an inner scope would wait for the gate
// its own thread holds.
thread_local int t_gateDepth = 0;

void FreeDeferred() {
  for (int i = 0; i < g_mixer.deferredFreeCount; ++i) SoundBuf_ReleaseSampleMemory(g_mixer.deferredFree[i]);
  g_mixer.deferredFreeCount = 0;
}

// Holds the gate for a scope (once per thread), waiting out a mixing call.
struct MixGate {
  MixGate() {
    if (t_gateDepth++ > 0) return;
    while (g_mixer.gate.exchange(1, std::memory_order_acquire) != 0) Thread_Sleep(0);
    // Emptied here, on the thread that changes a setting, because freeing takes the heap's lock.
    FreeDeferred();
  }
  ~MixGate() {
    if (--t_gateDepth == 0) g_mixer.gate.store(0, std::memory_order_release);
  }
  MixGate(const MixGate&) = delete;
  MixGate& operator=(const MixGate&) = delete;
};

// Setting changes: mixLock among themselves, then the gate.
struct MixLock {
  // Member order matters: the lock is taken before the gate, and the gate is let go before the
  // lock. A thread waiting for mixLock therefore does not keep the gate from the mixer.
  CriticalSectionGuard lock{&Sound_State.mixLock};
  MixGate gate;
};

// The first number is 1, which leaves 0 for a buffer that was initialised but not yet started or
// moved.
uint32_t NextSerial() { return ++g_mixer.serialNext; }

// Under the mix lock. A call that found the buffers busy may have looped on
// the old setting, so its progress must not come back.
void StoreLoop(SoundBuf* b, int loop) {
  if (b->loop != loop) b->positionSerial = NextSerial();
  b->loop = loop;
}

// Lets go of a voice's reference; the last one is freed later, since the
// heap's lock may wait.
void ReleaseVoiceData(SoundWaveData* data) {
  // Counts down only while another reference remains. The last reference is left in the count and
  // passes to the deferred list, whose later release drops it to 0 and frees the block. With the
  // list full the block is released at once.
  int32_t count = data->refCount.load();
  while (count > 1 && !data->refCount.compare_exchange_weak(count, count - 1)) {
  }
  if (count > 1) return;
  if (g_mixer.deferredFreeCount < kDeferredFrees) {
    g_mixer.deferredFree[g_mixer.deferredFreeCount++] = data;
  } else {
    SoundBuf_ReleaseSampleMemory(data);
  }
}

void ReleaseVoices() {
  for (int i = 0; i < g_mixer.voiceCount; ++i) ReleaseVoiceData(g_mixer.voices[i].waveData);
  g_mixer.voiceCount = 0;
}

unsigned char* AlignUp16(void* p) {
  return reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t{15});
}

// Volumes are hundredths of a decibel: 0 gives 1.0, -2000 (-20 dB) gives 0.1, and anything below
// -9999 is silence.
float VolumeFactor(int32_t v) { return v >= -9999 ? std::pow(10.0f, static_cast<float>(v) / 2000.0f) : 0.0f; }

// The result is the share taken from the opposite side, in the same hundredths of a decibel. A pan
// of 2000 gives 0.9, which leaves the left side at 0.1; -2000 gives -0.9 and does the same to the
// right.
float PanFactor(int32_t p) {
  if (p <= -10000) return -1.0f;
  if (p >= 10000) return 1.0f;
  if (p == 0) return 0.0f;
  const float x = std::pow(10.0f, -static_cast<float>(p < 0 ? -p : p) / 2000.0f);
  return p < 0 ? -(1.0f - x) : 1.0f - x;
}

}  // namespace

SoundWaveData* SoundBuf_AllocSampleMemory(uint32_t bytes, int withStereoCopy) {
  // One block holds the record, the samples and, if asked for, room for a copy twice their size.
  // The 32 or 64 spare bytes cover what the two alignments skip, at most 15 each.
  const size_t total = sizeof(SoundWaveData) + (withStereoCopy ? size_t{3} * bytes + 64 : size_t{bytes} + 32);
  void* block = Memory_AllocZero(total, __FILE__, __LINE__);
  if (!block) return nullptr;
  auto* data = new (block) SoundWaveData{};
  data->data = AlignUp16(static_cast<unsigned char*>(block) + sizeof(SoundWaveData));
  data->stereoData = withStereoCopy ? AlignUp16(data->data + bytes) : nullptr;
  data->byteCount = bytes;
  data->refCount = 1;
  return data;
}

SoundWaveData* SoundBuf_RetainSampleMemory(SoundWaveData* data) {
  if (data) ++data->refCount;
  return data;
}

void SoundBuf_ReleaseSampleMemory(SoundWaveData* data) {
  // The record lies at the start of its block, so this frees the samples with it.
  if (data && --data->refCount == 0) Memory_Free(data);
}

// With a source, the new buffer shares the source's sample memory under self-mixing and takes over
// its volume, pan and rate, while its play state starts afresh; `bytes` then sizes nothing here.
// Without one, it gets memory of its own. Failure returns -1 with the buffer still not valid and
// its sample memory released.
int SoundBuf_Initialize(SoundBuf* b, uint32_t bytes, const SoundWaveFormat* format, SoundBuf* source, int is3D) {
  if (b->valid) return -1;
  b->is3D = is3D;
  b->reverbState = b->reverbStopTime = 0;
  b->waveData = nullptr;
  b->seekRequest = -1;
  b->mixSerial = b->positionSerial = 0;
  // No voice belongs to this buffer until RebuildVoices gives it one.
  b->voiceSlot = -1;
  if (SelfMixing()) {
    b->waveData = source ? SoundBuf_RetainSampleMemory(source->waveData) : SoundBuf_AllocSampleMemory(bytes, 0);
    if (!b->waveData) return -1;
  } else if (SoundBufWin_Create(b, bytes, format, source, is3D) != 0) {
    SoundBuf_ReleaseSampleMemory(b->waveData);
    b->waveData = nullptr;
    return -1;
  }
  b->playing = 0;
  b->playPosition = 0;
  b->submitPosition = 0;
  b->fractionalPosition = 0.0;
  b->resampling = 0;
  b->loop = 0;
  b->panFactor = 0.0f;
  b->volumeFactor = 1.0f;
  b->clockValid = 0;
  b->clockOrigin = 0;
  b->frequencyChanged = 0;
  if (source) {
    b->pan = source->pan;
    std::memcpy(b->volume, source->volume, sizeof b->volume);
    b->frequency = source->frequency;
    b->sampleCount = source->sampleCount;
    b->format = source->format;
  } else {
    b->pan = 0;
    std::memset(b->volume, 0, sizeof b->volume);
    // -1 stands for the format's own rate; a positive value is a rate set by
    // SoundBuf_SetFrequency.
    b->frequency = -1;
    b->sampleCount = format->blockAlign ? static_cast<int32_t>(bytes / format->blockAlign) : 0;
    b->format = *format;
  }
  if (is3D) {
    b->dirty3D = 1;
    if (!SelfMixing() && SoundBufWin_Initialize3D(b, source, is3D) != 0) {
      SoundBufWin_Terminate(b);
      SoundBuf_ReleaseSampleMemory(b->waveData);
      b->waveData = nullptr;
      return -1;
    }
    if (source) {
      std::memcpy(b->position3D, source->position3D, sizeof b->position3D);
      std::memcpy(b->velocity3D, source->velocity3D, sizeof b->velocity3D);
      b->radius3D = source->radius3D;
      b->volume3D = source->volume3D;
      b->pan3D = source->pan3D;
    } else {
      std::memset(b->position3D, 0, sizeof b->position3D);
      std::memset(b->velocity3D, 0, sizeof b->velocity3D);
      b->radius3D = 14.0f;
      b->volume3D = 1.0f;
      b->pan3D = 0.0f;
    }
  }
  // Set before the refresh, which refuses a buffer that is not valid.
  b->valid = 1;
  SoundBuf_RefreshVolume(b);
  return 0;
}

int SoundBuf_Duplicate(SoundBuf* b, SoundBuf* source, int is3D) {
  return SoundBuf_Initialize(b, 0, &source->format, source, is3D);
}

int SoundBuf_Terminate(SoundBuf* b) {
  if (!b->valid) return -1;
  // A playing buffer leaves the mix list before its memory is released, or the mixer would go on
  // following the node. A voice may still hold the samples through a reference of its own.
  if (SoundBuf_CheckPlaying(b) == 1) SoundBuf_Stop(b, 1);
  if (!SelfMixing()) SoundBufWin_Terminate(b);
  SoundBuf_ReleaseSampleMemory(b->waveData);
  b->waveData = nullptr;
  b->valid = 0;
  return 0;
}

int SoundBuf_CheckPlaying(SoundBuf* b) {
  if (!b->valid) return -1;
  if (SelfMixing()) return b->playing ? 1 : 0;
  return SoundBufWin_CheckPlaying(b);
}

// Under self-mixing the buffer goes on from its submit position. One that ran to its end stands at
// its length and would end again in the next mix, looped or not, so its position has to be set
// first. Playing a buffer already in the list changes just its loop setting.
int SoundBuf_Play(SoundBuf* b, int loop) {
  if (!b->valid) return -1;
  if (!SelfMixing()) {
    b->loop = loop;
    return SoundBufWin_Play(b, loop);
  }
  MixLock lock;
  StoreLoop(b, loop);
  if (!b->inMixList) {
    PointerList_Insert(&S.mixList[0], &b->mixNode, b);
    b->inMixList = 1;
    b->mixSerial = NextSerial();
    const double rate = static_cast<double>(b->format.samplesPerSec);
    const double out = S.mixFormat.samplesPerSec ? S.mixFormat.samplesPerSec : 1;
    // The count of mixed frames, converted to the buffer's rate, less the frame it starts from.
    // With 48000 frames mixed at 48000 Hz, a 44100 Hz buffer starting at frame 100 gets 44100 -
    // 100 = 44000; when the device clock reaches 44100, the position reads 100 again.
    b->clockOrigin = static_cast<int64_t>(static_cast<double>(S.mixedTotal) * rate / out) - b->submitPosition;
    b->clockValid = 1;
  }
  b->playing = 1;
  return 0;
}

int SoundBuf_Stop(SoundBuf* b, int reverbOff) {
  if (!b->valid) return -1;
  if (!SelfMixing()) return SoundBufWin_Stop(b, reverbOff);
  MixLock lock;
  if (b->inMixList) {
    PointerList_Remove(&b->mixNode);
    b->inMixList = 0;
  }
  // The positions are kept, so a later play continues from here.
  b->playing = 0;
  return 0;
}

// Gives byte offsets. Under self-mixing the write position is the frame the mixer has reached,
// while the play position follows the device clock where it can, since mixed frames are heard
// later.
int SoundBuf_GetCurrentPosition(SoundBuf* b, uint32_t* playOut, uint32_t* writeOut) {
  if (!b->valid) return -1;
  if (!SelfMixing()) {
    const int result = SoundBufWin_GetCurrentPosition(b, playOut, writeOut);
    // On 2 the platform leaves the answer to the positions kept in the buffer.
    if (result != 2) return result;
    const uint32_t bytes = static_cast<uint32_t>(b->playPosition) * b->format.blockAlign;
    if (playOut) *playOut = bytes;
    if (writeOut) *writeOut = bytes;
    return 0;
  }
  const uint32_t block = b->format.blockAlign;
  if (writeOut) *writeOut = static_cast<uint32_t>(b->playPosition) * block;
  if (!playOut) return 0;
  *playOut = static_cast<uint32_t>(b->playPosition) * block;
  uint64_t played = 0, deviceRate = 0;
  const bool ownRate = b->frequency == -1 || b->frequency == static_cast<int32_t>(b->format.samplesPerSec);
  // The clock origin assumes an unbroken run at the buffer's own rate. After a seek or a frequency
  // call the mixer's position is returned instead.
  if (b->playing && b->clockValid && !b->frequencyChanged && ownRate && SoundWin_GetDeviceClock(&played, &deviceRate) == 0 &&
      deviceRate > 0) {
    const int64_t t = static_cast<int64_t>(static_cast<double>(b->format.samplesPerSec) * played / deviceRate);
    int64_t frames = 0;
    // Before the clock reaches the origin, the result stays at frame 0.
    if (t >= b->clockOrigin) {
      const int64_t d = t - b->clockOrigin;
      // With 441 frames and a distance of 500, a looping buffer is at frame 59 and a one-shot
      // buffer at its end, 441.
      frames = d < b->sampleCount ? d : b->loop ? d % b->sampleCount : b->sampleCount;
    }
    *playOut = static_cast<uint32_t>(frames * block);
  }
  return 0;
}

int SoundBuf_SetCurrentPosition(SoundBuf* b, uint32_t bytes) {
  if (!b->valid || b->format.blockAlign == 0) return -1;
  // Rounds down to a whole frame: byte 10 with a blockAlign of 4 is frame 2.
  const uint32_t frame = bytes / b->format.blockAlign;
  if (frame >= static_cast<uint32_t>(b->sampleCount)) return -1;
  if (!SelfMixing()) return SoundBufWin_SetCurrentPosition(b, bytes);
  MixLock lock;
  b->playPosition = static_cast<int32_t>(frame);
  b->submitPosition = static_cast<int32_t>(frame);
  b->fractionalPosition = frame;
  // Keeps a voice that was mixed from the old position from overwriting the new one in
  // SettleVoices.
  b->positionSerial = NextSerial();
  // The new position is a whole frame, so direct mixing can resume; MixBuffer turns resampling on
  // again if the output runs at another rate.
  if (b->frequency == -1 || b->frequency == static_cast<int32_t>(b->format.samplesPerSec)) b->resampling = 0;
  // The origin was computed for the old position. Play computes a new one when the buffer next
  // enters the mix list.
  b->clockValid = 0;
  return 0;
}

int SoundBuf_GetFrequency(SoundBuf* b, int32_t* hertzOut) {
  if (!b->valid) return -1;
  if (!SelfMixing()) {
    const int result = SoundBufWin_GetFrequency(b, hertzOut);
    if (result != 2) return result;
  }
  *hertzOut = b->frequency > 0 ? b->frequency : static_cast<int32_t>(b->format.samplesPerSec);
  return 0;
}

int SoundBuf_SetFrequency(SoundBuf* b, int32_t hertz) {
  if (!b->valid) return -1;
  {
    // The mixer reads these once per call; the lock keeps them whole.
    MixLock lock;
    const int32_t frequency = b->frequency;
    b->frequency = hertz == 0 ? -1 : hertz;
    if (b->frequency > 0 && b->frequency != static_cast<int32_t>(b->format.samplesPerSec)) {
      // Interpolation starts from the frame that direct mixing has reached; the fractional
      // position is not kept up during direct mixing.
      if (!b->resampling) b->fractionalPosition = b->submitPosition;
      b->resampling = 1;
    } else if (std::fabs(b->fractionalPosition - b->submitPosition) < 0.0001) {
      b->resampling = 0;
    }
    b->frequencyChanged = 1;
    // The same rate again leaves what a busy call mixed to the buffer.
    if (b->frequency != frequency) b->positionSerial = NextSerial();
  }
  if (!SelfMixing()) return SoundBufWin_SetFrequency(b, b->frequency > 0 ? static_cast<uint32_t>(b->frequency) : 0);
  return 0;
}

int SoundBuf_GetPan(SoundBuf* b, int32_t* panOut) {
  if (!b->valid) return -1;
  *panOut = b->pan;
  return 0;
}

int SoundBuf_SetPan(SoundBuf* b, int32_t pan) {
  if (!b->valid) return -1;
  b->pan = pan < -10000 ? -10000 : pan > 10000 ? 10000 : pan;
  return SoundBuf_RefreshVolume(b);
}

int SoundBuf_GetVolume(SoundBuf* b, int channel, int32_t* volumeOut) {
  if (!b->valid || channel < 0 || channel > 7) return -1;
  *volumeOut = b->volume[channel];
  return 0;
}

// Stores one of eight channel volumes. The software mixer takes its gain from channel 0 alone, so
// under self-mixing the others have no effect on the sound.
int SoundBuf_SetVolume(SoundBuf* b, int channel, int32_t volume) {
  if (!b->valid || channel < 0 || channel > 7) return -1;
  b->volume[channel] = volume;
  return SoundBuf_RefreshVolume(b);
}

int SoundBuf_SetVolumeAll(SoundBuf* b, int32_t volume) {
  if (!b->valid) return -1;
  for (int32_t& v : b->volume) v = volume;
  return SoundBuf_RefreshVolume(b);
}

// Turns the stored volume, pan and 3D factors into the two factors MixBuffer reads. Each change of
// volume or pan ends here, so the mixer does no powers of its own while it runs.
int SoundBuf_RefreshVolume(SoundBuf* b) {
  if (!b->valid) return -1;
  if (!SelfMixing()) return SoundBufWin_RefreshVolume(b);
  MixLock lock;
  float volume = VolumeFactor(b->volume[0]), pan = PanFactor(b->pan);
  if (b->is3D) {
    // The library's own placement: the side away from the source lowered by
    // the 3D pan, both by the distance and cone factor; the louder side
    // gives the volume and the other the pan.
    float left = pan > 0 ? volume * (1.0f - pan) : volume, right = pan < 0 ? volume * (1.0f + pan) : volume;
    if (b->pan3D < 0) right *= 1.0f + b->pan3D;
    if (b->pan3D > 0) left *= 1.0f - b->pan3D;
    left *= b->volume3D;
    right *= b->volume3D;
    volume = left > right ? left : right;
    // MixBuffer lowers one side by the pan, so this restores both gains: left 0.5 and right 0.25
    // give volume 0.5 and pan -0.5, from which the right becomes 0.5 * (1 - 0.5) = 0.25. Silence
    // gets pan 0, which avoids dividing by zero.
    pan = volume <= 0.0f ? 0.0f : left < right ? 1.0f - left / volume : right / volume - 1.0f;
  }
  b->volumeFactor = volume;
  b->panFactor = pan;
  return 0;
}

namespace {

// Each component must lie within 0.001 of the stored one. A value skipped for this is not stored,
// so slow movement adds up against the old value until it counts as a change.
bool Near(const float* a, const float* b, int count) {
  for (int i = 0; i < count; ++i)
    if (std::fabs(a[i] - b[i]) >= 0.001f) return false;
  return true;
}

// Stores a 3D value and tells the platform; a playing buffer is placed anew at once.
int Set3DValue(SoundBuf* b, float* stored, const float* value, int count, int (*tell)(SoundBuf*, const float*)) {
  if (!b->is3D) return -1;
  if (Near(stored, value, count)) return 0;
  std::memcpy(stored, value, sizeof(float) * count);
  if (!SelfMixing()) tell(b, value);
  // A buffer that is not playing keeps this mark, and a later refresh places it.
  b->dirty3D = 1;
  if (!b->valid || SoundBuf_CheckPlaying(b) == 1) SoundBuf_Refresh3DSoundParam(b, 0);
  return 0;
}

}  // namespace

int SoundBuf_Set3DPosition(SoundBuf* b, const float position[3]) {
  return Set3DValue(b, b->position3D, position, 3, SoundBufWin_Set3DPosition);
}

int SoundBuf_Set3DVelocity(SoundBuf* b, const float velocity[3]) {
  return Set3DValue(b, b->velocity3D, velocity, 3, SoundBufWin_Set3DVelocity);
}

int SoundBuf_Set3DRadius(SoundBuf* b, float radius) {
  return Set3DValue(b, &b->radius3D, &radius, 1, SoundBufWin_Set3DRadius);
}

int SoundBuf_Refresh3DSoundParam(SoundBuf* b, int force) {
  if (!b->is3D || !b->valid) return -1;
  if (!force && !b->dirty3D) return 0;
  if (SoundBufWin_Refresh3DParams(b) != 0) return -1;
  // Cleared only after the platform call succeeded, so a failed refresh is tried again by the next
  // one.
  b->dirty3D = 0;
  return 0;
}

int SoundBuf_SetLoop(SoundBuf* b, int loop) {
  if (!b->valid) return -1;
  MixLock lock;
  StoreLoop(b, loop);
  return 0;
}

// Hands out the buffer as a ring: a range that passes the end comes back as two pieces, the second
// from the start of the sample memory. When it fits in one piece, the second is null with 0 bytes.
int SoundBuf_Lock(SoundBuf* b, uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                  uint32_t* secondBytes) {
  if (!b->valid) return -1;
  if (!SelfMixing()) {
    // A result of 2 means the range is to come from the buffer's own sample memory, as under
    // self-mixing.
    const int result = SoundBufWin_Lock(b, offset, bytes, first, firstBytes, second, secondBytes);
    if (result != 2) return result;
  }
  const uint32_t block = b->format.blockAlign;
  const uint32_t length = static_cast<uint32_t>(b->sampleCount);
  if (block == 0 || offset / block >= length) return -1;
  // More than the whole buffer cannot be handed out.
  if (bytes / block > length) bytes = length * block;
  *first = b->waveData->data + offset;
  // With 100 frames of 4 bytes, offset 360 and 80 bytes cover frames 90 to 109: the first piece
  // gets 40 bytes, the second the remaining 40.
  if (offset / block + bytes / block > length) {
    *firstBytes = (length - offset / block) * block;
    *second = b->waveData->data;
    *secondBytes = (bytes / block + offset / block - length) * block;
  } else {
    *firstBytes = bytes;
    *second = nullptr;
    *secondBytes = 0;
  }
  return 0;
}

int SoundBuf_Unlock(SoundBuf* b, void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) {
  if (!b->valid) return -1;
  // The pieces point straight into the sample memory, so there is nothing to copy back.
  if (SelfMixing()) return 0;
  return SoundBufWin_Unlock(b, first, firstBytes, second, secondBytes);
}

// ---- the software mixer ----

int Sound_AllocSelfMixBuffer(int floatOutput, int frames) {
  // Also drops the old voices, which must not carry over into a new output.
  Sound_FreeSelfMixBuffer();
  S.mixAccumulateFloat = floatOutput;
  // Eight bytes a frame: two accumulators of four bytes, float or int32_t alike.
  S.mixWork = Memory_AllocZero(static_cast<size_t>(frames) * 8, __FILE__, __LINE__);
  if (!S.mixWork) {
    Log_AddUTF16(L"自前ミキシング処理用のメモリの確保に失敗しました\n");
    return -1;
  }
  S.mixWorkFrames = frames;
  return 0;
}

void Sound_FreeSelfMixBuffer() {
  MixGate gate;
  ReleaseVoices();
  // Releasing the voices may have put more sample memory on the deferred list since the gate
  // emptied it, hence a second pass after them.
  FreeDeferred();
  Memory_Free(S.mixWork);
  S.mixWork = nullptr;
  S.mixWorkFrames = 0;
}

namespace {

struct Frame {
  int32_t left, right;
};

// Reads one sample as a signed 16-bit value, whatever its stored size. Of 24 bits the two upper
// bytes are used, so the bytes 56 34 12 (hex) give 0x1234; 8-bit samples go through a table of 256
// entries.
template <int Bits>
int32_t SampleAt(const unsigned char* base, int32_t i) {
  if constexpr (Bits == 16) {
    return reinterpret_cast<const int16_t*>(base)[i];
  } else if constexpr (Bits == 24) {
    const unsigned char* p = base + i * 3;
    return static_cast<int16_t>(p[1] | (p[2] << 8));
  } else {
    return Sound_State.table8[base[i]];
  }
}

// One frame of a buffer as two signed 16-bit values, one reader per sample
// layout (Layout 1 mono, 2 stereo, 0 more channels), so that no format is
// decided per sample.
template <int Bits, int Layout>
struct FrameReader {
  const unsigned char* base;
  int channels;
  Frame operator()(int32_t index) const {
    if constexpr (Layout == 1) {
      const int32_t v = SampleAt<Bits>(base, index);
      return {v, v};
    } else {
      // `index` counts frames, so it is multiplied by the channel count. With six channels, frame
      // 2 starts at sample 12, and just its first two channels are mixed.
      const int32_t i = index * (Layout == 2 ? 2 : channels);
      return {SampleAt<Bits>(base, i), SampleAt<Bits>(base, i + 1)};
    }
  }
};

// Direct mixing passes the samples as integers, interpolation as doubles.
// Called once per frame and voice: the choices are made at compile time and
// the body is inlined.
template <bool Scaled, bool Interpolated, typename Accumulator, typename Value>
[[gnu::always_inline]] inline void Add(Accumulator* work, unsigned k, Value left, Value right, float gainLeft,
                                       float gainRight) {
  // Float output needs the gains in any case, because they also carry the scaling from 16 bits to
  // the -1..1 range.
  if constexpr (std::is_same<Accumulator, float>::value) {
    work[2 * k] += static_cast<float>(left) * gainLeft;
    work[2 * k + 1] += static_cast<float>(right) * gainRight;
  } else if constexpr (!Scaled) {
    work[2 * k] += static_cast<int32_t>(left);
    work[2 * k + 1] += static_cast<int32_t>(right);
  } else if constexpr (Interpolated) {
    work[2 * k] += static_cast<int32_t>(left * gainLeft);
    work[2 * k + 1] += static_cast<int32_t>(right * gainRight);
  } else {
    work[2 * k] += static_cast<int32_t>(static_cast<float>(left) * gainLeft);
    work[2 * k + 1] += static_cast<int32_t>(static_cast<float>(right) * gainRight);
  }
}

// Mixes one buffer; false when it ended during this call.
template <typename Accumulator, typename Record, typename Reader>
bool MixBuffer(Record* b, Accumulator* work, unsigned frames, Reader ReadFrame) {
  const float v = b->volumeFactor, p = b->panFactor;
  float gainLeft = v, gainRight = v;
  if (p > 0.0f) gainLeft = v * (1.0f - p);
  if (p < 0.0f) gainRight = v * (1.0f + p);
  const bool isFloat = std::is_same<Accumulator, float>::value;
  const bool scaled = v != 1.0f || p != 0.0f || isFloat;
  if (isFloat) {
    gainLeft *= 0.000030517578125f;
    gainRight *= 0.000030517578125f;
  }
  const uint32_t outRate = Sound_State.mixFormat.samplesPerSec;
  const uint32_t rate = b->format.samplesPerSec;
  // A buffer at its own rate still has to be resampled when the output runs at another one. The
  // flag is kept, so later calls go on from the fractional position.
  if (!b->resampling && rate != outRate) {
    b->resampling = 1;
    b->fractionalPosition = b->submitPosition;
  }
  const int32_t length = b->sampleCount;
  const bool loop = b->loop != 0;
  int32_t pos = b->submitPosition;
  // An empty buffer, or one already at its end, ends without a frame being read.
  bool ended = length <= 0 || pos >= length;
  // The gain decision is made once per buffer, not per sample.
  auto withScaled = [scaled](auto&& body) {
    if (scaled) {
      body(std::true_type{});
    } else {
      body(std::false_type{});
    }
  };
  if (!ended && !b->resampling) {
    withScaled([&](auto scaledTag) {
      constexpr bool kScaled = decltype(scaledTag)::value;
      for (unsigned k = 0; k < frames; ++k) {
        const Frame f = ReadFrame(pos);
        Add<kScaled, false>(work, k, f.left, f.right, gainLeft, gainRight);
        if (++pos >= length) {
          if (!loop) {
            ended = true;
            break;
          }
          pos = 0;
        }
      }
    });
  } else if (!ended) {
    double step = static_cast<double>(rate) / outRate;
    // The buffer's rate cancels out, leaving frequency over output rate: 22050 on a 48000 Hz
    // output advances 0.459375 frames for each frame written.
    if (b->frequency > 0) step *= static_cast<double>(b->frequency) / rate;
    // The fraction carried over from the last call, so that the pitch and phase run on across
    // calls.
    double f = b->fractionalPosition - pos;
    auto following = [&](int32_t at) -> Frame {
      // The last frame has no successor: a loop interpolates toward the first frame, a one-shot
      // toward silence.
      if (at + 1 < length) return ReadFrame(at + 1);
      return loop ? ReadFrame(0) : Frame{0, 0};
    };
    Frame cur = ReadFrame(pos), next = following(pos);
    withScaled([&](auto scaledTag) {
      constexpr bool kScaled = decltype(scaledTag)::value;
      for (unsigned k = 0; k < frames && !ended; ++k) {
        // Between 100 and 200 at a fraction of 0.25 this gives 125.
        const double left = cur.left + (next.left - cur.left) * f;
        const double right = cur.right + (next.right - cur.right) * f;
        Add<kScaled, true>(work, k, left, right, gainLeft, gainRight);
        f += step;
        // A step above 1 may pass several frames at once: 0.8 plus a step of 2.5 advances three
        // frames and leaves 0.3.
        while (f >= 1.0) {
          f -= 1.0;
          if (++pos >= length) {
            if (!loop) {
              ended = true;
              break;
            }
            pos = 0;
            // After the wrap both frames are read anew, because `next` may hold the silence or
            // first frame that stood in for the one past the end.
            cur = ReadFrame(0);
            next = following(0);
            continue;
          }
          cur = next;
          next = following(pos);
        }
      }
    });
    b->fractionalPosition = pos + f;
  }
  if (ended) {
    // The length marks a finished buffer. The caller of MixAll's walk unlinks it on false, while a
    // finished voice is passed over because its playing flag is 0.
    b->playPosition = b->submitPosition = length;
    b->fractionalPosition = length;
    b->playing = 0;
    return false;
  }
  b->submitPosition = pos;
  b->playPosition = pos;
  return true;
}

template <typename Accumulator, int Bits, typename Record>
bool MixWithBits(Record* b, Accumulator* work, unsigned frames) {
  // From here on the sample size and channel layout are template arguments, so the loops in
  // MixBuffer branch on neither.
  const unsigned char* base = b->waveData->data;
  const int channels = b->format.channels;
  if (channels == 1) return MixBuffer(b, work, frames, FrameReader<Bits, 1>{base, channels});
  if (channels == 2) return MixBuffer(b, work, frames, FrameReader<Bits, 2>{base, channels});
  return MixBuffer(b, work, frames, FrameReader<Bits, 0>{base, channels});
}

// A buffer, or a voice of one.
template <typename Accumulator, typename Record>
bool MixOne(Record* b, Accumulator* work, unsigned frames) {
  switch (b->format.bitsPerSample) {
    case 16: return MixWithBits<Accumulator, 16>(b, work, frames);
    case 24: return MixWithBits<Accumulator, 24>(b, work, frames);
    default: return MixWithBits<Accumulator, 8>(b, work, frames);
  }
}

// Brings each frame of the sum into the output range. A frame that clips sets a gain that just
// fits it; the gain then climbs in a straight line back to 1 over limiterLength frames. The state
// lives in Sound_State, so the climb goes on across calls.
template <typename Accumulator>
void Limit(Accumulator* work, unsigned frames) {
  const bool isFloat = std::is_same<Accumulator, float>::value;
  const float hi = isFloat ? 1.0f : 32767.0f, lo = isFloat ? -1.0f : -32768.0f;
  SoundSystemState& s = Sound_State;
  const int n = s.limiterLength > 0 ? s.limiterLength : 1;
  auto scale = [](Accumulator x, float g) -> Accumulator {
    return isFloat ? static_cast<Accumulator>(x * g) : static_cast<Accumulator>(static_cast<int32_t>(x * g));
  };
  for (unsigned k = 0; k < frames; ++k) {
    Accumulator& l = work[2 * k];
    Accumulator& r = work[2 * k + 1];
    // Without a recovering gain a frame inside the range stays as it is.
    if (!s.limiterActive && l <= hi && l >= lo && r <= hi && r >= lo) continue;
    // From a gain of 0.5, halfway through the length gives 0.5 + 0.5 * 0.5 = 0.75.
    float g = s.limiterActive ? s.limiterGain + (1.0f - s.limiterGain) * s.limiterCount / n : 1.0f;
    Accumulator l2 = scale(l, g), r2 = scale(r, g);
    // The channel that clipped lands exactly on the limit, whatever the
    // rounding of its gain.
    Accumulator* clipped = nullptr;
    float limit = 0;
    auto clip = [&](Accumulator& x, Accumulator scaled) {
      if (!(scaled > hi || scaled < lo)) return false;
      limit = scaled > hi ? hi : lo;
      // A sum of 65534 against a limit of 32767 gives a gain of 0.5. The unscaled sum is divided,
      // so the result replaces the old gain rather than multiplying it.
      s.limiterGain = g = limit / static_cast<float>(x);
      s.limiterActive = 1;
      s.limiterCount = 0;
      clipped = &x;
      return true;
    };
    // Both channels share one gain, which keeps the balance. If the right still clips under the
    // gain the left has set, it sets a smaller one, and the left then fits as well.
    if (clip(l, l2)) r2 = scale(r, g);
    clip(r, r2);
    if (s.limiterActive) {
      l = scale(l, g);
      r = scale(r, g);
      if (clipped) *clipped = static_cast<Accumulator>(limit);
      if (++s.limiterCount >= n) {
        s.limiterActive = 0;
        s.limiterCount = 0;
      }
    }
  }
}

// Stores the limited sum in the device's sample format. Each side has its own pointer and `step`
// is the distance in bytes between frames, which serves interleaved and separate channels alike.
// Mono output gets the average of both sides and leaves `second` unwritten.
void Write(const void* work, void* first, void* second, int step, unsigned frames) {
  SoundSystemState& s = Sound_State;
  const bool mono = s.mixFormat.channels == 1;
  auto* a = static_cast<unsigned char*>(first);
  auto* b = static_cast<unsigned char*>(second);
  if (s.mixAccumulateFloat) {
    const float* w = static_cast<const float*>(work);
    for (unsigned k = 0; k < frames; ++k, a += step, b += step) {
      if (mono) {
        *reinterpret_cast<float*>(a) = (w[2 * k] + w[2 * k + 1]) * 0.5f;
      } else {
        *reinterpret_cast<float*>(a) = w[2 * k];
        *reinterpret_cast<float*>(b) = w[2 * k + 1];
      }
    }
    return;
  }
  const int32_t* w = static_cast<const int32_t*>(work);
  // The valid bits may be fewer than the container's, as with 24 bits in 32; 0 means that the
  // container size counts.
  const int bits = s.mixValidBits ? s.mixValidBits : s.mixFormat.bitsPerSample;
  const int container = s.mixFormat.bitsPerSample;
  auto put = [&](unsigned char* out, int32_t v) {
    if (bits == 16) {
      *reinterpret_cast<int16_t*>(out) = static_cast<int16_t>(v);
    } else if (bits == 24 && container == 32) {
      // Left-justified in the container, sign kept.
      *reinterpret_cast<int32_t*>(out) = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int16_t>(v)) << 16);
    } else if (bits == 24) {
      // Packed 24 bits hold the 16-bit value in the two upper bytes: 0x1234 is stored as 00 34 12
      // (hex).
      out[0] = 0;
      out[1] = static_cast<unsigned char>(v);
      out[2] = static_cast<unsigned char>(v >> 8);
    } else {
      *reinterpret_cast<int32_t*>(out) = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int16_t>(v)) << 16);
    }
  };
  for (unsigned k = 0; k < frames; ++k, a += step, b += step) {
    if (mono) {
      put(a, (w[2 * k] + w[2 * k + 1]) >> 1);
    } else {
      put(a, w[2 * k]);
      put(b, w[2 * k + 1]);
    }
  }
}

// What calls that found the gate held mixed goes back to the buffers that
// nothing changed since; a voice that ended ends its buffer.
void SettleVoices() {
  if (!g_mixer.voicesAdvanced) return;
  g_mixer.voicesAdvanced = false;
  PointerListNode* node = S.mixList[0].next;
  while (node != &S.mixList[1]) {
    // Read before the node may be removed below.
    PointerListNode* following = node->next;
    auto* b = static_cast<SoundBuf*>(node->pointer);
    const int slot = b->voiceSlot;
    if (slot >= 0 && slot < g_mixer.voiceCount) {
      const MixVoice& v = g_mixer.voices[slot];
      // All three must match: the slot may now belong to another buffer, and a restart or a
      // changed setting makes the voice's progress outdated.
      if (v.owner == b && v.mixSerial == b->mixSerial && v.positionSerial == b->positionSerial) {
        b->submitPosition = v.submitPosition;
        b->playPosition = v.playPosition;
        b->fractionalPosition = v.fractionalPosition;
        b->resampling = v.resampling;
        if (!v.playing) {
          b->playing = 0;
          PointerList_Remove(node);
          b->inMixList = 0;
        }
      }
    }
    node = following;
  }
}

// The voices anew from the playing buffers, as the next call would start them.
void RebuildVoices() {
  // The old references go first, since the loop below overwrites the voice slots.
  ReleaseVoices();
  int n = 0;
  for (PointerListNode* node = S.mixList[0].next; node != &S.mixList[1]; node = node->next) {
    auto* b = static_cast<SoundBuf*>(node->pointer);
    b->voiceSlot = -1;
    // The walk goes on past the last voice so that the remaining buffers lose their old slot
    // numbers too.
    if (n == kMixVoices) continue;
    MixVoice& v = g_mixer.voices[n];
    v.owner = b;
    v.mixSerial = b->mixSerial;
    v.positionSerial = b->positionSerial;
    // The reference keeps the samples alive if the buffer is terminated while its voice is still
    // being mixed.
    v.waveData = SoundBuf_RetainSampleMemory(b->waveData);
    v.format = b->format;
    v.sampleCount = b->sampleCount;
    v.frequency = b->frequency;
    v.loop = b->loop;
    v.playing = 1;
    v.resampling = b->resampling;
    v.fractionalPosition = b->fractionalPosition;
    v.submitPosition = b->submitPosition;
    v.playPosition = b->playPosition;
    v.volumeFactor = b->volumeFactor;
    v.panFactor = b->panFactor;
    b->voiceSlot = n++;
  }
  g_mixer.voiceCount = n;
}

template <typename Accumulator>
void MixAll(unsigned frames) {
  auto* work = static_cast<Accumulator*>(Sound_State.mixWork);
  // All bits zero is 0 for both accumulator types.
  std::memset(work, 0, size_t{frames} * 8);
  PointerListNode* node = Sound_State.mixList[0].next;
  while (node != &Sound_State.mixList[1]) {
    PointerListNode* following = node->next;
    auto* b = static_cast<SoundBuf*>(node->pointer);
    if (!MixOne(b, work, frames)) {
      PointerList_Remove(node);
      b->inMixList = 0;
    }
    node = following;
  }
  // Limiting comes after the last buffer, because sums may leave the range on the way and come
  // back.
  Limit(work, frames);
}

template <typename Accumulator>
void MixVoices(unsigned frames) {
  auto* work = static_cast<Accumulator*>(Sound_State.mixWork);
  std::memset(work, 0, size_t{frames} * 8);
  for (int i = 0; i < g_mixer.voiceCount; ++i) {
    MixVoice& v = g_mixer.voices[i];
    if (v.playing) MixOne(&v, work, frames);
  }
  // Tells the next call that gets the gate to hand this progress back to the buffers.
  g_mixer.voicesAdvanced = true;
  Limit(work, frames);
}

void WriteSilence(void* first, void* second, int stepBytes, unsigned frames) {
  // One sample's size in bytes; what lies between samples at a wider step is left alone.
  const size_t bytes = S.mixAccumulateFloat ? 4 : S.mixFormat.bitsPerSample / 8;
  for (unsigned k = 0; k < frames; ++k) {
    std::memset(static_cast<unsigned char*>(first) + size_t{k} * stepBytes, 0, bytes);
    if (S.mixFormat.channels != 1) std::memset(static_cast<unsigned char*>(second) + size_t{k} * stepBytes, 0, bytes);
  }
}

}  // namespace

// Fills one request of the output with `frames` frames. It tries the gate once and does not wait:
// with the gate it mixes the buffers, without it the voices. The result is -1 when self-mixing is
// off.
int Sound_Mix(void* first, void* second, int stepBytes, unsigned frames) {
  if (!S.selfMixing) return -1;
  if (g_mixer.gate.exchange(1, std::memory_order_acquire) != 0) {
    // A setting change holds the buffers: the voices as the last call left them.
    if (frames > static_cast<unsigned>(S.mixWorkFrames)) {
      WriteSilence(first, second, stepBytes, frames);
    } else {
      if (S.mixAccumulateFloat) {
        MixVoices<float>(frames);
      } else {
        MixVoices<int32_t>(frames);
      }
      Write(S.mixWork, first, second, stepBytes, frames);
    }
    // Frames made from voices count too, since Play derives its clock origin from this total.
    S.mixedTotal += frames;
    return 0;
  }
  if (frames > static_cast<unsigned>(S.mixWorkFrames)) {
    // Grown into a local first, so that on failure the old block and its frame count still belong
    // together.
    void* grown = Memory_Realloc(S.mixWork, size_t{frames} * 8, __FILE__, __LINE__);
    if (!grown) {
      // Silence for this call rather than a write through a failed growth.
      WriteSilence(first, second, stepBytes, frames);
      g_mixer.gate.store(0, std::memory_order_release);
      return 0;
    }
    S.mixWork = grown;
    S.mixWorkFrames = static_cast<int32_t>(frames);
  }
  // The order matters: the voices' progress must be in the buffers before these are mixed, or
  // sound already played would repeat. RebuildVoices comes after the mix, so that the voices begin
  // where this call stops.
  SettleVoices();
  if (S.mixAccumulateFloat) {
    MixAll<float>(frames);
  } else {
    MixAll<int32_t>(frames);
  }
  RebuildVoices();
  Write(S.mixWork, first, second, stepBytes, frames);
  S.mixedTotal += frames;
  g_mixer.gate.store(0, std::memory_order_release);
  return 0;
}
