/*
 * Runs built event scripts and checks how the interpreter moves through them: branches, loops,
 * labels, calls, database operations, waits, and the limits on call depth and steps per frame.
 * Most scripts count in variables along each path, so the Outcome tells which lines ran and how
 * often. The message test drives an interpreter by hand, because it has to play the window that
 * stores the choice and ends the wait.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "Support/EventRun.h"
#include "Support/EventScript.h"
#include "Support/GameDataSupport.h"
#include "Support/TestSupport.h"
#include "base/GameSettings.h"
#include "data/DataErrors.h"
#include "data/DebugText.h"
#include "events/CommonEventPreprocessor.h"
#include "events/EventCommands.h"
#include "events/Interpreter.h"
#include "events/Variables.h"
#include "messages/MessageTable.h"
#include "presentation/MessageQueue.h"

using test_support::Condition;
using test_support::EventScript;

namespace {

using test_support::Outcome;
using test_support::V;

class Interpreter : public test_support::EventRunTest {};

TEST_F(Interpreter, ConditionsWithSeveralCasesAndElse) {
  EventScript s;
  // Operator 0 is greater than, 2 equal and 4 less than. An input of 10 is not greater than 10 and
  // fits no other case, so it takes the else part.
  s.If({{V(0), 0, 10}, {V(0), 2, 5}, {V(0), 4, -3}})
      .Case(0).Var(V(1), 1)
      .Case(1).Var(V(1), 2).Var(V(2), 7)
      .Case(2).Var(V(1), 4)
      .Else().Var(V(1), 3)
      .EndIf()
      .Var(V(3), V(1), 100, 0, 0);
  const struct {
    int32_t input, branch;
  } cases[] = {{20, 1}, {5, 2}, {-8, 4}, {0, 3}, {10, 3}};
  for (const auto& c : cases) {
    Outcome outcome = RunBoth({s.Build()}, {{0, c.input}});
    EXPECT_EQ(outcome.variables[1], c.branch) << c.input;
    // The line after the branch end runs whichever case was taken, so v3 shows that all paths join
    // again.
    EXPECT_EQ(outcome.variables[3], c.branch + 100);
    EXPECT_EQ(outcome.variables[2], c.branch == 2 ? 7 : 0);
  }
  // A single condition without else, operators of every kind.
  for (int op = 0; op <= 5; ++op) {
    EventScript one;
    one.If({{V(0), op, 4}}).Case(0).Var(V(1), 1).EndIf().Var(V(2), 9);
    for (int32_t input : {3, 4, 5}) {
      Outcome outcome = RunBoth({one.Build()}, {{0, input}});
      // The expected branch comes from CompareValues, so the command and that function must agree
      // below, at and above 4.
      EXPECT_EQ(outcome.variables[1], CompareValues(op, input, 4) ? 1 : 0) << op << " " << input;
      EXPECT_EQ(outcome.variables[2], 9);
    }
  }
}

TEST_F(Interpreter, CountedAndEndlessLoopsWithBreakAndContinue) {
  EventScript s;
  // A count of zero or less skips the body. The endless loop leaves at v2 = 7. The loop of six
  // skips its last line in passes 2 and 4, so v4 ends at 6 - 2 = 4, and the nested loops run 2 x 3
  // = 6 times.
  s.Repeat(V(0)).Var(V(1), 1, 0, 1).EndLoop()
      .Loop().Var(V(2), 1, 0, 1).If({{V(2), 1, 7}}).Case(0).Break().EndIf().EndLoop()
      .Repeat(6).Var(V(3), 1, 0, 1).If({{V(3), 2, 2}, {V(3), 2, 4}}).Case(0).Continue().Case(1).Continue().EndIf()
      .Var(V(4), 1, 0, 1).EndLoop()
      .Repeat(2).Repeat(3).Var(V(5), 1, 0, 1).EndLoop().EndLoop();
  for (int32_t count : {3, 0, -2}) {
    Outcome outcome = RunBoth({s.Build()}, {{0, count}});
    EXPECT_EQ(outcome.variables[1], count > 0 ? count : 0);
    EXPECT_EQ(outcome.variables[2], 7);
    EXPECT_EQ(outcome.variables[3], 6);
    EXPECT_EQ(outcome.variables[4], 4);
    EXPECT_EQ(outcome.variables[5], 6);
    EXPECT_TRUE(outcome.errors.empty());
  }
}

TEST_F(Interpreter, LabelJumpsOutOfTwoLoopsAndBack) {
  EventScript s;
  // The first round counts v1 to 4, jumps to "out", sets v2 to 1 and goes back to "top". The
  // second enters both loops anew, counts v1 to 9 and jumps to "done", past the line that raises
  // v2. So v9 is 2 and v2 stays 1.
  s.Label("top").Var(V(9), 1, 0, 1)
      .Loop().Loop().Var(V(1), 1, 0, 1).If({{V(1), 2, 4}, {V(1), 2, 9}}).Case(0).Jump("out").Case(1).Jump("done")
      .EndIf().EndLoop().EndLoop()
      .Label("out").Var(V(2), 1, 0, 1)
      .If({{V(2), 4, 2}}).Case(0).Jump("top").EndIf()
      .Label("done");
  Outcome outcome = RunBoth({s.Build()});
  EXPECT_EQ(outcome.variables[1], 9);
  EXPECT_EQ(outcome.variables[2], 1);
  EXPECT_EQ(outcome.variables[9], 2);
}

TEST_F(Interpreter, CallsReturnValuesAndTheDepthLimit) {
  EventScript main;
  // Event 1 gets 21 and v5 = 3 and returns 21 x 2 + 3 = 45. Event 7 does not exist, as the run has
  // events 0 to 2.
  main.Call(1, {21, V(5)}, V(1)).Call(2).Call(7);
  EventScript twice;
  // cself 10 = argument 0 x 2 + argument 1.
  twice.Var(Game_CommonSelfBase + 100 + 10, Game_CommonSelfBase + 100 + 0, 2, 0, 2)
      .Var(Game_CommonSelfBase + 100 + 10, Game_CommonSelfBase + 100 + 1, 0, 1);
  EventScript recursive;
  recursive.Var(V(2), 1, 0, 1).Call(2);
  Outcome outcome = RunBoth({main.Build(), twice.Build(), recursive.Build()}, {{5, 3}});
  EXPECT_EQ(outcome.variables[1], 45);
  // Levels 1 to 500 ran; the call from level 500 was refused.
  EXPECT_EQ(outcome.variables[2], Game_MaxCallDepth);
  // The second error shows that a refused call ends only that call: all 500 levels return and main
  // still reaches its last line.
  ASSERT_EQ(outcome.errors.size(), 2u);
  EXPECT_EQ(outcome.errors[0],
            "【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。\nコモンイベント 2 [CE2]");
  EXPECT_EQ(outcome.errors[1], "存在しないコモンEv7を呼び出そうとしました");
  EXPECT_EQ(outcome.frames, 1);
}

TEST_F(Interpreter, TheStepGuardEndsAnEndlessLoopWithinOneFrame) {
  EventScript s;
  s.Loop().Var(V(1), 1, 0, 1).EndLoop();
  Outcome outcome = RunBoth({s.Build()});
  EXPECT_EQ(outcome.frames, 1);
  // Each pass takes two steps, the assignment and the loop end, so the counter reaches half the
  // limit.
  EXPECT_EQ(outcome.variables[1], Game_StepGuardLimit / 2);
  ASSERT_EQ(outcome.errors.size(), 1u);
  EXPECT_EQ(outcome.errors[0], "1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります");
  EXPECT_EQ(EventFrame.eventSteps, Game_StepGuardLimit);
}

TEST_F(Interpreter, DatabaseOperationsByNumberAndByName) {
  EventScript s;
  s.Database(Game_UserDatabase, 0, V(0), 1, 50, 0)           // HP of hero v0 = 50
      .Database(Game_UserDatabase, 0, 3, 2, V(1), 1)          // v1 = MP of hero 3
      .Database(Game_UserDatabase, 0, 3, 2, 5, 0, 1)          // MP of hero 3 += 5
      .Database(Game_VariableDatabase, 0, 1, 0, V(2), 1, 1)   // v2 += gold 1
      .Database(Game_UserDatabase, 0, 0, 0, V(3), 1, 0, {"", "主人公", "主人公2", "HP"}, 0x70000)
      .Database(Game_UserDatabase, 0, -1, 1, 1, 0);
  // v1 is read before the addition and so keeps 32, while the database ends at 37. v2 starts at
  // 100 and gains 10. The access by name finds the 50 that the first command wrote, although its
  // numbers are all 0.
  Outcome outcome = RunBoth({s.Build()}, {{0, 2}, {2, 100}});
  EXPECT_EQ(UserDatabase.ReadInt(0, 2, 1), 50);
  EXPECT_EQ(outcome.variables[1], 32);
  EXPECT_EQ(UserDatabase.ReadInt(0, 3, 2), 37);
  EXPECT_EQ(outcome.variables[2], 110);
  EXPECT_EQ(outcome.variables[3], 50);
  ASSERT_EQ(outcome.errors.size(), 1u);
  EXPECT_EQ(outcome.errors[0], "DB操作：データ番号がマイナスです！ => データ -1");
}

TEST_F(Interpreter, MessagesAndChoicesHoldTheInterpreter) {
  EventScript s;
  s.Add({Game_CommandMessage}, {"Which?"})
      .Add({Game_CommandChoices, 2, -1, 0}, {"Yes", "No"});
  s.Case(0).Var(V(1), 1).Case(1).Var(V(1), 2).EndIf();
  // The choice lines close with the branch end above; fix their shape.
  std::vector<Game_EventCommand> commands = s.Build();
  // Variable lines get indent 1 and the choice lines around them 0. The message, the choices and
  // the closing end command are left alone.
  for (size_t i = 2; i + 1 < commands.size(); ++i) commands[i].indent = commands[i].Code() == Game_CommandVariable;
  CommonEvents.assign(1, Game_CommonEvent());
  CommonEvents[0].commands = commands;
  VariableStore = Game_VariableStore(SystemDatabase);
  Game_Interpreter interpreter;
  StartInterpreter(interpreter, CommonEvents[0].commands, -1, 0);
  EventFrame.Start();
  RunInterpreter(interpreter);
  EXPECT_EQ(MessageQueue.pendingMessage, "Which?");
  EXPECT_EQ(MessageQueue.messageInterpreter, &interpreter);
  EXPECT_EQ(MessageQueue.choiceFollows, 1);
  EXPECT_EQ(MessageQueue.pendingChoices, (std::vector<std::string>{"Yes", "No"}));
  // No one has answered yet, so running again must not get past the choice.
  RunInterpreter(interpreter);
  EXPECT_FALSE(interpreter.IsFinished());
  // The window closes and stores the chosen index + 2.
  interpreter.slots[MessageQueue.choiceResultSlot] = 1 + 2;
  interpreter.waitFlag = 0;
  MessageQueue.pendingMessage.clear();
  MessageQueue.pendingChoices.clear();
  RunInterpreter(interpreter);
  EXPECT_TRUE(interpreter.IsFinished());
  EXPECT_EQ(VariableStore.normalSets[0][1], 2);
  // An interpreter that goes away takes its message with it.
  {
    // The queue keeps a plain pointer to the interpreter that asked. It must be cleared when that
    // interpreter is destroyed, or it would point to a dead object.
    Game_Interpreter gone;
    StartInterpreter(gone, CommonEvents[0].commands, -1, 0);
    RunInterpreter(gone);
    EXPECT_EQ(MessageQueue.messageInterpreter, &gone);
  }
  EXPECT_EQ(MessageQueue.messageInterpreter, nullptr);
  EXPECT_EQ(MessageQueue.choiceInterpreter, nullptr);
  EXPECT_EQ(EventFrame.runningInterpreter, nullptr);
  EXPECT_TRUE(MessageQueue.pendingMessage.empty());
}

TEST_F(Interpreter, LocationTextsWaitsAndUnknownCodes) {
  RunSettings.TestPlayFlag = 1;
  Game_DebugWindowOpen = true;
  Game_DebugText.clear();
  EventScript s;
  s.Add({Game_CommandDebugText}, {"hello"}).Add({Game_CommandWait, 3}).Add({777}).Var(V(1), 5);
  Outcome outcome = Run({s.Build()}, false);
  // The wait of 3 puts the remaining commands into the fourth frame. Code 777 is logged and
  // skipped, so the assignment after it still runs.
  EXPECT_EQ(outcome.frames, 4);
  EXPECT_EQ(outcome.variables[1], 5);
  // In the data's code page (Japanese here).
  EXPECT_EQ(Game_DebugText,
            test_support::InCodePage("hello -->[ｺﾓﾝ0/1行]\r\nUnknown event command 777\r\n", 932));
  EXPECT_EQ(Game_RunningEventLocation.commonEventId, 0);
  // The closing end command ran last.
  EXPECT_EQ(Game_RunningEventLocation.line, 5);
  Game_DebugWindowOpen = false;
}

}  // namespace
