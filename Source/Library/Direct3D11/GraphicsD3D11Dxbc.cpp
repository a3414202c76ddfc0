/*
 * Computes, checks, searches and assembles DXBC shader containers in plain memory. The layout is a
 * 32-byte head (magic, 16-byte checksum, version, total size, chunk count), a table of 32-bit
 * chunk offsets, then the chunks, each with a tag, a size and a body. Searching validates the
 * whole container first, and assembling computes the checksum last, because it covers everything
 * after byte 20.
 */
#include "Direct3D11/GraphicsD3D11Dxbc.h"

#include <cstring>

namespace {

constexpr size_t kHeadBytes = 20;  // magic and checksum
constexpr size_t kChunkTableAt = 32;

// Copies instead of casting the pointer, because chunk offsets need not be multiples of 4.
uint32_t Read32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

// Valid for 1 to 31 bits; 0 would shift right by 32, which is undefined. The shifts used here run
// from 4 to 23.
uint32_t RotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

// One MD5 block.
void Md5Block(uint32_t state[4], const uint32_t x[16]) {
  static constexpr uint32_t kSine[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
      0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
      0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
      0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
      0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
      0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
      0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
  static constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    // Four rounds of 16 steps, each with its own mixing function and word order. Step 17 is in
    // round 1 and reads word (5 * 17 + 1) % 16 = 6.
    const int round = i / 16;
    uint32_t f;
    int g;
    switch (round) {
      case 0: f = (b & c) | (~b & d); g = i; break;
      case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
    }
    const uint32_t next = b + RotateLeft(a + f + kSine[i] + x[g], kShift[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // The block's result is added to the incoming state, which chains the blocks together.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

// MD5 with the container's own ending: the bit count goes first in the last
// block and (2 × bytes) | 1 last, in place of the standard length field.
void Graphics_D3D11_DxbcChecksum(const void* container, size_t size, uint32_t checksum[4]) {
  const uint8_t* data = static_cast<const uint8_t*>(container) + kHeadBytes;
  // Needs a size of at least 20, or the subtraction wraps; the callers here pass at least 32.
  const uint32_t bytes = static_cast<uint32_t>(size - kHeadBytes);
  uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  const uint32_t whole = bytes & ~63u;
  uint32_t x[16];
  for (uint32_t at = 0; at < whole; at += 64) {
    std::memcpy(x, data + at, 64);
    Md5Block(state, x);
  }
  const uint32_t rest = bytes - whole;
  uint8_t block[64] = {};
  // Up to 55 leftover bytes fit one last block: 4 bytes of bit count, the data, the 0x80 mark and
  // 4 tail bytes. With 55, the mark lands on byte 59, just before the tail at 60. For 100 bytes,
  // 64 are hashed whole and 36 are left, with a bit count of 800 and a tail of 201.
  if (rest < 56) {
    const uint32_t bits = bytes << 3;
    std::memcpy(block, &bits, 4);
    std::memcpy(block + 4, data + whole, rest);
    block[4 + rest] = 0x80;
  } else {
    // With 56 to 63 bytes left, the data and its mark fill a block of their own, and the bit count
    // and tail go into a further block that is otherwise zero.
    std::memcpy(block, data + whole, rest);
    block[rest] = 0x80;
    std::memcpy(x, block, 64);
    Md5Block(state, x);
    std::memset(block, 0, sizeof block);
    const uint32_t bits = bytes << 3;
    std::memcpy(block, &bits, 4);
  }
  const uint32_t tail = (bytes << 1) | 1;
  std::memcpy(block + 60, &tail, 4);
  std::memcpy(x, block, 64);
  Md5Block(state, x);
  std::memcpy(checksum, state, 16);
}

int Graphics_D3D11_DxbcIsValid(const void* container, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(container);
  if (!bytes || size < kChunkTableAt || std::memcmp(bytes, "DXBC", 4) != 0 || Read32(bytes + 24) != size) return 0;
  const uint32_t chunks = Read32(bytes + 28);
  // Dividing the room instead of multiplying the count avoids overflow. A 100-byte container can
  // have at most (100 - 32) / 4 = 17 table entries.
  if (chunks > (size - kChunkTableAt) / 4) return 0;
  for (uint32_t i = 0; i < chunks; ++i) {
    const uint32_t at = Read32(bytes + kChunkTableAt + 4 * i);
    // The offset is checked first, so that the size field can be read and size - 8 - at cannot
    // wrap. In 100 bytes, a chunk at 60 may have a body of up to 32 bytes.
    if (at > size - 8 || Read32(bytes + at + 4) > size - 8 - at) return 0;
  }
  uint32_t checksum[4];
  Graphics_D3D11_DxbcChecksum(container, size, checksum);
  return std::memcmp(checksum, bytes + 4, 16) == 0;
}

const uint8_t* Graphics_D3D11_DxbcFindChunk(const void* container, size_t size, const char tag[4],
                                            uint32_t* chunkSize) {
  const uint8_t* bytes = static_cast<const uint8_t*>(container);
  // This check bounds every offset used below, at the price of a full checksum per call. An
  // invalid container gives null just like a missing tag, and chunkSize is then left untouched.
  if (!Graphics_D3D11_DxbcIsValid(container, size)) return nullptr;
  const uint32_t chunks = Read32(bytes + 28);
  for (uint32_t i = 0; i < chunks; ++i) {
    const uint32_t at = Read32(bytes + kChunkTableAt + 4 * i);
    // The first match in table order wins. The returned pointer points into the caller's container
    // and is valid only as long as that is.
    if (std::memcmp(bytes + at, tag, 4) == 0) {
      if (chunkSize) *chunkSize = Read32(bytes + at + 4);
      return bytes + at + 8;
    }
  }
  return nullptr;
}

size_t Graphics_D3D11_DxbcAssemble(const D3D11DxbcChunk* chunks, int count, void* out, size_t capacity) {
  if (count < 0) return 0;
  // Bodies are packed without padding. Chunks of 10 and 20 bytes need 32 + 8 + 18 + 28 = 86 bytes
  // and start at 40 and 58.
  size_t total = kChunkTableAt + 4 * static_cast<size_t>(count);
  for (int i = 0; i < count; ++i) total += 8 + chunks[i].size;
  // Refused before anything is written, also when the total would not fit the 32-bit size field.
  if (total > capacity || total > 0xFFFFFFFFu) return 0;
  uint8_t* bytes = static_cast<uint8_t*>(out);
  const auto put32 = [](uint8_t* at, size_t value) {
    const uint32_t word = static_cast<uint32_t>(value);
    std::memcpy(at, &word, 4);
  };
  std::memset(bytes, 0, kChunkTableAt);
  std::memcpy(bytes, "DXBC", 4);
  put32(bytes + 20, 1);  // version
  put32(bytes + 24, total);
  put32(bytes + 28, static_cast<size_t>(count));
  size_t at = kChunkTableAt + 4 * static_cast<size_t>(count);
  for (int i = 0; i < count; ++i) {
    put32(bytes + kChunkTableAt + 4 * i, at);
    std::memcpy(bytes + at, chunks[i].tag, 4);
    put32(bytes + at + 4, chunks[i].size);
    // An empty chunk may have a null data pointer.
    if (chunks[i].size) std::memcpy(bytes + at + 8, chunks[i].data, chunks[i].size);
    at += 8 + chunks[i].size;
  }
  uint32_t checksum[4];
  Graphics_D3D11_DxbcChecksum(bytes, total, checksum);
  std::memcpy(bytes + 4, checksum, 16);
  return total;
}
