/*
 * Checks the container that wraps a data file's payload behind a header, the byte scrambling under
 * it and the byte streams that fill it. The scramble tests fix the exact output first; the
 * container tests then pack one sample payload, damage or cut the result and expect the unpack to
 * refuse it. Two unpack routes, one copying and one working in the caller's buffer, are held to
 * the same verdicts. The stream tests cover the writer that runs its callback twice and the reader
 * that notes reading past the end in a flag.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/ByteStreams.h"
#include "data/DataContainer.h"

namespace {

// With seed 1 these are the numbers the Microsoft C runtime's rand() gives after srand(1), so the
// generator must keep that arithmetic for scrambled files to stay readable.
TEST(ScrambleGenerator, GivesTheFixedSequence) {
  Game_ScrambleGenerator generator(1);
  for (int expected : {41, 18467, 6334, 26500, 19169, 15724}) EXPECT_EQ(generator.Next(), expected);
}

TEST(ScrambleData, KnownVectorsAndItsOwnInverse) {
  uint8_t bytes[3] = {'A', 'B', 'C'};
  // The key bytes form the seed with the lowest byte first, so this is seed 1. Each data byte is
  // XORed with the low byte of the next number: 'A' 0x41 with 41 (0x29) gives 0x68, 'B' 0x42 with
  // 18467 (low byte 0x23) gives 0x61.
  const uint8_t key[3] = {1, 0, 0};
  ScrambleData(bytes, 3, key);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 3), (std::vector<uint8_t>{0x68, 0x61, 0xFD}));
  // XOR with the same stream undoes itself, so one function both scrambles and restores.
  ScrambleData(bytes, 3, key);
  EXPECT_EQ(std::memcmp(bytes, "ABC", 3), 0);
  EXPECT_EQ(ComputeCrc32(reinterpret_cast<const uint8_t*>("ABC"), 3), 0xA3830348u);
  // Every length gives the generator's own stream, byte by byte.
  const uint8_t otherKey[3] = {0x5A, 0xC3, 0x17};
  // The lengths lie on and around multiples of 4, 8 and 16, where code that handles several bytes
  // at a time would go wrong at its tail; 0 must be accepted too.
  for (size_t count : {0u, 1u, 4u, 5u, 7u, 8u, 13u, 15u, 16u, 17u, 31u, 33u, 1001u}) {
    std::vector<uint8_t> data(count), expected(count);
    for (size_t i = 0; i < count; ++i) data[i] = static_cast<uint8_t>(i * 31 + 7);
    // The same key as one number, lowest byte first: 0x5A, 0xC3, 0x17 become 0x17C35A.
    Game_ScrambleGenerator generator(0x17C35A);
    for (size_t i = 0; i < count; ++i) expected[i] = static_cast<uint8_t>(data[i] ^ (generator.Next() & 0xFF));
    ScrambleData(data.data(), count, otherKey);
    EXPECT_EQ(data, expected) << count;
  }
}

// Gives the same 300 bytes on each call, so tests can call it again for the expected value instead
// of keeping a copy.
std::vector<uint8_t> SamplePayload() {
  std::vector<uint8_t> payload(300);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7 + 3);
  return payload;
}

TEST(DataContainer, RoundTripsEveryKindScrambledOrPlain) {
  const uint8_t key[3] = {9, 8, 7};
  for (uint16_t kind = 1; kind <= 7; ++kind) {
    for (const uint8_t* usedKey : {static_cast<const uint8_t*>(nullptr), key}) {
      SCOPED_TRACE(kind);
      std::vector<uint8_t> file = PackDataFile(static_cast<Game_DataKind>(kind), 321, SamplePayload(), usedKey);
      // This stops the test on a wrong size, because the comparison below steps over the header
      // and then reads 300 bytes of the file.
      ASSERT_EQ(file.size(), Game_DataHeaderBytes + 300);
      EXPECT_EQ(std::memcmp(file.data(), "ZZDF", 4), 0);
      // Scrambling changes the stored payload.
      EXPECT_EQ(std::equal(file.begin() + Game_DataHeaderBytes, file.end(), SamplePayload().begin()), !usedKey);
      std::vector<uint8_t> payload;
      uint16_t version = 0;
      ASSERT_TRUE(UnpackDataFile(file.data(), file.size(), static_cast<Game_DataKind>(kind), payload, version));
      EXPECT_EQ(payload, SamplePayload());
      EXPECT_EQ(version, 321);
      // Picks a different kind that is still in the range 1 to 7: 1 becomes 2, and 7 wraps round
      // to 1. An intact file must be refused when it is asked for as the wrong kind.
      Game_DataKind other = static_cast<Game_DataKind>(kind % 7 + 1);
      EXPECT_FALSE(UnpackDataFile(file.data(), file.size(), other, payload, version));
    }
  }
}

TEST(DataContainer, RefusesEveryFlippedByteAndEveryTruncation) {
  const uint8_t key[3] = {1, 2, 3};
  const std::vector<uint8_t> file = PackDataFile(Game_DataKind::Map, 300, SamplePayload(), key);
  std::vector<uint8_t> payload;
  uint16_t version;
  for (size_t i = 0; i < file.size(); ++i) {
    std::vector<uint8_t> damaged = file;
    // One bit is changed in a fresh copy each time, header bytes included, so no byte of the file
    // may go unchecked.
    damaged[i] ^= 0x20;
    EXPECT_FALSE(UnpackDataFile(damaged.data(), damaged.size(), Game_DataKind::Map, payload, version)) << i;
  }
  for (size_t size = 0; size < file.size(); ++size)
    EXPECT_FALSE(UnpackDataFile(file.data(), size, Game_DataKind::Map, payload, version)) << size;
  // A single byte too many is refused as well: the size must match exactly, not just suffice.
  std::vector<uint8_t> longer = file;
  longer.push_back(0);
  EXPECT_FALSE(UnpackDataFile(longer.data(), longer.size(), Game_DataKind::Map, payload, version));
}

// Unpacking where the file lies accepts and refuses exactly what the copying
// unpack does, and leaves the same payload after the header.
TEST(DataContainer, UnpackingInPlaceAgreesWithTheCopyingUnpack) {
  const uint8_t key[3] = {4, 5, 6};
  std::vector<std::vector<uint8_t>> files;
  for (const uint8_t* usedKey : {static_cast<const uint8_t*>(nullptr), key}) {
    const std::vector<uint8_t> file = PackDataFile(Game_DataKind::Save, 200, SamplePayload(), usedKey);
    files.push_back(file);
    // For each key the list gets the intact file, one copy per flipped byte and one per shorter
    // length, down to the empty file.
    for (size_t i = 0; i < file.size(); ++i) {
      files.push_back(file);
      files.back()[i] ^= 0x20;
    }
    for (size_t size = 0; size < file.size(); ++size) files.emplace_back(file.begin(), file.begin() + size);
  }
  for (size_t n = 0; n < files.size(); ++n) {
    std::vector<uint8_t> payload;
    uint16_t version = 0;
    const bool copied = UnpackDataFile(files[n].data(), files[n].size(), Game_DataKind::Save, payload, version);
    // The in-place unpack changes the buffer it is given, so it works on a copy and files[n] stays
    // as packed.
    std::vector<uint8_t> inPlace = files[n];
    uint16_t inPlaceVersion = 0;
    ASSERT_EQ(UnpackDataFileInPlace(inPlace, Game_DataKind::Save, inPlaceVersion), copied) << n;
    // Both versions start at 0, so this also holds the two routes to the same version result when
    // they refuse a file.
    EXPECT_EQ(inPlaceVersion, version) << n;
    if (copied) {
      EXPECT_EQ(std::vector<uint8_t>(inPlace.begin() + Game_DataHeaderBytes, inPlace.end()), payload) << n;
    }
  }
}

// A file whose texts are in the code page is read only by a caller that
// asks how its texts are stored.
TEST(DataContainer, CodePageTextIsReportedToCallersThatAsk) {
  const uint8_t key[3] = {7, 8, 9};
  for (bool utf8 : {true, false}) {
    // Packing in place expects the header's room at the front and the payload behind it; the
    // header is filled in and the payload scrambled where it lies.
    std::vector<uint8_t> file(Game_DataHeaderBytes);
    const std::vector<uint8_t> payload = SamplePayload();
    file.insert(file.end(), payload.begin(), payload.end());
    PackDataFileInPlace(Game_DataKind::Save, 124, file, key, utf8);
    std::vector<uint8_t> copy = file, asked = file, unpacked;
    uint16_t version = 0;
    EXPECT_EQ(UnpackDataFile(file.data(), file.size(), Game_DataKind::Save, unpacked, version), utf8);
    EXPECT_EQ(UnpackDataFileInPlace(copy, Game_DataKind::Save, version), utf8);
    // Starts as the wrong answer, so the check below passes only if the unpack really sets it.
    bool textIsUtf8 = !utf8;
    ASSERT_TRUE(UnpackDataFileInPlace(asked, Game_DataKind::Save, version, &textIsUtf8));
    EXPECT_EQ(textIsUtf8, utf8);
    EXPECT_EQ(version, 124);
    EXPECT_EQ(std::vector<uint8_t>(asked.begin() + Game_DataHeaderBytes, asked.end()), payload);
  }
}

TEST(ByteStreams, TwoPassWriterMeasuresThenFills) {
  int passes = 0;
  std::vector<uint8_t> bytes = WriteTwoPass([&](Game_ByteWriter& out) {
    ++passes;
    out.WriteU8(0xAB);
    out.WriteI16(-2);
    out.WriteI32(-100000);
    out.WriteText("héllo");
  });
  EXPECT_EQ(passes, 2);
  // The text takes a four-byte length and six bytes, since é is two bytes in UTF-8. The callback
  // runs once to measure and once to fill, so it must write the same both times.
  ASSERT_EQ(bytes.size(), 1u + 2 + 4 + 4 + 6);
  Game_SaveReader reader(bytes);
  EXPECT_EQ(reader.ReadU8(), 0xAB);
  EXPECT_EQ(reader.ReadI16(), -2);
  EXPECT_EQ(reader.ReadI32(), -100000);
  EXPECT_EQ(reader.ReadText(), "héllo");
  EXPECT_FALSE(reader.overflow);
  // Reading past the end gives 0 and sets the flag instead of failing at once, so callers have to
  // look at overflow afterwards.
  EXPECT_EQ(reader.ReadU8(), 0);
  EXPECT_TRUE(reader.overflow);
}

TEST(ByteStreams, RefusesCountsAndTextsLongerThanTheBytesLeft) {
  std::vector<uint8_t> bytes = WriteTwoPass([](Game_ByteWriter& out) {
    out.WriteU32(0xFFFFFFF0u);
    out.WriteU32(3);
  });
  Game_SaveReader texts(bytes);
  // The first number is taken as a text length of nearly 4 GiB with four bytes left; the result is
  // an empty text and the flag, not a huge allocation.
  EXPECT_EQ(texts.ReadText(), "");
  EXPECT_TRUE(texts.overflow);
  Game_SaveReader counts(bytes);
  EXPECT_EQ(counts.ReadCount(1), 0u);
  EXPECT_TRUE(counts.overflow);
  // Starts at the second number, so reading the count 3 uses up the last four bytes. An argument
  // of 0 does not switch the check off.
  Game_SaveReader fitting(bytes.data() + 4, 4);
  EXPECT_EQ(fitting.ReadCount(0), 0u);  // 3 items cannot follow in 0 bytes
  EXPECT_TRUE(fitting.overflow);
}

}  // namespace
