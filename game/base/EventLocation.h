#pragma once

#include <cstdint>
#include <string>

// The map event, common event and line of the command that ran last (-1 none).
struct Game_EventLocation {
  int32_t mapEventId = -1;
  int32_t commonEventId = -1;
  int32_t line = -1;
};
extern Game_EventLocation Game_RunningEventLocation;

// Where the running command stands, told by the interpreters, which live
// above this area: false while none runs. callers gets the trace of the calls
// above it on one line, or stays empty for a top-level event.
using Game_RunningEventProbe = bool (*)(Game_EventLocation& at, std::string& callers);
extern Game_RunningEventProbe FindRunningEvent;

// Where the running event stands, as the suffix error messages append:
// "処理地点:【マップEv 3 コモンEv 12 行 7 】" (through the UI table), then the
// callers' trace when the running interpreter was called by another.
std::string BuildErrorLocationText();
