// The live game the player's text and file parsers reach, for their native
// fuzzing builds: default run settings, and variables whose values follow
// from their ids (a string variable holds a value code of its own, so codes
// inside values are reached too).
#include <string>

#include "base/GameSettings.h"
#include "presentation/TextCodes.h"

Game_RunSettings RunSettings;

namespace {

const bool kVariablesRegistered =
    (TextCodeVariables = {[](int32_t id, int32_t, int32_t) {
                            return static_cast<int32_t>(static_cast<uint32_t>(id) * 7 - 3);
                          },
                          [](int32_t id) { return "s" + std::to_string(id) + "\\v[" + std::to_string(id / 2) + "]"; },
                          [](int32_t, int32_t) {}},
     true);

}  // namespace
