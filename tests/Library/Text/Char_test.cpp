/*
 * Checks decoding, encoding and conversion between formats, from single characters up to whole
 * strings. The first tests compare against literal byte tables; later ones use round trips, random
 * texts against a simple model, and the Windows code page functions as reference. Convert puts
 * marker bytes behind the destination to catch writes past its room, while GuardedPage puts a text
 * right before inaccessible memory so that a read past its end faults. The test of concurrent
 * first use has to run before any other that converts from or to 949.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Text/Char.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Gives comparisons and failure messages readable bytes. Each byte takes two digits and a space,
// which with the terminator fills the four characters of part.
std::string Hex(const Bytes& bytes) {
  std::string s;
  char part[4];
  for (uint8_t b : bytes) {
    snprintf(part, sizeof(part), "%02X ", b);
    s += part;
  }
  return s;
}

// Converts with a destination of room bytes (filled with 0xEE); room < 0 passes none.
struct Converted {
  // Counts bytes including the terminator; 0 or less means that nothing was converted.
  int result;
  Bytes written;  // the bytes up to the result
};

// units limits the source in units of its format, and -1 means up to the terminator. Without a
// destination the call just measures, so written stays empty.
Converted Convert(const Bytes& source, int units, CharCodeFormat from, CharCodeFormat to, int room) {
  if (room < 0) return {CharCode_ConvertString(source.data(), units, from, nullptr, 0, to), {}};
  // The 8 extra bytes keep a small overrun inside the vector, where the check of out[room] can
  // report it.
  Bytes out(room + 8, 0xEE);
  int result = CharCode_ConvertString(source.data(), units, from, out.data(), room, to);
  EXPECT_EQ(out[room], 0xEE) << "wrote past the destination";
  // A result of -1 must not reach resize, where it would turn into a huge unsigned size.
  out.resize(result > 0 ? result : 0);
  return {result, out};
}

// First in this file: no 949 table exists yet.
TEST(CharCode, FirstUseFromManyThreadsSeesACompleteTable) {
  const char text[] = "\xC7\xD1\xB1\xB9\xBE\xEE a";  // "한국어 a"
  const std::u16string expected = u"\uD55C\uAD6D\uC5B4 a";
  // Each thread gets its own string, so the conversion table is the one thing the threads share.
  std::vector<std::u16string> results(8, std::u16string(16, u'?'));
  std::vector<std::thread> threads;
  for (auto& result : results)
    threads.emplace_back([&text, &result] {
      int bytes = CharCode_ConvertString(text, -1, 949, &result[0], result.size() * 2, 1200);
      // The result counts bytes with the terminator: 12 bytes are 6 units, of which 5 are text.
      result.resize(bytes / 2 - 1);
    });
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_TRUE(result == expected);
}

// The length comes from the first unit alone. A high surrogate therefore gives 4 with nothing
// behind it, and 0xC0 gives 2 although GetChar refuses the sequences it starts. A UTF-8 byte that
// cannot start a character gives -1, as does an unsupported format.
TEST(CharCode, UnitSizeAndCharBytes) {
  struct Case {
    CharCodeFormat format;
    Bytes text;
    int bytes;
  } cases[] = {
      {932, {0x81}, 2},  {932, {0x9F}, 2},  {932, {0xE0}, 2},   {932, {0xFC}, 2},  {932, {0xA0}, 1},
      {932, {0xFD}, 1},  {932, {0x41}, 1},  {936, {0x80}, 2},   {949, {0xFF}, 2},  {950, {0x7F}, 1},
      {1252, {0x81}, 1}, {32764, {0xA4}, 1}, {32765, {0xE9}, 1}, {1200, {0x3D, 0xD8}, 4},
      {1200, {0x41, 0x00}, 2}, {1200, {0x00, 0xDC}, 2}, {1201, {0xD8, 0x3D}, 4}, {32766, {0, 0, 0, 0}, 4},
      {32767, {1, 0, 0, 0}, 4}, {65001, {0x7F}, 1}, {65001, {0x80}, -1}, {65001, {0xBF}, -1},
      {65001, {0xC0}, 2}, {65001, {0xDF}, 2}, {65001, {0xE3}, 3}, {65001, {0xF0}, 4}, {65001, {0xF8}, 5},
      {65001, {0xFC}, 6}, {65001, {0xFE}, -1}, {65001, {0xFF}, -1}, {1234, {0x41}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(CharCode_GetCharBytes(c.text.data(), c.format), c.bytes) << c.format << " " << Hex(c.text);
  struct UnitCase {
    CharCodeFormat format;
    int size;
  } units[] = {{932, 1}, {936, 1}, {949, 1}, {950, 1}, {1252, 1}, {32764, 1}, {32765, 1},
               {1200, 2}, {1201, 2}, {32766, 4}, {32767, 4}, {65001, 1}, {0, -1}, {437, -1}};
  for (const UnitCase& u : units) EXPECT_EQ(CharCode_GetUnitSize(u.format), u.size) << u.format;
}

// Code 0 stands for both the terminator and a refused character; the byte count tells them apart.
// A terminator in 1200 reports 2 bytes, while a cut, overlong or otherwise refused sequence
// reports 0, so a loop that advances by the count alone would stand still there.
TEST(CharCode, GetCharDecodesAndRefuses) {
  struct Case {
    CharCodeFormat format;
    Bytes text;
    uint32_t code;
    int bytes;
    int units;
  } cases[] = {
      {932, {0x82, 0xA0}, 0x82A0, 2, 2},
      {932, {0xB1}, 0xB1, 1, 1},
      {932, {0x82, 0x00}, 0, 0, 0},  // lead byte cut by the terminator
      {936, {0xB0, 0xA1}, 0xB0A1, 2, 2},
      {936, {0xB0, 0x00}, 0, 0, 0},
      {1252, {0x00}, 0, 1, 1},
      {1200, {0x00, 0x00}, 0, 2, 1},
      {1200, {0x3D, 0xD8, 0x00, 0xDE}, 0x1F600, 4, 2},
      {1200, {0x3D, 0xD8, 0x41, 0x00}, 0xD83D, 2, 1},  // a high surrogate without a low one stands alone
      {1200, {0x3D, 0xD8, 0x00, 0x00}, 0xD83D, 2, 1},
      {1200, {0x3D, 0xD8, 0x3D, 0xD8}, 0xD83D, 2, 1},
      {1200, {0x00, 0xDE}, 0xDE00, 2, 1},
      {1201, {0xD8, 0x3D, 0xDE, 0x00}, 0x1F600, 4, 2},
      {32766, {0x00, 0xF6, 0x01, 0x00}, 0x1F600, 4, 1},
      {32767, {0x00, 0x01, 0xF6, 0x00}, 0x1F600, 4, 1},
      {65001, {0x41}, 0x41, 1, 1},
      {65001, {0x00}, 0, 1, 1},
      {65001, {0xC3, 0xA9}, 0xE9, 2, 2},
      {65001, {0xE3, 0x81, 0x82}, 0x3042, 3, 3},
      {65001, {0xF0, 0x9F, 0x98, 0x80}, 0x1F600, 4, 4},
      {65001, {0xF4, 0x8F, 0xBF, 0xBF}, 0x10FFFF, 4, 4},
      {65001, {0x80}, 0, 0, 0},                    // lone continuation byte
      {65001, {0xC0, 0xAE}, 0, 0, 0},              // overlong '.'
      {65001, {0xC1, 0xBF}, 0, 0, 0},
      {65001, {0xE0, 0x80, 0xAE}, 0, 0, 0},
      {65001, {0xF0, 0x80, 0x80, 0xAE}, 0, 0, 0},
      {65001, {0xED, 0xA0, 0x80}, 0xD800, 3, 3},  // lone surrogates, as the encoder writes them
      {65001, {0xED, 0xB0, 0x80}, 0xDC00, 3, 3},
      {65001, {0xED, 0xBF, 0xBF}, 0xDFFF, 3, 3},
      {65001, {0xF4, 0x90, 0x80, 0x80}, 0, 0, 0},  // above U+10FFFF
      {65001, {0xF8, 0x88, 0x80, 0x80, 0x80}, 0, 0, 0},
      {65001, {0xC3, 0x41}, 0, 0, 0},
      {65001, {0xE3, 0x81, 0x00}, 0, 0, 0},
      {1234, {0x41}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Bytes text = c.text;
    // Supplies a terminator behind each text, so that decoding a cut sequence meets a zero instead
    // of the end of the vector.
    text.resize(text.size() + 4, 0);
    // The odd start values show that bytes is overwritten even on refusal, while counter is added
    // to.
    int bytes = -7, counter = 10;
    EXPECT_EQ(CharCode_GetChar(text.data(), c.format, &bytes), c.code) << c.format << " " << Hex(c.text);
    EXPECT_EQ(bytes, c.bytes) << c.format << " " << Hex(c.text);
    // The counter moves by units, not bytes: a UTF-16 pair takes it from 10 to 12, and a refused
    // character leaves it at 10. The byte count pointer may be null.
    EXPECT_EQ(CharCode_GetCharCounted(text.data(), c.format, nullptr, &counter), c.code);
    EXPECT_EQ(counter, 10 + c.units) << c.format << " " << Hex(c.text);
  }
}

// A surrogate pair is the code minus 0x10000 split into ten-bit halves: 0x1F600 leaves 0xF600,
// which gives 0x3D and 0x200, hence D83D and DE00. UTF-8 output accepts codes up to 0x7FFFFFFF in
// as many as six bytes, more than GetChar reads back. Single-byte formats keep the low byte, so
// 0x1234 is written as 0x34.
TEST(CharCode, PutCharEncodesWithinRoom) {
  struct Case {
    uint32_t code;
    CharCodeFormat format;
    size_t room;
    Bytes bytes;  // empty: refused
  } cases[] = {
      {0x1F600, 1200, 8, {0x3D, 0xD8, 0x00, 0xDE}},
      {0x1F600, 1201, 8, {0xD8, 0x3D, 0xDE, 0x00}},
      {0x10FFFF, 1200, 8, {0xFF, 0xDB, 0xFF, 0xDF}},
      {0x110000, 1200, 8, {}},
      {0xDC00, 1200, 8, {0x00, 0xDC}},
      {0x1F600, 65001, 8, {0xF0, 0x9F, 0x98, 0x80}},
      {0x7F, 65001, 8, {0x7F}},
      {0x7FF, 65001, 8, {0xDF, 0xBF}},
      {0xFFFF, 65001, 8, {0xEF, 0xBF, 0xBF}},
      {0x1FFFFF, 65001, 8, {0xF7, 0xBF, 0xBF, 0xBF}},
      {0x3FFFFFF, 65001, 8, {0xFB, 0xBF, 0xBF, 0xBF, 0xBF}},
      {0x7FFFFFFF, 65001, 8, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}},
      {0x80000000, 65001, 8, {}},
      {0x3042, 65001, 2, {}},
      {0x3042, 65001, 3, {0xE3, 0x81, 0x82}},
      {0x1F600, 32766, 8, {0x00, 0xF6, 0x01, 0x00}},
      {0x1F600, 32767, 4, {0x00, 0x01, 0xF6, 0x00}},
      {0x1F600, 32767, 3, {}},
      {0x82A0, 932, 8, {0x82, 0xA0}},
      {0x41, 936, 8, {0x41}},
      {0xB0A1, 936, 1, {}},
      {0x1234, 1252, 8, {0x34}},
      {0x1E9, 32765, 1, {0xE9}},
      {0x41, 1234, 8, {}},
  };
  for (const Case& c : cases) {
    uint8_t out[8] = {};
    int size = CharCode_PutChar(c.code, c.format, out, c.room);
    EXPECT_EQ(size, static_cast<int>(c.bytes.size())) << std::hex << c.code << " in " << std::dec << c.format;
    EXPECT_EQ(Hex(Bytes(out, out + c.bytes.size())), Hex(c.bytes)) << std::hex << c.code;
    if (c.bytes.empty()) {
      // A refused character leaves the destination untouched; no partial sequence is written.
      EXPECT_EQ(Hex(Bytes(out, out + 8)), Hex(Bytes(8, 0)));
    } else {
      // The unchecked form has no room argument, so it is compared just where PutChar accepted the
      // character.
      EXPECT_EQ(CharCode_PutCharUnchecked(c.code, c.format, out), size);
    }
    // Without a destination the size is still measured against the room: 0x3042 in UTF-8 gives 0
    // for a room of 2.
    EXPECT_EQ(CharCode_PutChar(c.code, c.format, nullptr, c.room), size);
  }
}

// A result of 0 means no counterpart. Between equal formats a code passes unchanged, even if the
// format is unsupported. The mapping to 32764 is not one to one: 0x20AC and 0xA4 both give 0xA4,
// which reads back as 0x20AC.
TEST(CharCode, ConvertCharRules) {
  struct Case {
    uint32_t code;
    CharCodeFormat from, to;
    uint32_t result;
  } cases[] = {
      {0xB1, 932, 32765, 0xB1},        {0x82A0, 932, 32765, 0},        {0x82A0, 932, 1200, 0x3042},
      {0x82A0, 932, 65001, 0x3042},    {0x3042, 1200, 932, 0x82A0},    {0x3042, 32767, 932, 0x82A0},
      {0x1F600, 1200, 932, 0},         {0x1F600, 1200, 32766, 0x1F600}, {0xE9, 1200, 32765, 0xE9},
      {0x100, 65001, 32765, 0},        {0xE9, 32765, 1234, 0xE9},       {0x41, 1234, 1200, 0},
      {0x41, 1200, 1234, 0},           {0x41, 932, 1234, 0},            {0xA4, 32764, 1200, 0x20AC},
      {0x20AC, 65001, 32764, 0xA4},    {0xA4, 1200, 32764, 0xA4},       {0xA4, 1252, 1200, 0xA4},
      {0x20AC, 1200, 1252, 0x80},      {0x20AC, 1201, 936, 0x80},       {0x82A0, 932, 936, 0xA4A2},
      {0x12345, 932, 1200, 0},         {0x12345, 1234, 1234, 0x12345},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CharCode_ConvertChar(c.code, c.from, c.to), c.result)
        << std::hex << c.code << std::dec << " " << c.from << " -> " << c.to;
}

// Two behaviours show up when the room runs out. Converting 1200 to 65001 skips a character that
// does not fit and goes on, so 'a' still arrives in 2 bytes; converting 1200 to 936 stops at the
// first one that does not fit. In both, the space for the terminator is held back first, and a
// room too small even for that gives 0.
TEST(CharCode, ConvertStringRoomAndPaths) {
  const Bytes utf8 = {'A', 0xE3, 0x81, 0x82, 0};
  const Bytes utf16 = {0x42, 0x30, 'a', 0, 0, 0};
  struct Case {
    const char* name;
    Bytes source;
    // A limit may fall inside a character, which then ends the text: 3 units of the utf8 sample
    // cover 'A' and two of three bytes, leaving "A".
    int units;
    CharCodeFormat from, to;
    int room;  // < 0: no destination
    // In bytes, terminator included. An unsupported format gives -1 when it is both source and
    // target, 0 as the target alone, and a bare terminator as the source alone.
    int result;
    Bytes written;
  } cases[] = {
      {"utf8 count", utf8, -1, 65001, 1200, -1, 6, {}},
      {"utf8 fits", utf8, -1, 65001, 1200, 8, 6, {'A', 0, 0x42, 0x30, 0, 0}},
      {"utf8 skips", utf8, -1, 65001, 1200, 4, 4, {'A', 0, 0, 0}},
      {"utf8 limit", utf8, 3, 65001, 1200, 8, 4, {'A', 0, 0, 0}},
      {"no terminator room", utf8, -1, 65001, 1200, 1, 0, {}},
      {"direct goes on", utf16, -1, 1200, 65001, 2, 2, {'a', 0}},
      {"generic stops", utf16, -1, 1200, 936, 2, 1, {0}},
      {"generic fits", utf16, -1, 1200, 936, 8, 4, {0xA4, 0xA2, 'a', 0}},
      {"generic count", utf16, -1, 1200, 936, -1, 4, {}},
      {"generic room t", {0xB0, 0xA1, 'a', 'b', 0}, -1, 936, 65001, 5, 5, {0xE5, 0x95, 0x8A, 'a', 0}},
      {"932 to 32765", {0x82, 0xA0, 0}, -1, 932, 32765, 8, 1, {0}},
      {"932 B1 left out", {0xB1, 'a', 0}, -1, 932, 32765, 8, 2, {'a', 0}},
      {"32765 to utf8", {0xE9, 0}, -1, 32765, 65001, 8, 3, {0xC3, 0xA9, 0}},
      {"932 to utf16be", {0x82, 0xA0, 'a', 0}, -1, 932, 1201, 8, 6, {0x30, 0x42, 0, 'a', 0, 0}},
      {"utf16 to 932", {0x42, 0x30, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}, -1, 1200, 932, 8, 3, {0x82, 0xA0, 0}},
      {"pair to utf32be", {0xD8, 0x3D, 0xDE, 0x00, 0, 0}, -1, 1201, 32767, 12, 8, {0, 1, 0xF6, 0, 0, 0, 0, 0}},
      {"pair cut by limit", {0x3D, 0xD8, 0x00, 0xDE, 0, 0}, 1, 1200, 65001, 8, 1, {0}},
      {"utf32 beyond utf16", {0, 0, 0x11, 0, 'a', 0, 0, 0, 0, 0, 0, 0}, -1, 32766, 1200, 8, 4, {'a', 0, 0, 0}},
      {"invalid utf8 ends", {'a', 0x80, 'b', 0}, -1, 65001, 1200, 8, 4, {'a', 0, 0, 0}},
      {"overlong ends", {'a', 0xC0, 0xAE, 'b', 0}, -1, 65001, 32765, 8, 2, {'a', 0}},
      {"iso 8859-15", {0xA4, 0xBD, 0}, -1, 32764, 1200, 8, 6, {0xAC, 0x20, 0x53, 0x01, 0, 0}},
      {"to iso 8859-15", {0xAC, 0x20, 0xA4, 0, 0x53, 0x01, 0, 0}, -1, 1200, 32764, 8, 4, {0xA4, 0xA4, 0xBD, 0}},
      {"same abc", {'a', 'b', 'c', 0}, -1, 1252, 1252, 3, 3, {'a', 'b', 0}},
      {"same count", {'a', 'b', 'c', 0}, -1, 1252, 1252, -1, 4, {}},
      {"same limit", {'a', 'b', 'c', 0}, 2, 65001, 65001, 8, 3, {'a', 'b', 0}},
      {"same odd room", {'a', 0, 'b', 0, 0, 0}, -1, 1200, 1200, 5, 4, {'a', 0, 0, 0}},
      {"same unsupported", {'a', 0}, -1, 1234, 1234, 8, -1, {}},
      {"to unsupported", {'a', 0}, -1, 1200, 1234, 8, 0, {}},
      {"from unsupported", {'a', 0}, -1, 1234, 1200, 8, 2, {0, 0}},
  };
  for (const Case& c : cases) {
    Converted r = Convert(c.source, c.units, c.from, c.to, c.room);
    EXPECT_EQ(r.result, c.result) << c.name;
    // Rows without a destination have nothing to compare except the count.
    if (c.room >= 0) {
      EXPECT_EQ(Hex(r.written), Hex(c.written)) << c.name;
    }
  }
}

// Texts placed at the very end of a committed page before an inaccessible one.
class GuardedPage {
 public:
  // Reserves two adjacent pages and closes the second, so that reading even one byte beyond the
  // first raises an access violation.
  GuardedPage() {
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    // VirtualProtect fails when it gets no place to store the old protection, so the variable is
    // needed although it is not read.
    DWORD old;
    VirtualProtect(base_ + kPage, kPage, PAGE_NOACCESS, &old);
  }
  // MEM_RELEASE requires the base address and a size of 0, and frees both pages together.
  ~GuardedPage() { VirtualFree(base_, 0, MEM_RELEASE); }
  // The last byte of the text becomes the last byte of the open page; 3 bytes start at offset
  // 4093. Each call writes to the end of the same page, so it overwrites the previous text. The
  // bytes must not exceed one page.
  uint8_t* Place(const Bytes& bytes) {
    uint8_t* p = base_ + kPage - bytes.size();
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
  }

 private:
  // Has to match the system's page size, since protection applies to whole pages.
  static constexpr size_t kPage = 4096;
  uint8_t* base_;
};

// Each text must behave as "a" alone for functions that go by characters, whatever the target
// format. Because the terminator is the last readable byte, trusting the length announced by a
// lead byte would fault.
TEST(CharCode, CutCharactersEndTheTextWithoutReadingPastIt) {
  struct Case {
    CharCodeFormat format;
    Bytes text;  // 'a', then a character cut by the terminator
  } cases[] = {
      {932, {'a', 0x82, 0}},
      {936, {'a', 0xB0, 0}},
      {950, {'a', 0xFF, 0}},
      {65001, {'a', 0xE3, 0}},
      {65001, {'a', 0xE3, 0x81, 0}},
      {65001, {'a', 0xF0, 0x9F, 0x98, 0}},
      {65001, {'a', 0xFC, 0}},
  };
  const CharCodeFormat targets[] = {1200, 1201, 32766, 65001, 932, 936, 32765, 32764};
  GuardedPage page;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << Hex(c.text));
    uint8_t* text = page.Place(c.text);
    for (CharCodeFormat to : targets) {
      if (to == c.format) continue;  // a same-format copy moves units, not characters
      uint8_t out[16];
      // Just 'a' and the terminator are expected: 2 + 2 bytes for 1200, 1 + 1 for 65001.
      int expected = CharCode_PutChar('a', to, nullptr, 8) + CharCode_GetUnitSize(to);
      EXPECT_EQ(CharCode_ConvertString(text, -1, c.format, nullptr, 0, to), expected) << to;
      EXPECT_EQ(CharCode_ConvertString(text, -1, c.format, out, sizeof(out), to), expected) << to;
    }
    int size = CharCode_GetUnitSize(c.format);
    EXPECT_EQ(CharCode_GetCharCount(c.format, text), 1);
    // Two codes of four bytes: 'a' and the terminator that replaces the cut character.
    EXPECT_EQ(CharCode_DecodeToCodes(c.format, text, nullptr), 8);
    // The walk ends where the cut character starts, so this position serves as the end of the text
    // and the next index gives null.
    EXPECT_EQ(CharCode_GetCharPointer(c.format, text, 1), text + size);
    EXPECT_EQ(CharCode_GetCharPointer(c.format, text, 2), nullptr);
    EXPECT_EQ(CharCode_StrChr(c.format, text, 'x'), nullptr);
    EXPECT_EQ(CharCode_StrCompareNoCase(c.format, text, text), 0);
    EXPECT_EQ(CharCode_StrToInt(c.format, text), 0);
    // StrLen counts units up to the terminator and does not decode, so the bytes of the cut
    // character count: 'a', E3, 81 gives 3.
    EXPECT_EQ(CharCode_StrLen(c.format, text), static_cast<int>(c.text.size()) / size - 1);
    // Comes last because it changes the text in place, and the checks above expect the lower-case
    // letter.
    CharCode_StrToUpper(c.format, text);
    EXPECT_EQ(CharCode_GetChar(text, c.format, nullptr), 'A');
  }
}

// A high surrogate right before the terminator stands alone: it is kept, and
// nothing past the terminator is read.
TEST(CharCode, LoneHighSurrogateBeforeTheTerminatorIsKept) {
  GuardedPage page;
  struct Case {
    CharCodeFormat format;
    Bytes text;
  } cases[] = {{1200, {'a', 0, 0x3D, 0xD8, 0, 0}}, {1201, {0, 'a', 0xD8, 0x3D, 0, 0}}};
  for (const Case& c : cases) {
    uint8_t* text = page.Place(c.text);
    // Works on a copy in ordinary memory; the calls on text below are the ones that run against
    // the guarded page.
    Converted utf8 = Convert(Bytes(text, text + c.text.size()), -1, c.format, 65001, 16);
    // ED A0 BD is the three-byte form of the surrogate D83D.
    EXPECT_EQ(Hex(utf8.written), Hex({'a', 0xED, 0xA0, 0xBD, 0})) << c.format;
    uint8_t out[16];
    // Three units of four bytes: 'a', the surrogate and the terminator.
    EXPECT_EQ(CharCode_ConvertString(text, -1, c.format, out, sizeof out, 32766), 12) << c.format;
    EXPECT_EQ(CharCode_GetCharCount(c.format, text), 2);
    EXPECT_EQ(CharCode_GetCharPointer(c.format, text, 2), text + 4);
    EXPECT_EQ(CharCode_StrLen(c.format, text), 2);
  }
}

// Every UTF-16 text, lone surrogates included, goes to UTF-8 (and UTF-32) and
// back unchanged; the library reads the surrogate forms it writes.
TEST(CharCode, EveryUtf16TextSurvivesTheRoundTrip) {
  auto roundTrip = [](const std::u16string& text, CharCodeFormat via) {
    // Four bytes per UTF-16 unit cover the largest case, UTF-32, and the extra 8 leave space for
    // the terminator.
    std::vector<uint8_t> middle(text.size() * 4 + 8);
    const int bytes = CharCode_ConvertString(text.c_str(), -1, CharCode_Utf16LE, middle.data(), middle.size(), via);
    std::u16string back(text.size() + 2, u'?');
    const int result = CharCode_ConvertString(middle.data(), -1, via, &back[0], back.size() * 2, CharCode_Utf16LE);
    // Drops the terminator. A failed conversion leaves an empty string, which cannot equal the
    // texts used here as they have at least one unit.
    back.resize(result > 0 ? result / 2 - 1 : 0);
    return std::make_pair(bytes, back);
  };
  const std::u16string example = u"A\xDC00Z";
  const auto utf8 = roundTrip(example, CharCode_Utf8);
  EXPECT_EQ(utf8.first, 6);  // A, ED B0 80, Z and the terminator
  EXPECT_TRUE(utf8.second == example);
  // The fixed seed repeats the same texts on each run, so a reported round can be reproduced.
  std::mt19937 random(11);
  // Units drawn mostly from the surrogate ranges and their edges.
  const char16_t picks[] = {u'a', u'/', 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000,
                            0xFFFF, 0x3042};
  for (int round = 0; round < 3000; ++round) {
    std::u16string text(1 + random() % 12, u'a');
    for (char16_t& unit : text) {
      // Neither branch can give 0: the list has none and the other range starts at 1. A zero would
      // end the text early and make the comparison fail.
      unit = random() % 2 ? picks[random() % (sizeof picks / sizeof picks[0])]
                          : static_cast<char16_t>(1 + random() % 0xFFFF);
    }
    for (CharCodeFormat via : {CharCode_Utf8, CharCode_Utf32LE, CharCode_Utf16BE}) {
      const auto result = roundTrip(text, via);
      ASSERT_TRUE(result.second == text) << via << " round " << round;
    }
  }
}

// UTF-8 to UTF-16 against a model built from single-character decoding and
// encoding, over random texts with long ASCII runs, every form, invalid and
// cut sequences, and any source limit and room.
TEST(CharCode, Utf8ToUtf16AgreesWithTheCharacterModel) {
  // Restates the conversion one character at a time: decode, encode, keep what fits. It needs a
  // room of at least 2, because the terminator is added without a check.
  auto model = [](const Bytes& text, int units, CharCodeFormat to, size_t room) {
    Bytes out;
    // INT_MAX stands for no limit; the loop then ends at the terminator.
    const int limit = units < 0 ? INT_MAX : units;
    for (int at = 0; at < limit;) {
      CharCode_Decoded c = CharCode_DecodeChar(text.data() + at, CharCode_Utf8, limit - at);
      // Code 0 covers the terminator, an invalid sequence and a character cut by the limit; all of
      // them end the text.
      if (c.code == 0) break;
      at += c.units;
      uint8_t bytes[8];
      const int size = CharCode_PutChar(c.code, to, bytes, sizeof bytes);
      // Space for the two-byte terminator is held back. A character that does not fit is dropped
      // and the loop goes on, so a later, shorter one may still be added: with 4 bytes left a pair
      // is skipped but a single unit fits.
      if (out.size() + size + 2 <= room) out.insert(out.end(), bytes, bytes + size);
    }
    out.insert(out.end(), 2, 0);
    return out;
  };
  // The first six pieces decode, the lone surrogate included; the last five do not by themselves.
  // A cut piece can still be completed by its neighbour, as E3 81 followed by 80 is a full
  // character.
  const Bytes pieces[] = {{'a'},       {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'},
                          {0xC3, 0xA9}, {0xE3, 0x81, 0x82}, {0xF0, 0x9F, 0x98, 0x80}, {0xED, 0xB0, 0x80},
                          {0xE0, 0x80, 0xAE}, {0x80},   {0xE3, 0x81},       {0xC3}, {0xFF}};
  std::mt19937 random(3);
  for (int round = 0; round < 4000; ++round) {
    Bytes text;
    const int count = 1 + random() % 12;
    for (int i = 0; i < count; ++i) {
      // Mostly valid pieces, now and then one that ends the text.
      const size_t pick = random() % 100 < 92 ? random() % 6 : 6 + random() % 5;
      text.insert(text.end(), pieces[pick].begin(), pieces[pick].end());
    }
    text.push_back(0);
    // About a third of the rounds limit the source, from 0 units up to just before the terminator,
    // so the cut can fall inside a character.
    const int units = random() % 3 == 0 ? static_cast<int>(random() % text.size()) : -1;
    // One UTF-8 byte gives at most one UTF-16 unit, so 2 * size + 2 bytes hold any result. The
    // other half of the rounds draws a room from 2 upwards to force skipping.
    const size_t room = random() % 2 ? 2 * text.size() + 2 : 2 + random() % (2 * text.size());
    for (CharCodeFormat to : {CharCode_Utf16LE, CharCode_Utf16BE}) {
      const Bytes expected = model(text, units, to, room);
      Converted r = Convert(text, units, CharCode_Utf8, to, static_cast<int>(room));
      ASSERT_EQ(Hex(r.written), Hex(expected)) << Hex(text) << " units " << units << " room " << room;
      // Measuring must give the size of the complete result, so the model runs with unlimited room
      // here.
      ASSERT_EQ(CharCode_ConvertString(text.data(), units, CharCode_Utf8, nullptr, 0, to),
                static_cast<int>(model(text, units, to, SIZE_MAX).size()))
          << Hex(text);
    }
  }
}

// The counterpart to the cut characters above, with the source limit in place of a terminator. The
// texts end at the closed page, so looking for a terminator after the last permitted unit would
// fault.
TEST(CharCode, SourceLimitIsNeverReadPast) {
  struct Case {
    CharCodeFormat format;
    Bytes text;  // no terminator: the page ends after it
    const char* ascii;
  } cases[] = {
      {932, {'a', 0x82}, "a"},
      {936, {'a', 0xB0}, "a"},
      {1200, {'a', 0, 0x3D, 0xD8}, "a"},
      {65001, {'a', 0xE3, 0x81}, "a"},
      {65001, {'a', 'b', 'c'}, "abc"},
      {32766, {'a', 0, 0, 0}, "a"},
  };
  GuardedPage page;
  for (CharCodeFormat f : {932, 65001, 1252}) {
    uint8_t* text = page.Place({'a', 'b', 'c'});
    uint8_t out[8];
    // A copy within one format also adds the terminator that the source lacks: 3 units in, 4 bytes
    // out.
    EXPECT_EQ(CharCode_ConvertString(text, 3, f, out, sizeof(out), f), 4);
    EXPECT_EQ(CharCode_StrCompareAscii(f, out, "abc"), 0);
  }
  const CharCodeFormat targets[] = {1200, 65001, 932, 936, 32765, 32767};
  for (const Case& c : cases) {
    uint8_t* text = page.Place(c.text);
    // The limit is given in units, so the four bytes of the 1200 text count as 2. Its high
    // surrogate stands at the limit and is dropped, unlike one followed by a terminator.
    int units = static_cast<int>(c.text.size()) / CharCode_GetUnitSize(c.format);
    for (CharCodeFormat to : targets) {
      // A copy within one format would keep the cut bytes, so the expected text would not apply.
      if (to == c.format) continue;
      uint8_t out[32];
      int result = CharCode_ConvertString(text, units, c.format, out, sizeof(out), to);
      EXPECT_EQ(result, static_cast<int>(std::strlen(c.ascii) + 1) * CharCode_GetUnitSize(to))
          << c.format << " -> " << to << " " << Hex(c.text);
      EXPECT_EQ(CharCode_StrCompareAscii(to, out, c.ascii), 0) << c.format << " -> " << to;
    }
  }
}

// Every character the platform reads as one character of a code page, in one string.
struct CodePageText {
  std::string bytes;
  // One unit per character, in the same order as bytes, so both strings spell the same text.
  std::u16string units;
};

// The platform decides what counts as a character, but GetCharBytes chooses which one- and
// two-byte codes are put to it.
CodePageText AllCharacters(CharCodeFormat format) {
  CodePageText text;
  auto add = [&](uint32_t code, int length) {
    // A two-byte code is stored high byte first, so 0x82A0 becomes 82 A0 0. For length 1 the
    // terminator is then moved forward over the second byte.
    char bytes[3] = {static_cast<char>(length == 1 ? code : code >> 8), static_cast<char>(code), 0};
    bytes[length] = 0;
    wchar_t w[8];
    // The length of -1 converts the terminator as well, so 2 means exactly one UTF-16 unit.
    // Invalid codes give 0 because of the flag, and characters of several units are left out.
    if (MultiByteToWideChar(format, MB_ERR_INVALID_CHARS, bytes, -1, w, 8) != 2) return;
    text.bytes.append(bytes, length);
    text.units += static_cast<char16_t>(w[0]);
  };
  // Starts at 1 because a zero would end the joined text. Passing &code relies on little-endian
  // storage, where the low byte comes first.
  for (uint32_t code = 1; code < 256; ++code)
    if (CharCode_GetCharBytes(&code, format) == 1) add(code, 1);
  if (format != CharCode_Windows1252)
    for (uint32_t code = 0x8000; code < 0x10000; ++code) {
      uint8_t lead = static_cast<uint8_t>(code >> 8);
      // A zero trail byte is left out, as it would end the text in the middle of a character.
      if ((code & 0xFF) != 0 && CharCode_GetCharBytes(&lead, format) == 2) add(code, 2);
    }
  return text;
}

// Takes an explicit length, so no terminator is converted or counted. Invalid bytes give an empty
// string, which makes the callers' comparisons fail.
std::u16string PlatformToUtf16(CharCodeFormat format, const std::string& bytes) {
  std::u16string out(bytes.size() + 1, 0);
  int n = MultiByteToWideChar(format, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                              reinterpret_cast<wchar_t*>(&out[0]), static_cast<int>(out.size()));
  out.resize(n > 0 ? n : 0);
  return out;
}

TEST(CharCode, CodePagesAgreeWithThePlatform) {
  for (CharCodeFormat format : {932, 936, 949, 950, 1252}) {
    SCOPED_TRACE(format);
    CodePageText text = AllCharacters(format);
    // Keeps the test from passing on an empty or nearly empty list of characters.
    ASSERT_GT(text.units.size(), 128u);

    std::u16string utf16(text.units.size() + 1, 0);
    // All characters go through in one call, and the exact room means that an extra or missing
    // unit shows in the result.
    int result = CharCode_ConvertString(text.bytes.c_str(), -1, format, &utf16[0], utf16.size() * 2, 1200);
    ASSERT_EQ(result, static_cast<int>(utf16.size()) * 2);
    utf16.pop_back();
    EXPECT_TRUE(utf16 == text.units);

    // Where the platform's reverse mapping has duplicates the highest code wins,
    // which must still read back as the same character.
    std::string back(text.bytes.size() + 1, 0);
    result = CharCode_ConvertString(text.units.c_str(), -1, 1200, &back[0], back.size(), format);
    back.resize(result - 1);
    EXPECT_TRUE(PlatformToUtf16(format, back) == text.units);
    std::string platform(text.bytes.size(), 0);
    platform.resize(WideCharToMultiByte(format, 0, reinterpret_cast<const wchar_t*>(text.units.c_str()),
                                        static_cast<int>(text.units.size()), &platform[0],
                                        static_cast<int>(platform.size()), nullptr, nullptr));
    size_t differing = 0;
    // The two strings advance separately, each by the length of its own character, because
    // duplicate codes for one character need not be equally long.
    for (size_t i = 0, j = 0; i < back.size() && j < platform.size();) {
      int a = CharCode_GetCharBytes(&back[i], format), b = CharCode_GetCharBytes(&platform[j], format);
      differing += back.compare(i, a, platform, j, b) != 0;
      i += a, j += b;
    }
    // Duplicates may be resolved differently from the platform, but for fewer than 2% of the
    // characters: of 1000, at most 19.
    EXPECT_LT(differing, text.units.size() / 50) << "differing reverse codes";
  }
}

// Every UTF-16 unit the platform maps to a code and back converts to a code
// that the platform reads back as exactly that unit.
TEST(CharCode, ReverseTablesReadBackOnThePlatform) {
  for (CharCodeFormat format : {932, 936, 949, 950, 1252}) {
    SCOPED_TRACE(format);
    int checked = 0;
    for (uint32_t unit = 1; unit < 0x10000; ++unit) {
      // A surrogate alone is not a character and has no code in these pages.
      if (unit >= 0xD800 && unit <= 0xDFFF) continue;
      wchar_t w = static_cast<wchar_t>(unit);
      char bytes[4];
      BOOL usedDefault = FALSE;
      // Without the flag the platform could substitute a similar character; usedDefault reports
      // units that have no code at all.
      int n = WideCharToMultiByte(format, WC_NO_BEST_FIT_CHARS, &w, 1, bytes, sizeof(bytes), nullptr, &usedDefault);
      if (n <= 0 || usedDefault || PlatformToUtf16(format, std::string(bytes, n)) != std::u16string(1, unit))
        continue;
      ++checked;
      uint32_t code = CharCode_ConvertChar(unit, 1200, format);
      // Codes below 256 are a single byte, others go high byte first, which is the order the
      // platform expects.
      std::string mine = code < 256 ? std::string(1, static_cast<char>(code))
                                    : std::string{static_cast<char>(code >> 8), static_cast<char>(code)};
      // Compares what the platform reads back rather than the code itself, because a unit with
      // duplicate codes may correctly give a different one.
      ASSERT_TRUE(code != 0 && PlatformToUtf16(format, mine) == std::u16string(1, unit))
          << std::hex << "U+" << unit << " -> " << code;
    }
    // Ensures that the skips above left enough units for the result to mean something.
    EXPECT_GT(checked, 200);
  }
}

}  // namespace
