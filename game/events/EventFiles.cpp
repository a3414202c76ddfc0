/*
 * Maps game-relative names onto the executable's folder and reads, writes or lists what is there.
 * Reading and writing put the name through AllowEventPath before they touch the disk, then build
 * the real path with EventFilePath, so the name tested and the name opened come from the same
 * string. Names and text are UTF-8 in here and are widened just for the Windows calls.
 */
#include "events/EventFiles.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/GameFiles.h"
#include "base/GameSettings.h"
#include "base/GameText.h"
#include "data/DataErrors.h"

namespace {

// The result ends in a slash, so a name can be appended directly. An empty folder stays empty:
// adding a slash there would turn every relative name into one at the drive's root.
std::string BaseFolder() {
  std::string base = ReplaceAll(RunSettings.ExecutableFolder, "\\", "/");
  if (!base.empty() && base.back() != '/') base += '/';
  return base;
}

// Changes A to Z alone, so 'B' (66) becomes 'b' (98). Bytes of 128 and above pass through, which
// keeps multi-byte UTF-8 characters intact.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A database file inside a folder whose name holds "basicdata" would
// overwrite the game's own data.
bool IsProtectedDataFile(const std::string& path) {
  std::string lower = Lower(ReplaceAll(path, "\\", "/"));
  // Just the part before the last slash is searched: "Data/BasicData/Game.dat" is caught through
  // "data/basicdata", while "Data/basicdata.dat" is not, and neither is a name without a folder.
  size_t slash = lower.rfind('/');
  if (slash == std::string::npos || lower.substr(0, slash).find("basicdata") == std::string::npos) return false;
  return EndsWith(lower, ".dat") || EndsWith(lower, ".project");
}

}  // namespace

bool AllowEventPath(const std::string& path, const wchar_t* refusalTitle) {
  if (IsPathInsideGameFolder(path)) return true;
  if (RunSettings.TestPlayFlag)
    ShowDataError(FormatMessageText(refusalTitle),
                  FormatMessageText(L"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"));
  return false;
}

std::string EventFilePath(const std::string& path) { return BaseFolder() + ReplaceAll(path, "\\", "/"); }

bool ReadEventTextFile(const std::string& path, std::string& text, const wchar_t* refusalTitle) {
  if (!AllowEventPath(path, refusalTitle)) return false;
  std::FILE* file = _wfopen(Utf8ToWide(EventFilePath(path).c_str()), L"rb");
  if (!file) return false;
  // Cleared only once the file is open, so a refused or missing file leaves the caller's text as
  // it was. A decoding failure comes later, when the old text is already gone.
  text.clear();
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  if (!DecodeUtf8TextFile(text)) {
    ShowDataError(FormatMessageText(L"【文字列操作】処理に失敗しました。ファイル読み込み時の文字コードが違う可能性があります(内部処理はUTF-8)"));
    return false;
  }
  return true;
}

bool WriteEventTextFile(const std::string& path, const std::string& text, const wchar_t* refusalTitle) {
  if (path.empty()) {
    if (RunSettings.TestPlayFlag)
      ShowDataError(FormatMessageText(L"[文字列操作] テスト専用エラー:書き込み先が空欄です。ファイル出力しませんでした。"));
    return false;
  }
  if (!AllowEventPath(path, refusalTitle)) return false;
  // Tested before CreateFolderPath, so a refused name leaves no new folders behind.
  if (IsProtectedDataFile(path)) {
    ShowDataError(FormatMessageText(L"【文字列操作】Basicdataと名の付くフォルダ内に.datや.projectファイルを出力することはできません。"));
    return false;
  }
  const std::string base = BaseFolder();
  if (!base.empty()) CreateFolderPath(path, base);
  // The writer takes the system code page.
  return WriteTextFile(text.c_str(), WideToDataText(Utf8ToWide(EventFilePath(path).c_str()), ".0"));
}

bool ListEventFolder(const std::string& path, std::string& names) {
  std::string folder = EventFilePath(path);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  WIN32_FIND_DATAW entry;
  HANDLE listing = FindFirstFileW(Utf8ToWide((folder + "*").c_str()), &entry);
  if (listing == INVALID_HANDLE_VALUE) return false;
  std::vector<std::string> found;
  do {
    std::string name = WideToUtf8(entry.cFileName);
    // In a do-while loop, continue still evaluates the condition, so skipping these two entries
    // moves on to the next one.
    if (name == "." || name == "..") continue;
    // Added before the sort, so it takes part in the byte order: "a.txt" comes before "a/".
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) name += '/';
    found.push_back(std::move(name));
  } while (FindNextFileW(listing, &entry));
  FindClose(listing);
  std::sort(found.begin(), found.end());
  names.clear();
  for (const std::string& name : found) names += (names.empty() ? "" : "\n") + name;
  return true;
}
