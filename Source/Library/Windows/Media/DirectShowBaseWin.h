#pragma once
// The library's own small DirectShow base layer, for filters that take part
// in the system's filter graphs: reference counting, media-type helpers,
// pin and media-type enumerators, a base filter, and base pins (an output
// pin that negotiates an allocator and delivers samples, an input pin with
// IMemInputPin that hands each received sample to its filter).
//
// A filter derives from D_CBaseFilter, owns its pins and hands them out by
// index (PinCount, PinAt). A pin derives from D_CBaseInputPin or
// D_CBaseOutputPin and overrides CheckMediaType (and GetMediaType when it
// proposes types); an input pin overrides Receive and, as needed,
// EndOfStream, BeginFlush, EndFlush and NewSegment. Pins count their
// references on their filter, so a pin lives as long as its filter.
//
// Locks: each filter has one state lock (connections, state changes, the
// enumerations); samples arrive on the upstream filter's streaming thread
// without it, so Receive must not wait for a state change.
#include <string>

#include "Windows/WinAPI.h"

// Without the safe-string header, which would forbid the C library's
// formatting functions in every file that includes this one.
#define NO_DSHOW_STRSAFE
#include <dshow.h>

// ---- media types (format blocks and records are task memory) ----

// A deep copy; E_OUTOFMEMORY leaves `to` empty.
HRESULT DShow_CopyMediaType(AM_MEDIA_TYPE* to, const AM_MEDIA_TYPE* from);
// Frees the format block and the held interface, not the record itself.
void DShow_FreeMediaType(AM_MEDIA_TYPE* type);
// A new task-memory record holding a copy; null when out of memory.
AM_MEDIA_TYPE* DShow_CreateMediaType(const AM_MEDIA_TYPE* from);
void DShow_DeleteMediaType(AM_MEDIA_TYPE* type);
// Whether `type` fits `pattern`, whose GUID_NULL fields match anything.
bool DShow_MatchesPartialType(const AM_MEDIA_TYPE* type, const AM_MEDIA_TYPE* pattern);

// The first pin of the filter with the given direction, with a reference;
// null when there is none.
IPin* DShow_FindPin(IBaseFilter* filter, PIN_DIRECTION direction);

// Wine's GStreamer splitter: it parses and decodes in one filter and leaves
// out the encoder's delay and padding.
extern const CLSID DShow_ClsidGStreamerSplitter;

// Connects each filter's first output pin straight to the next one's first
// input pin (a splitter's output pins appear once its input is connected):
// 0, or -1. The graph's Render picks its filters anew each time (under Wine
// the MPEG-I splitter with its Layer-3 decoder now and then, and at times
// past a grabber to the sound renderer), the more often the busier the
// machine; a chain of its own comes out the same every time.
int DShow_ConnectChain(IGraphBuilder* graph, IBaseFilter* const* filters, size_t count);

// A class object made by the system (CoCreateInstance, in-process).
HRESULT DShow_CreateSystemObject(REFCLSID classId, REFIID interfaceId, void** out);

class D_CBaseFilter;

// ---- pins ----

