#include "Windows/Media/MovieDirectShowWin.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Graphics/GraphicsMovie.h"
#include "Movie/Movie.h"
#include "Windows/DeviceWrappers.h"
#include "Windows/FileWin.h"
#include "Windows/Media/MovieRendererWin.h"
#include "Windows/Media/MovieWinEntry.h"

namespace {

constexpr int64_t kDefaultFrameTime = 166666;  // 1/60 s
// Open waits this long for the graph to show its first picture.
constexpr DWORD kFirstFrameWaitMs = 5000;
// The samples after the first come at once, or not at all (a stream that
// ends, or a graph whose sound holds its splitter): the rate is then taken
// from those that came.
constexpr DWORD kProbeWaitMs = 1000;
constexpr size_t kMessageUnits = 256;

bool IsLooping(const MovieWinEntry* p) { return (p->movie->playType & 2) != 0; }

int Fail(MovieWinEntry* p, std::wstring message) {
  MovieDS_Release(p);
  MovieWin_DeleteTempFile(p);
  if (message.size() >= kMessageUnits) message.resize(kMessageUnits - 1);
  Log_AddWide(message.c_str());
  return -1;
}

template <class T>
bool Query(IUnknown* from, REFIID id, T** out) {
  return SUCCEEDED(from->QueryInterface(id, reinterpret_cast<void**>(out))) && *out;
}

// The frame image over the entry's own copy of the frame, in the format the
// renderer keeps.
bool BindFrameImage(MovieWinEntry* p, const MovieRenderFrame& f) {
  const uint64_t bytes = uint64_t(f.framePitch) * uint64_t(f.frameHeight);
  p->xrgbBuffer = static_cast<uint8_t*>(Memory_AllocZero(static_cast<size_t>(bytes), __FILE__, __LINE__));
  if (!p->xrgbBuffer) return false;
  BASEIMAGE& image = p->baseImage;
  image.Width = f.frameWidth;
  image.Height = f.frameHeight;
  image.Pitch = f.framePitch;
  image.Pixels = p->xrgbBuffer;
  switch (f.needsConversion ? MovieRender_RGB32 : f.formatCode) {
    case MovieRender_RGB24: ColorFormat_SetRGB24(&image.Format); break;
    case MovieRender_RGB565: ColorFormat_SetR5G6B5(&image.Format); break;
    case MovieRender_RGB555: ColorFormat_SetX1R5G5B5(&image.Format); break;
    case MovieRender_RGB8:
      ColorFormat_SetPal8(&image.Format, 0);
      for (int i = 0; i < 256; ++i) {
        const RGBQUAD& c = f.palette[i];
        image.Format.Palette[i] = {c.rgbBlue, c.rgbGreen, c.rgbRed, 255};
      }
      break;
    default: ColorFormat_SetXRGB8(&image.Format); break;
  }
  return true;
}

// Takes the renderer's latest picture, if a new one came: the planes up to
// their graphs when the device converts them, the colour frame into the
// entry's copy. True when one came.
bool TakeFrame(MovieWinEntry* p, int asyncContext) {
  MovieHandleEntry* movie = p->movie;
  return p->renderer->TakeNewFrame([&](const MovieRenderFrame& f) {
    if (f.yPlane && MovieWin_WantsPlanes(p)) {
      Graphics_Image_UploadMoviePlane(&movie->yPlaneGraph, 1, f.yWidth, f.yHeight, f.yPitch, f.yPlane, asyncContext);
      Graphics_Image_UploadMoviePlane(&movie->uvPlaneGraph, 2, f.uvWidth, f.uvHeight, f.uvPitch, f.uvPlane,
                                      asyncContext);
      p->planesReadyFlag = 1;
    }
    // With planes the colour frame holds only the first picture.
    const BASEIMAGE& image = p->baseImage;
    if (f.frameBuffer && (!f.yPlane || !p->rgbReadyFlag) && f.framePitch == image.Pitch &&
        f.frameHeight == image.Height) {
      std::memcpy(p->xrgbBuffer, f.frameBuffer, size_t(f.framePitch) * size_t(f.frameHeight));
      p->rgbReadyFlag = 1;
    }
  });
}

// Reads the graph's events: the end of every stream, or a stop on an
// error, marks the movie ended.
void ReadEvents(MovieWinEntry* p) {
  if (!p->mediaEvent) return;
  long code = 0;
  LONG_PTR first = 0, second = 0;
  while (p->mediaEvent->GetEvent(&code, &first, &second, 0) == S_OK) {
    if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) p->dsEndedFlag = 1;
    p->mediaEvent->FreeEventParams(code, first, second);
  }
}

