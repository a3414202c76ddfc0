/*
 * Carries the COM side of DirectShow filters: connecting pins, agreeing on media types and
 * allocators, passing samples and changing state. A connection starts in the output pin's Connect,
 * which offers types until the receiver's ReceiveConnection and its own CompleteConnect both
 * succeed; there the output pin also settles the allocator. Pause commits that allocator,
 * GetDeliveryBuffer takes samples from it, Deliver hands them on, and Stop decommits it. Pins have
 * no reference count of their own but use their filter's, and connecting and changing state run
 * under the filter's one lock, with connections made or ended only while the filter is stopped.
 */
#include "Windows/Media/DirectShowBaseWin.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Windows/DeviceWrappers.h"

namespace {

void* TaskAlloc(size_t bytes) { return WinAPI_Table().CoTaskMemAllocFunc(bytes); }
void TaskFree(void* block) {
  if (block) WinAPI_Table().CoTaskMemFreeFunc(block);
}

// Copies the terminator too, so a two-letter name takes 3 characters or 6 bytes. The receiver
// frees the block with the COM task allocator; null when memory runs out.
LPWSTR TaskCopy(const std::wstring& text) {
  auto* copy = static_cast<LPWSTR>(TaskAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy) std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return copy;
}

// One enumerator for pins and media types: items are asked of the owner
// by index, so a change of the owner's items shows at the next call.
template <class Interface, class Item, class Owner, Item* (*At)(Owner*, int)>
class IndexEnumerator : public Interface {
 public:
  // The count starts at 1 for whoever receives the new enumerator. The reference on the owner
  // keeps the filter, and with it the pin, alive while the enumerator exists.
  IndexEnumerator(Owner* owner, int index) : owner_(owner), index_(index) { owner_->AddRef(); }
  virtual ~IndexEnumerator() { owner_->Release(); }

  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(Interface))) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&references_); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP Next(ULONG count, Item** items, ULONG* fetched) override {
    // Without `fetched` the caller could not tell how many of several items arrived, so it may be
    // null only when at most one is asked for.
    if (!items || (count > 1 && !fetched)) return E_POINTER;
    ULONG got = 0;
    while (got < count) {
      // The owner returns a pin with a reference added or a newly made media type, and that
      // ownership passes to the caller through the array.
      Item* item = At(owner_, index_);
      if (!item) break;
      items[got++] = item;
      ++index_;
    }
    if (fetched) *fetched = got;
    // With 3 items left and a count of 5, three are stored, `fetched` is 3 and the result is
    // S_FALSE.
    return got == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    while (count-- > 0) {
      // The item has to be fetched to learn whether it exists, and then dropped again, or the
      // pin's reference or the type's memory would leak.
      Item* item = At(owner_, index_);
      if (!item) return S_FALSE;
      Drop(item);
      ++index_;
    }
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    index_ = 0;
    return S_OK;
  }
  // The copy goes on from the current position, not from the start, and holds its own reference on
  // the owner.
  STDMETHODIMP Clone(Interface** copy) override {
    if (!copy) return E_POINTER;
    *copy = new (std::nothrow) IndexEnumerator(owner_, index_);
    return *copy ? S_OK : E_OUTOFMEMORY;
  }

 private:
  static void Drop(IPin* pin) { pin->Release(); }
  static void Drop(AM_MEDIA_TYPE* type) { DShow_DeleteMediaType(type); }
  volatile LONG references_ = 1;
  Owner* owner_;
  int index_;
};

// These two give the pin and media type lookups the one function shape the template takes.
IPin* PinOf(D_CBaseFilter* filter, int index) { return filter->PinWithReference(index); }
AM_MEDIA_TYPE* TypeOf(D_CBasePin* pin, int index) { return pin->MediaTypeAt(index); }
using PinEnumerator = IndexEnumerator<IEnumPins, IPin, D_CBaseFilter, PinOf>;
using TypeEnumerator = IndexEnumerator<IEnumMediaTypes, AM_MEDIA_TYPE, D_CBasePin, TypeOf>;

