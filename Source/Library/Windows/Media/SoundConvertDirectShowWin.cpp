#include "Windows/Media/SoundConvertDirectShowWin.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Sound/SoundConvert.h"
#include "Sound/SoundMp3.h"
#include "Windows/DeviceWrappers.h"
#include "Windows/Media/DirectShowMemoryFiltersWin.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"

namespace {

const CLSID kClsidNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

// The PCM of the whole sound, filled by the grabber's callback.
struct DirectShowMp3State {
  unsigned char* pcm;
  uint32_t pcmCapacity;
  uint32_t pcmSize;
  uint32_t readPos;
};
static_assert(sizeof(DirectShowMp3State) <= sizeof(SoundConvContext::decoderState), "the state fits the context");

DirectShowMp3State& StateOf(SoundConvContext* c) { return *reinterpret_cast<DirectShowMp3State*>(c->decoderState); }

// The first PCM block: ten times the MP3 (about its PCM at 128 kbit/s),
// within bounds that keep a large file from asking for hundreds of
// megabytes before a sample arrived; it doubles as needed.
constexpr uint64_t kFirstCapacityMin = 1 << 16;
constexpr uint64_t kFirstCapacityMax = 8 << 20;
// A graph that delivers nothing for this long has stalled.
constexpr DWORD kStallMilliseconds = 30000;

int CollectPcmSample(IMediaSample* sample, REFERENCE_TIME, REFERENCE_TIME, int, void* context) {
  DirectShowMp3State& s = StateOf(static_cast<SoundConvContext*>(context));
  BYTE* data = nullptr;
  if (!s.pcm || FAILED(sample->GetPointer(&data))) return 0;
  const long length = sample->GetActualDataLength();
  if (length <= 0) return 0;
  const uint64_t need = uint64_t{s.pcmSize} + static_cast<uint64_t>(length);
  if (need > s.pcmCapacity) {
    uint64_t capacity = std::max<uint64_t>(s.pcmCapacity, kFirstCapacityMin);
    while (capacity < need) capacity *= 2;
    capacity = std::min(capacity, Memory_MaxRequest);
    auto* grown = capacity >= need ? static_cast<unsigned char*>(Memory_Alloc(capacity, __FILE__, __LINE__)) : nullptr;
    if (grown) std::memcpy(grown, s.pcm, s.pcmSize);
    Memory_Free(s.pcm);
    s.pcm = grown;
    s.pcmCapacity = grown ? static_cast<uint32_t>(capacity) : 0;
    if (!grown) return 0;
  }
  std::memcpy(s.pcm + s.pcmSize, data, static_cast<size_t>(length));
  // The opening thread watches the count for progress.
  __atomic_store_n(&s.pcmSize, static_cast<uint32_t>(need), __ATOMIC_RELEASE);
  return 0;
}

HRESULT CreateObject(REFCLSID classId, DWORD context, REFIID interfaceId, void** out) {
  *out = nullptr;
  WinAPIFunctions& t = WinAPI_Table();
  return t.CoCreateInstanceFunc ? t.CoCreateInstanceFunc(classId, nullptr, context, interfaceId, out) : E_NOTIMPL;
}

// The reader's output to the grabber's input, with what filters the system
// puts between them.
int ConnectThroughSystemFilters(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to) {
  IPin* out = DShow_FindPin(from, PINDIR_OUTPUT);
  IPin* in = DShow_FindPin(to, PINDIR_INPUT);
  const bool connected = out && in && SUCCEEDED(graph->Connect(out, in));
  ReleaseCom(in);
  ReleaseCom(out);
  return connected ? 0 : -1;
}

// What one set-up makes; the graph is stopped before anything is let go.
struct Mp3Graph {
  unsigned char* source = nullptr;
  D_CMemStream* stream = nullptr;
  D_CMemReader* reader = nullptr;
  IBaseFilter* nullRenderer = nullptr;
  IBaseFilter* splitter = nullptr;
  IGraphBuilder* graph = nullptr;
  D_CSampleGrabber* grabber = nullptr;
  IMediaFilter* mediaFilter = nullptr;
  IMediaControl* control = nullptr;
  IMediaEvent* events = nullptr;

