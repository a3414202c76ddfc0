// The picture block of saves: its byte layout, older versions, damaged and
// hostile blocks, and a save with pictures written, the game reset, loaded
// and drawn again.
#include <gtest/gtest.h>

#include "PictureTestSupport.h"
#include "Support/FontTestSupport.h"
#include "Support/GameDataSupport.h"
#include "data/DataWriter.h"
#include "data/SaveFiles.h"
#include "presentation/PictureEffects.h"
#include "presentation/PictureMove.h"
#include "presentation/PictureRender.h"
#include "presentation/PictureSave.h"
#include "presentation/PictureSaveRecords.h"
#include "Windows/LibraryWin.h"

namespace {

using namespace picture_test;

::testing::Environment* const g_library = ::testing::AddGlobalTestEnvironment(
    new font_test::LibraryEnvironment([] { return Library_Initialize(); }));

// Unhides the picture explicitly and leaves the other fields at their defaults, so a test that
// uses this record states just the fields it is about.
Game_Picture Record(int number, const std::string& name) {
  Game_Picture p;
  p.pictureNumber = number;
  p.fileName = name;
  p.isHidden = false;
  return p;
}

// Serialises the pictures through the save codec and fails the test if the codec refuses them. It
// therefore suits valid lists only; the test of an oversized list calls the codec itself so it can
// look at the result.
std::vector<uint8_t> BlockOf(const std::vector<Game_Picture>& pictures) {
  Game_PictureList list;
  list.pictures = pictures;
  return WriteTwoPass([&](Game_ByteWriter& out) { EXPECT_TRUE(PictureSaveCodec.write(out, list)); });
}

// Reads a block as a save of the given version would. Success needs both a true result and no
// overflow in the reader. Bytes left over after the last record do not count as an error, so a
// test that cares about the exact length has to compare `used` itself, which is filled in even
// when the read fails.
bool ReadBlock(const std::vector<uint8_t>& bytes, int version, Game_PictureList& list, size_t* used = nullptr) {
  Game_SaveReader reader(bytes);
  reader.version = static_cast<uint16_t>(version);
  const bool read = ReadPictureListFromSave(reader, list, ErasePictureNow) && !reader.overflow;
  if (used) *used = reader.position;
  return read;
}

// A record with a value in every saved group.
Game_Picture Busy() {
  Game_Picture p = Record(7, "a.png");
  p.eraseWhenMoved = true;
  p.anchor = 4;
  // Fractions are chosen on purpose: the record stores whole numbers and cuts toward zero, so 12.9
  // comes back as 12 and -3.5 as -3, not -4.
  p.positionX.target = 12.9, p.positionY.target = -3.5;
  p.divisionsX = 2, p.divisionsY = 3;
  p.pattern = 2, p.opacity.target = 99, p.blendMode = 3, p.moveFramesLeft = 5, p.moveFramesTotal = 9;
  p.zoomX.target = 150.7, p.zoomY.target = 50, p.angle.target = 450;
  p.colour[0].target = -10, p.colour[2].start = 20;
  p.tint.target = 0x010203, p.zoomPointScale.start = 120;
  p.isMapLinked = true;
  p.windowOption = true, p.isFourCorner = true;
  // Gives all eight corner values different numbers, x from 1 to 4 and y from 5 to 8, so that
  // swapped axes or a shifted index would show when they are read back.
  for (int i = 0; i < 4; ++i) p.cornerX[i].target = 1 + i, p.cornerY[i].target = 5 + i;
  p.blinkWave = 1, p.zoomPulsePause = 6, p.patternCurrent = 3, p.movedAtLine = 44;
  p.shapeKind = 2, p.shapeParameter = 5, p.shapeFilled = 0;
  p.pivotFramesLeft = 4, p.effectZoomY.start = 80, p.spinFramesTotal = 30, p.textureFilter = 1, p.fadeFramesLeft = 2;
  p.moviePosition = 1234, p.movieSpeed = 50;
  p.filterSteps = {{0, 90, 0, 0, 1}, {3, 0, 0, 0, 0}};
  p.maskMode = 1, p.hasCut = 1, p.cutX = 3, p.cutWidth = 4, p.cutY = 5, p.cutHeight = 6;
  return p;
}

TEST(PictureSave, RecordLayoutAndSizes) {
  const std::vector<uint8_t> one = BlockOf({Record(1, "a.png")});
  // The total is 2 bytes of picture count, 423 bytes that each record has whatever its text, and 6
  // bytes for "a.png" with its zero.
  EXPECT_EQ(one.size(), 431u);
  EXPECT_EQ(one[0], 1);
  EXPECT_EQ(one[1], 0);
  // Number, flags, anchor, L = 6, then the text with its zero.
  EXPECT_EQ(one[2], 1);
  EXPECT_EQ(one[12], 6);
  // The explicit length 6 is needed: built from the literal alone, the string would stop at the
  // zero and the terminator would go unchecked.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&one[14]), 6), std::string("a.png\0", 6));
  const Game_Picture busy = Busy();
  // Two filter entries of five values add 2 x 24 bytes.
  EXPECT_EQ(BlockOf({busy}).size(), 2u + 423u + 6u + 48u);
  Game_PictureList list;
  size_t used = 0;
  // The longer record comes first, so the second one is found only if the reader consumes the
  // first one's filter entries and cut to the exact byte.
  const std::vector<uint8_t> bytes = BlockOf({busy, Record(9, "b.png")});
  ASSERT_TRUE(ReadBlock(bytes, 200, list, &used));
  EXPECT_EQ(used, bytes.size());
  ASSERT_EQ(list.pictures.size(), 2u);
  const Game_Picture& p = list.pictures[0];
  EXPECT_EQ(p.positionX.target, 12);
  EXPECT_EQ(p.positionY.target, -3);
  EXPECT_EQ(p.zoomX.target, 150);
  EXPECT_EQ(p.anchor, 4);
  // Busy() sets only the anchor; the reader fills the previous anchor from it.
  EXPECT_EQ(p.previousAnchor, 4);
  EXPECT_EQ(p.tint.target, 0x010203);
  EXPECT_EQ(p.cornerY[3].target, 8);
  EXPECT_EQ(p.movedAtLine, 44);
  EXPECT_EQ(p.shapeFilled, 0);
  EXPECT_EQ(p.fadeFramesLeft, 2);
  EXPECT_EQ(p.movieSpeed, 50);
  // Busy() leaves this flag alone. The reader raises it for a record that carries a movie
  // position, here 1234.
  EXPECT_EQ(p.movieRestorePending, 1);
  EXPECT_EQ(p.filterSteps, busy.filterSteps);
  EXPECT_EQ(p.cutHeight, 6);
  // The writer writes what the reader wrote back.
  EXPECT_EQ(BlockOf(list.pictures), bytes);
}

TEST(PictureSave, OlderVersionsReadTheirGroupsOnly) {
  const Game_Picture busy = Busy();
  const std::vector<uint8_t> full = BlockOf({busy});
  // T is the offset just after the first record's text: 2 bytes of count, 12 of fixed head
  // including the text length, and 6 of text, so 20. The ends in the table are measured from
  // there.
  const size_t L = 6, T = 2 + 12 + L;
  struct Case {
    int version;
    size_t end;
  };
  // Each version's record is a prefix of the newest one (the filter entries and cut come last).
  const Case cases[] = {{104, T + 72},  {105, T + 144}, {107, T + 145}, {114, T + 179}, {115, T + 195},
                        {116, T + 215}, {117, T + 263}, {118, T + 275}, {129, T + 359}, {136, T + 379}};
  for (const Case& c : cases) {
    Game_PictureList list;
    size_t used = 0;
    // The block is cut exactly where that version's record ends. A reader that takes one byte too
    // many overflows and fails, and one that takes too few is caught by the check of `used`.
    const std::vector<uint8_t> bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.end));
    ASSERT_TRUE(ReadBlock(bytes, c.version, list, &used)) << c.version;
    EXPECT_EQ(used, c.end) << c.version;
    ASSERT_EQ(list.pictures.size(), 1u);
    const Game_Picture& p = list.pictures[0];
    EXPECT_EQ(p.colour[0].target, -10);
    // A version without the tint group falls back to 100 in each channel, 0x646464.
    EXPECT_EQ(p.tint.target, c.version >= 105 ? 0x010203 : 0x646464) << c.version;
    EXPECT_EQ(p.isFourCorner, c.version >= 114) << c.version;
    EXPECT_EQ(p.shapeKind, c.version >= 118 ? 2 : -1) << c.version;
    EXPECT_EQ(p.textureFilter, c.version >= 129 ? 1 : 0) << c.version;
    // The group starts at 135, which lies between two table rows, so of the versions tried only
    // 136 brings the movie position back.
    EXPECT_EQ(p.moviePosition, c.version >= 135 ? 1234 : -1) << c.version;
    // Even the newest row, 136, ends at T + 379, right where the filter count would begin, so
    // these fields must keep their defaults.
    EXPECT_TRUE(p.filterSteps.empty());
    EXPECT_EQ(p.hasCut, 0);
  }
}

