#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/EventLocation.h"
#include "events/Interpreter.h"
#include "messages/MessageTable.h"

namespace {

// A chain: map event 3 (line 5) calls common event 10 (line 3), which calls
// common event 12, failing at line 7.
struct Chain {
  Game_Interpreter root;
  Game_Interpreter* middle;
  Game_Interpreter* leaf;
  Chain() {
    root.mapEventId = 3;
    root.line = 5;
    middle = Add(root, 10, 3);
    leaf = Add(*middle, 12, 7);
  }
  static Game_Interpreter* Add(Game_Interpreter& caller, int commonEvent, int line) {
    auto child = std::make_unique<Game_Interpreter>();
    child->mapEventId = caller.mapEventId;
    child->commonEventId = commonEvent;
    child->line = line;
    child->parent = &caller;
    caller.children.push_back(std::move(child));
    return caller.children.back().get();
  }
};

struct Location : ::testing::Test {
  void SetUp() override {
    UiLanguage = 0;
    EventFrame.runningInterpreter = nullptr;
    Game_RunningEventLocation = {};
  }
  void TearDown() override { EventFrame.runningInterpreter = nullptr; }
};

}  // namespace

TEST_F(Location, TraceEntriesUpwardAndDownward) {
  Chain chain;
  // Callers stand one line past their call.
  EXPECT_EQ(BuildEventTraceText(chain.leaf, true), "Ev3 Common12 line7 <- \r\nEv3 Common10 line2 <- \r\nEv3  line4");
  EXPECT_EQ(BuildEventTraceText(chain.leaf, false), "Ev3  line4 -> \r\nEv3 Common10 line2 -> \r\nEv3 Common12 line7");
  EXPECT_EQ(BuildEventTraceText(chain.middle, false), BuildEventTraceText(chain.leaf, false));
  EXPECT_EQ(BuildEventTraceText(nullptr, true), "");

  Game_Interpreter lone;
  EXPECT_EQ(BuildEventTraceText(&lone, false), " line0");
  lone.commonEventId = 12;
  lone.line = 7;
  EXPECT_EQ(BuildEventTraceText(&lone, true), "Common12 line7");
}

TEST_F(Location, SuffixNamesTheRunningEventAndItsCallers) {
  // Before any event ran: line 0 and no event piece.
  EXPECT_EQ(BuildErrorLocationText(), "処理地点:【行 0 】");

  Chain chain;
  EventFrame.runningInterpreter = chain.leaf;
  EXPECT_EQ(BuildErrorLocationText(),
            "処理地点:【マップEv 3 コモンEv 12 行 7 】       <=[ Ev3 Common10 line2 <- Ev3  line4 ]");

  // A top-level map event has no caller part.
  EventFrame.runningInterpreter = &chain.root;
  EXPECT_EQ(BuildErrorLocationText(), "処理地点:【マップEv 3 行 5 】");

  // Without a running interpreter the last location is used.
  EventFrame.runningInterpreter = nullptr;
  Game_RunningEventLocation = {-1, 4, 9};
  EXPECT_EQ(BuildErrorLocationText(), "処理地点:【コモンEv 4 行 9 】");

  UiLanguage = 1;
  EXPECT_EQ(BuildErrorLocationText().find("処理地点"), std::string::npos);
}
