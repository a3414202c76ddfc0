/*
 * Runs PrepareCommonEvents over short scripts and checks what it leaves in the command lists:
 * codes, jump indices and pointers to bound cells. The fixture gives each test sample databases
 * and a new variable store, and Prepare puts one script into the global CommonEvents as event 0.
 * The expected numbers are indices into that list, so a command added to a script shifts those
 * behind it. One test also runs a prepared list in an interpreter, and the last one sees a watch
 * directive switch the preparation off.
 */
#include <gtest/gtest.h>

#include "Support/EventScript.h"
#include "Support/GameDataSupport.h"
#include "Windows/Window.h"
#include "base/GameSettings.h"
#include "data/Database.h"
#include "events/CommandScan.h"
#include "events/CommonEventPreprocessor.h"
#include "events/Interpreter.h"
#include "events/Variables.h"
#include "messages/MessageTable.h"

using test_support::EventScript;

namespace {

// Gives the number by which a command names normal variable n; the pass binds V(0) to
// normalSets[0][0].
constexpr int32_t V(int n) { return Game_NormalBase + n; }

class Preprocessor : public ::testing::Test {
 protected:
  // The databases come first, because the store is built from SystemDatabase. The flag is reset
  // here since the watch test sets it to 1.
  void SetUp() override {
    RunSettings.TestPlayFlag = 0;
    test_support::InstallSampleDatabases();
    VariableStore = Game_VariableStore(SystemDatabase);
  }

  // The result refers into CommonEvents, which the next call fills anew, so read it before
  // preparing another script.
  static const Game_CommandList& Prepare(const EventScript& script) {
    CommonEvents.assign(1, Game_CommonEvent());
    CommonEvents[0].commands = script.Build();
    PrepareCommonEvents(VariableStore);
    return CommonEvents[0].commands;
  }

