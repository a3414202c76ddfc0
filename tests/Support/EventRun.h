#pragma once

// Runs scripts on a common-event interpreter, prepared by the preprocessor
// or as loaded, and records what they left behind.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "Support/GameDataSupport.h"
#include "base/GameSettings.h"
#include "data/DataErrors.h"
#include "events/CommonEventPreprocessor.h"
#include "events/Interpreter.h"
#include "events/Variables.h"
#include "messages/MessageTable.h"

namespace test_support {

// Normal variable n and string variable n.
constexpr int32_t V(int n) { return Game_NormalBase + n; }
constexpr int32_t S(int n) { return Game_StringBase + n; }

struct Outcome {
  std::vector<int32_t> variables;
  std::vector<std::string> strings;
  std::vector<std::string> errors;
  int frames = 0;
  bool operator==(const Outcome& other) const {
    return variables == other.variables && strings == other.strings && errors == other.errors &&
           frames == other.frames;
  }
};

inline void PrintTo(const Outcome& outcome, std::ostream* out) {
  for (size_t i = 0; i < 16; ++i) *out << outcome.variables[i] << " ";
  for (size_t i = 0; i < 4; ++i) *out << "\"" << outcome.strings[i] << "\" ";
  *out << "errors " << outcome.errors.size() << " frames " << outcome.frames;
}

class EventRunTest : public ::testing::Test {
 public:
  // Called after the store is fresh and before the first frame of each run.
  static inline std::function<void()> BeforeEachRun;

 protected:
  void SetUp() override {
    UiLanguage = 0;
    RunSettings.TestPlayFlag = 0;
    BeforeEachRun = nullptr;
    InstallSampleDatabases();
  }


  // Runs common event 0 of `events` to its end (or maxFrames), prepared or
  // not, from the given variables.
  static Outcome Run(const std::vector<std::vector<Game_EventCommand>>& events, bool prepared,
                     const std::map<int, int32_t>& start = {}, int maxFrames = 5) {
    InstallSampleDatabases();
    VariableStore = Game_VariableStore(SystemDatabase);
    for (auto [n, value] : start) VariableStore.normalSets[0][n] = value;
    CommonEvents.clear();
    for (size_t i = 0; i < events.size(); ++i) {
      Game_CommonEvent event;
      event.number = static_cast<int32_t>(i);
      event.name = "CE" + std::to_string(i);
      event.commands = events[i];
      event.returnSelf = 10;
      CommonEvents.push_back(std::move(event));
    }
    if (prepared) PrepareCommonEvents(VariableStore);
    if (BeforeEachRun) BeforeEachRun();
    DataErrorTexts.clear();
    Game_Interpreter root;
    StartInterpreter(root, CommonEvents[0].commands, -1, 0);
    Outcome outcome;
    while (!root.IsFinished() && outcome.frames < maxFrames) {
      EventFrame.Start();
      RunInterpreter(root);
      ++outcome.frames;
    }
    outcome.variables.assign(VariableStore.normalSets[0].begin(), VariableStore.normalSets[0].begin() + 100);
    outcome.strings.assign(VariableStore.stringVariables.begin(), VariableStore.stringVariables.begin() + 10);
    outcome.errors = DataErrorTexts;
    return outcome;
  }

  // Both ways, which must agree.
  static Outcome RunBoth(const std::vector<std::vector<Game_EventCommand>>& events,
                         const std::map<int, int32_t>& start = {}, int maxFrames = 5) {
    Outcome slow = Run(events, false, start, maxFrames);
    Outcome fast = Run(events, true, start, maxFrames);
    EXPECT_EQ(slow, fast);
    return fast;
  }
};

}  // namespace test_support
