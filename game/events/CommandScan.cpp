/*
 * Walks command lists to pair loop starts with their ends, collect the cases of a condition and
 * work out what a label jump does to the open loops. The functions keep no state: they take a list
 * and an index into it, and answer with indexes into the same list. Loop codes count in both their
 * loaded and prepared forms, so a list can be scanned while it is being rewritten.
 */
#include "events/CommandScan.h"

#include <deque>

#include "events/CommandLayout.h"

namespace {

constexpr int kMaxCaseLines = 5;

int LineCount(const Game_CommandList& commands) { return static_cast<int>(commands.size()); }

bool IsCountedLoopStart(int32_t code) {
  return code == Game_CommandCountedLoop || code == Game_PreparedCountedLoop;
}

// 10 x indent + 1 for an endless loop, 10 x indent for a counted one.
int LoopLevel(const Game_EventCommand& command) {
  return 10 * command.indent + (IsCountedLoopStart(command.Code()) ? 0 : 1);
}

bool IsLabelNamed(const Game_EventCommand& command, const std::string& name) {
  return command.Code() == Game_CommandLabel && !command.strings.empty() && command.strings[0] == name;
}

}  // namespace

bool IsLoopStart(int32_t code) { return code == Game_CommandLoop || IsCountedLoopStart(code); }

bool IsLoopEnd(int32_t code) {
  return code == Game_CommandLoopEnd || code == Game_PreparedLoopEnd || code == Game_PreparedCountedLoopEnd;
}

int FindNextSameIndent(const Game_CommandList& commands, int line) {
  for (int l = line + 1; l < LineCount(commands); ++l)
    if (commands[l].indent == commands[line].indent) return l;
  return -1;
}

namespace {

// The loop command matching the one at line, walking by step (+1 to the end, -1 to the start).
int FindLoopPartner(const Game_CommandList& commands, int line, int step) {
  bool (*opens)(int32_t) = step > 0 ? IsLoopStart : IsLoopEnd;
  bool (*closes)(int32_t) = step > 0 ? IsLoopEnd : IsLoopStart;
  // Counts the nested loops passed so far; a closing code met at depth 0 is the partner. With
  // starts at 1 and 2 and ends at 4 and 6, walking down from 1 passes 4 at depth 1 and returns 6.
  int depth = 0;
  for (int l = line + step; l >= 0 && l < LineCount(commands); l += step) {
    int32_t code = commands[l].Code();
    if (opens(code)) {
      ++depth;
    } else if (closes(code)) {
      if (depth == 0) return l;
      --depth;
    }
  }
  return -1;
}

}  // namespace

int FindLoopEnd(const Game_CommandList& commands, int line) { return FindLoopPartner(commands, line, 1); }

int FindLoopStart(const Game_CommandList& commands, int line) { return FindLoopPartner(commands, line, -1); }

// The command at line itself is not examined, so from inside a loop the first unmatched end
// belongs to the loop around it.
int FindEnclosingLoopEnd(const Game_CommandList& commands, int line) { return FindLoopEnd(commands, line); }

std::vector<int32_t> AnalyzeLabelJump(const Game_CommandList& commands, int line) {
  const Game_EventCommand& jump = commands[line];
  if (jump.strings.empty() || jump.strings[0].find('\\') != std::string::npos) return {};
  const std::string& name = jump.strings[0];
  std::vector<int> levels;  // A
  std::deque<int> changes;  // B
  auto pop = [&] {
    int level = levels.empty() ? -1 : levels.back();
    if (!levels.empty()) levels.pop_back();
    return level;
  };
  // 1: neither jump nor label met yet; 2: the jump came first and the label is sought below it; 3:
  // the label came first and the walk goes on to the jump. A label above the jump therefore wins
  // over one below.
  int state = 1;
  int label = -1;
  for (int l = 0; l < LineCount(commands); ++l) {
    const Game_EventCommand& command = commands[l];
    int32_t code = command.Code();
    if (state == 1) {
      if (l == line) {
        state = 2;
      } else if (IsLoopStart(code)) {
        levels.push_back(LoopLevel(command));
      } else if (IsLoopEnd(code)) {
        pop();
      } else if (IsLabelNamed(command, name)) {
        label = l;
        state = 3;
      }
    } else if (state == 2) {
      if (IsLoopEnd(code)) {
        pop();
        changes.push_back(-1);
      } else if (IsLoopStart(code)) {
        levels.push_back(LoopLevel(command));
        changes.push_back(LoopLevel(command));
      } else if (IsLabelNamed(command, name)) {
        label = l;
        break;
      }
    } else {
      if (l == line) break;
      if (IsLoopStart(code)) {
        levels.push_back(LoopLevel(command));
        // A backward jump undoes this stretch from the bottom up, hence the front: a loop opened
        // since the label is closed, and one ended since then is reopened at its old level.
        changes.push_front(-1);
      } else if (IsLoopEnd(code)) {
        changes.push_front(pop());
      }
    }
  }
  if (label < 0) return {};
  std::vector<int32_t> list = {1, label, static_cast<int32_t>(changes.size())};
  for (int level : changes) {
    if (level < 0) {
      list.insert(list.end(), {-1, -1});
    } else {
      list.push_back(level / 10);
      // Level 21 gives the pair 2 and the endless count, level 20 the pair 2 and 0.
      list.push_back(level % 10 == 1 ? Game_EndlessLoopCount : 0);
    }
  }
  return list;
}

// Deeper lines are skipped, and a shallower or unexpected command at the same indent fails the
// scan. On false, cases may be partly filled and end is untouched.
bool FindCaseLines(const Game_CommandList& commands, int line, std::vector<int>& cases, int& end) {
  cases.clear();
  const int indent = commands[line].indent;
  for (int l = line + 1; l < LineCount(commands); ++l) {
    const Game_EventCommand& command = commands[l];
    if (command.indent > indent) continue;
    if (command.indent < indent) return false;
    int32_t code = command.Code();
    if (code == Game_CommandBranchEnd) {
      end = l;
      return true;
    }
    if (code == Game_CommandCase || code == Game_CommandElse || code == Game_PreparedElse) {
      if (static_cast<int>(cases.size()) == kMaxCaseLines) return false;
      cases.push_back(l);
    } else {
      return false;
    }
  }
  return false;
}