  Mp3Graph() = default;
  Mp3Graph(const Mp3Graph&) = delete;
  Mp3Graph& operator=(const Mp3Graph&) = delete;
  ~Mp3Graph() {
    if (control) control->Stop();
    ReleaseCom(events);
    ReleaseCom(control);
    ReleaseCom(mediaFilter);
    ReleaseCom(graph);
    ReleaseCom(grabber);
    ReleaseCom(nullRenderer);
    ReleaseCom(splitter);
    ReleaseCom(reader);
    delete stream;
    Memory_Free(source);
  }
};

// The graph is stopped first: its streaming thread may be filling the PCM.
int Refuse(SoundConvContext* c, Mp3Graph& g, const wchar_t* message) {
  if (g.control) g.control->Stop();
  Log_AddUTF16(message);
  DirectShowMp3State& s = StateOf(c);
  Memory_Free(s.pcm);
  s = DirectShowMp3State{};
  return -1;
}

// The pump is the window thread's: a load thread decoding a sound only
// watches for the end of the program, which the window thread records.
bool ProgramEnding() {
  const WindowStateRecord& w = WindowState;
  if (!w.windowHandle || GetCurrentThreadId() == w.windowThreadId) return Library_PumpMessagesCore() != 0;
  return __atomic_load_n(&w.quit, __ATOMIC_ACQUIRE) != 0;
}

}  // namespace

