/*
 * Replaces a file as a whole: the bytes go to a ".tmp" file beside the target, are flushed to the
 * disk, and only then is that file renamed over the target. A failure before the rename leaves the
 * target's old content.
 */
#include "base/WholeFile.h"

#include <cstdio>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

void (*Game_BeforeFileReplace)(const std::filesystem::path& temporaryPath) = nullptr;

namespace {

namespace fs = std::filesystem;

bool FlushToDisk(std::FILE* file) {
  // fflush only hands the C library's buffer to the system; the call after it makes the system
  // write to the disk.
  if (std::fflush(file) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(file)) == 0;
#else
  return fsync(fileno(file)) == 0;
#endif
}

std::FILE* OpenForWriting(const fs::path& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"wb");
#else
  return std::fopen(path.c_str(), "wb");
#endif
}

}  // namespace

bool WriteWholeFile(const fs::path& path, const void* bytes, size_t size) {
  fs::path temporary = path;
  temporary += ".tmp";
  std::FILE* file = OpenForWriting(temporary);
  if (!file) return false;
  bool written = std::fwrite(bytes, 1, size, file) == size && FlushToDisk(file);
  // fclose stands first so that the file is closed even after a failed write.
  written = std::fclose(file) == 0 && written;
  if (written && Game_BeforeFileReplace) Game_BeforeFileReplace(temporary);
  std::error_code error;
  if (written) fs::rename(temporary, path, error);
  if (written && !error) return true;
  fs::remove(temporary, error);
  return false;
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    // A CR already before the LF would be doubled, so the text must come with plain LF line ends.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}
