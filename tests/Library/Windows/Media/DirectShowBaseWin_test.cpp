// The library's DirectShow filters in the system's filter graph under Wine:
// the memory reader feeds an MP3 file (made by lame) to the system's splitter
// and decoder, the grabber takes the PCM and passes it on to the system's
// null renderer; the pins' negotiation, enumeration and pull reads by table.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "Support/SoundTestSupport.h"
#include "Support/TestSupport.h"
#include "Windows/Media/DirectShowMemoryFiltersWin.h"

using sound_test::Decoder;
using sound_test::ReadFixture;

namespace {

// A hang in the system's pipeline shows as a failure, not a stalled run.
const test_support::Watchdog g_watchdog;

const CLSID kClsidNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

// Everything but the two GUIDs stays zero, so the result owns no format block and needs no
// DShow_FreeMediaType.
AM_MEDIA_TYPE TypeOf(const GUID& major, const GUID& sub) {
  AM_MEDIA_TYPE t{};
  t.majortype = major;
  t.subtype = sub;
  return t;
}

// Holds one COM reference and releases it at the end of the scope. Assigning to p takes over a
// reference without adding one. Copying is not for this type: a copy adds no reference, yet both
// would release.
template <class T>
struct Ref {
  T* p = nullptr;
  ~Ref() {
    if (p) p->Release();
  }
  // Gives COM calls the slot to write their result to. Nothing held before is released, so use it
  // on an empty Ref only.
  T** operator&() { return &p; }
  T* operator->() const { return p; }
  operator T*() const { return p; }
};

// The grabber's callback: appends each sample to the vector given as context. The bytes are copied
// because the buffer belongs to the sample, and the actual length is used because a buffer may be
// only partly filled.
int Collect(IMediaSample* sample, REFERENCE_TIME, REFERENCE_TIME, int, void* context) {
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  auto* pcm = static_cast<std::vector<unsigned char>*>(context);
  pcm->insert(pcm->end(), data, data + sample->GetActualDataLength());
  return 0;
}

class DirectShowBase : public ::testing::Test {
 protected:
  // COM has to be set up on this thread before the tests create the system's filters with
  // CoCreateInstance.
  static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
};

// A renderer of our own on the base layer, as the movie player builds its
// own: it counts what it receives, reports the end of the stream to the
// graph and passes the graph's seeking upstream.
class CountingRenderer : public D_CBaseFilter {
 public:
  CountingRenderer() : D_CBaseFilter(kClsidCounting, AM_FILTER_MISC_FLAGS_IS_RENDERER), input_(this), seeking_(static_cast<IBaseFilter*>(this), &input_) {}
  int PinCount() override { return 1; }
  // Has to agree with PinCount: index 0 is the one pin, any other index gives null.
  D_CBasePin* PinAt(int index) override { return index == 0 ? &input_ : nullptr; }
  // Adds seeking to the filter's interfaces. The object handed out is a member and lives as long
  // as the filter, so the reference is counted on the filter itself.
  HRESULT QueryFilterInterface(REFIID riid, void** out) override {
    if (!IsEqualIID(riid, IID_IMediaSeeking)) return E_NOINTERFACE;
    *out = static_cast<IMediaSeeking*>(&seeking_);
    AddRef();
    return S_OK;
  }
  // Atomic because samples can arrive on a streaming thread while the test's thread reads the
  // count.
  std::atomic<long> bytes{0};

 private:
  static constexpr CLSID kClsidCounting = {0x6a1f3c21, 0x8b57, 0x4c0e, {0x9f, 0x3a, 0x5d, 0x2b, 0x7e, 0x41, 0x00, 0x7f}};
  class Input : public D_CBaseInputPin {
   public:
    explicit Input(CountingRenderer* owner) : D_CBaseInputPin(owner, L"In"), owner_(owner) {}
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override {
      // Any audio subtype will do. A refusal is S_FALSE, which SUCCEEDED would take for a yes, so
      // compare the result with S_OK.
      return IsEqualGUID(type->majortype, MEDIATYPE_Audio) ? S_OK : S_FALSE;
    }
    HRESULT Deliver(IMediaSample* sample) override {
      owner_->bytes += sample->GetActualDataLength();
      return S_OK;
    }
    STDMETHODIMP EndOfStream() override {
      // The graph reports completion to the application once its renderers have sent EC_COMPLETE.
      // Without this event RunToEnd would poll to its limit and return 0.
      return owner_->NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(owner_)));
    }

