#include "data/Snapshot.h"

namespace {

constexpr size_t kEventPlaceBytes = 10;

void WriteCharacter(const Game_SavedCharacter& character) {
  DataReader.WriteI32(character.x);
  DataReader.WriteI32(character.y);
  DataReader.WriteU8(character.direction);
  DataReader.WriteText(character.graphic);
  DataReader.WriteI16(character.speed);
  DataReader.WriteI16(character.baseSpeed);
  DataReader.WriteU8(character.flagA);
  DataReader.WriteI16(character.modeWord);
}

void ReadCharacter(Game_SaveReader& reader, Game_SavedCharacter& character) {
  character.x = reader.ReadI32();
  character.y = reader.ReadI32();
  character.direction = reader.ReadU8();
  character.graphic = reader.ReadText();
  character.speed = reader.ReadI16();
  character.baseSpeed = reader.ReadI16();
  character.flagA = reader.ReadU8();
  character.modeWord = reader.ReadI16();
}

void WriteTitle(const Game_SaveTitle& title) {
  DataReader.WriteText(title.gameTitle);
  DataReader.WriteI16(title.gameIdentity);
  for (uint16_t part : title.date) DataReader.WriteU16(part);
  DataReader.WriteI32(title.playSeconds);
  DataReader.WriteText(title.mapName);
  DataReader.WriteU32(title.randomState);
}

void ReadTitle(Game_SaveReader& reader, Game_SaveTitle& title) {
  title.gameTitle = reader.ReadText();
  title.gameIdentity = reader.ReadI16();
  for (uint16_t& part : title.date) part = reader.ReadU16();
  title.playSeconds = reader.ReadI32();
  title.mapName = reader.ReadText();
  title.randomState = reader.ReadU32();
}

void WritePlacement(const Game_SavedPlacement& placement) {
  DataReader.WriteI32(placement.mapId);
  WriteCharacter(placement.player);
  for (const Game_SavedFollower& follower : placement.followers) {
    DataReader.WriteText(follower.graphic);
    DataReader.WriteU8(follower.shown);
  }
  DataReader.WriteCount(placement.events.size());
  for (const Game_SavedEventPlace& event : placement.events) {
    DataReader.WriteI32(event.id);
    DataReader.WriteI16(event.x);
    DataReader.WriteI16(event.y);
    DataReader.WriteU8(event.direction);
    DataReader.WriteU8(event.erased);
  }
}

void ReadPlacement(Game_SaveReader& reader, Game_SavedPlacement& placement) {
  placement.mapId = reader.ReadI32();
  ReadCharacter(reader, placement.player);
  for (Game_SavedFollower& follower : placement.followers) {
    follower.graphic = reader.ReadText();
    follower.shown = reader.ReadU8();
  }
  placement.events.resize(reader.ReadCount(kEventPlaceBytes));
  for (Game_SavedEventPlace& event : placement.events) {
    event.id = reader.ReadI32();
    event.x = reader.ReadI16();
    event.y = reader.ReadI16();
    event.direction = reader.ReadU8();
    event.erased = reader.ReadU8();
  }
}

// The picture block: a record count and the records, through the codec;
// without one a block must hold no records.
bool WritePictureBlock(const Game_Snapshot& snapshot, const Game_PictureBlockCodec* codec) {
  if (codec && snapshot.pictures) return codec->write(*snapshot.pictures);
  DataReader.WriteU16(0);
  return true;
}

void ReadPictureBlock(Game_SaveReader& reader, Game_Snapshot& snapshot, const Game_PictureBlockCodec* codec) {
  if (codec) {
    if (!codec->read(reader, snapshot.pictures)) reader.Fail();
  } else if (reader.ReadI16() != 0) {
    reader.Fail();
  }
}

}  // namespace

bool WriteSaveBlocks(const Game_Snapshot& snapshot, const Game_PictureBlockCodec* pictures) {
  WriteTitle(snapshot.title);
  WriteMapStateToSave(snapshot.mapState);
  WritePlacement(snapshot.placement);
  WriteVariableStoreToSave(snapshot.variables);
  const bool picturesFit = WritePictureBlock(snapshot, pictures);
  DataReader.WriteU8(snapshot.hasVariableDatabase ? 1 : 0);
  if (snapshot.hasVariableDatabase) WriteDatabaseValuesPayload(snapshot.variableDatabase);
  WriteReplayLogBlock(snapshot.replayLog);
  DataReader.WriteU8(Game_SaveClosingByte);
  return picturesFit;
}

Game_SaveReadResult ReadSaveBlocks(Game_SaveReader& reader, Game_Snapshot& snapshot, Game_ReplayLog& replayTarget,
                                   const Game_PictureBlockCodec* pictures) {
  ReadTitle(reader, snapshot.title);
  ReadMapStateFromSave(reader, snapshot.mapState);
  ReadPlacement(reader, snapshot.placement);
  ReadVariableStoreFromSave(reader, snapshot.variables);
  ReadPictureBlock(reader, snapshot, pictures);
  snapshot.hasVariableDatabase = reader.ReadU8() == 1;
  if (snapshot.hasVariableDatabase) ReadDatabaseValuesPayload(reader, snapshot.variableDatabase);
  ReadReplayLog(reader, replayTarget);
  bool closed = reader.ReadU8() == Game_SaveClosingByte;
  if (reader.overflow || !closed || reader.Left() != 0) return Game_SaveReadResult::Damaged;
  return snapshot.hasVariableDatabase ? Game_SaveReadResult::Ok : Game_SaveReadResult::NoVariableDatabase;
}
