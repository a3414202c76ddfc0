/*
 * Rewrites the command lists of the common events in place, replacing command codes with prepared
 * ones and filling each command's jumps and pointers. Every event is first reset, then goes
 * through the no-op, loop start and loop end passes and last through the pass over single
 * commands. The order matters: the loop end pass completes entries that the loop start pass began.
 * A command that cannot be bound keeps its loaded code, and a watch directive met in test play
 * puts the whole list of events back.
 */
#include "events/CommonEventPreprocessor.h"

#include "base/GameSettings.h"
#include "data/Database.h"
#include "events/CommandLayout.h"
#include "events/CommandScan.h"
#include "events/Variables.h"
#include "Windows/LibraryWin.h"
#include "Windows/SystemWin.h"
#include "Windows/Window.h"
#include "messages/MessageTable.h"

namespace {

constexpr int32_t kLowestUnboundTarget = 1100000000;
// Variable and database operations with an operand at or above this id stay unprepared; targets
// have the higher bound above.
constexpr int32_t kDatabaseIds = 1000000000;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Outside test play a debug text counts as doing nothing unless it starts with "MessageBox:"; in
// test play none is quiet.
bool IsQuietDebugText(const Game_EventCommand& command) {
  return command.Code() == Game_CommandDebugText && !RunSettings.TestPlayFlag &&
         (command.strings.empty() || !StartsWith(command.strings[0], "MessageBox:"));
}

bool IsNoOp(const Game_EventCommand& command) {
  int32_t code = command.Code();
  return code == Game_CommandComment || code == Game_PreparedNoOpRun || IsQuietDebugText(command) ||
         (code == Game_CommandTestOnly && !RunSettings.TestPlayFlag);
}

// Every command back to its loaded form, without work lists.
void Unprepare(Game_EventCommand& command) {
  if (command.ints.empty()) return;
  int32_t& code = command.ints[0];
  if (code == Game_PreparedNoOpRun) code = Game_CommandComment;
  else if (code >= Game_PreparedCondition && code <= Game_PreparedCondition + 5) code = Game_CommandCondition;
  else if (code >= Game_PreparedVariable && code <= Game_PreparedVariable + 43) code = Game_CommandVariable;
  else if (code == Game_PreparedElse) code = Game_CommandElse;
  else if (code == Game_PreparedBreak) code = Game_CommandBreak;
  else if (code == Game_PreparedContinue) code = Game_CommandContinue;
  else if (code == Game_PreparedCountedLoop) code = Game_CommandCountedLoop;
  else if (code == Game_PreparedLoopEnd || code == Game_PreparedCountedLoopEnd) code = Game_CommandLoopEnd;
  else if (code >= Game_PreparedDatabase && code < Game_PreparedDatabase + 16) code = Game_CommandDatabase;
  // PrepareCommands takes filled jumps on a case or else as set by its condition, so leftovers
  // from an earlier preparation must go.
  command.jumps.clear();
  command.pointers.clear();
}

// The first command of a run gets the index of the last one. No-ops at 3, 4 and 5 followed by
// another command at 6 give command 3 the jump {5}. A single no-op is not worth a jump, and a run
// that reaches the end of the list stays unmarked.
void MarkNoOpRuns(Game_CommandList& commands) {
  int runStart = -1;
  for (int line = 0; line < static_cast<int>(commands.size()); ++line) {
    if (IsNoOp(commands[line])) {
      if (runStart < 0) runStart = line;
      continue;
    }
    if (runStart >= 0 && line - runStart >= 2) {
      commands[runStart].ints[0] = Game_PreparedNoOpRun;
      commands[runStart].jumps = {line - 1};
    }
    runStart = -1;
  }
}

void MarkLoopStarts(Game_CommandList& commands) {
  // The -1 at the bottom means "outside any loop" and is never popped, so back() is valid even
  // with surplus loop ends.
  std::vector<int> stack = {-1};
  for (int line = 0; line < static_cast<int>(commands.size()); ++line) {
    Game_EventCommand& command = commands[line];
    int32_t code = command.Code();
    if (IsLoopStart(code)) {
      stack.push_back(line);
    } else if (IsLoopEnd(code)) {
      if (stack.size() > 1) stack.pop_back();
    } else if (code == Game_CommandContinue && stack.back() != -1) {
      command.ints[0] = Game_PreparedContinue;
      // The 0 holds the place of the loop's end, which is not known on the way down; MarkLoopEnds
      // fills it in.
      command.jumps = {stack.back(), 0};
    }
  }
}

// Runs from the bottom up, so the innermost enclosing end is on top of the stack when a break or
// continue is met. With a loop at 2, a break at 4 and the end at 6, the break gets {6}, and
// reaching 2 pops 6 and gives that end {2}. An end is rewritten only when its start is reached,
// since its new code depends on the kind of loop.
void MarkLoopEnds(Game_CommandList& commands) {
  std::vector<int> stack = {-1};
  auto pop = [&] {
    int top = stack.back();
    if (stack.size() > 1) stack.pop_back();
    return top;
  };
  for (int line = static_cast<int>(commands.size()) - 1; line >= 0; --line) {
    Game_EventCommand& command = commands[line];
    int32_t code = command.Code();
    if (IsLoopEnd(code)) {
      stack.push_back(line);
    } else if (code == Game_CommandLoop) {
      int end = pop();
      if (end != -1) {
        commands[end].ints[0] = Game_PreparedLoopEnd;
        commands[end].jumps = {line};
      }
    } else if (code == Game_CommandCountedLoop || code == Game_PreparedCountedLoop) {
      // A count of literal 0 gets the loop's own end as target. It has to be read before the pop
      // below takes that end off the stack.
      if (command.ints.size() > 1 && command.ints[1] == 0) {
        command.ints[0] = Game_PreparedCountedLoop;
        command.jumps = {stack.back()};
      }
      int end = pop();
      if (end != -1) {
        commands[end].ints[0] = Game_PreparedCountedLoopEnd;
        commands[end].jumps = {line};
      }
    } else if (code == Game_CommandBreak && stack.back() != -1) {
      command.ints[0] = Game_PreparedBreak;
      command.jumps = {stack.back()};
    } else if (code == Game_PreparedContinue) {
      if (stack.back() != -1 && command.jumps.size() == 2) {
        command.jumps[1] = stack.back();
      } else {
        // A continue with a loop start above but no end below falls back to its loaded form.
        command.ints[0] = Game_CommandContinue;
        command.jumps.clear();
      }
    }
  }
}

// The slot an operand reads: the argument itself for a literal.
int32_t* OperandPointer(int32_t& argument) {
  // The argument comes by reference because a literal's pointer leads into the command's own ints.
  // That array must not be resized while the command is bound, and a copied command would still
  // point at the ints of its source.
  return argument < Game_VariableIdFirst ? &argument : GetVariablePointer(argument);
}

// Gathers everything in locals and stores it last, so an early return leaves the command
// unprepared with empty jumps. In jumps, slot 0 marks it as prepared, 1 is the number of
// comparisons, 2 to 5 their operators, slots from 6 the case lines and 10 the first else or branch
// end. The pointers come in pairs, left then right.
void PrepareCondition(Game_CommandList& commands, int line) {
  Game_EventCommand& command = commands[line];
  command.jumps.clear();
  command.pointers.clear();
  int count = command.ints.size() > 1 ? command.ints[1] & 15 : 0;
  // Each comparison takes three ints after the first two, so two comparisons need at least 8.
  if (count > 4 || command.ints.size() < static_cast<size_t>(2 + 3 * count)) return;
  std::vector<int32_t> jumps(12, 0);
  jumps[1] = count;
  std::vector<int32_t*> pointers;
  for (int c = 0; c < count; ++c) {
    int32_t& left = command.ints[2 + 3 * c];
    int32_t& right = command.ints[3 + 3 * c];
    int32_t flags = command.ints[4 + 3 * c];
    // The left side is always looked up as a variable; only the right side may be a literal, by
    // flag or by being below the first variable id.
    int32_t* leftPointer = left >= kLowestUnboundTarget ? nullptr : GetVariablePointer(left);
    int32_t* rightPointer =
        (flags & Game_ConditionLiteralRight) || right < Game_VariableIdFirst ? &right : GetVariablePointer(right);
    if (!leftPointer || !rightPointer) return;
    pointers.push_back(leftPointer);
    pointers.push_back(rightPointer);
    jumps[2 + c] = flags & 15;
  }
  std::vector<int> cases;
  int end = -1;
  if (!FindCaseLines(commands, line, cases, end)) return;
  for (size_t k = 0; k < cases.size(); ++k) {
    if (commands[cases[k]].Code() == Game_CommandCase) jumps[6 + k] = cases[k];
    // Filled jumps make PrepareCommands pass over this line later, so it keeps {2, end} and its
    // loaded code. Cases of a condition that could not be bound get {1, next} there instead.
    commands[cases[k]].jumps = {2, end};
  }
  int closing = -1;
  for (int l = line + 1; l <= end && closing < 0; ++l) {
    // Testing the loaded else code is enough: the lists were reset beforehand, and PrepareCommands
    // has not yet reached the lines below this condition.
    int32_t code = commands[l].Code();
    if (commands[l].indent == command.indent && (code == Game_CommandElse || code == Game_CommandBranchEnd)) closing = l;
  }
  jumps[10] = closing;
  jumps[0] = 1;
  command.jumps = std::move(jumps);
  command.pointers = std::move(pointers);
  // With a single comparison the operator moves into the code itself: operator 2 gives
  // Game_PreparedCondition + 2.
  if (count == 1) command.ints[0] = Game_PreparedCondition + command.jumps[2];
}

void PrepareVariableOperation(Game_EventCommand& command) {
  command.jumps.clear();
  command.pointers.clear();
  if (command.ints.size() < 5) return;
  int32_t target = command.ints[1];
  int32_t& first = command.ints[2];
  int32_t& second = command.ints[3];
  int32_t flags = command.ints[4];
  if (target >= kLowestUnboundTarget || (flags & 0x100FF) != 0) return;
  for (int32_t operand : {first, second})
    if (!IsIntegerVariableId(operand) || operand >= kDatabaseIds) return;
  std::vector<int32_t*> pointers = {GetVariablePointer(target), OperandPointer(first), OperandPointer(second)};
  for (int32_t* pointer : pointers)
    if (!pointer) return;
  // Bits 8 to 11 hold the assignment and bits 12 to 15 the calculation: flags 0x1200 mean
  // assignment 2 and calculation 1, which below becomes Game_PreparedVariable + 21.
  int assignment = (flags >> 8) & 15;
  int calculation = (flags >> 12) & 15;
  command.jumps.assign(8, 0);
  // 2 marks a second operand of literal 0 under calculation 0 or 1, where it does not change the
  // result.
  command.jumps[0] = (calculation <= 1 && second == 0) ? 2 : 1;
  command.jumps[1] = assignment;
  command.jumps[2] = calculation;
  command.pointers = std::move(pointers);
  bool literals = first < Game_VariableIdFirst && second < Game_VariableIdFirst;
  // Operations that fit neither branch keep the loaded code but have their jumps and pointers.
  // Assignment 4 needs two literals whose result is not 0: 5 and 5 qualify under calculation 0
  // (10) but not under calculation 1 (0).
  if (assignment < 4 && calculation < 3)
    command.ints[0] = Game_PreparedVariable + 10 * assignment + calculation;
  else if (assignment == 4 && literals &&
           ((calculation == 0 && first + second != 0) || (calculation == 1 && first != second)))
    command.ints[0] = Game_PreparedVariable + 40 + calculation;
}

// Names given as texts become numbers once, where they can.
void ResolveNames(Game_EventCommand& command, const Game_Database& database) {
  int32_t& flags = command.ints[4];
  if ((flags & Game_DatabaseNameFlags) == 0 || command.strings.size() < 2) return;
  // The type goes first because data and item names are looked up inside it. A name that is found
  // replaces its number and drops its flag, unless a -3 in the fields tested keeps the flag; a
  // name not found leaves both alone. PrepareDatabaseOperation binds nothing while a name flag is
  // left.
  if (flags & 0x10000) {
    const int found = database.typeNames.Find(command.strings[1]);
    if (found >= 0) {
      command.ints[1] = found;
      if (command.ints[2] != -3 && command.ints[3] != -3) flags &= ~0x10000;
    }
  }
  const Game_DatabaseType* type = database.FindType(command.ints[1]);
  if ((flags & 0x20000) && type && command.strings.size() > 2) {
    const int found = type->dataNames.Find(command.strings[2]);
    if (found >= 0) {
      command.ints[2] = found;
      if (command.ints[3] != -3) flags &= ~0x20000;
    }
  }
  if ((flags & 0x40000) && type && command.strings.size() > 3) {
    const int found = type->itemNames.Find(command.strings[3]);
    if (found >= 0) {
      command.ints[3] = found;
      if (command.ints[2] != -3) flags &= ~0x40000;
    }
  }
}

void PrepareDatabaseOperation(Game_EventCommand& command) {
  command.jumps.clear();
  command.pointers.clear();
  if (command.ints.size() < 6) return;
  int kind = (command.ints[4] >> 8) & 15;
  if (kind > Game_SystemDatabase) return;
  Game_Database& database = *UserDatabase.databases[kind];
  ResolveNames(command, database);
  const int32_t flags = command.ints[4];
  const int32_t type = command.ints[1];
  int32_t& data = command.ints[2];
  const int32_t item = command.ints[3];
  int32_t& value = command.ints[5];
  int direction = (flags >> 4) & 15;
  // Type and item must be plain numbers from 0 to 999999, since the column is fixed here; data and
  // value may also be variables, read through their pointers.
  if (!IsIntegerVariableId(value) || value >= kDatabaseIds || type < 0 || type > 999999 || item < 0 ||
      item > 999999 || data < 0 || (flags & 15) != 0 || (flags & Game_DatabaseNameFlags) != 0)
    return;
  // A read into a literal would write into the command itself.
  if (direction != 0 && value < Game_VariableIdFirst) return;
  Game_DatabaseType* found = database.FindType(type);
  if (!found || static_cast<size_t>(item) >= found->items.size() || found->items[item].valueKind != 0) return;
  int32_t* dataPointer = OperandPointer(data);
  int32_t* valuePointer = OperandPointer(value);
  if (!dataPointer || !valuePointer) return;
  int operation = (flags >> 12) & 15;
  // Can be true only for a literal record number: with 10 records, 3 is in range and 10 is not,
  // while a variable's id lies far above the count. Database kind 0 always gives 0.
  bool inRange = data < static_cast<int32_t>(found->data.size()) && (flags & 0xF00) != 0;
  // Our records keep a slot per item, so the column is the item number.
  command.jumps = {1, item, direction, operation, inRange ? 1 : 0};
  // The first and last entries are the database and the type in disguise and must be cast back
  // before use. They hold addresses, so the type must not move while the command is bound.
  command.pointers = {reinterpret_cast<int32_t*>(&database), dataPointer, valuePointer,
                      reinterpret_cast<int32_t*>(found)};
  command.ints[0] = Game_PreparedDatabase + operation;
}

// False when a test-play watch directive asks for the events as loaded.
bool PrepareCommands(Game_CommandList& commands) {
  for (int line = 0; line < static_cast<int>(commands.size()); ++line) {
    Game_EventCommand& command = commands[line];
    switch (command.Code()) {
      case Game_CommandDebugText:
        if (IsQuietDebugText(command) && !command.strings.empty()) command.ints[0] = Game_CommandComment;
        if (RunSettings.TestPlayFlag && !command.strings.empty() && StartsWith(command.strings[0], "ValWatch:"))
          return false;
        break;
      case Game_CommandJump:
        command.jumps = AnalyzeLabelJump(commands, line);
        break;
      case Game_CommandCase:
      case Game_CommandElse:
        // Empty jumps mean that no prepared condition claimed this line, so it leads to the next
        // line at its own indent.
        if (command.jumps.empty()) {
          int next = FindNextSameIndent(commands, line);
          if (next < 0) break;
          command.jumps = {1, next};
          if (command.Code() == Game_CommandElse) command.ints[0] = Game_PreparedElse;
        }
        break;
      case Game_CommandCondition:
        PrepareCondition(commands, line);
        break;
      case Game_CommandVariable:
        PrepareVariableOperation(command);
        break;
      case Game_CommandDatabase:
        PrepareDatabaseOperation(command);
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

void PrepareCommonEvents(Game_VariableStore& store) {
  // A full copy is needed for going back: Unprepare does not undo the numbers that ResolveNames
  // writes over names or the debug texts turned into comments.
  std::vector<Game_CommonEvent> loaded = CommonEvents;
  for (Game_CommonEvent& event : loaded)
    for (Game_EventCommand& command : event.commands) Unprepare(command);
  for (size_t i = 0; i < CommonEvents.size(); ++i) {
    if (i % 40 == 0) Library_PumpMessages();
    Game_CommandList& commands = CommonEvents[i].commands;
    for (Game_EventCommand& command : commands) Unprepare(command);
    MarkNoOpRuns(commands);
    MarkLoopStarts(commands);
    MarkLoopEnds(commands);
    if (!PrepareCommands(commands)) {
      // Events prepared in earlier rounds are undone too. The move also invalidates the commands
      // reference, so nothing may use it after this.
      CommonEvents = std::move(loaded);
      Window_SetTitle(GetMessageText(L"* ValWatch機能が使われているためコモンイベント高速化「オフ」で起動します。"));
      Library_PumpMessages();
      System_WaitMilliSeconds(400);
      return;
    }
  }
}
