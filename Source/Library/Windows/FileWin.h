#pragma once
// Files on disk: read streams (direct, or through a file-access thread of
// their own), finds, the current directory, write access and temporary files.
// System handles appear as void*.
#include <cstddef>
#include <cstdint>

#include "Files/File.h"

// One read stream, zeroed at open.
struct PlatformStream {
  int32_t endFlag;    // a read found nothing left; a seek clears it
  uint64_t position;  // as the stream's user sees it
  uint64_t size;      // taken at open
  int32_t asynchronous;
  void* file;  // direct mode
  int32_t threadMode;
  int32_t cacheFlag;
  uint32_t threadId;
  void* thread;
  void* threadFile;    // owned by the thread
  void* requestEvent;  // signalled while a command waits for the thread
  void* doneEvent;     // signalled while the thread is idle
  int32_t command;
  int32_t threadEnded;
  int32_t openFailed;
  // The thread could not read or seek as asked; kept until the next seek.
  int32_t ioFailed;
  wchar_t path[1536];
  void* readDestination;
  uint64_t readPosition;
  uint32_t readLength;  // after the read: the bytes actually read
  uint64_t seekTarget;
  unsigned char* cache;
  uint64_t cachePosition;
  uint64_t cachedBytes;
};

struct PlatformFind {
  void* findHandle;
};

// The plain set of the stream table.
extern const StreamFunctionTable PlatformStream_Functions;
// Its directory slots, which the archive set shares. GetDir's buffer must
// hold PlatformStream_DirBytes bytes.
int PlatformStream_ChDir(const wchar_t* path);
int PlatformStream_GetDir(wchar_t* buffer);
int PlatformStream_GetDirS(wchar_t* buffer, size_t bytes);
constexpr size_t PlatformStream_DirBytes = 3072;

// Read access.
int FileWin_ReadOpen(PlatformStream* stream, const wchar_t* path, int cacheFlag);
int FileWin_ReadClose(PlatformStream* stream);
size_t FileWin_Read(void* buffer, size_t size, size_t count, PlatformStream* stream);
int FileWin_Seek(PlatformStream* stream, uint64_t position);
int FileWin_IdleCheck(PlatformStream* stream);
int FileWin_SetFilePointer64(void* file, uint64_t position);

// Finds; the find data may be null.
int FileWin_FindFirst(PlatformFind* record, const wchar_t* pattern, FileFindData* findData);
int FileWin_FindNext(PlatformFind* record, FileFindData* findData);
int FileWin_FindClose(PlatformFind* record);

int FileWin_SetCurrentDir(const wchar_t* path);
int FileWin_GetCurrentDir(wchar_t* buffer, size_t bytes);

// Write access: every call reports a failure as -1 (null for an open).
// WriteOpen replaces any file of that name and keeps it unshared.
void* FileWin_WriteOpen(const wchar_t* path);
int FileWin_WriteSeek(void* file, int64_t offset, int origin);
// -1 also when fewer bytes than asked were written.
int FileWin_WriteBytes(void* file, const void* data, size_t bytes, size_t* writtenOut);
int FileWin_WriteClose(void* file);
int FileWin_DeleteFile(const wchar_t* path);

// A new empty file "tmp….<extension>" in the system temporary folder, open
// for writing; its absolute path goes to pathOut. Null on failure, also when
// the path does not fit into pathOutBytes.
void* FileWin_CreateTempFile(wchar_t* pathOut, size_t pathOutBytes, const wchar_t* extension);

// A system file time (100 ns units since 1601, UTC) as a local date.
void FileTime_ToLocalDate(uint64_t fileTime, DateRecord* date);
