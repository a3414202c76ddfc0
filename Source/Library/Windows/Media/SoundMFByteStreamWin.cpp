/*
 * Serves a library stream to Media Foundation as a byte stream, reading either on the caller's
 * thread or on a read thread. BeginRead leaves one request in the object's fields and sets an
 * event; the read thread fills the buffer and invokes the callback, and EndRead collects the byte
 * count and frees the slot. The lock guards those fields and the position, while the pending flag
 * keeps Read, Seek and a second BeginRead off the stream. After Detach the same calls work on a
 * memory copy and leave the library's stream alone.
 */
#include "Windows/Media/SoundMFByteStreamWin.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// How long the read thread sleeps between looks at a stop request.
constexpr DWORD kReadThreadWaitMs = 16;
// The largest stream a cut copies: the copy is made on the thread that
// gives up on the reader, which a larger one would hold up (a file read
// through in full) and leave short of address space.
constexpr uint64_t kLargestCopy = uint64_t{32} << 20;

}  // namespace

D_SoundConvertMFByteStream::D_SoundConvertMFByteStream(const StreamFunctionSet* functions, FileStreamId stream,
                                                       uint64_t length)
    : sourceFunctions_(functions), stream_(stream), length_(length) {
  WinAPIFunctions& t = WinAPI_Table();
  CriticalSection_Initialize(&lock_);
  // The position starts where the stream stands now, which need not be 0.
  NotePosition();
  InterlockedIncrement(&refCount_);
  if (t.MFCreateAttributesFunc) t.MFCreateAttributesFunc(&attributes_, 0);
}

D_SoundConvertMFByteStream::~D_SoundConvertMFByteStream() {
  // The read thread uses the copy, the pending result and the lock, so it has to end before they
  // are freed.
  Close();
  delete[] copy_;
  if (attributes_) attributes_->Release();
  if (asyncResult_) asyncResult_->Release();
  CriticalSection_Delete(&lock_);
}

D_SoundConvertMFByteStream* SoundConvWin_CreateMFByteStream(const StreamFunctionSet* functions, FileStreamId stream,
                                                            uint64_t length) {
  return new (std::nothrow) D_SoundConvertMFByteStream(functions, stream, length);
}

STDMETHODIMP D_SoundConvertMFByteStream::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (IsEqualIID(riid, IID_IMFByteStream) || IsEqualIID(riid, IID_IUnknown)) {
    AddRef();
    *out = static_cast<IMFByteStream*>(this);
    return S_OK;
  }
  if (IsEqualIID(riid, IID_IMFAttributes) && attributes_) {
    attributes_->AddRef();
    *out = attributes_;
    return S_OK;
  }
  return E_NOINTERFACE;
}

void D_SoundConvertMFByteStream::NotePosition() {
  // Once detached, ReadSource and Seek move the position themselves, and the stream may no longer
  // exist to be asked.
  if (!detached_) position_ = static_cast<QWORD>(sourceFunctions_->Tell(stream_));
}

size_t D_SoundConvertMFByteStream::ReadSource(BYTE* buffer, size_t size) {
  if (!detached_) return sourceFunctions_->Read(buffer, 1, size, stream_);
  // Clamping the start keeps the subtraction below from wrapping. With 1000 bytes copied, a read
  // of 300 at 900 yields 100 and leaves the position at 1000; a read at 5000 yields 0.
  const uint64_t at = std::min<uint64_t>(position_, copySize_);
  const size_t n = static_cast<size_t>(std::min<uint64_t>(size, copySize_ - at));
  if (n) std::memcpy(buffer, copy_ + at, n);
  position_ = at + n;
  return n;
}

STDMETHODIMP_(ULONG) D_SoundConvertMFByteStream::AddRef() { return InterlockedIncrement(&refCount_); }

STDMETHODIMP_(ULONG) D_SoundConvertMFByteStream::Release() {
  const LONG left = InterlockedDecrement(&refCount_);
  if (left != 0) return left;
  // A reference taken and dropped again by the destructor's calls must not
  // destroy the object twice.
  refCount_ = 1;
  delete this;
  return 0;
}

STDMETHODIMP D_SoundConvertMFByteStream::GetCapabilities(DWORD* capabilities) {
  if (!capabilities) return E_POINTER;
  *capabilities = MFBYTESTREAM_IS_READABLE | MFBYTESTREAM_IS_SEEKABLE;
  return S_OK;
}

STDMETHODIMP D_SoundConvertMFByteStream::GetLength(QWORD* length) {
  if (!length) return E_POINTER;
  *length = length_;
  return S_OK;
}

STDMETHODIMP D_SoundConvertMFByteStream::SetLength(QWORD) { return E_NOTIMPL; }

