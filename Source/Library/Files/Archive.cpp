#include "Files/Archive.h"

#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Core/Memory.h"
#include "Files/File.h"
#include "Windows/SystemWin.h"

namespace {

// ---------------------------------------------------------------------------
// Little helpers

uint16_t ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t ReadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// a + b <= limit without wrapping.
bool FitsIn(uint64_t a, uint64_t b, uint64_t limit) { return a <= limit && b <= limit - a; }

// Most bytes one LZ command byte can stand for (a 4-byte match of 8,195), and
// one Huffman code byte (one bit per byte): larger sizes are refused before
// anyone allocates for them.
constexpr uint64_t kLZExpansion = 2049;
constexpr uint64_t kHuffmanExpansion = 8;

bool ExpandsTo(uint64_t stored, uint64_t factor, uint64_t decoded) {
  return stored >= Archive_None / factor || decoded <= stored * factor;
}


// ---------------------------------------------------------------------------
// Huffman head and tail

// How a file's Huffman input (its LZ stream, or its data) is stored: coded
// whole, or its head and tail of `part` bytes each coded together with the
// middle following the code as it is.
struct HuffmanSplit {
  uint64_t input;
  uint64_t part;    // 0 when coded whole
  uint64_t coded;   // bytes that go through the code
  uint64_t middle;  // bytes stored after the code
};

HuffmanSplit SplitForHuffman(const ArchiveHeader* header, const ArchiveFileEntry& entry) {
  const uint64_t input = entry.lzSize != Archive_None ? entry.lzSize : entry.dataSize;
  const uint64_t part = uint64_t{header->huffmanKB} * 1024;
  if (header->huffmanKB == Archive_HuffmanWhole || input <= 2 * part) return {input, 0, input, 0};
  return {input, part, 2 * part, input - 2 * part};
}

// ---------------------------------------------------------------------------
// Block copies of the LZ decoder

void Copy8(uint8_t* to, const uint8_t* from) {
  uint64_t word;
  std::memcpy(&word, from, 8);
  std::memcpy(to, &word, 8);
}

void Copy16(uint8_t* to, const uint8_t* from) {
#if defined(__SSE2__)
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
#else
  Copy8(to, from);
  Copy8(to + 8, from + 8);
#endif
}

// Length of the run of literals at `bytes` (up to the next escape byte, at
// most `size`), copied to `to`, which has `room` bytes left. Sixteen bytes go
// at a time; one that runs past the run writes bytes that are decoded later
// (the room holds them). A run longer than the room is not copied.
uint32_t CopyLiterals(uint8_t* to, uint32_t room, const uint8_t* bytes, uint32_t size, uint8_t escape) {
  uint32_t n = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(escape));
  while (size - n >= 16 && room - n >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + n));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n), block);
    const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
    if (hits) return n + static_cast<uint32_t>(__builtin_ctz(hits));
    n += 16;
  }
#endif
  for (; n < size && bytes[n] != escape; ++n)
    if (n < room) to[n] = bytes[n];
  return n;
}

// A match: `length` bytes from `distance` back, with `room` bytes of output
// left at `to` (at least `length`). Whole blocks may run past the match into
// bytes that are decoded later, while the room holds them. A block is read
// only where all of it lies at least its own size back, so the copy is exact
// also where source and destination overlap; closer sources repeat their
// pattern, which after its first bytes lies a multiple of its period back.
void CopyMatch(uint8_t* to, uint32_t distance, uint32_t length, uint32_t room) {
  uint32_t i = 0;
  if (distance < 8) {
    const uint32_t period = (8 + distance - 1) / distance * distance;  // 8 to 14
    for (; i < period && i < length; ++i) to[i] = *(to + i - distance);
    distance = period;
  }
  if (distance >= 16 && room >= length + 31) {
    // Most matches are short: two blocks without a loop test.
    Copy16(to + i, to + i - distance);
    Copy16(to + i + 16, to + i + 16 - distance);
    for (i += 32; i < length; i += 16) Copy16(to + i, to + i - distance);
    return;
  }
  if (room >= length + 7) {
    for (; i < length; i += 8) Copy8(to + i, to + i - distance);
    return;
  }
  for (; i < length; ++i) to[i] = *(to + i - distance);
}

// ---------------------------------------------------------------------------
// CRC-32 (reflected 0xEDB88320); the table is made by the compiler, so there
// is no first-use race between threads.

