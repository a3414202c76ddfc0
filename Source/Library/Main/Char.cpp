/*
 * Accepts a narrow character format and ignores it, so a call changes no state.
 */
#include "Char.h"
void CharCode_SetNarrowFormat(CharCodeFormat) {}
