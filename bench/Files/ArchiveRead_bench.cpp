// Reading every file of a large archive, uncoded and LZ-coded, from disk and
// preloaded, against reading the same files from a plain folder; all through
// File_OpenRead and File_Read, side by side in one run. The data comes from
// make_archive_bench.py (bench_archive/ in the build folder).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Bench.h"
#include "Files/ArchiveTable.h"
#include "Files/File.h"
#include "Core/Handle.h"

namespace {

const std::string kData = "bench_archive/";

// Reads every file under `folder`; returns the bytes read, or -1 on a failure.
int64_t ReadAll(const std::string& folder, const std::vector<std::string>& names, std::vector<unsigned char>* buffer) {
  int64_t total = 0;
  for (const std::string& name : names) {
    const std::string path = kData + folder + "/" + name;
    const int handle = File_OpenRead(path.c_str(), 0);
    if (handle <= 0) return -1;
    int64_t read;
    while ((read = File_Read(buffer->data(), buffer->size(), handle)) > 0) total += read;
    Handle_Delete(handle);
  }
  return total;
}

}  // namespace

int main() {
  std::vector<std::string> names;
  std::ifstream list(kData + "files.txt");
  for (std::string line; std::getline(list, line);)
    if (!line.empty()) names.push_back(line);
  if (names.empty()) {
    std::printf("no benchmark data in %s (run the bench target)\n", kData.c_str());
    return 1;
  }
  Archive_SetExtension("quov");
  Archive_SetKeyString("bench key");
  std::vector<unsigned char> buffer(1 << 20);

  const int64_t expected = ReadAll("tree", names, &buffer);
  struct Case {
    const char* label;
    const char* folder;
    const char* preload;
  } cases[] = {
      {"plain files", "tree", nullptr},
      {"uncoded archive, from disk", "Plain", nullptr},
      {"LZ archive, from disk", "Lz", nullptr},
      {"uncoded archive, preloaded", "Plain", "bench_archive/Plain.quov"},
      {"LZ archive, preloaded", "Lz", "bench_archive/Lz.quov"},
  };
  std::printf("%zu files, %.1f MB\n", names.size(), expected / 1048576.0);
  double plainSeconds = 0;
  for (const Case& c : cases) {
    if (c.preload && Archive_PreloadFile(c.preload, 0) != 0) {
      std::printf("%-30s cannot preload\n", c.label);
      continue;
    }
    int64_t read = 0;
    const double seconds = Bench_BestSeconds(3, [&] { read = ReadAll(c.folder, names, &buffer); });
    if (c.preload) Archive_ReleasePreloaded(c.preload);
    Archive_ReleaseIdle(0);
    if (read != expected) {
      std::printf("%-30s read %lld bytes of %lld\n", c.label, static_cast<long long>(read),
                  static_cast<long long>(expected));
      continue;
    }
    if (plainSeconds == 0) plainSeconds = seconds;
    // The ratio is this case's time over the plain files' time in the same run.
    std::printf("%-30s %8.3f s %8.1f MB/s  plain files %6.3f s  ratio %.2f\n", c.label, seconds,
                expected / 1048576.0 / seconds, plainSeconds, seconds / plainSeconds);
  }
  return 0;
}
