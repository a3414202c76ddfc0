/*
 * Works out from the command line and the disk which game data to run, and prepares archive access
 * for it. ApplyCommandLine puts the data folder into RunSettings, where ChooseGameData reads it,
 * so it has to run first to take effect. ChooseGameData classifies what it finds through
 * CheckArchiveFile, fetches the key by the type's number and opens each archive once as a trial
 * before it hands extension and key to the archive layer. Each refusal shows a box through
 * ShowStartupBox and returns false.
 */
#include "startup/GameDataProbe.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Files/ArchiveTable.h"
#include "Files/File.h"
#include "base/GameFiles.h"
#include "base/GameSettings.h"
#include "base/GameText.h"
#include "messages/MessageTable.h"

Game_MessageBoxFunction ShowStartupBox = ShowGameMessageBox;

namespace {

constexpr size_t kMaxTokens = 50;
constexpr size_t kMaxTokenBytes = 255;
constexpr size_t kExaminedTokens = 40;
constexpr size_t kKeyTextBytes = 64;

// A fixed ASCII set: the bytes of multibyte characters are never blank, whatever the locale, and
// no negative char reaches a library function that cannot take it.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::wstring Wide(const std::string& text) { return Utf8ToWide(text.c_str()); }

// The table's text of `key` with each "%s" replaced by the next argument, a
// path, shown with the system's one separator: the game's own paths mix both.
std::wstring Compose(const wchar_t* key, std::initializer_list<std::string> arguments) {
  std::wstring text = GetMessageTextW(key);
  size_t at = 0;
  for (const std::string& argument : arguments) {
    at = text.find(L"%s", at);
    if (at == std::wstring::npos) break;
    std::wstring value = Wide(argument);
    std::replace(value.begin(), value.end(), L'/', L'\\');
    text.replace(at, 2, value);
    // Goes past the inserted path, so a "%s" inside it is not taken for the next placeholder.
    at += value.size();
  }
  return text;
}

void ShowError(const wchar_t* key, std::initializer_list<std::string> arguments) {
  ShowStartupBox(nullptr, Compose(key, arguments).c_str(), L"Error!", MB_OK);
}

// Lowest byte first: 0x44, 0x58 with a count of 2 give 0x5844. The result has room for 4 bytes.
uint32_t ReadLittle(const unsigned char* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

bool IsFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The names of the files matching "*" + extension in the working folder, in
// the listing's order.
std::vector<std::string> ListArchives(const std::string& extension) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(Wide("*" + extension).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(WideToUtf8(found.cFileName));
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

// The archives of a data folder must all be of one known type. `accepted`
// gets that type (Folder when there is none) and `names` the accepted
// archives' names, the last one decides; false after the refusal's message.
bool ExamineDataFolder(std::vector<std::string>& names, Game_ArchiveCheck& accepted) {
  accepted = Game_ArchiveCheck::Folder;
  // Lists the working folder, which the caller must have set to the data folder. Files that are no
  // archive at all are passed over.
  for (const std::string& file : ListArchives(RunSettings.ArchiveExtension)) {
    const Game_ArchiveCheck type = CheckArchiveFile(file);
    if (IsGameArchive(type)) {
      // Folder here means that no archive was accepted yet, so the first one sets the type and
      // names is not empty when its last entry is shown. Type 10 followed by type 11 is refused.
      if (accepted != Game_ArchiveCheck::Folder && accepted != type) {
        ShowError(L"以下の2つの暗号化データの種類が異なります。\r\n暗号化のバージョンが統一されていなければデータを読み込むことはできません。\r\n起動を中断します。\r\n\r\n %s\r\n\r\n %s",
                  {names.back(), file});
        return false;
      }
      accepted = type;
      names.push_back(file);
    } else if (type == Game_ArchiveCheck::UnknownType) {
      ShowError(L"以下の暗号化データは、現在の Zuzi.exe では\r\n動作させられない未知のバージョンのため読み込めません。\r\n起動を中断します。\r\n\r\n %s",
                {file});
      return false;
    } else if (type == Game_ArchiveCheck::TooOld) {
      ShowError(L"以下の暗号化データは、古すぎるフォーマットのため\r\n読み込むことができませんでした。\r\n起動を中断します。\r\n\r\n %s",
                {file});
      return false;
    }
  }
  return true;
}

// An archive whose tables do not open with the key (cut short, damaged, or
// keyed otherwise) would only show as missing files later.
bool ArchiveOpens(const std::string& path, const std::string& keyText) {
  auto archive = std::make_unique<ArchiveObject>();
  if (Archive_OpenFromFile(archive.get(), Wide(path).c_str(), keyText.c_str()) != 0) return false;
  Archive_Close(archive.get());
  return true;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const char* commandLine) {
  std::vector<std::string> tokens;
  const char* p = commandLine ? commandLine : "";
  while (tokens.size() < kMaxTokens) {
    while (*p && IsBlank(*p)) ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && !IsBlank(*p)) ++p;
    // Bytes beyond 255 are dropped, not carried over into a new token.
    tokens.emplace_back(start, std::min<size_t>(p - start, kMaxTokenBytes));
  }
  return tokens;
}

void ApplyCommandLine(const std::vector<std::string>& tokens) {
  // Each call starts from test play off, while DataFolder keeps its value when no "-f" is given.
  RunSettings.TestPlayFlag = 0;
  const size_t count = std::min(tokens.size(), kExaminedTokens);
  for (size_t i = 0; i < count; ++i) {
    if (tokens[i] == "Test_Of_Main") {
      RunSettings.TestPlayFlag = 1;
    } else if (tokens[i] == "-f") {
      // The slash is always added, since ChooseGameData cuts the last character off again. The
      // value may lie just beyond the examined tokens: "-f" as the 40th takes the 41st.
      RunSettings.DataFolder = (i + 1 < tokens.size() ? tokens[i + 1] : std::string()) + "/";
      // The folder's name is not examined as a switch itself.
      ++i;
    }
  }
}

bool CommandLineAsksForDebugWindow(const std::vector<std::string>& tokens) {
  const size_t count = std::min(tokens.size(), kExaminedTokens);
  for (size_t i = 0; i < count; ++i)
    if (tokens[i] == "Use_Debug_Window") return true;
  return false;
}

bool IsGameArchive(Game_ArchiveCheck check) {
  return check == Game_ArchiveCheck::Type10 || check == Game_ArchiveCheck::Type11 || check == Game_ArchiveCheck::Type12;
}

Game_ArchiveCheck CheckArchiveFile(const std::string& path) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // For "Data.x" the folder "Data" is looked for. A file that exists but cannot be opened counts
    // as missing unless such a folder is there.
    const size_t dot = path.rfind('.');
    return IsFolder(dot == std::string::npos ? path : path.substr(0, dot)) ? Game_ArchiveCheck::Folder
                                                                           : Game_ArchiveCheck::Missing;
  }
  // A shorter file leaves the rest of the header zero.
  unsigned char header[64] = {};
  DWORD read = 0;
  ReadFile(file, header, sizeof header, &read, nullptr);
  CloseHandle(file);
  if (ReadLittle(header, 2) != 0x5844) return Game_ArchiveCheck::NotAnArchive;
  if (ReadLittle(header + 2, 2) != 8) return Game_ArchiveCheck::TooOld;
  // Only the upper 16 bits count: 0x2C and 0x01 in header bytes 46 and 47 give 300.
  switch (ReadLittle(header + 44, 4) >> 16) {
    case 0: return Game_ArchiveCheck::Type10;
    case 300: return Game_ArchiveCheck::Type11;
    case 314: return Game_ArchiveCheck::Type12;
    default: return Game_ArchiveCheck::UnknownType;
  }
}

