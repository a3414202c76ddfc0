// Stored escape sequences: the upgrade of old two-byte heads and the way
// back to source codes.
#include <gtest/gtest.h>

#include "base/TextCodeUpgrade.h"
#include "presentation/StoredTextCodes.h"
#include "presentation/TextCodes.h"

namespace {

std::string Bytes(std::initializer_list<int> bytes) {
  std::string text;
  for (int b : bytes) text += static_cast<char>(b);
  return text;
}

TEST(StoredTextCodesTest, OldHeadsGainTheirLength) {
  struct Case {
    std::string old, upgraded;
  } cases[] = {
      {"plain\x02\x03text", "plain\x02\x03text"},
      // The payload is skipped, so the next head is found again.
      {Bytes({1, 2, 14, 14, 16, 1}) + "a" + Bytes({1, 5}), Bytes({1, 6, 2, 14, 14, 16, 1}) + "a" + Bytes({1, 2, 5})},
      {Bytes({1, 8, 1, 5}), Bytes({1, 8, 1, 2, 5})},
      {Bytes({1, 31}) + "x", Bytes({1, 2, 1}) + "x"},
      {Bytes({1, 22, 14, 14, 26}), Bytes({1, 5, 22, 14, 14, 26})},
      {Bytes({1, 7, 115, 1, 17, 15, 1}), Bytes({1, 3, 7, 115, 1, 4, 17, 15, 1})},
      {Bytes({1}), Bytes({1})},
  };
  for (const Case& c : cases) EXPECT_EQ(UpgradeStoredTextCodes(c.old), c.upgraded) << c.old;
}

TEST(StoredTextCodesTest, RestoreGivesSourceCodesBack) {
  const std::string colour = Bytes({1, 6, 2, 14, 14, 16, 1});
  struct Case {
    std::string stored, restored;
  } cases[] = {
      {ParseTextCodes("\\E\\c[2]ab<R>", 0, 0, 0), "\\E" + colour + "ab<R>"},
      {ParseTextCodes("a\\i[12]b\\f[30]c\\ax[4]", 0, 0, 0), "abc"},
      {ParseTextCodes("\\\\", 0, 0, 0), "\\"},
      {ParseTextCodes("\\r[base,ruby]\\img[a.png]\\imgS[b.png]", 0, 0, 0), "\\r[base,ruby]\\img[a.png]\\imgS[b.png]"},
      {ParseTextCodes("\\N\\<\\.\\!\\^<L><C>\\A+\\A-\\>\\sh+\\sh-", 0, 0, 0), "\\N\\<\\.\\!\\^<L><C>\\A+\\A-\\>\\sh+\\sh-"},
      {ParseTextCodes("\\-[3]\\font[1]\\space[2]\\sp[9]", 0, 0, 0), ParseTextCodes("\\-[3]\\font[1]\\space[2]\\sp[9]", 0, 0, 0)},
      // Damaged data: an unknown plain code goes, and so does a cut icon.
      {Bytes({1, 2, 99}) + "x" + Bytes({1, 5, 22, 14}), "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(RestoreTextCodes(c.stored), c.restored) << c.restored;
}

}  // namespace
