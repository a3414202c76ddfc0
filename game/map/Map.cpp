/*
 * Runs the current map: it loads the map and its events, moves characters cell by cell, starts
 * event commands, and captures or restores where everything stands. Game_Map::Update takes the
 * queued move routes, refreshes pages and moves events, then runs parallel pages and the main
 * event interpreter. UpdatePlayer handles steps and input and only leaves an event id in
 * Map.pendingTrigger for the next Update to pick up. Moves to another place wait in MapTransfer
 * until ApplyPendingMapMove makes them. Characters store half cells while the map tests work in
 * whole cells, hence the halving and doubling.
 */
#include "map/Map.h"

#include <algorithm>
#include <utility>

#include "base/GameSettings.h"
#include "base/SceneControl.h"
#include "data/DataErrors.h"
#include "data/Database.h"
#include "data/GameFileSource.h"
#include "data/MapState.h"
#include "data/SaveFiles.h"
#include "data/TileSets.h"
#include "events/CommonEventPreprocessor.h"
#include "events/EventCommands.h"
#include "events/Interpreter.h"
#include "events/MapCommands.h"
#include "events/Variables.h"
#include "map/MapScreen.h"
#include "presentation/GraphicCache.h"
#include "presentation/MessageQueue.h"
#include "presentation/Picture.h"
#include "sound/FileSounds.h"
#include "sound/SoundManager.h"

Game_Map Map;
Game_PlayerControl PlayerControl;
// The move waiting to be made, with its target in half cells; ApplyPendingMapMove consumes it.
Game_MapTransfer MapTransfer;
bool Game_FirstUpdateAfterTitle = false;