std::string ReadArchiveKey(int archiveType) {
  std::string text;
  if (FILE* file = _wfopen(Wide(RunSettings.ExecutableFolder + "ArchiveKeys.txt").c_str(), L"rb")) {
    char buffer[4096];
    // Only the first 4,096 bytes of the file are looked at.
    size_t read = fread(buffer, 1, sizeof buffer, file);
    fclose(file);
    text.assign(buffer, read);
  }
  const std::string prefix = std::to_string(archiveType) + "=";
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    // The first matching line wins: "11=abc" gives "abc" for type 11. The prefix holds no line
    // end, so a match lies within the line and the length below cannot wrap.
    if (text.compare(at, prefix.size(), prefix) == 0)
      return text.substr(at + prefix.size(), std::min(end - at - prefix.size(), kKeyTextBytes - 1));
    at = end + 1;
  }
  return std::string();
}

bool ChooseGameData(std::string keyText, void (*onDataFolder)()) {
  const std::string& dataFolder = RunSettings.DataFolder;
  // DataFolder has to end in its separator: "Data/" gives "Data" plus the extension, beside the
  // executable.
  std::string probe = RunSettings.ExecutableFolder + dataFolder.substr(0, dataFolder.size() - 1) +
                      RunSettings.ArchiveExtension;
  Game_ArchiveCheck decision = CheckArchiveFile(probe);
  if (decision == Game_ArchiveCheck::Missing) {
    ShowError(L"以下のゲームデータのフォルダが見つかりませんでした、起動を中止します。\r\n\r\n %s",
              {RunSettings.GameFolder});
    return false;
  }
  if (decision == Game_ArchiveCheck::UnknownType) {
    ShowError(L"以下のゲームデータの読み込みに失敗しました。起動を中止します。\r\n\r\n %s", {probe});
    return false;
  }
  std::vector<std::string> archives;
  if (decision == Game_ArchiveCheck::Folder) {
    if (onDataFolder) onDataFolder();
    // The listing needs GameFolder as the working folder. It goes back before either outcome is
    // handled, as the archive paths below start with dataFolder.
    SetWorkingFolder(RunSettings.GameFolder);
    std::vector<std::string> names;
    const bool examined = ExamineDataFolder(names, decision);
    SetWorkingFolder(RunSettings.ExecutableFolder);
    if (!examined) return false;
    for (const std::string& name : names) archives.push_back(dataFolder + name);
    probe = archives.empty() ? dataFolder : archives.back();
  } else {
    archives.push_back(probe);
  }
  // The decision is now the archives' type when the folder held some, and its number picks the
  // key. A folder without archives keeps the caller's keyText.
  if (IsGameArchive(decision)) {
    keyText = ReadArchiveKey(static_cast<int>(decision));
  } else if (decision == Game_ArchiveCheck::NotAnArchive || decision == Game_ArchiveCheck::TooOld) {
    ShowError(L"以下のゲームデータが古すぎるバージョンで読み込めないか、\r\nゲームデータと認識できませんでした。起動を中止します。\r\n\r\n %s",
              {probe});
    return false;
  }
  keyText.resize(std::min(keyText.size(), kKeyTextBytes - 1));
  if (IsGameArchive(decision)) {
    // Every archive is tried, not only the last, since all of them share the one key.
    for (const std::string& archive : archives) {
      if (ArchiveOpens(archive, keyText)) continue;
      ShowError(L"以下のゲームデータのアーカイブを読み込めませんでした。破損しているか、途中で切れているか、鍵 (ArchiveKeys.txt) が合っていません。起動を中止します。\r\n\r\n %s",
                {archive});
      return false;
    }
  }
  // The extension goes over without its first character, which the file names above need.
  Archive_SetExtension(RunSettings.ArchiveExtension.c_str() + 1);
  Archive_SetKeyString(keyText.c_str());
  Archive_SetPreferPlainFiles(0);
  // The key does not stay in memory.
  for (char& c : keyText) c = static_cast<char>(std::rand() % 255);
  return true;
}