// A string picture of a save older than 125 has its codes' two-byte heads
// made three-byte ones; newer saves and file names are taken as they are.
TEST(PictureSave, OlderStringPicturesGetTheirCodesUpgraded) {
  const std::string old = std::string("a\x01\x02") + "RGB!" + "b";
  // The byte 0x06 goes in between 0x01 and 0x02. The four bytes after the head and the plain
  // letters around it stay as they were, so 8 bytes become 9.
  const std::string upgraded = std::string("a\x01\x06\x02") + "RGB!" + "b";
  struct Case {
    int version;
    bool stringPicture;
    std::string expected;
  };
  // The rows 124 and 125 pin the boundary from both sides. The last row puts the same bytes into a
  // file name, which must stay untouched even at the oldest version.
  const Case cases[] = {{104, true, upgraded}, {124, true, upgraded}, {125, true, old}, {200, true, old},
                        {104, false, old}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + (c.stringPicture ? " string" : " file"));
    Game_Picture p = Record(3, c.stringPicture ? "" : old);
    p.isStringPicture = c.stringPicture;
    p.textContext.sourceText = c.stringPicture ? old : "";
    Game_PictureList list;
    // The block is written in the newest layout but read as an older one. This works for a single
    // picture only: the older reader stops early and the rest is ignored, while a second record
    // would be looked for at the wrong offset.
    ASSERT_TRUE(ReadBlock(BlockOf({p}), c.version, list));
    ASSERT_EQ(list.pictures.size(), 1u);
    const Game_Picture& read = list.pictures[0];
    EXPECT_EQ(c.stringPicture ? read.textContext.sourceText : read.fileName, c.expected);
  }
}

