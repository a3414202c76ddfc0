#pragma once

#include <cstdint>
#include <vector>

#include "data/EventData.h"

// Scans over a command list shared by the preprocessor and the interpreter's
// unprepared paths. Each returns -1 when the list ends first.
using Game_CommandList = std::vector<Game_EventCommand>;

bool IsLoopStart(int32_t code);
bool IsLoopEnd(int32_t code);
// The first line after `line` whose indent equals that of `line`.
int FindNextSameIndent(const Game_CommandList& commands, int line);
// The loop end closing the loop that starts at `line`.
int FindLoopEnd(const Game_CommandList& commands, int line);
// The loop start that the loop end at `line` closes.
int FindLoopStart(const Game_CommandList& commands, int line);
// The end of the innermost loop around `line`.
int FindEnclosingLoopEnd(const Game_CommandList& commands, int line);
// The label jump's list: [1, label line, k, k pairs], or empty.
std::vector<int32_t> AnalyzeLabelJump(const Game_CommandList& commands, int line);
// The case lines (401 and 420) of the condition at `line`, up to the 499 at
// `end` (set). False when the scan runs off the list or finds a sixth case.
bool FindCaseLines(const Game_CommandList& commands, int line, std::vector<int>& cases, int& end);