bool CurrentPosition(MovieWinEntry* p, LONGLONG* position) {
  return p->mediaSeeking && p->mediaSeeking->GetCurrentPosition(position) == S_OK;
}

// The position counted from the first picture's time (the pictures of an
// ASF file start 46 ms in).
bool MoviePosition(MovieWinEntry* p, LONGLONG* position) {
  if (!CurrentPosition(p, position)) return false;
  *position = std::max<LONGLONG>(0, *position - p->dsStartTime);
  return true;
}

// The graph is stopped for a seek and then paused or run again: after a
// seek of its running or paused streams, Wine's splitter never finishes a
// later stop of a movie with sound (its own renderers' graphs hang alike).
HRESULT SeekTo(MovieWinEntry* p, LONGLONG position) {
  LONGLONG stop = 0;
  ReadEvents(p);
  p->dsEndedFlag = 0;
  OAFilterState state = State_Stopped;
  p->mediaControl->GetState(0, &state);
  p->mediaControl->Stop();
  const HRESULT hr =
      p->mediaSeeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_NoPositioning);
  if (state == State_Running) {
    p->mediaControl->Run();
  } else {
    p->mediaControl->Pause();
  }
  return hr;
}

// At the end a looping movie starts again; another is paused on its last
// picture and ends. Only while it plays: a paused movie stays where it is.
// The end is the graph's, once its renderers have shown their last
// samples, not the position reaching the stop: the picture trails it.
void CheckEnd(MovieWinEntry* p) {
  ReadEvents(p);
  MovieHandleEntry* movie = p->movie;
  if (!p->mediaSeeking || !p->mediaControl || movie->pausedFlag || !p->dsEndedFlag) return;
  if (IsLooping(p)) {
    SeekTo(p, 0);
    p->mediaControl->Run();
  } else {
    p->mediaControl->Pause();
    movie->playFlag = 0;
    movie->pausedFlag = 1;
  }
}

// The graph's objects, released in this order: the graph lets its filters
// go, and our reference to the renderer goes last.
struct GraphObjects {
  IMediaEventEx* mediaEvent;
  IBasicAudio* basicAudio;
  IMediaSeeking* mediaSeeking;
  IMediaControl* mediaControl;
  IGraphBuilder* graphBuilder;
  D_CMovieRender* renderer;
};

void ReleaseGraph(GraphObjects& o) {
  if (o.mediaControl) o.mediaControl->Stop();
  ReleaseCom(o.mediaEvent);
  ReleaseCom(o.basicAudio);
  ReleaseCom(o.mediaSeeking);
  ReleaseCom(o.mediaControl);
  ReleaseCom(o.graphBuilder);
  ReleaseCom(o.renderer);
}

// A stop Wine's splitter never finishes (as after a seek of its running
// streams, which SeekTo avoids) must not hold up the main thread: the graph
// is stopped and released on a thread of its own, and the main thread waits
// for it only a while. An abandoned release deletes the temporary copy
// itself when (if ever) the graph lets it go.
constexpr DWORD kReleaseWaitMs = 500;
constexpr LONG kWorkRunning = 0, kWorkFinished = 1, kWorkAbandoned = 2;

struct GraphRelease {
  GraphObjects objects;
  volatile LONG references;
  volatile LONG state;
  HANDLE done;
  wchar_t tempPath[kMoviePathUnits];
};

void DropRelease(GraphRelease* r) {
  if (InterlockedDecrement(&r->references) != 0) return;
  CloseHandle(r->done);
  Memory_Free(r);
}

DWORD WINAPI ReleaseThread(void* data) {
  auto* r = static_cast<GraphRelease*>(data);
  ReleaseGraph(r->objects);
  SetEvent(r->done);
  if (InterlockedCompareExchange(&r->state, kWorkFinished, kWorkRunning) == kWorkAbandoned && r->tempPath[0])
    FileWin_DeleteFile(r->tempPath);
  DropRelease(r);
  return 0;
}

