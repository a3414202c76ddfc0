/*
 * Opens keyed archives from disk, from a loaded copy of the file or from the caller's bytes, finds
 * files in them by path or wildcard, and shares opened archives through reference-counted slots.
 * Opening sets the key text, checks the header, then decodes and validates the tables; images in
 * memory may then have their files unkeyed in place. Path lookup tries directory prefixes as
 * archive names and returns a slot with one reference added. A released slot stays open at zero
 * references until Archive_ReleaseIdle frees it. One lock guards the slots, the path cache and the
 * end of a preload, and it is taken again while held.
 */
#include "Files/ArchiveTable.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>

#include "Text/Char.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Windows/FileWin.h"
#include "Windows/SystemWin.h"

namespace {

// The archive object lies inside the slot, so a pointer from Archive_GetSlotArchive is good just
// until FreeSlot runs for that slot.
struct ArchiveTableSlot {
  // Zero does not mean closed: the archive stays open and can be picked up again by path until
  // Archive_ReleaseIdle removes it.
  int32_t references;
  ArchiveObject archive;
  wchar_t path[Archive_SlotPathUnits];
};

// The limit is given in bytes, while the path loops here count wchar_t units.
constexpr size_t kFullPathUnits = Archive_FullPathBytes / sizeof(wchar_t);
constexpr size_t kExtensionUnits = 64;
constexpr wchar_t kDefaultExtension[] = L"DXA";

struct ArchiveState {
  wchar_t extension[kExtensionUnits];
  // The extra byte holds the terminator of a key text of full length.
  char keyString[Archive_MaxKeyTextBytes + 1];
  int32_t keyStringGiven;
  int32_t preferPlain;
  int32_t initialised;
  CriticalSection lock;
  ArchiveTableSlot* slots[Archive_TableSlots];
  int32_t usedSlots;
  // The archive path last found by path resolution and the length of the
  // directory prefix it serves.
  wchar_t cachePath[kFullPathUnits];
  // Zero means nothing is cached. For the archive C:\DATA.DXA the prefix is C:\DATA, 7 units.
  size_t cachePrefixUnits;
  // Just a hint: OpenShared compares the slot's path before using it, so a number whose slot was
  // freed or refilled does no harm.
  int32_t cacheSlot;
};
ArchiveState g_archive;

// Folds a-z alone and leaves other letters as they are, so the result does not depend on the
// locale.
wchar_t UpperAscii(wchar_t u) { return u >= L'a' && u <= L'z' ? static_cast<wchar_t>(u - L'a' + L'A') : u; }
void UpperAsciiInPlace(wchar_t* text) {
  for (; *text; ++text) *text = UpperAscii(*text);
}
// The loop stops at the end of a or at the first difference, and the last comparison decides: "AB"
// against "ABC" ends by comparing the terminator with C and fails.
bool EqualIgnoringAsciiCase(const wchar_t* a, const wchar_t* b) {
  for (; *a && UpperAscii(*a) == UpperAscii(*b); ++a, ++b) {
  }
  return UpperAscii(*a) == UpperAscii(*b);
}

// One character of archive-code-page text; 0 at the terminator or at a broken character.
uint32_t CharAt(const uint8_t* text, CharCodeFormat codePage, int* bytes) {
  const uint32_t code = CharCode_GetChar(text, codePage, bytes);
  // A broken character reads as the end of the text, so the loops built on this stop there instead
  // of stepping by zero or a negative count.
  if (*bytes <= 0) return 0;
  return code;
}

// Bytes before the terminator.
size_t TextBytes(const uint8_t* text, CharCodeFormat codePage) {
  // The result is in bytes, not characters, and leaves out the terminator, so callers that copy
  // the text must provide for that themselves.
  size_t at = 0;
  int bytes;
  while (CharAt(text + at, codePage, &bytes) != 0) at += bytes;
  return at;
}

// Upper-cases a-z, changing only the byte that carries the letter.
void UpperAsciiBytes(uint8_t* text, CharCodeFormat codePage) {
  // In a two-byte encoding "a" is the bytes 61 and 00 in either order; comparing each byte with
  // the code finds the one to change and leaves the zero alone.
  int bytes;
  for (uint32_t code; (code = CharAt(text, codePage, &bytes)) != 0; text += bytes)
    if (code >= 'a' && code <= 'z')
      for (int i = 0; i < bytes; ++i)
        if (text[i] == code) text[i] = static_cast<uint8_t>(code - 'a' + 'A');
}

// The absolute, upper-cased form of a path.
bool AbsoluteUpper(const wchar_t* path, wchar_t* out) {
  // The buffer must hold Archive_FullPathBytes. Slot paths and the path cache are compared in this
  // form, so two spellings of one path meet in the same slot.
  if (File_ConvertFullPath(path, out, Archive_FullPathBytes, nullptr) != 0) return false;
  UpperAsciiInPlace(out);
  return true;
}
bool AbsoluteUpperNarrow(const char* path, wchar_t* out) {
  wchar_t wide[kFullPathUnits];
  return CharCode_ConvertWhole(path, CharCode_GetNarrowFormat(), wide, sizeof wide, CharCode_GetWideFormat()) &&
         AbsoluteUpper(wide, out);
}

// More than a wait: the Archive_CheckPreload call that finds the stream idle also closes it and
// unkeys the image. With no preload pending it returns at once.
void WaitForPreload(ArchiveObject* archive) {
  while (Archive_CheckPreload(archive) != 1) Thread_Sleep(0);
}

bool SetPath(ArchiveObject* archive, const wchar_t* path) {
  // Images in memory may come without a path; the field then stays as Archive_ClearObject left it,
  // empty.
  if (!path) return true;
  const size_t length = std::wcslen(path);
  // A length equal to the limit is refused too, since the terminator needs the last unit.
  if (length >= Archive_ObjectPathUnits) return false;
  std::memcpy(archive->path, path, (length + 1) * sizeof(wchar_t));
  return true;
}

// A null text selects the default key, and a text over the limit is cut rather than refused. The
// text is kept beside the derived key because Archive_DeriveFileKey builds each file's own key
// from it.
void SetKeyText(ArchiveObject* archive, const char* keyText) {
  const char* text = keyText ? keyText : Archive_DefaultKeyString;
  size_t length = std::strlen(text);
  if (length > Archive_MaxKeyTextBytes) length = Archive_MaxKeyTextBytes;
  std::memcpy(archive->keyText, text, length);
  archive->keyText[length] = 0;
  archive->keyTextLength = static_cast<int32_t>(length);
  Archive_DeriveKey(archive->keyText, length, archive->key);
}

void LogRefused(const wchar_t* path) {
  Log_FormatUTF16(L"Archive refused, damaged or not an archive: %s", path ? path : L"(memory)");
}

// Takes the header; fails for anything that is not an archive of this format.
bool TakeHeader(ArchiveObject* archive, const uint8_t* bytes, size_t size, uint64_t archiveSize) {
  // The archive size is passed apart from the byte count, because a file on disk hands over just
  // its header bytes while an image hands over everything.
  if (Archive_ReadHeader(bytes, size, archiveSize, &archive->header) != 0) return false;
  archive->unkeyed = (archive->header.flags & Archive_FlagUnkeyed) ? 1 : 0;
  archive->codePage = Archive_GetNameCodePage(&archive->header);
  return true;
}


// A short read counts as failure. The null key leaves the bytes as stored, so tables arrive still
// keyed for DecodeTables.
bool ReadExactly(FileStreamId stream, uint64_t position, void* destination, uint64_t length) {
  return PlatformStream_Functions.Seek(stream, static_cast<int64_t>(position), 0) == 0 &&
         Archive_ReadKeyed(destination, length, stream, nullptr, 0) == static_cast<int64_t>(length);
}

// An open platform stream on an archive file, its size and its header.
FileStreamId OpenArchiveFile(ArchiveObject* archive, const wchar_t* path, uint64_t* size) {
  const FileStreamId stream = PlatformStream_Functions.Open(path, 0, 1, 0);
  if (!stream) return 0;
  uint8_t header[sizeof(ArchiveHeader)];
  // Seeking to the end and asking for the position gives the size; ReadExactly then seeks back to
  // the start by itself. A file smaller than a header is refused before anything is read.
  PlatformStream_Functions.Seek(stream, 0, 2);
  *size = static_cast<uint64_t>(PlatformStream_Functions.Tell(stream));
  if (*size < sizeof header || !ReadExactly(stream, 0, header, sizeof header) ||
      !TakeHeader(archive, header, sizeof header, *size)) {
    PlatformStream_Functions.Close(stream);
    LogRefused(path);
    return 0;
  }
  return stream;
}

// A file's entries in table order, below `top`, without recursion: the
// validated tree links every record to its parent and its own entry.
template <typename Visit>
void ForEachFile(const ArchiveTables* tables, uint64_t top, Visit visit) {
  constexpr uint64_t kEntryBytes = sizeof(ArchiveFileEntry);
  uint64_t directory = top;
  uint64_t index = 0;
  for (;;) {
    const ArchiveDirectory record = Archive_GetDirectory(tables, directory);
    if (index < record.entryCount) {
      const uint64_t offset = record.firstEntry + index * kEntryBytes;
      const ArchiveFileEntry entry = Archive_GetFileEntry(tables, offset);
      if (entry.attributes & Archive_AttributeDirectory) {
        directory = entry.dataOffset;
        index = 0;
      } else {
        visit(directory, offset, entry);
        ++index;
      }
      continue;
    }
    // Tested before climbing, so the walk stays inside the subtree it was given and does not ask
    // for the parent of its starting directory.
    if (directory == top) return;
    const ArchiveDirectory parent = Archive_GetDirectory(tables, record.parent);
    // Resumes just after the directory that was left: if it was its parent's entry number 2, the
    // offset divided by the entry size gives 2 and the walk goes on at 3. This replaces a stack,
    // and an empty directory climbs back the same way.
    index = (record.ownEntry - parent.firstEntry) / kEntryBytes + 1;
    directory = record.parent;
  }
}

// No two files of a keyed archive share stored bytes: unkeying one in place
// would change the other, whose bytes could still decode, wrongly, without
// any error. Unkeyed archives are never changed, so their files may share.
bool RunsAreDisjoint(const ArchiveObject* archive) {
  if (archive->header.flags & Archive_FlagUnkeyed) return true;
  struct Run {
    uint64_t start;
    uint64_t end;
  };
  // The first pass counts so that one buffer can hold all runs; the second fills it. Fewer than
  // two files cannot overlap, and a failed allocation refuses the archive.
  uint64_t count = 0;
  ForEachFile(&archive->tables, 0, [&](uint64_t, uint64_t, const ArchiveFileEntry&) { ++count; });
  if (count < 2) return true;
  MemoryBuffer bytes = Memory_AllocBuffer(count * sizeof(Run), __FILE__, __LINE__);
  if (!bytes) return false;
  Run* runs = reinterpret_cast<Run*>(bytes.get());
  uint64_t used = 0;
  ForEachFile(&archive->tables, 0, [&](uint64_t, uint64_t, const ArchiveFileEntry& entry) {
    const uint64_t stored = Archive_GetStoredSize(&archive->header, &entry);
    // Files without stored bytes occupy nothing and are left out, so used can be smaller than
    // count.
    if (stored > 0) runs[used++] = {entry.dataOffset, entry.dataOffset + stored};
  });
  // Once sorted by start, comparing neighbours is enough: a run that reaches into a later one also
  // reaches into the one right after it. Runs 0-100 and 100-150 pass because the end is exclusive;
  // 0-100 and 50-60 fail because 50 is below 100.
  std::sort(runs, runs + used, [](const Run& a, const Run& b) { return a.start < b.start; });
  for (uint64_t i = 1; i < used; ++i)
    if (runs[i].start < runs[i - 1].end) return false;
  return true;
}

// Decodes the stored table block (unkeyed in place) and checks every table.
bool DecodeTables(ArchiveObject* archive, uint8_t* stored, uint64_t storedSize, uint64_t archiveSize) {
  // The order of the checks matters: RunsAreDisjoint walks the tree through the tables, which must
  // have been validated first. On failure the block is freed on return, so the caller must clear
  // the object, as Refuse does.
  MemoryBuffer block = Memory_AllocBuffer(archive->header.tableSize, __FILE__, __LINE__);
  if (!block || Archive_DecodeTableBlock(&archive->header, stored, storedSize, archive->key, block.get()) != 0 ||
      Archive_ValidateTables(&archive->header, block.get(), archiveSize, &archive->tables) != 0 ||
      !RunsAreDisjoint(archive))
    return false;
  // From here the object owns the block. release() hands over the same memory that was validated,
  // without moving it.
  archive->tableBlock = block.release();
  archive->currentDirectory = 0;
  return true;
}

// Decoding unkeys the stored tables in place, so it works on a copy. The image keeps its tables as
// stored, which matters when the bytes belong to the caller.
bool DecodeTablesFromImage(ArchiveObject* archive, const uint8_t* image, uint64_t size) {
  const uint64_t storedSize = Archive_GetStoredTableSize(&archive->header, size);
  MemoryBuffer stored = Memory_AllocBuffer(storedSize, __FILE__, __LINE__);
  if (!stored) return false;
  std::memcpy(stored.get(), image + archive->header.tableOffset, static_cast<size_t>(storedSize));
  return DecodeTables(archive, stored.get(), storedSize, size);
}

// The entry of `directory` named by `key`, directories or files as asked.
bool FindInDirectory(const ArchiveObject* archive, uint64_t directory, const ArchiveNameKey& key, bool wantDirectory,
                     uint64_t* entryOut) {
  const ArchiveDirectory record = Archive_GetDirectory(&archive->tables, directory);
  for (uint64_t i = 0; i < record.entryCount; ++i) {
    const uint64_t offset = record.firstEntry + i * sizeof(ArchiveFileEntry);
    const ArchiveFileEntry entry = Archive_GetFileEntry(&archive->tables, offset);
    // Skipping the other kind lets a file and a directory share a name without one hiding the
    // other.
    if (((entry.attributes & Archive_AttributeDirectory) != 0) != wantDirectory) continue;
    if (Archive_CompareName(&archive->tables, entry.nameOffset, &key) == 0) {
      *entryOut = offset;
      return true;
    }
  }
  return false;
}

// Walks the directories named by path[0, stop) from *directory; a leading
// separator starts at the root. *directory follows the walk also when it fails.
bool Walk(const ArchiveObject* archive, const uint8_t* path, size_t stop, uint64_t* directory,
          ArchiveNameKey* lastKey) {
  // For "\A\B" with stop 4 the walk starts at the root, takes A from offset 1, steps over the
  // separator at 2, takes B from offset 3 and ends at 4. With stop 0, as for "\FILE", the leading
  // separator still selects the root and no name is looked up.
  size_t at = 0;
  int bytes;
  if (File_IsPathSeparator(CharAt(path, archive->codePage, &bytes))) {
    *directory = 0;
    at = bytes;
  }
  while (at < stop) {
    ArchiveNameKey key;
    const int length = Archive_MakeNameKey(path + at, archive->codePage, &key);
    if (length < 0) return false;
    // Set before the lookup, so after a failure it holds the name that was not found.
    if (lastKey) *lastKey = key;
    uint64_t entry;
    if (!FindInDirectory(archive, *directory, key, true, &entry)) return false;
    *directory = Archive_GetFileEntry(&archive->tables, entry).dataOffset;
    at += length;
    if (at < stop) {
      CharAt(path + at, archive->codePage, &bytes);
      at += bytes;
    }
  }
  return true;
}

// Offset of the last separator (or colon, when asked) in the text, or -1.
int64_t LastSeparator(const uint8_t* text, CharCodeFormat codePage, bool colonToo) {
  // Steps by whole characters, because in Shift-JIS the second byte of a character can equal a
  // backslash and must not split the path.
  int64_t last = -1;
  int bytes;
  size_t at = 0;
  for (uint32_t code; (code = CharAt(text + at, codePage, &bytes)) != 0; at += bytes)
    if (File_IsPathSeparator(code) || (colonToo && code == ':')) last = static_cast<int64_t>(at);
  return last;
}

// Text equal to an ASCII word, in the archive's code page.
bool IsWord(const uint8_t* text, CharCodeFormat codePage, const char* word) {
  int bytes;
  for (; *word; ++word, text += bytes)
    if (CharAt(text, codePage, &bytes) != static_cast<uint8_t>(*word)) return false;
  // The text must end where the word ends, so ".." is not taken for ".".
  return CharAt(text, codePage, &bytes) == 0;
}

void FillFound(const ArchiveObject* archive, const ArchiveFileEntry* entry, FileFindData* findData) {
  // Callers that just want to know whether something matches may pass null.
  if (!findData) return;
  std::memset(findData, 0, sizeof *findData);
  // A null entry stands for "." or "..", which have no table entry; Archive_FindNext writes their
  // names itself.
  if (!entry) {
    findData->isDirectory = 1;
    return;
  }
  const ArchiveName name = Archive_GetName(&archive->tables, entry->nameOffset);
  CharCode_ConvertString(name.writtenName, -1, archive->codePage, findData->name, sizeof findData->name,
                         CharCode_GetWideFormat());
  findData->isDirectory = (entry->attributes & Archive_AttributeDirectory) ? 1 : 0;
  findData->size = entry->dataSize;
  FileTime_ToLocalDate(entry->creationTime, &findData->creationTime);
  FileTime_ToLocalDate(entry->writeTime, &findData->lastWriteTime);
}

// Leaves a failed object closed.
int Refuse(ArchiveObject* archive) {
  // The block is freed before clearing, which would lose its pointer. An open stream is not
  // handled here: callers close it first.
  Memory_Free(archive->tableBlock);
  Archive_ClearObject(archive);
  return -1;
}

// The first steps of opening a closed object from the archive file at
// `path`: the stream on the file, or 0 (an object already open stays as it
// is, any other left closed).
FileStreamId BeginOpen(ArchiveObject* archive, const wchar_t* path, const char* keyText, uint64_t* size) {
  // An object counts as open when it has a stream or an image, so opening it again fails and
  // leaves its contents alone.
  if (archive->file || archive->image) return 0;
  Archive_ClearObject(archive);
  // A path that is too long fails before anything is allocated or opened, so there is nothing to
  // undo.
  if (!SetPath(archive, path)) return 0;
  SetKeyText(archive, keyText);
  const FileStreamId stream = OpenArchiveFile(archive, path, size);
  if (!stream) Refuse(archive);
  return stream;
}

// The caller holds the lock and the slot must be in use. Archive_Close comes first because it
// needs the object's contents to release the stream, the image and the tables.
void FreeSlot(int index) {
  ArchiveTableSlot* slot = g_archive.slots[index];
  Archive_Close(&slot->archive);
  std::memset(slot, 0, sizeof *slot);
  Memory_Free(slot);
  g_archive.slots[index] = nullptr;
  --g_archive.usedSlots;
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings

int Archive_SetExtension(const char* text) {
  wchar_t wide[kExtensionUnits];
  const bool fits =
      text && CharCode_ConvertWhole(text, CharCode_GetNarrowFormat(), wide, sizeof wide, CharCode_Utf16LE);
  // A null, empty, unconvertible or overlong text clears the setting, and path lookup then falls
  // back to the default extension. The return value is 0 in either case.
  if (fits && wide[0] && std::wcslen(wide) < kExtensionUnits) {
    std::wcscpy(g_archive.extension, wide);
  } else {
    g_archive.extension[0] = 0;
  }
  return 0;
}

// Null goes back to the default key. An open archive has its own copy of the key text, so a change
// affects just the shared archives opened later.
int Archive_SetKeyString(const char* text) {
  g_archive.keyStringGiven = text ? 1 : 0;
  if (text) {
    std::strncpy(g_archive.keyString, text, Archive_MaxKeyTextBytes);
    // strncpy writes no terminator when the text fills the limit.
    g_archive.keyString[Archive_MaxKeyTextBytes] = 0;
  }
  return 0;
}

int Archive_SetPreferPlainFiles(int flag) {
  g_archive.preferPlain = flag;
  return 0;
}

int Archive_GetPreferPlainFiles() { return g_archive.preferPlain; }

// ---------------------------------------------------------------------------
// Archive objects

int Archive_OpenFromFile(ArchiveObject* archive, const wchar_t* path, const char* keyText) {
  // Loads just the tables; the stream stays open for reading file data later.
  uint64_t size;
  const FileStreamId stream = BeginOpen(archive, path, keyText, &size);
  if (!stream) return -1;
  const uint64_t storedSize = Archive_GetStoredTableSize(&archive->header, size);
  MemoryBuffer stored = Memory_AllocBuffer(storedSize, __FILE__, __LINE__);
  if (!stored || !ReadExactly(stream, archive->header.tableOffset, stored.get(), storedSize) ||
      !DecodeTables(archive, stored.get(), storedSize, size)) {
    PlatformStream_Functions.Close(stream);
    LogRefused(path);
    return Refuse(archive);
  }
  // Set last, as this is what marks the object as open; a failed attempt leaves it closed and
  // ready for another try.
  archive->file = stream;
  return 0;
}

// The whole file is read and its tables are decoded before this returns. The asynchronous flag
// just leaves closing the stream and unkeying the files to a later Archive_CheckPreload.
int Archive_OpenFromFileToMemory(ArchiveObject* archive, const wchar_t* path, const char* keyText, int asynchronous) {
  uint64_t size;
  const FileStreamId stream = BeginOpen(archive, path, keyText, &size);
  if (!stream) return -1;
  MemoryBuffer image = Memory_AllocBuffer(size, __FILE__, __LINE__);
  if (!image || !ReadExactly(stream, 0, image.get(), size) || !DecodeTablesFromImage(archive, image.get(), size)) {
    PlatformStream_Functions.Close(stream);
    LogRefused(path);
    return Refuse(archive);
  }
  archive->image = image.release();
  archive->imageSize = size;
  archive->inMemory = 1;
  archive->preloadPending = 1;
  // The stream now belongs to the pending preload, and Archive_CheckPreload closes it.
  archive->preloadStream = stream;
  if (!asynchronous) WaitForPreload(archive);
  return 0;
}

int Archive_OpenFromMemory(ArchiveObject* archive, const void* image, uint64_t size, int copy, int keepImage,
                           const char* keyText, const wchar_t* path) {
  if (archive->file || archive->image || !image) return -1;
  Archive_ClearObject(archive);
  if (!SetPath(archive, path)) return -1;
  SetKeyText(archive, keyText);
  const auto* bytes = static_cast<const uint8_t*>(image);
  // The SIZE_MAX test matters where size_t is narrower than 64 bits; without it the casts below
  // would cut the size.
  if (size > SIZE_MAX || !TakeHeader(archive, bytes, static_cast<size_t>(size), size)) {
    LogRefused(path);
    return Refuse(archive);
  }
  // Images always name their entries in code page 932.
  archive->header.codePage = 0;
  archive->codePage = CharCode_ShiftJis;
  if (!DecodeTablesFromImage(archive, bytes, size)) {
    LogRefused(path);
    return Refuse(archive);
  }
  if (copy) {
    MemoryBuffer own = Memory_AllocBuffer(size, __FILE__, __LINE__);
    // The tables are already decoded by now, so a failed copy has to go through Refuse to free
    // them.
    if (!own) return Refuse(archive);
    std::memcpy(own.get(), image, static_cast<size_t>(size));
    archive->image = own.release();
    archive->callersImage = image;
    // A private copy can be unkeyed freely, so the caller's wish to keep the image unchanged does
    // not apply to it.
    archive->keepImage = 0;
  } else {
    // In place: the caller's bytes are unkeyed now and keyed again at close.
    archive->image = const_cast<uint8_t*>(bytes);
    // With this flag the caller's bytes stay keyed: neither this method nor Archive_Close changes
    // them.
    archive->keepImage = keepImage ? 1 : 0;
  }
  archive->imageSize = size;
  archive->inMemory = 1;
  archive->callerImage = 1;
  archive->imageCopied = copy ? 1 : 0;
  // For an archive stored unkeyed the call returns -1 without touching a byte, so its result is
  // not an error here.
  if (!archive->keepImage) Archive_KeyAllFiles(archive, 0);
  return 0;
}

int Archive_Close(ArchiveObject* archive) {
  if (!archive->file && !archive->image) return 0;
  // A pending preload still has a stream to close and an image to unkey, so it must finish before
  // either goes away.
  WaitForPreload(archive);
  if (archive->file) PlatformStream_Functions.Close(archive->file);
  // Frees the image when it was allocated here: read from a file or copied from the caller. A
  // caller's image used in place is not freed.
  if (archive->image && (!archive->callerImage || archive->imageCopied)) {
    Memory_Free(archive->image);
  } else if (archive->image && !archive->keepImage) {
    // Gives the caller back the keyed image.
    Archive_KeyAllFiles(archive, 0);
  }
  // Freed after the keying pass above, which walks the files through these tables.
  Memory_Free(archive->tableBlock);
  return Archive_ClearObject(archive);
}

int Archive_CloseAndClear(ArchiveObject* archive) { return Archive_Close(archive); }

int Archive_ClearObject(ArchiveObject* archive) {
  // Releases nothing: streams, images and tables the object owns must be given up before this
  // call, or their pointers are lost.
  std::memset(archive, 0, sizeof *archive);
  return 0;
}

int Archive_CheckPreload(ArchiveObject* archive) {
  // Unkeying is an XOR, so a second pass would key the files again. The lock makes sure one thread
  // alone finds the preload pending and runs the pass.
  CriticalSectionGuard guard(Archive_Lock());
  if (!archive->preloadPending) return 1;
  if (PlatformStream_Functions.IdleCheck(archive->preloadStream) == 0) return 0;
  // Cleared first: nothing else may start the same pass.
  archive->preloadPending = 0;
  PlatformStream_Functions.Close(archive->preloadStream);
  archive->preloadStream = 0;
  Archive_KeyAllFiles(archive, 0);
  return 1;
}

int Archive_ChangeDir(ArchiveObject* archive, const void* path, int restoreOnFailure, ArchiveNameKey* nameKeyOut) {
  WaitForPreload(archive);
  const auto* text = static_cast<const uint8_t*>(path);
  const CharCodeFormat codePage = archive->codePage;
  int bytes;
  // The forms ".", ".." and a lone separator are recognised just as the whole path, and they leave
  // nameKeyOut untouched.
  if (IsWord(text, codePage, ".")) return 0;
  if (File_IsPathSeparator(CharAt(text, codePage, &bytes)) && CharAt(text + bytes, codePage, &bytes) == 0) {
    archive->currentDirectory = 0;
    return 0;
  }
  if (IsWord(text, codePage, "..")) {
    const ArchiveDirectory here = Archive_GetDirectory(&archive->tables, archive->currentDirectory);
    if (here.parent == Archive_None) return -1;
    archive->currentDirectory = here.parent;
    return 0;
  }
  uint64_t directory = archive->currentDirectory;
  const bool ok = Walk(archive, text, TextBytes(text, codePage), &directory, nameKeyOut);
  // Without restoreOnFailure a failed walk still moves the current directory, to the last one that
  // was reached.
  if (ok || !restoreOnFailure) archive->currentDirectory = directory;
  return ok ? 0 : -1;
}

int Archive_FindEntry(ArchiveObject* archive, const void* path, uint64_t* entryOut, uint64_t* directoryOut) {
  WaitForPreload(archive);
  const auto* text = static_cast<const uint8_t*>(path);
  const int64_t separator = LastSeparator(text, archive->codePage, false);
  // A path without a leading separator starts at the archive's current directory. The walk moves
  // this local copy, so a lookup does not change the directory itself.
  uint64_t directory = archive->currentDirectory;
  const uint8_t* name = text;
  if (separator >= 0) {
    if (!Walk(archive, text, static_cast<size_t>(separator), &directory, nullptr)) return -1;
    int bytes;
    CharAt(text + separator, archive->codePage, &bytes);
    name = text + separator + bytes;
  }
  ArchiveNameKey key;
  uint64_t entry;
  // Looks for files alone; a path naming a directory fails here.
  if (Archive_MakeNameKey(name, archive->codePage, &key) < 0 || !FindInDirectory(archive, directory, key, false, &entry))
    return -1;
  if (entryOut) *entryOut = entry;
  if (directoryOut) *directoryOut = directory;
  return 0;
}

int Archive_GetFileInfo(ArchiveObject* archive, CharCodeFormat codePage, const void* name, int64_t* positionOut,
                        int64_t* sizeOut) {
  uint8_t converted[4096];
  uint64_t offset;
  if (!CharCode_ConvertWhole(name, codePage, converted, sizeof converted, archive->codePage) ||
      Archive_FindEntry(archive, converted, &offset, nullptr) != 0)
    return -1;
  const ArchiveFileEntry entry = Archive_GetFileEntry(&archive->tables, offset);
  // The position counts from the start of the archive: with dataStart 64 and a dataOffset of 1000
  // it is 1064. The size is dataSize, which can differ from the bytes stored.
  if (positionOut) *positionOut = static_cast<int64_t>(archive->header.dataStart + entry.dataOffset);
  if (sizeOut) *sizeOut = static_cast<int64_t>(entry.dataSize);
  return 0;
}

const void* Archive_GetMemoryImage(ArchiveObject* archive) {
  // Waiting first means the caller does not get an image whose unkeying is still pending.
  WaitForPreload(archive);
  return archive->inMemory ? archive->image : nullptr;
}

// Keying and unkeying are the same XOR, so each call switches the files between the two states;
// callers must know which state the image is in. It fails when there is no image or the archive is
// stored unkeyed.
int Archive_KeyAllFiles(ArchiveObject* archive, uint64_t directory) {
  if (!archive->inMemory || !archive->image || archive->unkeyed) return -1;
  int result = 0;
  ForEachFile(&archive->tables, directory, [&](uint64_t holder, uint64_t offset, const ArchiveFileEntry& entry) {
    if (entry.dataSize == 0) return;
    uint8_t key[Archive_KeyBytes];
    if (Archive_DeriveFileKey(archive, holder, offset, key) != 0) {
      // One failed key is reported at the end, but the remaining files are still processed.
      result = -1;
      return;
    }
    // The key position is the file's dataSize, not 0. Both passes must use the same value, or the
    // second would not restore the bytes.
    Archive_XorWithKey(archive->image + archive->header.dataStart + entry.dataOffset,
                       Archive_GetStoredSize(&archive->header, &entry), entry.dataSize, key);
  });
  return result;
}

int Archive_DeriveFileKey(const ArchiveObject* archive, uint64_t directory, uint64_t entry,
                          uint8_t key[Archive_KeyBytes]) {
  const ArchiveTables* tables = &archive->tables;
  // The text is built twice: this call, without a buffer, just measures it, and the later one
  // writes it. A text of up to 1024 bytes uses the local buffer, a longer one the heap.
  const int64_t length =
      Archive_MakeFileKeyText(tables, archive->keyText, archive->keyTextLength, directory, entry, nullptr, 0);
  if (length <= 0) return -1;
  uint8_t local[1024];
  MemoryBuffer large;
  uint8_t* text = local;
  if (static_cast<uint64_t>(length) > sizeof local) {
    large = Memory_AllocBuffer(static_cast<uint64_t>(length), __FILE__, __LINE__);
    if (!large) return -1;
    text = large.get();
  }
  Archive_MakeFileKeyText(tables, archive->keyText, archive->keyTextLength, directory, entry, text,
                          static_cast<size_t>(length));
  Archive_DeriveKey(text, static_cast<size_t>(length), key);
  return 0;
}

// Reads from where the stream stands; position is used for the key alone. The result can be
// smaller than length, and -1 reports a failure.
int64_t Archive_ReadKeyed(void* destination, uint64_t length, FileStreamId stream, const uint8_t* key,
                          uint64_t position) {
  if (length > SIZE_MAX) return -1;
  const size_t read = PlatformStream_Functions.Read(destination, 1, static_cast<size_t>(length), stream);
  // The read may still be filling the destination until the stream is idle, so unkeying has to
  // wait for it.
  int idle;
  while ((idle = PlatformStream_Functions.IdleCheck(stream)) == 0) Thread_Sleep(0);
  if (idle < 0) return -1;
  if (key) Archive_XorWithKey(destination, read, position, key);
  return static_cast<int64_t>(read);
}

// Returns 0 for a match and -1 otherwise. For "A.TXT" and "*.TXT" the star skips to the dot and
// the rest is compared one by one. "README" does not match "*.*", as it has no dot, and "AAB" does
// not match "*AB", because the star stops at the first A.
int Archive_MatchWildcard(const void* name, const void* pattern, CharCodeFormat codePage) {
  const auto* n = static_cast<const uint8_t*>(name);
  const auto* p = static_cast<const uint8_t*>(pattern);
  int nameBytes, patternBytes;
  for (;;) {
    uint32_t want = CharAt(p, codePage, &patternBytes);
    const uint32_t have = CharAt(n, codePage, &nameBytes);
    if (want == '*') {
      // Several stars in a row act as one.
      while (want == '*') {
        p += patternBytes;
        want = CharAt(p, codePage, &patternBytes);
      }
      // A star at the end accepts whatever is left of the name, including nothing.
      if (want == 0) return 0;
      // The first occurrence only: no later one is tried.
      if (want != '?') {
        uint32_t code;
        while ((code = CharAt(n, codePage, &nameBytes)) != 0 && code != want) n += nameBytes;
      }
      // If the wanted character was not found, the name now stands at its end and the next round
      // returns -1.
      continue;
    }
    if (have == 0) return want == 0 ? 0 : -1;
    if (want == 0 || (want != '?' && want != have)) return -1;
    n += nameBytes;
    p += patternBytes;
  }
}

ArchiveFindRecord* Archive_FindFirst(ArchiveObject* archive, const void* pattern, FileFindData* findData) {
  WaitForPreload(archive);
  const CharCodeFormat codePage = archive->codePage;
  const auto* text = static_cast<const uint8_t*>(pattern);
  const size_t length = TextBytes(text, codePage);
  const int unit = CharCode_GetUnitSize(codePage);
  // One unit of the code page is kept free for the terminator, which the zeroed buffer supplies.
  if (length + unit > Archive_InnerPathBytes) return nullptr;
  uint8_t copy[Archive_InnerPathBytes] = {};
  std::memcpy(copy, text, length);
  // Archive_MatchWildcard compares exactly, so the pattern is upper-cased before it meets the
  // entries' search names.
  UpperAsciiBytes(copy, codePage);
  const int64_t split = LastSeparator(copy, codePage, true);
  uint64_t directory = archive->currentDirectory;
  size_t nameStart = 0;
  if (split >= 0) {
    if (!Walk(archive, copy, static_cast<size_t>(split), &directory, nullptr)) return nullptr;
    int bytes;
    CharAt(copy + split, codePage, &bytes);
    nameStart = static_cast<size_t>(split) + bytes;
  }
  auto* record = static_cast<ArchiveFindRecord*>(Memory_AllocZero(sizeof(ArchiveFindRecord), __FILE__, __LINE__));
  if (!record) return nullptr;
  record->archive = archive;
  // The terminator is not copied; the record was allocated zeroed, which also starts its index at
  // 0.
  std::memcpy(record->pattern, copy + nameStart, length - nameStart);
  record->directory = directory;
  // The first result comes from the same step as later ones. When nothing matches, the record is
  // freed here and the caller has nothing to close.
  if (Archive_FindNext(record, findData) != 0) {
    Memory_Free(record);
    return nullptr;
  }
  return record;
}

int Archive_FindNext(ArchiveFindRecord* record, FileFindData* findData) {
  const ArchiveObject* archive = record->archive;
  const CharCodeFormat codePage = archive->codePage;
  const ArchiveDirectory directory = Archive_GetDirectory(&archive->tables, record->directory);
  // The listing ends with "." and, outside the root, "..". A subdirectory with 3 entries uses
  // indexes 0 to 2 for them, 3 for "." and 4 for ".."; the root stops after 3.
  const uint64_t pseudo = directory.parent == Archive_None ? 1 : 2;
  while (record->index < directory.entryCount + pseudo) {
    // Advanced before matching, so the next call goes on behind the entry returned now.
    const uint64_t i = record->index++;
    if (i < directory.entryCount) {
      const ArchiveFileEntry entry =
          Archive_GetFileEntry(&archive->tables, directory.firstEntry + i * sizeof(ArchiveFileEntry));
      const ArchiveName name = Archive_GetName(&archive->tables, entry.nameOffset);
      if (Archive_MatchWildcard(name.searchName, record->pattern, codePage) != 0) continue;
      FillFound(archive, &entry, findData);
      return 0;
    }
    const wchar_t* dots = i == directory.entryCount ? L"." : L"..";
    uint8_t encoded[16];
    CharCode_ConvertString(dots, -1, CharCode_Utf16LE, encoded, sizeof encoded, codePage);
    if (Archive_MatchWildcard(encoded, record->pattern, codePage) != 0) continue;
    FillFound(archive, nullptr, findData);
    if (findData) std::wcscpy(findData->name, dots);
    return 0;
  }
  return -1;
}

int Archive_FindClose(ArchiveFindRecord* record) {
  // The record does not own its archive, which stays open.
  Memory_Free(record);
  return 0;
}

// ---------------------------------------------------------------------------
// Archive table

int Archive_InitializeManager() {
  if (g_archive.initialised) return -1;
  CriticalSection_Initialize(&g_archive.lock);
  g_archive.cachePrefixUnits = 0;
  g_archive.cacheSlot = -1;
  g_archive.initialised = 1;
  return 0;
}

int Archive_TerminateManager() {
  if (!g_archive.initialised) return -1;
  {
    // The inner block releases the lock before it is deleted. The initialised flag stays set until
    // the end, because Archive_ReleaseIdle goes through Archive_Lock, which would otherwise set
    // the manager up again.
    CriticalSectionGuard guard(&g_archive.lock);
    Archive_ReleaseIdle(1);
    g_archive.cachePrefixUnits = 0;
    g_archive.cacheSlot = -1;
  }
  CriticalSection_Delete(&g_archive.lock);
  g_archive.initialised = 0;
  return 0;
}

CriticalSection* Archive_Lock() {
  // Sets the manager up on first use, so methods that take the lock need no earlier
  // Archive_InitializeManager call.
  if (!g_archive.initialised) Archive_InitializeManager();
  return &g_archive.lock;
}

namespace {

// How a shared archive is opened when no slot holds it yet.
struct SharedOpening {
  // The kind decides which other fields count: asynchronous for ToMemory, and the image, size,
  // copy and keepImage fields for Image.
  enum { File, ToMemory, Image } kind;
  int asynchronous;
  const void* image;
  uint64_t size;
  int copy;
  int keepImage;
};

// Returns a slot with one reference added, or -1. An archive already in the table is shared as it
// was opened: one read from disk stays so even when a loaded copy is asked for.
int OpenShared(const wchar_t* path, int slotHint, const SharedOpening& how) {
  CriticalSectionGuard guard(Archive_Lock());
  if (std::wcslen(path) >= Archive_SlotPathUnits) return -1;
  if (slotHint >= 0 && slotHint < Archive_TableSlots && g_archive.slots[slotHint] &&
      std::wcscmp(g_archive.slots[slotHint]->path, path) == 0) {
    ++g_archive.slots[slotHint]->references;
    return slotHint;
  }
  int freeSlot = -1;
  for (int i = 0; i < Archive_TableSlots; ++i) {
    ArchiveTableSlot* slot = g_archive.slots[i];
    if (!slot) {
      // Notes the lowest free slot but keeps scanning, since the path may be open in a later one.
      if (freeSlot < 0) freeSlot = i;
    } else if (EqualIgnoringAsciiCase(slot->path, path)) {
      ++slot->references;
      return i;
    }
  }
  if (freeSlot < 0) {
    // With the table full, archives nobody references are closed to make room; if each one is in
    // use, opening fails.
    Archive_ReleaseIdle(0);
    for (int i = 0; i < Archive_TableSlots && freeSlot < 0; ++i)
      if (!g_archive.slots[i]) freeSlot = i;
    if (freeSlot < 0) return -1;
  }
  auto* slot = static_cast<ArchiveTableSlot*>(Memory_AllocZero(sizeof(ArchiveTableSlot), __FILE__, __LINE__));
  if (!slot) return -1;
  const char* keyText = g_archive.keyStringGiven ? g_archive.keyString : nullptr;
  ArchiveObject* archive = &slot->archive;
  const int opened =
      how.kind == SharedOpening::Image
          ? Archive_OpenFromMemory(archive, how.image, how.size, how.copy, how.keepImage, keyText, path)
      : how.kind == SharedOpening::ToMemory ? Archive_OpenFromFileToMemory(archive, path, keyText, how.asynchronous)
                                            : Archive_OpenFromFile(archive, path, keyText);
  // A failed opening leaves the object closed, so the slot's memory is all there is to free. The
  // table sees the slot just after success.
  if (opened != 0) {
    Memory_Free(slot);
    return -1;
  }
  slot->references = 1;
  std::wcscpy(slot->path, path);
  g_archive.slots[freeSlot] = slot;
  ++g_archive.usedSlots;
  return freeSlot;
}

}  // namespace

int Archive_OpenSharedFile(const wchar_t* path, int slotHint) {
  return OpenShared(path, slotHint, {SharedOpening::File, 0, nullptr, 0, 0, 0});
}

int Archive_OpenSharedToMemory(const wchar_t* path, int asynchronous) {
  return OpenShared(path, -1, {SharedOpening::ToMemory, asynchronous, nullptr, 0, 0, 0});
}

int Archive_OpenSharedImage(const wchar_t* path, const void* image, uint64_t size, int copy, int keepImage) {
  return OpenShared(path, -1, {SharedOpening::Image, 0, image, size, copy, keepImage});
}

int Archive_ReleaseIdle(int all) {
  CriticalSectionGuard guard(Archive_Lock());
  // A nonzero all also closes archives that are still referenced, which leaves their holders'
  // pointers invalid.
  for (int i = 0; i < Archive_TableSlots; ++i)
    if (g_archive.slots[i] && (all || g_archive.slots[i]->references <= 0)) FreeSlot(i);
  return 0;
}

ArchiveObject* Archive_GetSlotArchive(int slot) {
  CriticalSectionGuard guard(Archive_Lock());
  if (slot < 0 || slot >= Archive_TableSlots || !g_archive.slots[slot]) return nullptr;
  // Adds no reference: the caller must already hold one to keep the slot from being freed.
  return &g_archive.slots[slot]->archive;
}

int Archive_GetSlotReferences(int slot) {
  CriticalSectionGuard guard(Archive_Lock());
  // -1 means no such slot, while 0 means an open archive that nobody uses.
  if (slot < 0 || slot >= Archive_TableSlots || !g_archive.slots[slot]) return -1;
  return g_archive.slots[slot]->references;
}

int Archive_ReleaseSlot(int slot) {
  CriticalSectionGuard guard(Archive_Lock());
  if (slot < 0 || slot >= Archive_TableSlots || !g_archive.slots[slot]) return -1;
  // The count stops at zero and the archive stays open, so a following lookup finds it without
  // decoding its tables again.
  if (g_archive.slots[slot]->references > 0) --g_archive.slots[slot]->references;
  return 0;
}

int Archive_GetUsedSlotCount() {
  CriticalSectionGuard guard(Archive_Lock());
  return g_archive.usedSlots;
}

int Archive_FindArchiveForPath(const wchar_t* path, int* slotOut, void* innerPathOut, size_t innerPathBytes) {
  CriticalSectionGuard guard(Archive_Lock());
  wchar_t full[kFullPathUnits];
  if (!AbsoluteUpper(path, full)) return -1;
  const size_t length = std::wcslen(full);
  int slot = -1;
  size_t innerStart = 0;
  const size_t cached = g_archive.cachePrefixUnits;
  // The separator test keeps the prefix C:\DATA from matching C:\DATABASE\X. The length test comes
  // first, so there is a character after the prefix to look at.
  if (cached && cached < length && std::wcsncmp(full, g_archive.cachePath, cached) == 0 &&
      File_IsPathSeparator(full[cached])) {
    slot = Archive_OpenSharedFile(g_archive.cachePath, g_archive.cacheSlot);
    // An archive that has gone away: search again.
    if (slot < 0) g_archive.cachePrefixUnits = 0;
    innerStart = cached + 1;
  }
  if (slot < 0) {
    const wchar_t* extension = g_archive.extension[0] ? g_archive.extension : kDefaultExtension;
    const size_t extensionLength = std::wcslen(extension);
    // A network path begins with two backslashes, which are skipped so that the host becomes the
    // first component.
    size_t at = full[0] == L'\\' && full[1] == L'\\' ? 2 : 0;
    // The first component is a drive ("C:" alone means that drive's current
    // folder) or a host: neither is tried as an archive.
    for (bool first = true; slot < 0; first = false) {
      if (!full[at] || File_IsPathSeparator(full[at])) return -1;
      size_t end = at + 1;
      while (full[end] && !File_IsPathSeparator(full[end])) ++end;
      // The file name: no directory of the path holds an archive.
      if (!full[end]) return -1;
      // For C:\GAME\DATA\A.PNG and the default extension this tries C:\GAME.DXA, then
      // C:\GAME\DATA.DXA, so the outermost archive wins. If the second opens, the prefix is 12
      // units and the inner path "A.PNG" starts at 13. The length test leaves room for the dot and
      // the terminator.
      if (!first && end + 1 + extensionLength < kFullPathUnits) {
        wchar_t candidate[kFullPathUnits];
        std::memcpy(candidate, full, end * sizeof(wchar_t));
        candidate[end] = L'.';
        std::memcpy(candidate + end + 1, extension, (extensionLength + 1) * sizeof(wchar_t));
        slot = Archive_OpenSharedFile(candidate, -1);
        if (slot >= 0) {
          std::wcscpy(g_archive.cachePath, candidate);
          g_archive.cachePrefixUnits = end;
          g_archive.cacheSlot = slot;
          innerStart = end + 1;
        }
      }
      at = end + 1;
    }
  }
  ArchiveObject* archive = &g_archive.slots[slot]->archive;
  if (!CharCode_ConvertWhole(full + innerStart, CharCode_GetWideFormat(), innerPathOut, innerPathBytes,
                             archive->codePage)) {
    // The caller gets no slot on failure, so the reference taken above is given back here. On
    // success that reference passes to the caller, who returns it through Archive_ReleaseSlot.
    Archive_ReleaseSlot(slot);
    return -1;
  }
  *slotOut = slot;
  return 0;
}

int Archive_PreloadFile(const char* path, int asynchronous) {
  wchar_t full[kFullPathUnits];
  if (!AbsoluteUpperNarrow(path, full)) return -1;
  // The reference is kept on purpose: it holds the archive in the table through
  // Archive_ReleaseIdle(0) until Archive_ReleasePreloaded drops it.
  return Archive_OpenSharedToMemory(full, asynchronous) >= 0 ? 0 : -1;
}

int Archive_ReleasePreloaded(const char* path) {
  CriticalSectionGuard guard(Archive_Lock());
  wchar_t full[kFullPathUnits];
  if (AbsoluteUpperNarrow(path, full)) {
    for (ArchiveTableSlot* slot : g_archive.slots) {
      if (slot && std::wcscmp(slot->path, full) == 0) {
        if (slot->references > 0) --slot->references;
        break;
      }
    }
  }
  // Closes each archive without references, not just the named one, and does so even when the path
  // was not found. The named archive stays open while others still use it.
  return Archive_ReleaseIdle(0);
}
