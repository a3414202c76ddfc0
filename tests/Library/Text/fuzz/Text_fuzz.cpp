// libFuzzer driver of the text functions game text reaches: the first byte
// chooses the text's character code, the second a reading format; the rest
// is the text. It is decoded character by character within its units,
// converted to the other codes into tight buffers, run through the string
// functions as a terminated text, and read with the chosen format.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Text/Char.h"

namespace {

constexpr CharCodeFormat kFormats[] = {CharCode_ShiftJis, CharCode_Gbk,     CharCode_Uhc,         CharCode_Big5,
                                       CharCode_Windows1252, CharCode_Iso8859_15, CharCode_Ascii,   CharCode_Utf16LE,
                                       CharCode_Utf16BE,  CharCode_Utf32LE,  CharCode_Utf32BE,     CharCode_Utf8};
constexpr CharCodeFormat kTargets[] = {CharCode_Utf16LE, CharCode_Utf8, CharCode_ShiftJis, CharCode_Utf32LE};

// A text in the code `f`, terminated with a whole unit.
std::vector<uint8_t> Encode(const char* ascii, CharCodeFormat f) {
  std::vector<uint8_t> out(std::strlen(ascii) * 4 + 8);
  CharCode_ConvertString(ascii, -1, CharCode_Ascii, out.data(), out.size(), f);
  return out;
}

struct Fields {
  int32_t i[3];
  int64_t wide;
  float single;
  double real;
  uint8_t text[2][256];
};

using Scanner = int (*)(CharCodeFormat f, const void* input, const void* format, Fields& v);
struct Reading {
  const char* format;
  Scanner scan;
};

int Scan3(CharCodeFormat f, const void* in, const void* format, Fields& v) {
  return CharCode_ScanString(f, 0, f, CharCode_Utf16LE, in, format, &v.i[0], &v.i[1], &v.i[2]);
}
int ScanInt64(CharCodeFormat f, const void* in, const void* format, Fields& v) {
  return CharCode_ScanString(f, 0, f, CharCode_Utf16LE, in, format, &v.wide, &v.i[0]);
}
int ScanReals(CharCodeFormat f, const void* in, const void* format, Fields& v) {
  return CharCode_ScanString(f, 0, f, CharCode_Utf16LE, in, format, &v.single, &v.real);
}
int ScanTexts(CharCodeFormat f, const void* in, const void* format, Fields& v) {
  return CharCode_ScanString(f, 0, f, CharCode_Utf16LE, in, format, v.text[0], v.text[1]);
}
int ScanTextInt(CharCodeFormat f, const void* in, const void* format, Fields& v) {
  return CharCode_ScanString(f, 0, f, CharCode_Utf16LE, in, format, v.text[0], &v.i[0]);
}
int WideScanTexts(CharCodeFormat f, const void* in, const void* format, Fields& v) {
  return CharCode_ScanString(f, 1, CharCode_ShiftJis, f, in, format, v.text[0], v.text[1]);
}

// Widths stay below the buffers' 256 bytes in any code (4 bytes a unit).
constexpr Reading kReadings[] = {
    {"%d %u %o", Scan3},          {"%i%X%x", Scan3},         {"VID_%4X&PID_%4X%n", Scan3},
    {"%lld %d", ScanInt64},       {"%f %lf", ScanReals},     {"%31s %31S", ScanTexts},
    {"%5c%3C", ScanTexts},        {"%[a-z0-9]%40[^,]", ScanTexts}, {"%31[^,],%d", ScanTextInt},
    {"%*d %20s%%%5[-a-c]", ScanTexts}, {"%63s %9C", WideScanTexts},
};

void Decode(const std::vector<uint8_t>& text, CharCodeFormat f) {
  const int unit = CharCode_GetUnitSize(f);
  const int units = static_cast<int>(text.size()) / unit;
  for (int at = 0; at < units;) {
    const CharCode_Decoded c = CharCode_DecodeChar(text.data() + at * unit, f, units - at);
    if (c.units <= 0 || c.units > units - at) break;
    at += c.units;
  }
  for (CharCodeFormat to : kTargets) {
    // Tight on purpose: a conversion must stop at the end of its room.
    std::vector<uint8_t> out(text.size() / 2 + 3);
    const int made = CharCode_ConvertString(text.data(), units, f, out.data(), out.size(), to);
    if (made > static_cast<int>(out.size())) abort();
  }
}

void StringFunctions(std::vector<uint8_t>& text, CharCodeFormat f, const Reading& reading) {
  const int length = CharCode_StrLen(f, text.data());
  const int count = CharCode_GetCharCount(f, text.data());
  if (length < 0 || count < 0 || count > length) abort();
  std::vector<uint32_t> codes(static_cast<size_t>(count) + 1);
  CharCode_DecodeToCodes(f, text.data(), codes.data());
  CharCode_GetCharPointer(f, text.data(), count / 2);
  CharCode_StrToInt64(f, text.data());
  CharCode_StrChr(f, text.data(), '=');
  const std::vector<uint8_t> needle = Encode("OP", f);
  CharCode_StrStr(f, text.data(), needle.data());
  std::vector<uint8_t> copy(text.size());
  CharCode_StrCopyS(f, copy.data(), copy.size(), text.data());
  CharCode_StrToUpper(f, copy.data());
  CharCode_StrCompareNoCase(f, copy.data(), text.data());
  std::vector<uint8_t> whole(text.size() * 2 + 8);
  CharCode_ConvertWhole(text.data(), f, whole.data(), whole.size(), CharCode_Utf8);
  const std::vector<uint8_t> format = Encode(reading.format, f);
  Fields fields{};
  reading.scan(f, text.data(), format.data(), fields);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const CharCodeFormat f = kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])];
  const Reading& reading = kReadings[data[1] % (sizeof kReadings / sizeof kReadings[0])];
  // An exact-size copy, so the sanitizer sees any read past the units.
  std::vector<uint8_t> text(data + 2, data + size);
  Decode(text, f);
  // Game text is terminated: a whole unit of zeros ends it.
  text.insert(text.end(), 4 + (4 - text.size() % 4) % 4, 0);
  StringFunctions(text, f, reading);
  return 0;
}
