#pragma once
// The DXA archive format: records, key scheme and the LZ, Huffman and Base64
// decoders. Archives are untrusted input: every decoder is told the size of
// its input and the room of its output and returns -1 rather than overrun
// either or hand back bytes that disagree with the stored sizes.
#include <cstddef>
#include <cstdint>

#include "Text/Char.h"

constexpr uint16_t Archive_Magic = 0x5844;  // "DX"
constexpr uint16_t Archive_Version = 8;
constexpr uint64_t Archive_None = ~uint64_t{0};  // an absent offset or size
constexpr uint32_t Archive_FlagUnkeyed = 1;
constexpr uint32_t Archive_FlagTableUncoded = 2;
constexpr uint8_t Archive_HuffmanWhole = 255;
constexpr uint64_t Archive_AttributeDirectory = 0x10;
constexpr int Archive_KeyBytes = 7;
constexpr char Archive_DefaultKeyString[] = "QMRPLKTZ";
constexpr int Archive_MaxKeyTextBytes = 63;
// Room for one name component of a lookup path, padding included.
constexpr int Archive_NameKeyBytes = 1024;

struct ArchiveHeader {
  uint16_t magic;
  uint16_t version;
  uint32_t tableSize;  // of the decoded table block
  uint64_t dataStart;
  uint64_t tableOffset;           // of the stored table block in the archive
  uint64_t fileTableOffset;       // inside the decoded table block
  uint64_t directoryTableOffset;  // inside the decoded table block
  int32_t codePage;
  uint32_t flags;
  uint8_t huffmanKB;
  uint8_t reserved[15];
};

struct ArchiveFileEntry {
  uint64_t nameOffset;
  uint64_t attributes;
  uint64_t creationTime;
  uint64_t accessTime;
  uint64_t writeTime;
  uint64_t dataOffset;  // from the data start; a directory's record for directories
  uint64_t dataSize;
  uint64_t lzSize;       // Archive_None when not LZ-coded
  uint64_t huffmanSize;  // Archive_None when not Huffman-coded
};

struct ArchiveDirectory {
  uint64_t ownEntry;
  uint64_t parent;  // Archive_None for the root
  uint64_t entryCount;
  uint64_t firstEntry;
};

static_assert(sizeof(ArchiveHeader) == 64 && sizeof(ArchiveFileEntry) == 72 && sizeof(ArchiveDirectory) == 32,
              "stored record sizes");

// The search form of one name component, compared against name records.
struct ArchiveNameKey {
  uint16_t units;
  uint16_t byteSum;
  uint8_t name[Archive_NameKeyBytes];
};

// One name record inside the table block.
struct ArchiveName {
  uint16_t units;
  uint16_t byteSum;
  const uint8_t* searchName;   // units * 4 bytes
  const uint8_t* writtenName;  // zero-terminated in the name code page
};

// A decoded table block that has passed Archive_ValidateTables.
struct ArchiveTables {
  const uint8_t* block;
  uint64_t size;
  uint64_t fileTable;
  uint64_t directoryTable;
  CharCodeFormat codePage;
};

// Checksum and keys.
uint32_t Archive_HashCRC32(const void* bytes, size_t length);
// A null text or a length of 0 with an empty text both derive from the default key string.
void Archive_DeriveKey(const void* text, size_t length, uint8_t key[Archive_KeyBytes]);
void Archive_XorWithKey(void* bytes, uint64_t length, uint64_t position, const uint8_t key[Archive_KeyBytes]);

// Decoders: each returns the decoded size, or -1 for a stream that does not
// fit its input size or the output capacity, or is corrupt. A null output asks
// for the size alone (the header is still checked).
int64_t Archive_DecodeLZ(const void* stream, uint64_t streamSize, void* output, uint64_t capacity);
int64_t Archive_HuffmanDecode(const void* code, uint64_t codeSize, void* output, uint64_t capacity);
int64_t Archive_DecodeBase64(const char* text, size_t length, void* output, uint64_t capacity);
// Built-in data: Base64 text whose bytes are an LZ stream.
int64_t Archive_DecodeBuiltInData(const char* text, size_t length, void* output, uint64_t capacity);

// Header and tables. archiveSize is the size of the whole archive.
// Reads and checks the 64-byte header: magic, version and that every offset
// and size it holds lies inside the archive.
int Archive_ReadHeader(const void* bytes, size_t size, uint64_t archiveSize, ArchiveHeader* header);
CharCodeFormat Archive_GetNameCodePage(const ArchiveHeader* header);
// Size of the stored table block that starts at the header's table offset.
uint64_t Archive_GetStoredTableSize(const ArchiveHeader* header, uint64_t archiveSize);
// Unkeys the stored table block in place and decodes it into block
// (header->tableSize bytes).
int Archive_DecodeTableBlock(const ArchiveHeader* header, uint8_t* stored, uint64_t storedSize,
                             const uint8_t key[Archive_KeyBytes], uint8_t* block);
// Walks the whole directory tree: every offset, count and size, every name
// record (no empty, ".", ".." or path-like names) and every file's stored run.
int Archive_ValidateTables(const ArchiveHeader* header, const uint8_t* block, uint64_t archiveSize,
                           ArchiveTables* tables);

// Records of validated tables, by their offsets inside their own tables.
ArchiveFileEntry Archive_GetFileEntry(const ArchiveTables* tables, uint64_t offset);
ArchiveDirectory Archive_GetDirectory(const ArchiveTables* tables, uint64_t offset);
ArchiveName Archive_GetName(const ArchiveTables* tables, uint64_t nameOffset);

// Names. Returns the bytes of the component (up to a slash, a backslash or the
// end), or -1 when it does not fit Archive_NameKeyBytes.
int Archive_MakeNameKey(const void* name, CharCodeFormat codePage, ArchiveNameKey* key);
// 0 when the name record at nameOffset has that search name.
int Archive_CompareName(const ArchiveTables* tables, uint64_t nameOffset, const ArchiveNameKey* key);
// The key text of the file at entry offset inside the directory at directory
// offset; returns its length, writing it only when it fits (a null output asks
// for the length), -1 when it does not fit.
int64_t Archive_MakeFileKeyText(const ArchiveTables* tables, const void* keyText, size_t keyTextLength,
                                uint64_t directory, uint64_t entry, uint8_t* output, size_t capacity);

// Files. Length of the run of stored bytes (the keyed run), 0 for empty files
// and directories, Archive_None when the sizes do not add up.
uint64_t Archive_GetStoredSize(const ArchiveHeader* header, const ArchiveFileEntry* entry);
// Decodes an unkeyed run of stored bytes into the file's data.
int64_t Archive_DecodeFile(const ArchiveHeader* header, const ArchiveFileEntry* entry, const void* stored,
                           uint64_t storedSize, void* output, uint64_t capacity);

