#include "base/EventLocation.h"

#include <cstdio>

#include "base/GameText.h"
#include "events/Interpreter.h"
#include "map/ScreenState.h"
#include "messages/MessageTable.h"

namespace {

std::string FillKey(const wchar_t* key, int value) {
  char text[256];
  std::snprintf(text, sizeof text, GetMessageText(key), value);
  return text;
}

std::string TraceEntry(const Game_Interpreter& interpreter) {
  const bool onMapEvent = interpreter.mapEventId != -1;
  const bool inCommonEvent = interpreter.commonEventId != -1;
  // A caller stands one line past the call it waits on.
  const int line = interpreter.children.empty() ? interpreter.line : interpreter.line - 1;
  std::string entry;
  if (onMapEvent) entry += std::string("Ev") + IntToText(interpreter.mapEventId) + " ";
  if (inCommonEvent) entry += std::string("Common") + IntToText(interpreter.commonEventId);
  return entry + " line" + IntToText(line);
}

}  // namespace

std::string BuildEventTraceText(const Game_Interpreter* interpreter, bool upward) {
  if (!interpreter) return std::string();
  std::string text;
  if (upward) {
    for (const Game_Interpreter* at = interpreter; at; at = at->parent) {
      if (at != interpreter) text += " <- \r\n";
      text += TraceEntry(*at);
    }
    return text;
  }
  const Game_Interpreter* at = interpreter;
  while (at->parent) at = at->parent;
  for (;; at = at->children.front().get()) {
    text += TraceEntry(*at);
    if (at->children.empty()) break;
    text += " -> \r\n";
  }
  return text;
}

std::string BuildErrorLocationText() {
  const Game_Interpreter* running = ScreenState.runningInterpreter;
  const Game_EventLocation& last = Game_RunningEventLocation;
  const int mapEvent = running ? running->mapEventId : last.mapEventId;
  const int commonEvent = running ? running->commonEventId : last.commonEventId;
  // Before any event ran the line is 0.
  const int line = running ? running->line : (last.line < 0 ? 0 : last.line);
  std::string text = GetMessageText(L"処理地点:【");
  if (mapEvent != -1) text += FillKey(L"マップEv %d ", mapEvent);
  if (commonEvent != -1) text += FillKey(L"コモンEv %d ", commonEvent);
  text += FillKey(L"行 %d 】", line);
  if (running && running->parent) {
    text += "       <=[ " + ReplaceAll(BuildEventTraceText(running->parent, true), "\r\n", "") + " ]";
  }
  return text;
}
