/*
 * Wraps payloads into checked containers and opens them again. Packing writes the header, takes
 * the check value over the header and the plain payload, and scrambles last; opening reads the
 * header, descrambles and then compares the check value, so the two run in mirrored order. The key
 * travels in the header, which is why opening needs no path. Scrambling is a plain XOR with a
 * generator's stream, computed sixteen bytes at a time with SSE2, and has to give exactly the
 * bytes the one-at-a-time generator would.
 */
#include "data/DataContainer.h"

#include <emmintrin.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "base/ByteStreams.h"

namespace {

constexpr char kMagic[4] = {'Z', 'Z', 'D', 'F'};
constexpr uint8_t kScrambledFlag = 1;
constexpr uint8_t kUtf8Flag = 2;
// The header's bytes from the magic to the payload size: 4 + 2 + 2 + 2 + 1 + 3 + 4 = 18.
constexpr size_t kCrcOffset = 18;

// The check value covers the header before it and the plain payload, so a
// change of any byte of the file shows.
uint32_t FileCrc(const uint8_t* header, const uint8_t* payload, size_t count) {
  return ComputeCrc32(payload, count, ComputeCrc32(header, kCrcOffset));
}

// Each 32-bit lane times the same factor, the low half kept (SSE2 has no
// 32-bit multiply of its own).
__m128i MultiplyLanes(__m128i x, __m128i factor) {
  // The SSE2 multiply takes lanes 0 and 2 only and gives 64-bit products, so lanes 1 and 3 are
  // shifted down for a second one. The shuffles gather the low halves, and the unpack puts them
  // back in the order 0, 1, 2, 3.
  const __m128i even = _mm_mul_epu32(x, factor);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(x, 32), factor);
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

}  // namespace

void ScrambleData(uint8_t* bytes, size_t count, const uint8_t key[3]) {
  // The first key byte is the lowest: the key 1, 2, 3 seeds the generator with 0x030201.
  Game_ScrambleGenerator generator(key[0] | key[1] << 8 | key[2] << 16);
  // Sixteen interleaved copies of the generator's stream, each stepping
  // sixteen places at a time (the step composed with itself), give the same
  // bytes sixteen at a time.
  constexpr int kLanes = 16;
  alignas(16) uint32_t state[kLanes];
  // Lane k starts with the state after k + 1 steps, the one that belongs to byte k.
  for (uint32_t& s : state) s = generator.Step();
  constexpr uint32_t kMultiply = 214013u, kAdd = 2531011u;
  uint32_t multiply = 1, add = 0;
  for (int i = 0; i < kLanes; ++i) {
    // After n rounds, n generator steps equal x * multiply + add. Two rounds give the factor
    // kMultiply * kMultiply and the addend kAdd * kMultiply + kAdd. The wrap at 32 bits is part of
    // the generator.
    add = add * kMultiply + kAdd;
    multiply *= kMultiply;
  }
  size_t i = 0;
  if (count >= kLanes) {
    __m128i lanes[4];
    for (int q = 0; q < 4; ++q) lanes[q] = _mm_load_si128(reinterpret_cast<const __m128i*>(state) + q);
    const __m128i times = _mm_set1_epi32(static_cast<int>(multiply)), plus = _mm_set1_epi32(static_cast<int>(add));
    const __m128i low = _mm_set1_epi32(0xFF);
    for (; i + kLanes <= count; i += kLanes) {
      __m128i out[4];
      // The mask keeps bits 16 to 23, the byte the stream uses. It also keeps each lane within 0
      // to 255, so the saturating packs below pass the values on unchanged.
      for (int q = 0; q < 4; ++q) out[q] = _mm_and_si128(_mm_srli_epi32(lanes[q], 16), low);
      const __m128i stream = _mm_packus_epi16(_mm_packs_epi32(out[0], out[1]), _mm_packs_epi32(out[2], out[3]));
      __m128i* at = reinterpret_cast<__m128i*>(bytes + i);
      _mm_storeu_si128(at, _mm_xor_si128(_mm_loadu_si128(at), stream));
      for (int q = 0; q < 4; ++q) lanes[q] = _mm_add_epi32(MultiplyLanes(lanes[q], times), plus);
    }
    for (int q = 0; q < 4; ++q) _mm_store_si128(reinterpret_cast<__m128i*>(state) + q, lanes[q]);
  }
  // The last 0 to 15 bytes take their states from lane 0 on. With a count of 20, the loop above
  // covers bytes 0 to 15 and moves the lanes on, and lanes 0 to 3 serve bytes 16 to 19.
  for (int lane = 0; i < count; ++i, ++lane) bytes[i] ^= static_cast<uint8_t>(state[lane] >> 16);
}

uint32_t ComputeCrc32(const uint8_t* bytes, size_t count, uint32_t start) {
  // With a count of 0 the start value comes back unchanged, so an empty payload adds nothing to
  // the header's CRC.
  uLong crc = start;
  // zlib takes 32-bit lengths.
  while (count > 0) {
    uInt step = count > 0x40000000u ? 0x40000000u : static_cast<uInt>(count);
    crc = crc32(crc, bytes, step);
    bytes += step;
    count -= step;
  }
  return static_cast<uint32_t>(crc);
}

