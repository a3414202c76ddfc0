// The byte stream Media Foundation reads sound through, called method by
// method over a memory stream: identity, capabilities, seeks and the end,
// synchronous reads, asynchronous reads served by its read thread and
// completed through Media Foundation's own callback machinery, and the cut
// from the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Support/TestSupport.h"
#include "Windows/Media/SoundMFByteStreamWin.h"

namespace {

// A hang in the system's pipeline shows as a failure, not a stalled run.
const test_support::Watchdog g_watchdog;

// Records each completion; ends the read at once unless told to hold it.
struct Callback : IMFAsyncCallback {
  D_SoundConvertMFByteStream* stream = nullptr;
  bool endAtOnce = true;
  // Invoke runs on a Media Foundation thread while the test polls this count, hence the volatile
  // and the interlocked increment.
  volatile LONG calls = 0;
  ULONG done = 0;
  // E_PENDING marks a read not yet ended, so a test that finds S_OK here knows EndRead ran and
  // succeeded.
  HRESULT ended = E_PENDING;
  // Set only when endAtOnce is false. It carries a reference of its own, which the test gives back
  // after its last EndRead.
  IMFAsyncResult* held = nullptr;

  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMFAsyncCallback)) {
      *out = static_cast<IMFAsyncCallback*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The fixture owns this object as a plain member, so the counts are constants and no Release can
  // delete it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(IMFAsyncResult* result) override {
    if (endAtOnce) {
      ended = stream->EndRead(result, &done);
    } else {
      // The result is only lent for the length of this call; without a reference it could be gone
      // before the test ends the read.
      result->AddRef();
      held = result;
    }
    // Counted last: a test that sees the new count may then read ended, done and held.
    InterlockedIncrement(&calls);
    return S_OK;
  }
};

class MFByteStream : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Media Foundation must be running before a test creates async results or has a callback
    // delivered.
    ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
  }
  static void TearDownTestSuite() { MFShutdown(); }
  void SetUp() override {
    bytes.resize(5000);
    // The second term keeps the pattern from repeating every 256 bytes: i * 13 alone gives 0 at
    // both 0 and 256, while with it byte 256 is 3328 + 1, cut to 1. A read from the wrong block
    // therefore shows.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 13 + (i >> 8));
    memory = File_CreateMemoryStream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream = SoundConvWin_CreateMFByteStream(File_GetMemoryStreamFunctions(), reinterpret_cast<FileStreamId>(memory),
                                             bytes.size());
    ASSERT_TRUE(stream);
    callback.stream = stream;
  }
  void TearDown() override {
    if (stream) {
      // A count of zero shows that neither the test nor a finished read left a reference behind.
      // The byte stream goes before the memory stream it reads from.
      EXPECT_EQ(stream->Release(), 0u);
    }
    File_FreeMemoryStream(memory);
  }
  // Takes the total since the fixture was made, not the number of new calls: a test's second read
  // waits for 2.
  bool Completed(LONG calls) {
    return test_support::PollUntil([&] { return callback.calls >= calls; }, [] {});
  }
  std::vector<unsigned char> bytes;
  MemoryStream* memory = nullptr;
  D_SoundConvertMFByteStream* stream = nullptr;
  Callback callback;
};

