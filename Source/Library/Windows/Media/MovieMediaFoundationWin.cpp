#include "Windows/Media/MovieMediaFoundationWin.h"

#include <mferror.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "Core/BaseFunc.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Graphics/GraphicsMovie.h"
#include "Movie/Movie.h"
#include "Movie/MovieOggDecoder.h"
#include "Sound/Sound.h"
#include "Windows/DeviceWrappers.h"
#include "Windows/FileWin.h"
#include "Windows/Media/MovieWinEntry.h"
#include "Windows/Media/SoundConvertMediaFoundationWin.h"
#include "Windows/SystemWin.h"

namespace {

// Starts Media Foundation once per process, shared with the sound decoder.
int StartMediaFoundation() {
  if (MediaFoundationStarted) return 0;
  // Set first: a failed start is not tried again.
  MediaFoundationStarted = 1;
  if (WinAPI_FunctionTable.MFStartupFunc(MF_VERSION, MFSTARTUP_FULL) == S_OK) return 0;
  Log_AddWide(L"MFStartup Error\n");
  return -1;
}

constexpr int kMaxFrameSide = 16384;

int64_t Now() { return static_cast<int64_t>(Time_GetNowMicroSeconds()); }

int64_t TimeOfFrame(const MovieWinEntry* p, int32_t frame) {
  return int64_t{frame} * p->rateDenominator * 1000000 / p->rateNumerator;
}

bool IsLooping(const MovieWinEntry* p) { return (p->movie->playType & 2) != 0; }

bool SetPosition(MovieWinEntry* p, int64_t position) {
  PROPVARIANT value;
  PropVariantInit(&value);
  value.vt = VT_I8;
  value.hVal.QuadPart = position;
  if (p->sourceReader->SetCurrentPosition(GUID_NULL, value) != S_OK) return false;
  p->mfSeekPosition = position;
  return true;
}

// Where the planes of an IYUV buffer of `length` bytes lie: the platform
// pads planes to one of these alignments.
struct PlaneLayout {
  uint32_t yPitch, yRows, chromaPitch, chromaRows;
};

bool FindLayout(const MovieWinEntry* p, DWORD length, PlaneLayout* out) {
  const uint32_t w = static_cast<uint32_t>(p->mfWidth), h = static_cast<uint32_t>(p->mfHeight);
  const uint32_t cw = w >> 1, ch = h >> 1;
  auto align = [](uint32_t x, uint32_t n) { return (x + n - 1) & ~(n - 1); };
  const PlaneLayout candidates[] = {
      {align(w, 16), align(h, 32), align(cw, 8), align(ch, 16)},
      {align(w, 16), align(h, 16), align(cw, 8), align(ch, 8)},
      {align(w, 8), align(h, 8), align(cw, 4), align(ch, 4)},
      {align(w, 4), align(h, 4), align(cw, 2), align(ch, 2)},
      {align(w, 2), align(h, 2), cw, ch},
  };
  for (const PlaneLayout& c : candidates)
    if (uint64_t{c.yPitch} * c.yRows + 2 * uint64_t{c.chromaPitch} * c.chromaRows <= length) {
      *out = c;
      return true;
    }
  return false;
}

// Copies the luma plane and interleaves the two chroma planes.
bool CopyPlanes(MovieWinEntry* p, IMFSample* sample) {
  IMFMediaBuffer* buffer = nullptr;
  if (FAILED(sample->GetBufferByIndex(0, &buffer))) return false;
  BYTE* data = nullptr;
  DWORD maximum = 0, length = 0;
  bool ok = SUCCEEDED(buffer->Lock(&data, &maximum, &length));
  if (ok) {
    PlaneLayout l;
    ok = FindLayout(p, length, &l);
    if (ok) {
      if (l.yPitch == static_cast<uint32_t>(p->yPitch)) {
        std::memcpy(p->yBuffer, data, static_cast<size_t>(p->yPitch) * p->mfHeight);
      } else {
        for (int row = 0; row < p->yHeight; ++row)
          std::memcpy(p->yBuffer + static_cast<size_t>(row) * p->yPitch, data + size_t{l.yPitch} * row,
                      static_cast<size_t>(p->yWidth));
      }
      const BYTE* u = data + size_t{l.yPitch} * l.yRows;
      const BYTE* v = u + size_t{l.chromaPitch} * l.chromaRows;
      for (int row = 0; row < p->uvHeight; ++row) {
        uint8_t* out = p->uvBuffer + static_cast<size_t>(row) * p->uvPitch;
        const size_t in = size_t{l.chromaPitch} * row;
        for (int column = 0; column < p->uvWidth; ++column) {
          out[2 * column] = u[in + column];
          out[2 * column + 1] = v[in + column];
        }
      }
    }
    if (FAILED(buffer->Unlock())) ok = false;
  }
  buffer->Release();
  return ok;
}

// Reads up to the target frame (samples before it are dropped) and brings
// the wanted form up to date. -1 when no frame could be taken: the image
// and the planes keep the last one.
int Decode(MovieWinEntry* p, int asyncContext = 0) {
  const bool planes = MovieWin_WantsPlanes(p);
  if (planes ? p->planesReadyFlag : p->rgbReadyFlag) return 0;
  while (p->decodedFrame < p->targetFrame) {
    DWORD flags = 0;
    LONGLONG time = 0;
    IMFSample* sample = nullptr;
    if (FAILED(p->sourceReader->ReadSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, nullptr, &flags, &time, &sample)))
      return -1;
    // The type changed: the frame comes with the next read.
    if (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) {
      ReleaseCom(sample);
      continue;
    }
    const bool firstAfterSeek = p->decodedFrame < 0;
    if ((flags & MF_SOURCE_READERF_ENDOFSTREAM) || !sample) {
      ReleaseCom(sample);
      // The platform's MPEG-PS reader may end at once after a seek into
      // the stream: from a second earlier, it reads.
      if (firstAfterSeek && p->mfSeekPosition > 0 && SetPosition(p, std::max<int64_t>(0, p->mfSeekPosition - 10000000)))
        continue;
      return -1;
    }
    // Frames count from the first stamp.
    if (p->mfStartTime < 0) p->mfStartTime = time;
    p->lastSampleTime = time;
    p->decodedFrame =
        MovieMF_FrameOfSample(time - p->mfStartTime, p->frameTime, p->rateNumerator, p->rateDenominator);
    // A seek that landed past its frame (on a later key frame): back by
    // twice the overshoot and a second more, and read up to the frame.
    if (firstAfterSeek && p->decodedFrame > p->targetFrame && p->mfSeekPosition > 0) {
      sample->Release();
      const int64_t overshoot = time - p->mfStartTime - TimeOfFrame(p, p->targetFrame) * 10;
      if (!SetPosition(p, std::max<int64_t>(0, p->mfSeekPosition - 2 * overshoot - 10000000))) return -1;
      p->decodedFrame = -1;
      continue;
    }
    const bool wanted = p->decodedFrame >= p->targetFrame;
    const bool copied = wanted && CopyPlanes(p, sample);
    sample->Release();
    if (wanted && !copied) return -1;
  }
  if (planes) {
    MovieHandleEntry* movie = p->movie;
    if (Graphics_Image_UploadMoviePlane(&movie->yPlaneGraph, 1, p->yWidth, p->yHeight, p->yPitch, p->yBuffer,
                                        asyncContext) != 0 ||
        Graphics_Image_UploadMoviePlane(&movie->uvPlaneGraph, 2, p->uvWidth, p->uvHeight, p->uvPitch, p->uvBuffer,
                                        asyncContext) != 0)
      return -1;
    p->planesReadyFlag = 1;
    return 0;
  }
  Theora_ConvertToRGB({p->yBuffer, p->uvBuffer, p->yWidth, p->yHeight, p->yPitch, p->uvWidth, p->uvHeight, p->uvPitch},
                      &p->baseImage);
  p->rgbReadyFlag = 1;
  return 0;
}

