/*
 * Holds the game's basic settings in one global record and turns such a record into payload bytes
 * and back. The constructor lays down the defaults, the writer puts the fields out in a fixed
 * order, and the reader takes them in that same order into a fresh record, so a change to one side
 * has to be made to the other.
 */
#include "data/BasicData.h"

#include <algorithm>

#include "data/DataContainer.h"

Game_BasicData BasicData;
int16_t Game_DataVersion = 0;

namespace {

constexpr int kDataVersionWord = 15;

// Reads a u16 count of entries and keeps those that fit into `values`.
template <typename Array, typename ReadOne>
void ReadIndexed(Game_SaveReader& reader, size_t minItemBytes, Array& values, ReadOne readOne) {
  uint32_t count = reader.CheckCount(reader.ReadU16(), minItemBytes);
  for (uint32_t i = 0; i < count; ++i) {
    // An entry past the array is still read, so that the reader stands at the next field
    // afterwards: of 70 stored byte settings, 64 to 69 are dropped; of 10, the settings from 10 on
    // keep their defaults.
    auto value = readOne();
    if (i < values.size()) values[i] = std::move(value);
  }
}

}  // namespace

Game_BasicData::Game_BasicData() {
  byteSettings[Game_ByteTileSize] = 32;
  byteSettings[Game_ByteMidiMusic] = 1;
  byteSettings[Game_ByteFrameRate] = 60;
  byteSettings[15] = 4;
  byteSettings[16] = 4;
  byteSettings[Game_ByteKeepRunningInactive] = 1;
  for (int i = Game_ByteFirstSwitch; i <= Game_ByteLastSwitch; ++i) byteSettings[i] = 1;
  wordSettings[kDataVersionWord] = static_cast<int16_t>(Game_CurrentDataVersion);
  wordSettings[16] = 640;
  wordSettings[17] = 480;
}

void WriteBasicDataPayload(Game_ByteWriter& out, const Game_BasicData& data) {
  out.WriteI16(data.gameIdentity);
  out.WriteU16(static_cast<uint16_t>(data.byteSettings.size()));
  for (int8_t value : data.byteSettings) out.WriteI8(value);
  out.WriteU16(static_cast<uint16_t>(data.wordSettings.size()));
  for (int16_t value : data.wordSettings) out.WriteI16(value);
  out.WriteU16(static_cast<uint16_t>(data.strings.size()));
  for (const std::string& text : data.strings) out.WriteText(text);
  // The font names go out without a count, so the size of their array is part of the format.
  for (const std::string& text : data.fontNames) out.WriteText(text);
  out.WriteText(data.languageName);
  out.WriteU8(data.codePageIndex);
  out.WriteI8(data.languageByte);
  out.WriteText(data.archiveKeyDescriptor);
}

bool ReadBasicDataPayload(Game_SaveReader& reader, uint16_t fileVersion, Game_BasicData& data) {
  Game_BasicData read;
  read.gameIdentity = reader.ReadI16();
  ReadIndexed(reader, 1, read.byteSettings, [&] { return reader.ReadI8(); });
  ReadIndexed(reader, 2, read.wordSettings, [&] { return reader.ReadI16(); });
  ReadIndexed(reader, 4, read.strings, [&] { return reader.ReadText(); });
  for (std::string& text : read.fontNames) text = reader.ReadText();
  read.languageName = reader.ReadText();
  read.codePageIndex = reader.ReadU8();
  read.languageByte = reader.ReadI8();
  read.archiveKeyDescriptor = reader.ReadText();
  // Left-over bytes refuse the payload too. With 15 words or fewer stored, the version word keeps
  // its default of 320, so only a file of version 320 passes.
  if (reader.overflow || reader.Left() != 0 || read.codePageIndex > 6 ||
      static_cast<uint16_t>(read.wordSettings[kDataVersionWord]) != fileVersion)
    return false;
  for (int i : {15, 16}) read.byteSettings[i] = std::max<int8_t>(read.byteSettings[i], 4);
  // The caller's record changes only here; a refused payload leaves it as it was.
  data = std::move(read);
  return true;
}