namespace {

// The saves hold where the party and the events stand, and pictures see the map.
const bool kMapRegistered =
    (LiveGameParts.capturePlacement = CapturePlacement, LiveGameParts.restorePlacement = RestorePlacement,
     PictureMapView = {[] { return Map.currentMapId; }, [](bool xAxis) { return (xAxis ? Map.loopX : Map.loopY) != 0; },
                       [](bool xAxis) { return xAxis ? Map.GetWidth() : Map.GetHeight(); },
                       [](bool xAxis) { return xAxis ? Map.scrollX : Map.scrollY; }},
     true);

// Length of a step at speed 1. BeginStep divides it by the speed, rounding down: speed 2 gives 8
// frames, speed 3 gives 5, and 16 or more gives 1.
constexpr int kStepFrames = 16;

// A cell inside the map, wrapped on looping axes; false outside.
bool NormaliseCell(const Game_Map& map, int& x, int& y) {
  int width = map.GetWidth();
  int height = map.GetHeight();
  if (width <= 0 || height <= 0) return false;
  // Adding the width before the second remainder keeps negatives in range: on a map 20 wide, -1
  // becomes 19 and 20 becomes 0.
  if (map.loopX) x = (x % width + width) % width;
  if (map.loopY) y = (y % height + height) % height;
  return x >= 0 && y >= 0 && x < width && y < height;
}

bool TileBlocks(const Game_Map& map, int x, int y) {
  // Without a valid tile set no tile blocks. The cell itself must already lie inside the map,
  // which CanMove ensures through NormaliseCell.
  if (map.data.tileSet < 0 || static_cast<size_t>(map.data.tileSet) >= TileSets.size()) return false;
  const Game_TileSet& tiles = TileSets[map.data.tileSet];
  for (int layer = 0; layer < Game_MapLayerCount; ++layer)
    if (TileFlags(tiles, map.data.Tile(layer, x, y)) & Game_TileSet::Blocked) return true;
  return false;
}

// True only for an event that exists and has a page in force, so callers may use the event pointer
// after a true result.
bool Triggers(const Game_Event* event, uint8_t trigger) {
  const Game_EventPage* page = event ? event->Page() : nullptr;
  return page && page->trigger == trigger;
}

// Makes a parallel page loop: once its commands have ended they start again from the top, while an
// unfinished run is left alone.
void RestartIfDone(Game_Interpreter& interpreter, const Game_EventPage& page, const Game_Event& event) {
  if (!interpreter.IsFinished()) return;
  StartInterpreter(interpreter, page.commands, event.id, -1);
  interpreter.mapId = Map.currentMapId;
  interpreter.parallel = true;
}

// One frame of the step under way.
void AdvanceStep(Game_Character& character) {
  if (character.stepRemainder <= 0) return;
  --character.stepRemainder;
  character.fractionalPosition =
      character.stepFrames > 0 ? static_cast<double>(character.stepRemainder) / character.stepFrames : 0;
}

// Moves the character one cell on at once and starts drawing the step there.
void BeginStep(Game_Character& character, int direction) {
  int dx, dy;
  DirectionOffset(direction, dx, dy);
  int x = character.x / 2 + dx;
  int y = character.y / 2 + dy;
  NormaliseCell(Map, x, y);
  character.x = x * 2;
  character.y = y * 2;
  character.direction = direction;
  character.lastDirection = static_cast<int16_t>(direction);
  // The inner maximum keeps a speed of 0 or less from dividing by zero or giving a negative
  // length; the outer one gives every step at least one frame.
  character.stepFrames = std::max(1, kStepFrames / std::max<int>(1, character.speed));
  character.stepRemainder = character.stepFrames;
  character.fractionalPosition = 1;
  ++character.stepCount;
  // The frame that starts a step counts as its first, so a step of 8 frames leaves here with 7 to
  // go, and a step of 1 frame is already over.
  AdvanceStep(character);
}

// The direction from one cell to a neighbouring one (0 when not beside it).
int DirectionBetween(int fromX, int fromY, int toX, int toY) {
  if (toX == fromX) return toY == fromY + 1 ? 2 : toY == fromY - 1 ? 8 : 0;
  if (toY == fromY) return toX == fromX + 1 ? 6 : toX == fromX - 1 ? 4 : 0;
  return 0;
}

// Each follower takes the place of the one ahead, the first the player's old one.
void TrailFollowers(Game_Player& player, int32_t oldX, int32_t oldY) {
  // Runs from the last follower to the first, so each one reads the place of the one ahead before
  // that one moves on.
  for (int i = Game_Player::FollowerCount - 1; i >= 0; --i) {
    Game_Character& follower = player.followers[i];
    const int32_t toX = i ? player.followers[i - 1].x : oldX;
    const int32_t toY = i ? player.followers[i - 1].y : oldY;
    const int direction = DirectionBetween(follower.x / 2, follower.y / 2, toX / 2, toY / 2);
    follower.speed = player.speed;
    if (direction) {
      BeginStep(follower, direction);
    } else {
      // No step is drawn when the target is the same cell or not a direct neighbour, as on the
      // first step after GatherFollowers, when all stand together.
      follower.x = toX;
      follower.y = toY;
    }
  }
}

// One frame of a character's move route: turns run at once, a step or a
// wait ends the frame.
void UpdateMoveRoute(Game_Character& character) {
  if (!character.routeActive || character.stepRemainder > 0) return;
  if (character.routeWait > 0) {
    --character.routeWait;
    return;
  }
  const std::vector<Game_MoveCommand>& commands = character.route.commands;
  // A repeating route of turns alone still ends the frame.
  for (size_t run = 0; run <= commands.size(); ++run) {
    // The loop makes one pass more than there are commands, so a route that ends in turns is
    // closed here within the same frame. After a final step or wait, routeActive stays set until
    // that has run out.
    if (character.routeLine >= commands.size()) {
      if (!(character.route.flags & Game_MoveRoute::Repeat) || commands.empty()) {
        character.routeActive = false;
        return;
      }
      character.routeLine = 0;
    }
    const Game_MoveCommand& command = commands[character.routeLine];
    if (command.op >= 2 && command.op <= 8 && command.op % 2 == 0) {
      if (Map.CanMove(character, character.x / 2, character.y / 2, command.op)) {
        ++character.routeLine;
        BeginStep(character, command.op);
        return;
      }
      character.direction = command.op;
      // Without SkipIfBlocked the line is not advanced: the character faces the obstacle and tries
      // the same step again next frame.
      if (!(character.route.flags & Game_MoveRoute::SkipIfBlocked)) return;
      ++character.routeLine;
    } else if (command.op >= 12 && command.op <= 18 && command.op % 2 == 0) {
      // Turns are the step codes plus 10, so 14 faces left and 18 faces up.
      character.direction = command.op - 10;
      ++character.routeLine;
    } else if (command.op == 20) {
      ++character.routeLine;
      // This frame counts as part of the wait: an argument of 3 stores 2 and holds the route for
      // three frames in all. An argument of 0 gives -1, which is reset below so that the next
      // command runs at once. A missing argument ends just this frame.
      character.routeWait = command.args.empty() ? 0 : command.args[0] - 1;
      if (character.routeWait >= 0) return;
      character.routeWait = 0;
    } else {
      ++character.routeLine;
    }
  }
}

}  // namespace

