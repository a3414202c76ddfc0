#pragma once

#include <cstdint>

// The game-logic generator (Park-Miller minimal standard), one global state
// seeded from the tick count at the first call.
// Mode 0 advances and returns the new state (1 ... 2,000,000,000), mode 2 sets
// the state to `value` and returns it, any other mode returns the state.
// A result of 0 never comes back: the state is reseeded from the tick count
// and that is returned instead.
uint32_t NextRandom(int mode, uint32_t value = 0);
