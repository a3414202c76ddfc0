/*
 * Sends file access through one replaceable table of stream functions and builds read handles,
 * memory streams and path helpers on top of it. The table is a default set chosen by the archive
 * flag, or one the program installed; a narrow table is reached through adapters that convert the
 * text. A read handle remembers the stream its table opened and is closed through the table
 * current at that time, so a table should be changed only while no stream is open. On the main
 * thread with asynchronous loading on, opens and reads are queued to workers, and the next use of
 * the handle first waits for them. Otherwise they run at once.
 */
#include "Files/File.h"

#include <cstring>
#include <cwchar>

#include "Core/ASyncLoad.h"
#include "Files/ArchiveStream.h"
#include "Text/Char.h"
#include "Core/Handle.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Core/ScratchBuffer.h"
#include "Windows/FileWin.h"
#include "Windows/LibraryWin.h"

namespace {

// The default set of each state of the archive use flag, off and on.
constexpr const StreamFunctionTable* kDefaultSets[2] = {&PlatformStream_Functions, &ArchiveSet_Functions};

constexpr size_t kAdapterBytes = 1536;
constexpr size_t kDirectoryBytes = 3072;
constexpr size_t kComponentUnits = 1535;
constexpr size_t kASyncPathBytes = 2048;
constexpr int kFileHandleDataSize = 112;

// The header comes first because the handle callbacks receive a HandleHeader pointer and cast it
// to this type. Reads go through `functions` with `word`, while `tableStream` is what gets closed
// when the handle ends; 0 there means nothing was opened.
struct FileHandleEntry {
  HandleHeader header;
  int32_t kind;
  StreamFunctionSet functions;
  FileStreamId word;
  FileStreamId tableStream;
};
// The handle manager is given kFileHandleDataSize as the entry size, so a field added to the entry
// must still fit or it would run past its storage.
static_assert(sizeof(FileHandleEntry) <= kFileHandleDataSize);

struct FileState {
  // The current table: a default set or `installed`. Set at load time, so
  // that files open before the library starts.
  const StreamFunctionTable* table;
  // Held by value, so the table passed in by the program need not outlive the call that installs
  // it.
  StreamFunctionTable installed;  // the program's table, or the adapters over its narrow one
  int32_t useArchive;
  StreamFunctionTableA narrow;  // the program's narrow table behind the adapters
  int32_t initialised;
};
// The starting table and useArchive must agree. If they did not, the table would look like the
// program's own, and Archive_SetUseArchive would not move it.
FileState g_file = {kDefaultSets[1], {}, 1, {}, 0};

const StreamFunctionTable* DefaultSet() { return kDefaultSets[g_file.useArchive ? 1 : 0]; }

// A table is nothing but its slots.
static_assert(sizeof(StreamFunctionTable) == 14 * sizeof(void (*)()));
// Compares contents rather than addresses, so a program that installs a copy of the current
// default set still counts as using the default. The byte comparison works because the table has
// no padding, which the assertion above guarantees.
bool SameSlots(const StreamFunctionTable& a, const StreamFunctionTable& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool ToNarrow(const wchar_t* source, char* destination, size_t bytes) {
  return CharCode_ConvertWhole(source, CharCode_GetWideFormat(), destination, bytes, CharCode_GetNarrowFormat());
}
bool ToWide(const char* source, wchar_t* destination, size_t bytes) {
  return CharCode_ConvertWhole(source, CharCode_GetNarrowFormat(), destination, bytes, CharCode_GetWideFormat());
}

// A narrow path argument in the wide code: on the stack when it is short.
class WidePath {
 public:
  // `path` must not be null. One wide unit per narrow byte is enough, since a multi-byte character
  // does not need more UTF-16 units than it has bytes. The pointer from get() lives only as long
  // as this object.
  explicit WidePath(const char* path) : buffer_(std::strlen(path) + 16, __FILE__, __LINE__) {
    converted_ = buffer_.data() && ToWide(path, buffer_.data(), buffer_.size() * sizeof(wchar_t));
  }
  // Null when the path could not be converted.
  const wchar_t* get() const { return converted_ ? buffer_.data() : nullptr; }

 private:
  ScratchBuffer<wchar_t, 512> buffer_;
  bool converted_;
};

// Adapters from the wide table slots to a program's narrow table.
FileStreamId NarrowOpen(const wchar_t* path, int cacheFlag, int blockFlag, int asynchronous) {
  // A path that cannot be converted or does not fit these bytes fails here as an ordinary open
  // failure, and the program's function is not called.
  char narrow[kAdapterBytes];
  return ToNarrow(path, narrow, sizeof narrow) ? g_file.narrow.Open(narrow, cacheFlag, blockFlag, asynchronous) : 0;
}
int NarrowChDir(const wchar_t* path) {
  char narrow[kAdapterBytes];
  return ToNarrow(path, narrow, sizeof narrow) ? g_file.narrow.ChDir(narrow) : -1;
}
int NarrowGetDirS(wchar_t* buffer, size_t bytes) {
  char narrow[kAdapterBytes];
  // A narrow table may leave GetDirS empty; GetDir is then called with no size, so it relies on
  // this buffer being large enough. Any nonzero result is handed back unchanged.
  const int result =
      g_file.narrow.GetDirS ? g_file.narrow.GetDirS(narrow, sizeof narrow) : g_file.narrow.GetDir(narrow);
  if (result != 0) return result;
  return ToWide(narrow, buffer, bytes) ? 0 : -1;
}
// GetDir carries no size, so the caller's buffer must hold at least PlatformStream_DirBytes bytes.
int NarrowGetDir(wchar_t* buffer) { return NarrowGetDirS(buffer, PlatformStream_DirBytes); }
// A narrow table has no slot for it: the program's streams are its own files.
int NarrowInArchive(FileStreamId) { return 0; }
FileFindId NarrowFindFirst(const wchar_t* pattern, FileFindData* findData) {
  char narrow[kAdapterBytes];
  if (!ToNarrow(pattern, narrow, sizeof narrow)) return -1;
  FileFindDataA found;
  // The program always gets a real record to fill, even when the caller passed none; it is
  // converted only after a successful find, because a failed one may leave it unset.
  const FileFindId find = g_file.narrow.FindFirst(narrow, &found);
  if (find != -1 && findData) File_FindDataAToW(&found, findData);
  return find;
}
int NarrowFindNext(FileFindId find, FileFindData* findData) {
  FileFindDataA found;
  const int result = g_file.narrow.FindNext(find, &found);
  if (result != -1 && findData) File_FindDataAToW(&found, findData);
  return result;
}

// The file set: every call goes to the current table.
constexpr StreamFunctionSet kFileSet = {FileStream_Tell, FileStream_Seek,      FileStream_Read,
                                        FileStream_Eof,  FileStream_IdleCheck, FileStream_Close};

MemoryStream* MemoryOf(FileStreamId word) { return reinterpret_cast<MemoryStream*>(word); }
int64_t MemoryTell(FileStreamId word) { return MemoryOf(word)->position; }
// Origins 0, 1 and 2 count from the start, the current position and the end. Another origin
// rewinds to the start and still reports success. Each seek clears the end flag, so a stream that
// had ended can be read again.
int MemorySeek(FileStreamId word, int64_t offset, int origin) {
  MemoryStream* m = MemoryOf(word);
  if (origin < 0 || origin > 2) {
    m->position = 0;
  } else {
    const int64_t base = origin == 0 ? 0 : origin == 1 ? m->position : m->size;
    m->position = static_cast<uint32_t>(File_ClampPosition(base, offset, m->size));
  }
  m->endFlag = 0;
  return 0;
}
// Whole elements only, as the disk streams: fewer bytes than one element
// left reads nothing and ends the stream.
size_t MemoryRead(void* buffer, size_t size, size_t count, FileStreamId word) {
  MemoryStream* m = MemoryOf(word);
  // Checked before the zero-size test, so even an empty read at the end raises the end flag, while
  // an empty read elsewhere leaves the flag as it was.
  if (m->position >= m->size) {
    m->endFlag = 1;
    return 0;
  }
  if (size == 0 || count == 0) return 0;
  const uint32_t remaining = m->size - m->position;
  if (uint64_t{size} * count > remaining) {
    // With 10 bytes left, a request for 3 elements of 4 bytes needs 12, so count becomes 10 / 4 =
    // 2 and 8 bytes are copied. The next such read finds 2 bytes, gets count 0 and raises the end
    // flag without moving the position.
    count = remaining / size;
    if (count == 0) {
      m->endFlag = 1;
      return 0;
    }
  }
  std::memcpy(buffer, static_cast<const unsigned char*>(m->data) + m->position, size * count);
  m->position += static_cast<uint32_t>(size * count);
  // A read that delivers something leaves the flag clear even when it takes the last byte or was
  // cut short; the end shows only on the following read.
  m->endFlag = 0;
  return count;
}
int MemoryEof(FileStreamId word) { return MemoryOf(word)->endFlag; }
int MemoryIdleCheck(FileStreamId) { return 1; }
int MemoryClose(FileStreamId word) { return File_FreeMemoryStream(MemoryOf(word)); }
constexpr StreamFunctionSet kMemorySet = {MemoryTell, MemorySeek, MemoryRead, MemoryEof, MemoryIdleCheck, MemoryClose};

// Path text of either width: characters may span two units.
int CharUnits(const wchar_t* p) { return p[0] >= 0xD800 && p[0] <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF ? 2 : 1; }
// The ranges are the lead bytes of Shift-JIS. A lead byte directly before the terminator counts as
// one unit, so a walk over the text cannot step past its end.
int CharUnits(const char* p) {
  const auto lead = static_cast<unsigned char>(p[0]);
  return ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) && p[1] ? 2 : 1;
}
template <typename Unit>
size_t Length(const Unit* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// A result built in the caller's buffer; it refuses what does not fit.
template <typename Unit>
class PathBuilder {
 public:
  PathBuilder(Unit* out, size_t units) : out_(out), units_(units) {}
  bool ok() const { return ok_; }
  size_t length() const { return length_; }
  // By whole characters: a double-byte character may end in a backslash byte.
  bool EndsWithSeparator() const {
    // `last` ends up at the start of the final character. In an empty result it equals length_,
    // which the range test below turns into false.
    size_t last = length_;
    for (size_t i = 0; i < length_; i += CharUnits(out_ + i)) last = i;
    return last < length_ && out_[last] == '\\';
  }
  // Appends n units, with "/" written as a backslash unless kept verbatim.
  void Put(const Unit* text, size_t n, bool verbatim = false) {
    // The extra unit keeps room for the terminator: 260 units take at most 259 characters. A
    // refusal sticks, so later pieces are dropped too and Finish reports the failure instead of a
    // path with a gap in it.
    if (!ok_ || length_ + n + 1 > units_) {
      ok_ = false;
      return;
    }
    for (size_t i = 0; i < n; ++i) out_[length_++] = text[i] == '/' && !verbatim ? '\\' : text[i];
  }
  void Fail() { ok_ = false; }
  void PutSeparator() {
    static constexpr Unit kSeparator[] = {'\\'};
    Put(kSeparator, 1);
  }
  // ".." : the last component goes with the separator before it; a drive stays.
  void DropLast() {
    size_t lastSeparator = length_;
    for (size_t i = 0; i < length_; i += CharUnits(out_ + i))
      if (out_[i] == '\\') lastSeparator = i;
    // `start` is where the last component begins. If nothing follows the separator, or the text
    // ends in a drive colon, there is nothing to remove, so extra ".." parts cannot climb above
    // "C:".
    const size_t start = lastSeparator == length_ ? 0 : lastSeparator + 1;
    if (start == length_ || out_[length_ - 1] == ':') return;
    // From "C:\data" the last separator is at 2, so "C:" remains. A lone component without a
    // separator leaves an empty result.
    length_ = lastSeparator == length_ ? 0 : lastSeparator;
  }
  int Finish() {
    if (units_ == 0) return -1;
    // On failure the output becomes an empty string, so the caller does not see a half-built path.
    out_[ok_ ? length_ : 0] = 0;
    return ok_ ? 0 : -1;
  }

 private:
  Unit* out_;
  size_t units_;
  size_t length_ = 0;
  bool ok_ = true;
};

// Length of a leading drive ("C:", the colon included), or 0.
template <typename Unit>
size_t DriveLength(const Unit* path) {
  // Letters, digits and double-byte characters may all precede the colon, so a name longer than
  // one letter is accepted as well: "C:\a" gives 2 and "disc:\a" gives 5. A separator before the
  // colon ends the scan with 0.
  size_t i = 0;
  for (;;) {
    const Unit u = path[i];
    const bool alphanumeric = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    if (alphanumeric) {
      ++i;
    } else if (CharUnits(path + i) == 2) {
      i += 2;
    } else {
      break;
    }
  }
  return i > 0 && path[i] == ':' ? i + 1 : 0;
}

template <typename Unit>
int ConvertFullPath(const Unit* path, Unit* out, size_t outBytes, const Unit* base) {
  // Four kinds of start are told apart: a double separator, a drive, a single separator, which
  // borrows the first two units of the base, and a relative path, which borrows the whole base.
  // With base "C:\data\" the path "../img/./a.png" starts from "C:\data", drops to "C:", grows to
  // "C:\img", skips "." and ends as "C:\img\a.png".
  PathBuilder<Unit> result(out, outBytes / sizeof(Unit));
  if (!path) {
    // Without a path the base itself is the answer, copied as it stands with its slashes
    // unchanged.
    result.Put(base, Length(base), true);
    return result.Finish();
  }
  const Unit* rest = path;
  // This test must come before the single-separator case, which would otherwise take the first two
  // units of the base for a network path.
  if (File_IsPathSeparator(path[0]) && path[1] == path[0]) {
    static constexpr Unit kRoot[] = {'\\', '\\'};
    result.Put(kRoot, 2);
    rest = path + 2;
  } else if (size_t drive = DriveLength(path)) {
    result.Put(path, drive);
    rest = path + drive;
    if (File_IsPathSeparator(*rest)) ++rest;
  } else if (File_IsPathSeparator(path[0])) {
    result.Put(base, Length(base) < 2 ? Length(base) : 2);
    rest = path + 1;
  } else {
    size_t length = Length(base);
    if (length && File_IsPathSeparator(base[length - 1])) --length;
    result.Put(base, length);
  }
  while (*rest) {
    const Unit* start = rest;
    while (*rest && !File_IsPathSeparator(*rest)) rest += CharUnits(rest);
    const auto n = static_cast<size_t>(rest - start);
    if (*rest) ++rest;
    // The failure is permanent, even if a later ".." would have removed the overlong component.
    if (n > kComponentUnits) result.Fail();
    if (n == 0 || (n == 1 && start[0] == '.')) continue;
    if (n == 2 && start[0] == '.' && start[1] == '.') {
      result.DropLast();
      continue;
    }
    // No separator is put before the first component of an empty result, so a relative path with
    // an empty base stays relative. After a bare drive one is added, turning "C:" and "a" into
    // "C:\a".
    if (result.length() && !result.EndsWithSeparator()) result.PutSeparator();
    result.Put(start, n);
  }
  return result.Finish();
}

// Copies n units within `bytes`, cut to fit; the output may be null.
void CopyUnits(wchar_t* destination, size_t bytes, const wchar_t* source, size_t n) {
  if (!destination || bytes < sizeof(wchar_t)) return;
  // Room is counted in units less the terminator, so 256 bytes hold 127 characters of two bytes
  // each.
  const size_t room = bytes / sizeof(wchar_t) - 1;
  if (n > room) n = room;
  std::memcpy(destination, source, n * sizeof(wchar_t));
  destination[n] = 0;
}

// The name part of a path: after the last "/", ":" or backslash.
const wchar_t* NameOf(const wchar_t* path) {
  const wchar_t* name = path;
  for (const wchar_t* p = path; *p; p += CharUnits(p))
    if (*p == L'/' || *p == L':' || *p == L'\\') name = p + 1;
  return name;
}

template <typename From, typename To, typename Convert>
int ConvertFindData(const From* source, To* destination, Convert convert) {
  convert(source->name, destination->name, sizeof destination->name);
  destination->isDirectory = source->isDirectory;
  destination->size = source->size;
  destination->creationTime = source->creationTime;
  destination->lastWriteTime = source->lastWriteTime;
  return 0;
}

int File_TerminateHandle(HandleHeader* header) {
  auto* entry = reinterpret_cast<FileHandleEntry*>(header);
  // A handle whose open failed has no stream, hence the test. The stream is closed here rather
  // than by the code that deletes the handle, so each way of deleting it releases the file.
  if (entry->tableStream) g_file.table->Close(entry->tableStream);
  entry->tableStream = 0;
  return 0;
}

void File_DumpHandle(HandleHeader* header) {
  auto* entry = reinterpret_cast<FileHandleEntry*>(header);
  const StreamFunctionSet& f = entry->functions;
  // The size is found by seeking to the end, so the position is saved first and restored
  // afterwards; otherwise dumping a handle would disturb the program's next read.
  const int64_t position = f.Tell(entry->word);
  f.Seek(entry->word, 0, 2);
  const int64_t size = f.Tell(entry->word);
  f.Seek(entry->word, position, 0);
  Log_FormatUTF16(L"Handle:0x%08x Type:Normal    FileSize:%lld CurrentPos:%lld", header->handle, size, position);
}

// Only the main thread queues: a loader thread that opens or reads a file
// needs the bytes now, and waiting for another loader could wait for ever
// while it is the one loader allowed to run.
bool QueueLoads() { return ASyncLoad_GetUseFlag() && ASyncLoad_IsMainThread(); }

// The handle's entry once its pending loads are done, or null when it is not
// valid (a failed asynchronous open deletes it).
FileHandleEntry* CompletedEntry(int handle) {
  // Completing the item directly spares this thread from waiting for its turn in the queue. The
  // entry is looked up only after the wait, because a pointer taken earlier could belong to a
  // handle that a failed open has since deleted.
  const int item = Handle_GetPendingLoadItem(handle);
  if (item >= 0) ASyncLoad_CompleteItemNow(item);
  // Also covers an item this thread cannot complete itself.
  Handle_WaitASyncLoad(handle);
  return Handle_GetEntry<FileHandleEntry>(handle);
}

// The argument's type picks the overload and so the stored width. A worker must take its
// parameters back with the matching getters in the same order, beginning with the handle that
// QueueLoad puts first.
void PutParameter(void* area, int* offset, int32_t value) { ASyncLoad_PutInt(area, offset, value); }
void PutParameter(void* area, int* offset, int64_t value) { ASyncLoad_PutInt64(area, offset, value); }
void PutParameter(void* area, int* offset, const wchar_t* text) { ASyncLoad_PutString(area, offset, text); }

// Queues `work` with the handle and `values` as its parameters. The load is
// counted before queueing: it may finish before this returns.
template <typename... Values>
int QueueLoad(int handle, ASyncLoadFunction work, const Values&... values) {
  return ASyncLoad_QueueHandleLoad(handle, work, [&](void* area, int* offset) {
    PutParameter(area, offset, int32_t{handle});
    (PutParameter(area, offset, values), ...);
  });
}

int File_OpenStream(int handle, const wchar_t* path, int asynchronousRead, int fromWorker) {
  // The worker is the handle's pending load itself.
  FileHandleEntry* entry = fromWorker ? Handle_GetEntry<FileHandleEntry>(handle) : CompletedEntry(handle);
  if (!entry || entry->kind != 0) return -1;
  // Opening goes to the current table, and kFileSet later goes to the current table as well; the
  // entry does not record which table made the stream.
  const FileStreamId stream = g_file.table->Open(path, 0, 1, asynchronousRead != 0);
  if (!stream) return -1;
  entry->functions = kFileSet;
  entry->word = stream;
  entry->tableStream = stream;
  return 0;
}

void File_OpenWorker(ASyncLoadItem* item) {
  int offset = 0;
  const int handle = ASyncLoad_GetInt(item->parameters, &offset);
  const wchar_t* path = ASyncLoad_GetString(item->parameters, &offset);
  const int asynchronousRead = ASyncLoad_GetInt(item->parameters, &offset);
  const int result = File_OpenStream(handle, path, asynchronousRead, 1);
  // The result is stored before the load count drops, because from then on a waiting thread may go
  // on, and in the failing case the handle is deleted.
  Handle_GetHeader(handle)->loadResult = result;
  if (result != 0) {
    Handle_DecASyncLoadCountAndDelete(handle);
  } else {
    Handle_DecASyncLoadCount(handle);
  }
}

void File_ReadWorker(ASyncLoadItem* item) {
  int offset = 0;
  const int handle = ASyncLoad_GetInt(item->parameters, &offset);
  void* buffer = reinterpret_cast<void*>(static_cast<uintptr_t>(ASyncLoad_GetInt64(item->parameters, &offset)));
  const auto size = static_cast<size_t>(ASyncLoad_GetInt64(item->parameters, &offset));
  auto* entry = Handle_GetEntry<FileHandleEntry>(handle);
  // Elements of one byte make the count returned by Read a byte count. It is kept in the handle,
  // as File_Read has already returned by then.
  entry->header.loadResult = static_cast<int32_t>(entry->functions.Read(buffer, 1, size, entry->word));
  Handle_DecASyncLoadCount(handle);
}

}  // namespace

int File_SetStreamFunctionsW(const StreamFunctionTable* table) {
  if (!table) {
    g_file.table = DefaultSet();
    return 0;
  }
  g_file.installed = *table;
  g_file.table = &g_file.installed;
  return 0;
}

int File_SetStreamFunctions(const StreamFunctionTableA* table) {
  if (!table) return File_SetStreamFunctionsW(nullptr);
  g_file.narrow = *table;
  // The order must match the slots of StreamFunctionTable. Only the calls that carry text or find
  // data need adapters; the others take the program's functions directly. The narrow copy above
  // must be in place first, since the adapters call through it.
  g_file.installed = {NarrowOpen,    table->Close,    table->Tell,    table->Seek,     table->Read,
                      table->Eof,    table->IdleCheck, NarrowInArchive, NarrowChDir,  NarrowGetDir,
                      NarrowGetDirS, NarrowFindFirst, NarrowFindNext, table->FindClose};
  g_file.table = &g_file.installed;
  return 0;
}

int File_IsDefaultStreamFunctions() { return SameSlots(*g_file.table, *DefaultSet()) ? 1 : 0; }

const StreamFunctionTable* File_GetStreamFunctionTable() { return g_file.table; }

int Archive_SetUseArchive(int on) {
  const int32_t flag = on ? 1 : 0;
  if (flag == g_file.useArchive) return 0;
  // Asked before the flag changes, because the default set it compares with depends on that flag.
  // A program's own table stays installed, and the new flag takes effect once that table is
  // removed.
  const bool wasDefault = File_IsDefaultStreamFunctions();
  g_file.useArchive = flag;
  if (wasDefault) g_file.table = DefaultSet();
  return 0;
}

FileStreamId FileStream_Open(const wchar_t* path, int cacheFlag, int blockFlag, int asynchronous) {
  return g_file.table->Open(path, cacheFlag, blockFlag, asynchronous);
}
int FileStream_Close(FileStreamId stream) { return g_file.table->Close(stream); }
int64_t FileStream_Tell(FileStreamId stream) { return g_file.table->Tell(stream); }
int FileStream_Seek(FileStreamId stream, int64_t offset, int origin) {
  return g_file.table->Seek(stream, offset, origin);
}
size_t FileStream_Read(void* buffer, size_t size, size_t count, FileStreamId stream) {
  return g_file.table->Read(buffer, size, count, stream);
}
int FileStream_Eof(FileStreamId stream) { return g_file.table->Eof(stream); }
int FileStream_IdleCheck(FileStreamId stream) { return g_file.table->IdleCheck(stream); }
int FileStream_InArchive(FileStreamId stream) { return g_file.table->InArchive(stream); }
int FileStream_SetCurrentDir(const wchar_t* path) { return g_file.table->ChDir(path); }

int FileStream_GetCurrentDir(wchar_t* buffer, size_t bytes) {
  if (g_file.table->GetDirS) return g_file.table->GetDirS(buffer, bytes);
  // Tables without GetDirS write without knowing the size, so the text goes to a local buffer
  // first and is copied only if it fits with its terminator; otherwise the result is -1 and the
  // caller's buffer is untouched.
  wchar_t local[kDirectoryBytes / sizeof(wchar_t)];
  const int result = g_file.table->GetDir(local);
  if (result != 0) return result;
  const size_t units = std::wcslen(local) + 1;
  if (units * sizeof(wchar_t) > bytes) return -1;
  std::memcpy(buffer, local, units * sizeof(wchar_t));
  return 0;
}

FileFindId FileStream_FindFirstA(const char* pattern, FileFindDataA* findData) {
  wchar_t wide[kDirectoryBytes / sizeof(wchar_t)];
  if (!ToWide(pattern, wide, sizeof wide)) return -1;
  FileFindData found;
  const FileFindId find = g_file.table->FindFirst(wide, &found);
  if (find != -1 && findData) File_FindDataWToA(&found, findData);
  return find;
}

int FileStream_FindClose(FileFindId find) { return g_file.table->FindClose(find); }

const StreamFunctionSet* File_GetFileStreamFunctions() { return &kFileSet; }
const StreamFunctionSet* File_GetMemoryStreamFunctions() { return &kMemorySet; }

// The bytes are borrowed, not copied: they must outlive the stream, and closing it frees only the
// stream record. Zeroed memory gives the starting position 0 and a clear end flag.
MemoryStream* File_CreateMemoryStream(const void* bytes, uint32_t size) {
  auto* stream = static_cast<MemoryStream*>(Memory_AllocZero(sizeof(MemoryStream), __FILE__, __LINE__));
  if (!stream) return nullptr;
  stream->data = bytes;
  stream->size = size;
  return stream;
}

int File_FreeMemoryStream(MemoryStream* stream) {
  Memory_Free(stream);
  return 0;
}

int File_Initialize() {
  // A second call fails rather than setting up the handle type again; File_OpenRead tests the flag
  // itself before calling here.
  if (g_file.initialised) return -1;
  Log_AddUTF16(L"ファイルアクセス処理の初期化...");
  const HandleTypeInfo* info = Handle_GetTypeInfo(HandleType_File);
  if (HandleManager_Initialize(HandleType_File, kFileHandleDataSize, info->maximum, nullptr, File_TerminateHandle,
                               File_DumpHandle, info->name) != 0)
    return -1;
  g_file.initialised = 1;
  Log_AddUTF16(L"成功\n");
  return 0;
}

int File_Terminate() {
  if (!g_file.initialised) return -1;
  HandleManager_Terminate(HandleType_File);
  g_file.initialised = 0;
  return 0;
}

// Returns 0, not -1, on failure. When the open is queued, a nonzero handle means only that the
// request was accepted: if the worker then fails, it deletes the handle and the next File_Read on
// it returns -1.
int File_OpenRead(const char* path, int asynchronousRead) {
  WidePath wide(path);
  if (!wide.get()) return 0;
  if (!g_file.initialised && File_Initialize() != 0) return 0;
  const int handle = Handle_Create(HandleType_File, 0, -1);
  if (handle < 0) return 0;
  int result = -1;
  if (QueueLoads()) {
    // Absolute now: the current directory may change before a loader opens it.
    wchar_t full[kASyncPathBytes / sizeof(wchar_t)];
    if (File_ConvertFullPath(wide.get(), full, sizeof full, nullptr) == 0)
      result = QueueLoad(handle, File_OpenWorker, static_cast<const wchar_t*>(full), int32_t{asynchronousRead});
  } else {
    result = File_OpenStream(handle, wide.get(), asynchronousRead, 0);
  }
  if (result != 0) {
    // Reached when the path is too long for the queue's buffer, queueing fails or the direct open
    // fails; the handle was created beforehand and would otherwise stay in use.
    Handle_Delete(handle);
    return 0;
  }
  return handle;
}

int64_t File_GetSizeByName(const char* path) {
  WidePath wide(path);
  if (!wide.get()) return -1;
  const FileStreamId stream = g_file.table->Open(wide.get(), 0, 1, 0);
  if (!stream) return -1;
  g_file.table->Seek(stream, 0, 2);
  const int64_t size = g_file.table->Tell(stream);
  g_file.table->Close(stream);
  return size;
}

// Earlier loads on the handle finish first, so successive reads keep their order. A queued read
// returns 0 at once instead of a byte count, and `buffer` must stay valid until the load has
// finished. A direct read returns the bytes read.
int64_t File_Read(void* buffer, size_t size, int handle) {
  FileHandleEntry* entry = CompletedEntry(handle);
  if (!entry) return -1;
  // A full queue reads at once rather than fail.
  if (QueueLoads() && QueueLoad(handle, File_ReadWorker, static_cast<int64_t>(reinterpret_cast<uintptr_t>(buffer)),
                                static_cast<int64_t>(size)) == 0)
    return 0;
  return static_cast<int64_t>(entry->functions.Read(buffer, 1, size, entry->word));
}

int File_ConvertFullPath(const wchar_t* path, wchar_t* out, size_t outBytes, const wchar_t* base) {
  wchar_t current[kDirectoryBytes / sizeof(wchar_t)];
  if (!base) {
    // If the current directory cannot be had, an empty base is used, and a relative path is then
    // tidied but stays relative.
    if (FileStream_GetCurrentDir(current, sizeof current) != 0) current[0] = 0;
    base = current;
  }
  return ConvertFullPath(path, out, outBytes, base);
}

int File_ConvertFullPathA(const char* path, char* out, size_t outBytes, const char* base) {
  char current[kDirectoryBytes];
  if (!base) {
    wchar_t wide[kDirectoryBytes / sizeof(wchar_t)];
    if (FileStream_GetCurrentDir(wide, sizeof wide) != 0 || !ToNarrow(wide, current, sizeof current)) current[0] = 0;
    base = current;
  }
  return ConvertFullPath(path, out, outBytes, base);
}

int File_SplitPathW(const wchar_t* path, wchar_t* nameOut, size_t nameBytes, wchar_t* directoryOut,
                    size_t directoryBytes) {
  const wchar_t* name = NameOf(path);
  CopyUnits(nameOut, nameBytes, name, std::wcslen(name));
  // The separator itself belongs to neither part: "C:\dir\a.txt" gives "a.txt" and "C:\dir". A
  // path without a separator gives an empty directory.
  CopyUnits(directoryOut, directoryBytes, path, name == path ? 0 : static_cast<size_t>(name - 1 - path));
  return 0;
}

int File_SplitExtensionW(const wchar_t* path, wchar_t* baseOut, size_t baseBytes, wchar_t* extensionOut,
                         size_t extensionBytes) {
  constexpr size_t kPartBytes = 256;
  const wchar_t* name = NameOf(path);
  // The search starts at the name, so a dot in a directory is not taken for an extension. The last
  // dot wins: "a.tar.gz" splits into "a.tar" and "gz".
  const wchar_t* dot = nullptr;
  for (const wchar_t* p = name; *p; p += CharUnits(p))
    if (*p == L'.') dot = p;
  const size_t length = std::wcslen(name);
  const size_t baseLength = dot ? static_cast<size_t>(dot - name) : length;
  // Each part is held to 256 bytes even if the caller's buffer is larger, and longer text is cut.
  // Without a dot the extension source points at the terminator with length 0, giving an empty
  // string.
  CopyUnits(baseOut, baseBytes < kPartBytes ? baseBytes : kPartBytes, name, baseLength);
  CopyUnits(extensionOut, extensionBytes < kPartBytes ? extensionBytes : kPartBytes, dot ? dot + 1 : name + length,
            dot ? length - baseLength - 1 : 0);
  return 0;
}

int File_FindDataAToW(const FileFindDataA* source, FileFindData* destination) {
  return ConvertFindData(source, destination, [](const char* from, wchar_t* to, size_t bytes) {
    CharCode_ConvertString(from, -1, CharCode_GetNarrowFormat(), to, bytes, CharCode_GetWideFormat());
  });
}

int File_FindDataWToA(const FileFindData* source, FileFindDataA* destination) {
  return ConvertFindData(source, destination, [](const wchar_t* from, char* to, size_t bytes) {
    CharCode_ConvertString(from, -1, CharCode_GetWideFormat(), to, bytes, CharCode_GetNarrowFormat());
  });
}
