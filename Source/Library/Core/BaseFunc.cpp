/*
 * Gathers string, memory, maths and wide-integer helpers behind one set of plain functions. The
 * string routines do no text work themselves: each fetches the current narrow or wide format at
 * the moment of the call and passes it to the CharCode layer, which holds that state. The one
 * piece of data kept here is the sine table, which stays all zeros until BaseFunc_Initialize has
 * run. The 128-bit multiply and divide share a word order, least significant first, so the
 * four-word product of one can be the dividend of the other.
 */
#include "Core/BaseFunc.h"

#include <cmath>
#include <cstring>

#include "Text/Char.h"

float BaseFunc_SinTable[65536];

namespace {

CharCodeFormat Narrow() { return CharCode_GetNarrowFormat(); }
CharCodeFormat Wide() { return CharCode_GetWideFormat(); }

// The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
// Words {1, 2} give 0x200000001.
uint64_t Join(const uint32_t* words) { return static_cast<uint64_t>(words[1]) << 32 | words[0]; }

void Split(uint64_t value, uint32_t* words) {
  words[0] = static_cast<uint32_t>(value);
  words[1] = static_cast<uint32_t>(value >> 32);
}

}  // namespace

int BaseFunc_SetCharCodeFormat(int format) {
  CharCode_SetNarrowFormat(format);
  return 0;
}

// Passes the character-set value on as it is, not reduced to 0 or 1.
int BaseFunc_IsCharCodeFormatSet() { return CharCode_GetCharSet(); }

// The argument order is reversed here: format first for callers, text first for CharCode.
int BaseFunc_GetCharBytes(int format, const void* text) { return CharCode_GetCharBytes(text, format); }

int BaseFunc_StrLen(const char* text) { return CharCode_StrLen(Narrow(), text); }
void BaseFunc_StrCopy(char* destination, const char* source) { CharCode_StrCopy(Narrow(), destination, source); }
void BaseFunc_StrCopyS(char* destination, size_t size, const char* source) {
  CharCode_StrCopyS(Narrow(), destination, size, source);
}
void BaseFunc_StrCatS(char* destination, size_t size, const char* source) {
  CharCode_StrCatS(Narrow(), destination, size, source);
}
int BaseFunc_StrCompare(const char* a, const char* b) { return CharCode_StrCompare(Narrow(), a, b); }

void BaseFunc_WStrCopy(wchar_t* destination, const wchar_t* source) { CharCode_StrCopy(Wide(), destination, source); }
void BaseFunc_WStrCopyS(wchar_t* destination, size_t size, const wchar_t* source) {
  CharCode_StrCopyS(Wide(), destination, size, source);
}
void BaseFunc_WStrCat(wchar_t* destination, const wchar_t* source) { CharCode_StrCat(Wide(), destination, source); }
void BaseFunc_WStrCatS(wchar_t* destination, size_t size, const wchar_t* source) {
  CharCode_StrCatS(Wide(), destination, size, source);
}
void BaseFunc_WStrNCopyS(wchar_t* destination, size_t size, const wchar_t* source, int n) {
  CharCode_StrNCopyS(Wide(), destination, size, source, n);
}
int BaseFunc_WStrCompare(const wchar_t* a, const wchar_t* b) { return CharCode_StrCompare(Wide(), a, b); }
int BaseFunc_WStrCompareNoCase(const wchar_t* a, const wchar_t* b) {
  return CharCode_StrCompareNoCase(Wide(), a, b);
}
const wchar_t* BaseFunc_WStrChr(const wchar_t* text, wchar_t code) {
  // Only the low 16 bits of the code take part in the search.
  return static_cast<const wchar_t*>(CharCode_StrChr(Wide(), text, static_cast<uint16_t>(code)));
}
const wchar_t* BaseFunc_WStrStr(const wchar_t* text, const wchar_t* part) {
  return static_cast<const wchar_t*>(CharCode_StrStr(Wide(), text, part));
}
wchar_t* BaseFunc_WStrToUpper(wchar_t* text) { return static_cast<wchar_t*>(CharCode_StrToUpper(Wide(), text)); }
wchar_t* BaseFunc_WIntToStr(int32_t value, wchar_t* buffer, int radix) {
  return static_cast<wchar_t*>(CharCode_IntToStr(Wide(), value, buffer, radix));
}

int BaseFunc_FormatN(char* buffer, int limit, const char* formatText, ...) {
  va_list arguments;
  va_start(arguments, formatText);
  int written = CharCode_FormatStringV(Narrow(), 0, Narrow(), Wide(), buffer, limit, formatText, arguments);
  va_end(arguments);
  return written;
}

// The variadic wide functions end up here, because a va_list can be handed on while "..." cannot.
// The caller keeps va_start and va_end, and must not read further arguments from the list
// afterwards.
int BaseFunc_WFormatNV(wchar_t* buffer, int limit, const wchar_t* formatText, va_list arguments) {
  return CharCode_FormatStringV(Wide(), 1, Narrow(), Wide(), buffer, limit, formatText, arguments);
}

int BaseFunc_WFormatN(wchar_t* buffer, int limit, const wchar_t* formatText, ...) {
  va_list arguments;
  va_start(arguments, formatText);
  int written = BaseFunc_WFormatNV(buffer, limit, formatText, arguments);
  va_end(arguments);
  return written;
}

