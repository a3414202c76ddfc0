#pragma once
// Code-page services of the platform for the character-code tables.
#include <cstdint>

// Converts NUL-terminated code-page bytes, refusing invalid input; stores the
// first UTF-16 unit and returns the units produced including the NUL's, or 0
// when the code page has no such text.
int CharWin_ConvertCodePageText(unsigned int codePage, const char* bytes, uint16_t* firstUnit);

// The system's OEM code page.
unsigned int CharWin_GetOemCodePage();