class D_CBasePin : public IPin {
 public:
  D_CBasePin(D_CBaseFilter* filter, const wchar_t* name, PIN_DIRECTION direction);
  virtual ~D_CBasePin();
  D_CBasePin(const D_CBasePin&) = delete;
  D_CBasePin& operator=(const D_CBasePin&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP Connect(IPin* receiver, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
  STDMETHODIMP QueryId(LPWSTR* id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
  STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
  // Output pins refuse the downstream calls; input pins override them.
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // S_OK when the pin takes the type.
  virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) = 0;
  // The pin's own proposals in order of preference: S_OK, or
  // VFW_S_NO_MORE_ITEMS past the last (the default proposes none).
  virtual HRESULT GetMediaType(int index, AM_MEDIA_TYPE* type);
  // The connection is made (the type is already recorded); a failure undoes it.
  virtual HRESULT CompleteConnect(IPin* peer);
  // The connection is being broken, before the peer is let go.
  virtual void BreakConnect();
  // The filter leaves the stopped state, or enters it.
  virtual HRESULT Active();
  virtual HRESULT Inactive();

  // A new task-memory proposal for the enumerator, or null past the last.
  AM_MEDIA_TYPE* MediaTypeAt(int index);
  IPin* Peer() const { return peer_; }
  const AM_MEDIA_TYPE& ConnectionType() const { return type_; }
  PIN_DIRECTION Direction() const { return direction_; }
  // Media time of the current segment's start: samples are stamped from it.
  REFERENCE_TIME SegmentStart() const { return segmentStart_; }
  const std::wstring& Name() const { return name_; }
  D_CBaseFilter* Filter() const { return filter_; }

 protected:
  D_CBaseFilter* const filter_;
  // Connected to (a reference held), and the type of the connection.
  IPin* peer_ = nullptr;
  AM_MEDIA_TYPE type_{};
  volatile LONG flushing_ = 0;
  REFERENCE_TIME segmentStart_ = 0, segmentStop_ = 0;
  double segmentRate_ = 1.0;

 private:
  HRESULT TryConnect(IPin* receiver, const AM_MEDIA_TYPE* type);
  void DropConnection();
  std::wstring name_;
  PIN_DIRECTION direction_;
};

class D_CBaseInputPin : public D_CBasePin, public IMemInputPin {
 public:
  D_CBaseInputPin(D_CBaseFilter* filter, const wchar_t* name);
  ~D_CBaseInputPin() override;

  STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return D_CBasePin::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return D_CBasePin::Release(); }

  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  // Refuses while flushing or stopped, else hands the sample to Deliver.
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* done) override;
  STDMETHODIMP ReceiveCanBlock() override;

  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // What the pin's filter does with a received sample (streaming thread).
  virtual HRESULT Deliver(IMediaSample* sample) = 0;
  void BreakConnect() override;
  // The allocator the upstream pin chose, or null.
  IMemAllocator* Allocator() const { return allocator_; }
  bool Flushing() const { return flushing_ != 0; }

 protected:
  IMemAllocator* allocator_ = nullptr;
};

class D_CBaseOutputPin : public D_CBasePin {
 public:
  D_CBaseOutputPin(D_CBaseFilter* filter, const wchar_t* name);
  ~D_CBaseOutputPin() override;

  // Finds the receiver's IMemInputPin and agrees an allocator with it.
  HRESULT CompleteConnect(IPin* peer) override;
  void BreakConnect() override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  // Sets the allocator's buffers from the receiver's request (which may be
  // all zero) and returns the allocator's answer.
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;

  // A buffer from the agreed allocator (blocks while all are in use).
  HRESULT GetDeliveryBuffer(IMediaSample** sample);
  HRESULT Deliver(IMediaSample* sample);
  HRESULT DeliverEndOfStream();
  HRESULT DeliverBeginFlush();
  HRESULT DeliverEndFlush();
  HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
  IMemAllocator* Allocator() const { return allocator_; }

 private:
  HRESULT DecideAllocator(IMemInputPin* input);
  IMemInputPin* input_ = nullptr;
  IMemAllocator* allocator_ = nullptr;
};

// ---- seeking ----

// IMediaSeeking's methods: name, parameters, arguments.
#define ZAZUZ_DSHOW_SEEKING_METHODS(X)                                                        \
  X(GetCapabilities, (DWORD * a), (a))                                                         \
  X(CheckCapabilities, (DWORD * a), (a))                                                       \
  X(IsFormatSupported, (const GUID* a), (a))                                                   \
  X(QueryPreferredFormat, (GUID * a), (a))                                                     \
  X(GetTimeFormat, (GUID * a), (a))                                                            \
  X(IsUsingTimeFormat, (const GUID* a), (a))                                                   \
  X(SetTimeFormat, (const GUID* a), (a))                                                       \
  X(GetDuration, (LONGLONG * a), (a))                                                          \
  X(GetStopPosition, (LONGLONG * a), (a))                                                      \
  X(GetCurrentPosition, (LONGLONG * a), (a))                                                   \
  X(ConvertTimeFormat, (LONGLONG * a, const GUID* b, LONGLONG c, const GUID* d), (a, b, c, d)) \
  X(SetPositions, (LONGLONG * a, DWORD b, LONGLONG* c, DWORD d), (a, b, c, d))                 \
  X(GetPositions, (LONGLONG * a, LONGLONG* b), (a, b))                                         \
  X(GetAvailable, (LONGLONG * a, LONGLONG* b), (a, b))                                         \
  X(SetRate, (double a), (a))                                                                  \
  X(GetRate, (double* a), (a))                                                                 \
  X(GetPreroll, (LONGLONG * a), (a))