// The stamp of the next sample the reader gives, -1 at the end or on an
// error (a sample of a changed type is read again).
int64_t NextStamp(MovieWinEntry* p) {
  for (;;) {
    DWORD flags = 0;
    LONGLONG time = 0;
    IMFSample* sample = nullptr;
    if (FAILED(p->sourceReader->ReadSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, nullptr, &flags, &time, &sample)))
      return -1;
    const bool taken = sample && !(flags & (MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED | MF_SOURCE_READERF_ENDOFSTREAM));
    ReleaseCom(sample);
    if (flags & MF_SOURCE_READERF_ENDOFSTREAM) return -1;
    if (taken) return time;
  }
}

// The stamp of the last sample, read from near the stated end (an MPEG
// program stream's reader may end at once after a seek close to the end:
// then from further back). -1 when none came.
int64_t LastStamp(MovieWinEntry* p) {
  for (int64_t back : {int64_t{10000000}, int64_t{30000000}}) {
    if (!SetPosition(p, std::max<int64_t>(0, p->stopTime - back))) continue;
    int64_t last = -1;
    // Bounded: a file stated far shorter than it runs is not decoded whole.
    for (int64_t stamp; last <= p->stopTime + back && (stamp = NextStamp(p)) >= 0;) last = std::max(last, stamp);
    if (last >= 0) return last;
  }
  return -1;
}