// RenderFile may never return on a damaged file once Wine's splitter is
// wedged (as after an abandoned release): it runs on a thread of its own
// and is given up after a while; whichever side finishes last frees the
// request, and a graph given up is released by the thread, which then
// deletes the temporary copy the graph held open.
constexpr DWORD kRenderWaitMs = 10000;

struct RenderRequest {
  volatile LONG references;
  volatile LONG state;
  HANDLE done;
  IGraphBuilder* graph;  // a reference of the request's own
  HRESULT result;
  wchar_t path[kMoviePathUnits];
  int32_t temporary;
};

void DropRender(RenderRequest* r) {
  if (InterlockedDecrement(&r->references) != 0) return;
  ReleaseCom(r->graph);
  if (r->state == kWorkAbandoned && r->temporary) FileWin_DeleteFile(r->path);
  if (r->done) CloseHandle(r->done);
  Memory_Free(r);
}

DWORD WINAPI RenderThread(void* data) {
  auto* r = static_cast<RenderRequest*>(data);
  WinAPIFunctions& t = WinAPI_FunctionTable;
  const bool com = t.CoInitializeExFunc && SUCCEEDED(t.CoInitializeExFunc(nullptr, COINIT_MULTITHREADED));
  r->result = r->graph->RenderFile(r->path, nullptr);
  if (com && t.CoUninitializeFunc) t.CoUninitializeFunc();
  InterlockedCompareExchange(&r->state, kWorkFinished, kWorkRunning);
  SetEvent(r->done);
  DropRender(r);
  return 0;
}

// A temporary copy a render given up still holds goes with the request.
HRESULT RenderFile(IGraphBuilder* graph, MovieWinEntry* p) {
  auto* r = static_cast<RenderRequest*>(Memory_AllocZero(sizeof(RenderRequest), __FILE__, __LINE__));
  if (!r) return E_OUTOFMEMORY;
  std::memcpy(r->path, p->filePath, sizeof r->path);
  r->path[kMoviePathUnits - 1] = 0;
  r->temporary = p->tempFileFlag;
  r->references = 2;
  r->graph = graph;
  graph->AddRef();
  r->done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = r->done ? CreateThread(nullptr, 0, RenderThread, r, 0, nullptr) : nullptr;
  if (!thread) {
    r->references = 1;
    DropRender(r);
    return E_FAIL;
  }
  CloseHandle(thread);
  HRESULT result = E_ABORT;
  if (WaitForSingleObject(r->done, kRenderWaitMs) == WAIT_OBJECT_0 ||
      InterlockedCompareExchange(&r->state, kWorkAbandoned, kWorkRunning) != kWorkRunning) {
    WaitForSingleObject(r->done, INFINITE);
    result = r->result;
  } else {
    p->tempFileFlag = 0;
  }
  DropRender(r);
  return result;
}

}  // namespace

MovieDSTiming MovieDS_Timing(int64_t stopTime, bool framesKnown, int64_t frames, int64_t duration,
                             int64_t averageFrameTime, int64_t startTime) {
  const int32_t count = static_cast<int32_t>(frames);
  if (duration == 0) return {kDefaultFrameTime, framesKnown && count > 0 ? count : 0};
  if (framesKnown && count > 0) return {stopTime / count, count};
  // Graphs that count no frames (Wine's): the video's own frame time, the
  // frames from the first picture's time.
  const int64_t frameTime = averageFrameTime > 0 ? averageFrameTime : kDefaultFrameTime;
  const int64_t length = stopTime - startTime;
  return {frameTime, length > 0 ? (length + frameTime / 2) / frameTime : 0};
}

long MovieDS_GraphVolume(int volume) { return (volume < 0 ? 0 : volume > 10000 ? 10000 : volume) - 10000; }

