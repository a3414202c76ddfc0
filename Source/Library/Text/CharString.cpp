// String functions over the units of any character-code format.
#include <algorithm>
#include <climits>
#include <cstring>

#include "Text/Char.h"

namespace {

// Calls fn with a value of the format's unit type; fallback for unsupported formats.
template <typename Result, typename Fn>
Result WithUnit(CharCodeFormat f, Result fallback, Fn&& fn) {
  switch (CharCode_GetUnitSize(f)) {
    case 1: return fn(uint8_t{});
    case 2: return fn(uint16_t{});
    case 4: return fn(uint32_t{});
    default: return fallback;
  }
}

template <typename Fn>
void ForUnit(CharCodeFormat f, Fn&& fn) {
  WithUnit(f, 0, [&](auto unit) {
    fn(unit);
    return 0;
  });
}

// Units in memory order: enough to find terminators and to copy.
template <typename Unit>
Unit RawUnit(const void* text, size_t index) {
  Unit unit;
  std::memcpy(&unit, static_cast<const uint8_t*>(text) + index * sizeof(Unit), sizeof(Unit));
  return unit;
}

template <typename Unit>
void SetRawUnit(void* text, size_t index, Unit unit) {
  std::memcpy(static_cast<uint8_t*>(text) + index * sizeof(Unit), &unit, sizeof(Unit));
}

// Units as numbers, in the format's byte order: for comparing.
template <typename Unit>
uint32_t UnitValue(CharCodeFormat f, const void* text, size_t index) {
  Unit unit = RawUnit<Unit>(text, index);
  if constexpr (sizeof(Unit) == 2) {
    if (f == CharCode_Utf16BE) unit = __builtin_bswap16(unit);
  } else if constexpr (sizeof(Unit) == 4) {
    if (f == CharCode_Utf32BE) unit = __builtin_bswap32(unit);
  }
  return unit;
}

int Sign(uint32_t a, uint32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

template <typename Unit>
size_t Length(const void* text, size_t maxUnits = SIZE_MAX) {
  size_t n = 0;
  while (n < maxUnits && RawUnit<Unit>(text, n) != 0) ++n;
  return n;
}

// Copies units until the source ends or maxUnits are copied, then a terminator.
template <typename Unit>
void CopyTerminated(void* destination, const void* source, size_t maxUnits) {
  size_t n = 0;
  for (Unit unit; n < maxUnits && (unit = RawUnit<Unit>(source, n)) != 0; ++n) SetRawUnit(destination, n, unit);
  SetRawUnit<Unit>(destination, n, 0);
}

template <typename Unit>
void CopyPadded(void* destination, const void* source, size_t n) {
  size_t i = 0;
  for (Unit unit; i < n && (unit = RawUnit<Unit>(source, i)) != 0; ++i) SetRawUnit(destination, i, unit);
  for (; i < n; ++i) SetRawUnit<Unit>(destination, i, 0);
}

template <typename Unit>
int Compare(CharCodeFormat f, const void* a, const void* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t x = UnitValue<Unit>(f, a, i), y = UnitValue<Unit>(f, b, i);
    if (x != y) return Sign(x, y);
    if (x == 0) break;
  }
  return 0;
}

const uint8_t* Bytes(const void* p) { return static_cast<const uint8_t*>(p); }

CharCode_Decoded Decode(CharCodeFormat f, const void* text) { return CharCode_DecodeChar(text, f, INT_MAX); }

// Replaces each character whose code is in [first, last] by code + shift.
void* ShiftCase(CharCodeFormat f, void* text, uint32_t first, uint32_t last, int shift) {
  if (CharCode_GetUnitSize(f) < 0) return nullptr;
  auto* p = static_cast<uint8_t*>(text);
  for (CharCode_Decoded c; (c = Decode(f, p)).code != 0; p += c.bytes)
    if (c.code >= first && c.code <= last) CharCode_PutCharUnchecked(c.code + shift, f, p);
  return text;
}

uint32_t ToUpperAscii(uint32_t code) { return code >= 'a' && code <= 'z' ? code - ('a' - 'A') : code; }

bool IsSpace(uint32_t code) { return (code >= 9 && code <= 13) || code == ' '; }

bool IsDigit(uint32_t code) { return code >= '0' && code <= '9'; }

// Sign and digit run of a number text; digits are one unit in every format.
struct NumberText {
  bool negative = false;
  const uint8_t* digits = nullptr;
  int count = 0;
  int unitSize = 0;
};

NumberText ScanNumber(CharCodeFormat f, const void* text) {
  NumberText number;
  number.unitSize = CharCode_GetUnitSize(f);
  if (!text || number.unitSize < 0) return number;
  const uint8_t* p = Bytes(text);
  CharCode_Decoded c;
  while (IsSpace((c = Decode(f, p)).code)) p += c.bytes;
  if (c.code == '-' || c.code == '+') {
    number.negative = c.code == '-';
    p += c.bytes;
    c = Decode(f, p);
  }
  number.digits = p;
  for (; IsDigit(c.code); c = Decode(f, p)) {
    ++number.count;
    p += c.bytes;
  }
  return number;
}

uint32_t DigitAt(CharCodeFormat f, const NumberText& number, int index) {
  return Decode(f, number.digits + index * number.unitSize).code - '0';
}

}  // namespace