// Some sources state another rate than their samples keep (an ASF file at
// 30 frames a second is stated at 25): the first samples' stamps decide.
// The frames run to the last sample's (an MPEG program stream is stated
// shorter than its samples run, an ASF file longer). The reader goes back
// to the start for the first frame.
void MeasureSamples(MovieWinEntry* p) {
  constexpr int kSamples = 16;  // ASF stamps in whole milliseconds need half a second
  int64_t stamps[kSamples];
  int count = 0;
  for (int64_t stamp; count < kSamples && (stamp = NextStamp(p)) >= 0;) stamps[count++] = stamp;
  MovieWin_RateOfStamps(stamps, count, &p->rateNumerator, &p->rateDenominator);
  p->mfTotalFrames = MovieMF_FrameCount(p->stopTime, p->rateNumerator, p->rateDenominator);
  const int64_t last = count > 0 && p->rateNumerator ? LastStamp(p) : -1;
  if (last >= 0 && last >= stamps[0]) {
    const int64_t frameTime = int64_t{10000000} * p->rateDenominator / p->rateNumerator;
    p->mfTotalFrames = MovieMF_FrameOfSample(last - stamps[0], frameTime, p->rateNumerator, p->rateDenominator) + 1;
  }
  SetPosition(p, 0);
}

int AdvanceFrames(MovieWinEntry* p, int32_t count) {
  if (count <= 0) return 0;
  p->targetFrame += count;
  if (p->decodedFrame < p->targetFrame) {
    p->rgbReadyFlag = p->planesReadyFlag = 0;
    Decode(p);
  }
  return 0;
}

// How far a looping soundtrack may drift from the picture before the wrap
// brings the two together (microseconds).
constexpr int64_t kSoundDriftBound = 50000;

// A looping movie's soundtrack about as long as the picture (or longer)
// loops by itself: restarted at the wrap, it would stay silent from its end
// until the update that finds the wrap, which a late frame delays. A
// shorter one is played once per pass and restarted at each wrap.
bool SoundLoops(const MovieWinEntry* p) {
  return IsLooping(p) && p->mfSoundHandle != -1 &&
         Sound_GetTotalTime(p->mfSoundHandle) * 1000 >= TimeOfFrame(p, p->mfTotalFrames) - kSoundDriftBound;
}

int SoundPlayType(const MovieWinEntry* p) { return SoundLoops(p) ? 3 : 1; }

// The soundtrack's distance from the picture's clock, around its loop.
int64_t SoundDrift(const MovieWinEntry* p) {
  const int64_t length = Sound_GetTotalTime(p->mfSoundHandle) * 1000;
  const int64_t at = Sound_GetCurrentTime(p->mfSoundHandle) * 1000;
  if (length <= 0 || at < 0) return INT64_MAX;
  const int64_t apart = ((at - p->mfPlayTime) % length + length) % length;
  return std::min(apart, length - apart);
}

void SeekSound(MovieWinEntry* p) {
  const int playing = p->movie->playFlag;
  if (playing) Sound_Stop(p->mfSoundHandle);
  Sound_SetCurrentTime(p->mfPlayTime / 1000, p->mfSoundHandle);
  if (playing) Sound_Play(p->mfSoundHandle, SoundPlayType(p), 0);
}

// Positions the reader (100 ns) and moves the clock to `frame`.
bool SeekPicture(MovieWinEntry* p, int32_t frame, int64_t position) {
  if (!SetPosition(p, position)) return false;
  p->targetFrame = frame;
  p->mfPlayTime = TimeOfFrame(p, frame);
  p->lastSampleTime = -1;
  p->decodedFrame = -1;
  p->rgbReadyFlag = p->planesReadyFlag = 0;
  return true;
}

