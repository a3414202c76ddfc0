/*
 * Converts the picture list to a 16-bit count followed by one record per picture, and back. The
 * field templates name each group of fields once and run with either Writer or Reader, so their
 * order is the byte order in both directions, and a field moved, added or retyped there changes
 * the format. A record runs as head, text, placement, look and version groups, then filter steps
 * and tail. The stream's version decides which later groups exist; nothing in the bytes marks a
 * field, so reading depends on keeping that order.
 */
#include "presentation/PictureSaveRecords.h"

#include <algorithm>
#include <cstring>

#include "base/GameText.h"
#include "base/TextCodeUpgrade.h"
#include "data/DataErrors.h"
#include "data/DataWriter.h"
#include "data/DebugText.h"

namespace {

// The count is 16 bits, read signed.
constexpr size_t kMostRecords = 32767;
// Filter entries hold the kind and four values; a save never has many.
constexpr int32_t kFilterValues = 5;
constexpr uint32_t kMostFilterSteps = 1000;

// Writes each field (floating ones truncated to whole numbers).
struct Writer {
  Game_ByteWriter& out;
  void I32(const int32_t& v) { out.WriteI32(v); }
  void D(const double& v) { out.WriteI32(static_cast<int32_t>(v)); }
  void U8(const bool& v) { out.WriteU8(v ? 1 : 0); }
  void I16(const int16_t& v) { out.WriteI16(v); }
};

// Reads each field; after an overflow every read gives 0 and changes nothing.
struct Reader {
  Game_SaveReader& r;
  void I32(int32_t& v) {
    const int32_t read = r.ReadI32();
    if (!r.overflow) v = read;
  }
  void D(double& v) {
    const int32_t read = r.ReadI32();
    if (!r.overflow) v = read;
  }
  void U8(bool& v) {
    const uint8_t read = r.ReadU8();
    if (!r.overflow) v = read != 0;
  }
  void I16(int16_t& v) {
    const int16_t read = r.ReadI16();
    if (!r.overflow) v = read;
  }
};

// The comma fold runs left to right, so the argument order is the byte order. Fields deduces const
// types for a picture being saved, which Writer accepts and Reader does not.
template <typename IO, typename... Fields>
void Ints(IO& io, Fields&... fields) {
  (io.I32(fields), ...);
}

// The head takes 4 + 1 + 1 + 2 + 1 + 1 = 10 bytes; with the two-byte text length after it, that
// makes the 12 bytes ReadPictureListFromSave asks for per record. isStringPicture has to come
// before the text, since it decides where the text goes.
template <typename P, typename IO>
void Head(IO& io, P& p) {
  io.I32(p.pictureNumber);
  io.U8(p.eraseWhenMoved);
  io.U8(p.isErased);
  io.I16(p.anchor);
  io.U8(p.isStringPicture);
  io.U8(p.isWindowPicture);
}

template <typename P, typename IO>
void Placement(IO& io, P& p) {
  io.D(p.positionX.target);
  io.D(p.positionY.target);
  io.I32(p.divisionsX);
  io.I32(p.divisionsY);
}

// Only the colour channels save their start values here; for position, zoom, opacity and angle the
// target alone is stored.
template <typename P, typename IO>
void Look(IO& io, P& p) {
  Ints(io, p.pattern, p.opacity.target, p.blendMode, p.moveFramesLeft, p.moveFramesTotal);
  io.D(p.zoomX.target);
  io.D(p.zoomY.target);
  Ints(io, p.angle.target, p.colour[0].target, p.colour[1].target, p.colour[2].target, p.colour[0].start,
       p.colour[1].start, p.colour[2].start);
}

// The groups added by later save versions, each from its version on.
template <typename P, typename IO>
void LaterGroups(IO& io, P& p, int version) {
  // Versions add up: a version 116 save holds the groups from 105 to 116 and ends before the one
  // of 117. When it is read, the fields of the later groups keep the values the record came with.
  if (version >= 105)
    Ints(io, p.tint.target, p.tint.start, p.tintFramesLeft, p.tintFramesTotal, p.shiftX.target, p.shiftY.target,
         p.shiftX.start, p.shiftY.start, p.shiftFramesLeft, p.shiftFramesTotal, p.zoomPointX.target, p.zoomPointX.start,
         p.zoomPointY.target, p.zoomPointY.start, p.zoomPointFramesLeft, p.zoomPointFramesTotal,
         p.zoomPointScale.target, p.zoomPointScale.start);
  if (version >= 107) io.U8(p.isMapLinked);
  if (version >= 114) {
    io.U8(p.windowOption);
    io.U8(p.isFourCorner);
    for (auto& x : p.cornerX) io.D(x.target);
    for (auto& y : p.cornerY) io.D(y.target);
  }
  if (version >= 115) Ints(io, p.blinkColour, p.blinkPeriod, p.blinkPhase, p.blinkWave);
  if (version >= 116)
    Ints(io, p.zoomPulseAmplitudeX, p.zoomPulseAmplitudeY, p.zoomPulsePhase, p.zoomPulseHalfPeriod, p.zoomPulsePause);
  if (version >= 117)
    Ints(io, p.patternFirst, p.patternLast, p.patternCounter, p.patternFramesPerStep, p.patternMode, p.patternCurrent,
         p.shownByMapEvent, p.shownByCommonEvent, p.shownAtLine, p.movedByMapEvent, p.movedByCommonEvent,
         p.movedAtLine);
  if (version >= 118) Ints(io, p.shapeKind, p.shapeParameter, p.shapeFilled);
  if (version >= 129)
    Ints(io, p.pivotX.target, p.pivotX.start, p.pivotY.target, p.pivotY.start, p.pivotFramesTotal, p.pivotFramesLeft,
         p.effectZoomX.target, p.effectZoomX.start, p.effectZoomY.target, p.effectZoomY.start, p.effectZoomFramesTotal,
         p.effectZoomFramesLeft, p.spin.target, p.spin.start, p.spinFramesTotal, p.spinFramesLeft, p.textureFilter,
         p.fade.target, p.fade.start, p.fadeFramesTotal, p.fadeFramesLeft);
  if (version >= 135)
    Ints(io, p.moviePosition, p.moviePlaying, p.movieLoops, p.movieVolume, p.movieSpeed);
}

template <typename P, typename IO>
void Tail(IO& io, P& p) {
  Ints(io, p.maskMode, p.captureKind, p.hasCut, p.cutX, p.cutWidth, p.cutY, p.cutHeight);
}

const std::string& SavedText(const Game_Picture& p) { return p.isStringPicture ? p.textContext.sourceText : p.fileName; }

}  // namespace

