/*
 * Both functions load the platform table before they use it and answer with a fixed value when the
 * entry point they need is absent.
 */
#include "Windows/CharWin.h"

#include "Windows/WinAPI.h"

int CharWin_ConvertCodePageText(unsigned int codePage, const char* bytes, uint16_t* firstUnit) {
  WinAPI_Prepare();
  if (!WinAPI_FunctionTable.MultiByteToWideCharFunc) return 0;
  wchar_t out[8];
  int units = WinAPI_FunctionTable.MultiByteToWideCharFunc(codePage, MB_ERR_INVALID_CHARS, bytes, -1, out, 8);
  // Text needing more than the 8 units of `out` fails here too.
  if (units <= 0) return 0;
  *firstUnit = static_cast<uint16_t>(out[0]);
  return units;
}

unsigned int CharWin_GetOemCodePage() {
  WinAPI_Prepare();
  // Without the entry point, the Shift-JIS default applies.
  return WinAPI_FunctionTable.GetOEMCPFunc ? WinAPI_FunctionTable.GetOEMCPFunc() : 932;
}
