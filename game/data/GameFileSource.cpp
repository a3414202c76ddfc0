#include "data/GameFileSource.h"

#include <algorithm>
#include <cstdio>

#include "Files/File.h"
#include "base/GameSettings.h"
#include "base/GameText.h"

namespace {

// A larger file still reads, growing as before.
constexpr int64_t kMostReservedBytes = int64_t{1} << 30;

}  // namespace

bool ReadGameFile(const std::string& path, std::vector<uint8_t>& bytes, bool& inArchive) {
  std::wstring wide = Utf8ToWide(path.c_str());
  FileStreamId stream = FileStream_Open(wide.c_str(), 0, 1, 0);
  if (!stream) return false;
  inArchive = FileStream_InArchive(stream) == 1;
  bytes.clear();
  // Room for the whole file at once: growing by blocks copied it over and
  // over. The size is only a hint; the reads below say what is there.
  if (FileStream_Seek(stream, 0, SEEK_END) == 0) {
    const int64_t size = FileStream_Tell(stream);
    if (size > 0) bytes.reserve(static_cast<size_t>(std::min<int64_t>(size, kMostReservedBytes)));
    FileStream_Seek(stream, 0, SEEK_SET);
  }
  uint8_t block[65536];
  size_t got;
  while ((got = FileStream_Read(block, 1, sizeof block, stream)) > 0) bytes.insert(bytes.end(), block, block + got);
  FileStream_Close(stream);
  return true;
}

std::string DataFolderPath(const std::string& relative) { return RunSettings.DataFolder + relative; }
