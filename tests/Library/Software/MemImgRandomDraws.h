#pragma once
// The loop of the transforming draws' random comparisons with the model:
// each round's draw state and source size, and the paths the rounds reach.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "Library/Software/MemImgBlitReference.h"

namespace MemImgBlitReference {

// Runs `rounds` draws, draw(round, state, sw, sh, coverage) with a source of
// 1 to `side` pixels a side; stops at a fatal failure, else expects the draws
// that changed pixels to have reached every path.
template <typename Draw>
void RunRandomDraws(std::mt19937& rng, int rounds, uint32_t side, const Draw& draw) {
  PixelPathCoverage coverage;
  for (int round = 0; round < rounds; ++round) {
    const RandomDrawState state(rng, round);
    const int sw = 1 + static_cast<int>(rng() % side), sh = 1 + static_cast<int>(rng() % side);
    draw(round, state, sw, sh, coverage);
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_EQ(coverage.seen.count(), static_cast<size_t>(kPixelPaths)) << "not reached: " << coverage.Missing();
}

}  // namespace MemImgBlitReference