STDMETHODIMP D_SoundConvertMFByteStream::GetCurrentPosition(QWORD* position) {
  if (!position) return E_POINTER;
  CriticalSectionGuard hold(&lock_);
  *position = position_;
  return S_OK;
}

STDMETHODIMP D_SoundConvertMFByteStream::SetCurrentPosition(QWORD position) {
  return Seek(msoBegin, static_cast<LONGLONG>(position), 0, nullptr);
}

STDMETHODIMP D_SoundConvertMFByteStream::IsEndOfStream(BOOL* end) {
  if (!end) return E_POINTER;
  CriticalSectionGuard hold(&lock_);
  *end = position_ >= length_;
  return S_OK;
}

STDMETHODIMP D_SoundConvertMFByteStream::Read(BYTE* buffer, ULONG size, ULONG* done) {
  size_t n;
  {
    CriticalSectionGuard hold(&lock_);
    // Detached without a copy, there are no bytes left to read from.
    if (readPending_ || (detached_ && !copy_)) return E_FAIL;
    n = size ? ReadSource(buffer, size) : 0;
    NotePosition();
  }
  if (done) *done = static_cast<ULONG>(n);
  return S_OK;
}

STDMETHODIMP D_SoundConvertMFByteStream::BeginRead(BYTE* buffer, ULONG size, IMFAsyncCallback* callback,
                                                   IUnknown* state) {
  WinAPIFunctions& t = WinAPI_Table();
  CriticalSectionGuard hold(&lock_);
  // There is a single slot for buffer, size and result, so a second request would overwrite the
  // first.
  if (readPending_ || (detached_ && !copy_)) return E_FAIL;
  if (!t.MFCreateAsyncResultFunc) return E_FAIL;
  IMFAsyncResult* result = nullptr;
  const HRESULT hr = t.MFCreateAsyncResultFunc(nullptr, callback, state, &result);
  if (FAILED(hr)) return hr;
  // Without a read thread the read is served at once, so the caller never
  // waits for a callback that cannot come.
  if (!readThread_) {
    readDone_ = size ? static_cast<uint32_t>(ReadSource(buffer, size)) : 0;
    NotePosition();
    // The reference from the creation is kept here until EndRead or the destructor releases it. It
    // and the pending flag are set before the callback is invoked, since EndRead checks both.
    asyncResult_ = result;
    readPending_ = 1;
    t.MFInvokeCallbackFunc(result);
    return S_OK;
  }
  asyncResult_ = result;
  readBuffer_ = buffer;
  readSize_ = size;
  readPending_ = 1;
  readDone_ = 0;
  // Signalled only after the whole request is stored; the thread reads the fields under the same
  // lock.
  SetEvent(readEvent_);
  return S_OK;
}

STDMETHODIMP D_SoundConvertMFByteStream::EndRead(IMFAsyncResult* result, ULONG* done) {
  CriticalSectionGuard hold(&lock_);
  if (!readPending_ || result != asyncResult_) return E_FAIL;
  if (done) *done = readDone_;
  asyncResult_->Release();
  asyncResult_ = nullptr;
  // Only now are Read, Seek and BeginRead accepted again; a callback that skips EndRead leaves
  // them refused.
  readPending_ = 0;
  return S_OK;
}

STDMETHODIMP D_SoundConvertMFByteStream::Write(const BYTE*, ULONG, ULONG*) { return E_NOTIMPL; }
STDMETHODIMP D_SoundConvertMFByteStream::BeginWrite(const BYTE*, ULONG, IMFAsyncCallback*, IUnknown*) {
  return E_NOTIMPL;
}
STDMETHODIMP D_SoundConvertMFByteStream::EndWrite(IMFAsyncResult*, ULONG*) { return E_NOTIMPL; }
STDMETHODIMP D_SoundConvertMFByteStream::Flush() { return E_NOTIMPL; }

STDMETHODIMP D_SoundConvertMFByteStream::Seek(MFBYTESTREAM_SEEK_ORIGIN origin, LONGLONG offset, DWORD,
                                              QWORD* position) {
  CriticalSectionGuard hold(&lock_);
  if (origin != msoBegin && origin != msoCurrent) return E_INVALIDARG;
  // The read thread owns the position until its read has ended.
  if (readPending_ || (detached_ && !copy_)) return E_FAIL;
  if (detached_) {
    // A target before the start becomes 0: from position 100, an offset of -300 gives -200, then
    // 0. A target past the end is kept, and ReadSource returns no bytes there.
    const int64_t to = origin == msoCurrent ? static_cast<int64_t>(position_) + offset : offset;
    position_ = static_cast<QWORD>(std::max<int64_t>(0, to));
  } else {
    sourceFunctions_->Seek(stream_, offset, origin == msoCurrent ? 1 : 0);
    // Asks the stream where it landed instead of trusting the requested offset.
    NotePosition();
  }
  if (position) *position = position_;
  return S_OK;
}