  static std::vector<int32_t> Codes(const Game_CommandList& commands) {
    std::vector<int32_t> codes;
    for (const Game_EventCommand& command : commands) codes.push_back(command.Code());
    return codes;
  }
};

// With TestPlayFlag at 0 the plain debug text turns into a comment and can join a run, while the
// MessageBox one stays and splits its neighbours.
TEST_F(Preprocessor, NoOpRunsCollapseAndDebugTextsGoQuiet) {
  EventScript s;
  s.Comment().Comment().Comment().Var(V(0), 1)
      .Comment().Var(V(0), 2)
      .Comment().Add({Game_CommandDebugText}, {"MessageBox:hi"}).Comment()
      .Add({Game_CommandDebugText}, {"trace"}).Comment().Var(V(1), 1);
  const Game_CommandList& c = Prepare(s);
  EXPECT_EQ(c[0].Code(), Game_PreparedNoOpRun);
  // The jump holds the index of the run's last command: comments 0 to 2 give 2, commands 8 to 10
  // give 10.
  EXPECT_EQ(c[0].jumps, std::vector<int32_t>{2});
  // A comment with no neighbour to join keeps its code.
  EXPECT_EQ(c[4].Code(), Game_CommandComment);
  EXPECT_EQ(c[7].Code(), Game_CommandDebugText);  // a box ends a run
  EXPECT_EQ(c[8].Code(), Game_PreparedNoOpRun);   // comment, quiet debug text, comment
  EXPECT_EQ(c[8].jumps, std::vector<int32_t>{10});
  EXPECT_EQ(c[9].Code(), Game_CommandComment);
}

// Indices run from Continue at 0 to the closing End at 8; the outer loop spans 1 to 7 and the
// counted one 3 to 5.
TEST_F(Preprocessor, LoopsGetTheirEndsAndStarts) {
  EventScript s;
  s.Continue().Loop().Continue().Repeat(3).Break().EndLoop().Break().EndLoop();
  const Game_CommandList& c = Prepare(s);
  EXPECT_EQ(Codes(c), (std::vector<int32_t>{Game_CommandContinue, Game_CommandLoop, Game_PreparedContinue,
                                             Game_PreparedCountedLoop, Game_PreparedBreak, Game_PreparedCountedLoopEnd,
                                             Game_PreparedBreak, Game_PreparedLoopEnd, Game_CommandEnd}));
  // This Continue stands outside both loops, so it stays unprepared.
  EXPECT_TRUE(c[0].jumps.empty());
  // Continue gets both the start and the end of its loop, Break just the end.
  EXPECT_EQ(c[2].jumps, (std::vector<int32_t>{1, 7}));
  EXPECT_EQ(c[3].jumps, std::vector<int32_t>{5});
  EXPECT_EQ(c[4].jumps, std::vector<int32_t>{5});
  EXPECT_EQ(c[5].jumps, std::vector<int32_t>{3});
  EXPECT_EQ(c[6].jumps, std::vector<int32_t>{7});
  EXPECT_EQ(c[7].jumps, std::vector<int32_t>{1});
}

TEST_F(Preprocessor, LabelJumpsRecordTheLoopsTheyLeaveAndEnter) {
  EventScript back;
  back.Label("a").Loop().Loop().Jump("a").EndLoop().EndLoop();
  // The second number is the label's index, the third the count of pairs that follow. Jumping out
  // of two loops gives 2 and two pairs of -1.
  EXPECT_EQ(Prepare(back)[3].jumps, (std::vector<int32_t>{1, 0, 2, -1, -1, -1, -1}));
  EventScript into;
  into.Jump("in").Repeat(4).Label("in").EndLoop().Loop().Label("x").EndLoop();
  // Entering one loop gives one pair, which ends in 0 for the counted loop here and in
  // Game_EndlessLoopCount for the endless one below.
  EXPECT_EQ(Prepare(into)[0].jumps, (std::vector<int32_t>{1, 2, 1, 0, 0}));
  EventScript intoEndless;
  intoEndless.Jump("in").Loop().Label("in").EndLoop();
  EXPECT_EQ(Prepare(intoEndless)[0].jumps, (std::vector<int32_t>{1, 2, 1, 0, Game_EndlessLoopCount}));
  EventScript missing;
  // The second jump gets no target either, although a label with the very same text follows it.
  missing.Jump("nowhere").Add({Game_CommandJump}, {"\\v[1]"}).Label("\\v[1]");
  EXPECT_TRUE(Prepare(missing)[0].jumps.empty());
  EXPECT_TRUE(CommonEvents[0].commands[1].jumps.empty());
}

TEST_F(Preprocessor, ConditionsVariablesAndDatabaseOperationsBind) {
  EventScript s;
  s.If({{V(0), 0, 5}}).Case(0).Var(V(1), 1).EndIf()
      .If({{V(0), 0, 1}, {V(0), 0, 2}, {V(0), 0, 3}, {V(0), 0, 4}, {V(0), 0, 5}}).Case(0).EndIf()
      .Var(V(2), V(0), 3, 1, 2)
      .Var(V(2), 7, 0, 4, 0)
      .Var(Game_SystemBase + 1, 1)
      .Database(Game_UserDatabase, 0, V(0), 1, V(3), 1);
  const Game_CommandList& c = Prepare(s);
  EXPECT_EQ(c[0].Code(), Game_PreparedCondition + 0);
  EXPECT_EQ(c[0].pointers[0], &VariableStore.normalSets[0][0]);
  // The pointer leads into the command's own ints and is good only while they stay where they are.
  EXPECT_EQ(c[0].pointers[1], &c[0].ints[3]);  // the literal itself
  // The case holds the index of its first body command, 2, and that of EndIf, 3.
  EXPECT_EQ(c[1].jumps, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(c[0].jumps[6], 1);
  EXPECT_EQ(c[0].jumps[10], 3);
  EXPECT_EQ(c[4].Code(), Game_CommandCondition);  // five conditions
  EXPECT_TRUE(c[4].jumps.empty());
  EXPECT_EQ(c[7].Code(), Game_PreparedVariable + 12);
  EXPECT_EQ(c[8].Code(), Game_PreparedVariable + 40);
  EXPECT_EQ(c[9].Code(), Game_CommandVariable);  // system values keep their side effects
  EXPECT_EQ(c[10].Code(), Game_PreparedDatabase);
  EXPECT_EQ(c[10].pointers[1], &VariableStore.normalSets[0][0]);

  // Preparing again gives the same lists.
  std::vector<Game_EventCommand> first = CommonEvents[0].commands;
  // This pass meets commands that are already prepared and works on them in place, hence the copy
  // taken before it.
  PrepareCommonEvents(VariableStore);
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(CommonEvents[0].commands[i].ints, first[i].ints) << i;
    EXPECT_EQ(CommonEvents[0].commands[i].jumps, first[i].jumps) << i;
  }
}

TEST_F(Preprocessor, BoundCellsStayValidWhenADatabaseTypeGrows) {
  // The number packs type 0, record 2 and item 1, the same cell that ReadInt(0, 2, 1) reads at the
  // end.
  const int32_t cell = Game_UserDatabaseBase * 1000000 + 2 * 100 + 1;  // HP of hero 2
  EventScript s;
  s.Var(cell, 5, 0, 1);
  Prepare(s);
  ASSERT_EQ(CommonEvents[0].commands[0].Code(), Game_PreparedVariable + 10);
  // Growing to 5000 records comes after the binding, and nothing is prepared again. The addition
  // must still land in the live cell: 21 + 5.
  UserDatabase.EnsureDataCount(0, 5000);
  Game_Interpreter interpreter;
  StartInterpreter(interpreter, CommonEvents[0].commands, -1, 0);
  EventFrame.Start();
  RunInterpreter(interpreter);
  EXPECT_EQ(UserDatabase.ReadInt(0, 2, 1), 21 + 5);
}

TEST_F(Preprocessor, AWatchDirectiveInTestPlayLeavesEverythingAsLoaded) {
  RunSettings.TestPlayFlag = 1;
  EventScript s;
  // The directive is the last command, yet it must also keep the commands before it unprepared, in
  // both events.
  s.Comment().Comment().Var(V(1), 1).Add({Game_CommandDebugText}, {"ValWatch:2000001"});
  CommonEvents.assign(2, Game_CommonEvent());
  CommonEvents[0].commands = s.Build();
  CommonEvents[1].commands = s.Build();
  PrepareCommonEvents(VariableStore);
  // The title says why the events run unprepared.
  EXPECT_STREQ(WindowState.settings.title, GetMessageTextW(L"* ValWatch機能が使われているためコモンイベント高速化「オフ」で起動します。"));
  for (const Game_CommonEvent& event : CommonEvents) {
    EXPECT_EQ(event.commands[0].Code(), Game_CommandComment);
    EXPECT_EQ(event.commands[2].Code(), Game_CommandVariable);
    EXPECT_TRUE(event.commands[2].pointers.empty());
  }
}

}  // namespace
