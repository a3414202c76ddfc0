/*
 * Checks the BaseFunc helpers for memory, maths, 128-bit integers, strings and formatting against
 * literal values, the C maths library and separate reference arithmetic. The 128-bit product is
 * compared with a slow 16-bit limb version, and the division test then uses that product to
 * confirm its quotients. The string and formatting tests first set the character code format to
 * 65001 (UTF-8), because that setting is shared state that decides how narrow text is read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Core/BaseFunc.h"
#include "Text/Char.h"

namespace {

using Words = std::vector<uint32_t>;

TEST(BaseFunc, MemoryRoutines) {
  // The destination overlaps the source from above, so the bytes must be copied from the end. An
  // ascending copy would read its own output and give 0 1 0 1 0 1 0.
  uint8_t forward[] = {0, 1, 2, 3, 4, 5, 6};
  BaseFunc_MemMove(forward + 2, forward, 5);
  EXPECT_EQ(std::vector<uint8_t>(forward, forward + 7), (std::vector<uint8_t>{0, 1, 0, 1, 2, 3, 4}));
  // The opposite overlap needs an ascending copy; a descending one would give 6 5 6 5 6 5 6.
  uint8_t backward[] = {0, 1, 2, 3, 4, 5, 6};
  BaseFunc_MemMove(backward, backward + 2, 5);
  EXPECT_EQ(std::vector<uint8_t>(backward, backward + 7), (std::vector<uint8_t>{2, 3, 4, 5, 6, 5, 6}));

  uint8_t fill[8] = {};
  // The fill value is cut to its low byte, 0x34. The zero at either end shows that exactly six
  // bytes are written.
  BaseFunc_MemFill(fill + 1, 0x1234, 6);
  EXPECT_EQ(std::vector<uint8_t>(fill, fill + 8), (std::vector<uint8_t>{0, 0x34, 0x34, 0x34, 0x34, 0x34, 0x34, 0}));
  uint32_t words[4] = {};
  // The count is in 32-bit words, not bytes, so a count of 3 leaves the fourth word zero.
  BaseFunc_MemFill32(words, 0xA1B2C3D4, 3);
  EXPECT_EQ(Words(words, words + 4), (Words{0xA1B2C3D4, 0xA1B2C3D4, 0xA1B2C3D4, 0}));
  uint8_t copy[4] = {9, 9, 9, 9};
  BaseFunc_MemCopy(copy, forward, 3);
  // A length of zero must not touch the null source or change the destination.
  BaseFunc_MemCopy(copy, nullptr, 0);
  EXPECT_EQ(std::vector<uint8_t>(copy, copy + 4), (std::vector<uint8_t>{0, 1, 0, 9}));

  // Results are exactly -1, 0 or 1, and bytes compare as unsigned: 0xFF ranks above 'a' even where
  // char is signed.
  EXPECT_EQ(BaseFunc_MemCompare("abc", "abc", 3), 0);
  EXPECT_EQ(BaseFunc_MemCompare("abc", "abd", 3), -1);
  EXPECT_EQ(BaseFunc_MemCompare("\xFF", "a", 1), 1);
  EXPECT_EQ(BaseFunc_MemCompare("a", "b", 0), 0);
}

TEST(BaseFunc, MathsAndConversions) {
  EXPECT_EQ(BaseFunc_SqrtF(2.0f), static_cast<float>(std::sqrt(2.0)));
  float s, c;
  BaseFunc_SinCosF(0.5f, &s, &c);
  EXPECT_EQ(s, static_cast<float>(std::sin(0.5)));
  EXPECT_EQ(c, static_cast<float>(std::cos(0.5)));
  double sd, cd;
  BaseFunc_SinCosD(0.0, &sd, &cd);
  EXPECT_EQ(sd, 0.0);
  EXPECT_EQ(cd, 1.0);
  EXPECT_DOUBLE_EQ(BaseFunc_Atan2D(1.0, 0.0), std::acos(0.0));  // y comes first
  EXPECT_EQ(BaseFunc_Log10D(1000.0), 3.0);
  EXPECT_EQ(BaseFunc_PowF(2.0f, 10.0f), 1024.0f);
  EXPECT_FLOAT_EQ(BaseFunc_ExpF(1.0f), static_cast<float>(std::exp(1.0)));
  EXPECT_FLOAT_EQ(BaseFunc_AcosF(-1.0f), 3.1415927f);
  EXPECT_EQ(BaseFunc_SqrtD(9.0), 3.0);

  // Conversion truncates towards zero; flooring would turn -2.9 into -3.
  EXPECT_EQ(BaseFunc_DoubleToInt64(-2.9), -2);
  EXPECT_EQ(BaseFunc_DoubleToInt64(1e15 + 0.5), 1000000000000000LL);
  const float floats[] = {1.9f, -1.9f, 0.5f, -0.5f};
  // The first two values fit 32 bits only because the fraction is dropped; rounding to nearest
  // would leave the int32 range.
  const double doubles[] = {2147483647.9, -2147483648.9, 7.99, -7.99};
  int32_t out[4];
  BaseFunc_Float4ToInt4(floats, out);
  EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{1, -1, 0, 0}));
  BaseFunc_Double4ToInt4(doubles, out);
  EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{INT32_MAX, INT32_MIN, 7, -7}));
}

TEST(BaseFunc, SineTable) {
  // The checks below treat 65536 entries as one full turn, so entry i is the sine of i * 2π /
  // 65536: 16384 is a quarter turn and 8192 an eighth.
  EXPECT_EQ(BaseFunc_Initialize(), 0);
  EXPECT_EQ(BaseFunc_SinTable[0], 0.0f);
  EXPECT_EQ(BaseFunc_SinTable[16384], 1.0f);
  EXPECT_EQ(BaseFunc_SinTable[49152], -1.0f);
  EXPECT_NEAR(BaseFunc_SinTable[32768], 0.0f, 1e-7f);
  // The half-turn entry is not zero but the sine of π rounded to float, which lies slightly above
  // π and so gives a tiny negative value.
  EXPECT_FLOAT_EQ(BaseFunc_SinTable[32768], -8.742278e-08f);
  EXPECT_FLOAT_EQ(BaseFunc_SinTable[1], 9.58738e-05f);
  EXPECT_FLOAT_EQ(BaseFunc_SinTable[8192], 0.70710677f);
}

// Product of two 64-bit values from 16-bit limbs: an independent reference.
Words ReferenceMul(uint64_t a, uint64_t b) {
  uint32_t limbs[8] = {};
  for (int i = 0; i < 4; ++i) {
    uint32_t carry = 0;
    for (int j = 0; j < 4; ++j) {
      // Two 16-bit limbs multiply to at most 0xFFFE0001, so the product fits 32 bits.
      uint32_t t = static_cast<uint32_t>((a >> (16 * i)) & 0xFFFF) * static_cast<uint32_t>((b >> (16 * j)) & 0xFFFF);
      uint64_t sum = static_cast<uint64_t>(limbs[i + j]) + (t & 0xFFFF) + carry;
      limbs[i + j] = sum & 0xFFFF;
      // The low half of t went into this limb; its high half joins the carry for the next one.
      carry = static_cast<uint32_t>((sum >> 16) + (t >> 16));
    }
    // What remains of the row's carry ripples upwards. It ends within the eight limbs because a 64
    // by 64 bit product fits 128 bits.
    for (int k = i + 4; carry; ++k) {
      uint32_t sum = limbs[k] + carry;
      limbs[k] = sum & 0xFFFF;
      carry = sum >> 16;
    }
  }
  Words w(4);
  for (int i = 0; i < 4; ++i) w[i] = limbs[2 * i] | limbs[2 * i + 1] << 16;
  return w;
}

// Splits both factors into 32-bit words, least significant first, the order used for the product
// as well.
Words Mul(uint64_t a, uint64_t b) {
  uint32_t x[2] = {static_cast<uint32_t>(a), static_cast<uint32_t>(a >> 32)};
  uint32_t y[2] = {static_cast<uint32_t>(b), static_cast<uint32_t>(b >> 32)};
  uint32_t p[4];
  BaseFunc_Mul128(x, y, p);
  return Words(p, p + 4);
}

// The quotient has room for 64 bits, so a larger one comes back as its low half.
uint64_t Div(const Words& dividend, uint64_t divisor) {
  uint32_t d[2] = {static_cast<uint32_t>(divisor), static_cast<uint32_t>(divisor >> 32)};
  uint32_t q[2];
  BaseFunc_Div128(dividend.data(), d, q);
  return static_cast<uint64_t>(q[1]) << 32 | q[0];
}

// a - b over 128 bits, words least significant first; false when b > a.
bool Subtract(const Words& a, const Words& b, Words& difference) {
  difference.assign(4, 0);
  int64_t borrow = 0;
  for (int i = 0; i < 4; ++i) {
    // Signed 64-bit arithmetic lets the word difference go negative, which then becomes a borrow
    // of 1 for the next word.
    int64_t t = static_cast<int64_t>(a[i]) - b[i] - borrow;
    borrow = t < 0;
    difference[i] = static_cast<uint32_t>(t);
  }
  return !borrow;
}

TEST(BaseFunc, Mul128) {
  // (2^64 - 1)^2 is 2^128 - 2^65 + 1, which sends carries through the upper words.
  EXPECT_EQ(Mul(~0ull, ~0ull), (Words{1, 0, 0xFFFFFFFE, 0xFFFFFFFF}));
  EXPECT_EQ(Mul(0xFFFFFFFF, 0xFFFFFFFF), (Words{1, 0xFFFFFFFE, 0, 0}));
  EXPECT_EQ(Mul(1ull << 63, 2), (Words{0, 0, 1, 0}));
  EXPECT_EQ(Mul(0, ~0ull), (Words{0, 0, 0, 0}));
  std::mt19937_64 random(1);
  for (int i = 0; i < 2000; ++i) {
    // The random shift varies the length of a, so short factors are covered too.
    uint64_t a = random() >> (random() % 64), b = random();
    ASSERT_EQ(Mul(a, b), ReferenceMul(a, b)) << a << " * " << b;
  }
}

TEST(BaseFunc, Div128) {
  // The dividend is 2^64 + 5; halved, it gives 2^63 + 2 and a dropped remainder of 1.
  EXPECT_EQ(Div({5, 0, 1, 0}, 2), (1ull << 63) + 2);
  EXPECT_EQ(Div({7, 0, 0, 0}, 7), 1u);
  EXPECT_EQ(Div({6, 0, 0, 0}, 7), 0u);
  EXPECT_EQ(Div({~0u, ~0u, ~0u, ~0u}, 3), 0x5555555555555555ull);  // low half of the quotient
  EXPECT_EQ(Div({0, 0, 0, 0x80000000}, 1), 0u);
  // The largest quotient that fits, together with the largest possible remainder, divisor - 1.
  EXPECT_EQ(Div({~0u, ~0u, 0xFFFFFFFE, ~0u}, ~0ull), ~0ull);
  // A zero divisor yields all ones instead of a processor fault.
  EXPECT_EQ(Div({1, 2, 3, 4}, 0), ~0ull);
  // Random cases with fitting quotients: q * d <= n < (q + 1) * d.
  std::mt19937_64 random(2);
  for (int i = 0; i < 2000; ++i) {
    uint64_t d = random() >> (random() % 64);
    if (d == 0) d = 1;
    // Keeping the high half below d makes n less than d * 2^64, so the quotient fits 64 bits.
    uint64_t high = random() % d, low = random();
    Words n = {static_cast<uint32_t>(low), static_cast<uint32_t>(low >> 32), static_cast<uint32_t>(high),
               static_cast<uint32_t>(high >> 32)};
    uint64_t q = Div(n, d);
    Words rest, over;
    // The remainder n - q * d must not be negative here, and must be below d in the next check.
    ASSERT_TRUE(Subtract(n, Mul(q, d), rest)) << "quotient too large";
    ASSERT_FALSE(Subtract(rest, Mul(1, d), over)) << "quotient too small";
  }
}

TEST(BaseFunc, StringsFollowTheCurrentFormats) {
  BaseFunc_SetCharCodeFormat(65001);
  // The length counts bytes, not characters: one for 'a' and three for U+3042.
  EXPECT_EQ(BaseFunc_StrLen("a\xE3\x81\x82"), 4);
  EXPECT_EQ(BaseFunc_GetCharBytes(65001, "\xE3\x81\x82"), 3);
  char narrow[8];
  BaseFunc_StrCopyS(narrow, 4, "abcdef");
  EXPECT_STREQ(narrow, "abc");
  // The size is that of the whole buffer: three characters already there, two added and the
  // terminator make 6.
  BaseFunc_StrCatS(narrow, 6, "xyz");
  EXPECT_STREQ(narrow, "abcxy");
  BaseFunc_StrCopy(narrow, "q");
  EXPECT_EQ(BaseFunc_StrCompare(narrow, "r"), -1);

  // With 16-bit wchar_t the emoji takes two units, 0xD83D and 0xDE00, which puts 'b' at index 3.
  const wchar_t* text = L"a\U0001F600b";
  EXPECT_EQ(BaseFunc_WStrChr(text, 0xF600), nullptr);  // the code is only 16 bits
  EXPECT_EQ(BaseFunc_WStrChr(text, L'b'), text + 3);
  EXPECT_EQ(BaseFunc_WStrStr(text, L"b"), text + 3);
  wchar_t wide[16];
  BaseFunc_WStrCopy(wide, L"ab");
  BaseFunc_WStrCat(wide, L"cd");
  // Wide buffer sizes are in bytes: 12 bytes hold six characters, so "abcd" gains just 'e' and a
  // terminator.
  BaseFunc_WStrCatS(wide, 12, L"efgh");
  EXPECT_STREQ(wide, L"abcde");
  EXPECT_EQ(BaseFunc_WStrCompareNoCase(BaseFunc_WStrToUpper(wide), L"abcde"), 0);
  EXPECT_STREQ(wide, L"ABCDE");
  EXPECT_EQ(BaseFunc_WStrCompare(wide, L"ABCDE"), 0);
  BaseFunc_WStrCopyS(wide, 6, L"xyzw");
  EXPECT_STREQ(wide, L"xy");
  // Four bytes hold two characters, and both are filled from the text. The null at index 2 was
  // already there from the copy before.
  BaseFunc_WStrNCopyS(wide, 4, L"12345", 9);
  EXPECT_EQ(std::wstring(wide, 3), std::wstring(L"12\0", 3));
  EXPECT_STREQ(BaseFunc_WIntToStr(-255, wide, 16), L"-ff");
}

TEST(BaseFunc, FormattingFollowsTheCurrentFormats) {
  BaseFunc_SetCharCodeFormat(65001);
  const char* utf8 = "a\xE3\x81\x82";  // 'a' U+3042
  char narrow[16];
  EXPECT_EQ(BaseFunc_FormatN(narrow, 16, "%s", utf8), 4);
  EXPECT_STREQ(narrow, utf8);
  // On truncation the result is the stored length, 3, not the 5 characters the full text would
  // need.
  EXPECT_EQ(BaseFunc_FormatN(narrow, 4, "%d", 12345), 3);
  EXPECT_STREQ(narrow, "123");

  wchar_t wide[16];
  // %S in a wide format takes a narrow string and decodes it by the current format, so four bytes
  // become two characters.
  EXPECT_EQ(BaseFunc_WFormatN(wide, 16, L"%S", utf8), 2);
  EXPECT_STREQ(wide, L"a\u3042");
  BaseFunc_WFormat(wide, L"%s-%d", L"x", 7);
  EXPECT_STREQ(wide, L"x-7");
}

}  // namespace
