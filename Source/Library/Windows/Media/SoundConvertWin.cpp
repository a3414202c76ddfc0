/*
 * Decodes WAVE and MP3 data to PCM through the system's Audio Compression Manager, and routes
 * sounds to that decoder, DirectShow or Media Foundation. Set-up tries them in a fixed order, and
 * the first success fixes the context's kind, by which the later calls are dispatched. For ACM the
 * coded data is held in memory and fed to two streams: one for output and one that runs ahead to
 * the loop start, so that a jump back can swap them instead of decoding from the beginning. The
 * platform has to be initialized before an ACM set-up can succeed, and terminated only after the
 * last ACM decoder has ended.
 */
#include "Windows/Media/SoundConvertWin.h"

#include <algorithm>
#include <cstring>

#include "Windows/WinAPI.h"

#include <mmreg.h>
#include <msacm.h>

#include "Core/Memory.h"
#include "Sound/SoundAcmSource.h"
#include "Sound/SoundConvert.h"
#include "Windows/Media/SoundConvertDirectShowWin.h"
#include "Windows/Media/SoundConvertMediaFoundationWin.h"

namespace {

// ---- the ACM entry points ----

#define ZAZUZ_ACM_ENTRIES(X)                                                                                  \
  X(acmFormatSuggest) X(acmStreamOpen) X(acmStreamClose) X(acmMetrics) X(acmStreamPrepareHeader) X(acmStreamConvert) \
      X(acmStreamUnprepareHeader) X(acmStreamSize)

struct AcmEntryPoints {
  HMODULE module;
// The member types come from the declarations in msacm.h; decltype does not evaluate its operand,
// so this alone links nothing against the library.
#define ZAZUZ_ACM_MEMBER(name) decltype(&::name) name;
  ZAZUZ_ACM_ENTRIES(ZAZUZ_ACM_MEMBER)
#undef ZAZUZ_ACM_MEMBER
};
AcmEntryPoints Acm;

// Loading fills the table in list order and stops at the first missing entry, so the last entry
// being set proves that the ones before it are too. An entry added to the end of the list has to
// be tested here instead.
bool AcmLoaded() { return Acm.module && Acm.acmStreamSize; }

// ---- the decoder's state ----

struct AcmState {
  // Owned by the state, like the two data buffers: ReleaseState frees it with Memory_Free, so it
  // has to come from the library's heap.
  WAVEFORMATEX* sourceFormat;
  HACMSTREAM mainStream;
  HACMSTREAM lookAheadStream;
  unsigned char* sourceData;
  int32_t sourceSize;
  // Offset in sourceData of the next coded byte for mainStream; it moves by what the codec used,
  // not by what it was offered.
  int64_t mainSourcePos;
  int64_t totalSamples;  // -1 when not counted
  int64_t lookAheadSourcePos;
  // PCM bytes the look-ahead stream has decoded, lead-in excluded, so it compares directly with
  // outputPos and loopStartPos.
  int64_t lookAheadOutput;
  // Scratch output: its PCM is never played, only the codec state reached by producing it matters.
  unsigned char* lookAheadBuffer;
  // Decoded bytes before the sound's first sample (MP3's encoder and
  // decoder delay), and what each stream has still to drop of them.
  int64_t leadInBytes;
  int64_t mainDrop;
  int64_t lookAheadDrop;
};
static_assert(sizeof(AcmState) <= sizeof(SoundConvContext::decoderState), "the state fits the context");

// The decoder kinds share these bytes, so this view holds only during an ACM set-up or while the
// kind is ACM.
AcmState& StateOf(SoundConvContext* c) { return *reinterpret_cast<AcmState*>(c->decoderState); }

int Seek(SoundConvContext* c, int64_t offset, int origin) { return c->streamFunctions.Seek(c->stream, offset, origin); }
size_t ReadBytes(SoundConvContext* c, void* buffer, size_t bytes) {
  return bytes ? c->streamFunctions.Read(buffer, 1, bytes, c->stream) : 0;
}

// A new stream decodes from the first coded byte and so gives the lead-in again: its drop count is
// refilled here, whichever of the two it is. On failure the handle is left null, which CloseStream
// accepts.
bool OpenStream(AcmState& s, HACMSTREAM* stream, SoundConvContext* c) {
  *stream = nullptr;
  const MMRESULT opened = Acm.acmStreamOpen(stream, nullptr, s.sourceFormat, reinterpret_cast<WAVEFORMATEX*>(&c->format),
                                            nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
  if (opened != 0) *stream = nullptr;
  (stream == &s.mainStream ? s.mainDrop : s.lookAheadDrop) = s.leadInBytes;
  return opened == 0;
}

void CloseStream(HACMSTREAM* stream) {
  if (*stream) Acm.acmStreamClose(*stream, 0);
  *stream = nullptr;
}

void ReleaseState(AcmState& s) {
  CloseStream(&s.mainStream);
  CloseStream(&s.lookAheadStream);
  Memory_Free(s.lookAheadBuffer);
  Memory_Free(s.sourceFormat);
  Memory_Free(s.sourceData);
  s.lookAheadBuffer = s.sourceData = nullptr;
  s.sourceFormat = nullptr;
}

int Refuse(AcmState& s) {
  ReleaseState(s);
  return -1;
}

// Overwrites without freeing, so a set-up that fails must have released what it held before the
// next one clears the same bytes.
void ClearState(AcmState& s) {
  s = AcmState{};
  s.totalSamples = -1;
}

// The rest of both set-ups: PCM suggested by the codec, the coded data read
// whole, both streams opened and the look-ahead block.
int FinishSetup(SoundConvContext* c, AcmState& s, uint32_t bufferNumerator, uint32_t bufferDenominator) {
  c->format = SoundWaveFormat{};
  c->format.formatTag = WAVE_FORMAT_PCM;
  // Only the PCM tag is prescribed; the codec fills in rate, channels and sample size.
  if (Acm.acmFormatSuggest(nullptr, s.sourceFormat, reinterpret_cast<WAVEFORMATEX*>(&c->format), sizeof c->format,
                           ACM_FORMATSUGGESTF_WFORMATTAG) != 0 ||
      c->format.blockAlign == 0) {
    return Refuse(s);
  }
  // A header claiming more data than the file holds gets what is there,
  // and nothing is allocated for the rest.
  if (SoundAcm_MeasureData(c) != 0) return Refuse(s);
  s.sourceData = static_cast<unsigned char*>(Memory_Alloc(static_cast<size_t>(c->dataSize), __FILE__, __LINE__));
  if (!s.sourceData) return Refuse(s);
  // A short read is accepted: sourceSize and dataSize both become what actually arrived, and
  // decoding stops there.
  s.sourceSize = static_cast<int32_t>(ReadBytes(c, s.sourceData, static_cast<size_t>(c->dataSize)));
  if (s.sourceSize <= 0) return Refuse(s);
  c->dataSize = s.sourceSize;
  Seek(c, c->dataPos, 0);
  s.mainSourcePos = 0;
  if (!OpenStream(s, &s.mainStream, c) || !OpenStream(s, &s.lookAheadStream, c)) return Refuse(s);
  // The fraction is in seconds of output: 1/1 for WAVE, 4/3 for MP3. At 176400 bytes a second that
  // is 176400 and 235200 bytes, before the cap below.
  c->bufferSize = static_cast<int64_t>(c->format.avgBytesPerSec) * bufferNumerator / bufferDenominator;
  // No more than the whole data decodes to, whatever rate its header names.
  DWORD wholeBytes = 0;
  if (Acm.acmStreamSize(s.mainStream, static_cast<DWORD>(c->dataSize), &wholeBytes, ACM_STREAMSIZEF_SOURCE) == 0 &&
      wholeBytes > 0)
    c->bufferSize = std::min<int64_t>(c->bufferSize, wholeBytes);
  if (c->bufferSize <= 0 || c->bufferSize > static_cast<int64_t>(Memory_MaxRequest)) return Refuse(s);
  s.lookAheadBuffer = static_cast<unsigned char*>(Memory_Alloc(static_cast<size_t>(c->bufferSize), __FILE__, __LINE__));
  if (!s.lookAheadBuffer) return Refuse(s);
  c->kind = SoundConvKind_Acm;
  return 0;
}

// ---- WAVE container ----

int SetupAcm(SoundConvContext* c) {
  AcmState& s = StateOf(c);
  ClearState(s);
  if (!AcmLoaded()) return -1;
  SoundWaveFormat* format = nullptr;
  if (SoundAcm_ReadWave(c, &format) != 0) return -1;
  s.sourceFormat = reinterpret_cast<WAVEFORMATEX*>(format);
  return FinishSetup(c, s, 1, 1);
}

// ---- MP3 ----

int SetupMp3(SoundConvContext* c) {
  AcmState& s = StateOf(c);
  ClearState(s);
  if (!AcmLoaded()) return -1;
  SoundMp3Format record;
  Mp3FrameWalk walk;
  if (SoundAcm_ReadMp3(c, &record, &walk) != 0) return -1;
  s.totalSamples = walk.totalSamples;
  // The codec may read a format block as large as the largest it knows.
  DWORD formatBytes = 32;
  // If the query fails, formatBytes keeps its 32 and is then raised to the record's size if that
  // is larger; the zeroed rest pads the block for the codec.
  Acm.acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &formatBytes);
  formatBytes = std::max<DWORD>(formatBytes, sizeof record);
  auto* format = static_cast<SoundMp3Format*>(Memory_AllocZero(formatBytes, __FILE__, __LINE__));
  if (!format) return -1;
  *format = record;
  s.sourceFormat = reinterpret_cast<WAVEFORMATEX*>(&format->format);
  const int result = FinishSetup(c, s, 4, 3);
  // The lead-in is counted in samples and needs the PCM block size, known only once FinishSetup
  // has run. Its streams were opened with a lead-in of 0, so both drop counts are set here as
  // well: 1105 samples of 4 bytes make 4420.
  if (result == 0) s.leadInBytes = s.mainDrop = s.lookAheadDrop = walk.leadIn * c->format.blockAlign;
  return result;
}

// ---- decoding ----

// One conversion of at most 2048 source bytes; the used lengths come back,
// and how much of the output is the lead-in that `drop` has left.
bool Convert(HACMSTREAM stream, AcmState& s, int64_t sourcePos, unsigned char* to, uint32_t toBytes, uint32_t* used,
             uint32_t* produced, int64_t* drop, uint32_t* dropped) {
  ACMSTREAMHEADER h{};
  h.cbStruct = sizeof h;
  h.pbSrc = s.sourceData + sourcePos;
  // Near the end only the rest is offered. With the block-align flag the codec takes whole blocks,
  // and unused bytes are offered again next time because callers advance by `used`.
  h.cbSrcLength = static_cast<DWORD>(std::min<int64_t>(s.sourceSize - sourcePos, 2048));
  h.pbDst = to;
  h.cbDstLength = toBytes;
  if (Acm.acmStreamPrepareHeader(stream, &h, 0) != 0) return false;
  Acm.acmStreamConvert(stream, &h, ACM_STREAMCONVERTF_BLOCKALIGN);
  *used = h.cbSrcLengthUsed;
  *produced = h.cbDstLengthUsed;
  *dropped = static_cast<uint32_t>(std::min<int64_t>(*drop, *produced));
  *drop -= *dropped;
  Acm.acmStreamUnprepareHeader(stream, &h, 0);
  return true;
}

// Makes at most one look-ahead conversion, then one for output, so the way to the loop start is
// spread over many calls during play.
int RunAcm(SoundConvContext* c) {
  AcmState& s = StateOf(c);
  const int64_t target = c->loopStartPos;
  if (target != s.lookAheadOutput) {
    // The loop start was moved to before the point already decoded; a stream cannot go back, so it
    // starts over.
    if (s.lookAheadOutput > target) {
      CloseStream(&s.lookAheadStream);
      OpenStream(s, &s.lookAheadStream, c);
      s.lookAheadOutput = s.lookAheadSourcePos = 0;
    } else if (s.lookAheadOutput < target - 10240 && s.lookAheadStream && s.lookAheadSourcePos < s.sourceSize) {
      int64_t room = c->bufferSize;
      if (s.lookAheadOutput + room > target) room = target - s.lookAheadOutput;
      uint32_t used = 0, produced = 0, dropped = 0;
      if (!Convert(s.lookAheadStream, s, s.lookAheadSourcePos, s.lookAheadBuffer, static_cast<uint32_t>(room), &used,
                   &produced, &s.lookAheadDrop, &dropped)) {
        return -1;
      }
      s.lookAheadOutput += produced - dropped;
      s.lookAheadSourcePos += used;
    }
  }
  if (s.mainSourcePos >= s.sourceSize) return -1;
  uint32_t used = 0, produced = 0, dropped = 0;
  if (!Convert(s.mainStream, s, s.mainSourcePos, c->buffer, static_cast<uint32_t>(c->bufferSize), &used, &produced,
               &s.mainDrop, &dropped)) {
    return -1;
  }
  // The lead-in stays in the buffer but is skipped: with 9216 bytes produced and 4420 dropped,
  // output starts at 4420 and 4796 bytes are valid.
  c->bufferPos = dropped;
  c->bufferValid = produced - dropped;
  s.mainSourcePos += used;
  // A counted sound ends where its stated length does (MP3's padding).
  const int64_t left = s.totalSamples == -1 ? c->bufferValid : s.totalSamples * c->format.blockAlign - c->outputPos;
  // With 1000 samples of 4 bytes and outputPos at 3900, only 100 bytes of the block remain valid.
  c->bufferValid = std::min(c->bufferValid, left);
  if (produced == 0 || left <= 0) {
    c->bufferValid = 0;
    // Marks the source as used up, so further calls end at once until a seek moves the position
    // back.
    s.mainSourcePos = s.sourceSize;
    return -1;
  }
  return 0;
}

// Works in output bytes, with outputPos as the position of the first valid byte. A target in the
// buffer is reached by moving within it, a later one by decoding on, an earlier one by the
// look-ahead stream or a restart.
int SetSampleTimeAcm(SoundConvContext* c, int64_t sample) {
  AcmState& s = StateOf(c);
  const int64_t p = sample * c->format.blockAlign;
  int64_t& at = c->outputPos;
  // With outputPos 8000, 4000 valid bytes and a target of 10000, bufferPos advances by 2000 and
  // 2000 bytes stay valid. A target right at the end leaves an empty buffer, and the next run
  // continues there.
  if (p >= at && p <= at + c->bufferValid) {
    c->bufferPos += p - at;
    c->bufferValid -= p - at;
    at = p;
    return 0;
  }
  if (p < at) {
    // Usable only if the look-ahead has not passed the target, since the loop below can only go
    // forward.
    if (s.lookAheadOutput <= p && s.lookAheadStream) {
      std::swap(s.mainStream, s.lookAheadStream);
      // The drop count belongs to its stream and has to move with it, or lead-in would be played
      // or sound cut away.
      std::swap(s.mainDrop, s.lookAheadDrop);
      s.mainSourcePos = s.lookAheadSourcePos;
      at = s.lookAheadOutput;
      c->bufferValid = 0;
      // After the swap this slot holds the old output stream; its replacement starts again at the
      // first coded byte.
      CloseStream(&s.lookAheadStream);
      OpenStream(s, &s.lookAheadStream, c);
      s.lookAheadSourcePos = s.lookAheadOutput = 0;
    } else {
      CloseStream(&s.mainStream);
      OpenStream(s, &s.mainStream, c);
      Seek(c, c->dataPos, 0);
      s.mainSourcePos = 0;
      c->bufferValid = c->bufferPos = at = 0;
    }
  }
  while (at + c->bufferValid < p) {
    // Advanced before the run, because RunAcm measures what is left of a counted sound from
    // outputPos.
    at += c->bufferValid;
    c->bufferValid = c->bufferPos = 0;
    if (!s.mainStream || RunAcm(c) == -1) {
      // A target past the end is no error: outputPos stays where decoding ended and the buffer is
      // empty.
      c->bufferValid = 0;
      return 0;
    }
  }
  c->bufferPos += p - at;
  c->bufferValid -= p - at;
  at = p;
  return 0;
}

// Exact for a counted sound; otherwise the codec's own figure for the coded size, or 0 when there
// is no stream or it gives none.
int64_t GetDestSizeAcm(SoundConvContext* c) {
  AcmState& s = StateOf(c);
  if (s.totalSamples != -1) return s.totalSamples * c->format.blockAlign;
  DWORD bytes = 0;
  if (!s.mainStream || Acm.acmStreamSize(s.mainStream, static_cast<DWORD>(c->dataSize), &bytes, ACM_STREAMSIZEF_SOURCE) != 0) {
    return 0;
  }
  return bytes;
}

}  // namespace

