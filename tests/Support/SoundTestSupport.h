#pragma once
// Helpers shared by the sound tests: fixture files, whole decodes through the
// library's decoder front end, and tone measurements.
#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace sound_test
