#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Support/ArchiveTestSupport.h"
#include "Files/Archive.h"

// The archives, streams and blob come from tools/quovpack.py at build time
// (tests/data/archive/make_fixtures.py), from the source tree beside them.

using namespace archive_test;

namespace {

const uint64_t kSizes[] = {0, 1, 2, 3, 8, 100, 1023, 1024, 1025, 2047, 2048, 2049, 3000, 4095, 4096, 4097, 20000, 70000};

std::string SizeFile(uint64_t size) { return "size" + std::to_string(size) + ".bin"; }

// An output buffer with a guard zone after the capacity handed to a decoder.
struct Guarded {
  explicit Guarded(uint64_t capacity) : bytes(capacity + 32, 0xA5), capacity(capacity) {}
  uint8_t* data() { return bytes.data(); }
  bool GuardIntact() const {
    for (size_t i = capacity; i < bytes.size(); ++i)
      if (bytes[i] != 0xA5) return false;
    return true;
  }
  Bytes Content() const { return Bytes(bytes.begin(), bytes.begin() + capacity); }
  Bytes bytes;
  uint64_t capacity;
};

// What the archive reader does on open.
struct Opened {
  ArchiveHeader header{};
  Bytes block;
  ArchiveTables tables{};
};

int OpenImage(const Bytes& image, const char* keyText, Opened* out) {
  if (Archive_ReadHeader(image.data(), image.size(), image.size(), &out->header) != 0) return -1;
  uint8_t key[Archive_KeyBytes];
  Archive_DeriveKey(keyText ? keyText : Archive_DefaultKeyString, 0, key);
  uint64_t storedSize = Archive_GetStoredTableSize(&out->header, image.size());
  Bytes stored(image.begin() + out->header.tableOffset, image.begin() + out->header.tableOffset + storedSize);
  out->block.assign(out->header.tableSize, 0);
  if (Archive_DecodeTableBlock(&out->header, stored.data(), stored.size(), key, out->block.data()) != 0) return -1;
  return Archive_ValidateTables(&out->header, out->block.data(), image.size(), &out->tables);
}

struct Found {
  uint64_t directory;
  uint64_t entry;
};

// Entry lookup as the reader walks a path: one name key per component.
bool Find(const ArchiveTables& tables, const std::string& path, Found* found) {
  Bytes encoded = EncodePath(path, tables.codePage);
  const int unit = tables.codePage == CharCode_Utf16LE ? 2 : 1;
  const uint8_t* at = encoded.data();
  uint64_t directory = 0;
  for (;;) {
    ArchiveNameKey key;
    int bytes = Archive_MakeNameKey(at, tables.codePage, &key);
    if (bytes < 0) return false;
    ArchiveDirectory record = Archive_GetDirectory(&tables, directory);
    uint64_t match = Archive_None;
    for (uint64_t i = 0; i < record.entryCount && match == Archive_None; ++i) {
      uint64_t offset = record.firstEntry + i * sizeof(ArchiveFileEntry);
      if (Archive_CompareName(&tables, Archive_GetFileEntry(&tables, offset).nameOffset, &key) == 0) match = offset;
    }
    if (match == Archive_None) return false;
    ArchiveFileEntry entry = Archive_GetFileEntry(&tables, match);
    at += bytes;
    if (*at == 0) {
      *found = {directory, match};
      return !(entry.attributes & Archive_AttributeDirectory);
    }
    if (!(entry.attributes & Archive_AttributeDirectory)) return false;
    directory = entry.dataOffset;
    at += unit;
  }
}

// The stored run of a file, unkeyed with its own key.
Bytes UnkeyedRun(const Bytes& image, const Opened& archive, const char* keyText, const Found& found) {
  ArchiveFileEntry entry = Archive_GetFileEntry(&archive.tables, found.entry);
  uint64_t storedSize = Archive_GetStoredSize(&archive.header, &entry);
  uint64_t start = archive.header.dataStart + entry.dataOffset;
  Bytes run(image.begin() + start, image.begin() + start + storedSize);
  if (!(archive.header.flags & Archive_FlagUnkeyed)) {
    size_t keyLength = keyText ? std::strlen(keyText) : 0;
    int64_t length = Archive_MakeFileKeyText(&archive.tables, keyText, keyLength, found.directory, found.entry,
                                             nullptr, 0);
    EXPECT_GT(length, 0);
    Bytes text(length);
    EXPECT_EQ(Archive_MakeFileKeyText(&archive.tables, keyText, keyLength, found.directory, found.entry,
                                      text.data(), text.size()),
              length);
    uint8_t key[Archive_KeyBytes];
    Archive_DeriveKey(text.data(), text.size(), key);
    Archive_XorWithKey(run.data(), run.size(), entry.dataSize, key);
  }
  return run;
}

int64_t ReadEntry(const Bytes& image, const Opened& archive, const char* keyText, const Found& found, Bytes* data) {
  ArchiveFileEntry entry = Archive_GetFileEntry(&archive.tables, found.entry);
  Bytes run = UnkeyedRun(image, archive, keyText, found);
  Guarded out(entry.dataSize);
  int64_t result = Archive_DecodeFile(&archive.header, &entry, run.data(), run.size(), out.data(), out.capacity);
  EXPECT_TRUE(out.GuardIntact());
  *data = out.Content();
  return result;
}

Bytes Key(const char* text, size_t length) {
  Bytes key(Archive_KeyBytes);
  Archive_DeriveKey(text, length, key.data());
  return key;
}

// ---------------------------------------------------------------------------

TEST(Archive, Crc32) {
  EXPECT_EQ(Archive_HashCRC32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Archive_HashCRC32("", 0), 0u);
  EXPECT_EQ(Archive_HashCRC32("a", 1), 0xE8B7BE43u);
}

TEST(Archive, KeyDerivation) {
  const Bytes defaultKey = {0xE1, 0xD8, 0x07, 0x0D, 0x68, 0x5F, 0xB5};
  struct Case {
    const char* text;
    size_t length;
    Bytes key;
  } cases[] = {
      {"QMRPLKTZ", 8, defaultKey},
      {nullptr, 0, defaultKey},
      {"", 0, defaultKey},  // an empty text is lengthened with the default key string
      {"secret", 6, {0xA8, 0xA2, 0xFE, 0xDA, 0x88, 0x7E, 0x3C}},
      {"secret\0junk", 0, {0xA8, 0xA2, 0xFE, 0xDA, 0x88, 0x7E, 0x3C}},
      {"abc", 3, {0xB5, 0xF0, 0x09, 0x31, 0xCD, 0xD4, 0x93}},
      {"abcQMRPLKTZ", 11, {0xB5, 0xF0, 0x09, 0x31, 0xCD, 0xD4, 0x93}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(none)");
    EXPECT_EQ(Key(c.text, c.length), c.key);
  }
  EXPECT_NE(Key("abcd", 4), Key("abcdQMRPLKTZ", 12));
  EXPECT_NE(Key("ab", 2), Key("abc", 3));
}

TEST(Archive, XorStartsAtPositionModSeven) {
  const Bytes key = Key("secret", 6);
  for (uint64_t position : {uint64_t{0}, uint64_t{7}, uint64_t{10}, uint64_t{0x100000003}}) {
    SCOPED_TRACE(position);
    Bytes data(10, 0);
    Archive_XorWithKey(data.data(), data.size(), position, key.data());
    for (size_t i = 0; i < data.size(); ++i) EXPECT_EQ(data[i], key[(position + i) % 7]);
    Archive_XorWithKey(data.data(), data.size(), position, key.data());
    EXPECT_EQ(data, Bytes(10, 0));
  }
}

TEST(Archive, Base64) {
  struct Case {
    const char* text;
    int64_t size;
    const char* data;
  } cases[] = {
      {"AAAAAA", 0, ""},       {"AQAAAATQ", 1, "M"},      {"AgAAAATWE", 2, "Ma"},
      {"AwAAAATWFu", 3, "Man"}, {"BAAAAATWFuTQ", 4, "ManM"}, {"AQAAAA!!", 1, "\0"},
      {"AwAAAATWF", -1, ""},   {"AwAAA", -1, ""},         {"AQAAAAT", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    size_t length = std::strlen(c.text);
    EXPECT_EQ(Archive_DecodeBase64(c.text, length, nullptr, 0), c.size);
    if (c.size < 0) continue;
    Guarded out(c.size);
    EXPECT_EQ(Archive_DecodeBase64(c.text, length, out.data(), out.capacity), c.size);
    EXPECT_EQ(out.Content(), Bytes(c.data, c.data + c.size));
    EXPECT_TRUE(out.GuardIntact());
    if (c.size > 0) {
      EXPECT_EQ(Archive_DecodeBase64(c.text, length, out.data(), c.size - 1), -1);
    }
  }
}

TEST(Archive, BuiltInDataBlob) {
  const Bytes expected = ReadFile(Fixture("tree/sub/File.txt"));
  const Bytes text = ReadFile(Fixture("blob.txt"));
  const char* chars = reinterpret_cast<const char*>(text.data());
  ASSERT_EQ(Archive_DecodeBuiltInData(chars, text.size(), nullptr, 0), static_cast<int64_t>(expected.size()));
  Guarded out(expected.size());
  EXPECT_EQ(Archive_DecodeBuiltInData(chars, text.size(), out.data(), out.capacity),
            static_cast<int64_t>(expected.size()));
  EXPECT_EQ(out.Content(), expected);
  EXPECT_EQ(Archive_DecodeBuiltInData(chars, text.size() - 1, out.data(), out.capacity), -1);
}

Bytes LZStream(uint32_t decodedSize, uint8_t escape, const Bytes& commands) {
  Bytes s(9 + commands.size());
  uint32_t size = static_cast<uint32_t>(s.size());
  std::memcpy(s.data(), &decodedSize, 4);
  std::memcpy(s.data() + 4, &size, 4);
  s[8] = escape;
  std::copy(commands.begin(), commands.end(), s.begin() + 9);
  return s;
}

TEST(Archive, LZCommands) {
  constexpr uint8_t E = 0xF0;
  struct Case {
    const char* what;
    uint32_t decodedSize;
    uint8_t escape;
    Bytes commands;
    int64_t result;
    Bytes output;
  } cases[] = {
      {"literals", 3, E, {1, 2, 3}, 3, {1, 2, 3}},
      {"escape twice is the escape byte", 2, E, {E, E, 5}, 2, {E, 5}},
      {"distance 1 length 10", 11, E, {7, E, 6 << 3, 0}, 11, Bytes(11, 7)},
      {"code above the escape means c - 1", 9, 0x10, {1, 2, 0x10, 0x19, 1}, 9, {1, 2, 1, 2, 1, 2, 1, 2, 1}},
      {"length byte", 37, E, {9, E, 4, 1, 0}, 37, Bytes(37, 9)},
      {"two-byte distance", 7, E, {1, 2, 3, E, 1, 2, 0}, 7, {1, 2, 3, 1, 2, 3, 1}},
      {"empty", 0, E, {}, 0, {}},
      {"distance before the start", 5, E, {1, E, 0, 1}, -1, {}},
      {"match first", 4, E, {E, 0, 0}, -1, {}},
      {"match longer than the output", 5, E, {1, E, 6 << 3, 0}, -1, {}},
      {"too few bytes", 4, E, {1, 2, 3}, -1, {}},
      {"too many literals", 2, E, {1, 2, 3}, -1, {}},
      {"cut after the escape", 2, E, {1, E}, -1, {}},
      {"cut before the length byte", 40, E, {1, E, 4}, -1, {}},
      {"cut in the distance", 9, E, {1, 2, 3, E, 1, 2}, -1, {}},
      {"distance size 3", 5, E, {1, E, 3}, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes stream = LZStream(c.decodedSize, c.escape, c.commands);
    EXPECT_EQ(Archive_DecodeLZ(stream.data(), stream.size(), nullptr, 0), c.decodedSize);
    Guarded out(c.decodedSize);
    EXPECT_EQ(Archive_DecodeLZ(stream.data(), stream.size(), out.data(), out.capacity), c.result);
    EXPECT_TRUE(out.GuardIntact());
    if (c.result >= 0) {
      EXPECT_EQ(out.Content(), c.output);
    }
    if (c.decodedSize > 0) {
      EXPECT_EQ(Archive_DecodeLZ(stream.data(), stream.size(), out.data(), c.decodedSize - 1), -1);
    }
  }
  Bytes shortHeader = LZStream(0, E, {});
  shortHeader[4] = 8;
  EXPECT_EQ(Archive_DecodeLZ(shortHeader.data(), shortHeader.size(), nullptr, 0), -1);
  EXPECT_EQ(Archive_DecodeLZ(shortHeader.data(), 8, nullptr, 0), -1);
}

// Random command streams (literal runs of every length, escaped escapes,
// matches of every length and distance, overlapping ones included) decode
// exactly as the commands say, into an output of exactly their size.
TEST(Archive, LZRandomCommandsDecodeExactly) {
  std::mt19937 random(17);
  for (int round = 0; round < 300; ++round) {
    const uint8_t escape = static_cast<uint8_t>(random());
    Bytes commands, expected;
    const int tokens = 1 + random() % 200;
    for (int t = 0; t < tokens; ++t) {
      if (expected.empty() || random() % 3 == 0) {
        const int run = expected.empty() ? 1 + random() % 8 : random() % 4 == 0 ? random() % 80 : random() % 9;
        for (int i = 0; i < run; ++i) {
          const uint8_t b = static_cast<uint8_t>(random() % 16 == 0 ? escape : random());
          commands.push_back(b);
          if (b == escape) commands.push_back(escape);
          expected.push_back(b);
        }
        continue;
      }
      const uint32_t length = 4 + (random() % 5 == 0 ? random() % 600 : random() % 40);
      const uint32_t most = static_cast<uint32_t>(expected.size());
      const uint32_t distance = 1 + (random() % 2 ? random() % std::min<uint32_t>(most, 20) : random() % most);
      const uint32_t bytes = distance - 1 < 0x100 ? 1 : distance - 1 < 0x10000 ? 2 : 3;
      const uint32_t code = length - 4;
      const uint32_t e = (bytes - 1) | (code & 0x1F) << 3 | (code >> 5 ? 4 : 0);
      commands.push_back(escape);
      commands.push_back(static_cast<uint8_t>(e < escape ? e : e + 1));
      if (code >> 5) commands.push_back(static_cast<uint8_t>(code >> 5));
      for (uint32_t i = 0; i < bytes; ++i) commands.push_back(static_cast<uint8_t>((distance - 1) >> (8 * i)));
      for (uint32_t i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
    }
    const Bytes stream = LZStream(static_cast<uint32_t>(expected.size()), escape, commands);
    Guarded out(expected.size());
    ASSERT_EQ(Archive_DecodeLZ(stream.data(), stream.size(), out.data(), out.capacity),
              static_cast<int64_t>(expected.size()))
        << "round " << round;
    ASSERT_TRUE(out.GuardIntact()) << "round " << round;
    ASSERT_EQ(out.Content(), expected) << "round " << round;
  }
}

// Both coders through the independent encoder, every size, every truncation.
TEST(Archive, RawStreamsRoundTripAndRefuseTruncation) {
  using Decoder = int64_t (*)(const void*, uint64_t, void*, uint64_t);
  const struct {
    const char* prefix;
    Decoder decode;
  } coders[] = {{"lz", Archive_DecodeLZ}, {"huffman", Archive_HuffmanDecode}};
  for (const auto& coder : coders) {
    for (uint64_t size : kSizes) {
      SCOPED_TRACE(std::string(coder.prefix) + " " + std::to_string(size));
      const Bytes expected = ReadFile(Fixture("tree/" + SizeFile(size)));
      const Bytes stream = ReadFile(Fixture("streams/" + std::string(coder.prefix) + std::to_string(size) + ".bin"));
      ASSERT_EQ(expected.size(), size);
      EXPECT_EQ(coder.decode(stream.data(), stream.size(), nullptr, 0), static_cast<int64_t>(size));
      Guarded out(size);
      EXPECT_EQ(coder.decode(stream.data(), stream.size(), out.data(), out.capacity), static_cast<int64_t>(size));
      EXPECT_EQ(out.Content(), expected);
      if (size > 0) {
        EXPECT_EQ(coder.decode(stream.data(), stream.size(), out.data(), size - 1), -1);
      }
      const size_t step = stream.size() > 4000 ? 97 : 1;
      for (size_t cut = 0; cut < stream.size(); cut += step) {
        ASSERT_EQ(coder.decode(stream.data(), cut, out.data(), out.capacity), -1) << "cut at " << cut;
        ASSERT_TRUE(out.GuardIntact());
      }
    }
  }
}

// A damaged stream may decode to other bytes, but never past its buffers.
TEST(Archive, FlippedStreamBytesStayInBounds) {
  for (const char* name : {"streams/lz3000.bin", "streams/huffman3000.bin", "streams/huffman100.bin"}) {
    SCOPED_TRACE(name);
    const Bytes stream = ReadFile(Fixture(name));
    const bool lz = std::strstr(name, "lz") != nullptr;
    for (size_t at = 0; at < stream.size(); ++at) {
      Bytes damaged = stream;
      damaged[at] ^= 0xFF;
      Guarded out(3000);
      int64_t result = lz ? Archive_DecodeLZ(damaged.data(), damaged.size(), out.data(), out.capacity)
                          : Archive_HuffmanDecode(damaged.data(), damaged.size(), out.data(), out.capacity);
      ASSERT_TRUE(result == -1 || (result >= 0 && static_cast<uint64_t>(result) <= out.capacity)) << at;
      ASSERT_TRUE(out.GuardIntact()) << at;
    }
  }
}

TEST(Archive, NameKeys) {
  struct Case {
    CharCodeFormat codePage;
    Bytes name;
    int bytes;
    Bytes search;
  } cases[] = {
      {CharCode_ShiftJis, {'a', 'b', 'c', 'd', 0}, 4, {'A', 'B', 'C', 'D', 0, 0, 0, 0}},
      {CharCode_ShiftJis, {'a', 'b', 'c', 'd', 'e', 0}, 5, {'A', 'B', 'C', 'D', 'E', 0, 0, 0}},
      {CharCode_ShiftJis, {'d', 'i', 'r', '/', 'f', 0}, 3, {'D', 'I', 'R', 0}},
      {CharCode_ShiftJis, {'a', '\\', 'b', 0}, 1, {'A', 0, 0, 0}},
      {CharCode_ShiftJis, {'A', '1', '.', '~', 0}, 4, {'A', '1', '.', '~', 0, 0, 0, 0}},
      // The second byte of a double-byte character is neither a separator nor a letter.
      {CharCode_ShiftJis, {0x83, 0x5C, 'a', 0}, 3, {0x83, 0x5C, 'A', 0}},
      {CharCode_ShiftJis, {0x82, 0x81, 0}, 2, {0x82, 0x81, 0, 0}},
      // Full-width letters keep their case.
      {CharCode_Utf8, {0xEF, 0xBD, 0x81, 0}, 3, {0xEF, 0xBD, 0x81, 0}},
      {CharCode_Utf16LE, {'a', 0, 'b', 0, 0, 0}, 4, {'A', 0, 'B', 0, 0, 0, 0, 0}},
      {CharCode_Utf16LE, {'a', 0, '/', 0, 'b', 0, 0, 0}, 2, {'A', 0, 0, 0}},
      {CharCode_Utf16BE, {0, 'x', 0, 'y', 0, 0}, 4, {0, 'X', 0, 'Y', 0, 0, 0, 0}},
      {CharCode_ShiftJis, {0}, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    ArchiveNameKey key;
    EXPECT_EQ(Archive_MakeNameKey(c.name.data(), c.codePage, &key), c.bytes);
    EXPECT_EQ(key.units * 4u, c.search.size());
    EXPECT_EQ(Bytes(key.name, key.name + key.units * 4), c.search);
    uint16_t sum = 0;
    for (uint8_t b : c.search) sum = static_cast<uint16_t>(sum + b);
    EXPECT_EQ(key.byteSum, sum);
  }
  ArchiveNameKey upper, lower;
  Archive_MakeNameKey("MixedCase.Txt", CharCode_ShiftJis, &upper);
  Archive_MakeNameKey("mixedcase.txt", CharCode_ShiftJis, &lower);
  EXPECT_EQ(upper.units, lower.units);
  EXPECT_EQ(upper.byteSum, lower.byteSum);
  EXPECT_EQ(std::memcmp(upper.name, lower.name, upper.units * 4), 0);
  const std::string tooLong(Archive_NameKeyBytes, 'a');
  EXPECT_EQ(Archive_MakeNameKey(tooLong.c_str(), CharCode_ShiftJis, &upper), -1);
}

struct ArchiveCase {
  const char* file;
  const char* keyText;  // null: the default key text
};

const ArchiveCase kArchives[] = {
    {"plain", "secret"},   {"lz", "secret"},         {"huffman", "secret"},
    {"huffman1", nullptr}, {"huffman2", ""},         {"huffman0", "abc"},
    {"lzhuffman1", "a rather longer key text"},      {"unkeyed", "whatever is given"},
    {"tableuncoded", "secret"},                      {"utf16", "secret"},
};

const char* KeyTextOf(const char* archive) {
  for (const ArchiveCase& a : kArchives)
    if (std::strcmp(a.file, archive) == 0) return a.keyText;
  ADD_FAILURE() << archive;
  return nullptr;
}

TEST(Archive, EveryStorageFormRoundTrips) {
  const std::vector<std::string> files = TreeFiles();
  for (const ArchiveCase& a : kArchives) {
    SCOPED_TRACE(a.file);
    const Bytes image = ReadFile(Fixture(std::string(a.file) + ".quov"));
    Opened archive;
    ASSERT_EQ(OpenImage(image, a.keyText, &archive), 0);
    for (const std::string& name : files) {
      SCOPED_TRACE(name);
      Found found;
      ASSERT_TRUE(Find(archive.tables, name, &found));
      Bytes data;
      const Bytes expected = ReadFile(Fixture("tree/" + name));
      EXPECT_EQ(ReadEntry(image, archive, a.keyText, found, &data), static_cast<int64_t>(expected.size()));
      EXPECT_EQ(data, expected);
    }
    Found found;
    for (const char* other : {"mixedcase.txt", "SUB/file.TXT", "sub\\deeper\\run.dat", "/sub/File.txt"})
      EXPECT_EQ(Find(archive.tables, other[0] == '/' ? other + 1 : other, &found), true) << other;
    for (const char* missing : {"sub", "empty", "nothing.bin", "deeper/Run.dat", "sub/Run.dat", "abcd/x"})
      EXPECT_FALSE(Find(archive.tables, missing, &found)) << missing;
  }
}

TEST(Archive, HeadAndTailBoundaries) {
  struct Case {
    const char* archive;
    uint64_t size;
    uint64_t middle;  // uncoded bytes after the Huffman code
  } cases[] = {
      {"huffman1", 2047, 0}, {"huffman1", 2048, 0}, {"huffman1", 2049, 1},    {"huffman1", 3000, 952},
      {"huffman2", 4096, 0}, {"huffman2", 4097, 1}, {"huffman", 70000, 0},    {"huffman0", 1, 1},
      {"huffman0", 4096, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.archive) + " " + std::to_string(c.size));
    const Bytes image = ReadFile(Fixture(std::string(c.archive) + ".quov"));
    Opened archive;
    ASSERT_EQ(OpenImage(image, KeyTextOf(c.archive), &archive), 0);
    Found found;
    ASSERT_TRUE(Find(archive.tables, SizeFile(c.size), &found));
    ArchiveFileEntry entry = Archive_GetFileEntry(&archive.tables, found.entry);
    ASSERT_NE(entry.huffmanSize, Archive_None);
    EXPECT_EQ(Archive_GetStoredSize(&archive.header, &entry), entry.huffmanSize + c.middle);
  }
}

TEST(Archive, FileKeyTexts) {
  const Bytes image = ReadFile(Fixture("huffman2.quov"));
  Opened archive;
  ASSERT_EQ(OpenImage(image, "", &archive), 0);
  struct Case {
    const char* path;
    const char* keyText;
    std::string text;
  } cases[] = {
      {"sub/deeper/Run.dat", "k", "kRUN.DATDEEPERSUB"},
      {"abcd", "", "ABCD"},
      {"abcd", nullptr, "QMRPLKTZABCD"},
      {"sub/File.txt", "secret", "secretFILE.TXTSUB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Found found;
    ASSERT_TRUE(Find(archive.tables, c.path, &found));
    size_t keyLength = c.keyText ? std::strlen(c.keyText) : 0;
    char text[64];
    int64_t length =
        Archive_MakeFileKeyText(&archive.tables, c.keyText, keyLength, found.directory, found.entry,
                                reinterpret_cast<uint8_t*>(text), sizeof text);
    ASSERT_EQ(length, static_cast<int64_t>(c.text.size()));
    EXPECT_EQ(std::string(text, length), c.text);
    EXPECT_EQ(Archive_MakeFileKeyText(&archive.tables, c.keyText, keyLength, found.directory, found.entry,
                                      reinterpret_cast<uint8_t*>(text), c.text.size() - 1),
              -1);
  }
  // An empty key text and no key text share the archive key but not the file keys.
  Opened absent;
  ASSERT_EQ(OpenImage(image, nullptr, &absent), 0);
  Found found;
  ASSERT_TRUE(Find(absent.tables, "sub/File.txt", &found));
  Bytes data;
  int64_t result = ReadEntry(image, absent, nullptr, found, &data);
  EXPECT_FALSE(result == 5000 && data == ReadFile(Fixture("tree/sub/File.txt")));
}

TEST(Archive, KeysAndFlags) {
  struct Case {
    const char* archive;
    const char* keyText;
    int result;
  } cases[] = {
      {"lz", "secret", 0},         {"lz", "Secret", -1},          {"lz", nullptr, -1},
      {"huffman1", "", 0},         {"huffman1", "QMRPLKTZ", 0},   {"huffman0", "abcQMRPLKTZ", 0},
      {"unkeyed", nullptr, 0},     {"unkeyed", "anything", 0},    {"tableuncoded", "wrong", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.archive) + " " + (c.keyText ? c.keyText : "(none)"));
    Opened archive;
    EXPECT_EQ(OpenImage(ReadFile(Fixture(std::string(c.archive) + ".quov")), c.keyText, &archive), c.result);
  }
}

// ---------------------------------------------------------------------------
// Damaged archives

TEST(Archive, TruncatedArchivesAreRefused) {
  for (const char* file : {"lz", "tableuncoded", "lzhuffman1"}) {
    SCOPED_TRACE(file);
    const Bytes image = ReadFile(Fixture(std::string(file) + ".quov"));
    const char* key = std::strcmp(file, "lzhuffman1") ? "secret" : "a rather longer key text";
    Opened archive;
    ASSERT_EQ(OpenImage(image, key, &archive), 0);
    const ArchiveHeader& h = archive.header;
    const uint64_t cuts[] = {0, 1, 4, 63, 64, h.dataStart + 1, h.tableOffset, h.tableOffset + 1,
                             h.tableOffset + h.fileTableOffset, h.tableOffset + h.directoryTableOffset,
                             image.size() - 32, image.size() - 1};
    for (uint64_t cut : cuts) {
      if (cut >= image.size()) continue;
      Opened truncated;
      EXPECT_EQ(OpenImage(Bytes(image.begin(), image.begin() + cut), key, &truncated), -1) << "cut at " << cut;
    }
  }
}

template <typename T>
void Poke(Bytes* bytes, uint64_t at, T value) {
  std::memcpy(bytes->data() + at, &value, sizeof value);
}

TEST(Archive, DamagedHeadersAreRefused) {
  struct Case {
    const char* what;
    size_t offset;
    size_t width;
    uint64_t value;
  } cases[] = {
      {"magic", 0, 2, 0x4458},           {"version 7", 2, 2, 7},
      {"version 9", 2, 2, 9},            {"table size 0", 4, 4, 0},
      {"table size huge", 4, 4, 0xFFFFFFFF}, {"data start 0", 8, 8, 0},
      {"data start past the end", 8, 8, 1u << 30}, {"data start all ones", 8, 8, Archive_None},
      {"table offset 0", 16, 8, 0},      {"table offset past the end", 16, 8, 1u << 30},
      {"table offset all ones", 16, 8, Archive_None}, {"file table 0", 24, 8, 0},
      {"file table all ones", 24, 8, Archive_None}, {"directory table all ones", 32, 8, Archive_None},
      {"directory table 0", 32, 8, 0},
  };
  for (const char* file : {"lz", "tableuncoded"}) {
    const Bytes image = ReadFile(Fixture(std::string(file) + ".quov"));
    Opened archive;
    ASSERT_EQ(OpenImage(image, "secret", &archive), 0);
    const ArchiveHeader h = archive.header;
    // Offsets and sizes that are plausible but wrong.
    const Case relative[] = {
        {"table size one more", 4, 4, h.tableSize + 1u},
        {"table size one less", 4, 4, h.tableSize - 1u},
        {"table offset one more", 16, 8, h.tableOffset + 1},
        {"file table at the directories", 24, 8, h.directoryTableOffset},
        {"file table at the block end", 24, 8, h.tableSize},
        {"directory table inside the entries", 32, 8, h.fileTableOffset + 8},
        {"directory table at the block end", 32, 8, h.tableSize - 16u},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(relative), std::end(relative));
    for (const Case& c : all) {
      SCOPED_TRACE(std::string(file) + ": " + c.what);
      Bytes damaged = image;
      std::memcpy(damaged.data() + c.offset, &c.value, c.width);
      Opened opened;
      EXPECT_EQ(OpenImage(damaged, "secret", &opened), -1);
    }
    // Any unknown name code page is read as 932.
    for (int32_t codePage : {12345, 32765, 0}) {
      Bytes other = image;
      Poke(&other, 40, codePage);
      Opened opened;
      ASSERT_EQ(OpenImage(other, "secret", &opened), 0);
      EXPECT_EQ(opened.tables.codePage, CharCode_ShiftJis);
    }
  }
}

struct TableFixture {
  Bytes image;
  Opened archive;
  Found file, directory;
  uint64_t subRecord;
};

void LoadTableFixture(TableFixture* f) {
  f->image = ReadFile(Fixture("tableuncoded.quov"));
  ASSERT_EQ(OpenImage(f->image, "secret", &f->archive), 0);
  ASSERT_TRUE(Find(f->archive.tables, "abcde", &f->file));
  Found inSub;
  ASSERT_TRUE(Find(f->archive.tables, "sub/File.txt", &inSub));
  f->subRecord = inSub.directory;
  f->directory = {0, Archive_GetDirectory(&f->archive.tables, inSub.directory).ownEntry};
}

int Revalidate(const TableFixture& f, const Bytes& block) {
  ArchiveTables tables;
  return Archive_ValidateTables(&f.archive.header, block.data(), f.image.size(), &tables);
}

TEST(Archive, DamagedTablesAreRefused) {
  TableFixture f;
  LoadTableFixture(&f);
  const ArchiveHeader& h = f.archive.header;
  const uint64_t fileEntry = h.fileTableOffset + f.file.entry;
  const uint64_t dirEntry = h.fileTableOffset + f.directory.entry;
  const uint64_t root = h.directoryTableOffset;
  const uint64_t sub = h.directoryTableOffset + f.subRecord;
  const ArchiveDirectory rootRecord = Archive_GetDirectory(&f.archive.tables, 0);
  struct Case {
    const char* what;
    uint64_t at;
    uint64_t value;
  } cases[] = {
      {"root parent", root + 8, 0},
      {"root entry count huge", root + 16, Archive_None / 2},
      {"root entry count one more", root + 16, rootRecord.entryCount + 1},
      {"root first entry misaligned", root + 24, rootRecord.firstEntry + 4},
      {"root first entry outside", root + 24, Archive_None - 71},
      {"root first entry at the root's own", root + 24, rootRecord.ownEntry},
      {"directory record wrong parent", sub + 8, 32 * 7},
      {"directory record wrong own entry", sub, 0},
      {"directory entry to the root", dirEntry + 40, 0},
      {"directory entry misaligned", dirEntry + 40, f.subRecord + 1},
      {"directory entry outside", dirEntry + 40, 1u << 20},
      {"file name outside", fileEntry, Archive_None},
      {"file name inside the entries", fileEntry, h.fileTableOffset},
      {"file name off by one", fileEntry, Archive_GetFileEntry(&f.archive.tables, f.file.entry).nameOffset + 1},
      {"file data outside", fileEntry + 40, 1u << 30},
      {"file data all ones", fileEntry + 40, Archive_None},
      {"file size huge", fileEntry + 48, uint64_t{1} << 40},
      {"file LZ size too small", fileEntry + 56, 3},
      {"file LZ size huge", fileEntry + 56, Archive_None - 1},
      {"file Huffman size huge", fileEntry + 64, Archive_None - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes block = f.archive.block;
    Poke(&block, c.at, c.value);
    EXPECT_EQ(Revalidate(f, block), -1);
  }
  // Nothing reads the root's own entry: any value passes.
  const Case unread[] = {
      {"root own entry misaligned", root, rootRecord.ownEntry + 1},
      {"root own entry outside", root, 1u << 20},
      {"root own entry all ones", root, Archive_None},
  };
  for (const Case& c : unread) {
    SCOPED_TRACE(c.what);
    Bytes block = f.archive.block;
    Poke(&block, c.at, c.value);
    EXPECT_EQ(Revalidate(f, block), 0);
  }
}

TEST(Archive, UnsafeNamesAreRefused) {
  TableFixture f;
  LoadTableFixture(&f);
  const uint64_t nameOffset = Archive_GetFileEntry(&f.archive.tables, f.file.entry).nameOffset;
  // The record of "abcde" has room for any shorter name: rewrite it whole.
  struct Case {
    const char* name;
    int result;
  } cases[] = {
      {"xyz", 0}, {"X.Y", 0}, {"..", -1}, {".", -1}, {"", -1}, {"a/b", -1}, {"a\\b", -1}, {"C:", -1}, {"...", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes block = f.archive.block;
    const size_t length = std::strlen(c.name);
    const uint16_t units = static_cast<uint16_t>(length / 4 + 1);
    uint16_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(c.name[i]));
    Poke(&block, nameOffset, units);
    Poke(&block, nameOffset + 2, sum);
    std::memset(block.data() + nameOffset + 4, 0, 4 * units + length + 1);
    std::memcpy(block.data() + nameOffset + 4, c.name, length);
    std::memcpy(block.data() + nameOffset + 4 + 4 * units, c.name, length);
    EXPECT_EQ(Revalidate(f, block), c.result);
  }
  struct Field {
    const char* what;
    uint64_t at;
    uint16_t value;
  } fields[] = {{"units 0", 0, 0}, {"units too many", 0, 3}, {"units huge", 0, 0xFFFF}, {"byte sum", 2, 0}};
  for (const Field& c : fields) {
    SCOPED_TRACE(c.what);
    Bytes block = f.archive.block;
    Poke(&block, nameOffset + c.at, c.value);
    EXPECT_EQ(Revalidate(f, block), -1);
  }
}

// Every flipped table byte is either refused or leaves tables whose every
// file reads inside its buffers.
TEST(Archive, FlippedTableBytesNeverOverrun) {
  TableFixture f;
  LoadTableFixture(&f);
  for (size_t at = 0; at < f.archive.block.size(); ++at) {
    Opened damaged;
    damaged.header = f.archive.header;
    damaged.block = f.archive.block;
    damaged.block[at] ^= 0xFF;
    if (Archive_ValidateTables(&damaged.header, damaged.block.data(), f.image.size(), &damaged.tables) != 0) continue;
    std::vector<uint64_t> directories = {0};
    for (size_t d = 0; d < directories.size(); ++d) {
      ArchiveDirectory record = Archive_GetDirectory(&damaged.tables, directories[d]);
      for (uint64_t i = 0; i < record.entryCount; ++i) {
        Found found{directories[d], record.firstEntry + i * sizeof(ArchiveFileEntry)};
        ArchiveFileEntry entry = Archive_GetFileEntry(&damaged.tables, found.entry);
        if (entry.attributes & Archive_AttributeDirectory) {
          directories.push_back(entry.dataOffset);
          continue;
        }
        Bytes data;
        int64_t result = ReadEntry(f.image, damaged, "secret", found, &data);
        ASSERT_TRUE(result == -1 || static_cast<uint64_t>(result) == entry.dataSize) << at;
      }
    }
  }
  // The stored, coded and keyed table block of another archive.
  const Bytes image = ReadFile(Fixture("lzhuffman1.quov"));
  Opened archive;
  ASSERT_EQ(OpenImage(image, "a rather longer key text", &archive), 0);
  for (uint64_t at = archive.header.tableOffset; at < image.size(); ++at) {
    Bytes damaged = image;
    damaged[at] ^= 0x5A;
    Opened opened;
    int result = OpenImage(damaged, "a rather longer key text", &opened);
    ASSERT_TRUE(result == 0 || result == -1);
  }
}

TEST(Archive, DamagedFileDataStaysInBounds) {
  const char* key = "a rather longer key text";
  const Bytes image = ReadFile(Fixture("lzhuffman1.quov"));
  Opened archive;
  ASSERT_EQ(OpenImage(image, key, &archive), 0);
  for (const char* name : {"size20000.bin", "size3000.bin", "size100.bin"}) {
    SCOPED_TRACE(name);
    Found found;
    ASSERT_TRUE(Find(archive.tables, name, &found));
    const ArchiveFileEntry entry = Archive_GetFileEntry(&archive.tables, found.entry);
    const uint64_t start = archive.header.dataStart + entry.dataOffset;
    const uint64_t stored = Archive_GetStoredSize(&archive.header, &entry);
    for (uint64_t at = start; at < start + stored; at += 7) {
      Bytes damaged = image;
      damaged[at] ^= 0xFF;
      Bytes data;
      int64_t result = ReadEntry(damaged, archive, key, found, &data);
      ASSERT_TRUE(result == -1 || static_cast<uint64_t>(result) == entry.dataSize) << at;
    }
    // A run shorter than the sizes say, and sizes that disagree with the streams.
    Bytes run = UnkeyedRun(image, archive, key, found);
    Guarded out(entry.dataSize);
    ASSERT_EQ(Archive_DecodeFile(&archive.header, &entry, run.data(), stored, out.data(), out.capacity),
              static_cast<int64_t>(entry.dataSize));
    EXPECT_EQ(Archive_DecodeFile(&archive.header, &entry, run.data(), stored - 1, out.data(), out.capacity), -1);
    EXPECT_EQ(Archive_DecodeFile(&archive.header, &entry, run.data(), stored, out.data(), out.capacity - 1), -1);
    ArchiveFileEntry lying = entry;
    lying.dataSize += 1;
    Guarded bigger(lying.dataSize);
    EXPECT_EQ(Archive_DecodeFile(&archive.header, &lying, run.data(), stored, bigger.data(), bigger.capacity), -1);
  }
}

}  // namespace
