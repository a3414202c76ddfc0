/*
 * Turns a Game_Snapshot into the body of a save and back. The write and read halves name the same
 * fields in the same order and widths; the stream holds no field names, so a change to one half
 * needs the same change in the other, and one misread length shifts what follows. WriteSaveBlocks
 * and ReadSaveBlocks run the blocks in turn. Reading does not stop at a fault: the reader carries
 * it along, and ReadSaveBlocks judges it once, after the closing byte.
 */
#include "data/Snapshot.h"

namespace {

// One event record: id 4, x 2, y 2, direction 1 and erased 1 make 10 bytes. A new field in the
// record changes this sum.
constexpr size_t kEventPlaceBytes = 10;

void WriteCharacter(Game_ByteWriter& out, const Game_SavedCharacter& character) {
  out.WriteI32(character.x);
  out.WriteI32(character.y);
  out.WriteU8(character.direction);
  out.WriteText(character.graphic);
  out.WriteI16(character.speed);
  out.WriteI16(character.baseSpeed);
  out.WriteU8(character.flagA);
  out.WriteI16(character.modeWord);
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

void WriteTitle(Game_ByteWriter& out, const Game_SaveTitle& title) {
  out.WriteText(title.gameTitle);
  out.WriteI16(title.gameIdentity);
  // Six parts, fixed by the array's type, so no count is stored.
  for (uint16_t part : title.date) out.WriteU16(part);
  out.WriteI32(title.playSeconds);
  out.WriteText(title.mapName);
  out.WriteU32(title.randomState);
}

void ReadTitle(Game_SaveReader& reader, Game_SaveTitle& title) {
  title.gameTitle = reader.ReadText();
  title.gameIdentity = reader.ReadI16();
  for (uint16_t& part : title.date) part = reader.ReadU16();
  title.playSeconds = reader.ReadI32();
  title.mapName = reader.ReadText();
  title.randomState = reader.ReadU32();
}

void WritePlacement(Game_ByteWriter& out, const Game_SavedPlacement& placement) {
  out.WriteI32(placement.mapId);
  WriteCharacter(out, placement.player);
  // No count here either: FollowerCount is part of the layout, and changing it would misalign
  // saves already written.
  for (const Game_SavedFollower& follower : placement.followers) {
    out.WriteText(follower.graphic);
    out.WriteU8(follower.shown);
  }
  out.WriteCount(placement.events.size());
  for (const Game_SavedEventPlace& event : placement.events) {
    out.WriteI32(event.id);
    out.WriteI16(event.x);
    out.WriteI16(event.y);
    out.WriteU8(event.direction);
    out.WriteU8(event.erased);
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
bool WritePictureBlock(Game_ByteWriter& out, const Game_Snapshot& snapshot, const Game_PictureBlockCodec* codec) {
  // The list may be null even with a codec; the block is then the same zero count as without one.
  if (codec && snapshot.pictures) return codec->write(out, *snapshot.pictures);
  out.WriteU16(0);
  return true;
}

void ReadPictureBlock(Game_SaveReader& reader, Game_Snapshot& snapshot, const Game_PictureBlockCodec* codec) {
  // A codec's false is passed on through the reader, as this function returns nothing. Without a
  // codec the records cannot even be skipped, so a count other than 0 has to fail.
  if (codec) {
    if (!codec->read(reader, snapshot.pictures)) reader.Fail();
  } else if (reader.ReadI16() != 0) {
    reader.Fail();
  }
}

}  // namespace

bool WriteSaveBlocks(Game_ByteWriter& out, const Game_Snapshot& snapshot, const Game_PictureBlockCodec* pictures) {
  WriteTitle(out, snapshot.title);
  WriteMapStateToSave(out, snapshot.mapState);
  WritePlacement(out, snapshot.placement);
  WriteVariableStoreToSave(out, snapshot.variables);
  // The result is kept for the end and the remaining blocks are still written, so a caller must
  // look at the return value and not at the bytes.
  const bool picturesFit = WritePictureBlock(out, snapshot, pictures);
  out.WriteU8(snapshot.hasVariableDatabase ? 1 : 0);
  // The ready block goes first, since a live snapshot's records are empty. Both branches must give
  // the same layout: ReadDatabaseValuesPayload reads either.
  if (snapshot.hasVariableDatabase && !snapshot.variableDatabaseBlock.empty())
    out.WriteBytes(snapshot.variableDatabaseBlock.data(), snapshot.variableDatabaseBlock.size());
  else if (snapshot.hasVariableDatabase)
    WriteDatabaseValuesPayload(out, snapshot.variableDatabase);
  WriteReplayLogBlock(out, snapshot.replayLog);
  out.WriteU8(Game_SaveClosingByte);
  return picturesFit;
}

Game_SaveReadResult ReadSaveBlocks(Game_SaveReader& reader, Game_Snapshot& snapshot, Game_ReplayLog& replayTarget,
                                   const Game_PictureBlockCodec* pictures) {
  ReadTitle(reader, snapshot.title);
  ReadMapStateFromSave(reader, snapshot.mapState);
  ReadPlacement(reader, snapshot.placement);
  ReadVariableStoreFromSave(reader, snapshot.variables);
  ReadPictureBlock(reader, snapshot, pictures);
  // Just the value 1 announces a database payload; after another value the replay log is read
  // next.
  snapshot.hasVariableDatabase = reader.ReadU8() == 1;
  if (snapshot.hasVariableDatabase) ReadDatabaseValuesPayload(reader, snapshot.variableDatabase);
  ReadReplayLog(reader, replayTarget);
  bool closed = reader.ReadU8() == Game_SaveClosingByte;
  // Bytes left over count as damage too. By now the snapshot and replayTarget have been written
  // to, so they hold partial data when the result is Damaged.
  if (reader.overflow || !closed || reader.Left() != 0) return Game_SaveReadResult::Damaged;
  return snapshot.hasVariableDatabase ? Game_SaveReadResult::Ok : Game_SaveReadResult::NoVariableDatabase;
}
