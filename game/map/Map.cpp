#include "map/Map.h"

#include <algorithm>

#include "data/DataErrors.h"
#include "data/Database.h"
#include "data/GameFileSource.h"
#include "data/TileSets.h"
#include "events/CommonEventPreprocessor.h"
#include "events/EventCommands.h"
#include "map/MapState.h"
#include "map/ScreenState.h"
#include "startup/FileSounds.h"
#include "startup/GameSettings.h"
#include "startup/SoundManager.h"

Game_Map Map;
Game_PlayerControl PlayerControl;
bool Game_FirstUpdateAfterTitle = false;

namespace {

constexpr int kStepFrames = 16;

void Offset(int direction, int& dx, int& dy) {
  dx = direction == 4 ? -1 : direction == 6 ? 1 : 0;
  dy = direction == 8 ? -1 : direction == 2 ? 1 : 0;
}

// A cell inside the map, wrapped on looping axes; false outside.
bool NormaliseCell(const Game_Map& map, int& x, int& y) {
  int width = map.GetWidth();
  int height = map.GetHeight();
  if (width <= 0 || height <= 0) return false;
  if (map.loopX) x = (x % width + width) % width;
  if (map.loopY) y = (y % height + height) % height;
  return x >= 0 && y >= 0 && x < width && y < height;
}

bool TileBlocks(const Game_Map& map, int x, int y) {
  if (map.data.tileSet < 0 || static_cast<size_t>(map.data.tileSet) >= TileSets.size()) return false;
  const Game_TileSet& tiles = TileSets[map.data.tileSet];
  for (int layer = 0; layer < Game_MapLayerCount; ++layer) {
    int32_t tile = map.data.Tile(layer, x, y);
    if (tile >= 1 && static_cast<size_t>(tile - 1) < tiles.tileFlags.size() &&
        (tiles.tileFlags[tile - 1] & Game_TileSet::Blocked))
      return true;
  }
  return false;
}

bool Triggers(const Game_Event* event, uint8_t trigger) {
  const Game_EventPage* page = event ? event->Page() : nullptr;
  return page && page->trigger == trigger;
}

void RestartIfDone(Game_Interpreter& interpreter, const Game_EventPage& page, const Game_Event& event) {
  if (!interpreter.IsFinished()) return;
  StartInterpreter(interpreter, page.commands, event.id, -1);
  interpreter.mapId = Map.currentMapId;
  interpreter.parallel = true;
}

}  // namespace

void Game_Map::SetUp(int32_t map) {
  const std::string* name = SystemDatabase.FindText(0, map, 0);
  if (!name || name->empty()) {
    ShowDataError(FormatMessageText(L"マップファイル名が設定されていないマップに移動しようとしました。"));
    ScreenState.sceneIndex = -1;
    return;
  }
  Game_MapData loaded;
  if (!LoadMapFile(DataFolderPath(*name), loaded)) {
    ScreenState.sceneIndex = -1;
    return;
  }
  // The old events' interpreters go, and with them every reference to them.
  events.clear();
  eventInterpreter = std::make_unique<Game_Interpreter>();
  data = std::move(loaded);
  currentMapId = map;
  loopX = data.loopFlags & Game_MapData::LoopX;
  loopY = (data.loopFlags & Game_MapData::LoopY) ? 1 : 0;
  scrollX = scrollY = 0;
  pendingTrigger = -1;
  events.resize(data.events.size());
  for (size_t i = 0; i < data.events.size(); ++i) {
    Game_Event& event = events[i];
    event.data = &data.events[i];
    event.id = data.events[i].id;
    event.x = data.events[i].x * 2;
    event.y = data.events[i].y * 2;
    event.interpreter = std::make_unique<Game_Interpreter>();
    event.Refresh();
  }
  refreshRequest = 1;
}

void Game_Map::ReloadTiles(int32_t map) {
  const std::string* name = SystemDatabase.FindText(0, map, 0);
  Game_MapData loaded;
  if (!name || !LoadMapFile(DataFolderPath(*name), loaded) || loaded.width != data.width ||
      loaded.height != data.height)
    return;
  data.tiles = std::move(loaded.tiles);
  data.tileSet = loaded.tileSet;
}