STDMETHODIMP D_SoundConvertMFByteStream::Close() {
  if (!readThread_) return S_OK;
  {
    // The lock is dropped again before the wait below, because the read thread must take it to
    // notice the stop.
    CriticalSectionGuard hold(&lock_);
    stopRequest_ = 1;
  }
  SetEvent(readEvent_);
  while (!__atomic_load_n(&threadEnded_, __ATOMIC_ACQUIRE)) Sleep(2);
  // The thread waits on this event, so the handles are closed only after it has reported its end.
  CloseHandle(readEvent_);
  CloseHandle(readThread_);
  readEvent_ = readThread_ = nullptr;
  return S_OK;
}

void D_SoundConvertMFByteStream::Detach() {
  for (;;) {
    {
      CriticalSectionGuard hold(&lock_);
      if (detached_) return;
      // A read in flight still uses the library's stream. The lock is released between looks so
      // that the read thread can finish and clear the flag.
      if (!readInFlight_) {
        // Outside the library's heap: the copy lives as long as the reader.
        copy_ = length_ <= kLargestCopy ? new (std::nothrow) unsigned char[static_cast<size_t>(length_) + 1] : nullptr;
        if (copy_) {
          // The stream's position is put back after the copy, and the noted position stays valid
          // as the offset into the copy.
          const int64_t at = sourceFunctions_->Tell(stream_);
          sourceFunctions_->Seek(stream_, 0, 0);
          copySize_ = sourceFunctions_->Read(copy_, 1, static_cast<size_t>(length_), stream_);
          sourceFunctions_->Seek(stream_, at, 0);
        }
        // Set even when no copy was made: from here on the stream's functions are not called.
        detached_ = 1;
        return;
      }
    }
    Sleep(1);
  }
}

HRESULT D_SoundConvertMFByteStream::StartReadThread() {
  // An auto-reset event, so each signal lets the thread through once.
  readEvent_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!readEvent_) return E_FAIL;
  // Cleared before the thread exists, or a stop left by an earlier Close would end the new one at
  // once.
  threadEnded_ = 0;
  stopRequest_ = 0;
  DWORD id = 0;
  readThread_ = CreateThread(nullptr, 0, ReadThreadProc, this, 0, &id);
  if (!readThread_) {
    CloseHandle(readEvent_);
    readEvent_ = nullptr;
    return E_FAIL;
  }
  return S_OK;
}

DWORD WINAPI D_SoundConvertMFByteStream::ReadThreadProc(void* self) {
  auto& s = *static_cast<D_SoundConvertMFByteStream*>(self);
  WinAPIFunctions& t = WinAPI_Table();
  for (;;) {
    DWORD woke;
    do {
      woke = WaitForSingleObject(s.readEvent_, kReadThreadWaitMs);
    } while (woke == WAIT_TIMEOUT && !__atomic_load_n(&s.stopRequest_, __ATOMIC_ACQUIRE));
    BYTE* buffer;
    uint32_t size;
    {
      CriticalSectionGuard hold(&s.lock_);
      // A stop wins over an armed read, which then gets no callback.
      if (woke != WAIT_OBJECT_0 || s.stopRequest_ || !s.readPending_) break;
      buffer = s.readBuffer_;
      size = s.readSize_;
      // Marked under the lock that Detach takes, so Detach either sees the read and waits, or
      // comes first and sends it to the copy.
      s.readInFlight_ = !s.detached_;
    }
    // The long read runs outside the lock: the pending flag keeps the
    // other users off the stream meanwhile. A copy is read under it.
    uint32_t done = 0;
    // Readable without the lock because only this thread changes the flag.
    if (s.readInFlight_) {
      done = size ? static_cast<uint32_t>(s.sourceFunctions_->Read(buffer, 1, size, s.stream_)) : 0;
    }
    IMFAsyncResult* result;
    {
      CriticalSectionGuard hold(&s.lock_);
      // Detach came before the read was picked up: it is served from the copy, or ends with 0
      // bytes if there is none.
      if (!s.readInFlight_) done = s.copy_ && size ? static_cast<uint32_t>(s.ReadSource(buffer, size)) : 0;
      s.readDone_ = done;
      s.readInFlight_ = 0;
      s.NotePosition();
      result = s.asyncResult_;
    }
    // Invoked with the lock released, as EndRead needs it.
    t.MFInvokeCallbackFunc(result);
  }
  // The thread's last touch of the object; after this store Close may return and the destructor
  // free it.
  __atomic_store_n(&s.threadEnded_, 1, __ATOMIC_RELEASE);
  return 0;
}