struct CrcTable {
  uint32_t entry[256];
};

constexpr CrcTable MakeCrcTable() {
  CrcTable table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table.entry[i] = c;
  }
  return table;
}

constexpr CrcTable kCrcTable = MakeCrcTable();

uint32_t CrcStep(uint32_t crc, uint8_t byte) { return kCrcTable.entry[(crc ^ byte) & 0xFF] ^ (crc >> 8); }

// ---------------------------------------------------------------------------
// Huffman tree: 256 leaves, then one node per merge; node 510 is the root.

constexpr int kLeaves = 256;
constexpr int kNodes = 511;
constexpr int kRoot = kNodes - 1;
constexpr int kTableBits = 9;

struct HuffmanTree {
  uint64_t weight[kNodes];
  uint16_t child[kNodes][2];
  // Node reached from the root by the next 9 code bits, and how many were used.
  uint16_t shortcutNode[1 << kTableBits];
  uint8_t shortcutBits[1 << kTableBits];
};

void BuildHuffmanTree(const uint16_t weights[kLeaves], HuffmanTree* tree) {
  bool hasParent[kNodes] = {};
  for (int i = 0; i < kLeaves; ++i) tree->weight[i] = weights[i];
  for (int node = kLeaves; node < kNodes; ++node) {
    int smallest = -1;
    int second = -1;
    for (int i = 0; i < node; ++i) {
      if (hasParent[i]) continue;
      if (smallest < 0) {
        smallest = i;
      } else if (tree->weight[i] < tree->weight[smallest]) {
        second = smallest;
        smallest = i;
      } else if (second < 0 || tree->weight[i] < tree->weight[second]) {
        second = i;
      }
    }
    tree->weight[node] = tree->weight[smallest] + tree->weight[second];
    tree->child[node][0] = static_cast<uint16_t>(smallest);
    tree->child[node][1] = static_cast<uint16_t>(second);
    hasParent[smallest] = hasParent[second] = true;
  }
  for (int index = 0; index < (1 << kTableBits); ++index) {
    int node = kRoot;
    int used = 0;
    while (node >= kLeaves && used < kTableBits) node = tree->child[node][(index >> used++) & 1];
    tree->shortcutNode[index] = static_cast<uint16_t>(node);
    tree->shortcutBits[index] = static_cast<uint8_t>(used);
  }
}

// The Huffman header is read most significant bit first.
struct HeaderBits {
  const uint8_t* bytes;
  uint64_t totalBits;
  uint64_t bit = 0;

  bool Read(int count, uint64_t* value) {
    if (count > 64 || totalBits - bit < static_cast<uint64_t>(count)) return false;
    uint64_t v = 0;
    for (int i = 0; i < count; ++i, ++bit) v = v << 1 | ((bytes[bit >> 3] >> (7 - (bit & 7))) & 1);
    *value = v;
    return true;
  }

  // A 6-bit width n followed by n + 1 bits of value.
  bool ReadSize(uint64_t* value) {
    uint64_t width;
    return Read(6, &width) && Read(static_cast<int>(width) + 1, value);
  }
};

// ---------------------------------------------------------------------------
// Base64

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;  // the format reads any other character as 0
}

// Decodes `count` bytes (1 to 3) from count + 1 characters.
void DecodeBase64Group(const char* text, int count, uint8_t* out) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits = bits << 6 | (i <= count ? Base64Value(text[i]) : 0);
  for (int i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(bits >> (16 - 8 * i));
}

// ---------------------------------------------------------------------------
// Names

// Bytes before the first zero unit in [0, limit), or Archive_None.
uint64_t TerminatedLength(const uint8_t* text, uint64_t limit, int unit) {
  for (uint64_t at = 0; FitsIn(at, unit, limit); at += unit) {
    bool zero = true;
    for (int i = 0; i < unit; ++i) zero = zero && text[at + i] == 0;
    if (zero) return at;
  }
  return Archive_None;
}

// One entry name: not empty, not "." or "..", no separator or drive colon,
// and no character that runs past its end.
bool IsPlainComponent(const uint8_t* text, uint64_t length, CharCodeFormat codePage) {
  uint64_t chars = 0;
  bool allDots = true;
  for (uint64_t at = 0; at < length; ++chars) {
    // Stepped by the decoded length: a lone high surrogate is one unit, and
    // must not hide the separator after it.
    int bytes = 0;
    uint32_t code = CharCode_GetChar(text + at, codePage, &bytes);
    if (bytes <= 0 || !FitsIn(at, bytes, length)) return false;
    if (code == 0 || File_IsPathSeparator(code) || code == ':') return false;
    allDots = allDots && code == '.';
    at += bytes;
  }
  return chars > 0 && !(allDots && chars <= 2);
}