void Game_Map::PlayMapMusic() {
  PlayMapSound(0, data.bgm, data.bgmFile);
  PlayMapSound(1, data.bgs, data.bgsFile);
}

Game_Event* Game_Map::EventAt(int cellX, int cellY, uint8_t priority) {
  for (Game_Event& event : events)
    if (!event.erased && event.Page() && event.x / 2 == cellX && event.y / 2 == cellY && event.priority == priority)
      return &event;
  return nullptr;
}

bool Game_Map::CanMove(const Game_Character& character, int cellX, int cellY, int direction) const {
  int dx, dy;
  Offset(direction, dx, dy);
  int x = cellX + dx;
  int y = cellY + dy;
  if (!NormaliseCell(*this, x, y)) return false;
  if (character.through) return true;
  if (TileBlocks(*this, x, y)) return false;
  for (const Game_Event& event : events)
    if (&event != &character && !event.erased && event.Page() && !event.through &&
        event.priority == Game_EventPage::Same && event.x / 2 == x && event.y / 2 == y)
      return false;
  return true;
}

void Game_Map::Update() {
  ScreenState.StartFrame();
  for (Game_Event& event : events) {
    int32_t before = event.activePage;
    event.Refresh();
    if (event.activePage != before && event.interpreter) ClearInterpreterState(*event.interpreter);
  }
  for (Game_Event& event : events) {
    const Game_EventPage* page = event.Page();
    if (!page || page->trigger != Game_EventPage::Parallel || !event.interpreter) continue;
    RestartIfDone(*event.interpreter, *page, event);
    RunInterpreter(*event.interpreter);
  }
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
  pendingTrigger = -1;
  RunInterpreter(*eventInterpreter);
  refreshRequest = 0;
}

void UpdatePlayer(Game_Player& player, int checkTriggers, int move) {
  if (Map.IsEventRunning() || ScreenState.windowActive) return;
  int cellX = player.x / 2;
  int cellY = player.y / 2;
  int dx, dy;
  Offset(player.direction, dx, dy);
  if (checkTriggers && PlayerControl.confirm) {
    Game_Event* front = Map.EventAt(cellX + dx, cellY + dy, Game_EventPage::Same);
    Game_Event* under = Map.EventAt(cellX, cellY, Game_EventPage::Below);
    if (!under) under = Map.EventAt(cellX, cellY, Game_EventPage::Above);
    if (Triggers(front, Game_EventPage::Confirm)) Map.pendingTrigger = front->id;
    else if (Triggers(under, Game_EventPage::Confirm)) Map.pendingTrigger = under->id;
  }
  if (!move) return;
  if (player.stepRemainder > 0) {
    --player.stepRemainder;
    player.fractionalPosition = static_cast<double>(player.stepRemainder) / kStepFrames;
    return;
  }
  if (PlayerControl.direction == 0) return;
  player.direction = PlayerControl.direction;
  Offset(player.direction, dx, dy);
  if (!Map.CanMove(player, cellX, cellY, player.direction)) {
    Game_Event* bumped = Map.EventAt(cellX + dx, cellY + dy, Game_EventPage::Same);
    if (Triggers(bumped, Game_EventPage::Touch)) Map.pendingTrigger = bumped->id;
    return;
  }
  int x = cellX + dx;
  int y = cellY + dy;
  NormaliseCell(Map, x, y);
  player.x = x * 2;
  player.y = y * 2;
  player.lastDirection = static_cast<int16_t>(player.direction);
  player.stepRemainder = std::max(1, kStepFrames / std::max<int>(1, player.speed));
  player.fractionalPosition = 1;
  for (uint8_t priority : {Game_EventPage::Below, Game_EventPage::Above}) {
    Game_Event* under = Map.EventAt(x, y, priority);
    if (Triggers(under, Game_EventPage::Touch)) Map.pendingTrigger = under->id;
  }
}

