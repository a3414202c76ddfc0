/*
 * Turns handle-based requests into calls on sound buffers. After the handle lookup there are two
 * paths: a stream entry goes to the stream functions, which work on one ring buffer, while a
 * decoded entry is served here across its own buffers. Volume, pan and frequency are written both
 * to the buffers and to the entry, and a decoded buffer gets Sound_ApplyHandleSettings just before
 * it starts. Sound_Play enters the sound in the play list that Sound_PauseAll walks, and the pause
 * records made there override the device state when a sound is asked whether it plays. Positions
 * are in bytes and become times by way of whole samples.
 */
#include "Sound/SoundPlay.h"

#include <algorithm>

#include "Core/BaseFunc.h"
#include "Core/Log.h"
#include "Sound/Sound.h"
#include "Sound/SoundHandle.h"
#include "Sound/SoundStream.h"
#include "Windows/LibraryWin.h"
#include "Windows/Sound/SoundWin.h"

namespace {
SoundSystemState& S = Sound_State;

// A paused buffer is stopped on the device, so its pause record answers first and says whether it
// was playing when the pause began.
bool BufferCountsAsPlaying(SoundEntry* e, int i) {
  SoundBuf& b = e->buffers[i];
  if (e->pauseSeen[i]) return e->pausedPlaying[i] != 0;
  return b.valid && SoundBuf_CheckPlaying(&b) == 1;
}

}  // namespace