// Null counts as not specified, and so does a type with even one of its three GUIDs left open;
// Connect then goes through proposals.
bool FullySpecified(const AM_MEDIA_TYPE* type) {
  return type && !IsEqualGUID(type->majortype, GUID_NULL) && !IsEqualGUID(type->subtype, GUID_NULL) &&
         !IsEqualGUID(type->formattype, GUID_NULL);
}

}  // namespace

// ---- media types ----

HRESULT DShow_CopyMediaType(AM_MEDIA_TYPE* to, const AM_MEDIA_TYPE* from) {
  *to = *from;
  // The plain assignment above copied the pointers as well; the format block gets its own memory
  // here so that each record can be freed by itself. What `to` held before is overwritten without
  // being freed, so it must be empty or already freed.
  if (from->cbFormat && from->pbFormat) {
    to->pbFormat = static_cast<BYTE*>(TaskAlloc(from->cbFormat));
    // Emptying the record on failure keeps it from holding the source's pUnk without a reference
    // of its own.
    if (!to->pbFormat) {
      *to = AM_MEDIA_TYPE{};
      return E_OUTOFMEMORY;
    }
    std::memcpy(to->pbFormat, from->pbFormat, from->cbFormat);
  } else {
    to->pbFormat = nullptr;
    to->cbFormat = 0;
  }
  if (to->pUnk) to->pUnk->AddRef();
  return S_OK;
}

// Frees what the record owns but not the record, and leaves the GUIDs as they are.
// DShow_DeleteMediaType also frees a record that came from DShow_CreateMediaType.
void DShow_FreeMediaType(AM_MEDIA_TYPE* type) {
  TaskFree(type->pbFormat);
  type->pbFormat = nullptr;
  type->cbFormat = 0;
  ReleaseCom(type->pUnk);
}

AM_MEDIA_TYPE* DShow_CreateMediaType(const AM_MEDIA_TYPE* from) {
  auto* type = static_cast<AM_MEDIA_TYPE*>(TaskAlloc(sizeof(AM_MEDIA_TYPE)));
  if (type && FAILED(DShow_CopyMediaType(type, from))) {
    // A failed copy owns nothing, so only the record's own block is freed.
    TaskFree(type);
    return nullptr;
  }
  return type;
}

void DShow_DeleteMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return;
  DShow_FreeMediaType(type);
  TaskFree(type);
}

// GUID_NULL in the pattern stands for any value: a pattern with only the video major type set fits
// each video subtype and format. A null pattern fits everything.
bool DShow_MatchesPartialType(const AM_MEDIA_TYPE* type, const AM_MEDIA_TYPE* pattern) {
  if (!pattern) return true;
  const auto fits = [](const GUID& value, const GUID& wanted) {
    return IsEqualGUID(wanted, GUID_NULL) || IsEqualGUID(value, wanted);
  };
  return fits(type->majortype, pattern->majortype) && fits(type->subtype, pattern->subtype) &&
         fits(type->formattype, pattern->formattype);
}

// Takes the first pin of that direction whether or not it is already connected. The caller
// releases the pin returned; pins passed over are released here.
IPin* DShow_FindPin(IBaseFilter* filter, PIN_DIRECTION direction) {
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins)) || !pins) return nullptr;
  IPin* found = nullptr;
  IPin* pin = nullptr;
  while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION d;
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction) {
      found = pin;
    } else {
      pin->Release();
    }
  }
  pins->Release();
  return found;
}

const CLSID DShow_ClsidGStreamerSplitter = {0xF9D8D64E, 0xA144, 0x47DC, {0x8E, 0xE0, 0xF5, 0x34, 0x98, 0x37, 0x2C, 0x29}};

// Links each filter to the next, so three filters make two connections, 0 to 1 and 1 to 2. The
// null media type leaves the choice to the pins. A count of 0 or 1 succeeds without work, and on
// failure the links already made stay.
int DShow_ConnectChain(IGraphBuilder* graph, IBaseFilter* const* filters, size_t count) {
  for (size_t i = 1; i < count; ++i) {
    IPin* out = DShow_FindPin(filters[i - 1], PINDIR_OUTPUT);
    IPin* in = DShow_FindPin(filters[i], PINDIR_INPUT);
    const bool connected = out && in && SUCCEEDED(graph->ConnectDirect(out, in, nullptr));
    ReleaseCom(in);
    ReleaseCom(out);
    if (!connected) return -1;
  }
  return 0;
}