int64_t PositionOfFrame(const MovieWinEntry* p, int32_t frame) {
  return static_cast<int64_t>(static_cast<uint64_t>(int64_t{frame} * p->rateDenominator * 10000000) /
                              p->rateNumerator);
}

// Moves the picture and the soundtrack to `frame`.
int SeekTo(MovieWinEntry* p, int32_t frame, int64_t position) {
  if (!SeekPicture(p, frame, position)) return -1;
  SeekSound(p);
  return 0;
}

int SeekFrame(MovieWinEntry* p, int32_t frame) {
  if (frame < 0 || frame >= p->mfTotalFrames) return -1;
  return SeekTo(p, frame, PositionOfFrame(p, frame));
}

// A looping movie's wrap to `frame`, `within` microseconds into it. A
// soundtrack that loops by itself has wrapped already and plays on; the
// clock keeps its place within the frame so that the two do not part by a
// fraction of a frame at every pass. When the sound has drifted (a starved
// output plays late), the picture goes to the sound rather than the sound
// to the picture: moving a playing sound stops it while its stream fills
// again, which is heard as a gap.
int Wrap(MovieWinEntry* p, int32_t frame, int64_t within) {
  if (!SoundLoops(p)) return SeekFrame(p, frame);
  int64_t time = TimeOfFrame(p, frame) + within;
  p->mfPlayTime = time;
  const int64_t heard = Sound_GetCurrentTime(p->mfSoundHandle) * 1000;
  if (heard >= 0 && SoundDrift(p) > kSoundDriftBound) {
    time = heard;
    frame = std::min(MovieMF_FrameOfTime(heard, p->rateNumerator, p->rateDenominator), p->mfTotalFrames - 1);
  }
  if (!SeekPicture(p, frame, PositionOfFrame(p, frame))) return -1;
  p->mfPlayTime = time;
  return 0;
}

// The platform's reader may never return from a damaged file: it is made on
// a thread of its own and given up after a while. Whichever side finishes
// last frees the request (and a reader that came too late, then the
// temporary copy of a request given up, which its reader held).
constexpr DWORD kCreateReaderWaitMs = 10000;

struct ReaderRequest {
  volatile LONG references;
  HANDLE done;
  IMFSourceReader* reader;
  HRESULT result;
  int32_t temporary;
  int32_t abandoned;
  wchar_t path[kMoviePathUnits];
};

void DropRequest(ReaderRequest* r) {
  if (InterlockedDecrement(&r->references) != 0) return;
  ReleaseCom(r->reader);
  if (r->abandoned && r->temporary) FileWin_DeleteFile(r->path);
  WinAPI_FunctionTable.CloseHandleFunc(r->done);
  Memory_Free(r);
}

DWORD WINAPI CreateReaderThread(void* data) {
  auto* r = static_cast<ReaderRequest*>(data);
  WinAPIFunctions& t = WinAPI_FunctionTable;
  const bool com = t.CoInitializeExFunc && SUCCEEDED(t.CoInitializeExFunc(nullptr, COINIT_MULTITHREADED));
  r->result = t.MFCreateSourceReaderFromURLFunc(r->path, nullptr, &r->reader);
  if (FAILED(r->result)) r->reader = nullptr;
  if (com && t.CoUninitializeFunc) t.CoUninitializeFunc();
  t.SetEventFunc(r->done);
  DropRequest(r);
  return 0;
}

