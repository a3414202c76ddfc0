#include <gtest/gtest.h>

#include "Support/GameDataSupport.h"
#include "base/EventLocation.h"
#include "data/DataErrors.h"
#include "data/Database.h"
#include "data/MapState.h"
#include "events/Interpreter.h"
#include "events/Variables.h"
#include "messages/MessageTable.h"
#include "startup/ErrorWindow.h"

namespace {

class Variables : public ::testing::Test {
 protected:
  void SetUp() override {
    UiLanguage = 0;
    test_support::InstallSampleDatabases();
    VariableStore = Game_VariableStore(SystemDatabase);
    DataErrorTexts.clear();
  }
};

// Every range edge of the id scheme: whether it is a number, whether it has a
// bindable slot, and whether a write and read back round-trip without error.
TEST_F(Variables, TheIdSchemeAtEveryRangeEdge) {
  const struct {
    int32_t id;
    bool integer;
    bool bindable;
    bool stores;
  } cases[] = {
      {999999, true, false, false},     // a literal, not a variable
      {1000000, true, false, true},     // map event 0, self 0
      {1099999, true, false, true},     // map event 9999, self 9
      {1500000, true, false, false},    // old common self ids
      {1600000, true, false, false},
      {1999999, true, false, false},    // nothing
      {2000000, true, true, true},      // normal 0
      {2009999, true, true, true},      // normal 9999, the last of 10,000
      {2010000, true, false, false},    // past the normal variables
      {2099999, true, false, false},
      {2100000, true, false, false},    // spare set 1 has no names: no room
      {2999999, true, false, false},
      {3000000, false, false, false},   // string variables
      {3999999, false, false, false},
      {9000000, true, false, true},     // system variable 0
      {9899999, true, false, false},    // beyond the system variables
      {9900000, false, false, false},   // system strings
      {15000000, true, true, true},     // common event 0, self 0
      {15000004, true, true, true},
      {15000005, false, false, false},  // texts 5-9
      {15000009, false, false, false},
      {15000010, true, true, true},
      {15000099, true, true, true},
      {1000000001, true, true, true},   // user DB 0/0 item 1 (HP)
      {1000000000, false, false, false},  // item 0 is a text (name)
      {1000000301, true, true, true},
      {1100000000, true, true, true},   // variable DB 0/0 gold
      {1100000001, false, false, false},
      {1301000101, true, true, true},   // system DB BGM 1 volume
      {1301000100, false, false, false},  // its file name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(IsIntegerVariableId(c.id), c.integer);
    EXPECT_EQ(GetVariablePointer(c.id) != nullptr, c.bindable);
    if (c.integer && c.id >= Game_VariableIdFirst) {
      DataErrorTexts.clear();
      SetIntegerVariable(VariableStore, c.id, 4321);
      EXPECT_EQ(GetIntegerVariable(VariableStore, c.id) == 4321, c.stores);
      EXPECT_EQ(DataErrorTexts.empty(), c.stores);
    }
    if (int32_t* slot = GetVariablePointer(c.id)) {
      *slot = 77;
      EXPECT_EQ(GetIntegerVariable(VariableStore, c.id), 77);
    }
  }
}

TEST_F(Variables, ErrorsNameWhatIsWrong) {
  const struct {
    int32_t id;
    const char* text;
  } cases[] = {
      {2010000, "エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを10001個に増やしてください\n格納先 2010000"},
      {2300004, "エラー：以下の変数の保存領域が確保されていません、予備変数3のサイズを5個に増やしてください\n格納先 2300004"},
      {1550000, "格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません"},
      {5000000, "「変数」呼び出し時の呼び出しIDが不適切です => ID 5000000"},
      {15000007, "整数をコモンセルフの文字列域に代入しようとしました"},
  };
  for (const auto& c : cases) {
    DataErrorTexts.clear();
    SetIntegerVariable(VariableStore, c.id, 1);
    ASSERT_EQ(DataErrorTexts.size(), 1u) << c.id;
    EXPECT_EQ(DataErrorTexts[0], c.text);
  }
}

TEST_F(Variables, TextsAndTheMapSelector) {
  EXPECT_TRUE(SetStringVariable(3000004, "名前"));
  EXPECT_EQ(GetStringVariable(VariableStore, 3000004), "名前");
  EXPECT_TRUE(SetStringVariable(15000306, "self"));
  EXPECT_EQ(GetStringVariable(VariableStore, 15000306), "self");
  EXPECT_EQ(VariableStore.commonSelfVariables[3].texts[1], "self");
  EXPECT_TRUE(SetStringVariable(1000000200, "勇者"));
  EXPECT_EQ(ReadDatabaseString(UserDatabase, 0, 2, 0), "勇者");
  EXPECT_EQ(GetStringVariable(VariableStore, 2000000), "<<ERROR>>");
  EXPECT_FALSE(SetStringVariable(1000000201, "x"));
  EXPECT_EQ(DataErrorTexts.back(), "ユーザDBの「変数」を格納すべき場所に「文字列」を代入しようとしました");

  // The selector names another map for one access only.
  SetIntegerVariable(VariableStore, 1000053, 8, 4);
  VariableStore.mapSelector = 9;
  SetIntegerVariable(VariableStore, 1000053, 1, 4);
  EXPECT_EQ(VariableStore.mapSelector, -1);
  EXPECT_EQ(GetIntegerVariable(VariableStore, 1000053, 0, 4), 8);
  EXPECT_EQ((VariableStore.mapSelfVariables[{9, 5}][3]), 1);
}

TEST_F(Variables, SystemValuesApplyTheirEffects) {
  SetIntegerVariable(VariableStore, Game_SystemBase + 2, -40);
  EXPECT_EQ(MapState.masterBgmVolume, 0);
  SetIntegerVariable(VariableStore, Game_SystemBase + 2, 70);
  SetIntegerVariable(VariableStore, Game_SystemBase + 2, -1);  // re-applies, keeps 70
  EXPECT_EQ(MapState.masterBgmVolume, 70);
  EXPECT_EQ(GetIntegerVariable(VariableStore, Game_SystemBase + 2), 70);
  MapState.playSeconds = 123;
  EXPECT_EQ(GetIntegerVariable(VariableStore, Game_SystemBase + 13), 123);

  // The trace of the running events and the last error are read live, and
  // a written value does not stick.
  Game_Interpreter caller, called;
  caller.mapEventId = 3;
  caller.line = 5;
  called.commonEventId = 12;
  called.line = 2;
  called.parent = &caller;
  EventFrame.runningInterpreter = &called;
  LastErrorText = "bad thing";
  SetStringVariable(Game_SystemStringBase + 56, "other");
  EXPECT_EQ(GetStringVariable(VariableStore, Game_SystemStringBase + 55), BuildEventTraceText(&called, false));
  EXPECT_NE(GetStringVariable(VariableStore, Game_SystemStringBase + 55), "");
  EXPECT_EQ(GetStringVariable(VariableStore, Game_SystemStringBase + 56), "bad thing");
  EventFrame.runningInterpreter = nullptr;
  LastErrorText.clear();
}

}  // namespace
