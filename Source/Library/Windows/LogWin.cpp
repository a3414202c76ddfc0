/*
 * Writes a log file by opening and closing it within each call, so no handle stays open between
 * lines.
 */
#include "Windows/LogWin.h"

#include "Windows/WinAPI.h"

int LogWin_Create(const wchar_t* path) {
  WinAPI_Prepare();
  WinAPIFunctions& t = WinAPI_FunctionTable;
  // CREATE_NEW fails on an existing file, so the old one has to go first.
  WinAPI_DeleteFileW(path);
  HANDLE file = WinAPI_CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  static const char kSignature[] = "\xEF\xBB\xBF";
  DWORD written = 0;
  t.WriteFileFunc(file, kSignature, 3, &written, nullptr);
  t.CloseHandleFunc(file);
  return 0;
}

void LogWin_Append(const wchar_t* path, const char* bytes, size_t size, const wchar_t* line) {
  WinAPIFunctions& t = WinAPI_FunctionTable;
  // Before the function table is loaded there is nothing to write with, and the line is dropped.
  if (!t.loaded) return;
  HANDLE file = WinAPI_CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  // OPEN_ALWAYS leaves the position at the start, where writing would overwrite the signature.
  t.SetFilePointerFunc(file, 0, nullptr, FILE_END);
  DWORD written = 0;
  if (size) t.WriteFileFunc(file, bytes, static_cast<DWORD>(size), &written, nullptr);
  WinAPI_OutputDebugStringW(line);
  t.CloseHandleFunc(file);
}