void BaseFunc_WFormat(wchar_t* buffer, const wchar_t* formatText, ...) {
  va_list arguments;
  va_start(arguments, formatText);
  // The limit is the largest int, so the caller must provide room for the whole result.
  BaseFunc_WFormatNV(buffer, 0x7FFFFFFF, formatText, arguments);
  va_end(arguments);
}

void BaseFunc_MemCopy(void* destination, const void* source, size_t n) {
  // memcpy requires valid pointers even for zero bytes; the test lets callers pass null with n =
  // 0. The ranges must not overlap, unlike in BaseFunc_MemMove.
  if (n) std::memcpy(destination, source, n);
}

void BaseFunc_MemMove(void* destination, const void* source, size_t n) {
  if (n) std::memmove(destination, source, n);
}

void BaseFunc_MemFill(void* destination, int value, size_t n) {
  if (n) std::memset(destination, value & 0xFF, n);
}

// Here n counts 32-bit values, not bytes: n = 3 writes 12 bytes. Copying through memcpy lets the
// destination have any alignment.
void BaseFunc_MemFill32(void* destination, uint32_t value, size_t n) {
  auto* p = static_cast<uint8_t*>(destination);
  for (size_t i = 0; i < n; ++i) std::memcpy(p + i * 4, &value, 4);
}

int BaseFunc_MemCompare(const void* a, const void* b, size_t n) {
  if (n == 0) return 0;
  int result = std::memcmp(a, b, n);
  // memcmp promises only the sign of its result, so it is reduced to exactly -1, 0 or 1.
  return result < 0 ? -1 : result > 0 ? 1 : 0;
}

float BaseFunc_SqrtF(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }
double BaseFunc_SqrtD(double x) { return std::sqrt(x); }

void BaseFunc_SinCosF(float angle, float* sineOut, float* cosineOut) {
  *sineOut = static_cast<float>(std::sin(static_cast<double>(angle)));
  *cosineOut = static_cast<float>(std::cos(static_cast<double>(angle)));
}

void BaseFunc_SinCosD(double angle, double* sineOut, double* cosineOut) {
  *sineOut = std::sin(angle);
  *cosineOut = std::cos(angle);
}

float BaseFunc_PowF(float x, float y) {
  return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
}
float BaseFunc_ExpF(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }
float BaseFunc_AcosF(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }
double BaseFunc_Atan2D(double y, double x) { return std::atan2(y, x); }
double BaseFunc_Log10D(double x) { return std::log10(x); }

// The truncated value must fit the target type; the cast is undefined for NaN or anything out of
// range.
int64_t BaseFunc_DoubleToInt64(double x) { return static_cast<int64_t>(x); }

void BaseFunc_Float4ToInt4(const float* source, int32_t* destination) {
  for (int i = 0; i < 4; ++i) destination[i] = static_cast<int32_t>(source[i]);
}

void BaseFunc_Double4ToInt4(const double* source, int32_t* destination) {
  for (int i = 0; i < 4; ++i) destination[i] = static_cast<int32_t>(source[i]);
}

void BaseFunc_Mul128(const uint32_t* a, const uint32_t* b, uint32_t* product) {
  uint32_t result[4] = {};
  for (int i = 0; i < 2; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < 2; ++j) {
      // This cannot overflow: the largest case, (2^32 - 1)^2 + 2 * (2^32 - 1), is exactly 2^64 -
      // 1.
      uint64_t t = static_cast<uint64_t>(a[i]) * b[j] + result[i + j] + carry;
      result[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    // No earlier row has reached this word, so the carry is stored rather than added.
    result[i + 2] = static_cast<uint32_t>(carry);
  }
  // Working in a local array lets product share storage with a or b.
  std::memcpy(product, result, sizeof(result));
}

void BaseFunc_Div128(const uint32_t* dividend, const uint32_t* divisor, uint32_t* quotient) {
  const uint64_t d = Join(divisor);
  if (d == 0) {
    // The long division would never end; refuse with the saturated quotient,
    // the limit as the divisor goes to 0 (callers divide by nonzero rates).
    Split(~0ull, quotient);
    return;
  }
  // Shift-subtract over all 128 bits; the remainder needs 65 bits, the carry is bit 64.
  const uint64_t high = Join(dividend + 2), low = Join(dividend);
  uint64_t remainder = 0, q = 0;
  for (int bit = 127; bit >= 0; --bit) {
    // Saved before the shift drops it. The remainder is below d at the start of each step, so
    // after doubling one subtraction is enough.
    bool carry = remainder >> 63;
    uint64_t next = bit >= 64 ? high >> (bit - 64) : low >> bit;
    remainder = remainder << 1 | (next & 1);
    q <<= 1;  // quotient bits of 2^64 and above fall off the top
    if (carry || remainder >= d) {
      // With the carry set, unsigned wrap-around still gives the true difference, which is below
      // d. For 7 / 2 the last three steps leave remainders 1, 1, 1 and quotients 0, 1, 3.
      remainder -= d;
      q |= 1;
    }
  }
  Split(q, quotient);
}

int BaseFunc_Initialize() {
  for (int i = 0; i < 65536; ++i) {
    // Each angle is computed from i rather than by adding steps, so rounding errors do not build
    // up. Entry 16384 is a quarter turn, with a sine of about 1.
    float angle = static_cast<float>(i) * 3.1415927f * 2.0f * (1.0f / 65536.0f);
    BaseFunc_SinTable[i] = static_cast<float>(std::sin(static_cast<double>(angle)));
  }
  return 0;
}
