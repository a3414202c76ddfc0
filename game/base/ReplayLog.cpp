/*
 * Records input bytes as run-length entries and plays them back one frame at a time. An entry is a
 * pair at the same index of codes and values, so both vectors must grow together. The newest run
 * stays open in runInput and runLength until the input changes or the run is full. Playback counts
 * the codes down in place, so playing a log uses it up.
 */
#include "base/ReplayLog.h"

#include <cstdio>

#include "base/GameRandom.h"
#include "messages/MessageTable.h"

Game_ReplayLog ReplayLog;
uint8_t Game_ReplayMode = 0;
uint8_t Game_ReplayFinished = 0;

namespace {

constexpr uint8_t kSeedCode = 250;
constexpr uint8_t kCheckCode = 251;
constexpr int32_t kLongestRun = 240;
// Check entries this close to the start are not compared.
constexpr int32_t kFirstCheckedEntry = 10;

bool NoticeShown = false;

void ShowNothing(const std::string&, bool) {}

// The notice's own polls must neither consume the log nor record into it,
// and a used-up log must not show the notice again from inside it.
void Notify(const std::string& text, bool isError) {
  NoticeShown = true;
  ShowReplayNotice(text, isError);
  NoticeShown = false;
}

}  // namespace

Game_ReplayNoticeSink ShowReplayNotice = ShowNothing;

Game_ReplayLog::Game_ReplayLog() {
  CloseRun();
  codes.push_back(kSeedCode);
  values.push_back(static_cast<int32_t>(NextRandom(1)));
}

void Game_ReplayLog::CloseRun() {
  // An empty run adds no entry, so closing twice in a row is harmless.
  if (runLength >= 1) {
    codes.push_back(static_cast<uint8_t>(runLength));
    values.push_back(runInput);
  }
  runLength = 0;
}

void Game_ReplayLog::Record(uint8_t input) {
  if (input != runInput) {
    CloseRun();
    runInput = input;
  }
  // The input is kept after a full run, so the next equal byte starts a new one: 500 equal frames
  // give entries of 240 and 240 and an open run of 20.
  if (++runLength == kLongestRun) CloseRun();
}

bool ReplayNoticeShown() { return NoticeShown; }

bool ReplayInputUsedUp() {
  const Game_ReplayLog& log = ReplayLog;
  // Seed and check entries and runs already counted down to 0 hold no frame, so they are passed
  // over.
  for (size_t i = static_cast<size_t>(log.playbackEntry); i < log.codes.size(); ++i)
    if (log.codes[i] >= 1 && log.codes[i] < kSeedCode) return false;
  return true;
}

uint8_t ReadReplayInput() {
  Game_ReplayLog& log = ReplayLog;
  while (log.playbackEntry < static_cast<int32_t>(log.codes.size())) {
    uint8_t& code = log.codes[log.playbackEntry];
    const int32_t value = log.values[log.playbackEntry];
    if (code >= 1 && code < kSeedCode) {
      // The code is the number of frames left. An entry of 3 gives its value three times; the
      // fourth call finds 0 and moves to the next entry.
      --code;
      ++log.playbackFrame;
      return static_cast<uint8_t>(value);
    }
    // A check takes up no frame: after comparing, and even after a mismatch, the loop goes on to
    // the next input.
    if (code == kCheckCode && log.playbackEntry >= kFirstCheckedEntry) {
      const int32_t now = static_cast<int32_t>(NextRandom(1));
      if (now != value) {
        char text[256];
        std::snprintf(text, sizeof text, GetMessageText(L"乱数シードが違います 保存=%d 現在=%d"), value, now);
        Notify(text, true);
      }
    }
    ++log.playbackEntry;
  }
  Game_ReplayFinished = 1;
  Notify(GetMessageText(L"リプレイデータが終了しました"), false);
  ++log.playbackFrame;
  return 0;
}

bool ReadReplayLog(Game_SaveReader& reader, Game_ReplayLog& log) {
  uint8_t present = reader.ReadU8();
  if (reader.overflow) return false;
  // Without a stored log the caller's log stays as it was, and this counts as success.
  if (present != 1) return true;
  uint32_t count = reader.ReadU32();
  if (reader.overflow) return false;
  // Each entry takes at least two bytes: a count beyond that is cut short for sure.
  size_t reserve = count < reader.Left() / 2 ? count : reader.Left() / 2;
  log.codes.assign(reserve, 0);
  log.values.assign(reserve, 0);
  // When the count was cut, at most one byte is left after that many entries, so the next read
  // overflows and returns before the index passes the end of the vectors.
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t code = reader.ReadU8();
    // Runs store their value in one byte, seed and check entries in four; WriteReplayLogBlock must
    // use the same split.
    int32_t value = code < kSeedCode ? reader.ReadU8() : reader.ReadI32();
    if (reader.overflow) return false;
    log.codes[i] = code;
    log.values[i] = value;
  }
  return true;
}

void WriteReplayLogBlock(Game_ByteWriter& out, const Game_ReplayLog& log) {
  // Closing a copy leaves the live run open, so saving does not split it.
  Game_ReplayLog closed = log;
  closed.CloseRun();
  out.WriteU8(1);
  out.WriteU32(static_cast<uint32_t>(closed.codes.size()));
  for (size_t i = 0; i < closed.codes.size(); ++i) {
    out.WriteU8(closed.codes[i]);
    if (closed.codes[i] < kSeedCode)
      out.WriteU8(static_cast<uint8_t>(closed.values[i]));
    else
      out.WriteI32(closed.values[i]);
  }
}