// IMediaSeeking that passes every call to the pin feeding the given input
// pin (E_NOTIMPL while unconnected): a renderer hands it out from
// QueryFilterInterface so that the graph's seeking reaches the source, and
// a filter in the middle from its output pin. It answers QueryInterface and
// counts references as its owner (the renderer, or the output pin).
class D_CSeekingPassThrough : public IMediaSeeking {
 public:
  D_CSeekingPassThrough(IUnknown* owner, D_CBasePin* input) : owner_(owner), input_(input) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
#define ZAZUZ_DSHOW_SEEKING_DECLARE(name, parameters, arguments) STDMETHODIMP name parameters override;
  ZAZUZ_DSHOW_SEEKING_METHODS(ZAZUZ_DSHOW_SEEKING_DECLARE)
#undef ZAZUZ_DSHOW_SEEKING_DECLARE

 private:
  IMediaSeeking* Upstream();
  IUnknown* owner_;
  D_CBasePin* input_;
};

// ---- filters ----

class D_CBaseFilter : public IBaseFilter, public IAMFilterMiscFlags {
 public:
  // Made holding one reference, the creator's.
  D_CBaseFilter(const CLSID& classId, ULONG miscFlags = 0);
  virtual ~D_CBaseFilter();
  D_CBaseFilter(const D_CBaseFilter&) = delete;
  D_CBaseFilter& operator=(const D_CBaseFilter&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetClassID(CLSID* classId) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  STDMETHODIMP GetState(DWORD milliseconds, FILTER_STATE* state) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
  STDMETHODIMP EnumPins(IEnumPins** pins) override;
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;
  // The flags given at creation (AM_FILTER_MISC_FLAGS_IS_RENDERER marks a
  // renderer, whose end of stream the graph waits for).
  STDMETHODIMP_(ULONG) GetMiscFlags() override { return miscFlags_; }

  virtual int PinCount() = 0;
  // The pin at the index, without a reference; null past the last.
  virtual D_CBasePin* PinAt(int index) = 0;
  // Further interfaces of a derived filter (E_NOINTERFACE by default).
  virtual HRESULT QueryFilterInterface(REFIID riid, void** out);

  // Posts an event to the graph (EC_COMPLETE from a renderer, EC_ERRORABORT);
  // E_FAIL outside a graph.
  HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);
  // The pin at the index with a reference, for the enumerator.
  IPin* PinWithReference(int index);

  FILTER_STATE State() const { return state_; }
  REFERENCE_TIME StreamStart() const { return start_; }
  IReferenceClock* Clock() const { return clock_; }
  IFilterGraph* Graph() const { return graph_; }
  CRITICAL_SECTION* Lock() { return &lock_; }

 protected:
  CRITICAL_SECTION lock_;

 private:
  volatile LONG references_ = 1;
  CLSID classId_;
  ULONG miscFlags_;
  FILTER_STATE state_ = State_Stopped;
  REFERENCE_TIME start_ = 0;
  IReferenceClock* clock_ = nullptr;
  IFilterGraph* graph_ = nullptr;  // not counted: the graph holds the filter
  std::wstring name_;
};

// Holds a filter's state lock for a scope.
class D_CAutoLock {
 public:
  explicit D_CAutoLock(CRITICAL_SECTION* lock) : lock_(lock) { EnterCriticalSection(lock_); }
  ~D_CAutoLock() { LeaveCriticalSection(lock_); }
  D_CAutoLock(const D_CAutoLock&) = delete;
  D_CAutoLock& operator=(const D_CAutoLock&) = delete;

 private:
  CRITICAL_SECTION* lock_;
};
