// The platform and library services the player's start-up files reach, for
// the native fuzzing build of their parsers: every file is read from
// Fuzz_Files, nothing is written, no box is shown, no folder exists.
#include "game/fuzz/StartupStandIns.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "Core/Handle.h"
#include "Files/ArchiveTable.h"
#include "Files/File.h"
#include "base/GameFiles.h"
#include "base/GameMessageBox.h"
#include "base/GameText.h"
#include "messages/MessageTable.h"

std::map<std::string, std::string> Fuzz_Files;

namespace {

// Paths are ASCII here: one wide unit per byte.
std::string Narrow(const wchar_t* path) {
  std::string text;
  for (; *path; ++path) text.push_back(static_cast<char>(*path));
  return text;
}

// An open file: its text and the read position.
struct OpenFile {
  const std::string* text;
  size_t at;
};
OpenFile g_open;

}  // namespace

const wchar_t* Utf8ToWide(const char* text) {
  static thread_local std::wstring wide;
  wide.assign(text, text + std::strlen(text));
  return wide.c_str();
}
const char* WideToUtf8(const wchar_t* text) {
  static thread_local std::string narrow;
  narrow = Narrow(text);
  return narrow.c_str();
}
bool SetWorkingFolder(const std::string&) { return false; }
const wchar_t* GetMessageTextW(std::wstring key) {
  static thread_local std::wstring text;
  text = key;
  return text.c_str();
}

int WINAPI ShowGameMessageBox(HWND, LPCWSTR, LPCWSTR, UINT) { return 0; }
int MultiByteToWideChar(UINT, DWORD, const char* text, int, wchar_t* wide, int units) {
  const int n = static_cast<int>(std::strlen(text)) + 1;
  for (int i = 0; wide && i < n && i < units; ++i) wide[i] = static_cast<unsigned char>(text[i]);
  return n;
}
HANDLE CreateFileW(LPCWSTR path, DWORD, DWORD, void*, DWORD, DWORD, HANDLE) {
  const auto found = Fuzz_Files.find(Narrow(path));
  if (found == Fuzz_Files.end()) return INVALID_HANDLE_VALUE;
  g_open = {&found->second, 0};
  return &g_open;
}
int ReadFile(HANDLE, void* buffer, DWORD bytes, DWORD* read, void*) {
  const size_t n = std::min<size_t>(bytes, g_open.text->size() - g_open.at);
  std::memcpy(buffer, g_open.text->data() + g_open.at, n);
  g_open.at += n;
  *read = static_cast<DWORD>(n);
  return 1;
}
int CloseHandle(HANDLE) { return 1; }
DWORD GetFileAttributesW(LPCWSTR) { return INVALID_FILE_ATTRIBUTES; }
HANDLE FindFirstFileW(LPCWSTR, WIN32_FIND_DATAW*) { return INVALID_HANDLE_VALUE; }
int FindNextFileW(HANDLE, WIN32_FIND_DATAW*) { return 0; }
int FindClose(HANDLE) { return 1; }
std::FILE* _wfopen(const wchar_t* path, const wchar_t* mode) {
  const auto found = Fuzz_Files.find(Narrow(path));
  if (found == Fuzz_Files.end() || mode[0] != L'r' || found->second.empty()) return nullptr;
  return fmemopen(const_cast<char*>(found->second.data()), found->second.size(), "rb");
}

// The library's file functions of the settings reader, on handle 1.
int File_OpenRead(const char* path, int) {
  const auto found = Fuzz_Files.find(path);
  if (found == Fuzz_Files.end()) return 0;
  g_open = {&found->second, 0};
  return 1;
}
int64_t File_GetSizeByName(const char* path) {
  const auto found = Fuzz_Files.find(path);
  return found == Fuzz_Files.end() ? -1 : static_cast<int64_t>(found->second.size());
}
int64_t File_Read(void* buffer, size_t size, int) {
  DWORD read = 0;
  ReadFile(&g_open, buffer, static_cast<DWORD>(size), &read, nullptr);
  return read;
}
int Handle_Delete(int) { return 0; }
int Archive_SetExtension(const char*) { return 0; }
int Archive_SetKeyString(const char*) { return 0; }
int Archive_SetPreferPlainFiles(int) { return 0; }
// The archive reader has its own target; here no archive opens.
int Archive_OpenFromFile(ArchiveObject*, const wchar_t*, const char*) { return -1; }
int Archive_Close(ArchiveObject*) { return 0; }
