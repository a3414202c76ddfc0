/*
 * Sends what Sound_Mix produces to the default sound device, through WASAPI or MME waveOut. With
 * WASAPI a thread polls for free space in the shared buffer and mixes straight into it; with
 * waveOut two buffers circulate, and the completion callback refills and requeues each one. Both
 * paths record their format in O, describe it to the mixer and allocate its work buffer before the
 * first mix. Closing first stops the thread or the callback's requeueing, and only then releases
 * what they use.
 */
#include "Windows/Sound/SoundOutputWin.h"

#include <atomic>
#include <cstring>
#include <new>

#include "Windows/WinAPI.h"

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Sound/Sound.h"
#include "Sound/SoundBuffer.h"
#include "Windows/DeviceWrappers.h"
#include "Windows/MemoryWin.h"

namespace {

const GUID kClsidDeviceEnumerator = {0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
const GUID kIidDeviceEnumerator = {0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
const GUID kIidNotificationClient = {0x7991EEC9, 0x7E89, 0x4D85, {0x83, 0x90, 0x6C, 0x70, 0x3C, 0xEC, 0x60, 0xC0}};
const GUID kIidAudioClient = {0x1CB9AD4C, 0xDBFA, 0x4C32, {0xB1, 0x78, 0xC2, 0xF5, 0x68, 0xA7, 0x03, 0xB2}};
const GUID kIidAudioClock = {0xCD63314F, 0x3FBA, 0x4A1B, {0x81, 0x2C, 0xEF, 0x96, 0x35, 0x87, 0x28, 0xE7}};
const GUID kIidAudioRenderClient = {0xF294ACFC, 0x3146, 0x4483, {0xA7, 0xBF, 0xAD, 0xDC, 0xA7, 0xC2, 0x60, 0xE2}};
const GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const PROPERTYKEY kDeviceFriendlyName = {{0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};

class NotificationClient;

// The audio threads read this state without a lock. The atomics are the flags that cross threads;
// the formats, sizes and interfaces those threads use are set before the thread or the first write
// starts.
struct OutputState {
  // WASAPI.
  IMMDeviceEnumerator* enumerator;
  // Has to outlive its registration with the enumerator.
  NotificationClient* notification;
  IMMDevice* device;
  IAudioClient* client;
  IAudioClock* clock;
  IAudioRenderClient* render;
  HANDLE thread;
  std::atomic<int32_t> threadRunning;
  int64_t bufferDuration, defaultPeriod, minimumPeriod;  // 100 ns units
  // Size of the whole WASAPI buffer, the limit the queued frames are compared with.
  uint32_t bufferFrames;
  // Set on a system thread, read and cleared by SoundWin_TakeDefaultDeviceChange.
  std::atomic<int32_t> deviceChanged;
  // Held in the extensible shape for both back ends; a plain device format leaves the tail zero.
  WAVEFORMATEXTENSIBLE outputFormat;
  // MME waveOut.
  HWAVEOUT waveOut;
  // Both lpData pointers lie in one allocation, which is freed through headers[0].
  WAVEHDR headers[2];
  uint32_t waveOutBufferSamples;
  std::atomic<int32_t> waveOutClosing;
};
OutputState O;

// The count starts at 1 for the creator, whose reference is the one ReleaseWASAPI gives up.
class NotificationClient final : public IMMNotificationClient {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, kIidNotificationClient)) {
      AddRef();
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The result is kept in a local because count_ is gone once the object deletes itself.
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR) override {
    // Windows reports a new default once for each role, so testing one role avoids repeats. The
    // callback only raises a flag and leaves any reopening to whoever takes it.
    if (flow == eRender && role == eConsole) O.deviceChanged = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }

 private:
  // Called on the system's threads.
  std::atomic<ULONG> count_{1};
};

// The mix description of the sound system, from the device's format. The
// mixer writes 16-bit, 24-bit (packed or in 32) and 32-bit integers and
// 32-bit floats; other formats are refused.
bool DescribeMix(const WAVEFORMATEXTENSIBLE& f) {
  SoundSystemState& s = Sound_State;
  const WAVEFORMATEX& w = f.Format;
  // The extensible tail is 22 bytes: 2 for the valid bits, 4 for the channel mask and 16 for the
  // subformat. A shorter record's tail is not read.
  const bool extensible = w.wFormatTag == WAVE_FORMAT_EXTENSIBLE && w.cbSize >= 22;
  s.mixFormat = {w.wFormatTag, w.nChannels, w.nSamplesPerSec, w.nAvgBytesPerSec, w.nBlockAlign, w.wBitsPerSample, w.cbSize};
  s.mixValidBits = extensible ? f.Samples.wValidBitsPerSample : w.wBitsPerSample;
  s.mixIsFloat = (extensible && IsEqualGUID(f.SubFormat, kSubtypeFloat)) || w.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
  const bool pcm = (extensible && IsEqualGUID(f.SubFormat, kSubtypePcm)) || w.wFormatTag == WAVE_FORMAT_PCM;
  const int bits = w.wBitsPerSample;
  // A frame must hold every channel: 2 channels of 24 bits need at least 6 bytes. Refusing a zero
  // rate also protects the division by nSamplesPerSec when WASAPI adjusts its duration.
  if (w.nChannels == 0 || w.nSamplesPerSec == 0 || w.nBlockAlign < w.nChannels * bits / 8) return false;
  return s.mixIsFloat ? bits == 32 : pcm && (bits == 16 || bits == 24 || bits == 32);
}

void LogMixFormat(double latencyMs, bool withLatency) {
  const SoundSystemState& s = Sound_State;
  Log_FormatUTF16(L"チャンネル数  　   : %d ch", s.mixFormat.channels);
  Log_FormatUTF16(L"量子化ビット深度   : %d bit", s.mixFormat.bitsPerSample);
  Log_FormatUTF16(L"有効ビット深度　   : %d bit", s.mixValidBits);
  Log_FormatUTF16(L"サンプリングレート : %d Hz", static_cast<int>(s.mixFormat.samplesPerSec));
  Log_FormatUTF16(s.mixIsFloat ? L"データ形式         : 浮動小数点型" : L"データ形式         : 整数型");
  if (withLatency) Log_FormatUTF16(L"遅延時間           : %.3f ms", latencyMs);
}

// ---- WASAPI ----

DWORD WINAPI RenderThread(void*) {
  MemoryWin_ResetStackBelowCaller();
  // Half the buffer's length in milliseconds: 100000 units are 10 ms and give a sleep of 5. The
  // minimum of 1 keeps this time-critical thread from spinning on Sleep(0).
  int64_t sleep = O.bufferDuration / 20000;
  if (sleep < 1) sleep = 1;
  const WAVEFORMATEX& f = O.outputFormat.Format;
  while (O.threadRunning) {
    Sleep(static_cast<DWORD>(sleep));
    UINT32 padding = 0;
    // Errors and a full buffer just wait for the next round; only threadRunning ends the loop.
    if (FAILED(O.client->GetCurrentPadding(&padding)) || padding >= O.bufferFrames) continue;
    const UINT32 free = O.bufferFrames - padding;
    BYTE* data = nullptr;
    if (FAILED(O.render->GetBuffer(free, &data)) || !data) continue;
    // The mixer writes two channels; the others stay silent.
    if (f.nChannels > 2) std::memset(data, 0, static_cast<size_t>(free) * f.nBlockAlign);
    // Left and right are interleaved, so the right channel starts one sample in and both advance
    // by a whole frame. For stereo floats that is an offset of 4 and a step of 8 bytes.
    Sound_Mix(data, data + f.wBitsPerSample / 8, f.nBlockAlign, free);
    // Every successful GetBuffer needs this matching release, which queues the frames for playing.
    O.render->ReleaseBuffer(free, 0);
  }
  return 0;
}

// Copes with a start that stopped at any step, since each part is released only if present. The
// thread is joined first because it uses the client and renderer without holding references of its
// own.
void ReleaseWASAPI() {
  if (O.thread) {
    O.threadRunning = 0;
    WaitForSingleObject(O.thread, INFINITE);
    CloseHandle(O.thread);
    O.thread = nullptr;
  }
  ReleaseCom(O.render);
  ReleaseCom(O.clock);
  ReleaseCom(O.client);
  ReleaseCom(O.device);
  if (O.enumerator) {
    // Unregistering needs the enumerator, so it precedes the enumerator's release, and the
    // notification object goes after both.
    if (O.notification) O.enumerator->UnregisterEndpointNotificationCallback(O.notification);
    ReleaseCom(O.enumerator);
  }
  ReleaseCom(O.notification);
}

// Undoes a partial start and returns -1 for the caller to pass on. The unindent pairs with the
// indent at the top of the initialization, and mixFormat is the record GetMixFormat allocated, or
// null before that.
int FailWASAPI(const wchar_t* message, WAVEFORMATEX* mixFormat) {
  ReleaseWASAPI();
  if (mixFormat) WinAPI_FunctionTable.CoTaskMemFreeFunc(mixFormat);
  Log_Unindent();
  Log_AddUTF16(message);
  return -1;
}

// Only for the log, so a device without a readable name does not fail the start.
void LogDeviceName() {
  IPropertyStore* store = nullptr;
  if (O.device->OpenPropertyStore(STGM_READ, &store) != S_OK || !store) return;
  PROPVARIANT name;
  PropVariantInit(&name);
  if (store->GetValue(kDeviceFriendlyName, &name) == S_OK) {
    if (name.vt == VT_LPWSTR && name.pwszVal) Log_FormatUTF16(L"デバイス名 : %s", name.pwszVal);
    // Frees the string GetValue allocated, so the name has to be logged first.
    WinAPI_FunctionTable.PropVariantClearFunc(&name);
  }
  store->Release();
}

HRESULT InitializeClient() {
  // No event flag is passed, which is why RenderThread polls. Shared mode requires the period
  // argument to be 0.
  return O.client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, O.bufferDuration, 0,
                              reinterpret_cast<const WAVEFORMATEX*>(&O.outputFormat), nullptr);
}

}  // namespace

