// libFuzzer driver of the Ogg Theora decoder: the input is opened as a movie
// (page sync, the three headers, the frame index), sought to frames and
// times around it, stepped and decoded with the decode thread running.
// With ZUZI_FUZZ_SEED=folder it writes small movies made by libtheora's
// encoder there and stops.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Movie/MovieOggDecoder.h"
#include "Support/OggMovieFixture.h"

namespace {

// Frames this large are legal, but only fill memory: the fuzzer explores
// more below them.
constexpr int64_t kPixelCap = int64_t{1} << 22;

// The frame size of the first identification header, in pixels, or 0.
int64_t HeaderPixels(const std::vector<uint8_t>& input) {
  static const uint8_t kId[7] = {0x80, 't', 'h', 'e', 'o', 'r', 'a'};
  for (size_t i = 0; i + 14 <= input.size(); ++i) {
    if (std::memcmp(input.data() + i, kId, 7) != 0) continue;
    const int64_t blocksWide = input[i + 10] << 8 | input[i + 11], blocksHigh = input[i + 12] << 8 | input[i + 13];
    return blocksWide * blocksHigh * 256;
  }
  return 0;
}

void WriteSeeds(const std::string& folder) {
  using test_support::Yuv;
  const std::vector<Yuv> four = {{16, 128, 128}, {235, 128, 128}, {81, 90, 240}, {145, 54, 34}};
  const test_support::TheoraFixtureOptions forms[] = {
      {}, {16, 16, 10, 1, true, 1}, {32, 16, 30000, 1001, false, 2}, {48, 32, 5, 2, true, 0}};
  std::filesystem::create_directories(folder);
  int n = 0;
  for (const auto& form : forms) {
    const std::vector<unsigned char> movie = test_support::MakeTheoraMovie(four, form);
    std::ofstream(folder + "/movie" + std::to_string(n++) + ".ogv", std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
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
  // An exact-size copy, so the sanitizer sees any read past the input.
  const std::vector<uint8_t> input(data, data + size);
  if (size > 0xFFFFFFFFu || HeaderPixels(input) > kPixelCap) return 0;
  MemoryStream* memory = File_CreateMemoryStream(input.data(), static_cast<uint32_t>(size));
  const StreamFunctionSet* functions = File_GetMemoryStreamFunctions();
  const auto word = reinterpret_cast<FileStreamId>(memory);
  if (TheoraDecoder* d = Theora_Open(functions, word, 3, 0, 0)) {
    TheoraMovieInfo info;
    Theora_GetInfo(d, &info);
    if (info.frameCount <= 0) abort();
    for (int frame : {info.frameCount - 1, info.frameCount / 2, 0, -5, info.frameCount + 7}) {
      Theora_SeekToFrame(d, frame);
      Theora_FetchFrame(d, 1, 0, 0, 0);
    }
    if (info.frameCount > 1) Theora_AdvanceFrames(d, info.frameCount - 1);
    Theora_FetchFrame(d, 1, 0, 0, 0);
    Theora_SeekToTime(d, 1000000);
    Theora_FetchFrame(d, 1, 0, 0, 0);
    const BASEIMAGE* image = Theora_GetBaseImage(d);
    if (image && image->Pixels) {
      volatile uint8_t last = static_cast<const uint8_t*>(image->Pixels)[int64_t{image->Pitch} * image->Height - 1];
      (void)last;
    }
    Theora_Close(d);
  }
  functions->Close(word);
  return 0;
}
