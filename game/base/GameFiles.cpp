/*
 * Folder, path, text-file, log and clipboard helpers over the Windows API. Path encodings differ:
 * the working-folder functions and CreateFolderPath take UTF-8 and convert it for the wide calls,
 * while MoveFolderContents and WriteTextFile take the system code page. The working folder is
 * state shared by the whole process: SetWorkingFolder and CreateFolderPath change it, and the
 * relative name of the error log is resolved against it.
 */
#include "base/GameFiles.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/GameMessageBox.h"
#include "base/GameText.h"
#include "base/WholeFile.h"
#include "messages/MessageTable.h"

namespace {

constexpr DWORD kModulePathCapacity = 1024;

std::string WithTrailingBackslash(const char* path) {
  std::string out = path;
  if (out.empty() || out.back() != '\\') out += '\\';
  return out;
}

// The suffix must be given in lower case, since only the text's characters are lowered before
// comparing.
bool EndsWithIgnoringCase(const std::string& text, const char* suffix) {
  const size_t length = std::strlen(suffix);
  if (text.size() < length) return false;
  for (size_t i = 0; i < length; ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - length + i])) != suffix[i]) return false;
  return true;
}

// The file is opened in binary: every line, also one inside the text, ends
// in CR LF whether the text broke it with CR LF or LF.
void WriteLine(std::FILE* file, const char* text) {
  // CR LF is reduced to LF first, so WithCrLf meets a single form of line break.
  const std::string line = WithCrLf(ReplaceAll(text, "\r\n", "\n") + "\n");
  std::fwrite(line.data(), 1, line.size(), file);
  // The file is closed here, so a caller must not use or close it after the call.
  std::fclose(file);
}

}  // namespace

bool SetWorkingFolder(const std::string& folder) { return SetCurrentDirectoryW(Utf8ToWide(folder.c_str())) != 0; }

std::wstring GetExecutableFolder() {
  wchar_t path[kModulePathCapacity] = {};
  GetModuleFileNameW(nullptr, path, kModulePathCapacity);
  wchar_t drive[_MAX_DRIVE] = {};
  wchar_t directory[kModulePathCapacity] = {};
  // Only drive and directory are taken; the null buffers with size 0 skip name and extension. The
  // directory part keeps its closing backslash.
  _wsplitpath_s(path, drive, _MAX_DRIVE, directory, kModulePathCapacity, nullptr, 0, nullptr, 0);
  return std::wstring(drive) + directory;
}

std::string GetExecutableFolderUtf8() { return WideToUtf8(GetExecutableFolder().c_str()); }

// For "Save\A/b.txt" below "C:/Game/" this creates "C:/Game/Save/" and then "C:/Game/Save/A/", and
// returns "b.txt". The process is left with baseFolder as its working folder.
std::string CreateFolderPath(const std::string& path, const std::string& baseFolder) {
  SetCurrentDirectoryW(Utf8ToWide(baseFolder.c_str()));
  const std::string relative = ReplaceAll(ReplaceAll(path, "\\", "/"), "..", "");
  std::string folder = ReplaceAll(baseFolder, "//", "/");
  size_t position = 0;
  if (relative.size() > 1) {
    for (size_t slash; (slash = relative.find('/', position)) != std::string::npos; position = slash + 1) {
      folder += relative.substr(position, slash - position) + "/";
      // An existing folder is fine; any other failure shows up when the file is used.
      CreateDirectoryW(Utf8ToWide(folder.c_str()), nullptr);
      SetCurrentDirectoryW(Utf8ToWide(folder.c_str()));
    }
  }
  SetCurrentDirectoryW(Utf8ToWide(baseFolder.c_str()));
  return relative.substr(position);
}

bool MoveFolderContents(const char* source, const char* destination) {
  if (source == nullptr || destination == nullptr) return false;
  const std::string from = WithTrailingBackslash(source);
  const std::string to = WithTrailingBackslash(destination);
  if (GetFileAttributesA(from.c_str()) == INVALID_FILE_ATTRIBUTES || lstrcmpiA(from.c_str(), to.c_str()) == 0)
    return false;
  CreateDirectoryA(to.c_str(), nullptr);

  WIN32_FIND_DATAA entry;
  HANDLE listing = FindFirstFileA((from + "*").c_str(), &entry);
  if (listing == INVALID_HANDLE_VALUE) return true;
  do {
    // Skipping "." and ".." keeps the recursion from re-entering this folder or climbing to its
    // parent. Names such as ".cfg" are left behind too.
    if (entry.cFileName[0] == '.') continue;
    const std::string sourceEntry = from + entry.cFileName;
    const std::string destinationEntry = to + entry.cFileName;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!MoveFolderContents(sourceEntry.c_str(), destinationEntry.c_str())) {
        FindClose(listing);
        return false;
      }
      // Only an empty folder can be removed, so one that still holds dot-entries stays in the
      // source.
      RemoveDirectoryA(sourceEntry.c_str());
    } else {
      // The source file is deleted only after its copy succeeded. A failure stops the move there:
      // this file and the later ones stay in the source, earlier ones have already moved.
      if (!CopyFileA(sourceEntry.c_str(), destinationEntry.c_str(), FALSE)) {
        FindClose(listing);
        return false;
      }
      DeleteFileA(sourceEntry.c_str());
    }
  } while (FindNextFileA(listing, &entry));
  FindClose(listing);
  return true;
}

