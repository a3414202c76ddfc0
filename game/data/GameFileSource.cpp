#include "data/GameFileSource.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "Files/File.h"
#include "base/GameSettings.h"
#include "base/GameText.h"

namespace {

// A larger file still reads, growing as before.
constexpr int64_t kMostReservedBytes = int64_t{1} << 30;

}  // namespace

bool ReadGameFile(const std::string& path, std::vector<uint8_t>& bytes, bool& inArchive, Game_FileReadResult* why) {
  Game_FileReadResult result = Game_FileReadResult::Ok;
  if (!why) why = &result;
  *why = Game_FileReadResult::Ok;
  std::wstring wide = Utf8ToWide(path.c_str());
  FileStreamId stream = FileStream_Open(wide.c_str(), 0, 1, 0);
  if (!stream) {
    // The layer lists an archive's entry that does not unpack: it is there.
    FileFindDataA found;
    const FileFindId find = FileStream_FindFirstA(path.c_str(), &found);
    *why = find == -1 ? Game_FileReadResult::Missing : Game_FileReadResult::Damaged;
    if (find != -1) {
      FileStream_FindClose(find);
      std::error_code error;
      inArchive = !std::filesystem::exists(std::filesystem::path(wide), error);
    }
    return false;
  }
  inArchive = FileStream_InArchive(stream) == 1;
  bytes.clear();
  // Room for the whole file at once: growing by blocks copied it over and
  // over. The size is only a hint; the reads below say what is there.
  int64_t size = -1;
  if (FileStream_Seek(stream, 0, SEEK_END) == 0) {
    size = FileStream_Tell(stream);
    if (size > 0) bytes.reserve(static_cast<size_t>(std::min<int64_t>(size, kMostReservedBytes)));
    FileStream_Seek(stream, 0, SEEK_SET);
  }
  uint8_t block[65536];
  size_t got;
  while ((got = FileStream_Read(block, 1, sizeof block, stream)) > 0) bytes.insert(bytes.end(), block, block + got);
  FileStream_Close(stream);
  // An archive entry whose bytes stop short of its size is damaged.
  if (size > static_cast<int64_t>(bytes.size())) {
    *why = Game_FileReadResult::Damaged;
    return false;
  }
  return true;
}

std::string DataFolderPath(const std::string& relative) { return RunSettings.DataFolder + relative; }
