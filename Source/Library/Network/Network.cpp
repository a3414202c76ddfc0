/*
 * Holds the shared network state, makes its lock on first demand, and formats log lines that carry
 * the last socket error.
 */
#include "Network/Network.h"

#include <cstdarg>

#include "Text/Char.h"
#include "Core/Log.h"
#include "Network/NetworkInternal.h"

NetworkState Network_State;

// Made at first use: the lock may be needed before any library start.
CriticalSection* Network_Lock() {
  // A function static is initialised once even when two threads arrive together, so both get the
  // same ready lock.
  static struct Made {
    Made() { CriticalSection_Initialize(&lock); }
    CriticalSection lock;
  } made;
  return &made.lock;
}

int Network_Log(const wchar_t* formatText, ...) {
  wchar_t text[512];
  va_list arguments;
  va_start(arguments, formatText);
  int written = CharCode_FormatStringV(CharCode_Utf16LE, 1, CharCode_GetNarrowFormat(), CharCode_GetWideFormat(),
                                       text, 512, formatText, arguments);
  va_end(arguments);
  if (written < 0) text[0] = 0;
  Log_FormatUTF16(L"ネットワークログ。%s[%d]", text, Network_LastSocketError());
  return -1;
}
