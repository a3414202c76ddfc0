// Decoding Vorbis through the decoder front end against vorbisfile's own
// decode loop, and mixing 32 voices against a plain summing loop; both as CPU
// time per second of audio (the thread's own time, so that other work on a
// shared machine does not count), each pair timed in turns.
#include <vorbis/vorbisfile.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "Bench.h"
#include "Sound/Sound.h"

namespace {

// The whole Ogg file, read once in main before anything is timed, so disk reads stay out of the
// figures. Both decoders take their input from these bytes, each keeping its own read position,
// and must not change them. The mixing half of main uses none of it: that works on Sound_State and
// generated voices.
std::vector<unsigned char> g_ogg;

// The least CPU time of several runs of each work, run in turns.
template <typename Ours, typename Peer>
std::pair<double, double> BestCpuInTurns(int runs, Ours&& ours, Peer&& peer) {
  // Start values above any real time, so the first run replaces them.
  std::pair<double, double> best{1e300, 1e300};
  for (int i = 0; i < runs; ++i) {
    double start = Bench_CpuSeconds(Bench_CpuOf::Thread);
    ours();
    // Interruptions and cold caches only add time, so the minimum is the steadiest figure.
    best.first = std::min(best.first, Bench_CpuSeconds(Bench_CpuOf::Thread) - start);
    start = Bench_CpuSeconds(Bench_CpuOf::Thread);
    peer();
    best.second = std::min(best.second, Bench_CpuSeconds(Bench_CpuOf::Thread) - start);
  }
  return best;
}

// Follows fread: source points to the read position, and only whole items are copied and counted.
// With 10 bytes left, size 4 and count 4 give min(16, 10) / 4 = 2 items, so 8 bytes move. At the
// end it returns 0. The size must not be zero.
size_t MemoryRead(void* out, size_t size, size_t count, void* source) {
  auto* at = static_cast<size_t*>(source);
  const size_t n = std::min(size * count, g_ogg.size() - *at) / size;
  std::memcpy(out, g_ogg.data() + *at, n * size);
  *at += n * size;
  return n;
}
int MemorySeek(void* source, ogg_int64_t offset, int origin) {
  auto* at = static_cast<size_t*>(source);
  // Origins 0, 1 and 2 are the start, the current position and the end. The result is clamped to
  // the data, which keeps the unsigned subtraction in MemoryRead from wrapping.
  const int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(*at) : static_cast<int64_t>(g_ogg.size());
  *at = static_cast<size_t>(std::max<int64_t>(0, std::min<int64_t>(base + offset, g_ogg.size())));
  return 0;
}
long MemoryTell(void* source) { return static_cast<long>(*static_cast<size_t*>(source)); }

// Returns the bytes decoded. The buffer must hold the entire output, as nothing here checks its
// size.
size_t DecodeWithVorbisfile(std::vector<unsigned char>& out) {
  size_t at = 0;
  OggVorbis_File file;
  ov_open_callbacks(&at, &file, nullptr, 0, {MemoryRead, MemorySeek, nullptr, MemoryTell});
  size_t total = 0;
  int bitstream;
  // ov_read may return less than the 4096 bytes asked, so total advances by what came. Zero (the
  // end) and negative values (errors) both end the loop.
  for (long n; (n = ov_read(&file, reinterpret_cast<char*>(out.data()) + total, 4096, 0, 2, 1, &bitstream)) > 0;) total += n;
  ov_clear(&file);
  return total;
}

size_t DecodeWithLibrary(std::vector<unsigned char>& out) {
  MemoryStream* stream = File_CreateMemoryStream(g_ogg.data(), static_cast<uint32_t>(g_ogg.size()));
  SoundConvContext context{};
  SoundConv_Setup(&context, File_GetMemoryStreamFunctions(), reinterpret_cast<FileStreamId>(stream), 0, 2, 0);
  size_t total = 0;
  for (uint32_t n; (n = SoundConv_Run(&context, out.data() + total, 65536)) > 0;) total += n;
  // The context goes before the stream it reads from.
  SoundConv_Terminate(&context);
  File_FreeMemoryStream(stream);
  return total;
}

}  // namespace

