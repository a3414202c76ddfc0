// Dropouts of the player's sound beside a bare WASAPI feeding loop of our own.
// Both feed the default render endpoint (the PulseAudio null sink) at once
// and take turns playing a tone while the other writes silence; the sink's
// monitor is recorded during each turn and searched for runs of exact zeros
// (the feeding stalled) and for jumps between neighbouring samples (a block
// lost or played twice). The bare loop asks for 10 ms and wakes every 5 ms,
// as the player's own loop does. During the player's turns the main
// thread changes the sound's volume, pan and frequency every
// millisecond, as a game does: each change takes the buffers from the mixer.
// Under load the stream opened first drops out less, whoever feeds it, so
// both outputs open anew for every pair of turns, each side first in every
// other pair, and which side plays first alternates as well; the counts are
// also given by open order.
// Arguments: seconds of tone for each side (default 20), busy threads to add
// (default 0; one a processor is full load).
#include <windows.h>

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Sound/Sound.h"
#include "Support/SoundCapture.h"
#include "Windows/Sound/SoundWin.h"

namespace {

// One period of the tone: 100 frames, a quarter of full scale.
constexpr int kPeriod = 100;
int16_t g_tone[kPeriod];

void MakeTone() {
  for (int k = 0; k < kPeriod; ++k) g_tone[k] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * 3.14159265358979323846 * k / kPeriod)));
}

// The bare loop: shared mode on the default endpoint, 10 ms asked (Wine
// grants 30 ms), a wake every half of what was asked, the tone or silence
// written into every free frame.
constexpr REFERENCE_TIME kAsked = 100000;
struct BareOutput {
  IAudioClient* client = nullptr;
  IAudioRenderClient* render = nullptr;
  WAVEFORMATEX* format = nullptr;
  UINT32 frames = 0;
  bool isFloat = false;
  std::atomic<bool> running{true}, tone{false};
  unsigned phase = 0;
  HANDLE thread = nullptr;

  bool Open() {
    running = true;
    tone = false;
    IMMDeviceEnumerator* devices = nullptr;
    IMMDevice* device = nullptr;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void**>(&devices))) ||
        FAILED(devices->GetDefaultAudioEndpoint(eRender, eConsole, &device))) {
      return false;
    }
    devices->Release();
    const bool activated =
        SUCCEEDED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client)));
    device->Release();
    if (!activated || FAILED(client->GetMixFormat(&format))) return false;
    // The float subtype's first field is the float format tag.
    const auto* extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format);
    isFloat = format->wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
              (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE && extensible->SubFormat.Data1 == WAVE_FORMAT_IEEE_FLOAT);
    if (FAILED(client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, kAsked, 0, format, nullptr)) ||
        FAILED(client->GetBufferSize(&frames)) ||
        FAILED(client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render)))) {
      return false;
    }
    client->Start();
    thread = CreateThread(nullptr, 0, Feed, this, 0, nullptr);
    return thread != nullptr;
  }

  void Write(BYTE* data, UINT32 count) {
    std::memset(data, 0, static_cast<size_t>(count) * format->nBlockAlign);
    const int bytes = format->wBitsPerSample / 8;
    for (UINT32 k = 0; k < count; ++k, phase = (phase + 1) % kPeriod) {
      if (!tone) continue;
      for (int c = 0; c < 2 && c < format->nChannels; ++c) {
        BYTE* out = data + static_cast<size_t>(k) * format->nBlockAlign + c * bytes;
        if (isFloat) {
          const float v = g_tone[phase] / 32768.0f;
          std::memcpy(out, &v, 4);
        } else if (bytes == 2) {
          std::memcpy(out, &g_tone[phase], 2);
        } else {
          const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(g_tone[phase])) << 16);
          std::memcpy(out + bytes - 4 + (bytes == 3 ? 1 : 0), &v, bytes == 3 ? 3 : 4);
        }
      }
    }
  }

  static DWORD WINAPI Feed(void* context) {
    auto* o = static_cast<BareOutput*>(context);
    const DWORD sleep = static_cast<DWORD>(std::max<REFERENCE_TIME>(1, kAsked / 20000));
    while (o->running) {
      Sleep(sleep);
      UINT32 padding = 0;
      if (FAILED(o->client->GetCurrentPadding(&padding)) || padding >= o->frames) continue;
      const UINT32 free = o->frames - padding;
      BYTE* data = nullptr;
      if (FAILED(o->render->GetBuffer(free, &data)) || !data) continue;
      o->Write(data, free);
      o->render->ReleaseBuffer(free, 0);
    }
    return 0;
  }

  void Close() {
    running = false;
    if (thread) {
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
    }
    if (client) client->Stop();
    if (render) render->Release();
    if (client) client->Release();
    CoTaskMemFree(format);
    thread = nullptr;
    render = nullptr;
    client = nullptr;
    format = nullptr;
  }
};