int SoundWin_InitializeWASAPI() {
  WinAPIFunctions& api = WinAPI_Table();
  Sound_State.selfMixing = 1;
  Log_AddUTF16(L"WASAPI の初期化を行います\n");
  Log_Indent();
  if (!api.CoCreateInstanceFunc ||
      FAILED(api.CoCreateInstanceFunc(kClsidDeviceEnumerator, nullptr, CLSCTX_ALL, kIidDeviceEnumerator,
                                      reinterpret_cast<void**>(&O.enumerator))) ||
      !O.enumerator) {
    // Cleared so that the cleanup has no pointer to release from the failed call.
    O.enumerator = nullptr;
    return FailWASAPI(L"IMMDeviceEnumerator の取得に失敗しました\n", nullptr);
  }
  // Optional: without it sound still plays, but changes of the default device go unnoticed.
  O.notification = new (std::nothrow) NotificationClient;
  if (O.notification) O.enumerator->RegisterEndpointNotificationCallback(O.notification);
  if (FAILED(O.enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &O.device)) || !O.device) {
    O.device = nullptr;
    return FailWASAPI(L"IMMDevice の取得に失敗しました\n", nullptr);
  }
  LogDeviceName();
  // Used twice, because a client whose Initialize reported a misaligned size has to be replaced by
  // a new one.
  auto activate = [] {
    return SUCCEEDED(O.device->Activate(kIidAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&O.client))) &&
           O.client;
  };
  if (!activate()) {
    O.client = nullptr;
    return FailWASAPI(L"オーディオクライアントの取得に失敗しました\n", nullptr);
  }
  REFERENCE_TIME defaultPeriod = 0, minimumPeriod = 0;
  O.client->GetDevicePeriod(&defaultPeriod, &minimumPeriod);
  O.defaultPeriod = defaultPeriod;
  O.minimumPeriod = minimumPeriod;
  Log_FormatUTF16(L"デフォルト遅延時間 : %.3f ms", static_cast<double>(static_cast<float>(O.defaultPeriod) / 10000.0f));
  Log_FormatUTF16(L"最小遅延時間       : %.3f ms", static_cast<double>(static_cast<float>(O.minimumPeriod) / 10000.0f));
  O.bufferDuration = O.defaultPeriod;
  Log_FormatUTF16(L"遅延時間           : %.3f ms", static_cast<double>(static_cast<float>(O.bufferDuration) / 10000.0f));
  WAVEFORMATEX* mix = nullptr;
  if (FAILED(O.client->GetMixFormat(&mix)) || !mix) {
    return FailWASAPI(L"WASAPI の共有モードのサウンドフォーマットの取得に失敗しました\n", nullptr);
  }
  // A plain format record is shorter than the extensible one.
  std::memset(&O.outputFormat, 0, sizeof O.outputFormat);
  // A plain record is 18 bytes and an extensible one 18 + 22 = 40. The copy is capped at the
  // destination's size in case cbSize claims more.
  const size_t size = sizeof(WAVEFORMATEX) + (mix->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? mix->cbSize : 0);
  std::memcpy(&O.outputFormat, mix, size < sizeof O.outputFormat ? size : sizeof O.outputFormat);
  if (!DescribeMix(O.outputFormat)) {
    return FailWASAPI(L"WASAPI の共有モードのサウンドフォーマットの取得に失敗しました\n", mix);
  }
  LogMixFormat(0, false);
  HRESULT result = InitializeClient();
  if (result == AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED) {
    Log_FormatUTF16(L"オーディオクライアントの初期化が AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED エラーで失敗しました、遅延時間を調整します");
    UINT32 frames = 0;
    O.client->GetBufferSize(&frames);
    O.bufferFrames = frames;
    Log_FormatUTF16(L"オーディオクライアントのバッファサンプル数 : %d sample", static_cast<int>(frames));
    // After this error GetBufferSize gives the aligned frame count, which is turned back into 100
    // ns units. At 48000 Hz, 448 frames become 93333 units, about 9.333 ms.
    O.bufferDuration = static_cast<int64_t>(10000000ull * frames / O.outputFormat.Format.nSamplesPerSec);
    Log_FormatUTF16(L"調整後の遅延時間   : %.1f μs ( %.3f ms )", static_cast<double>(O.bufferDuration) / 10.0,
                    static_cast<double>(O.bufferDuration) / 10000.0);
    ReleaseCom(O.client);
    if (!activate()) {
      O.client = nullptr;
      return FailWASAPI(L"オーディオクライアントの再取得に失敗しました\n", mix);
    }
    result = InitializeClient();
  }
  if (FAILED(result)) {
    // Does the same cleanup as FailWASAPI, written out because the message carries the error code.
    ReleaseWASAPI();
    api.CoTaskMemFreeFunc(mix);
    Log_Unindent();
    Log_FormatUTF16(L"オーディオクライアントの初期化に失敗しました　エラーコード：%08x", static_cast<unsigned>(result));
    return -1;
  }
  if (FAILED(O.client->GetService(kIidAudioClock, reinterpret_cast<void**>(&O.clock))) || !O.clock) {
    O.clock = nullptr;
    return FailWASAPI(L"オーディオクロックの取得に失敗しました\n", mix);
  }
  if (FAILED(O.client->GetService(kIidAudioRenderClient, reinterpret_cast<void**>(&O.render))) || !O.render) {
    O.render = nullptr;
    return FailWASAPI(L"オーディオレンダラーの取得に失敗しました\n", mix);
  }
  UINT32 frames = 0;
  O.client->GetBufferSize(&frames);
  O.bufferFrames = frames;
  BYTE* data = nullptr;
  // Fills the whole buffer with silence so the stream does not start on stale data. Zero is
  // silence in every format DescribeMix accepts.
  if (SUCCEEDED(O.render->GetBuffer(frames, &data)) && data) {
    std::memset(data, 0, static_cast<size_t>(O.outputFormat.Format.nBlockAlign) * frames);
    O.render->ReleaseBuffer(frames, 0);
  }
  // Sized for the full buffer, the most RenderThread can ask for in one pass, and allocated before
  // that thread exists.
  if (Sound_AllocSelfMixBuffer(Sound_State.mixIsFloat, static_cast<int>(frames)) < 0) {
    return FailWASAPI(L"自前ミキシング作業用バッファの確保に失敗しました\n", mix);
  }
  // Set before the thread is created, which could otherwise read 0 and leave at once.
  O.threadRunning = 1;
  O.thread = CreateThread(nullptr, 0, RenderThread, nullptr, 0, nullptr);
  if (!O.thread) {
    O.threadRunning = 0;
    return FailWASAPI(L"オーディオ再生用スレッドの作成に失敗しました\n", mix);
  }
  SetThreadPriority(O.thread, THREAD_PRIORITY_TIME_CRITICAL);
  api.CoTaskMemFreeFunc(mix);
  O.client->Start();
  Log_FormatUTF16(L"動作モード         : 共有モード");
  Log_Unindent();
  Log_AddUTF16(L"WASAPI の初期化は正常に終了しました\n");
  return 0;
}

