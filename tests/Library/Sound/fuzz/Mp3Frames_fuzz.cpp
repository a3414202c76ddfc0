// libFuzzer driver of the MPEG audio frame reading: the header parser at
// every offset, the frame walk over the whole input (as the ACM decoder's
// set-up runs it) and the test that hands a stream to the system's MP3
// graph. Each result is checked against the input it came from.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Sound/SoundMp3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  // An exact-size copy, so the sanitizer sees any read past the input.
  const std::vector<uint8_t> input(data, data + size);
  const int64_t length = static_cast<int64_t>(size);
  bool anyFrame = false;
  for (size_t at = 0; at + 4 <= size; ++at) {
    Mp3FrameInfo info;
    const int result = SoundMp3_ParseFrameHeader(&input[at], &info);
    if (result == 0) {
      anyFrame = true;
      if (info.sampleRate == 0 || info.samplesPerFrame == 0 || info.channels < 1 || info.channels > 2) abort();
    } else if (result != -1 && result != -2) {
      abort();
    }
  }
  MemoryStream* memory = File_CreateMemoryStream(input.data(), static_cast<uint32_t>(size));
  const FileStreamId word = reinterpret_cast<FileStreamId>(memory);
  Mp3FrameWalk walk;
  if (SoundMp3_WalkFrames(File_GetMemoryStreamFunctions(), word, &walk) == 0) {
    Mp3FrameInfo again;
    if (!anyFrame || walk.firstOffset < 0 || walk.firstOffset + 4 > length || walk.dataEnd > length ||
        walk.dataEnd <= walk.firstOffset || walk.totalSamples <= 0 ||
        SoundMp3_ParseFrameHeader(&input[walk.firstOffset], &again) != 0 ||
        again.sampleRate != walk.first.sampleRate || again.channels != walk.first.channels) {
      abort();
    }
  }
  File_GetMemoryStreamFunctions()->Close(word);
  if (SoundMp3_LooksLikeMpegAudio(input.data(), length) && !anyFrame) abort();
  return 0;
}
