/*
 * Feeds a block of memory into a filter graph and taps the samples that come out further down. The
 * source filter's output pin is pulled, not pushed: a downstream parser reads byte ranges from it
 * directly, or queues requests and collects them, and the bytes are copied on the collecting
 * thread. The grabber sits in the push part of a graph: a sample reaching its input goes to a
 * callback, then is copied into buffers of the output pin's own allocator if that pin is
 * connected. Its output takes its type from the input connection, so the input must be connected
 * first.
 */
#include "Windows/Media/DirectShowMemoryFiltersWin.h"

#include <algorithm>
#include <cstring>

namespace {

// Class identifiers of our own filters (they are never registered).
const CLSID kClsidMemReader = {0x6a1f3c21, 0x8b57, 0x4c0e, {0x9f, 0x3a, 0x5d, 0x2b, 0x7e, 0x41, 0x00, 0x01}};
const CLSID kClsidSampleGrabber = {0x6a1f3c21, 0x8b57, 0x4c0e, {0x9f, 0x3a, 0x5d, 0x2b, 0x7e, 0x41, 0x00, 0x02}};

constexpr REFERENCE_TIME kUnits = 10000000;  // an async reader's times are bytes x 10^7
constexpr long kGrabberBufferBytes = 65536;

}  // namespace

// Copies what is there and returns the count, 0 outside the data. With 10 bytes held, a read of 4
// at position 8 copies 2. The range test comes first, so the subtraction below stays positive.
int64_t D_CMemStream::Read(int64_t position, void* to, int64_t bytes) const {
  if (position < 0 || position >= size_ || bytes <= 0) return 0;
  const int64_t n = std::min(bytes, size_ - position);
  std::memcpy(to, data_ + position, static_cast<size_t>(n));
  return n;
}

// ---- the reader ----

D_CMemReaderPin::D_CMemReaderPin(D_CMemReader* filter, const D_CMemStream* stream, const AM_MEDIA_TYPE& type)
    : D_CBasePin(filter, L"Output", PINDIR_OUTPUT), stream_(stream) {
  offered_.majortype = type.majortype;
  offered_.subtype = type.subtype;
  // Fixed samples of one byte describe a plain byte stream: a reader may ask for any length at any
  // position.
  offered_.bFixedSizeSamples = TRUE;
  offered_.lSampleSize = 1;
  InitializeCriticalSection(&queueLock_);
  // A manual-reset event, signalled while requests are queued or a flush is on. Every change to it
  // after this is made under queueLock_, so it agrees with the queue and the flag.
  queued_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

D_CMemReaderPin::~D_CMemReaderPin() {
  if (queued_) CloseHandle(queued_);
  DeleteCriticalSection(&queueLock_);
}

STDMETHODIMP D_CMemReaderPin::QueryInterface(REFIID riid, void** out) {
  if (out && IsEqualIID(riid, IID_IAsyncReader)) {
    *out = static_cast<IAsyncReader*>(this);
    AddRef();
    return S_OK;
  }
  return D_CBasePin::QueryInterface(riid, out);
}

// A GUID_NULL subtype is taken too, so a connection may leave the subtype open. The format block
// plays no part.
HRESULT D_CMemReaderPin::CheckMediaType(const AM_MEDIA_TYPE* type) {
  return IsEqualGUID(type->majortype, offered_.majortype) &&
                 (IsEqualGUID(type->subtype, offered_.subtype) || IsEqualGUID(type->subtype, GUID_NULL))
             ? S_OK
             : S_FALSE;
}

HRESULT D_CMemReaderPin::GetMediaType(int index, AM_MEDIA_TYPE* type) {
  if (index != 0) return VFW_S_NO_MORE_ITEMS;
  return DShow_CopyMediaType(type, &offered_);
}

// The caller's allocator wins if it accepts the properties; otherwise the system's memory
// allocator is set up with them. Either way the caller receives one reference to release.
STDMETHODIMP D_CMemReaderPin::RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                               IMemAllocator** actual) {
  if (!properties || !actual) return E_POINTER;
  *actual = nullptr;
  ALLOCATOR_PROPERTIES wanted = *properties;
  wanted.cbAlign = std::max<long>(wanted.cbAlign, 1);
  ALLOCATOR_PROPERTIES got{};
  if (preferred && SUCCEEDED(preferred->SetProperties(&wanted, &got))) {
    preferred->AddRef();
    *actual = preferred;
    return S_OK;
  }
  IMemAllocator* allocator = nullptr;
  HRESULT hr = DShow_CreateSystemObject(CLSID_MemoryAllocator, IID_IMemAllocator, reinterpret_cast<void**>(&allocator));
  if (FAILED(hr)) return hr;
  hr = allocator->SetProperties(&wanted, &got);
  if (FAILED(hr)) {
    allocator->Release();
    return hr;
  }
  *actual = allocator;
  return S_OK;
}