// Replaces the current map with the given one. On failure the old map stays as it was and the
// scene is set to quit, so callers test sceneIndex before going on.
void Game_Map::SetUp(int32_t map) {
  const Game_TextCell* name = SystemDatabase.FindText(0, map, 0);
  if (!name || name->empty()) {
    ShowDataError(FormatMessageText(L"マップファイル名が設定されていないマップに移動しようとしました。"));
    SceneControl.sceneIndex = Game_SceneQuit;
    SceneControl.cannotGoOn = 1;
    return;
  }
  // Loaded into a local first, so a file that fails to load leaves the current map untouched.
  Game_MapData loaded;
  if (!LoadMapFile(DataFolderPath(name->str()), loaded)) {
    SceneControl.sceneIndex = Game_SceneQuit;
    SceneControl.cannotGoOn = 1;
    return;
  }
  // A load may run in one of the old interpreters: it still reads its command
  // and returns through its callers before the next update drops them.
  replaced.push_back({std::move(data), std::move(events), std::move(eventInterpreter)});
  events.clear();
  eventInterpreter = std::make_unique<Game_Interpreter>();
  data = std::move(loaded);
  // Must be set before the events are refreshed below, because Game_Event::Refresh uses
  // Map.currentMapId for the variables in page conditions.
  currentMapId = map;
  loopX = data.loopFlags & Game_MapData::LoopX;
  loopY = (data.loopFlags & Game_MapData::LoopY) ? 1 : 0;
  scrollX = scrollY = 0;
  // The id belonged to an event of the old map and could match a different one here.
  pendingTrigger = -1;
  events.resize(data.events.size());
  for (size_t i = 0; i < data.events.size(); ++i) {
    Game_Event& event = events[i];
    // Points into data.events, so that list must not be resized or replaced while these events are
    // in use.
    event.data = &data.events[i];
    event.id = data.events[i].id;
    event.x = data.events[i].x * 2;
    event.y = data.events[i].y * 2;
    event.interpreter = std::make_unique<Game_Interpreter>();
    event.Refresh();
  }
  refreshRequest = 1;
}

// Swaps in the tiles and tile set of another map and leaves events, scroll and interpreters alone.
// A missing name, a failed load or a different map size changes nothing.
void Game_Map::ReloadTiles(int32_t map) {
  const Game_TextCell* name = SystemDatabase.FindText(0, map, 0);
  Game_MapData loaded;
  if (!name || !LoadMapFile(DataFolderPath(name->str()), loaded) || loaded.width != data.width ||
      loaded.height != data.height)
    return;
  data.tiles = std::move(loaded.tiles);
  data.tileSet = loaded.tileSet;
}

void Game_Map::PlayMapMusic() {
  PlayMapSound(0, data.bgm, data.bgmFile);
  PlayMapSound(1, data.bgs, data.bgsFile);
}

// The first match in list order wins. Half cells round down, so an event at x 4 or 5 is found in
// cell 2. Erased events and those without a page are passed over.
Game_Event* Game_Map::EventAt(int cellX, int cellY, uint8_t priority) {
  for (Game_Event& event : events)
    if (!event.erased && event.Page() && event.x / 2 == cellX && event.y / 2 == cellY && event.priority == priority)
      return &event;
  return nullptr;
}

bool Game_Map::CanMove(const Game_Character& character, int cellX, int cellY, int direction) const {
  int dx, dy;
  DirectionOffset(direction, dx, dy);
  int x = cellX + dx;
  int y = cellY + dy;
  if (!NormaliseCell(*this, x, y)) return false;
  // Tested after the map edge, so a character with through set passes tiles and events but still
  // cannot leave a map that does not loop.
  if (character.through) return true;
  if (TileBlocks(*this, x, y)) return false;
  // Only events of Same priority with a page in force block. The address comparison keeps an event
  // from blocking itself; the player and followers are not tested.
  for (const Game_Event& event : events)
    if (&event != &character && !event.erased && event.Page() && !event.through &&
        event.priority == Game_EventPage::Same && event.x / 2 == x && event.y / 2 == y)
      return false;
  return true;
}

