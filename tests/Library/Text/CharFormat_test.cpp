/*
 * Checks CharCode_FormatString and the CharCode scan calls against fixed expectations, in UTF-8,
 * UTF-16 and ASCII. Formatting rows hold a tagged Arg, which Narrow or Wide turns into a variadic
 * call of the matching C type; reading cases mostly go through Scan, which hands its arguments on
 * as a va_list. The expected strings pin this library's own behaviour, which departs from the C
 * library in places such as three-digit exponents and "1.#INF", so they cannot be regenerated with
 * the host's printf. One test also reads a case file from the build folder, which must have been
 * generated before the test runs.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Text/Char.h"

namespace {

// The table expects an infinity to be rounded as if its letters were digits. "1.#INF" at two
// decimals keeps "#I", and the following 'N' rounds the 'I' up to 'J', giving "1.#J"; at no
// decimals the '#' sorts below '5', so "1" stays.
constexpr double kInf = std::numeric_limits<double>::infinity();
// A negated NaN is expected without a minus sign, while a negative infinity keeps its own.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One argument of a formatting case.
struct Arg {
  // The tag decides which C type goes through the variadic call, so it must suit the directive in
  // the row's format. Int and Int64 share i.
  enum Kind { None, Int, Int64, Double, Pointer } kind = None;
  int64_t i = 0;
  double d = 0;
  const void* p = nullptr;
};
Arg NoArg() { return {}; }
Arg Int(int v) { return {Arg::Int, v, 0, nullptr}; }
Arg Int64(int64_t v) { return {Arg::Int64, v, 0, nullptr}; }
Arg Dbl(double v) { return {Arg::Double, 0, v, nullptr}; }
Arg Ptr(const void* v) { return {Arg::Pointer, 0, 0, v}; }

// A narrow call in UTF-8 with UTF-16 as the wide format, as the game runs.
int Narrow(char* buffer, int limit, const char* format, const Arg& a) {
  // The type of a variadic argument is fixed at compile time, so each kind needs a call of its
  // own.
  switch (a.kind) {
    // The cast matters: i is 64 bits wide, and "%d" must be given an int.
    case Arg::Int: return CharCode_FormatString(CharCode_Utf8, 0, CharCode_Utf8, CharCode_Utf16LE, buffer, limit, format, static_cast<int>(a.i));
    case Arg::Int64: return CharCode_FormatString(CharCode_Utf8, 0, CharCode_Utf8, CharCode_Utf16LE, buffer, limit, format, a.i);
    case Arg::Double: return CharCode_FormatString(CharCode_Utf8, 0, CharCode_Utf8, CharCode_Utf16LE, buffer, limit, format, a.d);
    case Arg::Pointer: return CharCode_FormatString(CharCode_Utf8, 0, CharCode_Utf8, CharCode_Utf16LE, buffer, limit, format, a.p);
    // With no argument passed, the row's format must hold no directive that takes one.
    default: return CharCode_FormatString(CharCode_Utf8, 0, CharCode_Utf8, CharCode_Utf16LE, buffer, limit, format);
  }
}

struct FormatCase {
  const char* format;
  Arg arg;
  // Also the source of the expected return value, through strlen, so it cannot hold an embedded
  // terminator.
  const char* expected;
};

// In a narrow call "%S" takes a wide string; this one unit becomes the three bytes E3 81 82.
const char16_t kWideA[] = u"\u3042";

// Widths and precisions count output bytes: "%4S|" adds one space before a three-byte character,
// and "%.2s" cuts through one. A precision turns off zero padding for integers, so "%08.3d" of 5
// is five spaces and "005". A directive that breaks off loses what was read of it, and the rest
// prints as text: "%hlld" gives "lld" because a second size is not accepted.
const FormatCase kFormatCases[] = {
    // Integers.
    {"%5.3d", Int(7), "  007"},
    {"%-6x|", Int(255), "ff    |"},
    {"%#x", Int(0), "0x0"},
    {"%#X", Int(255), "0XFF"},
    {"%#o", Int(8), "010"},
    {"%+d", Int(0), "+0"},
    {"% d", Int(-3), "-3"},
    {"% d", Int(3), " 3"},
    {"%.0d", Int(0), "0"},
    {"%.0x", Int(0), "0"},
    {"%.3d", Int(0), "000"},
    {"%08.3d", Int(5), "     005"},
    {"%05d", Int(-42), "-0042"},
    {"% 05d", Int(42), " 0042"},
    {"%-+5d|", Int(42), "+42  |"},
    {"%-05d|", Int(42), "42   |"},
    {"%#08x", Int(255), "0x0000ff"},
    {"%p", Int(0x1A), "0000001A"},
    {"%#p", Int(0x1A), "0X0000001A"},
    {"%u", Int(-1), "4294967295"},
    {"%hd", Int(65535), "-1"},
    {"%hu", Int(65541), "5"},
    {"%I32d", Int(-7), "-7"},
    {"%ld", Int(INT32_MIN), "-2147483648"},
    {"%lld", Int64(INT64_MIN), "-9223372036854775808"},
    {"%I64u", Int64(-1), "18446744073709551615"},
    {"%llo", Int64(INT64_MIN), "1000000000000000000000"},
    {"%wd", Int(12), "12"},
    // Fixed point, with the library's own rounding.
    {"%.2f", Dbl(0.125), "0.12"},
    {"%.2f", Dbl(0.126), "0.13"},
    {"%.0f", Dbl(2.5), "2"},
    {"%.1f", Dbl(0.05), "0.0"},
    {"%f", Dbl(3.14159), "3.141591"},
    {"%f", Dbl(-0.0), "0.000000"},
    {"%#.0f", Dbl(3), "3."},
    {"%010.3f", Dbl(-1.5), "-00001.500"},
    {"%-8.1f|", Dbl(2), "2.0     |"},
    {"%+.1f", Dbl(2), "+2.0"},
    {"% .1f", Dbl(2), " 2.0"},
    // Exponent forms.
    {"%e", Dbl(1234.5), "1.234500e+003"},
    {"%E", Dbl(0), "0.000000E+000"},
    {"%.0e", Dbl(12345), "1e+004"},
    {"%#.0e", Dbl(12345), "1.e+004"},
    {"%.2e", Dbl(9.999), "1.00e+001"},
    {"%.0e", Dbl(DBL_MAX), "1e+308"},
    {"%g", Dbl(100000), "100000"},
    {"%g", Dbl(1000000), "1e+006"},
    {"%g", Dbl(0.0001), "0.0001"},
    {"%g", Dbl(0.00001), "1e-005"},
    {"%#g", Dbl(1), "1.00000"},
    {"%g", Dbl(0), "0"},
    {"%g", Dbl(0.5), "0.5"},
    {"%G", Dbl(1e-10), "1E-010"},
    {"%g", Dbl(123456789), "1.23457e+008"},
    {"%.0g", Dbl(7), "7"},
    {"%a", Dbl(1), "0x1.000000p+0"},
    {"%A", Dbl(0.5), "0x1.000000P-1"},
    {"%a", Dbl(0), "0x0.000000p+0"},
    {"%.0a", Dbl(1.5), "0x1p+0"},
    {"%.1a", Dbl(-3), "-0x1.8p+1"},
    // Infinities and NaNs.
    {"%f", Dbl(kInf), "1.#INF00"},
    {"%f", Dbl(-kInf), "-1.#INF00"},
    {"%f", Dbl(kNaN), "1.#QNAN0"},
    {"%f", Dbl(-kNaN), "1.#QNAN0"},
    {"%.2f", Dbl(kNaN), "1.#R"},
    {"%.0f", Dbl(kInf), "1"},
    {"%#.0f", Dbl(kInf), "1."},
    {"%.1f", Dbl(kInf), "1.$"},
    {"%.2f", Dbl(kInf), "1.#J"},
    {"%.3f", Dbl(kNaN), "1.#QO"},
    {"%.3f", Dbl(kInf), "1.#IO"},
    {"%.4f", Dbl(kNaN), "1.#QNB"},
    {"%.4f", Dbl(kInf), "1.#INF"},
    {"%.8f", Dbl(kInf), "1.#INF0000"},
    {"%e", Dbl(kInf), "1.#INF00e+000"},
    {"%E", Dbl(kNaN), "1.#QNAN0E+000"},
    {"%g", Dbl(kInf), "1.#INF"},
    {"%g", Dbl(kNaN), "1.#QNAN"},
    {"%.3g", Dbl(kInf), "1.#J"},
    {"%.1g", Dbl(kInf), "1"},
    {"%a", Dbl(kInf), "0x1.#INF00p+0"},
    {"%+f", Dbl(kInf), "+1.#INF00"},
    {"%10f", Dbl(-kInf), " -1.#INF00"},
    {"%010f", Dbl(kInf), "001.#INF00"},
    {"%-9f|", Dbl(kNaN), "1.#QNAN0 |"},
    // Strings and characters.
    {"%s", Ptr("\xE3\x81\x82" "b"), "\xE3\x81\x82" "b"},
    {"%.2s", Ptr("\xE3\x81\x82"), "\xE3\x81"},
    {"%S", Ptr(kWideA), "\xE3\x81\x82"},
    {"%4S|", Ptr(kWideA), " \xE3\x81\x82|"},
    {"%-5.1s|", Ptr("abc"), "a    |"},
    {"[%s]", Ptr(nullptr), "[]"},
    {"%3c", Int('x'), "  x"},
    {"%-3c|", Int('x'), "x  |"},
    {"%03c", Int('x'), "00x"},
    {"%c", Int(0x141), "A"},
    {"%C", Int(0x3042), "\xE3\x81\x82"},
    // Directives that end early or take nothing.
    {"%Lf", NoArg(), "Lf"},
    {"a%nb", NoArg(), "ab"},
    {"a%Zb", NoArg(), "ab"},
    {"%5-d", NoArg(), "-d"},
    {"%ld%", Int(1), "1"},
    {"100%%", NoArg(), "100%"},
    {"%5.2.1f", NoArg(), ".1f"},
    {"%h5d", NoArg(), "5d"},
    {"%hlld", NoArg(), "lld"},
    {"%*-d", Int(3), "-d"},
    {"%jd %zd", NoArg(), "jd zd"},
};

TEST(CharFormat, GoldenTable) {
  for (const FormatCase& c : kFormatCases) {
    char buffer[256];
    // The fill leaves no zero byte behind, so the terminator the comparison relies on has to come
    // from the call.
    std::memset(buffer, 0x55, sizeof buffer);
    int result = Narrow(buffer, sizeof buffer, c.format, c.arg);
    EXPECT_STREQ(buffer, c.expected) << c.format;
    // The result counts bytes before the terminator, not characters.
    EXPECT_EQ(result, static_cast<int>(std::strlen(c.expected))) << c.format;
  }
}

TEST(CharFormat, TakesArgumentsInOrder) {
  char buffer[128];
  // Passes several arguments, which Arg cannot, and returns a copy because the next call
  // overwrites the buffer.
  auto format = [&](const char* f, auto... args) {
    CharCode_FormatString(CharCode_Utf8, 0, CharCode_Utf8, CharCode_Utf16LE, buffer, sizeof buffer, f, args...);
    return std::string(buffer);
  };
  EXPECT_EQ(format("%*d|", -5, 42), "42|");  // a negative width is no width, not '-'
  EXPECT_EQ(format("%*d|", 5, 42), "   42|");
  // A negative precision counts as none given, so the default of six decimals applies.
  EXPECT_EQ(format("%.*f", -1, 1.5), "1.500000");
  EXPECT_EQ(format("%-*.*s|", 4, 2, "abc"), "ab  |");
  // Neither "%n" nor "%Lf" may consume an argument; otherwise "%d" would miss the 7.
  EXPECT_EQ(format("%n%Lf%d", 7), "Lf7");
  EXPECT_EQ(format("%lld %d", int64_t{1} << 40, 9), "1099511627776 9");
  EXPECT_EQ(format("%f %d", 0.5, 3), "0.500000 3");
  EXPECT_EQ(format("%s=%c", "x", 'y'), "x=y");
}

TEST(CharFormat, CutsAtTheLimit) {
  char buffer[16];
  std::memset(buffer, 0x55, sizeof buffer);
  // The limit includes the terminator: 4 leaves room for three digits.
  EXPECT_EQ(Narrow(buffer, 4, "%d", Int(12345)), 3);
  EXPECT_STREQ(buffer, "123");
  // The first byte past the limit must keep its fill.
  EXPECT_EQ(buffer[4], 0x55);
  EXPECT_EQ(Narrow(buffer, 3, "abcdef", NoArg()), 2);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(Narrow(buffer, 1, "abc", NoArg()), 0);
  EXPECT_STREQ(buffer, "");
  // A character is written whole or not at all.
  EXPECT_EQ(Narrow(buffer, 4, "%s", Ptr("a\xE3\x81\x82")), 1);
  EXPECT_STREQ(buffer, "a");
  // Text of the format itself follows the same rule: after 'a' two bytes are free before the
  // terminator, and the character needs three.
  EXPECT_EQ(Narrow(buffer, 4, "a\xE3\x81\x82", NoArg()), 1);
  EXPECT_STREQ(buffer, "a");
  std::memset(buffer, 0x55, sizeof buffer);
  // A limit of 0 leaves no room even for the terminator, so the buffer stays untouched. The refill
  // above makes that visible, as the earlier calls wrote to its first byte.
  EXPECT_EQ(Narrow(buffer, 0, "abc", NoArg()), 0);
  EXPECT_EQ(buffer[0], 0x55);
}

TEST(CharFormat, LongFixedTextFitsItsWorkArea) {
  // Larger than the 2,310 characters expected, so the limit does not cut the text.
  std::vector<char> buffer(4096);
  // 309 integer digits, the point and 2,000 fraction digits.
  int result = Narrow(buffer.data(), static_cast<int>(buffer.size()), "%.2000f", Dbl(1e308));
  EXPECT_EQ(result, 2310);
  EXPECT_EQ(std::strlen(buffer.data()), 2310u);
  EXPECT_EQ(buffer[309], '.');
  result = Narrow(buffer.data(), static_cast<int>(buffer.size()), "%f", Dbl(-DBL_MAX));
  // The minus sign, 309 integer digits, then the point with six decimals: 317.
  EXPECT_EQ(result, 1 + 309 + 7);
}

// Characters without a counterpart in the output format are left out.
TEST(CharFormat, LeavesOutCharactersWithoutCounterpart) {
  char buffer[16];
  CharCode_FormatString(CharCode_Ascii, 0, CharCode_Ascii, CharCode_Utf16LE, buffer, sizeof buffer, "[%C]", 0x3042);
  EXPECT_STREQ(buffer, "[]");
  // 0xE9 does have a counterpart here although it lies above 0x7F: as a wide and as a narrow
  // character it comes out as the byte E9.
  CharCode_FormatString(CharCode_Ascii, 0, CharCode_Ascii, CharCode_Utf16LE, buffer, sizeof buffer, "[%C|%c]", 0xE9, 0xE9);
  EXPECT_STREQ(buffer, "[\xE9|\xE9]");
}

// Cases computed at build time by tools/formatmodel.py, an independent model
// of the formatter's decimal arithmetic.
TEST(CharFormat, MatchesTheModel) {
  const std::string path = ZUZI_BUILD_DIR "/formatcases.txt";
  std::ifstream file(path);
  // A second try for a Windows process that sees the host's root as drive Z, as under Wine. A
  // successful open clears the stream's failed state, so the assertion below judges this try.
  if (!file) file.open("Z:" + path);
  ASSERT_TRUE(file) << path;
  std::string line;
  int cases = 0, mismatches = 0;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string kind, format, value, expected;
    // Fields are split at tabs, not blanks, because formats and expected texts may hold spaces
    // that count. The last field takes the rest of the line.
    std::getline(fields, kind, '\t');
    std::getline(fields, format, '\t');
    std::getline(fields, value, '\t');
    std::getline(fields, expected);
    Arg arg;
    if (kind == "d") {
      // A double is given as the hexadecimal digits of its 64 bits, so no decimal conversion can
      // blur it: 3FF8000000000000 is 1.5.
      uint64_t bits = std::stoull(value, nullptr, 16);
      std::memcpy(&arg.d, &bits, sizeof bits);
      arg.kind = Arg::Double;
    } else {
      // Integers are signed decimals; stoll throws on a value beyond the int64_t range.
      arg.i = std::stoll(value);
      arg.kind = kind == "q" ? Arg::Int64 : Arg::Int;
    }
    char buffer[512];
    int result = Narrow(buffer, sizeof buffer, format.c_str(), arg);
    ++cases;
    if (expected != buffer || result != static_cast<int>(expected.size())) {
      // Every mismatch is counted but only the first 20 are printed, so a broad failure stays
      // readable.
      if (++mismatches <= 20) ADD_FAILURE() << format << " of " << value << ": '" << buffer << "', model '" << expected << "'";
    }
  }
  // Keeps an empty or cut-off case file from passing unnoticed.
  EXPECT_GT(cases, 1000);
  EXPECT_EQ(mismatches, 0);
}

struct WideCase {
  const char16_t* format;
  Arg arg;
  const char16_t* expected;
};

// U+1F600: four bytes in UTF-8 but two units in UTF-16, which is why "%4S|" pads it with two
// spaces in the wide table.
const char kNarrowSmile[] = "\xF0\x9F\x98\x80";

// The roles of the string directives swap in a wide call: "%s" takes UTF-16 and "%S" UTF-8. A
// precision may split a surrogate pair, leaving D83D alone, whereas the buffer limit may not. "%c"
// keeps the low 16 bits, so 0x13042 prints as U+3042.
const WideCase kWideCases[] = {
    {u"%-5d|", Int(42), u"42   |"},
    {u"%e", Dbl(1234.5), u"1.234500e+003"},
    {u"%s", Ptr(u"\u3042b"), u"\u3042b"},
    {u"%S", Ptr("\xE3\x81\x82"), u"\u3042"},
    {u"%4S|", Ptr(kNarrowSmile), u"  \U0001F600|"},
    {u"%.1s|", Ptr(u"\U0001F600"), u"\xD83D|"},
    {u"%c", Int(0x3042), u"\u3042"},
    {u"%c", Int(0x13042), u"\u3042"},
    {u"%C", Int('A'), u"A"},
    {u"\u3042%%%x", Int(0xBEEF), u"\u3042%beef"},
    {u"%f", Dbl(kNaN), u"1.#QNAN0"},
};

// The limit counts char16_t units, not bytes. The kinds forwarded here are those the wide rows
// use.
int Wide(char16_t* buffer, int limit, const char16_t* format, const Arg& a) {
  switch (a.kind) {
    case Arg::Int: return CharCode_FormatString(CharCode_Utf16LE, 1, CharCode_Utf8, CharCode_Utf16LE, buffer, limit, format, static_cast<int>(a.i));
    case Arg::Double: return CharCode_FormatString(CharCode_Utf16LE, 1, CharCode_Utf8, CharCode_Utf16LE, buffer, limit, format, a.d);
    case Arg::Pointer: return CharCode_FormatString(CharCode_Utf16LE, 1, CharCode_Utf8, CharCode_Utf16LE, buffer, limit, format, a.p);
    default: return CharCode_FormatString(CharCode_Utf16LE, 1, CharCode_Utf8, CharCode_Utf16LE, buffer, limit, format);
  }
}

TEST(CharFormat, WideOutput) {
  for (const WideCase& c : kWideCases) {
    char16_t buffer[64];
    int result = Wide(buffer, 64, c.format, c.arg);
    std::u16string expected(c.expected);
    // c refers into the table, so the difference of addresses gives the failing row's index.
    EXPECT_EQ(std::u16string(buffer), expected) << static_cast<int>(&c - kWideCases);
    EXPECT_EQ(result, static_cast<int>(expected.size())) << static_cast<int>(&c - kWideCases);
  }
  char16_t buffer[8];
  EXPECT_EQ(Wide(buffer, 4, u"%d", Int(12345)), 3);
  EXPECT_EQ(std::u16string(buffer), u"123");
  // The surrogate pair does not fit in two units with the terminator.
  EXPECT_EQ(Wide(buffer, 3, u"a%S", Ptr(kNarrowSmile)), 1);
  EXPECT_EQ(std::u16string(buffer), u"a");
}

// ---- Reading

int Scan(const char* input, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // The result counts the values stored; a directive suppressed with '*' adds nothing to it.
  int result = CharCode_ScanStringV(CharCode_Utf8, 0, CharCode_Utf8, CharCode_Utf16LE, input, format, arguments);
  va_end(arguments);
  return result;
}

struct IntScanCase {
  const char* input;
  const char* format;
  int result;
  int32_t value;  // left as it was when nothing is stored
};

// A value no row expects to read, so a stray store shows up.
constexpr int32_t kUntouched = 0x5A5A5A5A;

// Mismatch traced: for "ABCD" with "VID_%4X", 'A' differs from 'V' and is taken, the rest of
// "VID_" is dropped, and BCD is read. In the same way "41" with "%%%d" loses its '4' to the
// percent sign and gives 1. A blank in the format matches any run of blanks, even none.
const IntScanCase kIntScanCases[] = {
    {"VID_045E&PID_028E", "VID_%4X", 1, 0x045E},
    {"VID_12", "VID_%4X", 1, 0x12},
    {"VID_", "VID_%4X", 0, kUntouched},
    // Text that does not match is passed over: the differing character is
    // taken and the reading goes on after the format's run.
    {"ABCD", "VID_%4X", 1, 0xBCD},
    {"VID-12", "VID_%X", 1, 0x12},
    {"VIX12", "VID_%X", 1, 0x12},
    {"VI", "VID_%X", 0, kUntouched},
    {"x 5", "ab %d", 1, 5},
    {" 42", "%d", 1, 42},
    {" \t\r\n42", " %d", 1, 42},
    {"\v42", "%d", 0, kUntouched},
    {"-", "%1d", 0, kUntouched},
    {"-17", "%d", 1, -17},
    {"+5", "%d", 0, kUntouched},
    {"12345", "%3d", 1, 123},
    {"4294967295", "%u", 1, -1},
    {"777", "%o", 1, 0777},
    {"0x1F", "%i", 1, 31},
    {"0X1f", "%I", 1, 0},  // only a lower-case 'x' makes hexadecimal
    {"017", "%i", 1, 017},
    {"-010", "%i", 1, -8},
    {"08", "%i", 1, 0},
    {"0x1F", "%x", 1, 0},
    {"ff", "%X", 1, 255},
    {"", "%d", 0, kUntouched},
    {"   ", "%d", 0, kUntouched},
    {"x", "%d", 0, kUntouched},
    {"%41", "%%%d", 1, 41},
    {"41", "%%%d", 1, 1},
    {"7", "%0d", 0, kUntouched},
    {"7", "%", 0, kUntouched},
    {"7", "%q", 0, kUntouched},
    {"a=7", "a = %d", 1, 7},
    {"a =  7", "a = %d", 1, 7},
};

TEST(CharScan, IntegerTable) {
  for (const IntScanCase& c : kIntScanCases) {
    // Set afresh for each row, so a value from the row before cannot pass for a store.
    int32_t value = kUntouched;
    EXPECT_EQ(Scan(c.input, c.format, &value), c.result) << c.input << " with " << c.format;
    EXPECT_EQ(value, c.value) << c.input << " with " << c.format;
  }
}

TEST(CharScan, LeavesTheRestUnread) {
  int a = 0, b = 0;
  char rest[4] = {};
  EXPECT_EQ(Scan("0x1F", "%x%1c", &a, rest), 2);  // the 'x' stays unread
  EXPECT_EQ(rest[0], 'x');
  // The ',' is taken in place of the ';', so both numbers are still read.
  EXPECT_EQ(Scan("1,2", "%d;%d", &a, &b), 2);
  EXPECT_EQ(a * 10 + b, 12);
  EXPECT_EQ(Scan("1 2", "%*d %d", &b), 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(Scan("1;2", "%d;%d", &a, &b), 2);
  EXPECT_EQ(a * 10 + b, 12);
}

TEST(CharScan, IntegerSizes) {
  // The second element shows whether "%hd" stores more than 16 bits.
  int16_t shorts[2] = {0x5A5A, 0x5A5A};
  EXPECT_EQ(Scan("12", "%hd", &shorts[0]), 1);
  EXPECT_EQ(shorts[0], 12);
  EXPECT_EQ(shorts[1], 0x5A5A);
  // Only the low 16 bits are kept: 70000 - 65536 = 4464.
  EXPECT_EQ(Scan("70000", "%Hd", &shorts[0]), 1);
  EXPECT_EQ(shorts[0], static_cast<int16_t>(70000));
  int64_t wide = 0;
  EXPECT_EQ(Scan("12", "%I64d", &wide), 1);
  EXPECT_EQ(wide, 12);
  // The magnitude is one more than INT64_MAX, so the lowest value is an edge case for code that
  // reads digits before applying the sign.
  EXPECT_EQ(Scan("-9223372036854775808", "%I64d", &wide), 1);
  EXPECT_EQ(wide, INT64_MIN);
  EXPECT_EQ(Scan("FFFFFFFFFFFFFFFF", "%I64x", &wide), 1);
  EXPECT_EQ(wide, -1);
  int32_t narrow = 0;
  EXPECT_EQ(Scan("12", "%ld", &narrow), 1);
  EXPECT_EQ(narrow, 12);
}

TEST(CharScan, FloatingPoint) {
  // The destination must match the size letter: plain "%f" stores a float, while 'l' and 'L' store
  // a double.
  float f = 0;
  double d = 0;
  EXPECT_EQ(Scan("3.25", "%f", &f), 1);
  EXPECT_EQ(f, 3.25f);
  EXPECT_EQ(Scan("-1.5e2", "%lf", &d), 1);
  EXPECT_EQ(d, -150.0);
  EXPECT_EQ(Scan("1E+2", "%Le", &d), 1);
  EXPECT_EQ(d, 100.0);
  EXPECT_EQ(Scan(".5", "%lg", &d), 1);
  EXPECT_EQ(d, 0.5);
  EXPECT_EQ(Scan("25e-1", "%lF", &d), 1);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(Scan("1.2345", "%3lf", &d), 1);
  EXPECT_DOUBLE_EQ(d, 1.2);
  // A marker: the two refused texts below must leave it unchanged.
  d = 7;
  EXPECT_EQ(Scan(".", "%lf", &d), 0);
  EXPECT_EQ(Scan("-x", "%lf", &d), 0);
  EXPECT_EQ(d, 7);
  // Overflow still counts as a value read and stores infinity.
  EXPECT_EQ(Scan("1e999999", "%lf", &d), 1);
  EXPECT_TRUE(std::isinf(d));
}

TEST(CharScan, StringsStayInTheirBuffers) {
  // A width does not include the terminator, so "%7s" may fill all eight bytes.
  char a[8], b[8];
  EXPECT_EQ(Scan("abc def", "%7s%7s", a, b), 2);
  EXPECT_STREQ(a, "abc");
  EXPECT_STREQ(b, "def");
  EXPECT_EQ(Scan("abc def", "%s%s", a, b), 0);  // no width, no bound: refused
  std::memset(a, 'Z', sizeof a);
  // Three characters and the terminator fill a[0] to a[3]; a[4] must keep its 'Z'.
  EXPECT_EQ(Scan("abcdef", "%3s%7s", a, b), 2);
  EXPECT_STREQ(a, "abc");
  EXPECT_EQ(a[4], 'Z');
  EXPECT_STREQ(b, "def");
  // A character that does not fit in the width stays in the input.
  EXPECT_EQ(Scan("a\xE3\x81\x82", "%2s%7s", a, b), 2);
  EXPECT_STREQ(a, "a");
  EXPECT_STREQ(b, "\xE3\x81\x82");
  EXPECT_EQ(Scan("abc 5", "%*7s%d", &a[0]), 1);
  char16_t wide[8];
  EXPECT_EQ(Scan("a\xC3\xA9\xF0\x9F\x98\x80 z", "%7S", wide), 1);
  EXPECT_EQ(std::u16string(wide), u"a\u00E9\U0001F600");
}

TEST(CharScan, Characters) {
  char c[4] = {'Z', 'Z', 'Z', 'Z'};
  EXPECT_EQ(Scan(" xy", "%c%c", &c[0], &c[1]), 2);  // no whitespace skipped
  EXPECT_EQ(c[0], ' ');
  EXPECT_EQ(c[1], 'x');
  // The input ends after two of the three characters, so the third 'Z' survives.
  EXPECT_EQ(Scan("ab", "%3c", c), 1);
  EXPECT_EQ(std::string(c, 3), "abZ");  // no terminator
  EXPECT_EQ(Scan("", "%c", c), 1);  // the end of the input stops the copying; the value counts
  char16_t w[2] = {};
  EXPECT_EQ(Scan("\xE3\x81\x82", "%C", w), 1);
  EXPECT_EQ(w[0], u'\u3042');
}

TEST(CharScan, ScanSets) {
  char word[8];
  int number = 0;
  EXPECT_EQ(Scan("abc123", "%7[a-z]%d", word, &number), 2);
  EXPECT_STREQ(word, "abc");
  EXPECT_EQ(number, 123);
  // Leading blanks are skipped although the set admits them; the blank after "ab" is part of the
  // match and is kept.
  EXPECT_EQ(Scan("  ab 1", "%7[^0-9]", word), 1);
  EXPECT_STREQ(word, "ab ");
  // A range written backwards means the same as a-z.
  EXPECT_EQ(Scan("cab", "%7[z-a]", word), 1);
  EXPECT_STREQ(word, "cab");
  EXPECT_EQ(Scan("abc", "%2[a-z]", word), 1);
  EXPECT_STREQ(word, "ab");
  EXPECT_EQ(Scan("a-b", "%7[-ab]", word), 1);
  EXPECT_STREQ(word, "a-b");
  EXPECT_EQ(Scan("abc", "%7[0-9]", word), 1);  // an empty match stores an empty string
  EXPECT_STREQ(word, "");
  // As with "%s", a set without a width is refused. The next two calls are refused for an unclosed
  // set and for a size letter after the width.
  EXPECT_EQ(Scan("abc", "%[a-z]", word), 0);
  EXPECT_EQ(Scan("abc", "%7[abc", word), 0);
  EXPECT_EQ(Scan("abc", "%7h[abc]", word), 0);
}

// The end of the input, an empty scan-set match and "0X" after %i.
TEST(CharScan, EndsOfInputEmptySetsAndTheHexPrefix) {
  struct Case {
    const char* input;
    const char* format;
    int result;
    const char* first;   // the first value as text
    const char* second;  // the second value as text
  } cases[] = {
      {"a", "%c%c", 2, "a", ""},
      {"", "%c", 1, "", ""},
      {"", "%3c%c", 2, "", ""},
      {"ab", "%c%3c", 2, "a", "b"},
      {"abc", "%3[0-9]%3s", 2, "", "abc"},
      {"12ab", "%3[0-9]%3[0-9]", 2, "12", ""},
      {"", "%3[0-9]", 0, "", ""},  // the input has ended: the reading ends
      {"0X1F", "%i%3s", 2, "0", "X1F"},
      {"0x1F", "%i%3s", 1, "31", ""},
      {"0X", "%i%3s", 2, "0", "X"},
  };
  for (const Case& c : cases) {
    // Zero-filled because "%c" writes no terminator, and so a value that was never stored reads as
    // an empty string.
    char first[8] = {}, second[8] = {};
    int number = -1;
    // "%i" needs an int as its first destination and the other rows a char buffer, so the format
    // picks the call.
    const bool integer = std::strstr(c.format, "%i") != nullptr;
    const int result = integer ? Scan(c.input, c.format, &number, second) : Scan(c.input, c.format, first, second);
    EXPECT_EQ(result, c.result) << c.input << " with " << c.format;
    // The number is turned into text so that all rows compare alike; without a stored value, first
    // stays empty.
    if (integer && result > 0) std::snprintf(first, sizeof first, "%d", number);
    EXPECT_STREQ(first, c.first) << c.input << " with " << c.format;
    EXPECT_STREQ(second, c.second) << c.input << " with " << c.format;
  }
}

TEST(CharScan, WideDeviceIdentifier) {
  const char16_t* id = u"HID\\VID_045E&PID_028E&IG_00";
  int vendor = 0, product = 0;
  // Offset 4 skips "HID\"; the nine units of "VID_045E&" then put "PID_" at 13.
  EXPECT_EQ(CharCode_ScanString(CharCode_Utf16LE, 1, CharCode_Utf8, CharCode_Utf16LE, id + 4, u"VID_%4X", &vendor), 1);
  EXPECT_EQ(CharCode_ScanString(CharCode_Utf16LE, 1, CharCode_Utf8, CharCode_Utf16LE, id + 13, u"PID_%4X", &product), 1);
  EXPECT_EQ(vendor, 0x045E);
  EXPECT_EQ(product, 0x028E);
  char16_t text[8];
  // The width counts units of the wide text, so seven and the terminator fit the eight-unit
  // buffer.
  EXPECT_EQ(CharCode_ScanString(CharCode_Utf16LE, 1, CharCode_Utf8, CharCode_Utf16LE, u"\u3042b c", u"%7s", text), 1);
  EXPECT_EQ(std::u16string(text), u"\u3042b");
}

}  // namespace