// Clears `out` first, so the caller finds null there even when the COM entry point is absent.
HRESULT DShow_CreateSystemObject(REFCLSID classId, REFIID interfaceId, void** out) {
  *out = nullptr;
  WinAPIFunctions& t = WinAPI_Table();
  if (!t.CoCreateInstanceFunc) return E_NOTIMPL;
  return t.CoCreateInstanceFunc(classId, nullptr, CLSCTX_INPROC_SERVER, interfaceId, out);
}

// ---- pins ----

D_CBasePin::D_CBasePin(D_CBaseFilter* filter, const wchar_t* name, PIN_DIRECTION direction)
    : filter_(filter), name_(name), direction_(direction) {}

// The peer holds a reference of the connection's own, taken in TryConnect or ReceiveConnection;
// the filter is not released, since the pin never took one on it.
D_CBasePin::~D_CBasePin() {
  if (peer_) peer_->Release();
  DShow_FreeMediaType(&type_);
}

STDMETHODIMP D_CBasePin::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPin)) {
    *out = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// A pin lives as long as its filter: a reference on the pin counts on the filter and so keeps both
// alive. Deleting a pin while its filter still exists would leave outside holders with a dead
// pointer.
STDMETHODIMP_(ULONG) D_CBasePin::AddRef() { return filter_->AddRef(); }
STDMETHODIMP_(ULONG) D_CBasePin::Release() { return filter_->Release(); }

// Defaults for derived pins to override: no types to propose, nothing extra to do on connecting,
// disconnecting, starting or stopping.
HRESULT D_CBasePin::GetMediaType(int, AM_MEDIA_TYPE*) { return VFW_S_NO_MORE_ITEMS; }
HRESULT D_CBasePin::CompleteConnect(IPin*) { return S_OK; }
void D_CBasePin::BreakConnect() {}
HRESULT D_CBasePin::Active() { return S_OK; }
HRESULT D_CBasePin::Inactive() { return S_OK; }

// Null ends an enumeration, and a result other than S_OK from GetMediaType counts as the end. The
// caller owns the copy; the local proposal is freed because GetMediaType may have given it a
// format block.
AM_MEDIA_TYPE* D_CBasePin::MediaTypeAt(int index) {
  D_CAutoLock hold(filter_->Lock());
  AM_MEDIA_TYPE proposal{};
  if (GetMediaType(index, &proposal) != S_OK) return nullptr;
  AM_MEDIA_TYPE* type = DShow_CreateMediaType(&proposal);
  DShow_FreeMediaType(&proposal);
  return type;
}

void D_CBasePin::DropConnection() {
  ReleaseCom(peer_);
  DShow_FreeMediaType(&type_);
  // Freeing leaves the GUIDs and sizes in place, so the record is cleared to keep nothing of the
  // old connection.
  type_ = AM_MEDIA_TYPE{};
}

// Tries one exact type. The caller holds the filter's lock and has checked that there is no peer,
// so type_ is empty and can be overwritten.
HRESULT D_CBasePin::TryConnect(IPin* receiver, const AM_MEDIA_TYPE* type) {
  if (CheckMediaType(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  if (FAILED(DShow_CopyMediaType(&type_, type))) return E_OUTOFMEMORY;
  // Type and peer are set before the receiver is asked, so that if it calls back during
  // ReceiveConnection it already finds this pin connected.
  peer_ = receiver;
  peer_->AddRef();
  HRESULT hr = receiver->ReceiveConnection(this, type);
  if (SUCCEEDED(hr)) {
    hr = CompleteConnect(receiver);
    // The receiver has accepted by now, so it must be disconnected as well; when ReceiveConnection
    // itself fails, only this side is undone.
    if (FAILED(hr)) {
      BreakConnect();
      receiver->Disconnect();
    }
  }
  if (FAILED(hr)) DropConnection();
  return hr;
}

STDMETHODIMP D_CBasePin::Connect(IPin* receiver, const AM_MEDIA_TYPE* type) {
  if (!receiver) return E_POINTER;
  D_CAutoLock hold(filter_->Lock());
  if (direction_ != PINDIR_OUTPUT) return E_UNEXPECTED;
  if (peer_) return VFW_E_ALREADY_CONNECTED;
  if (filter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  // A complete type gets one try and its result is final; no other proposal is offered in its
  // place.
  if (FullySpecified(type)) return TryConnect(receiver, type);
  // Our own proposals first, then the receiver's.
  for (int i = 0;; ++i) {
    AM_MEDIA_TYPE* proposal = MediaTypeAt(i);
    if (!proposal) break;
    // A partial type filters the proposals, and a null one lets each through. A proposal that does
    // not fit counts as a failure, and the loop goes on to the next index.
    const HRESULT hr = DShow_MatchesPartialType(proposal, type) ? TryConnect(receiver, proposal) : E_FAIL;
    DShow_DeleteMediaType(proposal);
    if (SUCCEEDED(hr)) return hr;
  }
  IEnumMediaTypes* theirs = nullptr;
  if (SUCCEEDED(receiver->EnumMediaTypes(&theirs)) && theirs) {
    AM_MEDIA_TYPE* proposal = nullptr;
    HRESULT hr = E_FAIL;
    while (FAILED(hr) && theirs->Next(1, &proposal, nullptr) == S_OK) {
      if (DShow_MatchesPartialType(proposal, type)) hr = TryConnect(receiver, proposal);
      // Each type from the enumerator belongs to this loop, so it is freed whether it was tried or
      // not; TryConnect keeps its own copy.
      DShow_DeleteMediaType(proposal);
    }
    theirs->Release();
    if (SUCCEEDED(hr)) return hr;
  }
  return VFW_E_NO_ACCEPTABLE_TYPES;
}

// The receiving half of TryConnect, called by the other pin. It must be an input pin, unconnected
// and on a stopped filter, and the checks come before anything is stored, so a refusal leaves the
// pin unchanged.
STDMETHODIMP D_CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  D_CAutoLock hold(filter_->Lock());
  if (direction_ != PINDIR_INPUT) return E_UNEXPECTED;
  if (peer_) return VFW_E_ALREADY_CONNECTED;
  if (filter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  PIN_DIRECTION theirs;
  if (FAILED(connector->QueryDirection(&theirs)) || theirs != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
  if (CheckMediaType(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  if (FAILED(DShow_CopyMediaType(&type_, type))) return E_OUTOFMEMORY;
  peer_ = connector;
  peer_->AddRef();
  const HRESULT hr = CompleteConnect(connector);
  if (FAILED(hr)) {
    BreakConnect();
    DropConnection();
  }
  return hr;
}

// Ends this side only; the peer is not told and needs its own Disconnect. S_FALSE means there was
// no connection.
STDMETHODIMP D_CBasePin::Disconnect() {
  D_CAutoLock hold(filter_->Lock());
  if (filter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (!peer_) return S_FALSE;
  // BreakConnect runs first, while the peer and the media type are still there for an override to
  // use.
  BreakConnect();
  DropConnection();
  return S_OK;
}

STDMETHODIMP D_CBasePin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  D_CAutoLock hold(filter_->Lock());
  *pin = peer_;
  if (!peer_) return VFW_E_NOT_CONNECTED;
  peer_->AddRef();
  return S_OK;
}

// Hands out a full copy, whose format block and pUnk reference the caller frees. Without a
// connection the record is emptied.
STDMETHODIMP D_CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  D_CAutoLock hold(filter_->Lock());
  if (!peer_) {
    *type = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  return DShow_CopyMediaType(type, &type_);
}

STDMETHODIMP D_CBasePin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = filter_;
  filter_->AddRef();
  info->dir = direction_;
  // A longer name is cut to leave room for the terminator: with MAX_PIN_NAME at 128, a name of 200
  // characters keeps 127 and the zero goes to index 127.
  const size_t n = std::min<size_t>(name_.size(), MAX_PIN_NAME - 1);
  std::memcpy(info->achName, name_.c_str(), n * sizeof(wchar_t));
  info->achName[n] = 0;
  return S_OK;
}

STDMETHODIMP D_CBasePin::QueryDirection(PIN_DIRECTION* direction) {
  if (!direction) return E_POINTER;
  *direction = direction_;
  return S_OK;
}

// The name doubles as the pin's identifier, so the pins of one filter need different names for
// FindPin to tell them apart. The caller frees the string.
STDMETHODIMP D_CBasePin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  *id = TaskCopy(name_);
  return *id ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP D_CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  // Reduces the answer to yes or no: a failure code from CheckMediaType also becomes S_FALSE.
  return CheckMediaType(type) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP D_CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  *types = new (std::nothrow) TypeEnumerator(this, 0);
  return *types ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP D_CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
// Stream calls arrive at input pins, so the base refuses them and D_CBaseInputPin overrides them.
STDMETHODIMP D_CBasePin::EndOfStream() { return E_UNEXPECTED; }
STDMETHODIMP D_CBasePin::BeginFlush() { return E_UNEXPECTED; }
STDMETHODIMP D_CBasePin::EndFlush() { return E_UNEXPECTED; }
STDMETHODIMP D_CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  segmentStart_ = start;
  segmentStop_ = stop;
  segmentRate_ = rate;
  return S_OK;
}

// ---- the input pin ----

D_CBaseInputPin::D_CBaseInputPin(D_CBaseFilter* filter, const wchar_t* name) : D_CBasePin(filter, name, PINDIR_INPUT) {}

D_CBaseInputPin::~D_CBaseInputPin() {
  if (allocator_) allocator_->Release();
}

// Adds the sample interface to the base pin's. A null `out` falls through to the base, which
// answers E_POINTER.
STDMETHODIMP D_CBaseInputPin::QueryInterface(REFIID riid, void** out) {
  if (out && IsEqualIID(riid, IID_IMemInputPin)) {
    *out = static_cast<IMemInputPin*>(this);
    AddRef();
    return S_OK;
  }
  return D_CBasePin::QueryInterface(riid, out);
}

STDMETHODIMP D_CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  D_CAutoLock hold(filter_->Lock());
  // Made at the first request and kept, so repeated calls give the same allocator until
  // NotifyAllocator replaces it or the connection ends.
  if (!allocator_) {
    const HRESULT hr =
        DShow_CreateSystemObject(CLSID_MemoryAllocator, IID_IMemAllocator, reinterpret_cast<void**>(&allocator_));
    if (FAILED(hr)) {
      *allocator = nullptr;
      return hr;
    }
  }
  *allocator = allocator_;
  allocator_->AddRef();
  return S_OK;
}

STDMETHODIMP D_CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL) {
  if (!allocator) return E_POINTER;
  D_CAutoLock hold(filter_->Lock());
  // The new reference is taken before the old is released, since both may be the same allocator,
  // which could otherwise be destroyed in between.
  allocator->AddRef();
  if (allocator_) allocator_->Release();
  allocator_ = allocator;
  return S_OK;
}

STDMETHODIMP D_CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

// Runs without taking the filter's lock. During a flush S_FALSE tells the sender to stop sending;
// a stopped filter refuses the sample with an error.
STDMETHODIMP D_CBaseInputPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  if (flushing_) return S_FALSE;
  if (filter_->State() == State_Stopped) return VFW_E_WRONG_STATE;
  return Deliver(sample);
}

// Stops at the first sample not answered with S_OK and returns that answer; `done` counts the ones
// before it. If the third of five gives S_FALSE, `done` is 2. A count of 0 gives S_OK.
STDMETHODIMP D_CBaseInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* done) {
  if (!samples || !done) return E_POINTER;
  HRESULT hr = S_OK;
  *done = 0;
  while (*done < count && (hr = Receive(samples[*done])) == S_OK) ++*done;
  return hr;
}

STDMETHODIMP D_CBaseInputPin::ReceiveCanBlock() { return S_FALSE; }
STDMETHODIMP D_CBaseInputPin::EndOfStream() { return S_OK; }

STDMETHODIMP D_CBaseInputPin::BeginFlush() {
  // Set atomically because Receive reads the flag without the lock, possibly on another thread.
  InterlockedExchange(&flushing_, 1);
  return S_OK;
}

STDMETHODIMP D_CBaseInputPin::EndFlush() {
  InterlockedExchange(&flushing_, 0);
  return S_OK;
}

STDMETHODIMP D_CBaseInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return D_CBasePin::NewSegment(start, stop, rate);
}