   private:
    // A plain pointer: the pin is a member of its owner and cannot outlive it, and a counted
    // reference would keep the filter alive for ever.
    CountingRenderer* owner_;
  };
  Input input_;
  D_CSeekingPassThrough seeking_;
};

// The memory reader and the grabber around the system's MP3 splitter, and
// a renderer after them.
struct Mp3Graph {
  // The stream is built over the file's bytes, so file has to be declared, and thus constructed,
  // before it.
  explicit Mp3Graph(const char* fixture) : file(ReadFixture(fixture)), stream(file.data(), int64_t(file.size())) {
    reader.p = new D_CMemReader(&stream, TypeOf(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Audio));
    grabber.p = new D_CSampleGrabber;
    grabber->SetCallback(Collect, &pcm);
  }
  // Source, splitter, our grabber and the renderer, pin by pin.
  void Build(IBaseFilter* renderer) {
    const AM_MEDIA_TYPE pcmType = TypeOf(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
    // Set before connecting, since a connected grabber refuses a new type. With only PCM accepted,
    // compressed audio cannot reach the callback.
    ASSERT_EQ(grabber->SetAcceptedMediaType(&pcmType), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    ASSERT_EQ(CoCreateInstance(DShow_ClsidGStreamerSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&splitter)),
              S_OK);
    ASSERT_EQ(graph->AddFilter(reader, L"MemFile"), S_OK);
    ASSERT_EQ(graph->AddFilter(splitter, L"Splitter"), S_OK);
    ASSERT_EQ(graph->AddFilter(grabber, L"SampleGrabber"), S_OK);
    ASSERT_EQ(graph->AddFilter(renderer, L"File Renderer"), S_OK);
    IBaseFilter* const chain[] = {reader, splitter, grabber, renderer};
    // Connects the four filters in the order of the array, which is the way the data flows.
    ASSERT_EQ(DShow_ConnectChain(graph, chain, 4), 0);
    Ref<IPin> grabberOut, rendererIn, fed;
    grabberOut.p = DShow_FindPin(grabber, PINDIR_OUTPUT);
    rendererIn.p = DShow_FindPin(renderer, PINDIR_INPUT);
    ASSERT_EQ(rendererIn->ConnectedTo(&fed), S_OK);
    // Nothing may sit between grabber and renderer: the byte counts of the two are compared later.
    EXPECT_EQ(fed.p, grabberOut.p);
    ASSERT_EQ(graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mediaFilter)), S_OK);
    ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
    ASSERT_EQ(graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events)), S_OK);
    // No clock: as fast as the filters go.
    mediaFilter->SetSyncSource(nullptr);
  }
  // Returns -1 if the graph does not start, 0 if no end came in time, otherwise the event code
  // that ended the run.
  long RunToEnd() {
    if (!SUCCEEDED(control->Run())) return -1;
    long code = 0;
    // Waits in slices of 100 ms; a slice that times out leaves the code at 0 and the polling goes
    // on.
    test_support::PollUntil([&] { return code != 0; }, [&] { events->WaitForCompletion(100, &code); }, 120);
    // Streaming has to be over before the caller reads pcm, which the callback fills.
    control->Stop();
    return code;
  }
  // Members are destroyed in reverse order: the graph and filters let go first, then the stream
  // the reader uses, and last the buffers beneath them.
  std::vector<unsigned char> file, pcm;
  D_CMemStream stream;
  Ref<D_CMemReader> reader;
  Ref<D_CSampleGrabber> grabber;
  Ref<IGraphBuilder> graph;
  Ref<IBaseFilter> splitter;
  Ref<IMediaFilter> mediaFilter;
  Ref<IMediaControl> control;
  Ref<IMediaEvent> events;
};