void Game_Map::Update() {
  // Frees the interpreters set aside by SetUp, so Update must not be called from inside one of
  // them.
  replaced.clear();
  EventFrame.Start();
  // The move route commands of the last frame, in the order they ran.
  std::vector<Game_MoveRouteRequest> requests;
  // Swapping empties the shared list first: routes requested by the commands run below wait there
  // for the next Update. If a character was named twice, the later route replaces the earlier one.
  requests.swap(Game_PendingMoveRoutes);
  for (const Game_MoveRouteRequest& request : requests) SetMoveRoute(request.character, request.route);
  for (Game_Event& event : events) {
    int32_t before = event.activePage;
    event.Refresh();
    // Drops the progress made in the old page's commands, so a parallel page starts from its own
    // first command.
    if (event.activePage != before && event.interpreter) ClearInterpreterState(*event.interpreter);
    // One or the other, never both: BeginStep already uses up a frame, so also advancing here
    // would shorten each step of a route.
    if (event.stepRemainder > 0) AdvanceStep(event);
    else UpdateMoveRoute(event);
  }
  // A second pass, so parallel commands run only after every event has its page and position for
  // this frame.
  for (Game_Event& event : events) {
    const Game_EventPage* page = event.Page();
    if (!page || page->trigger != Game_EventPage::Parallel || !event.interpreter) continue;
    RestartIfDone(*event.interpreter, *page, event);
    RunInterpreter(*event.interpreter);
  }
  // A new event starts only when the main interpreter is free. The first AutoStart event in list
  // order goes ahead of the one the player triggered.
  if (eventInterpreter->IsFinished()) {
    const Game_Event* start = nullptr;
    for (const Game_Event& event : events)
      if (!start && Triggers(&event, Game_EventPage::AutoStart)) start = &event;
    if (!start)
      for (const Game_Event& event : events)
        if (event.id == pendingTrigger && event.Page()) start = &event;
    if (start) {
      StartInterpreter(*eventInterpreter, start->Page()->commands, start->id, -1);
      eventInterpreter->mapId = currentMapId;
    }
  }
  // Cleared whether it was used or not: a trigger that lost to an AutoStart event or met a busy
  // interpreter is dropped, not run later.
  pendingTrigger = -1;
  RunInterpreter(*eventInterpreter);
  refreshRequest = 0;
}

void Game_Map::RebindCommonEvents() {
  RebindCommonEventCommands(*eventInterpreter);
  for (Game_Event& event : events)
    if (event.interpreter) RebindCommonEventCommands(*event.interpreter);
}

// Rebuilds the list with one idle interpreter for each parallel common event, losing any progress.
// RunParallelCommonEvents starts them once their conditions hold.
void Game_Map::StartParallelCommonEvents() {
  parallelCommonEvents.clear();
  for (const Game_CommonEvent& event : CommonEvents) {
    if (event.startKind != Game_CommonEvent::Parallel) continue;
    Game_ParallelCommonEvent& entry = parallelCommonEvents.emplace_back();
    entry.number = event.number;
    entry.interpreters.push_back(std::make_unique<Game_Interpreter>());
  }
}

void Game_Map::RunParallelCommonEvents() {
  for (Game_ParallelCommonEvent& entry : parallelCommonEvents) {
    if (entry.interpreters.empty()) continue;
    Game_Interpreter& interpreter = *entry.interpreters.front();
    // The condition is tested only when nothing is under way, so an event that has begun runs to
    // its end even if its condition turns false meanwhile.
    if (!interpreter.commands && interpreter.children.empty()) {
      // The entry keeps a number rather than a pointer, so it is checked against the present size
      // of CommonEvents.
      if (entry.number < 0 || static_cast<size_t>(entry.number) >= CommonEvents.size()) continue;
      const Game_CommonEvent* event = &CommonEvents[entry.number];
      const Game_EventCondition& condition = event->condition;
      // A variableId of 0 means there is no condition, and the event starts again whenever it has
      // ended.
      if (condition.variableId &&
          !CompareValues(condition.op, GetIntegerVariable(VariableStore, condition.variableId), condition.value))
        continue;
      ClearInterpreterState(interpreter);
      StartInterpreter(interpreter, event->commands, -1, entry.number);
      interpreter.mapId = currentMapId;
      interpreter.secondId = -1;
      interpreter.parallel = true;
    }
    RunInterpreter(interpreter);
  }
}

