#pragma once
// Base functions: string routines in the current character-code formats,
// memory, maths wrappers, 128-bit arithmetic and the sine table.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Character-code state.
int BaseFunc_SetCharCodeFormat(int format);
int BaseFunc_IsCharCodeFormatSet();
int BaseFunc_GetCharBytes(int format, const void* text);

// Strings in the narrow format.
int BaseFunc_StrLen(const char* text);
void BaseFunc_StrCopy(char* destination, const char* source);
void BaseFunc_StrCopyS(char* destination, size_t size, const char* source);
void BaseFunc_StrCatS(char* destination, size_t size, const char* source);
int BaseFunc_StrCompare(const char* a, const char* b);

// Strings in the wide format.
void BaseFunc_WStrCopy(wchar_t* destination, const wchar_t* source);
void BaseFunc_WStrCopyS(wchar_t* destination, size_t size, const wchar_t* source);
void BaseFunc_WStrCat(wchar_t* destination, const wchar_t* source);
void BaseFunc_WStrCatS(wchar_t* destination, size_t size, const wchar_t* source);
void BaseFunc_WStrNCopyS(wchar_t* destination, size_t size, const wchar_t* source, int n);
int BaseFunc_WStrCompare(const wchar_t* a, const wchar_t* b);
int BaseFunc_WStrCompareNoCase(const wchar_t* a, const wchar_t* b);
const wchar_t* BaseFunc_WStrChr(const wchar_t* text, wchar_t code);
const wchar_t* BaseFunc_WStrStr(const wchar_t* text, const wchar_t* part);
wchar_t* BaseFunc_WStrToUpper(wchar_t* text);
wchar_t* BaseFunc_WIntToStr(int32_t value, wchar_t* buffer, int radix);

// Formatted printing; limit in units including the terminator.
int BaseFunc_FormatN(char* buffer, int limit, const char* formatText, ...);
int BaseFunc_WFormatN(wchar_t* buffer, int limit, const wchar_t* formatText, ...);
int BaseFunc_WFormatNV(wchar_t* buffer, int limit, const wchar_t* formatText, va_list arguments);
void BaseFunc_WFormat(wchar_t* buffer, const wchar_t* formatText, ...);

// Memory; n = 0 does nothing.
void BaseFunc_MemCopy(void* destination, const void* source, size_t n);
void BaseFunc_MemMove(void* destination, const void* source, size_t n);
void BaseFunc_MemFill(void* destination, int value, size_t n);
void BaseFunc_MemFill32(void* destination, uint32_t value, size_t n);
int BaseFunc_MemCompare(const void* a, const void* b, size_t n);

// Maths: float forms compute in double.
float BaseFunc_SqrtF(float x);
double BaseFunc_SqrtD(double x);
void BaseFunc_SinCosF(float angle, float* sineOut, float* cosineOut);
void BaseFunc_SinCosD(double angle, double* sineOut, double* cosineOut);
float BaseFunc_PowF(float x, float y);
float BaseFunc_ExpF(float x);
float BaseFunc_AcosF(float x);
double BaseFunc_Atan2D(double y, double x);
double BaseFunc_Log10D(double x);

// Conversions, truncating toward zero.
int64_t BaseFunc_DoubleToInt64(double x);
void BaseFunc_Float4ToInt4(const float* source, int32_t* destination);
void BaseFunc_Double4ToInt4(const double* source, int32_t* destination);

// 128-bit values are four 32-bit words, 64-bit ones two, least significant first.
void BaseFunc_Mul128(const uint32_t* a, const uint32_t* b, uint32_t* product);
void BaseFunc_Div128(const uint32_t* dividend, const uint32_t* divisor, uint32_t* quotient);
// The low 64 bits of a * b / divisor, unsigned, through 128 bits.
inline uint64_t BaseFunc_MulDiv128(uint64_t a, uint64_t b, uint64_t divisor) {
  const uint32_t x[2] = {static_cast<uint32_t>(a), static_cast<uint32_t>(a >> 32)};
  const uint32_t y[2] = {static_cast<uint32_t>(b), static_cast<uint32_t>(b >> 32)};
  const uint32_t d[2] = {static_cast<uint32_t>(divisor), static_cast<uint32_t>(divisor >> 32)};
  uint32_t product[4], quotient[2];
  BaseFunc_Mul128(x, y, product);
  BaseFunc_Div128(product, d, quotient);
  return uint64_t{quotient[1]} << 32 | quotient[0];
}

// Entry i is the sine of i * 2 pi / 65536.
extern float BaseFunc_SinTable[65536];

int BaseFunc_Initialize();
