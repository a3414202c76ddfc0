#include "Windows/SoundConvertMediaFoundationWin.h"

#include <algorithm>
#include <cstring>

#include "Core/Memory.h"
#include "Sound/SoundConvert.h"
#include "Windows/DeviceWrappers.h"
#include "Windows/SoundMFByteStreamWin.h"
#include "Windows/WinAPI.h"

int32_t MediaFoundationStarted = 0;

namespace {

struct MediaFoundationState {
  IMFSourceReader* reader;
  IMFMediaType* mediaType;
  IMFMediaType* requestType;
  D_SoundConvertMFByteStream* byteStream;
  int64_t duration;  // 100-ns units
  uint32_t sampleBufferSize;
  unsigned char* sampleBuffer;
  uint32_t sampleBufferPos;
  uint32_t sampleBufferValid;
  // After a seek or a rebuild: the sample frame output resumes at, which
  // the first sample reaching it is cut to; -1 in plain play.
  int64_t resumeFrame;
  // The reader reported the end of the stream (with a last sample or not).
  int32_t ended;
};
static_assert(sizeof(MediaFoundationState) <= sizeof(SoundConvContext::decoderState), "the state fits the context");

MediaFoundationState& StateOf(SoundConvContext* c) { return *reinterpret_cast<MediaFoundationState*>(c->decoderState); }

constexpr DWORD kAudio = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);
constexpr uint32_t kSampleBufferStart = 4096;
constexpr int64_t kUnitsPerSecond = 10000000;

bool Available(const WinAPIFunctions& t) {
  return t.MfplatModule && t.MfreadwriteModule && t.MFStartupFunc && t.MFCreateMediaTypeFunc &&
         t.MFCreateWaveFormatExFromMFMediaTypeFunc && t.MFCreateAttributesFunc && t.MFCreateAsyncResultFunc &&
         t.MFInvokeCallbackFunc && t.MFCreateSourceReaderFromByteStreamFunc && t.CoTaskMemFreeFunc;
}

void ReleaseReader(MediaFoundationState& s) {
  ReleaseCom(s.reader);
  ReleaseCom(s.mediaType);
  ReleaseCom(s.requestType);
  ReleaseCom(s.byteStream);
}

int64_t StreamLength(SoundConvContext* c) {
  const StreamFunctionSet& f = c->streamFunctions;
  f.Seek(c->stream, 0, 2);
  return f.Tell(c->stream);
}

// A wave format record of Media Foundation's, freed with the scope.
struct TaskWave {
  WAVEFORMATEX* wave = nullptr;
  UINT32 size = 0;
  TaskWave() = default;
  TaskWave(const TaskWave&) = delete;
  TaskWave& operator=(const TaskWave&) = delete;
  ~TaskWave() { Free(); }
  void Free() {
    if (wave) WinAPI_Table().CoTaskMemFreeFunc(wave);
    wave = nullptr;
  }
};

bool ConvertType(MediaFoundationState& s, TaskWave& wave) {
  wave.Free();
  return WinAPI_Table().MFCreateWaveFormatExFromMFMediaTypeFunc(s.mediaType, &wave.wave, &wave.size,
                                                                  MFWaveFormatExConvertFlag_Normal) == S_OK &&
         wave.wave;
}

// What set-up and rebuild share: a byte stream over the context's stream,
// a reader on it asked for PCM from the first audio stream, and that
// stream's format.
bool OpenReader(SoundConvContext* c, MediaFoundationState& s, uint64_t length, TaskWave& wave) {
  WinAPIFunctions& t = WinAPI_Table();
  s.byteStream = SoundConvWin_CreateMFByteStream(&c->streamFunctions, c->stream, length);
  if (!s.byteStream) return false;
  s.byteStream->StartReadThread();
  if (t.MFCreateSourceReaderFromByteStreamFunc(s.byteStream, nullptr, &s.reader) != S_OK || !s.reader) return false;
  t.MFCreateMediaTypeFunc(&s.requestType);
  if (!s.requestType) return false;
  s.requestType->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  s.requestType->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
  if (s.reader->SetCurrentMediaType(kAudio, nullptr, s.requestType) != S_OK ||
      s.reader->GetCurrentMediaType(kAudio, &s.mediaType) != S_OK || s.reader->SetStreamSelection(kAudio, TRUE) != S_OK) {
    return false;
  }
  return ConvertType(s, wave);
}

void SetPosition(IMFSourceReader* reader, int64_t units) {
  PROPVARIANT position{};
  position.vt = VT_I8;
  position.hVal.QuadPart = units;
  reader->SetCurrentPosition(GUID_NULL, position);
}

int64_t FrameToUnits(SoundConvContext* c, int64_t frame) {
  return static_cast<int64_t>(static_cast<uint64_t>(frame) * kUnitsPerSecond / c->format.samplesPerSec);
}

