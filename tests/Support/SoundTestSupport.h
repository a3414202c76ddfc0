#pragma once
// Helpers shared by the sound tests: fixture files, whole decodes through the
// library's decoder front end, and tone measurements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Core/Memory.h"
#include "Files/File.h"
#include "Sound/SoundConvert.h"

namespace sound_test {

inline std::string Fixture(const std::string& name) { return std::string(ZUZI_SOUND_FIXTURES) + "/" + name; }
inline std::wstring FixtureW(const std::string& name) {
  const std::string narrow = Fixture(name);
  return std::wstring(narrow.begin(), narrow.end());
}

inline std::vector<unsigned char> ReadFixture(const std::string& name) {
  std::ifstream file(Fixture(name), std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A decoder over a file image in memory.
struct Decoder {
  explicit Decoder(std::vector<unsigned char> file, int disableFlags = 0, int vorbisBytes = 2) : image(std::move(file)) {
    stream = File_CreateMemoryStream(image.data(), static_cast<uint32_t>(image.size()));
    ok = SoundConv_Setup(&context, File_GetMemoryStreamFunctions(), reinterpret_cast<FileStreamId>(stream), disableFlags,
                         vorbisBytes, 0) == 0;
  }
  ~Decoder() {
    SoundConv_Terminate(&context);
    File_FreeMemoryStream(stream);
  }
  std::vector<unsigned char> All() {
    void* pcm = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(SoundConv_ConvertAll(&context, nullptr, &pcm, &size), 0);
    std::vector<unsigned char> bytes(static_cast<unsigned char*>(pcm), static_cast<unsigned char*>(pcm) + size);
    Memory_Free(pcm);
    return bytes;
  }
  std::vector<unsigned char> image;  // the stream reads it
  SoundConvContext context{};
  MemoryStream* stream = nullptr;
  bool ok = false;
};

// Frequency by counting upward zero crossings of one channel of 16-bit
// interleaved frames.
inline double ZeroCrossingHz(const int16_t* frames, size_t count, int channels, int channel, int rate) {
  size_t first = 0, last = 0, crossings = 0;
  for (size_t i = 1; i < count; ++i) {
    if (frames[(i - 1) * channels + channel] < 0 && frames[i * channels + channel] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  return crossings < 2 ? 0.0 : (crossings - 1) * static_cast<double>(rate) / (last - first);
}

inline double Rms(const int16_t* frames, size_t count, int channels, int channel) {
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += double(frames[i * channels + channel]) * frames[i * channels + channel];
  return count ? std::sqrt(sum / count) : 0.0;
}

// How closely a decode matches a reference decode of the same file by
// another decoder: decoders differ in the encoder delay they trim, so the
// best shift (in sample frames, of `pcm` against `reference`) is searched
// first, then 16-bit samples are compared over the overlap.
struct PcmMatch {
  int shift = 0;
  int worst = 0;
  double mean = 0;
  double snrDb = 0;  // reference power over difference power
  size_t overlapFrames = 0;
};
inline PcmMatch MatchPcm(const std::vector<unsigned char>& pcm, const std::vector<unsigned char>& reference,
                         int channels, int maxShift) {
  const auto* a = reinterpret_cast<const int16_t*>(pcm.data());
  const auto* b = reinterpret_cast<const int16_t*>(reference.data());
  const long na = static_cast<long>(pcm.size() / 2 / channels), nb = static_cast<long>(reference.size() / 2 / channels);
  const auto overlap = [&](int shift, long& from, long& to) {
    from = std::max(0L, static_cast<long>(-shift));
    to = std::min(nb, na - shift);
  };
  PcmMatch best;
  double bestMean = 1e30;
  for (int shift = -maxShift; shift <= maxShift; ++shift) {
    long from, to;
    overlap(shift, from, to);
    if (to - from < 1000) continue;
    double sum = 0;
    // A coarse look at every 7th frame finds the shift.
    for (long i = from; i < to; i += 7) sum += std::abs(a[(i + shift) * channels] - b[i * channels]);
    if (sum / ((to - from) / 7 + 1) < bestMean) {
      bestMean = sum / ((to - from) / 7 + 1);
      best.shift = shift;
    }
  }
  long from, to;
  overlap(best.shift, from, to);
  double sum = 0, power = 0, noise = 0;
  for (long i = from; i < to; ++i) {
    for (int c = 0; c < channels; ++c) {
      const int d = std::abs(a[(i + best.shift) * channels + c] - b[i * channels + c]);
      best.worst = std::max(best.worst, d);
      sum += d;
      noise += double(d) * d;
      power += double(b[i * channels + c]) * b[i * channels + c];
    }
  }
  best.snrDb = noise > 0 ? 10 * std::log10(power / noise) : 200;
  best.overlapFrames = to > from ? static_cast<size_t>(to - from) : 0;
  best.mean = best.overlapFrames ? sum / (best.overlapFrames * channels) : 1e30;
  return best;
}

}  // namespace sound_test
