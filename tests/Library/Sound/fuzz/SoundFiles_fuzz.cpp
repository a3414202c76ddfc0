// libFuzzer driver of the sound file readers: every input goes through the
// decoder chain a sound load uses (WAVE and RF64, Ogg Vorbis, Opus), the MP3
// frame walk and the loop-point text parser. A decoder that takes the file
// is read in steps, sought to the middle, read to its end and sought back to
// its start.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Sound/SoundConvert.h"
#include "Sound/SoundLoopText.h"
#include "Sound/SoundMp3.h"

namespace {

// Output read per pass: enough to cross a few decode steps of any decoder.
constexpr uint32_t kReadBytes = 1 << 18;
// The platform decoders are not built natively.
constexpr int kPlatformDecoders = 0x78;

struct Stream {
  MemoryStream* memory;
  Stream(const std::vector<uint8_t>& bytes)
      : memory(File_CreateMemoryStream(bytes.data(), static_cast<uint32_t>(bytes.size()))) {}
  ~Stream() { File_GetMemoryStreamFunctions()->Close(Word()); }
  FileStreamId Word() const { return reinterpret_cast<FileStreamId>(memory); }
};

uint32_t ReadSome(SoundConvContext& c, std::vector<uint8_t>& out) {
  const uint32_t got = SoundConv_Run(&c, out.data(), kReadBytes);
  if (got > kReadBytes) abort();
  return got;
}

void Decode(const std::vector<uint8_t>& input, int vorbisBytes) {
  Stream stream(input);
  SoundConvContext c{};
  if (SoundConv_Setup(&c, File_GetMemoryStreamFunctions(), stream.Word(), kPlatformDecoders, vorbisBytes, 0) != 0) {
    return;
  }
  if (c.format.blockAlign == 0 || c.bufferSize <= 0) abort();
  int64_t start, end;
  if (SoundConv_GetLoopAreaInfo(&c, &start, &end) == 0 && !(0 <= start && start < end)) abort();
  const int64_t total = SoundConv_GetDestSize(&c);
  std::vector<uint8_t> out(kReadBytes);
  ReadSome(c, out);
  SoundConv_SetSampleTime(&c, total > 0 ? total / 2 / c.format.blockAlign : 0);
  // To the end and back to the start, as a looping stream goes.
  while (ReadSome(c, out) == kReadBytes) {
  }
  SoundConv_SetLoopStartPos(&c, 0);
  SoundConv_SetSampleTime(&c, 0);
  ReadSome(c, out);
  SoundConv_Terminate(&c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  // An exact-size copy, so the sanitizer sees any read past the input.
  const std::vector<uint8_t> input(data, data + size);
  Decode(input, size & 1 ? 1 : 2);
  {
    Stream stream(input);
    Mp3FrameWalk walk;
    if (SoundMp3_WalkFrames(File_GetMemoryStreamFunctions(), stream.Word(), &walk) == 0 &&
        (walk.firstOffset < 0 || walk.firstOffset >= static_cast<int64_t>(size))) {
      abort();
    }
  }
  int64_t start, end;
  if (SoundLoopText_Parse(input.data(), static_cast<int64_t>(input.size()), &start, &end) == 0 && start >= end) abort();
  return 0;
}