// The sample's times carry the byte range, and the buffer size caps it. Start 40960000000 and stop
// 81920000000 mean 4096 bytes from position 4096. S_FALSE reports fewer bytes than wanted, as at
// the end of the data; the actual length then tells how many are valid.
HRESULT D_CMemReaderPin::Fill(IMediaSample* sample) {
  REFERENCE_TIME start = 0, stop = 0;
  BYTE* data = nullptr;
  if (FAILED(sample->GetTime(&start, &stop)) || FAILED(sample->GetPointer(&data)) || stop < start) return E_INVALIDARG;
  const int64_t position = start / kUnits;
  const int64_t wanted = std::min<int64_t>((stop - start) / kUnits, sample->GetSize());
  const int64_t got = stream_->Read(position, data, wanted);
  sample->SetActualDataLength(static_cast<long>(got));
  return got == wanted ? S_OK : S_FALSE;
}

// Only queues the request; the copying waits for WaitForNext. No reference is taken on the sample,
// so the caller must keep it alive until it is handed back.
STDMETHODIMP D_CMemReaderPin::Request(IMediaSample* sample, DWORD_PTR user) {
  if (!sample) return E_POINTER;
  D_CAutoLock hold(&queueLock_);
  if (readerFlushing_) return VFW_E_WRONG_STATE;
  REFERENCE_TIME start = 0, stop = 0;
  if (FAILED(sample->GetTime(&start, &stop)) || start < 0 || stop < start) return E_INVALIDARG;
  // A start exactly at the end is still accepted and comes back with no data; only one past it is
  // refused.
  if (start / kUnits > stream_->Size()) return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
  pending_.push_back({sample, user});
  SetEvent(queued_);
  return S_OK;
}

STDMETHODIMP D_CMemReaderPin::WaitForNext(DWORD milliseconds, IMediaSample** sample, DWORD_PTR* user) {
  if (!sample || !user) return E_POINTER;
  *sample = nullptr;
  *user = 0;
  // Waking does not promise a request, since another waiting thread may have taken it, so the
  // queue is looked at again each time round. The timeout starts afresh with each wait.
  for (;;) {
    EnterCriticalSection(&queueLock_);
    const bool flushing = readerFlushing_;
    if (!pending_.empty()) {
      const Pending next = pending_.front();
      pending_.pop_front();
      // During a flush the event stays signalled even with the queue empty, so that other waiting
      // threads wake and leave too.
      if (pending_.empty() && !flushing) ResetEvent(queued_);
      // The lock is let go before the copy, so new requests and flushes need not wait for it.
      LeaveCriticalSection(&queueLock_);
      *sample = next.sample;
      *user = next.user;
      // Requests cut short by a flush come back empty.
      return flushing ? VFW_E_WRONG_STATE : Fill(next.sample);
    }
    LeaveCriticalSection(&queueLock_);
    if (flushing) return VFW_E_WRONG_STATE;
    if (WaitForSingleObject(queued_, milliseconds) != WAIT_OBJECT_0) return VFW_E_TIMEOUT;
  }
}

// Bypasses the queue and the flush flag: the read is done at once on the calling thread.
STDMETHODIMP D_CMemReaderPin::SyncReadAligned(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  return Fill(sample);
}

STDMETHODIMP D_CMemReaderPin::SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
  // A null buffer is fine for a length of 0, because the stream then returns before touching it.
  if (!buffer && length > 0) return E_POINTER;
  if (length < 0) return E_INVALIDARG;
  return stream_->Read(position, buffer, length) == length ? S_OK : S_FALSE;
}

// All the data is in memory from the start, so the available length equals the total. Either
// pointer may be null.
STDMETHODIMP D_CMemReaderPin::Length(LONGLONG* total, LONGLONG* available) {
  if (total) *total = stream_->Size();
  if (available) *available = stream_->Size();
  return S_OK;
}

STDMETHODIMP D_CMemReaderPin::BeginFlush() {
  D_CAutoLock hold(&queueLock_);
  readerFlushing_ = true;
  // Wakes threads blocked in WaitForNext, which would otherwise sleep out their timeout.
  SetEvent(queued_);
  return S_OK;
}

STDMETHODIMP D_CMemReaderPin::EndFlush() {
  D_CAutoLock hold(&queueLock_);
  readerFlushing_ = false;
  // Requests not collected during the flush are still queued and are filled normally from here on,
  // so the event must stay signalled for them.
  if (pending_.empty()) ResetEvent(queued_);
  return S_OK;
}

