#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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
  // Clear when the texts written are in the basic data's code page, as
  // older saves hold them.
  bool textIsUtf8 = true;
  // The layout written: an older version leaves out the fields added after it.
  uint16_t version = UINT16_MAX;

  // Inline, so a field costs a store rather than a call.
  void WriteBytes(const void* bytes, size_t count) {
    if (!countOnly && count) std::memcpy(buffer + position, bytes, count);
    position += count;
  }
  void WriteU8(uint8_t value) { WriteBytes(&value, 1); }
  void WriteI8(int8_t value) { WriteU8(static_cast<uint8_t>(value)); }
  void WriteU16(uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    WriteBytes(bytes, 2);
  }
  void WriteI16(int16_t value) { WriteU16(static_cast<uint16_t>(value)); }
  void WriteU32(uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    WriteBytes(bytes, 4);
  }
  void WriteI32(int32_t value) { WriteU32(static_cast<uint32_t>(value)); }
  // u32 byte length, then the bytes.
  void WriteText(std::string_view text) {
    WriteCount(text.size());
    WriteBytes(text.data(), text.size());
  }
  void WriteCount(size_t count) { WriteU32(static_cast<uint32_t>(count)); }
};

// Runs `write(writer)` with a counting writer, then with one filling a
// buffer of the size counted, and returns the bytes, after `room` bytes
// left for a header.
template <typename Write>
std::vector<uint8_t> WriteTwoPass(Write&& write, size_t room = 0) {
  Game_ByteWriter counter;
  counter.countOnly = true;
  write(counter);
  std::vector<uint8_t> bytes(room + counter.position);
  Game_ByteWriter filler;
  filler.buffer = bytes.data() + room;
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
  bool overflow = false;
  // The version of the file being read; a reader made without one reads
  // the newest layout.
  uint16_t version = UINT16_MAX;
  // Clear when the file's texts are in the basic data's code page.
  bool textIsUtf8 = true;

  Game_SaveReader() = default;
  Game_SaveReader(const uint8_t* bytes, size_t count) : buffer(bytes), size(count) {}
  explicit Game_SaveReader(const std::vector<uint8_t>& bytes) : Game_SaveReader(bytes.data(), bytes.size()) {}

  size_t Left() const { return size - position; }
  // Inline, so a field in range costs a load rather than a call.
  bool ReadBytes(void* out, size_t count) {
    if (overflow || count > Left()) return FailRead(out, count);
    if (count) std::memcpy(out, buffer + position, count);
    position += count;
    return true;
  }
  uint8_t ReadU8() {
    uint8_t value;
    ReadBytes(&value, 1);
    return value;
  }
  int8_t ReadI8() { return static_cast<int8_t>(ReadU8()); }
  uint16_t ReadU16() {
    uint8_t b[2];
    ReadBytes(b, 2);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
  }
  int16_t ReadI16() { return static_cast<int16_t>(ReadU16()); }
  uint32_t ReadU32() {
    uint8_t b[4];
    ReadBytes(b, 4);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  }
  int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
  // The bytes of a stored text, left in the buffer; empty (and the flag set)
  // when damaged.
  std::string_view ReadTextView();
  std::string ReadText() { return std::string(ReadTextView()); }
  // A text in the internal text form, its code heads upgraded when the file
  // is older than the three-byte heads.
  std::string ReadStoredText();
  // A list count, refused (overflow, 0) when `count` items of at least
  // `minItemBytes` each cannot fit into the bytes left.
  uint32_t CheckCount(uint32_t count, size_t minItemBytes);
  uint32_t ReadCount(size_t minItemBytes) { return CheckCount(ReadU32(), minItemBytes); }
  // Marks the input as damaged.
  void Fail();

 private:
  // A read past the end: zeros, the flag, false.
  bool FailRead(void* out, size_t count);
};
