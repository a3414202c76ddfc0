/*
 * Compiles a game's readable text sources into its binary data files. BuildGameData drives the
 * work: the readers in the anonymous namespace turn a text file into a Game_ structure, and a
 * writer from DataWriter.h stores it below the data folder. The System database comes early and is
 * kept in memory, because its type 0 names the maps to build at the end. Event commands are handed
 * on to the compiler in EventScript.h. Errors travel as exceptions, so the first bad line or
 * failed write ends the build, and files written before it stay on disk.
 */
#include "GameSource.h"

#include <filesystem>
#include <map>

#include "EventScript.h"
#include "SourceText.h"
#include "data/DataWriter.h"

namespace {

namespace fs = std::filesystem;

// The records each sound type keeps at its end for sounds named by file.
constexpr int kTemporarySoundRecords = 10;

// Turns a writer's false result into an exception, so a failed write can't go unnoticed and the
// steps after it don't run.
void Check(bool written, const std::string& what) {
  if (!written) throw std::runtime_error("cannot write " + what);
}

Game_BasicData ReadBasicData(const std::string& path) {
  Game_BasicData data;
  int fonts = 0;
  for (const SourceLine& line : ReadSourceLines(path)) {
    // The first '=' splits the line, so a value may hold more of them: "title = A=B" gives the
    // title "A=B".
    const size_t equals = line.text.find('=');
    if (equals == std::string::npos) line.Fail("expected key = value");
    // Text of spaces alone comes out empty: the first erase removes everything, then npos + 1
    // wraps to 0, which is a valid position in an empty string.
    auto trim = [](std::string text) {
      text.erase(0, text.find_first_not_of(' '));
      text.erase(text.find_last_not_of(' ') + 1);
      return text;
    };
    const std::string key = trim(line.text.substr(0, equals));
    const std::string value = trim(line.text.substr(equals + 1));
    // Borrows SourceLine's own number parsing by making the value word 0 of a copy. It is called
    // just in the branches that need a number, so text values never go through it.
    auto number = [&] {
      SourceLine copy = line;
      copy.words = {value};
      return copy.Int(0);
    };
    if (key == "title") data.strings[0] = value;
    else if (key == "title_plus") data.strings[8] = value;
    else if (key == "player_graphic") data.strings[7] = value;
    else if (key == "width") data.wordSettings[16] = static_cast<int16_t>(number());
    else if (key == "height") data.wordSettings[17] = static_cast<int16_t>(number());
    else if (key == "version") data.wordSettings[15] = static_cast<int16_t>(number());
    else if (key == "tile") data.byteSettings[0] = static_cast<int8_t>(number());
    else if (key == "midi") data.byteSettings[3] = static_cast<int8_t>(number());
    else if (key == "fps") data.byteSettings[4] = static_cast<int8_t>(number());
    else if (key == "codepage") data.codePageIndex = static_cast<uint8_t>(number());
    else if (key == "language") data.languageName = value;
    else if (key.compare(0, 5, "byte ") == 0) data.byteSettings.at(std::stoi(key.substr(5))) = static_cast<int8_t>(number());
    else if (key == "font") {
      // Checked before the store, which keeps the index within 0 to 3.
      if (fonts >= 4) line.Fail("at most four fonts");
      data.fontNames[fonts++] = value;
    } else {
      line.Fail("unknown key " + key);
    }
  }
  return data;
}

// [type N "Name"], an "items:" line of name:int / name:str, then records:
// "record name" value, value, ...
Game_Database ReadDatabase(const std::string& path, int kind, bool soundTypes) {
  // Works as a small state machine: a [type] line selects the current type, and the items and
  // records after it go there until the next [type] line.
  Game_Database database(kind);
  Game_DatabaseType* type = nullptr;
  for (const SourceLine& line : ReadSourceLines(path)) {
    if (line.words[0] == "[type") {
      const int number = line.Int(1);
      if (number < 0 || number > 999) line.Fail("bad type number");
      // Types may come in any order, and numbers skipped over are left as default types. The
      // pointer is taken after the resize because growing the vector can move its elements. Naming
      // a number again continues that type and replaces its name.
      if (database.types.size() <= static_cast<size_t>(number)) database.types.resize(number + 1);
      type = &database.types[number];
      std::string name = line.Word(2);
      // The closing bracket can arrive attached to the name, so one trailing ']' is dropped.
      if (!name.empty() && name.back() == ']') name.pop_back();
      type->name = name;
    } else if (!type) {
      line.Fail("a record before any [type]");
    } else if (line.words[0] == "items:") {
      std::string list = line.text.substr(line.text.find("items:") + 6);
      int numbers = 0, texts = 0;
      for (size_t at = 0; at < list.size();) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        std::string item = list.substr(at, end - at);
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        const size_t colon = item.find(':');
        if (colon == std::string::npos) line.Fail("an item needs :int or :str");
        Game_DatabaseItem entry;
        entry.name = item.substr(0, colon);
        const std::string valueKind = item.substr(colon + 1);
        if (valueKind != "int" && valueKind != "str") line.Fail("an item is int or str");
        entry.valueKind = valueKind == "str" ? 1 : 0;
        // Numbers and texts are counted separately within an items line: "a:int, b:str, c:int"
        // gets 1000, 2000 and 1001.
        entry.kindNumber = entry.valueKind == 0 ? 1000 + numbers++ : 2000 + texts++;
        type->items.push_back(entry);
        at = end + 1;
      }
    } else {
      // The items line has to come before records with values, since the count check below
      // compares against the items known so far.
      Game_DatabaseData record = type->NewData();
      record.name = line.words[0];
      // The extra 1 steps over the quote that closes the name: from "Potion" 10, 5 what remains is
      // " 10, 5".
      std::string rest = line.text.substr(line.text.find(line.words[0]) + line.words[0].size() + 1);
      std::vector<std::string> values;
      // Using <= lets a trailing comma yield one last empty value: "5," gives "5" and "". The
      // empty test keeps a record without values from gaining one.
      for (size_t at = 0; at <= rest.size() && !rest.empty();) {
        size_t end = rest.find(',', at);
        if (end == std::string::npos) end = rest.size();
        std::string value = rest.substr(at, end - at);
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of(' ') + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        values.push_back(value);
        at = end + 1;
      }
      if (values.size() > type->items.size()) line.Fail("more values than items");
      // Both arrays are indexed by the item's position, not by a count per kind. Items beyond the
      // given values keep what NewData put there.
      for (size_t i = 0; i < values.size(); ++i) {
        if (type->items[i].valueKind == 1) {
          record.texts[i] = values[i];
        } else {
          SourceLine copy = line;
          copy.words = {values[i]};
          record.values[i] = copy.Int(0);
        }
      }
      type->data.push_back(std::move(record));
    }
  }
  // Appended after all lines are read, so the records written in the source keep their numbers.
  // Types 1 to 3 are skipped where the database is shorter.
  if (soundTypes)
    for (int t = 1; t <= 3 && t < static_cast<int>(database.types.size()); ++t)
      for (int i = 0; i < kTemporarySoundRecords; ++i) database.types[t].data.push_back(database.types[t].NewData());
  return database;
}