int CharCode_StrLen(CharCodeFormat f, const void* text) {
  return WithUnit(f, 0, [&](auto unit) { return static_cast<int>(Length<decltype(unit)>(text)); });
}

void CharCode_StrCopy(CharCodeFormat f, void* destination, const void* source) {
  ForUnit(f, [&](auto unit) { CopyTerminated<decltype(unit)>(destination, source, SIZE_MAX); });
}

void CharCode_StrCopyS(CharCodeFormat f, void* destination, size_t size, const void* source) {
  ForUnit(f, [&](auto unit) {
    using Unit = decltype(unit);
    if (size >= sizeof(Unit)) CopyTerminated<Unit>(destination, source, size / sizeof(Unit) - 1);
  });
}

void CharCode_StrCat(CharCodeFormat f, void* destination, const void* source) {
  ForUnit(f, [&](auto unit) {
    using Unit = decltype(unit);
    CopyTerminated<Unit>(static_cast<Unit*>(destination) + Length<Unit>(destination), source, SIZE_MAX);
  });
}

void CharCode_StrCatS(CharCodeFormat f, void* destination, size_t size, const void* source) {
  ForUnit(f, [&](auto unit) {
    using Unit = decltype(unit);
    const size_t units = size / sizeof(Unit);
    // The terminator is looked for only inside the buffer.
    size_t end = Length<Unit>(destination, units);
    if (units > 0 && end < units - 1)
      CopyTerminated<Unit>(static_cast<Unit*>(destination) + end, source, units - end - 1);
  });
}

void CharCode_StrNCopy(CharCodeFormat f, void* destination, const void* source, int n) {
  ForUnit(f, [&](auto unit) {
    if (n > 0) CopyPadded<decltype(unit)>(destination, source, n);
  });
}

void CharCode_StrNCopyS(CharCodeFormat f, void* destination, size_t size, const void* source, int n) {
  ForUnit(f, [&](auto unit) {
    using Unit = decltype(unit);
    const size_t units = size / sizeof(Unit);
    if (n > 0 && units > 0) CopyPadded<Unit>(destination, source, std::min<size_t>(n, units));
  });
}

int CharCode_StrCompare(CharCodeFormat f, const void* a, const void* b) {
  return WithUnit(f, 0, [&](auto unit) { return Compare<decltype(unit)>(f, a, b, SIZE_MAX); });
}

int CharCode_StrNCompare(CharCodeFormat f, const void* a, const void* b, int n) {
  return WithUnit(f, 0, [&](auto unit) { return n > 0 ? Compare<decltype(unit)>(f, a, b, n) : 0; });
}

int CharCode_StrCompareAscii(CharCodeFormat f, const void* text, const char* ascii) {
  return WithUnit(f, 0, [&](auto unit) {
    for (size_t i = 0;; ++i) {
      uint32_t x = UnitValue<decltype(unit)>(f, text, i), y = static_cast<uint8_t>(ascii[i]);
      if (x != y) return Sign(x, y);
      if (x == 0) return 0;
    }
  });
}

int CharCode_StrCompareNoCase(CharCodeFormat f, const void* a, const void* b) {
  if (CharCode_GetUnitSize(f) < 0) return 0;
  CharCode_Decoded x, y;
  uint32_t cx, cy;
  for (size_t position = 0;; position += x.bytes) {
    x = Decode(f, Bytes(a) + position);
    y = Decode(f, Bytes(b) + position);
    cx = ToUpperAscii(x.code);
    cy = ToUpperAscii(y.code);
    if (cx != cy || cx == 0 || cy == 0) break;
    if (x.bytes != y.bytes) return x.bytes < y.bytes ? -1 : 1;
  }
  if (x.bytes != y.bytes) return x.bytes < y.bytes ? -1 : 1;
  return Sign(cx, cy);
}

