#include "Windows/Media/SoundConvertMediaFoundationWin.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Sound/SoundConvert.h"
#include "Windows/DeviceWrappers.h"
#include "Windows/Media/SoundMFByteStreamWin.h"
#include "Windows/WinAPI.h"

int32_t MediaFoundationStarted = 0;

namespace {

constexpr DWORD kAudio = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);
constexpr uint32_t kSampleBufferStart = 4096;
constexpr int64_t kUnitsPerSecond = 10000000;

// The platform's reader may never come back from a damaged file: each call
// that waits on its pipeline runs on a thread of the decoder's own and is
// given up after a while. The decoder then cuts its byte stream from the
// library's stream and lets go; the thread frees the reader and itself
// whenever the call returns.
DWORD g_readerWaitMs = 10000;

struct ReaderWorker {
  volatile LONG references;  // the decoder's and the thread's
  volatile LONG state;       // 0 working, 1 done, 2 given up
  HANDLE wake, done, thread;
  void (*job)(ReaderWorker*);  // null: the thread ends
  // What the jobs work on and give back.
  D_SoundConvertMFByteStream* byteStream;  // a reference of the worker's own
  IMFSourceReader* reader;
  IMFMediaType* mediaType;
  IMFMediaType* requestType;
  int64_t position;  // 100-ns units
  bool decodedBySource;  // the source itself hands out PCM
  HRESULT result;
  DWORD flags;
  LONGLONG time;
  IMFSample* sample;
};

struct MediaFoundationState {
  ReaderWorker* worker;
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
  // Frames the platform's decoder hands out before the sound's first.
  int64_t leadFrames;
  // The worker's record holds the read made with the last seek.
  int32_t held;
};
static_assert(sizeof(MediaFoundationState) <= sizeof(SoundConvContext::decoderState), "the state fits the context");

MediaFoundationState& StateOf(SoundConvContext* c) { return *reinterpret_cast<MediaFoundationState*>(c->decoderState); }

bool Available(const WinAPIFunctions& t) {
  return t.MfplatModule && t.MfreadwriteModule && t.MFStartupFunc && t.MFCreateMediaTypeFunc &&
         t.MFCreateWaveFormatExFromMFMediaTypeFunc && t.MFCreateAttributesFunc && t.MFCreateAsyncResultFunc &&
         t.MFInvokeCallbackFunc && t.MFCreateSourceReaderFromByteStreamFunc && t.CoTaskMemFreeFunc;
}

void JobRelease(ReaderWorker* w) {
  ReleaseCom(w->sample);
  ReleaseCom(w->reader);
  ReleaseCom(w->mediaType);
  ReleaseCom(w->requestType);
  ReleaseCom(w->byteStream);
}

void DropWorker(ReaderWorker* w) {
  if (InterlockedDecrement(&w->references) != 0) return;
  CloseHandle(w->wake);
  CloseHandle(w->done);
  CloseHandle(w->thread);
  delete w;
}

DWORD WINAPI WorkerThread(void* data) {
  auto* w = static_cast<ReaderWorker*>(data);
  WinAPIFunctions& t = WinAPI_Table();
  const bool com = t.CoInitializeExFunc && SUCCEEDED(t.CoInitializeExFunc(nullptr, COINIT_MULTITHREADED));
  for (;;) {
    WaitForSingleObject(w->wake, INFINITE);
    void (*job)(ReaderWorker*) = w->job;
    if (!job) break;
    job(w);
    // Given up on: nobody waits for this call any more.
    if (InterlockedCompareExchange(&w->state, 1, 0) == 2) break;
    SetEvent(w->done);
  }
  JobRelease(w);
  if (com && t.CoUninitializeFunc) t.CoUninitializeFunc();
  DropWorker(w);
  return 0;
}

// A worker with its own reference to the byte stream, or null.
ReaderWorker* StartWorker(D_SoundConvertMFByteStream* byteStream) {
  // Outside the library's heap: a worker given up on lives as long as the
  // system's call, which may be as long as the process.
  auto* w = new (std::nothrow) ReaderWorker{};
  if (!w) return nullptr;
  w->references = 2;
  w->wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  w->done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  w->thread = w->wake && w->done ? CreateThread(nullptr, 0, WorkerThread, w, 0, nullptr) : nullptr;
  if (!w->thread) {
    if (w->wake) CloseHandle(w->wake);
    if (w->done) CloseHandle(w->done);
    delete w;
    return nullptr;
  }
  byteStream->AddRef();
  w->byteStream = byteStream;
  return w;
}

