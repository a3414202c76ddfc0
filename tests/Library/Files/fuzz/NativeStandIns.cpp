// The platform file services the archive reader uses, for its native
// fuzzing build: archives come from memory, so no file opens.
#include <cwchar>

#include "Files/File.h"
#include "Windows/FileWin.h"

const StreamFunctionTable PlatformStream_Functions = {};
int PlatformStream_ChDir(const wchar_t*) { return -1; }
int PlatformStream_GetDir(wchar_t* buffer) {
  buffer[0] = 0;
  return 0;
}
int PlatformStream_GetDirS(wchar_t* buffer, size_t) { return PlatformStream_GetDir(buffer); }
int File_ConvertFullPath(const wchar_t* path, wchar_t* out, size_t outBytes, const wchar_t*) {
  const size_t units = std::wcslen(path) + 1;
  if (units * sizeof(wchar_t) > outBytes) return -1;
  std::wmemcpy(out, path, units);
  return 0;
}
void FileTime_ToLocalDate(uint64_t, DateRecord* date) { *date = DateRecord{}; }
