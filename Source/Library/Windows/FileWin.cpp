// Files on disk through the loaded entry points.
#include "Windows/FileWin.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "Files/File.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Windows/MemoryWin.h"
#include "Windows/WinAPI.h"

namespace {

constexpr uint32_t kCacheBytes = 0x20000;
// A caching thread that gets no request for this many milliseconds tops up its cache.
constexpr DWORD kCacheFillPause = 100;
constexpr DWORD kTempPathUnits = 1536;
enum ThreadCommand : int32_t { kCommandOpen = 0, kCommandRead = 2, kCommandSeek = 3, kCommandEnd = 4 };

PlatformStream* StreamOf(FileStreamId stream) { return reinterpret_cast<PlatformStream*>(stream); }

HANDLE OpenForReading(const wchar_t* path) {
  HANDLE file =
      WinAPI_CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Failure becomes null here, so callers can test the handle like a pointer.
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

bool GetSize(HANDLE file, uint64_t* size) {
  WinAPIFunctions& t = WinAPI_Table();
  DWORD high = 0;
  DWORD low = t.GetFileSizeFunc(file, &high);
  // 0xFFFFFFFF is also a valid low half, as for a file of 4294967295 bytes, so the last error has
  // to tell a failure from a size.
  if (low == INVALID_FILE_SIZE && t.GetLastErrorFunc() != NO_ERROR) return false;
  *size = (uint64_t{high} << 32) | low;
  return true;
}

uint32_t ReadBytes(HANDLE file, void* destination, uint32_t bytes) {
  DWORD read = 0;
  if (!WinAPI_Table().ReadFileFunc(file, destination, bytes, &read, nullptr)) return 0;
  return read;
}

// The file-access thread's side of a read: the cache first when the read
// starts where it does, then the file.
void ServeRead(PlatformStream* s) {
  auto* destination = static_cast<unsigned char*>(s->readDestination);
  uint64_t position = s->readPosition;
  uint32_t wanted = s->readLength;
  uint32_t delivered = 0;
  if (s->cache && position == s->cachePosition) {
    // With 100 bytes wanted and 60 cached, 60 are copied here and 40 are left for the file. What
    // remains in the cache moves to the front, so that its first byte again matches cachePosition.
    const auto taken = static_cast<uint32_t>(std::min<uint64_t>(wanted, s->cachedBytes));
    std::memcpy(destination, s->cache, taken);
    destination += taken;
    position += taken;
    wanted -= taken;
    delivered = taken;
    s->cachePosition += taken;
    s->cachedBytes -= taken;
    std::memmove(s->cache, s->cache + taken, static_cast<size_t>(s->cachedBytes));
  }
  if (wanted > 0) {
    uint32_t read = 0;
    // The pointer is set before the read because filling the cache moves it ahead of the user's
    // position.
    if (FileWin_SetFilePointer64(s->threadFile, position) == 0) read = ReadBytes(s->threadFile, destination, wanted);
    // The user only asks for bytes the file had at open.
    if (read < wanted) s->ioFailed = 1;
    delivered += read;
    if (s->cache) {
      // Restarts the cache, empty, right behind the bytes just read. A sequential read then begins
      // where the cache does, and the next fill loads from there.
      s->cachePosition = position + read;
      s->cachedBytes = 0;
    }
  }
  s->readLength = delivered;
}

// Loads into the free room behind the cached bytes, from the file position that follows them. With
// 0x8000 bytes cached it asks for 0x18000 more. A failure adds nothing and is not recorded; a
// later read goes to the file and reports its own result.
void FillCache(PlatformStream* s) {
  if (s->cachedBytes >= kCacheBytes) return;
  if (FileWin_SetFilePointer64(s->threadFile, s->cachePosition + s->cachedBytes) != 0) return;
  const auto room = static_cast<uint32_t>(kCacheBytes - s->cachedBytes);
  s->cachedBytes += ReadBytes(s->threadFile, s->cache + s->cachedBytes, room);
}

// Ends the thread after signalling done for the last time.
DWORD FinishThread(PlatformStream* s) {
  // The thread still writes to the stream after this signal. Whoever waits for it must also wait
  // for the thread to exit before releasing the stream.
  WinAPI_Table().SetEventFunc(s->doneEvent);
  s->threadEnded = 1;
  return 0;
}

DWORD WINAPI FileAccessThread(LPVOID parameter) {
  MemoryWin_ResetStackBelowCaller();
  auto* s = static_cast<PlatformStream*>(parameter);
  WinAPIFunctions& t = WinAPI_Table();
  for (;;) {
    // Without a cache there is nothing to do between commands, so the wait has no limit. With one,
    // the timeout is the cue to fill.
    DWORD waited = t.WaitForSingleObjectFunc(s->requestEvent, s->cache ? kCacheFillPause : INFINITE);
    if (waited == WAIT_TIMEOUT) {
      if (s->threadFile) FillCache(s);
      continue;
    }
    // The request event is manual-reset: left signalled, it would run the same command again on
    // the next turn.
    t.ResetEventFunc(s->requestEvent);
    t.ResetEventFunc(s->doneEvent);
    switch (s->command) {
      case kCommandOpen:
        s->threadFile = OpenForReading(s->path);
        if (!s->threadFile) {
          s->openFailed = 1;
          // After a failed open the thread ends by itself, so no end command may be sent to it;
          // FileWin_ReadOpen just waits for its exit.
          return FinishThread(s);
        }
        break;
      case kCommandRead:
        ServeRead(s);
        break;
      case kCommandSeek:
        if (FileWin_SetFilePointer64(s->threadFile, s->seekTarget) != 0) s->ioFailed = 1;
        if (s->cache) {
          // The cached bytes are dropped even when the target lies among them, and the next fill
          // starts at the target.
          s->cachePosition = s->seekTarget;
          s->cachedBytes = 0;
        }
        break;
      case kCommandEnd:
        if (s->threadFile) t.CloseHandleFunc(s->threadFile);
        s->threadFile = nullptr;
        return FinishThread(s);
    }
    t.SetEventFunc(s->doneEvent);
  }
}

void WaitIdle(PlatformStream* s) { WinAPI_Table().WaitForSingleObjectFunc(s->doneEvent, INFINITE); }

// The command fields change only while the thread is idle.
template <class Store>
void HandOver(PlatformStream* s, ThreadCommand command, Store store) {
  WinAPIFunctions& t = WinAPI_Table();
  // Waiting first means that the previous command has finished with its fields, so commands run
  // one at a time and in order.
  WaitIdle(s);
  store();
  s->command = command;
  // Done is cleared before the request is signalled. In the other order a fast thread could finish
  // and signal done first, and this reset would erase that signal and leave the next WaitIdle
  // hanging.
  t.ResetEventFunc(s->doneEvent);
  t.SetEventFunc(s->requestEvent);
}

// Polls until the thread has really exited, because its last done signal comes slightly earlier.
// The pause is in milliseconds; 0 just gives up the time slice.
void WaitThreadEnd(PlatformStream* s, DWORD pause) {
  WinAPIFunctions& t = WinAPI_Table();
  DWORD code = 0;
  while (t.GetExitCodeThreadFunc(s->thread, &code) && code == STILL_ACTIVE) t.SleepFunc(pause);
}

// Copes with a partly built stream, since a null handle is skipped. A thread that was started must
// have exited first: it uses the cache and both events.
void ReleaseThreadParts(PlatformStream* s) {
  WinAPIFunctions& t = WinAPI_Table();
  Memory_Free(s->cache);
  s->cache = nullptr;
  for (void** handle : {&s->thread, &s->requestEvent, &s->doneEvent}) {
    if (*handle) t.CloseHandleFunc(*handle);
    *handle = nullptr;
  }
}

uint64_t ToUint64(const FILETIME& time) { return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime; }

void FillFindData(const WIN32_FIND_DATAW& found, FileFindData* findData) {
  if (!findData) return;
  constexpr size_t kUnits = sizeof findData->name / sizeof findData->name[0];
  // The copy below takes the size of the destination's name, so both arrays must have the same
  // length.
  static_assert(sizeof found.cFileName / sizeof found.cFileName[0] == kUnits);
  std::memcpy(findData->name, found.cFileName, sizeof findData->name);
  findData->name[kUnits - 1] = 0;
  findData->isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
  findData->size = (uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
  FileTime_ToLocalDate(ToUint64(found.ftCreationTime), &findData->creationTime);
  FileTime_ToLocalDate(ToUint64(found.ftLastWriteTime), &findData->lastWriteTime);
}

// Appends text within `units`; false when it does not fit.
bool Append(wchar_t* destination, size_t units, const wchar_t* text) {
  const size_t length = std::wcslen(destination);
  const size_t add = std::wcslen(text);
  // The extra unit is for the NUL. With 10 units and 6 in use, 3 more fit and 4 do not; on false
  // the destination is unchanged.
  if (length + add + 1 > units) return false;
  std::memcpy(destination + length, text, (add + 1) * sizeof(wchar_t));
  return true;
}

int MoveFilePointer(HANDLE file, int64_t offset, DWORD method) {
  WinAPIFunctions& t = WinAPI_Table();
  // The system takes the offset as a signed high half and a low half: -1 becomes high -1 and low
  // 0xFFFFFFFF. The result's low half can equal the failure value for a real position, so the last
  // error decides.
  LONG high = static_cast<LONG>(offset >> 32);
  DWORD low = t.SetFilePointerFunc(file, static_cast<LONG>(offset & 0xFFFFFFFF), &high, method);
  return low == INVALID_SET_FILE_POINTER && t.GetLastErrorFunc() != NO_ERROR ? -1 : 0;
}

FileStreamId PlatformStream_Open(const wchar_t* path, int cacheFlag, int blockFlag, int asynchronous) {
  auto* s = static_cast<PlatformStream*>(Memory_AllocZero(sizeof(PlatformStream), __FILE__, __LINE__));
  if (!s) return 0;
  // Must be set before FileWin_ReadOpen, which derives the thread mode from it. The other fields
  // rely on the zeroed allocation.
  s->asynchronous = asynchronous;
  if (FileWin_ReadOpen(s, path, cacheFlag) != 0) {
    Memory_Free(s);
    return 0;
  }
  return reinterpret_cast<FileStreamId>(s);
}

int PlatformStream_Close(FileStreamId stream) {
  PlatformStream* s = StreamOf(stream);
  if (FileWin_ReadClose(s) != 0) return -1;
  Memory_Free(s);
  return 0;
}

int64_t PlatformStream_Tell(FileStreamId stream) { return static_cast<int64_t>(StreamOf(stream)->position); }

int PlatformStream_Seek(FileStreamId stream, int64_t offset, int origin) {
  PlatformStream* s = StreamOf(stream);
  const auto size = static_cast<int64_t>(s->size);
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = static_cast<int64_t>(s->position); break;
    case 2: base = size; break;
    default: return -1;
  }
  const int64_t target = File_ClampPosition(base, offset, size);
  // In thread mode a success means that the seek was handed over. If the move itself fails, that
  // shows later, in the idle check or the next read.
  if (FileWin_Seek(s, static_cast<uint64_t>(target)) != 0) return -1;
  s->position = static_cast<uint64_t>(target);
  s->endFlag = 0;
  return 0;
}

// Whole elements only: a trailing partial element is left unread. After a
// failed background read it returns 0 until the next seek.
size_t PlatformStream_Read(void* buffer, size_t size, size_t count, FileStreamId stream) {
  PlatformStream* s = StreamOf(stream);
  // The element size is a divisor below, so 0 is turned away first.
  if (size == 0) return 0;
  if (s->threadMode) {
    // The result of the previous command is known only once the thread is idle, so even an
    // asynchronous stream waits here before it starts another read.
    WaitIdle(s);
    if (s->ioFailed) {
      s->endFlag = 1;
      return 0;
    }
  }
  if (s->position >= s->size) {
    s->endFlag = 1;
    return 0;
  }
  const uint64_t remaining = s->size - s->position;
  // With 30 bytes left, ten elements of 4 bytes are cut to seven: 28 bytes are read and 2 stay
  // unread. Cutting the count does not set the end flag; the next read, which finds no whole
  // element, does.
  if (uint64_t{size} * count > remaining) {
    count = static_cast<size_t>(remaining / size);
    if (count == 0) {
      s->endFlag = 1;
      return 0;
    }
  }
  // For an asynchronous stream this is the amount asked for, not yet delivered. The position moves
  // on at once, and the buffer must stay valid until the idle check stops returning 0.
  const size_t bytes = FileWin_Read(buffer, size, count, s);
  s->position += bytes;
  // A short read means the file changed or failed: stop rather than spin.
  if (bytes < size * count) s->endFlag = 1;
  return bytes / size;
}

int PlatformStream_Eof(FileStreamId stream) { return StreamOf(stream)->endFlag ? -1 : 0; }

// 1 idle, 0 busy, -1 idle after a failed background read or seek.
int PlatformStream_IdleCheck(FileStreamId stream) { return FileWin_IdleCheck(StreamOf(stream)); }

int PlatformStream_InArchive(FileStreamId) { return 0; }

FileFindId PlatformStream_FindFirst(const wchar_t* pattern, FileFindData* findData) {
  auto* record = static_cast<PlatformFind*>(Memory_AllocZero(sizeof(PlatformFind), __FILE__, __LINE__));
  if (!record) return -1;
  if (FileWin_FindFirst(record, pattern, findData) != 0) {
    Memory_Free(record);
    return -1;
  }
  // The identifier is the record's address; the caller owns it until PlatformStream_FindClose
  // frees it.
  return reinterpret_cast<FileFindId>(record);
}

int PlatformStream_FindNext(FileFindId find, FileFindData* findData) {
  return FileWin_FindNext(reinterpret_cast<PlatformFind*>(find), findData);
}

int PlatformStream_FindClose(FileFindId find) {
  auto* record = reinterpret_cast<PlatformFind*>(find);
  if (FileWin_FindClose(record) != 0) return -1;
  Memory_Free(record);
  return 0;
}

}  // namespace

int PlatformStream_ChDir(const wchar_t* path) { return FileWin_SetCurrentDir(path); }

int PlatformStream_GetDir(wchar_t* buffer) { return FileWin_GetCurrentDir(buffer, PlatformStream_DirBytes); }

int PlatformStream_GetDirS(wchar_t* buffer, size_t bytes) { return FileWin_GetCurrentDir(buffer, bytes); }

const StreamFunctionTable PlatformStream_Functions = {
    PlatformStream_Open,     PlatformStream_Close,    PlatformStream_Tell,      PlatformStream_Seek,
    PlatformStream_Read,     PlatformStream_Eof,      PlatformStream_IdleCheck, PlatformStream_InArchive,
    PlatformStream_ChDir,    PlatformStream_GetDir,   PlatformStream_GetDirS,   PlatformStream_FindFirst,
    PlatformStream_FindNext, PlatformStream_FindClose,
};

// Opens the file on the calling thread in both modes, so a missing file is reported and the size
// is known before a thread is started. Direct mode keeps that handle. Thread mode closes it,
// creates the optional cache, the events and the thread, and lets the thread open the path for
// itself.
int FileWin_ReadOpen(PlatformStream* s, const wchar_t* path, int cacheFlag) {
  WinAPIFunctions& t = WinAPI_Table();
  s->cacheFlag = cacheFlag;
  s->threadMode = cacheFlag || s->asynchronous;
  // The thread opens the path itself later: it must fit whole.
  if (s->threadMode && std::wcslen(path) >= sizeof s->path / sizeof s->path[0]) return -1;
  HANDLE file = OpenForReading(path);
  if (!file) return -1;
  if (!GetSize(file, &s->size)) {
    t.CloseHandleFunc(file);
    return -1;
  }
  if (!s->threadMode) {
    s->file = file;
    return 0;
  }
  t.CloseHandleFunc(file);

  if (cacheFlag) {
    s->cache = static_cast<unsigned char*>(Memory_Alloc(kCacheBytes, __FILE__, __LINE__));
    if (!s->cache) {
      Log_AddUTF16(L"ファイル読み込みキャッシュ用メモリの確保に失敗しました\n");
      return -1;
    }
  }
  s->requestEvent = t.CreateEventAFunc(nullptr, TRUE, FALSE, nullptr);
  // Both events are manual-reset. Done starts signalled, because HandOver waits for an idle thread
  // before it gives the first command.
  s->doneEvent = t.CreateEventAFunc(nullptr, TRUE, TRUE, nullptr);
  DWORD threadId = 0;
  if (s->requestEvent && s->doneEvent) s->thread = t.CreateThreadFunc(nullptr, 0, FileAccessThread, s, 0, &threadId);
  // Also reached when an event could not be created, since the thread is then not started.
  if (!s->thread) {
    ReleaseThreadParts(s);
    Log_AddUTF16(L"ファイルアクセス専用スレッドの作成に失敗しました\n");
    return -1;
  }
  s->threadId = threadId;
  t.SetThreadPriorityFunc(s->thread, THREAD_PRIORITY_LOWEST);

  HandOver(s, kCommandOpen, [&] { std::wcscpy(s->path, path); });
  // openFailed is valid only after the thread has answered.
  WaitIdle(s);
  if (s->openFailed) {
    WaitThreadEnd(s, 0);
    ReleaseThreadParts(s);
    Log_AddUTF16(L"ファイルのオープンに失敗しました\n");
    return -1;
  }
  return 0;
}

int FileWin_ReadClose(PlatformStream* s) {
  if (!s->threadMode) return WinAPI_Table().CloseHandleFunc(s->file) ? 0 : -1;
  // Handing over the end command waits for a read still running, so the thread no longer writes
  // into the user's buffer once the close returns.
  HandOver(s, kCommandEnd, [] {});
  WaitIdle(s);
  WaitThreadEnd(s, 1);
  ReleaseThreadParts(s);
  return 0;
}

size_t FileWin_Read(void* buffer, size_t size, size_t count, PlatformStream* s) {
  const size_t bytes = size * count;
  if (!s->threadMode) return ReadBytes(s->file, buffer, static_cast<uint32_t>(bytes));
  HandOver(s, kCommandRead, [&] {
    s->readDestination = buffer;
    // The position is copied because PlatformStream_Read advances the stream's own one while the
    // thread may still be reading.
    s->readPosition = s->position;
    s->readLength = static_cast<uint32_t>(bytes);
  });
  if (s->asynchronous) return bytes;
  WaitIdle(s);
  return s->readLength;
}

int FileWin_Seek(PlatformStream* s, uint64_t position) {
  if (!s->threadMode) return FileWin_SetFilePointer64(s->file, position);
  HandOver(s, kCommandSeek, [&] {
    s->seekTarget = position;
    // Clearing the failure here, while the thread is idle, is what lets reads resume after a seek.
    s->ioFailed = 0;
  });
  return 0;
}

int FileWin_IdleCheck(PlatformStream* s) {
  if (!s->threadMode) return 1;
  // A zero timeout only polls. ioFailed is looked at after done is seen, when the thread no longer
  // changes it.
  if (WinAPI_Table().WaitForSingleObjectFunc(s->doneEvent, 0) != WAIT_OBJECT_0) return 0;
  return s->ioFailed ? -1 : 1;
}

int FileWin_SetFilePointer64(void* file, uint64_t position) {
  return MoveFilePointer(file, static_cast<int64_t>(position), FILE_BEGIN);
}

int FileWin_FindFirst(PlatformFind* record, const wchar_t* pattern, FileFindData* findData) {
  WinAPI_Table();
  WIN32_FIND_DATAW found;
  HANDLE find = WinAPI_FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return -1;
  record->findHandle = find;
  FillFindData(found, findData);
  return 0;
}

int FileWin_FindNext(PlatformFind* record, FileFindData* findData) {
  WinAPI_Table();
  WIN32_FIND_DATAW found;
  if (!WinAPI_FindNextFileW(record->findHandle, &found)) return -1;
  FillFindData(found, findData);
  return 0;
}

int FileWin_FindClose(PlatformFind* record) { return WinAPI_Table().FindCloseFunc(record->findHandle) ? 0 : -1; }

int FileWin_SetCurrentDir(const wchar_t* path) {
  WinAPI_Table();
  return WinAPI_SetCurrentDirectoryW(path) ? 0 : -1;
}

int FileWin_GetCurrentDir(wchar_t* buffer, size_t bytes) {
  WinAPI_Table();
  const auto units = static_cast<DWORD>(bytes / sizeof(wchar_t));
  if (units == 0) return -1;
  const DWORD length = WinAPI_GetCurrentDirectoryW(units, buffer);
  // On success the system returns the length without the NUL, and for a short buffer the size it
  // needs. 1536 units therefore accept at most 1535 characters; a failure leaves an empty string.
  if (length == 0 || length >= units) {
    buffer[0] = 0;
    return -1;
  }
  return 0;
}

void* FileWin_WriteOpen(const wchar_t* path) {
  WinAPI_Table();
  // CREATE_NEW fails on an existing name, so the old file goes first. Its deletion is not checked:
  // a file that could not be removed makes the creation fail.
  WinAPI_DeleteFileW(path);
  HANDLE file = WinAPI_CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

int FileWin_WriteSeek(void* file, int64_t offset, int origin) {
  // Origins other than 1 and 2 count from the beginning.
  const DWORD method = origin == 1 ? FILE_CURRENT : origin == 2 ? FILE_END : FILE_BEGIN;
  return MoveFilePointer(file, offset, method);
}

int FileWin_WriteBytes(void* file, const void* data, size_t bytes, size_t* writtenOut) {
  DWORD written = 0;
  const BOOL ok = WinAPI_Table().WriteFileFunc(file, data, static_cast<DWORD>(bytes), &written, nullptr);
  if (writtenOut) *writtenOut = written;
  return ok && written == bytes ? 0 : -1;
}

int FileWin_WriteClose(void* file) { return WinAPI_Table().CloseHandleFunc(file) ? 0 : -1; }

int FileWin_DeleteFile(const wchar_t* path) {
  WinAPI_Table();
  return WinAPI_DeleteFileW(path) ? 0 : -1;
}

void* FileWin_CreateTempFile(wchar_t* pathOut, size_t pathOutBytes, const wchar_t* extension) {
  WinAPI_Table();
  wchar_t folder[kTempPathUnits + 2];
  DWORD length = WinAPI_GetTempPathW(kTempPathUnits, folder);
  // A result as large as the buffer means that the path did not fit. Anything shorter leaves room
  // for the backslash and NUL added below.
  if (length == 0 || length >= kTempPathUnits) return nullptr;
  if (folder[length - 1] != L'\\') {
    folder[length++] = L'\\';
    folder[length] = 0;
  }
  // The unique-name call creates the file it names.
  wchar_t unique[kTempPathUnits + 16];
  if (!WinAPI_GetTempFileNameW(folder, L"tmp", 0, unique)) return nullptr;
  wchar_t path[kTempPathUnits + 64];
  // With the extension "png", a unique name ending in "tmp1A2B.tmp" becomes one ending in
  // "tmp1A2B.tmp.png".
  const bool named = File_ConvertFullPath(unique, path, sizeof path, nullptr) == 0 &&
                     (!extension || (Append(path, std::size(path), L".") && Append(path, std::size(path), extension)));
  // With an extension the placeholder is not the file handed out: remove it.
  if (!named || extension) WinAPI_DeleteFileW(unique);
  if (!named) return nullptr;
  // Without an extension this replaces the placeholder by an unshared file of the same name.
  void* file = FileWin_WriteOpen(path);
  if (!file) return nullptr;
  if (pathOut) {
    // A cut path would name another file.
    if ((std::wcslen(path) + 1) * sizeof(wchar_t) > pathOutBytes) {
      FileWin_WriteClose(file);
      WinAPI_DeleteFileW(path);
      return nullptr;
    }
    std::wcscpy(pathOut, path);
  }
  return file;
}

void FileTime_ToLocalDate(uint64_t fileTime, DateRecord* date) {
  WinAPIFunctions& t = WinAPI_Table();
  FILETIME universal{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
  FILETIME local;
  SYSTEMTIME system;
  // A time that the system cannot convert gives a date of zeros.
  if (!t.FileTimeToLocalFileTimeFunc(&universal, &local) || !t.FileTimeToSystemTimeFunc(&local, &system)) {
    *date = DateRecord{};
    return;
  }
  *date = DateRecord{system.wYear, system.wMonth, system.wDay, system.wHour, system.wMinute, system.wSecond};
}
