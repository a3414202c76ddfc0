/*
 * Runs the file, path, log and clipboard helpers against the real Windows file system and
 * clipboard. The fixture gives each test an empty folder named after that test, and results are
 * judged by what lies on disk afterwards, read back as raw bytes. Rules that look only at a path
 * or a name are checked as plain tables. The current directory belongs to the whole process, so
 * the fixture sets it back after each test; the next test's folder is built from it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/GameFiles.h"
#include "Support/MessageBoxThread.h"
#include "base/GameText.h"
#include "messages/MessageTable.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR LF pairs as they are on disk, so checks on line endings see the real bytes.
// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes the missing parent folders first, since an ofstream creates only the file itself. The
// stream is a temporary that closes at the end of its statement, so the bytes are written before
// the caller goes on.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The test's working folder as an absolute UTF-8 folder ending with "/".
std::string WorkFolder() {
  wchar_t folder[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, folder);
  // The folder keeps the backslashes Windows gives it and only the added end is "/", so base_
  // mixes both separators.
  return std::string(WideToUtf8(folder)) + "/";
}

// Each test works in a fresh folder below the working folder.
class GameFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own name keeps the folders apart: CreateFolderPath works in
    // files_CreateFolderPath. The current directory must still be the common parent here.
    root_ = fs::current_path() / ("files_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::error_code ignored;
    // On a first run there is no such folder, so errors of these two calls are dropped. The
    // create_directories after them throws if the folder cannot be made.
    fs::permissions(root_, fs::perms::all, ignored);
    fs::remove_all(root_, ignored);
    fs::create_directories(root_);
    base_ = WorkFolder() + root_.filename().string() + "/";
  }
  // Goes back to the parent, because some tests and CreateFolderPath itself change the current
  // directory. Otherwise the next SetUp would nest its folder inside this one.
  void TearDown() override { SetCurrentDirectoryW(root_.parent_path().wstring().c_str()); }

  fs::path root_;
  std::string base_;
};

TEST(GameFilesPlain, ExecutableFolder) {
  wchar_t module[1024];
  GetModuleFileNameW(nullptr, module, 1024);
  const std::wstring folder = GetExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), L'\\');
  // A search from the end that starts at 0 can match only at index 0, so this asks whether the
  // module path begins with the folder.
  EXPECT_EQ(std::wstring(module).rfind(folder, 0), 0u);
  EXPECT_EQ(std::wstring(module).substr(folder.size()), L"GameFiles_test.exe");
  EXPECT_EQ(GetExecutableFolderUtf8(), WideToUtf8(folder.c_str()));
}

// The result is the part after the last separator of either kind, and the folders before it are
// made below the base. A ".." step does not climb: "i/../../j/k.txt" gives i/j, not a j beside i.
TEST_F(GameFiles, CreateFolderPath) {
  const struct {
    const char* path;
    const char* fileName;
    const char* folder;  // below the base, or null when nothing is created
  } cases[] = {
      {"a/b/c.txt", "c.txt", "a/b"},
      {"plain.txt", "plain.txt", nullptr},
      {"d\\e\\f.txt", "f.txt", "d/e"},
      {"../g/h.txt", "h.txt", "g"},
      {"i/../../j/k.txt", "k.txt", "i/j"},
      {"l/m/", "", "l/m"},
      {"x", "x", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CreateFolderPath(c.path, base_), c.fileName);
    if (c.folder != nullptr) {
      EXPECT_TRUE(fs::is_directory(root_ / c.folder));
    }
  }
  // Nothing was created above the base or beside the expected folders.
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(root_)) {
    // The listing is of the top level only. A path without a folder part, such as "plain.txt",
    // would show up here as a file if it had been created.
    EXPECT_TRUE(entry.is_directory()) << entry.path();
    ++entries;
  }
  EXPECT_EQ(entries, 5);  // a d g i l
  EXPECT_FALSE(fs::exists(root_.parent_path() / "g"));
  // The current directory is the base folder again.
  EXPECT_TRUE(fs::equivalent(fs::current_path(), root_));
}

TEST_F(GameFiles, CreateFolderPathWithDoubledSlashInBase) {
  // The doubled slash stands both inside the base and at its end, so empty path parts have to be
  // passed over in both places.
  const std::string doubled = WorkFolder() + "/" + root_.filename().string() + "//";
  EXPECT_EQ(CreateFolderPath("n/o.txt", doubled), "o.txt");
  EXPECT_TRUE(fs::is_directory(root_ / "n"));
}

// The contents are merged into the destination: equal names are replaced, other files there stay,
// and subfolders move with all they hold. The source folder itself remains, and so does a name
// that starts with a dot.
TEST_F(GameFiles, MoveFolderContents) {
  WriteBytes(root_ / "src/a.txt", "new a");
  WriteBytes(root_ / "src/sub/b.txt", "b");
  WriteBytes(root_ / "src/sub/deeper/c.txt", "c");
  WriteBytes(root_ / "src/.hidden", "dot");
  // Longer than the new content, so an overwrite that did not cut the file would leave a tail
  // behind.
  WriteBytes(root_ / "dst/a.txt", "old a, longer");
  WriteBytes(root_ / "dst/keep.txt", "keep");
  const std::string source = (root_ / "src").string();
  const std::string destination = (root_ / "dst").string() + "\\";
  ASSERT_TRUE(MoveFolderContents(source.c_str(), destination.c_str()));
  EXPECT_EQ(ReadBytes(root_ / "dst/a.txt"), "new a");
  EXPECT_EQ(ReadBytes(root_ / "dst/keep.txt"), "keep");
  EXPECT_EQ(ReadBytes(root_ / "dst/sub/b.txt"), "b");
  EXPECT_EQ(ReadBytes(root_ / "dst/sub/deeper/c.txt"), "c");
  EXPECT_FALSE(fs::exists(root_ / "dst/.hidden"));
  EXPECT_TRUE(fs::is_directory(root_ / "src"));
  EXPECT_FALSE(fs::exists(root_ / "src/a.txt"));
  EXPECT_FALSE(fs::exists(root_ / "src/sub"));
  EXPECT_EQ(ReadBytes(root_ / "src/.hidden"), "dot");
}

TEST_F(GameFiles, MoveFolderContentsCreatesDestinationAndEmptiesSource) {
  WriteBytes(root_ / "from/one.txt", "1");
  const std::string source = (root_ / "from").string();
  // No trailing separator and no such folder yet, unlike the destination in the test above.
  const std::string destination = (root_ / "to").string();
  ASSERT_TRUE(MoveFolderContents(source.c_str(), destination.c_str()));
  EXPECT_EQ(ReadBytes(root_ / "to/one.txt"), "1");
  EXPECT_TRUE(fs::is_empty(root_ / "from"));
}

TEST_F(GameFiles, MoveFolderContentsRefusals) {
  WriteBytes(root_ / "src/a.txt", "a");
  const std::string source = (root_ / "src").string();
  const std::string missing = (root_ / "missing").string();
  // Windows ignores case in names, so this is the source folder again, spelt with other letters
  // and a trailing backslash.
  const std::string sameOtherCase = (root_ / "SRC").string() + "\\";
  const std::string destination = (root_ / "dst").string();
  EXPECT_FALSE(MoveFolderContents(nullptr, destination.c_str()));
  EXPECT_FALSE(MoveFolderContents(source.c_str(), nullptr));
  EXPECT_FALSE(MoveFolderContents(missing.c_str(), destination.c_str()));
  // The missing source is noticed before the destination is created.
  EXPECT_FALSE(fs::exists(root_ / "dst"));
  EXPECT_FALSE(MoveFolderContents(source.c_str(), sameOtherCase.c_str()));
  EXPECT_EQ(ReadBytes(root_ / "src/a.txt"), "a");
}

TEST_F(GameFiles, MoveFolderContentsStopsAtAFileThatCannotBeReplaced) {
  WriteBytes(root_ / "src/locked.txt", "new");
  WriteBytes(root_ / "dst/locked.txt", "old");
  // Held open without sharing, the destination file cannot be overwritten.
  HANDLE held = CreateFileW((root_ / "dst/locked.txt").wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // If the file were not held, the move could succeed and the refusal would go untested.
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string source = (root_ / "src").string();
  const std::string destination = (root_ / "dst").string();
  EXPECT_FALSE(MoveFolderContents(source.c_str(), destination.c_str()));
  // Must come before the reads: while the handle is open without sharing, ReadBytes could not open
  // the file and would return an empty string.
  CloseHandle(held);
  EXPECT_EQ(ReadBytes(root_ / "src/locked.txt"), "new");
  EXPECT_EQ(ReadBytes(root_ / "dst/locked.txt"), "old");
}

TEST(GameFilesPlain, IsPathInsideGameFolder) {
  // Only the last part's extension counts, so "folder.dll/file.txt" passes while "sub/EVIL.DLL"
  // does not. Windows drops dots and spaces at the end of a name, so "evil.dll ." would still
  // reach evil.dll and is refused too. A colon is refused anywhere, as it can name a drive or a
  // stream.
  const struct {
    const char* path;
    bool allowed;
  } cases[] = {
      {"Save/Data01.sav", true},
      {"a//b", true},
      {"", true},
      {"Data\\Picture\\x.png", true},
      {"file.txt", true},
      {".hidden", true},
      {"a.b.c", true},
      {"x.dllx", true},
      {"folder.dll/file.txt", true},
      {"C:/x", false},
      {"c:x", false},
      {"../x", false},
      {"./x", false},
      {"a/../b", false},
      {"a/./b", false},
      {"a.\\b", false},
      {"%TEMP%", false},
      {"a%b", false},
      {"//server", false},
      {"\\\\server\\share", false},
      {"a..b", false},
      // Refused beyond the game's own rules:
      {"..", false},
      {"..x", false},
      {"/x", false},
      {"\\x", false},
      {"file.txt:stream", false},
      {"x::$DATA", false},
      {"evil.dll", false},
      {"sub/EVIL.DLL", false},
      {"evil.Dll.", false},
      {"evil.dll .", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPathInsideGameFolder(c.path), c.allowed) << c.path;
}

TEST(GameFilesPlain, IsMovieFileName) {
  // The ending decides, dot included and in any case: ".avi" alone is enough, "xavi" is not, and a
  // space after the extension spoils the match.
  const struct {
    const char* name;
    bool movie;
  } cases[] = {
      {"MOVIE.MP4", true}, {"clip.OgV", true}, {".avi", true},   {"a.mpg", true},  {"dir/x.avi", true},
      {"a.mp3", false},    {"a.mpeg", false},  {"avi", false},   {"xavi", false},  {"", false},
      {"a.ogg", false},    {"a.avi ", false},  {"a_mp4", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsMovieFileName(c.name), c.movie) << c.name;
}

TEST_F(GameFiles, WriteTextFile) {
  const std::string path = (root_ / "out.txt").string();
  WriteBytes(root_ / "out.txt", "previous content that is longer");
  ASSERT_TRUE(WriteTextFile("line 1\nline 2\n", path.c_str()));
  // Each "\n" becomes CR LF, so 14 characters give 16 bytes, and nothing of the 31 bytes before is
  // left.
  EXPECT_EQ(ReadBytes(root_ / "out.txt"), "line 1\r\nline 2\r\n");
  // Empty text is a valid write that cuts the file to nothing.
  ASSERT_TRUE(WriteTextFile("", path.c_str()));
  EXPECT_EQ(ReadBytes(root_ / "out.txt"), "");
}

// A file that cannot be written gives a box that names it with the system's
// one separator (the game's own paths mix both), and false once it is closed.
TEST_F(GameFiles, WriteTextFileThatFailsNamesThePathInABox) {
  UiLanguage = 1;
  // The parent folder does not exist and WriteTextFile does not make it, so opening the file
  // fails.
  const std::string folder = (root_ / "no_such_folder").string();
  const std::string path = folder + "/out.txt";
  test_support::BoxOnThread shown([&] { return WriteTextFile("text", path.c_str()) ? 1 : 0; });
  ASSERT_NE(shown.Box(), nullptr);
  const std::wstring text = test_support::TextOf(shown.Item(0xFFFF));
  const std::wstring shownPath = Utf8ToWide((folder + "\\out.txt").c_str());
  EXPECT_NE(text.find(shownPath), std::wstring::npos) << test_support::Narrow(text);
  EXPECT_EQ(text.find(L'/'), std::wstring::npos) << test_support::Narrow(text);
  PostMessageW(shown.Box(), WM_COMMAND, IDOK, 0);
  EXPECT_EQ(shown.Result(), 0);
}

TEST_F(GameFiles, AppendErrorLog) {
  // The log is opened by a bare name, so it lands in the current directory.
  SetCurrentDirectoryW(root_.wstring().c_str());
  EXPECT_TRUE(AppendErrorLog("one"));
  // A line break that is already CR LF must not gain a second CR.
  EXPECT_TRUE(AppendErrorLog("two\r\nlines"));
  EXPECT_TRUE(AppendErrorLog("three\nlines"));
  // Every line ends in CR LF, also those inside an entry.
  EXPECT_EQ(ReadBytes(root_ / "Game_ErrorLog.txt"), "one\r\ntwo\r\nlines\r\nthree\r\nlines\r\n");
}

TEST_F(GameFiles, AppendErrorLogThatCannotBeCreated) {
  SetCurrentDirectoryW(root_.wstring().c_str());
  // A folder that bears the log's name keeps a file of that name from being created.
  fs::create_directory(root_ / "Game_ErrorLog.txt");
  EXPECT_FALSE(AppendErrorLog("lost"));
  EXPECT_TRUE(fs::is_directory(root_ / "Game_ErrorLog.txt"));
}

std::wstring ReadClipboardText() {
  std::wstring text;
  // A clipboard that cannot be opened gives a marker text, so a failed check does not look like an
  // empty clipboard.
  if (!OpenClipboard(nullptr)) return L"<not opened>";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      // The copy is made while the memory is locked; the pointer must not be used after the
      // unlock. The handle stays the clipboard's and is not freed here.
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

TEST(GameFilesPlain, SetClipboardText) {
  ASSERT_TRUE(SetClipboardText("日本 text\r\n2"));
  EXPECT_EQ(ReadClipboardText(), L"日本 text\r\n2");
  EXPECT_FALSE(SetClipboardText(""));
  EXPECT_FALSE(SetClipboardText(nullptr));
  // Refused text leaves the clipboard as it was, so the first text is still there.
  EXPECT_EQ(ReadClipboardText(), L"日本 text\r\n2");
  ASSERT_TRUE(SetClipboardText("a"));
  EXPECT_EQ(ReadClipboardText(), L"a");
}

}  // namespace
