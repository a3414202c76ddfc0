#pragma once

#include <string>

// Turns the display codes of a source text ("\c[2]", "\f[24]", "<C>", "\E",
// "\\" ...) into the internal escape sequences and drops carriage returns.
// Value codes ("\v[", "\s[", database codes) are left as they stand.
// Malformed codes are reported and converted as far as they go.
std::string ConvertDisplayCodes(std::string text);