// `refusedName` tells a file whose name the platform has no reader for from
// one refused for its content or given up on. A temporary copy given up on
// is the request's to delete: its thread may still hold it.
IMFSourceReader* CreateReader(MovieWinEntry* p, bool& refusedName) {
  WinAPIFunctions& t = WinAPI_Table();
  refusedName = false;
  auto* r = static_cast<ReaderRequest*>(Memory_AllocZero(sizeof(ReaderRequest), __FILE__, __LINE__));
  if (!r) return nullptr;
  std::wcscpy(r->path, p->filePath);
  r->temporary = p->tempFileFlag;
  r->references = 2;
  r->done = t.CreateEventAFunc(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = r->done ? t.CreateThreadFunc(nullptr, 0, CreateReaderThread, r, 0, nullptr) : nullptr;
  if (!thread) {
    if (r->done) t.CloseHandleFunc(r->done);
    Memory_Free(r);
    return nullptr;
  }
  t.CloseHandleFunc(thread);
  IMFSourceReader* reader = nullptr;
  if (t.WaitForSingleObjectFunc(r->done, kCreateReaderWaitMs) == WAIT_OBJECT_0) {
    reader = r->reader;
    r->reader = nullptr;
    refusedName = r->result == MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
  } else {
    // Kept until the request deletes it, the name is not handed out again.
    r->abandoned = 1;
    p->tempFileFlag = 0;
  }
  DropRequest(r);
  return reader;
}

void FreeBuffers(MovieWinEntry* p) {
  for (uint8_t** buffer : {&p->xrgbBuffer, &p->yBuffer, &p->uvBuffer}) {
    Memory_Free(*buffer);
    *buffer = nullptr;
  }
  p->baseImage.Pixels = nullptr;
}

int Fail(MovieWinEntry* p) {
  MovieMF_Release(p);
  MovieWin_DeleteTempFile(p);
  return -1;
}

}  // namespace

int32_t MovieMF_FrameOfSample(int64_t time, int64_t frameTime, uint32_t rateNumerator, uint32_t rateDenominator) {
  const int64_t shifted = time + frameTime / 4;
  if (shifted <= 0 || rateDenominator == 0) return 0;
  const uint64_t rate = (uint64_t{rateNumerator} << 12) / rateDenominator;
  return static_cast<int32_t>(BaseFunc_MulDiv128(static_cast<uint64_t>(shifted), rate, 40960000000ull));
}

int32_t MovieMF_FrameOfTime(int64_t microSeconds, uint32_t rateNumerator, uint32_t rateDenominator) {
  if (microSeconds <= 0 || rateDenominator == 0) return 0;
  const uint64_t rate = (uint64_t{rateNumerator} << 16) / rateDenominator;
  return static_cast<int32_t>(BaseFunc_MulDiv128(static_cast<uint64_t>(microSeconds), rate, 65536000000ull));
}

int32_t MovieMF_FrameCount(int64_t duration, uint32_t rateNumerator, uint32_t rateDenominator) {
  if (duration <= 0 || rateDenominator == 0) return 0;
  return static_cast<int32_t>(BaseFunc_MulDiv128(static_cast<uint64_t>(duration), rateNumerator,
                                                 uint64_t{rateDenominator} * 10000000));
}

void MovieMF_Shutdown() {
  WinAPIFunctions& t = WinAPI_Table();
  if (!MediaFoundationStarted) return;
  MediaFoundationStarted = 0;
  if (t.MFShutdownFunc) t.MFShutdownFunc();
}

