#include "events/MapCommands.h"

#include <algorithm>

#include "data/DataErrors.h"
#include "events/CommandArgs.h"
#include "map/Map.h"

std::vector<Game_MoveRouteRequest> Game_PendingMoveRoutes;

namespace {

// -1 names the map event the interpreter runs for, which a common event
// started by the map state does not have.
int32_t ResolveEventId(const Game_Interpreter& interpreter, int32_t id) {
  if (id != -1) return id;
  if (interpreter.mapEventId < 0)
    ShowDataError(FormatMessageText(L"【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。"));
  return interpreter.mapEventId;
}

}  // namespace

Game_CommandResult RunEraseEvent(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  int32_t id = ResolveEventId(interpreter, CommandOperand(interpreter, command, 1));
  for (Game_Event& event : Map.events)
    if (id >= 0 && event.id == id) event.erased = 1;
  return Game_CommandResult::Continue;
}

Game_CommandResult RunMoveRoute(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  if (!command.route) return Game_CommandResult::Continue;
  int32_t character = CommandOperand(interpreter, command, 1);
  if (character == -1) character = interpreter.mapEventId;
  // A waiting route holds the line (its branch slot set) until the map has
  // taken it and the character has made its last step; a repeating one never
  // ends, so nothing waits for it.
  int32_t& waiting = interpreter.slots[command.indent];
  if (waiting) {
    auto pending = [&](const Game_MoveRouteRequest& request) { return request.character == character; };
    if (std::any_of(Game_PendingMoveRoutes.begin(), Game_PendingMoveRoutes.end(), pending) ||
        IsMoveRouteRunning(character)) {
      --interpreter.line;
      return Game_CommandResult::Yield;
    }
    waiting = 0;
    return Game_CommandResult::Continue;
  }
  if (character < 0 && !FindCharacter(character)) return Game_CommandResult::Continue;
  Game_PendingMoveRoutes.push_back({character, *command.route});
  const uint8_t flags = command.route->flags;
  if (!(flags & Game_MoveRoute::Wait) || (flags & Game_MoveRoute::Repeat)) return Game_CommandResult::Continue;
  waiting = 1;
  --interpreter.line;
  return Game_CommandResult::Yield;
}
