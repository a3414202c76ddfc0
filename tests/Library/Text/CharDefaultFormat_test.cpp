// Runs alone in its process: the current formats start unset.
#include <gtest/gtest.h>
#include <windows.h>

#include "Core/BaseFunc.h"
#include "Text/Char.h"

TEST(CharCodeDefaults, ChosenFromTheOemCodePageAtFirstUseThenKept) {
  ASSERT_EQ(BaseFunc_IsCharCodeFormatSet(), 0);
  EXPECT_EQ(BaseFunc_StrLen("abc"), 3);

  struct Choice {
    UINT oem;
    CharCodeFormat narrow;
    int charSet;
  } choices[] = {{936, 936, 4}, {949, 949, 2}, {950, 950, 3}, {1252, 1252, 5}, {32764, 32764, 6}};
  Choice expected = {GetOEMCP(), 932, 1};  // 437 under an English locale
  for (const Choice& c : choices)
    if (c.oem == expected.oem) expected = c;
  EXPECT_EQ(CharCode_GetNarrowFormat(), expected.narrow) << "OEM code page " << expected.oem;
  EXPECT_EQ(BaseFunc_IsCharCodeFormatSet(), expected.charSet);
  EXPECT_EQ(CharCode_GetWideFormat(), 1200);

  EXPECT_EQ(BaseFunc_SetCharCodeFormat(65001), 0);
  EXPECT_EQ(CharCode_SetDefaultFormat(), 0);
  EXPECT_EQ(CharCode_GetNarrowFormat(), 65001);
  EXPECT_EQ(BaseFunc_IsCharCodeFormatSet(), 7);
  EXPECT_EQ(BaseFunc_StrLen("\xE3\x81\x82"), 3);

  // Other formats are stored unchecked and keep the character set.
  BaseFunc_SetCharCodeFormat(32765);
  EXPECT_EQ(CharCode_GetNarrowFormat(), 32765);
  EXPECT_EQ(BaseFunc_IsCharCodeFormatSet(), 7);
}