// Buffers are asked in order, and the first one that is playing or invalid decides. An invalid
// buffer gives -1 here, while Sound_CheckPlaying passes over it.
int Sound_CheckFinished(SoundEntry* e) {
  if (e->isStream) return Sound_CheckStreamPlaying(e) ? 0 : 1;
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

namespace {

// Results of apply are dropped, so the callers store the new setting in the entry even if a buffer
// refused it.
int ApplyToBuffers(SoundEntry* e, int (*apply)(SoundBuf*, int32_t), int32_t value) {
  if (e->isStream) {
    if (SoundBuf* b = Sound_StreamBuffer(e)) apply(b, value);
    return 0;
  }
  for (int i = 0; i < e->bufferCount; ++i) {
    if (e->buffers[i].valid) apply(&e->buffers[i], value);
  }
  return 0;
}

// d is the attenuation handed to the buffers, from -10000 to 0, and v255 is the same loudness on
// the 255 scale. The entry keeps both for its eight channels.
int SetAllVolumes(SoundEntry* e, int32_t d, int32_t v255) {
  ApplyToBuffers(e, SoundBuf_SetVolumeAll, d);
  for (int c = 0; c < 8; ++c) {
    e->volume[c] = d;
    e->volume255[c] = v255;
  }
  return 0;
}

// The factor sets how steeply loudness falls. Volume 128 of 255 has a logarithm of about -0.299,
// which gives -1496 with factor 50 and -299 with factor 10.
double CurveFactor() { return S.volumeCalcMode ? 10.0 : 50.0; }

}  // namespace

// Affects later volume calls only; volumes already stored are not worked out again.
int Sound_SetVolumeCalcMode(int mode) {
  S.volumeCalcMode = mode;
  return 0;
}

int Sound_Play(int handle, int playType, int restart) {
  if (!SoundWin_IsInitialized()) return -1;
  if (Window_MustWaitWhileInactive()) Window_WaitWhileInactive();
  SoundEntry* e = Sound_EntryOf(handle);
  if (!e) return -1;
  // Any other type is played as 1, so below only 0 waits and only 3 loops.
  if (playType != 0 && playType != 3) playType = playType == 1 ? 1 : 1;
  if (e->isStream) {
    if (Sound_PlayStream(e, handle, playType, restart) != 0) return -1;
  } else {
    if (e->bufferCount <= 0) return -1;
    uint32_t position = 0;
    // Read before lastPlayed moves on, because a play without restart continues in the next buffer
    // from where the last one stood.
    SoundBuf_GetCurrentPosition(&e->buffers[e->lastPlayed], &position, nullptr);
    // Taking the buffers in turn lets repeated plays overlap. With three buffers the index runs 0,
    // 1, 2, 0, and a sound is cut off only when its own buffer comes round again.
    e->lastPlayed = (e->lastPlayed + 1) % e->bufferCount;
    SoundBuf* b = &e->buffers[e->lastPlayed];
    if (!b->valid) return -1;
    // The buffer whose turn it is may still be busy. Without restart it is left running and the
    // call succeeds at once, even for the waiting play type.
    if (SoundBuf_CheckPlaying(b) == 1) {
      if (!restart) return 0;
      SoundBuf_Stop(b, 1);
    }
    SoundBuf_SetCurrentPosition(b, restart ? 0 : position);
    Sound_ApplyHandleSettings(e, b);
    if (SoundBuf_Play(b, playType == 3) != 0) return -1;
    if (e->is3D) Sound_ListInsert(S.cycleList, &e->cycleNode, &e->inCycleList, handle, e, &S.cycleLock);
    Sound_ListInsert(S.playList, &e->playNode, &e->inPlayList, handle, e, &S.playLock);
  }
  // The wait ends when the sound stops or the message pump returns nonzero. A sound paused by
  // Sound_PauseAll still counts as playing, so the wait lasts through the pause.
  if (playType == 0) {
    while (Sound_CheckPlaying(handle) == 1) {
      if (Library_PumpMessagesCore() != 0) break;
      Thread_Sleep(1);
    }
  }
  return 0;
}

// Mode 0 stops the buffers at once. Any other mode only takes the looping away from buffers that
// are playing.
int Sound_Stop(int handle, int mode) {
  SoundEntry* e = Sound_EntryOf(handle);
  if (!e) return -1;
  if (e->isStream) return Sound_StopStream(handle, mode);
  for (int i = 0; i < e->bufferCount; ++i) {
    SoundBuf& b = e->buffers[i];
    if (!b.valid) continue;
    const int playing = SoundBuf_CheckPlaying(&b);
    if (playing < 0) return -1;
    if (mode == 0) {
      // Cleared even for a silent buffer: a sound stopped during a pause would otherwise start
      // again at Sound_PauseAll(0).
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

int Sound_CheckPlaying(int handle) {
  SoundEntry* e = Sound_EntryOf(handle);
  if (!e) return -1;
  if (e->isStream) return Sound_CheckStreamPlaying(e);
  for (int i = 0; i < e->bufferCount; ++i) {
    if (BufferCountsAsPlaying(e, i)) return 1;
  }
  return 0;
}

int Sound_PauseAll(int flag) {
  if (!S.initialised || !SoundWin_IsInitialized()) return -1;
  CriticalSectionGuard k(Sound_Lock());
  // playList[0] and playList[1] are the head and tail markers of the list and have no sound of
  // their own.
  for (HandleListNode* n = S.playList[0].next; n != &S.playList[1]; n = n->next) {
    auto* e = static_cast<SoundEntry*>(n->owner);
    for (int i = 0; i < kMaxBuffers; ++i) {
      // A stream has a single buffer, so it uses slot 0 of the pause records and the other slots
      // are skipped.
      SoundBuf* b = e->isStream ? (i == 0 ? Sound_StreamBuffer(e) : nullptr) : &e->buffers[i];
      if (!b || !b->valid || (!S.selfMixing && !SoundBufWin_HasPlatformBuffer(b))) continue;
      if (flag) {
        // A second pause must keep the first record. Asking again would find the buffer stopped,
        // record 0, and the resume would leave it silent.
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
  SoundEntry* e = Sound_EntryOf(handle);
  if (!e) return -1;
  if (volume < 0) volume = 0;
  // Zero has no logarithm, so silence is set directly. Low volumes reach the same floor: 1 of 255
  // with factor 50 comes to about -12032 and is clamped to -10000.
  int32_t d = -10000;
  if (volume > 0) d = static_cast<int32_t>(BaseFunc_Log10D(volume / 255.0) * CurveFactor() * 100.0);
  // Above 255 would amplify past full scale.
  d = std::min(0, std::max(-10000, d));
  return SetAllVolumes(e, d, volume);
}

int Sound_SetVolume(int volume, int handle) {
  SoundEntry* e = Sound_EntryOf(handle);
  if (!e) return -1;
  // The scale from 0 to 10000 is shifted, not curved: 7000 becomes -3000.
  int32_t d = volume < 0 ? -10000 : volume - 10000;
  d = std::min(0, std::max(-10000, d));
  const float k = static_cast<float>(CurveFactor());
  // The inverse of the curve in Sound_SetVolume255. For volume 5000 and factor 50, d is -5000, the
  // exponent is -1, and 0.1 * 256 is cut to 25.
  const int32_t v255 =
      static_cast<int32_t>(BaseFunc_PowF(10.0f, (static_cast<float>(d) / k) / 100.0f) / 0.9999999999 * 256.0);
  return SetAllVolumes(e, d, v255);
}

int Sound_GetChannelVolume(int channel, int handle) {
  SoundEntry* e = Sound_EntryOf(handle);
  if (!e) return -1;
  SoundBuf* b = Sound_LastPlayed(e);
  int32_t v;
  if (!b || SoundBuf_GetVolume(b, channel, &v) != 0) return -1;
  // Undoes the shift of Sound_SetVolume, so both use the scale from 0 to 10000.
  return v + 10000;
}

// A value of the buffer that played last; -1 without one.
static int ReadLastPlayed(int handle, int (*read)(SoundBuf*, int32_t*)) {
  SoundEntry* e = Sound_EntryOf(handle);
  SoundBuf* b = e ? Sound_LastPlayed(e) : nullptr;
  int32_t value;
  return b && read(b, &value) == 0 ? value : -1;
}

int Sound_SetPan(int pan, int handle) {
  SoundEntry* e = Sound_EntryOf(handle);
  if (!e) return -1;
  pan = pan >= 10001 ? 10000 : pan < -10000 ? -10000 : pan;
  ApplyToBuffers(e, SoundBuf_SetPan, pan);
  e->pan = pan;
  return 0;
}

int Sound_GetPan(int handle) { return ReadLastPlayed(handle, SoundBuf_GetPan); }

int Sound_SetFrequency(int hertz, int handle) {
  SoundEntry* e = Sound_EntryOf(handle);
  if (!e) return -1;
  if (hertz == -1) hertz = 0;
  // The buffers get the scaled rate, but the entry keeps the unscaled one. 44100 with a rateScale
  // of 0.5 plays at 22050 and is stored as 44100.
  const int32_t applied = e->rateScaleFlag ? static_cast<int32_t>(hertz * e->rateScale) : hertz;
  ApplyToBuffers(e, SoundBuf_SetFrequency, applied);
  e->frequency = hertz;
  return 0;
}

int Sound_GetFrequency(int handle) { return ReadLastPlayed(handle, SoundBuf_GetFrequency); }

int64_t Sound_GetCurrentPosition(int handle) {
  SoundEntry* e = Sound_EntryOf(handle);
  if (!e) return -1;
  if (e->isStream) {
    CriticalSectionGuard k(Sound_Lock());
    // The cursor of a stream only tells the place in the ring, so playPosition is brought up to
    // date first and then returned.
    Sound_UpdateStreamPosition(e, -1);
    return e->playPosition;
  }
  uint32_t play = 0;
  SoundBuf* b = Sound_LastPlayed(e);
  if (!b || SoundBuf_GetCurrentPosition(b, &play, nullptr) != 0) return -1;
  return play;
}

int Sound_SetCurrentPosition(int64_t bytes, int handle) {
  SoundEntry* e = Sound_EntryOf(handle);
  if (!e) return -1;
  if (e->isStream) return Sound_SetStreamPosition(e, handle, bytes);
  SoundBuf* b = Sound_LastPlayed(e);
  return b ? SoundBuf_SetCurrentPosition(b, static_cast<uint32_t>(bytes)) : -1;
}

int64_t Sound_GetCurrentTime(int handle) {
  SoundEntry* e = Sound_EntryOf(handle);
  // blockAlign divides the position below and must not be zero.
  if (!e || e->format.blockAlign == 0) return -1;
  const int64_t bytes = Sound_GetCurrentPosition(handle);
  if (bytes < 0) return -1;
  const int64_t ms = Sound_SamplesToTime(static_cast<int>(e->format.samplesPerSec), bytes / e->format.blockAlign);
  if (!e->isStream) return ms;
  // The ring runs on into silence after the last sample, so a stream's time is held at its total.
  return std::min(ms, Sound_GetTotalTime(handle));
}

int Sound_SetCurrentTime(int64_t milliseconds, int handle) {
  SoundEntry* e = Sound_EntryOf(handle);
  if (!e) return -1;
  const int64_t samples = Sound_TimeToSamples(static_cast<int>(e->format.samplesPerSec), milliseconds);
  // 1500 ms at 44100 Hz are 66150 samples, or 264600 bytes with 4-byte frames.
  return Sound_SetCurrentPosition(samples * e->format.blockAlign, handle);
}

int64_t Sound_GetTotalSamples(int handle) {
  SoundEntry* e = Sound_EntryOf(handle);
  if (!e) return -1;
  if (e->isStream) return e->totalSamples;
  if (e->format.blockAlign && e->waveDataSize) return e->waveDataSize / e->format.blockAlign;
  return -1;
}

int64_t Sound_GetTotalTime(int handle) {
  SoundEntry* e = Sound_EntryOf(handle);
  if (!e) return -1;
  const int64_t samples = Sound_GetTotalSamples(handle);
  return samples < 0 ? -1 : Sound_SamplesToTime(static_cast<int>(e->format.samplesPerSec), samples);
}

// The product is formed in 128 bits, so a long time cannot overflow it, and the fraction is
// dropped: 1 ms at 44100 Hz gives 44 samples. Negative input gives -1 and a rate of zero or less
// gives 0.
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

// Rounds down as well, so a round trip can lose a millisecond: the 44 samples from 1 ms come back
// as 0 ms.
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

int Sound_SetLoopPosTime(int64_t milliseconds, int handle) {
  SoundEntry* e = Sound_EntryOf(handle);
  if (!e) return -1;
  const int rate = static_cast<int>(e->format.samplesPerSec);
  // -1 is passed on as it is and removes the loop.
  return Sound_SetLoopPosSamples(milliseconds == -1 ? -1 : Sound_TimeToSamples(rate, milliseconds), handle);
}

int Sound_SetLoopPointTime(int64_t milliseconds, int handle) { return Sound_SetLoopPosTime(milliseconds, handle); }

int Sound_SetLoopEndTime(int64_t milliseconds, int handle) {
  SoundEntry* e = Sound_EntryOf(handle);
  if (!e) return -1;
  const int rate = static_cast<int>(e->format.samplesPerSec);
  // Despite its name, Sound_SetLoopStartSamples sets the loop end.
  return Sound_SetLoopStartSamples(milliseconds == -1 ? -1 : Sound_TimeToSamples(rate, milliseconds), handle);
}

int Sound_SetLoopSamples(int64_t start, int64_t end, int handle) {
  if (!(start < end)) return -1;
  // The start must go first, since the end is checked against it. Moving a loop from 100..200 to
  // 10..50 end first would fail, because 50 lies before the old start of 100.
  if (Sound_SetLoopPosSamples(start, handle) != 0) return -1;
  return Sound_SetLoopStartSamples(end, handle);
}

int Sound_SetLoopTimes(int64_t start, int64_t end, int handle) {
  SoundEntry* e = Sound_EntryOf(handle);
  if (!e || !(start < end)) return -1;
  const int rate = static_cast<int>(e->format.samplesPerSec);
  return Sound_SetLoopSamples(Sound_TimeToSamples(rate, start), Sound_TimeToSamples(rate, end), handle);
}