// Dropping the allocator makes the next connection agree on a new one.
void D_CBaseInputPin::BreakConnect() { ReleaseCom(allocator_); }

// ---- the output pin ----

D_CBaseOutputPin::D_CBaseOutputPin(D_CBaseFilter* filter, const wchar_t* name)
    : D_CBasePin(filter, name, PINDIR_OUTPUT) {}

// In a destructor this calls this class's own BreakConnect, not an override; the base destructor
// then releases the peer and the media type.
D_CBaseOutputPin::~D_CBaseOutputPin() { BreakConnect(); }

HRESULT D_CBaseOutputPin::DecideAllocator(IMemInputPin* input) {
  ALLOCATOR_PROPERTIES request{};
  // The result is ignored on purpose of the zeroed request: a receiver that answers E_NOTIMPL, as
  // D_CBaseInputPin does, simply leaves no wishes.
  input->GetAllocatorRequirements(&request);
  IMemAllocator* allocator = nullptr;
  // The receiver's allocator first, else one of the system's.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const HRESULT got = attempt == 0 ? input->GetAllocator(&allocator)
                                     : DShow_CreateSystemObject(CLSID_MemoryAllocator, IID_IMemAllocator,
                                                                reinterpret_cast<void**>(&allocator));
    if (FAILED(got) || !allocator) continue;
    // The buffers are sized before the receiver is told, so it hears only of an allocator that
    // suits this pin. On success the reference obtained above becomes the member's.
    if (SUCCEEDED(DecideBufferSize(allocator, &request)) && SUCCEEDED(input->NotifyAllocator(allocator, FALSE))) {
      allocator_ = allocator;
      return S_OK;
    }
    // A refused allocator is released before the second attempt writes a new pointer into the same
    // variable.
    ReleaseCom(allocator);
  }
  return VFW_E_NO_ALLOCATOR;
}

