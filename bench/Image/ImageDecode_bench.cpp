// The library's own PNG decoder against libpng over the test corpus and over
// each 640x480 picture, in one run with the two taking turns, and JPEG
// decoding through libjpeg, each from the file bytes in memory.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Bench.h"
#include "Image/ImageJpeg.h"
#include "Image/ImageLibPng.h"
#include "Image/ImagePng.h"

namespace {

constexpr int Runs = 25;

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.string().c_str(), "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  return bytes;
}

using Files = std::vector<std::vector<uint8_t>>;

// One decode of every file; refused is set when a file is refused.
void DecodeAll(const Files& files, ImageLoaderFunc loader, bool* refused) {
  for (const auto& bytes : files) {
    MemoryStream* memory = File_CreateMemoryStream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ImageStream stream{*File_GetMemoryStreamFunctions(), reinterpret_cast<FileStreamId>(memory)};
    BASEIMAGE image{};
    if (loader(&stream, &image, 0) != 0) *refused = true;
    BaseImage_Release(&image);
    stream.functions.Close(stream.word);
  }
}

// The own decoder and libpng over the same files, taking turns.
void Compare(const char* label, const Files& files) {
  bool refused = false;
  const auto [own, libpng] = Bench_BestSecondsInTurns(
      Runs, [&] { DecodeAll(files, BaseImage_LoadPngInMemory, &refused); },
      [&] { DecodeAll(files, BaseImage_LoadPng, &refused); });
  std::printf("%-22s %6zu %12.3f %12.3f %7.2fx%s\n", label, files.size(), own * 1e3, libpng * 1e3, libpng / own,
              refused ? "  (a file was refused)" : "");
}

}  // namespace

int main() {
  const std::filesystem::path folder = std::string(ZUZI_BUILD_DIR) + "/imagefixtures";
  Files pngs, large, jpegs;
  std::vector<std::pair<std::string, Files>> pictures;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Interlaced files are libpng's alone.
    if (entry.path().extension() == ".png" && name.find("_i.png") == std::string::npos) {
      pngs.push_back(ReadBytes(entry.path()));
      if (name.rfind("bench_", 0) == 0) {
        large.push_back(pngs.back());
        pictures.push_back({name, {pngs.back()}});
      }
    }
    if (entry.path().extension() == ".jpg") jpegs.push_back(ReadBytes(entry.path()));
  }
  std::printf("%-22s %6s %12s %12s %8s\n", "corpus", "files", "own ms", "libpng ms", "ratio");
  Compare("every non-interlaced", pngs);
  Compare("640x480 pictures", large);
  for (const auto& [name, files] : pictures) Compare(name.c_str(), files);
  bool refused = false;
  const double jpeg = Bench_BestSeconds(Runs, [&] { DecodeAll(jpegs, BaseImage_LoadJpeg, &refused); });
  std::printf("JPEG through libjpeg: %zu files, %.3f ms%s\n", jpegs.size(), jpeg * 1e3, refused ? " (refused)" : "");
  return 0;
}