// The stream is held by pointer and not copied, so it must outlive the filter.
D_CMemReader::D_CMemReader(const D_CMemStream* stream, const AM_MEDIA_TYPE& type)
    : D_CBaseFilter(kClsidMemReader), pin_(this, stream, type) {}

// ---- the grabber ----

D_CSampleGrabberInput::D_CSampleGrabberInput(D_CSampleGrabber* filter)
    : D_CBaseInputPin(filter, L"Input"), grabber_(filter) {}

HRESULT D_CSampleGrabberInput::CheckMediaType(const AM_MEDIA_TYPE* type) {
  return DShow_MatchesPartialType(type, &grabber_->accepted_) ? S_OK : S_FALSE;
}

// Runs on the upstream streaming thread, so a slow callback holds up the whole stream. The
// callback sees the sample before it is passed on. With the output unconnected the grabber ends
// the chain and reports success.
HRESULT D_CSampleGrabberInput::Deliver(IMediaSample* sample) {
  int typeChanged = 0;
  AM_MEDIA_TYPE* changed = nullptr;
  // S_OK means the sample brings a new media type. Only that fact is passed to the callback; the
  // returned record is ours to free.
  if (sample->GetMediaType(&changed) == S_OK) {
    typeChanged = 1;
    DShow_DeleteMediaType(changed);
  }
  REFERENCE_TIME start = 0, stop = 0;
  sample->GetTime(&start, &stop);
  if (grabber_->callback_) grabber_->callback_(sample, start, stop, typeChanged, grabber_->context_);
  return grabber_->output_.Peer() ? grabber_->output_.PassOn(sample) : S_OK;
}

STDMETHODIMP D_CSampleGrabberInput::EndOfStream() {
  return grabber_->output_.Peer() ? grabber_->output_.DeliverEndOfStream() : S_OK;
}

STDMETHODIMP D_CSampleGrabberInput::BeginFlush() {
  // The input pin enters its flush first, so it refuses further samples while the flush travels
  // downstream.
  D_CBaseInputPin::BeginFlush();
  return grabber_->output_.Peer() ? grabber_->output_.DeliverBeginFlush() : S_OK;
}

STDMETHODIMP D_CSampleGrabberInput::EndFlush() {
  D_CBaseInputPin::EndFlush();
  return grabber_->output_.Peer() ? grabber_->output_.DeliverEndFlush() : S_OK;
}

STDMETHODIMP D_CSampleGrabberInput::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  D_CBaseInputPin::NewSegment(start, stop, rate);
  return grabber_->output_.Peer() ? grabber_->output_.DeliverNewSegment(start, stop, rate) : S_OK;
}

D_CSampleGrabberOutput::D_CSampleGrabberOutput(D_CSampleGrabber* filter)
    : D_CBaseOutputPin(filter, L"Output"), grabber_(filter), seeking_(static_cast<IPin*>(this), &filter->input_) {}

STDMETHODIMP D_CSampleGrabberOutput::QueryInterface(REFIID riid, void** out) {
  if (out && IsEqualIID(riid, IID_IMediaSeeking)) {
    *out = static_cast<IMediaSeeking*>(&seeking_);
    // The reference is counted on the pin, since the seeking object is a part of it and has no
    // lifetime of its own.
    AddRef();
    return S_OK;
  }
  return D_CBaseOutputPin::QueryInterface(riid, out);
}

// Samples are copied without conversion, so the type must equal the input's down to the format
// bytes: a 48000 Hz format is refused when the input runs at 44100 Hz.
HRESULT D_CSampleGrabberOutput::CheckMediaType(const AM_MEDIA_TYPE* type) {
  const D_CSampleGrabberInput& input = grabber_->input_;
  if (!input.Peer()) return VFW_E_NOT_CONNECTED;
  const AM_MEDIA_TYPE& in = input.ConnectionType();
  return IsEqualGUID(type->majortype, in.majortype) && IsEqualGUID(type->subtype, in.subtype) &&
                 IsEqualGUID(type->formattype, in.formattype) && type->cbFormat == in.cbFormat &&
                 (in.cbFormat == 0 || std::memcmp(type->pbFormat, in.pbFormat, in.cbFormat) == 0)
             ? S_OK
             : S_FALSE;
}

HRESULT D_CSampleGrabberOutput::GetMediaType(int index, AM_MEDIA_TYPE* type) {
  if (index != 0 || !grabber_->input_.Peer()) return VFW_S_NO_MORE_ITEMS;
  return DShow_CopyMediaType(type, &grabber_->input_.ConnectionType());
}

