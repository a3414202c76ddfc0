/*
 * Runs small event scripts through the interpreter and checks what their commands leave behind:
 * variables, strings, reported errors, files on disk and global state. Most tests build a script
 * with EventScript, prepare state through the BeforeEachRun hook, run it with RunBoth or Run and
 * read the returned Outcome. The tests on move routes and typed text drive a Game_Interpreter by
 * hand instead, because they must act between two of its runs. The tests share process-wide
 * globals such as Map, MapState, VariableStore and RunSettings, so what one of them sets there has
 * to be reset or restored before another relies on it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Core/BaseFunc.h"
#include "Input/InputString.h"
#include "Support/EventRun.h"
#include "Support/EventScript.h"
#include "Support/TestSupport.h"
#include "base/GameInput.h"
#include "base/GameSettings.h"
#include "base/SceneControl.h"
#include "data/DebugText.h"
#include "data/MapState.h"
#include "events/CommandLayout.h"
#include "events/EventCommands.h"
#include "events/InputCommands.h"
#include "events/Interpreter.h"
#include "events/MapCommands.h"
#include "events/VariableSources.h"
#include "map/Map.h"

using test_support::EventScript;
using test_support::Outcome;
using test_support::S;
using test_support::V;

namespace {

class EventCommands : public test_support::EventRunTest {};

// Text n of the store, set before each run (texts with control bytes must
// not pass through a command).
void SetStrings(std::map<int, std::string> texts) {
  // The hook runs after SetStrings has returned, so it captures the map by value. It replaces the
  // hook set before it: only the last call's texts count.
  test_support::EventRunTest::BeforeEachRun = [texts] {
    for (auto& [n, text] : texts) VariableStore.stringVariables[n] = text;
  };
}

// Binary mode keeps CR LF pairs as they stand on disk, which the line end checks depend on. A file
// that does not exist gives an empty string, and the restart test relies on this for Game.ini.
std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST_F(EventCommands, StringConditionsCompareTexts) {
  const struct {
    const char* left;
    int op;
    const char* right;
    // Value the script leaves in v1: 1 when the condition holds, 2 when the else part runs.
    int32_t branch;
  } cases[] = {
      {"apple", Game_StringEqual, "apple", 1},    {"apple", Game_StringEqual, "apples", 2},
      {"apple", Game_StringDiffer, "pear", 1},    {"apple", Game_StringDiffer, "apple", 2},
      {"apple", Game_StringContains, "ppl", 1},   {"apple", Game_StringContains, "x", 2},
      {"apple", Game_StringBegins, "ap", 1},      {"apple", Game_StringBegins, "pp", 2},
      {"", Game_StringBegins, "", 1},             {"ap", Game_StringBegins, "apple", 2},
      {"a\x01\x03\x05zb", Game_StringContains, "z", 2},  // only inside a control sequence
  };
  for (const auto& c : cases) {
    SetStrings({{1, c.left}});
    EventScript s;
    // Game_ConditionLiteralRight takes the right side from the command's own text, so the number
    // in that place is just 0.
    s.Branch({Game_CommandStringCondition, 1, S(1), 0, c.op | Game_ConditionLiteralRight}, {c.right})
        .Case(0).Var(V(1), 1)
        .Else().Var(V(1), 2)
        .EndIf();
    Outcome outcome = RunBoth({s.Build()});
    EXPECT_EQ(outcome.variables[1], c.branch) << c.left << " " << c.op << " " << c.right;
  }
  // The second of two conditions holds; its right side is a string variable.
  SetStrings({{1, "maple"}, {2, "pl"}});
  EventScript two;
  // Each condition takes three numbers: left, right and operator. "maple" equals "zzz" fails, then
  // "maple" contains "pl" holds, so case 1 stores 3.
  two.Branch({Game_CommandStringCondition, 2, S(1), 0, Game_StringEqual | Game_ConditionLiteralRight, S(1), S(2),
              Game_StringContains},
             {"zzz"})
      .Case(0).Var(V(1), 1)
      .Case(1).Var(V(1), 3)
      .EndIf();
  EXPECT_EQ(RunBoth({two.Build()}).variables[1], 3);
}

TEST_F(EventCommands, WatchDirectivesLogToTheDebugText) {
  RunSettings.TestPlayFlag = 1;
  Game_DebugWindowOpen = true;
  // Emptied before each run, so the text compared below holds the lines of one run, not of
  // several.
  test_support::EventRunTest::BeforeEachRun = [] {
    Game_DebugText.clear();
    Game_WatchedPictures.clear();
    Game_WatchedVariables.clear();
  };
  EventScript s;
  // "3,5" starts two picture watches with one log line each. OFF=3 ends one of them, so 5 stays in
  // the set, while the single variable watch is started and ended again.
  s.Add({Game_CommandDebugText}, {"PictureWatch:3,5"})
      .Add({Game_CommandDebugText}, {"ValWatch:2000001"})
      .Add({Game_CommandDebugText}, {"PictureWatch:OFF=3"})
      .Add({Game_CommandDebugText}, {"ValWatch:OFF=2000001"});
  RunBoth({s.Build()});
  EXPECT_EQ(Game_DebugText, test_support::InCodePage(
                                "# 開始 ﾋﾟｸﾁｬ番号監視 3\r\n# 開始 ﾋﾟｸﾁｬ番号監視 5\r\n# 開始 変数監視=> 2000001\r\n"
                                "# 終了 ﾋﾟｸﾁｬ番号監視 3\r\n# 停止 変数監視=> 2000001\r\n",
                                932));
  EXPECT_EQ(Game_WatchedPictures, std::set<int32_t>{5});
  EXPECT_TRUE(Game_WatchedVariables.empty());
  // The window flag and the watch set outlive the test, so they are put back by hand.
  Game_DebugWindowOpen = false;
  Game_WatchedPictures.clear();
}

TEST_F(EventCommands, StringOperationsTransformTheTarget) {
  const struct {
    const char* before;
    int32_t mode;
    std::vector<std::string> texts;
    const char* after;
  } cases[] = {
      {"old", Game_StringSet, {"Hello"}, "Hello"},
      {"Hello", Game_StringAppend, {" world"}, "Hello world"},
      {"Hell0 w0rld", Game_StringReplace, {"0", "o"}, "Hello world"},
      {"aaa", Game_StringReplace, {"a", "aa"}, "aaaaaa"},
      {"Hello", Game_StringBase64, {}, "SGVsbG8="},
      {"a b+~\xE3\x81\x82", Game_StringUrl, {}, "a+b%2B%7E%E3%81%82"},
      {"a\x01\x02\x01" "b\x01\x03\x17x]c", Game_StringStripCodes, {}, "a\\bc"},
      {"keep", 99, {"x"}, "keep"},
  };
  // Replacement does not search its own output again: "aaa" with a to aa gives six letters and
  // ends. In the URL form a space becomes +, a real + becomes %2B, and a Japanese letter is
  // written as its three UTF-8 bytes. Stripping turns the first control sequence into a backslash
  // and drops the second whole. The unknown mode 99 leaves the text as it was.
  for (const auto& c : cases) {
    SetStrings({{1, c.before}});
    EventScript s;
    s.Add({Game_CommandString, S(1), c.mode}, c.texts);
    EXPECT_EQ(RunBoth({s.Build()}).strings[1], c.after) << c.before << " mode " << c.mode;
  }
  SetStrings({{2, "copied"}});
  EventScript copy;
  copy.Add({Game_CommandString, S(1), Game_StringCopy, S(2)});
  EXPECT_EQ(RunBoth({copy.Build()}).strings[1], "copied");
}

// Fixture for commands that touch the disk. It makes the current directory the game folder and
// removes EvOut and Basicdata before each test, so a file found there afterwards was made by that
// test. Test play is on from the start; a test that needs it off sets the flag itself.
class EventFilesTest : public test_support::EventRunTest {
 protected:
  void SetUp() override {
    EventRunTest::SetUp();
    RunSettings.TestPlayFlag = 1;
    wchar_t folder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, folder);
    root = folder;
    // GetCurrentDirectoryW leaves out the closing backslash except at a drive's root, so it is
    // added here.
    RunSettings.ExecutableFolder = root.u8string() + "\\";
    std::filesystem::remove_all(root / "EvOut");
    std::filesystem::remove_all(root / "Basicdata");
  }
  // The setting is global and would otherwise still name this folder in tests of the other
  // fixture.
  void TearDown() override { RunSettings.ExecutableFolder.clear(); }
  std::filesystem::path root;
};

TEST_F(EventFilesTest, WrittenFilesReadBackAndFoldersList) {
  SetStrings({{1, "line1\nline2 \xE6\xBC\xA2"}});
  EventScript s;
  // SetUp removed EvOut, so the write has to create both EvOut and sub. The later commands read
  // what this one wrote, so their order matters.
  s.Add({Game_CommandString, S(1), Game_StringWriteFile}, {"EvOut/sub/a.txt"})
      .Add({Game_CommandString, S(2), Game_StringReadFile}, {"EvOut/sub/a.txt"})
      .Add({Game_CommandString, S(3), Game_StringListFolder}, {"EvOut"})
      .Add({Game_CommandString, S(4), Game_StringListFolder}, {"EvOut/sub"});
  Outcome outcome = RunBoth({s.Build()});
  EXPECT_TRUE(outcome.errors.empty());
  // Line ends change on the way: \n in the variable is CR LF on disk and \n again after reading.
  // Other bytes stay the same.
  EXPECT_EQ(FileBytes(root / "EvOut/sub/a.txt"), "line1\r\nline2 \xE6\xBC\xA2");
  EXPECT_EQ(outcome.strings[2], "line1\nline2 \xE6\xBC\xA2");
  // A listed folder carries a closing slash and a file does not. The listing does not go deeper:
  // a.txt shows only in the list of EvOut/sub.
  EXPECT_EQ(outcome.strings[3], "sub/");
  EXPECT_EQ(outcome.strings[4], "a.txt");
}

TEST_F(EventFilesTest, NamesOutsideTheGameFolderAreRefused) {
  const std::string outside = "[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。\n"
                              "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)";
  const struct {
    const char* name;
    std::string error;
  } cases[] = {
      {"../../x.txt", outside},
      {"EvOut/../../x.txt", outside},
      {"C:/x.txt", outside},
      {"%TEMP%/x.txt", outside},
      {"//server/x.txt", outside},
      {"./x.txt", outside},
      {"EvOut\\..\\x.txt", outside},
      {"Basicdata/Game.dat", "【文字列操作】Basicdataと名の付くフォルダ内に.datや.projectファイルを出力することはできません。"},
      {"", "[文字列操作] テスト専用エラー:書き込み先が空欄です。ファイル出力しませんでした。"},
  };
  // Every name is tried with and without test play. The refusal must hold in both; only the
  // reporting differs.
  for (int testPlay : {1, 0}) {
    for (const auto& c : cases) {
      RunSettings.TestPlayFlag = testPlay;
      SetStrings({{1, "secret"}});
      EventScript s;
      s.Add({Game_CommandString, S(1), Game_StringWriteFile}, {c.name})
          .Add({Game_CommandString, S(2), Game_StringReadFile}, {c.name});
      Outcome outcome = RunBoth({s.Build()});
      // Messages that open with the wide bracket appear in normal play too, those that open with a
      // plain [ only in test play. One byte is enough to tell them apart, since the wide bracket
      // is several bytes long in UTF-8. Without test play, just the Basicdata case reports
      // anything.
      bool shown = testPlay || c.error[0] == "【"[0];
      std::vector<std::string> expected;
      if (shown) expected.push_back(c.error);
      // The read is refused too, except the empty name and the data folder, which reads nothing.
      if (testPlay && c.error == outside) expected.push_back(outside);
      // The order counts as well: the error of the write comes first, then that of the read.
      EXPECT_EQ(outcome.errors, expected) << c.name << " test play " << testPlay;
      EXPECT_EQ(outcome.strings[2], "") << c.name;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(root / "x.txt"));
  EXPECT_FALSE(std::filesystem::exists(root.parent_path() / "x.txt"));
  EXPECT_FALSE(std::filesystem::exists(root / "Basicdata/Game.dat"));
}

TEST_F(EventFilesTest, UnreadableTextsAndMissingFoldersAreReported) {
  std::filesystem::create_directories(root / "EvOut");
  // FF and FE never occur in valid UTF-8, so the file cannot be read as text. The temporary stream
  // closes at the end of the statement, so the bytes are on disk before the script runs.
  std::ofstream(root / "EvOut/bad.txt", std::ios::binary) << "ok\xFF\xFE";
  EventScript s;
  s.Add({Game_CommandString, S(1), Game_StringReadFile}, {"EvOut/bad.txt"})
      .Add({Game_CommandString, S(2), Game_StringListFolder}, {"EvOut/none"})
      .Add({Game_CommandString, S(3), Game_StringListFolder}, {"/EvOut"});
  // Each target starts with a text of its own, so a failed command that emptied or overwrote it
  // would be noticed.
  SetStrings({{1, "kept"}, {2, "kept"}, {3, "kept"}});
  Outcome outcome = RunBoth({s.Build()});
  EXPECT_EQ(outcome.errors,
            (std::vector<std::string>{
                "【文字列操作】処理に失敗しました。ファイル読み込み時の文字コードが違う可能性があります(内部処理はUTF-8)",
                "【文字列操作】指定されたフォルダが存在しません。",
                "[文字列操作] ﾃｽﾄ専用ｴﾗｰ:フォルダのファイルリスト取得では\n先頭に「/」を入れても機能しません。"}));
  EXPECT_EQ(outcome.strings[1], "kept");
  EXPECT_EQ(outcome.strings[2], "kept");
  EXPECT_EQ(outcome.strings[3], "kept");
}

TEST_F(EventFilesTest, DatabaseTypesGoToCsvAndBack) {
  std::filesystem::create_directories(root / "EvOut");
  // The first data line has a quoted cell with a comma, doubled quotes and a line break, so one
  // record spans two lines of the file. The B line stops after its first item.
  std::ofstream(root / "EvOut/in.csv", std::ios::binary)
      << "所持,gold,memo\r\nA,5,\"x,\"\"y\"\"\r\nz\"\r\nB,-7\r\nC,8,c\r\nD,9,d\r\n";
  // A comma, quotes and a line break in one text make the writer use its quoting: the cell becomes
  // "a,""b""<CR LF>c" in hero.csv.
  test_support::EventRunTest::BeforeEachRun = [] { UserDatabase.types[0].data[2].texts[0] = "a,\"b\"\nc"; };
  EventScript s;
  // The numbers are database, type, direction (0 writes, 1 reads), first data and last data, with
  // -1 for no upper bound. The third command reads the file that the first one wrote, so it has to
  // come later. The last three name an unknown database, an unknown type and a path outside the
  // game folder.
  s.Add({Game_CommandDatabaseCsv, Game_UserDatabase, 0, 0, 1, 2}, {"EvOut/hero.csv"})
      .Add({Game_CommandDatabaseCsv, Game_VariableDatabase, 0, 1, 1, -1}, {"EvOut/in.csv"})
      .Add({Game_CommandDatabaseCsv, Game_UserDatabase, 1, 1, 0, V(0)}, {"EvOut/hero.csv"})
      .Add({Game_CommandDatabaseCsv, 5, 0, 0, 0, -1}, {"EvOut/x.csv"})
      .Add({Game_CommandDatabaseCsv, Game_UserDatabase, 9, 0, 0, -1}, {"EvOut/x.csv"})
      .Add({Game_CommandDatabaseCsv, Game_UserDatabase, 0, 0, 0, -1}, {"../x.csv"});
  Outcome outcome = RunBoth({s.Build()}, {{0, 0}});
  EXPECT_EQ(FileBytes(root / "EvOut/hero.csv"),
            "主人公,名前,HP,MP\r\n主人公1,主人公/1/0,11,12\r\n主人公2,\"a,\"\"b\"\"\r\nc\",21,22\r\n");
  const Game_DatabaseType& held = VariableDatabase.types[0];
  // The read starts at data 1 and brings four records, so the type ends with five data and data 0
  // keeps its old name.
  ASSERT_EQ(held.data.size(), 5u);
  EXPECT_EQ(held.data[0].name, "所持0");
  EXPECT_EQ(held.data[1].name, "A");
  EXPECT_EQ(held.data[1].values[0], 5);
  EXPECT_EQ(held.data[1].texts[1], "x,\"y\"\nz");
  // A short line keeps the cells it does not name.
  EXPECT_EQ(held.data[2].values[0], -7);
  EXPECT_EQ(held.data[2].texts[1], "所持/2/1");
  EXPECT_EQ(held.data[4].name, "D");
  // The lookup by name has to follow the read, or commands that address data by name would miss
  // the new entries.
  EXPECT_EQ(held.dataNames.at("D"), 4);
  // Read into a type of other items up to data v0 = 0: only the first line, by its first item.
  const Game_DatabaseType& alias = UserDatabase.types[1];
  EXPECT_EQ(alias.data[0].name, "主人公1");
  EXPECT_EQ(alias.data[0].values[0], 0);
  EXPECT_EQ(alias.data[1].name, "別名1");
  const std::string bad = "DB操作：CSV読み書き　データベース指定がおかしいです";
  // Two errors for the bad database and type, then one for the path, in the order of the commands.
  EXPECT_EQ(outcome.errors, (std::vector<std::string>{
                                bad, bad,
                                "[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。\n"
                                "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"}));
  EXPECT_FALSE(std::filesystem::exists(root / "EvOut/x.csv"));
}

TEST_F(EventFilesTest, TheSpecialCommandEndsReturnsOrRestarts) {
  const struct {
    // sub selects the command's action. scene, reason and restart are the values expected
    // afterwards.
    int32_t sub, scene, reason;
    bool restart;
  } cases[] = {{0, -1, 0, false}, {1, 0, 2, false}, {2, -1, 0, true}};
  // A mode other than 0 shows that the ini file gets the current setting. It is put back to 0 at
  // the end.
  FrameSkip.Mode = 2;
  for (const auto& c : cases) {
    // Each case leaves its own values in these globals, so they are set afresh. A Game.ini left
    // over from a restart case would also hide a missing write.
    SceneControl.sceneIndex = 1;
    SceneControl.titleReturnReason = 0;
    Game_RestartRequested = false;
    std::filesystem::remove(root / "Game.ini");
    EventScript s;
    // The assignment after the command must not run, so v1 is expected to stay 0 for all three
    // actions.
    s.Add({Game_CommandSpecial, c.sub}).Var(V(1), 1);
    Outcome outcome = RunBoth({s.Build()}, {}, 1);
    EXPECT_EQ(SceneControl.sceneIndex, c.scene);
    EXPECT_EQ(SceneControl.titleReturnReason, c.reason);
    EXPECT_EQ(outcome.variables[1], 0);
    EXPECT_EQ(Game_RestartRequested, c.restart);
    std::string ini = FileBytes(root / "Game.ini");
    // Both entries are expected only after a restart. In the other cases there is no file, ini is
    // empty, and both searches fail as they should.
    EXPECT_EQ(ini.find("Start=0\r\n") != std::string::npos && ini.find("FrameSkip=2\r\n") != std::string::npos, c.restart)
        << ini;
  }
  FrameSkip.Mode = 0;
  Game_RestartRequested = false;
  std::filesystem::remove(root / "Game.ini");
}

TEST_F(EventCommands, SpecialSourcesReadPicturesCharactersSoundAndWidths) {
  // Character positions are kept in half cells, so the commands return half of them: 10 gives 5,
  // 14 gives 7, and the event's y of 8 gives 4. Directions are returned unchanged.
  Player.x = 10;
  Player.y = 14;
  Player.direction = 4;
  Player.followers[1].x = 4;
  Map.events.clear();
  Map.events.emplace_back();
  Map.events.back().id = 3;
  Map.events.back().x = 6;
  Map.events.back().y = 8;
  SetStrings({{1, "abc\xE6\xBC\xA2\xE5\xAD\x97\xEF\xBD\xB1"}});
  EventScript s;
  // In the character source -2 is the player, -1 this event and a positive number a map event's
  // id; -4 reads followers[1]. Pictures have no reader yet, so kind 3 answers -1 and kind 9
  // answers 0.
  s.Add({Game_CommandVariableSource, V(1), Game_SourcePicture, 5, 3})
      .Add({Game_CommandVariableSource, V(2), Game_SourcePicture, V(0), 9})
      .Add({Game_CommandVariableSource, V(3), Game_SourceCharacter, -2, 0})
      .Add({Game_CommandVariableSource, V(4), Game_SourceCharacter, -2, 1})
      .Add({Game_CommandVariableSource, V(5), Game_SourceCharacter, -2, 2})
      .Add({Game_CommandVariableSource, V(6), Game_SourceCharacter, 3, 1})
      .Add({Game_CommandVariableSource, V(7), Game_SourceCharacter, -4, 0})
      .Add({Game_CommandVariableSource, V(8), Game_SourceCharacter, -1, 0})
      .Add({Game_CommandVariableSource, V(9), Game_SourceSound, 0, 0})
      .Add({Game_CommandVariableSource, V(10), Game_SourceTextWidth, S(1)});
  // v8 and v9 start at 77, a value no source here returns, so a target left alone can be told from
  // one set to 0.
  Outcome outcome = RunBoth({s.Build()}, {{0, 7}, {8, 77}, {9, 77}});
  EXPECT_EQ(outcome.variables[1], -1);
  EXPECT_EQ(outcome.variables[2], 0);
  EXPECT_EQ(outcome.variables[3], 5);
  EXPECT_EQ(outcome.variables[4], 7);
  EXPECT_EQ(outcome.variables[5], 4);
  EXPECT_EQ(outcome.variables[6], 4);
  EXPECT_EQ(outcome.variables[7], 2);
  // A common event has no "this event"; no sound plays: both keep the target.
  EXPECT_EQ(outcome.variables[8], 77);
  EXPECT_EQ(outcome.variables[9], 77);
  // Widths count in half-width units: three ASCII letters take 3, two kanji 4, and the half-width
  // kana 1.
  EXPECT_EQ(outcome.variables[10], 3 + 4 + 1);
  EXPECT_EQ(outcome.errors, std::vector<std::string>{"「このイベント」のID番号のイベントが見つかりません。"});

  // The pictures' and the sound's readers answer once installed.
  Game_PictureInfoReader = [](int32_t picture, int32_t kind) { return picture * 100 + kind; };
  // The comma operator stores the value and then returns true, which reports success. Kind 0 with
  // what 0 gives 1000, kind 1 with what 1 gives 1011.
  Game_SoundInfoReader = [](int kind, int what, int32_t* value) { return *value = 1000 + kind * 10 + what, true; };
  outcome = RunBoth({s.Build()}, {{0, 7}});
  EXPECT_EQ(outcome.variables[1], 503);
  EXPECT_EQ(outcome.variables[2], 709);
  EXPECT_EQ(outcome.variables[9], 1000);
  EXPECT_EQ(GetIntegerVariable(VariableStore, Game_SystemBase + 31), 1011);
  Map.events.clear();
}

TEST_F(EventCommands, EventsAreFoundByCellAndCellsOffTheMapReportedOnce) {
  RunSettings.TestPlayFlag = 1;
  Game_TestPlayOptions = 1;
  Map.data.width = 4;
  Map.data.height = 3;
  // The events keep a pointer to this object, so it must live at least as long as they refer to
  // it.
  static Game_MapEvent shown;
  shown.pages.assign(1, Game_EventPage());
  Map.events.clear();
  for (int id : {7, 8}) {
    Map.events.emplace_back();
    Game_Event& event = Map.events.back();
    event.id = id;
    event.data = &shown;
    event.activePage = 0;
    // Again in half cells: event 7 stands on cell (2, 0) and event 8 on cell (2, 1).
    event.x = 2 * 2;
    event.y = 2 * (id - 7);
  }
  Map.events[0].erased = 1;
  EventScript s;
  // Cell (2, 1) holds event 8, cell (2, 0) only the erased event 7, and cell (1, 1) nothing. Cell
  // (4, 0) lies off the map, since a width of 4 ends at x = 3.
  s.Add({Game_CommandVariableSource, V(1), Game_SourceEventAt, 2, 1})
      .Add({Game_CommandVariableSource, V(2), Game_SourceEventAt, 2, 0})
      .Add({Game_CommandVariableSource, V(3), Game_SourceEventAt, V(0), 1})
      .Add({Game_CommandVariableSource, V(4), Game_SourceEventAt, 4, 0});
  const std::string offMap =
      "【変数操作+】ﾃｽﾄﾌﾟﾚｲ専用ｴﾗｰ：指定した「位置」は画面外です (動作は可、このｴﾗｰは1度だけ表示されます)\n"
      "指定した位置 X 4 Y 0  （マップ限界 X 3  Y 2）";
  // The runs are made one by one because their errors differ: the off-map message comes in the
  // first run only, while the results stay the same.
  for (bool prepared : {false, true}) {
    Outcome outcome = Run({s.Build()}, prepared, {{0, 1}});
    EXPECT_EQ(outcome.variables[1], 8);
    EXPECT_EQ(outcome.variables[2], -1);  // erased
    EXPECT_EQ(outcome.variables[3], -1);
    EXPECT_EQ(outcome.variables[4], -1);
    EXPECT_EQ(outcome.errors, prepared ? std::vector<std::string>{} : std::vector<std::string>{offMap});
  }
  Game_TestPlayOptions = 0;
  Map.events.clear();
  Map.data = Game_MapData();
}

TEST_F(EventCommands, CommonInsertionRefusesCommonFilesAndCallsEvents) {
  EventScript main;
  // The extension is refused whatever its case. The third command passes 21 to common event 1 and
  // takes the result into v1, and the fourth starts the recursion.
  main.Add({Game_CommandCommonInsertion, 0, 0, 0, 0, 0, 0, 0, 0}, {"Data/Old.common"})
      .Add({Game_CommandCommonInsertion, 0, 0, 0, 0, 0, 0, 0, 0}, {"X.COMMON"})
      .Add({Game_CommandCommonInsertion, 1, 1, 0, 21, 0, 0, 0, V(1)})
      .Add({Game_CommandCommonInsertion, 2, 0, 0, 0, 0, 0, 0, 0});
  EventScript twice;
  twice.Var(Game_CommonSelfBase + 100 + 10, Game_CommonSelfBase + 100 + 0, 2, 0, 2);
  EventScript recursive;
  // Event 2 adds 1 to v2 and calls itself, so v2 ends as the number of levels that really ran.
  recursive.Var(V(2), 1, 0, 1).Add({Game_CommandCommonInsertion, 2, 0, 0, 0, 0, 0, 0, 0});
  const std::string unsupported = "【テストプレイ専用メッセージ】.commonファイル読み込み機能は2.00でサポート対象外になりました。";
  for (int testPlay : {1, 0}) {
    RunSettings.TestPlayFlag = testPlay;
    Outcome outcome = RunBoth({main.Build(), twice.Build(), recursive.Build()});
    // twice puts argument 0 times 2 into its cself 10, which comes back as the result: 21 x 2 =
    // 42.
    EXPECT_EQ(outcome.variables[1], 42);
    EXPECT_EQ(outcome.variables[2], Game_MaxCallDepth);
    std::vector<std::string> expected;
    if (testPlay) expected = {unsupported, unsupported};
    expected.push_back("コモン挿入：500階層以上呼び出そうとしています！処理を見直してください。");
    EXPECT_EQ(outcome.errors, expected);
  }
}

// Runs commands for map event `eventId` until they end.
void RunForMapEvent(const std::vector<Game_EventCommand>& commands, int32_t eventId, int frames = 3) {
  static std::vector<Game_EventCommand> held;
  held = commands;
  Game_Interpreter interpreter;
  StartInterpreter(interpreter, held, eventId, -1);
  // The frame limit keeps a script that waits forever from hanging the test. Each pass stands for
  // one game frame.
  for (int i = 0; i < frames && !interpreter.IsFinished(); ++i) {
    EventFrame.Start();
    RunInterpreter(interpreter);
  }
}

TEST_F(EventCommands, EventEraseAndMoveRoutesReachTheMap) {
  Map.events.clear();
  for (int id : {3, 4, 5}) {
    Map.events.emplace_back();
    Map.events.back().id = id;
  }
  EventScript s;
  s.Add({Game_CommandEraseEvent, -1}).Add({Game_CommandEraseEvent, 5}).Add({Game_CommandMoveRoute, -1});
  std::vector<Game_EventCommand> commands = s.Build();
  // The builder takes only numbers and texts, so the route is attached to the finished command.
  commands[2].route = std::make_unique<Game_MoveRoute>();
  commands[2].route->flags = Game_MoveRoute::Repeat;
  commands[2].route->commands.push_back({2, {}});
  // The copy goes in before the closing end command and so becomes commands[3]. Its target is then
  // changed to the player, -2.
  commands.insert(commands.end() - 1, commands[2]);
  commands[3].ints[1] = -2;
  Game_PendingMoveRoutes.clear();
  DataErrorTexts.clear();
  RunForMapEvent(commands, 3);
  // Run as event 3, the target -1 means event 3 itself. It and event 5 are erased while event 4
  // stays, and the first pending route names 3, not -1.
  EXPECT_EQ(Map.events[0].erased, 1);
  EXPECT_EQ(Map.events[1].erased, 0);
  EXPECT_EQ(Map.events[2].erased, 1);
  ASSERT_EQ(Game_PendingMoveRoutes.size(), 2u);
  EXPECT_EQ(Game_PendingMoveRoutes[0].character, 3);
  EXPECT_EQ(Game_PendingMoveRoutes[1].character, -2);
  EXPECT_EQ(Game_PendingMoveRoutes[0].route.flags, Game_MoveRoute::Repeat);
  ASSERT_EQ(Game_PendingMoveRoutes[0].route.commands.size(), 1u);
  EXPECT_TRUE(DataErrorTexts.empty());
  // A common event cannot erase "this event".
  Map.events[0].erased = 0;
  RunForMapEvent(commands, -1);
  EXPECT_EQ(Map.events[0].erased, 0);
  EXPECT_EQ(DataErrorTexts,
            std::vector<std::string>{"【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。"});
  Map.events.clear();
  Game_PendingMoveRoutes.clear();
}

TEST_F(EventCommands, AWaitingMoveRouteHoldsTheEventUntilItsLastStep) {
  std::vector<Game_EventCommand> commands = EventScript().Add({Game_CommandMoveRoute, -2}).Var(V(1), 1).Build();
  commands[0].route = std::make_unique<Game_MoveRoute>();
  commands[0].route->flags = Game_MoveRoute::Wait;
  commands[0].route->commands.push_back({2, {}});
  CommonEvents.assign(1, Game_CommonEvent());
  CommonEvents[0].commands = commands;
  VariableStore = Game_VariableStore(SystemDatabase);
  Game_PendingMoveRoutes.clear();
  Game_Interpreter interpreter;
  StartInterpreter(interpreter, CommonEvents[0].commands, -1, 0);
  auto frame = [&] {
    EventFrame.Start();
    RunInterpreter(interpreter);
  };
  // The second frame must not ask for the route again: one request stays pending however long the
  // map takes to fetch it.
  frame();
  frame();
  ASSERT_EQ(Game_PendingMoveRoutes.size(), 1u);
  // The map takes the route; the player walks.
  SetMoveRoute(Game_PendingMoveRoutes[0].character, Game_PendingMoveRoutes[0].route);
  Game_PendingMoveRoutes.clear();
  frame();
  EXPECT_TRUE(IsMoveRouteRunning(-2));
  EXPECT_EQ(VariableStore.normalSets[0][1], 0);
  // Ends the route as its last step would, so the next frame may go past the wait.
  Player.routeActive = false;
  frame();
  EXPECT_TRUE(interpreter.IsFinished());
  EXPECT_EQ(VariableStore.normalSets[0][1], 1);
  EXPECT_TRUE(Game_PendingMoveRoutes.empty());
  // A repeating route does not hold the event.
  commands[0].route->flags = Game_MoveRoute::Wait | Game_MoveRoute::Repeat;
  // CommonEvents holds a copy of the commands, so the changed flags have to be copied in again.
  // Waiting for a route that repeats forever would hold the event forever.
  CommonEvents[0].commands = commands;
  StartInterpreter(interpreter, CommonEvents[0].commands, -1, 0);
  frame();
  EXPECT_TRUE(interpreter.IsFinished());
  Game_PendingMoveRoutes.clear();
}

TEST_F(EventCommands, InputCommandsConfigureSimulateAndReadKeys) {
  // The script changes key settings that other tests read, so the whole state is saved here and
  // put back at the end.
  const Game_MapState saved = MapState;
  ResetInputState(GameInput);
  EventScript s;
  // Giving confirm the key that cancel holds swaps the two: confirm gets 145 and cancel 144. A key
  // of 0 in the second command changes nothing and just reads the setting back.
  s.Add({Game_CommandKeyConfig, 0, 0, 145, V(1), S(1)})
      .Add({Game_CommandKeyConfig, 1, 0, 0, V(2), S(2)})
      .Add({Game_CommandInputControl, 0x3, 0, 0, -1})
      .Add({Game_CommandInputSimulation, 0, 0x4})
      .Add({Game_CommandInputSimulation, 1, 130})
      .Add({Game_CommandInputSimulation, 3, 100, V(0)})
      .Add({Game_CommandKeyInput, V(3), 0, 0, 0})
      .Add({Game_CommandKeyInput, V(4), 0, 4, 131});
  // Keyboard codes are the index in keys plus 100, so this pressed key is read back as 130.
  GameInput.keys[30] = 1;
  // The script swaps the two keys, so each run has to start from the same pair; a second run would
  // otherwise swap them back.
  test_support::EventRunTest::BeforeEachRun = [] { MapState.input.confirmKey = 144, MapState.input.cancelKey = 145; };
  // The last command waits for code 131, which is not pressed, so the run lasts until its limit of
  // three frames and v4 stays 0.
  Outcome outcome = Run({s.Build()}, false, {{0, 60}}, 3);
  // The key input waits for its key.
  EXPECT_EQ(outcome.frames, 3);
  EXPECT_EQ(MapState.input.confirmKey, 145);
  EXPECT_EQ(MapState.input.cancelKey, 144);
  EXPECT_EQ(outcome.variables[1], 145);
  EXPECT_EQ(outcome.variables[2], 144);
  EXPECT_EQ(outcome.strings[1], "X");
  EXPECT_EQ(outcome.strings[2], "Z");
  EXPECT_EQ(GameInput.enabled[kSourceConfirm], 0);
  EXPECT_EQ(GameInput.enabled2[kSourceCancel], 0);
  EXPECT_EQ(GameInput.enabled[kSourceSub], 1);
  EXPECT_EQ(GameInput.mouseEnabled, 0);
  EXPECT_EQ(GameInput.joypadEnabled, 1);
  EXPECT_EQ(GameInput.forced[kSourceSub], 1);
  EXPECT_EQ(GameInput.forcedKeys[30], 1);
  EXPECT_EQ(GameInput.forcedMouseX, 100);
  EXPECT_EQ(GameInput.forcedMouseY, 60);
  EXPECT_EQ(GameInput.simulation, 1);
  EXPECT_EQ(outcome.variables[3], 130);
  EXPECT_EQ(outcome.variables[4], 0);
  // Pressed, the awaited key ends the wait.
  GameInput.keys[31] = 1;
  outcome = Run({s.Build()}, true, {{0, 60}}, 3);
  EXPECT_EQ(outcome.frames, 1);
  EXPECT_EQ(outcome.variables[4], 131);
  ResetInputState(GameInput);
  MapState = saved;
}

// A key code out of the device's range changes nothing; test play says so.
TEST_F(EventCommands, OutOfRangeKeyConfigurationIsReportedInTestPlay) {
  const Game_MapState saved = MapState;
  const std::string keyboardError = "ERROR:キー設定(キーボード)で範囲外(100～355外)の値を与えました";
  const std::string padError = "ERROR:キー設定(パッド)で範囲外(301～308外)の値を与えました";
  EventScript s;
  // 99 lies one below the keyboard range that starts at 100, and 321 above the pad range that ends
  // at 308.
  s.Add({Game_CommandKeyConfig, 0, 0, 99, V(1)}).Add({Game_CommandKeyConfig, 1, 1, 321, V(2)});
  for (int testPlay : {1, 0}) {
    RunSettings.TestPlayFlag = testPlay;
    test_support::EventRunTest::BeforeEachRun = [] { MapState.input = Game_InputSettings(); };
    const Outcome outcome = RunBoth({s.Build()});
    const std::vector<std::string> expected =
        testPlay ? std::vector<std::string>{keyboardError, padError} : std::vector<std::string>();
    EXPECT_EQ(outcome.errors, expected);
    // The command still reads the setting back after refusing a code, so the variables receive the
    // unchanged defaults.
    EXPECT_EQ(outcome.variables[1], 144);
    EXPECT_EQ(outcome.variables[2], 302);
  }
  test_support::EventRunTest::BeforeEachRun = nullptr;
  RunSettings.TestPlayFlag = 0;
  MapState = saved;
}

// Feeds the text one UTF-16 unit at a time and then lets the input box take up the units, as in
// one frame of typing.
void Type(const std::wstring& units) {
  for (wchar_t unit : units) InputChar_Stock(unit);
  KeyInput_ProcessFrame();
}

TEST_F(EventCommands, StringInputWaitsForTheTypedText) {
  // 65001 is UTF-8, so the typed unit E4 is expected in the variable as the two bytes C3 A4.
  BaseFunc_SetCharCodeFormat(65001);
  std::vector<Game_EventCommand> commands =
      EventScript().Add({Game_CommandStringInput, S(1), 8, 1}).Var(V(1), 5).Build();
  CommonEvents.assign(1, Game_CommonEvent());
  CommonEvents[0].commands = commands;
  const struct {
    const wchar_t* typed;
    // The carriage return accepts the typed text. Escape drops it, and the variable keeps
    // "before".
    const char* stored;
  } cases[] = {{L"ab\xE4\r", "ab\xC3\xA4"}, {L"xy\x1B", "before"}};
  for (const auto& c : cases) {
    VariableStore = Game_VariableStore(SystemDatabase);
    VariableStore.stringVariables[1] = "before";
    Game_Interpreter interpreter;
    StartInterpreter(interpreter, CommonEvents[0].commands, -1, 0);
    RunInterpreter(interpreter);
    // A second run without any typing shows that the wait holds: the assignment after the input
    // has not run.
    RunInterpreter(interpreter);
    EXPECT_EQ(interpreter.textInputWait, 1);
    EXPECT_EQ(Game_TextInputActive, 1);
    EXPECT_EQ(VariableStore.normalSets[0][1], 0);
    Type(c.typed);
    RunInterpreter(interpreter);
    EXPECT_TRUE(interpreter.IsFinished());
    EXPECT_EQ(VariableStore.stringVariables[1], c.stored);
    // The event goes on after a cancelled input just as after an accepted one.
    EXPECT_EQ(VariableStore.normalSets[0][1], 5);
    EXPECT_EQ(Game_TextInputActive, 0);
  }
  // An interpreter that goes away while the player types takes its input box with it.
  int handle = -1;
  {
    // The block destroys the interpreter while its box is open. The handle is copied out first, so
    // the box can still be asked for: 0 means typing goes on, -1 that it no longer exists.
    Game_Interpreter gone;
    StartInterpreter(gone, CommonEvents[0].commands, -1, 0);
    RunInterpreter(gone);
    handle = gone.textInputHandle;
    EXPECT_EQ(KeyInput_CheckEnd(handle), 0);
  }
  EXPECT_EQ(KeyInput_CheckEnd(handle), -1);
  EXPECT_EQ(Game_TextInputActive, 0);
  KeyInput_DeleteAll();
}

}  // namespace
