// The files the player writes over older ones, cut short between the
// complete temporary file and its rename: the old file stays whole, and the
// next write puts the new one in place.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "Core/BaseFunc.h"
#include "Support/TestSupport.h"
#include "base/GameFiles.h"
#include "base/GameSettings.h"
#include "base/WholeFile.h"
#include "data/DataWriter.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(const fs::path& path) { return test_support::GetFile(path.wstring()); }

void Put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(fs::absolute(path).parent_path());
  test_support::PutFile(path.wstring(), std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

}  // namespace

TEST(WholeFile, AWriteCutShortLeavesTheOldFile) {
  BaseFunc_SetCharCodeFormat(65001);
  RunSettings.ExecutableFolder = fs::current_path().u8string() + "\\";
  const struct {
    const char* what;
    fs::path path;
    std::function<bool()> write;
    std::string written;  // the start of the new file
  } writers[] = {
      {"settings", "Game.ini", [] { return WriteGameIni(0, 2); }, "Start=0\r\n"},
      {"text output", "Out/text.txt", [] { return WriteTextFile("line one\nline two\n", "Out/text.txt"); },
       "line one\r\nline two\r\n"},
      {"data file", "Data/BasicData/Tiles.dat",
       [] { return WriteGameDataFile("Data/", "BasicData/Tiles.dat", Game_DataKind::TileSets, {1, 2, 3}); },
       "ZZDF"},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.what);
    const std::string old(3000, 'o');
    Put(w.path, old);
    EXPECT_EXIT(
        {
          Game_BeforeFileReplace = [](const fs::path&) { std::_Exit(3); };
          w.write();
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(Bytes(w.path), old);
    fs::path temporary = w.path;
    temporary += ".tmp";
    EXPECT_TRUE(fs::exists(temporary));
    ASSERT_TRUE(w.write());
    EXPECT_EQ(Bytes(w.path).rfind(w.written, 0), 0u) << Bytes(w.path);
    EXPECT_FALSE(fs::exists(temporary));
  }
}

TEST(WholeFile, AFailedWriteLeavesTheOldFileAndNoTemporaryOne) {
  // A folder in the way of the temporary file: it is not written, nor removed.
  fs::create_directories("Busy.txt.tmp");
  Put("Busy.txt", "old");
  EXPECT_FALSE(WriteWholeFile("Busy.txt", "new", 3));
  EXPECT_EQ(Bytes("Busy.txt"), "old");
  EXPECT_TRUE(fs::is_directory("Busy.txt.tmp"));
  // A folder in the way of the file: the written temporary file goes again.
  fs::create_directories("Taken.txt/inside");
  EXPECT_FALSE(WriteWholeFile("Taken.txt", "new", 3));
  EXPECT_TRUE(fs::is_directory("Taken.txt/inside"));
  EXPECT_FALSE(fs::exists("Taken.txt.tmp"));
}
