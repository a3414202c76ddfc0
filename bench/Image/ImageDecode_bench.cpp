// The library's own PNG decoder against libpng and libspng (when
// tools/build-spng.sh has built it) over the test corpus and over each
// 640x480 picture, in one run with the decoders taking turns, and JPEG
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

#ifdef ZUZI_HAVE_SPNG
#include <spng.h>
#endif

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

#ifdef ZUZI_HAVE_SPNG
// libspng to 8-bit RGBA, its usual output.
void DecodeAllSpng(const Files& files, bool* refused) {
  for (const auto& bytes : files) {
    spng_ctx* context = spng_ctx_new(0);
    size_t size = 0;
    std::vector<uint8_t> out;
    if (spng_set_png_buffer(context, bytes.data(), bytes.size()) != 0 ||
        spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size) != 0) {
      *refused = true;
    } else {
      out.resize(size);
      if (spng_decode_image(context, out.data(), size, SPNG_FMT_RGBA8, 0) != 0) *refused = true;
    }
    spng_ctx_free(context);
  }
}
#endif

// The own decoder beside libpng, then beside libspng, taking turns.
void Compare(const char* label, const Files& files) {
  bool refused = false;
  const auto own = [&] { DecodeAll(files, BaseImage_LoadPngInMemory, &refused); };
  const auto [ownTime, libpng] =
      Bench_BestSecondsInTurns(Runs, own, [&] { DecodeAll(files, BaseImage_LoadPng, &refused); });
  std::printf("%-22s %6zu %12.3f %12.3f %7.2fx", label, files.size(), ownTime * 1e3, libpng * 1e3, libpng / ownTime);
#ifdef ZUZI_HAVE_SPNG
  const auto [ownAgain, spng] = Bench_BestSecondsInTurns(Runs, own, [&] { DecodeAllSpng(files, &refused); });
  std::printf(" %12.3f %7.2fx", spng * 1e3, spng / ownAgain);
#else
  std::printf(" %12s %8s", "not built", "-");
#endif
  std::printf("%s\n", refused ? "  (a file was refused)" : "");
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
  std::printf("%-22s %6s %12s %12s %8s %12s %8s\n", "corpus", "files", "own ms", "libpng ms", "ratio", "libspng ms",
              "ratio");
  Compare("every non-interlaced", pngs);
  Compare("640x480 pictures", large);
  for (const auto& [name, files] : pictures) Compare(name.c_str(), files);
  bool refused = false;
  const double jpeg = Bench_BestSeconds(Runs, [&] { DecodeAll(jpegs, BaseImage_LoadJpeg, &refused); });
  std::printf("JPEG through libjpeg: %zu files, %.3f ms%s\n", jpegs.size(), jpeg * 1e3, refused ? " (refused)" : "");
  return 0;
}
