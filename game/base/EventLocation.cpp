/*
 * Builds the location suffix of error messages from the probe's answer, or from the last recorded
 * location when nothing runs.
 */
#include "base/EventLocation.h"

#include <cstdio>

#include "messages/MessageTable.h"

Game_EventLocation Game_RunningEventLocation;
// Without interpreters nothing runs.
Game_RunningEventProbe FindRunningEvent = [](Game_EventLocation&, std::string&) { return false; };

namespace {

// The looked-up message is itself the format, so its translation must keep one %d; text past 255
// bytes is cut.
std::string FillKey(const wchar_t* key, int value) {
  char text[256];
  std::snprintf(text, sizeof text, GetMessageText(key), value);
  return text;
}

}  // namespace

std::string BuildErrorLocationText() {
  // A copy, so the probe's answer does not alter the shared record.
  Game_EventLocation at = Game_RunningEventLocation;
  std::string callers;
  // Before any event ran the line is 0.
  if (!FindRunningEvent(at, callers) && at.line < 0) at.line = 0;
  std::string text = GetMessageText(L"処理地点:【");
  if (at.mapEventId != -1) text += FillKey(L"マップEv %d ", at.mapEventId);
  if (at.commonEventId != -1) text += FillKey(L"コモンEv %d ", at.commonEventId);
  text += FillKey(L"行 %d 】", at.line);
  if (!callers.empty()) text += "       <=[ " + callers + " ]";
  return text;
}