void ClampPositionToMap(Game_Character& character, int32_t x, int32_t y, int report) {
  int32_t maxX = std::max(0, 2 * (Map.GetWidth() - 1));
  int32_t maxY = std::max(0, 2 * (Map.GetHeight() - 1));
  if (report && (x < 0 || y < 0 || x > maxX || y > maxY))
    ShowDataError(FormatMessageText(L"エラー：キャラクター%dをマップ外[X%d Y%d](Map%d)に場所移動させようとしました", character.id,
                                    x, y, Map.currentMapId) +
                  "\n" + FormatMessageText(L"強制的にマップ内におさめます、このマップ最大位置は[%d,%d]です", maxX, maxY));
  character.x = std::clamp(x, 0, maxX);
  character.y = std::clamp(y, 0, maxY);
}

int32_t ComputeMapScroll(int32_t target, int screenSize, int mapCells, int tileSize, int cameraOffset, bool loops) {
  int32_t scroll = (2 * target + 2) * tileSize - 2 * (screenSize + 2 * cameraOffset);
  if (loops) return scroll;
  int32_t upper = std::max(0, 4 * (mapCells * tileSize - screenSize));
  return std::clamp(scroll, 0, upper);
}

void ApplyPendingMapMove() {
  ScreenState.pendingMove = 0;
  if (ScreenState.targetMap != Map.currentMapId) {
    SoundManager.FreeLoadedSounds(false);
    Map.SetUp(ScreenState.targetMap);
    if (ScreenState.sceneIndex == -1) return;
    Map.PlayMapMusic();
  }
  ClampPositionToMap(Player, ScreenState.targetX, ScreenState.targetY, 1);
  const int zoom = std::max(1, RunSettings.Zoom);
  Map.scrollX = ComputeMapScroll(ScreenState.targetX, RunSettings.WindowWidth / zoom, Map.GetWidth(),
                                 RunSettings.TileSize, MapState.cameraOffsetX, Map.loopX);
  Map.scrollY = ComputeMapScroll(ScreenState.targetY, RunSettings.WindowHeight / zoom, Map.GetHeight(),
                                 RunSettings.TileSize, MapState.cameraOffsetY, Map.loopY);
  if (Player.movementModeA || Player.movementModeB) Player.speed = Player.baseSpeed;
  Player.stepRemainder = 0;
  Player.fractionalPosition = 0;
  Player.lastDirection = -1;
  Map.refreshRequest = 1;
  Map.Update();
  Player.GatherFollowers();
}

void ReloadDataForTestPlay() {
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
  Map.parallelCommonEvents.clear();
  ResetInterpreter(CommonEventInterpreter, true);
  for (Game_Database* database : {&SystemDatabase, &UserDatabase, &VariableDatabase})
    database->databases = {&UserDatabase, &VariableDatabase, &SystemDatabase};
  if (Map.currentMapId >= 0) {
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
  for (int i = 0; i < Game_Player::FollowerCount; ++i)
    placement.followers[i] = {Player.followers[i].graphicName, Player.followerShown[i]};
  for (const Game_Event& event : Map.events)
    placement.events.push_back({event.id, static_cast<int16_t>(event.x), static_cast<int16_t>(event.y),
                                static_cast<uint8_t>(event.direction), event.erased});
  return placement;
}

void RestorePlacement(const Game_SavedPlacement& placement) {
  if (placement.mapId >= 0 && placement.mapId != Map.currentMapId) {
    Map.SetUp(placement.mapId);
    if (ScreenState.sceneIndex == -1) return;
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
    ShowDataError(FormatMessageText(L"【警告】エディットにより、これから表示しようとしているマップのイベント数が、セーブ時より少なくなっています！") +
                  "\n" + FormatMessageText(L"安全のため、この後、マップを再移動するなどして、マップの再読み込みを行ってください。") +
                  "\n" + FormatMessageText(L"このままイベントを起動させると、IDズレや強制終了エラーが発生する可能性があります"));
  for (const Game_SavedEventPlace& place : placement.events)
    for (Game_Event& event : Map.events)
      if (event.id == place.id) {
        event.x = place.x;
        event.y = place.y;
        event.direction = place.direction;
        event.erased = place.erased;
        event.Refresh();
      }
}
