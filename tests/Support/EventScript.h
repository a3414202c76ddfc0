#pragma once

// A small compiler of event scripts for the tests: each call appends one
// command at the current indent; blocks open and close the indent.

#include <string>
#include <utility>
#include <vector>

#include "data/EventData.h"
#include "events/CommandLayout.h"

namespace test_support {

struct Condition {
  int32_t left;
  int op;
  int32_t right;
  bool literal = true;
};

class EventScript {
 public:
  EventScript& Add(std::vector<int32_t> ints, std::vector<std::string> strings = {}) {
    Game_EventCommand command;
    command.ints = std::move(ints);
    command.strings = std::move(strings);
    command.indent = static_cast<uint8_t>(indent_);
    commands_.push_back(std::move(command));
    return *this;
  }
  // target (assignment)= first (calculation) second.
  EventScript& Var(int32_t target, int32_t first, int32_t second = 0, int assignment = 0, int calculation = 0) {
    return Add({Game_CommandVariable, target, first, second, (assignment << 8) | (calculation << 12)});
  }
  EventScript& If(const std::vector<Condition>& conditions) {
    std::vector<int32_t> ints = {Game_CommandCondition, static_cast<int32_t>(conditions.size())};
    for (const Condition& c : conditions)
      ints.insert(ints.end(), {c.left, c.right, c.op | (c.literal ? Game_ConditionLiteralRight : 0)});
    Add(ints);
    ++indent_;
    return *this;
  }
  // Any command that opens a block of case lines, such as the string condition.
  EventScript& Branch(std::vector<int32_t> ints, std::vector<std::string> strings = {}) {
    Add(std::move(ints), std::move(strings));
    ++indent_;
    return *this;
  }
  EventScript& Case(int32_t number) { return CaseLine({Game_CommandCase, number}); }
  EventScript& Else() { return CaseLine({Game_CommandElse}); }
  EventScript& EndIf() { return Close({Game_CommandBranchEnd}); }
  EventScript& Loop() { return Open({Game_CommandLoop}); }
  EventScript& Repeat(int32_t count) { return Open({Game_CommandCountedLoop, 0, count}); }
  EventScript& EndLoop() { return Close({Game_CommandLoopEnd}); }
  EventScript& Break() { return Add({Game_CommandBreak}); }
  EventScript& Continue() { return Add({Game_CommandContinue}); }
  EventScript& Label(const std::string& name) { return Add({Game_CommandLabel}, {name}); }
  EventScript& Jump(const std::string& name) { return Add({Game_CommandJump}, {name}); }
  EventScript& Comment() { return Add({Game_CommandComment}, {"note"}); }
  EventScript& Call(int32_t number, std::vector<int32_t> args = {}, int32_t returnTarget = 0,
                    std::vector<std::string> texts = {}) {
    std::vector<int32_t> ints = {Game_CommandCall, number, static_cast<int32_t>(args.size()),
                                 static_cast<int32_t>(texts.size()), 0, 0, 0, 0, returnTarget};
    for (size_t i = 0; i < args.size() && i < 4; ++i) ints[4 + i] = args[i];
    return Add(ints, texts);
  }
  // [250, type, data, item, flags, value]: direction 0 writes the cell.
  EventScript& Database(int kind, int32_t type, int32_t data, int32_t item, int32_t value, int direction,
                        int assignment = 0, std::vector<std::string> names = {}, int nameFlags = 0) {
    return Add({Game_CommandDatabase, type, data, item, (direction << 4) | (kind << 8) | (assignment << 12) | nameFlags,
                value},
               names);
  }

  std::vector<Game_EventCommand> Build() const {
    std::vector<Game_EventCommand> commands = commands_;
    Game_EventCommand end;
    end.ints = {Game_CommandEnd};
    commands.push_back(std::move(end));
    return commands;
  }

 private:
  EventScript& Open(std::vector<int32_t> ints) {
    Add(std::move(ints));
    ++indent_;
    return *this;
  }
  EventScript& Close(std::vector<int32_t> ints) {
    --indent_;
    return Add(std::move(ints));
  }
  EventScript& CaseLine(std::vector<int32_t> ints) {
    --indent_;
    Add(std::move(ints));
    ++indent_;
    return *this;
  }

  std::vector<Game_EventCommand> commands_;
  int indent_ = 0;
};

}  // namespace test_support