int Refuse(MediaFoundationState& s, IMFSample* sample) {
  ReleaseCom(sample);
  ReleaseReader(s);
  Memory_Free(s.sampleBuffer);
  s = MediaFoundationState{};
  return -1;
}

// A new reader at the current output position after a failed read.
bool Rebuild(SoundConvContext* c, MediaFoundationState& s) {
  ReleaseReader(s);
  const int64_t length = StreamLength(c);
  c->streamFunctions.Seek(c->stream, 0, 0);
  TaskWave wave;
  if (length < 0 || !OpenReader(c, s, static_cast<uint64_t>(length), wave)) {
    ReleaseReader(s);
    return false;
  }
  s.resumeFrame = (c->outputPos + c->bufferValid) / c->format.blockAlign;
  SetPosition(s.reader, FrameToUnits(c, s.resumeFrame));
  return true;
}

// Appends the sample, from `skip` bytes in, to the part of a frame left in
// sampleBuffer (Wine's decoders do not always end a sample on a whole
// frame); false on a failure.
bool TakeSample(MediaFoundationState& s, IMFSample* sample, uint32_t skip) {
  IMFMediaBuffer* buffer = nullptr;
  if (sample->ConvertToContiguousBuffer(&buffer) != S_OK || !buffer) return false;
  BYTE* data = nullptr;
  DWORD length = 0;
  bool ok = buffer->Lock(&data, nullptr, &length) == S_OK;
  if (!ok) {
    buffer->Release();
    return false;
  }
  const uint32_t left = s.sampleBufferValid - s.sampleBufferPos;
  skip = std::min<uint32_t>(skip, length);
  const uint64_t total = uint64_t{left} + length - skip;
  if (length == 0 || total > Memory_MaxRequest - kSampleBufferStart) {
    ok = false;
  } else if (total > s.sampleBufferSize) {
    const uint32_t size = static_cast<uint32_t>(total) + kSampleBufferStart;
    auto* grown = static_cast<unsigned char*>(Memory_Alloc(size, __FILE__, __LINE__));
    if (grown && left) std::memcpy(grown, s.sampleBuffer + s.sampleBufferPos, left);
    Memory_Free(s.sampleBuffer);
    s.sampleBuffer = grown;
    s.sampleBufferSize = grown ? size : 0;
    ok = grown != nullptr;
  } else if (left) {
    std::memmove(s.sampleBuffer, s.sampleBuffer + s.sampleBufferPos, left);
  }
  if (ok) {
    std::memcpy(s.sampleBuffer + left, data + skip, length - skip);
    s.sampleBufferPos = 0;
    s.sampleBufferValid = static_cast<uint32_t>(total);
  } else {
    s.sampleBufferPos = s.sampleBufferValid = 0;
  }
  if (buffer->Unlock() != S_OK) ok = false;
  buffer->Release();
  return ok;
}

}  // namespace

int SoundConvWin_SetupMediaFoundation(SoundConvContext* c) {
  WinAPIFunctions& t = WinAPI_Table();
  MediaFoundationState& s = StateOf(c);
  s = MediaFoundationState{};
  s.resumeFrame = -1;
  if (!Available(t)) return -1;
  // Media Foundation reads on from where the earlier decoders left the stream.
  const int64_t at = c->streamFunctions.Tell(c->stream);
  const int64_t length = StreamLength(c);
  c->streamFunctions.Seek(c->stream, at, 0);
  if (length < 0) return -1;
  if (!MediaFoundationStarted) {
    MediaFoundationStarted = 1;
    if (t.MFStartupFunc(0x20070, MFSTARTUP_FULL) != S_OK) return -1;
  }
  TaskWave wave;
  IMFSample* sample = nullptr;
  if (!OpenReader(c, s, static_cast<uint64_t>(length), wave)) return Refuse(s, sample);
  DWORD flags = 0;
  LONGLONG time = 0;
  // A stream whose first read finds no sample holds nothing to play.
  if (s.reader->ReadSample(kAudio, 0, nullptr, &flags, &time, &sample) != S_OK || !sample) return Refuse(s, sample);
  if (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) {
    ReleaseCom(s.mediaType);
    if (s.reader->GetCurrentMediaType(kAudio, &s.mediaType) != S_OK || !ConvertType(s, wave)) return Refuse(s, sample);
  }
  SetPosition(s.reader, 0);
  PROPVARIANT value{};
  if (s.reader->GetPresentationAttribute(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE), MF_PD_DURATION, &value) !=
      S_OK) {
    return Refuse(s, sample);
  }
  s.duration = static_cast<int64_t>(value.uhVal.QuadPart);
  if (t.PropVariantClearFunc) t.PropVariantClearFunc(&value);
  const WAVEFORMATEX& w = *wave.wave;
  const uint32_t blockAlign = w.wBitsPerSample / 8 * w.nChannels;
  // A format without whole bytes per frame cannot be handed out.
  if (blockAlign == 0 || blockAlign > 0xFFFF || w.nSamplesPerSec == 0 || s.duration < 0) return Refuse(s, sample);
  s.sampleBufferSize = kSampleBufferStart;
  s.sampleBuffer = static_cast<unsigned char*>(Memory_Alloc(kSampleBufferStart, __FILE__, __LINE__));
  if (!s.sampleBuffer) return Refuse(s, sample);
  c->format = SoundWaveFormat{};
  c->format.formatTag = WAVE_FORMAT_PCM;
  c->format.channels = w.nChannels;
  c->format.samplesPerSec = w.nSamplesPerSec;
  c->format.bitsPerSample = w.wBitsPerSample;
  c->format.blockAlign = static_cast<uint16_t>(blockAlign);
  c->format.avgBytesPerSec = blockAlign * w.nSamplesPerSec;
  c->bufferSize = blockAlign * ((blockAlign + 4095) / blockAlign);
  c->dataSize = SoundConvWin_GetDestSizeMediaFoundation(c);
  c->kind = SoundConvKind_MediaFoundation;
  ReleaseCom(sample);
  return 0;
}

