#include <gtest/gtest.h>

#include "data/DataErrors.h"
#include "messages/MessageTable.h"
#include "presentation/TextCodes.h"
#include "startup/GameSettings.h"

namespace {

std::string Bytes(std::initializer_list<int> bytes) {
  std::string text;
  for (int b : bytes) text += static_cast<char>(b);
  return text;
}

TEST(TextCodesTest, DisplayCodesBecomeEscapeSequences) {
  UiLanguage = 0;
  RunSettings = Game_RunSettings();
  struct Case {
    std::string source, stored;
    std::vector<std::string> errors = {};
  } cases[] = {
      {"\\c[2]", Bytes({1, 6, 2, 14, 14, 16, 1})},
      {"\\f[24]", Bytes({1, 5, 3, 14, 38, 1})},
      {"\\i[12]", Bytes({1, 5, 22, 14, 14, 26})},
      {"\\E", Bytes({1, 2, 5})},
      {"<C>", Bytes({1, 2, 20})},
      {"<X>", "<X>"},
      {"\\-[-5]", Bytes({1, 3, 7, 115})},
      {"\\sp[0]", Bytes({1, 6, 12, 29, 77, 77, 1})},
      {"\\mx[10]", Bytes({1, 5, 24, 92, 32, 1})},
      {"\\\\v[1]", Bytes({1, 2, 1}) + "v[1]"},
      {"\\x", Bytes({1, 2, 1}) + "x"},
      {"a\\", "a" + Bytes({1, 2, 1})},
      {"\\cz\\v0[", "\\cz\\v0["},
      {"\\v[1]\\s[2]", "\\v[1]\\s[2]"},
      {"a\r\nb", "a\nb"},
      {"\\c[12000]", Bytes({1, 6, 2, 16, 42, 29, 1}),
       {"エラー：\\cの[]内は9999以下までしか受け付けません\n指定色 > 12000"}},
      {"\\c[-5]", Bytes({1, 6, 2, 14, 14, 14, 1})},
      {"\\c[5", Bytes({1, 6, 2, 14, 14, 19, 1}) + "[5", {"エラー：\\cの「]」が見つかりません"}},
      {"\\font[-14]x", Bytes({1, 4, 17, 14, 1}) + "x", {"エラー：\\fontの[ ]内の値が0～3の範囲を超えています"}},
      {"\\f[1]\\f[5000]", Bytes({1, 5, 3, 14, 16, 1, 1, 5, 3, 29, 53, 1})},
      {"\\space[-5000]\\cE[-1]", Bytes({1, 4, 18, 14, 14, 1, 5, 33, 14, 14, 14})},
      {"\\img[a.png]\\r[x,y]\\.\\!\\^",
       Bytes({1, 2, 23}) + "a.png]" + Bytes({1, 2, 9}) + "x,y]" + Bytes({1, 2, 14, 1, 2, 15, 1, 2, 16})},
      // An escape sequence already there is kept whole, even a damaged one.
      {Bytes({1, 6, 2, 14, 14, 16, 1}) + "\\E", Bytes({1, 6, 2, 14, 14, 16, 1, 1, 2, 5})},
      {Bytes({1, 90, 92}) + "\\E", Bytes({1, 90, 92}) + "\\E"},
  };
  for (const Case& c : cases) {
    DataErrorTexts.clear();
    EXPECT_EQ(ConvertDisplayCodes(c.source), c.stored) << c.source;
    EXPECT_EQ(DataErrorTexts, c.errors) << c.source;
  }
}

}  // namespace
