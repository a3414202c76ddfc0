#pragma once
// An IMFByteStream over a library stream, for Media Foundation's source
// reader: reads only, synchronous or asynchronous (served by a read thread
// of its own), and seeks. The stream's functions stay the caller's.
#include "Windows/WinAPI.h"

#include <cstdint>

#include "Files/File.h"
#include "Windows/SystemWin.h"

class D_SoundConvertMFByteStream : public IMFByteStream {
 public:
  // Made holding one reference, the creator's.
  D_SoundConvertMFByteStream(const StreamFunctionSet* functions, FileStreamId stream, uint64_t length);
  virtual ~D_SoundConvertMFByteStream();
  D_SoundConvertMFByteStream(const D_SoundConvertMFByteStream&) = delete;
  D_SoundConvertMFByteStream& operator=(const D_SoundConvertMFByteStream&) = delete;

  // IMFByteStream (also as IUnknown) and IMFAttributes (the inner, empty
  // store).
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
  STDMETHODIMP GetLength(QWORD* length) override;
  STDMETHODIMP SetLength(QWORD length) override;
  STDMETHODIMP GetCurrentPosition(QWORD* position) override;
  STDMETHODIMP SetCurrentPosition(QWORD position) override;
  STDMETHODIMP IsEndOfStream(BOOL* end) override;
  // Refused while an asynchronous read is pending.
  STDMETHODIMP Read(BYTE* buffer, ULONG size, ULONG* done) override;
  // One asynchronous read at a time; the read thread performs it and calls
  // the callback, which ends it with EndRead.
  STDMETHODIMP BeginRead(BYTE* buffer, ULONG size, IMFAsyncCallback* callback, IUnknown* state) override;
  STDMETHODIMP EndRead(IMFAsyncResult* result, ULONG* done) override;
  STDMETHODIMP Write(const BYTE* buffer, ULONG size, ULONG* done) override;
  STDMETHODIMP BeginWrite(const BYTE* buffer, ULONG size, IMFAsyncCallback* callback, IUnknown* state) override;
  STDMETHODIMP EndWrite(IMFAsyncResult* result, ULONG* done) override;
  // Origins msoBegin and msoCurrent; refused (E_FAIL) while a read is
  // pending, which owns the position.
  STDMETHODIMP Seek(MFBYTESTREAM_SEEK_ORIGIN origin, LONGLONG offset, DWORD flags, QWORD* position) override;
  STDMETHODIMP Flush() override;
  // Ends the read thread; a read still armed is dropped.
  STDMETHODIMP Close() override;

  // Creates the wake-up event and the read thread: S_OK, or E_FAIL.
  HRESULT StartReadThread();
  // Cuts the byte stream from the library's stream, once a read under way
  // has ended: a reader given up on may call on long after its decoder and
  // the stream are gone. It reads on from a copy of the stream's bytes, so
  // that the system's pipeline sees the same file (reads fail when the copy
  // cannot be made, or the stream is too large to copy at once).
  void Detach();

 private:
  static DWORD WINAPI ReadThreadProc(void* self);
  // Under the lock, by whoever moved the stream: the position the queries
  // answer with, so that they never touch the stream during a read.
  void NotePosition();
  // Under the lock: from the library's stream, or after Detach from the copy.
  size_t ReadSource(BYTE* buffer, size_t size);
  volatile LONG refCount_ = 0;
  int32_t readPending_ = 0;
  IMFAsyncResult* asyncResult_ = nullptr;
  BYTE* readBuffer_ = nullptr;
  uint32_t readSize_ = 0;
  uint32_t readDone_ = 0;
  const StreamFunctionSet* sourceFunctions_;
  FileStreamId stream_;
  uint64_t length_;
  QWORD position_ = 0;
  IMFAttributes* attributes_ = nullptr;
  CriticalSection lock_{};
  HANDLE readThread_ = nullptr;
  HANDLE readEvent_ = nullptr;
  int32_t stopRequest_ = 0;
  volatile int32_t threadEnded_ = 0;
  int32_t detached_ = 0;
  unsigned char* copy_ = nullptr;  // after Detach: the stream's bytes
  uint64_t copySize_ = 0;
  int32_t readInFlight_ = 0;  // the read thread reads outside the lock
};

// A new byte stream holding one reference, or null when out of memory.
D_SoundConvertMFByteStream* SoundConvWin_CreateMFByteStream(const StreamFunctionSet* functions, FileStreamId stream,
                                                            uint64_t length);