// The tone as a second of 16-bit stereo WAVE, which loops seamlessly.
std::vector<unsigned char> ToneWave() {
  const uint32_t frames = 44100, data = frames * 4;
  std::vector<unsigned char> image(44 + data);
  auto u32 = [&](size_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); };
  auto u16 = [&](size_t at, uint16_t v) { std::memcpy(&image[at], &v, 2); };
  std::memcpy(&image[0], "RIFF", 4);
  u32(4, 36 + data);
  std::memcpy(&image[8], "WAVEfmt ", 8);
  u32(16, 16);
  u16(20, 1);
  u16(22, 2);
  u32(24, 44100);
  u32(28, 176400);
  u16(32, 4);
  u16(34, 16);
  std::memcpy(&image[36], "data", 4);
  u32(40, data);
  for (uint32_t k = 0; k < frames; ++k) {
    std::memcpy(&image[44 + 4 * k], &g_tone[k % kPeriod], 2);
    std::memcpy(&image[46 + 4 * k], &g_tone[k % kPeriod], 2);
  }
  return image;
}

struct Counts {
  double seconds = 0;
  int zeroRuns = 0, jumps = 0;
};

// Between the tone's first and last sample (50 ms in from each end): runs of
// at least 8 frames of exact zeros, and neighbours further apart than the
// tone ever steps (its steepest step is about 550).
void Count(const std::vector<int16_t>& samples, Counts& counts) {
  const size_t frames = samples.size() / 2;
  size_t first = 0, last = frames;
  while (first < frames && samples[2 * first] == 0) ++first;
  while (last > first && samples[2 * (last - 1)] == 0) --last;
  if (last - first < 2 * 2205 + 2) return;
  first += 2205;
  last -= 2205;
  counts.seconds += static_cast<double>(last - first) / 44100;
  size_t zeros = 0;
  for (size_t i = first; i < last; ++i) {
    const bool silent = samples[2 * i] == 0 && samples[2 * i + 1] == 0;
    zeros = silent ? zeros + 1 : 0;
    if (zeros == 8) ++counts.zeroRuns;
    if (i > first && std::abs(samples[2 * i] - samples[2 * i - 2]) > 2000) ++counts.jumps;
  }
}

std::atomic<bool> g_busyStop{false};

DWORD WINAPI Busy(void*) {
  volatile unsigned spin = 0;
  while (!g_busyStop) ++spin;
  return 0;
}

// Opens both outputs, the one named first before the other; false without a device.
bool OpenBoth(BareOutput& bare, bool playerFirst) {
  if (playerFirst) return Sound_Initialize() == 0 && bare.Open();
  return bare.Open() && Sound_Initialize() == 0;
}

void CloseBoth(BareOutput& bare) {
  Sound_Terminate();
  bare.Close();
}

void PrintSide(const char* name, const Counts& counts) {
  std::printf("%s %.1f s, %d zero runs, %d jumps", name, counts.seconds, counts.zeroRuns, counts.jumps);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const int busy = argc > 2 ? std::max(0, std::atoi(argv[2])) : 0;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  MakeTone();
  const std::vector<unsigned char> wave = ToneWave();
  std::vector<HANDLE> busyThreads;
  for (int i = 0; i < busy; ++i) busyThreads.push_back(CreateThread(nullptr, 0, Busy, nullptr, 0, nullptr));
  // Turns of up to 10 s. Indexed by side (0 the bare loop) and by whether
  // that side's output opened first.
  Counts counts[2][2];
  BareOutput bare;
  bool opened = true;
  const int turn = std::min(seconds, 10);
  for (int done = 0, pair = 0; opened && done < seconds; done += turn, ++pair) {
    const bool playerFirst = pair % 2 == 1;
    opened = OpenBoth(bare, playerFirst);
    const int sound = opened ? Sound_LoadFromMemoryImage(wave.data(), static_cast<int64_t>(wave.size()), 1, -1) : -1;
    for (int k = 0; opened && k < 2; ++k) {
      const int side = (k + pair / 2) % 2;
      sound_test::Capture recording((turn + 2) * 1000);
      if (!recording.ok()) break;
      recording.WaitRunning();
      const DWORD end = GetTickCount() + static_cast<DWORD>(turn) * 1000;
      if (side == 0) {
        bare.tone = true;
        Sleep(static_cast<DWORD>(turn) * 1000);
        bare.tone = false;
      } else {
        Sound_Play(sound, 3, 1);
        for (int step = 0; GetTickCount() < end; ++step) {
          Sound_SetVolume(10000 - step % 2, sound);
          Sound_SetPan(step % 2, sound);
          Sound_SetFrequency(44100, sound);
          Sleep(1);
        }
        Sound_Stop(sound);
      }
      Count(recording.Wait(), counts[side][playerFirst == (side == 1)]);
    }
    CloseBoth(bare);
  }
  g_busyStop = true;
  for (HANDLE thread : busyThreads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  if (!opened) {
    std::printf("Sound dropouts: no output device\n");
    return 0;
  }
  auto sum = [](const Counts* pair) {
    return Counts{pair[0].seconds + pair[1].seconds, pair[0].zeroRuns + pair[1].zeroRuns, pair[0].jumps + pair[1].jumps};
  };
  std::printf("Sound dropouts, %d busy threads: ", busy);
  PrintSide("bare WASAPI loop", sum(counts[0]));
  PrintSide("; player", sum(counts[1]));
  std::printf("\n  opened first: ");
  PrintSide("bare", counts[0][1]);
  PrintSide("; player", counts[1][1]);
  std::printf("\n  opened second: ");
  PrintSide("bare", counts[0][0]);
  PrintSide("; player", counts[1][0]);
  std::printf("\n");
  return 0;
}
