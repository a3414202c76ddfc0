#pragma once

#include <string>

// Rewrites the two-byte escape heads of texts stored by versions below 125
// into the three-byte heads of today; payloads stay. Never call it twice on
// one text.
std::string UpgradeStoredTextCodes(std::string text);
// Turns the plain escape sequences back into source codes and drops the
// six-byte ones (icons, sizes, pen moves), for texts used as file names or
// written out. Colour, speed, spacing and font-slot sequences stay.
std::string RestoreTextCodes(std::string text);
