// Loading a large database and writing and reading a save of its size,
// against reading (and writing) the same bytes raw, side by side in one run.
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Bench.h"
#include "data/DataWriter.h"
#include "data/GameFileSource.h"
#include "data/SaveFiles.h"

namespace {

// Together these make 2,000,000 values, and 500,000 texts, as five of the twenty items in a record
// carry one.
constexpr int kTypes = 100;
constexpr int kRecords = 1000;
constexpr int kItems = 20;

Game_Database MakeLargeDatabase() {
  Game_Database database(Game_VariableDatabase);
  database.types.resize(kTypes);
  for (int t = 0; t < kTypes; ++t) {
    Game_DatabaseType& type = database.types[t];
    type.name = "type" + std::to_string(t);
    for (int i = 0; i < kItems; ++i)
      type.items.push_back({"item" + std::to_string(i), static_cast<uint8_t>(i % 4 == 3), 0});
    for (int d = 0; d < kRecords; ++d) {
      // The record is made after the type's items are in place, since the loop below indexes its
      // values and texts up to kItems.
      Game_DatabaseData record = type.NewData();
      record.name = "data" + std::to_string(d);
      for (int i = 0; i < kItems; ++i) {
        record.values[i] = t * d + i;
        // The same test that set the item's flag above, so texts land just in the flagged items 3,
        // 7, 11, 15 and 19.
        if (i % 4 == 3) record.texts[i] = "text " + std::to_string(d * i);
      }
      type.data.push_back(std::move(record));
    }
  }
  return database;
}

// Reads through the game's own file source, so both sides of a comparison open files alike; the
// result is not checked.
std::vector<uint8_t> ReadRaw(const std::string& path) {
  std::vector<uint8_t> bytes;
  bool inArchive;
  ReadGameFile(path, bytes, inArchive);
  return bytes;
}

void WriteRaw(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary and closes at the end of this statement, but nothing here waits for
  // the disk.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The same bytes kept as a save keeps them: a temporary file, flushed to the
// disk, then renamed over the old one.
void WriteRawFlushed(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  // The order matters: fflush hands the C library's buffer to the system, and only then can
  // _commit push it to the disk. The file is closed before the rename because Windows refuses to
  // rename a file held open this way.
  std::fflush(file);
  _commit(_fileno(file));
  std::fclose(file);
  std::filesystem::rename(temporary, path);
}

void Report(const char* what, double project, double raw, uintmax_t bytes) {
  std::printf("%-28s %10.2f ms %10.2f ms %8.2f  (%.1f MB)\n", what, project * 1e3, raw * 1e3, project / raw,
              bytes / 1e6);
}

}  // namespace

int main() {
  const std::string folder = "bench_data/";
  std::filesystem::remove_all(folder);
  VariableDatabase = MakeLargeDatabase();
  WriteDatabaseFiles(folder, "BasicData/Large", VariableDatabase);
  const std::string base = folder + "BasicData/Large";
  std::printf("%-28s %13s %13s %8s\n", "work", "project", "raw bytes", "ratio");

  // A new database for each run, so that its allocation and its release are both within the time.
  double load = Bench_BestSeconds(3, [&] {
    Game_Database loaded(Game_VariableDatabase);
    loaded.LoadDatabase(base);
  });
  double raw = Bench_BestSeconds(3, [&] {
    ReadRaw(base + ".project");
    ReadRaw(base + ".dat");
  });
  // The size shown is that of the .dat file alone, though the raw side reads .project too.
  Report("load database", load, raw, std::filesystem::file_size(base + ".dat"));

  VariableStore = Game_VariableStore();
  double save = Bench_BestSeconds(3, [] { SaveGame(1); });
  const std::string saveName = SaveFileName(1);
  std::vector<uint8_t> saveBytes = ReadRaw(saveName);
  // The raw copy goes beside the save under another name, which leaves the real save intact for
  // the read below.
  double rawWrite = Bench_BestSeconds(3, [&] { WriteRaw(saveName + ".raw", saveBytes); });
  Report("write save", save, rawWrite, saveBytes.size());
  // The same save time is set against a second baseline, one that also waits for the disk.
  double rawFlushed = Bench_BestSeconds(3, [&] { WriteRawFlushed(saveName + ".raw", saveBytes); });
  Report("write save, flushed raw", save, rawFlushed, saveBytes.size());

  double read = Bench_BestSeconds(3, [] { ReadSaveFile(1, false, false); });
  // The .raw file holds the save's exact bytes, so both reads cover the same amount of data.
  double rawRead = Bench_BestSeconds(3, [&] { ReadRaw(saveName + ".raw"); });
  Report("read save", read, rawRead, saveBytes.size());
  std::filesystem::remove_all(folder);
  // This removes the whole Save folder of the current directory, not just the slot written here.
  std::filesystem::remove_all("Save");
  return 0;
}