// "tileset N "Name" image" lines, then "flags" lines of 0 / 1 (blocked) / 2 (above)
// and "autotile image flags" lines.
std::vector<Game_TileSet> ReadTileSets(const std::string& path) {
  std::vector<Game_TileSet> sets;
  for (const SourceLine& line : ReadSourceLines(path)) {
    if (line.words[0] == "tileset") {
      // The number has to equal the count of sets so far, so a set's number is its index in the
      // result.
      if (line.Int(1) != static_cast<int>(sets.size())) line.Fail("tile sets are numbered from 0 in order");
      Game_TileSet set;
      set.name = line.Word(2);
      set.baseImage = line.Word(3);
      sets.push_back(set);
    } else if (line.words[0] == "flags" && !sets.empty()) {
      // Flags add to the latest set, so a long list can be split over several lines.
      for (size_t i = 1; i < line.words.size(); ++i) sets.back().tileFlags.push_back(static_cast<uint8_t>(line.Int(i)));
    } else if (line.words[0] == "autotile" && !sets.empty()) {
      sets.back().autotiles.push_back(line.Word(1));
      sets.back().autotileFlags.push_back(static_cast<uint8_t>(line.Int(2)));
    } else {
      line.Fail("expected tileset, flags or autotile");
    }
  }
  return sets;
}

