/*
 * Runs source texts through ParseTextCodes and compares both the stored bytes and the messages
 * gathered in DataErrorTexts. One test covers display codes, which become escape sequences, the
 * other codes replaced by values, then the at-line and the message frame. The parser takes its
 * values from global stores, so these are filled before the cases run.
 */
#include <gtest/gtest.h>

#include "data/DataErrors.h"
#include "data/Database.h"
#include "messages/MessageTable.h"
#include "events/VariableStore.h"
#include "events/Variables.h"
#include "presentation/TextCodes.h"
#include "base/GameSettings.h"

namespace {

std::string Bytes(std::initializer_list<int> bytes) {
  std::string text;
  for (int b : bytes) text += static_cast<char>(b);
  return text;
}

// The second byte of a sequence counts itself and what follows: \E is 1, 2, 5, and \c[2] has 6
// bytes after its leading 1. The last case claims 90 bytes, more than the text has, so the rest,
// \E included, stays as it is. \c[12000] reports an error and still stores a sequence; \c[-5]
// stores one without an error.
TEST(TextCodesTest, DisplayCodesBecomeEscapeSequences) {
  UiLanguage = 0;
  RunSettings = Game_RunSettings();
  VariableStore = Game_VariableStore();
  SetIntegerVariable(VariableStore, Game_NormalBase + 1, 7);
  SetStringVariable(VariableStore, Game_StringBase + 2, "two");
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
      {"\\v[1]\\s[2]", "7two"},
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
    // The list is global and grows across calls, so one case's message would otherwise fail the
    // next, which may expect none.
    DataErrorTexts.clear();
    EXPECT_EQ(ParseTextCodes(c.source, 0, 0, 0), c.stored) << c.source;
    EXPECT_EQ(DataErrorTexts, c.errors) << c.source;
  }
}

TEST(TextCodesTest, ValueCodesAndOptions) {
  UiLanguage = 0;
  RunSettings = Game_RunSettings();
  VariableStore = Game_VariableStore();
  SetIntegerVariable(VariableStore, Game_NormalBase + 1, 7);
  // For \v[\v[1]] the inner code is resolved first: variable 1 holds 7, so the outer code reads
  // variable 7 and gives 42.
  SetIntegerVariable(VariableStore, Game_NormalBase + 7, 42);
  SetIntegerVariable(VariableStore, Game_NormalBase + 5, -3);
  SetIntegerVariable(VariableStore, Game_NormalBase + 2 * Game_SetSpan + 4, 11);
  SetIntegerVariable(VariableStore, Game_SystemBase + 3, 99);
  SetStringVariable(VariableStore, Game_StringBase + 2, "\\c[1]");
  SetStringVariable(VariableStore, Game_SystemStringBase + 1, "sys");
  UserDatabase = Game_Database(Game_UserDatabase);
  UserDatabase.types.resize(2);
  Game_DatabaseType& items = UserDatabase.types[1];
  items.name = "Items";
  items.items.assign(2, Game_DatabaseItem());
  items.items[0].valueKind = 1;
  Game_DatabaseData sword = items.NewData();
  sword.name = "\\v[1]";
  sword.texts[0] = "Sword";
  sword.values[1] = 7;
  items.data.push_back(sword);
  struct Case {
    std::string source, stored;
    bool variablesOnly = false;
    std::vector<std::string> errors = {};
  } cases[] = {
      {"\\v[1]/\\v[5]", "7/-3"},
      {"\\v[\\v[1]]", "42"},
      {"\\sys[3]\\sysS[1]", "99sys"},
      // Inserted text is not converted again.
      {"\\s[2]", "\\c[1]"},
      {"\\v[[1]", "\\v[[1]"},
      {"\\v[5", "-3[5", false, {"エラー：\\v[の「]」が見つかりません"}},
      {"\\sys[1", "0ys[1", false, {"エラー：\\sysの「]」が見つかりません"}},
      {"\\c[2]\\v[1]\r\n", Bytes({1, 6, 2, 14, 14, 16, 1}) + "7\n"},
      {"\\c[2]\\v[1]\r\n\\\\", "\\c[2]7\r\n\\\\", true},
      {"\\pic[3]", "<<NotFound>>"},
      {"\\pic[3]", "\\pic[3]", true},
      {"\\az\\A+", "\\az" + Bytes({1, 2, 26})},
      {"\\udb[1]|\\udb[1:0]|\\udb[1:0:1]|\\udb[1:0:0]", "Items|7|7|Sword"},
      // Separators count only inside the brackets; a data name is scanned again.
      {"\\udb[1:0] at 10:30", "7 at 10:30"},
      {"\\udb[1:0", "\\udb[1:0", false, {"エラー：\\?dbの「]」が見つかりません"}},
  };
  for (const Case& c : cases) {
    DataErrorTexts.clear();
    // With variablesOnly, \v[1] still becomes 7, but \c[2], the doubled backslash, \pic[3] and
    // even the carriage return stay as written.
    EXPECT_EQ(ParseTextCodes(c.source, 0, 0, 0, c.variablesOnly), c.stored) << c.source;
    EXPECT_EQ(DataErrorTexts, c.errors) << c.source;
  }
  // The at-line and the message frame.
  const std::string prefix = "<", suffix = ">";
  // The at-line is cut off before the frame is put on, so "<" lands before "Hi"; its number goes
  // to the first system variable.
  EXPECT_EQ(ParseTextCodes("@12\nHi \\v[1]", 0, 0, 0, false, true, &prefix, &suffix, true), "<Hi 7>");
  EXPECT_EQ(GetIntegerVariable(VariableStore, Game_SystemBase), 12);
  // An at-line without digits stores 0, so the 12 from the call before does not linger.
  EXPECT_EQ(ParseTextCodes("@abc\nx", 0, 0, 0, false, true, &prefix, &suffix, true), "<x>");
  EXPECT_EQ(GetIntegerVariable(VariableStore, Game_SystemBase), 0);
  EXPECT_EQ(ParseTextCodes("@5", 0, 0, 0, false, true, &prefix, &suffix, true), "<>");
  DataErrorTexts.clear();
  // The number is too large for 32 bits: that gives one error, yet the line is still removed. The
  // frame is off here, so null prefix and suffix are passed.
  EXPECT_EQ(ParseTextCodes("@12345678901\nx", 0, 0, 0, false, false, nullptr, nullptr, true), "x");
  EXPECT_EQ(DataErrorTexts.size(), 1u);
}

}  // namespace