// The receiver must offer IMemInputPin, or the connection fails. input_ is set only once an
// allocator is agreed and then keeps the reference from QueryInterface.
HRESULT D_CBaseOutputPin::CompleteConnect(IPin* peer) {
  IMemInputPin* input = nullptr;
  if (FAILED(peer->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input))) || !input) {
    return E_NOINTERFACE;
  }
  const HRESULT hr = DecideAllocator(input);
  if (FAILED(hr)) {
    input->Release();
    return hr;
  }
  input_ = input;
  return S_OK;
}

void D_CBaseOutputPin::BreakConnect() {
  // Decommitting comes before the release, so a thread waiting in GetBuffer is let go with an
  // error.
  if (allocator_) allocator_->Decommit();
  ReleaseCom(allocator_);
  ReleaseCom(input_);
}

// GetBuffer gives samples only from a committed allocator, so this has to run, by way of Pause,
// before the first GetDeliveryBuffer.
HRESULT D_CBaseOutputPin::Active() { return allocator_ ? allocator_->Commit() : S_OK; }
HRESULT D_CBaseOutputPin::Inactive() { return allocator_ ? allocator_->Decommit() : S_OK; }

HRESULT D_CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample) {
  *sample = nullptr;
  if (!allocator_) return VFW_E_NO_ALLOCATOR;
  // With no flags set this waits until a sample is free. The caller releases the sample.
  return allocator_->GetBuffer(sample, nullptr, nullptr, 0);
}

