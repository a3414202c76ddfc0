/*
 * Drives the text boxes the way a keyboard would: units go into the character ring, one processed
 * frame hands them to the active box, and the text is read back as UTF-8. The ring, the boxes and
 * the choice of active box are shared by the whole process, so the fixture deletes every box
 * around a test, and a box must be activated before typing reaches it.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/BaseFunc.h"
#include "Input/InputString.h"

namespace {

void Type(const std::wstring& units) {
  for (wchar_t unit : units) InputChar_Stock(unit);
  KeyInput_ProcessFrame();
}

// The buffer has 256 bytes, so bytes must not exceed that; smaller values test how the copy is
// cut.
std::string Text(int handle, int bytes = 256) {
  char buffer[256];
  EXPECT_EQ(KeyInput_GetText(buffer, bytes, handle), 0);
  return buffer;
}

class InputString : public testing::Test {
 protected:
  void SetUp() override {
    BaseFunc_SetCharCodeFormat(65001);
    KeyInput_DeleteAll();
  }
  void TearDown() override { KeyInput_DeleteAll(); }
};

TEST_F(InputString, EditingTable) {
  const int h = KeyInput_Create(4, false, false, false, false, false);
  ASSERT_GE(h, 0);
  EXPECT_EQ(h & 0x7C000000, 0x24000000);
  ASSERT_EQ(KeyInput_Activate(h), 0);
  KeyInput_SetText("abcd", h);
  Type(L"\x1D\x1D");  // left twice: after b
  // The box holds four bytes and is full, so x after b pushes out d; y then lands after x and
  // pushes out c.
  Type(L"x");
  EXPECT_EQ(Text(h), "abxc");
  Type(L"y");
  EXPECT_EQ(Text(h), "abxy");
  Type(L"\x1A\x10");  // home, delete
  EXPECT_EQ(Text(h), "bxy");
  Type(L"\x19\x08");  // end, backspace
  EXPECT_EQ(Text(h), "bx");

  // After the length, the flags used in these tests are: Escape cancels, single-byte only, numbers
  // only, wide only, several lines.
  const int digits = KeyInput_Create(10, false, false, true, false, false);
  KeyInput_Activate(digits);
  // The second point, the later minus and the letter are dropped.
  Type(L"-1.5.-a9");
  EXPECT_EQ(Text(digits), "-1.59");

  const int single = KeyInput_Create(10, false, true, false, false, false);
  KeyInput_Activate(single);
  Type(L"aあb");
  EXPECT_EQ(Text(single), "ab");
  const int wide = KeyInput_Create(10, false, false, false, true, false);
  KeyInput_Activate(wide);
  Type(L"aあb");
  EXPECT_EQ(Text(wide), "あ");

  const int lines = KeyInput_Create(10, false, false, false, false, true);
  KeyInput_Activate(lines);
  Type(L"ab\rcd\x1E");  // up: same column on the line above
  Type(L"X");
  EXPECT_EQ(Text(lines), "abX\ncd");
  EXPECT_EQ(KeyInput_CheckEnd(lines), 0);
}

TEST_F(InputString, NarrowLengthAndSurrogatePairs) {
  const int h = KeyInput_Create(6, false, false, false, false, false);
  KeyInput_Activate(h);
  // Three bytes per kana in UTF-8: two fit into six.
  KeyInput_SetText("あいう", h);
  EXPECT_EQ(Text(h), "あい");
  Type(L"\x1D");
  // 6 + 4 is 10 bytes, 7 without the second kana and 4 without the first, so even the character
  // before the cursor goes.
  Type(L"\U0001F600");  // four bytes: characters go from the end until it fits
  EXPECT_EQ(Text(h), "\U0001F600");
  Type(L"x\x1D\x1D\x10");
  EXPECT_EQ(Text(h), "x");  // the pair goes as one
  KeyInput_SetText("abcdef", h);
  EXPECT_EQ(Text(h, 4), "abc");  // the caller's size bounds the copy
  KeyInput_SetText("aあ", h);
  EXPECT_EQ(Text(h, 4), "a");  // never half a character

  // The ring gives pairs whole.
  InputChar_Clear();
  wchar_t out[3];
  InputChar_Stock(0xD83D);
  EXPECT_EQ(InputChar_GetOne(out, true), 0);
  // The first half alone yields nothing. Passing false reads the pair without removing it, so the
  // next call still returns 2.
  InputChar_Stock(0xDE00);
  EXPECT_EQ(InputChar_GetOne(out, false), 2);
  EXPECT_EQ(InputChar_GetOne(out, true), 2);
  EXPECT_EQ(InputChar_GetOne(out, true), 0);
  int stored = 0;
  while (InputChar_Stock(L'a') == 0) stored++;
  EXPECT_EQ(stored, 1024);
  InputChar_Clear();
}

TEST_F(InputString, EndStatesAndHandles) {
  const int h = KeyInput_Create(8, true, false, false, false, false);
  KeyInput_Activate(h);
  Type(L"ab\r");
  EXPECT_EQ(KeyInput_CheckEnd(h), 1);
  Type(L"c");
  EXPECT_EQ(Text(h), "ab");  // no active handle any more
  KeyInput_Activate(h);
  Type(L"\x1B");
  EXPECT_EQ(KeyInput_CheckEnd(h), 2);

  const int keep = KeyInput_Create(8, false, false, false, false, false);
  KeyInput_Activate(keep);
  Type(L"\x1B");
  EXPECT_EQ(KeyInput_CheckEnd(keep), 0);
  Type(L"z");
  EXPECT_EQ(Text(keep), "z");

  EXPECT_EQ(KeyInput_Create(0, false, false, false, false, false), -1);
  ASSERT_EQ(KeyInput_Delete(h), 0);
  const int reused = KeyInput_Create(8, false, false, false, false, false);
  // The low 18 bits come back with the reused slot while the rest of the handle differs, so the
  // stale handle is refused.
  EXPECT_EQ(reused & 0x3FFFF, h & 0x3FFFF);
  EXPECT_NE(reused, h);
  EXPECT_EQ(KeyInput_CheckEnd(h), -1);
  EXPECT_EQ(KeyInput_Activate(h), -1);
  EXPECT_EQ(KeyInput_SetText("x", h), -1);
  EXPECT_EQ(KeyInput_Delete(h), -1);
}

}  // namespace