int SoundConvWin_SetupDirectShowMP3(SoundConvContext* c) {
  WinAPIFunctions& t = WinAPI_Table();
  DirectShowMp3State& s = StateOf(c);
  s = DirectShowMp3State{};
  Mp3Graph g;
  const StreamFunctionSet& f = c->streamFunctions;
  f.Seek(c->stream, 0, 2);
  const int64_t size = f.Tell(c->stream);
  f.Seek(c->stream, 0, 0);
  if (size <= 0 || static_cast<uint64_t>(size) > Memory_MaxRequest) return -1;
  g.source = static_cast<unsigned char*>(Memory_Alloc(static_cast<size_t>(size), __FILE__, __LINE__));
  if (!g.source) return -1;
  if (f.Read(g.source, 1, static_cast<size_t>(size), c->stream) != static_cast<size_t>(size)) return -1;
  // Wine's MPEG splitter takes anything its decoders know (WMA, AAC, ...):
  // only MPEG audio is this decoder's, the rest is left to the next one.
  if (!SoundMp3_LooksLikeMpegAudio(g.source, size)) return Refuse(c, g, L"グラフの構築に失敗しました\n");

  g.stream = new (std::nothrow) D_CMemStream(g.source, size);
  if (!g.stream) return Refuse(c, g, L"MP3変換用 D_CMemStream の作成に失敗しました\n");
  AM_MEDIA_TYPE sourceType{};
  sourceType.majortype = MEDIATYPE_Stream;
  sourceType.subtype = MEDIASUBTYPE_MPEG1Audio;
  g.reader = new (std::nothrow) D_CMemReader(g.stream, sourceType);
  if (!g.reader) return Refuse(c, g, L"MP3変換用 D_CMemReader の作成に失敗しました\n");
  void** out = reinterpret_cast<void**>(&g.nullRenderer);
  if (FAILED(CreateObject(kClsidNullRenderer, CLSCTX_INPROC_SERVER, IID_IBaseFilter, out))) {
    if (t.CoInitializeExFunc) t.CoInitializeExFunc(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(CreateObject(kClsidNullRenderer, CLSCTX_INPROC_SERVER, IID_IBaseFilter, out))) {
      return Refuse(c, g, L"MP3変換用 NullRender の作成に失敗しました\n");
    }
  }
  if (FAILED(CreateObject(CLSID_FilterGraph, CLSCTX_INPROC, IID_IGraphBuilder, reinterpret_cast<void**>(&g.graph)))) {
    return Refuse(c, g, L"MP3変換用 IGraphBuilder の作成に失敗しました\n");
  }
  g.grabber = new (std::nothrow) D_CSampleGrabber;
  if (!g.grabber) return Refuse(c, g, L"MP3変換用 D_CSampleGrabber の作成に失敗しました\n");
  AM_MEDIA_TYPE pcmType{};
  pcmType.majortype = MEDIATYPE_Audio;
  pcmType.subtype = MEDIASUBTYPE_PCM;
  if (FAILED(g.grabber->SetAcceptedMediaType(&pcmType))) {
    return Refuse(c, g, L"サンプルグラバフィルタのメディアタイプの設定に失敗しました\n");
  }
  if (FAILED(g.graph->AddFilter(g.grabber, L"SampleGrabber"))) {
    return Refuse(c, g, L"サンプルグラバフィルタのグラフへの追加に失敗しました\n");
  }
  if (FAILED(g.graph->AddFilter(g.reader, L"MemFile"))) {
    return Refuse(c, g, L"メモリファイルフィルタのグラフへの追加に失敗しました\n");
  }
  // A chain of our own where Wine's GStreamer splitter is there: with
  // Render's choice of splitter a sound's length and loop points would
  // change from run to run. Without it (Windows) the graph finds the
  // system's splitter and decoder itself.
  const bool ownSplitter = SUCCEEDED(CreateObject(DShow_ClsidGStreamerSplitter, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                                  reinterpret_cast<void**>(&g.splitter)));
  if (ownSplitter && FAILED(g.graph->AddFilter(g.splitter, L"Splitter"))) {
    return Refuse(c, g, L"グラフの構築に失敗しました\n");
  }
  if (FAILED(g.graph->AddFilter(g.nullRenderer, L"File Renderer"))) {
    return Refuse(c, g, L"ヌルレンダラーフィルタのグラフへの追加に失敗しました\n");
  }
  IBaseFilter* const chain[] = {g.reader, g.splitter, g.grabber, g.nullRenderer};
  if (ownSplitter ? DShow_ConnectChain(g.graph, chain, 4) != 0
                  : ConnectThroughSystemFilters(g.graph, g.reader, g.grabber) != 0 ||
                        DShow_ConnectChain(g.graph, chain + 2, 2) != 0) {
    return Refuse(c, g, L"グラフの構築に失敗しました\n");
  }

  AM_MEDIA_TYPE connected{};
  if (FAILED(g.grabber->GetConnectedMediaType(&connected))) {
    return Refuse(c, g, L"音声が含まれていないか、オーディオフォーマットの取得に失敗しました。\n");
  }
  WAVEFORMATEX wave{};
  const bool waveFormat = IsEqualGUID(connected.formattype, FORMAT_WaveFormatEx) && connected.pbFormat &&
                          connected.cbFormat >= sizeof(PCMWAVEFORMAT);
  if (waveFormat) std::memcpy(&wave, connected.pbFormat, std::min<size_t>(connected.cbFormat, sizeof wave));
  DShow_FreeMediaType(&connected);
  if (!waveFormat) return Refuse(c, g, L"サポート外のストリームフォーマットです。\n");
  if (wave.wFormatTag != WAVE_FORMAT_PCM || wave.nChannels == 0 || wave.nBlockAlign == 0) {
    return Refuse(c, g, L"サポート外のオーディオフォーマットです。\n");
  }
  c->format.formatTag = wave.wFormatTag;
  c->format.channels = wave.nChannels;
  c->format.samplesPerSec = wave.nSamplesPerSec;
  c->format.blockAlign = wave.nBlockAlign;
  c->format.avgBytesPerSec = wave.nBlockAlign * wave.nSamplesPerSec;
  c->format.bitsPerSample = static_cast<uint16_t>(wave.nBlockAlign * 8 / wave.nChannels);
  c->format.extraSize = 0;
  if (FAILED(g.grabber->SetCallback(CollectPcmSample, c))) return Refuse(c, g, L"コールバック関数を設定できません\n");

  const uint64_t first = std::clamp<uint64_t>(static_cast<uint64_t>(size) * 10, kFirstCapacityMin, kFirstCapacityMax);
  s.pcm = static_cast<unsigned char*>(Memory_Alloc(first, __FILE__, __LINE__));
  if (!s.pcm) return Refuse(c, g, L"PCMデータを格納するメモリ領域の確保に失敗しました\n");
  s.pcmCapacity = static_cast<uint32_t>(first);

  if (FAILED(g.graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&g.mediaFilter)))) {
    return Refuse(c, g, L"IMediaFilter の取得に失敗しました\n");
  }
  // No clock: the graph decodes as fast as its filters go.
  g.mediaFilter->SetSyncSource(nullptr);
  if (FAILED(g.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&g.control)))) {
    return Refuse(c, g, L"IMediaControl の取得に失敗しました\n");
  }
  if (FAILED(g.graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&g.events)))) {
    return Refuse(c, g, L"IMediaEvent の取得に失敗しました\n");
  }

  // Any end the graph reports finishes the wait, and so does a graph that
  // stops delivering.
  if (FAILED(g.control->Run())) return Refuse(c, g, L"MP3変換の途中でエラーが発生しました\n");
  uint32_t seen = 0;
  DWORD progressAt = GetTickCount();
  for (;;) {
    if (ProgramEnding()) return Refuse(c, g, L"MP3変換の途中でソフトが終了しました\n");
    long code = 0;
    const HRESULT waited = g.events->WaitForCompletion(100, &code);
    if (waited == S_OK && code == EC_COMPLETE) break;
    if (waited != E_ABORT && waited != VFW_E_WRONG_STATE) return Refuse(c, g, L"MP3変換の途中でエラーが発生しました\n");
    const uint32_t now = __atomic_load_n(&s.pcmSize, __ATOMIC_ACQUIRE);
    if (now != seen) {
      seen = now;
      progressAt = GetTickCount();
    } else if (GetTickCount() - progressAt > kStallMilliseconds) {
      return Refuse(c, g, L"MP3変換の途中でエラーが発生しました\n");
    }
  }
  g.control->Stop();
  if (!s.pcm) return Refuse(c, g, L"PCMデータを格納するメモリ領域の再確保に失敗しました\n");
  // A graph that ended without a sample decoded nothing.
  if (s.pcmSize == 0) return Refuse(c, g, L"MP3変換の途中でエラーが発生しました\n");
  c->kind = SoundConvKind_DirectShowMp3;
  c->bufferSize = c->format.avgBytesPerSec;
  s.readPos = 0;
  return 0;
}