// Handles one frame of the player. move allows steps to advance and begin; checkTriggers allows
// the confirm key to start events.
void UpdatePlayer(Game_Player& player, int checkTriggers, int move) {
  // A step under way and a move route go on while events run.
  if (move) {
    // Followers advance before the player can start a step: TrailFollowers begins theirs and
    // counts its first frame, which would otherwise be counted twice.
    for (Game_Character& follower : player.followers) AdvanceStep(follower);
    if (player.stepRemainder > 0) {
      AdvanceStep(player);
      // Even if the step has just ended, the next begins in the following frame, whose first frame
      // BeginStep counts itself, so a held direction gives even steps.
      move = 0;
    } else if (player.routeActive) {
      const int32_t oldX = player.x, oldY = player.y;
      UpdateMoveRoute(player);
      // Turns and waits leave the position unchanged, and the followers then stay where they are.
      if (player.x != oldX || player.y != oldY) TrailFollowers(player, oldX, oldY);
      move = 0;
    }
  }
  if (Map.IsEventRunning() || MessageQueue.windowActive) return;
  int cellX = player.x / 2;
  int cellY = player.y / 2;
  int dx, dy;
  DirectionOffset(player.direction, dx, dy);
  if (checkTriggers && PlayerControl.confirm) {
    Game_Event* front = Map.EventAt(cellX + dx, cellY + dy, Game_EventPage::Same);
    Game_Event* under = Map.EventAt(cellX, cellY, Game_EventPage::Below);
    // An Above event is considered only when no Below event stands on the cell. The event in front
    // goes ahead of either.
    if (!under) under = Map.EventAt(cellX, cellY, Game_EventPage::Above);
    if (Triggers(front, Game_EventPage::Confirm)) Map.pendingTrigger = front->id;
    else if (Triggers(under, Game_EventPage::Confirm)) Map.pendingTrigger = under->id;
  }
  if (!move || PlayerControl.direction == 0) return;
  // Set before the test, so the player turns towards an obstacle even when the step is refused.
  player.direction = PlayerControl.direction;
  DirectionOffset(player.direction, dx, dy);
  if (!Map.CanMove(player, cellX, cellY, player.direction)) {
    // Same priority events block the way, so their Touch trigger fires on the bump; Below and
    // Above events can be entered and fire after the step.
    Game_Event* bumped = Map.EventAt(cellX + dx, cellY + dy, Game_EventPage::Same);
    if (Triggers(bumped, Game_EventPage::Touch)) Map.pendingTrigger = bumped->id;
    return;
  }
  const int32_t oldX = player.x, oldY = player.y;
  BeginStep(player, player.direction);
  TrailFollowers(player, oldX, oldY);
  // If both priorities have a Touch event here, the Above one is written last and wins.
  for (uint8_t priority : {Game_EventPage::Below, Game_EventPage::Above}) {
    Game_Event* under = Map.EventAt(player.x / 2, player.y / 2, priority);
    if (Triggers(under, Game_EventPage::Touch)) Map.pendingTrigger = under->id;
  }
}

// Looks among the player, the followers and then the events; other negative ids give null. A
// pointer to an event must not be kept across SetUp, which rebuilds the list.
Game_Character* FindCharacter(int32_t characterId) {
  if (characterId == Game_PlayerCharacterId) return &Player;
  for (Game_Character& follower : Player.followers)
    if (follower.id == characterId) return &follower;
  if (characterId < 0) return nullptr;
  for (Game_Event& event : Map.events)
    if (event.id == characterId) return &event;
  return nullptr;
}

