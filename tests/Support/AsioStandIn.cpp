// A stand-in ASIO driver for the tests, as a COM class in a DLL of its own:
// 2 output channels of the sample type ZUZI_ASIO_SAMPLE_TYPE names (32-bit
// little-endian integers without it) at the rate set, and a thread that
// runs the host's buffer switch once a buffer's time and keeps what the host
// wrote into both channels (the top 16 bits, interleaved) for the test.
#include <windows.h>

#include <objbase.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "Windows/Sound/SoundAsioDriver.h"

namespace {

// {5A0E5D3C-7E1B-4B7A-9C0D-2E6F1A3B4C5D}
const CLSID kClsid = {0x5A0E5D3C, 0x7E1B, 0x4B7A, {0x9C, 0x0D, 0x2E, 0x6F, 0x1A, 0x3B, 0x4C, 0x5D}};
// Both the preferred size and the reported latency. At 44100 Hz this is 10 ms, but createBuffers
// accepts whatever frame count the host passes.
constexpr long kBufferFrames = 441;

// An unset or empty variable gives 18; text that is not a number gives 0 from atol, which
// SampleBytes treats as 4 bytes.
long SampleType() {
  char text[16] = {};
  return GetEnvironmentVariableA("ZUZI_ASIO_SAMPLE_TYPE", text, sizeof text) ? std::atol(text) : 18;
}
// Little-endian integer types: 16-bit, packed 24-bit, 32-bit.
size_t SampleBytes(long type) { return type == 16 ? 2 : type == 17 ? 3 : 4; }

// Guards g_capture, which the driver's thread appends to while the test takes from it.
std::mutex g_mutex;
std::vector<int16_t> g_capture;
std::atomic<int> g_ready{0};

// Host calls and the Run thread share this object, and only count_ and running_ are atomic. So
// createBuffers has to come before start, and stop before disposeBuffers: Run uses callbacks_,
// frames_ and samples_ without a lock.
class Driver final : public IAsio {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // ASIO hosts ask for a driver with its class id as the interface id, so kClsid is accepted
    // here too.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, kClsid)) {
      AddRef();
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  AsioBool init(void*) override { return 1; }
  void getDriverName(char* name) override { std::strcpy(name, "Zuzi stand-in"); }
  long getDriverVersion() override { return 1; }
  void getErrorMessage(char* text) override { text[0] = 0; }
  AsioError start() override {
    // Set before the thread exists: Run tests it on entry and would end at once on 0.
    running_ = 1;
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    return thread_ ? 0 : -1;
  }
  AsioError stop() override {
    // Run sees this only between buffers, so the wait can last about one buffer's time. No buffer
    // switch runs after stop returns. Calling stop from inside bufferSwitch would make the thread
    // wait for itself.
    running_ = 0;
    if (thread_) {
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
      thread_ = nullptr;
    }
    return 0;
  }
  AsioError getChannels(long* inputs, long* outputs) override {
    *inputs = 0;
    *outputs = 2;
    return 0;
  }
  AsioError getLatencies(long* input, long* output) override {
    *input = *output = kBufferFrames;
    return 0;
  }
  AsioError getBufferSize(long* minimum, long* maximum, long* preferred, long* granularity) override {
    *minimum = 64;
    *maximum = 2048;
    *preferred = kBufferFrames;
    *granularity = 1;
    return 0;
  }
  AsioError canSampleRate(AsioSampleRate) override { return 0; }
  AsioError getSampleRate(AsioSampleRate* rate) override {
    *rate = rate_;
    return 0;
  }
  AsioError setSampleRate(AsioSampleRate rate) override {
    rate_ = rate;
    return 0;
  }
  AsioError getClockSources(void*, long* count) override {
    *count = 0;
    return 0;
  }
  AsioError setClockSource(long) override { return 0; }
  AsioError getSamplePosition(void*, void*) override { return -1; }
  AsioError getChannelInfo(AsioChannelInfo* info) override {
    info->isActive = 0;
    info->channelGroup = 0;
    info->type = type_;
    std::strcpy(info->name, "Out");
    return 0;
  }
  AsioError createBuffers(AsioBufferInfo* infos, long channels, long frames, AsioCallbacks* callbacks) override {
    if (channels != 2) return -1;
    frames_ = frames;
    // Four blocks, two halves for each of two channels, zeroed: 441 frames of type 18 take 4 * 441
    // * 4 = 7056 bytes.
    samples_.assign(static_cast<size_t>(4 * frames) * SampleBytes(type_), 0);
    for (long c = 0; c < 2; ++c) {
      // Block order is left 0, left 1, right 0, right 1. Buffer computes offsets from frames_, so
      // that is set first.
      for (int half = 0; half < 2; ++half) infos[c].buffers[half] = Buffer(2 * c + half);
    }
    callbacks_ = *callbacks;
    return 0;
  }
  AsioError disposeBuffers() override {
    // The pointers createBuffers handed out are invalid from here on.
    samples_.clear();
    return 0;
  }
  AsioError controlPanel() override { return 0; }
  AsioError future(long, void*) override { return -1; }
  AsioError outputReady() override {
    ++g_ready;
    return 0;
  }

