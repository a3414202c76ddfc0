#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/EventLocation.h"
#include "data/MapData.h"
#include "data/Snapshot.h"
#include "events/Interpreter.h"
#include "map/Character.h"

// What the player asks for this frame, filled by the input poll.
struct Game_PlayerControl {
  // 0 none, else 2/4/6/8.
  int32_t direction = 0;
  bool confirm = false;
};
extern Game_PlayerControl PlayerControl;

// Where the pending map move goes: the map and the place in half cells.
struct Game_MapTransfer {
  int32_t mapId = -1;
  int32_t x = 0;
  int32_t y = 0;
  uint8_t pending = 0;
  // The transfer command that asked for the move (none for the start): the
  // move runs after every event of the frame, and its errors name this one.
  Game_EventLocation requestedBy;
};
extern Game_MapTransfer MapTransfer;

// A map's events that a new map replaced while one of their interpreters ran
// (a load, say): kept until the next update, so that the commands, the
// interpreters and their callers still on the stack stay readable.
struct Game_ReplacedMap {
  Game_MapData data;
  std::vector<Game_Event> events;
  std::unique_ptr<Game_Interpreter> eventInterpreter;
};

struct Game_ParallelCommonEvent {
  int32_t number = 0;
  std::vector<std::unique_ptr<Game_Interpreter>> interpreters;
};

class Game_Map {
 public:
  Game_Map() = default;
  Game_Map(Game_Map&&) = default;
  Game_Map& operator=(Game_Map&&) = default;

  int32_t currentMapId = -1;
  Game_MapData data;
  uint8_t loopX = 0;
  uint8_t loopY = 0;
  // Quarter pixels.
  int32_t scrollX = 0;
  int32_t scrollY = 0;
  uint8_t refreshRequest = 0;
  std::vector<Game_Event> events;
  std::vector<Game_ParallelCommonEvent> parallelCommonEvents;
  // The interpreter of the blocking event that runs (confirm, touch, auto-start).
  std::unique_ptr<Game_Interpreter> eventInterpreter = std::make_unique<Game_Interpreter>();
  // The event a trigger of the player started (-1 none).
  int32_t pendingTrigger = -1;
  std::vector<Game_ReplacedMap> replaced;

  int GetWidth() const { return data.width; }
  int GetHeight() const { return data.height; }

  // Loads map number's file (System database type 0, item 0) and its events;
  // on failure reports it and sets the scene index to -1.
  void SetUp(int32_t map);
  // Reads the tiles again, keeping the events where they are.
  void ReloadTiles(int32_t map);
  // Pages, triggers and the event interpreters of one frame; first drops
  // the replaced maps, which no interpreter runs any more.
  void Update();
  // Hands the map's music to the map state (and the sound manager).
  void PlayMapMusic();
  // Whether a character may step from cell (x, y) in direction.
  bool CanMove(const Game_Character& character, int cellX, int cellY, int direction) const;
  Game_Event* EventAt(int cellX, int cellY, uint8_t priority);
  // True while an event holds the player.
  bool IsEventRunning() const { return !eventInterpreter->IsFinished(); }
  // Points the map's interpreters that run common events at the lists of
  // the common events loaded again (one that is gone ends).
  void RebindCommonEvents();
  // Fills the running list with one entry per parallel common event.
  void StartParallelCommonEvents();
  // One frame of each running parallel common event; a finished one starts
  // again from its first line while its condition holds.
  void RunParallelCommonEvents();
};

extern Game_Map Map;
// Set only around the first update after the title.
extern bool Game_FirstUpdateAfterTitle;

// The player's control of one frame: with checkTriggers, confirm starts the
// event it faces; with move, the direction pressed moves it.
void UpdatePlayer(Game_Player& player, int checkTriggers, int move);
// The player as the move route command names it.
constexpr int32_t Game_PlayerCharacterId = -2;
// -2 the player, -3 to -7 the followers, 0 or more the map event of that id;
// null when there is none.
Game_Character* FindCharacter(int32_t characterId);
// Gives a character a move route from its first command: moves 2/4/6/8,
// turns 12/14/16/18, waits 20. False when there is no such character (a map
// event is reported).
bool SetMoveRoute(int32_t characterId, const Game_MoveRoute& route);
// True from the move route command (its route still queued for the next
// map update) until the route's last step has ended; a repeating route runs
// until it is replaced.
bool IsMoveRouteRunning(int32_t characterId);
// Places a character at (x, y) in half cells inside the map, reporting a
// position outside it when report is set.
void ClampPositionToMap(Game_Character& character, int32_t x, int32_t y, int report);
class Game_MapScreen;
// Performs the pending map move; after a change of map the
// scene's sprites and layers are rebuilt (screen may be null).
void ApplyPendingMapMove(Game_MapScreen* screen);
// The map scroll (quarter pixels) that centres the target (half cells).
int32_t ComputeMapScroll(int32_t target, int screenSize, int mapCells, int tileSize, int cameraOffset, bool loops);

// The test-play reload of the edited data: common events, the system and
// user databases, tile sets, then the current map again, keeping the scroll.
void ReloadDataForTestPlay();

// The map's and the party's block of a save.
Game_SavedPlacement CapturePlacement();
void RestorePlacement(const Game_SavedPlacement& placement);