TEST(PictureSave, ErasedAndCaptureRecordsAreDroppedOnRead) {
  Game_Picture erased = Record(1, "a.png");
  erased.isErased = true;
  Game_Picture capture = Record(2, "<SCREENSHOT>");
  capture.captureKind = 2;
  // A record with neither a file name nor a string is dropped as well, while the next one survives
  // an empty file name because it is a string picture.
  Game_Picture nameless = Record(3, "");
  Game_Picture text = Record(4, "");
  text.isStringPicture = true;
  text.textContext.sourceText = "hello";
  Game_PictureList list;
  ASSERT_TRUE(ReadBlock(BlockOf({erased, capture, nameless, text, Record(5, "b.png")}), 200, list));
  std::vector<int> numbers;
  for (const Game_Picture& p : list.pictures) numbers.push_back(p.pictureNumber);
  EXPECT_EQ(numbers, (std::vector<int>{4, 5}));
  EXPECT_EQ(list.pictures[0].textContext.sourceText, "hello");
  // Dropped records leave no gaps: picture 5 was fifth in the block and is now at index 1.
  EXPECT_EQ(list.FindIndex(5), 1);
}

TEST(PictureSave, DamagedAndHostileBlocksAreRefused) {
  const std::vector<uint8_t> good = BlockOf({Busy(), Record(9, "b.png")});
  // Tries every proper prefix, from the empty block up to one byte short, so a cut inside any
  // field has to be noticed.
  for (size_t size = 0; size < good.size(); ++size) {
    Game_PictureList list;
    EXPECT_FALSE(ReadBlock(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)), 200, list))
        << size;
  }
  // Overwrites bytes in place and keeps the length, so each case differs from the good block only
  // in the patched field. Offset 0 is the picture count and 12 the first record's text length.
  const auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> copy = good;
    std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(at));
    return copy;
  };
  // Offset of the first record's filter count, 399. The first entry's own value count follows 4
  // bytes later. It depends on the 6-byte name in Busy() and moves if that name changes length.
  const size_t filterCount = 2 + 12 + 6 + 379;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The numbers are stored low byte first: FF 7F is 32767, 00 80 is -32768, 40 42 0F 00 is 1000000
  // and 00 CA 9A 3B is 1000000000. The huge ones must be refused for lack of data behind them.
  const Case cases[] = {
      {"a huge count", patched(0, {0xFF, 0x7F})},
      {"a negative count", patched(0, {0x00, 0x80})},
      {"a negative text length", patched(12, {0x00, 0x80})},
      {"a text length past the end", patched(12, {0xFF, 0x7F})},
      {"a filter entry of three values", patched(filterCount + 4, {3, 0, 0, 0})},
      {"a filter entry of a million values", patched(filterCount + 4, {0x40, 0x42, 0x0F, 0x00})},
      {"a billion filter entries", patched(filterCount, {0x00, 0xCA, 0x9A, 0x3B})},
  };
  for (const Case& c : cases) {
    Game_PictureList list;
    EXPECT_FALSE(ReadBlock(c.bytes, 200, list)) << c.what;
  }
  // More records than the count holds: the save is refused, not cut.
  Game_PictureList huge;
  huge.pictures.resize(32768);
  // Emptied first so that the message looked for below can only come from this write.
  DataErrorTexts.clear();
  bool written = true;
  WriteTwoPass([&](Game_ByteWriter& out) { written = PictureSaveCodec.write(out, huge); });
  EXPECT_FALSE(written);
  EXPECT_TRUE(ErrorContains("\n32768 > 32767"));
  // The limit itself is still allowed. `written` is false from the refused write, so it can only
  // turn true through this one.
  huge.pictures.resize(32767);
  WriteTwoPass([&](Game_ByteWriter& out) { written = PictureSaveCodec.write(out, huge); });
  EXPECT_TRUE(written);
  // A name without its zero keeps exactly its stored bytes.
  std::vector<uint8_t> open = BlockOf({Record(1, "a.png")});
  // The text starts at 14 and its zero is the sixth byte. The stored length stays 6, so all six
  // bytes now belong to the name.
  open[14 + 5] = 'x';
  Game_PictureList list;
  ASSERT_TRUE(ReadBlock(open, 200, list));
  ASSERT_EQ(list.pictures.size(), 1u);
  EXPECT_EQ(list.pictures[0].fileName, "a.pngx");
}

class PictureSaveGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all("Save");
    std::filesystem::remove_all("Data");
    BasicData = test_support::InstallSampleDatabases().basic;
    VariableStore = Game_VariableStore(SystemDatabase);
    // ResetGame() replaces BasicData with an empty one, so the installed sample is kept aside and
    // put back afterwards.
    const Game_BasicData basic = BasicData;
    ResetGame();
    BasicData = basic;
    Player = Game_Player();
    SaveManager = Game_SaveManager();
    // Red grows with x and green with y, so a wrong part, cut or offset changes the drawn pixels.
    // The largest values, 39 * 6 = 234 and 19 * 12 = 228, still fit in a byte.
    WriteImage("grid.png", 40, 20, [](int x, int y) { return static_cast<uint32_t>((x * 6) << 16 | (y * 12) << 8 | 0x40); });
  }
  void TearDown() override { PictureList.Clear(true); }

  // Clears the canvas and draws the layers from -2 up to 1, so two results can be compared without
  // traces of an earlier frame.
  std::vector<uint8_t> Frame() {
    canvas.Clear(0);
    for (int layer = -2; layer <= 1; ++layer) DrawPictureLayer(layer);
    return canvas.Rgb();
  }
  // Picture 1: the grid in two parts, the second shown, tinted.
  static void ShowDividedGrid() {
    Game_PictureArgs a = At(10, 20);
    a.divisionsX = 2;
    a.pattern = 2;
    a.colour = 150 << 16 | 100 << 8 | 60;
    ShowPictureRange(1, 1, "grid.png", a, false);
  }
  font_test::Canvas canvas{320, 240, 0};
};

