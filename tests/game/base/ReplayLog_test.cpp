// The replay log: runs recorded from the frames' input bytes, played back
// frame by frame with its check entries, and its save-file block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ByteStreams.h"
#include "base/GameRandom.h"
#include "base/ReplayLog.h"
#include "messages/MessageTable.h"

namespace {

struct InputRun {
  int frames;
  uint8_t input;
};

Game_ReplayLog Recorded(const std::vector<InputRun>& runs) {
  Game_ReplayLog log;
  for (const InputRun& run : runs)
    for (int i = 0; i < run.frames; ++i) log.Record(run.input);
  return log;
}

std::string Notices;
// Errors are marked, plain notices not.
void KeepNotice(const std::string& text, bool isError) { Notices += (isError ? "! " : "") + text + "\n"; }

TEST(ReplayLog, RunsCloseAtTheChangeOrAt240Frames) {
  NextRandom(2, 1234);
  const struct {
    const char* what;
    std::vector<InputRun> runs;
    std::vector<uint8_t> codes;
    std::vector<int32_t> values;
    int32_t openRun;
  } cases[] = {
      {"300 then a change", {{300, 0x10}, {1, 0x01}}, {250, 240, 60}, {1234, 0x10, 0x10}, 1},
      {"240 then a change", {{240, 0x21}, {2, 0x00}}, {250, 240}, {1234, 0x21}, 2},
      {"no input is byte 0", {{3, 0x00}, {1, 0x80}}, {250, 3}, {1234, 0}, 1},
      {"480 of one byte", {{480, 0x04}}, {250, 240, 240}, {1234, 4, 4}, 0},
  };
  for (const auto& c : cases) {
    const Game_ReplayLog log = Recorded(c.runs);
    EXPECT_EQ(log.codes, c.codes) << c.what;
    EXPECT_EQ(log.values, c.values) << c.what;
    EXPECT_EQ(log.runLength, c.openRun) << c.what;
  }
}

class ReplayPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    Notices.clear();
    ShowReplayNotice = KeepNotice;
    UiLanguage = 1;
    Game_ReplayFinished = 0;
  }
  void TearDown() override { Game_ReplayFinished = 0; }

  // The bytes read to the end, and after each whether the log was used up.
  std::vector<int> PlayOut() {
    std::vector<int> inputs;
    UsedUpAfter.clear();
    while (!Game_ReplayFinished && inputs.size() < 1000) {
      inputs.push_back(ReadReplayInput());
      UsedUpAfter.push_back(ReplayInputUsedUp());
    }
    return inputs;
  }
  std::vector<bool> UsedUpAfter;
};

TEST_F(ReplayPlayback, GivesTheRecordedBytesThenEnds) {
  ReplayLog = Recorded({{2, 0x10}, {1, 0x00}, {3, 0x09}, {1, 0xFF}});
  ReplayLog.CloseRun();
  EXPECT_EQ(PlayOut(), (std::vector<int>{0x10, 0x10, 0x00, 0x09, 0x09, 0x09, 0xFF, 0}));
  // Used up from the frame that read the last byte: the frame the end notice shows over.
  EXPECT_EQ(UsedUpAfter, (std::vector<bool>{false, false, false, false, false, false, true, true}));
  EXPECT_EQ(ReplayLog.playbackFrame, 8);
  // Played runs are counted down in place.
  EXPECT_EQ(ReplayLog.codes, (std::vector<uint8_t>{250, 0, 0, 0, 0}));
  EXPECT_EQ(Notices, "The replay data has ended\n");

  // A log of the seed entry alone ends at the first frame.
  ReplayLog = Game_ReplayLog();
  Game_ReplayFinished = 0;
  EXPECT_EQ(PlayOut(), std::vector<int>{0});
}

TEST_F(ReplayPlayback, ChecksTheGeneratorFromTheTenthEntryOn) {
  NextRandom(2, 777);
  Game_ReplayLog log;
  // Entries 1-9 are runs and a check at 5 that would fail; the checks at 10
  // and 11 hold the state at that point and a wrong one.
  for (int i = 1; i <= 9; ++i) {
    log.codes.push_back(i == 5 ? 251 : 1);
    log.values.push_back(i == 5 ? 1 : i);
  }
  log.codes.insert(log.codes.end(), {251, 251, 1});
  log.values.insert(log.values.end(), {777, 778, 0x20});
  ReplayLog = log;
  EXPECT_EQ(PlayOut(), (std::vector<int>{1, 2, 3, 4, 6, 7, 8, 9, 0x20, 0}));
  // Checks are no frames: the log is used up once 0x20 is read.
  EXPECT_EQ(UsedUpAfter, (std::vector<bool>{false, false, false, false, false, false, false, false, true, true}));
  // Only the wrong check at 11 is reported, then the end.
  EXPECT_EQ(Notices, "! Random seeds differ Saved=778 Current=777\nThe replay data has ended\n");
}

std::vector<uint8_t> BlockOf(const Game_ReplayLog& log) {
  return WriteTwoPass([&](Game_ByteWriter& out) { WriteReplayLogBlock(out, log); });
}

TEST(ReplayLogBlock, RoundTripsWithTheOpenRunAndWideValues) {
  NextRandom(2, 0x01020304);
  Game_ReplayLog log = Recorded({{5, 0x33}, {2, 0x01}});
  log.codes.push_back(252);
  log.values.push_back(-5);
  log.Record(0x01);
  const std::vector<uint8_t> block = BlockOf(log);
  // Flag, count, the seed with four bytes, a run with one, 252 with four.
  const std::vector<uint8_t> head = {1, 4, 0, 0, 0, 250, 4, 3, 2, 1, 5, 0x33, 252, 0xFB, 0xFF, 0xFF, 0xFF};
  ASSERT_GE(block.size(), head.size());
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + head.size()), head);

  Game_SaveReader reader(block);
  Game_ReplayLog read;
  ASSERT_TRUE(ReadReplayLog(reader, read));
  EXPECT_EQ(read.codes, (std::vector<uint8_t>{250, 5, 252, 3}));
  EXPECT_EQ(read.values, (std::vector<int32_t>{0x01020304, 0x33, -5, 0x01}));
  EXPECT_EQ(reader.Left(), 0u);

  for (size_t size = 0; size < block.size(); ++size) {
    std::vector<uint8_t> cut(block.begin(), block.begin() + size);
    Game_SaveReader shortReader(cut);
    Game_ReplayLog into;
    EXPECT_FALSE(ReadReplayLog(shortReader, into)) << size;
    EXPECT_TRUE(shortReader.overflow) << size;
  }
  // A count far beyond the bytes present fails without a huge allocation.
  std::vector<uint8_t> huge = {1, 0xFF, 0xFF, 0xFF, 0xFF, 250, 0, 0, 0, 0};
  Game_SaveReader hugeReader(huge);
  Game_ReplayLog into;
  EXPECT_FALSE(ReadReplayLog(hugeReader, into));
  EXPECT_LE(into.codes.size(), huge.size());
}

}  // namespace