bool IsPathInsideGameFolder(const std::string& path) {
  if (path.empty()) return true;
  // Network and absolute paths (a lone leading separator names the drive's root).
  if (path[0] == '/' || path[0] == '\\') return false;
  // Drive letters and alternate data streams use ":"; "%" would expand a variable.
  if (path.find_first_of(":%") != std::string::npos) return false;
  // Refused anywhere in the text, so a plain name such as "a..b.txt" is turned down as well.
  if (path.find("..") != std::string::npos) return false;
  if (path.find("./") != std::string::npos || path.find(".\\") != std::string::npos) return false;
  // The system ignores trailing dots and spaces, so "x.dll." opens x.dll.
  const size_t kept = path.find_last_not_of(". ");
  const std::string name = kept == std::string::npos ? std::string() : path.substr(0, kept + 1);
  return !EndsWithIgnoringCase(name, ".dll");
}

bool IsMovieFileName(const std::string& name) {
  // The dot must be the fourth character from the end: in "a.mp4", of length 5, that is index 1.
  if (name.size() < 4 || name[name.size() - 4] != '.') return false;
  return EndsWithIgnoringCase(name, "avi") || EndsWithIgnoringCase(name, "mp4") || EndsWithIgnoringCase(name, "mpg") ||
         EndsWithIgnoringCase(name, "ogv");
}

bool WriteTextFile(const char* text, const char* path) {
  std::wstring pathText;
  // With length -1 the size includes the terminating zero, so "ab" gives 3 and the string is cut
  // back to 2 below.
  const int size = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  if (size > 0) {
    pathText.resize(static_cast<size_t>(size));
    MultiByteToWideChar(CP_ACP, 0, path, -1, pathText.data(), size);
    pathText.resize(static_cast<size_t>(size) - 1);
  }
  const std::string bytes = WithCrLf(text);
  // An empty pathText means that the path was empty or could not be converted; it is reported like
  // a failed write.
  if (pathText.empty() || !WriteWholeFile(pathText, bytes.data(), bytes.size())) {
    std::wstring message = GetMessageTextW(L"%sに書き込めませんでした。\r\nアクセス権限などをご確認下さい。");
    const size_t mark = message.find(L"%s");
    // The game's paths mix both separators; the box shows the system's one.
    std::replace(pathText.begin(), pathText.end(), L'/', L'\\');
    // The path is put in by replacement, not by a format call, so a "%" within it stays plain
    // text.
    if (mark != std::wstring::npos) message.replace(mark, 2, pathText);
    ShowGameMessageBox(nullptr, message.c_str(), GetMessageTextW(L"書き込みエラー"), MB_OK);
    return false;
  }
  return true;
}

bool AppendErrorLog(const char* text) {
  static const char kLogName[] = "Game_ErrorLog.txt";
  if (std::FILE* log = std::fopen(kLogName, "ab")) {
    WriteLine(log, text);
    return true;
  }
  // Append mode already creates a missing file, so reaching this point means that the existing
  // name could not be opened. The result stays false even when the second attempt writes the text.
  DeleteFileA(kLogName);
  if (std::FILE* created = std::fopen(kLogName, "wb")) std::fclose(created);
  if (std::FILE* log = std::fopen(kLogName, "ab")) WriteLine(log, text);
  return false;
}

bool SetClipboardText(const char* text) {
  if (text == nullptr || *text == '\0') return false;
  if (!OpenClipboard(nullptr)) return false;
  const std::wstring wide = Utf8ToWide(text);
  // UTF-8 gives at most one two-byte UTF-16 unit per byte, so this covers text and terminator: a
  // three-byte character needs 4 bytes and gets 16.
  const size_t blockSize = 4 * std::strlen(text) + 4;
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, blockSize);
  if (block == nullptr) {
    // The clipboard must be closed on this exit too, or other programs could not open it.
    CloseClipboard();
    return false;
  }
  std::memcpy(block, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
  return true;
}
