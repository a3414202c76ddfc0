#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// A character-code format: a Windows code-page number or one of the
// library's own numbers just below 32768. Any other value is unsupported.
using CharCodeFormat = int;
enum : CharCodeFormat {
  CharCode_ShiftJis = 932,
  CharCode_Gbk = 936,
  CharCode_Uhc = 949,
  CharCode_Big5 = 950,
  CharCode_Windows1252 = 1252,
  CharCode_Iso8859_15 = 32764,
  CharCode_Ascii = 32765,
  CharCode_Utf16LE = 1200,
  CharCode_Utf16BE = 1201,
  CharCode_Utf32LE = 32766,
  CharCode_Utf32BE = 32767,
  CharCode_Utf8 = 65001,
};

// One decoded character. A terminator decodes as code 0 with the unit
// size; an invalid character, or one cut short by a terminator or by the
// available units, as code 0 with 0 bytes. units counts the code units read.
struct CharCode_Decoded {
  uint32_t code;
  int bytes;
  int units;
};
// Decodes the character at text without reading beyond availableUnits units.
CharCode_Decoded CharCode_DecodeChar(const void* text, CharCodeFormat format, int availableUnits);

// Single characters.
int CharCode_GetUnitSize(CharCodeFormat format);
int CharCode_GetCharBytes(const void* text, CharCodeFormat format);
uint32_t CharCode_GetChar(const void* text, CharCodeFormat format, int* bytesOut);
// As CharCode_GetChar, also adding the units consumed to *unitCounter.
uint32_t CharCode_GetCharCounted(const void* text, CharCodeFormat format, int* bytesOut, int* unitCounter);
int CharCode_PutChar(uint32_t code, CharCodeFormat format, void* buffer, size_t room);
// Without the room check, for callers that sized the buffer.
int CharCode_PutCharUnchecked(uint32_t code, CharCodeFormat format, void* buffer);
uint32_t CharCode_ConvertChar(uint32_t code, CharCodeFormat fromFormat, CharCodeFormat toFormat);

// Strings. sourceUnits < 0 reads up to the terminator; otherwise it is a hard
// bound, and a character straddling it is left out (nothing past it is read).
// A character cut short by the terminator ends the string there, except a
// UTF-16 high surrogate, which without a low surrogate after it stands alone
// like a lone low one. Lone surrogates go to UTF-8 as their three-byte forms
// (DC00 -> ED B0 80), which UTF-8 reads back, so every UTF-16 text survives
// UTF-16 -> UTF-8 -> UTF-16 unchanged; other UTF-8 is strict: overlong forms,
// bad continuation bytes and values above U+10FFFF end the string.
int CharCode_ConvertString(const void* source, int sourceUnits, CharCodeFormat sourceFormat,
                           void* destination, size_t destinationBytes, CharCodeFormat destinationFormat);
// A terminated text converted whole, terminator included, or not at all:
// false (nothing written) when it does not fit.
bool CharCode_ConvertWhole(const void* source, CharCodeFormat sourceFormat, void* destination,
                           size_t destinationBytes, CharCodeFormat destinationFormat);

// Current formats.
int CharCode_SetDefaultFormat();
CharCodeFormat CharCode_GetNarrowFormat();
CharCodeFormat CharCode_GetWideFormat();
int CharCode_GetCharSet();
// Used by BaseFunc_SetCharCodeFormat.
void CharCode_SetNarrowFormat(CharCodeFormat format);

// String functions in any format; lengths in units, sizes in bytes.
int CharCode_StrLen(CharCodeFormat f, const void* text);
void CharCode_StrCopy(CharCodeFormat f, void* destination, const void* source);
void CharCode_StrCopyS(CharCodeFormat f, void* destination, size_t size, const void* source);
void CharCode_StrCat(CharCodeFormat f, void* destination, const void* source);
void CharCode_StrCatS(CharCodeFormat f, void* destination, size_t size, const void* source);
void CharCode_StrNCopy(CharCodeFormat f, void* destination, const void* source, int n);
void CharCode_StrNCopyS(CharCodeFormat f, void* destination, size_t size, const void* source, int n);
int CharCode_StrCompare(CharCodeFormat f, const void* a, const void* b);
int CharCode_StrNCompare(CharCodeFormat f, const void* a, const void* b, int n);
int CharCode_StrCompareAscii(CharCodeFormat f, const void* text, const char* ascii);
int CharCode_StrCompareNoCase(CharCodeFormat f, const void* a, const void* b);
const void* CharCode_StrChr(CharCodeFormat f, const void* text, uint32_t code);
const void* CharCode_StrStr(CharCodeFormat f, const void* text, const void* part);
void* CharCode_StrToLower(CharCodeFormat f, void* text);
void* CharCode_StrToUpper(CharCodeFormat f, void* text);
int32_t CharCode_StrToInt(CharCodeFormat f, const void* text);
int64_t CharCode_StrToInt64(CharCodeFormat f, const void* text);
// The buffer must hold 33 units and the terminator (radix 2).
void* CharCode_IntToStr(CharCodeFormat f, int32_t value, void* buffer, int radix);
int CharCode_GetCharCount(CharCodeFormat f, const void* text);
const void* CharCode_GetCharPointer(CharCodeFormat f, const void* text, int index);
int CharCode_DecodeToCodes(CharCodeFormat f, const void* text, uint32_t* codes);

// Formatted printing; limit in units including the terminator. Where rounding
// in %e or %g would carry past the largest double, the unrounded digits are kept.
int CharCode_FormatStringV(CharCodeFormat f, int wideCall, CharCodeFormat narrowFormat, CharCodeFormat wideFormat,
                           void* buffer, int limit, const void* formatText, va_list arguments);
int CharCode_FormatString(CharCodeFormat f, int wideCall, CharCodeFormat narrowFormat, CharCodeFormat wideFormat,
                          void* buffer, int limit, const void* formatText, ...);
int CharCode_FormatStringUnboundedV(CharCodeFormat f, int wideCall, CharCodeFormat narrowFormat,
                                    CharCodeFormat wideFormat, void* buffer, const void* formatText,
                                    va_list arguments);
int CharCode_FormatStringUnbounded(CharCodeFormat f, int wideCall, CharCodeFormat narrowFormat,
                                   CharCodeFormat wideFormat, void* buffer, const void* formatText, ...);

// Formatted reading; returns the number of values stored. A run of text in
// the format is compared with the input up to the first character that
// differs, which is taken too, and the reading goes on after the run ('%%'
// stands for one '%'); the input's end ends the reading. The width of
// c, C, s, S and [set] counts the units written, so it bounds the caller's
// buffer: s, S and [set] need a width (without one the reading stops there)
// and write up to width units plus a terminator; c and C write width units
// (default 1) and no terminator, and count also at the end of the input; an
// empty [set] match stores an empty string and the reading goes on. %i reads
// hexadecimal only after "0x" (lower case).
int CharCode_ScanStringV(CharCodeFormat f, int wideCall, CharCodeFormat narrowFormat, CharCodeFormat wideFormat,
                         const void* input, const void* formatText, va_list arguments);
int CharCode_ScanString(CharCodeFormat f, int wideCall, CharCodeFormat narrowFormat, CharCodeFormat wideFormat,
                        const void* input, const void* formatText, ...);