int SoundWin_TerminateWASAPI() {
  ReleaseWASAPI();
  return 0;
}

// Reading and clearing in one step loses no change that arrives in between. Several changes before
// a call count as one.
int SoundWin_TakeDefaultDeviceChange() { return O.deviceChanged.exchange(0); }

// Goes through the same filter as a system notice: a flow other than eRender or a role other than
// eConsole returns 0 but raises no flag.
int SoundWin_NotifyDefaultDeviceChange(int flow, int role) {
  if (!O.notification) return -1;
  O.notification->OnDefaultDeviceChanged(static_cast<EDataFlow>(flow), static_cast<ERole>(role), L"");
  return 0;
}

// Position counts in units of frequency, so position / frequency is the time in seconds: 96000 at
// 48000 is 2 s. On failure neither output is written.
int SoundWin_GetDeviceClock(uint64_t* position, uint64_t* frequency) {
  if (!O.clock) return -1;
  UINT64 hertz = 0, at = 0;
  if (FAILED(O.clock->GetFrequency(&hertz)) || FAILED(O.clock->GetPosition(&at, nullptr))) return -1;
  *position = at;
  *frequency = hertz;
  return 0;
}

// ---- MME waveOut ----

namespace {

void CALLBACK WaveOutCallback(HWAVEOUT, UINT message, DWORD_PTR, DWORD_PTR first, DWORD_PTR) {
  // waveOutReset also reports its buffers as done, so the closing flag keeps them from being
  // queued again during shutdown.
  if (O.waveOutClosing || message != WOM_DONE) return;
  // For WOM_DONE the first parameter is the address of the finished header.
  WAVEHDR* header = first == reinterpret_cast<DWORD_PTR>(&O.headers[0]) ? &O.headers[0] : &O.headers[1];
  const WAVEFORMATEX& f = O.outputFormat.Format;
  Sound_Mix(header->lpData, header->lpData + f.wBitsPerSample / 8, f.nBlockAlign, O.waveOutBufferSamples);
  WinAPI_FunctionTable.waveOutWriteFunc(O.waveOut, header, sizeof(WAVEHDR));
}

// Takes the number of headers already prepared, since only those may be unprepared. Also works
// before the device is open, when waveOut is null.
int FailWaveOut(const wchar_t* message, int prepared) {
  WinAPIFunctions& api = WinAPI_FunctionTable;
  Log_Unindent();
  Log_AddUTF16(message);
  if (O.waveOut) {
    O.waveOutClosing = 1;
    api.waveOutResetFunc(O.waveOut);
    for (int i = 0; i < prepared; ++i) api.waveOutUnprepareHeaderFunc(O.waveOut, &O.headers[i], sizeof(WAVEHDR));
    api.waveOutCloseFunc(O.waveOut);
    O.waveOut = nullptr;
  }
  Memory_Free(O.headers[0].lpData);
  O.headers[0].lpData = O.headers[1].lpData = nullptr;
  return -1;
}

}  // namespace