int MovieMF_Open(MovieWinEntry* p, const wchar_t* path, int* width, int* height, int asyncContext) {
  WinAPIFunctions& t = WinAPI_Table();
  p->lastSampleTime = -1;
  p->decodedFrame = -1;
  p->mfStartTime = -1;
  if (!t.MfplatModule || !t.MfreadwriteModule || !t.MFStartupFunc || !t.MFCreateSourceReaderFromURLFunc ||
      !t.MFCreateMediaTypeFunc || StartMediaFoundation() != 0)
    return -1;
  if (MovieWin_PreparePath(p, path, false, false) != 0) return -1;
  bool refusedName = false;
  p->sourceReader = CreateReader(p, refusedName);
  // A plain file refused by its name (Wine's takes none without an
  // extension) is tried once more from a copy without its extension. One
  // refused for its content or hung on is not: the platform may hang on
  // the copy of a damaged file too.
  if (!p->sourceReader && refusedName && !p->tempFileFlag && MovieWin_PreparePath(p, path, true, false) == 0)
    p->sourceReader = CreateReader(p, refusedName);
  if (!p->sourceReader) return Fail(p);
  IMFSourceReader* reader = p->sourceReader;
  if (reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, &p->currentMediaType) != S_OK)
    return Fail(p);
  UINT64 size = 0, rate = 0, aspect = 0;
  if (p->currentMediaType->GetUINT64(MF_MT_FRAME_SIZE, &size) != S_OK ||
      p->currentMediaType->GetUINT64(MF_MT_FRAME_RATE, &rate) != S_OK)
    return Fail(p);
  // Many sources state no pixel aspect: square pixels then.
  if (p->currentMediaType->GetUINT64(MF_MT_PIXEL_ASPECT_RATIO, &aspect) != S_OK) aspect = uint64_t{1} << 32 | 1;
  p->mfWidth = static_cast<int32_t>(size >> 32);
  p->mfHeight = static_cast<int32_t>(size & 0xFFFFFFFF);
  p->rateNumerator = static_cast<uint32_t>(rate >> 32);
  p->rateDenominator = static_cast<uint32_t>(rate);
  p->aspectNumerator = static_cast<uint32_t>(aspect >> 32);
  p->aspectDenominator = static_cast<uint32_t>(aspect);
  if (p->mfWidth <= 0 || p->mfHeight <= 0 || p->mfWidth > kMaxFrameSide || p->mfHeight > kMaxFrameSide)
    return Fail(p);

  PROPVARIANT duration;
  PropVariantInit(&duration);
  if (reader->GetPresentationAttribute(MF_SOURCE_READER_MEDIASOURCE, MF_PD_DURATION, &duration) != S_OK)
    return Fail(p);
  p->stopTime = static_cast<int64_t>(duration.uhVal.QuadPart);
  if (t.PropVariantClearFunc) t.PropVariantClearFunc(&duration);
  if (t.MFCreateMediaTypeFunc(&p->outputMediaType) != S_OK) return Fail(p);
  IMFMediaType* out = p->outputMediaType;
  out->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  out->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_IYUV);
  out->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(p->mfWidth));
  out->SetUINT64(MF_MT_FRAME_RATE, rate);
  out->SetUINT64(MF_MT_FRAME_SIZE, size);
  out->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1);
  out->SetUINT64(MF_MT_PIXEL_ASPECT_RATIO, aspect);
  if (reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, nullptr, out) != S_OK) {
    // Some platform decoders refuse a stated stride or pixel aspect; the
    // plane layout is found from each buffer's length anyway.
    out->DeleteItem(MF_MT_DEFAULT_STRIDE);
    out->DeleteItem(MF_MT_PIXEL_ASPECT_RATIO);
    if (reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, nullptr, out) != S_OK) return Fail(p);
  }

  MeasureSamples(p);
  // Without a whole frame the clock has nothing to count (and a loop would
  // divide by zero).
  if (p->mfTotalFrames < 1 || p->rateNumerator == 0) return Fail(p);
  p->frameTime = static_cast<int64_t>(uint64_t{p->rateDenominator} * 10000000 / p->rateNumerator);
  BASEIMAGE& image = p->baseImage;
  image.Width = p->mfWidth;
  image.Height = p->mfHeight;
  image.Pitch = (4 * p->mfWidth + 15) & ~15;
  p->mfPlayRate = 1.0;
  p->yWidth = p->mfWidth;
  p->yHeight = p->mfHeight;
  p->yPitch = p->uvPitch = (p->mfWidth + 15) & ~15;
  p->uvWidth = p->mfWidth >> 1;
  p->uvHeight = p->mfHeight >> 1;
  p->xrgbBuffer = static_cast<uint8_t*>(Memory_AllocZero(size_t(image.Pitch) * image.Height, __FILE__, __LINE__));
  p->yBuffer = static_cast<uint8_t*>(Memory_AllocZero(size_t(p->yPitch) * p->yHeight, __FILE__, __LINE__));
  p->uvBuffer = static_cast<uint8_t*>(Memory_AllocZero(size_t(p->uvPitch) * p->uvHeight, __FILE__, __LINE__));
  if (!p->xrgbBuffer || !p->yBuffer || !p->uvBuffer) return Fail(p);
  image.Pixels = p->xrgbBuffer;
  ColorFormat_SetXRGB8(&image.Format);
  if (width) *width = p->mfWidth;
  if (height) *height = p->mfHeight;

  SoundLoadParam sound;
  Sound_InitLoadParam(&sound);
  sound.keep = 1;
  sound.createType = 3;
  sound.disableFlags = -65;  // the Media Foundation decoder only
  sound.oggVariant = 1;
  p->mfSoundHandle = Sound_LoadFileWithParam(&sound, p->filePath, 1, 0);
  if (p->mfSoundHandle < 0) p->mfSoundHandle = -1;
  p->mfSoundFrequency = Sound_GetFrequency(p->mfSoundHandle);

  p->rgbReadyFlag = p->planesReadyFlag = 0;
  Decode(p, asyncContext);
  return 0;
}

