// The demo game's data, as the builder wrote it, read back by the player's
// own loaders from the demo folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "base/GameSettings.h"
#include "base/GameText.h"
#include "data/BasicData.h"
#include "data/DataErrors.h"
#include "data/DataFiles.h"
#include "data/Database.h"
#include "data/EventData.h"
#include "data/MapData.h"
#include "data/TileSets.h"
#include "data/VariableStore.h"
#include "events/CommandLayout.h"
#include "events/CommonEventPreprocessor.h"

namespace {

struct DemoData : ::testing::Test {
  void SetUp() override {
    const std::wstring folder = Utf8ToWide(ZUZI_BUILD_DIR "/out/demo");
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    RunSettings.DataFolder = "Data/";
    DataErrorTexts.clear();
  }
  void TearDown() override { EXPECT_TRUE(DataErrorTexts.empty()) << DataErrorTexts.front(); }
};

}  // namespace

TEST_F(DemoData, BasicDataAndDatabasesLoad) {
  ASSERT_NE(LoadBasicData("Data/BasicData/Game.dat", true), 0);
  EXPECT_EQ(BasicData.strings[0], "ZaZuz Demo");
  EXPECT_EQ(BasicData.wordSettings[16], 640);
  EXPECT_EQ(BasicData.wordSettings[17], 480);
  EXPECT_EQ(BasicData.byteSettings[4], 60);
  EXPECT_EQ(BasicData.codePageIndex, 5);
  EXPECT_EQ(Game_DataVersion, 320);

  ASSERT_NE(LoadAllDatabases(false), 0);
  EXPECT_EQ(ReadDatabaseString(0, 1, 0), "MapData/Field.map");
  EXPECT_EQ(ReadDatabaseString(0, 2, 0), "MapData/House.map");
  EXPECT_EQ(ReadDatabaseString(1, 0, 0), "BGM/theme.ogg");
  EXPECT_EQ(ReadDatabaseString(2, 0, 0), "BGS/hum.ogg");
  // The builder keeps ten temporary records at the end of each sound type.
  EXPECT_EQ(GetDatabaseDataCount(3), 13);
  EXPECT_EQ(ReadDatabaseString(3, 1, 0), "SE/decide.wav");
  EXPECT_EQ(GetDatabaseDataCount(14), 20);
  EXPECT_EQ(ReadDatabaseInt(12, 2, 0), 230);
}

