#pragma once

#include <cstdint>
#include <string>

// Files of versions below this stored escape sequences with two-byte heads.
constexpr uint16_t Game_ThreeByteCodeHeadsVersion = 125;

// Rewrites the two-byte escape heads of texts stored by versions below 125
// into the three-byte heads of today; payloads stay. Never call it twice on
// one text.
std::string UpgradeStoredTextCodes(std::string text);
