#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/EventLocation.h"
#include "data/EventData.h"

constexpr int32_t Game_StepGuardLimit = 5000000;
constexpr int Game_MaxCallDepth = 500;
constexpr int Game_BranchSlotCount = 50;

// Runs one command list: a map event's page, a common event, or a call.
struct Game_Interpreter {
  // The next line to run; while a command runs, its line + 1.
  int32_t line = 0;
  int32_t mapEventId = -1;
  int32_t commonEventId = -1;
  int32_t mapId = -1;
  int32_t secondId = -1;
  // Pending calls; the first child is the one that runs.
  std::deque<std::unique_ptr<Game_Interpreter>> children;
  Game_Interpreter* parent = nullptr;
  // Null while the interpreter runs nothing.
  const std::vector<Game_EventCommand>* commands = nullptr;
  // Branch results and loop counters by indent.
  std::array<int32_t, Game_BranchSlotCount> slots{};
  // Set while a message, choice, download or text input holds the interpreter.
  int32_t waitFlag = 0;
  int32_t waitFrames = 0;
  uint8_t textInputWait = 0;
  // The key-input handle of a string input (-1 none) and its string variable.
  int32_t textInputHandle = -1;
  int32_t textInputTarget = 0;
  // Where a call's return value goes (0 none) and which self variable holds it.
  int32_t returnTarget = 0;
  int32_t returnSelf = -1;
  // A parallel event's interpreter, which may not load a save.
  bool parallel = false;
  // Calls above the root.
  int depth = 0;

  Game_Interpreter() = default;
  Game_Interpreter(const Game_Interpreter&) = delete;
  Game_Interpreter& operator=(const Game_Interpreter&) = delete;
  // Drops every reference the running frame and the windows hold to it.
  ~Game_Interpreter();

  bool IsFinished() const { return !commands && children.empty(); }
};

// The interpreter of the common events started by the map state.
extern Game_Interpreter CommonEventInterpreter;

// The events' run over one frame, under the step guard.
struct Game_EventFrame {
  // The interpreter that most recently started a command, or null.
  Game_Interpreter* runningInterpreter = nullptr;
  // Event commands run this frame, over all interpreters.
  int32_t eventSteps = 0;
  // The step guard has reported this frame.
  uint8_t stepGuardReported = 0;

  // A new frame: the step counter starts again.
  void Start();
};

extern Game_EventFrame EventFrame;

enum class Game_CommandResult { Continue, Yield };

// Runs an interpreter for one frame, children first, until it waits, yields,
// ends, or the frame's step guard stops it.
void RunInterpreter(Game_Interpreter& interpreter);
// Clears the run state: line, ids, waits, command list and children.
void ClearInterpreterState(Game_Interpreter& interpreter);
// Clears the interpreter; for the common-event interpreter it then queues
// the auto-start common events as its children and fills the map's list of
// parallel ones.
void ResetInterpreter(Game_Interpreter& interpreter, bool isCommonEventInterpreter);
// Points an interpreter at a command list from its first line.
void StartInterpreter(Game_Interpreter& interpreter, const std::vector<Game_EventCommand>& commands,
                      int32_t mapEventId, int32_t commonEventId);
// After the common events were loaded again: every interpreter of the tree
// that runs one reads the new list of its number (ending when it is gone).
void RebindCommonEventCommands(Game_Interpreter& interpreter);
// A child that runs a common event; null after reporting a missing event or
// a call beyond the depth limit (with depthError, that row alone).
std::unique_ptr<Game_Interpreter> CreateCommonEventChild(Game_Interpreter& caller, int32_t commonEvent,
                                                         const wchar_t* depthError = nullptr);

// One entry per interpreter ("Ev3 Common12 line7"): upward from the given
// one to the root, joined by " <- \r\n", or downward from the root of its
// chain through the running children, joined by " -> \r\n". Empty for null.
std::string BuildEventTraceText(const Game_Interpreter* interpreter, bool upward);