// Samples travel through the receiver's IMemInputPin, while end of stream, flushes and segments go
// to its IPin. Both give VFW_E_NOT_CONNECTED without a connection.
HRESULT D_CBaseOutputPin::Deliver(IMediaSample* sample) { return input_ ? input_->Receive(sample) : VFW_E_NOT_CONNECTED; }
HRESULT D_CBaseOutputPin::DeliverEndOfStream() { return peer_ ? peer_->EndOfStream() : VFW_E_NOT_CONNECTED; }
HRESULT D_CBaseOutputPin::DeliverBeginFlush() { return peer_ ? peer_->BeginFlush() : VFW_E_NOT_CONNECTED; }
HRESULT D_CBaseOutputPin::DeliverEndFlush() { return peer_ ? peer_->EndFlush() : VFW_E_NOT_CONNECTED; }
HRESULT D_CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return peer_ ? peer_->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

// ---- seeking ----

STDMETHODIMP D_CSeekingPassThrough::QueryInterface(REFIID riid, void** out) { return owner_->QueryInterface(riid, out); }
// Like a pin, this object counts on its owner and lives as long as it does.
STDMETHODIMP_(ULONG) D_CSeekingPassThrough::AddRef() { return owner_->AddRef(); }
STDMETHODIMP_(ULONG) D_CSeekingPassThrough::Release() { return owner_->Release(); }