bool SetMoveRoute(int32_t characterId, const Game_MoveRoute& route) {
  Game_Character* character = FindCharacter(characterId);
  if (!character) {
    if (characterId >= 0) ShowDataError(FormatMessageText(L"「このイベント」のID番号のイベントが見つかりません。"));
    return false;
  }
  // A step under way is not cut short, as UpdateMoveRoute waits until it is over. An empty route
  // just stops the one before it.
  character->route = route;
  character->routeLine = 0;
  character->routeWait = 0;
  character->routeActive = !route.commands.empty();
  return true;
}

bool IsMoveRouteRunning(int32_t characterId) {
  // Requested routes are only handed over at the next Update, so a check made in the same frame
  // has to look in the queue too.
  for (const Game_MoveRouteRequest& request : Game_PendingMoveRoutes)
    if (request.character == characterId && !request.route.commands.empty()) return true;
  const Game_Character* character = FindCharacter(characterId);
  return character && character->routeActive;
}

void ClampPositionToMap(Game_Character& character, int32_t x, int32_t y, int report) {
  // The largest position is the last whole cell in half cells: a map 20 wide gives 38. An empty
  // map gives 0, which keeps the clamp range valid.
  int32_t maxX = std::max(0, 2 * (Map.GetWidth() - 1));
  int32_t maxY = std::max(0, 2 * (Map.GetHeight() - 1));
  if (report && (x < 0 || y < 0 || x > maxX || y > maxY))
    ShowDataError(FormatMessageText(L"エラー：キャラクター%dをマップ外[X%d Y%d](Map%d)に場所移動させようとしました", character.id,
                                    x, y, Map.currentMapId), FormatMessageText(L"強制的にマップ内におさめます、このマップ最大位置は[%d,%d]です", maxX, maxY));
  character.x = std::clamp(x, 0, maxX);
  character.y = std::clamp(y, 0, maxY);
}

int32_t ComputeMapScroll(int32_t target, int screenSize, int mapCells, int tileSize, int cameraOffset, bool loops) {
  // The result is in quarter pixels and centres the target cell. Target 20 is cell 10; with tile
  // size 32, screen size 320 and no camera offset, 42 * 32 - 640 gives 704, or 176 pixels.
  int32_t scroll = (2 * target + 2) * tileSize - 2 * (screenSize + 2 * cameraOffset);
  if (loops) return scroll;
  // A map smaller than the screen gives 0 here and so does not scroll. Looping maps skip the
  // limits and may have a negative scroll.
  int32_t upper = std::max(0, 4 * (mapCells * tileSize - screenSize));
  return std::clamp(scroll, 0, upper);
}

void ApplyPendingMapMove(Game_MapScreen* screen) {
  // Makes the waiting move. On the same map the events and music go on; another map is set up
  // first, since clamping and scrolling need its size.
  MapTransfer.pending = 0;
  EventFrame.runningInterpreter = nullptr;
  // Taken once: a later move no command asked for (a new game's start) names none.
  Game_RunningEventLocation = std::exchange(MapTransfer.requestedBy, Game_EventLocation{});
  bool moved = false;
  if (MapTransfer.mapId != Map.currentMapId) {
    SoundManager.FreeLoadedSounds(false);
    Map.SetUp(MapTransfer.mapId);
    if (SceneControl.sceneIndex == Game_SceneQuit) return;
    moved = true;
    Map.PlayMapMusic();
  }
  ClampPositionToMap(Player, MapTransfer.x, MapTransfer.y, 1);
  // Zoom reduces how much of the map fits in the window: 640 pixels at zoom 2 show 320. The
  // minimum of 1 avoids a division by zero.
  const int zoom = std::max(1, RunSettings.Zoom);
  Map.scrollX = ComputeMapScroll(MapTransfer.x, RunSettings.WindowWidth / zoom, Map.GetWidth(),
                                 RunSettings.TileSize, MapState.cameraOffsetX, Map.loopX);
  Map.scrollY = ComputeMapScroll(MapTransfer.y, RunSettings.WindowHeight / zoom, Map.GetHeight(),
                                 RunSettings.TileSize, MapState.cameraOffsetY, Map.loopY);
  if (Player.movementModeA || Player.movementModeB) Player.speed = Player.baseSpeed;
  // Ends any step begun before the move, which would otherwise draw the player away from the new
  // cell.
  Player.stepRemainder = 0;
  Player.fractionalPosition = 0;
  Player.lastDirection = -1;
  Map.refreshRequest = 1;
  // Gives the events their pages and first commands before the screen is reset.
  Map.Update();
  if (moved && screen) {
    ClearGraphicCache();
    screen->Reset();
  }
  Player.GatherFollowers();
}

