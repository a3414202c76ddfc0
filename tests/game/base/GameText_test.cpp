/*
 * Checks the text helpers: conversion between UTF-8, wide text and code-page data text, the
 * encoders, and the functions that search, strip or measure text holding control sequences.
 * Several conversions return pointers into rings of ten reusable buffers per thread, so a result
 * holds only until the tenth further call of the same function on that thread. Most tests run a
 * table of inputs and expected outputs through one function, with malformed and cut-off text among
 * them. Non-ASCII input is often written as bytes, so that the exact encoding is visible.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <thread>

#include "base/GameText.h"

namespace {

// The seven locale names the basic data's code-page setting selects from.
const char* const kLocaleNames[] = {"jpn_jpn.932", "jpn_jpn.932", "KOR_KOR.949", "cht_hkg.950",
                                    "chs_chn.936", "ENU_USA.1252", "DEU_DEU.1252"};

struct Game_CodePageCase {
  const char* localeName;
  int codePage;
  const char* utf8;
  const char* dataText;
};

// The same characters need different bytes under 950 and 936, which shows that the locale name
// picks the table. The last literal is split before "e", since e is a hexadecimal digit and would
// extend the escape.
const Game_CodePageCase kCodePageCases[] = {
    {"jpn_jpn.932", 932, "日本語", "\x93\xFA\x96\x7B\x8C\xEA"},
    {"jpn_jpn.932", 932, "ｱ", "\xB1"},
    {"KOR_KOR.949", 949, "한국", "\xC7\xD1\xB1\xB9"},
    {"cht_hkg.950", 950, "中文", "\xA4\xA4\xA4\xE5"},
    {"chs_chn.936", 936, "中文", "\xD6\xD0\xCE\xC4"},
    {"ENU_USA.1252", 1252, "Ä€", "\xC4\x80"},
    {"DEU_DEU.1252", 1252, "Grüße", "Gr\xFC\xDF" "e"},
};

TEST(GameText, CodePageFromLocaleName) {
  const int expected[] = {932, 932, 949, 950, 936, 1252, 1252};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(CodePageFromLocaleName(kLocaleNames[i]), expected[i]) << kLocaleNames[i];
  // Without a dot the number is read from the start. With one, reading begins behind it and ends
  // at the first character that is no digit, so "x.1252.5" gives 1252.
  EXPECT_EQ(CodePageFromLocaleName("932"), 932);
  EXPECT_EQ(CodePageFromLocaleName("x.1252.5"), 1252);
  EXPECT_EQ(CodePageFromLocaleName("x.65001abc"), 65001);
  // A number past any code page (it once overflowed the sum).
  EXPECT_EQ(CodePageFromLocaleName("x.65536"), 0);
  EXPECT_EQ(CodePageFromLocaleName(".325111211112"), 0);
}

TEST(GameText, ConversionsThroughEachLocale) {
  for (const auto& c : kCodePageCases) {
    SCOPED_TRACE(c.localeName);
    EXPECT_STREQ(Utf8ToDataText(c.utf8, c.localeName), c.dataText);
    EXPECT_STREQ(WideToDataText(Utf8ToWide(c.utf8), c.localeName), c.dataText);
    // Starts at an impossible length, so the check below fails if the function never stores one.
    // The length counts UTF-8 bytes: 9 for the three characters of "日本語".
    int length = -1;
    EXPECT_EQ(DataTextToUtf8(c.dataText, c.localeName, &length), c.utf8);
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.utf8)));
    EXPECT_EQ(DataTextWithCodesToUtf8(c.dataText, c.localeName), c.utf8);
  }
  // Every one of the seven names converts ASCII unchanged.
  for (const char* name : kLocaleNames) {
    EXPECT_STREQ(Utf8ToDataText("abc 123", name), "abc 123") << name;
    EXPECT_EQ(DataTextToUtf8("abc 123", name), "abc 123") << name;
  }
}

TEST(GameText, MissingCharacterBecomesDefaultCharacter) {
  // A character the target code page lacks becomes one question mark, however many UTF-8 bytes it
  // had: three here.
  EXPECT_STREQ(Utf8ToDataText("a한b", "jpn_jpn.932"), "a?b");
  EXPECT_STREQ(Utf8ToDataText("日", "ENU_USA.1252"), "?");
}

TEST(GameText, WideAndUtf8) {
  EXPECT_STREQ(Utf8ToWide("日本 a"), L"日本 a");
  EXPECT_STREQ(WideToUtf8(L"日本 a"), "日本 a");
  EXPECT_STREQ(Utf8ToWide(""), L"");
  EXPECT_STREQ(WideToUtf8(L""), "");
  // Outside the basic plane: two UTF-16 units on Windows must combine into a single four-byte
  // sequence.
  EXPECT_STREQ(WideToUtf8(L"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(GameText, ByteOrderCharacter) {
  // A leading mark is dropped in either byte order. The literals are split because a and b would
  // be read as further hexadecimal digits.
  EXPECT_STREQ(WideToDataText(L"\xFEFF" L"ab", "ENU_USA.1252"), "ab");
  EXPECT_STREQ(WideToDataText(L"\xFFFE" L"ab", "ENU_USA.1252"), "ab");
  // A text of the mark alone keeps it.
  EXPECT_STREQ(WideToDataText(L"\xFEFF", "jpn_jpn.65001"), "\xEF\xBB\xBF");
  // Going directly from UTF-8 keeps the mark, unlike the wide conversion above.
  EXPECT_STREQ(Utf8ToDataText("\xEF\xBB\xBF" "ab", "jpn_jpn.65001"), "\xEF\xBB\xBF" "ab");
}

TEST(GameText, EmptyDataTextLeavesRingAlone) {
  std::string first = DataTextToUtf8("x", "ENU_USA.1252");
  // Preset to a non-zero value, to prove that empty input stores 0 and doesn't leave the variable
  // untouched. Null is accepted like an empty text.
  int length = 5;
  EXPECT_EQ(DataTextToUtf8("", "ENU_USA.1252", &length), "");
  EXPECT_EQ(length, 0);
  EXPECT_EQ(DataTextToUtf8(nullptr, "ENU_USA.1252", &length), "");
  EXPECT_EQ(first, "x");
}

template <typename Call>
void ExpectEleventhCallReusesFirst(Call call) {
  // Compares addresses, not texts. It works wherever the ring stands at the start, because ten
  // steps lead back to the same slot; the callable must therefore advance its ring exactly once
  // per call.
  const auto* first = call(0);
  for (int i = 1; i < 10; ++i) EXPECT_NE(call(i), first) << "call " << i + 1;
  const auto* eleventh = call(10);
  EXPECT_EQ(eleventh, first);
}

TEST(GameText, RingsOfTen) {
  std::string names[11];
  std::wstring wideNames[11];
  for (int i = 0; i < 11; ++i) {
    // Adding 10 makes all eleven texts six characters long, "text10" to "text20", so a slot is
    // refilled with text of equal length.
    names[i] = "text" + std::to_string(i + 10);
    wideNames[i] = L"text" + std::to_wstring(i + 10);
  }
  ExpectEleventhCallReusesFirst([&](int i) { return Utf8ToWide(names[i].c_str()); });
  ExpectEleventhCallReusesFirst([&](int i) { return WideToUtf8(wideNames[i].c_str()); });
  ExpectEleventhCallReusesFirst([&](int i) { return WideToDataText(wideNames[i].c_str(), "jpn_jpn.932"); });
  ExpectEleventhCallReusesFirst([&](int i) { return Utf8ToDataText(names[i].c_str(), "KOR_KOR.949"); });
  ExpectEleventhCallReusesFirst([&](int i) { return IntToText(i); });

  // Ten results stay valid at once; the eleventh overwrites the first.
  const wchar_t* results[10];
  for (int i = 0; i < 10; ++i) results[i] = Utf8ToWide(names[i].c_str());
  for (int i = 0; i < 10; ++i) EXPECT_EQ(results[i], wideNames[i]);
  // The result is ignored on purpose: the call overwrites the slot behind results[0], which then
  // reads "text20", while results[1] still reads "text11".
  Utf8ToWide(names[10].c_str());
  EXPECT_EQ(std::wstring(results[0]), wideNames[10]);
  EXPECT_EQ(std::wstring(results[1]), wideNames[1]);
}

TEST(GameText, RingsAreOwnedPerThread) {
  const wchar_t* mine = Utf8ToWide("main thread");
  const char* myNumber = IntToText(42);
  std::thread worker([] {
    // 25 rounds pass through a ring of ten more than twice, so shared buffers would certainly
    // overwrite the two results held by the main thread.
    for (int i = 0; i < 25; ++i) {
      Utf8ToWide("worker text that is long enough to need its own storage");
      WideToDataText(L"worker", "jpn_jpn.932");
      DataTextToUtf8("worker", "jpn_jpn.932");
      IntToText(-7);
    }
  });
  // Joining first makes sure that all the worker's calls are done before the held pointers are
  // checked.
  worker.join();
  EXPECT_STREQ(mine, L"main thread");
  EXPECT_STREQ(myNumber, "42");
}

TEST(GameText, IntToText) {
  // The smallest value is written as a subtraction because 2147483648 alone doesn't fit in an int
  // before the minus sign is applied.
  const struct {
    std::int32_t value;
    const char* text;
  } cases[] = {{0, "0"}, {7, "7"}, {-1, "-1"}, {123456, "123456"}, {2147483647, "2147483647"},
               {-2147483647 - 1, "-2147483648"}};
  for (const auto& c : cases) EXPECT_STREQ(IntToText(c.value), c.text);
}

TEST(GameText, ReplaceAll) {
  // Replaced text isn't searched again: "aaa" with a to aa gives six letters and doesn't run on
  // forever. Matches don't overlap, so "aaaa" holds two of "aa", and an empty search text leaves
  // the input unchanged.
  const struct {
    const char *text, *search, *replacement, *result;
  } cases[] = {
      {"aaa", "a", "aa", "aaaaaa"},   {"a-b-c", "-", "", "abc"}, {"abcabc", "bc", "X", "aXaX"},
      {"abc", "", "X", "abc"},        {"", "a", "b", ""},        {"xyz", "q", "r", "xyz"},
      {"aaaa", "aa", "b", "bb"},      {"日本日本", "本", "x", "日x日x"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.search, c.replacement), c.result) << c.text;
}

TEST(GameText, EncodeBase64) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {{"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) EXPECT_EQ(EncodeBase64(c.bytes, std::strlen(c.bytes)), c.text);
  // Long input stays on one line.
  std::string longInput(200, 'x');
  std::string encoded = EncodeBase64(longInput.data(), longInput.size());
  // 200 bytes are 66 full groups of three and a rest of two, so 67 groups of four characters: 268.
  EXPECT_EQ(encoded.size(), 268u);
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
  // Contains a zero byte, so the length has to come from the argument and not from a terminator.
  const unsigned char binary[] = {0x00, 0xFF, 0x10};
  EXPECT_EQ(EncodeBase64(binary, 3), "AP8Q");
}

TEST(GameText, EncodeUrl) {
  // A space becomes a plus sign, which is why a real plus must be escaped. Other escapes work byte
  // by byte with upper-case digits, even for bytes that form no valid UTF-8.
  const struct {
    const char *text, *encoded;
  } cases[] = {
      {"a b", "a+b"},       {"+", "%2B"},       {"~", "%7E"},        {"&*-.=_", "&*-.=_"},
      {"AZaz09", "AZaz09"}, {"/?#", "%2F%3F%23"}, {"日", "%E6%97%A5"}, {"\x7F\x80\xFF", "%7F%80%FF"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeUrl(c.text), c.encoded) << c.text;
}

TEST(GameText, IsValidUtf8) {
  // Only the pattern of lead and continuation bytes is checked. The overlong C0 80 and the
  // surrogate ED A0 80 therefore pass, while a stray continuation byte, a cut sequence or a
  // five-byte lead fails.
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"", true},          {"abc", true},           {"日本", true},          {"\xC0\x80", true},
      {"\xF0\x9F\x98\x80", true}, {"\xED\xA0\x80", true}, {"\x80", false},        {"a\xBF", false},
      {"\xC3", false},     {"\xE6\x97", false},     {"\xF0\x9F\x98", false}, {"\xF8\x80\x80\x80\x80", false},
      {"\xFF", false},     {"\xC3\x41", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << ::testing::PrintToString(c.text);
  EXPECT_FALSE(IsValidUtf8(nullptr));
}

TEST(GameText, CountTextWidth) {
  // Widths are in half-width columns: ASCII letters take 1, other characters 2, except U+FF66 to
  // U+FFDF with 1. Control characters and stray bytes take 0, but a valid lead byte counts 2 even
  // when its sequence is cut short. An emoji followed by "a" is thus 2 + 1 = 3.
  const struct {
    const char* text;
    int width;
  } cases[] = {
      {"", 0},
      {"hello", 5},
      {"日本語", 6},
      {"ｱｲｳ", 3},                    // U+FF71...
      {"\xEF\xBD\xA6", 1},           // U+FF66, the first half-width one
      {"\xEF\xBF\x9F", 1},           // U+FFDF, the last
      {"\xEF\xBD\xA5", 2},           // U+FF65 half-width punctuation
      {"\xEF\xBD\xA1", 2},           // U+FF61
      {"\xEF\xBF\xA0", 2},           // U+FFE0
      {"\xE6\x97", 2},               // cut short by the terminator
      {"\xEF\xBD", 2},
      {"\nA", 1},
      {"A\r\n\t", 1},
      {"\x80\xBF" "a", 1},           // stray continuation bytes count nothing
      {"\xC0\xC1\xF5\xFF", 0},
      {"\xC3\xA9", 2},
      {"\xF0\x9F\x98\x80" "a", 3},
      {"\x7F" "a", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(CountTextWidth(c.text), c.width) << ::testing::PrintToString(c.text);
}

TEST(GameText, CountTextWidthReadsNothingPastTheTerminator) {
  // A lead byte at the very end of a committed page, followed by a guard page.
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  // Two pages are reserved and only the first is committed below, so any access to the second one
  // faults.
  auto* block = static_cast<char*>(VirtualAlloc(nullptr, info.dwPageSize * 2, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(block, nullptr);
  ASSERT_NE(VirtualAlloc(block, info.dwPageSize, MEM_COMMIT, PAGE_READWRITE), nullptr);
  // The text fills the last three bytes of the first page. F0 announces four bytes, so a reader
  // trusting it would fetch the fourth from the second page.
  char* text = block + info.dwPageSize - 3;
  text[0] = '\xF0';
  text[1] = '\x9F';
  text[2] = '\0';
  EXPECT_EQ(CountTextWidth(text), 2);
  EXPECT_FALSE(IsValidUtf8(text));
  // MEM_RELEASE requires a size of 0 and frees the whole reservation.
  VirtualFree(block, 0, MEM_RELEASE);
}

// Control sequence: byte 1, length L, code, then L - 2 more bytes.
std::string Sequence(int code, int length = 2, char filler = 'a') {
  std::string s = {'\x01', static_cast<char>(length), static_cast<char>(code)};
  s.append(static_cast<size_t>(length - 2), filler);
  return s;
}

TEST(GameText, FindInCodedText) {
  // The sequence covers positions 1 to 6, which puts "y" at 7 and the last "a" at 8.
  const std::string coded = "x" + Sequence(5, 5, 'a') + "ya";  // "x", 1 5 5 a a a, "y", "a"
  // Needles of one or two bytes step over sequences, while those of four bytes match inside them
  // too: "bbbb" is found at 4 but "b" isn't found at all. A negative start counts as 0.
  const struct {
    std::string text, needle;
    int start, position;
  } cases[] = {
      {"hello", "", 0, -1},
      {"hello", "l", 0, 2},
      {"hello", "l", 3, 3},
      {"hello", "l", 4, -1},
      {"hello", "lo", 0, 3},
      {"hello", "hello", 0, 0},
      {"hello", "hellox", 0, -1},
      {coded, "a", 0, 8},              // the a's inside the sequence are skipped
      {coded, "y", 0, 7},
      {coded, "aa", 0, -1},
      {coded, std::string("\x01"), 0, 1},  // a needle starting with 1 finds the sequence
      {coded, std::string("\x05\x05" "a" "a", 4), 0, 2},  // four bytes: plain search
      {"x" + Sequence(7, 6, 'b'), "bbbb", 0, 4},
      {"x" + Sequence(7, 6, 'b'), "b", 0, -1},
      {"abc", "c", -5, 2},
      {"abc", "abc", 1, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindInCodedText(c.text, c.needle, c.start), c.position)
        << ::testing::PrintToString(c.text) << " / " << ::testing::PrintToString(c.needle);
}

TEST(GameText, StripTextCodes) {
  // What is dropped depends on the code. Code 1 becomes a backslash; code 9 keeps the text up to
  // the comma and drops the rest through the bracket; 23 and 34 drop everything through the
  // bracket, or to the end if there is none. The other codes shown lose just their own bytes.
  const struct {
    std::string coded, plain;
  } cases[] = {
      {"plain text", "plain text"},
      {"a" + Sequence(1, 2) + "b", "a\\b"},
      {Sequence(9) + "base,note]after", "baseafter"},
      {Sequence(9) + "base,note]", "base"},
      {Sequence(9) + "base only", "base only"},
      {Sequence(9) + "base,never closed", "base"},
      {"x" + Sequence(23) + "param]y", "xy"},
      {"x" + Sequence(34, 4) + "12]y", "xy"},
      {"x" + Sequence(34) + "no end", "x"},
      {"x" + Sequence(5, 6) + "y", "xy"},
      {"日" + Sequence(12, 3) + "本", "日本"},
  };
  for (const auto& c : cases) EXPECT_EQ(StripTextCodes(c.coded), c.plain) << ::testing::PrintToString(c.coded);
}

TEST(GameText, DataTextWithCodes) {
  // Sequences are copied byte for byte, including bytes that are not valid text.
  const std::string sequence = {'\x01', '\x04', '\x09', '\x93', '\xFA'};
  const std::string data = "\x93\xFA" + sequence + "\x96\x7B";
  EXPECT_EQ(DataTextWithCodesToUtf8(data.c_str(), "jpn_jpn.932"), "日" + sequence + "本");
  const std::string atEnd = "\x96\x7B" + Sequence(3, 2);
  EXPECT_EQ(DataTextWithCodesToUtf8(atEnd.c_str(), "jpn_jpn.932"), "本" + Sequence(3, 2));
  // A length of 16 or more: the whole text is converted as plain data text.
  const std::string notCoded = {'\x93', '\xFA', '\x01', '\x10', 'a'};
  EXPECT_EQ(DataTextWithCodesToUtf8(notCoded.c_str(), "jpn_jpn.932"), DataTextToUtf8(notCoded.c_str(), "jpn_jpn.932"));
  // 15 is still accepted as a sequence length. It promises more bytes than the text has, so
  // copying must end with the text.
  const std::string fifteen = {'\x01', '\x0F', 'a', 'b'};
  EXPECT_EQ(DataTextWithCodesToUtf8(fifteen.c_str(), "ENU_USA.1252"), fifteen);
  EXPECT_EQ(DataTextWithCodesToUtf8("", "ENU_USA.1252"), "");
}

}  // namespace
