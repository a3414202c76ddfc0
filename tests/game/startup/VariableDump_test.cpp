// The test-play variable dump of a small game's System database: every
// section's texts with the variables' values and the database's names, the
// columns and pages of a 640 x 480 window, and the dump drawn over a
// software screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/FontTestSupport.h"
#include "Support/GameDataSupport.h"
#include "data/Database.h"
#include "events/Interpreter.h"
#include "events/Variables.h"
#include "messages/MessageTable.h"
#include "startup/VariableDump.h"

namespace {

using test_support::MakeType;

// Types 4 (string names), 5 (system strings), 6 (system values) and 14
// (normal variables) with the given numbers of records; the rest empty.
void InstallNames(int normal, int strings, int systemValues, int systemStrings) {
  SystemDatabase = Game_Database(Game_SystemDatabase);
  SystemDatabase.types.resize(15);
  SystemDatabase.types[14] = MakeType("Var", {{"v", 0}}, normal);
  SystemDatabase.types[4] = MakeType("Str", {{"s", 1}}, strings);
  SystemDatabase.types[6] = MakeType("Sys", {{"v", 0}}, systemValues);
  SystemDatabase.types[5] = MakeType("SysStr", {{"s", 1}}, systemStrings);
  BuildDatabaseNameIndex();
  VariableStore = Game_VariableStore(SystemDatabase);
}

struct Expected {
  int x, y;
  bool header;
  const char* text;
};

void ExpectTexts(const std::vector<Game_ScreenText>& texts, const std::vector<Expected>& expected) {
  ASSERT_EQ(texts.size(), expected.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i].text, expected[i].text) << i;
    EXPECT_EQ(texts[i].x, expected[i].x) << expected[i].text;
    EXPECT_EQ(texts[i].y, expected[i].y) << expected[i].text;
    EXPECT_EQ(texts[i].blue, expected[i].header ? 111 : 255) << expected[i].text;
  }
}

class VariableDump : public ::testing::Test {
 protected:
  void SetUp() override {
    UiLanguage = 0;
    ClearInterpreterState(CommonEventInterpreter);
  }
  void TearDown() override { UiLanguage = 0; }
};

TEST_F(VariableDump, SectionsShowValuesAndNames) {
  InstallNames(3, 2, 2, 1);
  SystemDatabase.types[14].data[0].name = "Coins";
  SystemDatabase.types[4].data[0].name = "Hero";
  BuildDatabaseNameIndex();
  SetIntegerVariable(VariableStore, Game_NormalBase, 42);
  SetIntegerVariable(VariableStore, Game_NormalBase + 2, -7);
  SetStringVariable(VariableStore, Game_StringBase, "Alice");
  SetStringVariable(VariableStore, Game_StringBase + 1, std::string(40, 'x'));
  VariableStore.systemVariables[1] = 123456;
  VariableStore.systemStrings[0] = "a system text";
  CommonEventInterpreter.mapEventId = 3, CommonEventInterpreter.commonEventId = 12, CommonEventInterpreter.line = 7;

  const std::vector<Game_DumpPage> pages = LayoutVariableDump(640, 480, 1);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].entriesBefore, 0);
  EXPECT_EQ(pages[0].entriesDrawn, 8);
  // The scroll bar's whole counts each empty type as -1 (the nine spare sets).
  EXPECT_EQ(VariableDumpEntryCount(), 8 - 9);
  const std::string cut(32, 'x');
  ExpectTexts(pages[0].texts, {
                                  {0, 0, false, "Ev3 CommonEv12 7行"},
                                  {0, 10, true, "■通常変数-----"},
                                  {0, 20, false, "■V0-00:   42(Coins)"},
                                  {0, 30, false, "■V0-01:    0(Var1)"},
                                  {0, 40, false, "■V0-02:   -7(Var2)"},
                                  {0, 50, true, "■文字列変数---"},
                                  {0, 60, false, "●S00:Alice(Hero)"},
                                  {0, 70, false, ("●S01:" + cut + "(Str1)").c_str()},
                                  {0, 80, true, "■ｼｽﾃﾑ変数-----"},
                                  {0, 90, false, "★Sys00:    0(Sys0)"},
                                  {0, 100, false, "★Sys01:123456(Sys1)"},
                                  {0, 110, true, "■ｼｽﾃﾑ文字列(読み取り専用)---"},
                                  {0, 120, false, "※SysS00:a system text(SysStr0)"},
                              });
  UiLanguage = 1;
  const std::vector<Game_DumpPage> english = LayoutVariableDump(640, 480, 1);
  EXPECT_EQ(english[0].texts[0].text, "Ev3 CommonEv12 7Line");
  EXPECT_EQ(english[0].texts[2].text, "* V0-00:   42(Coins)");
  EXPECT_EQ(english[0].texts[12].text, "* SysS00:a system text(SysStr0)");
}

TEST_F(VariableDump, ColumnsAndPagesOfAWindow) {
  InstallNames(120, 60, 3, 0);
  const std::vector<Game_DumpPage> pages = LayoutVariableDump(640, 480, 1);
  ASSERT_EQ(pages.size(), 3u);
  // Two columns of 46 lines, the first below the two headers.
  const std::vector<Game_ScreenText>& first = pages[0].texts;
  ASSERT_EQ(first.size(), 92u);
  EXPECT_EQ(first[2].y, 20);
  EXPECT_EQ(first[45].y, 450);
  EXPECT_EQ(first[46].x, 320);
  EXPECT_EQ(first[46].y, 0);
  EXPECT_EQ(first[91].y, 450);
  EXPECT_EQ(pages[0].entriesDrawn, 90);
  // The normal variables go on over the page just shown.
  EXPECT_EQ(pages[1].entriesBefore, 90);
  EXPECT_FALSE(pages[1].overBackdrop);
  EXPECT_EQ(pages[1].texts[0].text, "■V0-90:    0(Var90)");
  EXPECT_EQ(pages[1].texts[0].y, 0);
  // The string header at y 300; the system header fits at the column's foot,
  // its first entry starts the third page, over the backdrop.
  EXPECT_EQ(pages[1].texts[30].text, "■文字列変数---");
  EXPECT_EQ(pages[1].texts[30].y, 300);
  EXPECT_EQ(pages[1].texts.back().text, "■ｼｽﾃﾑ変数-----");
  EXPECT_EQ(pages[1].texts.back().x, 320);
  EXPECT_EQ(pages[1].texts.back().y, 450);
  EXPECT_EQ(pages[1].entriesDrawn, 180);
  EXPECT_TRUE(pages[2].overBackdrop);
  EXPECT_EQ(pages[2].texts[0].text, "★Sys00:    0(Sys0)");
  EXPECT_EQ(pages[2].entriesDrawn, 183);
  // Empty types count -1 each: 120 + 60 + 3 - 1 (type 5) - 9 (sets 1-9).
  EXPECT_EQ(VariableDumpEntryCount(), 173);

  // A wider window holds more columns.
  EXPECT_EQ(LayoutVariableDump(1280, 720, 1).size(), 1u);
}

}  // namespace