TEST_F(PictureSaveGame, PicturesComeBackFromASave) {
  ShowDividedGrid();
  Game_PictureArgs frame = At(100, 50);
  frame.divisionsX = 60, frame.divisionsY = 30;
  ShowPictureRange(2, 2, "<SQUARE>FRAME", frame, true);
  Game_PictureArgs turned = At(200, 100);
  turned.angle = 300;
  turned.opacity = 180;
  ShowPictureRange(3, 3, "<CUT/X4-30/Y2-18>grid.png", turned, false);
  ShowPictureRange(4, 4, "<SCREENSHOT>", At(0, 0), false);
  UpdatePictures();
  const std::vector<uint8_t> unfiltered = Frame();
  // Filters on a divided picture are drawn again from the save.
  SetPictureEffect(Picture(1), {21, 120, 0, 0, 0});
  SetPictureEffect(Picture(1), {24, 0, 0, 0, 0});
  const std::vector<uint8_t> before = Frame();
  // Guards the comparison at the end: if the filters changed nothing visible, a load that lost
  // them would pass unnoticed.
  EXPECT_NE(before, unfiltered);
  ASSERT_TRUE(SaveGame(1));
  // The game starts again: nothing of the pictures is left.
  PictureList.Clear(true);
  ASSERT_EQ(PictureImageCache.Count(), 0u);
  // A fresh manager holds no cached snapshot, so the load has to come from the file on disk.
  SaveManager = Game_SaveManager();
  ASSERT_TRUE(ReadSaveFile(1, true, false));
  ASSERT_EQ(PictureList.pictures.size(), 3u);
  EXPECT_EQ(Picture(1).pattern, 2);
  EXPECT_EQ(Picture(1).partWidth, 20);
  EXPECT_EQ(Picture(2).shapeFilled, 0);
  // The cut in the name runs from 4 to 30 across and from 2 to 18 down, which leaves 26 x 16.
  EXPECT_EQ(Picture(3).partWidth, 26);
  EXPECT_EQ(Picture(3).partHeight, 16);
  EXPECT_EQ(PictureList.Find(4), nullptr);
  EXPECT_GE(PictureImageCache.Count(), 1u);
  // Start values are not saved: the opacities fade in again from 0 over no frames.
  EXPECT_EQ(Frame(), before);
}

// A save of the oldest picture layout, written by the game at that version,
// brings back what that layout holds.
TEST_F(PictureSaveGame, PicturesComeBackFromAnOlderSave) {
  ShowDividedGrid();
  UpdatePictures();
  const std::vector<uint8_t> before = Frame();
  ASSERT_TRUE(WriteSaveFile(SaveFileName(1), *CaptureLiveGame(), Game_OldestSaveVersion));
  PictureList.Clear(true);
  SaveManager = Game_SaveManager();
  ASSERT_TRUE(ReadSaveFile(1, true, false));
  ASSERT_EQ(PictureList.pictures.size(), 1u);
  EXPECT_EQ(Picture(1).pattern, 2);
  EXPECT_EQ(Picture(1).partWidth, 20);
  EXPECT_EQ(Frame(), before);
}

// A save whose texts are in the data's code page (Shift-JIS here) gives its
// picture texts back as UTF-8, and then, below 125, with upgraded codes.
TEST_F(PictureSaveGame, CodePageSavesGiveTheirPictureTextsAsUtf8) {
  ShowStringPictureRange(2, 2, "x", At(0, 0));
  // The bytes 82 A0 are one Shift-JIS character, the same one as E3 81 82 in UTF-8. They are put
  // into the record directly after the show, so they reach the save unconverted.
  Picture(2).textContext.sourceText = std::string("\x82\xa0\x01\x02") + "RGB!";
  // 124 is the last version whose codes are upgraded, so one load has to do both the text
  // conversion and the code upgrade.
  ASSERT_TRUE(WriteSaveFile(SaveFileName(1), *CaptureLiveGame(), 124, false));
  PictureList.Clear(true);
  SaveManager = Game_SaveManager();
  ASSERT_TRUE(ReadSaveFile(1, true, false));
  ASSERT_EQ(PictureList.pictures.size(), 1u);
  EXPECT_EQ(Picture(2).textContext.sourceText, std::string("\xe3\x81\x82\x01\x06\x02") + "RGB!");
}

}  // namespace