void MakeDataFileKey(const std::string& relativePath, uint8_t key[3]) {
  uint32_t crc = ComputeCrc32(reinterpret_cast<const uint8_t*>(relativePath.data()), relativePath.size());
  // The top byte is dropped: a CRC of 0x12345678 gives the key 0x78, 0x56, 0x34.
  key[0] = static_cast<uint8_t>(crc);
  key[1] = static_cast<uint8_t>(crc >> 8);
  key[2] = static_cast<uint8_t>(crc >> 16);
}

void PackDataFileInPlace(Game_DataKind kind, uint16_t version, std::vector<uint8_t>& file, const uint8_t* key,
                         bool textIsUtf8) {
  // The caller has to have sized the file to at least the header, since the payload's size is
  // found by subtraction.
  const size_t payloadSize = file.size() - Game_DataHeaderBytes;
  const uint8_t* payload = file.data() + Game_DataHeaderBytes;
  Game_ByteWriter out;
  out.buffer = file.data();
  out.WriteBytes(kMagic, 4);
  out.WriteU16(Game_ContainerVersion);
  out.WriteU16(static_cast<uint16_t>(kind));
  out.WriteU16(version);
  out.WriteU8((textIsUtf8 ? kUtf8Flag : 0) | (key ? kScrambledFlag : 0));
  for (int i = 0; i < 3; ++i) out.WriteU8(key ? key[i] : 0);
  out.WriteCount(payloadSize);
  // The first 18 bytes must be written and the payload still be plain at this point, because the
  // opening side checks after descrambling.
  out.WriteU32(FileCrc(file.data(), payload, payloadSize));
  if (key) ScrambleData(file.data() + Game_DataHeaderBytes, payloadSize, key);
}

std::vector<uint8_t> PackDataFile(Game_DataKind kind, uint16_t version, const std::vector<uint8_t>& payload,
                                  const uint8_t* key) {
  std::vector<uint8_t> file(Game_DataHeaderBytes + payload.size());
  std::copy(payload.begin(), payload.end(), file.begin() + Game_DataHeaderBytes);
  PackDataFileInPlace(kind, version, file, key);
  return file;
}

namespace {

struct Game_DataHeader {
  uint16_t version;
  uint8_t flags;
  uint8_t key[3];
  uint32_t crc;
};

// True when the bytes start with a header of this kind that counts exactly
// the bytes after it; the texts' form is left to the caller.
bool ReadHeader(const uint8_t* bytes, size_t count, Game_DataKind kind, Game_DataHeader& header) {
  Game_SaveReader reader(bytes, count);
  char magic[4];
  reader.ReadBytes(magic, 4);
  uint16_t containerVersion = reader.ReadU16();
  uint16_t fileKind = reader.ReadU16();
  header.version = reader.ReadU16();
  header.flags = reader.ReadU8();
  reader.ReadBytes(header.key, 3);
  uint32_t size = reader.ReadU32();
  header.crc = reader.ReadU32();
  // The size has to match exactly, so a cut file and one with bytes added are both refused, as is
  // a header with an unknown flag bit.
  return !reader.overflow && std::memcmp(magic, kMagic, 4) == 0 && containerVersion == Game_ContainerVersion &&
         fileKind == static_cast<uint16_t>(kind) &&
         !(header.flags & ~(kUtf8Flag | kScrambledFlag)) && size == reader.Left();
}

// Unscrambles the payload where it lies and checks it against the header's check value.
bool OpenPayload(const uint8_t* headerBytes, uint8_t* payload, size_t count, const Game_DataHeader& header) {
  if (header.flags & kScrambledFlag) ScrambleData(payload, count, header.key);
  return FileCrc(headerBytes, payload, count) == header.crc;
}

}  // namespace

bool UnpackDataFile(const uint8_t* bytes, size_t count, Game_DataKind kind, std::vector<uint8_t>& payload,
                    uint16_t& version) {
  Game_DataHeader header{};
  const bool whole = ReadHeader(bytes, count, kind, header) && (header.flags & kUtf8Flag);
  version = header.version;
  // A refused header leaves `payload` untouched, though `version` has been set.
  if (!whole) return false;
  payload.assign(bytes + Game_DataHeaderBytes, bytes + count);
  return OpenPayload(bytes, payload.data(), payload.size(), header);
}

bool UnpackDataFileInPlace(std::vector<uint8_t>& file, Game_DataKind kind, uint16_t& version, bool* textIsUtf8) {
  Game_DataHeader header{};
  bool whole = ReadHeader(file.data(), file.size(), kind, header);
  const bool isUtf8 = (header.flags & kUtf8Flag) != 0;
  if (textIsUtf8) *textIsUtf8 = isUtf8;
  whole = whole && (isUtf8 || textIsUtf8);
  version = header.version;
  // The header keeps its scrambled flag after the payload is made plain, so a second call on the
  // same buffer would scramble it again and fail the check.
  return whole && OpenPayload(file.data(), file.data() + Game_DataHeaderBytes, file.size() - Game_DataHeaderBytes, header);
}
