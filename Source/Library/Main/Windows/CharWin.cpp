/*
 * Converts short code-page text to UTF-16 through Windows and reports the system's OEM code page.
 */
#include "CharWin.h"

#include <windows.h>

int CharWin_ConvertCodePageText(unsigned int codePage, const char* bytes, uint16_t* firstUnit) {
  wchar_t out[8];
  // The count includes the terminator, so one character of one unit returns 2; invalid bytes or
  // more than 7 units return 0.
  int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, -1, out, 8);
  if (units <= 0) return 0;
  *firstUnit = static_cast<uint16_t>(out[0]);
  return units;
}

unsigned int CharWin_GetOemCodePage() { return GetOEMCP(); }
