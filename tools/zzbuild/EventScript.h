#pragma once

#include <string>
#include <vector>

#include "SourceText.h"
#include "data/EventData.h"
#include "data/MapData.h"

// Event scripts: one command a line, nesting by indentation.
//   page trigger=confirm|auto|parallel|touch graphic="CharaChip/x.png" dir=2 if="v[0] == 0"
//   common N "Name" start=call|auto|parallel if="v[0] >= 1"
// Commands:
//   message "text"              choice "a" "b" ... cancel=N, then "case N" blocks
//   var TARGET OP A [CALC B]    OP = += -= *= /= %=, CALC + - * / %
//   if LEFT CMP RIGHT / else    CMP > >= == <= < !=
//   loop [COUNT] / break        wait FRAMES       transfer MAP X Y
//   bgm N [fade=F] / se N       save SLOT -> v[n] / load SLOT -> v[n] / replay SLOT -> v[n]
//                               (replay: plays the save's recorded inputs back from the title)
//   call N                      debug "text"      special end_game|return_to_title|restart
//   str s[n] = "text" / += "text"   erase [EVENT] (this event by default)
//   key v[n] [wait]             the key code pressed (game codes), waiting for a new press
// Operands: a number below 1,000,000, v[n] (normal variable), s[n] (string
// variable), sys[n] (system variable).
std::vector<Game_EventPage> CompileEventPages(const std::vector<SourceLine>& lines);
std::vector<Game_CommonEvent> CompileCommonEvents(const std::string& path);
