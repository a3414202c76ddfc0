#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Texts in our files are limited so a damaged length cannot ask for gigabytes.
constexpr uint32_t Game_MaxStoredTextBytes = 16u << 20;

// The two-pass writer: a count-only pass measures, the second pass fills a
// buffer of exactly that size, with the same code.
struct Game_ByteWriter {
  uint8_t* buffer = nullptr;
  size_t position = 0;
  bool countOnly = false;
  int lastWidth = 0;
  // Our files always hold UTF-8 text.
  bool textIsUtf8 = true;

  void WriteBytes(const void* bytes, size_t count);
  void WriteU8(uint8_t value);
  void WriteI8(int8_t value) { WriteU8(static_cast<uint8_t>(value)); }
  void WriteU16(uint16_t value);
  void WriteI16(int16_t value) { WriteU16(static_cast<uint16_t>(value)); }
  void WriteU32(uint32_t value);
  void WriteI32(int32_t value) { WriteU32(static_cast<uint32_t>(value)); }
  // u32 byte length, then the bytes.
  void WriteText(std::string_view text);
  void WriteCount(size_t count) { WriteU32(static_cast<uint32_t>(count)); }
};

// Runs `write(writer)` with a counting writer, then with one filling a
// buffer of the size counted, and returns the bytes.
template <typename Write>
std::vector<uint8_t> WriteTwoPass(Write&& write) {
  Game_ByteWriter counter;
  counter.countOnly = true;
  write(counter);
  std::vector<uint8_t> bytes(counter.position);
  Game_ByteWriter filler;
  filler.buffer = bytes.data();
  write(filler);
  return bytes;
}

// A bounds-checked little-endian reader. A read that would pass the end sets
// the overflow flag, reads as zero and leaves the position at the end, so a
// damaged file gives zeros and the flag, never a read outside the buffer.
struct Game_SaveReader {
  const uint8_t* buffer = nullptr;
  size_t position = 0;
  size_t size = 0;
  int lastWidth = 0;
  bool overflow = false;
  // The save format version of the save being read.
  uint16_t version = 0;

  Game_SaveReader() = default;
  Game_SaveReader(const uint8_t* bytes, size_t count) : buffer(bytes), size(count) {}
  explicit Game_SaveReader(const std::vector<uint8_t>& bytes) : Game_SaveReader(bytes.data(), bytes.size()) {}

  size_t Left() const { return size - position; }
  bool ReadBytes(void* out, size_t count);
  uint8_t ReadU8();
  int8_t ReadI8() { return static_cast<int8_t>(ReadU8()); }
  uint16_t ReadU16();
  int16_t ReadI16() { return static_cast<int16_t>(ReadU16()); }
  uint32_t ReadU32();
  int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
  std::string ReadText();
  // A list count, refused (overflow, 0) when `count` items of at least
  // `minItemBytes` each cannot fit into the bytes left.
  uint32_t CheckCount(uint32_t count, size_t minItemBytes);
  uint32_t ReadCount(size_t minItemBytes) { return CheckCount(ReadU32(), minItemBytes); }
  // Marks the input as damaged.
  void Fail();
};