TEST_F(DirectShowBase, TheMemoryReaderAndGrabberDecodeAnMp3InTheSystemsGraph) {
  Mp3Graph g("lame_cbr.mp3");
  Ref<IBaseFilter> nullRenderer;
  ASSERT_EQ(CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&nullRenderer)),
            S_OK);
  // An ASSERT inside Build only leaves Build, so the test has to check for it here before going on
  // with a half-made graph.
  ASSERT_NO_FATAL_FAILURE(g.Build(nullRenderer));
  AM_MEDIA_TYPE connected{};
  ASSERT_EQ(g.grabber->GetConnectedMediaType(&connected), S_OK);
  ASSERT_TRUE(IsEqualGUID(connected.formattype, FORMAT_WaveFormatEx));
  // Copied out before the type is freed, as the format block goes with it. The check of formattype
  // above is what makes the cast valid.
  const WAVEFORMATEX wave = *reinterpret_cast<WAVEFORMATEX*>(connected.pbFormat);
  DShow_FreeMediaType(&connected);
  EXPECT_EQ(wave.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(wave.nChannels, 2);
  EXPECT_EQ(wave.nSamplesPerSec, 44100u);
  EXPECT_EQ(wave.wBitsPerSample, 16);
  EXPECT_EQ(g.RunToEnd(), EC_COMPLETE);

  const auto reference = Decoder(ReadFixture("lame_cbr_ref.wav")).All();
  const sound_test::PcmMatch match = sound_test::MatchPcm(g.pcm, reference, 2, 3000);
  // Both decoders are exact to a bit or two, and both trim the encoder's
  // delay and padding.
  EXPECT_LE(match.worst, 4);
  EXPECT_LE(match.mean, 0.5);
  // No shift and equal sizes together show that the delay and the padding were trimmed alike.
  EXPECT_EQ(match.shift, 0);
  EXPECT_EQ(g.pcm.size(), reference.size());
}

TEST_F(DirectShowBase, ARendererOfOurOwnEndsTheGraphAndPassesItsSeekingUpstream) {
  Mp3Graph g("lame_cbr.mp3");
  Ref<CountingRenderer> renderer;
  renderer.p = new CountingRenderer;
  ASSERT_NO_FATAL_FAILURE(g.Build(renderer));
  Ref<IMediaSeeking> seeking;
  ASSERT_EQ(g.graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)), S_OK);
  LONGLONG duration = 0;
  // The graph asks our renderer, which asks the grabber's output pin, which
  // asks the system's decoder and splitter.
  ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
  // Media time counts in units of 100 ns: 3e7 is three seconds, give or take a tenth.
  EXPECT_NEAR(static_cast<double>(duration), 3e7, 0.1e7);
  // The end comes from our renderer alone; it saw every byte the grabber did.
  EXPECT_EQ(g.RunToEnd(), EC_COMPLETE);
  ASSERT_GT(g.pcm.size(), 0u);
  EXPECT_EQ(renderer->bytes, static_cast<long>(g.pcm.size()));
}