TEST_F(MFByteStream, AnswersForItselfAndItsAttributes) {
  void* out = nullptr;
  ASSERT_EQ(stream->QueryInterface(IID_IMFByteStream, &out), S_OK);
  EXPECT_EQ(out, static_cast<IMFByteStream*>(stream));
  static_cast<IUnknown*>(out)->Release();
  // COM identity: IUnknown is the object too.
  ASSERT_EQ(stream->QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, static_cast<IMFByteStream*>(stream));
  static_cast<IUnknown*>(out)->Release();
  IMFAttributes* attributes = nullptr;
  ASSERT_EQ(stream->QueryInterface(IID_IMFAttributes, reinterpret_cast<void**>(&attributes)), S_OK);
  EXPECT_NE(static_cast<void*>(attributes), static_cast<void*>(stream));
  // Starts at a value the empty attribute store cannot give, so the zero must have been written by
  // the call.
  UINT32 count = 99;
  EXPECT_EQ(attributes->GetCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  attributes->Release();
  EXPECT_EQ(stream->QueryInterface(IID_IMFMediaSource, &out), E_NOINTERFACE);
  // out still held the stream's address from the IUnknown query, so null here shows that a refused
  // query clears it.
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(stream->QueryInterface(IID_IMFByteStream, nullptr), E_INVALIDARG);

  DWORD capabilities = 0;
  ASSERT_EQ(stream->GetCapabilities(&capabilities), S_OK);
  // Readable (1) and seekable (4), without writable (2), which fits the refusals below.
  EXPECT_EQ(capabilities, 5u);
  QWORD length = 0;
  ASSERT_EQ(stream->GetLength(&length), S_OK);
  EXPECT_EQ(length, 5000u);
  for (HRESULT refused : {stream->SetLength(1), stream->Write(bytes.data(), 1, nullptr),
                          stream->BeginWrite(bytes.data(), 1, &callback, nullptr), stream->EndWrite(nullptr, nullptr),
                          stream->Flush()}) {
    EXPECT_EQ(refused, E_NOTIMPL);
  }
}

TEST_F(MFByteStream, SeeksReadsAndFindsTheEnd) {
  // The rows run in order on one stream, each starting where the last one stopped: 100, then + 50
  // = 150, then - 30 = 120. Origin 2 is neither msoBegin nor msoCurrent and must leave the
  // position at 120; origin is an int so that it can hold such a value.
  struct Case {
    int origin;
    LONGLONG offset;
    HRESULT result;
    QWORD position;
    BOOL end;
  } cases[] = {{msoBegin, 100, S_OK, 100, FALSE},   {msoCurrent, 50, S_OK, 150, FALSE},
               {msoCurrent, -30, S_OK, 120, FALSE}, {2, 0, E_INVALIDARG, 120, FALSE},
               {msoBegin, 4999, S_OK, 4999, FALSE}, {msoBegin, 5000, S_OK, 5000, TRUE}};
  for (const Case& c : cases) {
    QWORD at = 0;
    EXPECT_EQ(stream->Seek(static_cast<MFBYTESTREAM_SEEK_ORIGIN>(c.origin), c.offset, 0, &at), c.result) << c.offset;
    QWORD now = 0;
    ASSERT_EQ(stream->GetCurrentPosition(&now), S_OK);
    EXPECT_EQ(now, c.position);
    if (c.result == S_OK) {
      EXPECT_EQ(at, c.position);
    }
    // Neither TRUE nor FALSE, so an answer that was never written fails the comparison.
    BOOL end = 2;
    ASSERT_EQ(stream->IsEndOfStream(&end), S_OK);
    EXPECT_EQ(end, c.end) << c.offset;
  }
  ASSERT_EQ(stream->SetCurrentPosition(4900), S_OK);
  std::vector<BYTE> got(300);
  ULONG done = 0;
  ASSERT_EQ(stream->Read(got.data(), 300, &done), S_OK);
  // The end cuts the read short.
  ASSERT_EQ(done, 100u);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 100, bytes.begin() + 4900));
  BOOL end = FALSE;
  stream->IsEndOfStream(&end);
  EXPECT_TRUE(end);
}

TEST_F(MFByteStream, AsynchronousReadsOwnTheStreamUntilTheyEnd) {
  ASSERT_EQ(stream->StartReadThread(), S_OK);
  std::vector<BYTE> got(1000);
  ASSERT_EQ(stream->SetCurrentPosition(1234), S_OK);
  ASSERT_EQ(stream->BeginRead(got.data(), 1000, &callback, nullptr), S_OK);
  ASSERT_TRUE(Completed(1));
  EXPECT_EQ(callback.ended, S_OK);
  EXPECT_EQ(callback.done, 1000u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 1234));
  QWORD now = 0;
  stream->GetCurrentPosition(&now);
  // The read began at 1234 and moved the position by its 1000 bytes.
  EXPECT_EQ(now, 2234u);

  // Held open by a callback that does not end it, a read keeps everyone
  // else off the stream.
  callback.endAtOnce = false;
  ASSERT_EQ(stream->BeginRead(got.data(), 500, &callback, nullptr), S_OK);
  // The count includes the first read's completion.
  ASSERT_TRUE(Completed(2));
  ULONG done = 0;
  EXPECT_EQ(stream->BeginRead(got.data(), 10, &callback, nullptr), E_FAIL);
  EXPECT_EQ(stream->Read(got.data(), 10, &done), E_FAIL);
  QWORD at = 7;
  EXPECT_EQ(stream->Seek(msoBegin, 0, 0, &at), E_FAIL);
  // A refused seek leaves the caller's variable as it was.
  EXPECT_EQ(at, 7u);
  stream->GetCurrentPosition(&now);
  // The position can still be asked for during the held read, and already counts its bytes: 2234 +
  // 500.
  EXPECT_EQ(now, 2734u);
  IMFAsyncResult* other = nullptr;
  ASSERT_EQ(MFCreateAsyncResult(nullptr, &callback, nullptr, &other), S_OK);
  // A result the stream did not hand out is refused even though it names the same callback, and
  // the held read can still be ended afterwards.
  EXPECT_EQ(stream->EndRead(other, &done), E_FAIL);
  other->Release();
  ASSERT_EQ(stream->EndRead(callback.held, &done), S_OK);
  EXPECT_EQ(done, 500u);
  // A read ends once; its result is worth nothing to the stream after that.
  EXPECT_EQ(stream->EndRead(callback.held, &done), E_FAIL);
  // Gives back the reference taken in Invoke, now that both EndRead calls have used the result.
  callback.held->Release();
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 500, bytes.begin() + 2234));
  EXPECT_EQ(stream->Read(got.data(), 10, &done), S_OK);
  EXPECT_EQ(done, 10u);

  // Close ends the thread; a second Close does nothing.
  EXPECT_EQ(stream->Close(), S_OK);
  EXPECT_EQ(stream->Close(), S_OK);
}