// size W H, tileset N, bgm N, panorama FILE SX SY, fog FILE OPACITY SX SY
// (speeds in sixteenths of a pixel a frame), legend (char tile)..., "layer L" then H rows,
// then "event ID "Name" X Y" with indented pages.
Game_MapData ReadMap(const std::string& path) {
  Game_MapData map;
  std::map<char, int32_t> legend;
  // The lines are held as a whole because layers and events consume the lines that follow them by
  // moving i forward.
  const std::vector<SourceLine> lines = ReadSourceLines(path);
  for (size_t i = 0; i < lines.size(); ++i) {
    const SourceLine& line = lines[i];
    const std::string& key = line.words[0];
    if (key == "size") {
      map.width = static_cast<uint16_t>(line.Int(1));
      map.height = static_cast<uint16_t>(line.Int(2));
      // Every cell starts as tile 0, so a layer the source leaves out is filled with 0. A later
      // size line would clear layers already read.
      map.tiles.assign(static_cast<size_t>(Game_MapLayerCount) * map.width * map.height, 0);
    } else if (key == "tileset") {
      map.tileSet = line.Int(1);
    } else if (key == "bgm") {
      map.bgm = line.Int(1);
    } else if (key == "panorama") {
      map.panorama = line.Word(1);
      map.panoramaSpeedX = static_cast<int16_t>(line.Int(2));
      map.panoramaSpeedY = static_cast<int16_t>(line.Int(3));
    } else if (key == "fog") {
      map.fog = line.Word(1);
      map.fogOpacity = static_cast<uint8_t>(line.Int(2));
      map.fogSpeedX = static_cast<int16_t>(line.Int(3));
      map.fogSpeedY = static_cast<int16_t>(line.Int(4));
    } else if (key == "loop") {
      map.loopFlags = static_cast<uint8_t>(line.Int(1));
    } else if (key == "legend") {
      // Words are taken in pairs, a character and its tile number. Entries add up over several
      // legend lines, and a repeated character takes the new tile for the layers read after it.
      for (size_t w = 1; w + 1 < line.words.size(); w += 2) legend[line.words[w][0]] = line.Int(w + 1);
    } else if (key == "layer") {
      const int layer = line.Int(1);
      if (layer < 0 || layer >= Game_MapLayerCount || map.width == 0) line.Fail("bad layer or no size yet");
      for (int y = 0; y < map.height; ++y) {
        // Takes the row out of the outer loop's hands, so map rows are never tested as keys.
        if (++i >= lines.size()) line.Fail("fewer rows than the height");
        const SourceLine& row = lines[i];
        // Indentation isn't counted, so rows may be indented under their layer line.
        if (row.text.size() - row.indent != map.width) row.Fail("a row is not W characters");
        for (int x = 0; x < map.width; ++x) {
          auto found = legend.find(row.text[row.indent + x]);
          if (found == legend.end()) row.Fail("character not in the legend");
          // Stored layer by layer, then row by row. On a 20 x 15 map, layer 1, x 3, y 2 is (15 +
          // 2) * 20 + 3 = 343.
          map.tiles[(static_cast<size_t>(layer) * map.height + y) * map.width + x] = found->second;
        }
      }
    } else if (key == "event") {
      Game_MapEvent event;
      event.id = line.Int(1);
      event.name = line.Word(2);
      event.x = static_cast<int16_t>(line.Int(3));
      event.y = static_cast<int16_t>(line.Int(4));
      // The event owns the lines indented deeper than its own; the first line at its level or
      // above ends it.
      size_t end = i + 1;
      while (end < lines.size() && lines[end].indent > line.indent) ++end;
      event.pages = CompileEventPages(std::vector<SourceLine>(lines.begin() + i + 1, lines.begin() + end));
      map.events.push_back(std::move(event));
      // The loop's ++i then lands on the first line after the event. For an event without pages i
      // stays where it is.
      i = end - 1;
    } else {
      line.Fail("unknown map line " + key);
    }
  }
  if (map.width == 0) throw std::runtime_error(path + ": no size");
  return map;
}

}  // namespace

void BuildGameData(const std::string& sourceFolder, const std::string& dataFolder) {
  const std::string source = sourceFolder + "/";
  Check(WriteBasicDataFile(dataFolder, ReadBasicData(source + "game.txt")), "Game.dat");
  const Game_Database system = ReadDatabase(source + "db/system.txt", Game_SystemDatabase, true);
  Check(WriteDatabaseFiles(dataFolder, "BasicData/SysDataBase", system), "SysDataBase");
  Check(WriteDatabaseFiles(dataFolder, "BasicData/DataBase", ReadDatabase(source + "db/user.txt", Game_UserDatabase, false)),
        "DataBase");
  Check(WriteDatabaseFiles(dataFolder, "BasicData/CDataBase",
                           ReadDatabase(source + "db/variable.txt", Game_VariableDatabase, false)),
        "CDataBase");
  Check(WriteTileSetFile(dataFolder, ReadTileSets(source + "tilesets.txt")), "TileSetData.dat");
  Check(WriteCommonEventFile(dataFolder, CompileCommonEvents(source + "events/common.zev")), "CommonEvent.dat");
  // The map list: System database type 0, item 0 the map file in the data folder.
  if (system.types.empty()) throw std::runtime_error("db/system.txt: type 0 lists the maps");
  // Record order sets the build order, and a map text that no record names isn't built.
  for (const Game_DatabaseData& record : system.types[0].data) {
    const std::string file = record.texts.empty() ? std::string() : record.texts[0].str();
    // The source is found by the bare file name: a record with "MapData/Town.dat" reads
    // maps/Town.txt and is written under the name in the record.
    const std::string stem = fs::path(file).stem().string();
    Check(WriteMapFile(dataFolder, file, ReadMap(source + "maps/" + stem + ".txt")), file);
  }
}