int MovieDS_Open(MovieWinEntry* p, const wchar_t* path, int* width, int* height, int asyncContext) {
  WinAPI_Table();
  p->baseImage.Pixels = nullptr;
  if (FAILED(WinAPI_CoCreateInstance_ViaMainThread(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                                   IID_IGraphBuilder, reinterpret_cast<void**>(&p->graphBuilder),
                                                   asyncContext)) ||
      !p->graphBuilder)
    return Fail(p, L"CoCreateInstance Error : CLSID_FilterGraph\n");
  p->renderer = new (std::nothrow) D_CMovieRender(MovieWin_WantsPlanes(p));
  if (!p->renderer || FAILED(p->graphBuilder->AddFilter(p->renderer, L"MovieRenderer")))
    return Fail(p, L"Could not add renderer filter to graph!\n");
  IGraphBuilder* graph = p->graphBuilder;
  if (!Query(graph, IID_IBasicAudio, &p->basicAudio)) return Fail(p, L"QueryInterface Error : IID_IBasicAudio\n");
  if (!Query(graph, IID_IMediaControl, &p->mediaControl))
    return Fail(p, L"QueryInterface Error : IID_IMediaControl\n");
  if (!Query(graph, IID_IMediaSeeking, &p->mediaSeeking))
    return Fail(p, L"QueryInterface Error : IID_IMediaSeeking\n");
  if (!Query(graph, IID_IMediaEventEx, &p->mediaEvent)) return Fail(p, L"QueryInterface Error : IID_IMediaEventEx\n");

  const std::wstring failure = std::wstring(L"Movie File Open Error : ") + path + L"\n";
  // The file layer finds the file (or its archive); the graph gets a local
  // path, or a temporary copy that keeps the extension the graph goes by.
  if (MovieWin_PreparePath(p, path, false, true) != 0) return Fail(p, failure);
  // A video that does not end in our renderer would show nowhere (or in a
  // window of the system's): such a file is refused.
  D_CBasePin* input = p->renderer->PinAt(0);
  if (FAILED(RenderFile(graph, p)) || !input->Peer()) return Fail(p, failure);

  const MovieRenderFrame frame = p->renderer->Connected();
  if (!BindFrameImage(p, frame)) return Fail(p, failure);
  // Paused, the graph shows its first picture; the samples after it are
  // counted to learn where the pictures start and the rate their stamps
  // keep (an ASF file at 30 frames a second is stated at 25, and its first
  // picture comes 46 ms in). Then back to the start, for the movie to open
  // on its first picture.
  constexpr int kProbe = D_CBaseVideoRenderer::kProbeSamples;
  p->renderer->StartProbe(kProbe);
  p->mediaControl->Pause();
  OAFilterState state;
  p->mediaControl->GetState(kFirstFrameWaitMs, &state);
  p->renderer->WaitProbe(kProbeWaitMs);
  int64_t times[kProbe];
  const int probed = p->renderer->ProbedTimes(times, kProbe);
  if (probed > 1) {
    SeekTo(p, 0);
    p->mediaControl->GetState(kFirstFrameWaitMs, &state);
  }

  IMediaSeeking* seeking = p->mediaSeeking;
  LONGLONG stop = 0, frames = 0, duration = 0;
  seeking->GetStopPosition(&stop);
  const bool framesKnown = seeking->SetTimeFormat(&TIME_FORMAT_FRAME) == S_OK &&
                           seeking->GetStopPosition(&frames) == S_OK;
  seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
  if (seeking->GetDuration(&duration) != S_OK) duration = stop;
  const AM_MEDIA_TYPE& connected = input->ConnectionType();
  int64_t average = connected.pbFormat && connected.cbFormat >= sizeof(VIDEOINFOHEADER)
                        ? reinterpret_cast<const VIDEOINFOHEADER*>(connected.pbFormat)->AvgTimePerFrame
                        : 0;
  if (average > 0 && average <= UINT32_MAX) {
    uint32_t numerator = 10000000, denominator = static_cast<uint32_t>(average);
    MovieWin_RateOfStamps(times, probed, &numerator, &denominator);
    average = int64_t{10000000} * denominator / numerator;
  }
  // A first picture a frame or two in is the file's own start (ASF's at
  // 46 ms), which the graph's stop counts; a later one is a time base the
  // stop leaves out (an MPEG program stream's 0.533 s): positions keep it.
  p->dsStartTime = probed > 0 && times[0] > 0 && times[0] < 2 * average ? times[0] : 0;
  const MovieDSTiming timing = MovieDS_Timing(stop, framesKnown, frames, duration, average, p->dsStartTime);
  p->stopTime = stop;
  p->frameTime = timing.frameTime;
  p->dsTotalFrames = timing.totalFrames;
  p->dsFramePending = TakeFrame(p, asyncContext);
  if (width) *width = frame.frameWidth;
  if (height) *height = frame.frameHeight;
  return 0;
}

