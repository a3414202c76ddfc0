/*
 * Turns a map into a flat run of bytes and back, and loads map files from the game's data.
 * ReadMapPayload and ReadPage take the fields in the order WriteMapPayload and WritePage put them,
 * so a change on one side needs its twin on the other. Failures at any depth gather in the
 * reader's overflow flag, and the caller's map is replaced once the whole payload has passed.
 * LoadMapFile adds the file reading and tells the player what went wrong.
 */
#include "data/MapData.h"

#include "data/DataErrors.h"
#include "data/DataFiles.h"

namespace {

// The id, x and y take 8 of these bytes; an empty name and an empty page list account for the
// rest.
constexpr size_t kEventBytes = 16;
constexpr size_t kPageBytes = 18;
constexpr size_t kConditionBytes = 9;
constexpr size_t kMaxPageConditions = 4;

void WritePage(Game_ByteWriter& out, const Game_EventPage& page) {
  out.WriteText(page.graphic);
  for (uint8_t value : {page.direction, page.pattern, page.trigger, page.priority, page.through}) out.WriteU8(value);
  out.WriteCount(page.conditions.size());
  for (const Game_EventCondition& condition : page.conditions) WriteCondition(out, condition);
  WriteCommandList(out, page.commands);
}

void ReadPage(Game_SaveReader& reader, Game_EventPage& page) {
  page.graphic = reader.ReadText();
  for (uint8_t* value : {&page.direction, &page.pattern, &page.trigger, &page.priority, &page.through})
    *value = reader.ReadU8();
  // Trigger must be 0 to 3 and priority 0 to 2; direction, pattern and through are taken as read.
  if (page.trigger > Game_EventPage::Touch || page.priority > Game_EventPage::Above) reader.Fail();
  page.conditions.resize(reader.ReadCount(kConditionBytes));
  if (page.conditions.size() > kMaxPageConditions) reader.Fail();
  for (Game_EventCondition& condition : page.conditions) condition = ReadCondition(reader);
  if (!ReadCommandList(reader, page.commands)) reader.Fail();
}

}  // namespace

void WriteMapPayload(Game_ByteWriter& out, const Game_MapData& map) {
  out.WriteU16(map.width);
  out.WriteU16(map.height);
  out.WriteU8(map.loopFlags);
  out.WriteI32(map.tileSet);
  out.WriteI32(map.bgm);
  out.WriteText(map.bgmFile);
  out.WriteI32(map.bgs);
  out.WriteText(map.bgsFile);
  out.WriteText(map.panorama);
  out.WriteI16(map.panoramaSpeedX);
  out.WriteI16(map.panoramaSpeedY);
  out.WriteText(map.fog);
  out.WriteU8(map.fogOpacity);
  out.WriteI16(map.fogSpeedX);
  out.WriteI16(map.fogSpeedY);
  // No count goes before the tiles: the reader works it out as width * height * 3, so the list
  // must hold exactly that many or what follows is read out of place.
  for (int32_t tile : map.tiles) out.WriteI32(tile);
  out.WriteCount(map.events.size());
  for (const Game_MapEvent& event : map.events) {
    out.WriteI32(event.id);
    out.WriteText(event.name);
    out.WriteI16(event.x);
    out.WriteI16(event.y);
    out.WriteCount(event.pages.size());
    for (const Game_EventPage& page : event.pages) WritePage(out, page);
  }
}

bool ReadMapPayload(Game_SaveReader& reader, Game_MapData& map) {
  Game_MapData read;
  read.width = reader.ReadU16();
  read.height = reader.ReadU16();
  read.loopFlags = reader.ReadU8();
  read.tileSet = reader.ReadI32();
  read.bgm = reader.ReadI32();
  read.bgmFile = reader.ReadText();
  read.bgs = reader.ReadI32();
  read.bgsFile = reader.ReadText();
  read.panorama = reader.ReadText();
  read.panoramaSpeedX = reader.ReadI16();
  read.panoramaSpeedY = reader.ReadI16();
  read.fog = reader.ReadText();
  read.fogOpacity = reader.ReadU8();
  read.fogSpeedX = reader.ReadI16();
  read.fogSpeedY = reader.ReadI16();
  // Multiplied in 64 bits, since 65535 * 65535 * 3 does not fit in 32. A 20 by 15 map has 900
  // cells and needs 3600 bytes left; with fewer, the list stays empty instead of being sized from
  // a bad header.
  uint64_t cells = uint64_t{read.width} * read.height * Game_MapLayerCount;
  if (cells > reader.Left() / 4) reader.Fail();
  read.tiles.resize(reader.overflow ? 0 : static_cast<size_t>(cells));
  for (int32_t& tile : read.tiles) tile = reader.ReadI32();
  read.events.resize(reader.ReadCount(kEventBytes));
  for (Game_MapEvent& event : read.events) {
    event.id = reader.ReadI32();
    event.name = reader.ReadText();
    event.x = reader.ReadI16();
    event.y = reader.ReadI16();
    event.pages.resize(reader.ReadCount(kPageBytes));
    for (Game_EventPage& page : event.pages) ReadPage(reader, page);
    if (reader.overflow) return false;
  }
  // Leftover bytes fail the read too, as the fields then did not line up with the payload.
  if (reader.overflow || reader.Left() != 0) return false;
  map = std::move(read);
  return true;
}

bool LoadMapFile(const std::string& path, Game_MapData& map) {
  Game_DataFile file;
  Game_FileReadResult result = ReadGameDataFile(path, Game_DataKind::Map, file);
  if (result == Game_FileReadResult::Ok) {
    Game_SaveReader reader = file.PayloadReader();
    if (ReadMapPayload(reader, map)) return true;
    HandleDamagedDataFile(path, file.inArchive);
  }
  // A payload that failed to parse leaves result at Ok, so it gets the damage message below.
  if (result == Game_FileReadResult::Missing)
    ShowDataError(FormatMessageText(L"マップファイル %s がありません", path.c_str()));
  else
    ShowDataError(
        FormatMessageText(L"エラー：マップデータ %s が破損しているか、\r\nマップファイル形式ではありません。", path.c_str()));
  return false;
}