int main() {
  std::ifstream file(ZUZI_BENCH_OGG, std::ios::binary);
  g_ogg.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  // Room for 61 seconds of 44.1 kHz 16-bit stereo, plus one full 65536-byte request of
  // DecodeWithLibrary.
  std::vector<unsigned char> pcm(61 * 176400 + 65536);
  // An untimed decode gives the length; dividing by 176400 holds for 44.1 kHz 16-bit stereo only.
  const double seconds = DecodeWithVorbisfile(pcm) / 176400.0;
  // The thread's clock ticks coarsely: each run decodes the file four times.
  auto four = [&](size_t (*decode)(std::vector<unsigned char>&)) {
    // The function pointer is captured by value because the outer parameter is gone when this
    // lambda runs.
    return [&pcm, decode] {
      for (int i = 0; i < 4; ++i) decode(pcm);
    };
  };
  const auto [ours, peer] = BestCpuInTurns(5, four(DecodeWithLibrary), four(DecodeWithVorbisfile));
  std::printf("Vorbis decode, CPU ms per second of audio: vorbisfile %.3f, library %.3f, ratio %.2f\n",
              peer * 1000 / (4 * seconds), ours * 1000 / (4 * seconds), ours / peer);

  // 32 looping voices of one second each into 44.1 kHz stereo, 1024 frames a call.
  SoundSystemState& s = Sound_State;
  // The mixer state is filled in by hand here, without Sound_Initialize.
  CriticalSection_Initialize(&s.mixLock);
  PointerList_Initialize(&s.mixList[0], &s.mixList[1]);
  s.selfMixing = 1;
  s.mixFormat = {1, 2, 44100, 176400, 4, 16, 0};
  s.mixValidBits = 16;
  s.limiterLength = 22050;
  Sound_AllocSelfMixBuffer(0, 1024);
  const SoundWaveFormat format = {1, 2, 44100, 176400, 4, 16, 0};
  std::vector<SoundBuf> voices(32);
  for (int v = 0; v < 32; ++v) {
    SoundBuf_Initialize(&voices[v], 176400, &format, nullptr, 0);
    auto* samples = reinterpret_cast<int16_t*>(voices[v].waveData->data);
    // A sawtooth from -1000 to 999 whose step, v + 3, differs for each voice.
    for (int i = 0; i < 88200; ++i) samples[i] = static_cast<int16_t>((i * (v + 3)) % 2000 - 1000);
    voices[v].volumeFactor = 0.5f;
    // Five pans from -0.4 to 0.4, so left, right and centre all occur.
    voices[v].panFactor = (v % 5 - 2) * 0.2f;
    SoundBuf_Play(&voices[v], 1);
  }
  std::vector<int16_t> out(2048);
  // The plain loop: the same gains, summed in floats, clipped.
  std::vector<float> work(2048);
  // 5172 calls of 1024 frames are 5,296,128 frames, about 120.1 s.
  constexpr int kCalls = 431 * 12;  // 2 minutes of output
  const auto [mix, plain] = BestCpuInTurns(5, [&] {
    for (int call = 0; call < kCalls; ++call) Sound_Mix(out.data(), out.data() + 1, 4, 1024);
  }, [&] {
    for (int call = 0; call < kCalls; ++call) {
      std::fill(work.begin(), work.end(), 0.0f);
      for (SoundBuf& b : voices) {
        const auto* samples = reinterpret_cast<const int16_t*>(b.waveData->data);
        // Panning only lowers the opposite side: pan 0.4 at volume 0.5 gives 0.3 left and 0.5
        // right.
        const float gl = b.panFactor > 0 ? b.volumeFactor * (1 - b.panFactor) : b.volumeFactor;
        const float gr = b.panFactor < 0 ? b.volumeFactor * (1 + b.panFactor) : b.volumeFactor;
        const int base = (call * 1024) % 44100;
        for (int k = 0; k < 1024; ++k) {
          // Wraps inside a block: call 43 starts at frame 44032, so k = 68 returns to frame 0.
          const int i = (base + k) % 44100;
          work[2 * k] += samples[2 * i] * gl;
          work[2 * k + 1] += samples[2 * i + 1] * gr;
        }
      }
      // 32 voices of at most 1000 at gain 0.5 stay within 16000, so the clamp costs time but
      // changes no sample.
      for (int k = 0; k < 2048; ++k) out[k] = static_cast<int16_t>(std::max(-32768.0f, std::min(32767.0f, work[k])));
    }
  });
  const double mixedSeconds = kCalls * 1024 / 44100.0;
  std::printf("Mixing 32 voices, CPU ms per second of audio: plain loop %.3f, library %.3f, ratio %.2f\n",
              plain * 1000 / mixedSeconds, mix * 1000 / mixedSeconds, mix / plain);
  return 0;
}
