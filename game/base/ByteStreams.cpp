#include "base/ByteStreams.h"

#include <cstring>

void Game_ByteWriter::WriteBytes(const void* bytes, size_t count) {
  if (!countOnly && count) std::memcpy(buffer + position, bytes, count);
  position += count;
  lastWidth = static_cast<int>(count);
}

void Game_ByteWriter::WriteU8(uint8_t value) { WriteBytes(&value, 1); }

void Game_ByteWriter::WriteU16(uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  WriteBytes(bytes, 2);
}

void Game_ByteWriter::WriteU32(uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  WriteBytes(bytes, 4);
}

void Game_ByteWriter::WriteText(std::string_view text) {
  WriteCount(text.size());
  WriteBytes(text.data(), text.size());
}

void Game_SaveReader::Fail() {
  overflow = true;
  position = size;
}

bool Game_SaveReader::ReadBytes(void* out, size_t count) {
  lastWidth = static_cast<int>(count);
  if (overflow || count > Left()) {
    Fail();
    if (count) std::memset(out, 0, count);
    return false;
  }
  if (count) std::memcpy(out, buffer + position, count);
  position += count;
  return true;
}

uint8_t Game_SaveReader::ReadU8() {
  uint8_t value;
  ReadBytes(&value, 1);
  return value;
}

uint16_t Game_SaveReader::ReadU16() {
  uint8_t b[2];
  ReadBytes(b, 2);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t Game_SaveReader::ReadU32() {
  uint8_t b[4];
  ReadBytes(b, 4);
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

std::string Game_SaveReader::ReadText() {
  uint32_t length = ReadU32();
  if (overflow || length > Game_MaxStoredTextBytes || length > Left()) {
    Fail();
    return {};
  }
  std::string text(reinterpret_cast<const char*>(buffer + position), length);
  position += length;
  return text;
}

uint32_t Game_SaveReader::CheckCount(uint32_t count, size_t minItemBytes) {
  if (overflow) return 0;
  if (minItemBytes == 0) minItemBytes = 1;
  if (count > Left() / minItemBytes) {
    Fail();
    return 0;
  }
  return count;
}
