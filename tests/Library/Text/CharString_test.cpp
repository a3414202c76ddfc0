/*
 * Runs the CharCode_ string functions over one-, two- and four-byte units in both byte orders,
 * checking number parsing, copying, comparison, search and character walks. Most tests keep one
 * table of ASCII cases, encode each text with Text and repeat the table for each entry of
 * kFormats. Results written to a buffer are mostly read back with CharCode_StrCompareAscii, so the
 * same plain literal serves as the expectation in each format. Buffers start out as 0xEE where it
 * matters which bytes stay unwritten. Behaviour that depends on particular bytes, such as
 * double-byte trail bytes, gets literal byte strings instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Text/Char.h"

namespace {

// ASCII text in any format, terminated.
std::vector<uint8_t> Text(CharCodeFormat f, const char* ascii) {
  // Four bytes per character, terminator included, is enough for ASCII in the widest format used
  // here. "ab" reserves 12 bytes, of which format 1200 uses 6.
  std::vector<uint8_t> out(4 * (std::strlen(ascii) + 1));
  size_t n = 0;
  for (const char* p = ascii;; ++p) {
    n += CharCode_PutCharUnchecked(static_cast<uint8_t>(*p), f, out.data() + n);
    // The test comes after the write, so the terminator is encoded too, in the unit width of the
    // format.
    if (!*p) break;
  }
  out.resize(n);
  return out;
}

constexpr CharCodeFormat kFormats[] = {932, 65001, 1200, 1201, 32766, 32767};

// The 32-bit parser clamps: 2147483648 gives INT32_MAX and -2147483649 gives INT32_MIN. Leading
// zeros do not count towards overflow. White space may come first, then one sign at most, so "--1"
// is 0, and parsing ends at the first non-digit.
TEST(CharString, StrToInt) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"0", 0},
      {"12", 12},
      {"  -2147483649", INT32_MIN},
      {"-2147483648", INT32_MIN},
      {"-2147483647", -2147483647},
      {"2147483648", INT32_MAX},
      {"2147483646", 2147483646},
      {"99999999999999999999", INT32_MAX},
      {"-99999999999999999999999", INT32_MIN},
      {"000000000000000000012", 12},
      {"-000000000000000000000000000000000007", -7},
      {"+x", 0},
      {"x1", 0},
      {"", 0},
      {"-", 0},
      {"--1", 0},
      {"\t+42abc", 42},
      {"\n\v\f\r 7 8", 7},
  };
  for (CharCodeFormat f : kFormats)
    for (const Case& c : cases) EXPECT_EQ(CharCode_StrToInt(f, Text(f, c.text).data()), c.value) << f << " '" << c.text << "'";
  // A null text and an unsupported format both read as 0, which callers cannot tell from a parsed
  // "0".
  EXPECT_EQ(CharCode_StrToInt(65001, nullptr), 0);
  EXPECT_EQ(CharCode_StrToInt(1234, "12"), 0);
}

// Unlike the 32-bit parser this one wraps modulo 2^64: 18446744073709551617 is 2^64 + 1 and gives
// 1. The 300 digits are a separate case, since their wrapped value would not be -1, while a run of
// 255 digits is still read normally.
TEST(CharString, StrToInt64) {
  std::string digits300(300, '7'), digits255(255, '0');
  digits255.back() = '5';
  struct Case {
    std::string text;
    int64_t value;
  } cases[] = {
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"18446744073709551617", 1},
      {"-18446744073709551617", -1},
      {" -42x", -42},
      {digits300, -1},
      {digits255, 5},
      {"+", 0},
  };
  for (CharCodeFormat f : kFormats)
    for (const Case& c : cases) EXPECT_EQ(CharCode_StrToInt64(f, Text(f, c.text.c_str()).data()), c.value) << f;
}

// Digits above 9 are lower case and a negative value gets a minus sign in each radix tested, so -1
// in radix 2 is "-1" rather than a bit pattern. Radix 1 and 37 give an empty text, but the buffer
// is still returned.
TEST(CharString, IntToStr) {
  struct Case {
    int32_t value;
    int radix;
    const char* text;
  } cases[] = {
      {-255, 16, "-ff"},
      {0, 10, "0"},
      {INT32_MIN, 10, "-2147483648"},
      {INT32_MAX, 36, "zik0zj"},
      {INT32_MIN, 2, "-10000000000000000000000000000000"},
      {-1, 2, "-1"},
      {5, 1, ""},
      {5, 37, ""},
  };
  for (CharCodeFormat f : kFormats)
    for (const Case& c : cases) {
      // The longest result is INT32_MIN in radix 2: a minus sign, 32 digits and the terminator
      // make 34 units of up to four bytes.
      std::vector<uint8_t> buffer(4 * 34, 0xEE);
      EXPECT_EQ(CharCode_IntToStr(f, c.value, buffer.data(), c.radix), buffer.data());
      EXPECT_EQ(CharCode_StrCompareAscii(f, buffer.data(), c.text), 0) << f << " " << c.text;
    }
}

// StrCopyS cuts the text so that the terminator fits whenever the size is not 0. StrNCopyS stops
// at the smaller of n and size, fills what is left up to there with zeros, and adds no terminator
// when the source is longer: "abcdef" into 4 bytes leaves 'a' to 'd' alone.
TEST(CharString, BoundedCopies) {
  struct Case {
    const char* name;
    int n;  // < 0: StrCopyS, else StrNCopyS
    size_t size;
    const char* source;
    std::vector<uint8_t> written;  // first 6 bytes of a buffer of 0xEE
  } cases[] = {
      {"copy", -1, 4, "abcdef", {'a', 'b', 'c', 0, 0xEE, 0xEE}},
      {"copy short", -1, 4, "ab", {'a', 'b', 0, 0xEE, 0xEE, 0xEE}},
      {"copy size 0", -1, 0, "abcdef", {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"copy size 1", -1, 1, "abcdef", {0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"ncopy long", 10, 4, "abcdef", {'a', 'b', 'c', 'd', 0xEE, 0xEE}},
      {"ncopy short", 10, 4, "ab", {'a', 'b', 0, 0, 0xEE, 0xEE}},
      {"ncopy n", 3, 6, "abcdef", {'a', 'b', 'c', 0xEE, 0xEE, 0xEE}},
      {"ncopy n 0", 0, 6, "abcdef", {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"ncopy size 0", 3, 0, "abcdef", {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(8, 0xEE);
    if (c.n < 0) {
      CharCode_StrCopyS(65001, buffer.data(), c.size, c.source);
    } else {
      CharCode_StrNCopyS(65001, buffer.data(), c.size, c.source, c.n);
    }
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 6), c.written) << c.name;
  }
  // Two-byte units: sizes count bytes.
  std::vector<uint8_t> wide(12, 0xEE);
  // Six bytes hold three units, so 'a' and 'b' are kept and the third unit is the terminator.
  CharCode_StrCopyS(1200, wide.data(), 6, Text(1200, "abcdef").data());
  EXPECT_EQ(std::vector<uint8_t>(wide.begin(), wide.begin() + 8), (std::vector<uint8_t>{'a', 0, 'b', 0, 0, 0, 0xEE, 0xEE}));
  // The count of StrNCopy is in units, not bytes: 3 covers 'x' and two zero units, and bytes 6 and
  // 7 keep their 0xEE.
  CharCode_StrNCopy(1200, wide.data(), Text(1200, "x").data(), 3);
  EXPECT_EQ(std::vector<uint8_t>(wide.begin(), wide.begin() + 8), (std::vector<uint8_t>{'x', 0, 0, 0, 0, 0, 0xEE, 0xEE}));
}

TEST(CharString, CopyAndAppend) {
  for (CharCodeFormat f : kFormats) {
    std::vector<uint8_t> buffer(4 * 16, 0xEE);
    CharCode_StrCopy(f, buffer.data(), Text(f, "ab").data());
    CharCode_StrCat(f, buffer.data(), Text(f, "cd").data());
    EXPECT_EQ(CharCode_StrCompareAscii(f, buffer.data(), "abcd"), 0);
    EXPECT_EQ(CharCode_StrLen(f, buffer.data()), 4);
    const size_t u = CharCode_GetUnitSize(f);
    // Room for 7 units in total, not 7 more: "abcd" takes 4 and the terminator 1, so just "ef" of
    // "efgh" is added.
    CharCode_StrCatS(f, buffer.data(), 7 * u, Text(f, "efgh").data());
    EXPECT_EQ(CharCode_StrCompareAscii(f, buffer.data(), "abcdef"), 0) << f;
    CharCode_StrCatS(f, buffer.data(), 7 * u, Text(f, "x").data());
    EXPECT_EQ(CharCode_StrCompareAscii(f, buffer.data(), "abcdef"), 0) << f;
    // An unterminated destination is not searched past its size.
    std::vector<uint8_t> full(4 * u, 0x41);
    // The first four units are non-zero. The zeros after them would look like a terminator to a
    // search that ran past the given size.
    full.resize(8 * u, 0);
    CharCode_StrCatS(f, full.data(), 4 * u, Text(f, "x").data());
    EXPECT_EQ(full[4 * u], 0) << f;
  }
}

// Results are exactly -1, 0 or 1. The pair "[" and "a" pins the direction of case folding: '['
// (0x5B) is below 'a' (0x61) but above 'A' (0x41), so the result 1 without case means that letters
// fold to upper case.
TEST(CharString, Compares) {
  struct Case {
    const char* a;
    const char* b;
    int compare, noCase;
  } cases[] = {
      {"abc", "abc", 0, 0}, {"abc", "ABD", 1, -1}, {"ABC", "abc", -1, 0}, {"ab", "abc", -1, -1},
      {"abc", "ab", 1, 1},  {"", "", 0, 0},        {"a", "", 1, 1},      {"[", "a", -1, 1},
  };
  for (CharCodeFormat f : kFormats)
    for (const Case& c : cases) {
      auto a = Text(f, c.a), b = Text(f, c.b);
      EXPECT_EQ(CharCode_StrCompare(f, a.data(), b.data()), c.compare) << f << " " << c.a << " " << c.b;
      EXPECT_EQ(CharCode_StrCompareNoCase(f, a.data(), b.data()), c.noCase) << f << " " << c.a << " " << c.b;
      EXPECT_EQ(CharCode_StrCompareAscii(f, a.data(), c.b), c.compare) << f;
    }
  EXPECT_EQ(CharCode_StrNCompare(65001, "abcx", "abcy", 3), 0);
  EXPECT_EQ(CharCode_StrNCompare(65001, "abcx", "abcy", 4), -1);
  // A count beyond the end is harmless for equal texts, because the comparison also stops at the
  // terminator.
  EXPECT_EQ(CharCode_StrNCompare(65001, "ab", "ab", 10), 0);
  // Units compare unsigned and in the format's byte order.
  EXPECT_EQ(CharCode_StrCompare(65001, "\xE3", "a"), 1);
  // Read as big-endian units these are 0x0100 and 0x00FF, so the first is greater. Read in the
  // other byte order, 0x0001 and 0xFF00, the result would be reversed.
  const uint8_t be1[] = {0x01, 0x00, 0, 0}, be2[] = {0x00, 0xFF, 0, 0};
  EXPECT_EQ(CharCode_StrCompare(1201, be1, be2), 1);
  // A character of more bytes wins over the terminator.
  EXPECT_EQ(CharCode_StrCompareNoCase(65001, "a\xC3\xA9", "a"), 1);
  // The trail bytes 0x61 and 0x41 look like 'a' and 'A' but belong to two-byte characters, so they
  // are not folded and 0x8361 stays greater than 0x8341.
  EXPECT_EQ(CharCode_StrCompareNoCase(932, "\x83\x61", "\x83\x41"), 1);
}

TEST(CharString, SearchAndCase) {
  const char* abc = "abc";
  EXPECT_EQ(CharCode_StrStr(65001, abc, ""), abc);
  // An empty text gives null even for an empty pattern, although an empty pattern matches at the
  // start of any other text.
  EXPECT_EQ(CharCode_StrStr(65001, "", ""), nullptr);
  EXPECT_EQ(CharCode_StrStr(65001, "", "a"), nullptr);
  // The search must step back after a partial match: "ab" at offset 1 fails on the 'a' at offset
  // 3, which is where the real match begins.
  const char* text = "aababc";
  EXPECT_EQ(CharCode_StrStr(65001, text, "abc"), text + 3);
  EXPECT_EQ(CharCode_StrStr(65001, text, "abcd"), nullptr);
  // Every unit position is tried, inside characters too.
  const char* sjis = "\x83\x61x";
  EXPECT_EQ(CharCode_StrStr(932, sjis, "ax"), sjis + 1);
  // StrChr goes by characters, unlike StrStr: the 0x61 here is the second byte of 0x8361 and is
  // not found as 'a'. Searching for 0 gives null, not the terminator's position as strchr would.
  EXPECT_EQ(CharCode_StrChr(932, sjis, 'a'), nullptr);
  EXPECT_EQ(CharCode_StrChr(932, sjis, 'x'), sjis + 2);
  EXPECT_EQ(CharCode_StrChr(932, sjis, 0x8361), sjis);
  EXPECT_EQ(CharCode_StrChr(932, sjis, 0), nullptr);
  std::vector<uint8_t> wide = Text(1200, "abc");
  EXPECT_EQ(CharCode_StrStr(1200, wide.data(), Text(1200, "bc").data()), wide.data() + 2);

  // The first 0x61 is a trail byte and must survive, while the second is a letter of its own and
  // becomes 0x41.
  char upper[] = "\x83\x61\x61";
  EXPECT_EQ(CharCode_StrToUpper(932, upper), upper);
  EXPECT_STREQ(upper, "\x83\x61\x41");
  char mixed[] = "Ab\xC3\xA9Z";
  CharCode_StrToLower(65001, mixed);
  EXPECT_STREQ(mixed, "ab\xC3\xA9z");
  // In big-endian formats the letter is in the last byte of its unit, so changing the first byte
  // would not pass.
  for (CharCodeFormat f : {1201, 32767}) {
    std::vector<uint8_t> t = Text(f, "aZ");
    CharCode_StrToUpper(f, t.data());
    EXPECT_EQ(CharCode_StrCompareAscii(f, t.data(), "AZ"), 0);
  }
}

TEST(CharString, CharacterWalks) {
  // The literal is split because 'b' is a hex digit and would otherwise be taken into the escape
  // before it. The characters start at offsets 0, 1 and 4, with the terminator at 5.
  const char* text = "a\xE3\x81\x82" "b";
  EXPECT_EQ(CharCode_GetCharPointer(65001, text, 0), text);
  EXPECT_EQ(CharCode_GetCharPointer(65001, text, 2), text + 4);
  // An index equal to the character count gives the terminator, and one more gives null.
  EXPECT_EQ(CharCode_GetCharPointer(65001, text, 3), text + 5);
  EXPECT_EQ(CharCode_GetCharPointer(65001, text, 4), nullptr);
  EXPECT_EQ(CharCode_GetCharCount(65001, text), 3);
  // A byte that cannot start a character ends the count, so "cd" is not reached.
  EXPECT_EQ(CharCode_GetCharCount(65001, "ab\x80" "cd"), 2);
  uint32_t codes[4];
  // The result is in bytes and includes the terminator: four codes of four bytes make 16. A null
  // destination just measures.
  EXPECT_EQ(CharCode_DecodeToCodes(65001, text, nullptr), 16);
  EXPECT_EQ(CharCode_DecodeToCodes(65001, text, codes), 16);
  EXPECT_EQ(std::vector<uint32_t>(codes, codes + 4), (std::vector<uint32_t>{'a', 0x3042, 'b', 0}));
  // D83D and DE00 form one surrogate pair, so the text has two characters and the second starts at
  // byte 4.
  const uint8_t pair[] = {0x3D, 0xD8, 0x00, 0xDE, 'x', 0, 0, 0};
  EXPECT_EQ(CharCode_GetCharCount(1200, pair), 2);
  EXPECT_EQ(CharCode_GetCharPointer(1200, pair, 1), pair + 4);
}

TEST(CharString, UnsupportedFormatDoesNothing) {
  char buffer[8] = "xyz";
  CharCode_StrCopy(1234, buffer, "ab");
  CharCode_StrCopyS(1234, buffer, 8, "ab");
  EXPECT_STREQ(buffer, "xyz");
  EXPECT_EQ(CharCode_StrLen(1234, "ab"), 0);
  EXPECT_EQ(CharCode_StrStr(1234, "ab", "b"), nullptr);
  EXPECT_EQ(CharCode_StrChr(1234, "ab", 'b'), nullptr);
  EXPECT_EQ(CharCode_StrToUpper(1234, buffer), nullptr);
  EXPECT_EQ(CharCode_IntToStr(1234, 5, buffer, 10), nullptr);
  // Checked again because the calls since the last check were also handed this buffer and must
  // have left it alone.
  EXPECT_STREQ(buffer, "xyz");
}

}  // namespace
