/*
 * Declares the public call that selects the narrow character format; it returns an int status.
 */
#pragma once
int BaseFunc_SetCharCodeFormat(int format);