// Runs the job on the worker; false when it was given up on.
bool RunJob(ReaderWorker* w, void (*job)(ReaderWorker*)) {
  w->state = 0;
  w->job = job;
  SetEvent(w->wake);
  if (WaitForSingleObject(w->done, g_readerWaitMs) == WAIT_OBJECT_0) return true;
  if (InterlockedCompareExchange(&w->state, 2, 0) == 0) return false;
  // It finished as the wait ran out.
  WaitForSingleObject(w->done, INFINITE);
  return true;
}

// The worker given up on: the stream is cut before the state forgets it.
void GiveUp(MediaFoundationState& s) {
  Log_AddUTF16(L"Media Foundation のソースリーダーが応答しないため、デコードを中止しました\n");
  if (s.byteStream) s.byteStream->Detach();
  ReaderWorker* w = s.worker;
  s.worker = nullptr;
  if (w) DropWorker(w);
  ReleaseCom(s.byteStream);
}

// Lets go of the reader: at once when the worker answers (its thread is
// waited for, so that its memory is gone too), else when its call returns.
void StopWorker(MediaFoundationState& s) {
  s.held = 0;
  if (s.worker && !RunJob(s.worker, JobRelease)) return GiveUp(s);
  if (ReaderWorker* w = s.worker) {
    s.worker = nullptr;
    w->job = nullptr;
    SetEvent(w->wake);
    WaitForSingleObject(w->thread, g_readerWaitMs);
    DropWorker(w);
  }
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

bool ConvertType(ReaderWorker* w, TaskWave& wave) {
  wave.Free();
  return WinAPI_Table().MFCreateWaveFormatExFromMFMediaTypeFunc(w->mediaType, &wave.wave, &wave.size,
                                                                  MFWaveFormatExConvertFlag_Normal) == S_OK &&
         wave.wave;
}

// A reader on the byte stream asked for PCM from the first audio stream.
void JobOpen(ReaderWorker* w) {
  WinAPIFunctions& t = WinAPI_Table();
  w->result = E_FAIL;
  if (t.MFCreateSourceReaderFromByteStreamFunc(w->byteStream, nullptr, &w->reader) != S_OK || !w->reader) return;
  t.MFCreateMediaTypeFunc(&w->requestType);
  if (!w->requestType) return;
  w->requestType->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  w->requestType->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
  IMFMediaType* native = nullptr;
  GUID subtype = GUID_NULL;
  if (w->reader->GetNativeMediaType(kAudio, 0, &native) == S_OK && native) native->GetGUID(MF_MT_SUBTYPE, &subtype);
  ReleaseCom(native);
  w->decodedBySource = subtype == MFAudioFormat_PCM || subtype == MFAudioFormat_Float;
  if (w->reader->SetCurrentMediaType(kAudio, nullptr, w->requestType) != S_OK ||
      w->reader->GetCurrentMediaType(kAudio, &w->mediaType) != S_OK || w->reader->SetStreamSelection(kAudio, TRUE) != S_OK) {
    return;
  }
  w->result = S_OK;
}

void JobRead(ReaderWorker* w) {
  ReleaseCom(w->sample);
  w->flags = 0;
  w->time = 0;
  w->result = w->reader->ReadSample(kAudio, 0, nullptr, &w->flags, &w->time, &w->sample);
}

void SetPosition(IMFSourceReader* reader, int64_t units) {
  PROPVARIANT position{};
  position.vt = VT_I8;
  position.hVal.QuadPart = units;
  reader->SetCurrentPosition(GUID_NULL, position);
}

// The source carries a seek out on a queue of its own after the call has
// returned, and a source shut down meanwhile is left broken (Wine's frees
// what the seek still works on, and crashes). Its next sample comes only
// once the seek is done: it is read with the seek and kept for the next read.
void JobSeek(ReaderWorker* w) {
  SetPosition(w->reader, w->position);
  JobRead(w);
}

// What set-up and rebuild share: a byte stream over the context's stream,
// a worker with a reader on it, and that stream's format. A reader given
// up on leaves the state without one.
bool OpenReader(SoundConvContext* c, MediaFoundationState& s, uint64_t length, TaskWave& wave) {
  s.byteStream = SoundConvWin_CreateMFByteStream(&c->streamFunctions, c->stream, length);
  if (!s.byteStream) return false;
  s.byteStream->StartReadThread();
  s.worker = StartWorker(s.byteStream);
  if (!s.worker) return false;
  if (!RunJob(s.worker, JobOpen)) {
    GiveUp(s);
    return false;
  }
  return s.worker->result == S_OK && ConvertType(s.worker, wave);
}

// The next sample into the worker's record; false on a failure or when given up on.
bool ReadSample(MediaFoundationState& s) {
  if (!s.worker) return false;
  if (s.held) {
    s.held = 0;
    return s.worker->result == S_OK;
  }
  if (!RunJob(s.worker, JobRead)) {
    GiveUp(s);
    return false;
  }
  return s.worker->result == S_OK;
}

bool Seek(MediaFoundationState& s, int64_t units) {
  if (!s.worker) return false;
  s.worker->position = units;
  s.held = RunJob(s.worker, JobSeek);
  if (s.held) return true;
  GiveUp(s);
  return false;
}


int64_t FrameToUnits(SoundConvContext* c, int64_t frame) {
  return static_cast<int64_t>(static_cast<uint64_t>(frame) * kUnitsPerSecond / c->format.samplesPerSec);
}

// An ASF file whose source decodes its sound itself (Wine's, through
// GStreamer) hands out the WMA decoder's first frame, the overlap it has
// nothing to add to yet, ahead of the sound: the stamps start with it, and
// neither the file nor the reader states it. A reader that hands out the
// stream coded (the system's own) leads by nothing. Read before the reader
// has the stream.
bool IsAsf(SoundConvContext* c) {
  static constexpr unsigned char kAsfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                  0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  const StreamFunctionSet& f = c->streamFunctions;
  const int64_t at = f.Tell(c->stream);
  unsigned char head[sizeof kAsfHeader] = {};
  const bool asf = f.Seek(c->stream, 0, 0) == 0 && f.Read(head, 1, sizeof head, c->stream) == sizeof head &&
                   std::memcmp(head, kAsfHeader, sizeof head) == 0;
  f.Seek(c->stream, at, 0);
  return asf;
}

// The WMA frame: 2048 samples at 44.1 kHz and above, 1024 up to 22.05 kHz,
// 512 up to 16 kHz.
int64_t WmaFrameLength(uint32_t rate) { return rate <= 16000 ? 512 : rate <= 22050 ? 1024 : 2048; }

int Refuse(MediaFoundationState& s) {
  StopWorker(s);
  Memory_Free(s.sampleBuffer);
  s = MediaFoundationState{};
  return -1;
}

// A new reader at the current output position after a failed read.
bool Rebuild(SoundConvContext* c, MediaFoundationState& s) {
  StopWorker(s);
  const int64_t length = StreamLength(c);
  c->streamFunctions.Seek(c->stream, 0, 0);
  TaskWave wave;
  if (length < 0 || !OpenReader(c, s, static_cast<uint64_t>(length), wave)) {
    StopWorker(s);
    return false;
  }
  const int64_t frame = (c->outputPos + c->bufferValid) / c->format.blockAlign;
  s.resumeFrame = frame + s.leadFrames;
  return Seek(s, FrameToUnits(c, frame));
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
  const bool asf = IsAsf(c);
  const int64_t at = c->streamFunctions.Tell(c->stream);
  const int64_t length = StreamLength(c);
  c->streamFunctions.Seek(c->stream, at, 0);
  if (length < 0) return -1;
  if (!MediaFoundationStarted) {
    MediaFoundationStarted = 1;
    if (t.MFStartupFunc(0x20070, MFSTARTUP_FULL) != S_OK) return -1;
  }
  TaskWave wave;
  if (!OpenReader(c, s, static_cast<uint64_t>(length), wave)) return Refuse(s);
  ReaderWorker* worker = s.worker;
  // A stream whose first read finds no sample holds nothing to play.
  if (!ReadSample(s) || !worker->sample) return Refuse(s);
  if (worker->flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) {
    ReleaseCom(worker->mediaType);
    if (worker->reader->GetCurrentMediaType(kAudio, &worker->mediaType) != S_OK || !ConvertType(worker, wave)) {
      return Refuse(s);
    }
  }
  ReleaseCom(worker->sample);
  if (!Seek(s, 0)) return Refuse(s);
  PROPVARIANT value{};
  if (worker->reader->GetPresentationAttribute(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE), MF_PD_DURATION,
                                               &value) != S_OK) {
    return Refuse(s);
  }
  s.duration = static_cast<int64_t>(value.uhVal.QuadPart);
  if (t.PropVariantClearFunc) t.PropVariantClearFunc(&value);
  const WAVEFORMATEX& w = *wave.wave;
  const uint32_t blockAlign = w.wBitsPerSample / 8 * w.nChannels;
  // A format without whole bytes per frame cannot be handed out.
  if (blockAlign == 0 || blockAlign > 0xFFFF || w.nSamplesPerSec == 0 || s.duration < 0) return Refuse(s);
  s.sampleBufferSize = kSampleBufferStart;
  s.sampleBuffer = static_cast<unsigned char*>(Memory_Alloc(kSampleBufferStart, __FILE__, __LINE__));
  if (!s.sampleBuffer) return Refuse(s);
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
  // The lead is dropped as after a seek to the start.
  s.leadFrames = asf && worker->decodedBySource ? WmaFrameLength(w.nSamplesPerSec) : 0;
  if (s.leadFrames > 0) s.resumeFrame = s.leadFrames;
  return 0;
}