 private:
  static DWORD WINAPI Run(void* self) {
    auto* d = static_cast<Driver*>(self);
    long index = 0;
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (long long done = 0; d->running_; index ^= 1) {
      // A buffer's time after the last one, on the counter's clock.
      for (;;) {
        QueryPerformanceCounter(&now);
        // Compares elapsed ticks * rate with frames * frequency. Measuring from the start keeps
        // Sleep's overshoot from adding up. With a 10 MHz counter at 48000 Hz, the second
        // 441-frame buffer is due at 91875 ticks; the first is due at once.
        if ((now.QuadPart - start.QuadPart) * d->rate_ >= static_cast<double>(done) * frequency.QuadPart) break;
        Sleep(1);
      }
      // Runs without g_mutex held; the host must have filled this half by the time it returns, as
      // it is captured right after.
      d->callbacks_.bufferSwitch(index, 1);
      {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The top 16 bits of each sample: its last two bytes.
        const size_t bytes = SampleBytes(d->type_);
        // For type 18 this starts at byte 2: 0x12345678 is stored as 78 56 34 12, so 34 and 12
        // give 0x1234.
        const unsigned char* left = d->Buffer(index) + bytes - 2;
        const unsigned char* right = d->Buffer(2 + index) + bytes - 2;
        for (long i = 0; i < d->frames_; ++i, left += bytes, right += bytes) {
          g_capture.push_back(static_cast<int16_t>(left[0] | left[1] << 8));
          g_capture.push_back(static_cast<int16_t>(right[0] | right[1] << 8));
        }
      }
      done += d->frames_;
    }
    return 0;
  }

  // Starts with the creator's reference, which CreateInstance gives up.
  std::atomic<ULONG> count_{1};
  std::atomic<int> running_{0};
  HANDLE thread_ = nullptr;
  double rate_ = 48000.0;
  long frames_ = 0;
  // Read once per driver, so the variable must be set before the instance is created.
  const long type_ = SampleType();
  std::vector<unsigned char> samples_;
  // n is 0 to 3, and samples_ must already be allocated.
  unsigned char* Buffer(long n) { return &samples_[static_cast<size_t>(n * frames_) * SampleBytes(type_)]; }
  AsioCallbacks callbacks_{};
};

// One static object serves every request, so its reference counts are fixed and nothing deletes
// it.
class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IClassFactory)) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* driver = new Driver;
    const HRESULT result = driver->QueryInterface(iid, out);
    // On success the caller's reference from QueryInterface remains; on failure this drops the
    // last one and deletes the driver.
    driver->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};
Factory g_factory;

}  // namespace

extern "C" {

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!IsEqualGUID(clsid, kClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, out);
}

// S_FALSE makes COM keep the DLL loaded, and with it the capture and the ready count.
HRESULT WINAPI DllCanUnloadNow() { return S_FALSE; }

// Frames heard since the last call (up to `frames`), interleaved.
int StandIn_TakeCapture(int16_t* out, int frames) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Two values make a frame: 882 stored values are 441 frames, 4 bytes each when copied.
  const int n = static_cast<int>(g_capture.size() / 2) < frames ? static_cast<int>(g_capture.size() / 2) : frames;
  std::memcpy(out, g_capture.data(), static_cast<size_t>(n) * 4);
  // Empties everything, including frames beyond the `frames` limit.
  g_capture.clear();
  return n;
}

// A running total since the DLL was loaded; taking the capture does not reset it.
int StandIn_ReadyCount() { return g_ready; }
}
