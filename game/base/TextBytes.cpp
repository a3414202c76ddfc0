/*
 * Searches, measures, checks and cleans text by its bytes. In the internal form, byte 1 starts a
 * control sequence and the next byte is a length L that counts itself, so a sequence takes L + 1
 * bytes; FindInCodedText and StripTextCodes both step by this. The UTF-8 functions take a null
 * pointer, and CountTextWidth skips bytes that start no character instead of failing.
 */
#include "base/TextBytes.h"

namespace {

bool IsContinuationByte(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

// Sequence length by lead byte; 0 for bytes that start no character.
int Utf8LeadLength(unsigned char byte) {
  if (byte < 0x20) return 0;
  if (byte < 0x7F) return 1;
  // Covers 0x7F, continuation bytes met without a lead, and 0xC0 and 0xC1, which could only start
  // overlong forms.
  if (byte < 0xC2) return 0;
  if (byte < 0xE0) return 2;
  if (byte < 0xF0) return 3;
  if (byte < 0xF5) return 4;
  return 0;
}

// U+FF66-U+FFDF: half-width katakana and the half-width forms after them.
bool IsHalfWidthForm(const unsigned char* bytes, int count) {
  if (count != 3 || bytes[0] != 0xEF) return false;
  // U+FF66 is EF BD A6 and U+FFDF is EF BF 9F, so the second byte decides which range the third
  // must lie in.
  if (bytes[1] == 0xBD) return bytes[2] >= 0xA6 && bytes[2] <= 0xBF;
  if (bytes[1] == 0xBE) return bytes[2] >= 0x80 && bytes[2] <= 0xBF;
  if (bytes[1] == 0xBF) return bytes[2] >= 0x80 && bytes[2] <= 0x9F;
  return false;
}

}  // namespace

std::string ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement) {
  if (search.empty()) return text;
  std::string result = text;
  size_t pos = 0;
  while ((pos = result.find(search, pos)) != std::string::npos) {
    result.replace(pos, search.size(), replacement);
    // Stepping over the inserted text lets the loop end even when the replacement contains the
    // search text, as with "a" to "aa".
    pos += replacement.size();
  }
  return result;
}

bool IsValidUtf8(const char* text) {
  if (text == nullptr) return false;
  auto bytes = reinterpret_cast<const unsigned char*>(text);
  while (*bytes != 0) {
    const unsigned char lead = *bytes;
    int trail;
    if (lead < 0x80) trail = 0;
    else if ((lead & 0xE0) == 0xC0) trail = 1;
    else if ((lead & 0xF0) == 0xE0) trail = 2;
    else if ((lead & 0xF8) == 0xF0) trail = 3;
    else return false;
    ++bytes;
    // The terminator is no continuation byte, so nothing past it is read.
    for (int i = 0; i < trail; ++i, ++bytes)
      if (!IsContinuationByte(*bytes)) return false;
  }
  return true;
}

int CountTextWidth(const char* text) {
  if (text == nullptr) return 0;
  auto bytes = reinterpret_cast<const unsigned char*>(text);
  int width = 0;
  while (*bytes != 0) {
    const int length = Utf8LeadLength(*bytes);
    if (length == 0) {
      ++bytes;
      continue;
    }
    // Stops at the terminator, so a character cut off at the end is not read past; it counts 2.
    int count = 1;
    while (count < length && bytes[count] != 0) ++count;
    width += (length == 1 || IsHalfWidthForm(bytes, count)) ? 1 : 2;
    bytes += count;
  }
  return width;
}

int FindInCodedText(const std::string& text, const std::string& needle, int start) {
  if (needle.empty()) return -1;
  size_t pos = start > 0 ? static_cast<size_t>(start) : 0;
  if (needle.size() > 3) {
    const size_t found = text.find(needle, pos);
    return found == std::string::npos ? -1 : static_cast<int>(found);
  }
  while (pos + needle.size() <= text.size()) {
    // A needle that itself starts with byte 1 looks for a sequence, so for it the sequences are
    // not jumped over.
    if (text[pos] == 1 && needle[0] != 1) {
      const size_t sequenceLength = pos + 1 < text.size() ? static_cast<unsigned char>(text[pos + 1]) : 0;
      // With a missing length byte the length is 0 and the scan moves on by one. A jump past the
      // end of the text ends the loop.
      pos += sequenceLength + 1;
      continue;
    }
    if (text.compare(pos, needle.size(), needle) == 0) return static_cast<int>(pos);
    ++pos;
  }
  return -1;
}

std::string StripTextCodes(const std::string& text) {
  std::string out;
  size_t pos = 0;
  const size_t length = text.size();
  auto skipPast = [&](char mark) {
    const size_t found = text.find(mark, pos);
    pos = found == std::string::npos ? length : found + 1;
  };
  while (pos < length) {
    if (text[pos] != 1) {
      out += text[pos++];
      continue;
    }
    const size_t sequenceLength = pos + 1 < length ? static_cast<unsigned char>(text[pos + 1]) : 0;
    const int code = pos + 2 < length ? static_cast<unsigned char>(text[pos + 2]) : -1;
    // The bytes 1, 2, 1 stand for a backslash in the visible text.
    if (code == 1) {
      out += '\\';
      pos += 3;
      continue;
    }
    pos += sequenceLength + 1;
    if (code == 9) {
      // Only the part before the comma is visible: "AB,CD]E" after the code gives "ABE". With no
      // comma, everything up to the end is kept.
      const size_t comma = text.find(',', pos);
      const size_t visibleEnd = comma == std::string::npos ? length : comma;
      if (pos < visibleEnd) out.append(text, pos, visibleEnd - pos);
      pos = visibleEnd;
      if (comma != std::string::npos) skipPast(']');
    } else if (code == 23 || code == 34) {
      skipPast(']');
    }
  }
  return out;
}

bool DecodeUtf8TextFile(std::string& text) {
  // The check comes before any change, so a refused text is left as it was.
  if (!IsValidUtf8(text.c_str())) return false;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  text = ReplaceAll(text, "\r\n", "\n");
  return true;
}