// Finds the seeking interface of the pin that feeds the input, or null when unconnected or not
// offered. The caller releases it.
IMediaSeeking* D_CSeekingPassThrough::Upstream() {
  IPin* peer = nullptr;
  if (input_->ConnectedTo(&peer) != S_OK || !peer) return nullptr;
  IMediaSeeking* seeking = nullptr;
  if (FAILED(peer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)))) seeking = nullptr;
  peer->Release();
  return seeking;
}

// Writes each seeking method as a forward to the upstream pin. The pin is looked up at each call,
// so a new connection takes effect at once and no reference is held in between.
#define ZAZUZ_DSHOW_SEEKING_DEFINE(name, parameters, arguments) \
  STDMETHODIMP D_CSeekingPassThrough::name parameters {         \
    IMediaSeeking* upstream = Upstream();                        \
    if (!upstream) return E_NOTIMPL;                             \
    const HRESULT hr = upstream->name arguments;                 \
    upstream->Release();                                         \
    return hr;                                                   \
  }
ZAZUZ_DSHOW_SEEKING_METHODS(ZAZUZ_DSHOW_SEEKING_DEFINE)
#undef ZAZUZ_DSHOW_SEEKING_DEFINE

// ---- the filter ----

D_CBaseFilter::D_CBaseFilter(const CLSID& classId, ULONG miscFlags) : classId_(classId), miscFlags_(miscFlags) {
  // A critical section can be entered again by the thread that holds it; Run calling Pause and
  // FindPin calling PinWithReference depend on that.
  InitializeCriticalSection(&lock_);
}

// The graph is not released here because JoinFilterGraph took no reference on it.
D_CBaseFilter::~D_CBaseFilter() {
  if (clock_) clock_->Release();
  DeleteCriticalSection(&lock_);
}

STDMETHODIMP D_CBaseFilter::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPersist) || IsEqualIID(riid, IID_IMediaFilter) ||
      IsEqualIID(riid, IID_IBaseFilter)) {
    *out = static_cast<IBaseFilter*>(this);
  } else if (IsEqualIID(riid, IID_IAMFilterMiscFlags) && miscFlags_) {
    *out = static_cast<IAMFilterMiscFlags*>(this);
  } else {
    // Returns past the AddRef below, so an override that supplies an interface must add the
    // reference itself. `out` is already null for one that does not.
    return QueryFilterInterface(riid, out);
  }
  AddRef();
  return S_OK;
}

HRESULT D_CBaseFilter::QueryFilterInterface(REFIID, void**) { return E_NOINTERFACE; }

STDMETHODIMP_(ULONG) D_CBaseFilter::AddRef() { return InterlockedIncrement(&references_); }

STDMETHODIMP_(ULONG) D_CBaseFilter::Release() {
  const LONG left = InterlockedDecrement(&references_);
  if (left == 0) delete this;
  return left;
}

STDMETHODIMP D_CBaseFilter::GetClassID(CLSID* classId) {
  if (!classId) return E_POINTER;
  *classId = classId_;
  return S_OK;
}