// Search-name length of a name record known to be inside the name table.
uint64_t SearchNameLength(const ArchiveTables* tables, uint64_t nameOffset) {
  const uint8_t* record = tables->block + nameOffset;
  return TerminatedLength(record + 4, uint64_t{4} * ReadLE16(record), CharCode_GetUnitSize(tables->codePage));
}

// A name record must lie in the name table, carry a terminated search name
// whose units and byte sum agree with it, and a terminated written name.
bool IsValidName(const ArchiveTables* tables, uint64_t nameOffset, uint64_t nameTableSize) {
  if (!FitsIn(nameOffset, 4, nameTableSize)) return false;
  const uint8_t* record = tables->block + nameOffset;
  uint16_t units = ReadLE16(record);
  uint64_t searchBytes = uint64_t{4} * units;
  if (units == 0 || !FitsIn(nameOffset + 4, searchBytes, nameTableSize)) return false;
  int unit = CharCode_GetUnitSize(tables->codePage);
  uint64_t searchLength = TerminatedLength(record + 4, searchBytes, unit);
  if (searchLength == Archive_None || searchLength / 4 + 1 != units) return false;
  uint16_t sum = 0;
  for (uint64_t i = 0; i < searchLength; ++i) sum = static_cast<uint16_t>(sum + record[4 + i]);
  if (sum != ReadLE16(record + 2)) return false;
  const uint8_t* written = record + 4 + searchBytes;
  uint64_t writtenLength = TerminatedLength(written, nameTableSize - nameOffset - 4 - searchBytes, unit);
  return writtenLength != Archive_None && IsPlainComponent(record + 4, searchLength, tables->codePage) &&
         IsPlainComponent(written, writtenLength, tables->codePage);
}

// ---------------------------------------------------------------------------
// Table walk

constexpr uint64_t kEntryBytes = sizeof(ArchiveFileEntry);
constexpr uint64_t kDirectoryBytes = sizeof(ArchiveDirectory);

// End of the table that starts at `start`: the next table above it, or the block end.
uint64_t TableEnd(uint64_t start, const uint64_t others[2], uint64_t blockSize) {
  uint64_t end = blockSize;
  for (int i = 0; i < 2; ++i)
    if (others[i] > start && others[i] < end) end = others[i];
  return end;
}

bool IsValidFile(const ArchiveHeader* header, const ArchiveFileEntry& entry, uint64_t archiveSize) {
  if (entry.dataSize == 0) return true;
  uint64_t stored = Archive_GetStoredSize(header, &entry);
  if (stored == Archive_None) return false;
  const bool lz = entry.lzSize != Archive_None;
  if (lz && (entry.lzSize < 9 || !ExpandsTo(entry.lzSize - 9, kLZExpansion, entry.dataSize))) return false;
  if (entry.huffmanSize != Archive_None &&
      !ExpandsTo(entry.huffmanSize, kHuffmanExpansion, SplitForHuffman(header, entry).coded))
    return false;
  return FitsIn(entry.dataOffset, stored, archiveSize - header->dataStart);
}

}  // namespace

// ---------------------------------------------------------------------------
// Checksum and keys

uint32_t Archive_HashCRC32(const void* bytes, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) crc = CrcStep(crc, p[i]);
  return ~crc;
}

