/*
 * Checks NextRandom, one generator shared by the whole process, against a separately written model
 * of its steps. Mode 2 sets the state, mode 0 steps it and returns the new value, and modes 1 and
 * 7 return it unchanged. The first test needs the process's first call; each later one sets the
 * state itself, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <vector>

#include "base/GameRandom.h"

namespace {

// Independent model: 64-bit product, modulus 2^31 - 1, values above two
// thousand million skipped.
uint32_t ModelStep(uint32_t state) {
  // A state of up to 32 bits times 16807 does not fit in 32 bits, so the product is formed in 64.
  uint64_t next = state;
  do {
    next = next * 16807ull % 2147483647ull;
  } while (next > 2000000000ull);
  return static_cast<uint32_t>(next);
}

// Sets the state first, so earlier calls have no influence. The seed itself is not in the result,
// only the steps after it.
std::vector<uint32_t> Draw(uint32_t seed, int count) {
  NextRandom(2, seed);
  std::vector<uint32_t> out;
  for (int i = 0; i < count; ++i) out.push_back(NextRandom(0));
  return out;
}

}  // namespace

// Declared first, so it makes the process's first call.
TEST(GameRandom, TheFirstCallSeedsFromTheTickCount) {
  DWORD before = GetTickCount();
  uint32_t first = NextRandom(1);
  DWORD after = GetTickCount();
  EXPECT_GE(first, before);
  EXPECT_LE(first, after);
}

TEST(GameRandom, StateOneGives16807) {
  EXPECT_EQ(NextRandom(2, 1), 1u);
  EXPECT_EQ(NextRandom(0), 16807u);
  EXPECT_EQ(NextRandom(1), 16807u);
}

TEST(GameRandom, KnownSeedsFollowTheModel) {
  // Classic check value of the minimal standard: 10,000 steps from 1.
  NextRandom(2, 1);
  uint32_t last = 0;
  for (int i = 0; i < 10000; ++i) last = NextRandom(0);
  uint32_t model = 1;
  for (int i = 0; i < 10000; ++i) model = ModelStep(model);
  EXPECT_EQ(last, model);

  // The seeds lie on both sides of the 2000000000 bound, just below the modulus, and above 2^31,
  // where signed arithmetic would go wrong.
  for (uint32_t seed : {1u, 2u, 12345u, 1999999999u, 2000000000u, 2147483646u, 0x80000000u, 0xfffffffdu}) {
    std::vector<uint32_t> drawn = Draw(seed, 2000);
    uint32_t state = seed;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      state = ModelStep(state);
      ASSERT_EQ(drawn[i], state) << "seed " << seed << " step " << i;
      ASSERT_GE(drawn[i], 1u);
      ASSERT_LE(drawn[i], 2000000000u);
    }
  }
}

TEST(GameRandom, UnskippedStepsMatchThePlainProduct) {
  // 16807 * 16807 and its successor stay far below the modulus.
  EXPECT_EQ(Draw(1, 3), (std::vector<uint32_t>{16807u, 282475249u, 1622650073u}));
}

TEST(GameRandom, ValuesAboveTheBoundAreSkipped) {
  // The smallest seed whose first product lies above the bound.
  uint32_t seed = 1;
  while (static_cast<uint64_t>(seed) * 16807ull % 2147483647ull <= 2000000000ull) ++seed;
  uint64_t skipped = static_cast<uint64_t>(seed) * 16807ull % 2147483647ull;
  // The skipped value is not thrown away: the next step starts from it, not from the seed.
  uint32_t expected = static_cast<uint32_t>(skipped * 16807ull % 2147483647ull);
  while (expected > 2000000000u) expected = static_cast<uint32_t>(expected * 16807ull % 2147483647ull);
  EXPECT_EQ(Draw(seed, 1)[0], expected);
}

TEST(GameRandom, SettingZeroReseedsFromTheTickCount) {
  DWORD before = GetTickCount();
  // A state of 0 would stay 0 at every step, since 0 * 16807 is 0, so the tick count is used.
  uint32_t result = NextRandom(2, 0);
  DWORD after = GetTickCount();
  EXPECT_GE(result, before);
  EXPECT_LE(result, after);
  EXPECT_NE(result, 0u);
  EXPECT_EQ(NextRandom(1), result);
}

TEST(GameRandom, AMultipleOfTheModulusReseedsInsteadOfStickingAtZero) {
  // The modulus 2^31 - 1 and its double: the first product leaves remainder 0.
  for (uint32_t seed : {0x7fffffffu, 0xfffffffeu}) {
    NextRandom(2, seed);
    DWORD before = GetTickCount();
    // The tick count itself is returned here, without a further step.
    uint32_t result = NextRandom(0);
    DWORD after = GetTickCount();
    EXPECT_GE(result, before);
    EXPECT_LE(result, after);
    EXPECT_NE(NextRandom(0), 0u);
  }
}

TEST(GameRandom, AStateAboveTheBoundIsKeptUntilTheNextStep) {
  EXPECT_EQ(NextRandom(2, 4000000000u), 4000000000u);
  EXPECT_EQ(NextRandom(1), 4000000000u);
  EXPECT_EQ(NextRandom(7), 4000000000u);
  uint32_t next = NextRandom(0);
  EXPECT_EQ(next, ModelStep(4000000000u));
  EXPECT_LE(next, 2000000000u);
}

TEST(GameRandom, TheSameSeedGivesTheSameSequence) {
  EXPECT_EQ(Draw(987654321u, 500), Draw(987654321u, 500));
  // Seeds that differ by 1 must not give the same sequence.
  EXPECT_NE(Draw(987654321u, 50), Draw(987654322u, 50));
}