void MovieMF_Release(MovieWinEntry* p) {
  if (p->mfSoundHandle > 0) Handle_Delete(p->mfSoundHandle);
  p->mfSoundHandle = -1;
  ReleaseCom(p->sourceReader);
  ReleaseCom(p->currentMediaType);
  ReleaseCom(p->outputMediaType);
  FreeBuffers(p);
}

int MovieMF_UpdateFrame(MovieWinEntry* p) {
  MovieHandleEntry* movie = p->movie;
  if (!movie->pausedFlag) {
    const int64_t now = Now();
    const int64_t elapsed = now - p->mfLastTime;
    if (p->mfPlayRate < 0.999999999 || p->mfPlayRate > 1.0000000001)
      p->mfPlayTime += static_cast<int64_t>(BaseFunc_MulDiv128(
          static_cast<uint64_t>(elapsed), static_cast<uint64_t>(int64_t{static_cast<int32_t>(p->mfPlayRate * 65536.0)}),
          65536));
    else
      p->mfPlayTime += elapsed;
    p->mfLastTime = now;
    int32_t frame = MovieMF_FrameOfTime(p->mfPlayTime, p->rateNumerator, p->rateDenominator);
    const int64_t within = p->mfPlayTime - TimeOfFrame(p, frame);
    const bool wrapped = frame >= p->mfTotalFrames && IsLooping(p);
    if (frame >= p->mfTotalFrames) frame = wrapped ? frame % p->mfTotalFrames : p->mfTotalFrames - 1;
    if (frame != p->targetFrame) {
      if (frame < p->targetFrame) {
        if (wrapped)
          Wrap(p, frame, within);
        else
          SeekFrame(p, frame);
      } else {
        // A lead of two is taken one at a time: the second follows on a later update.
        const int32_t lead = frame - p->targetFrame;
        AdvanceFrames(p, lead == 2 ? 1 : lead);
      }
      movie->frameChangeTime = now;
    } else if (frame >= p->mfTotalFrames - 1 && !IsLooping(p)) {
      if (p->mfSoundHandle == -1 || Sound_CheckPlaying(p->mfSoundHandle) != 1) {
        movie->playFlag = 0;
        movie->pausedFlag = 1;
      }
    }
  }
  // Also after a seek or a loop: the frame reached is shown at once.
  Decode(p);
  if (movie->updateCallback) movie->updateCallback(movie, movie->updateCallbackData);
  return 0;
}

int MovieMF_GetState(MovieWinEntry* p) { return p->movie->playFlag; }
int MovieMF_GetTotalFrames(MovieWinEntry* p) { return p->mfTotalFrames; }
int MovieMF_GetFrame(MovieWinEntry* p) { return p->targetFrame; }

int MovieMF_Pause(MovieWinEntry* p) {
  Sound_Stop(p->mfSoundHandle);
  Movie_UpdateFrame(p->movie->header.handle, 0);
  return 0;
}

int MovieMF_Play(MovieWinEntry* p) {
  Decode(p);
  Sound_Play(p->mfSoundHandle, SoundPlayType(p), 0);
  p->mfLastTime = Now();
  p->mfPlayTime = TimeOfFrame(p, p->targetFrame);
  return 0;
}

int MovieMF_SeekTime(MovieWinEntry* p, int milliSeconds) {
  const int32_t frame = MovieMF_FrameOfTime(int64_t{milliSeconds} * 1000, p->rateNumerator, p->rateDenominator);
  if (frame >= p->mfTotalFrames) return -1;
  if (SeekTo(p, frame, int64_t{milliSeconds} * 10000) != 0) return -1;
  Decode(p);
  return 0;
}

int MovieMF_SetVolume(MovieWinEntry* p, int volume) {
  Sound_SetVolume(volume, p->mfSoundHandle);
  return 0;
}

int MovieMF_SetPlayRate(MovieWinEntry* p, double rate) {
  p->mfPlayRate = rate;
  if (p->mfSoundHandle != -1)
    Sound_SetFrequency(static_cast<int32_t>(p->mfSoundFrequency * rate), p->mfSoundHandle);
  return 0;
}

int MovieMF_GetTimeMs(MovieWinEntry* p) {
  Movie_UpdateFrame(p->movie->header.handle, 0);
  return static_cast<int>(int64_t{p->targetFrame} * p->rateDenominator * 1000 / p->rateNumerator);
}