const void* CharCode_StrChr(CharCodeFormat f, const void* text, uint32_t code) {
  const uint8_t* p = Bytes(text);
  for (CharCode_Decoded c; (c = Decode(f, p)).code != 0; p += c.bytes)
    if (c.code == code) return p;
  return nullptr;
}

const void* CharCode_StrStr(CharCodeFormat f, const void* text, const void* part) {
  return WithUnit(f, static_cast<const void*>(nullptr), [&](auto unit) -> const void* {
    using Unit = decltype(unit);
    const size_t partLength = Length<Unit>(part);
    for (size_t i = 0; RawUnit<Unit>(text, i) != 0; ++i) {
      size_t matched = 0;
      while (matched < partLength && RawUnit<Unit>(text, i + matched) == RawUnit<Unit>(part, matched)) ++matched;
      if (matched == partLength) return static_cast<const Unit*>(text) + i;
    }
    return nullptr;
  });
}

void* CharCode_StrToLower(CharCodeFormat f, void* text) { return ShiftCase(f, text, 'A', 'Z', 'a' - 'A'); }

void* CharCode_StrToUpper(CharCodeFormat f, void* text) { return ShiftCase(f, text, 'a', 'z', 'A' - 'a'); }

int32_t CharCode_StrToInt(CharCodeFormat f, const void* text) {
  const NumberText number = ScanNumber(f, text);
  const int64_t limit = number.negative ? INT32_MIN : INT32_MAX;
  int64_t sum = 0;
  int64_t power = number.negative ? -1 : 1;
  for (int i = number.count - 1; i >= 0; --i) {
    // Past the 32-bit range only zeros may follow; the power stops growing here.
    if (number.negative ? power <= INT32_MIN : power > INT32_MAX - 1) {
      for (; i >= 0; --i)
        if (DigitAt(f, number, i) != 0) return static_cast<int32_t>(limit);
      break;
    }
    sum += DigitAt(f, number, i) * power;
    if (number.negative ? sum <= limit : sum >= limit) return static_cast<int32_t>(limit);
    power *= 10;
  }
  return static_cast<int32_t>(sum);
}

int64_t CharCode_StrToInt64(CharCodeFormat f, const void* text) {
  const NumberText number = ScanNumber(f, text);
  if (number.count >= 256) return -1;
  uint64_t sum = 0;
  for (int i = 0; i < number.count; ++i) sum = sum * 10 + DigitAt(f, number, i);
  return static_cast<int64_t>(number.negative ? 0 - sum : sum);
}

void* CharCode_IntToStr(CharCodeFormat f, int32_t value, void* buffer, int radix) {
  if (CharCode_GetUnitSize(f) < 0) return nullptr;
  auto* p = static_cast<uint8_t*>(buffer);
  // A radix the digits cannot express leaves an empty text.
  if (radix >= 2 && radix <= 36) {
    char digits[32];
    int count = 0;
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
      uint32_t digit = magnitude % radix;
      digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
      magnitude /= radix;
    } while (magnitude != 0);
    if (value < 0) p += CharCode_PutCharUnchecked('-', f, p);
    while (count > 0) p += CharCode_PutCharUnchecked(digits[--count], f, p);
  }
  CharCode_PutCharUnchecked(0, f, p);
  return buffer;
}

int CharCode_GetCharCount(CharCodeFormat f, const void* text) {
  int count = 0;
  const uint8_t* p = Bytes(text);
  for (CharCode_Decoded c; (c = Decode(f, p)).code != 0; p += c.bytes) ++count;
  return count;
}

const void* CharCode_GetCharPointer(CharCodeFormat f, const void* text, int index) {
  const uint8_t* p = Bytes(text);
  for (int i = 0;; ++i) {
    if (i == index) return p;
    CharCode_Decoded c = Decode(f, p);
    if (c.code == 0) return nullptr;
    p += c.bytes;
  }
}

int CharCode_DecodeToCodes(CharCodeFormat f, const void* text, uint32_t* codes) {
  int count = 0;
  const uint8_t* p = Bytes(text);
  for (CharCode_Decoded c; (c = Decode(f, p)).code != 0; p += c.bytes) {
    if (codes) codes[count] = c.code;
    ++count;
  }
  if (codes) codes[count] = 0;
  return 4 * (count + 1);
}
