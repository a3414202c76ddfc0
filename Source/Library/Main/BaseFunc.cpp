/*
 * Passes the chosen format on to the character-code module and reports 0 whatever the value.
 */
#include "BaseFunc.h"
#include "Char.h"
int BaseFunc_SetCharCodeFormat(int format) { CharCode_SetNarrowFormat(format); return 0; }
