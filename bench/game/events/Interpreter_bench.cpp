// A tight counted loop of variable operations, ten million commands over five
// frames (a frame may run five million at most), run unprepared and prepared
// side by side, in commands per second.
#include <cstdio>

#include "Bench.h"
#include "Support/EventScript.h"
#include "events/CommonEventPreprocessor.h"
#include "events/Interpreter.h"
#include "events/Variables.h"

namespace {

// Operands from 1,000,000 are variable ids: the count is 1,000 x 1,000.
constexpr int32_t kCount = Game_NormalBase;

double RunOnce(bool prepared, int64_t& steps) {
  test_support::EventScript script;
  script.Var(kCount, 1000, 1000, 0, 2)
      .Repeat(5)
      .Repeat(kCount).Var(Game_NormalBase + 1, 1, 0, 1).EndLoop()
      .Add({Game_CommandWait, 1})
      .EndLoop();
  CommonEvents.assign(1, Game_CommonEvent());
  CommonEvents[0].commands = script.Build();
  VariableStore = Game_VariableStore();
  if (prepared) PrepareCommonEvents(VariableStore);
  steps = 0;
  return Bench_BestSeconds(3, [&] {
    Game_Interpreter interpreter;
    StartInterpreter(interpreter, CommonEvents[0].commands, -1, 0);
    steps = 0;
    while (!interpreter.IsFinished()) {
      EventFrame.Start();
      RunInterpreter(interpreter);
      steps += EventFrame.eventSteps;
    }
  });
}

}  // namespace

int main() {
  int64_t slowSteps = 0, fastSteps = 0;
  double slow = RunOnce(false, slowSteps);
  double fast = RunOnce(true, fastSteps);
  std::printf("%-22s %14s %14s\n", "interpreter", "unprepared", "prepared");
  std::printf("%-22s %14.0f %14.0f\n", "commands per second", slowSteps / slow, fastSteps / fast);
  std::printf("%-22s %14lld %14lld\n", "commands", static_cast<long long>(slowSteps), static_cast<long long>(fastSteps));
  std::printf("prepared / unprepared speed: %.2f\n", (fastSteps / fast) / (slowSteps / slow));
  return 0;
}