int SoundConvWin_RunMediaFoundation(SoundConvContext* c) {
  MediaFoundationState& s = StateOf(c);
  const uint32_t block = c->format.blockAlign;
  // Whole frames only; a part of one waits for the rest in the next sample.
  while (s.sampleBufferValid - s.sampleBufferPos < block) {
    if (!s.reader || s.ended) return -1;
    IMFSample* sample = nullptr;
    DWORD flags = 0;
    LONGLONG time = 0;
    if (s.reader->ReadSample(kAudio, 0, nullptr, &flags, &time, &sample) != S_OK) {
      ReleaseCom(sample);
      if (!Rebuild(c, s) || s.reader->ReadSample(kAudio, 0, nullptr, &flags, &time, &sample) != S_OK) {
        ReleaseCom(sample);
        return -1;
      }
    }
    if (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) {
      ReleaseCom(sample);
      continue;
    }
    // A last sample may come with the end (Wine sends it so): it is kept,
    // and the next step reports the end.
    if (flags & MF_SOURCE_READERF_ENDOFSTREAM) s.ended = 1;
    if (!sample) return -1;
    // Plain play takes every sample whole: their stamps are rounded to
    // 100 ns and would not add up to the bytes before them. Only after a
    // seek are samples before the target dropped and the one holding it cut.
    uint32_t skip = 0;
    if (s.resumeFrame >= 0) {
      DWORD bytes = 0;
      sample->GetTotalLength(&bytes);
      const int64_t first = (static_cast<int64_t>(time) * c->format.samplesPerSec + kUnitsPerSecond / 2) / kUnitsPerSecond;
      const int64_t frames = bytes / block;
      if (first + frames <= s.resumeFrame) {
        ReleaseCom(sample);
        continue;
      }
      skip = static_cast<uint32_t>(std::max<int64_t>(0, s.resumeFrame - first) * block);
      s.resumeFrame = -1;
    }
    const bool taken = TakeSample(s, sample, skip);
    sample->Release();
    if (!taken) return -1;
  }
  const uint32_t n = std::min<uint32_t>(s.sampleBufferValid - s.sampleBufferPos, static_cast<uint32_t>(c->bufferSize)) /
                     block * block;
  std::memcpy(c->buffer, s.sampleBuffer + s.sampleBufferPos, n);
  s.sampleBufferPos += n;
  c->bufferValid = n;
  return 0;
}

int SoundConvWin_SetSampleTimeMediaFoundation(SoundConvContext* c, int64_t sample) {
  MediaFoundationState& s = StateOf(c);
  if (s.reader) SetPosition(s.reader, FrameToUnits(c, sample));
  s.sampleBufferPos = s.sampleBufferValid = 0;
  s.resumeFrame = sample;
  s.ended = 0;
  c->bufferValid = c->bufferPos = 0;
  c->outputPos = sample * c->format.blockAlign;
  return 0;
}

int64_t SoundConvWin_GetDestSizeMediaFoundation(SoundConvContext* c) {
  const MediaFoundationState& s = StateOf(c);
  // In whole seconds and the rest, so that no product leaves 64 bits.
  const uint64_t seconds = static_cast<uint64_t>(s.duration) / kUnitsPerSecond;
  const uint64_t rest = static_cast<uint64_t>(s.duration) % kUnitsPerSecond;
  return static_cast<int64_t>(seconds * c->format.avgBytesPerSec + rest * c->format.avgBytesPerSec / kUnitsPerSecond);
}

int SoundConvWin_TerminateMediaFoundation(SoundConvContext* c) {
  MediaFoundationState& s = StateOf(c);
  ReleaseReader(s);
  Memory_Free(s.sampleBuffer);
  s = MediaFoundationState{};
  return 0;
}
