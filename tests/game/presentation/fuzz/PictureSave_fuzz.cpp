// libFuzzer driver of the picture block of saves: the first byte chooses
// the save version the block is read at, whether its texts are UTF-8 or in
// the data's code page, and which page (through a native stand-in of the
// system's conversion); the rest is the block. A block read whole is written
// again at its version, and at a version with UTF-8 texts and three-byte
// code heads a second read and write gives the same bytes. With
// ZUZI_FUZZ_SEED=folder it writes blocks of sample records there and stops.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/TextCodeUpgrade.h"
#include "data/BasicData.h"
#include "data/DataWriter.h"
#include "game/fuzz/SamplePictures.h"
#include "presentation/PictureSaveRecords.h"

namespace {

// Each version that adds a group of fields, and the first and last.
constexpr uint16_t kVersions[] = {104, 105, 107, 114, 115, 116, 117, 118, 124, 125, 129, 135, 137, 200};

struct Form {
  uint16_t version;
  bool textIsUtf8;
  int codePageIndex;
};

Form FormOf(uint8_t choice) {
  return {kVersions[(choice & 15) % std::size(kVersions)], (choice & 16) == 0, (choice >> 5) % 7};
}

std::vector<uint8_t> Write(const Game_PictureList& list, uint16_t version) {
  return WriteTwoPass([&](Game_ByteWriter& out) {
    out.version = version;
    WritePictureList(out, list);
  });
}

bool Read(const std::vector<uint8_t>& bytes, const Form& form, Game_PictureList& list) {
  Game_SaveReader reader(bytes);
  reader.version = form.version;
  reader.textIsUtf8 = form.textIsUtf8;
  return ReadPictureListFromSave(reader, list, fuzz_support::MarkPictureErased);
}

void WriteSeeds(const std::string& folder) {
  std::filesystem::create_directories(folder);
  const auto list = fuzz_support::SamplePictures();
  for (size_t i = 0; i < std::size(kVersions); ++i) {
    const std::vector<uint8_t> block = Write(*list, kVersions[i]);
    for (uint8_t form : {uint8_t(i), uint8_t(i | 16 | 32)}) {
      std::ofstream(folder + "/v" + std::to_string(kVersions[i]) + "_" + std::to_string(form), std::ios::binary)
          .put(static_cast<char>(form))
          .write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    }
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
  if (size < 1) return 0;
  const Form form = FormOf(data[0]);
  BasicData.codePageIndex = form.codePageIndex;
  // An exact-size copy, so the sanitizer sees any read past the input.
  const std::vector<uint8_t> block(data + 1, data + size);
  Game_PictureList list;
  if (!Read(block, form, list)) return 0;
  for (const Game_Picture& p : list.pictures)
    if (p.isErased || p.captureKind >= 1 || (!p.isStringPicture && p.fileName.empty())) abort();
  const std::vector<uint8_t> written = Write(list, form.version);
  if (!form.textIsUtf8 || form.version < Game_ThreeByteCodeHeadsVersion) return 0;
  Game_PictureList again;
  if (!Read(written, form, again) || again.pictures.size() != list.pictures.size() ||
      Write(again, form.version) != written) {
    abort();
  }
  return 0;
}
