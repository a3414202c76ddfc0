/*
 * The failure path of the reader, and the reads that check a stored length or count against the
 * bytes left before using it. A failed check goes through Fail, after which later reads give
 * zeros.
 */
#include "base/ByteStreams.h"

#include "base/TextCodeUpgrade.h"

void Game_SaveReader::Fail() {
  overflow = true;
  position = size;
}

bool Game_SaveReader::FailRead(void* out, size_t count) {
  Fail();
  if (count) std::memset(out, 0, count);
  return false;
}

std::string_view Game_SaveReader::ReadTextView() {
  uint32_t length = ReadU32();
  if (overflow || length > Game_MaxStoredTextBytes || length > Left()) {
    Fail();
    return {};
  }
  std::string_view text(reinterpret_cast<const char*>(buffer + position), length);
  position += length;
  return text;
}

uint32_t Game_SaveReader::CheckCount(uint32_t count, size_t minItemBytes) {
  if (overflow) return 0;
  if (minItemBytes == 0) minItemBytes = 1;
  // Dividing avoids the overflow a product could have: 10 bytes left at 4 per item give 2, so a
  // count of 3 is refused.
  if (count > Left() / minItemBytes) {
    Fail();
    return 0;
  }
  return count;
}

std::string Game_SaveReader::ReadStoredText() {
  std::string text = ReadText();
  return version < Game_ThreeByteCodeHeadsVersion ? UpgradeStoredTextCodes(std::move(text)) : text;
}