int SoundWin_StartWaveOut() {
  WinAPIFunctions& api = WinAPI_Table();
  Sound_State.selfMixing = 1;
  Log_AddUTF16(L"MME waveOut の初期化を行います\n");
  Log_Indent();
  O.waveOutClosing = 0;
  const DWORD rate = 44100;
  // The device is opened with this plain record, while O.outputFormat describes the same samples
  // in extensible form for DescribeMix and the callback.
  WAVEFORMATEX device{WAVE_FORMAT_PCM, 2, rate, rate * 4, 4, 16, 0};
  // 44100 / 30 = 1470 frames, about 33.3 ms a buffer, so two queued buffers hold about 67 ms.
  O.waveOutBufferSamples = rate / 30;
  O.outputFormat = {};
  O.outputFormat.Format = device;
  O.outputFormat.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  O.outputFormat.Format.cbSize = 22;
  O.outputFormat.Samples.wValidBitsPerSample = 16;
  O.outputFormat.dwChannelMask = 3;
  O.outputFormat.SubFormat = kSubtypePcm;
  DescribeMix(O.outputFormat);
  LogMixFormat(static_cast<double>(static_cast<float>(O.waveOutBufferSamples) / static_cast<float>(rate) * 1000.0f), true);
  if (!api.waveOutOpenFunc || !api.waveOutWriteFunc) return FailWaveOut(L"waveOutOpen が失敗しました\n", 0);
  if (Sound_AllocSelfMixBuffer(0, static_cast<int>(O.waveOutBufferSamples)) < 0) {
    return FailWaveOut(L"自前ミキシング作業用バッファの確保に失敗しました\n", 0);
  }
  if (api.waveOutOpenFunc(&O.waveOut, WAVE_MAPPER, &device, reinterpret_cast<DWORD_PTR>(WaveOutCallback), 0,
                          CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
    O.waveOut = nullptr;
    return FailWaveOut(L"waveOutOpen が失敗しました\n", 0);
  }
  // 4 bytes a frame make 5880 bytes a buffer and 11760 for the block; the second header starts
  // halfway in.
  const DWORD length = 4 * O.waveOutBufferSamples;
  auto* block = static_cast<char*>(Memory_Alloc(2 * length, __FILE__, __LINE__));
  if (!block) return FailWaveOut(L"waveOutWrite 用のバッファの確保に失敗しました\n", 0);
  for (int i = 0; i < 2; ++i) {
    O.headers[i] = {};
    O.headers[i].dwBufferLength = length;
    O.headers[i].dwLoops = 1;
    O.headers[i].lpData = block + i * length;
  }
  for (int i = 0; i < 2; ++i) {
    if (api.waveOutPrepareHeaderFunc(O.waveOut, &O.headers[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
      // When header i fails, i headers before it are prepared: a failure at 1 unprepares only
      // header 0.
      return FailWaveOut(L"waveOutPrepareHeader が失敗しました\n", i);
    }
  }
  // Queues both buffers once by hand; from then on each completion brings its own refill.
  for (WAVEHDR& header : O.headers) {
    Sound_Mix(header.lpData, header.lpData + 2, 4, O.waveOutBufferSamples);
    if (api.waveOutWriteFunc(O.waveOut, &header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
      return FailWaveOut(L"waveOutWrite が失敗しました\n", 2);
    }
  }
  Log_Unindent();
  Log_AddUTF16(L"MME waveOut の初期化は正常に終了しました\n");
  return 0;
}

// The flag goes up before the reset so the callback stops requeueing. The reset hands both buffers
// back, which unpreparing requires, and the samples are freed only after the device is closed.
int SoundWin_CloseWaveOut() {
  O.waveOutClosing = 1;
  if (!O.waveOut) return 0;
  WinAPIFunctions& api = WinAPI_FunctionTable;
  api.waveOutResetFunc(O.waveOut);
  for (WAVEHDR& header : O.headers) api.waveOutUnprepareHeaderFunc(O.waveOut, &header, sizeof(WAVEHDR));
  api.waveOutCloseFunc(O.waveOut);
  O.waveOut = nullptr;
  Memory_Free(O.headers[0].lpData);
  O.headers[0].lpData = O.headers[1].lpData = nullptr;
  return 0;
}
