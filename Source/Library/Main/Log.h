#pragma once

// Appends narrow text (the current narrow character code) to the library log.
int Log_AddText(const char* text);
