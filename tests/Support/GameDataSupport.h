#pragma once

// A small game of every data kind, for the data, event and map tests.

#include <string>
#include <vector>

#include "data/DataWriter.h"

namespace test_support {

// A text stored before the three-byte code heads (a colour code with its
// payload and a line break) and the same text as today's readers give it.
inline const std::string kTwoByteCodeHeads = std::string("a\x01\x02") + "RGB!" + "b\x01\x05";
inline const std::string kThreeByteCodeHeads = std::string("a\x01\x06\x02") + "RGB!" + "b\x01\x02\x05";

inline Game_DatabaseType MakeType(const std::string& name, std::vector<std::pair<std::string, uint8_t>> items,
                                  int records, int32_t nameSource = -1) {
  Game_DatabaseType type;
  type.name = name;
  type.nameSource = nameSource;
  int numbers = 0;
  int texts = 0;
  for (auto& [itemName, kind] : items)
    type.items.push_back({itemName, kind, kind == 0 ? 1000 + numbers++ : 2000 + texts++});
  for (int d = 0; d < records; ++d) {
    Game_DatabaseData record = type.NewData();
    record.name = name + std::to_string(d);
    for (size_t i = 0; i < type.items.size(); ++i) {
      record.values[i] = type.items[i].valueKind == 0 ? d * 10 + static_cast<int>(i) : 0;
      if (type.items[i].valueKind == 1) record.texts[i] = name + "/" + std::to_string(d) + "/" + std::to_string(i);
    }
    type.data.push_back(std::move(record));
  }
  return type;
}

inline Game_EventCommand MakeCommand(std::vector<int32_t> ints, uint8_t indent = 0,
                                     std::vector<std::string> strings = {}) {
  Game_EventCommand command;
  command.ints = std::move(ints);
  command.indent = indent;
  command.strings = std::move(strings);
  return command;
}

struct SampleGame {
  Game_BasicData basic;
  Game_Database system{Game_SystemDatabase};
  Game_Database user{Game_UserDatabase};
  Game_Database variable{Game_VariableDatabase};
  std::vector<Game_CommonEvent> commonEvents;
  std::vector<Game_TileSet> tileSets;
  Game_MapData map;
};

inline SampleGame MakeSampleGame() {
  SampleGame game;
  game.basic.gameIdentity = 1234;
  game.basic.strings[0] = "Sample Game";
  game.basic.strings[7] = "Chara/hero.png";
  game.basic.fontNames[0] = "IPAGothic";
  game.basic.byteSettings[10] = 1;

  const uint8_t N = 0, T = 1;
  std::vector<Game_DatabaseType>& s = game.system.types;
  s.push_back(MakeType("マップ", {{"file", T}, {"name", T}}, 2));
  s[0].data[0].texts[0] = "MapData/Map000.mps";
  for (const char* sound : {"BGM", "BGS", "SE"})
    s.push_back(MakeType(sound, {{"file", T}, {"volume", N}, {"tempo", N}, {"loop", N}}, 3));
  s.push_back(MakeType("文字列変数名", {{"name", T}}, 5));
  s.push_back(MakeType("システム文字列名", {{"name", T}}, 60));
  s.push_back(MakeType("システム変数名", {{"name", T}}, 20));
  s.push_back(MakeType("開始位置", {{"map", N}, {"x", N}, {"y", N}}, 1));
  s.push_back(MakeType("予備8", {{"x", N}}, 0));
  s.push_back(MakeType("予備9", {{"x", N}}, 0));
  s.push_back(MakeType("ウィンドウ画像", {{"image", T}, {"frames", N}}, 3));
  s.push_back(MakeType("予備11", {{"x", N}}, 0));
  s.push_back(MakeType("文字色", {{"r", N}, {"g", N}, {"b", N}}, 4));
  s.push_back(MakeType("予備13", {{"x", N}}, 0));
  s.push_back(MakeType("変数名", {{"name", T}}, 100));

  game.user.types.push_back(MakeType("主人公", {{"名前", T}, {"HP", N}, {"MP", N}}, 4));
  game.user.types.push_back(MakeType("別名", {{"x", N}}, 2, (Game_UserDatabase << 16) | 0));
  game.variable.types.push_back(MakeType("所持", {{"gold", N}, {"memo", T}}, 3));

  Game_CommonEvent first;
  first.number = 0;
  first.name = "Start";
  first.startKind = Game_CommonEvent::AutoStart;
  first.condition = {2000000, 1, 0};
  first.intArgumentCount = 2;
  first.returnSelf = 10;
  first.commands = {MakeCommand({121, 2000000, 5, 0, 0}), MakeCommand({111, 1, 2000000, 5, 0}, 0),
                    MakeCommand({401, 1}, 0), MakeCommand({101}, 1, {"hello"}), MakeCommand({499}, 0),
                    MakeCommand({0})};
  Game_CommonEvent second;
  second.number = 1;
  second.name = "Walk";
  second.startKind = Game_CommonEvent::Parallel;
  Game_EventCommand moving = MakeCommand({201, -2});
  moving.route = std::make_unique<Game_MoveRoute>();
  moving.route->flags = Game_MoveRoute::Repeat | Game_MoveRoute::Wait;
  moving.route->commands = {{2, {}}, {20, {15}}, {16, {}}};
  second.commands.push_back(moving);
  second.commands.push_back(MakeCommand({0}));
  game.commonEvents = {first, second};

  Game_TileSet tiles;
  tiles.name = "Field";
  tiles.baseImage = "MapChip/base.png";
  tiles.autotiles = {"MapChip/water.png"};
  tiles.tileFlags.assign(16, 0);
  tiles.tileFlags[3] = Game_TileSet::Blocked;
  tiles.tileFlags[4] = Game_TileSet::Above;
  tiles.autotileFlags = {Game_TileSet::Blocked};
  game.tileSets = {tiles};

  Game_MapData& map = game.map;
  map.width = 4;
  map.height = 3;
  map.loopFlags = Game_MapData::LoopX;
  map.bgm = -3;
  map.bgmFile = "BGM/field.ogg";
  map.panorama = "Picture/sky.png";
  map.panoramaSpeedX = -2;
  map.fog = "Fog/mist.png";
  map.fogOpacity = 128;
  map.tiles.assign(Game_MapLayerCount * 4 * 3, 1);
  map.tiles[5] = 4;
  for (int e = 0; e < 2; ++e) {
    Game_MapEvent event;
    event.id = e;
    event.name = "Event" + std::to_string(e);
    event.x = static_cast<int16_t>(e);
    event.y = 2;
    Game_EventPage page;
    page.graphic = "Chara/npc.png";
    page.trigger = static_cast<uint8_t>(e == 0 ? Game_EventPage::Confirm : Game_EventPage::Touch);
    page.commands = {MakeCommand({101}, 0, {"Hi"}), MakeCommand({0})};
    event.pages.push_back(page);
    page.conditions = {{2000001, 0, 1}};
    event.pages.push_back(page);
    map.events.push_back(std::move(event));
  }
  return game;
}

// The sample for a run of Zuzi.exe in a window: the tile and screen sizes,
// no MIDI player, 60 frames a second, screenshots on, and no common event
// that starts by itself.
inline SampleGame MakeWindowSampleGame(int tile, int width, int height) {
  SampleGame game = MakeSampleGame();
  game.basic.byteSettings[0] = static_cast<int8_t>(tile);
  game.basic.byteSettings[3] = 0;
  game.basic.byteSettings[4] = 60;
  game.basic.byteSettings[27] = 1;
  game.basic.wordSettings[16] = static_cast<int16_t>(width);
  game.basic.wordSettings[17] = static_cast<int16_t>(height);
  game.commonEvents.resize(1);
  game.commonEvents[0].startKind = Game_CommonEvent::CallOnly;
  return game;
}

// Puts the sample's databases in place of the three live ones.
inline SampleGame InstallSampleDatabases() {
  SampleGame game = MakeSampleGame();
  SystemDatabase.types = game.system.types;
  UserDatabase.types = game.user.types;
  VariableDatabase.types = game.variable.types;
  BuildDatabaseNameIndex();
  return game;
}

// Writes every file of the game below folder ("Data/" by default).
inline bool WriteSampleGame(const SampleGame& game, const std::string& folder = "Data/") {
  return WriteBasicDataFile(folder, game.basic) &&
         WriteDatabaseFiles(folder, "BasicData/SysDataBase", game.system) &&
         WriteDatabaseFiles(folder, "BasicData/DataBase", game.user) &&
         WriteDatabaseFiles(folder, "BasicData/CDataBase", game.variable) &&
         WriteCommonEventFile(folder, game.commonEvents) && WriteTileSetFile(folder, game.tileSets) &&
         WriteMapFile(folder, "MapData/Map000.mps", game.map);
}

}  // namespace test_support
