/*
 * Serves files packed in archives and plain files on disk as one kind of stream, through the
 * function table at the end. Opening tries both sources in a preferred order and keeps the choice
 * in a slot whose index becomes part of the stream id; later calls find the slot and branch on it.
 * Coded files are decoded whole into memory, while uncoded ones are read piece by piece and
 * unkeyed on arrival. A background read stays pending until an idle check unkeys or decodes its
 * bytes, so reading, seeking and telling finish it first.
 */
#include "Files/ArchiveStream.h"

#include <cstring>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Windows/FileWin.h"
#include "Windows/SystemWin.h"

namespace {

// inArchive decides which members count: slot and stream when it is 1, plain when it is 0. The
// slot holds a reference on the archive for as long as the stream is open.
struct OpenStream {
  int32_t inArchive;
  FileStreamId plain;
  int32_t slot;  // of the archive table
  ArchiveStream stream;
};

// The address of this record is the find id given to the caller, so it must stay allocated until
// the find is closed.
struct FindRecord {
  int32_t inArchive;
  int32_t slot;
  FileFindId plain;
  ArchiveFindRecord* archiveFind;
};

// Guarded by the archive lock.
struct ArchiveStreamState {
  OpenStream* slots[ArchiveStream_MaxOpen];
  int32_t openCount;
  // Every slot below this index is taken; the slots from it upward may be taken or free. Opening
  // scans up from here, and closing may only lower it.
  int32_t firstMaybeFree;
};
ArchiveStreamState g_streams;

// Turns an id back into its record. Null comes back for an id without the number bits, an index
// past the table or a slot that is closed, and callers report that as an error.
OpenStream* RecordOf(FileStreamId stream) {
  const FileStreamId index = stream & ~ArchiveStream_NumberBits;
  if ((stream & ArchiveStream_NumberBits) != ArchiveStream_NumberBits || index >= ArchiveStream_MaxOpen) return nullptr;
  return g_streams.slots[index];
}

// Offset from the start of the archive, so it serves both as a file position and as an index into
// an image in memory. With a data start of 64 and a data offset of 100 it gives 164.
uint64_t DataPosition(const ArchiveStream* s) { return s->archive->header.dataStart + s->entry.dataOffset; }

// The key of reads that need unkeying here, or null: an archive in memory
// is unkeyed in place unless the caller's image must stay keyed.
const uint8_t* ReadKey(const ArchiveStream* s) {
  if (s->unkeyed || (s->archive->inMemory && !s->archive->keepImage)) return nullptr;
  return s->fileKey;
}

// Empty files count as uncoded whatever their size fields hold, so no buffer is allocated for them
// and the first read simply reports the end.
bool IsCoded(const ArchiveFileEntry& entry) {
  return entry.dataSize > 0 && (entry.lzSize != Archive_None || entry.huffmanSize != Archive_None);
}

// Anything but the full stored size is a failure, so a stream that decodes to fewer bytes is
// refused just like one the decoder rejects.
bool Decode(ArchiveStream* s, const uint8_t* stored, uint64_t storedSize) {
  return Archive_DecodeFile(&s->archive->header, &s->entry, stored, storedSize, s->decoded, s->entry.dataSize) ==
         static_cast<int64_t>(s->entry.dataSize);
}

// Blocks until nothing is pending. A failed read ends the wait too, because the idle check then
// returns -1 and leaves the failure in the stream.
void FinishPending(ArchiveStream* s) {
  while (ArchiveStream_IdleCheck(s) == 0) Thread_Sleep(1);
}

void ReleaseBuffers(ArchiveStream* s) {
  Memory_Free(s->decoded);
  Memory_Free(s->coded);
  s->decoded = nullptr;
  s->coded = nullptr;
}

// Undoes a half-built stream. It relies on the zeroing at the start of initialisation: whatever
// was not acquired yet is still null.
int FailInitialize(ArchiveStream* s) {
  ReleaseBuffers(s);
  if (s->file) PlatformStream_Functions.Close(s->file);
  std::memset(s, 0, sizeof *s);
  return -1;
}

// Prepares a coded file: decoded now, or read now and decoded once idle.
bool PrepareCoded(ArchiveStream* s) {
  const ArchiveObject* archive = s->archive;
  const uint64_t stored = Archive_GetStoredSize(&archive->header, &s->entry);
  // Sizes from the file: checked whole before they are cut to a size_t, so
  // the decoder's room is always what was allocated.
  if (s->entry.dataSize > Memory_MaxRequest || stored > Memory_MaxRequest) return false;
  s->decoded = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(s->entry.dataSize), __FILE__, __LINE__));
  if (!s->decoded) return false;
  const uint8_t* key = ReadKey(s);
  // With no key to remove, the stored bytes are decoded straight from the image and need no copy.
  if (archive->inMemory && !key) return Decode(s, archive->image + DataPosition(s), stored);
  s->coded = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(stored), __FILE__, __LINE__));
  if (!s->coded) return false;
  s->codedSize = stored;
  if (archive->inMemory) {
    std::memcpy(s->coded, archive->image + DataPosition(s), static_cast<size_t>(stored));
    // Unkeying happens in the copy, so the image stays keyed. Key positions of a file start at its
    // data size, not at 0: for a data size of 1000, the first stored byte uses position 1000 and
    // the next 1001.
    Archive_XorWithKey(s->coded, stored, s->entry.dataSize, key);
  } else {
    if (PlatformStream_Functions.Seek(s->file, static_cast<int64_t>(DataPosition(s)), 0) != 0) return false;
    if (s->asynchronous) {
      PlatformStream_Functions.Read(s->coded, 1, static_cast<size_t>(stored), s->file);
      // The coded buffer now belongs to the running read and must not be freed or decoded before
      // the idle check sees it finished. Initialisation still succeeds, so a bad stream shows up
      // only later, as a failed stream.
      s->pending = 1;
      return true;
    }
    if (Archive_ReadKeyed(s->coded, stored, s->file, key, s->entry.dataSize) != static_cast<int64_t>(stored))
      return false;
  }
  // The coded bytes are of no use after decoding, whether it worked or not. On failure the decoded
  // buffer is left for FailInitialize to free.
  const bool decoded = Decode(s, s->coded, stored);
  Memory_Free(s->coded);
  s->coded = nullptr;
  return decoded;
}