TEST_F(DirectShowBase, PinsNegotiateAndEnumerateByTheRules) {
  const std::vector<unsigned char> bytes = [] {
    std::vector<unsigned char> v(1000);
    // The cast wraps at 256, so byte 37 holds 259 - 256 = 3. The pattern repeats only every 256
    // bytes, which makes data read from a wrong nearby offset show up.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<unsigned char>(i * 7);
    return v;
  }();
  D_CMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
  Ref<D_CMemReader> reader;
  reader.p = new D_CMemReader(&stream, TypeOf(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Audio));
  Ref<D_CSampleGrabber> grabber;
  grabber.p = new D_CSampleGrabber;

  // Pins by enumeration and by name.
  struct PinCase {
    IBaseFilter* filter;
    const wchar_t* id;
    PIN_DIRECTION direction;
  } pins[] = {{reader, L"Output", PINDIR_OUTPUT}, {grabber, L"Input", PINDIR_INPUT}, {grabber, L"Output", PINDIR_OUTPUT}};
  for (const PinCase& c : pins) {
    Ref<IPin> pin;
    ASSERT_EQ(c.filter->FindPin(c.id, &pin), S_OK);
    PIN_DIRECTION d;
    pin->QueryDirection(&d);
    EXPECT_EQ(d, c.direction);
    LPWSTR id = nullptr;
    ASSERT_EQ(pin->QueryId(&id), S_OK);
    EXPECT_STREQ(id, c.id);
    // QueryId allocates the string with the COM task allocator and leaves it to the caller to
    // free.
    CoTaskMemFree(id);
    Ref<IPin> first;
    first.p = DShow_FindPin(c.filter, c.direction);
    // Both ways must lead to the same pin object, not just to one of the same direction.
    EXPECT_EQ(first.p, pin.p);
  }
  Ref<IPin> none;
  EXPECT_EQ(grabber->FindPin(L"Other", &none), VFW_E_NOT_FOUND);
  Ref<IEnumPins> enumPins;
  ASSERT_EQ(grabber->EnumPins(&enumPins), S_OK);
  IPin* two[3] = {};
  ULONG fetched = 0;
  // Three are asked for and two exist, so S_FALSE means fewer than asked, not a failure: the two
  // pins are valid and each carries a reference to release.
  EXPECT_EQ(enumPins->Next(3, two, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  for (ULONG i = 0; i < fetched; ++i) two[i]->Release();
  enumPins->Reset();
  // From the start, skipping two lands exactly at the end and still succeeds; one more goes past
  // it.
  EXPECT_EQ(enumPins->Skip(2), S_OK);
  EXPECT_EQ(enumPins->Skip(1), S_FALSE);

  // The reader offers its one type; the grabber's output nothing until its
  // input is connected.
  Ref<IPin> out;
  out.p = DShow_FindPin(reader, PINDIR_OUTPUT);
  Ref<IEnumMediaTypes> types;
  ASSERT_EQ(out->EnumMediaTypes(&types), S_OK);
  AM_MEDIA_TYPE* type = nullptr;
  // The count may be left null only because a single type is asked for.
  ASSERT_EQ(types->Next(1, &type, nullptr), S_OK);
  EXPECT_TRUE(IsEqualGUID(type->majortype, MEDIATYPE_Stream));
  EXPECT_TRUE(IsEqualGUID(type->subtype, MEDIASUBTYPE_MPEG1Audio));
  DShow_DeleteMediaType(type);
  EXPECT_EQ(types->Next(1, &type, nullptr), S_FALSE);
  Ref<IPin> grabberIn, grabberOut;
  grabberIn.p = DShow_FindPin(grabber, PINDIR_INPUT);
  grabberOut.p = DShow_FindPin(grabber, PINDIR_OUTPUT);
  Ref<IEnumMediaTypes> outTypes;
  ASSERT_EQ(grabberOut->EnumMediaTypes(&outTypes), S_OK);
  EXPECT_EQ(outTypes->Next(1, &type, nullptr), S_FALSE);

  // The grabber takes what its accepted type allows, and the type stays
  // fixed once connected; connections follow the pins' directions.
  const AM_MEDIA_TYPE audio = TypeOf(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
  ASSERT_EQ(grabber->SetAcceptedMediaType(&audio), S_OK);
  // The reader offers only a stream type and the grabber now accepts only PCM audio, so no common
  // type exists.
  EXPECT_EQ(out->Connect(grabberIn, nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
  // The null subtype works as a wildcard: any stream subtype passes, including the reader's MPEG-1
  // audio.
  const AM_MEDIA_TYPE stream2 = TypeOf(MEDIATYPE_Stream, GUID_NULL);
  ASSERT_EQ(grabber->SetAcceptedMediaType(&stream2), S_OK);
  // A connection is started from the output pin; the same pair succeeds the other way round on the
  // next line.
  EXPECT_EQ(grabberIn->Connect(out, nullptr), E_UNEXPECTED);
  ASSERT_EQ(out->Connect(grabberIn, nullptr), S_OK);
  EXPECT_EQ(out->Connect(grabberIn, nullptr), VFW_E_ALREADY_CONNECTED);
  EXPECT_EQ(grabber->SetAcceptedMediaType(&audio), VFW_E_ALREADY_CONNECTED);
  AM_MEDIA_TYPE connected{};
  ASSERT_EQ(grabber->GetConnectedMediaType(&connected), S_OK);
  // The connection carries the reader's full type, not the wildcard it was matched against.
  EXPECT_TRUE(IsEqualGUID(connected.subtype, MEDIASUBTYPE_MPEG1Audio));
  DShow_FreeMediaType(&connected);
  Ref<IEnumMediaTypes> outTypes2;
  ASSERT_EQ(grabberOut->EnumMediaTypes(&outTypes2), S_OK);
  // With the input connected, the output offers the input's type.
  ASSERT_EQ(outTypes2->Next(1, &type, nullptr), S_OK);
  EXPECT_TRUE(IsEqualGUID(type->subtype, MEDIASUBTYPE_MPEG1Audio));
  DShow_DeleteMediaType(type);
  // Pausing is enough to leave the stopped state, and pins come apart only when stopped.
  ASSERT_EQ(reader->Pause(), S_OK);
  EXPECT_EQ(out->Disconnect(), VFW_E_NOT_STOPPED);
  ASSERT_EQ(reader->Stop(), S_OK);
  EXPECT_EQ(out->Disconnect(), S_OK);
  // Each pin drops only its own end of the connection, so both have to be disconnected. A pin that
  // is already free answers S_FALSE.
  EXPECT_EQ(grabberIn->Disconnect(), S_OK);
  EXPECT_EQ(out->Disconnect(), S_FALSE);
}

TEST_F(DirectShowBase, TheReaderServesPullReads) {
  std::vector<unsigned char> bytes(1000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
  D_CMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
  Ref<D_CMemReader> reader;
  reader.p = new D_CMemReader(&stream, TypeOf(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Audio));
  Ref<IPin> out;
  out.p = DShow_FindPin(reader, PINDIR_OUTPUT);
  Ref<IAsyncReader> async;
  // Pull reads are offered by the output pin: the filter downstream asks for bytes at a position
  // instead of being sent samples.
  ASSERT_EQ(out->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&async)), S_OK);
  LONGLONG total = 0, available = 0;
  ASSERT_EQ(async->Length(&total, &available), S_OK);
  EXPECT_EQ(total, 1000);
  EXPECT_EQ(available, 1000);

  // The stream has 1000 bytes: 990 + 10 ends exactly at the end and succeeds, 995 + 10 runs five
  // bytes over and gives S_FALSE. A start at the end or before 0 gives S_FALSE as well.
  struct SyncCase {
    LONGLONG position;
    LONG length;
    HRESULT result;
  } reads[] = {{0, 10, S_OK}, {990, 10, S_OK}, {995, 10, S_FALSE}, {1000, 1, S_FALSE}, {-1, 1, S_FALSE}};
  for (const SyncCase& c : reads) {
    // The filler 0xEE occurs in neither range compared below, so a read that wrote nothing cannot
    // pass.
    std::vector<BYTE> got(c.length, 0xEE);
    EXPECT_EQ(async->SyncRead(c.position, c.length, got.data()), c.result) << c.position;
    if (c.result == S_OK) {
      EXPECT_EQ(std::memcmp(got.data(), &bytes[c.position], c.length), 0);
    }
  }

  // Two buffers of 256 bytes, alignment 1, no prefix. Both samples are held at the same time, so
  // one buffer would leave the second GetBuffer waiting.
  ALLOCATOR_PROPERTIES wanted{2, 256, 1, 0};
  Ref<IMemAllocator> allocator;
  ASSERT_EQ(async->RequestAllocator(nullptr, &wanted, &allocator), S_OK);
  // GetBuffer fails on an allocator that has not been committed.
  ASSERT_EQ(allocator->Commit(), S_OK);
  // Two requests come back in order, the second cut at the end.
  struct RequestCase {
    REFERENCE_TIME from, to;
    long length;
    HRESULT result;
  } requests[] = {{100, 356, 256, S_OK}, {900, 1156, 100, S_FALSE}};
  IMediaSample* samples[2] = {};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(allocator->GetBuffer(&samples[i], nullptr, nullptr, 0), S_OK);
    // Pull requests carry byte positions as media time, one byte to a second of 10,000,000 units:
    // byte 100 becomes 1,000,000,000. The second request spans 900 to 1156, of which only 1000 -
    // 900 = 100 bytes exist.
    REFERENCE_TIME start = requests[i].from * 10000000, stop = requests[i].to * 10000000;
    samples[i]->SetTime(&start, &stop);
    // The tag starts at 1, so that it differs from the 0 that user is preset to.
    ASSERT_EQ(async->Request(samples[i], i + 1), S_OK);
  }
  for (int i = 0; i < 2; ++i) {
    IMediaSample* done = nullptr;
    DWORD_PTR user = 0;
    EXPECT_EQ(async->WaitForNext(1000, &done, &user), requests[i].result);
    ASSERT_EQ(done, samples[i]);
    EXPECT_EQ(user, static_cast<DWORD_PTR>(i + 1));
    EXPECT_EQ(done->GetActualDataLength(), requests[i].length);
    BYTE* data = nullptr;
    done->GetPointer(&data);
    EXPECT_EQ(std::memcmp(data, &bytes[requests[i].from], requests[i].length), 0);
  }
  // A flush ends the wait at once and refuses new requests until it ends.
  ASSERT_EQ(async->BeginFlush(), S_OK);
  IMediaSample* done = nullptr;
  DWORD_PTR user = 0;
  // The endless timeout is deliberate: only the flush can end this wait, as both requests have
  // already been collected.
  EXPECT_EQ(async->WaitForNext(INFINITE, &done, &user), VFW_E_WRONG_STATE);
  EXPECT_EQ(done, nullptr);
  EXPECT_EQ(async->Request(samples[0], 0), VFW_E_WRONG_STATE);
  ASSERT_EQ(async->EndFlush(), S_OK);
  // With the flush over, the wait is an ordinary one again: nothing is queued, so a timeout of
  // zero runs out at once.
  EXPECT_EQ(async->WaitForNext(0, &done, &user), VFW_E_TIMEOUT);
  // The samples go back to the allocator before it is decommitted, so that no buffer is still out
  // when its memory is given up.
  for (IMediaSample* s : samples) s->Release();
  allocator->Decommit();
}

}  // namespace