TEST_F(DemoData, MapsTileSetsAndEventsLoad) {
  ASSERT_NE(LoadTileSetFile(), 0);
  ASSERT_EQ(TileSets.size(), 1u);
  EXPECT_EQ(TileSets[0].baseImage, "MapChip/tileset.png");
  EXPECT_EQ(TileSets[0].tileFlags.size(), 16u);
  ASSERT_EQ(TileSets[0].autotiles, std::vector<std::string>{"MapChip/water.png"});
  EXPECT_TRUE(std::filesystem::exists("Data/" + TileSets[0].autotiles[0]));
  EXPECT_EQ(TileSets[0].autotileFlags, std::vector<uint8_t>{Game_TileSet::Blocked});

  Game_MapData field;
  ASSERT_NE(LoadMapFile("Data/MapData/Field.map", field), 0);
  EXPECT_EQ(field.width, 20);
  EXPECT_EQ(field.height, 15);
  EXPECT_EQ(field.Tile(0, 0, 0), 3);  // wall round the edge
  EXPECT_EQ(field.Tile(0, 5, 5), 2);  // floor inside
  EXPECT_EQ(field.Tile(1, 14, 6), Game_AutotileFirst);  // the pond
  EXPECT_EQ(field.fog, "Fog/mist.png");
  EXPECT_EQ(field.fogOpacity, 96);
  EXPECT_EQ(field.fogSpeedX, 8);
  EXPECT_TRUE(std::filesystem::exists("Data/" + field.fog));
  ASSERT_EQ(field.events.size(), 4u);
  const Game_EventPage& page = field.events[0].pages.at(0);
  EXPECT_EQ(page.graphic, "CharaChip/npc.png");
  // The villager shakes the coin counter (picture 100,000).
  const Game_EventPage& villager = field.events[1].pages.at(0);
  ASSERT_GE(villager.commands.size(), 4u);
  EXPECT_EQ(villager.commands[3].ints,
            (std::vector<int32_t>{Game_CommandScreenEffect, 3, 100000, 100000, 6, 0, 4, 4}));
  // Sound, the message frame, message, two variable operations, then the
  // choices' frame, the choice and its cases, and the frame erased.
  ASSERT_GE(page.commands.size(), 7u);
  EXPECT_EQ(page.commands[0].Code(), Game_CommandSound);
  // Picture 50 shown as a 624 x 154 frame cut from the window image.
  EXPECT_EQ(page.commands[1].ints,
            (std::vector<int32_t>{Game_CommandPicture, 0x30, 50, 0, 624, 154, 1, 255, 8, 292, 100, 0, 0, 0x646464, 0, 0}));
  EXPECT_EQ(page.commands[1].strings.at(0), "SystemFile/window.png");
  EXPECT_EQ(page.commands[2].Code(), Game_CommandMessage);
  // "\n" in the source is a line break.
  EXPECT_NE(page.commands[2].strings.at(0).find("\\!\nText"), std::string::npos) << page.commands[2].strings[0];
  EXPECT_EQ(page.commands[3].ints, (std::vector<int32_t>{Game_CommandVariable, 2000001, 10, 0, 1 << 8}));
  EXPECT_EQ(page.commands[5].ints.at(2), 51);
  EXPECT_EQ(page.commands[6].Code(), Game_CommandChoices);
  EXPECT_EQ(page.commands.back().ints, (std::vector<int32_t>{Game_CommandPicture, 2, 50, 0, 0}));
  for (const Game_EventCommand& command : page.commands) {
    if (command.Code() == Game_CommandCase) {
      EXPECT_EQ(command.indent, 0);
    }
  }

  // The door at (5, 1) leads to the house's (10, 12).
  const Game_MapEvent& door = field.events[2];
  EXPECT_EQ(door.x, 5);
  EXPECT_EQ(door.y, 1);
  ASSERT_EQ(door.pages.at(0).trigger, Game_EventPage::Touch);
  EXPECT_EQ(door.pages[0].commands.at(1).ints, (std::vector<int32_t>{Game_CommandTransfer, 2, 10, 12}));
  // The menu runs from a map event, where a load may run: asked for by the M
  // key's parallel event (v[6]), it calls common event 3.
  const Game_EventPage& menu = field.events[3].pages.at(0);
  EXPECT_EQ(menu.trigger, Game_EventPage::AutoStart);
  ASSERT_EQ(menu.conditions.size(), 1u);
  EXPECT_EQ(menu.conditions[0].variableId, 2000006);
  EXPECT_EQ(menu.commands.at(1).Code(), Game_CommandCall);
  EXPECT_EQ(menu.commands[1].ints.at(1), 3);

  // The house: its arrival shows the looping movie and starts the background sound.
  Game_MapData house;
  ASSERT_NE(LoadMapFile("Data/MapData/House.map", house), 0);
  bool movie = false, hum = false;
  for (const Game_EventCommand& command : house.events.at(0).pages.at(0).commands) {
    if (command.Code() == Game_CommandPicture && !command.strings.empty() &&
        command.strings[0] == "Movie/aquarium_loop.ogv")
      movie = true;
    if (command.Code() == Game_CommandSound && command.ints.at(1) == 1 && command.ints.at(2) == 0) hum = true;
  }
  EXPECT_TRUE(movie);
  EXPECT_TRUE(hum);
  EXPECT_TRUE(std::filesystem::exists("Data/Movie/aquarium_loop.ogv"));
  EXPECT_TRUE(std::filesystem::exists("Data/BGS/hum.ogg"));

  Game_MapData title;
  ASSERT_NE(LoadMapFile("Data/MapData/Title.map", title), 0);
  ASSERT_EQ(title.events.at(0).pages.at(0).conditions.size(), 1u);
  EXPECT_EQ(title.events[0].pages[0].conditions[0].variableId, 2000000);
}

TEST_F(DemoData, CommonEventsLoadAndPrepare) {
  ASSERT_NE(LoadBasicData("Data/BasicData/Game.dat", true), 0);
  ASSERT_NE(LoadAllDatabases(false), 0);
  ASSERT_NE(LoadCommonEventFile("Data/BasicData/CommonEvent.dat", CommonEvents), 0);
  ASSERT_EQ(CommonEvents.size(), 4u);
  EXPECT_EQ(CommonEvents[1].name, "HUD");
  EXPECT_EQ(CommonEvents[1].startKind, Game_CommonEvent::Parallel);
  EXPECT_EQ(CommonEvents[1].commands.front().Code(), Game_CommandLoop);
  EXPECT_EQ(CommonEvents[1].commands.back().Code(), Game_CommandLoopEnd);
  // The menu's key reads the M key (code 150) into v[5]; the menu itself is
  // called, not parallel.
  EXPECT_EQ(CommonEvents[2].name, "Menu key");
  EXPECT_EQ(CommonEvents[2].startKind, Game_CommonEvent::Parallel);
  EXPECT_EQ(CommonEvents[2].commands.at(1).ints, (std::vector<int32_t>{Game_CommandKeyInput, 2000005, 0, 0, 150}));
  EXPECT_EQ(CommonEvents[3].name, "Menu");
  EXPECT_EQ(CommonEvents[3].startKind, Game_CommonEvent::CallOnly);
  PrepareCommonEvents(VariableStore);
  // The endless loop's end becomes its prepared form.
  EXPECT_EQ(CommonEvents[1].commands.back().Code(), Game_PreparedLoopEnd);
}
