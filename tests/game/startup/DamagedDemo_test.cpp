// Zuzi.exe on copies of the demo game damaged one way at a time: data it
// cannot start with gives one box that names the file and what is wrong with
// it, leaves the files as they were and ends with a failure's exit code;
// an image that does not decode is named as such in the error log, and the
// game goes on. Zuzi.exe calls Library_Initialize(), so this test takes turns with the
// other window tests.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Support/ChildProcess.h"
#include "Support/TestSupport.h"
#include "Support/ZuziProcess.h"

namespace {

namespace fs = std::filesystem;
using test_support::GetFile;
using test_support::PutFile;
using test_support::TextOf;

using Damage = std::function<void(const std::wstring& folder)>;

std::vector<unsigned char> Bytes(const std::wstring& path) {
  const std::string text = GetFile(path);
  return std::vector<unsigned char>(text.begin(), text.end());
}

// 16 bytes in the middle of the file, each with a bit turned over.
void FlipMiddle(const std::wstring& path) {
  std::vector<unsigned char> bytes = Bytes(path);
  for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 16 && i < bytes.size(); ++i) bytes[i] ^= 0x40;
  PutFile(path, bytes);
}

void CutToHalf(const std::wstring& path) {
  std::vector<unsigned char> bytes = Bytes(path);
  bytes.resize(bytes.size() / 2);
  PutFile(path, bytes);
}

// The demo's data as the archive Data.quov (of the packs made at build
// time), with its key beside the program.
void UseArchive(const std::wstring& folder, const wchar_t* pack) {
  fs::remove_all(folder + L"\\Data");
  ASSERT_TRUE(CopyFileW(test_support::Slashes(std::wstring(L"" ZUZI_DEMO_PACKS L"/") + pack).c_str(),
                        (folder + L"\\Data.quov").c_str(), FALSE));
  const std::string keys = "10=newcomer\r\n";
  PutFile(folder + L"\\ArchiveKeys.txt", std::vector<unsigned char>(keys.begin(), keys.end()));
}

bool AnyFileEndsWith(const std::wstring& folder, const std::wstring& suffix) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::wstring name = entry.path().wstring();
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      return true;
  }
  return false;
}

// The texts of the boxes the process shows until it ends (each answered OK).
std::vector<std::wstring> BoxesUntilExit(test_support::ChildProcess& child) {
  std::vector<std::wstring> texts;
  for (const DWORD start = GetTickCount(); GetTickCount() - start < 120000;) {
    if (HWND box = test_support::FindDialogOf(child.Id())) {
      texts.push_back(TextOf(box) + L": " + TextOf(GetDlgItem(box, 0xFFFF)));
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      test_support::WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 30);
    }
    if (child.Wait(10)) break;
  }
  return texts;
}

// The one box of a run that fails: it begins "Error!: " and holds the words,
// and the run then ends with exit 1. Empty when there was not exactly one.
std::wstring OneFailureBox(test_support::ChildProcess& child, const std::vector<const wchar_t*>& words) {
  const std::vector<std::wstring> boxes = BoxesUntilExit(child);
  EXPECT_EQ(child.Finish(60000), 1u);
  std::wstring all;
  for (const std::wstring& box : boxes) all += box + L"\n----\n";
  EXPECT_EQ(boxes.size(), 1u) << test_support::Narrow(all);
  if (boxes.size() != 1) return L"";
  const std::wstring& box = boxes[0];
  EXPECT_EQ(box.rfind(L"Error!: ", 0), 0u) << test_support::Narrow(box);
  for (const wchar_t* word : words) EXPECT_NE(box.find(word), std::wstring::npos) << test_support::Narrow(box);
  return box;
}

}  // namespace

