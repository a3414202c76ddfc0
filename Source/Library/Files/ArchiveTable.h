#pragma once
// Open DXA archives and the table that shares them by path. An archive is
// read from a file (table block in memory, file bytes per stream), from a
// file read whole into memory (unkeyed in place once), or from a caller's
// image (copied, used in place, or kept keyed and unkeyed per read).
#include <cstddef>
#include <cstdint>

#include "Files/Archive.h"
#include "Files/File.h"
#include "Windows/SystemWin.h"

constexpr int Archive_TableSlots = 4096;
constexpr int Archive_SlotPathUnits = 520;     // 519 characters and the terminator
constexpr int Archive_ObjectPathUnits = 1024;  // 2,048 bytes
constexpr size_t Archive_FullPathBytes = 3072;
constexpr size_t Archive_InnerPathBytes = 1536;

// One open archive; zero-filled when closed.
struct ArchiveObject {
  ArchiveHeader header;
  CharCodeFormat codePage;  // of the names
  FileStreamId file;        // the archive file, while it is read from disk
  uint8_t* image;           // the whole archive, while it is held in memory
  uint8_t* tableBlock;      // decoded and validated
  ArchiveTables tables;
  uint64_t currentDirectory;  // offset of a directory record
  wchar_t path[Archive_ObjectPathUnits];
  uint8_t unkeyed;
  uint8_t key[Archive_KeyBytes];
  char keyText[Archive_MaxKeyTextBytes + 1];
  int32_t keyTextLength;
  int32_t inMemory;
  int32_t callerImage;
  uint64_t imageSize;
  int32_t imageCopied;
  int32_t keepImage;  // the caller's image stays keyed: files are unkeyed as read
  const void* callersImage;
  int32_t preloadPending;
  FileStreamId preloadStream;
};

// A listing of one archive directory.
struct ArchiveFindRecord {
  ArchiveObject* archive;
  uint8_t pattern[Archive_InnerPathBytes];  // upper-cased, in the archive's code page
  uint64_t directory;
  uint64_t index;
};

// Settings, set before files are opened.
int Archive_SetExtension(const char* text);
int Archive_SetKeyString(const char* text);
int Archive_SetPreferPlainFiles(int flag);
int Archive_GetPreferPlainFiles();

// Archive objects. A null keyText means the default key string. Every open
// decodes and validates the tables first: a damaged archive fails with -1,
// leaving the object closed.
int Archive_OpenFromFile(ArchiveObject* archive, const wchar_t* path, const char* keyText);
// The whole file is read at once; with `asynchronous` the unkeying pass waits
// for the first operation on the archive.
int Archive_OpenFromFileToMemory(ArchiveObject* archive, const wchar_t* path, const char* keyText, int asynchronous);
// The names of an image are compared in code page 932 whatever its header says.
int Archive_OpenFromMemory(ArchiveObject* archive, const void* image, uint64_t size, int copy, int keepImage,
                           const char* keyText, const wchar_t* path);
int Archive_Close(ArchiveObject* archive);
int Archive_CloseAndClear(ArchiveObject* archive);
int Archive_ClearObject(ArchiveObject* archive);
// 1 when no unkeying pass is pending (finishing it now if it was), 0 while
// the archive's read is still running.
int Archive_CheckPreload(ArchiveObject* archive);

// Paths inside an archive are in its code page; "/" and "\" both separate.
int Archive_ChangeDir(ArchiveObject* archive, const void* path, int restoreOnFailure, ArchiveNameKey* nameKeyOut);
// The file's entry and the directory holding it (offsets in their tables).
int Archive_FindEntry(ArchiveObject* archive, const void* path, uint64_t* entryOut, uint64_t* directoryOut);
// The stored bytes' archive position and the decoded size of a named file.
int Archive_GetFileInfo(ArchiveObject* archive, CharCodeFormat codePage, const void* name, int64_t* positionOut,
                        int64_t* sizeOut);
const void* Archive_GetMemoryImage(ArchiveObject* archive);
// Keys or unkeys in place every file below `directory` of an archive in memory.
int Archive_KeyAllFiles(ArchiveObject* archive, uint64_t directory);
// The file key of one entry.
int Archive_DeriveFileKey(const ArchiveObject* archive, uint64_t directory, uint64_t entry,
                          uint8_t key[Archive_KeyBytes]);
// Reads `length` bytes, waits until the stream is idle and unkeys them from
// key position `position` (null key: as read). Bytes read, -1 on failure.
int64_t Archive_ReadKeyed(void* destination, uint64_t length, FileStreamId stream, const uint8_t* key,
                          uint64_t position);
// Wildcards "?" and "*" (a star runs to the first occurrence of what follows it).
int Archive_MatchWildcard(const void* name, const void* pattern, CharCodeFormat codePage);
// The record (free with Archive_FindClose), or null.
ArchiveFindRecord* Archive_FindFirst(ArchiveObject* archive, const void* pattern, FileFindData* findData);
int Archive_FindNext(ArchiveFindRecord* record, FileFindData* findData);
int Archive_FindClose(ArchiveFindRecord* record);

// The archive table. Every call takes the archive lock, which is recursive
// and also guards the open-stream table of the archive-aware streams.
int Archive_InitializeManager();
int Archive_TerminateManager();
// The archive lock; the first use sets the manager up.
CriticalSection* Archive_Lock();
// The shared archive of `path` (compared without regard to ASCII case),
// opened on first use: slot index with one reference taken, or -1.
// From the file; slotHint is a slot that may already hold it (or -1).
int Archive_OpenSharedFile(const wchar_t* path, int slotHint);
// Read whole into memory, unkeyed at once or, when asynchronous, once idle.
int Archive_OpenSharedToMemory(const wchar_t* path, int asynchronous);
// From the caller's image, named `path` (as Archive_OpenFromMemory).
int Archive_OpenSharedImage(const wchar_t* path, const void* image, uint64_t size, int copy, int keepImage);
int Archive_ReleaseIdle(int all);
// The archive of a used slot, or null.
ArchiveObject* Archive_GetSlotArchive(int slot);
int Archive_GetSlotReferences(int slot);
// Drops one reference, never below 0.
int Archive_ReleaseSlot(int slot);
int Archive_GetUsedSlotCount();
// The archive that holds `path` (one reference taken) and the path inside it
// in the archive's code page.
int Archive_FindArchiveForPath(const wchar_t* path, int* slotOut, void* innerPathOut, size_t innerPathBytes);
int Archive_PreloadFile(const char* path, int asynchronous);
int Archive_ReleasePreloaded(const char* path);
