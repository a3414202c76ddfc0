#include "base/ReplayLog.h"

#include "base/GameRandom.h"

Game_ReplayLog ReplayLog;
uint8_t Game_ReplayMode = 0;
uint8_t Game_ReplayFinished = 0;

namespace {

constexpr uint8_t kSeedCode = 250;

}  // namespace

Game_ReplayLog::Game_ReplayLog() {
  CloseRun();
  codes.push_back(kSeedCode);
  values.push_back(static_cast<int32_t>(NextRandom(1)));
}

void Game_ReplayLog::CloseRun() {
  if (runLength >= 1) {
    codes.push_back(static_cast<uint8_t>(runLength));
    values.push_back(runInput);
  }
  runLength = 0;
}

bool ReadReplayLog(Game_SaveReader& reader, Game_ReplayLog& log) {
  uint8_t present = reader.ReadU8();
  if (reader.overflow) return false;
  if (present != 1) return true;
  uint32_t count = reader.ReadU32();
  if (reader.overflow) return false;
  // Each entry takes at least two bytes: a count beyond that is cut short for sure.
  size_t reserve = count < reader.Left() / 2 ? count : reader.Left() / 2;
  log.codes.assign(reserve, 0);
  log.values.assign(reserve, 0);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t code = reader.ReadU8();
    int32_t value = code < kSeedCode ? reader.ReadU8() : reader.ReadI32();
    if (reader.overflow) return false;
    log.codes[i] = code;
    log.values[i] = value;
  }
  return true;
}

void WriteReplayLogBlock() { DataReader.WriteU8(0); }