void MovieDS_Release(MovieWinEntry* p) {
  if (!p->graphBuilder && !p->renderer) return;
  auto* r = static_cast<GraphRelease*>(Memory_AllocZero(sizeof(GraphRelease), __FILE__, __LINE__));
  HANDLE thread = nullptr;
  if (r) {
    r->objects = {p->mediaEvent, p->basicAudio, p->mediaSeeking, p->mediaControl, p->graphBuilder, p->renderer};
    r->references = 2;
    r->done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (p->tempFileFlag) std::memcpy(r->tempPath, p->filePath, sizeof r->tempPath);
    thread = r->done ? CreateThread(nullptr, 0, ReleaseThread, r, 0, nullptr) : nullptr;
  }
  if (!thread) {
    // Nothing to hand the graph to: it goes here.
    if (r) {
      if (r->done) CloseHandle(r->done);
      Memory_Free(r);
    }
    GraphObjects objects = {p->mediaEvent, p->basicAudio, p->mediaSeeking, p->mediaControl, p->graphBuilder,
                            p->renderer};
    ReleaseGraph(objects);
  } else {
    CloseHandle(thread);
    if (WaitForSingleObject(r->done, kReleaseWaitMs) != WAIT_OBJECT_0 &&
        InterlockedCompareExchange(&r->state, kWorkAbandoned, kWorkRunning) == kWorkRunning) {
      // The graph still holds the file: the copy goes when the graph does.
      p->tempFileFlag = 0;
    }
    DropRelease(r);
  }
  p->mediaEvent = nullptr;
  p->basicAudio = nullptr;
  p->mediaSeeking = nullptr;
  p->mediaControl = nullptr;
  p->graphBuilder = nullptr;
  p->renderer = nullptr;
}

int MovieDS_UpdateFrame(MovieWinEntry* p) {
  CheckEnd(p);
  if (TakeFrame(p, 0)) p->dsFramePending = 1;
  MovieHandleEntry* movie = p->movie;
  if (p->dsFramePending && movie->updateCallback) {
    p->dsFramePending = 0;
    movie->updateCallback(movie, movie->updateCallbackData);
  }
  return 0;
}

int MovieDS_GetState(MovieWinEntry* p) {
  CheckEnd(p);
  return p->movie->playFlag;
}

int MovieDS_GetTotalFrames(MovieWinEntry* p) { return static_cast<int32_t>(p->dsTotalFrames); }

int MovieDS_GetFrame(MovieWinEntry* p) {
  LONGLONG position = 0;
  if (!MoviePosition(p, &position) || p->frameTime <= 0) return -1;
  return static_cast<int>(position / p->frameTime);
}

int MovieDS_Pause(MovieWinEntry* p) {
  if (!p->mediaControl) return -1;
  p->mediaControl->Pause();
  return 0;
}

int MovieDS_Play(MovieWinEntry* p) {
  if (p->mediaControl) p->mediaControl->Run();
  return 0;
}

int MovieDS_SeekTime(MovieWinEntry* p, int milliSeconds) {
  if (!p->mediaSeeking) return -1;
  const LONGLONG position = int64_t{milliSeconds} * 10000 + p->dsStartTime;
  if (milliSeconds < 0 || position >= p->stopTime) return -1;
  return SUCCEEDED(SeekTo(p, position)) ? 0 : -1;
}

int MovieDS_SetVolume(MovieWinEntry* p, int volume) {
  if (!p->basicAudio) return -1;
  p->basicAudio->put_Volume(MovieDS_GraphVolume(volume));
  return 0;
}

int MovieDS_SetPlayRate(MovieWinEntry* p, double rate) {
  if (!p->mediaSeeking) return -1;
  return SUCCEEDED(p->mediaSeeking->SetRate(rate)) ? 0 : -1;
}

int MovieDS_GetTimeMs(MovieWinEntry* p) {
  LONGLONG position = 0;
  if (!MoviePosition(p, &position)) return -1;
  return static_cast<int>(position / 10000.0);
}