void ReloadDataForTestPlay() {
  // Kept because SetUp sets the scroll to 0; both values are put back at the end.
  int32_t keptX = Map.scrollX;
  int32_t keptY = Map.scrollY;
  CommonEventNames.clear();
  if (CommonEvents.empty()) CommonEvents.resize(1);
  LoadCommonEventFile(DataFolderPath("BasicData/CommonEvent.dat"), CommonEvents);
  BuildCommonEventNameIndex();
  LoadAllDatabases(true);
  PrepareCommonEvents(VariableStore);
  LoadTileSetFile();
  SoundManager.ResizeSoundTables();
  // These interpreters were started on commands of the previous CommonEvents, so they go once that
  // list has been loaded again.
  Map.parallelCommonEvents.clear();
  ResetInterpreter(CommonEventInterpreter, true);
  for (Game_Database* database : {&SystemDatabase, &UserDatabase, &VariableDatabase})
    database->databases = {&UserDatabase, &VariableDatabase, &SystemDatabase};
  if (Map.currentMapId >= 0) {
    // Reads the same map again, which puts its events back at their starting places; the player is
    // not moved.
    Map.SetUp(Map.currentMapId);
    Map.PlayMapMusic();
  }
  Map.scrollX = keptX;
  Map.scrollY = keptY;
}

Game_SavedPlacement CapturePlacement() {
  Game_SavedPlacement placement;
  placement.mapId = Map.currentMapId;
  placement.player = {Player.x,     Player.y,         static_cast<uint8_t>(Player.direction), Player.graphicName,
                      Player.speed, Player.baseSpeed, Player.flagA,                           Player.modeWord};
  // Follower positions are left out, since RestorePlacement gathers them on the player.
  for (int i = 0; i < Game_Player::FollowerCount; ++i)
    placement.followers[i] = {Player.followers[i].graphicName, Player.followerShown[i]};
  for (const Game_Event& event : Map.events)
    placement.events.push_back({event.id, static_cast<int16_t>(event.x), static_cast<int16_t>(event.y),
                                static_cast<uint8_t>(event.direction), event.erased});
  return placement;
}

void RestorePlacement(const Game_SavedPlacement& placement) {
  // A negative id leaves the current map in place, and the same id does not load it again.
  if (placement.mapId >= 0 && placement.mapId != Map.currentMapId) {
    Map.SetUp(placement.mapId);
    if (SceneControl.sceneIndex == Game_SceneQuit) return;
  }
  const Game_SavedCharacter& saved = placement.player;
  Player.x = saved.x;
  Player.y = saved.y;
  Player.direction = saved.direction;
  Player.graphicName = saved.graphic;
  Player.speed = saved.speed;
  Player.baseSpeed = saved.baseSpeed;
  Player.flagA = saved.flagA;
  Player.modeWord = saved.modeWord;
  for (int i = 0; i < Game_Player::FollowerCount; ++i) {
    Player.followers[i].graphicName = placement.followers[i].graphic;
    Player.followerShown[i] = placement.followers[i].shown;
  }
  Player.GatherFollowers();
  if (placement.events.size() > Map.events.size())
    ShowDataError(FormatMessageText(L"【警告】エディットにより、これから表示しようとしているマップのイベント数が、セーブ時より少なくなっています！"),
                  FormatMessageText(L"安全のため、この後、マップを再移動するなどして、マップの再読み込みを行ってください。") +
                  "\n" + FormatMessageText(L"このままイベントを起動させると、IDズレや強制終了エラーが発生する可能性があります"));
  // Matched by id rather than list position: saved events that no longer exist are skipped, and
  // events without a saved place keep their present one.
  for (const Game_SavedEventPlace& place : placement.events)
    for (Game_Event& event : Map.events)
      if (event.id == place.id) {
        event.x = place.x;
        event.y = place.y;
        event.direction = place.direction;
        event.erased = place.erased;
        // Comes last because it reads erased: an erased event loses its page. The saved direction
        // stays unless another page comes into force and sets its own.
        event.Refresh();
      }
}