// Goes on through the remaining pins after a failure and ends up stopped in any case. The first
// failure is reported: if pins 1 and 2 both fail, the result is that of pin 1.
STDMETHODIMP D_CBaseFilter::Stop() {
  D_CAutoLock hold(&lock_);
  HRESULT result = S_OK;
  if (state_ != State_Stopped) {
    for (int i = 0; i < PinCount(); ++i) {
      D_CBasePin* pin = PinAt(i);
      const HRESULT hr = pin->Peer() ? pin->Inactive() : S_OK;
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
  }
  state_ = State_Stopped;
  return result;
}

// Only the step out of the stopped state activates pins; from running, just the state changes. A
// pin that fails leaves the state at stopped.
STDMETHODIMP D_CBaseFilter::Pause() {
  D_CAutoLock hold(&lock_);
  if (state_ == State_Stopped) {
    for (int i = 0; i < PinCount(); ++i) {
      D_CBasePin* pin = PinAt(i);
      const HRESULT hr = pin->Peer() ? pin->Active() : S_OK;
      if (FAILED(hr)) return hr;
    }
  }
  state_ = State_Paused;
  return S_OK;
}

STDMETHODIMP D_CBaseFilter::Run(REFERENCE_TIME start) {
  D_CAutoLock hold(&lock_);
  if (state_ == State_Stopped) {
    // Going through Pause activates the pins, so a filter run straight from stopped has its
    // allocators committed.
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  start_ = start;
  state_ = State_Running;
  return S_OK;
}

// State changes are finished when their calls return, so there is nothing to wait for and the
// timeout is not used.
STDMETHODIMP D_CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = state_;
  return S_OK;
}

STDMETHODIMP D_CBaseFilter::SetSyncSource(IReferenceClock* clock) {
  D_CAutoLock hold(&lock_);
  // Taking the new clock before releasing the old keeps it alive when both are the same. Null
  // leaves the filter without a clock.
  if (clock) clock->AddRef();
  if (clock_) clock_->Release();
  clock_ = clock;
  return S_OK;
}

STDMETHODIMP D_CBaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  D_CAutoLock hold(&lock_);
  *clock = clock_;
  if (clock_) clock_->AddRef();
  return S_OK;
}

// An index past the last pin gives null, which is how the pin enumerator finds its end.
IPin* D_CBaseFilter::PinWithReference(int index) {
  D_CAutoLock hold(&lock_);
  if (index < 0 || index >= PinCount()) return nullptr;
  D_CBasePin* pin = PinAt(index);
  pin->AddRef();
  return pin;
}

STDMETHODIMP D_CBaseFilter::EnumPins(IEnumPins** pins) {
  if (!pins) return E_POINTER;
  *pins = new (std::nothrow) PinEnumerator(this, 0);
  return *pins ? S_OK : E_OUTOFMEMORY;
}

// Looks the pin up by the name that QueryId gives out; the caller releases the pin found.
STDMETHODIMP D_CBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  D_CAutoLock hold(&lock_);
  for (int i = 0; i < PinCount(); ++i) {
    if (PinAt(i)->Name() == id) {
      *pin = PinWithReference(i);
      return S_OK;
    }
  }
  *pin = nullptr;
  return VFW_E_NOT_FOUND;
}

STDMETHODIMP D_CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  D_CAutoLock hold(&lock_);
  const size_t n = std::min<size_t>(name_.size(), MAX_FILTER_NAME - 1);
  std::memcpy(info->achName, name_.c_str(), n * sizeof(wchar_t));
  info->achName[n] = 0;
  info->pGraph = graph_;
  // The caller gets its own reference and releases it, although the filter itself holds none.
  if (graph_) graph_->AddRef();
  return S_OK;
}

STDMETHODIMP D_CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  D_CAutoLock hold(&lock_);
  // Kept without a reference: the graph holds its filters, and a reference back would keep both
  // alive for good. A null graph means the filter is leaving.
  graph_ = graph;
  name_ = name ? name : L"";
  return S_OK;
}

STDMETHODIMP D_CBaseFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

// Passes an event to the graph's event sink, looked up for each call; E_FAIL when the filter is in
// no graph or the graph has no sink.
HRESULT D_CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
  IFilterGraph* graph = graph_;
  if (!graph) return E_FAIL;
  IMediaEventSink* sink = nullptr;
  if (FAILED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))) || !sink) return E_FAIL;
  const HRESULT hr = sink->Notify(code, param1, param2);
  sink->Release();
  return hr;
}
