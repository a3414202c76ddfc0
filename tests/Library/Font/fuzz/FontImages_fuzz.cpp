// libFuzzer driver of the font-data image reader: the input is set up as an
// image font (its header, the LZ-packed records and kerning pairs, the code
// table), then every glyph record is found by its code and its pixels are
// read whole, unpacked where packed. With ZUZI_FUZZ_SEED=folder it writes
// the built-in font's image there and stops.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Core/Handle.h"
#include "Core/Memory.h"
#include "Font/FontBuiltInData.h"
#include "Font/FontImage.h"

namespace {

// The one handle the reader is given.
alignas(16) unsigned char g_entry[sizeof(FontHandleEntry)];
FontHandleEntry& Entry() { return *reinterpret_cast<FontHandleEntry*>(g_entry); }

int RowBytes(int width, int depth) { return depth == 0 ? (width + 7) / 8 : depth == 4 ? (width + 1) / 2 : width; }

}  // namespace

HandleHeader* Handle_GetHeader(int handle) { return handle == 1 ? reinterpret_cast<HandleHeader*>(g_entry) : nullptr; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("ZUZI_FUZZ_SEED")) {
    std::filesystem::create_directories(folder);
    std::ofstream(std::string(folder) + "/built-in.fnt", std::ios::binary)
        .write(reinterpret_cast<const char*>(Font_BuiltInImage), Font_BuiltInImageSize);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  // An exact-size copy, so the sanitizer sees any read past the input.
  const std::vector<uint8_t> input(data, data + size);
  std::memset(g_entry, 0, sizeof g_entry);
  FontLoadParams params{};
  FontHandleEntry& font = Entry();
  if (Font_SetupHandleFromImage(&params, 1, input.data(), static_cast<int>(size), size & 1, 0) == 0) {
    volatile uint8_t sum = 0;
    for (int i = 0; i < font.glyphRecordCount; ++i) {
      const FontGlyphRecord record = FontImage_ReadRecord(font.glyphRecords + i * FontImage_RecordSize);
      if (FontImage_FindRecord(&font, record.code, 0) == nullptr) abort();
      const uint8_t* pixels = FontImage_GlyphPixels(&font, record);
      if (!pixels || record.height == 0) continue;
      // The last byte of the last row: the sanitizer sees a block cut short.
      const int64_t rowBytes = RowBytes(record.width, font.sourceDepth);
      if (rowBytes > 0) sum += pixels[int64_t{record.pitch} * (record.height - 1) + rowBytes - 1];
    }
    for (uint32_t k = 0; k < font.kerningCount; ++k) sum += static_cast<uint8_t>(font.kerning[k].amount);
    Memory_Free(font.imageCopy);
  }
  return 0;
}
