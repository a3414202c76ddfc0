// libFuzzer driver of the archive reader: the input is decoded as an LZ
// stream, a Huffman code, Base64 text and built-in data, then opened as an
// archive image (the header, the table block and its validation), listed
// with wildcard patterns, and every file of its tree is looked up by path
// and read whole through an archive stream, keyed per read or unkeyed at
// the open.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Archive.h"
#include "Files/ArchiveStream.h"
#include "Files/ArchiveTable.h"

namespace {

// Output a decoder may make of one input: it says its size first.
constexpr int64_t kDecodeCap = 1 << 22;
constexpr int kMaxFiles = 64;
constexpr int kMaxDepth = 8;
// The key text of the archive fixtures the seeds come from.
constexpr char kKeyText[] = "secret";

using Decoder = int64_t (*)(const void*, uint64_t, void*, uint64_t);
int64_t Base64(const void* text, uint64_t length, void* output, uint64_t capacity) {
  return Archive_DecodeBase64(static_cast<const char*>(text), static_cast<size_t>(length), output, capacity);
}
int64_t BuiltIn(const void* text, uint64_t length, void* output, uint64_t capacity) {
  return Archive_DecodeBuiltInData(static_cast<const char*>(text), static_cast<size_t>(length), output, capacity);
}
constexpr Decoder kDecoders[] = {Archive_DecodeLZ, Archive_HuffmanDecode, Base64, BuiltIn};

void Decode(const std::vector<uint8_t>& input) {
  for (Decoder decode : kDecoders) {
    const int64_t size = decode(input.data(), input.size(), nullptr, 0);
    if (size < 0 || size > kDecodeCap) continue;
    std::vector<uint8_t> output(static_cast<size_t>(size) + 1);
    const int64_t made = decode(input.data(), input.size(), output.data(), static_cast<uint64_t>(size));
    if (made > size) abort();
  }
}

void ReadFile(ArchiveObject* archive, const std::string& path, uint64_t size) {
  uint64_t entry, directory;
  if (Archive_FindEntry(archive, path.c_str(), &entry, &directory) != 0) return;
  ArchiveStream stream{};
  if (ArchiveStream_Initialize(&stream, archive, path.c_str(), 0) != 0) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(size, kDecodeCap)) + 1);
  const uint64_t read = ArchiveStream_Read(&stream, bytes.data(), bytes.size() - 1);
  if (read > bytes.size() - 1) abort();
  ArchiveStream_Seek(&stream, static_cast<int64_t>(size / 2), 0);
  ArchiveStream_Read(&stream, bytes.data(), bytes.size() - 1);
  ArchiveStream_Terminate(&stream);
}

// Every file below the directory record, by its path from the root.
void Walk(ArchiveObject* archive, uint64_t directoryOffset, const std::string& prefix, int depth, int& files) {
  const ArchiveDirectory directory = Archive_GetDirectory(&archive->tables, directoryOffset);
  for (uint64_t i = 0; i < directory.entryCount && files < kMaxFiles; ++i) {
    const ArchiveFileEntry entry =
        Archive_GetFileEntry(&archive->tables, directory.firstEntry + i * sizeof(ArchiveFileEntry));
    const ArchiveName name = Archive_GetName(&archive->tables, entry.nameOffset);
    const std::string path = prefix + reinterpret_cast<const char*>(name.writtenName);
    if (entry.attributes & Archive_AttributeDirectory) {
      if (depth < kMaxDepth) Walk(archive, entry.dataOffset, path + "/", depth + 1, files);
    } else {
      ++files;
      ReadFile(archive, path, entry.dataSize);
    }
  }
}

void List(ArchiveObject* archive, const char* pattern) {
  FileFindData found;
  ArchiveFindRecord* record = Archive_FindFirst(archive, pattern, &found);
  if (!record) return;
  for (int i = 0; i < kMaxFiles && Archive_FindNext(record, &found) == 0; ++i) {
  }
  Archive_FindClose(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so the sanitizer sees any read past the input.
  std::vector<uint8_t> input(data, data + size);
  Decode(input);
  ArchiveObject* archive = new ArchiveObject{};
  // Odd sizes keep the image keyed and unkey each read.
  const int keep = size & 1;
  if (Archive_OpenFromMemory(archive, input.data(), input.size(), !keep, keep, kKeyText, nullptr) == 0) {
    for (const char* pattern : {"*", "*.*", "?*/*", "a*b?"}) List(archive, pattern);
    int files = 0;
    Walk(archive, 0, "", 0, files);
    Archive_Close(archive);
  }
  delete archive;
  return 0;
}
