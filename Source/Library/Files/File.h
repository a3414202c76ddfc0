#pragma once
// The file layer: every file the library reads goes through one replaceable
// table of stream functions. Paths are wide text, positions 64-bit.
#include <cstddef>
#include <cstdint>

// An open stream as the table's Open returned it; 0 is no stream.
using FileStreamId = uintptr_t;
// A directory listing as the table's FindFirst returned it; -1 is none.
using FileFindId = intptr_t;

// A local date: year, month (1-12), day, hour, minute, second.
struct DateRecord {
  int32_t year;
  int32_t month;
  int32_t day;
  int32_t hour;
  int32_t minute;
  int32_t second;
};

// One found file.
struct FileFindData {
  wchar_t name[260];
  int32_t isDirectory;
  uint64_t size;
  DateRecord creationTime;
  DateRecord lastWriteTime;
};
// The same with the name in the narrow character code.
struct FileFindDataA {
  char name[260];
  int32_t isDirectory;
  uint64_t size;
  DateRecord creationTime;
  DateRecord lastWriteTime;
};

// Open: 0 on failure. Eof: -1 at the end. Read returns whole elements.
// Seek origins: 0 start, 1 current position, 2 end; targets clamp to 0 .. size.
struct StreamFunctionTable {
  FileStreamId (*Open)(const wchar_t* path, int cacheFlag, int blockFlag, int asynchronous);
  int (*Close)(FileStreamId stream);
  int64_t (*Tell)(FileStreamId stream);
  int (*Seek)(FileStreamId stream, int64_t offset, int origin);
  size_t (*Read)(void* buffer, size_t size, size_t count, FileStreamId stream);
  int (*Eof)(FileStreamId stream);
  int (*IdleCheck)(FileStreamId stream);  // 1 when no background work is pending
  int (*InArchive)(FileStreamId stream);
  int (*ChDir)(const wchar_t* path);
  int (*GetDir)(wchar_t* buffer);
  int (*GetDirS)(wchar_t* buffer, size_t bytes);  // may be null in a program's table
  FileFindId (*FindFirst)(const wchar_t* pattern, FileFindData* findData);
  int (*FindNext)(FileFindId find, FileFindData* findData);
  int (*FindClose)(FileFindId find);
};

// A program's table in the narrow character code: no InArchive slot.
struct StreamFunctionTableA {
  FileStreamId (*Open)(const char* path, int cacheFlag, int blockFlag, int asynchronous);
  int (*Close)(FileStreamId stream);
  int64_t (*Tell)(FileStreamId stream);
  int (*Seek)(FileStreamId stream, int64_t offset, int origin);
  size_t (*Read)(void* buffer, size_t size, size_t count, FileStreamId stream);
  int (*Eof)(FileStreamId stream);
  int (*IdleCheck)(FileStreamId stream);
  int (*ChDir)(const char* path);
  int (*GetDir)(char* buffer);
  int (*GetDirS)(char* buffer, size_t bytes);
  FileFindId (*FindFirst)(const char* pattern, FileFindDataA* findData);
  int (*FindNext)(FileFindId find, FileFindDataA* findData);
  int (*FindClose)(FileFindId find);
};

// Six functions bound to one stream word, so that decoders read a file or
// bytes in memory through the same calls.
struct StreamFunctionSet {
  int64_t (*Tell)(FileStreamId word);
  int (*Seek)(FileStreamId word, int64_t offset, int origin);
  size_t (*Read)(void* buffer, size_t size, size_t count, FileStreamId word);
  int (*Eof)(FileStreamId word);
  int (*IdleCheck)(FileStreamId word);
  int (*Close)(FileStreamId word);
};

// Bytes in memory, not owned by the stream.
struct MemoryStream {
  const void* data;
  uint32_t size;
  uint32_t position;
  int32_t endFlag;
};

// Both '/' and '\\' separate path components, in any character code.
template <typename Unit>
constexpr bool File_IsPathSeparator(Unit unit) {
  return unit == '/' || unit == '\\';
}

// The target of a seek by `offset` from `base`, clamped to 0 .. size without overflow.
inline int64_t File_ClampPosition(int64_t base, int64_t offset, int64_t size) {
  if (offset < 0) return offset < -base ? 0 : base + offset;
  return offset > size - base ? size : base + offset;
}

// Table management. A null table installs the default set.
int File_SetStreamFunctionsW(const StreamFunctionTable* table);
int File_SetStreamFunctions(const StreamFunctionTableA* table);
int File_IsDefaultStreamFunctions();
const StreamFunctionTable* File_GetStreamFunctionTable();
int Archive_SetUseArchive(int on);

// Calls of the current table.
FileStreamId FileStream_Open(const wchar_t* path, int cacheFlag, int blockFlag, int asynchronous);
int FileStream_Close(FileStreamId stream);
int64_t FileStream_Tell(FileStreamId stream);
int FileStream_Seek(FileStreamId stream, int64_t offset, int origin);
size_t FileStream_Read(void* buffer, size_t size, size_t count, FileStreamId stream);
int FileStream_Eof(FileStreamId stream);
int FileStream_IdleCheck(FileStreamId stream);
int FileStream_InArchive(FileStreamId stream);
int FileStream_SetCurrentDir(const wchar_t* path);
// Always within `bytes`, also with a program table that lacks GetDirS.
int FileStream_GetCurrentDir(wchar_t* buffer, size_t bytes);
FileFindId FileStream_FindFirstA(const char* pattern, FileFindDataA* findData);
int FileStream_FindClose(FileFindId find);

// Stream sets.
const StreamFunctionSet* File_GetFileStreamFunctions();
const StreamFunctionSet* File_GetMemoryStreamFunctions();
MemoryStream* File_CreateMemoryStream(const void* bytes, uint32_t size);
int File_FreeMemoryStream(MemoryStream* stream);

// File handles (type "File"). Paths in the narrow character code.
int File_Initialize();
int File_Terminate();
// The handle, or 0 on any failure. Opens before the library starts work.
// With asynchronous loading on, the main thread only queues the open: the
// handle comes back with a pending load, and a failed open deletes it.
int File_OpenRead(const char* path, int asynchronousRead);
// -1 when the file cannot be opened.
int64_t File_GetSizeByName(const char* path);
// Bytes read, or -1 for an invalid handle. Closed by deleting the handle.
// Pending loads of the handle are completed first. With asynchronous loading
// on, the main thread queues the read and gets 0; the bytes read arrive as
// the handle's load result.
int64_t File_Read(void* buffer, size_t size, int handle);

// Paths. The absolute form of `path` against `base` (the current directory
// when null); -1 when it does not fit into `out` or a component is too long.
int File_ConvertFullPath(const wchar_t* path, wchar_t* out, size_t outBytes, const wchar_t* base);
// The same for 8-bit text; Shift-JIS double-byte characters are stepped over.
int File_ConvertFullPathA(const char* path, char* out, size_t outBytes, const char* base);
int File_SplitPathW(const wchar_t* path, wchar_t* nameOut, size_t nameBytes, wchar_t* directoryOut,
                    size_t directoryBytes);
int File_SplitExtensionW(const wchar_t* path, wchar_t* baseOut, size_t baseBytes, wchar_t* extensionOut,
                         size_t extensionBytes);
int File_FindDataAToW(const FileFindDataA* source, FileFindData* destination);
int File_FindDataWToA(const FileFindData* source, FileFindDataA* destination);
