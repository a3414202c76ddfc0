/*
 * Turns the raw bytes of a loop text into a start and an end position. The bytes are copied,
 * converted to UTF-16 in a fixed buffer and scanned left to right, each number read moving the
 * position from which the next keyword is sought.
 */
#include "Sound/SoundLoopText.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "Core/Memory.h"
#include "Text/Char.h"

namespace {

using Text = std::u16string_view;

// The number after the next '=' from `at`, past anything that is no digit.
bool ReadNumber(Text text, size_t& at, int64_t* out) {
  // Whatever lies between '=' and the first digit is passed over, a minus sign too: "=-5" gives 5.
  at = text.find(u'=', at);
  if (at == Text::npos) return false;
  while (at < text.size() && (text[at] < u'0' || text[at] > u'9')) ++at;
  if (at == text.size()) return false;
  int64_t v = 0;
  // The bound on v keeps the next multiply and add within int64_t; digits beyond it stay unread.
  while (at < text.size() && text[at] >= u'0' && text[at] <= u'9' && v < (INT64_MAX - 9) / 10) {
    v = v * 10 + (text[at++] - u'0');
  }
  *out = v;
  return true;
}

bool StartsWith(Text text, size_t at, Text word) { return at != Text::npos && text.substr(at, word.size()) == word; }

}  // namespace

int SoundLoopText_Parse(const void* bytes, int64_t size, int64_t* loopStart, int64_t* loopEnd) {
  // At least three bytes, so the mark tests below may read b[2].
  if (size <= 2) return -1;
  const auto* b = static_cast<const unsigned char*>(bytes);
  CharCodeFormat format = CharCode_ShiftJis;
  int skip = 0;
  if (b[0] == 0xFF && b[1] == 0xFE) format = CharCode_Utf16LE, skip = 2;
  else if (b[0] == 0xFE && b[1] == 0xFF) format = CharCode_Utf16BE, skip = 2;
  else if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) format = CharCode_Utf8, skip = 3;
  // A terminated copy, bounded like the text itself.
  const int64_t n = std::min<int64_t>(size - skip, 960);
  // Four zero bytes end the copy for one-byte and two-byte characters alike.
  auto* source = static_cast<unsigned char*>(Memory_AllocZero(static_cast<size_t>(n + 4), __FILE__, __LINE__));
  if (!source) return -1;
  std::memcpy(source, b + skip, static_cast<size_t>(n));
  char16_t units[241] = {};
  CharCode_ConvertString(source, -1, format, units, sizeof units - sizeof(char16_t), CharCode_Utf16LE);
  Memory_Free(source);
  const Text text(units);
  size_t p = text.find(u'L');
  int64_t start = 0, second = 0;
  // The first 'L' in the text must begin LOOPSTART; another word with a capital L before it makes
  // the parse fail.
  if (!StartsWith(text, p, u"LOOPSTART") || !ReadNumber(text, p, &start) || p == text.size()) return -1;
  const size_t q = text.find(u'L', p);
  const bool isEnd = StartsWith(text, q, u"LOOPEND");
  const bool isLength = StartsWith(text, q, u"LOOPLENGTH");
  size_t at = q;
  if (!(isEnd || isLength) || !ReadNumber(text, at, &second)) return -1;
  // LOOPSTART=1000 with LOOPLENGTH=500 ends at 1500.
  const int64_t end = isLength ? start + second : second;
  // An empty or reversed loop is refused with the outputs untouched.
  if (start >= end) return -1;
  *loopStart = start;
  *loopEnd = end;
  return 0;
}