// Takes the largest of the receiver's wish, the upstream buffer size and our minimum. An all-zero
// request with upstream buffers of 4608 bytes gives 4 buffers of 65536. The allocator may settle
// on other sizes, which PassOn copes with by splitting.
HRESULT D_CSampleGrabberOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  ALLOCATOR_PROPERTIES wanted = *request;
  long upstreamBytes = 0;
  ALLOCATOR_PROPERTIES upstream{};
  if (IMemAllocator* in = grabber_->input_.Allocator(); in && SUCCEEDED(in->GetProperties(&upstream))) {
    upstreamBytes = upstream.cbBuffer;
  }
  wanted.cBuffers = std::max<long>(wanted.cBuffers, 4);
  wanted.cbBuffer = std::max({wanted.cbBuffer, upstreamBytes, kGrabberBufferBytes});
  wanted.cbAlign = std::max<long>(wanted.cbAlign, 1);
  ALLOCATOR_PROPERTIES got{};
  const HRESULT hr = allocator->SetProperties(&wanted, &got);
  if (FAILED(hr)) return hr;
  return got.cbBuffer > 0 && got.cBuffers > 0 ? S_OK : E_FAIL;
}

// Copies the sample into as many output buffers as it needs: 150000 bytes with room for 65536 and
// 4-byte blocks go out as 65536, 65536 and 18928. An empty sample sends nothing and succeeds.
HRESULT D_CSampleGrabberOutput::PassOn(IMediaSample* sample) {
  BYTE* from = nullptr;
  if (FAILED(sample->GetPointer(&from))) return E_FAIL;
  long left = sample->GetActualDataLength();
  const AM_MEDIA_TYPE& type = ConnectionType();
  long block = 1;
  if (IsEqualGUID(type.formattype, FORMAT_WaveFormatEx) && type.cbFormat >= sizeof(WAVEFORMATEX)) {
    block = std::max<long>(reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat)->nBlockAlign, 1);
  }
  bool first = true;
  while (left > 0) {
    IMediaSample* out = nullptr;
    HRESULT hr = GetDeliveryBuffer(&out);
    if (FAILED(hr)) return hr;
    BYTE* to = nullptr;
    out->GetPointer(&to);
    const long room = out->GetSize();
    // Cuts at whole audio blocks so that no frame is split between buffers: room for 65536 with
    // 6-byte blocks carries 65532. A buffer smaller than one block is simply filled.
    const long n = std::min(left, room >= block ? room / block * block : room);
    std::memcpy(to, from, n);
    out->SetActualDataLength(n);
    // Times and flags describe the start of the original sample, so only the first piece gets
    // them.
    if (first) {
      REFERENCE_TIME start = 0, stop = 0;
      if (SUCCEEDED(sample->GetTime(&start, &stop))) out->SetTime(&start, &stop);
      out->SetSyncPoint(sample->IsSyncPoint() == S_OK);
      out->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
      first = false;
    }
    hr = Deliver(out);
    out->Release();
    // S_FALSE from downstream also stops the copying, and goes back upstream as the answer to the
    // sample.
    if (hr != S_OK) return hr;
    from += n;
    left -= n;
  }
  return S_OK;
}

D_CSampleGrabber::D_CSampleGrabber() : D_CBaseFilter(kClsidSampleGrabber), input_(this), output_(this) {}

D_CSampleGrabber::~D_CSampleGrabber() { DShow_FreeMediaType(&accepted_); }

D_CBasePin* D_CSampleGrabber::PinAt(int index) {
  if (index == 0) return &input_;
  return index == 1 ? &output_ : nullptr;
}

// Null accepts any type, because a zeroed record has GUID_NULL fields, which match everything. The
// type is deep-copied, so the caller keeps its own. Refused once the input is connected, as the
// pattern is tested while connecting.
HRESULT D_CSampleGrabber::SetAcceptedMediaType(const AM_MEDIA_TYPE* type) {
  D_CAutoLock hold(Lock());
  if (input_.Peer()) return VFW_E_ALREADY_CONNECTED;
  DShow_FreeMediaType(&accepted_);
  accepted_ = AM_MEDIA_TYPE{};
  return type ? DShow_CopyMediaType(&accepted_, type) : S_OK;
}

HRESULT D_CSampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* type) { return input_.ConnectionMediaType(type); }

// A null callback turns the tap off while samples still pass through. The context is handed back
// as given and must stay valid while it is set.
HRESULT D_CSampleGrabber::SetCallback(D_SampleGrabberCallback callback, void* context) {
  D_CAutoLock hold(Lock());
  callback_ = callback;
  context_ = context;
  return S_OK;
}