int SoundConvWin_RunDirectShowMp3(SoundConvContext* c) {
  DirectShowMp3State& s = StateOf(c);
  if (s.readPos >= s.pcmSize) return -1;
  const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(s.pcmSize - s.readPos, c->bufferSize));
  std::memcpy(c->buffer, s.pcm + s.readPos, n);
  c->bufferValid = n;
  s.readPos += n;
  return 0;
}

int SoundConvWin_SetSampleTimeDirectShowMp3(SoundConvContext* c, int64_t sample) {
  DirectShowMp3State& s = StateOf(c);
  const int64_t position = sample * c->format.blockAlign;
  c->outputPos = position;
  c->bufferValid = c->bufferPos = 0;
  // Past the end (or beyond 32 bits) the next step reports the end.
  s.readPos = position >= 0 && position < s.pcmSize ? static_cast<uint32_t>(position) : s.pcmSize;
  return 0;
}

int64_t SoundConvWin_GetDestSizeDirectShowMp3(SoundConvContext* c) { return StateOf(c).pcmSize; }

int SoundConvWin_TerminateDirectShowMp3(SoundConvContext* c) {
  DirectShowMp3State& s = StateOf(c);
  Memory_Free(s.pcm);
  s = DirectShowMp3State{};
  return 0;
}
