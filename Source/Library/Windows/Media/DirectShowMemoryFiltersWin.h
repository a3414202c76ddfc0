#pragma once
// Filters on the library's DirectShow base layer for decoding data held in
// memory: a memory stream, an asynchronous-reader source over it (the
// system's splitters pull from its IAsyncReader pin), and a sample grabber
// that hands every sample of an accepted type to a callback and passes it on.
#include "Windows/Media/DirectShowBaseWin.h"

#include <cstdint>
#include <deque>

// Bytes in memory with reads at any position. The bytes stay the caller's.
class D_CMemStream {
 public:
  D_CMemStream(const unsigned char* data, int64_t size) : data_(data), size_(size) {}
  int64_t Size() const { return size_; }
  // Bytes copied: fewer than asked at the end, 0 outside the data.
  int64_t Read(int64_t position, void* to, int64_t bytes) const;

 private:
  const unsigned char* data_;
  int64_t size_;
};

class D_CMemReader;

// The reader's one output pin, "Output": pull mode through IAsyncReader.
class D_CMemReaderPin : public D_CBasePin, public IAsyncReader {
 public:
  D_CMemReaderPin(D_CMemReader* filter, const D_CMemStream* stream, const AM_MEDIA_TYPE& type);
  ~D_CMemReaderPin() override;

  STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return D_CBasePin::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return D_CBasePin::Release(); }

  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT GetMediaType(int index, AM_MEDIA_TYPE* type) override;

  STDMETHODIMP RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                IMemAllocator** actual) override;
  STDMETHODIMP Request(IMediaSample* sample, DWORD_PTR user) override;
  STDMETHODIMP WaitForNext(DWORD milliseconds, IMediaSample** sample, DWORD_PTR* user) override;
  STDMETHODIMP SyncReadAligned(IMediaSample* sample) override;
  STDMETHODIMP SyncRead(LONGLONG position, LONG length, BYTE* buffer) override;
  STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

 private:
  struct Pending {
    IMediaSample* sample;
    DWORD_PTR user;
  };
  // Fills the sample from the byte range its times name (in bytes x 10^7).
  HRESULT Fill(IMediaSample* sample);
  const D_CMemStream* stream_;
  AM_MEDIA_TYPE offered_{};
  CRITICAL_SECTION queueLock_;
  HANDLE queued_;  // manual reset: set while requests wait or a flush runs
  std::deque<Pending> pending_;
  bool readerFlushing_ = false;
};

class D_CMemReader : public D_CBaseFilter {
 public:
  // The stream must outlive the filter; `type` is what its pin offers.
  D_CMemReader(const D_CMemStream* stream, const AM_MEDIA_TYPE& type);
  int PinCount() override { return 1; }
  D_CBasePin* PinAt(int index) override { return index == 0 ? &pin_ : nullptr; }

 private:
  D_CMemReaderPin pin_;
};

// Called on the streaming thread for every sample the grabber receives.
using D_SampleGrabberCallback = int (*)(IMediaSample* sample, REFERENCE_TIME start, REFERENCE_TIME stop,
                                        int typeChanged, void* context);

class D_CSampleGrabber;

class D_CSampleGrabberInput : public D_CBaseInputPin {
 public:
  explicit D_CSampleGrabberInput(D_CSampleGrabber* filter);
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT Deliver(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 private:
  D_CSampleGrabber* grabber_;
};

class D_CSampleGrabberOutput : public D_CBaseOutputPin {
 public:
  explicit D_CSampleGrabberOutput(D_CSampleGrabber* filter);
  // Also IMediaSeeking, passed on upstream of the grabber.
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
  // Offers exactly the input's connection.
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT GetMediaType(int index, AM_MEDIA_TYPE* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  // Copies the sample into buffers of this pin's allocator, in whole blocks
  // of the connection's audio format, and sends them on.
  HRESULT PassOn(IMediaSample* sample);

 private:
  D_CSampleGrabber* grabber_;
  D_CSeekingPassThrough seeking_;
};

class D_CSampleGrabber : public D_CBaseFilter {
 public:
  D_CSampleGrabber();
  ~D_CSampleGrabber() override;
  int PinCount() override { return 2; }
  D_CBasePin* PinAt(int index) override;

  // The type the input takes; GUID_NULL fields take anything. S_OK, or
  // VFW_E_ALREADY_CONNECTED once the input is connected.
  HRESULT SetAcceptedMediaType(const AM_MEDIA_TYPE* type);
  // The input's connection: S_OK with a copy, VFW_E_NOT_CONNECTED.
  HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type);
  HRESULT SetCallback(D_SampleGrabberCallback callback, void* context);

 private:
  friend class D_CSampleGrabberInput;
  friend class D_CSampleGrabberOutput;
  AM_MEDIA_TYPE accepted_{};
  D_SampleGrabberCallback callback_ = nullptr;
  void* context_ = nullptr;
  D_CSampleGrabberInput input_;
  D_CSampleGrabberOutput output_;
};
