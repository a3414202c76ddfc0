#include "data/DataContainer.h"

#include <zlib.h>

#include <cstring>

#include "base/ByteStreams.h"

namespace {

constexpr char kMagic[4] = {'Z', 'Z', 'D', 'F'};
constexpr uint8_t kScrambledFlag = 1;
constexpr uint8_t kUtf8Flag = 2;
constexpr size_t kCrcOffset = 18;

// The check value covers the header before it and the plain payload, so a
// change of any byte of the file shows.
uint32_t FileCrc(const uint8_t* header, const uint8_t* payload, size_t count) {
  return ComputeCrc32(payload, count, ComputeCrc32(header, kCrcOffset));
}

}  // namespace

void ScrambleData(uint8_t* bytes, size_t count, const uint8_t key[3]) {
  Game_ScrambleGenerator generator(key[0] | key[1] << 8 | key[2] << 16);
  // Four interleaved copies of the generator's stream, each stepping four
  // places at a time (the step composed with itself), give the same bytes
  // without one long chain of multiplies.
  uint32_t state[4];
  for (uint32_t& s : state) s = generator.Step();
  constexpr uint32_t kMultiply = 214013u, kAdd = 2531011u;
  uint32_t multiply4 = 1, add4 = 0;
  for (int i = 0; i < 4; ++i) {
    add4 = add4 * kMultiply + kAdd;
    multiply4 *= kMultiply;
  }
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    for (int lane = 0; lane < 4; ++lane) {
      bytes[i + lane] ^= static_cast<uint8_t>(state[lane] >> 16);
      state[lane] = state[lane] * multiply4 + add4;
    }
  }
  for (int lane = 0; i < count; ++i, ++lane) bytes[i] ^= static_cast<uint8_t>(state[lane] >> 16);
}

uint32_t ComputeCrc32(const uint8_t* bytes, size_t count, uint32_t start) {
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
  key[0] = static_cast<uint8_t>(crc);
  key[1] = static_cast<uint8_t>(crc >> 8);
  key[2] = static_cast<uint8_t>(crc >> 16);
}

std::vector<uint8_t> PackDataFile(Game_DataKind kind, uint16_t version, const std::vector<uint8_t>& payload,
                                  const uint8_t* key) {
  std::vector<uint8_t> file = WriteTwoPass([&](Game_ByteWriter& out) {
    out.WriteBytes(kMagic, 4);
    out.WriteU16(Game_ContainerVersion);
    out.WriteU16(static_cast<uint16_t>(kind));
    out.WriteU16(version);
    out.WriteU8(kUtf8Flag | (key ? kScrambledFlag : 0));
    for (int i = 0; i < 3; ++i) out.WriteU8(key ? key[i] : 0);
    out.WriteCount(payload.size());
    out.WriteU32(0);
    out.WriteBytes(payload.data(), payload.size());
  });
  uint32_t crc = FileCrc(file.data(), payload.data(), payload.size());
  for (int i = 0; i < 4; ++i) file[kCrcOffset + i] = static_cast<uint8_t>(crc >> (8 * i));
  if (key) ScrambleData(file.data() + Game_DataHeaderBytes, payload.size(), key);
  return file;
}

bool UnpackDataFile(const uint8_t* bytes, size_t count, Game_DataKind kind, std::vector<uint8_t>& payload,
                    uint16_t& version) {
  Game_SaveReader reader(bytes, count);
  char magic[4];
  reader.ReadBytes(magic, 4);
  uint16_t containerVersion = reader.ReadU16();
  uint16_t fileKind = reader.ReadU16();
  version = reader.ReadU16();
  uint8_t flags = reader.ReadU8();
  uint8_t key[3];
  reader.ReadBytes(key, 3);
  uint32_t size = reader.ReadU32();
  uint32_t crc = reader.ReadU32();
  if (reader.overflow || std::memcmp(magic, kMagic, 4) != 0 || containerVersion != Game_ContainerVersion ||
      fileKind != static_cast<uint16_t>(kind) || !(flags & kUtf8Flag) || (flags & ~(kUtf8Flag | kScrambledFlag)) ||
      size != reader.Left())
    return false;
  payload.assign(bytes + Game_DataHeaderBytes, bytes + count);
  if (flags & kScrambledFlag) ScrambleData(payload.data(), payload.size(), key);
  return FileCrc(bytes, payload.data(), payload.size()) == crc;
}