void Archive_DeriveKey(const void* text, size_t length, uint8_t key[Archive_KeyBytes]) {
  const uint8_t* t = text ? static_cast<const uint8_t*>(text) : reinterpret_cast<const uint8_t*>("");
  if (length == 0) length = std::strlen(reinterpret_cast<const char*>(t));
  // Short texts are lengthened with the default key string.
  uint8_t lengthened[3 + sizeof(Archive_DefaultKeyString) - 1];
  if (length < 4) {
    std::memcpy(lengthened, t, length);
    std::memcpy(lengthened + length, Archive_DefaultKeyString, sizeof(Archive_DefaultKeyString) - 1);
    t = lengthened;
    length += sizeof(Archive_DefaultKeyString) - 1;
  }
  uint32_t crc[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  for (size_t i = 0; i < length; ++i) crc[i & 1] = CrcStep(crc[i & 1], t[i]);
  for (int i = 0; i < 4; ++i) key[i] = static_cast<uint8_t>(~crc[0] >> (8 * i));
  for (int i = 0; i < 3; ++i) key[4 + i] = static_cast<uint8_t>(~crc[1] >> (8 * i));
}

void Archive_XorWithKey(void* bytes, uint64_t length, uint64_t position, const uint8_t key[Archive_KeyBytes]) {
  uint8_t* p = static_cast<uint8_t*>(bytes);
  unsigned k = static_cast<unsigned>(position % Archive_KeyBytes);
  // The key repeats every 7 bytes, so as seven words every 56 bytes.
  constexpr uint64_t kPeriod = 8 * Archive_KeyBytes;
  if (length >= kPeriod) {
    uint8_t stream[kPeriod];
    for (unsigned i = 0; i < kPeriod; ++i) stream[i] = key[(k + i) % Archive_KeyBytes];
    uint64_t words[Archive_KeyBytes];
    std::memcpy(words, stream, sizeof words);
    for (; length >= kPeriod; p += kPeriod, length -= kPeriod) {
      for (int w = 0; w < Archive_KeyBytes; ++w) {
        uint64_t v;
        std::memcpy(&v, p + 8 * w, 8);
        v ^= words[w];
        std::memcpy(p + 8 * w, &v, 8);
      }
    }
  }
  for (uint64_t i = 0; i < length; ++i) {
    p[i] ^= key[k];
    k = k + 1 == Archive_KeyBytes ? 0 : k + 1;
  }
}

// ---------------------------------------------------------------------------
// Decoders

int64_t Archive_DecodeLZ(const void* stream, uint64_t streamSize, void* output, uint64_t capacity) {
  const uint8_t* s = static_cast<const uint8_t*>(stream);
  if (!s || streamSize < 9) return -1;
  uint32_t decodedSize = ReadLE32(s);
  uint32_t end = ReadLE32(s + 4);
  uint8_t escape = s[8];
  if (end < 9 || end > streamSize || !ExpandsTo(end - 9, kLZExpansion, decodedSize)) return -1;
  if (!output) return decodedSize;
  if (decodedSize > capacity) return -1;
  uint8_t* out = static_cast<uint8_t*>(output);
  uint32_t at = 9;
  uint32_t done = 0;
  while (at < end) {
    // A run of literals up to the next escape byte, copied whole. Every
    // stream that does not fit the output fails, so the run is checked once.
    const uint32_t run = CopyLiterals(out + done, decodedSize - done, s + at, end - at, escape);
    if (run > decodedSize - done) return -1;
    at += run;
    done += run;
    if (at == end) break;
    ++at;  // the escape
    if (at == end) return -1;
    uint8_t c = s[at++];
    if (c == escape) {
      if (done == decodedSize) return -1;
      out[done++] = escape;
      continue;
    }
    uint32_t e = c > escape ? c - 1u : c;
    uint32_t length = e >> 3;
    if (e & 4) {
      if (at == end) return -1;
      length |= static_cast<uint32_t>(s[at++]) << 5;
    }
    length += 4;
    // Distance size 3 (reuse the previous distance) is not written by any
    // encoder of this format; it is taken as damage.
    uint32_t distanceBytes = (e & 3) + 1;
    if (distanceBytes == 4 || end - at < distanceBytes) return -1;
    uint32_t distance = 0;
    if (end - at >= 4) {
      distance = ReadLE32(s + at) & (0xFFFFFFu >> (24 - 8 * distanceBytes));
      at += distanceBytes;
    } else {
      for (uint32_t i = 0; i < distanceBytes; ++i) distance |= static_cast<uint32_t>(s[at++]) << (8 * i);
    }
    distance += 1;
    if (distance > done || length > decodedSize - done) return -1;
    CopyMatch(out + done, distance, length, decodedSize - done);
    done += length;
  }
  return done == decodedSize ? static_cast<int64_t>(decodedSize) : -1;
}

int64_t Archive_HuffmanDecode(const void* code, uint64_t codeSize, void* output, uint64_t capacity) {
  const uint8_t* bytes = static_cast<const uint8_t*>(code);
  if (!bytes || codeSize > (Archive_None >> 3)) return -1;
  HeaderBits header{bytes, codeSize * 8};
  uint64_t decodedSize;
  uint64_t unused;
  if (!header.ReadSize(&decodedSize) || !header.ReadSize(&unused)) return -1;
  uint16_t weights[kLeaves];
  uint64_t previous = 0;
  for (int i = 0; i < kLeaves; ++i) {
    uint64_t width, negative, value;
    if (!header.Read(3, &width) || !header.Read(1, &negative) || !header.Read(static_cast<int>(width) * 2 + 2, &value))
      return -1;
    if (i == 0) previous = value;
    else previous = negative ? previous - value : previous + value;
    weights[i] = static_cast<uint16_t>(previous);
  }
  const uint64_t start = (header.bit + 7) >> 3;
  const uint64_t codeBytes = codeSize - start;
  const uint64_t totalBits = codeBytes * 8;
  // Every byte takes at least one code bit.
  if (decodedSize > totalBits || decodedSize > static_cast<uint64_t>(INT64_MAX)) return -1;
  if (!output) return static_cast<int64_t>(decodedSize);
  if (decodedSize > capacity) return -1;

  auto tree = std::make_unique<HuffmanTree>();
  BuildHuffmanTree(weights, tree.get());
  const uint8_t* bits = bytes + start;
  uint8_t* out = static_cast<uint8_t*>(output);
  uint64_t bit = 0;
  for (uint64_t i = 0; i < decodedSize; ++i) {
    int node = kRoot;
    if ((bit >> 3) + 3 <= codeBytes) {
      uint32_t window = (bits[bit >> 3] | bits[(bit >> 3) + 1] << 8 | bits[(bit >> 3) + 2] << 16) >> (bit & 7);
      uint32_t index = window & ((1u << kTableBits) - 1);
      node = tree->shortcutNode[index];
      bit += tree->shortcutBits[index];
    }
    while (node >= kLeaves) {
      if (bit == totalBits) return -1;
      node = tree->child[node][(bits[bit >> 3] >> (bit & 7)) & 1];
      ++bit;
    }
    out[i] = static_cast<uint8_t>(node);
  }
  return static_cast<int64_t>(decodedSize);
}

int64_t Archive_DecodeBase64(const char* text, size_t length, void* output, uint64_t capacity) {
  if (!text || length < 6) return -1;
  uint8_t sizeBytes[6];
  DecodeBase64Group(text, 3, sizeBytes);
  DecodeBase64Group(text + 4, 1, sizeBytes + 3);
  uint32_t size = ReadLE32(sizeBytes);
  uint64_t groups = size / 3;
  int rest = static_cast<int>(size % 3);
  uint64_t needed = 6 + groups * 4 + (rest ? rest + 1 : 0);
  if (needed > length) return -1;
  if (!output) return size;
  if (size > capacity) return -1;
  uint8_t* out = static_cast<uint8_t*>(output);
  const char* body = text + 6;
  for (uint64_t g = 0; g < groups; ++g) DecodeBase64Group(body + 4 * g, 3, out + 3 * g);
  if (rest) DecodeBase64Group(body + 4 * groups, rest, out + 3 * groups);
  return size;
}

int64_t Archive_DecodeBuiltInData(const char* text, size_t length, void* output, uint64_t capacity) {
  int64_t streamSize = Archive_DecodeBase64(text, length, nullptr, 0);
  if (streamSize < 0) return -1;
  MemoryBuffer stream = Memory_AllocBuffer(static_cast<uint64_t>(streamSize), __FILE__, __LINE__);
  if (!stream || Archive_DecodeBase64(text, length, stream.get(), streamSize) != streamSize) return -1;
  return Archive_DecodeLZ(stream.get(), streamSize, output, capacity);
}

// ---------------------------------------------------------------------------
// Header and tables

int Archive_ReadHeader(const void* bytes, size_t size, uint64_t archiveSize, ArchiveHeader* header) {
  if (!bytes || size < sizeof(ArchiveHeader) || archiveSize < sizeof(ArchiveHeader)) return -1;
  ArchiveHeader h;
  std::memcpy(&h, bytes, sizeof h);
  if (h.magic != Archive_Magic || h.version != Archive_Version) return -1;
  if (h.dataStart < sizeof h || h.dataStart > archiveSize) return -1;
  if (h.tableOffset < sizeof h || h.tableOffset >= archiveSize) return -1;
  if (h.flags & Archive_FlagTableUncoded) {
    if (!FitsIn(h.tableOffset, h.tableSize, archiveSize)) return -1;
  } else if (!ExpandsTo(archiveSize - h.tableOffset, kHuffmanExpansion * kLZExpansion, h.tableSize)) {
    return -1;
  }
  // The block holds at least the root's record and its own entry.
  if (!FitsIn(h.fileTableOffset, sizeof(ArchiveFileEntry), h.tableSize) ||
      !FitsIn(h.directoryTableOffset, sizeof(ArchiveDirectory), h.tableSize))
    return -1;
  *header = h;
  return 0;
}

CharCodeFormat Archive_GetNameCodePage(const ArchiveHeader* header) {
  static constexpr CharCodeFormat kAccepted[] = {
      CharCode_ShiftJis,    CharCode_Gbk,        CharCode_Uhc,        CharCode_Big5,
      CharCode_Utf16LE,     CharCode_Utf16BE,    CharCode_Windows1252, CharCode_Iso8859_15,
      CharCode_Utf32LE,     CharCode_Utf32BE,    CharCode_Utf8};
  for (CharCodeFormat accepted : kAccepted)
    if (header->codePage == accepted) return accepted;
  return CharCode_ShiftJis;
}

uint64_t Archive_GetStoredTableSize(const ArchiveHeader* header, uint64_t archiveSize) {
  if (header->flags & Archive_FlagTableUncoded) return header->tableSize;
  return archiveSize - header->tableOffset;
}

int Archive_DecodeTableBlock(const ArchiveHeader* header, uint8_t* stored, uint64_t storedSize,
                             const uint8_t key[Archive_KeyBytes], uint8_t* block) {
  if (!(header->flags & Archive_FlagUnkeyed)) Archive_XorWithKey(stored, storedSize, 0, key);
  if (header->flags & Archive_FlagTableUncoded) {
    if (storedSize != header->tableSize) return -1;
    std::memcpy(block, stored, header->tableSize);
    return 0;
  }
  int64_t lzSize = Archive_HuffmanDecode(stored, storedSize, nullptr, 0);
  if (lzSize < 0) return -1;
  MemoryBuffer lz = Memory_AllocBuffer(static_cast<uint64_t>(lzSize), __FILE__, __LINE__);
  if (!lz || Archive_HuffmanDecode(stored, storedSize, lz.get(), lzSize) != lzSize) return -1;
  return Archive_DecodeLZ(lz.get(), lzSize, block, header->tableSize) == header->tableSize ? 0 : -1;
}

int Archive_ValidateTables(const ArchiveHeader* header, const uint8_t* block, uint64_t archiveSize,
                           ArchiveTables* tables) {
  const uint64_t size = header->tableSize;
  const uint64_t fileTable = header->fileTableOffset;
  const uint64_t directoryTable = header->directoryTableOffset;
  // The three tables must not overlap: each runs up to the next one.
  if (fileTable == 0 || directoryTable == 0 || fileTable == directoryTable || header->dataStart > archiveSize)
    return -1;
  const uint64_t forNames[2] = {fileTable, directoryTable};
  const uint64_t forFiles[2] = {0, directoryTable};
  const uint64_t forDirectories[2] = {0, fileTable};
  const uint64_t nameTableSize = TableEnd(0, forNames, size);
  const uint64_t entryCount = (TableEnd(fileTable, forFiles, size) - fileTable) / kEntryBytes;
  const uint64_t directoryCount = (TableEnd(directoryTable, forDirectories, size) - directoryTable) / kDirectoryBytes;
  if (entryCount == 0 || directoryCount == 0) return -1;

  ArchiveTables view{block, size, fileTable, directoryTable, Archive_GetNameCodePage(header)};
  // Every entry belongs to one directory and every directory record is
  // reached once, which also rules out cycles.
  MemoryBuffer seen = Memory_AllocBuffer(entryCount + directoryCount, __FILE__, __LINE__);
  MemoryBuffer queueBytes = Memory_AllocBuffer(directoryCount * sizeof(uint64_t), __FILE__, __LINE__);
  if (!seen || !queueBytes) return -1;
  std::memset(seen.get(), 0, entryCount + directoryCount);
  uint8_t* seenEntry = seen.get();
  uint8_t* seenDirectory = seen.get() + entryCount;
  uint64_t* queue = reinterpret_cast<uint64_t*>(queueBytes.get());

  // The root's own entry is never read: writers leave it all ones, or point
  // it at the root's first child.
  ArchiveDirectory root = Archive_GetDirectory(&view, 0);
  if (root.parent != Archive_None) return -1;
  seenDirectory[0] = 1;
  queue[0] = 0;
  uint64_t queued = 1;
  for (uint64_t next = 0; next < queued; ++next) {
    const uint64_t here = queue[next];
    ArchiveDirectory directory = Archive_GetDirectory(&view, here);
    // An empty folder's first entry is never followed.
    if (directory.entryCount > 0 &&
        (directory.firstEntry % kEntryBytes || directory.firstEntry / kEntryBytes > entryCount ||
         directory.entryCount > entryCount - directory.firstEntry / kEntryBytes))
      return -1;
    for (uint64_t i = 0; i < directory.entryCount; ++i) {
      const uint64_t offset = directory.firstEntry + i * kEntryBytes;
      if (seenEntry[offset / kEntryBytes]) return -1;
      seenEntry[offset / kEntryBytes] = 1;
      ArchiveFileEntry entry = Archive_GetFileEntry(&view, offset);
      if (!IsValidName(&view, entry.nameOffset, nameTableSize)) return -1;
      if (!(entry.attributes & Archive_AttributeDirectory)) {
        if (!IsValidFile(header, entry, archiveSize)) return -1;
        continue;
      }
      const uint64_t sub = entry.dataOffset;
      if (sub % kDirectoryBytes || sub / kDirectoryBytes >= directoryCount || seenDirectory[sub / kDirectoryBytes])
        return -1;
      ArchiveDirectory child = Archive_GetDirectory(&view, sub);
      if (child.parent != here || child.ownEntry != offset) return -1;
      seenDirectory[sub / kDirectoryBytes] = 1;
      queue[queued++] = sub;
    }
  }
  *tables = view;
  return 0;
}

ArchiveFileEntry Archive_GetFileEntry(const ArchiveTables* tables, uint64_t offset) {
  ArchiveFileEntry entry;
  std::memcpy(&entry, tables->block + tables->fileTable + offset, sizeof entry);
  return entry;
}

ArchiveDirectory Archive_GetDirectory(const ArchiveTables* tables, uint64_t offset) {
  ArchiveDirectory directory;
  std::memcpy(&directory, tables->block + tables->directoryTable + offset, sizeof directory);
  return directory;
}

ArchiveName Archive_GetName(const ArchiveTables* tables, uint64_t nameOffset) {
  const uint8_t* record = tables->block + nameOffset;
  uint16_t units = ReadLE16(record);
  return {units, ReadLE16(record + 2), record + 4, record + 4 + uint64_t{4} * units};
}

// ---------------------------------------------------------------------------
// Names and key texts

int Archive_MakeNameKey(const void* name, CharCodeFormat codePage, ArchiveNameKey* key) {
  const uint8_t* text = static_cast<const uint8_t*>(name);
  const int unit = CharCode_GetUnitSize(codePage);
  int at = 0;
  int length = 0;
  for (;;) {
    int bytes = 0;
    uint32_t code = CharCode_GetChar(text + at, codePage, &bytes);
    if (code == 0 || File_IsPathSeparator(code)) break;
    if (bytes <= 0) bytes = unit;
    if (length + bytes + 4 > Archive_NameKeyBytes) return -1;
    std::memcpy(key->name + length, text + at, bytes);
    // a-z is one non-zero byte in every code page, so only that byte changes.
    if (code >= 'a' && code <= 'z')
      for (int i = 0; i < bytes; ++i)
        if (key->name[length + i] == code) key->name[length + i] = static_cast<uint8_t>(code - 'a' + 'A');
    length += bytes;
    at += bytes;
  }
  key->units = static_cast<uint16_t>(length / 4 + 1);
  std::memset(key->name + length, 0, key->units * 4 - length);
  uint16_t sum = 0;
  for (int i = 0; i < length; ++i) sum = static_cast<uint16_t>(sum + key->name[i]);
  key->byteSum = sum;
  return at;
}

int Archive_CompareName(const ArchiveTables* tables, uint64_t nameOffset, const ArchiveNameKey* key) {
  if (!FitsIn(nameOffset, 4, tables->size)) return -1;
  ArchiveName name = Archive_GetName(tables, nameOffset);
  if (name.units != key->units || name.byteSum != key->byteSum) return -1;
  if (!FitsIn(nameOffset + 4, uint64_t{4} * name.units, tables->size)) return -1;
  return std::memcmp(name.searchName, key->name, uint64_t{4} * name.units) == 0 ? 0 : -1;
}

int64_t Archive_MakeFileKeyText(const ArchiveTables* tables, const void* keyText, size_t keyTextLength,
                                uint64_t directory, uint64_t entry, uint8_t* output, size_t capacity) {
  if (!keyText) {
    keyText = Archive_DefaultKeyString;
    keyTextLength = sizeof(Archive_DefaultKeyString) - 1;
  }
  uint64_t length = 0;
  auto append = [&](const uint8_t* bytes, uint64_t count) {
    if (output && FitsIn(length, count, capacity)) std::memcpy(output + length, bytes, count);
    length += count;
  };
  auto appendName = [&](uint64_t entryOffset) {
    uint64_t nameOffset = Archive_GetFileEntry(tables, entryOffset).nameOffset;
    append(tables->block + nameOffset + 4, SearchNameLength(tables, nameOffset));
  };
  append(static_cast<const uint8_t*>(keyText), keyTextLength);
  appendName(entry);
  // Innermost directory outwards; the root's own name is not part of it.
  // The walk is bounded in case the tables were never validated.
  uint64_t steps = tables->size / sizeof(ArchiveDirectory);
  for (ArchiveDirectory d = Archive_GetDirectory(tables, directory); d.parent != Archive_None;
       d = Archive_GetDirectory(tables, d.parent)) {
    if (steps-- == 0) return -1;
    appendName(d.ownEntry);
  }
  if (output && length > capacity) return -1;
  return static_cast<int64_t>(length);
}

// ---------------------------------------------------------------------------
// Files

uint64_t Archive_GetStoredSize(const ArchiveHeader* header, const ArchiveFileEntry* entry) {
  if (entry->dataSize == 0 || (entry->attributes & Archive_AttributeDirectory)) return 0;
  const HuffmanSplit split = SplitForHuffman(header, *entry);
  if (entry->huffmanSize == Archive_None) return split.input;
  return FitsIn(entry->huffmanSize, split.middle, Archive_None - 1) ? entry->huffmanSize + split.middle
                                                                     : Archive_None;
}

int64_t Archive_DecodeFile(const ArchiveHeader* header, const ArchiveFileEntry* entry, const void* stored,
                           uint64_t storedSize, void* output, uint64_t capacity) {
  const uint64_t dataSize = entry->dataSize;
  if (dataSize > static_cast<uint64_t>(INT64_MAX)) return -1;
  if (!output) return static_cast<int64_t>(dataSize);
  if (dataSize > capacity) return -1;
  if (dataSize == 0) return 0;
  const uint64_t storedLength = Archive_GetStoredSize(header, entry);
  if (storedLength == Archive_None || storedLength > storedSize) return -1;
  const uint8_t* in = static_cast<const uint8_t*>(stored);
  const bool lz = entry->lzSize != Archive_None;
  const uint64_t inputSize = lz ? entry->lzSize : dataSize;
  if (lz && inputSize < 9) return -1;

  // Without LZ the Huffman input is the data itself and goes straight to the output.
  MemoryBuffer lzStream;
  const uint8_t* input = in;
  if (entry->huffmanSize != Archive_None) {
    uint8_t* target = static_cast<uint8_t*>(output);
    if (lz) {
      lzStream = Memory_AllocBuffer(inputSize, __FILE__, __LINE__);
      if (!lzStream) return -1;
      target = lzStream.get();
    }
    const HuffmanSplit split = SplitForHuffman(header, *entry);
    if (Archive_HuffmanDecode(in, entry->huffmanSize, target, split.coded) != static_cast<int64_t>(split.coded))
      return -1;
    if (split.middle) {
      // Head and tail were coded together; the middle follows the code as stored.
      std::memmove(target + inputSize - split.part, target + split.part, split.part);
      std::memcpy(target + split.part, in + entry->huffmanSize, split.middle);
    }
    if (!lz) return static_cast<int64_t>(dataSize);
    input = target;
  }
  if (!lz) {
    std::memcpy(output, in, dataSize);
    return static_cast<int64_t>(dataSize);
  }
  if (ReadLE32(input + 4) != inputSize) return -1;
  return Archive_DecodeLZ(input, inputSize, output, dataSize) == static_cast<int64_t>(dataSize)
             ? static_cast<int64_t>(dataSize)
             : -1;
}
