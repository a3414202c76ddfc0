// libFuzzer driver of the command-list scanner: every three bytes make a
// command (a code of the loops, branches, cases and labels, or another one;
// its indent; a label name for labels and jumps), and every scan runs from
// every line of the list.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "events/CommandLayout.h"
#include "events/CommandScan.h"

namespace {

constexpr int32_t kCodes[] = {Game_CommandLoop,         Game_CommandCountedLoop,     Game_CommandLabel,
                              Game_CommandJump,         Game_CommandCase,            Game_CommandElse,
                              Game_CommandLoopEnd,      Game_CommandBranchEnd,       Game_PreparedCountedLoop,
                              Game_PreparedLoopEnd,     Game_PreparedCountedLoopEnd, 101,
                              111,                      0};
const char* const kLabels[] = {"a", "b", "", "x\\y"};
// Lists longer than this only repeat what shorter ones reach.
constexpr size_t kMaxLines = 400;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Game_CommandList commands;
  for (size_t i = 0; i + 3 <= size && commands.size() < kMaxLines; i += 3) {
    Game_EventCommand command;
    command.ints = {kCodes[data[i] % (sizeof kCodes / sizeof kCodes[0])]};
    if (data[i] & 0x80) command.ints.clear();
    command.indent = data[i + 1];
    const int32_t code = command.Code();
    if (code == Game_CommandLabel || code == Game_CommandJump) command.strings = {kLabels[data[i + 2] % 4]};
    commands.push_back(std::move(command));
  }
  const int lines = static_cast<int>(commands.size());
  for (int line = 0; line < lines; ++line) {
    for (int found : {FindNextSameIndent(commands, line), FindLoopEnd(commands, line), FindLoopStart(commands, line),
                      FindEnclosingLoopEnd(commands, line)}) {
      if (found < -1 || found >= lines) abort();
    }
    const std::vector<int32_t> jump = AnalyzeLabelJump(commands, line);
    if (!jump.empty() && (jump.size() < 3 || jump[1] < 0 || jump[1] >= lines)) abort();
    std::vector<int> cases;
    int end = -1;
    if (FindCaseLines(commands, line, cases, end) && (end < 0 || end >= lines)) abort();
  }
  return 0;
}