int SoundConvWin_RunMediaFoundation(SoundConvContext* c) {
  MediaFoundationState& s = StateOf(c);
  const uint32_t block = c->format.blockAlign;
  // Whole frames only; a part of one waits for the rest in the next sample.
  while (s.sampleBufferValid - s.sampleBufferPos < block) {
    if (!s.worker || s.ended) return -1;
    if (!ReadSample(s) && (!s.worker || !Rebuild(c, s) || !ReadSample(s))) return -1;
    ReaderWorker* worker = s.worker;
    if (worker->flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) {
      ReleaseCom(worker->sample);
      continue;
    }
    // A last sample may come with the end (Wine sends it so): it is kept,
    // and the next step reports the end.
    if (worker->flags & MF_SOURCE_READERF_ENDOFSTREAM) s.ended = 1;
    IMFSample* sample = worker->sample;
    worker->sample = nullptr;
    if (!sample) return -1;
    // Plain play takes every sample whole: their stamps are rounded to
    // 100 ns and would not add up to the bytes before them. Only after a
    // seek are samples before the target dropped and the one holding it cut.
    uint32_t skip = 0;
    if (s.resumeFrame >= 0) {
      DWORD bytes = 0;
      sample->GetTotalLength(&bytes);
      int64_t first =
          (static_cast<int64_t>(worker->time) * c->format.samplesPerSec + kUnitsPerSecond / 2) / kUnitsPerSecond;
      const int64_t frames = bytes / block;
      // ASF stamps are in whole milliseconds, up to 44 frames early, and
      // the first sample after a seek is cut by them: every sample ends on
      // a whole WMA frame, which places it.
      if (s.leadFrames > 0) first = (first + frames + s.leadFrames / 2) / s.leadFrames * s.leadFrames - frames;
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
  // With a lead the reader goes a frame earlier: its cut of the first
  // sample goes by the stamps' whole milliseconds.
  if (s.worker) Seek(s, FrameToUnits(c, sample));
  s.sampleBufferPos = s.sampleBufferValid = 0;
  s.resumeFrame = sample + s.leadFrames;
  s.ended = 0;
  c->bufferValid = c->bufferPos = 0;
  c->outputPos = sample * c->format.blockAlign;
  return 0;
}

int64_t SoundConvWin_GetDestSizeMediaFoundation(SoundConvContext* c) {
  const MediaFoundationState& s = StateOf(c);
  // In whole seconds and the rest, so that no product leaves 64 bits; in
  // whole frames, as the sound is handed out.
  const uint64_t seconds = static_cast<uint64_t>(s.duration) / kUnitsPerSecond;
  const uint64_t rest = static_cast<uint64_t>(s.duration) % kUnitsPerSecond;
  const uint64_t frames = seconds * c->format.samplesPerSec + rest * c->format.samplesPerSec / kUnitsPerSecond;
  return static_cast<int64_t>(frames * c->format.blockAlign);
}

void SoundConvWin_SetMediaFoundationWait(uint32_t milliseconds) { g_readerWaitMs = milliseconds; }

int SoundConvWin_TerminateMediaFoundation(SoundConvContext* c) {
  MediaFoundationState& s = StateOf(c);
  StopWorker(s);
  Memory_Free(s.sampleBuffer);
  s = MediaFoundationState{};
  return 0;
}
