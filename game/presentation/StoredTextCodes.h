#pragma once

#include <string>

// Turns the plain escape sequences back into source codes and drops the
// six-byte ones (icons, sizes, pen moves), for texts used as file names or
// written out. Colour, speed, spacing and font-slot sequences stay.
std::string RestoreTextCodes(std::string text);