TEST_F(MFByteStream, WithoutAReadThreadReadsCompleteAtOnce) {
  std::vector<BYTE> got(64);
  ASSERT_EQ(stream->BeginRead(got.data(), 64, &callback, nullptr), S_OK);
  ASSERT_TRUE(Completed(1));
  EXPECT_EQ(callback.ended, S_OK);
  EXPECT_EQ(callback.done, 64u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin()));
  EXPECT_EQ(stream->Close(), S_OK);
}

// A memory stream that counts the bytes read from it.
struct CountingStream {
  // Static because the function table holds a plain function pointer; the test sets it to zero
  // before each cut.
  static inline size_t bytesRead = 0;
  static size_t Read(void* buffer, size_t size, size_t count, FileStreamId stream) {
    const size_t n = File_GetMemoryStreamFunctions()->Read(buffer, size, count, stream);
    // Read returns whole elements, so the count is multiplied by their size to get bytes.
    bytesRead += n * size;
    return n;
  }
};

// Cut from its stream, which then goes, the byte stream reads on from a copy
// of a small stream; a large one is not read through on the cutting thread,
// and its reads fail. Neither touches the stream after the cut.
TEST_F(MFByteStream, ACutReadsOnFromACopyOfASmallStreamOnly) {
  StreamFunctionSet functions = *File_GetMemoryStreamFunctions();
  functions.Read = CountingStream::Read;
  const struct {
    // The length told to the byte stream, not what is there: both cases have the same 5000 bytes
    // behind them, and the second claims 128 MB.
    uint64_t length;
    bool copied;
  } cases[] = {{5000, true}, {uint64_t{128} << 20, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    MemoryStream* source = File_CreateMemoryStream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    D_SoundConvertMFByteStream* cut =
        SoundConvWin_CreateMFByteStream(&functions, reinterpret_cast<FileStreamId>(source), c.length);
    ASSERT_TRUE(cut);
    // Set before the cut, to show that the copy is read on from the same position.
    ASSERT_EQ(cut->SetCurrentPosition(1000), S_OK);
    CountingStream::bytesRead = 0;
    cut->Detach();
    const size_t copied = c.copied ? bytes.size() : 0;
    EXPECT_EQ(CountingStream::bytesRead, copied);
    File_FreeMemoryStream(source);
    std::vector<BYTE> got(100);
    ULONG done = 0;
    EXPECT_EQ(cut->Read(got.data(), 100, &done), c.copied ? S_OK : E_FAIL);
    if (c.copied) {
      EXPECT_EQ(done, 100u);
      EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 1000));
    }
    EXPECT_EQ(cut->Seek(msoBegin, 0, 0, nullptr), c.copied ? S_OK : E_FAIL);
    // Still the count from the cut itself, so the read and the seek did not go back to the freed
    // source.
    EXPECT_EQ(CountingStream::bytesRead, copied);
    EXPECT_EQ(cut->Release(), 0u);
  }
}

TEST_F(MFByteStream, TheLastReleaseEndsAWaitingThread) {
  ASSERT_EQ(stream->StartReadThread(), S_OK);
  stream->AddRef();
  // The count falls from 2 to 1, so the waiting read thread holds no counted reference that would
  // keep the stream alive.
  EXPECT_EQ(stream->Release(), 1u);
  EXPECT_EQ(stream->Release(), 0u);
  // Already released, so TearDown must not release it again.
  stream = nullptr;
}

}  // namespace