// Tries the archives of the path; a failed initialisation drops the reference.
bool OpenInArchive(OpenStream* record, const wchar_t* path, int asynchronous) {
  uint8_t inner[Archive_InnerPathBytes];
  int slot;
  if (Archive_FindArchiveForPath(path, &slot, inner, sizeof inner) != 0) return false;
  if (ArchiveStream_Initialize(&record->stream, Archive_GetSlotArchive(slot), inner, asynchronous) != 0) {
    Archive_ReleaseSlot(slot);
    return false;
  }
  record->inArchive = 1;
  record->slot = slot;
  return true;
}

bool OpenPlain(OpenStream* record, const wchar_t* path, int cacheFlag, int asynchronous) {
  record->plain = PlatformStream_Functions.Open(path, cacheFlag, 1, asynchronous);
  record->inArchive = 0;
  return record->plain != 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Archive streams

int ArchiveStream_Initialize(ArchiveStream* s, ArchiveObject* archive, const void* innerPath, int asynchronous) {
  while (Archive_CheckPreload(archive) != 1) Thread_Sleep(0);
  std::memset(s, 0, sizeof *s);
  uint64_t entry, directory;
  if (Archive_FindEntry(archive, innerPath, &entry, &directory) != 0) return -1;
  s->archive = archive;
  s->entry = Archive_GetFileEntry(&archive->tables, entry);
  s->asynchronous = asynchronous ? 1 : 0;
  // The stream's own file reads in the background when asked to.
  if (!archive->inMemory && !(s->file = PlatformStream_Functions.Open(archive->path, 0, 1, s->asynchronous))) return -1;
  // For an archive in memory the file stays null. Reads become pending only on the branches that
  // go through the file, so the idle check never asks about a null one.
  s->unkeyed = archive->unkeyed;
  // The key must be ready before PrepareCoded, which may unkey the stored bytes at once.
  if (!s->unkeyed && Archive_DeriveFileKey(archive, directory, entry, s->fileKey) != 0) return FailInitialize(s);
  if (IsCoded(s->entry) && !PrepareCoded(s)) return FailInitialize(s);
  return 0;
}

// Returns the bytes delivered, cut to what is left of the file. Reading exactly up to the end does
// not set the end flag; the next read does. After a failure nothing more is delivered.
uint64_t ArchiveStream_Read(ArchiveStream* s, void* destination, uint64_t bytes) {
  FinishPending(s);
  const uint64_t size = s->entry.dataSize;
  if (s->failed || s->position >= size) {
    s->endFlag = 1;
    return 0;
  }
  if (bytes > size - s->position) bytes = size - s->position;
  const uint8_t* key = ReadKey(s);
  const ArchiveObject* archive = s->archive;
  if (s->decoded) {
    std::memcpy(destination, s->decoded + s->position, static_cast<size_t>(bytes));
  } else if (archive->inMemory) {
    std::memcpy(destination, archive->image + DataPosition(s) + s->position, static_cast<size_t>(bytes));
    if (key) Archive_XorWithKey(destination, bytes, size + s->position, key);
  } else {
    const uint64_t at = DataPosition(s) + s->position;
    // Seeking changes only the stream's own position, so the file is brought into line here.
    // Consecutive reads already match and skip the seek.
    if (static_cast<uint64_t>(PlatformStream_Functions.Tell(s->file)) != at &&
        PlatformStream_Functions.Seek(s->file, static_cast<int64_t>(at), 0) != 0) {
      s->endFlag = 1;
      return 0;
    }
    if (s->asynchronous) {
      PlatformStream_Functions.Read(destination, 1, static_cast<size_t>(bytes), s->file);
      s->pending = 2;
      // The stream position moves on before the bytes arrive, so the place of this read is kept
      // for unkeying. The count returned is a promise: the destination must stay valid until the
      // idle check stops returning 0.
      s->pendingFilePosition = at;
      s->pendingDestination = static_cast<uint8_t*>(destination);
      s->pendingLength = bytes;
    } else {
      const int64_t read = Archive_ReadKeyed(destination, bytes, s->file, key, size + s->position);
      // A short read: the archive changed or failed under us.
      if (read != static_cast<int64_t>(bytes)) {
        s->failed = 1;
        s->endFlag = 1;
        return 0;
      }
    }
  }
  s->endFlag = 0;
  s->position += bytes;
  return bytes;
}

// Origin 1 counts from the current position, 2 from the end and anything else from the start. The
// result is clamped to the file and the end flag is cleared, but an earlier failure stays.
int ArchiveStream_Seek(ArchiveStream* s, int64_t offset, int origin) {
  FinishPending(s);
  const auto size = static_cast<int64_t>(s->entry.dataSize);
  const int64_t base = origin == 1 ? static_cast<int64_t>(s->position) : origin == 2 ? size : 0;
  s->position = static_cast<uint64_t>(File_ClampPosition(base, offset, size));
  s->endFlag = 0;
  return 0;
}

int64_t ArchiveStream_Tell(ArchiveStream* s) {
  FinishPending(s);
  return static_cast<int64_t>(s->position);
}

// Returns 0 while a read is running, 1 when idle and -1 once the stream has failed. The work left
// over from a background read is done here, on the caller's thread: pending 1 is the coded run
// read at opening, pending 2 a read into the caller's buffer.
int ArchiveStream_IdleCheck(ArchiveStream* s) {
  if (s->pending) {
    const int idle = PlatformStream_Functions.IdleCheck(s->file);
    if (idle == 0) return 0;
    const uint8_t* key = ReadKey(s);
    if (idle < 0) {
      s->failed = 1;
    } else if (s->pending == 1) {
      if (key) Archive_XorWithKey(s->coded, s->codedSize, s->entry.dataSize, key);
      if (!Decode(s, s->coded, s->codedSize)) s->failed = 1;
    } else if (key) {
      // Rebuilds the key position from the remembered file position. With a data size of 1000,
      // data at 164 and a read begun at 364, the key position is 1000 + 200 = 1200.
      Archive_XorWithKey(s->pendingDestination, s->pendingLength,
                         s->entry.dataSize + (s->pendingFilePosition - DataPosition(s)), key);
    }
    // Bytes of a failed read are not handed out as file bytes.
    if (s->failed && s->pending == 2) std::memset(s->pendingDestination, 0, static_cast<size_t>(s->pendingLength));
    if (s->pending == 1) {
      Memory_Free(s->coded);
      s->coded = nullptr;
    }
    s->pending = 0;
  }
  return s->failed ? -1 : 1;
}

int ArchiveStream_Terminate(ArchiveStream* s) {
  // A running read still writes to its buffer, so it has to end before the buffers are freed and
  // the file is closed.
  FinishPending(s);
  ReleaseBuffers(s);
  if (s->file) PlatformStream_Functions.Close(s->file);
  std::memset(s, 0, sizeof *s);
  return 0;
}

// ---------------------------------------------------------------------------
// The set

namespace {

FileStreamId ArchiveStream_Open(const wchar_t* path, int cacheFlag, int blockFlag, int asynchronous) {
  // Held by hand: the failures are logged after the lock is left.
  CriticalSection* lock = Archive_Lock();
  CriticalSection_Enter(lock, __FILE__, __LINE__);
  // This limit also bounds the scan below: with fewer streams open than slots, and every slot
  // under firstMaybeFree taken, a free one must lie at or above it.
  if (g_streams.openCount >= ArchiveStream_MaxOpen) {
    CriticalSection_Leave(lock);
    Log_AddUTF16(L"同時に開けるファイルの数が限界を超えました\n");
    return 0;
  }
  int index = g_streams.firstMaybeFree;
  while (g_streams.slots[index]) ++index;
  auto* record = static_cast<OpenStream*>(Memory_AllocZero(sizeof(OpenStream), __FILE__, __LINE__));
  if (!record) {
    CriticalSection_Leave(lock);
    Log_AddUTF16(L"ファイルの情報を格納するメモリの確保に失敗しました\n");
    return 0;
  }
  // The second source is tried only when the first fails, so the preference decides which one wins
  // when a file exists in both.
  const bool opened = Archive_GetPreferPlainFiles()
                          ? OpenPlain(record, path, cacheFlag, asynchronous) || OpenInArchive(record, path, asynchronous)
                          : OpenInArchive(record, path, asynchronous) || OpenPlain(record, path, cacheFlag, asynchronous);
  if (!opened) {
    Memory_Free(record);
    CriticalSection_Leave(lock);
    return 0;
  }
  // The record enters the table only after a successful open, so a failure has just the record to
  // free. The lock has been held since the scan, which keeps the chosen index free.
  g_streams.slots[index] = record;
  g_streams.firstMaybeFree = index + 1;
  ++g_streams.openCount;
  CriticalSection_Leave(lock);
  return static_cast<FileStreamId>(index) | ArchiveStream_NumberBits;
}

int ArchiveSet_Close(FileStreamId stream) {
  CriticalSectionGuard guard(Archive_Lock());
  OpenStream* record = RecordOf(stream);
  if (!record) return -1;
  if (record->inArchive) {
    Archive_ReleaseSlot(record->slot);
    ArchiveStream_Terminate(&record->stream);
  } else {
    PlatformStream_Functions.Close(record->plain);
  }
  Memory_Free(record);
  const auto index = static_cast<int32_t>(stream & ~ArchiveStream_NumberBits);
  g_streams.slots[index] = nullptr;
  // With slots 0 to 4 taken the mark is 5. Closing 2 lowers it to 2, and closing 4 then leaves it
  // there, so the next open reuses slot 2.
  if (index < g_streams.firstMaybeFree) g_streams.firstMaybeFree = index;
  --g_streams.openCount;
  return 0;
}

int64_t ArchiveSet_Tell(FileStreamId stream) {
  OpenStream* record = RecordOf(stream);
  if (!record) return -1;
  return record->inArchive ? ArchiveStream_Tell(&record->stream) : PlatformStream_Functions.Tell(record->plain);
}

int ArchiveSet_Seek(FileStreamId stream, int64_t offset, int origin) {
  OpenStream* record = RecordOf(stream);
  if (!record) return -1;
  return record->inArchive ? ArchiveStream_Seek(&record->stream, offset, origin)
                           : PlatformStream_Functions.Seek(record->plain, offset, origin);
}

// Whole elements only, as every stream of the file layer.
size_t ArchiveSet_Read(void* buffer, size_t size, size_t count, FileStreamId stream) {
  OpenStream* record = RecordOf(stream);
  if (!record || size == 0) return 0;
  if (!record->inArchive) return PlatformStream_Functions.Read(buffer, size, count, record->plain);
  ArchiveStream* s = &record->stream;
  FinishPending(s);
  const uint64_t remaining = s->position < s->entry.dataSize ? s->entry.dataSize - s->position : 0;
  // Fewer bytes than one element left: nothing is read and the stream ends.
  if (remaining < size) {
    // With 10 bytes and elements of 4, the first read delivers two elements. The next finds 2
    // bytes left, sets the end flag and leaves the position at 8.
    s->endFlag = 1;
    return 0;
  }
  // Dividing the remainder instead of multiplying the count keeps a huge count from overflowing;
  // whole * size can't exceed the remaining bytes.
  const uint64_t whole = count < remaining / size ? count : remaining / size;
  if (whole == 0) return 0;
  return static_cast<size_t>(ArchiveStream_Read(s, buffer, whole * size) / size);
}

// Returns -1 at the end and also for an unknown id, 0 otherwise.
int ArchiveSet_Eof(FileStreamId stream) {
  OpenStream* record = RecordOf(stream);
  if (!record) return -1;
  if (!record->inArchive) return PlatformStream_Functions.Eof(record->plain);
  FinishPending(&record->stream);
  return record->stream.endFlag ? -1 : 0;
}

int ArchiveSet_IdleCheck(FileStreamId stream) {
  OpenStream* record = RecordOf(stream);
  if (!record) return -1;
  return record->inArchive ? ArchiveStream_IdleCheck(&record->stream) : PlatformStream_Functions.IdleCheck(record->plain);
}

int ArchiveSet_InArchive(FileStreamId stream) {
  OpenStream* record = RecordOf(stream);
  if (!record) return -1;
  return record->inArchive ? 1 : 0;
}

FileFindId ArchiveSet_FindFirst(const wchar_t* pattern, FileFindData* findData) {
  auto* record = static_cast<FindRecord*>(Memory_AllocZero(sizeof(FindRecord), __FILE__, __LINE__));
  if (!record) return -1;
  uint8_t inner[Archive_InnerPathBytes];
  int slot;
  // Once the pattern leads into an archive, only that archive is searched: no match there ends the
  // find without a look at the disk.
  if (Archive_FindArchiveForPath(pattern, &slot, inner, sizeof inner) == 0) {
    record->inArchive = 1;
    record->slot = slot;
    record->archiveFind = Archive_FindFirst(Archive_GetSlotArchive(slot), inner, findData);
    if (record->archiveFind) return reinterpret_cast<FileFindId>(record);
    Archive_ReleaseSlot(slot);
  } else {
    record->plain = PlatformStream_Functions.FindFirst(pattern, findData);
    if (record->plain != -1) return reinterpret_cast<FileFindId>(record);
  }
  Memory_Free(record);
  return -1;
}

// The id is used as a pointer without a check, so it must come from a successful
// ArchiveSet_FindFirst and not be closed yet; -1 must not be passed.
int ArchiveSet_FindNext(FileFindId find, FileFindData* findData) {
  auto* record = reinterpret_cast<FindRecord*>(find);
  return record->inArchive ? Archive_FindNext(record->archiveFind, findData)
                           : PlatformStream_Functions.FindNext(record->plain, findData);
}

int ArchiveSet_FindClose(FileFindId find) {
  auto* record = reinterpret_cast<FindRecord*>(find);
  if (record->inArchive) {
    // The archive's find record is closed while the slot's reference is still held.
    Archive_FindClose(record->archiveFind);
    Archive_ReleaseSlot(record->slot);
  } else {
    PlatformStream_Functions.FindClose(record->plain);
  }
  Memory_Free(record);
  return 0;
}

}  // namespace

// The order must match the members of StreamFunctionTable. The directory functions are the
// platform's own, since archives have no part in the current directory.
const StreamFunctionTable ArchiveSet_Functions = {
    ArchiveStream_Open,      ArchiveSet_Close,       ArchiveSet_Tell,        ArchiveSet_Seek,
    ArchiveSet_Read,         ArchiveSet_Eof,         ArchiveSet_IdleCheck,   ArchiveSet_InArchive,
    PlatformStream_ChDir,    PlatformStream_GetDir,  PlatformStream_GetDirS, ArchiveSet_FindFirst,
    ArchiveSet_FindNext,     ArchiveSet_FindClose,
};

// Counts plain and archive streams alike; finds are not included.
int ArchiveSet_GetOpenCount() {
  CriticalSectionGuard guard(Archive_Lock());
  return g_streams.openCount;
}
