#pragma once

#include "data/VariableStore.h"

// Rewrites every loaded common event for the interpreter: no-op runs become
// one jump, loops, branches and label jumps get their targets, and the
// commonest variable operations, conditions and database operations bind
// their variables. The bound pointers point into store and the databases.
void PrepareCommonEvents(Game_VariableStore& store);
