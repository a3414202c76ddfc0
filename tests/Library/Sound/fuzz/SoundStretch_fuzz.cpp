// libFuzzer driver of the pitch and speed kernels: the first four bytes
// choose the sample kind, the channel count, the rate and the destination's
// length; the rest are the source's frames. The source is stretched into
// the destination, resampled into it (as floats), and converted to floats
// and back, which must give the integer samples unchanged. Every buffer has
// its exact size, so the sanitizer sees any access past one.
// With ZUZI_FUZZ_SEED=folder it writes a few tones there and stops.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Sound/SoundStretch.h"

namespace {

struct Kind {
  int formatTag, bits;
};
constexpr Kind kKinds[] = {{3, 32}, {1, 16}, {1, 8}, {1, 24}};
constexpr int kRates[] = {44100, 48000, 22050, 8000, 199, 100, 1, 11025};
constexpr int64_t kFrameCap = 1 << 12;

std::vector<int16_t> SineTable() {
  std::vector<int16_t> table(65536);
  for (int i = 0; i < 65536; ++i)
    table[i] = static_cast<int16_t>(std::sin(2.0 * 3.14159265358979 * i / 65536.0) * 16384.0);
  return table;
}

void WriteSeeds(const std::string& folder) {
  int index = 0;
  for (uint8_t kind = 0; kind < 3; ++kind)
    for (const uint16_t length : {300, 3000, 12000}) {
      const uint8_t header[4] = {kind, static_cast<uint8_t>(kind % 2), static_cast<uint8_t>(length & 0xFF),
                                 static_cast<uint8_t>(length >> 8)};
      std::vector<uint8_t> bytes(header, header + 4);
      const int size = kKinds[kind].bits / 8;
      for (int f = 0; f < 2000; ++f) {
        const double v = std::sin(f * 0.0627) * 0.5;
        const float asFloat = static_cast<float>(v);
        const int16_t as16 = static_cast<int16_t>(v * 32767);
        const uint8_t as8 = static_cast<uint8_t>(127 + v * 127);
        const uint8_t* p = size == 4   ? reinterpret_cast<const uint8_t*>(&asFloat)
                           : size == 2 ? reinterpret_cast<const uint8_t*>(&as16)
                                       : &as8;
        bytes.insert(bytes.end(), p, p + size);
      }
      std::ofstream(folder + "/tone" + std::to_string(index++), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("ZUZI_FUZZ_SEED")) {
    WriteSeeds(folder);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<int16_t> sine = SineTable();
  if (size < 4) return 0;
  const Kind kind = kKinds[data[0] % 4];
  const int channels = 1 + data[1] % 3;
  const int rate = kRates[(data[1] / 3) % 8];
  const int blockAlign = channels * kind.bits / 8;
  const int64_t sourceFrames = std::min<int64_t>((size - 4) / blockAlign, kFrameCap);
  const int64_t destinationFrames = std::min<int64_t>(data[2] | data[3] << 8, kFrameCap);
  std::vector<uint8_t> source(data + 4, data + 4 + sourceFrames * blockAlign);
  std::vector<uint8_t> destination(static_cast<size_t>(destinationFrames * blockAlign), 0xA5);
  const SoundPcmBlock from{kind.formatTag, channels, kind.bits, rate, sourceFrames, source.data()};
  const SoundPcmBlock to{kind.formatTag, channels, kind.bits, rate, destinationFrames, destination.data()};
  if (sourceFrames != destinationFrames) SoundStretch_Run(from, to);

  std::vector<float> floats(static_cast<size_t>(sourceFrames * channels));
  if (kind.formatTag == 1) {
    SoundPcm_ToFloat(from, floats.data());
    std::vector<uint8_t> back(source.size());
    SoundPcm_FromFloat(floats.data(), {1, channels, kind.bits, rate, sourceFrames, back.data()});
    if (kind.bits != 24 && back != source) std::abort();
  } else {
    std::memcpy(floats.data(), source.data(), source.size());
  }
  std::vector<float> resampled(static_cast<size_t>(destinationFrames * channels));
  SoundResample_Run({3, channels, 32, rate, sourceFrames, floats.data()},
                    {3, channels, 32, rate, destinationFrames, resampled.data()}, sine.data());
  return 0;
}