TEST(DamagedDemo, DataItCannotStartWithGivesOneBoxAndAFailure) {
  const struct {
    const wchar_t* name;
    Damage damage;
    std::vector<const wchar_t*> words;  // in the English box
    bool readsSettings;                 // got as far as Game.ini
  } cases[] = {
      {L"cutarchive",
       [](const std::wstring& folder) {
         UseArchive(folder, L"whole.quov");
         CutToHalf(folder + L"\\Data.quov");
       },
       {L"Data.quov", L"cannot be read"},
       false},
      {L"damagedinarchive", [](const std::wstring& folder) { UseArchive(folder, L"damaged-file.quov"); },
       {L"Data/BasicData/CommonEvent.dat", L"inside the game data archive is damaged"},
       true},
      {L"cutgamedat", [](const std::wstring& folder) { CutToHalf(folder + L"\\Data\\BasicData\\Game.dat"); },
       {L"Data/BasicData/Game.dat is damaged"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(test_support::Narrow(c.name));
    const std::wstring folder = test_support::MakeDemoGameFolder(c.name);
    c.damage(folder);
    const std::vector<unsigned char> gameDat = Bytes(folder + L"\\Data\\BasicData\\Game.dat");
    // A log of an earlier run, which this one starts afresh however soon it fails.
    const std::string stale = "an earlier run's error\r\n";
    PutFile(folder + L"\\Game_ErrorLog.txt", std::vector<unsigned char>(stale.begin(), stale.end()));
    test_support::ChildProcess child(L"\"" + folder + L"\\Zuzi.exe\"", folder);
    const std::wstring box = OneFailureBox(child, c.words);
    EXPECT_EQ(GetFile(folder + L"\\Game_ErrorLog.txt").find("earlier run"), std::string::npos);
    EXPECT_EQ(box.find(L"renamed"), std::wstring::npos) << test_support::Narrow(box);
    // Nothing renamed, the damaged file as it was, the settings untouched
    // when the start did not get to them.
    EXPECT_FALSE(AnyFileEndsWith(folder, L".broken"));
    EXPECT_EQ(Bytes(folder + L"\\Data\\BasicData\\Game.dat"), gameDat);
    EXPECT_EQ(fs::exists(folder + L"\\Game.ini"), c.readsSettings);
  }
}

// A map the game cannot go on without: the first one, met before anything is
// drawn, or the field behind the title's "New game", whose errors show in
// the game's band first. Either way one box names the file and says that the
// game cannot go on, and the exit is a failure's.
TEST(DamagedDemo, AMapThatDoesNotLoadGivesABoxAndAFailure) {
  const struct {
    const wchar_t* name;
    Damage damage;
    std::vector<const wchar_t*> words;  // in the English box
    bool newGame;                       // the damage is met after the title
  } cases[] = {
      {L"damagedtitle", [](const std::wstring& folder) { FlipMiddle(folder + L"\\Data\\MapData\\Title.map"); },
       {L"MapData/Title.map"},
       false},
      {L"titleinarchive", [](const std::wstring& folder) { UseArchive(folder, L"damaged-title.quov"); },
       {L"Data/MapData/Title.map", L"inside the game data archive is damaged"},
       false},
      {L"damagedfield", [](const std::wstring& folder) { FlipMiddle(folder + L"\\Data\\MapData\\Field.map"); },
       {L"MapData/Field.map"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(test_support::Narrow(c.name));
    const std::wstring folder = test_support::MakeDemoGameFolder(c.name);
    c.damage(folder);
    test_support::ChildProcess child(L"\"" + folder + L"\\Zuzi.exe\"", folder);
    if (c.newGame) {
      HWND window = test_support::WaitForGameWindow(child, 90);
      ASSERT_NE(window, nullptr);
      // Z through the title's message and its "New game", then through the
      // field's error bands, until the box comes.
      for (int i = 0; i < 40 && !test_support::FindDialogOf(child.Id()) && !child.Wait(0); ++i) {
        SetForegroundWindow(window);
        test_support::Press(L"z");
      }
    }
    const std::wstring box = OneFailureBox(child, c.words);
    EXPECT_NE(box.find(L"The game cannot go on"), std::wstring::npos) << test_support::Narrow(box);
    // The log names the file too, each line ended by CR LF.
    const std::string log = GetFile(folder + L"\\Game_ErrorLog.txt");
    EXPECT_NE(log.find(test_support::Narrow(c.words[0])), std::string::npos) << log;
    EXPECT_EQ(log.find("\r\r"), std::string::npos) << log;
  }
}

TEST(DamagedDemo, ImagesThatDoNotDecodeAreNamedAndTheGameGoesOn) {
  const struct {
    const wchar_t* name;
    const wchar_t* file;  // replaced by random bytes
    const char* words;    // in the error log
  } cases[] = {
      {L"randomtiles", L"\\Data\\MapChip\\tileset.png", "Data/MapChip/tileset.png could not be read as an image"},
      {L"randompicture", L"\\Data\\Picture\\title.png", "Data/Picture/title.png could not be read as an image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(test_support::Narrow(c.name));
    const std::wstring folder = test_support::MakeDemoGameFolder(c.name);
    PutFile(folder + c.file, test_support::RandomBytes(4096, 35));
    test_support::ChildProcess child(L"\"" + folder + L"\\Zuzi.exe\"", folder);
    HWND window = test_support::WaitForGameWindow(child, 90);
    ASSERT_NE(window, nullptr);
    std::string log;
    EXPECT_TRUE(test_support::WaitFor(
        [&] {
          log = GetFile(folder + L"\\Game_ErrorLog.txt");
          return log.find(c.words) != std::string::npos;
        },
        90))
        << log;
    EXPECT_EQ(log.find("Memory may be short"), std::string::npos) << log;
    // Met in the scene's first frame, the error is not held; the title goes
    // on to its message's pause.
    const auto ink = [](int r, int g, int b) { return r + g + b > 150; };
    SetForegroundWindow(window);
    EXPECT_TRUE(test_support::WaitFor(
        [&] {
          const std::vector<uint8_t> rgb = test_support::CaptureClient(window, 640, 480);
          return test_support::CountPixels(rgb, 300, 450, 340, 480, ink) > 0;
        },
        90));
    EXPECT_EQ(test_support::FindDialogOf(child.Id()), nullptr);
    EXPECT_FALSE(AnyFileEndsWith(folder, L".broken"));
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(child.Finish(60000), 0u);
  }
}
