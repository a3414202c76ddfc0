#pragma once

#include <cstdint>
#include <vector>

#include "data/EventData.h"
#include "events/Interpreter.h"

// A move route handed to the map, which runs it on the character.
struct Game_MoveRouteRequest {
  // -2 the player, -3 to -7 the followers, else a map event by id.
  int32_t character = 0;
  Game_MoveRoute route;
};
// Filled by the move route command, taken by the map's update in order.
extern std::vector<Game_MoveRouteRequest> Game_PendingMoveRoutes;

// Event erase (190) and move route (201).
Game_CommandResult RunEraseEvent(Game_Interpreter& interpreter, const Game_EventCommand& command);
Game_CommandResult RunMoveRoute(Game_Interpreter& interpreter, const Game_EventCommand& command);