bool WritePictureList(Game_ByteWriter& out, const Game_PictureList& list) {
  if (list.pictures.size() > kMostRecords) {
    // The count is 16 bits: more records cannot be saved whole.
    ShowDataError(FormatMessageText(L"【セーブエラー】"), std::to_string(list.pictures.size()) + " > " +
                  std::to_string(kMostRecords));
    // No record follows the zero count, so the block still has its two bytes and what comes next
    // starts where a reader looks for it.
    out.WriteU16(0);
    return false;
  }
  out.WriteU16(static_cast<uint16_t>(list.pictures.size()));
  for (const Game_Picture& p : list.pictures) WritePictureToSave(out, p);
  return true;
}

void WritePictureToSave(Game_ByteWriter& out, const Game_Picture& p) {
  Writer io{out};
  Head(io, p);
  const std::string& text = SavedText(p);
  // A text longer than the length field holds is cut short.
  const size_t bytes = std::min(text.size(), static_cast<size_t>(32766));
  // The stored length counts the closing zero: "abc" gives 4 and then four bytes. The longest text
  // gives 32766 + 1 = 32767, the largest value a signed 16-bit read can return.
  out.WriteU16(static_cast<uint16_t>(bytes + 1));
  out.WriteBytes(text.data(), bytes);
  out.WriteU8(0);
  Placement(io, p);
  Look(io, p);
  LaterGroups(io, p, out.version);
  if (out.version < 137) return;
  out.WriteI32(static_cast<int32_t>(p.filterSteps.size()));
  for (const std::vector<int32_t>& step : p.filterSteps) {
    out.WriteI32(static_cast<int32_t>(step.size()));
    for (int32_t value : step) out.WriteI32(value);
  }
  Tail(io, p);
}

