// libFuzzer driver of the byte side of the platform codec's set-ups: the
// WAVE chunk walk (format block and data) and the Layer-3 format record made
// from the MP3 frame walk, each followed by the data's measure against the
// stream. What they hand the codec is checked against the input.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Core/Memory.h"
#include "Sound/SoundAcmSource.h"

namespace {

struct Source {
  SoundConvContext c{};
  int64_t size;
  Source(const std::vector<uint8_t>& bytes) : size(static_cast<int64_t>(bytes.size())) {
    c.streamFunctions = *File_GetMemoryStreamFunctions();
    c.stream = reinterpret_cast<FileStreamId>(File_CreateMemoryStream(bytes.data(), static_cast<uint32_t>(bytes.size())));
  }
  ~Source() { c.streamFunctions.Close(c.stream); }
  int64_t Tell() { return c.streamFunctions.Tell(c.stream); }
  // The data the codec is handed lies inside the stream, which waits at its start.
  void CheckMeasuredData() {
    if (SoundAcm_MeasureData(&c) != 0) return;
    if (c.dataPos < 0 || c.dataSize <= 0 || c.dataPos + c.dataSize > size || Tell() != c.dataPos) abort();
  }
};

void Wave(const std::vector<uint8_t>& input) {
  Source source(input);
  SoundWaveFormat* format = nullptr;
  if (SoundAcm_ReadWave(&source.c, &format) != 0) {
    if (format) abort();
    return;
  }
  const SoundConvContext& c = source.c;
  if (c.formatChunkPos < 20 || c.formatChunkPos + c.formatChunkSize > source.size || c.dataPos > source.size ||
      source.Tell() != c.dataPos || format->channels == 0 || format->blockAlign == 0 || format->samplesPerSec == 0) {
    abort();
  }
  // Every byte the codec reads of the block: the record and, in a whole
  // record, the extra bytes it states (the sanitizer sees a read past it).
  const auto* bytes = reinterpret_cast<const volatile uint8_t*>(format);
  const size_t read = sizeof(SoundWaveFormat) + (c.formatChunkSize >= 18 ? format->extraSize : 0);
  unsigned sum = 0;
  for (size_t i = 0; i < read; ++i) sum += bytes[i];
  (void)sum;
  source.CheckMeasuredData();
  Memory_Free(format);
}

void Mp3(const std::vector<uint8_t>& input) {
  Source source(input);
  SoundMp3Format format;
  Mp3FrameWalk walk;
  if (SoundAcm_ReadMp3(&source.c, &format, &walk) != 0) return;
  const SoundWaveFormat& f = format.format;
  if (f.formatTag != 0x55 || f.channels < 1 || f.channels > 2 || f.samplesPerSec != walk.first.sampleRate ||
      f.extraSize != 12 || format.blockSize != walk.first.frameSize || source.c.dataPos != walk.firstOffset ||
      source.Tell() != walk.firstOffset) {
    abort();
  }
  source.CheckMeasuredData();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  // An exact-size copy, so the sanitizer sees any read past the input.
  const std::vector<uint8_t> input(data, data + size);
  Wave(input);
  Mp3(input);
  return 0;
}
