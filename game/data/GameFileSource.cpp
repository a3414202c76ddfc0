#include "data/GameFileSource.h"

#include "Files/File.h"
#include "base/GameSettings.h"
#include "base/GameText.h"

int ReadGameFile(const std::string& path, std::vector<uint8_t>& bytes, bool& inArchive) {
  std::wstring wide = Utf8ToWide(path.c_str());
  FileStreamId stream = FileStream_Open(wide.c_str(), 0, 1, 0);
  if (!stream) return -1;
  inArchive = FileStream_InArchive(stream) == 1;
  bytes.clear();
  uint8_t block[65536];
  size_t got;
  while ((got = FileStream_Read(block, 1, sizeof block, stream)) > 0) bytes.insert(bytes.end(), block, block + got);
  FileStream_Close(stream);
  return 0;
}

std::string DataFolderPath(const std::string& relative) { return RunSettings.DataFolder + relative; }