bool ReadPictureFromSave(Game_SaveReader& reader, Game_Picture& p) {
  Reader io{reader};
  Head(io, p);
  const int16_t length = reader.ReadI16();
  // Checked before the buffer is touched directly: a negative length or one past the end would
  // take strnlen outside it.
  if (reader.overflow || length < 0 || static_cast<size_t>(length) > reader.Left()) {
    reader.Fail();
    return false;
  }
  // Exactly the stored bytes, up to the first zero among them.
  const char* bytes = reinterpret_cast<const char*>(reader.buffer + reader.position);
  std::string text(bytes, strnlen(bytes, static_cast<size_t>(length)));
  // The position moves by the whole stored length, even when the text ended earlier at a zero, so
  // the placement fields are read from their own bytes.
  reader.position += static_cast<size_t>(length);
  if (!reader.textIsUtf8) text = DataTextWithCodesToUtf8(text.c_str(), DataTextLocale());
  // Texts of older saves carry the two-byte code heads; a file name has none.
  if (p.isStringPicture && reader.version < Game_ThreeByteCodeHeadsVersion) text = UpgradeStoredTextCodes(text);
  (p.isStringPicture ? p.textContext.sourceText : p.fileName) = text;
  Placement(io, p);
  if (reader.overflow) return false;
  Look(io, p);
  LaterGroups(io, p, reader.version);
  if (reader.version >= 135) p.movieRestorePending = 1;
  if (reader.version >= 137) {
    // An entry takes 4 x (1 + 5) = 24 bytes: its size field and five values.
    const uint32_t steps = reader.CheckCount(static_cast<uint32_t>(reader.ReadI32()), 4 * (1 + kFilterValues));
    if (steps > kMostFilterSteps) reader.Fail();
    for (uint32_t i = 0; i < steps && !reader.overflow; ++i) {
      // Every entry holds the kind and four values: another size is a damaged save.
      if (reader.ReadI32() != kFilterValues) {
        reader.Fail();
        break;
      }
      std::vector<int32_t> step(kFilterValues);
      for (int32_t& value : step) value = reader.ReadI32();
      // An entry cut off by the end of the buffer is not kept, so filterSteps receives whole
      // entries of five values.
      if (reader.overflow) break;
      p.filterSteps.push_back(step);
    }
    Tail(io, p);
    p.previousAnchor = p.anchor;
  }
  if (reader.overflow) return false;
  return true;
}

bool ReadPictureListFromSave(Game_SaveReader& reader, Game_PictureList& list, void (*erase)(Game_Picture&)) {
  if (reader.Left() < 2) {
    reader.Fail();
    return false;
  }
  const int16_t count = reader.ReadI16();
  if (count < 0) return false;
  // Each record has at least its head and length: a count past the buffer is damaged.
  if (reader.CheckCount(static_cast<uint32_t>(count), 12) != static_cast<uint32_t>(count)) return false;
  // A refused count has returned above with the list untouched. Clearing before resizing gives
  // each record fresh defaults, which matter because older versions leave fields unread.
  list.pictures.clear();
  list.pictures.resize(static_cast<size_t>(count));
  for (Game_Picture& p : list.pictures) {
    // Captures are not restored from a save.
    if (ReadPictureFromSave(reader, p) && ((!p.isStringPicture && p.fileName.empty()) || p.captureKind >= 1)) erase(p);
  }
  // Besides the records given to erase, this drops the ones saved with isErased set. The index is
  // rebuilt afterwards because the removal shifts positions.
  list.pictures.erase(std::remove_if(list.pictures.begin(), list.pictures.end(),
                                     [](const Game_Picture& p) { return p.isErased; }),
                      list.pictures.end());
  list.RebuildIndex();
  return !reader.overflow;
}

