#pragma once

#include <string>

struct Game_Interpreter;

// Where the running event stands, as the suffix error messages append:
// "処理地点:【マップEv 3 コモンEv 12 行 7 】" (through the UI table), then the
// callers' trace when the running interpreter was called by another.
std::string BuildErrorLocationText();

// One entry per interpreter ("Ev3 Common12 line7"): upward from the given
// one to the root, joined by " <- \r\n", or downward from the root of its
// chain through the running children, joined by " -> \r\n". Empty for null.
std::string BuildEventTraceText(const Game_Interpreter* interpreter, bool upward);