int SoundConvWin_InitializePlatform() {
  if (Acm.module) return 0;
  Acm.module = LoadLibraryA("msacm32.dll");
  if (!Acm.module) return -1;
#define ZAZUZ_ACM_LOAD(name)                                                                          \
  Acm.name = reinterpret_cast<decltype(Acm.name)>(reinterpret_cast<void*>(GetProcAddress(Acm.module, #name))); \
  if (!Acm.name) return -1;
  ZAZUZ_ACM_ENTRIES(ZAZUZ_ACM_LOAD)
#undef ZAZUZ_ACM_LOAD
  return 0;
}

// Every ACM stream must be closed by now, as closing goes through this table. Zeroing it makes
// AcmLoaded false, so later ACM set-ups refuse instead of calling into the unloaded library.
int SoundConvWin_TerminatePlatform() {
  if (Acm.module) FreeLibrary(Acm.module);
  Acm = AcmEntryPoints{};
  return 0;
}

// Each flag bit leaves out one decoder: 0x18 skips both ACM set-ups and begins with DirectShow.
// When all refuse, the stream is put back to its start.
int SoundConvWin_Setup(SoundConvContext* c, const StreamFunctionSet*, FileStreamId, int disableFlags) {
  if (!(disableFlags & 0x08)) {
    if (SetupAcm(c) == 0) return 0;
    Seek(c, 0, 0);
  }
  // Both MP3 set-ups seek to the start themselves.
  if (!(disableFlags & 0x10) && SetupMp3(c) == 0) return 0;
  if (!(disableFlags & 0x20) && SoundConvWin_SetupDirectShowMP3(c) == 0) return 0;
  if (!(disableFlags & 0x40) && SoundConvWin_SetupMediaFoundation(c) == 0) return 0;
  Seek(c, 0, 0);
  return -1;
}

int SoundConvWin_Run(SoundConvContext* c) {
  switch (c->kind) {
    case SoundConvKind_Acm: return RunAcm(c);
    case SoundConvKind_DirectShowMp3: return SoundConvWin_RunDirectShowMp3(c);
    case SoundConvKind_MediaFoundation: return SoundConvWin_RunMediaFoundation(c);
    default: return -1;
  }
}

int SoundConvWin_SetSampleTime(SoundConvContext* c, int64_t sample) {
  switch (c->kind) {
    case SoundConvKind_Acm: return SetSampleTimeAcm(c, sample);
    case SoundConvKind_DirectShowMp3: return SoundConvWin_SetSampleTimeDirectShowMp3(c, sample);
    case SoundConvKind_MediaFoundation: return SoundConvWin_SetSampleTimeMediaFoundation(c, sample);
    default: return -1;
  }
}

int64_t SoundConvWin_GetDestSize(SoundConvContext* c) {
  switch (c->kind) {
    case SoundConvKind_Acm: return GetDestSizeAcm(c);
    case SoundConvKind_DirectShowMp3: return SoundConvWin_GetDestSizeDirectShowMp3(c);
    case SoundConvKind_MediaFoundation: return SoundConvWin_GetDestSizeMediaFoundation(c);
    default: return 0;
  }
}

// The kind decides whose state lies in decoderState, so each decoder releases only what it set up
// itself; a context without one of these kinds is left alone.
int SoundConvWin_Terminate(SoundConvContext* c) {
  switch (c->kind) {
    case SoundConvKind_Acm: ReleaseState(StateOf(c)); break;
    case SoundConvKind_DirectShowMp3: SoundConvWin_TerminateDirectShowMp3(c); break;
    case SoundConvKind_MediaFoundation: SoundConvWin_TerminateMediaFoundation(c); break;
    default: break;
  }
  return 0;
}
